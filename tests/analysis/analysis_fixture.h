// Supports: tests/analysis/person_modes_test.cpp, tests/analysis/host_leftovers_test.cpp.
// Drives the real plugin module as a host does over a still picture, one
// instance per test, on a headless GL context shared by the whole binary.
#pragma once

#include "fx/subject/person_mode.h"
#include "host/gl_helpers.h"
#include "host/image.h"
#include "host/parameter_catalog.h"
#include "host/plugin_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace analysis {

class AnalysisTest : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    // The bundled 512x512 photograph, opaque.
    static host::Image astronaut();

    // Creates this test's instance at the picture's size and uploads it.
    void open(const host::Image& picture);
    // open() in two steps, the host's objects first: the picture uploaded and
    // a framebuffer of the output size, then the instance (codes 34 and 18).
    void prepare(const host::Image& picture, int width, int height);
    void instantiate();
    // A parameter by its host name and value text; must be accepted.
    void set(const std::string& name, const std::string& value);
    // The wall with every tile showing the performer over blue, no grout
    // lines and no stripes, in the given "Person" mode.
    void showEveryTile(fx::PersonMode mode);

    // One frame through code 17, read back with rows top-down.
    host::Image draw();
    // Code 17 with another input and framebuffer than open() made.
    ffgl::FFUInt32 process(const ffgl::FFGLTextureStruct& input, std::uint32_t framebuffer) const;
    // Frames about 30 a second until done accepts one or the bound passes;
    // the last frame drawn either way.
    host::Image drawUntil(const std::function<bool(const host::Image&)>& done,
                          std::chrono::seconds bound);

    float tileSize() const;
    const host::HostFramebuffer& framebuffer() const { return *framebuffer_; }

private:
    std::unique_ptr<host::ParameterCatalog> catalog_;
    std::unique_ptr<host::HostTexture> input_;
    std::unique_ptr<host::HostFramebuffer> framebuffer_;
    std::unique_ptr<host::Instance> instance_;
    int width_ = 0;
    int height_ = 0;
    float tileSizeParameter_ = 0.0f;
};

} // namespace analysis
