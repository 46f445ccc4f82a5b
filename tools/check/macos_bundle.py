#!/usr/bin/env python3
"""Checks QuilloMosaic.bundle as the macOS loader would take it, without a Mac.

Usage: python3 tools/check/macos_bundle.py [--obs] <path/QuilloMosaic.bundle>
  --obs: the OBS module's bundle, quillo-mosaic.plugin, which exports OBS's
         module interface (obs/exports.txt) and links libobs.framework too.

Prints one line per failed check, naming the slice, then a summary line.
Exit status: 0 when every check passes, 1 when one fails, 2 on bad usage.
"""

import concurrent.futures
import hashlib
import os
import plistlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from collections import namedtuple
from dataclasses import dataclass, field

MINIMUM_MACOS = "11.0"
EXPECTED_ARCHS = ("arm64", "x86_64")
LIBSYSTEM = "/usr/lib/libSystem.B.dylib"
OPENGL = "/System/Library/Frameworks/OpenGL.framework/Versions/A/OpenGL"
LIBOBS = "@rpath/libobs.framework/Versions/A/libobs"
REPOSITORY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


@dataclass(frozen=True)
class Profile:
    """What one kind of module links and exports."""

    libraries: tuple
    exports: tuple


def listed_names(path):
    """The names of a list file (one a line, # for comments), as Mach-O spells them."""
    with open(path, encoding="utf-8") as f:
        lines = [line.strip() for line in f]
    return tuple("_" + line for line in lines if line and not line.startswith("#"))


FFGL = Profile(libraries=(OPENGL, LIBSYSTEM), exports=("_plugMain", "_SetLogCallback"))


def obs_profile():
    return Profile(
        libraries=(LIBOBS, OPENGL, LIBSYSTEM),
        exports=listed_names(os.path.join(REPOSITORY, "obs", "exports.txt")),
    )

EXP_FUNCTIONS = ("_exp", "_expf")
SIGNATURE_PAGE_SIZE = 4096
SHOWN = 5  # how many offending names or addresses a message lists

# --- Mach-O constants (mach-o/loader.h, mach-o/fat.h, mach-o/nlist.h) ---

FAT_MAGIC = 0xCAFEBABE
FAT_MAGIC_64 = 0xCAFEBABF
MH_MAGIC_64 = 0xFEEDFACF
MH_MAGIC = 0xFEEDFACE

CPU_TYPE_X86_64 = 0x01000007
CPU_TYPE_ARM64 = 0x0100000C
CPU_SUBTYPE_MASK = 0x00FFFFFF
CPU_NAMES = {
    (CPU_TYPE_X86_64, 3): "x86_64",
    (CPU_TYPE_X86_64, 8): "x86_64h",
    (CPU_TYPE_ARM64, 0): "arm64",
    (CPU_TYPE_ARM64, 2): "arm64e",
    (7, 3): "i386",
}

MH_BUNDLE = 8
FILE_TYPES = {
    1: "OBJECT",
    2: "EXECUTE",
    6: "DYLIB",
    7: "DYLINKER",
    8: "BUNDLE",
    9: "DYLIB_STUB",
    11: "KEXT_BUNDLE",
}
MH_TWOLEVEL = 0x80
MH_FORCE_FLAT = 0x100

LC_REQ_DYLD = 0x80000000
LC_SYMTAB = 0x2
LC_LOAD_DYLIB = 0xC
LC_LOAD_WEAK_DYLIB = 0x18 | LC_REQ_DYLD
LC_SEGMENT_64 = 0x19
LC_CODE_SIGNATURE = 0x1D
LC_REEXPORT_DYLIB = 0x1F | LC_REQ_DYLD
LC_LAZY_LOAD_DYLIB = 0x20
LC_DYLD_INFO = 0x22
LC_DYLD_INFO_ONLY = 0x22 | LC_REQ_DYLD
LC_LOAD_UPWARD_DYLIB = 0x23 | LC_REQ_DYLD
LC_VERSION_MIN_MACOSX = 0x24
LC_BUILD_VERSION = 0x32
LC_DYLD_EXPORTS_TRIE = 0x33 | LC_REQ_DYLD
LC_DYLD_CHAINED_FIXUPS = 0x34 | LC_REQ_DYLD
DYLIB_COMMANDS = {
    LC_LOAD_DYLIB: "LC_LOAD_DYLIB",
    LC_LOAD_WEAK_DYLIB: "LC_LOAD_WEAK_DYLIB",
    LC_REEXPORT_DYLIB: "LC_REEXPORT_DYLIB",
    LC_LAZY_LOAD_DYLIB: "LC_LAZY_LOAD_DYLIB",
    LC_LOAD_UPWARD_DYLIB: "LC_LOAD_UPWARD_DYLIB",
}
PLATFORM_MACOS = 1

N_STAB = 0xE0
N_TYPE = 0x0E
N_EXT = 0x01
N_UNDF = 0x0
N_WEAK_REF = 0x0040
DYNAMIC_LOOKUP_ORDINAL = 0xFE
EXECUTABLE_ORDINAL = 0xFF

# Library ordinals below 1 name no linked library.
SPECIAL_ORDINALS = {
    0: "the image itself",
    -1: "the main executable",
    -2: "flat-namespace lookup",
    -3: "weak lookup",
}

