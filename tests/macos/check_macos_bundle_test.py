#!/usr/bin/env python3
# Covers: tools/check/macos_bundle.py (run by tools/ci/macos.sh, not by ctest).
"""Tests of tools/check/macos_bundle.py: the real bundle passes, and each fault
planted in a copy of it fails the check that guards against that fault.

Usage: python3 tests/macos/check_macos_bundle_test.py <path/QuilloMosaic.bundle> [unittest options]
   or: QUILLO_MACOS_BUNDLE=<path> python3 tests/macos/check_macos_bundle_test.py
"""

import concurrent.futures
import importlib.util
import io
import os
import plistlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean

CHECKER = os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check", "macos_bundle.py"
)
_spec = importlib.util.spec_from_file_location("check_macos_bundle", CHECKER)
checker = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(checker)

BUNDLE = os.environ.get("QUILLO_MACOS_BUNDLE")

OPENGL = "/System/Library/Frameworks/OpenGL.framework/Versions/A/OpenGL"
LIBSYSTEM = "/usr/lib/libSystem.B.dylib"
LIBCXX = "/usr/lib/libc++.1.dylib"
LC_UUID = 0x1B
FMADD = struct.pack("<I", 0x1F020C20)  # fmadd s0, s1, s2, s3
VFMADD231PS = bytes([0xC4, 0xE2, 0x71, 0xB8, 0xC2])  # vfmadd231ps %xmm2, %xmm1, %xmm0


def run_checker(path):
    result = subprocess.run(
        [sys.executable, CHECKER, path], capture_output=True, text=True, check=False
    )
    return result.returncode, result.stdout, result.stderr


def run_checkers(paths):
    """run_checker on each path, several at a time: a table's cases are independent."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        return list(pool.map(run_checker, paths))


class CheckerRun:
    """Assertions on one run of the checker."""

    def assert_fails_with(self, path, where, check, *details):
        self.assert_failed(run_checker(path), where, check, *details)

    def assert_failed(self, result, where, check, *details):
        status, out, err = result
        self.assertEqual(err, "", "the checker wrote to stderr (a traceback?)")
        self.assertEqual(status, 1, out)
        line = next((l for l in out.splitlines() if l.startswith(f"FAIL {where} {check}: ")), None)
        self.assertIsNotNone(line, f"no failure of {check} on {where} in:\n{out}")
        for detail in details:
            self.assertRegex(line, detail)
        self.assertRegex(out.splitlines()[-1], r"^check_macos_bundle: \d+ of \d+ checks failed")


# --- Faults planted in a copy of the real bundle ---


class BundleCopy:
    """A copy of the real bundle in a temporary folder, with helpers that edit it in place."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "QuilloMosaic.bundle")
        shutil.copytree(BUNDLE, self.path)
        self.executable = os.path.join(self.path, "Contents", "MacOS", "QuilloMosaic")
        self.plist_path = os.path.join(self.path, "Contents", "Info.plist")

    def edit_slice(self, arch, edit):
        """Calls edit(write, macho): write(offset, bytes) changes the slice's bytes at offset."""
        with open(self.executable, "rb") as f:
            data = bytearray(f.read())
        _, slices = checker.read_slices(bytes(data))
        piece = next(s for s in slices if s.arch == arch)
        macho = checker.read_macho(arch, piece.data)

        def write(offset, new):
            assert 0 <= offset and offset + len(new) <= len(piece.data)
            data[piece.offset + offset : piece.offset + offset + len(new)] = new

        edit(write, macho)
        with open(self.executable, "wb") as f:
            f.write(data)

    def edit_plist(self, edit):
        with open(self.plist_path, "rb") as f:
            plist = plistlib.load(f)
        edit(plist)
        with open(self.plist_path, "wb") as f:
            plistlib.dump(plist, f)


def command(macho, cmd):
    return next(c for c in macho.commands if c.cmd == cmd)


def dylib(macho, path):
    return next(d for d in macho.dylibs if d.path == path)


def string_table(macho):
    _, _, stroff, strsize = macho.symtab
    return stroff, macho.data[stroff : stroff + strsize]


