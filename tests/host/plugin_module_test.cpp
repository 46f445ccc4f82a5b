// Covers: host/plugin_module.cpp, host/plugin_instance.cpp, host/dynamic_library.cpp,
//   host/log_capture.cpp (against tests/host/stub_module.cpp).
// The harness against a stand-in module that echoes what it receives.
#include "host/gl_helpers.h"
#include "host/log_capture.h"
#include "host/parameter_catalog.h"
#include "host/plugin_instance.h"
#include "host/plugin_module.h"
#include "png_test_files.h"
#include "shared_context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace host {
namespace {

TEST(PluginModule, MissingFileFailsNamingIt) {
    std::string error;
    EXPECT_EQ(PluginModule::load("/no/such/QuilloMosaic.so", error), nullptr);
    // The message has to carry the path that was asked for, so a wrong path can be told from a
    // broken library.
    EXPECT_NE(error.find("/no/such/QuilloMosaic.so"), std::string::npos) << error;
}

TEST(PluginModule, FileThatIsNoLibraryFails) {
    const std::string dir = testing::makeTempDir("module");
    const std::string path = dir + "/fake.so";
    // The stream is a temporary that is destroyed at the end of this statement, so the text is
    // flushed and the file closed before load opens it.
    std::ofstream(path) << "not a library";
    std::string error;
    EXPECT_EQ(PluginModule::load(path, error), nullptr);
    EXPECT_FALSE(error.empty());
    testing::removeTempDir(dir);
}

struct InstanceHandleCase {
    std::uintptr_t bits;
    bool failed;
};

// Both 0 and 0xFFFFFFFF must count as a failed instance. The second is a 32-bit all-ones value: in
// a 64-bit handle its upper half is zero, so a test against an all-ones pointer would miss it. The
// value 0x1000 stands for an ordinary handle and must pass.
TEST(IsFailedInstance, KnowsTheFailureValueOfCode18) {
    for (const auto& [bits, failed] :
         {InstanceHandleCase{0, true}, InstanceHandleCase{0xFFFFFFFFu, true},
          InstanceHandleCase{0x1000, false}}) {
        EXPECT_EQ(isFailedInstance(reinterpret_cast<ffgl::FFInstanceID>(bits)), failed) << bits;
    }
}

class StubModuleTest : public ::testing::Test {
protected:
    // A fatal assertion here skips the test body, but GoogleTest still runs TearDown, so module_
    // can be null there.
    void SetUp() override {
        ASSERT_GL_CONTEXT();
        std::string error;
        module_ = PluginModule::load(QUILLO_STUB_MODULE_PATH, error);
        ASSERT_NE(module_, nullptr) << error;
        ASSERT_TRUE(module_->hasLogCallback());
        module_->setLogCallback(LogCapture::callback());
        // The sink is shared by all tests in the process. Draining it here drops lines left from
        // loading or from an earlier test, so each test can compare the complete list it caused.
        LogCapture::take();
    }
    void TearDown() override {
        if (module_) {
            // The callback is detached while the module is still loaded; module_ itself is
            // destroyed only later, together with the fixture.
            module_->setLogCallback(nullptr);
        }
        LogCapture::take();
    }
    std::unique_ptr<PluginModule> module_;
};

TEST_F(StubModuleTest, CatalogListsNamesTypesAndElements) {
    const ParameterCatalog catalog = ParameterCatalog::read(*module_);
    ASSERT_EQ(catalog.parameters().size(), 3u);
    EXPECT_STREQ(catalog.parameters()[0].desc.name, "Level");
    EXPECT_EQ(catalog.parameters()[1].type, ffgl::kParamBoolean);
    EXPECT_EQ(catalog.parameters()[1].desc.kind, fx::ParamKind::Boolean);
    const fx::ParamDesc& color = catalog.parameters()[2].desc;
    // Copying both sides into vectors of std::string compares the options by text and order.
    EXPECT_EQ(std::vector<std::string>(color.options.begin(), color.options.end()),
              (std::vector<std::string>{"Red", "Blue", "Black"}));
    std::string error;
    const auto setting = catalog.resolve("Color", "Black", error);
    ASSERT_TRUE(setting) << error;
    // Color is the third parameter and Black its third option, so both the index and the value are
    // 2.
    EXPECT_EQ(*setting, (ParameterSetting{2, 2.0f}));
}

TEST_F(StubModuleTest, InstantiationFailureIsReported) {
    std::string error;
    EXPECT_EQ(Instance::create(*module_, 0, 16, error), nullptr);
    EXPECT_NE(error.find("18"), std::string::npos) << error;
}

TEST_F(StubModuleTest, ParametersTravelAsFloatBits) {
    std::string error;
    auto instance = Instance::create(*module_, 16, 16, error);
    ASSERT_NE(instance, nullptr) << error;
    // 0.625 is 5/8 and exact in binary, so it survives the trip unchanged and is logged in full.
    // At two decimals it is an exact tie, and the expected display is the one with the even last
    // digit, 0.62.
    EXPECT_EQ(instance->setParameter(0, 0.625f), ffgl::kSuccess);
    EXPECT_FLOAT_EQ(instance->parameter(0), 0.625f);
    EXPECT_EQ(instance->parameterDisplay(0), "0.62");
    // The stub has parameters 0 to 2, so index 3 is the first invalid one. The log checked below
    // holds a single set line, which shows that the refused call left none.
    EXPECT_EQ(instance->setParameter(3, 1.0f), ffgl::kFail);
    EXPECT_EQ(LogCapture::take(), (std::vector<std::string>{"set 0 0.625"}));
}

TEST_F(StubModuleTest, BeatResizeAndReleaseReachTheInstanceOnce) {
    std::string error;
    auto instance = Instance::create(*module_, 16, 16, error);
    ASSERT_NE(instance, nullptr) << error;
    EXPECT_EQ(instance->setBeat(128.0f, 0.25f), ffgl::kSuccess);
    EXPECT_EQ(instance->resize(32, 8), ffgl::kSuccess);
    EXPECT_EQ(instance->release(), ffgl::kSuccess);
    // A second release fails, and reset then destroys the released instance. The log holds one
    // release line, so neither of them released it in the module again.
    EXPECT_EQ(instance->release(), ffgl::kFail);
    instance.reset();
    EXPECT_EQ(LogCapture::take(),
              (std::vector<std::string>{"beat 128.00 0.2500", "resize 32x8", "release"}));
}

TEST_F(StubModuleTest, ProcessDrawsIntoTheHostFramebuffer) {
    std::string error;
    auto instance = Instance::create(*module_, 4, 4, error);
    ASSERT_NE(instance, nullptr) << error;
    instance->setParameter(0, 1.0f);
    instance->setParameter(2, 1.0f);
    // The picture is 4x4 opaque white, 64 bytes, in a texture of 8x8. It covers only half of each
    // side, so the record has to carry both sizes.
    const HostTexture input(std::vector<std::uint8_t>(4 * 4 * 4, 255),
                            {.width = 4, .height = 4, .hardwareWidth = 8, .hardwareHeight = 8});
    const HostFramebuffer target({.width = 4, .height = 4});
    // Drops the lines logged by the two setParameter calls, so that the final check sees only what
    // process writes.
    LogCapture::take();

    ASSERT_EQ(instance->process(input.record(), target.name()), ffgl::kSuccess);
    // An empty texture list must be refused without a log line: the check at the end expects
    // exactly one process line, from the successful call above.
    EXPECT_EQ(instance->process(std::vector<ffgl::FFGLTextureStruct>{}, target.name()),
              ffgl::kFail);

    const std::vector<std::uint8_t> pixels = target.read();
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    // Half of 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of one.
    EXPECT_NEAR(pixels[2], 128, 1);
    EXPECT_EQ(pixels[3], 255);
    // The logged framebuffer name shows that the host's own target reached the module.
    const std::string expected = "process 4x4 fbo " + std::to_string(target.name());
    EXPECT_EQ(LogCapture::take(), (std::vector<std::string>{expected}));
}

TEST(LogCapture, TakeEmptiesTheSink) {
    LogCapture::take();
    LogCapture::callback()("one");
    // A null message is recorded as an empty string, so it still counts as one entry.
    LogCapture::callback()(nullptr);
    EXPECT_EQ(LogCapture::take(), (std::vector<std::string>{"one", ""}));
    EXPECT_TRUE(LogCapture::take().empty());
}

} // namespace
} // namespace host