BIND_OPCODE_DONE = 0x00
BIND_OPCODE_SET_DYLIB_ORDINAL_IMM = 0x10
BIND_OPCODE_SET_DYLIB_ORDINAL_ULEB = 0x20
BIND_OPCODE_SET_DYLIB_SPECIAL_IMM = 0x30
BIND_OPCODE_SET_SYMBOL_TRAILING_FLAGS_IMM = 0x40
BIND_OPCODE_SET_TYPE_IMM = 0x50
BIND_OPCODE_SET_ADDEND_SLEB = 0x60
BIND_OPCODE_SET_SEGMENT_AND_OFFSET_ULEB = 0x70
BIND_OPCODE_ADD_ADDR_ULEB = 0x80
BIND_OPCODE_DO_BIND = 0x90
BIND_OPCODE_DO_BIND_ADD_ADDR_ULEB = 0xA0
BIND_OPCODE_DO_BIND_ADD_ADDR_IMM_SCALED = 0xB0
BIND_OPCODE_DO_BIND_ULEB_TIMES_SKIPPING_ULEB = 0xC0
BIND_SYMBOL_FLAGS_WEAK_IMPORT = 0x1

CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CSSLOT_CODEDIRECTORY = 0
CSSLOT_ALTERNATE_CODEDIRECTORIES = range(0x1000, 0x1005)
CS_HASHTYPE_SHA256 = 2
HASH_TYPES = {
    1: ("SHA-1", "sha1", 20),
    2: ("SHA-256", "sha256", 32),
    3: ("SHA-256/160", "sha256", 20),
    4: ("SHA-384", "sha384", 48),
}

# Highway puts each target's code in a namespace named after it (N_NEON,
# N_AVX2, ...); the length prefix of the mangled name delimits it.
HWY_NAMESPACE = re.compile(r"(\d+)N_[A-Z0-9_]")
HWY_FALLBACKS = ("N_SCALAR", "N_EMU128")

# Every FMA3 and FMA4 form (vfmadd231ps, vfmaddsubps, vfnmsub213sd, ...), and
# on arm64 the scalar and vector forms, fmlal and fmlsl included.
X86_FMA = re.compile(r"^vfn?m(add|sub)")
ARM64_FMA = re.compile(r"^(fn?madd|fn?msub|fmla|fmls)")


class FormatError(Exception):
    """The bytes are not the Mach-O they claim to be."""


# --- A small bounds-checked reader ---


def unpack(fmt, data, offset, what):
    """struct.unpack_from that names what it read when the data is too short."""
    size = struct.calcsize(fmt)
    if offset < 0 or offset + size > len(data):
        raise FormatError(f"{what} at offset {offset:#x} runs past the end ({len(data):#x} bytes)")
    return struct.unpack_from(fmt, data, offset)


def region(data, offset, size, what):
    if offset < 0 or size < 0 or offset + size > len(data):
        raise FormatError(
            f"{what} ({offset:#x}+{size:#x}) runs past the end ({len(data):#x} bytes)"
        )
    return data[offset : offset + size]


def c_string(data, offset, what):
    end = data.find(b"\0", offset)
    if offset < 0 or offset >= len(data) or end < 0:
        raise FormatError(f"{what} at offset {offset:#x} is not a terminated string")
    return data[offset:end].decode("utf-8", "replace")


class Cursor:
    """Reads the variable-length encodings of dyld's opcode streams and trie."""

    def __init__(self, data, what, pos=0):
        self.data, self.what, self.pos = data, what, pos

    def at_end(self):
        return self.pos >= len(self.data)

    def byte(self):
        if self.at_end():
            raise FormatError(f"{self.what}: ends inside an entry at {self.pos:#x}")
        self.pos += 1
        return self.data[self.pos - 1]

    def uleb(self):
        start, value, shift = self.pos, 0, 0
        while True:
            if self.at_end():
                raise FormatError(f"{self.what}: unterminated ULEB128 at {start:#x}")
            b = self.data[self.pos]
            self.pos += 1
            value |= (b & 0x7F) << shift
            shift += 7
            if not b & 0x80:
                return value
            if shift > 63:
                raise FormatError(f"{self.what}: ULEB128 at {start:#x} longer than 64 bits")

    def sleb(self):
        start = self.pos
        value = self.uleb()
        bits = 7 * (self.pos - start)
        if self.data[self.pos - 1] & 0x40:
            value -= 1 << bits
        return value

    def string(self):
        text = c_string(self.data, self.pos, self.what)
        self.pos += len(text.encode("utf-8", "replace")) + 1
        return text


# --- The universal file and its slices ---


@dataclass
class Slice:
    arch: str
    offset: int  # in the universal file
    data: bytes


def arch_name(cputype, cpusubtype):
    return CPU_NAMES.get(
        (cputype, cpusubtype & CPU_SUBTYPE_MASK), f"cpu {cputype:#x}/{cpusubtype:#x}"
    )


