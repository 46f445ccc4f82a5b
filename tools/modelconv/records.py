"""Descriptor opcodes and the lowered network: what the generated sources hold."""

import re
from dataclasses import dataclass
from pathlib import Path

# The runtime's list of opcodes (FX_NN_OPCODES in fx/nn/model_desc.h) is the
# one source of their numbers and names; the converter reads it from there.
_MODEL_DESC = Path(__file__).resolve().parents[2] / "fx" / "nn" / "model_desc.h"


def _read_opcodes(header: Path) -> dict:
    found = re.findall(r"^\s*X\((\w+), (\d+)\)", header.read_text(), re.MULTILINE)
    if not found:
        raise RuntimeError(f"no opcode list in {header}")
    return {name: int(number) for name, number in found}


OPCODES = _read_opcodes(_MODEL_DESC)
OPCODE_NAMES = {number: name for name, number in OPCODES.items()}

CONV2D = OPCODES["Conv2D"]
DEPTHWISE_CONV2D = OPCODES["DepthwiseConv2D"]
HARD_SWISH = OPCODES["HardSwish"]
RELU = OPCODES["Relu"]
RELU6 = OPCODES["Relu6"]
SIGMOID = OPCODES["Sigmoid"]
ADD = OPCODES["Add"]
MUL = OPCODES["Mul"]
GLOBAL_AVG_POOL = OPCODES["GlobalAvgPool"]
AVG_POOL = OPCODES["AvgPool"]
MAX_POOL = OPCODES["MaxPool"]
RESIZE = OPCODES["Resize"]
PAD = OPCODES["Pad"]
RESHAPE = OPCODES["Reshape"]
CONCAT = OPCODES["Concat"]
TRANSPOSE_CONV = OPCODES["TransposeConv"]

WEIGHTED = (CONV2D, DEPTHWISE_CONV2D, TRANSPOSE_CONV)


# What the eight parameter words of a record mean, by opcode family, under the
# names the runtime gives them (fx/nn/op_params.h, in lower camel case there).
# A word an opcode gives no meaning to is 0.


@dataclass
class WindowParams:
    """A sliding window: convolutions and pools (the kernel is the pool window)."""

    stride_w: int = 1  # word 0
    stride_h: int = 1  # word 1
    padding: int = 0  # word 2: 0 Same, other Valid (a transposed convolution derives its own)
    activation: int = 0  # word 3: 0 none, 1 Relu, 2 Relu6 (a transposed convolution has none)
    kernel_h: int = 1  # word 6
    kernel_w: int = 1  # word 7


@dataclass
class ConvParams:
    """Conv2D, DepthwiseConv2D and TransposeConv."""

    window: WindowParams
    weight_offset: int = 0  # word 4: first binary16 weight
    bias_offset: int = -1  # word 5: first binary16 bias, negative for none

    @staticmethod
    def of(record: "Record") -> "ConvParams":
        w = record.params
        return ConvParams(WindowParams(w[0], w[1], w[2], w[3], w[6], w[7]), w[4], w[5])

    def words(self) -> list:
        k = self.window
        return [k.stride_w, k.stride_h, k.padding, k.activation,
                self.weight_offset, self.bias_offset, k.kernel_h, k.kernel_w]


@dataclass
class PoolParams:
    """AvgPool and MaxPool; GlobalAvgPool reads no word (window words or zeros)."""

    window: WindowParams

    @staticmethod
    def of(record: "Record") -> "PoolParams":
        w = record.params
        return PoolParams(WindowParams(w[0], w[1], w[2], w[3], w[6], w[7]))

    def words(self) -> list:
        k = self.window
        return [k.stride_w, k.stride_h, k.padding, k.activation, 0, 0, k.kernel_h, k.kernel_w]


@dataclass
class ElementwiseParams:
    """Add and Mul."""

    activation: int = 0  # word 3

    @staticmethod
    def of(record: "Record") -> "ElementwiseParams":
        return ElementwiseParams(record.params[3])

    def words(self) -> list:
        return [0, 0, 0, self.activation, 0, 0, 0, 0]


@dataclass
class ResizeParams:
    align_corners: int = 0  # word 0
    half_pixel_centers: int = 0  # word 1
    mode: int = 0  # word 2: 1 nearest neighbour, other bilinear

    @staticmethod
    def of(record: "Record") -> "ResizeParams":
        w = record.params
        return ResizeParams(w[0], w[1], w[2])

    def words(self) -> list:
        return [self.align_corners, self.half_pixel_centers, self.mode, 0, 0, 0, 0, 0]


@dataclass
class PadParams:
    """Only the leading amounts are read; the trailing ones follow from the output shape."""

    rows_before: int = 0  # word 0
    rows_after: int = 0  # word 1
    columns_before: int = 0  # word 2
    columns_after: int = 0  # word 3
    channels_before: int = 0  # word 4
    channels_after: int = 0  # word 5

    @staticmethod
    def of(record: "Record") -> "PadParams":
        return PadParams(*record.params[0:6])

    def words(self) -> list:
        return [self.rows_before, self.rows_after, self.columns_before, self.columns_after,
                self.channels_before, self.channels_after, 0, 0]


CHANNEL_AXIS = 3


@dataclass
class ConcatParams:
    axis: int = CHANNEL_AXIS  # word 0: 3 joins per pixel along channels, other values flat

    @staticmethod
    def of(record: "Record") -> "ConcatParams":
        return ConcatParams(record.params[0])

    def words(self) -> list:
        return [self.axis, 0, 0, 0, 0, 0, 0, 0]


# HardSwish, Relu, Relu6, Sigmoid, GlobalAvgPool and Reshape read no word.


@dataclass
class Record:
    opcode: int
    in0: int
    in1: int
    out: int
    params: list  # eight words

    def words(self) -> list:
        return [self.opcode, self.in0, self.in1, self.out] + list(self.params)


@dataclass
class Network:
    shapes: list  # (n, h, w, c) per tensor
    ops: list  # Record per op, in execution order
    weights: list  # binary16 bit patterns
    input: int
    outputs: list  # one or two tensor indices


def elements(shape) -> int:
    n, h, w, c = shape
    return n * h * w * c


def multiply_adds(net: Network) -> int:
    """Multiply-adds of the convolution kernels in one run."""
    total = 0
    for r in net.ops:
        if r.opcode not in WEIGHTED:
            continue
        window = ConvParams.of(r).window
        kh, kw = window.kernel_h, window.kernel_w
        _, ih, iw, cin = net.shapes[r.in0]
        _, oh, ow, cout = net.shapes[r.out]
        if r.opcode == CONV2D:
            total += oh * ow * cout * kh * kw * cin
        elif r.opcode == DEPTHWISE_CONV2D:
            total += oh * ow * cout * kh * kw
        elif r.opcode == TRANSPOSE_CONV:
            total += ih * iw * cin * cout * kh * kw
    return total


def opcode_counts(net: Network) -> dict:
    counts = {}
    for r in net.ops:
        name = OPCODE_NAMES.get(r.opcode, str(r.opcode))
        counts[name] = counts.get(name, 0) + 1
    return counts
