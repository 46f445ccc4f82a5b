// Covers: host/render/output/rgba_to_yuv.cpp (the video writers' one conversion step).
// Supports: output/yuv_muxer.cpp, video_encoder.cpp, raw_video_sink.cpp.
// The conversion in slices on swscale's threads against the same conversion
// in one piece through swscale's original call (the way the writers made
// their pictures before): the same bytes in all three planes at odd and even
// sides, 1080p and 4K, both colour matrices, from bottom-up rows that may be
// overread as the read-back leaves them and from top-down rows that may not.
// At odd widths swscale's last chroma column also reads the bytes after a
// row's end: they are zero on both sides here, so a conversion that copies
// the frame first, into memory of its own, shows.
#include "host/render/output/rgba_to_yuv.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace host {
namespace {

constexpr std::size_t kStride64 = 64;

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

Frame yuvPicture(int width, int height) {
    Frame picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    EXPECT_GE(av_frame_get_buffer(picture.get(), 0), 0);
    return picture;
}

// A frame's bytes of no pattern, rows bottom-up at a 64-byte stride as the
// read-back leaves them, the padding zero.
struct ReadBackRows {
    std::size_t stride;
    std::vector<std::uint8_t> bytes;

    ReadBackRows(int width, int height)
        : stride((static_cast<std::size_t>(width) * 4 + kStride64 - 1) / kStride64 * kStride64),
          bytes(stride * static_cast<std::size_t>(height) + kRowOverread, 0) {
        std::uint32_t state = static_cast<std::uint32_t>(width * 7919 + height);
        for (int y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < static_cast<std::size_t>(width) * 4; ++x) {
                state = state * 1664525u + 1013904223u;
                bytes[stride * static_cast<std::size_t>(y) + x] =
                    static_cast<std::uint8_t>(state >> 24);
            }
        }
    }

    FrameRows rows(int width, int height) const {
        const auto step = static_cast<std::ptrdiff_t>(stride);
        return {.top = bytes.data() + step * (height - 1),
                .stride = -step,
                .width = width,
                .height = height,
                .overreadable = true};
    }
};

// One sws_scale call over a padded top-down copy of the rows.
Frame convertedInOnePiece(const FrameRows& rows, int colourMatrix) {
    const std::size_t row = static_cast<std::size_t>(rows.width) * 4;
    const std::size_t stride = (row + kStride64 - 1) / kStride64 * kStride64;
    std::vector<std::uint8_t> padded(stride * static_cast<std::size_t>(rows.height) + kRowOverread,
                                     0);
    for (int y = 0; y < rows.height; ++y) {
        std::memcpy(padded.data() + stride * static_cast<std::size_t>(y), rows.row(y), row);
    }
    SwsContext* context =
        sws_getContext(rows.width, rows.height, AV_PIX_FMT_RGBA, rows.width, rows.height,
                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const int* matrix = sws_getCoefficients(colourMatrix);
    sws_setColorspaceDetails(context, matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
    Frame picture = yuvPicture(rows.width, rows.height);
    const std::uint8_t* planes[1] = {padded.data()};
    const int strides[1] = {static_cast<int>(stride)};
    sws_scale(context, planes, strides, 0, rows.height, picture->data, picture->linesize);
    sws_freeContext(context);
    return picture;
}

// The first plane and row where two pictures differ, or "" when none does.
std::string firstDifference(const AVFrame& a, const AVFrame& b) {
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane == 0 ? a.width : (a.width + 1) / 2;
        const int height = plane == 0 ? a.height : (a.height + 1) / 2;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* rowA =
                a.data[plane] + static_cast<std::ptrdiff_t>(a.linesize[plane]) * y;
            const std::uint8_t* rowB =
                b.data[plane] + static_cast<std::ptrdiff_t>(b.linesize[plane]) * y;
            for (int x = 0; x < width; ++x) {
                if (rowA[x] != rowB[x]) {
                    return "plane " + std::to_string(plane) + " at (" + std::to_string(x) + ", " +
                           std::to_string(y) + "): " + std::to_string(rowA[x]) + " instead of " +
                           std::to_string(rowB[x]);
                }
            }
        }
    }
    return "";
}

struct SizeCase {
    int width;
    int height;
    int colourMatrix;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.width << "x" << c.height;
}

class RgbaToYuvTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RgbaToYuvTest, SlicesOnThreadsGiveTheBytesOfOnePiece) {
    const SizeCase& c = GetParam();
    const ReadBackRows source(c.width, c.height);
    const FrameRows bottomUp = source.rows(c.width, c.height);
    const Frame expected = convertedInOnePiece(bottomUp, c.colourMatrix);
    // The same rows top-down and not overreadable, as an image in memory.
    std::vector<std::uint8_t> topDown;
    for (int y = 0; y < c.height; ++y) {
        topDown.insert(topDown.end(), bottomUp.row(y), bottomUp.row(y) + c.width * 4);
    }
    const FrameRows inMemory{.top = topDown.data(),
                             .stride = static_cast<std::ptrdiff_t>(c.width) * 4,
                             .width = c.width,
                             .height = c.height};
    for (const int threads : {1, 2, 4, 8}) {
        RgbaToYuv converter;
        ASSERT_TRUE(converter.open(c.width, c.height, c.colourMatrix, threads));
        for (const FrameRows& rows : {bottomUp, inMemory}) {
            const Frame picture = yuvPicture(c.width, c.height);
            ASSERT_TRUE(converter.convert(rows, *picture));
            EXPECT_EQ(firstDifference(*picture, *expected), "")
                << threads << " threads, rows " << (rows.overreadable ? "read back" : "in memory");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RgbaToYuvTest,
    ::testing::Values(SizeCase{2, 2, SWS_CS_ITU601}, SizeCase{3, 3, SWS_CS_ITU601},
                      SizeCase{17, 9, SWS_CS_ITU601}, SizeCase{63, 31, SWS_CS_ITU601},
                      SizeCase{64, 48, SWS_CS_ITU601}, SizeCase{101, 77, SWS_CS_ITU601},
                      SizeCase{1279, 720, SWS_CS_ITU709}, SizeCase{1280, 719, SWS_CS_ITU709},
                      SizeCase{1920, 1080, SWS_CS_ITU709}, SizeCase{1921, 1081, SWS_CS_ITU709},
                      SizeCase{1080, 1920, SWS_CS_ITU709}, SizeCase{3840, 2160, SWS_CS_ITU709}),
    [](const ::testing::TestParamInfo<SizeCase>& size) {
        return std::to_string(size.param.width) + "x" + std::to_string(size.param.height);
    });

} // namespace
} // namespace host
