#!/usr/bin/env python3
# Covers: tools/modelconv/lowering.py, records.py (through tflite.py and flatbuf.py).
"""The model converter's lowering (tools/modelconv/lowering.py) on small graphs
written as TensorFlow Lite files: per operator kind, the records it makes (opcode,
tensors, parameter words, weights then bias as the file holds them) and what it
refuses, with the operator named in the message.
Run: python3 tests/tools/modelconv_lowering_test.py"""

import math
import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

from modelconv import records as R  # noqa: E402
from modelconv.errors import ConversionError  # noqa: E402
from modelconv.lowering import lower  # noqa: E402
from modelconv.tflite import read_model  # noqa: E402
from tflite_writer import FLOAT16, INT32, Graph, I32s, Table, options  # noqa: E402

LABEL = "test.tflite"

# Builtin codes and option kinds of the file format.
ADD, AVERAGE_POOL_2D, CONCATENATION, CONV_2D, DEPTHWISE_CONV_2D = 0, 1, 2, 3, 4
DEQUANTIZE, LOGISTIC, MAX_POOL_2D, MUL, RELU = 6, 14, 17, 18, 19
RESHAPE, RESIZE_BILINEAR, CUSTOM, PAD, MEAN, HARD_SWISH = 22, 23, 32, 34, 40, 117
FULLY_CONNECTED, TRANSPOSE_CONV = 9, 67
CONV_OPTIONS, DEPTHWISE_OPTIONS, POOL_OPTIONS, CONCAT_OPTIONS, ADD_OPTIONS = 1, 2, 5, 10, 11
RESIZE_OPTIONS, RESHAPE_OPTIONS, MUL_OPTIONS, REDUCER_OPTIONS = 15, 17, 21, 27
SAME, VALID = 0, 1
NONE, ACT_RELU, ACT_RELU_N1_TO_1, ACT_RELU6 = 0, 1, 2, 3
NO_WORDS = [0] * 8


def convert(graph: Graph) -> R.Network:
    return lower(read_model(graph.encode(), LABEL))


def bits(count: int, first: int) -> list:
    """Distinct binary16 patterns, so that any reordering shows."""
    return [first + k for k in range(count)]


class LoweringTest(unittest.TestCase):
    def lowered_op(self, graph: Graph, index: int = -1) -> R.Record:
        return convert(graph).ops[index]

    def assertRefused(self, graph: Graph, where: str, message: str):
        """where: "operator 2 (CONV_2D)", or "" for a fault of the graph as a whole."""
        with self.assertRaises(ConversionError) as caught:
            convert(graph)
        prefix = f"{LABEL}: {where}: " if where else f"{LABEL}: "
        self.assertTrue(
            str(caught.exception).startswith(prefix + message),
            f"{str(caught.exception)!r} does not start with {prefix + message!r}",
        )


# -- convolutions ---------------------------------------------------------------


def conv_graph(
    x=(1, 4, 4, 2),
    y=(1, 4, 4, 3),
    filt=(3, 3, 3, 2),
    bias=(3,),
    padding=SAME,
    stride_w=1,
    stride_h=1,
    act=NONE,
    dilation=(1, 1),
    kind=CONV_OPTIONS,
    bias_first=False,
):
    g = Graph()
    data = g.input(x)
    w, b = bits(math.prod(filt), 0x3C00), bits(math.prod(bias), 0x5000)
    if bias_first:  # as the face model sometimes does
        bt = g.halves(bias, b)
        ft = g.halves(filt, w)
    else:
        ft = g.halves(filt, w)
        bt = g.halves(bias, b)
    out = g.output(y)
    o = options(
        (0, "b", padding),
        (1, "i", stride_w),
        (2, "i", stride_h),
        (3, "b", act),
        (4, "i", dilation[0]),
        (5, "i", dilation[1]),
    )
    g.op(CONV_2D, [data, ft, bt], [out], kind, o)
    return g, w, b


