// Supports: the pixel tests in tests/look.
// Drives the real plugin module as a host does, one instance per test, on a
// headless GL context shared by the whole binary.
#pragma once

#include "host/gl_helpers.h"
#include "host/plugin_instance.h"
#include "host/plugin_module.h"
#include "mosaic_reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace look {

// Defaults, except that tiles follow the beat count rather than the clock and
// the stripes are off, so that a frame is a pure function of its inputs.
LookUniforms steadyUniforms(int width, int height);

// A pixel of the output, y counted from the bottom row as GL reads it.
struct Pixel {
    int x = 0;
    int y = 0;
};

// The centre pixel of a tile given by column and row from the top-left.
Pixel tileCentre(const LookUniforms& u, int column, int rowFromTop);
// How many whole tiles fit across and down.
int wholeColumns(const LookUniforms& u);
int wholeRows(const LookUniforms& u);
// Which tile a pixel falls in (column, row from the top).
Vec2 tileOf(const LookUniforms& u, Pixel pixel);
// False when a tile's random draw sits so close to "Show" or "White Tiles",
// or its clock position so close to a whole tick, that float rounding on the
// GPU could decide it the other way.
bool drawIsClear(const LookUniforms& u, Vec2 tile);

Vec4 toColor(host::Rgba8 bytes);
// What the plugin should write at a pixel for a source colour there.
Vec4 expectedAt(const LookUniforms& u, Pixel pixel, Vec4 source);

// Each channel within tolerance of the expected colour on a 0..255 scale.
::testing::AssertionResult colorNear(host::Rgba8 actual, Vec4 expected, int tolerance = 2);
::testing::AssertionResult bytesNear(host::Rgba8 actual, host::Rgba8 expected, int tolerance = 1);

// A whole frame read back at once, for small frames checked at many pixels.
struct Readback {
    int width = 0;
    std::vector<host::Rgba8> pixels;

    host::Rgba8 at(Pixel p) const { return pixels[static_cast<std::size_t>(p.y * width + p.x)]; }
};

class LookTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    // Creates this test's instance and a host framebuffer of the same size.
    void open(int width, int height);
    // Sends the look's ten parameters and "Mix", in the whole-frame mode.
    void apply(const LookUniforms& u);
    void setBarPhase(float phase);
    // One frame through code 17; the call must succeed.
    void draw(const host::HostTexture& input);

    host::Rgba8 pixel(Pixel at) const;
    // Rows are counted from the bottom; both read only what they return.
    std::vector<host::Rgba8> row(int y) const;
    std::vector<host::Rgba8> column(int x) const;
    Readback readAll() const;

    const host::Instance& instance() const { return *instance_; }
    const host::HostFramebuffer& framebuffer() const { return *framebuffer_; }

private:
    std::unique_ptr<host::HostFramebuffer> framebuffer_;
    std::unique_ptr<host::Instance> instance_;
};

} // namespace look
