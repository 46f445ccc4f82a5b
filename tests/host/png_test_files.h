// Supports: tests/host and tests/host/render (PNG files and temporary directories).
// Writes PNG files in the exact colour type and bit depth a test asks for,
// which the save path of the host (always 8-bit RGBA) cannot produce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::testing {

struct RawPng {
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    int colorType = 0;                      // a PNG_COLOR_TYPE_* value
    std::vector<std::uint8_t> rows;         // packed rows top-down, 16-bit samples big-endian
    std::vector<std::uint8_t> palette;      // RGB triples, palette images only
    std::vector<std::uint8_t> paletteAlpha; // tRNS entries, palette images only
};

// False when libpng reports an error.
bool writeRawPng(const std::string& path, const RawPng& png);

// A fresh empty directory under the system's temporary directory.
std::string makeTempDir(const std::string& label);

// Removes a directory made by makeTempDir. On Windows a file another process
// has just closed can stay locked for a moment (seen under Wine right after the
// render tool exits), so removal is retried for up to two seconds; what still
// cannot be removed is reported on stderr and left, since cleaning up is not
// what any test checks.
void removeTempDir(const std::string& path);

} // namespace host::testing
