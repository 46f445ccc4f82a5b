#!/usr/bin/env python3
# Covers: tools/modelconv/flatbuf.py, tflite.py, emit_cpp.py.
"""The model converter's file ends: the TensorFlow Lite reader
(tools/modelconv/tflite.py over flatbuf.py) on files written by the tests' own
writer, the files it refuses, and the C++ source emit_cpp.py writes for a tiny
network.
Run: python3 tests/tools/modelconv_files_test.py"""

import os
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

from modelconv.emit_cpp import render  # noqa: E402
from modelconv.errors import ConversionError  # noqa: E402
from modelconv.lowering import lower  # noqa: E402
from modelconv.sources import ModelFile, Package  # noqa: E402
from modelconv.tflite import Tensor, read_model  # noqa: E402
from tflite_writer import FLOAT16, FLOAT32, INT32, Graph, I32s, Table, encode, options  # noqa: E402

LABEL = "test.tflite"
CONV_2D, DEQUANTIZE, LOGISTIC, RELU, CUSTOM, PAD = 3, 6, 14, 19, 32, 34
CONV_OPTIONS = 1


def sample_graph() -> Graph:
    """Every kind of field the reader takes: shapes, types, buffers, names, option tables,
    custom codes and raw custom options."""
    g = Graph()
    x = g.input((1, 4, 4, 2))
    half = g.tensor((3,), FLOAT16, struct.pack("<3H", 0x3C00, 0x4000, 0xC000))
    sizes = g.int32s([8, 8])
    y = g.output((1, 8, 8, 1))
    o = options((0, "b", 1), (1, "i", 2), (2, "i", 3), (3, "b", 3))
    g.op(CONV_2D, [x, half, -1], [y], CONV_OPTIONS, o)
    g.op(CUSTOM, [y, sizes], [x], custom="Convolution2DTransposeBias", raw=b"\1\2\3")
    g.op(DEQUANTIZE, [half], [y])
    return g


