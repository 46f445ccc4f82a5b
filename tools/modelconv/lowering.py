"""Lowers a TensorFlow Lite graph to descriptor records, checking every assumption.

Weights and biases are FLOAT16 constants read through DEQUANTIZE ops: those ops
are folded and the raw binary16 bits copied. INT32 constants (resize sizes, MEAN
axes, paddings, reshape shapes) are checked and dropped. The remaining tensors
keep the file's order, compacted.
"""

import math
import struct

from . import records as R
from .errors import ConversionError
from .tflite import FLOAT16, FLOAT32, INT32, TYPE_NAMES, Model, Operator

# Builtin operator codes of the file format.
ADD, AVERAGE_POOL_2D, CONCATENATION, CONV_2D, DEPTHWISE_CONV_2D = 0, 1, 2, 3, 4
DEQUANTIZE, LOGISTIC, MAX_POOL_2D, MUL, RELU = 6, 14, 17, 18, 19
RESHAPE, RESIZE_BILINEAR, CUSTOM, PAD, MEAN, HARD_SWISH = 22, 23, 32, 34, 40, 117

# Kinds of builtin option tables.
CONV_OPTIONS, DEPTHWISE_OPTIONS, POOL_OPTIONS, CONCAT_OPTIONS, ADD_OPTIONS = 1, 2, 5, 10, 11
RESIZE_OPTIONS, RESHAPE_OPTIONS, MUL_OPTIONS, REDUCER_OPTIONS = 15, 17, 21, 27

BUILTIN_NAMES = {
    ADD: "ADD",
    AVERAGE_POOL_2D: "AVERAGE_POOL_2D",
    CONCATENATION: "CONCATENATION",
    CONV_2D: "CONV_2D",
    DEPTHWISE_CONV_2D: "DEPTHWISE_CONV_2D",
    DEQUANTIZE: "DEQUANTIZE",
    LOGISTIC: "LOGISTIC",
    MAX_POOL_2D: "MAX_POOL_2D",
    MUL: "MUL",
    RELU: "RELU",
    RESHAPE: "RESHAPE",
    RESIZE_BILINEAR: "RESIZE_BILINEAR",
    PAD: "PAD",
    MEAN: "MEAN",
    HARD_SWISH: "HARD_SWISH",
}

TRANSPOSE_CONV_CUSTOM = "Convolution2DTransposeBias"
CUSTOM_PADDING_SAME = 1  # padding enum of the custom op's raw options

# File activation codes: NONE, RELU, RELU6 -> the record's activation word.
ACTIVATIONS = {0: 0, 1: 1, 3: 2}
SAME, VALID = 0, 1


class _Half:
    def __init__(self, shape, bits):
        self.shape = shape
        self.bits = bits


