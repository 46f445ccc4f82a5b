// Covers: fx/subject/subject_gpu.cpp (the mask passes), effects/mosaic/mosaic_glsl.cpp (the
//   performer's tones), plugin/effect_shell.cpp, through plugMain, to the byte.
// The "Person" frames that do not wait for the analysis thread, held to the
// byte against a committed table of digests (golden_frames.txt): the input's
// alpha as the mask over the photo at several sizes (1 x 1, odd, output
// larger than the input), the tones' parameters at their ends, and the
// first frames of "AI Person" and "Auto", before any result. What the
// network's mask makes of a frame is held to the byte in tests/frei0r,
// whose renders analyse every frame before drawing it.
#include "analysis_fixture.h"
#include "golden_frames.h"
#include "shared_gl_context.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace analysis {
namespace {

// The photo resampled (nearest) to width x height, with an alpha that falls
// from opaque in the middle to clear at the corners over a soft edge.
host::Image photoWithAlpha(const host::Image& photo, int width, int height) {
    host::Image picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* from =
                photo.pixel(x * photo.width / width, y * photo.height / height);
            std::uint8_t* to = picture.pixel(x, y);
            std::copy_n(from, 3, to);
            const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(width) - 0.5f;
            const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(height) - 0.5f;
            const float alpha = std::clamp(2.4f - 5.0f * std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            to[3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0f));
        }
    }
    return picture;
}

struct FrameCase {
    std::string name;
    int pictureWidth; // the input, resampled from the photo
    int pictureHeight;
    int width; // the output
    int height;
    fx::PersonMode mode;
    std::vector<std::pair<std::string, std::string>> settings;
};

const FrameCase kCases[] = {
    {"input-alpha/512x512", 512, 512, 512, 512, fx::PersonMode::InputAlpha, {}},
    {"input-alpha/1x1", 1, 1, 1, 1, fx::PersonMode::InputAlpha, {}},
    {"input-alpha/3x2", 3, 2, 3, 2, fx::PersonMode::InputAlpha, {}},
    {"input-alpha/333x187", 333, 187, 333, 187, fx::PersonMode::InputAlpha, {}},
    {"input-alpha/187x333-drawn-at-640x360", 187, 333, 640, 360, fx::PersonMode::InputAlpha, {}},
    {"input-alpha/1920x1080", 1920, 1080, 1920, 1080, fx::PersonMode::InputAlpha, {}},
    {"input-alpha/threshold-0",
     320,
     180,
     320,
     180,
     fx::PersonMode::InputAlpha,
     {{"Threshold", "0"}}},
    {"input-alpha/threshold-1",
     320,
     180,
     320,
     180,
     fx::PersonMode::InputAlpha,
     {{"Threshold", "1"}}},
    {"input-alpha/negative-off",
     320,
     180,
     320,
     180,
     fx::PersonMode::InputAlpha,
     {{"Negative", "Off"}}},
    {"input-alpha/edge-soft-0",
     320,
     180,
     320,
     180,
     fx::PersonMode::InputAlpha,
     {{"Edge Soft", "0"}}},
    {"input-alpha/edge-soft-1",
     320,
     180,
     320,
     180,
     fx::PersonMode::InputAlpha,
     {{"Edge Soft", "1"}}},
    {"input-alpha/mix-0.5", 320, 180, 320, 180, fx::PersonMode::InputAlpha, {{"Mix", "0.5"}}},
    {"ai-person/first-frame", 320, 180, 320, 180, fx::PersonMode::AIPerson, {}},
    {"auto/first-frame", 320, 180, 320, 180, fx::PersonMode::Auto, {}},
    {"whole-frame/320x180", 320, 180, 320, 180, fx::PersonMode::WholeFrame, {}},
};

class GoldenPersonFrames : public AnalysisTest {};

TEST_F(GoldenPersonFrames, MasksThatNeedNoResultGiveTheRecordedBytes) {
    std::string error;
    const host::GlContext* context = testsupport::sharedGlContext(error);
    ASSERT_NE(context, nullptr) << error;
    const std::string fingerprint = testsupport::rendererFingerprint(context->rendererText());
    std::printf("renderer: [%s]\n", fingerprint.c_str());
    testsupport::GoldenFrames golden(QUILLO_ANALYSIS_GOLDEN_TABLE, fingerprint, "analysis/");
    ASSERT_TRUE(golden.knowsRenderer());
    const host::Image photo = astronaut();
    for (const FrameCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(
            prepare(photoWithAlpha(photo, c.pictureWidth, c.pictureHeight), c.width, c.height));
        ASSERT_NO_FATAL_FAILURE(instantiate());
        showEveryTile(c.mode);
        for (const auto& [name, value] : c.settings) {
            set(name, value);
        }
        const host::Image frame = draw();
        EXPECT_TRUE(golden.check(c.name, frame.rgba, frame.width, frame.height));
        TearDown(); // the next case makes its own instance
    }
    EXPECT_TRUE(golden.finish());
}

} // namespace
} // namespace analysis
