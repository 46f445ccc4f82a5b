/*
 * Reads and writes PNG files through libpng's simplified API, which works on one png_image control
 * structure. Loading takes two steps: the header is read first, its size is checked, and only then
 * is memory allocated and the picture decoded. Both savePng overloads go through writePng and
 * differ only in pixel format. Failures return an empty result or false, with the reason in error.
 */
#include "host/image_io.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace host {
namespace {

// Beyond this a corrupt or hostile header would make us allocate gigabytes.
constexpr png_uint_32 kMaxSide = 32768;
// 268,435,456 pixels, or 1 GiB as RGBA. It is needed beside the side limit: 32768 x 32768 passes
// that one but has four times too many pixels, while 32768 x 8192 is just allowed.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

std::string pngFailure(const std::string& what, const std::string& path, const png_image& png) {
    return "cannot " + what + " " + path + ": " + png.message;
}

// One writer for every pixel format: `pixels` holds the rows top-down, tightly
// packed, with PNG_IMAGE_PIXEL_SIZE(format) bytes a pixel.
bool writePng(const std::string& path, int width, int height, png_uint_32 format,
              const std::vector<std::uint8_t>& pixels, std::string& error) {
    // Negative sides count as 0, because converting them to size_t would give huge values.
    const std::size_t pixelCount = static_cast<std::size_t>(width > 0 ? width : 0) *
                                   static_cast<std::size_t>(height > 0 ? height : 0);
    // libpng is given only a pointer and trusts the dimensions, so a size mismatch has to be
    // caught here or it would read past the vector. A 2x2 picture needs 16 bytes as RGBA and 4 as
    // grey.
    if (pixelCount == 0 || pixels.size() != pixelCount * PNG_IMAGE_PIXEL_SIZE(format)) {
        error = "cannot write " + path + ": empty or malformed image";
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = format;
    // The zeros mean no conversion to 8 bits and a row stride equal to the packed row length.
    if (png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr) == 0) {
        error = pngFailure("write", path, png);
        return false;
    }
    return true;
}

} // namespace

std::optional<Image> loadPng(const std::string& path, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        error = pngFailure("read", path, png);
        return std::nullopt;
    }
    // One side is widened to 64 bits first, so the product cannot wrap around and slip under the
    // limit.
    if (png.width > kMaxSide || png.height > kMaxSide ||
        std::uint64_t{png.width} * png.height > kMaxPixels) {
        error = "cannot read " + path + ": " + std::to_string(png.width) + "x" +
                std::to_string(png.height) + " is too large";
        // A successful header read leaves libpng holding the open file and its read state, which
        // must be released when decoding is skipped.
        png_image_free(&png);
        return std::nullopt;
    }
    // 16-bit files without colour-space chunks are almost always sRGB photos;
    // libpng would otherwise take them as linear and brighten them.
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    // Has to be set before the image is sized and decoded: it makes libpng deliver four bytes a
    // pixel, which is what Image allocates.
    png.format = PNG_FORMAT_RGBA;
    Image image(static_cast<int>(png.width), static_cast<int>(png.height));
    if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
        error = pngFailure("decode", path, png);
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

bool savePng(const std::string& path, const Image& image, std::string& error) {
    return writePng(path, image.width, image.height, PNG_FORMAT_RGBA, image.rgba, error);
}

bool savePng(const std::string& path, const GreyImage& image, std::string& error) {
    return writePng(path, image.width, image.height, PNG_FORMAT_GRAY, image.values, error);
}

} // namespace host
