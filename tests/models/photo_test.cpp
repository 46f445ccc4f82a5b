// Covers: fx/nn/models/ (the two segmentation networks and the face detector), fx/nn/net.cpp.
// The networks on the bundled photograph of a person (samples/astronaut.png,
// 512 x 512): the segmentation marks her and not the backdrop, the face
// detector finds her face.

#include "fx/nn/models/models.h"
#include "fx/nn/net.h"
#include "host/image_io.h"
#include "host/image_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

namespace {

using Rect = host::ImageArea;

// Regions are scaled from this size to a network's output, so the suite setup insists that the
// loaded file is exactly this wide and high.
constexpr int kPhotoSize = 512;
// Regions of the photograph, in its pixels.
constexpr Rect kFace = {180, 80, 95, 105};
// The face and suit must come out above 0.8 on average, the backdrop and flag below 0.2.
constexpr Rect kSuit = {60, 330, 200, 150};
constexpr Rect kBackdrop = {300, 20, 60, 120};
constexpr Rect kFlag = {0, 0, 40, 200};

// Loads the photograph once per test suite and shares it through a static pointer.
// PhotoSegmentation inherits this and, being a suite of its own, loads its own copy. The tests
// only read the picture, so their order does not matter.
class Photo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string path = std::string(QUILLO_SAMPLES_DIR) + "/astronaut.png";
        std::string error;
        const auto loaded = host::loadPng(path, error);
        ASSERT_TRUE(loaded.has_value()) << path << ": " << error;
        ASSERT_EQ(loaded->width, kPhotoSize);
        ASSERT_EQ(loaded->height, kPhotoSize);
        // The loaded picture is local to this function, so a heap copy keeps it until
        // TearDownTestSuite deletes it.
        picture_ = new host::Image(*loaded);
    }
    static void TearDownTestSuite() {
        delete picture_;
        picture_ = nullptr;
    }
    static host::Image* picture_;
};

host::Image* Photo::picture_ = nullptr;

struct SegmentationCase {
    std::string name;
    const fx::ModelDesc* desc;
};

void PrintTo(const SegmentationCase& c, std::ostream* os) {
    *os << c.name;
}

class PhotoSegmentation : public Photo, public ::testing::WithParamInterface<SegmentationCase> {
protected:
    // Mean probability over a region of the photograph.
    static float meanOver(const fx::Net& net, Rect r) {
        const fx::TensorShape s = net.shape(net.outputIndex0());
        // Each axis is scaled on its own because the landscape output is squeezed in height.
        // Divisions round down: on a 256 x 256 output kFace covers columns 90 to 136 and rows 40
        // to 91. A region must span at least one output pixel, or the mean would divide by zero.
        const int y0 = r.y * s.h / kPhotoSize;
        const int y1 = (r.y + r.height) * s.h / kPhotoSize;
        const int x0 = r.x * s.w / kPhotoSize;
        const int x1 = (r.x + r.width) * s.w / kPhotoSize;
        float sum = 0.0f;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                // The index has no channel factor: the output is read as one probability per
                // pixel, row by row.
                sum += net.output(0)[y * s.w + x];
            }
        }
        return sum / static_cast<float>((y1 - y0) * (x1 - x0));
    }
};

TEST_P(PhotoSegmentation, MarksThePersonAndNotTheBackground) {
    fx::Net net;
    ASSERT_TRUE(net.load(*GetParam().desc));
    const fx::TensorShape in = net.shape(net.inputIndex());
    // The whole photograph is squeezed into the input whatever its aspect, with values from 0 to
    // 1; the face detector below takes -1 to 1.
    const std::vector<float> input =
        host::averagedRgb(*picture_, {0, 0, kPhotoSize, kPhotoSize}, in.w, in.h, 0.0f, 1.0f);
    std::copy(input.begin(), input.end(), net.input());
    net.run();

    const fx::TensorShape out = net.shape(net.outputIndex0());
    // Checks the range over the entire output, as the region means would hide single values
    // outside 0 to 1.
    const auto [lo, hi] = std::minmax_element(net.output(0), net.output(0) + fx::elementCount(out));
    EXPECT_GE(*lo, 0.0f);
    EXPECT_LE(*hi, 1.0f);
    RecordProperty("face_suit_backdrop_flag", std::to_string(meanOver(net, kFace)) + " " +
                                                  std::to_string(meanOver(net, kSuit)) + " " +
                                                  std::to_string(meanOver(net, kBackdrop)) + " " +
                                                  std::to_string(meanOver(net, kFlag)));
    EXPECT_GT(meanOver(net, kFace), 0.8f);
    EXPECT_GT(meanOver(net, kSuit), 0.8f);
    EXPECT_LT(meanOver(net, kBackdrop), 0.2f);
    EXPECT_LT(meanOver(net, kFlag), 0.2f);
}

