/*
 * Loads the plugin module once per suite and gives each test its own instance, input texture and
 * framebuffer. A test calls open, or prepare and then instantiate, before it sets parameters or
 * draws, because those calls use the objects made there. Pictures are held top-down in the tests
 * and flipped on the way into GL and back out.
 */
#include "analysis_fixture.h"

#include "host/gl_context.h"
#include "host/image_io.h"
#include "host/image_ops.h"
#include "host/log_capture.h"
#include "host/plugin_module.h"
#include "suite_module.h"
#include "wall_pixels.h"

#include <thread>

namespace analysis {
namespace {

testsupport::SuiteModule& suiteModule() {
    // Built on first use and shared by all tests of the suite, so SetUpTestSuite has to load it
    // before SetUp reads it.
    static testsupport::SuiteModule slot;
    return slot;
}

} // namespace

void AnalysisTest::SetUpTestSuite() {
    suiteModule().load(QUILLO_MODULE_PATH);
}

void AnalysisTest::TearDownTestSuite() {
    suiteModule().unload();
}

void AnalysisTest::SetUp() {
    ASSERT_NE(suiteModule().module, nullptr) << suiteModule().error;
    host::LogCapture::take();
    catalog_ = std::make_unique<host::ParameterCatalog>(
        host::ParameterCatalog::read(*suiteModule().module));
}

void AnalysisTest::TearDown() {
    // The instance goes first: releasing it joins the analysis worker.
    instance_.reset();
    // The texture and framebuffer outlive the instance, which was handed their names while
    // drawing.
    framebuffer_.reset();
    input_.reset();
}

host::Image AnalysisTest::astronaut() {
    std::string error;
    auto picture = host::loadPng(std::string(QUILLO_SAMPLES_DIR) + "/astronaut.png", error);
    EXPECT_TRUE(picture) << error;
    // A picture that fails to load is recorded as a failure, yet the test goes on with a blank
    // image of the same size.
    return picture ? *picture : host::Image(512, 512);
}

void AnalysisTest::open(const host::Image& picture) {
    prepare(picture, picture.width, picture.height);
    instantiate();
}

void AnalysisTest::prepare(const host::Image& picture, int width, int height) {
    width_ = width;
    height_ = height;
    input_ = std::make_unique<host::HostTexture>(
        host::flipRows(host::premultiplyAlpha(picture).rgba, picture.width, picture.height),
        host::TextureLayout{.width = picture.width, .height = picture.height});
    framebuffer_ = std::make_unique<host::HostFramebuffer>(
        host::FramebufferDesc{.width = width_, .height = height_});
    ASSERT_TRUE(framebuffer_->complete());
}

void AnalysisTest::instantiate() {
    std::string error;
    instance_ = host::Instance::create(*suiteModule().module, width_, height_, error);
    ASSERT_NE(instance_, nullptr) << error;
    // Read once, at creation: a later set of "Tile Size" does not change what tileSize() works
    // from.
    tileSizeParameter_ = instance_->parameter(catalog_->find("Tile Size")->index);
}

void AnalysisTest::set(const std::string& name, const std::string& value) {
    std::string error;
    const auto setting = catalog_->resolve(name, value, error);
    ASSERT_TRUE(setting) << error;
    ASSERT_EQ(instance_->setParameter(setting->index, setting->value), ffgl::kSuccess) << name;
}

void AnalysisTest::showEveryTile(fx::PersonMode mode) {
    set("Person", fx::nameOf(mode));
    set("Show", "1");
    set("White Tiles", "0");
    set("Tile Color", "Blue");
    set("Scanlines", "0");
    set("Grid Lines", "0");
}

host::Image AnalysisTest::draw() {
    host::Image frame(width_, height_);
    // Cleared first, so pixels of the previous frame cannot pass for this one's if the plugin
    // draws nothing.
    framebuffer_->clear(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(instance_->process(input_->record(), framebuffer_->name()), ffgl::kSuccess);
    frame.rgba = host::flipRows(framebuffer_->read(), width_, height_);
    return frame;
}

ffgl::FFUInt32 AnalysisTest::process(const ffgl::FFGLTextureStruct& input,
                                     std::uint32_t framebuffer) const {
    return instance_->process(input, framebuffer);
}

host::Image AnalysisTest::drawUntil(const std::function<bool(const host::Image&)>& done,
                                    std::chrono::seconds bound) {
    // At least one frame is drawn, even with a bound of zero. The deadline is tested only between
    // frames, so the last sleep and draw can run past it, and the caller still has to check
    // whether the returned frame satisfies done.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    host::Image frame = draw();
    while (!done(frame) && std::chrono::steady_clock::now() < deadline) {
        // The plugin analyses at most 30 frames a second of its own clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
        frame = draw();
    }
    return frame;
}

float AnalysisTest::tileSize() const {
    return tileSizeFor(tileSizeParameter_, width_, height_);
}

} // namespace analysis
