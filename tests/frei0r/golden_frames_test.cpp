// Covers: frei0r/look_renderer.cpp, frei0r/look_parameters.cpp, and behind them
//   plugin/effect_shell.cpp, fx/subject/subject_exact.cpp, fx/subject/subject_refine.cpp and
//   effects/mosaic/mosaic_glsl.cpp, to the byte.
// quillo_mosaic.so's frames held to the byte against a committed table of
// digests (golden_frames.txt). A file render analyses every frame before it
// draws it, so here the network's mask, its refine at output size and the
// look are all one frame's pure function: every parameter at its ends, each
// "Person" mode, runs of frames (the mask smoothed from frame to frame), and
// sizes from 1 x 1 to 1920 x 1080 (the refine at its 1280 cap) with odd ones.
#include "frei0r_host.h"
#include "golden_frames.h"
#include "host/gl_context.h"
#include "host/image_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace frei0rtest {
namespace {

// Parameter indices, in the order the module lists them.
constexpr int kPerson = 11;
constexpr double kAutoPerson = 0.0;
constexpr double kAiPerson = 1.0 / 3.0;
constexpr double kInputAlpha = 2.0 / 3.0;
constexpr double kWholeFrame = 1.0;

const char* const kParamNames[] = {"tile-size",  "show",      "white-tiles", "flip-speed",
                                   "beat-flip",  "threshold", "negative",    "tile-color",
                                   "grid-lines", "scanlines", "mix",         "person",
                                   "edge-soft",  "bpm",       "seed"};

struct FrameCase {
    std::string name;
    unsigned int width;
    unsigned int height;
    std::vector<std::pair<int, double>> settings;
    std::vector<double> times; // one instance's frames, each checked
    bool clearCorners = false; // the picture's alpha falls off away from the middle
};

std::vector<FrameCase> parameterCases() {
    std::vector<FrameCase> cases{{"defaults", 512, 512, {}, {0.0, 0.04, 0.08, 1.5}}};
    for (int i = 0; i < static_cast<int>(std::size(kParamNames)); ++i) {
        for (const double value : {0.0, 1.0}) {
            cases.push_back({std::string(kParamNames[i]) + "-" + (value == 0.0 ? "0" : "1"),
                             512,
                             512,
                             {{i, value}},
                             {0.5}});
        }
    }
    return cases;
}

std::vector<FrameCase> personCases() {
    return {
        {"auto", 320, 180, {{kPerson, kAutoPerson}}, {0.0, 0.04}},
        {"ai-person", 320, 180, {{kPerson, kAiPerson}}, {0.0, 0.04}},
        {"input-alpha", 320, 180, {{kPerson, kInputAlpha}}, {0.0}, true},
        {"auto-over-alpha", 320, 180, {{kPerson, kAutoPerson}}, {0.0, 0.04}, true},
        {"whole-frame", 320, 180, {{kPerson, kWholeFrame}}, {0.0}},
        {"edge-soft-0", 320, 180, {{kPerson, kAiPerson}, {12, 0.0}}, {0.0}},
        {"edge-soft-1", 320, 180, {{kPerson, kAiPerson}, {12, 1.0}}, {0.0}},
    };
}

std::vector<FrameCase> sizeCases() {
    return {
        {"1x1", 1, 1, {}, {0.0}},           {"2x3", 2, 3, {}, {0.0}},
        {"7x5", 7, 5, {}, {0.0}},           {"1x9", 1, 9, {}, {0.0}},
        {"361x289", 361, 289, {}, {0.0}},   {"289x361", 289, 361, {}, {0.0}},
        {"1280x720", 1280, 720, {}, {0.0}}, {"1920x1080", 1920, 1080, {}, {0.0}},
        {"2000x8", 2000, 8, {}, {0.0}},
    };
}

class GoldenFrei0rFrames : public ModuleTest {
protected:
    GoldenFrei0rFrames() : ModuleTest(QUILLO_FREI0R_MODULE_PATH) {}

    void SetUp() override {
        ModuleTest::SetUp();
        std::string error;
        const std::optional<host::Image> loaded = host::loadPng(QUILLO_SAMPLE_PHOTO, error);
        ASSERT_TRUE(loaded) << error;
        photo_ = *loaded;
        // The renderer's name from a context of the test's own, left alive:
        // terminating the display would take the module's contexts along.
        const std::unique_ptr<host::GlContext> context =
            host::GlContext::create(error, {.terminateDisplay = false});
        ASSERT_NE(context, nullptr) << error;
        fingerprint_ = testsupport::rendererFingerprint(context->rendererText());
        host::GlContext::releaseCurrent();
        std::printf("renderer: [%s]\n", fingerprint_.c_str());
    }

    // The photo resampled (nearest) to width x height, as frei0r frames are:
    // rows top-down, straight alpha.
    std::vector<std::uint32_t> picture(unsigned int width, unsigned int height,
                                       bool clearCorners) const {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
        for (unsigned int y = 0; y < height; ++y) {
            for (unsigned int x = 0; x < width; ++x) {
                std::uint8_t rgba[4];
                std::memcpy(rgba,
                            photo_.pixel(static_cast<int>(x * 512 / width),
                                         static_cast<int>(y * 512 / height)),
                            4);
                if (clearCorners) {
                    const unsigned int dx = x * 2 > width ? x * 2 - width : width - x * 2;
                    const unsigned int dy = y * 2 > height ? y * 2 - height : height - y * 2;
                    const unsigned int reach = (dx * 255 / width + dy * 255 / height);
                    rgba[3] = static_cast<std::uint8_t>(reach >= 255 ? 0 : 255 - reach);
                }
                std::memcpy(&pixels[static_cast<std::size_t>(y) * width + x], rgba, 4);
            }
        }
        return pixels;
    }

    void expectRecordedFrames(const std::string& group, const std::vector<FrameCase>& cases) {
        testsupport::GoldenFrames golden(QUILLO_FREI0R_GOLDEN_TABLE, fingerprint_, group);
        ASSERT_TRUE(golden.knowsRenderer());
        for (const FrameCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::vector<std::uint32_t> in = picture(c.width, c.height, c.clearCorners);
            Frei0rInstance instance(f0r, c.width, c.height);
            ASSERT_NE(instance.handle(), nullptr);
            for (auto [index, value] : c.settings) {
                f0r.setParamValue(instance.handle(), &value, index);
            }
            for (std::size_t i = 0; i < c.times.size(); ++i) {
                const std::vector<std::uint32_t> out = instance.update(c.times[i], in);
                const std::span<const std::uint8_t> bytes(
                    reinterpret_cast<const std::uint8_t*>(out.data()), out.size() * 4);
                const std::string name =
                    c.times.size() == 1 ? c.name : c.name + "/frame-" + std::to_string(i);
                EXPECT_TRUE(golden.check(name, bytes, static_cast<int>(c.width),
                                         static_cast<int>(c.height)));
            }
        }
        EXPECT_TRUE(golden.finish());
    }

private:
    host::Image photo_;
    std::string fingerprint_;
};

TEST_F(GoldenFrei0rFrames, EveryParameterAtItsEndsGivesTheRecordedBytes) {
    expectRecordedFrames("frei0r/parameters/", parameterCases());
}

TEST_F(GoldenFrei0rFrames, EachPersonModeGivesTheRecordedBytes) {
    expectRecordedFrames("frei0r/person/", personCases());
}

TEST_F(GoldenFrei0rFrames, FrameSizesGiveTheRecordedBytes) {
    expectRecordedFrames("frei0r/sizes/", sizeCases());
}

} // namespace
} // namespace frei0rtest
