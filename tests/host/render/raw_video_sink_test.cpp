// Covers: host/render/output/raw_video_sink.cpp, yuv_muxer.cpp, host/render/rgba_converter.cpp.
// The virtual camera's writer, pointed at the raw muxer and a plain file in
// place of a V4L2 output device: the bytes a device would be handed, checked
// for size, layout and colour. The device muxer itself is checked on paths
// that are not output devices.
#include "host/render/output/raw_video_sink.h"

#include "png_test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace host {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct Rgba {
    std::uint8_t r, g, b, a;
};

// Premultiplied, as the plugin draws; quadrants top-left, top-right,
// bottom-left, bottom-right.
Image quadrants(Rgba topLeft, Rgba topRight, Rgba bottomLeft, Rgba bottomRight) {
    Image image(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool right = x >= kWidth / 2;
            const Rgba c =
                y < kHeight / 2 ? (right ? topRight : topLeft) : (right ? bottomRight : bottomLeft);
            std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    return image;
}

// One I420 picture as a device reads it: the planes back to back, no padding.
struct I420 {
    const std::uint8_t* bytes;
    int y(int x, int row) const { return bytes[row * kWidth + x]; }
    int u(int x, int row) const {
        return bytes[kWidth * kHeight + (row / 2) * (kWidth / 2) + x / 2];
    }
    int v(int x, int row) const {
        return bytes[kWidth * kHeight * 5 / 4 + (row / 2) * (kWidth / 2) + x / 2];
    }
};

constexpr std::size_t kFrameBytes = kWidth * kHeight * 3 / 2;

class RawVideoSinkTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testing::makeTempDir("rawsink"); }
    void TearDown() override { testing::removeTempDir(dir_); }

    std::unique_ptr<RawVideoSink> openFile(const std::string& name) {
        std::string error;
        int status = 0;
        auto sink =
            RawVideoSink::open("rawvideo", dir_ + "/" + name, kWidth, kHeight, 30.0, error, status);
        EXPECT_TRUE(sink) << error;
        return sink;
    }

    std::vector<std::uint8_t> bytesOf(const std::string& name) const {
        std::ifstream file(dir_ + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    std::string dir_;
};

TEST_F(RawVideoSinkTest, EachFrameArrivesWholeAsBt601LimitedI420) {
    const Rgba white{255, 255, 255, 255};
    const Rgba red{255, 0, 0, 255};
    const Rgba clear{0, 0, 0, 0};
    const Rgba halfWhite{128, 128, 128, 128}; // premultiplied: grey over black
    const Rgba blue{0, 0, 255, 255};
    auto sink = openFile("camera.yuv");
    ASSERT_TRUE(sink);
    std::string error;
    ASSERT_TRUE(sink->write(rowsOf(quadrants(white, red, clear, halfWhite)), error)) << error;
    ASSERT_TRUE(sink->write(rowsOf(quadrants(blue, blue, white, white)), error)) << error;
    ASSERT_TRUE(sink->finish(error)) << error;

    const auto bytes = bytesOf("camera.yuv");
    ASSERT_EQ(bytes.size(), 2 * kFrameBytes);
    const I420 first{bytes.data()};
    const I420 second{bytes.data() + kFrameBytes};
    // Sampled at quadrant centres, away from the scaler's edges.
    const int left = kWidth / 4;
    const int right = kWidth * 3 / 4;
    const int top = kHeight / 4;
    const int bottom = kHeight * 3 / 4;
    struct Expect {
        const I420& frame;
        int x, row, y, u, v;
    };
    // BT.601, limited range: Y 16..235, chroma 16..240 around 128.
    const Expect expected[] = {
        {first, left, top, 235, 128, 128},     // white
        {first, right, top, 81, 90, 240},      // red
        {first, left, bottom, 16, 128, 128},   // transparent: black
        {first, right, bottom, 126, 128, 128}, // half white: mid grey
        {second, left, top, 41, 240, 110},     // blue, and rows stay top-down
        {second, right, bottom, 235, 128, 128},
    };
    for (const Expect& e : expected) {
        EXPECT_NEAR(e.frame.y(e.x, e.row), e.y, 2) << e.x << "," << e.row;
        EXPECT_NEAR(e.frame.u(e.x, e.row), e.u, 2) << e.x << "," << e.row;
        EXPECT_NEAR(e.frame.v(e.x, e.row), e.v, 2) << e.x << "," << e.row;
    }
}

TEST_F(RawVideoSinkTest, AFrameOfAnotherSizeIsRefused) {
    auto sink = openFile("camera.yuv");
    ASSERT_TRUE(sink);
    std::string error;
    EXPECT_FALSE(sink->write(rowsOf(Image(kWidth * 2, kHeight)), error));
    EXPECT_NE(error.find("frame size differs"), std::string::npos) << error;
}

// A frame converted straight from rows lying bottom-up at a padded stride,
// as the read-back leaves them, gives the bytes of the same frame copied
// out first; at a width that fills no whole vector, so the row ends differ.
TEST_F(RawVideoSinkTest, RowsWhereTheyLieGiveTheBytesOfACopy) {
    constexpr int kOddWidth = 66;
    constexpr int kOddHeight = 50;
    Image picture(kOddWidth, kOddHeight);
    std::uint32_t state = 5;
    for (std::uint8_t& byte : picture.rgba) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    const std::size_t row = kOddWidth * 4;
    const std::size_t stride = 320;
    std::vector<std::uint8_t> bottomUp(stride * kOddHeight + kRowOverread, 0xA5);
    for (int y = 0; y < kOddHeight; ++y) {
        std::memcpy(&bottomUp[stride * static_cast<std::size_t>(kOddHeight - 1 - y)],
                    picture.pixel(0, y), row);
    }
    const FrameRows inPlace{.top = &bottomUp[stride * (kOddHeight - 1)],
                            .stride = -static_cast<std::ptrdiff_t>(stride),
                            .width = kOddWidth,
                            .height = kOddHeight,
                            .overreadable = true};
    std::string error;
    int status = 0;
    for (const auto& [name, rows] :
         {std::pair{"copied.yuv", rowsOf(picture)}, std::pair{"in-place.yuv", inPlace}}) {
        auto sink = RawVideoSink::open("rawvideo", dir_ + "/" + name, kOddWidth, kOddHeight, 30.0,
                                       error, status);
        ASSERT_TRUE(sink) << error;
        ASSERT_TRUE(sink->write(rows, error)) << error;
        ASSERT_TRUE(sink->finish(error)) << error;
    }
    const auto copied = bytesOf("copied.yuv");
    ASSERT_EQ(copied.size(), static_cast<std::size_t>(kOddWidth * kOddHeight * 3 / 2));
    EXPECT_TRUE(copied == bytesOf("in-place.yuv"));
}

#if defined(__linux__)
TEST_F(RawVideoSinkTest, TheDeviceWriterRefusesWhatIsNoOutputDevice) {
    const std::string file = dir_ + "/plain-file";
    std::ofstream(file) << "not a device";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/dev/video-quillo-absent",
         "virtual camera /dev/video-quillo-absent: no such device (make one with v4l2loopback, "
         "see the README)"},
        {"/dev/null", "virtual camera /dev/null: not a V4L2 device"},
        {file, "virtual camera " + file + ": not a V4L2 device"},
    };
    for (const auto& [path, message] : cases) {
        std::string error;
        EXPECT_FALSE(openVirtualCamera(path, kWidth, kHeight, 30.0, error));
        EXPECT_EQ(error, message);
    }
}
#endif

} // namespace
} // namespace host
