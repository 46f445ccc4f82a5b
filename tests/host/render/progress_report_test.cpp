// Covers: host/render/file_run/progress_report.cpp.
#include "host/render/file_run/progress_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>

namespace host {
namespace {

// Checks the text that reports a render's progress and when it reaches the stream. The table
// drives the static describe() with plain numbers; the later tests run whole reports into a string
// stream and count line ends and carriage returns. A report is fed by update() and closed by
// finish(), or by abandon() when the run stops early.
struct DescribeCase {
    long long done;
    long long total;
    double elapsed;
    bool bar;
    const char* expected;
};

void PrintTo(const DescribeCase& c, std::ostream* os) {
    *os << c.done << " of " << c.total << " after " << c.elapsed << " s"
        << (c.bar ? ", with the bar" : "");
}

class DescribeTest : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeTest, Text) {
    const DescribeCase& c = GetParam();
    EXPECT_EQ(ProgressReport::describe(c.done, c.total, c.elapsed, c.bar), c.expected);
}

// 60 frames in 2 s are 30 fps, so the 60 left take 2.0 s, and half of the 30 cells are filled.
// With no time elapsed, rate and time left are dropped. 130 of 120 fills the bar and leaves 0.0 s.
// A total of 0 means unknown: no bar is drawn even when asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescribeTest,
    ::testing::Values(
        DescribeCase{60, 120, 2.0, false, "60/120 frames  30.0 fps  2.0 s left"},
        DescribeCase{60, 120, 2.0, true,
                     "[###############...............] 60/120 frames  30.0 fps  2.0 s left"},
        DescribeCase{0, 120, 0.0, true, "[..............................] 0/120 frames"},
        DescribeCase{130, 120, 1.0, true,
                     "[##############################] 130/120 frames  130.0 fps  0.0 s left"},
        DescribeCase{250, 0, 10.0, true, "250 frames  25.0 fps"}));

// A tenth of 20 is 2 frames, which makes 10 lines. The last update() and finish() may give only
// one line between them, or the count would be 11.
TEST(ProgressReport, PlainLinesAtEachTenth) {
    std::ostringstream out;
    ProgressReport progress(out, false, 20);
    for (int done = 1; done <= 20; ++done) {
        progress.update(done, done * 0.1);
    }
    progress.finish(20, 2.0);
    const std::string text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("20/20 frames"), std::string::npos) << text;
}

// Lines fall at 100 and 200; the 50 frames after them print nothing, as finish() is not called.
TEST(ProgressReport, UnknownTotalEveryHundredFrames) {
    std::ostringstream out;
    ProgressReport progress(out, false, 0);
    for (int done = 1; done <= 250; ++done) {
        progress.update(done, done * 0.01);
    }
    const std::string text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_NE(text.find("200 frames"), std::string::npos) << text;
}

// Four updates and finish() make five carriage returns, while the only newline has to be the very
// last character.
TEST(ProgressReport, TerminalBarRedrawsInPlaceAndEndsTheLine) {
    std::ostringstream out;
    ProgressReport progress(out, true, 4);
    for (int done = 1; done <= 4; ++done) {
        progress.update(done, done * 1.0);
    }
    progress.finish(4, 4.0);
    const std::string text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 5);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(text.back(), '\n');
}

// A run stopped midway (Ctrl-C, a failure) has its line start fresh, not on
// the end of the bar; a finished bar or plain lines need no extra one.
TEST(ProgressReport, AStoppedRunEndsTheBarsLineOnce) {
    std::ostringstream bar;
    ProgressReport stopped(bar, true, 4);
    stopped.update(2, 1.0);
    stopped.abandon();
    stopped.abandon();
    const std::string text = bar.str();
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);

    std::ostringstream finished;
    ProgressReport done(finished, true, 4);
    done.update(4, 1.0);
    done.finish(4, 1.0);
    done.abandon();
    const std::string finishedText = finished.str();
    EXPECT_EQ(std::count(finishedText.begin(), finishedText.end(), '\n'), 1);

    std::ostringstream plain;
    ProgressReport lines(plain, false, 4);
    lines.update(1, 1.0);
    const std::string before = plain.str();
    lines.abandon();
    EXPECT_EQ(plain.str(), before);
}

} // namespace
} // namespace host
