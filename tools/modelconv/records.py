"""Descriptor opcodes and the lowered network: what the generated sources hold."""

from dataclasses import dataclass

CONV2D = 1
DEPTHWISE_CONV2D = 2
HARD_SWISH = 3
RELU = 4
RELU6 = 5
SIGMOID = 6
ADD = 7
MUL = 8
GLOBAL_AVG_POOL = 9
AVG_POOL = 10
MAX_POOL = 11
RESIZE = 12
PAD = 13
RESHAPE = 14
CONCAT = 15
TRANSPOSE_CONV = 16

OPCODE_NAMES = {
    CONV2D: "Conv2D",
    DEPTHWISE_CONV2D: "DepthwiseConv2D",
    HARD_SWISH: "HardSwish",
    RELU: "Relu",
    RELU6: "Relu6",
    SIGMOID: "Sigmoid",
    ADD: "Add",
    MUL: "Mul",
    GLOBAL_AVG_POOL: "GlobalAvgPool",
    AVG_POOL: "AvgPool",
    MAX_POOL: "MaxPool",
    RESIZE: "Resize",
    PAD: "Pad",
    RESHAPE: "Reshape",
    CONCAT: "Concat",
    TRANSPOSE_CONV: "TransposeConv",
}

WEIGHTED = (CONV2D, DEPTHWISE_CONV2D, TRANSPOSE_CONV)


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
        kh, kw = r.params[6], r.params[7]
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