def read_slices(data):
    """The slices of a universal file, or the one slice of a thin Mach-O (is_fat False)."""
    (magic,) = unpack(">I", data, 0, "file magic")
    if magic not in (FAT_MAGIC, FAT_MAGIC_64):
        (thin,) = unpack("<I", data, 0, "Mach-O magic")
        if thin != MH_MAGIC_64:
            raise FormatError(f"neither a universal file nor a 64-bit Mach-O (magic {magic:#010x})")
        cputype, cpusubtype = unpack("<ii", data, 4, "Mach-O header")
        return False, [Slice(arch_name(cputype, cpusubtype), 0, data)]
    (count,) = unpack(">I", data, 4, "fat header")
    entry = ">iiQQII" if magic == FAT_MAGIC_64 else ">iiIII"
    slices = []
    for i in range(count):
        fields = unpack(entry, data, 8 + i * struct.calcsize(entry), f"fat_arch {i}")
        cputype, cpusubtype, offset, size = fields[:4]
        slices.append(
            Slice(
                arch_name(cputype, cpusubtype),
                offset,
                region(data, offset, size, f"slice {i} ({arch_name(cputype, cpusubtype)})"),
            )
        )
    return True, slices


# --- One slice's load commands ---


@dataclass
class Section:
    segment: str
    name: str
    addr: int
    size: int
    offset: int


@dataclass
class Dylib:
    command: str
    path: str
    offset: int  # of its load command in the slice


@dataclass
class Command:
    cmd: int
    offset: int
    size: int


@dataclass
class MachO:
    arch: str  # as the universal file's header names it
    data: bytes
    header_arch: str  # as the slice's own header names it
    cputype: int
    filetype: int
    flags: int
    commands: list = field(default_factory=list)
    sections: list = field(default_factory=list)
    dylibs: list = field(default_factory=list)  # in ordinal order, ordinal 1 first
    min_os: list = field(default_factory=list)  # (where it was read, "X.Y[.Z]")
    dyld_info: tuple = None  # the ten offset and size words of LC_DYLD_INFO[_ONLY]
    exports_trie: tuple = None  # (offset, size) from LC_DYLD_EXPORTS_TRIE
    chained_fixups: tuple = None
    symtab: tuple = None  # (symoff, nsyms, stroff, strsize)
    code_signature: tuple = None  # (dataoff, datasize)

    def section(self, segment, name):
        return next((s for s in self.sections if (s.segment, s.name) == (segment, name)), None)


def name16(raw):
    return raw.split(b"\0", 1)[0].decode("ascii", "replace")


def version_text(v):
    major, minor, patch = v >> 16, (v >> 8) & 0xFF, v & 0xFF
    return f"{major}.{minor}.{patch}" if patch else f"{major}.{minor}"


def read_macho(arch, data):
    magic, cputype, cpusubtype, filetype, ncmds, sizeofcmds, flags = unpack(
        "<IiiIIII", data, 0, "Mach-O header"
    )
    if magic == MH_MAGIC:
        raise FormatError("a 32-bit Mach-O")
    if magic != MH_MAGIC_64:
        raise FormatError(f"not a Mach-O (magic {magic:#010x})")
    end = 32 + sizeofcmds
    if end > len(data):
        raise FormatError(f"load commands ({sizeofcmds:#x} bytes) run past the end of the slice")
    macho = MachO(arch, data, arch_name(cputype, cpusubtype), cputype, filetype, flags)
    pos = 32
    for i in range(ncmds):
        cmd, size = unpack("<II", data[:end], pos, f"load command {i}")
        if size < 8 or size % 8 or pos + size > end:
            raise FormatError(
                f"load command {i} ({cmd:#x}) has size {size}, past the end of the "
                f"load commands or not a multiple of 8"
            )
        macho.commands.append(Command(cmd, pos, size))
        read_command(macho, cmd, data[pos : pos + size], pos, i)
        pos += size
    return macho


def read_command(macho, cmd, body, offset, index):
    what = f"load command {index}"
    if cmd == LC_SEGMENT_64:
        (nsects,) = unpack("<I", body, 64, what)
        for k in range(nsects):
            sect, seg, addr, size, off = unpack(
                "<16s16sQQI", body, 72 + 80 * k, f"{what} section {k}"
            )
            macho.sections.append(Section(name16(seg), name16(sect), addr, size, off))
    elif cmd in DYLIB_COMMANDS:
        (name_offset,) = unpack("<I", body, 8, what)
        macho.dylibs.append(
            Dylib(DYLIB_COMMANDS[cmd], c_string(body, name_offset, f"{what} path"), offset)
        )
    elif cmd == LC_BUILD_VERSION:
        platform, minos = unpack("<II", body, 8, what)
        where = (
            "LC_BUILD_VERSION"
            if platform == PLATFORM_MACOS
            else f"LC_BUILD_VERSION platform {platform}"
        )
        macho.min_os.append((where, version_text(minos)))
    elif cmd == LC_VERSION_MIN_MACOSX:
        macho.min_os.append(("LC_VERSION_MIN_MACOSX", version_text(unpack("<I", body, 8, what)[0])))
    elif cmd in (LC_DYLD_INFO, LC_DYLD_INFO_ONLY):
        macho.dyld_info = unpack("<10I", body, 8, what)
    elif cmd == LC_DYLD_EXPORTS_TRIE:
        macho.exports_trie = unpack("<II", body, 8, what)
    elif cmd == LC_DYLD_CHAINED_FIXUPS:
        macho.chained_fixups = unpack("<II", body, 8, what)
    elif cmd == LC_SYMTAB:
        macho.symtab = unpack("<IIII", body, 8, what)
    elif cmd == LC_CODE_SIGNATURE:
        macho.code_signature = unpack("<II", body, 8, what)


# --- Exports, binds and symbols ---


