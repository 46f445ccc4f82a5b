#pragma once

// One of our network descriptors built as an XNNPACK graph: the same op
// records, the same binary16 weights converted to float32, one thread.
// Benchmark-only: the plugin never links XNNPACK.

#include "fx/nn/model_desc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct xnn_runtime;

namespace bench {

class XnnpackGraph {
public:
    XnnpackGraph() = default;
    XnnpackGraph(const XnnpackGraph&) = delete;
    XnnpackGraph& operator=(const XnnpackGraph&) = delete;
    ~XnnpackGraph();

    // Answers false with a reason in error() when XNNPACK refuses an op.
    bool build(const fx::ModelDesc& desc);
    const std::string& error() const { return error_; }

    float* input() { return buffer(input_); }
    // k = 0 or 1, as fx::Net::output.
    const float* output(int k) { return buffer(k == 0 ? output0_ : output1_); }

    // One inference, including the flat joins XNNPACK of this version has no
    // operator for (done as copies, as our runtime does them).
    bool run();

private:
    struct Join {
        std::int32_t first, second, out;
    };
    float* buffer(std::int32_t tensor);

    std::vector<std::vector<float>> buffers_; // the tensors we own: inputs, outputs, joins
    std::vector<std::vector<float>> constants_;
    std::vector<Join> joins_;
    xnn_runtime* runtime_ = nullptr;
    std::int32_t input_ = 0, output0_ = 0, output1_ = 0;
    std::string error_;
};

} // namespace bench
