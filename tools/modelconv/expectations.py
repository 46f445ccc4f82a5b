"""What each converted network must come to; anything else stops the conversion.

The same figures are written to fx/nn/models/model_facts.h for the model tests
(emit_facts.py), so that they are stated once."""

from dataclasses import dataclass

from . import records as R
from .errors import ConversionError


@dataclass(frozen=True)
class Expected:
    name: str  # as quillo-nn and the model tests call the network
    input_shape: tuple
    output_shapes: tuple  # output0, then output1 when there is one
    tensors: int
    ops: int
    weights: int
    opcode_counts: dict
    tensor_elements: int
    multiply_adds: int


SEGMENTATION_COUNTS = {
    "Conv2D": 43,
    "DepthwiseConv2D": 11,
    "HardSwish": 11,
    "Relu": 22,
    "Sigmoid": 11,
    "Add": 14,
    "Mul": 10,
    "GlobalAvgPool": 10,
    "Resize": 3,
    "TransposeConv": 1,
}

FACE_COUNTS = {
    "Conv2D": 21,
    "DepthwiseConv2D": 16,
    "Relu": 17,
    "Add": 16,
    "MaxPool": 3,
    "Pad": 11,
    "Reshape": 4,
    "Concat": 2,
}

EXPECTED = {
    "kSegSquareModel": Expected(
        name="square",
        input_shape=(1, 256, 256, 3),
        output_shapes=((1, 256, 256, 1),),
        tensors=137,
        ops=136,
        weights=106401,
        opcode_counts=SEGMENTATION_COUNTS,
        tensor_elements=7490024,
        multiply_adds=59215744,
    ),
    "kSegLandscapeModel": Expected(
        name="landscape",
        input_shape=(1, 144, 256, 3),
        output_shapes=((1, 144, 256, 1),),
        tensors=137,
        ops=136,
        weights=106401,
        opcode_counts=SEGMENTATION_COUNTS,
        tensor_elements=4214248,
        multiply_adds=33324928,
    ),
    "kFaceModel": Expected(
        name="face",
        input_shape=(1, 128, 128, 3),
        output_shapes=((1, 1, 896, 16), (1, 1, 896, 1)),
        tensors=91,
        ops=90,
        weights=101390,
        opcode_counts=FACE_COUNTS,
        tensor_elements=2474624,
        multiply_adds=30760960,
    ),
}

# Half-pixel centres, no align corners, bilinear.
RESIZE_WORDS = R.ResizeParams(half_pixel_centers=1).words()


def check(constant: str, net: R.Network):
    e = EXPECTED[constant]
    outputs = tuple(net.shapes[t] for t in net.outputs)
    found = {
        "input shape": (net.shapes[net.input], e.input_shape),
        "output shapes": (outputs, e.output_shapes),
        "tensor count": (len(net.shapes), e.tensors),
        "op count": (len(net.ops), e.ops),
        "weight elements": (len(net.weights), e.weights),
        "op counts by opcode": (R.opcode_counts(net), e.opcode_counts),
        "tensor elements": (sum(R.elements(s) for s in net.shapes), e.tensor_elements),
        "multiply-adds": (R.multiply_adds(net), e.multiply_adds),
    }
    for what, (got, want) in found.items():
        if got != want:
            raise ConversionError(f"{constant}: {what} is {got}, expected {want}")
    for k, r in enumerate(net.ops):
        if r.opcode == R.RESIZE and r.params != RESIZE_WORDS:
            raise ConversionError(f"{constant}: op {k} resizes with words {r.params}")
        separate = (R.CONV2D, R.DEPTHWISE_CONV2D, R.ADD, R.MAX_POOL)
        if r.opcode in separate and fused_activation(r) != 0:
            raise ConversionError(f"{constant}: op {k} has a fused activation")
    check_packing(constant, net)


def fused_activation(r: R.Record) -> int:
    """The activation word of the ops that have one; 0 for the others."""
    if r.opcode in R.WEIGHTED:
        return R.ConvParams.of(r).window.activation
    if r.opcode in (R.AVG_POOL, R.MAX_POOL):
        return R.PoolParams.of(r).window.activation
    if r.opcode in (R.ADD, R.MUL):
        return R.ElementwiseParams.of(r).activation
    return 0


def check_packing(constant: str, net: R.Network):
    """Weight then bias blocks, in op order, without gaps."""
    offset = 0
    for k, r in enumerate(net.ops):
        if r.opcode not in R.WEIGHTED:
            continue
        _, _, _, cin = net.shapes[r.in0]
        cout = net.shapes[r.out][3]
        per_output = 1 if r.opcode == R.DEPTHWISE_CONV2D else cin
        conv = R.ConvParams.of(r)
        count = conv.window.kernel_h * conv.window.kernel_w * per_output * cout
        if conv.weight_offset != offset or conv.bias_offset != offset + count:
            raise ConversionError(f"{constant}: op {k} weight blocks are not packed in order")
        offset += count + cout
    if offset != len(net.weights):
        raise ConversionError(f"{constant}: weight blocks end at {offset} of {len(net.weights)}")


def check_same_structure(square: R.Network, landscape: R.Network):
    """The two segmentation networks differ only in H and in the global-pool words."""
    for k, (a, b) in enumerate(zip(square.ops, landscape.ops)):
        if a.opcode == R.GLOBAL_AVG_POOL == b.opcode:
            a, b = a.words()[:4], b.words()[:4]
        else:
            a, b = a.words(), b.words()
        if a != b:
            raise ConversionError(f"segmentation networks differ at op {k}: {a} vs {b}")
    for k, (a, b) in enumerate(zip(square.shapes, landscape.shapes)):
        if a[0] != b[0] or a[2:] != b[2:] or (a[1] == 1) != (b[1] == 1):
            raise ConversionError(f"segmentation networks differ at tensor {k}: {a} vs {b}")