def read_exports(macho):
    """Names in the export trie, each with its flags."""
    if macho.exports_trie:
        offset, size = macho.exports_trie
    elif macho.dyld_info:
        offset, size = macho.dyld_info[8:10]
    else:
        return {}
    if not size:
        return {}
    trie = region(macho.data, offset, size, "export trie")
    exports, pending, seen = {}, [(0, "")], set()
    while pending:
        node, prefix = pending.pop()
        if node in seen:
            raise FormatError(f"export trie: node {node:#x} reached twice (a loop)")
        seen.add(node)
        if node >= len(trie):
            raise FormatError(f"export trie: node {node:#x} past the end ({len(trie):#x} bytes)")
        cursor = Cursor(trie, "export trie", node)
        info_size = cursor.uleb()
        children_at = cursor.pos + info_size
        if info_size:
            exports[prefix] = cursor.uleb()
        cursor.pos = children_at
        for _ in range(cursor.byte()):
            edge = cursor.string()
            pending.append((cursor.uleb(), prefix + edge))
    return exports


@dataclass
class Bind:
    kind: str  # "bind", "lazy bind", "weak bind" or "chained import"
    name: str
    ordinal: int
    weak_import: bool


def read_bind_opcodes(stream, kind):
    """The symbols an opcode stream binds, once per symbol and ordinal; addresses are not needed."""
    cursor = Cursor(stream, f"{kind} opcodes")
    binds, ordinal, name, flags = [], 0, None, 0

    def bind():
        if name is None:
            raise FormatError(
                f"{kind} opcodes: a bind before any symbol name at {cursor.pos - 1:#x}"
            )
        entry = Bind(kind, name, ordinal, bool(flags & BIND_SYMBOL_FLAGS_WEAK_IMPORT))
        if entry not in binds:
            binds.append(entry)

    while not cursor.at_end():
        byte = cursor.byte()
        opcode, immediate = byte & 0xF0, byte & 0x0F
        if opcode == BIND_OPCODE_DONE:
            if kind != "lazy bind":  # lazy entries each end in DONE
                break
        elif opcode == BIND_OPCODE_SET_DYLIB_ORDINAL_IMM:
            ordinal = immediate
        elif opcode == BIND_OPCODE_SET_DYLIB_ORDINAL_ULEB:
            ordinal = cursor.uleb()
        elif opcode == BIND_OPCODE_SET_DYLIB_SPECIAL_IMM:
            ordinal = immediate - 16 if immediate else 0
        elif opcode == BIND_OPCODE_SET_SYMBOL_TRAILING_FLAGS_IMM:
            flags, name = immediate, cursor.string()
        elif opcode == BIND_OPCODE_SET_TYPE_IMM:
            pass
        elif opcode == BIND_OPCODE_SET_ADDEND_SLEB:
            cursor.sleb()
        elif opcode in (BIND_OPCODE_SET_SEGMENT_AND_OFFSET_ULEB, BIND_OPCODE_ADD_ADDR_ULEB):
            cursor.uleb()
        elif opcode in (BIND_OPCODE_DO_BIND, BIND_OPCODE_DO_BIND_ADD_ADDR_IMM_SCALED):
            bind()
        elif opcode == BIND_OPCODE_DO_BIND_ADD_ADDR_ULEB:
            bind()
            cursor.uleb()
        elif opcode == BIND_OPCODE_DO_BIND_ULEB_TIMES_SKIPPING_ULEB:
            cursor.uleb()
            cursor.uleb()
            bind()
        else:
            raise FormatError(f"{kind} opcodes: unknown opcode {byte:#04x} at {cursor.pos - 1:#x}")
    return binds


def read_chained_imports(macho):
    offset, size = macho.chained_fixups
    blob = region(macho.data, offset, size, "chained fixups")
    _, _, imports_offset, symbols_offset, count, imports_format, symbols_format = unpack(
        "<7I", blob, 0, "chained fixups header"
    )
    if symbols_format != 0:
        raise FormatError("chained fixups: compressed symbol names are not supported")
    binds = []
    for i in range(count):
        if imports_format in (1, 2):
            (word,) = unpack(
                "<I", blob, imports_offset + i * 4 * imports_format, f"chained import {i}"
            )
            ordinal, weak, name_offset = word & 0xFF, (word >> 8) & 1, word >> 9
            ordinal = ordinal - 0x100 if ordinal >= 0xF0 else ordinal
        elif imports_format == 3:
            (word,) = unpack("<Q", blob, imports_offset + i * 16, f"chained import {i}")
            ordinal, weak, name_offset = word & 0xFFFF, (word >> 16) & 1, word >> 32
            ordinal = ordinal - 0x10000 if ordinal >= 0xFFF0 else ordinal
        else:
            raise FormatError(f"chained fixups: unknown import format {imports_format}")
        name = c_string(blob, symbols_offset + name_offset, f"chained import {i} name")
        binds.append(Bind("chained import", name, ordinal, bool(weak)))
    return binds


def read_binds(macho):
    """Every import the loader resolves: binds, lazy and weak binds, or chained-fixup imports."""
    binds = []
    if macho.dyld_info:
        info = macho.dyld_info
        for kind, offset, size in (
            ("bind", info[2], info[3]),
            ("weak bind", info[4], info[5]),
            ("lazy bind", info[6], info[7]),
        ):
            binds += read_bind_opcodes(region(macho.data, offset, size, f"{kind} opcodes"), kind)
    if macho.chained_fixups:
        binds += read_chained_imports(macho)
    return binds