def change_export_name(write, macho):
    offset, size = macho.dyld_info[8:10] if macho.dyld_info else macho.exports_trie
    at = macho.data.index(b"plugMain", offset, offset + size)
    write(at + 4, b"m")  # _plugMain becomes _plugmain


def set_file_type(value):
    return lambda write, macho: write(12, struct.pack("<I", value))


def middle_of_text(macho):
    text = macho.section("__TEXT", "__text")
    return text.offset + text.size // 2


def last_signed_byte(macho):
    return macho.code_signature[0] - 1


def plant_at_text_start(code):
    return lambda write, macho: write(macho.section("__TEXT", "__text").offset, code)


def set_minimum_os(version):
    def edit(write, macho):
        build = command(macho, checker.LC_BUILD_VERSION)
        write(build.offset + 12, struct.pack("<I", version))

    return edit


def rename_library(old, new):
    def edit(write, macho):
        library = dylib(macho, old)
        (name_offset,) = struct.unpack_from("<I", macho.data, library.offset + 8)
        write(library.offset + name_offset, new.encode() + b"\0")

    return edit


def add_library(path):
    """Appends an LC_LOAD_DYLIB, dropping LC_UUID for room when the header padding is short."""

    def edit(write, macho):
        name = path.encode() + b"\0"
        name += b"\0" * (-(24 + len(name)) % 8)
        new = struct.pack("<6I", checker.LC_LOAD_DYLIB, 24 + len(name), 24, 2, 0, 0) + name
        room = min(s.offset for s in macho.sections if s.offset)
        kept = macho.commands
        if kept[-1].offset + kept[-1].size + len(new) > room:
            kept = [c for c in kept if c.cmd != LC_UUID]
        body = b"".join(macho.data[c.offset : c.offset + c.size] for c in kept) + new
        assert 32 + len(body) <= room
        write(16, struct.pack("<II", len(kept) + 1, len(body)))
        write(32, body.ljust(room - 32, b"\0"))

    return edit


def load_weakly(path):
    return lambda write, macho: write(
        dylib(macho, path).offset, struct.pack("<I", checker.LC_LOAD_WEAK_DYLIB)
    )


def swap_libraries(write, macho):
    """Reorders the two dylib commands, so that every ordinal names the other library."""
    first, second = (next(c for c in macho.commands if c.offset == d.offset) for d in macho.dylibs)
    data = macho.data
    swapped = (
        data[second.offset : second.offset + second.size]
        + data[first.offset + first.size : second.offset]
        + data[first.offset : first.offset + first.size]
    )
    write(first.offset, swapped)


def rename_strings(old, new):
    def edit(write, macho):
        stroff, strings = string_table(macho)
        starts = [m.start() for m in re.finditer(re.escape(old), strings)]
        assert starts, f"no {old!r} in the string table"
        for start in starts:
            write(stroff + start, new)

    return edit


def plant_symbol_name(name):
    """Overwrites the longest name in the string table with name."""

    def edit(write, macho):
        stroff, strings = string_table(macho)
        names = strings.split(b"\0")
        longest = max(names, key=len)
        assert len(longest) >= len(name)
        write(stroff + strings.index(longest + b"\0"), name.ljust(len(longest), b"\0"))

    return edit


def strip_symbols(write, macho):
    write(command(macho, checker.LC_SYMTAB).offset + 12, struct.pack("<I", 0))


