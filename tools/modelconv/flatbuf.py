"""Minimal bounds-checked reader of FlatBuffers tables (little-endian)."""

import struct

from .errors import ConversionError


class Buffer:
    def __init__(self, data: bytes, label: str):
        self.data = data
        self.label = label

    def _unpack(self, fmt: str, pos: int):
        size = struct.calcsize(fmt)
        if pos < 0 or pos + size > len(self.data):
            raise ConversionError(f"{self.label}: read of {size} bytes at {pos} is outside the file")
        return struct.unpack_from("<" + fmt, self.data, pos)[0]

    def u8(self, pos):
        return self._unpack("B", pos)

    def i8(self, pos):
        return self._unpack("b", pos)

    def u16(self, pos):
        return self._unpack("H", pos)

    def i32(self, pos):
        return self._unpack("i", pos)

    def u32(self, pos):
        return self._unpack("I", pos)

    def slice(self, pos: int, size: int) -> bytes:
        if pos < 0 or size < 0 or pos + size > len(self.data):
            raise ConversionError(f"{self.label}: {size} bytes at {pos} lie outside the file")
        return self.data[pos : pos + size]

    def root(self) -> "Table":
        return Table(self, self.u32(0))


class Table:
    def __init__(self, buf: Buffer, pos: int):
        self.buf = buf
        self.pos = pos
        self.vtable = pos - buf.i32(pos)
        self.vtable_size = buf.u16(self.vtable)

    def _field(self, index: int) -> int:
        """Position of field `index`, or 0 when the field is absent."""
        entry = 4 + 2 * index
        if entry + 2 > self.vtable_size:
            return 0
        offset = self.buf.u16(self.vtable + entry)
        return self.pos + offset if offset else 0

    def has(self, index: int) -> bool:
        return self._field(index) != 0

    def scalar(self, index: int, kind: str, default=0):
        pos = self._field(index)
        if not pos:
            return default
        return getattr(self.buf, kind)(pos)

    def _target(self, index: int):
        pos = self._field(index)
        return pos + self.buf.u32(pos) if pos else None

    def table(self, index: int):
        target = self._target(index)
        return Table(self.buf, target) if target is not None else None

    def tables(self, index: int) -> list:
        target = self._target(index)
        if target is None:
            return []
        count = self.buf.u32(target)
        result = []
        for k in range(count):
            element = target + 4 + 4 * k
            result.append(Table(self.buf, element + self.buf.u32(element)))
        return result

    def i32s(self, index: int) -> list:
        target = self._target(index)
        if target is None:
            return []
        count = self.buf.u32(target)
        return [self.buf.i32(target + 4 + 4 * k) for k in range(count)]

    def bytes(self, index: int) -> bytes:
        target = self._target(index)
        if target is None:
            return b""
        return self.buf.slice(target + 4, self.buf.u32(target))

    def string(self, index: int) -> str:
        return self.bytes(index).decode("utf-8", errors="replace")