@dataclass
class Symbol:
    name: str
    type: int
    desc: int

    @property
    def undefined(self):
        return not self.type & N_STAB and self.type & N_TYPE == N_UNDF and self.type & N_EXT

    @property
    def defined(self):
        return not self.type & N_STAB and self.type & N_TYPE != N_UNDF

    @property
    def ordinal(self):
        return (self.desc >> 8) & 0xFF


def read_symbols(macho):
    if not macho.symtab:
        return []
    symoff, nsyms, stroff, strsize = macho.symtab
    strings = region(macho.data, stroff, strsize, "string table")
    table = region(macho.data, symoff, nsyms * 16, "symbol table")
    symbols = []
    for i in range(nsyms):
        strx, ntype, _, desc, _ = struct.unpack_from("<IBBHQ", table, i * 16)
        symbols.append(Symbol(c_string(strings, strx, f"symbol {i} name"), ntype, desc))
    return symbols


def library_of(macho, ordinal):
    """The path an ordinal names, or why it names none."""
    if ordinal in SPECIAL_ORDINALS:
        return None, SPECIAL_ORDINALS[ordinal]
    if not 1 <= ordinal <= len(macho.dylibs):
        return None, f"ordinal {ordinal}, beyond the {len(macho.dylibs)} linked libraries"
    return macho.dylibs[ordinal - 1].path, None


def symbol_library(macho, symbol):
    """library_of for an undefined symbol's two-level hint in the symbol table."""
    special = {
        DYNAMIC_LOOKUP_ORDINAL: "dynamic lookup",
        EXECUTABLE_ORDINAL: "the main executable",
        0: "the image itself",
    }
    if symbol.ordinal in special:
        return None, special[symbol.ordinal]
    return library_of(macho, symbol.ordinal)


def listed(items):
    items = sorted(items)
    more = f" and {len(items) - SHOWN} more" if len(items) > SHOWN else ""
    return ", ".join(items[:SHOWN]) + more


# --- Code signature ---


# The fixed start of a CodeDirectory, big-endian; the page size is a power of two.
CodeDirectoryHeader = namedtuple(
    "CodeDirectoryHeader",
    "magic length version flags hash_offset ident_offset n_special_slots n_code_slots code_limit "
    "hash_size hash_type platform page_shift",
)


@dataclass
class CodeDirectory:
    slot: int
    hash_type: int
    page_size: int
    code_limit: int
    hashes: list


def read_code_directories(macho):
    offset, size = macho.code_signature
    blob = region(macho.data, offset, size, "code signature")
    magic, _, count = unpack(">III", blob, 0, "code signature SuperBlob")
    if magic != CSMAGIC_EMBEDDED_SIGNATURE:
        raise FormatError(f"code signature: SuperBlob magic {magic:#010x}")
    directories = []
    for i in range(count):
        slot, at = unpack(">II", blob, 12 + 8 * i, f"code signature blob index {i}")
        if slot != CSSLOT_CODEDIRECTORY and slot not in CSSLOT_ALTERNATE_CODEDIRECTORIES:
            continue
        header = CodeDirectoryHeader._make(
            unpack(">9IBBBB", blob, at, f"CodeDirectory in slot {slot:#x}")
        )
        if header.magic != CSMAGIC_CODEDIRECTORY:
            raise FormatError(f"code signature: slot {slot:#x} holds no CodeDirectory")
        code_limit = header.code_limit
        if header.version >= 0x20300:
            (code_limit_64,) = unpack(">Q", blob, at + 56, f"CodeDirectory in slot {slot:#x}")
            code_limit = code_limit_64 or code_limit
        directory = region(blob, at, header.length, f"CodeDirectory in slot {slot:#x}")
        hashes = [
            region(
                directory,
                header.hash_offset + k * header.hash_size,
                header.hash_size,
                f"page hash {k}",
            )
            for k in range(header.n_code_slots)
        ]
        page_size = 1 << header.page_shift if header.page_shift else 0
        directories.append(CodeDirectory(slot, header.hash_type, page_size, code_limit, hashes))
    return directories


