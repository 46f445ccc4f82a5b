/*
 * Turns measured op times into a text report: one row per op that has its own kernel call, then
 * totals by kind, then the whole run against the compute bound. printOpTable drives it in a single
 * pass over the ops, printing rows as it goes and gathering the totals that the later sections
 * need. The op records, the folding plan and the times are parallel arrays joined by op index, so
 * the net must have been built from the same descriptor. The helpers only build strings and share
 * no state.
 */
#include "tools/quillo_nn/op_table.h"

#include "fx/nn/op_params.h"
#include "tools/quillo_nn/model_stats.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <vector>

namespace quillo_nn {
namespace {

const char* stepName(fx::EpilogueStep::Kind kind) {
    switch (kind) {
    case fx::EpilogueStep::Kind::Relu:
        return "Relu";
    case fx::EpilogueStep::Kind::Relu6:
        return "Relu6";
    case fx::EpilogueStep::Kind::HardSwish:
        return "HardSwish";
    case fx::EpilogueStep::Kind::Add:
        return "Add";
    case fx::EpilogueStep::Kind::Mul:
        return "Mul";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new kind is not handled above.
    return "?";
}

bool hasWindow(fx::OpCode code) {
    return code == fx::OpCode::Conv2D || code == fx::OpCode::DepthwiseConv2D ||
           code == fx::OpCode::TransposeConv;
}

// "Conv2D 1x1", "DepthwiseConv2D 5x5", "Sigmoid": what the summary groups by.
std::string kindOf(const fx::OpRecord& r) {
    std::string kind = fx::opcodeName(r.opcode);
    if (hasWindow(static_cast<fx::OpCode>(r.opcode))) {
        const fx::WindowParams w = fx::ConvParams::of(r).window;
        kind += ' ';
        kind += std::to_string(w.kernelH);
        kind += 'x';
        kind += std::to_string(w.kernelW);
    }
    return kind;
}

// Steps are listed in the order the plan holds them, so Add then Relu6 gives " +Add +Relu6"; no
// steps gives an empty string.
std::string foldedSteps(const fx::OpFolding& folding) {
    std::string text;
    for (const fx::FoldedStep& step : folding.steps) {
        text += std::string(" +") + stepName(step.kind);
    }
    return text;
}

// Kind, stride, shapes and what runs inside the op's kernel.
std::string describe(const fx::ModelDesc& desc, const fx::Net& net, std::size_t i) {
    const fx::OpRecord& r = desc.ops[i];
    const fx::TensorShape& in = desc.shapes[r.in0];
    const fx::TensorShape& out = desc.shapes[r.out];
    std::string text = kindOf(r);
    if (hasWindow(static_cast<fx::OpCode>(r.opcode))) {
        text += " s";
        // Only the horizontal stride is shown.
        text += std::to_string(fx::ConvParams::of(r).window.strideW);
    }
    // Appended piece by piece here and above: GCC 12 at -O3 warns falsely
    // (-Wrestrict) on a literal added to a temporary string.
    for (const fx::TensorShape* shape : {&in, &out}) {
        // Comparing addresses tells the input from the output, giving text such as "
        // 8x8x16->4x4x32"; the batch size is left out.
        text += shape == &in ? " " : "->";
        text += std::to_string(shape->h);
        text += 'x';
        text += std::to_string(shape->w);
        text += 'x';
        text += std::to_string(shape->c);
    }
    const fx::OpFolding& folding = net.folding().ops[i];
    text += foldedSteps(folding);
    // A negative bandSource means that no other op feeds this one in bands. The source has no row
    // of its own, so its name and folded steps appear here.
    if (folding.bandSource >= 0) {
        const auto source = static_cast<std::size_t>(folding.bandSource);
        text += std::string(", fed in bands by op ") + std::to_string(source) + " (" +
                fx::opcodeName(desc.ops[source].opcode) + foldedSteps(net.folding().ops[source]) +
                ")";
    }
    return text;
}

std::string fixed(double value, int decimals) {
    // snprintf cuts longer text to 63 characters instead of writing past the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Share of the peak as a percentage; "-" for an op without multiply-adds.
std::string peakShare(std::int64_t multiplyAdds, double micros, const ComputePeak& peak) {
    // The time test also keeps the division below away from zero.
    if (multiplyAdds == 0 || micros <= 0.0) {
        return "-";
    }
    // With 8 lanes at 3 GHz the peak is 48e9 a second, so 2,400,000 multiply-adds in 100 us are
    // half of the 4,800,000 possible and print as "50".
    const double share =
        static_cast<double>(multiplyAdds) / (micros * 1e-6 * peak.multiplyAddsPerSecond());
    return fixed(100.0 * share, 0);
}

// Right-aligns; text wider than the column is kept whole, shifting the row rather than losing
// digits.
std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

struct KindTotal {
    int ops = 0;
    double micros = 0.0;
    std::int64_t multiplyAdds = 0;
};

} // namespace

void printOpTable(const fx::ModelDesc& desc, const fx::Net& net, std::span<const double> opMicros,
                  double runMicros, const ComputePeak& peak, std::ostream& out) {
    // Summed before any row is printed, since each row's time% needs the full total as its
    // divisor.
    double sumMicros = 0.0;
    for (const double micros : opMicros) {
        sumMicros += micros;
    }
    out << "per op on " << peak.target << ": " << peak.lanes << " lanes, clock "
        << fixed(peak.hz * 1e-9, 3) << " GHz (" << peak.clockSource << "), peak "
        << fixed(peak.multiplyAddsPerSecond() * 1e-9, 1)
        << " G multiply-adds/s without FMA (lanes x 2 vector multiply-adds a cycle x clock)\n";
    out << "   op       us  time%  multiply-adds  peak%  what\n";
    std::map<std::string, KindTotal> kinds;
    std::int64_t totalMultiplyAdds = 0;
    const fx::FoldingPlan& plan = net.folding();
    // opMicros sets the number of rows, so it must not be longer than the plan's or the
    // descriptor's op list.
    for (std::size_t i = 0; i < opMicros.size(); ++i) {
        const fx::OpFolding& folding = plan.ops[i];
        if (folding.foldedAway || folding.feedsBands) {
            continue; // its time is in the op whose kernel runs it
        }
        const fx::OpRecord& r = desc.ops[i];
        std::int64_t multiplyAdds = multiplyAddsOf(r, desc);
        totalMultiplyAdds += multiplyAdds;
        const double micros = opMicros[i];
        out << padded(std::to_string(i), 5) << padded(fixed(micros, 1), 9)
            << padded(fixed(sumMicros > 0.0 ? 100.0 * micros / sumMicros : 0.0, 1), 7)
            << padded(std::to_string(multiplyAdds), 15)
            << padded(peakShare(multiplyAdds, micros, peak), 7) << "  " << describe(desc, net, i)
            << "\n";
        // The map creates a zeroed total the first time a kind is seen; kernel size is part of the
        // key, so Conv2D 1x1 and Conv2D 3x3 are totalled apart.
        KindTotal& kind = kinds[kindOf(r)];
        ++kind.ops;
        kind.micros += micros;
        kind.multiplyAdds += multiplyAdds;
    }
    // A map cannot be reordered by value, so its entries are copied out to be sorted by descending
    // time. The stable sort leaves kinds with equal times in the map's name order.
    std::vector<std::pair<std::string, KindTotal>> byTime(kinds.begin(), kinds.end());
    std::stable_sort(byTime.begin(), byTime.end(), [](const auto& a, const auto& b) {
        return a.second.micros > b.second.micros;
    });
    out << "by kind:\n";
    for (const auto& [name, kind] : byTime) {
        out << "  " << name << ": " << kind.ops << " ops, " << fixed(kind.micros, 1) << " us ("
            << fixed(sumMicros > 0.0 ? 100.0 * kind.micros / sumMicros : 0.0, 1)
            << " % of the time), " << peakShare(kind.multiplyAdds, kind.micros, peak)
            << " % of peak\n";
    }
    // 48,000,000 multiply-adds at 48e9 a second give a bound of 1000 us; a run of 2500 us then
    // prints as "2.50x the bound". The ratio uses the whole-run time, not the sum over ops.
    const double boundMicros =
        static_cast<double>(totalMultiplyAdds) / peak.multiplyAddsPerSecond() * 1e6;
    out << "total: " << fixed(runMicros / 1000.0, 3) << " ms per run (ops "
        << fixed(sumMicros / 1000.0, 3) << " ms), bound " << fixed(boundMicros / 1000.0, 3)
        << " ms for " << totalMultiplyAdds
        << " multiply-adds: " << fixed(runMicros / boundMicros, 2) << "x the bound\n";
}

} // namespace quillo_nn
