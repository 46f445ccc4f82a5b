// Covers: effects/mosaic/mosaic_glsl.cpp, effects/mosaic/mosaic.cpp, plugin/effect_shell.cpp,
//   through plugMain, to the byte.
// The look's frames held to the byte against a committed table of digests
// (golden_frames.txt): every parameter at its ends, several beats, frame
// sizes from 1 x 1 to 1920 x 1080 with odd ones between. The pixel tests
// beside this one allow for rounding; this one catches any byte that moves.
#include "golden_frames.h"
#include "host/image_ops.h"
#include "look_fixture.h"
#include "look_images.h"
#include "shared_gl_context.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace look {
namespace {

struct FrameCase {
    std::string name;
    int width;
    int height;
    float barPhase;
    std::function<void(LookUniforms&)> change;
};

// Every slider at 0 and 1, every option element, both states of each toggle.
std::vector<FrameCase> parameterCases() {
    struct Ends {
        const char* name;
        Param param;
        std::vector<float> values;
    };
    const Ends ends[] = {
        {"tile-size", Param::TileSize, {0.0f, 1.0f}},
        {"show", Param::Show, {0.0f, 1.0f}},
        {"white-tiles", Param::WhiteTiles, {0.0f, 1.0f}},
        {"flip-speed", Param::FlipSpeed, {0.0f, 1.0f}},
        {"threshold", Param::Threshold, {0.0f, 1.0f}},
        {"negative", Param::Negative, {0.0f, 1.0f}},
        {"tile-color", Param::TileColor, {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}},
        {"grid-lines", Param::GridLines, {0.0f, 1.0f}},
        {"scanlines", Param::Scanlines, {0.0f, 1.0f}},
    };
    std::vector<FrameCase> cases{{"defaults", 320, 180, 0.0f, [](LookUniforms&) {}}};
    for (const Ends& e : ends) {
        for (const float value : e.values) {
            cases.push_back({std::string(e.name) + "-" + std::to_string(value).substr(0, 3), 320,
                             180, 0.0f, [e, value](LookUniforms& u) { u.p[e.param] = value; }});
        }
    }
    for (const float mix : {0.0f, 0.5f, 1.0f}) {
        cases.push_back({"mix-" + std::to_string(mix).substr(0, 3), 320, 180, 0.0f,
                         [mix](LookUniforms& u) { u.mix = mix; }});
    }
    return cases;
}

// The beat count that "Beat Flip" follows, at several bar phases.
std::vector<FrameCase> beatCases() {
    std::vector<FrameCase> cases;
    for (const float phase : {0.0f, 0.26f, 0.5f, 0.99f}) {
        cases.push_back({"bar-phase-" + std::to_string(phase).substr(0, 4), 320, 180, phase,
                         [](LookUniforms& u) {
                             u.p[Param::Show] = 0.5f;
                             u.p[Param::WhiteTiles] = 0.5f;
                         }});
    }
    return cases;
}

// Tiny, odd, thin and large frames, with the stripes and grout on.
std::vector<FrameCase> sizeCases() {
    const auto stripes = [](LookUniforms& u) { u.p[Param::Scanlines] = 0.55f; };
    return {
        {"1x1", 1, 1, 0.0f, stripes},         {"2x3", 2, 3, 0.0f, stripes},
        {"7x5", 7, 5, 0.0f, stripes},         {"33x17", 33, 17, 0.0f, stripes},
        {"319x181", 319, 181, 0.0f, stripes}, {"64x1001", 64, 1001, 0.0f, stripes},
        {"4096x8", 4096, 8, 0.0f, stripes},   {"1920x1080", 1920, 1080, 0.0f, stripes},
    };
}

class GoldenLookFrames : public LookTest {
protected:
    void expectRecordedFrames(const std::string& group, const std::vector<FrameCase>& cases) {
        std::string error;
        const host::GlContext* context = testsupport::sharedGlContext(error);
        ASSERT_NE(context, nullptr) << error;
        const std::string fingerprint = testsupport::rendererFingerprint(context->rendererText());
        std::printf("renderer: [%s]\n", fingerprint.c_str());
        testsupport::GoldenFrames golden(QUILLO_LOOK_GOLDEN_TABLE, fingerprint, group);
        ASSERT_TRUE(golden.knowsRenderer());
        for (const FrameCase& c : cases) {
            SCOPED_TRACE(c.name);
            open(c.width, c.height);
            const host::HostTexture input(patternPixels(c.width, c.height),
                                          {.width = c.width, .height = c.height});
            LookUniforms u = steadyUniforms(c.width, c.height);
            c.change(u);
            apply(u);
            setBarPhase(c.barPhase);
            draw(input);
            const std::vector<std::uint8_t> frame =
                host::flipRows(framebuffer().read(), c.width, c.height);
            EXPECT_TRUE(golden.check(c.name, frame, c.width, c.height));
        }
        EXPECT_TRUE(golden.finish());
    }
};

TEST_F(GoldenLookFrames, EveryParameterAtItsEndsGivesTheRecordedBytes) {
    expectRecordedFrames("look/parameters/", parameterCases());
}

TEST_F(GoldenLookFrames, BeatsGiveTheRecordedBytes) {
    expectRecordedFrames("look/beats/", beatCases());
}

TEST_F(GoldenLookFrames, FrameSizesGiveTheRecordedBytes) {
    expectRecordedFrames("look/sizes/", sizeCases());
}

} // namespace
} // namespace look