def verify_code_directory(macho, directory):
    """Faults of one CodeDirectory against the slice's bytes."""
    if directory.hash_type not in HASH_TYPES:
        return [
            f"CodeDirectory slot {directory.slot:#x} has unknown hash type {directory.hash_type}"
        ]
    label, algorithm, length = HASH_TYPES[directory.hash_type]
    faults = []
    if directory.page_size != SIGNATURE_PAGE_SIZE:
        faults.append(
            f"{label} CodeDirectory page size {directory.page_size}, expected {SIGNATURE_PAGE_SIZE}"
        )
        return faults
    if directory.code_limit != macho.code_signature[0]:
        faults.append(
            f"{label} CodeDirectory covers {directory.code_limit:#x} bytes, but the signature "
            f"starts at {macho.code_signature[0]:#x}"
        )
    pages = -(-directory.code_limit // SIGNATURE_PAGE_SIZE)
    if len(directory.hashes) != pages:
        faults.append(
            f"{label} CodeDirectory has {len(directory.hashes)} page hashes for {pages} pages"
        )
    bad = []
    for page, expected in enumerate(directory.hashes[:pages]):
        start = page * SIGNATURE_PAGE_SIZE
        chunk = macho.data[start : min(start + SIGNATURE_PAGE_SIZE, directory.code_limit)]
        if hashlib.new(algorithm, chunk).digest()[:length] != expected:
            bad.append(f"page {page} (bytes {start:#x}-{start + len(chunk) - 1:#x})")
    if bad:
        faults.append(
            f"{label} hash mismatch in {len(bad)} of {pages} pages: "
            + ", ".join(bad[:SHOWN])
            + (" ..." if len(bad) > SHOWN else "")
        )
    return faults


# --- The bundle ---


@dataclass
class Bundle:
    path: str
    plist: dict = None
    plist_fault: str = None
    executable_fault: str = None
    is_fat: bool = False
    slices: list = field(default_factory=list)  # Slice
    machos: dict = field(default_factory=dict)  # arch -> MachO
    unreadable: dict = field(default_factory=dict)  # arch -> why its Mach-O cannot be read
    notes: list = field(default_factory=list)
    listings: dict = field(default_factory=dict)  # arch -> its disassembly, under way
    profile: Profile = FFGL


def load_bundle(path, profile=FFGL):
    bundle = Bundle(path, profile=profile)
    try:
        with open(os.path.join(path, "Contents", "Info.plist"), "rb") as f:
            bundle.plist = plistlib.load(f)
        if not isinstance(bundle.plist, dict):
            bundle.plist, bundle.plist_fault = None, "Contents/Info.plist is not a dictionary"
    except FileNotFoundError:
        bundle.plist_fault = "Contents/Info.plist missing"
    except (plistlib.InvalidFileException, ValueError, OSError) as error:
        bundle.plist_fault = f"Contents/Info.plist unreadable: {error}"
    executable = find_executable(path, bundle.plist)
    if not executable:
        bundle.executable_fault = (
            "Contents/MacOS holds no single file and Info.plist names none there"
        )
        return bundle
    try:
        with open(executable, "rb") as f:
            bundle.is_fat, bundle.slices = read_slices(f.read())
    except (FormatError, OSError) as error:
        bundle.executable_fault = f"Contents/MacOS/{os.path.basename(executable)}: {error}"
    for s in bundle.slices:
        try:
            bundle.machos[s.arch] = read_macho(s.arch, s.data)
        except FormatError as error:
            bundle.unreadable[s.arch] = str(error)
    return bundle


def find_executable(path, plist):
    """The file Info.plist names, else the only file in Contents/MacOS."""
    macos = os.path.join(path, "Contents", "MacOS")
    named = (plist or {}).get("CFBundleExecutable")
    if isinstance(named, str) and os.path.isfile(os.path.join(macos, named)):
        return os.path.join(macos, named)
    entries = sorted(os.listdir(macos)) if os.path.isdir(macos) else []
    return os.path.join(macos, entries[0]) if len(entries) == 1 else None


# --- Checks: each returns a list of faults, empty when it passes ---


def check_slices(bundle):
    if bundle.executable_fault:
        return [bundle.executable_fault]
    archs = [s.arch for s in bundle.slices]
    faults = []
    if not bundle.is_fat:
        faults.append(f"a thin {archs[0]} Mach-O, not a universal file")
    if sorted(archs) != sorted(EXPECTED_ARCHS):
        faults.append(
            f"slices {', '.join(archs) or 'none'}, expected exactly {' and '.join(EXPECTED_ARCHS)}"
        )
    faults += [
        f"the {arch} slice's own header says {macho.header_arch}"
        for arch, macho in bundle.machos.items()
        if macho.header_arch != arch
    ]
    return faults


def check_info_plist(bundle):
    if bundle.plist_fault:
        return [bundle.plist_fault]
    plist, faults = bundle.plist, []

    def text(key):
        value = plist.get(key)
        if value is None:
            faults.append(f"{key} missing")
        elif not isinstance(value, str) or not value:
            faults.append(f"{key} is {value!r}, not a non-empty string")
            value = None
        return value

    executable = text("CFBundleExecutable")
    if executable and not os.path.isfile(
        os.path.join(bundle.path, "Contents", "MacOS", executable)
    ):
        faults.append(f"CFBundleExecutable {executable!r} names no file in Contents/MacOS")
    identifier = text("CFBundleIdentifier")
    if identifier and not re.fullmatch(r"[A-Za-z0-9.-]+", identifier):
        faults.append(
            f"CFBundleIdentifier {identifier!r} has characters other than letters, digits, "
            "'.' and '-'"
        )
    package_type = text("CFBundlePackageType")
    if package_type and package_type != "BNDL":
        faults.append(f"CFBundlePackageType is {package_type!r}, expected 'BNDL'")
    versions = [k for k in ("CFBundleShortVersionString", "CFBundleVersion") if k in plist]
    if not versions:
        faults.append("neither CFBundleShortVersionString nor CFBundleVersion present")
    for key in versions:
        if not isinstance(plist[key], str) or not re.fullmatch(r"\d+(\.\d+){0,2}", plist[key]):
            faults.append(f"{key} is {plist[key]!r}, not one to three dot-separated numbers")
    minimum = text("LSMinimumSystemVersion")
    if minimum and minimum != MINIMUM_MACOS:
        faults.append(f"LSMinimumSystemVersion is {minimum!r}, expected {MINIMUM_MACOS!r}")
    return faults


def check_file_type(macho, bundle):
    if macho.filetype != MH_BUNDLE:
        return [f"Mach-O type {FILE_TYPES.get(macho.filetype, macho.filetype)}, expected BUNDLE"]
    return []


def version_key(text):
    return tuple(int(part) for part in text.split(".")) + (0,) * (3 - text.count(".") - 1)


def check_minimum_os(macho, bundle):
    if not macho.min_os:
        return ["no LC_BUILD_VERSION or LC_VERSION_MIN_MACOSX"]
    plist_minimum = (bundle.plist or {}).get("LSMinimumSystemVersion")
    faults = []
    for where, version in macho.min_os:
        if where not in ("LC_BUILD_VERSION", "LC_VERSION_MIN_MACOSX"):
            faults.append(f"{where}, not macOS")
        if version_key(version) != version_key(MINIMUM_MACOS):
            faults.append(f"{where} minimum {version}, expected {MINIMUM_MACOS}")
        if (
            isinstance(plist_minimum, str)
            and re.fullmatch(r"\d+(\.\d+)*", plist_minimum)
            and version_key(version) != version_key(plist_minimum)
        ):
            faults.append(
                f"{where} minimum {version} differs from LSMinimumSystemVersion {plist_minimum}"
            )
    return faults


def check_libraries(macho, bundle):
    paths = [d.path for d in macho.dylibs]
    faults = []
    expected = bundle.profile.libraries
    unexpected = [p for p in paths if p not in expected]
    missing = [p for p in expected if p not in paths]
    if unexpected:
        faults.append(f"links {listed(unexpected)}")
    if missing:
        faults.append(f"does not link {listed(missing)}")
    repeated = {p for p in paths if paths.count(p) > 1}
    if repeated:
        faults.append(f"links {listed(repeated)} more than once")
    faults += [
        f"{d.path} loaded by {d.command}, expected LC_LOAD_DYLIB"
        for d in macho.dylibs
        if d.command != "LC_LOAD_DYLIB"
    ]
    return faults


def check_exports(macho, bundle):
    names = set(read_exports(macho))
    expected = set(bundle.profile.exports)
    faults = []
    if names - expected:
        faults.append(f"exports {listed(names - expected)}")
    if expected - names:
        faults.append(f"does not export {listed(expected - names)}")
    return faults


def check_binds(macho, bundle):
    faults = []
    if not macho.flags & MH_TWOLEVEL or macho.flags & MH_FORCE_FLAT:
        faults.append("flat namespace (MH_TWOLEVEL not set or MH_FORCE_FLAT set)")
    binds = read_binds(macho)
    symbols = read_symbols(macho)
    imports = [
        (f"{b.kind} of {b.name}", library_of(macho, b.ordinal))
        for b in binds
        if b.kind != "weak bind"
    ]
    imports += [(f"undefined {s.name}", symbol_library(macho, s)) for s in symbols if s.undefined]
    wrong = []
    for what, (path, fault) in imports:
        if fault:
            wrong.append(f"{what} to {fault}")
        elif path not in bundle.profile.libraries:
            wrong.append(f"{what} to {path}")
    if wrong:
        faults.append("imports outside the expected libraries: " + listed(wrong))
    weak = {b.name for b in binds if b.kind == "weak bind"}
    if weak:
        faults.append(f"weak binds of {listed(weak)}")
    weak_imports = {b.name for b in binds if b.weak_import}
    weak_imports |= {s.name for s in symbols if s.undefined and s.desc & N_WEAK_REF}
    if weak_imports:
        faults.append(f"weak imports of {listed(weak_imports)}")
    return faults


def check_exp(macho, bundle):
    binds = [b for b in read_binds(macho) if b.name in EXP_FUNCTIONS and b.kind != "weak bind"]
    symbols = [s for s in read_symbols(macho) if s.name in EXP_FUNCTIONS]
    faults = []
    if not binds and not any(s.undefined for s in symbols):
        faults.append(f"imports neither {' nor '.join(EXP_FUNCTIONS)}")
    for b in binds:
        path, fault = library_of(macho, b.ordinal)
        if path != LIBSYSTEM:
            faults.append(f"{b.name} bound to {path or fault}, expected {LIBSYSTEM}")
    for s in symbols:
        if s.defined:
            faults.append(f"{s.name} defined inside the slice")
        elif s.undefined and symbol_library(macho, s)[0] != LIBSYSTEM:
            faults.append(f"undefined {s.name} names ordinal {s.ordinal}, not {LIBSYSTEM}")
    return faults


def find_objdump():
    return shutil.which("llvm-objdump-14") or shutil.which("llvm-objdump")


def disassembly(macho):
    """llvm-objdump's listing of __TEXT,__text, one instruction a line."""
    objdump = find_objdump()
    if not objdump:
        raise FormatError("llvm-objdump-14 not found (Debian package llvm-14)")
    with tempfile.NamedTemporaryFile(suffix=".macho") as f:
        f.write(macho.data)
        f.flush()
        result = subprocess.run(
            [objdump, "--macho", "-d", "--no-show-raw-insn", f.name],
            capture_output=True,
            text=True,
            check=False,
        )
    if result.returncode:
        raise FormatError(f"llvm-objdump failed: {result.stderr.strip()}")
    return result.stdout


def instructions_matching(listing, pattern):
    """(address, mnemonic) of the listed instructions whose mnemonic starts as pattern does."""
    line = re.compile(r"^\s*([0-9a-f]+):\t(" + pattern.pattern.lstrip("^") + r"\S*)", re.M)
    return [(int(m[1], 16), m[2]) for m in line.finditer(listing)]


def start_disassembly(bundle):
    """Begins the slices' listings together: disassembling is most of the check's time,
    and each slice's runs on a core of its own."""
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=max(1, len(bundle.machos)))
    for arch, macho in bundle.machos.items():
        bundle.listings[arch] = pool.submit(disassembly, macho)
    pool.shutdown(wait=False)


