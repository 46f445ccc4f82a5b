// Covers: host/plugin_module.cpp, host/plugin_instance.cpp, host/parameter_catalog.cpp,
//   host/parameter_display.cpp (against the real module).
// The harness against the plugin module itself: it must see the plugin's
// list as hosts do and complete one frame; the look is tested elsewhere.
#include "host/gl_helpers.h"
#include "host/gl_state_snapshot.h"
#include "host/log_capture.h"
#include "host/parameter_catalog.h"
#include "host/parameter_display.h"
#include "host/plugin_instance.h"
#include "host/plugin_module.h"
#include "shared_context.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

namespace host {
namespace {

// Loads the real plugin afresh for each test and routes its log into the shared LogCapture sink,
// so a failing frame can print what the plugin reported.
class RealModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GL_CONTEXT();
        std::string error;
        module_ = PluginModule::load(QUILLO_MODULE_PATH, error);
        ASSERT_NE(module_, nullptr) << error;
        module_->setLogCallback(LogCapture::callback());
    }
    void TearDown() override {
        if (module_) {
            // Deinitialising comes while the module is loaded and its log callback still set, and
            // the sink is drained afterwards, so lines logged on the way out do not reach the next
            // test. The null check covers a SetUp that stopped before loading.
            module_->callValue(ffgl::kDeinitialise, 0);
        }
        LogCapture::take();
    }
    std::unique_ptr<PluginModule> module_;
};

// Pins the plugin's parameter order as well as the parsing: moving a parameter changes the
// expected index. Option text resolves to a number (Blue to 1, Whole Frame to 3), "on" resolves to
// 1, and a plain number such as 0.3 is taken as it is.
TEST_F(RealModuleTest, HostNamesResolveToIndexAndValue) {
    const ParameterCatalog catalog = ParameterCatalog::read(*module_);
    struct Case {
        const char* name;
        const char* value;
        ParameterSetting expected;
    };
    for (const Case& c :
         {Case{"Tile Color", "Blue", {7, 1.0f}}, Case{"Beat Flip", "on", {4, 1.0f}},
          Case{"Tile Size", "0.3", {0, 0.3f}}, Case{"Person", "Whole Frame", {11, 3.0f}}}) {
        std::string error;
        const auto setting = catalog.resolve(c.name, c.value, error);
        ASSERT_TRUE(setting) << c.name << ": " << error;
        EXPECT_EQ(*setting, c.expected) << c.name;
    }
}

// Each slider's units come from what an instance displays (code 7), and
// the values it had are back afterwards.
TEST_F(RealModuleTest, DisplayScalesAreReadFromTheInstance) {
    ParameterCatalog catalog = ParameterCatalog::read(*module_);
    std::string error;
    auto instance = Instance::create(*module_, 64, 36, error);
    ASSERT_NE(instance, nullptr) << error;
    // Runs parallel to catalog.parameters(): entry i belongs to the parameter at position i, whose
    // host index is read from info.index and not assumed to equal i.
    std::vector<float> before;
    for (const ParameterInfo& info : catalog.parameters()) {
        before.push_back(instance->parameter(info.index));
    }
    // Fills the display field of the catalog entries in place, which is why the catalog is not
    // const here.
    readDisplayScales(*instance, catalog);
    struct Case {
        const char* name;
        std::optional<DisplayScale> scale;
    };
    // Each scale holds the numbers at both ends, the unit, and the texts shown there. The texts
    // keep their decimals, so "0.0" and "8.0" differ from "0" and "8" although the numbers are
    // equal. Parameters that are no sliders must have no scale at all.
    for (const Case& c : {Case{"Tile Size", DisplayScale{40, 240, "px", "40", "240"}},
                          Case{"Show", DisplayScale{0, 100, "%", "0", "100"}},
                          Case{"Flip Speed", DisplayScale{0, 8, "/s", "0.0", "8.0"}},
                          Case{"Threshold", DisplayScale{0, 100, "", "0", "100"}},
                          Case{"Grid Lines", DisplayScale{0, 8, "px", "0.0", "8.0"}},
                          Case{"Edge Soft", DisplayScale{0, 100, "%", "0", "100"}},
                          Case{"Beat Flip", std::nullopt}, Case{"Tile Color", std::nullopt}}) {
        const ParameterInfo* info = catalog.find(c.name);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->display, c.scale) << c.name;
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Compared exactly, not within a tolerance: a value restored from its rounded display text
        // would fail here.
        EXPECT_EQ(instance->parameter(catalog.parameters()[i].index), before[i])
            << catalog.parameters()[i].desc.name;
    }
    // With the scale of 40 to 240 px read above, 130 px is (130 - 40) / (240 - 40) = 90 / 200 =
    // 0.45 of the slider.
    const auto setting = catalog.resolve("Tile Size", "130 px", error);
    ASSERT_TRUE(setting) << error;
    EXPECT_FLOAT_EQ(setting->value, 0.45f);
    EXPECT_EQ(instance->release(), ffgl::kSuccess);
}

TEST_F(RealModuleTest, OneFrameSucceedsAndHandsTheHostStateBack) {
    std::string error;
    auto instance = Instance::create(*module_, 64, 36, error);
    ASSERT_NE(instance, nullptr) << error;
    // The 36 picture rows lie in a texture 64 rows high, so width and height have different ratios
    // of picture to texture.
    const HostTexture input(std::vector<std::uint8_t>(64 * 36 * 4, 200),
                            {.width = 64, .height = 36, .hardwareWidth = 64, .hardwareHeight = 64});
    const HostFramebuffer target({.width = 64, .height = 36});
    ASSERT_TRUE(target.complete());
    instance->setBeat(120.0f, 0.5f);
    ASSERT_EQ(instance->process(input.record(), target.name()), ffgl::kSuccess)
        << ::testing::PrintToString(LogCapture::take());
    const GlStateSnapshot expected = GlStateSnapshot::hostDefaults(target.name());
    // Captured before the release and the unbinding below, since either could change the state
    // under comparison. The expected state names the target, so process must leave the host's
    // framebuffer bound.
    const GlStateSnapshot actual = GlStateSnapshot::capture();
    EXPECT_EQ(actual, expected) << "expected:\n"
                                << expected.describe() << "actual:\n"
                                << actual.describe();
    EXPECT_EQ(instance->release(), ffgl::kSuccess);
    // The target is still bound after a successful frame. Binding 0 gives the shared context back
    // to later tests without it.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace
} // namespace host
