// Covers: fx/gl/program.cpp, fx/gl/source.cpp, fx/gl/fullscreen_triangle.cpp,
//   fx/shaders/shaders.cpp, fx/effect/effect_uniforms.cpp.
#include "fx/effect/effect_uniforms.h"
#include "fx/gl/fullscreen_triangle.h"
#include "fx/gl/gl.h"
#include "fx/gl/gl_state.h"
#include "fx/gl/program.h"
#include "fx/gl/render_target.h"
#include "fx/gl/source.h"
#include "fx/log.h"
#include "fx/shaders/shaders.h"
#include "gl_fixture.h"
#include "plugin/frame_info.h"
#include "plugin_log.h"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared GL objects for the tests below: they link `program`, draw `triangle` into `target`, then
// read back pixels, uniforms or the log lines that linking left.
class ProgramTest : public GlTest {
protected:
    PluginLog pluginLog;

    // The log capture starts before any fx call made here, and the tests that count lines count
    // from this point. If init() fails, the fatal assertion makes GoogleTest skip the test body,
    // but TearDown still runs.
    void SetUp() override {
        GlTest::SetUp();
        pluginLog.start();
        ASSERT_TRUE(triangle.init());
    }
    void TearDown() override {
        program.release();
        triangle.release();
        target.release();
        fx::resetGlState();
        pluginLog.stop();
    }

    // Draws `fragment` over a float target of w x h and reads it back.
    std::vector<float> drawFloat(const std::string& fragment, int w, int h) {
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function that
        // returns void. After a failure the drawing still goes on, so look at the first reported
        // failure.
        EXPECT_TRUE(program.link(fx::kFullscreenVertexGlsl, fragment.c_str(), "probe"));
        // A float format keeps negative values and values above 1, which an 8-bit target would
        // clamp and round.
        EXPECT_TRUE(target.ensure(
            {.width = w, .height = h, .internalFormat = GL_RGBA32F, .nearest = true}));
        target.bind(0);
        glViewport(0, 0, w, h);
        glUseProgram(program.id);
        triangle.draw();
        // Four floats per pixel, in glReadPixels order: the bottom row first, each row left to
        // right.
        std::vector<float> pixels(static_cast<std::size_t>(w * h * 4));
        glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return pixels;
    }

    // Evaluates a vec4 expression in an effect shader at one pixel.
    std::array<float, 4> evalEffect(const std::string& expression) {
        const std::string body = "\nvec4 effect( vec2 uv ) { return vec4( 0.0 ); }\n"
                                 "vec4 probe() { return " +
                                 expression + "; }\n";
        // effectSource() puts kEffectMainGlsl last, so cutting its length off the end leaves the
        // version line, the common code, the header and this body. PiecesAndTheirOrder checks that
        // order; if something were appended after the main, the cut here would land in the wrong
        // place.
        std::string source = fx::effectSource(body.c_str());
        // Replace the effect main with one that writes the probe unclamped.
        source.resize(source.size() - std::strlen(fx::kEffectMainGlsl));
        source += "\nvoid main() { fragColor = probe(); }\n";
        const std::vector<float> out = drawFloat(source, 1, 1);
        return {out[0], out[1], out[2], out[3]};
    }

    fx::Program program;
    fx::FullscreenTriangle triangle;
    fx::RenderTarget target;
};

