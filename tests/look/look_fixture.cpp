/*
 * Turns a set of look parameters into a rendered frame and into the colours that frame should
 * hold. The plugin module is loaded once per test suite, while every test gets its own instance
 * and framebuffer through open(). After that, apply() sends parameters, draw() renders one frame,
 * and pixel(), row(), column() or readAll() fetch the result. The free functions map between
 * pixels and tiles and ask the CPU model for expected colours. Rows from GL count from the bottom
 * and tile rows from the top, so the mapping functions flip y.
 */
#include "look_fixture.h"

#include "fx/subject/person_mode.h"
#include "host/gl_context.h"
#include "host/log_capture.h"
#include "suite_module.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace look {
namespace {

// Built on first use and shared by every suite in the binary; each suite loads it and unloads it
// again.
testsupport::SuiteModule& suiteModule() {
    static testsupport::SuiteModule slot;
    return slot;
}

int toByte(float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// How far a draw must sit from its threshold to be trusted: the hash takes the
// fraction of a product near 10^4, where a few float ulps move it by ~0.01.
constexpr float kDrawMargin = 0.03f;

// With a threshold of 0.5, a draw of 0.52 is rejected and one of 0.54 accepted.
bool clearOf(float draw, float threshold) {
    if (threshold <= 0.0f || threshold >= 1.0f) {
        return true; // every draw in [0, 1) falls on one side
    }
    return std::abs(draw - threshold) > kDrawMargin;
}

} // namespace

// apply() sends only p and mix, so res must match the size given to open(), and beatCount the bar
// position the host reports.
LookUniforms steadyUniforms(int width, int height) {
    LookUniforms u;
    u.res = {static_cast<float>(width), static_cast<float>(height)};
    u.p[Param::BeatFlip] = 1.0f;
    u.p[Param::Scanlines] = 0.0f;
    return u;
}

// With 40 px tiles in a 180 px high frame, tile (0, 0) gives x 20 and 20 rows down from the top,
// which is y = 179 - 20 = 159.
Pixel tileCentre(const LookUniforms& u, int column, int rowFromTop) {
    const float ts = tileSize(u);
    const int x = static_cast<int>(std::floor((static_cast<float>(column) + 0.5f) * ts));
    const int top = static_cast<int>(std::floor((static_cast<float>(rowFromTop) + 0.5f) * ts));
    return {x, static_cast<int>(u.res.y) - 1 - top};
}

// Tiles cut off by the right edge don't count, as wholeRows() ignores those cut off at the bottom:
// 320 x 180 with 40 px tiles gives 8 columns and 4 rows.
int wholeColumns(const LookUniforms& u) {
    return static_cast<int>(std::floor(u.res.x / tileSize(u)));
}

int wholeRows(const LookUniforms& u) {
    return static_cast<int>(std::floor(u.res.y / tileSize(u)));
}

// Measures from the pixel's centre. At 40 px and height 180, y 140 lies 39.5 px below the top, in
// row 0, and y 139 lies 40.5 px below, in row 1.
Vec2 tileOf(const LookUniforms& u, Pixel pixel) {
    const float ts = tileSize(u);
    const float top = u.res.y - (static_cast<float>(pixel.y) + 0.5f);
    return {std::floor((static_cast<float>(pixel.x) + 0.5f) / ts), std::floor(top / ts)};
}

bool drawIsClear(const LookUniforms& u, Vec2 tile) {
    const TileDraw draw = tileDraw(u, tile);
    const float tickFraction = draw.tickPosition - std::floor(draw.tickPosition);
    // A position of 3.98 is rejected, since a small error could push it into tick 4.
    const bool tickClear = tickFraction > kDrawMargin && tickFraction < 1.0f - kDrawMargin;
    return (u.p[Param::BeatFlip] > 0.5f || tickClear) && clearOf(draw.r, u.p[Param::Show]) &&
           clearOf(draw.r2, u.p[Param::WhiteTiles]);
}

Vec4 toColor(host::Rgba8 bytes) {
    return {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f};
}

Vec4 expectedAt(const LookUniforms& u, Pixel pixel, Vec4 source) {
    return composite(u, pixelCentreUv(pixel.x, pixel.y, u.res), source);
}

::testing::AssertionResult bytesNear(host::Rgba8 actual, host::Rgba8 expected, int tolerance) {
    for (std::size_t c = 0; c < 4; ++c) {
        if (std::abs(int{actual[c]} - int{expected[c]}) > tolerance) {
            std::ostringstream text;
            // The int conversion makes the stream print numbers; an 8-bit value would come out as
            // a character.
            text << "got (" << int{actual[0]} << ", " << int{actual[1]} << ", " << int{actual[2]}
                 << ", " << int{actual[3]} << "), expected (" << int{expected[0]} << ", "
                 << int{expected[1]} << ", " << int{expected[2]} << ", " << int{expected[3]}
                 << ") within " << tolerance;
            return ::testing::AssertionFailure() << text.str();
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult colorNear(host::Rgba8 actual, Vec4 expected, int tolerance) {
    const host::Rgba8 bytes{static_cast<std::uint8_t>(toByte(expected.r)),
                            static_cast<std::uint8_t>(toByte(expected.g)),
                            static_cast<std::uint8_t>(toByte(expected.b)),
                            static_cast<std::uint8_t>(toByte(expected.a))};
    return bytesNear(actual, bytes, tolerance);
}

void LookTest::SetUpTestSuite() {
    // A failed load isn't reported here but by the check in SetUp(), which then keeps each test
    // body from running.
    suiteModule().load(QUILLO_MODULE_PATH);
}

void LookTest::TearDownTestSuite() {
    suiteModule().unload();
}

void LookTest::SetUp() {
    ASSERT_NE(suiteModule().module, nullptr) << suiteModule().error;
    // Drops lines logged earlier, so that TearDown() judges this test's output alone.
    host::LogCapture::take();
}

void LookTest::TearDown() {
    // The instance goes before the log is read, so lines from its destruction count too, and
    // before the suite unloads the module its code lives in.
    instance_.reset();
    framebuffer_.reset();
    // The look logs only failures; any line means something went wrong.
    EXPECT_EQ(host::LogCapture::take(), std::vector<std::string>{});
}

void LookTest::open(int width, int height) {
    std::string error;
    instance_ = host::Instance::create(*suiteModule().module, width, height, error);
    ASSERT_NE(instance_, nullptr) << error;
    // A host's tempo with the bar standing still: with "Beat Flip" on, the
    // wall then stays as it is, however long the test takes (without any
    // tempo the plugin runs its own beat at 120 bpm).
    ASSERT_EQ(instance_->setBeat(120.0f, 0.0f), ffgl::kSuccess);
    framebuffer_ = std::make_unique<host::HostFramebuffer>(
        host::FramebufferDesc{.width = width, .height = height});
    ASSERT_TRUE(framebuffer_->complete());
    // New framebuffer storage has undefined contents; after this, pixels a draw misses read as
    // zero.
    framebuffer_->clear(0.0f, 0.0f, 0.0f, 0.0f);
}

void LookTest::apply(const LookUniforms& u) {
    // The position in values is also the host's parameter index; kMix and kPerson follow directly
    // after.
    for (std::uint32_t i = 0; i < u.p.values.size(); ++i) {
        ASSERT_EQ(instance_->setParameter(i, u.p.values[i]), ffgl::kSuccess) << "parameter " << i;
    }
    ASSERT_EQ(instance_->setParameter(kMix, u.mix), ffgl::kSuccess);
    // No person mask, and levels over the fixed range, now and once analysis runs.
    ASSERT_EQ(instance_->setParameter(kPerson, fx::hostValueOf(fx::PersonMode::WholeFrame)),
              ffgl::kSuccess);
}

void LookTest::setBarPhase(float phase) {
    ASSERT_EQ(instance_->setBeat(120.0f, phase), ffgl::kSuccess);
}

void LookTest::draw(const host::HostTexture& input) {
    ASSERT_EQ(instance_->process(input.record(), framebuffer_->name()), ffgl::kSuccess);
}

host::Rgba8 LookTest::pixel(Pixel at) const {
    const std::vector<std::uint8_t> bytes =
        host::readFramebufferPixels(framebuffer_->name(), at.x, at.y, 1, 1);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

namespace {

std::vector<host::Rgba8> split(const std::vector<std::uint8_t>& bytes) {
    std::vector<host::Rgba8> pixels(bytes.size() / 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
    }
    return pixels;
}

} // namespace

std::vector<host::Rgba8> LookTest::row(int y) const {
    return split(host::readFramebufferPixels(framebuffer_->name(), 0, y, framebuffer_->width(), 1));
}

std::vector<host::Rgba8> LookTest::column(int x) const {
    return split(
        host::readFramebufferPixels(framebuffer_->name(), x, 0, 1, framebuffer_->height()));
}

Readback LookTest::readAll() const {
    return {framebuffer_->width(), split(framebuffer_->read())};
}

} // namespace look