class _Lowering:
    def __init__(self, model: Model):
        self.m = model
        self.halves = {}  # dequantised tensor -> its FLOAT16 constant
        self.used = set()  # constants read by some op
        self.index = {}  # file tensor -> descriptor tensor
        self.shapes = []
        self.weights = []
        self.op = None

    # -- reporting -------------------------------------------------------------

    def fail(self, message: str):
        where = self.m.label
        if self.op is not None:
            if self.op.code == CUSTOM:
                what = f"custom {self.op.custom_code}"
            else:
                what = BUILTIN_NAMES.get(self.op.code, f"builtin {self.op.code}")
            where += f": operator {self.op.index} ({what})"
        raise ConversionError(f"{where}: {message}")

    def require(self, condition: bool, message: str):
        if not condition:
            self.fail(message)

    # -- tensors ---------------------------------------------------------------

    def run(self) -> R.Network:
        self.fold_dequantize()
        self.number_tensors()
        ops = []
        written = {0}
        for op in self.m.operators:
            if op.code == DEQUANTIZE:
                continue
            self.op = op
            record = self.lower(op)
            for t in (record.in0, record.in1):
                self.require(t == -1 or t in written, f"reads tensor {t} before it is written")
            self.require(record.out not in written, f"writes tensor {record.out} a second time")
            written.add(record.out)
            ops.append(record)
        self.op = None
        self.require(len(written) == len(self.shapes), "some tensors are never written")
        self.check_constants_used()
        outputs = [self.activation_tensor(t) for t in self.m.outputs]
        last = list(range(len(self.shapes) - 1, len(self.shapes) - 1 - len(outputs), -1))
        self.require(outputs == last, f"outputs {outputs} are not the last tensors {last}")
        return R.Network(self.shapes, ops, self.weights, 0, outputs)

    def fold_dequantize(self):
        for op in self.m.operators:
            if op.code != DEQUANTIZE:
                continue
            self.op = op
            self.require(len(op.inputs) == 1 and len(op.outputs) == 1, "expected one in, one out")
            source = self.m.tensors[op.inputs[0]]
            target = self.m.tensors[op.outputs[0]]
            self.require(source.type == FLOAT16 and source.data, "input is not a FLOAT16 constant")
            self.require(target.type == FLOAT32 and not target.data, "output is not FLOAT32")
            self.require(source.shape == target.shape, "changes the shape")
            self.require(len(source.data) == 2 * math.prod(source.shape), "constant has wrong size")
            self.require(target.index not in self.halves, "output written twice")
            self.halves[target.index] = source
        self.op = None
        sources = [t.index for t in self.halves.values()]
        self.require(len(sources) == len(set(sources)), "a FLOAT16 constant is dequantised twice")

    def number_tensors(self):
        self.require(len(self.m.inputs) == 1, f"expected one input, found {len(self.m.inputs)}")
        written = set()
        for op in self.m.operators:
            if op.code == DEQUANTIZE:
                continue
            self.op = op
            self.require(len(op.outputs) == 1, f"expected one output, found {len(op.outputs)}")
            self.require(op.outputs[0] not in written, "output written by two operators")
            written.add(op.outputs[0])
        self.op = None
        input_tensor = self.m.inputs[0]
        self.require(input_tensor not in written, "the input is written by an operator")
        for t in self.m.tensors:
            if t.index == input_tensor or t.index in written:
                self.require(t.type == FLOAT32 and not t.data, f"tensor {t.index} is not float32")
                self.index[t.index] = len(self.shapes)
                self.shapes.append(self.shape4(t.shape, f"tensor {t.index}"))
            elif t.index not in self.halves:
                is_constant = t.type in (FLOAT16, INT32) and t.data
                self.require(is_constant, f"tensor {t.index} is neither computed nor a constant")
        self.require(self.index[input_tensor] == 0, "the input is not the first tensor")

    def shape4(self, dims, what: str) -> tuple:
        self.require(1 <= len(dims) <= 4, f"{what} has rank {len(dims)}")
        shape = (1,) * (4 - len(dims)) + tuple(dims)
        self.require(shape[0] == 1 and min(shape) > 0, f"{what} has shape {list(dims)}")
        return shape

    def activation_tensor(self, t: int) -> int:
        self.require(t in self.index, f"tensor {t} is not a computed float32 tensor")
        return self.index[t]

    def shape_of(self, t: int) -> tuple:
        return self.shapes[self.activation_tensor(t)]

    def half(self, t: int, what: str) -> _Half:
        self.require(t in self.halves, f"{what} (tensor {t}) is not a dequantised FLOAT16 constant")
        source = self.halves[t]
        self.require(source.index not in self.used, f"{what} (tensor {t}) is used twice")
        self.used.add(source.index)
        count = len(source.data) // 2
        return _Half(source.shape, list(struct.unpack(f"<{count}H", source.data)))

    def int32s(self, t: int, what: str) -> list:
        tensor = self.m.tensors[t]
        self.require(tensor.type == INT32 and tensor.data, f"{what} is not an INT32 constant")
        self.require(len(tensor.data) == 4 * math.prod(tensor.shape), f"{what} has wrong size")
        self.used.add(t)
        return list(struct.unpack(f"<{len(tensor.data) // 4}i", tensor.data))

    def check_constants_used(self):
        for t in self.m.tensors:
            if t.data and t.index not in self.used:
                self.fail(f"constant tensor {t.index} ({TYPE_NAMES.get(t.type, t.type)}) is unused")

    def pack(self, weights: _Half, bias: _Half) -> tuple:
        weight_offset = len(self.weights)
        self.weights += weights.bits
        bias_offset = len(self.weights)
        self.weights += bias.bits
        return weight_offset, bias_offset

    # -- operators -------------------------------------------------------------

    def lower(self, op: Operator) -> R.Record:
        handlers = {
            CONV_2D: self.conv2d,
            DEPTHWISE_CONV_2D: self.depthwise,
            HARD_SWISH: lambda o: self.unary(o, R.HARD_SWISH),
            RELU: lambda o: self.unary(o, R.RELU),
            LOGISTIC: lambda o: self.unary(o, R.SIGMOID),
            ADD: lambda o: self.binary(o, R.ADD, ADD_OPTIONS),
            MUL: lambda o: self.binary(o, R.MUL, MUL_OPTIONS),
            AVERAGE_POOL_2D: self.average_pool,
            MAX_POOL_2D: self.max_pool,
            MEAN: self.mean,
            RESIZE_BILINEAR: self.resize,
            PAD: self.pad,
            RESHAPE: self.reshape,
            CONCATENATION: self.concat,
            CUSTOM: self.custom,
        }
        handler = handlers.get(op.code)
        self.require(handler is not None, "operator is not supported")
        return handler(op)

    def inputs(self, op: Operator, count: int) -> list:
        self.require(len(op.inputs) == count, f"expected {count} inputs, found {len(op.inputs)}")
        return op.inputs

    def options(self, op: Operator, kind: int):
        self.require(op.options_type == kind, f"options of kind {op.options_type}, not {kind}")
        return op.options

    def no_options(self, op: Operator):
        self.require(op.options is None and not op.custom_options, "unexpected options")

    def activation(self, code: int) -> int:
        self.require(code in ACTIVATIONS, f"fused activation {code} is not supported")
        return ACTIVATIONS[code]

    def padding(self, code: int) -> int:
        self.require(code in (SAME, VALID), f"padding {code} is not supported")
        return code

    def check_window(self, x, y, kh, kw, sh, sw, padding):
        self.require(min(kh, kw, sh, sw) > 0, f"window {kh}x{kw} stride {sh}x{sw}")
        for size_in, size_out, k, s, axis in ((x[1], y[1], kh, sh, "H"), (x[2], y[2], kw, sw, "W")):
            expected = -(-size_in // s) if padding == SAME else (size_in - k) // s + 1
            self.require(size_out == expected, f"output {axis} {size_out}, expected {expected}")

    def record(self, opcode, in0, in1, params=None) -> R.Record:
        """params: one of the named views of records.py, or None for no words."""
        out = self.activation_tensor(self.op.outputs[0])
        in1_index = self.activation_tensor(in1) if in1 is not None else -1
        words = params.words() if params is not None else [0] * 8
        return R.Record(opcode, self.activation_tensor(in0), in1_index, out, words)

    def conv2d(self, op):
        data, filt, bias = self.inputs(op, 3)
        o = self.options(op, CONV_OPTIONS)
        x, y = self.shape_of(data), self.shape_of(op.outputs[0])
        w = self.half(filt, "filter")
        self.require(len(w.shape) == 4, f"filter shape {w.shape}")
        cout, kh, kw, cin = w.shape
        self.require(cin == x[3] and cout == y[3], f"filter {w.shape} for {x} -> {y}")
        b = self.half(bias, "bias")
        self.require(b.shape == [cout], f"bias shape {b.shape}")
        padding = self.padding(o.scalar(0, "i8"))
        sw, sh = o.scalar(1, "i32"), o.scalar(2, "i32")
        act = self.activation(o.scalar(3, "i8"))
        self.require(o.scalar(4, "i32", 1) == 1 and o.scalar(5, "i32", 1) == 1, "dilated")
        self.check_window(x, y, kh, kw, sh, sw, padding)
        woff, boff = self.pack(w, b)
        window = R.WindowParams(sw, sh, padding, act, kh, kw)
        return self.record(R.CONV2D, data, None, R.ConvParams(window, woff, boff))

    def depthwise(self, op):
        data, filt, bias = self.inputs(op, 3)
        o = self.options(op, DEPTHWISE_OPTIONS)
        x, y = self.shape_of(data), self.shape_of(op.outputs[0])
        w = self.half(filt, "filter")
        self.require(len(w.shape) == 4 and w.shape[0] == 1, f"filter shape {w.shape}")
        _, kh, kw, c = w.shape
        self.require(c == x[3] == y[3], f"filter {w.shape} for {x} -> {y}")
        b = self.half(bias, "bias")
        self.require(b.shape == [c], f"bias shape {b.shape}")
        padding = self.padding(o.scalar(0, "i8"))
        sw, sh = o.scalar(1, "i32"), o.scalar(2, "i32")
        self.require(o.scalar(3, "i32") == 1, f"depth multiplier {o.scalar(3, 'i32')}")
        act = self.activation(o.scalar(4, "i8"))
        self.require(o.scalar(5, "i32", 1) == 1 and o.scalar(6, "i32", 1) == 1, "dilated")
        self.check_window(x, y, kh, kw, sh, sw, padding)
        woff, boff = self.pack(w, b)
        window = R.WindowParams(sw, sh, padding, act, kh, kw)
        return self.record(R.DEPTHWISE_CONV2D, data, None, R.ConvParams(window, woff, boff))

    def unary(self, op, opcode):
        (data,) = self.inputs(op, 1)
        self.no_options(op)
        x, y = self.shape_of(data), self.shape_of(op.outputs[0])
        self.require(x == y, f"shape {x} -> {y}")
        return self.record(opcode, data, None)

    def binary(self, op, opcode, kind):
        a, b = self.inputs(op, 2)
        act = 0
        if op.options is not None:
            act = self.activation(self.options(op, kind).scalar(0, "i8"))
        y = self.shape_of(op.outputs[0])
        for t in (a, b):
            s = self.shape_of(t)
            self.require(s == y or s == (1, 1, 1, y[3]), f"operand {s} for output {y}")
        return self.record(opcode, a, b, R.ElementwiseParams(activation=act))

    def pool_params(self, op, x, y):
        o = self.options(op, POOL_OPTIONS)
        padding = self.padding(o.scalar(0, "i8"))
        sw, sh = o.scalar(1, "i32"), o.scalar(2, "i32")
        fw, fh = o.scalar(3, "i32"), o.scalar(4, "i32")
        act = self.activation(o.scalar(5, "i8"))
        self.require(x[3] == y[3], f"channels {x} -> {y}")
        self.check_window(x, y, fh, fw, sh, sw, padding)
        return R.PoolParams(R.WindowParams(sw, sh, padding, act, fh, fw))

    def average_pool(self, op):
        (data,) = self.inputs(op, 1)
        x, y = self.shape_of(data), self.shape_of(op.outputs[0])
        params = self.pool_params(op, x, y)
        window = params.window
        covers_input = window.kernel_h == x[1] and window.kernel_w == x[2] and y[1:3] == (1, 1)
        if not covers_input:
            return self.record(R.AVG_POOL, data, None, params)
        # The whole-input mean has no activation word.
        self.require(window.activation == 0, "fused activation on a global average")
        return self.record(R.GLOBAL_AVG_POOL, data, None, params)

    def max_pool(self, op):
        (data,) = self.inputs(op, 1)
        x, y = self.shape_of(data), self.shape_of(op.outputs[0])
        return self.record(R.MAX_POOL, data, None, self.pool_params(op, x, y))

    def mean(self, op):
        data, axes = self.inputs(op, 2)
        self.options(op, REDUCER_OPTIONS)
        x, y = self.shape_of(data), self.shape_of(op.outputs[0])
        self.require(sorted(self.int32s(axes, "axes")) == [1, 2], "MEAN is not over H and W")
        self.require(y == (1, 1, 1, x[3]), f"shape {x} -> {y}")
        return self.record(R.GLOBAL_AVG_POOL, data, None)

    def resize(self, op):
        data, size = self.inputs(op, 2)
        o = self.options(op, RESIZE_OPTIONS)
        x, y = self.shape_of(data), self.shape_of(op.outputs[0])
        size = self.int32s(size, "size")
        self.require(size == [2 * x[1], 2 * x[2]], f"size {size} is not twice {x[1]}x{x[2]}")
        self.require(list(y[1:3]) == size and y[3] == x[3], f"shape {x} -> {y}")
        align_corners, half_pixel = o.scalar(2, "u8"), o.scalar(3, "u8")
        self.require(not (align_corners and half_pixel), "align corners with half-pixel centres")
        resize = R.ResizeParams(align_corners=align_corners, half_pixel_centers=half_pixel)
        return self.record(R.RESIZE, data, None, resize)

    def pad(self, op):
        data, paddings = self.inputs(op, 2)
        self.no_options(op)
        self.require(len(self.m.tensors[data].shape) == 4, "input is not 4-D")
        x, y = self.shape_of(data), self.shape_of(op.outputs[0])
        amounts = self.int32s(paddings, "paddings")
        self.require(len(amounts) == 8 and min(amounts) >= 0, f"paddings {amounts}")
        self.require(amounts[0:2] == [0, 0], f"batch padding {amounts[0:2]}")
        for axis in range(4):
            size = x[axis] + amounts[2 * axis] + amounts[2 * axis + 1]
            self.require(y[axis] == size, f"shape {x} padded by {amounts} is not {y}")
        # TFLite lists (before, after) per axis, batch first.
        return self.record(R.PAD, data, None, R.PadParams(*amounts[2:]))

    def reshape(self, op):
        self.require(len(op.inputs) in (1, 2), f"{len(op.inputs)} inputs")
        data = op.inputs[0]
        target = self.m.tensors[op.outputs[0]].shape
        wanted = self.options(op, RESHAPE_OPTIONS).i32s(0) if op.options is not None else None
        if len(op.inputs) == 2:
            wanted = self.int32s(op.inputs[1], "shape")
        x, y = self.shape_of(data), self.shape_of(op.outputs[0])
        self.require(R.elements(x) == R.elements(y), f"shape {x} -> {y}")
        if wanted is not None:
            self.require(wanted.count(-1) <= 1 and len(wanted) == len(target), f"shape {wanted}")
            resolved = [d if d != -1 else 0 for d in wanted]
            self.require(
                all(r in (0, t) for r, t in zip(resolved, target)), f"{wanted} vs {target}"
            )
        return self.record(R.RESHAPE, data, None)

    def concat(self, op):
        a, b = self.inputs(op, 2)
        o = self.options(op, CONCAT_OPTIONS)
        self.require(self.activation(o.scalar(1, "i8")) == 0, "fused activation")
        dims = [self.m.tensors[t].shape for t in (a, b, op.outputs[0])]
        rank = len(dims[2])
        axis = o.scalar(0, "i32")
        axis = axis + rank if axis < 0 else axis
        self.require(0 <= axis < rank and all(len(d) == rank for d in dims), f"axis {axis}")
        for k in range(rank):
            if k == axis:
                self.require(dims[0][k] + dims[1][k] == dims[2][k], f"joins {dims}")
            else:
                self.require(dims[0][k] == dims[1][k] == dims[2][k], f"joins {dims}")
        if axis == rank - 1:
            return self.record(R.CONCAT, a, b, R.ConcatParams(R.CHANNEL_AXIS))
        # Joined as one block after the other: right only with nothing outside the axis.
        self.require(all(d == 1 for d in dims[2][:axis]), f"axis {axis} of {dims[2]}")
        return self.record(R.CONCAT, a, b, R.ConcatParams(axis))

    def custom(self, op):
        self.require(op.custom_code == TRANSPOSE_CONV_CUSTOM, f"custom op {op.custom_code!r}")
        data, filt, bias = self.inputs(op, 3)
        self.require(op.options is None, "builtin options on a custom op")
        self.require(len(op.custom_options) == 12, f"{len(op.custom_options)} option bytes")
        padding, sw, sh = struct.unpack("<3i", op.custom_options)
        self.require(padding == CUSTOM_PADDING_SAME, f"padding {padding}")
        self.require((sw, sh) == (2, 2), f"stride {sw}x{sh}")
        x, y = self.shape_of(data), self.shape_of(op.outputs[0])
        w = self.half(filt, "weights")
        self.require(len(w.shape) == 4, f"weights shape {w.shape}")
        cout, kh, kw, cin = w.shape
        self.require((kh, kw) == (2, 2), f"kernel {kh}x{kw}")
        self.require(cin == x[3] and cout == y[3], f"weights {w.shape} for {x} -> {y}")
        self.require(y[1:3] == (x[1] * sh, x[2] * sw), f"shape {x} -> {y}")
        b = self.half(bias, "bias")
        self.require(b.shape == [cout], f"bias shape {b.shape}")
        woff, boff = self.pack(w, b)
        # The padding word is carried as the file has it; the kernel does not read it.
        window = R.WindowParams(sw, sh, padding, 0, kh, kw)
        return self.record(R.TRANSPOSE_CONV, data, None, R.ConvParams(window, woff, boff))


def lower(model: Model) -> R.Network:
    return _Lowering(model).run()
