/*
 * Writes test PNGs through libpng with the samples passed on as given, and makes and removes the
 * directories they live in. writeRawPng checks the row data, splits it into row pointers and opens
 * the file, and then an inner function makes all the libpng calls. Keeping the two apart matters
 * because a libpng error jumps out of the inner function, while the vectors and the file handle
 * belong to the outer one and are released there on either outcome.
 */
#include "png_test_files.h"

#include <png.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>

namespace host::testing {
namespace {

// Kept free of C++ objects with destructors: libpng leaves through longjmp.
bool writeWithLibpng(FILE* file, const RawPng& image, png_bytep* rowPointers) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first. If a later libpng call fails, control comes back here with a
    // nonzero value and the structures are freed. The null check comes first, and the destroy call
    // copes with a null info.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), image.bitDepth, image.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.colorType == PNG_COLOR_TYPE_PALETTE) {
        // The palette is a flat list of bytes, three to a colour, so 6 bytes make 2 entries.
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(image.palette.data()),
                     static_cast<int>(image.palette.size() / 3));
        // The table may be shorter than the palette; PNG treats the entries without a value as
        // opaque.
        if (!image.paletteAlpha.empty()) {
            png_set_tRNS(png, info, image.paletteAlpha.data(),
                         static_cast<int>(image.paletteAlpha.size()), nullptr);
        }
    }
    png_write_info(png, info);
    png_write_image(png, rowPointers);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writeRawPng(const std::string& path, const RawPng& image) {
    // The height is tested first, which keeps the remainder from dividing by zero.
    if (image.height <= 0 || image.rows.size() % static_cast<std::size_t>(image.height) != 0) {
        return false;
    }
    // The row length follows from the data: 8 bytes over 2 rows give 4 per row. Callers must
    // supply whole rows, padded to full bytes, for the width, depth and colour type.
    const std::size_t stride = image.rows.size() / static_cast<std::size_t>(image.height);
    std::vector<png_bytep> rowPointers;
    // libpng takes pointers to writable rows, so a copy is used. It must not be resized once the
    // pointers are taken.
    std::vector<std::uint8_t> rows = image.rows;
    for (int y = 0; y < image.height; ++y) {
        rowPointers.push_back(rows.data() + static_cast<std::size_t>(y) * stride);
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = writeWithLibpng(file, image, rowPointers.data());
    // fclose comes first in the condition, so the file is closed even after a failed write, and an
    // error while flushing also counts as failure.
    return std::fclose(file) == 0 && written;
}

std::string makeTempDir(const std::string& label) {
    std::random_device random;
    const auto path = std::filesystem::temp_directory_path() /
                      ("quillo-host-" + label + "-" + std::to_string(random()));
    std::filesystem::create_directories(path);
    return path.string();
}

void removeTempDir(const std::string& path) {
    std::error_code failure;
    for (int attempt = 0; attempt < 40; ++attempt) {
        failure.clear();
        // This form reports through the error code and does not throw. A path that is already gone
        // is no error, so the loop ends at once.
        std::filesystem::remove_all(path, failure);
        if (!failure) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "could not remove %s: %s\n", path.c_str(), failure.message().c_str());
}

} // namespace host::testing