def listing_of(macho, bundle):
    pending = bundle.listings.get(macho.arch)
    return pending.result() if pending is not None else disassembly(macho)


def check_fused_multiply_add(macho, bundle):
    if not macho.section("__TEXT", "__text"):
        return ["no __TEXT,__text section"]
    pattern = ARM64_FMA if macho.cputype == CPU_TYPE_ARM64 else X86_FMA
    hits = [
        f"{mnemonic} at {address:#x}"
        for address, mnemonic in instructions_matching(listing_of(macho, bundle), pattern)
    ]
    if hits:
        return [f"{len(hits)} in __text: " + ", ".join(hits[:SHOWN])]
    return []


def highway_targets(name):
    """The Highway target namespaces (N_NEON, N_EMU128, ...) in one mangled name."""
    targets = set()
    for match in HWY_NAMESPACE.finditer(name):
        digits = match[1]
        for skip in range(len(digits)):  # the length is some suffix of the digit run
            start = match.start(1) + len(digits)
            candidate = name[start : start + int(digits[skip:])]
            if re.fullmatch(r"N_[A-Z0-9]+(_[A-Z0-9]+)*", candidate):
                targets.add(candidate)
                break
    return targets


def check_neon_kernels(macho, bundle):
    symbols = [s for s in read_symbols(macho) if s.defined]
    if not symbols:
        return ["the symbol table has no defined symbols, so the kernels' targets cannot be told"]
    by_target = {}
    for s in symbols:
        for target in highway_targets(s.name):
            by_target.setdefault(target, []).append(s.name)
    faults = []
    kernels = [n for n in by_target.get("N_NEON", []) if "2fx6N_NEON" in n]
    if not kernels:
        faults.append(
            "no NEON kernels (no fx::N_NEON symbols); Highway targets found: "
            + (", ".join(sorted(by_target)) or "none")
        )
    for fallback in HWY_FALLBACKS:
        names = by_target.get(fallback)
        if names:
            faults.append(f"{len(names)} {fallback} fallback symbols, e.g. {names[0]}")
    return faults


