// Covers: host/image_io.cpp.
#include "host/image_io.h"
#include "png_test_files.h"

#include <png.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

namespace host {
namespace {

using testing::RawPng;

// Writes PNG files into a temporary directory and checks what loading and saving make of them. The
// fixture creates the directory before a test and removes it afterwards, and the tests build their
// paths through its helper. Round trips go through the saver, the format cases use hand-made raw
// PNGs so that the loader is tested apart from it, and the remaining tests feed both functions
// input they have to refuse.
class ImageIoTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testing::makeTempDir("image-io"); }
    void TearDown() override { testing::removeTempDir(dir_); }
    std::string file(const std::string& name) const {
        return (std::filesystem::path(dir_) / name).string();
    }
    std::string dir_;
};

TEST_F(ImageIoTest, RgbaRoundTripKeepsEveryByteAndRowOrder) {
    Image image(3, 2);
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
        // The 24 bytes run 3, 14, up to 245 and then wrap from 256 to 0, so no two are equal and
        // any swapped byte, channel or row is caught.
        image.rgba[i] = static_cast<std::uint8_t>(i * 11 + 3);
    }
    std::string error;
    ASSERT_TRUE(savePng(file("round.png"), image, error)) << error;
    const auto loaded = loadPng(file("round.png"), error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->width, 3);
    EXPECT_EQ(loaded->height, 2);
    EXPECT_EQ(loaded->rgba, image.rgba);
}

struct DecodeCase {
    const char* label;
    RawPng png;
    std::vector<std::uint8_t> expected; // RGBA, rows top-down
};

// GoogleTest finds this overload by the argument's namespace and prints the label in place of a
// raw byte dump.
void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.label;
}

// Takes the parameter interface alone, because TestWithParam would bring in a second Test base
// beside the one from ImageIoTest.
class PngDecodeTest : public ImageIoTest, public ::testing::WithParamInterface<DecodeCase> {};

// Sub-byte samples are packed from the high bit: gray1's 0x40 is 01 in its top two bits, giving
// black then white, and palette4bit's 0x10 holds indices 1 and 0, giving the second palette colour
// first. Formats without alpha must come back with 255.
TEST_P(PngDecodeTest, ExpandsToRgba8) {
    const DecodeCase& c = GetParam();
    const std::string path = file(std::string(c.label) + ".png");
    ASSERT_TRUE(testing::writeRawPng(path, c.png));
    std::string error;
    const auto loaded = loadPng(path, error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->width, c.png.width);
    EXPECT_EQ(loaded->height, c.png.height);
    EXPECT_EQ(loaded->rgba, c.expected);
}

// Two pixels side by side, one row, unless a case says otherwise.
const DecodeCase kDecodeCases[] = {
    {"gray8", {2, 1, 8, PNG_COLOR_TYPE_GRAY, {0, 200}, {}, {}}, {0, 0, 0, 255, 200, 200, 200, 255}},
    {"gray16",
     {2, 1, 16, PNG_COLOR_TYPE_GRAY, {0x80, 0x80, 0xFF, 0xFF}, {}, {}},
     {128, 128, 128, 255, 255, 255, 255, 255}},
    {"gray1", {2, 1, 1, PNG_COLOR_TYPE_GRAY, {0x40}, {}, {}}, {0, 0, 0, 255, 255, 255, 255, 255}},
    {"grayAlpha",
     {2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {50, 255, 90, 0}, {}, {}},
     {50, 50, 50, 255, 90, 90, 90, 0}},
    {"rgb8",
     {2, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6}, {}, {}},
     {1, 2, 3, 255, 4, 5, 6, 255}},
    {"rgb16",
     {1, 1, 16, PNG_COLOR_TYPE_RGB, {0x12, 0x12, 0x80, 0x80, 0xFE, 0xFE}, {}, {}},
     {0x12, 0x80, 0xFE, 255}},
    {"rgbaTwoRows",
     {1, 2, 8, PNG_COLOR_TYPE_RGB_ALPHA, {10, 20, 30, 40, 50, 60, 70, 80}, {}, {}},
     {10, 20, 30, 40, 50, 60, 70, 80}},
    {"palette",
     {2, 1, 8, PNG_COLOR_TYPE_PALETTE, {1, 0}, {9, 8, 7, 250, 100, 0}, {}},
     {250, 100, 0, 255, 9, 8, 7, 255}},
    {"paletteAlpha",
     {2, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 1}, {9, 8, 7, 250, 100, 0}, {0}},
     {9, 8, 7, 0, 250, 100, 0, 255}},
    {"palette4bit",
     {2, 1, 4, PNG_COLOR_TYPE_PALETTE, {0x10}, {9, 8, 7, 250, 100, 0}, {}},
     {250, 100, 0, 255, 9, 8, 7, 255}},
};

// Labels become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Formats, PngDecodeTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

TEST_F(ImageIoTest, MissingFileFailsNamingIt) {
    std::string error;
    EXPECT_FALSE(loadPng(file("absent.png"), error));
    EXPECT_NE(error.find("absent.png"), std::string::npos) << error;
}

TEST_F(ImageIoTest, FileThatIsNotPngFails) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // loader opens the file.
    std::ofstream(file("text.png")) << "not a picture at all";
    std::string error;
    EXPECT_FALSE(loadPng(file("text.png"), error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ImageIoTest, TruncatedPngFails) {
    Image image(64, 64);
    std::string error;
    ASSERT_TRUE(savePng(file("whole.png"), image, error)) << error;
    // The PNG signature and header chunk take 8 + 25 = 33 bytes, so 60 bytes keep the dimensions
    // readable and cut the file off after them.
    std::filesystem::resize_file(file("whole.png"), 60);
    EXPECT_FALSE(loadPng(file("whole.png"), error));
}

TEST_F(ImageIoTest, HugeDimensionsAreRefusedBeforeAllocating) {
    // The file is well formed and holds all its 40000 samples, so the width is the reason left for
    // refusing it, as the message check confirms.
    RawPng wide{40000, 1, 8, PNG_COLOR_TYPE_GRAY, std::vector<std::uint8_t>(40000, 7), {}, {}};
    ASSERT_TRUE(testing::writeRawPng(file("wide.png"), wide));
    std::string error;
    EXPECT_FALSE(loadPng(file("wide.png"), error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

TEST_F(ImageIoTest, SavingIntoMissingDirectoryFails) {
    std::string error;
    EXPECT_FALSE(savePng(file("no/such/dir/out.png"), Image(2, 2), error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ImageIoTest, SavingAnEmptyImageFails) {
    std::string error;
    EXPECT_FALSE(savePng(file("empty.png"), Image{}, error));
}

} // namespace
} // namespace host
