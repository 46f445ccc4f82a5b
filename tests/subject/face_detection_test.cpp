// Covers: fx/subject/face_detection.cpp.
// Face detector anchors, input, decoding and the next face window.

#include "fx/subject/face_detection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>

namespace fx {
namespace {

// The index is the only link between an anchor and its score and regressors, so the order matters
// as much as the positions. A 16 x 16 grid with two anchors per cell comes first, then an 8 x 8
// grid with six, both row by row: 512 + 384 = 896.
TEST(FaceAnchors, GridsInOrder) {
    const std::vector<FaceAnchor> anchors = makeFaceAnchors();
    ASSERT_EQ(anchors.size(), static_cast<std::size_t>(kFaceAnchorCount));
    struct Expected {
        std::size_t index;
        float x;
        float y;
    };
    // The picks sit where a wrong stride would show: 32 = 16 * 2 starts the fine grid's second
    // row, 518 = 512 + 6 is the coarse grid's second cell and 560 = 512 + 8 * 6 starts its second
    // row.
    const Expected expected[] = {
        {0, 1.0f / 32, 1.0f / 32},     {1, 1.0f / 32, 1.0f / 32},     {2, 3.0f / 32, 1.0f / 32},
        {32, 1.0f / 32, 3.0f / 32},    {511, 31.0f / 32, 31.0f / 32}, {512, 1.0f / 16, 1.0f / 16},
        {517, 1.0f / 16, 1.0f / 16},   {518, 3.0f / 16, 1.0f / 16},   {560, 1.0f / 16, 3.0f / 16},
        {895, 15.0f / 16, 15.0f / 16},
    };
    for (const Expected& e : expected) {
        // Exact comparison works because the centres are multiples of 1/32, which a float holds
        // without rounding.
        EXPECT_EQ(anchors[e.index].x, e.x) << e.index;
        EXPECT_EQ(anchors[e.index].y, e.y) << e.index;
    }
}

TEST(FaceInput, TurnsRowsTopDownIntoMinusOneToOne) {
    std::vector<std::uint8_t> window(kFaceWindowSize * kFaceWindowSize * 4, 0);
    // Bottom row, first pixel; alpha is ignored.
    window[0] = 255;
    window[1] = 0;
    window[2] = 51;
    window[3] = 7;
    // Top row, last pixel.
    const std::size_t topLast = ((kFaceWindowSize - 1) * kFaceWindowSize + kFaceWindowSize - 1) * 4;
    window[topLast] = 128;
    // 9 lies outside the valid range, so a value that fillFaceInput leaves unwritten fails the
    // range loop at the end.
    std::vector<float> input(kFaceWindowSize * kFaceWindowSize * 3, 9.0f);
    fillFaceInput(window.data(), input.data());

    // The window has four bytes per pixel with the bottom row first; the input has three floats
    // per pixel with the top row first. The window's first pixel therefore lands at the start of
    // the input's last row.
    const std::size_t bottomFirst = (kFaceWindowSize - 1) * kFaceWindowSize * 3;
    EXPECT_EQ(input[bottomFirst], 1.0f);
    EXPECT_EQ(input[bottomFirst + 1], -1.0f);
    // 51 is a fifth of 255, so it maps to 0.4 - 1 = -0.6.
    EXPECT_FLOAT_EQ(input[bottomFirst + 2], 51.0f * 2.0f / 255.0f - 1.0f);
    EXPECT_FLOAT_EQ(input[(kFaceWindowSize - 1) * 3], 128.0f * 2.0f / 255.0f - 1.0f);
    EXPECT_EQ(input[3], -1.0f);
    for (float v : input) {
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 1.0f);
    }
}

// Detector outputs with every score logit at -5 and every regressor 0.
struct Detections {
    // A logit of -5 is a probability of about 0.007, so no anchor counts as a face until a test
    // raises its score.
    Detections() : regressors(kFaceAnchorCount * 16, 0.0f), scores(kFaceAnchorCount, -5.0f) {}

    // A box of w x h window pixels centred at (cx, cy) in window units, y down.
    void setBox(std::size_t anchor, float cx, float cy, float w, float h) {
        float* v = &regressors[anchor * 16];
        // Centres are stored as pixel offsets from the anchor in a window 128 pixels wide, while
        // width and height go in as plain pixels. The other 12 of the anchor's 16 values stay 0.
        v[0] = (cx - anchors[anchor].x) * 128.0f;
        v[1] = (cy - anchors[anchor].y) * 128.0f;
        v[2] = w;
        v[3] = h;
    }

