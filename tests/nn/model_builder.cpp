/*
 * Encodes floats as binary16 and gathers shapes, ops and weights into the flat tables a ModelDesc
 * points at. Tensors and weight blocks are added first, because the index or offset each call
 * returns is what the op records refer to. The descriptor is taken last: it holds raw pointers and
 * counts, so a later append can move a table and leave it stale.
 */
#include "model_builder.h"

#include <cmath>
#include <stdexcept>

namespace fx::test {

std::uint16_t toHalf(float value) {
    const std::uint16_t sign = std::signbit(value) ? 0x8000 : 0;
    // Zero has no leading 1 bit, so the formula below would give a fraction of -1024. Returning
    // the bare sign keeps -0 as 0x8000.
    if (value == 0.0f) {
        return sign;
    }
    int exponent = 0;
    const double mantissa = std::frexp(std::fabs(static_cast<double>(value)), &exponent);
    // value = 2 * mantissa * 2^(exponent - 1), with 2 * mantissa in [1, 2).
    const double fraction = (2.0 * mantissa - 1.0) * 1024.0;
    // For -2, frexp gives 0.5 and exponent 2, so the field is 16 and the result 0xC000.
    const int biased = exponent - 1 + 15;
    // Field 0 would need a subnormal and field 31 means infinity or NaN, so both are refused. A
    // fractional remainder means more than 10 mantissa bits, as with 0.1.
    if (biased < 1 || biased > 30 || fraction != std::floor(fraction)) {
        throw std::invalid_argument("value has no exact binary16 form");
    }
    return static_cast<std::uint16_t>(sign | (biased << 10) | static_cast<int>(fraction));
}

double halfValue(std::uint16_t bits) {
    const int exponent = (bits >> 10) & 0x1F;
    const int mantissa = bits & 0x3FF;
    const double sign = (bits & 0x8000) != 0 ? -1.0 : 1.0;
    if (exponent == 0) {
        return sign * std::ldexp(mantissa, -24);
    }
    if (exponent == 31) {
        return mantissa == 0 ? sign * INFINITY : NAN;
    }
    return sign * std::ldexp(1024 + mantissa, exponent - 25);
}

OpRecord makeRecord(OpCode code, std::int32_t in0, std::int32_t in1, std::int32_t out,
                    std::array<std::int32_t, 8> params) {
    OpRecord record;
    record.opcode = static_cast<std::int32_t>(code);
    record.in0 = in0;
    record.in1 = in1;
    record.out = out;
    for (std::size_t i = 0; i < params.size(); ++i) {
        record.params[i] = params[i];
    }
    return record;
}

std::int32_t ModelBuilder::addTensor(TensorShape shape) {
    shapes.push_back(shape);
    return static_cast<std::int32_t>(shapes.size() - 1);
}

std::int32_t ModelBuilder::addWeights(const std::vector<float>& values) {
    // The offset counts 16-bit entries, not bytes, and is taken before the append so that it names
    // the first new one.
    const auto offset = static_cast<std::int32_t>(halves.size());
    // If toHalf throws partway, the values before the bad one stay in the table.
    for (float v : values) {
        halves.push_back(toHalf(v));
    }
    return offset;
}

std::int32_t ModelBuilder::addHalves(const std::vector<std::uint16_t>& bits) {
    const auto offset = static_cast<std::int32_t>(halves.size());
    halves.insert(halves.end(), bits.begin(), bits.end());
    return offset;
}

ModelDesc ModelBuilder::desc(std::int32_t input, std::int32_t output0, std::int32_t output1,
                             std::int32_t numOutputs) const {
    ModelDesc d;
    d.shapes = shapes.data();
    d.numShapes = static_cast<std::int32_t>(shapes.size());
    d.ops = ops.data();
    d.numOps = static_cast<std::int32_t>(ops.size());
    d.weights = halves.data();
    d.numWeights = static_cast<std::int32_t>(halves.size());
    d.input = input;
    d.output0 = output0;
    d.output1 = output1;
    d.numOutputs = numOutputs;
    return d;
}

} // namespace fx::test