INSTANTIATE_TEST_SUITE_P(Embedded, PhotoSegmentation,
                         ::testing::Values(SegmentationCase{"square", &fx::kSegSquareModel},
                                           SegmentationCase{"landscape", &fx::kSegLandscapeModel}),
                         [](const auto& testCase) { return testCase.param.name; });

// One anchor of the detector: its centre in window units [0, 1].
struct Anchor {
    float x = 0.0f;
    float y = 0.0f;
};

// 16x16 cells with 2 anchors each, then 8x8 cells with 6 each, row-major.
std::vector<Anchor> faceAnchors() {
    std::vector<Anchor> anchors;
    // The order must match the detector's outputs, because one index selects the score, the box
    // and the anchor. Index 35 is cell 17 of the 16 grid, at column 1 and row 1, with its centre
    // at 1.5 / 16 = 0.09375. The 8 grid starts at index 512.
    for (const auto& [grid, perCell] : {std::pair{16, 2}, std::pair{8, 6}}) {
        for (int y = 0; y < grid; ++y) {
            for (int x = 0; x < grid; ++x) {
                for (int k = 0; k < perCell; ++k) {
                    anchors.push_back({(static_cast<float>(x) + 0.5f) / static_cast<float>(grid),
                                       (static_cast<float>(y) + 0.5f) / static_cast<float>(grid)});
                }
            }
        }
    }
    return anchors;
}

TEST_F(Photo, FaceDetectorFindsTheFace) {
    // A square crop holding the whole of kFace; each of the 128 x 128 input pixels averages 2 x 2
    // photograph pixels, so the face is not distorted.
    constexpr Rect kWindow = {96, 0, 256, 256};
    constexpr float kWindowPixels = 128.0f; // box regressors are in input pixels
    fx::Net net;
    ASSERT_TRUE(net.load(fx::kFaceModel));
    const std::vector<float> input = host::averagedRgb(*picture_, kWindow, 128, 128, -1.0f, 1.0f);
    std::copy(input.begin(), input.end(), net.input());
    net.run();

    const std::vector<Anchor> anchors = faceAnchors();
    ASSERT_EQ(anchors.size(), 896u);
    const float* boxes = net.output(0);
    const float* scores = net.output(1);
    // Must come before the search for the best score: comparisons with NaN are false and would
    // make the maximum meaningless.
    ASSERT_TRUE(std::all_of(boxes, boxes + 896 * 16, [](float v) { return std::isfinite(v); }));
    ASSERT_TRUE(std::all_of(scores, scores + 896, [](float v) { return std::isfinite(v); }));

    const std::size_t best =
        static_cast<std::size_t>(std::max_element(scores, scores + 896) - scores);
    // Scores are logits. The sigmoid keeps their order, so the best raw score is also the most
    // probable, and a probability above 0.5 means a score above 0.
    const float probability = 1.0f / (1.0f + std::exp(-scores[best]));
    EXPECT_GT(probability, 0.5f);

    // Decoded box centre and size, in photograph pixels.
    const float* r = boxes + best * 16;
    const float scale = static_cast<float>(kWindow.width);
    // The regressor is an offset from the anchor. With an anchor at 0.5 and r[0] = 6.4, the centre
    // is 96 + (0.5 + 0.05) * 256 = 236.8.
    const float cx =
        static_cast<float>(kWindow.x) + (anchors[best].x + r[0] / kWindowPixels) * scale;
    const float cy =
        static_cast<float>(kWindow.y) + (anchors[best].y + r[1] / kWindowPixels) * scale;
    // Sizes need neither anchor nor window origin: 48 input pixels are 96 in the photograph.
    const float w = r[2] / kWindowPixels * scale;
    const float h = r[3] / kWindowPixels * scale;
    EXPECT_GT(cx, kFace.x);
    EXPECT_LT(cx, kFace.x + kFace.width);
    EXPECT_GT(cy, kFace.y);
    EXPECT_LT(cy, kFace.y + kFace.height);
    // The limits are loose, 47.5 to 142.5 wide and 52.5 to 157.5 high, since kFace is only a rough
    // frame.
    EXPECT_GT(w, 0.5f * kFace.width);
    EXPECT_LT(w, 1.5f * kFace.width);
    EXPECT_GT(h, 0.5f * kFace.height);
    EXPECT_LT(h, 1.5f * kFace.height);
    RecordProperty("face_box", std::to_string(cx) + "," + std::to_string(cy) + " " +
                                   std::to_string(w) + "x" + std::to_string(h) +
                                   " p=" + std::to_string(probability));
}

} // namespace