class ReaderTest(unittest.TestCase):
    def assertRefused(self, data: bytes, message: str):
        with self.assertRaises(ConversionError) as caught:
            read_model(data, LABEL)
        self.assertEqual(str(caught.exception), f"{LABEL}: {message}")

    def test_round_trip(self):
        m = read_model(sample_graph().encode(), LABEL)
        self.assertEqual(m.label, LABEL)
        self.assertEqual(
            m.tensors,
            [
                Tensor(0, "t0", [1, 4, 4, 2], FLOAT32, b""),
                Tensor(1, "t1", [3], FLOAT16, struct.pack("<3H", 0x3C00, 0x4000, 0xC000)),
                Tensor(2, "t2", [2], INT32, struct.pack("<2i", 8, 8)),
                Tensor(3, "t3", [1, 8, 8, 1], FLOAT32, b""),
            ],
        )
        self.assertEqual((m.inputs, m.outputs), ([0], [3]))
        conv, custom, dequantize = m.operators
        self.assertEqual(
            (conv.index, conv.code, conv.custom_code, conv.inputs, conv.outputs),
            (0, CONV_2D, "", [0, 1, -1], [3]),
        )
        self.assertEqual(conv.options_type, CONV_OPTIONS)
        read = [conv.options.scalar(k, kind) for k, kind in enumerate(("i8", "i32", "i32", "i8"))]
        self.assertEqual(read, [1, 2, 3, 3])
        self.assertEqual(conv.options.scalar(4, "i32", 1), 1)  # absent: the default
        self.assertEqual(conv.custom_options, b"")
        self.assertEqual((custom.code, custom.custom_code), (CUSTOM, "Convolution2DTransposeBias"))
        self.assertEqual((custom.options_type, custom.options), (0, None))
        self.assertEqual(custom.custom_options, b"\1\2\3")
        self.assertEqual((dequantize.index, dequantize.code), (2, DEQUANTIZE))

    def test_operator_code_is_the_larger_of_its_two_fields(self):
        cases = [
            ("one-byte field only", {0: ("b", PAD)}, PAD),
            ("four-byte field only", {3: ("i", PAD)}, PAD),
            ("placeholder in the one-byte field", {0: ("b", 127), 3: ("i", 150)}, 150),
        ]
        for name, fields, code in cases:
            with self.subTest(name):
                g = Graph()
                x = g.input((1, 1, 1, 1))
                g.op(RELU, [x], [g.output((1, 1, 1, 1))])
                model = g.table()
                model.fields[1] = [Table(fields)]
                self.assertEqual(read_model(encode(model), LABEL).operators[0].code, code)

    def test_refused(self):
        good = sample_graph()

        def altered(change):
            model = good.table()
            change(model)
            return encode(model)

        graph = good.table().fields[2][0]
        tensors, operators = graph.fields[0], graph.fields[3]

        def missing_tensor(model):
            model.fields[2][0].fields[3][0].fields[1] = I32s([0, 1, 9])

        def missing_code(model):
            model.fields[2][0].fields[3][1].fields[0] = ("I", 5)

        def missing_buffer(model):
            model.fields[2][0].fields[0][2].fields[2] = ("I", 7)

        def quantised(model):
            model.fields[2][0].fields[0][1].fields[4] = Table({2: I32s([1])})

        def two_subgraphs(model):
            model.fields[2] = [graph, Table({0: tensors, 3: operators})]

        data = good.encode()
        # The FLOAT16 constant's bytes, their vector claiming more than the file holds.
        constant = data.index(struct.pack("<3H", 0x3C00, 0x4000, 0xC000))
        overlong = data[: constant - 4] + struct.pack("<I", 1000) + data[constant:]
        cases = [
            (encode(good.table(), b"TFL2"), "not a TensorFlow Lite file (no TFL3 identifier)"),
            (data[:6], "not a TensorFlow Lite file (no TFL3 identifier)"),
            (data[: len(data) // 2], None),
            (altered(missing_tensor), "operator 0 names missing tensor 9"),
            (altered(missing_code), "operator 1 names missing code 5"),
            (altered(missing_buffer), "tensor 2 names missing buffer 7"),
            (altered(quantised), "tensor 1 is quantised"),
            (altered(two_subgraphs), "expected one subgraph, found 2"),
            (overlong, f"1000 bytes at {constant} lie outside the file"),
        ]
        for data, message in cases:
            with self.subTest(message or "truncated"):
                if message is not None:
                    self.assertRefused(data, message)
                    continue
                with self.assertRaisesRegex(ConversionError, f"^{LABEL}: .* outside the file$"):
                    read_model(data, LABEL)


TINY = ModelFile(
    Package("@example/tiny", "1.2.3", "Apache-2.0"),
    "tiny.tflite",
    0,
    "ab" * 32,
    "kTinyModel",
    "tiny_model.cpp",
)


def tiny_network(outputs=2):
    """A 3x3 convolution from one channel to two (20 weights: more than one line of them),
    then a RELU; with outputs=2 a LOGISTIC beside the RELU as the second output."""
    g = Graph()
    x = g.input((1, 2, 2, 1))
    f = g.halves((2, 3, 3, 1), [0x3C00 + k for k in range(18)])
    b = g.halves((2,), [0xBC00, 0x0001])
    y = g.tensor((1, 2, 2, 2))
    g.op(CONV_2D, [x, f, b], [y], CONV_OPTIONS, options((1, "i", 1), (2, "i", 1), (3, "b", 1)))
    if outputs == 2:
        s = g.tensor((1, 2, 2, 2))
        g.op(LOGISTIC, [y], [s])
    g.op(RELU, [y], [g.output((1, 2, 2, 2))])
    if outputs == 2:
        g.outputs.append(s)
    return lower(read_model(g.encode(), TINY.file))


class EmitCppTest(unittest.TestCase):
    def test_tables(self):
        text = render(TINY, tiny_network(outputs=1), "tools/convert-models.py")
        # Opcodes as fx/nn/model_desc.h numbers them: Conv2D 1, Relu 4.
        expected = [
            "constexpr TensorShape kShapes[] = {\n"
            "    {1, 2, 2, 1},\n"
            "    {1, 2, 2, 2},\n"
            "    {1, 2, 2, 2},\n"
            "};\n",
            "// opcode, in0, in1, out, params[8]\n"
            "constexpr OpRecord kOps[] = {\n"
            "    {1, 0, -1, 1, {1, 1, 0, 1, 0, 18, 3, 3}},\n"
            "    {4, 1, -1, 2, {0, 0, 0, 0, 0, 0, 0, 0}},\n"
            "};\n",
            "constexpr std::uint16_t kWeights[] = {\n"
            "    0x3c00, 0x3c01, 0x3c02, 0x3c03, 0x3c04, 0x3c05,"
            " 0x3c06, 0x3c07, 0x3c08, 0x3c09, 0x3c0a, 0x3c0b,\n"
            "    0x3c0c, 0x3c0d, 0x3c0e, 0x3c0f, 0x3c10, 0x3c11, 0xbc00, 0x0001,\n"
            "};\n",
            "constinit const ModelDesc kTinyModel = {\n",
            "    .input = 0,\n    .output0 = 2,\n    .output1 = -1,\n    .numOutputs = 1,\n};\n",
        ]
        for part in expected:
            self.assertIn(part, text)
        self.assertTrue(text.startswith("// Generated by tools/convert-models.py; do not edit.\n"))
        self.assertIn(f"// @example/tiny@1.2.3,\n// sha256 {'ab' * 32}.\n", text)
        self.assertIn("under the Apache-2.0 licence", text)
        self.assertTrue(text.endswith("} // namespace fx\n"))

    def test_second_output(self):
        net = tiny_network(outputs=2)
        self.assertEqual(net.outputs, [3, 2])
        text = render(TINY, net, "tools/convert-models.py")
        self.assertIn("    .output0 = 3,\n    .output1 = 2,\n    .numOutputs = 2,\n", text)
        self.assertIn("    {6, 1, -1, 2, {0, 0, 0, 0, 0, 0, 0, 0}},\n", text)  # Sigmoid


if __name__ == "__main__":
    unittest.main()