TEST(ShaderSources, PiecesAndTheirOrder) {
    // Pins the text of the effect main by its length, so an edit to it has to be made here too.
    EXPECT_EQ(std::strlen(fx::kEffectMainGlsl), 136u);
    // The leading newline lets a body that ends without one, like "BODY" below, be followed
    // directly by the main.
    EXPECT_EQ(fx::kEffectMainGlsl[0], '\n');
    for (const char* piece : {fx::kCommonGlsl, fx::kEffectHeaderGlsl}) {
        ASSERT_GT(std::strlen(piece), 2u);
        EXPECT_EQ(piece[0], '\n');
        EXPECT_EQ(piece[std::strlen(piece) - 1], '\n');
    }
    // rfind(text, 0) can match only at position 0, so this is a starts-with test. GLSL wants
    // #version before any other code.
    EXPECT_EQ(std::string(fx::kFullscreenVertexGlsl).rfind("#version 410 core\n", 0), 0u);
    EXPECT_EQ(fx::passSource("BODY"),
              std::string("#version 410 core\n") + fx::kCommonGlsl + "BODY");
    // The slot constant comes before the header, so the header and the body can both use it. Its
    // line ends in ';' without a newline because the header begins with one.
    EXPECT_EQ(fx::effectSource("BODY"),
              std::string("#version 410 core\n") + fx::kCommonGlsl +
                  "const int FX_PARAM_SLOTS = " + std::to_string(fx::kEffectParamSlots) + ";" +
                  fx::kEffectHeaderGlsl + "BODY" + fx::kEffectMainGlsl);
}

TEST(ShaderSources, FloatLiteralsReadBackAsTheSameFloat) {
    // Whole numbers need the ".0", since GLSL reads a bare 40 as an int; a literal with an
    // exponent is a float already. One third needs eight digits to read back the same. 16777217 is
    // 2^24 + 1, which a float cannot hold, so the value is already 16777216 before it is
    // formatted.
    const struct {
        float value;
        const char* literal;
    } cases[] = {
        {40.0f, "40.0"},
        {0.0f, "0.0"},
        {-2.0f, "-2.0"},
        {1080.0f, "1080.0"},
        {0.08f, "0.08"},
        {0.1f, "0.1"},
        {-2.5f, "-2.5"},
        {1.0f / 3.0f, "0.33333334"},
        {1e-8f, "1e-08"},
        {3.0e7f, "3e+07"},
        {16777217.0f, "16777216.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fx::glslFloat(c.value), c.literal) << c.value;
        EXPECT_EQ(std::strtof(fx::glslFloat(c.value).c_str(), nullptr), c.value) << c.value;
    }
    EXPECT_EQ(fx::glslDefine("TILE_SIZE_LO", 40.0f), "#define TILE_SIZE_LO 40.0\n");
}

// Hosts may set a locale whose decimal point is a comma; GLSL has only '.'.
TEST(ShaderSources, FloatLiteralsIgnoreTheHostsLocale) {
    // Copied into a string because later setlocale calls may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252"}) {
        // A successful call also switches the locale, so when the loop breaks the comma locale is
        // in force for the conversions below.
        if (std::setlocale(LC_NUMERIC, name) != nullptr &&
            std::string(std::localeconv()->decimal_point) == ",") {
            comma = name;
            break;
        }
    }
    // The loop may have switched to a locale without a decimal comma, so the old one is put back
    // before skipping too.
    if (comma == nullptr) {
        std::setlocale(LC_NUMERIC, before.c_str());
        GTEST_SKIP() << "no locale with a decimal comma here";
    }
    // Both conversions run under the comma locale, and the checks wait until the old one is back,
    // so a failing check cannot leave the changed locale to later tests.
    const std::string half = fx::glslFloat(0.5f);
    const std::string whole = fx::glslFloat(240.0f);
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(half, "0.5") << comma;
    EXPECT_EQ(whole, "240.0") << comma;
}

// The vertex stage is good, so exactly one line is expected, and it names the fragment stage.
TEST_F(ProgramTest, ACompileErrorIsReportedAndLeavesTheProgramUnlinked) {
    const std::string broken = fx::passSource("\nvoid main() { this is wrong; }\n");
    EXPECT_FALSE(program.link(fx::kFullscreenVertexGlsl, broken.c_str(), "probe"));
    EXPECT_EQ(program.id, 0u);
    ASSERT_EQ(pluginLog.lines().size(), 1u);
    EXPECT_EQ(pluginLog.lines()[0].rfind("shader 'probe' (fs) failed: ", 0), 0u)
        << pluginLog.lines()[0];
    // A lookup without a linked program answers -1, and that miss is cached like any other result.
    EXPECT_EQ(program.uniform("uIn"), -1);
    EXPECT_EQ(program.uniformCache.size(), 1u);
}