class RealBundleTest(CheckerRun, unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quillo-bundle-check-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.copy = BundleCopy(self.folder)

    def test_unchanged_bundle_passes(self):
        status, out, err = run_checker(self.copy.path)
        self.assertEqual((status, err), (0, ""), out)
        self.assertNotIn("FAIL", out)
        self.assertRegex(
            out.splitlines()[-1], r"^check_macos_bundle: all \d+ checks passed \(.*arm64.*\)$"
        )

    # (name, slice, edit, check failing on that slice, patterns its line must match)
    SLICE_FAULTS = [
        ("export renamed", "arm64", change_export_name, "exports",
         "does not export _plugMain", "exports _plugmain"),
        ("x86_64 export renamed", "x86_64", change_export_name, "exports",
         "does not export _plugMain"),
        ("type DYLIB", "arm64", set_file_type(6), "file type",
         "Mach-O type DYLIB, expected BUNDLE"),
        ("x86_64 type DYLIB", "x86_64", set_file_type(6), "file type", "Mach-O type DYLIB"),
        ("minimum macOS 10.15", "arm64", set_minimum_os(0x000A0F00), "minimum OS",
         "LC_BUILD_VERSION minimum 10.15, expected 11.0"),
        ("libSystem replaced by libc++", "arm64", rename_library(LIBSYSTEM, LIBCXX), "libraries",
         re.escape(f"links {LIBCXX}"), f"does not link {LIBSYSTEM}"),
        ("libc++ added", "arm64", add_library(LIBCXX), "libraries", re.escape(f"links {LIBCXX}")),
        ("OpenGL loaded weakly", "x86_64", load_weakly(OPENGL), "libraries",
         "OpenGL loaded by LC_LOAD_WEAK_DYLIB"),
        ("libraries swapped: exp from OpenGL", "arm64", swap_libraries, "exp",
         f"_expf? bound to {OPENGL}"),
        ("fmadd planted", "arm64", plant_at_text_start(FMADD), "fused multiply-add",
         "fmadd at 0x[0-9a-f]+"),
        ("vfmadd231ps planted", "x86_64", plant_at_text_start(VFMADD231PS), "fused multiply-add",
         "vfmadd231ps at 0x[0-9a-f]+"),
        ("NEON kernels renamed to SVE2", "arm64", rename_strings(b"6N_NEON", b"6N_SVE2"),
         "NEON kernels", "no NEON kernels", "N_SVE2"),
        ("an EMU128 fallback", "arm64", plant_symbol_name(b"__ZN2fx8N_EMU1284ReluEv"),
         "NEON kernels", "N_EMU128 fallback"),
        ("a SCALAR fallback", "arm64", plant_symbol_name(b"__ZN2fx8N_SCALAR4ReluEv"),
         "NEON kernels", "N_SCALAR fallback"),
        ("symbol table emptied", "arm64", strip_symbols, "NEON kernels", "no defined symbols"),
    ]

    def test_slice_faults_fail_their_check(self):
        copies = []
        for _, arch, edit, *_ in self.SLICE_FAULTS:
            copies.append(BundleCopy(tempfile.mkdtemp(dir=self.folder)))
            copies[-1].edit_slice(arch, edit)
        results = run_checkers([copy.path for copy in copies])
        for (name, arch, _, check, *details), result in zip(self.SLICE_FAULTS, results):
            with self.subTest(name):
                self.assert_failed(result, arch, check, *details)

    def test_changed_byte_fails_the_signature_naming_its_page(self):
        for name, where in (("__text", middle_of_text), ("last signed byte", last_signed_byte)):
            with self.subTest(name):
                copy = BundleCopy(tempfile.mkdtemp(dir=self.folder))
                offsets = []

                def edit(write, macho):
                    offsets.append(where(macho))
                    write(offsets[0], bytes([macho.data[offsets[0]] ^ 0xFF]))

                copy.edit_slice("arm64", edit)
                page = offsets[0] // 4096
                self.assert_fails_with(copy.path, "arm64", "code signature",
                                       rf"SHA-256 hash mismatch in 1 of \d+ pages: page {page} "
                                       rf"\(bytes {page * 4096:#x}-")

    PLIST_FAULTS = [
        ("no CFBundleExecutable", lambda p: p.pop("CFBundleExecutable"),
         "CFBundleExecutable missing"),
        ("no CFBundleIdentifier", lambda p: p.pop("CFBundleIdentifier"),
         "CFBundleIdentifier missing"),
        ("no CFBundlePackageType", lambda p: p.pop("CFBundlePackageType"),
         "CFBundlePackageType missing"),
        ("no LSMinimumSystemVersion", lambda p: p.pop("LSMinimumSystemVersion"),
         "LSMinimumSystemVersion missing"),
        ("no version", lambda p: (p.pop("CFBundleShortVersionString"), p.pop("CFBundleVersion")),
         "neither CFBundleShortVersionString nor CFBundleVersion"),
        ("package type APPL", lambda p: p.update(CFBundlePackageType="APPL"),
         "CFBundlePackageType is 'APPL', expected 'BNDL'"),
        ("executable renamed", lambda p: p.update(CFBundleExecutable="Quillo"),
         "CFBundleExecutable 'Quillo' names no file in Contents/MacOS"),
        ("version not numeric", lambda p: p.update(CFBundleVersion="one"),
         "CFBundleVersion is 'one'"),
        ("identifier with a space", lambda p: p.update(CFBundleIdentifier="com.quillo.Quillo Mo"),
         "CFBundleIdentifier .* has characters other than"),
        ("minimum macOS 10.15", lambda p: p.update(LSMinimumSystemVersion="10.15"),
         "LSMinimumSystemVersion is '10.15', expected '11.0'"),
    ]

    def test_info_plist_faults_fail_it(self):
        copies = []
        for _, edit, _ in self.PLIST_FAULTS:
            copies.append(BundleCopy(tempfile.mkdtemp(dir=self.folder)))
            copies[-1].edit_plist(edit)
        results = run_checkers([copy.path for copy in copies])
        for (name, _, detail), result in zip(self.PLIST_FAULTS, results):
            with self.subTest(name):
                self.assert_failed(result, "bundle", "Info.plist", detail)

    def test_missing_info_plist_fails_it(self):
        os.remove(self.copy.plist_path)
        self.assert_fails_with(self.copy.path, "bundle", "Info.plist",
                               "Contents/Info.plist missing")

    def test_either_version_key_is_enough(self):
        for key in ("CFBundleShortVersionString", "CFBundleVersion"):
            with self.subTest(key):
                copy = BundleCopy(tempfile.mkdtemp(dir=self.folder))
                copy.edit_plist(lambda p: p.pop(key))
                status, out, _ = run_checker(copy.path)
                self.assertEqual(status, 0, out)

    def test_minimum_os_compared_with_info_plist(self):
        self.copy.edit_plist(lambda p: p.update(LSMinimumSystemVersion="12.0"))
        for arch in ("arm64", "x86_64"):
            with self.subTest(arch):
                self.assert_fails_with(self.copy.path, arch, "minimum OS",
                                       "minimum 11.0 differs from LSMinimumSystemVersion 12.0")

    def test_thin_file_fails_the_slices(self):
        with open(self.copy.executable, "rb") as f:
            _, slices = checker.read_slices(f.read())
        with open(self.copy.executable, "wb") as f:
            f.write(next(s for s in slices if s.arch == "arm64").data)
        self.assert_fails_with(self.copy.path, "bundle", "slices",
                               "a thin arm64 Mach-O, not a universal file",
                               "slices arm64, expected exactly arm64 and x86_64")


# --- Small hand-made Mach-O files, for faults the real bundle cannot show ---

MH_TWOLEVEL = 0x80
LIBSYSTEM_ORDINAL, OPENGL_ORDINAL = 0x11, 0x12  # BIND_OPCODE_SET_DYLIB_ORDINAL_IMM 1 and 2
# BIND_OPCODE_SET_DYLIB_SPECIAL_IMM with 0, -1, -2 and -3
SELF, MAIN_EXECUTABLE, FLAT_LOOKUP, WEAK_LOOKUP = 0x30, 0x3F, 0x3E, 0x3D


def uleb(value):
    out = bytearray()
    while True:
        byte, value = value & 0x7F, value >> 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def export_trie(names):
    """A root node with one edge per name, each to a terminal node."""
    root_size = 2 + sum(len(n) + 2 for n in names)
    root, leaves = bytearray(b"\0" + bytes([len(names)])), bytearray()
    for name in names:
        root += name.encode() + b"\0" + uleb(root_size + len(leaves))
        leaves += b"\x02\x00\x00\x00"  # info size 2: flags 0, address 0; no children
    return bytes(root + leaves)


def bind_opcodes(*entries):
    """Binds each (name, ordinal opcode, symbol flags) once."""
    out = bytearray()
    for name, ordinal_opcode, flags in entries:
        out += bytes([ordinal_opcode, 0x40 | flags]) + name.encode() + b"\0" + b"\x72\x00\x90"
    return bytes(out + b"\0")


def chained_fixups(imports):
    """Chained-fixup data of format-1 imports (name, ordinal byte, weak)."""
    names, words = b"", b""
    for name, ordinal, weak in imports:
        words += struct.pack("<I", ordinal | weak << 8 | len(names) << 9)
        names += name.encode() + b"\0"
    return struct.pack("<7I", 0, 28, 28, 28 + len(words), len(imports), 1, 0) + words + names


GOOD_BINDS = bind_opcodes(("_expf", LIBSYSTEM_ORDINAL, 0), ("_glFlush", OPENGL_ORDINAL, 0))


def build_macho(cputype=checker.CPU_TYPE_ARM64, flags=MH_TWOLEVEL, binds=GOOD_BINDS,
                weak_binds=b"", lazy_binds=b"", trie=None, symbols=(), chained=None):
    """A Mach-O bundle of load commands and link-edit data only, linking libSystem and OpenGL."""
    commands = []
    for path in (LIBSYSTEM, OPENGL):
        name = path.encode() + b"\0"
        name += b"\0" * (-(24 + len(name)) % 8)
        command = struct.pack("<6I", checker.LC_LOAD_DYLIB, 24 + len(name), 24, 0, 0, 0)
        commands.append(command + name)
    commands.append(struct.pack("<6I", checker.LC_BUILD_VERSION, 24, 1, 0x000B0000, 0x000B0000, 0))
    start = 32 + sum(len(c) for c in commands) + 48 + 24 + (16 if chained else 0)
    trie = export_trie(["_plugMain", "_SetLogCallback"]) if trie is None else trie
    strings = b"\0" + b"".join(name.encode() + b"\0" for name, _, _ in symbols)
    blobs = [binds, weak_binds, lazy_binds, trie, strings, chained or b""]
    offsets = [start + sum(len(b) for b in blobs[:i]) for i in range(len(blobs) + 1)]
    info = [0, 0] + [field for k in range(4) for field in (offsets[k], len(blobs[k]))]
    commands.append(struct.pack("<12I", checker.LC_DYLD_INFO_ONLY, 48, *info))
    commands.append(struct.pack("<6I", checker.LC_SYMTAB, 24, offsets[-1], len(symbols), offsets[4],
                                len(strings)))
    if chained:
        commands.append(struct.pack("<4I", checker.LC_DYLD_CHAINED_FIXUPS, 16, offsets[5],
                                    len(chained)))
    body = b"".join(commands)
    cpusubtype = 3 if cputype == checker.CPU_TYPE_X86_64 else 0
    header = struct.pack("<IiiIIIII", checker.MH_MAGIC_64, cputype, cpusubtype, checker.MH_BUNDLE,
                         len(commands), len(body), flags, 0)
    table, strx = b"", 1
    for name, ntype, desc in symbols:
        table += struct.pack("<IBBHQ", strx, ntype, 0, desc, 0)
        strx += len(name) + 1
    return header + body + b"".join(blobs) + table


def universal(arm64):
    """A universal file of the given arm64 slice and a well-formed x86_64 one."""
    slices = [(checker.CPU_TYPE_ARM64, 0, arm64),
              (checker.CPU_TYPE_X86_64, 3, build_macho(cputype=checker.CPU_TYPE_X86_64))]
    header = struct.pack(">II", checker.FAT_MAGIC, len(slices))
    offset, body = 4096, b""
    for cputype, cpusubtype, data in slices:
        header += struct.pack(">iiIII", cputype, cpusubtype, offset, len(data), 12)
        padded = data + b"\0" * (-len(data) % 4096)
        body += padded
        offset += len(padded)
    return header.ljust(4096, b"\0") + body


PLIST = {"CFBundleExecutable": "QuilloMosaic", "CFBundleIdentifier": "com.quillo.QuilloMosaic",
         "CFBundlePackageType": "BNDL", "CFBundleVersion": "1.0.0",
         "LSMinimumSystemVersion": "11.0"}


def write_bundle(folder, executable):
    path = os.path.join(folder, "QuilloMosaic.bundle")
    os.makedirs(os.path.join(path, "Contents", "MacOS"))
    with open(os.path.join(path, "Contents", "MacOS", "QuilloMosaic"), "wb") as f:
        f.write(executable)
    with open(os.path.join(path, "Contents", "Info.plist"), "wb") as f:
        plistlib.dump(PLIST, f)
    return path


class HandMadeTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quillo-macho-")
        self.addCleanup(shutil.rmtree, self.folder)

    def failures(self, executable):
        """The FAIL lines of an in-process run on a bundle of the given executable."""
        out = io.StringIO()
        checker.run(write_bundle(tempfile.mkdtemp(dir=self.folder), executable), out)
        return [line for line in out.getvalue().splitlines() if line.startswith("FAIL")]

    def assert_failure(self, executable, prefix, *details):
        failures = self.failures(executable)
        lines = [line for line in failures if line.startswith(prefix)]
        self.assertEqual(len(lines), 1, f"no line {prefix!r} in {failures}")
        for detail in details:
            self.assertRegex(lines[0], detail)

    def test_fixture_passes_the_import_checks(self):
        failing = {line.split(":")[0] for line in self.failures(universal(build_macho()))}
        for check in ("slices", "libraries", "exports", "binds", "exp", "file type", "minimum OS"):
            self.assertFalse({f for f in failing if f.endswith(" " + check)}, failing)

    BROKEN_LOAD_COMMANDS = [
        ("sizeofcmds past the end", lambda m: m[:40],
         "load commands .* run past the end of the slice"),
        ("cmdsize past sizeofcmds", lambda m: m[:36] + struct.pack("<I", 0x10000) + m[40:],
         "load command 0 .* has size 65536"),
        ("cmdsize 0", lambda m: m[:36] + struct.pack("<I", 0) + m[40:],
         "load command 0 .* has size 0"),
        ("header cut short", lambda m: m[:20], "Mach-O header at offset 0x0 runs past the end"),
    ]

    def test_broken_load_commands_are_reported_not_raised(self):
        for name, cut, detail in self.BROKEN_LOAD_COMMANDS:
            with self.subTest(name):
                with self.assertRaisesRegex(checker.FormatError, detail):
                    checker.read_macho("arm64", cut(build_macho()))
                self.assert_failure(universal(cut(build_macho())), "FAIL arm64 Mach-O:", detail)

    def test_truncated_slice_fails_cleanly_from_the_command_line(self):
        path = write_bundle(self.folder, universal(build_macho()[:40]))
        status, out, err = run_checker(path)
        self.assertEqual((status, err), (1, ""))
        self.assertRegex(out, r"FAIL arm64 Mach-O: load commands .* run past the end")

    def test_slice_past_the_end_of_the_file(self):
        data = bytearray(universal(build_macho()))
        struct.pack_into(">I", data, 8 + 12, 0x100000)  # the first slice's size
        self.assert_failure(bytes(data), "FAIL bundle slices:",
                            "slice 0 \\(arm64\\) .* runs past the end")

    # (name, build_macho arguments, check, text its line must contain)
    BAD_IMPORTS = [
        ("flat-namespace lookup",
         dict(binds=bind_opcodes(("_glFlush", FLAT_LOOKUP, 0), ("_expf", LIBSYSTEM_ORDINAL, 0))),
         "binds", "bind of _glFlush to flat-namespace lookup"),
        ("ordinal past the libraries",
         dict(binds=bind_opcodes(("_glFlush", 0x13, 0), ("_expf", LIBSYSTEM_ORDINAL, 0))),
         "binds", "bind of _glFlush to ordinal 3, beyond the 2 linked libraries"),
        ("lazy bind to the main executable",
         dict(lazy_binds=bind_opcodes(("_host", MAIN_EXECUTABLE, 0))),
         "binds", "lazy bind of _host to the main executable"),
        ("bind to the image itself", dict(lazy_binds=bind_opcodes(("_own", SELF, 0))),
         "binds", "lazy bind of _own to the image itself"),
        ("bind by weak lookup", dict(lazy_binds=bind_opcodes(("_new", WEAK_LOOKUP, 0))),
         "binds", "lazy bind of _new to weak lookup"),
        ("dynamic lookup of an undefined symbol", dict(symbols=[("_host", 0x01, 0xFE00)]),
         "binds", "undefined _host to dynamic lookup"),
        ("weak import flag",
         dict(binds=bind_opcodes(("_expf", LIBSYSTEM_ORDINAL, 1), ("_glFlush", OPENGL_ORDINAL, 0))),
         "binds", "weak imports of _expf"),
        ("weak reference in the symbol table", dict(symbols=[("_glFlush", 0x01, 0x0240)]),
         "binds", "weak imports of _glFlush"),
        ("weak bind", dict(weak_binds=bind_opcodes(("__ZTS4Node", 0x10, 0))),
         "binds", "weak binds of __ZTS4Node"),
        ("flat namespace", dict(flags=0), "binds", "flat namespace"),
        ("chained import by flat lookup",
         dict(binds=b"", chained=chained_fixups([("_expf", 1, 0), ("_gl", 0xFE, 0)])),
         "binds", "chained import of _gl to flat-namespace lookup"),
        ("chained weak import", dict(binds=b"", chained=chained_fixups([("_expf", 1, 1)])),
         "binds", "weak imports of _expf"),
        ("expf from OpenGL", dict(binds=bind_opcodes(("_expf", OPENGL_ORDINAL, 0))),
         "exp", f"_expf bound to {OPENGL}"),
        ("neither exp nor expf", dict(binds=bind_opcodes(("_glFlush", OPENGL_ORDINAL, 0))),
         "exp", "imports neither _exp nor _expf"),
        ("expf defined inside", dict(symbols=[("_expf", 0x0E, 0)]),
         "exp", "_expf defined inside the slice"),
        ("extra export", dict(trie=export_trie(["_plugMain", "_SetLogCallback", "_glewInit"])),
         "exports", "exports _glewInit"),
        ("export trie with a loop", dict(trie=b"\x00\x01_\x00\x00"),
         "exports", "node 0x0 reached twice"),
        ("export trie edge past its end", dict(trie=b"\x00\x01_\x00\x40"),
         "exports", "node 0x40 past the end"),
        ("unterminated ULEB128", dict(binds=b"\x20\x80"),
         "binds", "bind opcodes: unterminated ULEB128 at 0x1"),
        ("bind before a name", dict(binds=b"\x11\x90"), "binds", "a bind before any symbol name"),
        ("unknown bind opcode", dict(binds=b"\xe0"), "binds", "unknown opcode 0xe0"),
    ]

    def test_bad_imports_and_exports_fail_their_check(self):
        for name, fields, check, detail in self.BAD_IMPORTS:
            with self.subTest(name):
                self.assert_failure(universal(build_macho(**fields)), f"FAIL arm64 {check}:",
                                    re.escape(detail))

    def test_unsigned_arm64_slice_fails_the_signature(self):
        self.assert_failure(universal(build_macho()), "FAIL arm64 code signature:",
                            "no LC_CODE_SIGNATURE")

    def test_highway_targets_read_from_mangled_names(self):
        cases = [
            ("__ZN2fx6N_NEON12_GLOBAL__N_17ExpImplEPKfPfm", {"N_NEON"}),
            ("__ZN3hwy8N_EMU1286detail3FooEv", {"N_EMU128"}),
            ("__ZN2fx9N_SVE_2564ConvEv", {"N_SVE_256"}),
            ("__ZN2fx12_GLOBAL__N_14TileEv", set()),
        ]
        for name, targets in cases:
            with self.subTest(name):
                self.assertEqual(checker.highway_targets(name), targets)


if __name__ == "__main__":
    if len(sys.argv) > 1 and os.path.isdir(sys.argv[1]):
        BUNDLE = sys.argv.pop(1)
    if not BUNDLE:
        print("usage: check_macos_bundle_test.py <path/QuilloMosaic.bundle>"
              " (or set QUILLO_MACOS_BUNDLE)", file=sys.stderr)
        sys.exit(2)
    unittest.main()
