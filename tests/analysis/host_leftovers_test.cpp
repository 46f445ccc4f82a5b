// Covers: fx/gl/frame_state_guard.cpp, fx/gl/pass_state.cpp, fx/gl/pixel_transfer.cpp,
//   fx/gl/sampler.cpp, fx/subject/subject_gpu.cpp, through plugMain (the host's leftovers).
// The picture is the same whatever state a host leaves in its context: each
// case leaves its state before the instance is made and before every frame,
// and the frames are compared with those drawn in a clean context.
#include "analysis_fixture.h"
#include "host/gl_state_snapshot.h"
#include "host_leftovers.h"
#include "wall_pixels.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>
#include <tuple>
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
    // every tile showing the performer. Making it gives the host back its
    // state and leaves no GL error.
    void openWith(const Leftover& leftover, fx::PersonMode person) {
        const int width = leftover.width > 0 ? leftover.width : picture().width;
        const int height = leftover.height > 0 ? leftover.height : picture().height;
        input_.emplace(picture(), leftover.input);
        target_.emplace(width, height, leftover.target);
        ASSERT_TRUE(target_->complete());
        ASSERT_NO_FATAL_FAILURE(prepare(picture(), width, height));
        leave(leftover);
        const KeptState kept = KeptState::capture(target_->name());
        ASSERT_NO_FATAL_FAILURE(instantiate());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "after making the instance";
        const KeptState after = KeptState::capture(target_->name());
        EXPECT_EQ(after, kept) << "making the instance changed the host's state; got:\n"
                               << after.describe() << "left:\n"
                               << kept.describe();
        cleanUp();
        showEveryTile(person);
        if (person == fx::PersonMode::WholeFrame) {
            // Half the input shows through, so every sample of it counts.
            set("Mix", leftover.wholeFrameMix);
        }
    }

    // One frame through code 17 with the leftovers in place. The host gets
    // back the state it left (but what FFGL has the plugin reset) and no
    // pending GL error.
    host::Image drawWith(const Leftover& leftover) {
        target_->clear();
        leave(leftover);
        const KeptState kept = KeptState::capture(target_->name());
        const auto& r = input_->record;
        EXPECT_EQ(process({r.width, r.height, r.hardwareWidth, r.hardwareHeight, r.name},
                          target_->name()),
                  ffgl::kSuccess);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const KeptState after = KeptState::capture(target_->name());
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

    // The face region follows the output size.
    bool showsFace(const host::Image& frame) const {
        const double sx = static_cast<double>(frame.width) / picture().width;
        const double sy = static_cast<double>(frame.height) / picture().height;
        const Region face{kFace.what, static_cast<int>(kFace.x0 * sx),
                          static_cast<int>(kFace.y0 * sy), static_cast<int>(kFace.x1 * sx),
                          static_cast<int>(kFace.y1 * sy)};
        return countRegion(frame, face, tileSize(), kBlueTile).tone > 0;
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

    const InputTexture::Record& inputRecord() const { return input_->record; }
    std::uint32_t targetName() const { return target_->name(); }
    void clearTarget() const { target_->clear(); }
    host::Image readTarget() const { return target_->read(); }

private:
    void leave(const Leftover& leftover) const {
        if (leftover.leave != nullptr) {
            leftover.leave(*objects_, target_->name());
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

// Pixels that differ in any channel by more than tolerance.
Difference differences(const host::Image& a, const host::Image& b, int tolerance = 0) {
    Difference d;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::uint8_t* p = a.pixel(x, y);
            const std::uint8_t* q = b.pixel(x, y);
            if (std::equal(p, p + 4, q, [&](std::uint8_t u, std::uint8_t v) {
                    return std::abs(int{u} - int{v}) <= tolerance;
                })) {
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

// The clean case for a leftover: the same picture and output size, stored
// plainly, into a plain framebuffer, with nothing left behind.
Leftover cleanCaseFor(const Leftover& leftover) {
    Leftover clean = hostLeftovers().front();
    clean.input = pictureOf(leftover.input);
    clean.width = leftover.width;
    clean.height = leftover.height;
    clean.wholeFrameMix = leftover.wholeFrameMix;
    return clean;
}

using CleanKey = std::tuple<InputKind, int, int, std::string>;

CleanKey keyOf(const Leftover& clean) {
    return {clean.input, clean.width, clean.height, clean.wholeFrameMix};
}

class HostLeftoverTest : public HostLeftovers, public ::testing::WithParamInterface<Leftover> {};

TEST_P(HostLeftoverTest, WholeFrameIsTheCleanFrameExactly) {
    static std::map<CleanKey, host::Image> cleanFrames;
    const Leftover clean = cleanCaseFor(GetParam());
    if (cleanFrames.count(keyOf(clean)) == 0) {
        ASSERT_NO_FATAL_FAILURE(openWith(clean, fx::PersonMode::WholeFrame));
        cleanFrames[keyOf(clean)] = drawWith(clean);
    }
    ASSERT_NO_FATAL_FAILURE(openWith(GetParam(), fx::PersonMode::WholeFrame));
    for (int frame = 0; frame < 2; ++frame) {
        const Difference d =
            differences(drawWith(GetParam()), cleanFrames[keyOf(clean)], GetParam().tolerance);
        EXPECT_EQ(d.count, 0) << "frame " << frame << ", first at " << d.first;
    }
}

// The person mask depends on the analysis image, which a float input
// filters at another precision: pixels may go in or out of the performer
// only near the mask's edge.
TEST_P(HostLeftoverTest, AiPersonFindsThePerformerAndMatchesTheCleanMask) {
    struct CleanMask {
        host::Image frame;
        std::vector<bool> band;
    };
    static std::map<CleanKey, CleanMask> cleanMasks;
    if (pictureOf(GetParam().input) != InputKind::Rgba8) {
        GTEST_SKIP() << "the performer is found and compared in the opaque picture only";
    }
    const Leftover clean = cleanCaseFor(GetParam());
    if (cleanMasks.count(keyOf(clean)) == 0) {
        ASSERT_NO_FATAL_FAILURE(openWith(clean, fx::PersonMode::AIPerson));
        const host::Image frame = settledWith(clean);
        ASSERT_TRUE(showsFace(frame));
        cleanMasks[keyOf(clean)] = {frame, maskEdgeBand(frame)};
    }
    const CleanMask& reference = cleanMasks[keyOf(clean)];
    ASSERT_NO_FATAL_FAILURE(openWith(GetParam(), fx::PersonMode::AIPerson));
    const host::Image frame = settledWith(GetParam());
    const Difference d = toneDifferences(frame, reference.frame, reference.band);
    EXPECT_EQ(d.count, 0) << "pixels in or out of the performer unlike the clean frame, "
                             "away from the mask's edge; first at "
                          << d.first;
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostLeftoverTest, ::testing::ValuesIn(hostLeftovers()),
                         [](const ::testing::TestParamInfo<Leftover>& leftover) {
                             return std::string(leftover.param.name);
                         });

// States a sound host never leaves, with what the plugin does about them.
class BrokenHostStates : public HostLeftovers {
protected:
    void SetUp() override {
        HostLeftovers::SetUp();
        if (!HasFatalFailure()) {
            ASSERT_NO_FATAL_FAILURE(
                openWith(cleanCaseFor(hostLeftovers().front()), fx::PersonMode::WholeFrame));
            clean_ = drawWith(cleanCaseFor(hostLeftovers().front()));
        }
    }

    // Code 17 with whatever the test left in place, nothing reset around it.
    ffgl::FFUInt32 rawFrame() {
        const auto& r = inputRecord();
        return process({r.width, r.height, r.hardwareWidth, r.hardwareHeight, r.name},
                       targetName());
    }

    host::Image clean_;
};

// Transform feedback recording forbids any other program to draw or be made
// current: the plugin refuses the frame and touches nothing, so the host
// finds its recording, program and picture as it left them.
TEST_F(BrokenHostStates, TransformFeedbackRecordingRefusesTheFrameUntouched) {
    const char* vertex = "#version 410 core\nout float v;\n"
                         "void main() { v = 1.0; gl_Position = vec4( 0.0 ); }\n";
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(shader, 1, &vertex, nullptr);
    glCompileShader(shader);
    const GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    const char* varying = "v";
    glTransformFeedbackVaryings(program, 1, &varying, GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(program);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, 1024, nullptr, GL_STATIC_DRAW);
    glUseProgram(program);
    glBeginTransformFeedback(GL_POINTS);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    clearTarget();
    EXPECT_EQ(rawFrame(), ffgl::kFail);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, static_cast<GLint>(program));
    GLint active = 0;
    glGetIntegerv(GL_TRANSFORM_FEEDBACK_ACTIVE, &active);
    EXPECT_EQ(active, GL_TRUE);

    glEndTransformFeedback();
    glUseProgram(0);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    glDeleteShader(shader);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Once the host has stopped recording, frames draw again.
    EXPECT_EQ(differences(drawWith(hostLeftovers().front()), clean_).count, 0);
}

// Conditional rendering cannot be read back in GL 4.1, so the plugin cannot
// tell it is on: its draws obey the host's condition. With a condition that
// failed, the frame is answered but nothing is drawn, and no error is left.
TEST_F(BrokenHostStates, ConditionalRenderingThatFailedDrawsNothing) {
    clearTarget();
    const host::Image cleared = readTarget();
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    glEndQuery(GL_SAMPLES_PASSED); // nothing drawn: zero samples
    glBeginConditionalRender(query, GL_QUERY_WAIT);

    EXPECT_EQ(rawFrame(), ffgl::kSuccess);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glEndConditionalRender();
    glDeleteQueries(1, &query);
    EXPECT_EQ(differences(readTarget(), cleared).count, 0)
        << "the host's condition let draws through";
    EXPECT_EQ(differences(drawWith(hostLeftovers().front()), clean_).count, 0);
}

// Making a texture (the first frame, and a new output size) reads and drops
// up to 16 pending GL errors first, to tell its own failure apart: a host
// that checks glGetError only after such a call finds its own errors gone.
TEST_F(BrokenHostStates, PendingHostErrorsBeforeAFrameThatMakesTexturesAreDropped) {
    set("Person", fx::nameOf(fx::PersonMode::AIPerson));
    glBindTexture(GL_TEXTURE_2D, 0xFFFFFFu); // GL_INVALID_OPERATION: no such name
    glEnable(0x1u);                          // GL_INVALID_ENUM
    EXPECT_EQ(rawFrame(), ffgl::kSuccess);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    cleanUp();
}

} // namespace
} // namespace analysis