// The fragment stage is compiled even after the vertex stage has failed, so one run reports the
// errors of both.
TEST_F(ProgramTest, BothStagesBrokenGiveTwoLinesVertexFirst) {
    EXPECT_FALSE(program.link("#version 410 core\nvoid main() { nope }\n",
                              "#version 410 core\nvoid main() { nope }\n", "both"));
    ASSERT_EQ(pluginLog.lines().size(), 2u);
    EXPECT_EQ(pluginLog.lines()[0].rfind("shader 'both' (vs) failed: ", 0), 0u);
    EXPECT_EQ(pluginLog.lines()[1].rfind("shader 'both' (fs) failed: ", 0), 0u);
}

TEST_F(ProgramTest, ALinkErrorIsReported) {
    // Compiles alone, but calls a function that no stage defines.
    const char* fragment =
        "#version 410 core\nout vec4 c; vec4 missing(); void main() { c = missing(); }\n";
    // A prototype without a body is legal when compiling, so the failure comes only at the link
    // step and its line starts with "program" instead of "shader".
    EXPECT_FALSE(program.link(fx::kFullscreenVertexGlsl, fragment, "linker"));
    ASSERT_EQ(pluginLog.lines().size(), 1u);
    EXPECT_EQ(pluginLog.lines()[0].rfind("program 'linker' link failed: ", 0), 0u)
        << pluginLog.lines()[0];
    EXPECT_EQ(program.id, 0u);
}

TEST_F(ProgramTest, ReLinkingWithABrokenSourceDropsTheOldProgram) {
    const std::string good = fx::passSource("\nout vec4 c; void main() { c = vec4( 1.0 ); }\n");
    ASSERT_TRUE(program.link(fx::kFullscreenVertexGlsl, good.c_str(), "probe"));
    // link() replaces the id, so the old one is kept to ask GL whether that program was really
    // deleted.
    const GLuint old = program.id;
    const std::string broken = fx::passSource("\nvoid main() { broken }\n");
    EXPECT_FALSE(program.link(fx::kFullscreenVertexGlsl, broken.c_str(), "probe"));
    EXPECT_EQ(program.id, 0u);
    EXPECT_FALSE(glIsProgram(old));
}

TEST_F(ProgramTest, UniformLookupsAreCachedPerNameAndLink) {
    const std::string source =
        fx::effectSource("\nvec4 effect( vec2 uv ) { return vec4( uP[3] ); }\n");
    ASSERT_TRUE(program.link(fx::kFullscreenVertexGlsl, source.c_str(), "probe"));
    EXPECT_EQ(program.uniform("uFace"), -1) << "declared but never read: removed by the compiler";
    EXPECT_EQ(program.uniform("uFace"), -1);
    // Reading uP[3] keeps the array active. GL accepts both "uP[0]" and "uP" for its first
    // element, but the cache goes by the name as written.
    EXPECT_GE(program.uniform("uP[0]"), 0);
    EXPECT_GE(program.uniform("uP"), 0);
    EXPECT_EQ(program.uniformCache.size(), 3u) << "uFace once; uP[0] and uP are separate entries";
    EXPECT_EQ(program.uniformCache[0].name, "uFace");
    // Locations belong to one linked program, so entries kept over a relink could point at the
    // wrong uniform, even with the same source.
    ASSERT_TRUE(program.link(fx::kFullscreenVertexGlsl, source.c_str(), "probe"));
    EXPECT_TRUE(program.uniformCache.empty()) << "a new link starts a new cache";
}