def check_code_signature(macho, bundle):
    if not macho.code_signature:
        if macho.cputype == CPU_TYPE_ARM64:
            return ["no LC_CODE_SIGNATURE: macOS on Apple silicon will not load unsigned code"]
        bundle.notes.append(f"{macho.arch}: no code signature (only arm64 needs one)")
        return []
    directories = read_code_directories(macho)
    if not directories:
        return ["the signature has no CodeDirectory"]
    faults = []
    if not any(d.hash_type == CS_HASHTYPE_SHA256 for d in directories):
        faults.append("no SHA-256 CodeDirectory")
    for directory in directories:
        faults += verify_code_directory(macho, directory)
    if macho.cputype != CPU_TYPE_ARM64 and not faults:
        bundle.notes.append(f"{macho.arch}: signed, page hashes verify")
    return faults


BUNDLE_CHECKS = [
    ("slices", check_slices),
    ("Info.plist", check_info_plist),
]

# (name, check, the architectures it applies to; None for every slice)
SLICE_CHECKS = [
    ("file type", check_file_type, None),
    ("minimum OS", check_minimum_os, None),
    ("libraries", check_libraries, None),
    ("exports", check_exports, None),
    ("binds", check_binds, None),
    ("exp", check_exp, None),
    ("fused multiply-add", check_fused_multiply_add, None),
    ("NEON kernels", check_neon_kernels, ("arm64",)),
    ("code signature", check_code_signature, None),
]


def run(path, out, profile=FFGL):
    """Runs every check on the bundle at path; returns the number of failed checks."""
    bundle = load_bundle(path, profile)
    start_disassembly(bundle)
    results = [("bundle", name, check(bundle)) for name, check in BUNDLE_CHECKS]
    results += [(arch, "Mach-O", [fault]) for arch, fault in bundle.unreadable.items()]
    for arch, macho in bundle.machos.items():
        for name, check, archs in SLICE_CHECKS:
            if archs is None or arch in archs:
                try:
                    faults = check(macho, bundle)
                except FormatError as error:
                    faults = [f"malformed: {error}"]
                results.append((arch, name, faults))
    failed = [(where, name, faults) for where, name, faults in results if faults]
    for where, name, faults in failed:
        print(f"FAIL {where} {name}: " + "; ".join(faults), file=out)
    for note in bundle.notes:
        print(f"note: {note}", file=out)
    archs = ", ".join(s.arch for s in bundle.slices) or "no slices read"
    if failed:
        print(
            f"check_macos_bundle: {len(failed)} of {len(results)} checks failed ({archs})", file=out
        )
    else:
        print(f"check_macos_bundle: all {len(results)} checks passed ({archs})", file=out)
    return len(failed)


def main(argv):
    args = argv[1:]
    profile = FFGL
    if args[:1] == ["--obs"]:
        profile, args = obs_profile(), args[1:]
    if len(args) != 1 or not os.path.isdir(args[0]):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        if len(args) == 1:
            print(f"not a directory: {args[0]}", file=sys.stderr)
        return 2
    return 1 if run(args[0], sys.stdout, profile) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
