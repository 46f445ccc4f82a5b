// A 1x1 convolution fed band by band: the Add or Mul chain that alone reads
// into it computes a band of pixels into a small buffer, and the
// convolution consumes the band at once. Every value is computed by the
// same kernels with the same arithmetic, only on fewer pixels at a time.

#include "fx/nn/net.h"

#include <algorithm>

namespace fx {
namespace {

// A band's view of a tensor: `pixels` pixels from `first`; an operand of
// one value per channel stays whole.
TensorIn bandOf(TensorIn t, std::size_t fullCount, std::size_t first, std::size_t pixels) {
    const auto channels = static_cast<std::size_t>(t.shape.c);
    if (elementCount(t.shape) != fullCount) {
        return t;
    }
    return {t.data + first * channels,
            {1, 1, static_cast<std::int32_t>(pixels), static_cast<std::int32_t>(channels)}};
}

// The epilogue moved to pixel `first` of tensors of `channels` channels.
Epilogue shifted(const Epilogue& e, EpilogueStep* steps, std::size_t channels, std::size_t first) {
    for (std::size_t s = 0; s < e.count; ++s) {
        steps[s] = e.steps[s];
        if (steps[s].other != nullptr) {
            steps[s].other += first * steps[s].otherChannels;
        }
        if (steps[s].store != nullptr) {
            steps[s].store += first * channels;
        }
    }
    return {e.store != nullptr ? e.store + first * channels : nullptr, steps, e.count};
}

} // namespace

void Net::runInBands(std::size_t convIndex) {
    const Op& conv = ops_[convIndex];
    const auto sourceIndex = static_cast<std::size_t>(folding_.ops[convIndex].bandSource);
    const Op& source = ops_[sourceIndex];
    const OpRecord& s = source.record;
    const OpRecord& c = conv.record;
    const TensorShape& sourceShape = shapes_[static_cast<std::size_t>(s.out)];
    const TensorShape& convShape = shapes_[static_cast<std::size_t>(c.out)];
    const auto cin = static_cast<std::size_t>(sourceShape.c);
    const auto cout = static_cast<std::size_t>(convShape.c);
    const std::size_t count = elementCount(sourceShape);
    const std::size_t pixels = count / cin;
    const std::size_t band = std::max<std::size_t>(1, band_.size() / cin);

    EpilogueStep sourceSteps[kMaxEpilogueSteps];
    EpilogueStep convSteps[kMaxEpilogueSteps];
    const Epilogue sourceWhole = epilogueOf(source, folding_.ops[sourceIndex], sourceSteps);
    const Epilogue convWhole = epilogueOf(conv, folding_.ops[convIndex], convSteps);
    const auto in = [&](std::int32_t t) {
        return TensorIn{tensors_[static_cast<std::size_t>(t)].data(),
                        shapes_[static_cast<std::size_t>(t)]};
    };
    for (std::size_t first = 0; first < pixels; first += band) {
        const std::size_t n = std::min(band, pixels - first);
        const TensorShape inShape{1, 1, static_cast<std::int32_t>(n),
                                  static_cast<std::int32_t>(cin)};
        const TensorShape outShape{1, 1, static_cast<std::int32_t>(n),
                                   static_cast<std::int32_t>(cout)};

        EpilogueStep steps[kMaxEpilogueSteps];
        Epilogue e = shifted(sourceWhole, steps, cin, first);
        // The chain's last value goes to the band buffer instead.
        if (e.count == 0) {
            e.store = band_.data();
        } else {
            steps[e.count - 1].store = band_.data();
        }
        const TensorIn a = bandOf(in(s.in0), count, first, n);
        const TensorIn b = bandOf(in(s.in1), count, first, n);
        const TensorOut sourceOut{band_.data(), inShape};
        if (s.opcode == static_cast<std::int32_t>(OpCode::Add)) {
            fastAdd(s, a, b, sourceOut, &e);
        } else {
            fastMul(s, a, b, sourceOut, &e);
        }

        EpilogueStep moved[kMaxEpilogueSteps];
        const Epilogue convEnd = shifted(convWhole, moved, cout, first);
        fastConv2d(
            conv, TensorIn{band_.data(), inShape},
            TensorOut{tensors_[static_cast<std::size_t>(c.out)].data() + first * cout, outShape},
            &convEnd);
    }
}

} // namespace fx
