// The picture is the same whatever state a host leaves in its context: each
// case leaves its state before the instance is made and before every frame,
// and the frames are compared with those drawn in a clean context.
#include "analysis_fixture.h"
#include "host/gl_state.h"
#include "host_leftovers.h"
#include "wall_pixels.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace analysis {
namespace {

constexpr Region kFace{"face", 190, 60, 260, 140};
// Frames drawn after the performer first shows, for the mask to settle: an
// uncertain mask value moves at least 35 % of the way with each result.
constexpr int kSettleFrames = 20;
// Mask edges may move by this many pixels between runs.
constexpr int kEdgeBand = 4;

class HostLeftovers : public AnalysisTest {
protected:
    // An instance over the bundled photo made with the leftovers in place,
    // every tile showing the performer.
    void openWith(const Leftover& leftover, const std::string& person) {
        input_.emplace(picture(), leftover.input);
        target_.emplace(picture().width, picture().height, leftover.target);
        ASSERT_TRUE(target_->complete());
        leave(leftover);
        open(picture());
        cleanUp();
        showEveryTile(person);
        if (person == "Whole Frame") {
            // Half the input shows through, so every sample of it counts.
            set("Mix", "0.5");
        }
    }

    // One frame through code 17 with the leftovers in place. The host gets
    // back the state it left (but what FFGL has the plugin reset) and no
    // pending GL error.
    host::Image drawWith(const Leftover& leftover) {
        target_->clear();
        leave(leftover);
        const KeptState kept = KeptState::capture();
        const auto& r = input_->record;
        EXPECT_EQ(process({r.width, r.height, r.hardwareWidth, r.hardwareHeight, r.name},
                          target_->name()),
                  ffgl::kSuccess);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const KeptState after = KeptState::capture();
        EXPECT_EQ(after, kept) << "got:\n" << after.describe() << "left:\n" << kept.describe();
        const host::GlStateSnapshot state = host::GlStateSnapshot::capture();
        const host::GlStateSnapshot expected = host::GlStateSnapshot::hostDefaults(target_->name());
        EXPECT_EQ(state, expected) << "got:\n"
                                   << state.describe() << "expected:\n"
                                   << expected.describe();
        return target_->read();
    }

    // Frames until the performer shows in two tones, then until the mask
    // has settled.
    host::Image settledWith(const Leftover& leftover) {
        host::Image frame = drawWith(leftover);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!showsFace(frame) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
            frame = drawWith(leftover);
        }
        EXPECT_TRUE(showsFace(frame)) << "no performer within 20 s";
        for (int i = 0; i < kSettleFrames; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
            frame = drawWith(leftover);
        }
        return frame;
    }

    bool showsFace(const host::Image& frame) const {
        return countRegion(frame, kFace, tileSize(), kBlueTile).tone > 0;
    }

    static const host::Image& picture() {
        static const host::Image photo = astronaut();
        return photo;
    }

    void SetUp() override {
        AnalysisTest::SetUp();
        if (!HasFatalFailure()) {
            objects_.emplace();
        }
    }

    void TearDown() override {
        if (objects_) {
            cleanUp();
        }
        AnalysisTest::TearDown();
        target_.reset();
        input_.reset();
        objects_.reset();
    }

private:
    void leave(const Leftover& leftover) const {
        if (leftover.leave != nullptr) {
            leftover.leave(*objects_);
        }
    }

    std::optional<HostObjects> objects_;
    std::optional<InputTexture> input_;
    std::optional<TargetFramebuffer> target_;
};

struct Difference {
    int count = 0;
    std::string first;
};

// Pixels that differ in any channel.
Difference differences(const host::Image& a, const host::Image& b) {
    Difference d;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::uint8_t* p = a.pixel(x, y);
            const std::uint8_t* q = b.pixel(x, y);
            if (std::equal(p, p + 4, q)) {
                continue;
            }
            if (d.count++ == 0) {
                std::ostringstream where;
                where << "(" << x << ", " << y << ") got " << int{p[0]} << " " << int{p[1]} << " "
                      << int{p[2]} << " " << int{p[3]} << ", clean " << int{q[0]} << " "
                      << int{q[1]} << " " << int{q[2]} << " " << int{q[3]};
                d.first = where.str();
            }
        }
    }
    return d;
}

