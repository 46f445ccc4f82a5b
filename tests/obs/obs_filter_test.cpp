// Covers: obs/look_filter.cpp, obs/look_filter_info.cpp, obs/renderer_bindings.cpp,
//   obs/module.cpp (the module inside the real libobs).
// The filter as OBS Studio runs it: loaded with obs_open_module, put on OBS's
// own image source showing the bundled photo, the program output read back.
#include "obs_session.h"
#include "wall_pixels.h"

#include "host/image_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace obstest {
namespace {

constexpr std::uint32_t kWidth = 512;
constexpr std::uint32_t kHeight = 512;

using analysis::Region;
constexpr Region kFace{"face", 190, 60, 260, 140};
constexpr Region kSuit{"suit", 80, 300, 200, 460};
constexpr Region kFlag{"flag", 0, 0, 100, 150};
constexpr Region kBackdrop{"backdrop", 320, 0, 510, 200};

std::string photo() {
    return std::string(QUILLO_SAMPLES_DIR) + "/astronaut.png";
}

class ObsFilterTest : public testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        obs_ = ObsSession::start(kWidth, kHeight, reason);
        ASSERT_NE(obs_, nullptr) << reason;
    }

    // The default "Tile Size" (130 px on a 1080-line frame) on this output.
    static float tileSize() { return analysis::tileSizeFor(0.45f, kWidth, kHeight); }

    static analysis::RegionCount count(const host::Image& frame, const Region& region) {
        return analysis::countRegion(frame, region, tileSize(), analysis::kBlueTile);
    }

    static void save(const host::Image& frame, const char* name) {
        if (const char* dir = std::getenv("QUILLO_OBS_TEST_OUT")) {
            std::string error;
            host::savePng(std::string(dir) + "/" + name + ".png", frame, error);
        }
    }

    std::unique_ptr<ObsSession> obs_;
};

TEST_F(ObsFilterTest, ThePerformerComesOutInTwoTonesOnTheImageSource) {
    obs_source_t* image = obs_->addImage("photo", photo());
    obs_data_t* settings = everyTileSettings();
    obs_source_t* filter = obs_->addFilter(image, "look", settings);
    obs_data_release(settings);
    ASSERT_NE(filter, nullptr);
    const host::Image frame = obs_->frameWhen(
        [](const host::Image& drawn) { return !drawn.empty() && count(drawn, kFace).tone > 0; },
        std::chrono::seconds(30));
    save(frame, "two-tones");
    ASSERT_FALSE(frame.empty()) << "no program frame";
    for (const Region& person : {kFace, kSuit}) {
        const analysis::RegionCount c = count(frame, person);
        EXPECT_GT(c.tone, 0) << person.what;
        EXPECT_EQ(c.tone, c.tile + c.tone + c.transparent + c.other)
            << person.what << ": " << analysis::describe(c);
    }
    for (const Region& background : {kFlag, kBackdrop}) {
        const analysis::RegionCount c = count(frame, background);
        EXPECT_GT(c.tile, 0) << background.what;
        EXPECT_EQ(c.tile, c.tile + c.tone + c.transparent + c.other)
            << background.what << ": " << analysis::describe(c);
    }
    obs_source_release(filter);
    obs_source_release(image);
}

} // namespace
} // namespace obstest
