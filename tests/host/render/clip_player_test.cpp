// Covers: host/render/input/clip_player.cpp.
#include "host/render/input/clip_player.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace host {
namespace {

// Frames at a steady rate; each image is 1x1 with its index in red.
class SteadySource : public FrameSource {
public:
    // With failAtEnd the read after the last frame reports an error instead of a normal end.
    SteadySource(int frames, double fps, bool failAtEnd = false)
        : frames_(frames), fps_(fps), failAtEnd_(failAtEnd) {}

    ReadStatus next(SourceFrame& frame, std::string& error) override {
        // given_ stops advancing here, so every further read repeats the same End or Failed.
        if (given_ == frames_) {
            if (failAtEnd_) {
                error = "broken";
                return ReadStatus::Failed;
            }
            return ReadStatus::End;
        }
        frame.image = Image(1, 1);
        // The index is kept in one byte, so frames can be told apart only in clips of up to 256
        // frames.
        frame.image.rgba[0] = static_cast<std::uint8_t>(given_);
        // Computed from the index and not by adding up durations, so rounding errors do not build
        // up over the clip.
        frame.start = given_ / fps_;
        frame.duration = 1.0 / fps_;
        ++given_;
        return ReadStatus::Frame;
    }

private:
    int frames_;
    double fps_;
    bool failAtEnd_;
    int given_ = 0;
};

// Lists the input frame shown at each output frame. The limit of 1000 stops a source that never
// ends. End and Failed both break the loop, so a failure shows up only as a shorter list.
std::vector<int> shownFrames(FrameSource& source, double fps) {
    ClipPlayer player(source, fps);
    std::vector<int> shown;
    std::string error;
    for (long long frame = 0; frame < 1000; ++frame) {
        const Image* image = nullptr;
        if (player.frameAt(frame, image, error) != ReadStatus::Frame) {
            break;
        }
        // The pixel is copied out before the next frameAt call, so nothing here depends on how
        // long the image pointer stays valid.
        shown.push_back(image->rgba[0]);
    }
    return shown;
}

// In the case of 6 frames from 30 to 25 fps, output frame n falls at input position 1.2 * n: 0,
// 1.2, 2.4, 3.6, 4.8. The expected frames are 0, 1, 2, 4, 5, so the nearest frame is shown and
// frame 3 is dropped; rounding down would show 3 instead.
struct RateCase {
    const char* label;
    int inputFrames;
    double inputFps;
    double outputFps;
    std::vector<int> expected;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.label;
}

class ClipPlayerTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(ClipPlayerTest, ShowsEachInputFrameForItsTime) {
    SteadySource source(GetParam().inputFrames, GetParam().inputFps);
    EXPECT_EQ(shownFrames(source, GetParam().outputFps), GetParam().expected);
    // The count predicted from the duration must equal the number of frames actually shown: 6 / 30
    // = 0.2 s at 25 fps makes 5. In the NTSC case rounding errors must not turn 4 into 3 or 5.
    EXPECT_EQ(outputFrameCount(GetParam().inputFrames / GetParam().inputFps, GetParam().outputFps),
              static_cast<long long>(GetParam().expected.size()));
}

// The last argument names each test after its label. GoogleTest needs these names to be unique and
// made of letters and digits, so a new label must be too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipPlayerTest,
    ::testing::Values(RateCase{"SameRate", 5, 10, 10, {0, 1, 2, 3, 4}},
                      RateCase{"NtscSameRate", 4, 30000.0 / 1001, 30000.0 / 1001, {0, 1, 2, 3}},
                      RateCase{"Double", 3, 10, 20, {0, 0, 1, 1, 2, 2}},
                      RateCase{"Half", 6, 10, 5, {0, 2, 4}},
                      RateCase{"ThirtyToTwentyFive", 6, 30, 25, {0, 1, 2, 4, 5}},
                      RateCase{"OneFrame", 1, 10, 10, {0}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

// The source gives one frame with an endless duration and then End. The player must go on showing
// that frame, so the list runs to the limit of 1000 set in shownFrames.
TEST(ClipPlayer, AStillLastsForEver) {
    class Still : public FrameSource {
        ReadStatus next(SourceFrame& frame, std::string&) override {
            if (given_) {
                return ReadStatus::End;
            }
            given_ = true;
            frame.image = Image(1, 1);
            frame.duration = kForever;
            return ReadStatus::Frame;
        }
        bool given_ = false;
    } still;
    EXPECT_EQ(shownFrames(still, 30).size(), 1000u);
}

TEST(ClipPlayer, ReportsAFailingSource) {
    // The source delivers frames 0 and 1 and fails on its third read. Frame 1 was read in full but
    // is still not shown, because the failure behind it takes precedence.
    SteadySource source(2, 10, true);
    ClipPlayer player(source, 10);
    std::string error;
    const Image* image = nullptr;
    EXPECT_EQ(player.frameAt(0, image, error), ReadStatus::Frame);
    // The lookahead for frame 1 meets the failure.
    EXPECT_EQ(player.frameAt(1, image, error), ReadStatus::Failed);
    EXPECT_EQ(error, "broken");
}

TEST(ClipPlayer, EmptySourceIsAFailure) {
    SteadySource source(0, 10);
    ClipPlayer player(source, 10);
    std::string error;
    const Image* image = nullptr;
    // An end before the first frame must become a failure, as there is no image to show. The
    // source sets no error text in this case, so the message has to come from the player.
    EXPECT_EQ(player.frameAt(0, image, error), ReadStatus::Failed);
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace host