// Pixels outside the band that show the performer in one frame and not in
// the other. Where the network is unsure, faint mask values tint the tile
// colour a little differently from run to run: that is not counted.
Difference toneDifferences(const host::Image& frame, const host::Image& clean,
                           const std::vector<bool>& band) {
    Difference d;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const WallPixel got = classify(frame.pixel(x, y), kBlueTile);
            const WallPixel want = classify(clean.pixel(x, y), kBlueTile);
            if (isTone(got) == isTone(want) ||
                band[static_cast<std::size_t>(y) * frame.width + x]) {
                continue;
            }
            if (d.count++ == 0) {
                std::ostringstream where;
                where << "(" << x << ", " << y << "): " << nameOf(got) << ", clean "
                      << nameOf(want);
                d.first = where.str();
            }
        }
    }
    return d;
}

// Pixels within kEdgeBand of a change between tone and tile in a frame.
std::vector<bool> maskEdgeBand(const host::Image& frame) {
    const int w = frame.width;
    const int h = frame.height;
    std::vector<bool> tone(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            tone[static_cast<std::size_t>(y) * w + x] =
                isTone(classify(frame.pixel(x, y), kBlueTile));
        }
    }
    std::vector<bool> band(tone.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool here = tone[static_cast<std::size_t>(y) * w + x];
            const bool edge =
                (x + 1 < w && tone[static_cast<std::size_t>(y) * w + x + 1] != here) ||
                (y + 1 < h && tone[static_cast<std::size_t>(y + 1) * w + x] != here);
            if (!edge) {
                continue;
            }
            for (int v = std::max(0, y - kEdgeBand); v <= std::min(h - 1, y + kEdgeBand); ++v) {
                for (int u = std::max(0, x - kEdgeBand); u <= std::min(w - 1, x + kEdgeBand); ++u) {
                    band[static_cast<std::size_t>(v) * w + u] = true;
                }
            }
        }
    }
    return band;
}

const Leftover& cleanCase() {
    return hostLeftovers().front();
}

class HostLeftoverTest : public HostLeftovers, public ::testing::WithParamInterface<Leftover> {};

TEST_P(HostLeftoverTest, WholeFrameIsTheCleanFrameExactly) {
    static std::optional<host::Image> clean;
    if (!clean) {
        openWith(cleanCase(), "Whole Frame");
        clean = drawWith(cleanCase());
    }
    openWith(GetParam(), "Whole Frame");
    for (int frame = 0; frame < 2; ++frame) {
        const Difference d = differences(drawWith(GetParam()), *clean);
        EXPECT_EQ(d.count, 0) << "frame " << frame << ", first at " << d.first;
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostLeftoverTest, ::testing::ValuesIn(hostLeftovers()),
                         [](const ::testing::TestParamInfo<Leftover>& leftover) {
                             return std::string(leftover.param.name);
                         });

// The person mask depends on the analysis image, which a float input
// filters at another precision: pixels may go in or out of the performer
// only near the mask's edge. One test for the whole table, so that the
// clean run is made once.
TEST_F(HostLeftovers, AiPersonFindsThePerformerAndMatchesTheCleanMask) {
    openWith(cleanCase(), "AI Person");
    const host::Image clean = settledWith(cleanCase());
    ASSERT_TRUE(showsFace(clean));
    const std::vector<bool> band = maskEdgeBand(clean);
    for (const Leftover& leftover : hostLeftovers()) {
        SCOPED_TRACE(leftover.name);
        openWith(leftover, "AI Person");
        const host::Image frame = settledWith(leftover);
        const Difference d = toneDifferences(frame, clean, band);
        EXPECT_EQ(d.count, 0) << "pixels in or out of the performer unlike the clean frame, "
                                 "away from the mask's edge; first at "
                              << d.first;
    }
}

} // namespace
} // namespace analysis
