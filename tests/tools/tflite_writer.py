# Supports: tests/tools/modelconv_lowering_test.py, modelconv_files_test.py.
"""Writes small TensorFlow Lite files for the converter's tests.

A forward FlatBuffers writer (each table's vtable just before it, every child
after the field that refers to it, so all references point forward), and a graph
builder that lays out tensors, constants and operators as the published models
do: weights as FLOAT16 constants read through DEQUANTIZE ops, sizes and axes as
INT32 constants."""

import math
import struct

FLOAT32, FLOAT16, INT32 = 0, 1, 2
DEQUANTIZE, CUSTOM = 6, 32


class Table:
    """fields: index -> ("b" | "B" | "i" | "I", number), Table, [Table], I32s, bytes or str."""

    def __init__(self, fields: dict):
        self.fields = fields


class I32s(list):
    """A vector of int32 (a plain list is a vector of tables)."""


def _scalar(value) -> bool:
    return isinstance(value, tuple)


def encode(root: Table, identifier: bytes = b"TFL3") -> bytes:
    out = bytearray(8)
    out[4:8] = identifier

    def align(n):
        out.extend(b"\0" * (-len(out) % n))

    def patch(slot, target):
        out[slot : slot + 4] = struct.pack("<I", target - slot)

    def put_table(table):
        indices = sorted(table.fields)
        count = indices[-1] + 1 if indices else 0
        place = {k: 4 + 4 * rank for rank, k in enumerate(indices)}
        vtable = [4 + 2 * count, 4 + 4 * len(indices)] + [place.get(k, 0) for k in range(count)]
        align(4)
        vtable_pos = len(out)
        out.extend(struct.pack(f"<{len(vtable)}H", *vtable))
        align(4)
        pos = len(out)
        out.extend(struct.pack("<i", pos - vtable_pos))
        children = []
        for k in indices:
            value = table.fields[k]
            if _scalar(value):
                out.extend(struct.pack("<" + value[0], value[1]).ljust(4, b"\0"))
            else:
                children.append((len(out), value))
                out.extend(bytes(4))
        for slot, value in children:
            patch(slot, put(value))
        return pos

    def put(value):
        if isinstance(value, Table):
            return put_table(value)
        align(4)
        pos = len(out)
        if isinstance(value, I32s):
            out.extend(struct.pack(f"<I{len(value)}i", len(value), *value))
        elif isinstance(value, list):
            out.extend(struct.pack("<I", len(value)) + bytes(4 * len(value)))
            for k, element in enumerate(value):
                patch(pos + 4 + 4 * k, put_table(element))
        elif isinstance(value, str):
            data = value.encode()
            out.extend(struct.pack("<I", len(data)) + data + b"\0")
        else:
            out.extend(struct.pack("<I", len(value)) + bytes(value))
        return pos

    out[0:4] = struct.pack("<I", put_table(root))
    return bytes(out)


def options(*fields) -> Table:
    """An option table from (index, format, value) triples."""
    return Table({index: (fmt, value) for index, fmt, value in fields})


class Graph:
    """One subgraph. Tensors are numbered in the order they are made."""

    def __init__(self):
        self.tensors = []  # (shape, type, data, name)
        self.operators = []  # (code, custom code, inputs, outputs, options type, options, custom)
        self.inputs = []
        self.outputs = []

    def tensor(self, shape, type=FLOAT32, data=b"") -> int:
        self.tensors.append((list(shape), type, data, f"t{len(self.tensors)}"))
        return len(self.tensors) - 1

    def input(self, shape) -> int:
        self.inputs.append(self.tensor(shape))
        return self.inputs[-1]

    def output(self, shape) -> int:
        self.outputs.append(self.tensor(shape))
        return self.outputs[-1]

    def halves(self, shape, bits) -> int:
        """A FLOAT16 constant of these bit patterns, dequantised: the FLOAT32 tensor ops read."""
        assert len(bits) == math.prod(shape)
        constant = self.tensor(shape, FLOAT16, struct.pack(f"<{len(bits)}H", *bits))
        dequantised = self.tensor(shape)
        self.op(DEQUANTIZE, [constant], [dequantised])
        return dequantised

    def int32s(self, values, shape=None) -> int:
        shape = [len(values)] if shape is None else shape
        return self.tensor(shape, INT32, struct.pack(f"<{len(values)}i", *values))

    def op(self, code, inputs, outputs, options_type=0, options=None, custom="", raw=b"") -> int:
        self.operators.append((code, custom, inputs, outputs, options_type, options, raw))
        return len(self.operators) - 1

    def encode(self) -> bytes:
        return encode(self.table())

    def table(self) -> Table:
        """The Model table, for a test to alter before encoding it."""
        codes = []
        for code, custom, *_ in self.operators:
            if (code, custom) not in codes:
                codes.append((code, custom))
        buffers = [Table({})]  # buffer 0: the empty one
        tensors = []
        for shape, type, data, name in self.tensors:
            fields = {0: I32s(shape), 1: ("b", type), 3: name}
            if data:
                fields[2] = ("I", len(buffers))
                buffers.append(Table({0: data}))
            tensors.append(Table(fields))
        operators = []
        for code, custom, inputs, outputs, options_type, opts, raw in self.operators:
            fields = {0: ("I", codes.index((code, custom))), 1: I32s(inputs), 2: I32s(outputs)}
            if opts is not None:
                fields[3] = ("B", options_type)
                fields[4] = opts
            if raw:
                fields[5] = raw
            operators.append(Table(fields))
        graph = Table({0: tensors, 1: I32s(self.inputs), 2: I32s(self.outputs), 3: operators})
        model = {0: ("I", 3), 1: [_operator_code(*c) for c in codes], 2: [graph], 4: buffers}
        return Table(model)


def _operator_code(code: int, custom: str) -> Table:
    # Codes above 127 keep the placeholder 127 in the old one-byte field.
    fields = {0: ("b", min(code, 127)), 3: ("i", code)}
    if custom:
        fields[1] = custom
    return Table(fields)