TEST_F(ProgramTest, TheTriangleCoversEveryPixelOnceWithCentredCoordinates) {
    const int w = 7;
    const int h = 5;
    const std::string fragment =
        fx::passSource("\nin vec2 vUV; out vec4 c; void main() { c = vec4( vUV, 0.25, 1.0 ); }\n");
    ASSERT_TRUE(program.link(fx::kFullscreenVertexGlsl, fragment.c_str(), "probe"));
    ASSERT_TRUE(
        target.ensure({.width = w, .height = h, .internalFormat = GL_RGBA32F, .nearest = true}));
    target.bind(0);
    glViewport(0, 0, w, h);
    glUseProgram(program.id);
    // Additive blending: a pixel drawn twice would show 0.5 in blue.
    glEnable(GL_BLEND);
    // Blending adds to what the target holds, so the exact 0.25 below also needs blue to be zero
    // before the draw. A pixel the triangle missed would stay at that zero.
    glBlendFunc(GL_ONE, GL_ONE);
    triangle.draw();
    glDisable(GL_BLEND);
    std::vector<float> pixels(static_cast<std::size_t>(w * h * 4));
    glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, pixels.data());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float* p = &pixels[static_cast<std::size_t>((y * w + x) * 4)];
            // Coordinates are taken at pixel centres: column 3 of 7 gives 3.5 / 7 = 0.5, and row 0
            // of 5 gives 0.5 / 5 = 0.1.
            EXPECT_NEAR(p[0], (x + 0.5f) / w, 1e-6f) << x << "," << y;
            EXPECT_NEAR(p[1], (y + 0.5f) / h, 1e-6f) << x << "," << y;
            EXPECT_EQ(p[2], 0.25f) << x << "," << y;
        }
    }
    // The draw must leave no vertex array bound. Starting from -1 makes a query that wrote nothing
    // fail as well.
    GLint vao = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    EXPECT_EQ(vao, 0);
}

