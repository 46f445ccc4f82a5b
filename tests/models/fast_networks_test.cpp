// Covers: fx/nn/fast/, fx/nn/fusion.cpp, fx/nn/net_bands.cpp, run on the networks in fx/nn/models;
// Net::runTimed (fx/nn/net.cpp).
// The embedded networks on the vectorised kernels against the plain ones:
// every tensor that the fast run writes, bit for bit, on the bundled photograph and
// on noise, on every instruction set this processor offers; the timed run
// gives the same bits and times exactly the ops it runs.

#include "each_vector_target.h"
#include "host/image_io.h"
#include "host/image_ops.h"

#include "fx/nn/models/models.h"
#include "fx/nn/net.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>

namespace {

struct NetworkCase {
    std::string name;
    const fx::ModelDesc* desc;
    bool photo; // the photograph as input; otherwise noise over [-1, 1]
};

// The test framework finds this overload by the argument's type and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const NetworkCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<float> inputFor(const NetworkCase& c, fx::TensorShape shape) {
    if (c.photo) {
        std::string error;
        const auto picture =
            host::loadPng(std::string(QUILLO_SAMPLES_DIR) + "/astronaut.png", error);
        if (!picture) {
            return {};
        }
        return host::averagedRgb(*picture, {0, 0, picture->width, picture->height}, shape.w,
                                 shape.h, -1.0f, 1.0f);
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> input(fx::elementCount(shape));
    for (float& v : input) {
        v = value(rng);
    }
    return input;
}

class FastNetwork : public ::testing::TestWithParam<NetworkCase> {};

TEST_P(FastNetwork, EveryTensorMatchesPlainKernelBits) {
    fx::Net plain;
    ASSERT_TRUE(plain.load(*GetParam().desc));
    const std::vector<float> input = inputFor(GetParam(), plain.shape(plain.inputIndex()));
    ASSERT_EQ(input.size(), fx::elementCount(plain.shape(plain.inputIndex())));
    std::copy(input.begin(), input.end(), plain.input());
    // One plain run serves as the reference for every target, so its tensors must stay untouched
    // while the callback runs.
    plain.runPlain();

    fx::test::forEachVectorTarget([&](const std::string& target) {
        // A fresh network per target keeps tensors and written flags of an earlier target from
        // hiding a missing write.
        fx::Net fast;
        ASSERT_TRUE(fast.load(*GetParam().desc));
        std::copy(input.begin(), input.end(), fast.input());
        fast.run();
        // Without these two checks, a run that wrote nothing would skip every tensor below and
        // pass.
        ASSERT_TRUE(fast.written(fast.outputIndex0()));
        ASSERT_TRUE(fast.written(fast.outputIndex1()));
        for (std::int32_t t = 0; t < fast.tensorCount(); ++t) {
            if (!fast.written(t)) {
                continue; // only ops folded into an earlier kernel read it
            }
            const std::size_t bytes = fx::elementCount(fast.shape(t)) * sizeof(float);
            // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 differ here, and a
            // NaN matches only the same bit pattern. A failure leaves this callback, not the whole
            // test.
            ASSERT_EQ(std::memcmp(fast.tensor(t), plain.tensor(t), bytes), 0)
                << target << ": tensor " << t;
        }
    });
}

TEST_P(FastNetwork, TimedRunGivesTheSameBitsAndTimesTheOpsItRuns) {
    fx::Net untimed;
    ASSERT_TRUE(untimed.load(*GetParam().desc));
    const std::vector<float> input = inputFor(GetParam(), untimed.shape(untimed.inputIndex()));
    ASSERT_EQ(input.size(), fx::elementCount(untimed.shape(untimed.inputIndex())));
    std::copy(input.begin(), input.end(), untimed.input());
    untimed.run();

    fx::test::forEachVectorTarget([&](const std::string& target) {
        fx::Net timed;
        ASSERT_TRUE(timed.load(*GetParam().desc));
        std::copy(input.begin(), input.end(), timed.input());
        std::vector<std::int64_t> nanoseconds(timed.ops().size(), -1);
        timed.runTimed(nanoseconds);
        for (std::int32_t t = 0; t < timed.tensorCount(); ++t) {
            const std::size_t bytes = fx::elementCount(timed.shape(t)) * sizeof(float);
            ASSERT_EQ(std::memcmp(timed.tensor(t), untimed.tensor(t), bytes), 0)
                << target << ": tensor " << t;
        }
        std::size_t timedOps = 0;
        for (std::size_t i = 0; i < nanoseconds.size(); ++i) {
            const fx::OpFolding& folding = timed.folding().ops[i];
            if (folding.foldedAway || folding.feedsBands) {
                EXPECT_EQ(nanoseconds[i], 0) << target << ": op " << i << " runs in another kernel";
            } else {
                EXPECT_GE(nanoseconds[i], 0) << target << ": op " << i;
                timedOps += nanoseconds[i] > 0 ? 1 : 0;
            }
        }
        // A clock too coarse for the smallest ops still sees the large ones.
        EXPECT_GT(timedOps, 0u) << target;
    });
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Embedded, FastNetwork,
    ::testing::Values(NetworkCase{"square_photo", &fx::kSegSquareModel, true},
                      NetworkCase{"square_noise", &fx::kSegSquareModel, false},
                      NetworkCase{"landscape_photo", &fx::kSegLandscapeModel, true},
                      NetworkCase{"landscape_noise", &fx::kSegLandscapeModel, false},
                      NetworkCase{"face_photo", &fx::kFaceModel, true},
                      NetworkCase{"face_noise", &fx::kFaceModel, false}),
    [](const auto& param) { return param.param.name; });

} // namespace