    void decode(const float roi[4], SubjectResult& record) const {
        decodeFace(regressors.data(), scores.data(), anchors, roi, record);
    }

    std::vector<FaceAnchor> anchors = makeFaceAnchors();
    std::vector<float> regressors;
    std::vector<float> scores;
};

// A frame without a face must reset the rectangle and the score as well as the flag, or a reused
// record would keep the previous frame's values.
void expectNoFace(const SubjectResult& r) {
    EXPECT_FALSE(r.hasFace);
    for (float v : r.face) {
        EXPECT_EQ(v, 0.0f);
    }
    EXPECT_EQ(r.faceScore, 0.0f);
}

TEST(FaceDecode, NoLogitAboveZeroIsNoFace) {
    Detections d;
    d.scores[10] = 0.0f; // probability exactly 0.5: not above it
    // Comparisons with NaN are false, so a NaN score must neither win nor block the search.
    d.scores[11] = std::numeric_limits<float>::quiet_NaN();
    // A full-window box makes a wrongly accepted anchor 10 visible in the rectangle, not just in
    // the flag.
    d.setBox(10, 0.5f, 0.5f, 128.0f, 128.0f);
    SubjectResult record;
    record.hasFace = true;
    record.face[0] = 0.2f;
    record.faceScore = 0.8f;
    const float roi[4] = {0.35f, 0.55f, 0.3f, 0.3f};
    d.decode(roi, record);
    expectNoFace(record);
}

// Once clamped, the logits 1000, 100 and 1e30 all give probability 1, and the tie goes to the
// lowest index, 40. Compared raw, anchor 700 would win. Anchor 3 comes earlier still but loses
// with about 0.95.
TEST(FaceDecode, HugeLogitsClampAndTheFirstWins) {
    Detections d;
    d.scores[40] = 1000.0f;
    d.scores[41] = 100.0f;
    d.scores[700] = 1e30f;
    d.scores[3] = 3.0f;
    d.setBox(40, 0.25f, 0.25f, 64.0f, 64.0f);
    d.setBox(41, 0.75f, 0.75f, 64.0f, 64.0f);
    d.setBox(700, 0.75f, 0.75f, 64.0f, 64.0f);
    SubjectResult record;
    // With the whole frame as the window, face coordinates equal window coordinates apart from the
    // vertical flip.
    const float roi[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    d.decode(roi, record);
    ASSERT_TRUE(record.hasFace);
    EXPECT_EQ(record.faceScore, 1.0f);
    // The top-left quarter of the window (y down) is its upper-left in uv.
    EXPECT_FLOAT_EQ(record.face[0], 0.0f);
    EXPECT_FLOAT_EQ(record.face[1], 0.5f);
    EXPECT_FLOAT_EQ(record.face[2], 0.5f);
    EXPECT_FLOAT_EQ(record.face[3], 1.0f);
}

TEST(FaceDecode, HighestProbabilityWinsAndMapsWithTheFlip) {
    Detections d;
    d.scores[5] = 1.0f;
    d.scores[600] = 2.0f;
    // Anchor 601 ties with 600 but keeps zero regressors, so if the later one won, the face would
    // shrink to a point.
    d.scores[601] = 2.0f;
    // 32 x 16 pixels centred a quarter in and three quarters down.
    d.setBox(600, 0.25f, 0.75f, 32.0f, 16.0f);
    SubjectResult record;
    const float roi[4] = {0.2f, 0.4f, 0.4f, 0.2f};
    d.decode(roi, record);
    ASSERT_TRUE(record.hasFace);
    EXPECT_FLOAT_EQ(record.faceScore, 1.0f / (1.0f + std::exp(-2.0f)));
    // Window x 0.125..0.375, y (down) 0.6875..0.8125.
    EXPECT_FLOAT_EQ(record.face[0], 0.2f + 0.125f * 0.4f);
    // The flip swaps the edges: the lower uv edge comes from the larger y-down value. Here that is
    // 0.4 + 0.1875 * 0.2 = 0.4375, and the upper edge is 0.4 + 0.3125 * 0.2 = 0.4625.
    EXPECT_FLOAT_EQ(record.face[1], 0.4f + (1.0f - 0.8125f) * 0.2f);
    EXPECT_FLOAT_EQ(record.face[2], 0.2f + 0.375f * 0.4f);
    EXPECT_FLOAT_EQ(record.face[3], 0.4f + (1.0f - 0.6875f) * 0.2f);
}

TEST(FaceDecode, WholeWindowDetectionIsTheWindow) {
    Detections d;
    // Anchor 238 = cell (7, 7) of the 16 x 16 grid, centre 15/32: offset 4 pixels.
    d.scores[238] = 4.0f;
    d.setBox(238, 0.5f, 0.5f, 128.0f, 128.0f);
    SubjectResult record;
    const float roi[4] = {0.35f, 0.55f, 0.3f, 0.3f};
    d.decode(roi, record);
    ASSERT_TRUE(record.hasFace);
    // The box edges are exactly 0 and 1 in window units, so mapping them through the window adds
    // no rounding and equality can be exact.
    EXPECT_EQ(record.face[0], 0.35f);
    EXPECT_EQ(record.face[1], 0.55f);
    EXPECT_EQ(record.face[2], 0.35f + 0.3f);
    EXPECT_EQ(record.face[3], 0.55f + 0.3f);
}

// The face is given as two corners, the head as centre and radius, and the window as its lower
// corner followed by width and height. The radius and all y values are fractions of the frame
// height.
struct WindowCase {
    const char* name;
    bool hasFace;
    float face[4];
    float head[3];
    float aspect;
    float roi[4];
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class FaceWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(FaceWindow, SquareInFramePixelsAroundFaceOrHead) {
    const WindowCase& c = GetParam();
    SubjectResult record;
    record.hasPerson = true;
    record.hasFace = c.hasFace;
    std::copy(std::begin(c.face), std::end(c.face), record.face);
    std::copy(std::begin(c.head), std::end(c.head), record.head);
    float roi[4] = {};
    // The window height is 4.2 times the face's half-height or the head radius, kept within 0.06
    // to 1. Its width is that height divided by the aspect, which makes it square in pixels: 0.3
    // high at 16:9 is 0.16875 wide.
    placeFaceWindow(record, c.aspect, roi);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(roi[i], c.roi[i]) << i;
    }
}

constexpr float kWide = 16.0f / 9.0f;

// The window may reach past the frame: NarrowAspect is 0.21 / 0.1 = 2.1 wide and starts at a
// negative x. Case names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Placements, FaceWindow,
                         ::testing::Values(
                             // Head radius 1/14 gives s = 0.3.
                             WindowCase{
                                 "HeadWide",
                                 false,
                                 {},
                                 {0.5f, 0.7f, 0.3f / 4.2f},
                                 kWide,
                                 {0.5f - 0.3f * 9.0f / 32.0f, 0.55f, 0.3f * 9.0f / 16.0f, 0.3f}},
                             // The face wins over the head: half-height 0.1 gives s = 0.42.
                             WindowCase{"FaceSquareFrame",
                                        true,
                                        {0.3f, 0.5f, 0.5f, 0.7f},
                                        {0.9f, 0.1f, 0.2f},
                                        1.0f,
                                        {0.4f - 0.21f, 0.6f - 0.21f, 0.42f, 0.42f}},
                             // Half-height below 1/70: the smallest window.
                             WindowCase{"TinyFace",
                                        true,
                                        {0.5f, 0.5f, 0.52f, 0.52f},
                                        {},
                                        1.0f,
                                        {0.51f - 0.03f, 0.51f - 0.03f, 0.06f, 0.06f}},
                             // Taller than 1/2.1 of the frame: the whole height.
                             WindowCase{"HugeHead",
                                        false,
                                        {},
                                        {0.5f, 0.5f, 0.25f},
                                        kWide,
                                        {0.5f - 9.0f / 32.0f, 0.0f, 9.0f / 16.0f, 1.0f}},
                             // Aspect floored at 0.1.
                             WindowCase{"NarrowAspect",
                                        false,
                                        {},
                                        {0.5f, 0.5f, 0.05f},
                                        0.05f,
                                        {0.5f - 1.05f, 0.5f - 0.105f, 2.1f, 0.21f}},
                             WindowCase{"NaNHeadGivesTheSmallestWindow",
                                        false,
                                        {},
                                        {0.5f, 0.5f, std::numeric_limits<float>::quiet_NaN()},
                                        1.0f,
                                        {0.47f, 0.47f, 0.06f, 0.06f}}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace fx