TEST_F(ProgramTest, CommonAndHeaderFunctions) {
    struct Case {
        const char* expression;
        std::array<float, 4> expected;
    };
    // Stripes are lit for the first quarter of a period of 4, edge included: 1.0 is lit, 1.2 is
    // dark, and 5.0 wraps round to 1.0. Unpremultiplying divides by alpha, 0.2 / 0.5 = 0.4, but a
    // nearly zero alpha gives black instead of 0.2 / 0.00005 = 4000. At whole coordinates the
    // noise equals the hash of that point.
    const Case cases[] = {
        {"vec4( autoLevel( 0.5, vec3( 0.45, 0.5, 0.48 ) ) )", {0.625f, 0.625f, 0.625f, 0.625f}},
        {"vec4( autoLevel( 0.05, vec3( 0.1, 0.5, 0.9 ) ), autoLevel( 2.0, vec3( 0.1, 0.5, 0.9 ) ), "
         "0, 0 )",
         {0.0f, 1.0f, 0.0f, 0.0f}},
        {"vec4( fxStripe( 0.0, 4.0, 0.25 ), fxStripe( 1.0, 4.0, 0.25 ), fxStripe( 1.2, 4.0, 0.25 "
         "), fxStripe( 5.0, 4.0, 0.25 ) )",
         {1.0f, 1.0f, 0.0f, 1.0f}},
        {"vec4( fxLuma( vec3( 1.0, 0.0, 0.0 ) ), fxLuma( vec3( 0.0, 1.0, 0.0 ) ), fxLuma( vec3( "
         "0.0, 0.0, 1.0 ) ), fxLuma( vec3( 1.0 ) ) )",
         {0.2126f, 0.7152f, 0.0722f, 1.0f}},
        {"vec4( fxUnpremul( vec4( 0.2, 0.1, 0.0, 0.5 ) ), 1.0 )", {0.4f, 0.2f, 0.0f, 1.0f}},
        {"vec4( fxUnpremul( vec4( 0.2, 0.1, 0.0, 0.00005 ) ), 1.0 )", {0.0f, 0.0f, 0.0f, 1.0f}},
        {"vec4( fxNoise( vec2( 3.0, 5.0 ) ) - fxHash12( vec2( 3.0, 5.0 ) ), 0, 0, 0 )",
         {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        // Links a new program for this expression, so a GLSL error in one case fails that case and
        // the loop goes on.
        const std::array<float, 4> got = evalEffect(c.expression);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(got[static_cast<std::size_t>(i)], c.expected[static_cast<std::size_t>(i)],
                        2e-6f)
                << c.expression << " [" << i << "]";
        }
    }
}

TEST_F(ProgramTest, HashesFollowTheirFormulas) {
    // The same arithmetic on the CPU in float32.
    auto fract = [](float v) { return v - std::floor(v); };
    auto hash12 = [&](float x, float y) {
        // Three values from two inputs: x is used again as the third.
        float q[3] = {fract(x * 0.1031f), fract(y * 0.1031f), fract(x * 0.1031f)};
        // A dot product of q with its own rotated copy plus 33.33. It is finished before q
        // changes, so all three values get the same offset.
        const float d = q[0] * (q[1] + 33.33f) + q[1] * (q[2] + 33.33f) + q[2] * (q[0] + 33.33f);
        for (float& v : q) {
            v += d;
        }
        return fract((q[0] + q[1]) * q[2]);
    };
    auto hash11 = [&](float p) {
        p = fract(p * 0.1031f);
        p = p * (p + 33.33f);
        // p * (p + p) is twice the square. For an input of 7 it reaches about 1208, and the last
        // fract keeps just the part after the point.
        p = p * (p + p);
        return fract(p);
    };
    const std::array<float, 4> got =
        evalEffect("vec4( fxHash12( vec2( 1.0, 2.0 ) ), fxHash12( vec2( 17.5, 3.25 ) ), fxHash11( "
                   "7.0 ), fxHash22( vec2( 1.0, 2.0 ) ).x )");
    // Looser than the 2e-6 used above, because fract of a large product turns a tiny relative
    // rounding difference into a visible one.
    EXPECT_NEAR(got[0], hash12(1.0f, 2.0f), 1e-4f);
    EXPECT_NEAR(got[1], hash12(17.5f, 3.25f), 1e-4f);
    EXPECT_NEAR(got[2], hash11(7.0f), 1e-4f);
    // For fxHash22 just the range of its x is checked, not the formula.
    EXPECT_GE(got[3], 0.0f);
    EXPECT_LT(got[3], 1.0f);
}

TEST_F(ProgramTest, SamplingHelpersClampAndStayInsideTheImage) {
    // A 4 x 2 input in a 8 x 4 texture; the padding is a colour that must never show.
    std::vector<std::uint8_t> texels(8 * 4 * 4, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* p = &texels[static_cast<std::size_t>((y * 8 + x) * 4)];
            // The image fills the corner at texel (0, 0). Its red runs 0, 40, 80, 120 and its
            // green 0, 100, so a 255 in either can come only from the padding.
            const bool image = x < 4 && y < 2;
            p[0] = image ? static_cast<std::uint8_t>(40 * x) : 255;
            p[1] = image ? static_cast<std::uint8_t>(100 * y) : 255;
            p[2] = image ? 0 : 255;
            // Column 0 is fully transparent, which gives probe2() its alpha of 0; the other image
            // columns are opaque.
            p[3] = image ? (x == 0 ? 0 : 255) : 255;
        }
    }
    fx::Texture input;
    ASSERT_TRUE(input.create({.width = 8,
                              .height = 4,
                              .internalFormat = GL_RGBA8,
                              .nearest = true,
                              .pixels = texels.data()}));
    // probe() samples a point outside the image and the matching edge point in one draw, scaled
    // back to byte values. probe2() reads the transparent corner.
    const std::string body =
        "\nvec4 effect( vec2 uv ) { return vec4( 0.0 ); }\n"
        "vec4 probe() { return vec4( srcPM( vec2( 1.2, -0.1 ) ).rg, srcPM( vec2( 1.0, 0.0 ) ).rg ) "
        "* 255.0; }\n"
        "vec4 probe2() { return vec4( srcRGB( vec2( 0.0, 0.0 ) ), srcA( vec2( 0.0, 0.0 ) ) ); }\n";
    for (const char* which : {"probe()", "probe2()"}) {
        std::string source = fx::effectSource(body.c_str());
        source.resize(source.size() - std::strlen(fx::kEffectMainGlsl));
        source += std::string("\nvoid main() { fragColor = ") + which + "; }\n";
        ASSERT_TRUE(program.link(fx::kFullscreenVertexGlsl, source.c_str(), "probe"));
        glUseProgram(program.id);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, input.id);
        // Set again on each pass, because a newly linked program starts with its uniforms at zero.
        glUniform1i(program.uniform("uIn"), 0);
        // The image's share of the texture: 4 / 8 across and 2 / 4 up.
        glUniform2f(program.uniform("uMax"), 0.5f, 0.5f);
        ASSERT_TRUE(target.ensure(
            {.width = 1, .height = 1, .internalFormat = GL_RGBA32F, .nearest = true}));
        target.bind(0);
        glViewport(0, 0, 1, 1);
        triangle.draw();
        float out[4] = {};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, out);
        // Compared as a std::string, since == on two char pointers would compare addresses.
        if (std::string(which) == "probe()") {
            // (1.2, -0.1) samples exactly as (1, 0): the image's corner texel.
            EXPECT_EQ(out[0], out[2]);
            EXPECT_EQ(out[1], out[3]);
            EXPECT_LT(out[0], 255.0f) << "the padding never shows";
        } else {
            EXPECT_EQ(out[0], 0.0f) << "alpha 0 gives black";
            EXPECT_EQ(out[3], 0.0f);
        }
    }
    input.release();
}

