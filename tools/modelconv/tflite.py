"""Reads the parts of a TensorFlow Lite model file that the conversion uses."""

from dataclasses import dataclass

from .errors import ConversionError
from .flatbuf import Buffer, Table

FLOAT32, FLOAT16, INT32 = 0, 1, 2
TYPE_NAMES = {FLOAT32: "FLOAT32", FLOAT16: "FLOAT16", INT32: "INT32"}


@dataclass
class Tensor:
    index: int
    name: str
    shape: list
    type: int
    data: bytes  # empty unless the tensor is a constant


@dataclass
class Operator:
    index: int
    code: int  # builtin code
    custom_code: str
    inputs: list
    outputs: list
    options_type: int
    options: Table | None
    custom_options: bytes


@dataclass
class Model:
    label: str
    tensors: list
    operators: list
    inputs: list
    outputs: list


def _operator_code(table: Table):
    deprecated = table.scalar(0, "i8", 0)
    builtin = table.scalar(3, "i32", 0)
    return max(deprecated, builtin), table.string(1)


def read_model(data: bytes, label: str) -> Model:
    buf = Buffer(data, label)
    if len(data) < 8 or data[4:8] != b"TFL3":
        raise ConversionError(f"{label}: not a TensorFlow Lite file (no TFL3 identifier)")
    root = buf.root()
    codes = [_operator_code(t) for t in root.tables(1)]
    buffers = [b.bytes(0) for b in root.tables(4)]
    subgraphs = root.tables(2)
    if len(subgraphs) != 1:
        raise ConversionError(f"{label}: expected one subgraph, found {len(subgraphs)}")
    graph = subgraphs[0]

    tensors = []
    for index, t in enumerate(graph.tables(0)):
        buffer_index = t.scalar(2, "u32", 0)
        if buffer_index >= len(buffers):
            raise ConversionError(f"{label}: tensor {index} names missing buffer {buffer_index}")
        if t.has(4) and _is_quantized(t.table(4)):
            raise ConversionError(f"{label}: tensor {index} is quantised")
        tensors.append(
            Tensor(index, t.string(3), t.i32s(0), t.scalar(1, "i8", 0), buffers[buffer_index])
        )

    operators = []
    for index, op in enumerate(graph.tables(3)):
        code_index = op.scalar(0, "u32", 0)
        if code_index >= len(codes):
            raise ConversionError(f"{label}: operator {index} names missing code {code_index}")
        code, custom = codes[code_index]
        operators.append(
            Operator(
                index,
                code,
                custom,
                op.i32s(1),
                op.i32s(2),
                op.scalar(3, "u8", 0),
                op.table(4),
                op.bytes(5),
            )
        )
        for t in operators[-1].inputs + operators[-1].outputs:
            if not -1 <= t < len(tensors):
                raise ConversionError(f"{label}: operator {index} names missing tensor {t}")

    return Model(label, tensors, operators, graph.i32s(1), graph.i32s(2))


def _is_quantized(q: Table) -> bool:
    # Scale (field 2) or zero point (field 3) present means integer quantisation.
    return bool(q.bytes(2)) or bool(q.bytes(3))
