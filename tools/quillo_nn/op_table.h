// The per-op table of `quillo-nn bench --per-op`: each op's time and its
// share of the no-FMA compute peak, by kind, and the run against the bound.
#pragma once

#include "fx/nn/model_desc.h"
#include "fx/nn/net.h"

#include <cstddef>
#include <iosfwd>
#include <span>
#include <string>

namespace quillo_nn {

// Multiply-adds per second the vector units can do without fused
// multiply-add: two vector multiplies and two vector adds a cycle, so two
// vector multiply-adds of `lanes` floats.
struct ComputePeak {
    std::string target; // instruction set, as the kernels name it
    std::size_t lanes = 1;
    double hz = 0.0;
    std::string clockSource; // how hz was obtained
    double multiplyAddsPerSecond() const { return static_cast<double>(lanes) * 2.0 * hz; }
};

// opMicros: per op, its median microseconds (0 for ops run inside another
// op's kernel); runMicros: the median of whole runs.
void printOpTable(const fx::ModelDesc& desc, const fx::Net& net, std::span<const double> opMicros,
                  double runMicros, const ComputePeak& peak, std::ostream& out);

} // namespace quillo_nn