class Conv2DTest(LoweringTest):
    WHERE = "operator 2 (CONV_2D)"

    def test_records(self):
        cases = [
            ("same 3x3 relu", {"act": ACT_RELU}, [1, 1, SAME, 1, 0, 54, 3, 3]),
            (
                "valid 3x1 kernel, rows stride 2, relu6",
                {
                    "x": (1, 5, 4, 2),
                    "y": (1, 2, 4, 3),
                    "filt": (3, 3, 1, 2),
                    "padding": VALID,
                    "stride_h": 2,
                    "act": ACT_RELU6,
                },
                [1, 2, VALID, 2, 0, 18, 3, 1],
            ),
            (
                "same stride 2 on an odd size",
                {
                    "x": (1, 5, 5, 1),
                    "y": (1, 3, 3, 2),
                    "filt": (2, 3, 3, 1),
                    "bias": (2,),
                    "stride_w": 2,
                    "stride_h": 2,
                },
                [2, 2, SAME, 0, 0, 18, 3, 3],
            ),
            ("bias dequantised first", {"bias_first": True}, [1, 1, 0, 0, 0, 54, 3, 3]),
        ]
        for name, args, words in cases:
            with self.subTest(name):
                g, w, b = conv_graph(**args)
                net = convert(g)
                shapes = [args.get("x", (1, 4, 4, 2)), args.get("y", (1, 4, 4, 3))]
                self.assertEqual(net.shapes, shapes)
                self.assertEqual(net.ops, [R.Record(R.CONV2D, 0, -1, 1, words)])
                # [C_out][kH][kW][C_in] is the runtime's layout too: copied, not transposed.
                self.assertEqual(net.weights, w + b)
                self.assertEqual(net.outputs, [1])

    def test_refused(self):
        cases = [
            ("activation", {"act": ACT_RELU_N1_TO_1}, "fused activation 2 is not supported"),
            ("dilation", {"dilation": (2, 1)}, "dilated"),
            ("padding", {"padding": 2}, "padding 2 is not supported"),
            ("output size", {"y": (1, 3, 4, 3)}, "output H 3, expected 4"),
            ("stride", {"stride_w": 2}, "output W 4, expected 2"),
            ("filter channels", {"filt": (3, 3, 3, 5)}, "filter [3, 3, 3, 5] for"),
            ("filter rank", {"filt": (3, 9, 2)}, "filter shape [3, 9, 2]"),
            ("bias", {"bias": (2,)}, "bias shape [2]"),
            ("option kind", {"kind": DEPTHWISE_OPTIONS}, "options of kind 2, not 1"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                self.assertRefused(conv_graph(**args)[0], self.WHERE, message)

    def test_filter_must_be_a_dequantised_constant(self):
        g = Graph()
        x = g.input((1, 4, 4, 2))
        b = g.halves((3,), bits(3, 0))
        g.op(CONV_2D, [x, x, b], [g.output((1, 4, 4, 3))], CONV_OPTIONS, options((1, "i", 1)))
        self.assertRefused(
            g, "operator 1 (CONV_2D)", "filter (tensor 0) is not a dequantised FLOAT16 constant"
        )

    def test_two_inputs_refused(self):
        g = Graph()
        x = g.input((1, 4, 4, 2))
        g.op(CONV_2D, [x, x], [g.output((1, 4, 4, 2))], CONV_OPTIONS, options())
        self.assertRefused(g, "operator 0 (CONV_2D)", "expected 3 inputs, found 2")


def depthwise_graph(
    x=(1, 5, 5, 2),
    y=(1, 3, 3, 2),
    filt=(1, 3, 3, 2),
    bias=(2,),
    padding=SAME,
    stride_w=2,
    stride_h=2,
    multiplier=1,
    act=NONE,
    dilation=(1, 1),
    kind=DEPTHWISE_OPTIONS,
):
    g = Graph()
    data = g.input(x)
    w, b = bits(math.prod(filt), 0x3C00), bits(math.prod(bias), 0x5000)
    ft, bt = g.halves(filt, w), g.halves(bias, b)
    out = g.output(y)
    o = options(
        (0, "b", padding),
        (1, "i", stride_w),
        (2, "i", stride_h),
        (3, "i", multiplier),
        (4, "b", act),
        (5, "i", dilation[0]),
        (6, "i", dilation[1]),
    )
    g.op(DEPTHWISE_CONV_2D, [data, ft, bt], [out], kind, o)
    return g, w, b


class DepthwiseConv2DTest(LoweringTest):
    WHERE = "operator 2 (DEPTHWISE_CONV_2D)"

    def test_records(self):
        cases = [
            ("same 3x3 stride 2 relu6", {"act": ACT_RELU6}, [2, 2, SAME, 2, 0, 18, 3, 3]),
            ("same relu", {"act": ACT_RELU}, [2, 2, SAME, 1, 0, 18, 3, 3]),
            (
                "valid 5x3 kernel",
                {
                    "x": (1, 6, 4, 3),
                    "y": (1, 2, 2, 3),
                    "filt": (1, 5, 3, 3),
                    "bias": (3,),
                    "padding": VALID,
                    "stride_w": 1,
                    "stride_h": 1,
                },
                [1, 1, VALID, 0, 0, 45, 5, 3],
            ),
        ]
        for name, args, words in cases:
            with self.subTest(name):
                g, w, b = depthwise_graph(**args)
                net = convert(g)
                self.assertEqual(net.ops, [R.Record(R.DEPTHWISE_CONV2D, 0, -1, 1, words)])
                self.assertEqual(net.weights, w + b)

    def test_refused(self):
        cases = [
            ("depth multiplier", {"multiplier": 2}, "depth multiplier 2"),
            ("filter batch", {"filt": (2, 3, 3, 2)}, "filter shape [2, 3, 3, 2]"),
            ("channels", {"y": (1, 3, 3, 4)}, "filter [1, 3, 3, 2] for"),
            ("bias", {"bias": (1,)}, "bias shape [1]"),
            ("activation", {"act": ACT_RELU_N1_TO_1}, "fused activation 2 is not supported"),
            ("dilation", {"dilation": (1, 2)}, "dilated"),
            ("output size", {"y": (1, 2, 3, 2)}, "output H 2, expected 3"),
            ("option kind", {"kind": CONV_OPTIONS}, "options of kind 1, not 2"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                self.assertRefused(depthwise_graph(**args)[0], self.WHERE, message)


def transpose_graph(
    x=(1, 2, 3, 3),
    y=(1, 4, 6, 1),
    filt=(1, 2, 2, 3),
    bias=(1,),
    raw=struct.pack("<3i", 1, 2, 2),
    custom="Convolution2DTransposeBias",
):
    g = Graph()
    data = g.input(x)
    w, b = bits(math.prod(filt), 0x3C00), bits(math.prod(bias), 0x5000)
    ft, bt = g.halves(filt, w), g.halves(bias, b)
    g.op(CUSTOM, [data, ft, bt], [g.output(y)], custom=custom, raw=raw)
    return g, w, b


class TransposeConvTest(LoweringTest):
    WHERE = "operator 2 (custom Convolution2DTransposeBias)"

    def test_records(self):
        cases = [
            ("one output channel", {}, [2, 2, 1, 0, 0, 12, 2, 2]),
            (
                "two output channels",
                {"filt": (2, 2, 2, 3), "bias": (2,), "y": (1, 4, 6, 2)},
                [2, 2, 1, 0, 0, 24, 2, 2],
            ),
        ]
        for name, args, words in cases:
            with self.subTest(name):
                g, w, b = transpose_graph(**args)
                net = convert(g)
                self.assertEqual(net.ops, [R.Record(R.TRANSPOSE_CONV, 0, -1, 1, words)])
                self.assertEqual(net.weights, w + b)

    def test_refused(self):
        cases = [
            ("padding", {"raw": struct.pack("<3i", 2, 2, 2)}, "padding 2"),
            ("stride", {"raw": struct.pack("<3i", 1, 1, 2), "y": (1, 4, 3, 1)}, "stride 1x2"),
            ("option bytes", {"raw": struct.pack("<2i", 1, 2)}, "8 option bytes"),
            ("kernel", {"filt": (1, 3, 3, 3)}, "kernel 3x3"),
            ("channels", {"filt": (1, 2, 2, 2)}, "weights [1, 2, 2, 2] for"),
            ("output size", {"y": (1, 4, 5, 1)}, "shape (1, 2, 3, 3) -> (1, 4, 5, 1)"),
            ("bias", {"bias": (2,)}, "bias shape [2]"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                self.assertRefused(transpose_graph(**args)[0], self.WHERE, message)

    def test_other_custom_op(self):
        g = transpose_graph(custom="MaxPoolingWithArgmax2D")[0]
        self.assertRefused(
            g, "operator 2 (custom MaxPoolingWithArgmax2D)", "custom op 'MaxPoolingWithArgmax2D'"
        )


# -- element-wise -----------------------------------------------------------------


class UnaryTest(LoweringTest):
    KINDS = [(HARD_SWISH, "HARD_SWISH", R.HARD_SWISH), (RELU, "RELU", R.RELU),
             (LOGISTIC, "LOGISTIC", R.SIGMOID)]

    def graph(self, code, y=(1, 2, 3, 4), extra_input=False, opts=None):
        g = Graph()
        x = g.input((1, 2, 3, 4))
        g.op(code, [x, x] if extra_input else [x], [g.output(y)], ADD_OPTIONS, opts)
        return g

    def test_records(self):
        for code, name, opcode in self.KINDS:
            with self.subTest(name):
                net = convert(self.graph(code))
                self.assertEqual(net.ops, [R.Record(opcode, 0, -1, 1, NO_WORDS)])
                self.assertEqual(net.shapes, [(1, 2, 3, 4), (1, 2, 3, 4)])

    def test_refused(self):
        cases = [
            ({"y": (1, 2, 3, 5)}, "shape (1, 2, 3, 4) -> (1, 2, 3, 5)"),
            ({"extra_input": True}, "expected 1 inputs, found 2"),
            ({"opts": options((0, "b", ACT_RELU))}, "unexpected options"),
        ]
        for code, name, _ in self.KINDS:
            for args, message in cases:
                with self.subTest(f"{name}: {message}"):
                    self.assertRefused(self.graph(code, **args), f"operator 0 ({name})", message)


class BinaryTest(LoweringTest):
    KINDS = [(ADD, "ADD", R.ADD, ADD_OPTIONS), (MUL, "MUL", R.MUL, MUL_OPTIONS)]

    def gate_graph(self, code, kind, act=None, swap=False):
        """x and a computed second operand, per channel (MEAN over H and W) or full size (RELU)."""
        g = Graph()
        x = g.input((1, 2, 2, 3))
        axes = g.int32s([1, 2])
        gate = g.tensor((1, 1, 1, 3))
        g.op(MEAN, [x, axes], [gate], REDUCER_OPTIONS, options((0, "B", 1)))
        opts = options((0, "b", act)) if act is not None else None
        g.op(code, [gate, x] if swap else [x, gate], [g.output((1, 2, 2, 3))], kind, opts)
        return g

    def test_records(self):
        for code, name, opcode, kind in self.KINDS:
            cases = [
                ("no options", {}, 0, 1, 0),
                ("relu", {"act": ACT_RELU}, 0, 1, 1),
                ("relu6", {"act": ACT_RELU6}, 0, 1, 2),
                ("operands in the file's order", {"swap": True}, 1, 0, 0),
            ]
            for case, args, in0, in1, act in cases:
                with self.subTest(f"{name}: {case}"):
                    record = self.lowered_op(self.gate_graph(code, kind, **args))
                    words = [0, 0, 0, act, 0, 0, 0, 0]
                    self.assertEqual(record, R.Record(opcode, in0, in1, 2, words))

    def test_same_shapes(self):
        g = Graph()
        x = g.input((1, 2, 2, 3))
        r = g.tensor((1, 2, 2, 3))
        g.op(RELU, [x], [r])
        g.op(ADD, [r, x], [g.output((1, 2, 2, 3))])
        self.assertEqual(self.lowered_op(g), R.Record(R.ADD, 1, 0, 2, NO_WORDS))

    def test_refused(self):
        for code, name, _, kind in self.KINDS:
            other = MUL_OPTIONS if kind == ADD_OPTIONS else ADD_OPTIONS
            cases = [
                ((1, 1, 2, 3), kind, ACT_RELU, "operand (1, 1, 2, 3) for output (1, 2, 2, 3)"),
                ((1, 2, 2, 3), kind, ACT_RELU_N1_TO_1, "fused activation 2 is not supported"),
                ((1, 2, 2, 3), other, ACT_RELU, f"options of kind {other}, not {kind}"),
            ]
            for x_shape, options_kind, act, message in cases:
                with self.subTest(f"{name}: {message}"):
                    g = Graph()
                    x = g.input(x_shape)
                    opts = options((0, "b", act))
                    g.op(code, [x, x], [g.output((1, 2, 2, 3))], options_kind, opts)
                    self.assertRefused(g, f"operator 0 ({name})", message)


# -- pools and means --------------------------------------------------------------


def pool_graph(code, x, y, fh, fw, stride_h=1, stride_w=1, padding=VALID, act=NONE,
               kind=POOL_OPTIONS):
    g = Graph()
    data = g.input(x)
    o = options(
        (0, "b", padding),
        (1, "i", stride_w),
        (2, "i", stride_h),
        (3, "i", fw),
        (4, "i", fh),
        (5, "b", act),
    )
    g.op(code, [data], [g.output(y)], kind, o)
    return g


class PoolTest(LoweringTest):
    def test_records(self):
        cases = [
            (
                "average 3x1 same",
                (AVERAGE_POOL_2D, (1, 4, 4, 2), (1, 4, 4, 2), 3, 1),
                {"padding": SAME},
                R.AVG_POOL,
                [1, 1, SAME, 0, 0, 0, 3, 1],
            ),
            (
                "average 2x2 stride 2 relu",
                (AVERAGE_POOL_2D, (1, 4, 6, 2), (1, 2, 3, 2), 2, 2),
                {"stride_h": 2, "stride_w": 2, "act": ACT_RELU},
                R.AVG_POOL,
                [2, 2, VALID, 1, 0, 0, 2, 2],
            ),
            (
                "average over the whole input",
                (AVERAGE_POOL_2D, (1, 3, 5, 2), (1, 1, 1, 2), 3, 5),
                {},
                R.GLOBAL_AVG_POOL,
                [1, 1, VALID, 0, 0, 0, 3, 5],
            ),
            (
                "average 1x1 input, 1x1 window",
                (AVERAGE_POOL_2D, (1, 1, 1, 4), (1, 1, 1, 4), 1, 1),
                {},
                R.GLOBAL_AVG_POOL,
                [1, 1, VALID, 0, 0, 0, 1, 1],
            ),
            (
                "max 2x2 stride 2",
                (MAX_POOL_2D, (1, 4, 4, 2), (1, 2, 2, 2), 2, 2),
                {"stride_h": 2, "stride_w": 2},
                R.MAX_POOL,
                [2, 2, VALID, 0, 0, 0, 2, 2],
            ),
            (
                "max 1x3 columns stride 3 relu6",
                (MAX_POOL_2D, (1, 2, 6, 1), (1, 2, 2, 1), 1, 3),
                {"stride_w": 3, "act": ACT_RELU6},
                R.MAX_POOL,
                [3, 1, VALID, 2, 0, 0, 1, 3],
            ),
        ]
        for name, shape_args, args, opcode, words in cases:
            with self.subTest(name):
                record = self.lowered_op(pool_graph(*shape_args, **args))
                self.assertEqual(record, R.Record(opcode, 0, -1, 1, words))

    def test_refused(self):
        avg, mx = "operator 0 (AVERAGE_POOL_2D)", "operator 0 (MAX_POOL_2D)"
        cases = [
            (
                (AVERAGE_POOL_2D, (1, 3, 5, 2), (1, 1, 1, 2), 3, 5),
                {"act": ACT_RELU},
                avg,
                "fused activation on a global average",
            ),
            ((AVERAGE_POOL_2D, (1, 4, 4, 2), (1, 4, 4, 3), 1, 1), {}, avg, "channels"),
            ((AVERAGE_POOL_2D, (1, 4, 4, 2), (1, 3, 3, 2), 3, 3), {}, avg, "output H 3, expected"),
            ((MAX_POOL_2D, (1, 4, 4, 2), (1, 2, 2, 2), 2, 2), {"stride_h": 2}, mx, "output W 2"),
            ((MAX_POOL_2D, (1, 4, 4, 2), (1, 4, 4, 2), 0, 1), {}, mx, "window 0x1 stride 1x1"),
            (
                (MAX_POOL_2D, (1, 4, 4, 2), (1, 4, 4, 2), 1, 1),
                {"act": ACT_RELU_N1_TO_1},
                mx,
                "fused activation 2 is not supported",
            ),
            (
                (MAX_POOL_2D, (1, 4, 4, 2), (1, 4, 4, 2), 1, 1),
                {"kind": CONV_OPTIONS},
                mx,
                "options of kind 1, not 5",
            ),
        ]
        for shape_args, args, where, message in cases:
            with self.subTest(message):
                self.assertRefused(pool_graph(*shape_args, **args), where, message)


class MeanTest(LoweringTest):
    WHERE = "operator 0 (MEAN)"

    def graph(self, axes, y=(1, 1, 1, 5), kind=REDUCER_OPTIONS):
        g = Graph()
        x = g.input((1, 3, 4, 5))
        g.op(MEAN, [x, g.int32s(axes)], [g.output(y)], kind, options((0, "B", 1)))
        return g

    def test_over_rows_and_columns_is_a_global_average(self):
        for axes in ([1, 2], [2, 1]):
            with self.subTest(axes=axes):
                net = convert(self.graph(axes))
                self.assertEqual(net.ops, [R.Record(R.GLOBAL_AVG_POOL, 0, -1, 1, NO_WORDS)])
                # The axes constant is checked and dropped.
                self.assertEqual(net.shapes, [(1, 3, 4, 5), (1, 1, 1, 5)])

    def test_refused(self):
        cases = [
            ({"axes": [1]}, "MEAN is not over H and W"),
            ({"axes": [1, 2, 3]}, "MEAN is not over H and W"),
            ({"axes": [1, 2], "y": (1, 1, 4, 5)}, "shape (1, 3, 4, 5) -> (1, 1, 4, 5)"),
            ({"axes": [1, 2], "kind": ADD_OPTIONS}, "options of kind 11, not 27"),
        ]
        for args, message in cases:
            with self.subTest(message):
                self.assertRefused(self.graph(**args), self.WHERE, message)

    def test_axes_must_be_an_int32_constant(self):
        g = Graph()
        x = g.input((1, 3, 4, 5))
        axes = g.halves((2,), [1, 2])
        g.op(MEAN, [x, axes], [g.output((1, 1, 1, 5))], REDUCER_OPTIONS, options())
        self.assertRefused(g, "operator 1 (MEAN)", "axes is not an INT32 constant")


# -- resampling and layout ------------------------------------------------------------


class ResizeTest(LoweringTest):
    WHERE = "operator 0 (RESIZE_BILINEAR)"

    def graph(self, size=(4, 6), y=(1, 4, 6, 4), align=0, half=1, size_shape=(2,)):
        g = Graph()
        x = g.input((1, 2, 3, 4))
        size_tensor = g.tensor(size_shape, INT32, struct.pack("<2i", *size))
        o = options((2, "B", align), (3, "B", half))
        g.op(RESIZE_BILINEAR, [x, size_tensor], [g.output(y)], RESIZE_OPTIONS, o)
        return g

    def test_records(self):
        cases = [
            ("half-pixel centres", {}, [0, 1, 0, 0, 0, 0, 0, 0]),
            ("align corners", {"align": 1, "half": 0}, [1, 0, 0, 0, 0, 0, 0, 0]),
            ("neither", {"half": 0}, NO_WORDS),
        ]
        for name, args, words in cases:
            with self.subTest(name):
                net = convert(self.graph(**args))
                self.assertEqual(net.ops, [R.Record(R.RESIZE, 0, -1, 1, words)])
                self.assertEqual(net.shapes, [(1, 2, 3, 4), (1, 4, 6, 4)])

    def test_refused(self):
        cases = [
            ({"size": (6, 9), "y": (1, 6, 9, 4)}, "size [6, 9] is not twice 2x3"),
            ({"size": (4, 3), "y": (1, 4, 3, 4)}, "size [4, 3] is not twice 2x3"),
            ({"y": (1, 4, 6, 5)}, "shape (1, 2, 3, 4) -> (1, 4, 6, 5)"),
            ({"align": 1, "half": 1}, "align corners with half-pixel centres"),
            ({"size_shape": (3,)}, "size has wrong size"),
        ]
        for args, message in cases:
            with self.subTest(message):
                self.assertRefused(self.graph(**args), self.WHERE, message)


class PadTest(LoweringTest):
    WHERE = "operator 0 (PAD)"

    def graph(self, amounts, y, x=(1, 2, 3, 4), opts=None):
        g = Graph()
        data = g.input(x)
        paddings = g.int32s(amounts, [4, 2])
        g.op(PAD, [data, paddings], [g.output(y)], ADD_OPTIONS, opts)
        return g

    def test_records(self):
        cases = [
            ("every side", [0, 0, 1, 2, 0, 1, 3, 4], (1, 5, 4, 11), [1, 2, 0, 1, 3, 4, 0, 0]),
            ("channels after", [0, 0, 0, 0, 0, 0, 0, 4], (1, 2, 3, 8), [0, 0, 0, 0, 0, 4, 0, 0]),
            ("rows before", [0, 0, 2, 0, 0, 0, 0, 0], (1, 4, 3, 4), [2, 0, 0, 0, 0, 0, 0, 0]),
        ]
        for name, amounts, y, words in cases:
            with self.subTest(name):
                net = convert(self.graph(amounts, y))
                self.assertEqual(net.ops, [R.Record(R.PAD, 0, -1, 1, words)])
                self.assertEqual(net.shapes, [(1, 2, 3, 4), y])

    def test_refused(self):
        cases = [
            ([1, 0, 0, 0, 0, 0, 0, 0], (1, 2, 3, 4), {}, "batch padding [1, 0]"),
            ([0, 0, -1, 0, 0, 0, 0, 0], (1, 1, 3, 4), {}, "paddings [0, 0, -1"),
            ([0, 0, 1, 0, 0, 0, 0, 0], (1, 2, 3, 4), {}, "shape (1, 2, 3, 4) padded by"),
            ([0, 0, 0, 0, 0, 0, 0, 0], (1, 2, 3, 4), {"opts": options()}, "unexpected options"),
            ([0, 0, 0, 0, 0, 0, 0, 0], (1, 2, 3), {"x": (1, 2, 3)}, "input is not 4-D"),
        ]
        for amounts, y, args, message in cases:
            with self.subTest(message):
                self.assertRefused(self.graph(amounts, y, **args), self.WHERE, message)


class ReshapeTest(LoweringTest):
    def graph(self, target, shape_input=None, new_shape=None, x=(1, 2, 2, 4)):
        g = Graph()
        data = g.input(x)
        inputs = [data] if shape_input is None else [data, g.int32s(shape_input)]
        opts = Table({0: I32s(new_shape)}) if new_shape is not None else None
        g.op(RESHAPE, inputs, [g.output(target)], RESHAPE_OPTIONS, opts)
        return g

    def test_records(self):
        cases = [
            ("to rank 3, shape as an input", ([1, 4, 4], [1, 4, 4]), (1, 1, 4, 4)),
            ("one dimension left to infer", ([1, 4, 4], [1, -1, 4]), (1, 1, 4, 4)),
            ("shape in the options", ([1, 16, 1], None, [1, 16, 1]), (1, 1, 16, 1)),
            ("no shape given", ([1, 2, 8],), (1, 1, 2, 8)),
            ("4-D to 4-D", ([1, 1, 1, 16], [1, 1, 1, 16]), (1, 1, 1, 16)),
        ]
        for name, args, shape4 in cases:
            with self.subTest(name):
                net = convert(self.graph(*args))
                self.assertEqual(net.ops, [R.Record(R.RESHAPE, 0, -1, 1, NO_WORDS)])
                # Lower ranks become 4-D by leading ones.
                self.assertEqual(net.shapes, [(1, 2, 2, 4), shape4])

    def test_refused(self):
        cases = [
            (([1, 4, 5], [1, 4, 5]), "shape (1, 2, 2, 4) -> (1, 1, 4, 5)"),
            (([1, 4, 4], [1, 8, 2]), "[1, 8, 2] vs [1, 4, 4]"),
            (([1, 4, 4], [1, -1, -1]), "shape [1, -1, -1]"),
            (([1, 4, 4], [16]), "shape [16]"),
            (([1, 4, 4], None, [1, 2, 8]), "[1, 2, 8] vs [1, 4, 4]"),
            (([2, 2, 2, 2],), "tensor 1 has shape [2, 2, 2, 2]"),
            (([1, 1, 1, 1, 16],), "tensor 1 has rank 5"),
        ]
        for args, message in cases:
            with self.subTest(message):
                where = "" if message.startswith("tensor") else "operator 0 (RESHAPE)"
                self.assertRefused(self.graph(*args), where, message)


class ConcatTest(LoweringTest):
    def channel_graph(self, axis, y=(1, 2, 2, 6), act=NONE):
        g = Graph()
        x = g.input((1, 2, 2, 3))
        r = g.tensor((1, 2, 2, 3))
        g.op(RELU, [x], [r])
        o = options((0, "i", axis), (1, "b", act))
        g.op(CONCATENATION, [r, x], [g.output(y)], CONCAT_OPTIONS, o)
        return g

    def test_channels(self):
        for axis in (3, -1):
            with self.subTest(axis=axis):
                record = self.lowered_op(self.channel_graph(axis))
                self.assertEqual(record, R.Record(R.CONCAT, 1, 0, 2, [3, 0, 0, 0, 0, 0, 0, 0]))

    def test_rank_3_blocks_keep_the_files_axis(self):
        """The face model's regressor and score heads: [1, a, k] and [1, b, k] joined on axis 1."""
        for axis in (1, -2):
            with self.subTest(axis=axis):
                g = Graph()
                x = g.input((1, 2, 2, 4))
                head = g.tensor([1, 4, 4])
                g.op(RESHAPE, [x, g.int32s([1, 4, 4])], [head], RESHAPE_OPTIONS, options())
                pooled = g.tensor((1, 1, 1, 4))
                g.op(MEAN, [x, g.int32s([1, 2])], [pooled], REDUCER_OPTIONS, options())
                tail = g.tensor([1, 1, 4])
                g.op(RESHAPE, [pooled], [tail])
                o = options((0, "i", axis))
                g.op(CONCATENATION, [head, tail], [g.output([1, 5, 4])], CONCAT_OPTIONS, o)
                net = convert(g)
                self.assertEqual(net.ops[-1], R.Record(R.CONCAT, 1, 3, 4, [1] + [0] * 7))
                self.assertEqual(net.shapes[-1], (1, 1, 5, 4))

    def test_refused(self):
        where = "operator 1 (CONCATENATION)"
        cases = [
            ({"axis": 3, "act": ACT_RELU}, "fused activation"),
            ({"axis": 3, "y": (1, 2, 2, 5)}, "joins"),
            ({"axis": 4}, "axis 4"),
            ({"axis": -5}, "axis -1"),
            ({"axis": 2, "y": (1, 2, 4, 3)}, "axis 2 of [1, 2, 4, 3]"),
        ]
        for args, message in cases:
            with self.subTest(message):
                self.assertRefused(self.channel_graph(**args), where, message)


# -- the graph as a whole -----------------------------------------------------------


class GraphTest(LoweringTest):
    def test_tensors_compacted_and_weights_in_op_order(self):
        g = Graph()
        x = g.input((1, 3, 3, 1))
        w1, b1 = bits(2, 0x1000), bits(2, 0x2000)
        f1, c1 = g.halves((2, 1, 1, 1), w1), g.halves((2,), b1)
        y1 = g.tensor((1, 3, 3, 2))
        g.op(CONV_2D, [x, f1, c1], [y1], CONV_OPTIONS, options((1, "i", 1), (2, "i", 1)))
        w2, b2 = bits(2, 0x3000), bits(2, 0x4000)
        c2, f2 = g.halves((2,), b2), g.halves((1, 1, 1, 2), w2)
        y2 = g.tensor((1, 3, 3, 2))
        o = options((1, "i", 1), (2, "i", 1), (3, "i", 1))
        g.op(DEPTHWISE_CONV_2D, [y1, f2, c2], [y2], DEPTHWISE_OPTIONS, o)
        y3 = g.output((1, 3, 3, 2))
        g.op(HARD_SWISH, [y2], [y3])
        net = convert(g)
        self.assertEqual(net.shapes, [(1, 3, 3, 1), (1, 3, 3, 2), (1, 3, 3, 2), (1, 3, 3, 2)])
        self.assertEqual([(r.opcode, r.in0, r.out) for r in net.ops],
                         [(R.CONV2D, 0, 1), (R.DEPTHWISE_CONV2D, 1, 2), (R.HARD_SWISH, 2, 3)])
        self.assertEqual(net.weights, w1 + b1 + w2 + b2)
        self.assertEqual([r.params[4:6] for r in net.ops[:2]], [[0, 2], [4, 6]])
        self.assertEqual((net.input, net.outputs), (0, [3]))

    def two_outputs(self, first, second):
        g = Graph()
        x = g.input((1, 2, 2, 1))
        a, b = g.tensor((1, 2, 2, 1)), g.tensor((1, 2, 2, 1))
        g.op(RELU, [x], [a])
        g.op(LOGISTIC, [x], [b])
        g.outputs = [first, second]
        return g

    def test_two_outputs_are_the_last_tensors_last_first(self):
        self.assertEqual(convert(self.two_outputs(2, 1)).outputs, [2, 1])
        message = "outputs [1, 2] are not the last tensors [2, 1]"
        self.assertRefused(self.two_outputs(1, 2), "", message)

    def test_refused(self):
        def unsupported(code):
            g = Graph()
            x = g.input((1, 2, 2, 1))
            g.op(code, [x], [g.output((1, 2, 2, 1))])
            return g

        def unused_constant():
            g = Graph()
            x = g.input((1, 2, 2, 1))
            g.int32s([1, 2])
            g.op(RELU, [x], [g.output((1, 2, 2, 1))])
            return g

        def filter_twice():
            g = Graph()
            x = g.input((1, 2, 2, 1))
            f, b = g.halves((1, 1, 1, 1), [1]), g.halves((1,), [2])
            y = g.tensor((1, 2, 2, 1))
            o = options((1, "i", 1), (2, "i", 1))
            g.op(CONV_2D, [x, f, b], [y], CONV_OPTIONS, o)
            g.op(CONV_2D, [y, f, b], [g.output((1, 2, 2, 1))], CONV_OPTIONS, o)
            return g

        def dequantise(source_type=FLOAT16, target_shape=(2,), twice=False, data=None):
            g = Graph()
            x = g.input((1, 2, 2, 1))
            if data is None:
                data = struct.pack("<2H", 1, 2) if source_type == FLOAT16 else bytes(8)
            c = g.tensor((2,), source_type, data)
            d = g.tensor(target_shape)
            g.op(DEQUANTIZE, [c], [d])
            if twice:
                g.op(DEQUANTIZE, [c], [g.tensor(target_shape)])
            g.op(RELU, [x], [g.output((1, 2, 2, 1))])
            return g

        def read_before_written():
            g = Graph()
            x = g.input((1, 2, 2, 1))
            a, y = g.tensor((1, 2, 2, 1)), g.output((1, 2, 2, 1))
            g.op(RELU, [a], [y])
            g.op(RELU, [x], [a])
            return g

        def two_inputs():
            g = Graph()
            x, z = g.input((1, 2, 2, 1)), g.input((1, 2, 2, 1))
            g.op(ADD, [x, z], [g.output((1, 2, 2, 1))])
            return g

        def loose_tensor():
            g = Graph()
            x = g.input((1, 2, 2, 1))
            g.tensor((1, 2, 2, 1))
            g.op(RELU, [x], [g.output((1, 2, 2, 1))])
            return g

        cases = [
            (unsupported(FULLY_CONNECTED), "operator 0 (builtin 9)", "operator is not supported"),
            (unsupported(TRANSPOSE_CONV), "operator 0 (builtin 67)", "operator is not supported"),
            (unsupported(DEQUANTIZE), "operator 0 (DEQUANTIZE)", "input is not a FLOAT16 constant"),
            (unused_constant(), "", "constant tensor 1 (INT32) is unused"),
            (filter_twice(), "operator 3 (CONV_2D)", "filter (tensor 2) is used twice"),
            (dequantise(INT32), "operator 0 (DEQUANTIZE)", "input is not a FLOAT16 constant"),
            (dequantise(target_shape=(1, 2)), "operator 0 (DEQUANTIZE)", "changes the shape"),
            (dequantise(twice=True), "", "a FLOAT16 constant is dequantised twice"),
            (dequantise(data=bytes(6)), "operator 0 (DEQUANTIZE)", "constant has wrong size"),
            (read_before_written(), "operator 0 (RELU)", "reads tensor 1 before it is written"),
            (two_inputs(), "", "expected one input, found 2"),
            (loose_tensor(), "", "tensor 1 is neither computed nor a constant"),
        ]
        for graph, where, message in cases:
            with self.subTest(message):
                self.assertRefused(graph, where, message)


if __name__ == "__main__":
    unittest.main()