TEST_F(ProgramTest, TheEffectBlockUploadsEveryUniform) {
    // The body reads the whole block because the compiler drops unread uniforms, and read() below
    // would then get no location.
    const std::string source = fx::effectSource(R"(
vec4 effect( vec2 uv ) {
    float s = uTime + uMix + uBeat + uFrame + uHasFace + uHasPerson + uPerson + person( uv ) + uRes.x;
    for ( int i = 0; i < FX_PARAM_SLOTS; ++i ) s += uP[i];
    s += dot( uBox, vec4( 1.0 ) ) + dot( uFace, vec4( 1.0 ) ) + dot( uHead, vec3( 1.0 ) );
    s += dot( uPLum, vec3( 1.0 ) ) + dot( uFLum, vec3( 1.0 ) );
    return srcPM( uv ) * s;
}
)");
    ASSERT_TRUE(program.link(fx::kFullscreenVertexGlsl, source.c_str(), "block"));

    // Most fields keep their defaults, and the checks at the end expect those values. The few set
    // here differ from them, to show that the upload really reads this object.
    fx::SubjectResult analysis;
    analysis.hasPerson = true;
    analysis.face[2] = 0.75f;
    analysis.personLuma[1] = 0.33f;
    std::vector<float> params(40);
    for (std::size_t i = 0; i < params.size(); ++i) {
        // Starts at 0.01, not 0, so an uploaded slot can't be mistaken for a cleared one.
        params[i] = 0.01f * static_cast<float>(i + 1);
    }
    fx::FrameInfo frame;
    frame.width = 640;
    frame.height = 360;
    frame.time = 2.5;
    frame.frame = 100000;
    frame.barPhase = 0.75f;
    frame.inputTexture = 0;
    frame.maskTexture = 0;
    frame.maskIsPerson = true;
    frame.analysis = &analysis;
    frame.params = params.data();
    frame.mix = 0.4f;

    auto read = [&](const char* name, int count) {
        // `count` must be the uniform's full size, for example 4 for a vec4: glGetUniformfv writes
        // that many floats whatever the buffer holds.
        std::vector<float> v(static_cast<std::size_t>(count));
        const GLint at = glGetUniformLocation(program.id, name);
        EXPECT_GE(at, 0) << name;
        glGetUniformfv(program.id, at, v.data());
        return v;
    };
    auto readParams = [&] {
        std::vector<float> all;
        for (int i = 0; i < fx::kEffectParamSlots; ++i) {
            // Asked for by element name, because glGetUniformfv returns a single array element per
            // call.
            all.push_back(read(("uP[" + std::to_string(i) + "]").c_str(), 1)[0]);
        }
        return all;
    };

    // The order matters: 40 fills every slot, so the following 0 passes only if old values are
    // cleared. A count above the slots is cut to them, and a negative one counts as none.
    const struct {
        std::int32_t count;
        int uploaded;
    } counts[] = {{10, 10}, {40, fx::kEffectParamSlots}, {0, 0}, {-3, 0}};
    for (const auto& c : counts) {
        fx::setEffectUniforms(program, frame, c.count);
        const std::vector<float> got = readParams();
        for (int i = 0; i < fx::kEffectParamSlots; ++i) {
            EXPECT_EQ(got[static_cast<std::size_t>(i)],
                      i < c.uploaded ? params[static_cast<std::size_t>(i)] : 0.0f)
                << "count " << c.count << " slot " << i;
        }
    }
    // The frame number wraps at 100000: that frame uploads 0, while 99999 below arrives unchanged.
    EXPECT_EQ(read("uFrame", 1)[0], 0.0f);
    frame.frame = 99999;
    fx::setEffectUniforms(program, frame, 10);
    EXPECT_EQ(read("uFrame", 1)[0], 99999.0f);
    EXPECT_EQ(read("uRes", 2), (std::vector<float>{640.0f, 360.0f}));
    EXPECT_EQ(read("uTime", 1)[0], 2.5f);
    EXPECT_EQ(read("uMix", 1)[0], 0.4f);
    EXPECT_EQ(read("uBeat", 1)[0], 0.75f);
    // uPerson follows maskIsPerson from the frame, while uHasPerson and uHasFace come from the
    // analysis.
    EXPECT_EQ(read("uPerson", 1)[0], 1.0f);
    EXPECT_EQ(read("uHasPerson", 1)[0], 1.0f);
    EXPECT_EQ(read("uHasFace", 1)[0], 0.0f);
    EXPECT_EQ(read("uBox", 4), (std::vector<float>{0.3f, 0.1f, 0.7f, 0.9f}));
    EXPECT_EQ(read("uHead", 3), (std::vector<float>{0.5f, 0.8f, 0.06f}));
    EXPECT_EQ(read("uFace", 4)[2], 0.75f);
    EXPECT_EQ(read("uPLum", 3), (std::vector<float>{0.1f, 0.33f, 0.9f}));
    EXPECT_EQ(read("uFLum", 3), (std::vector<float>{0.1f, 0.45f, 0.9f}));
    // The textures themselves are bound by the pass (pass_state_test).
    GLint samplerIn = -1;
    GLint samplerMask = -1;
    glGetUniformiv(program.id, glGetUniformLocation(program.id, "uIn"), &samplerIn);
    glGetUniformiv(program.id, glGetUniformLocation(program.id, "uMask"), &samplerMask);
    // These are texture units, not texture ids: the input is read from unit 0 and the mask from
    // unit 1.
    EXPECT_EQ(samplerIn, 0);
    EXPECT_EQ(samplerMask, 1);
}

} // namespace
