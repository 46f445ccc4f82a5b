/*
 * Converts between float vectors and files of four-byte values, lowest byte first. Both directions
 * build each value with shifts, so the result does not depend on the host's byte order. Failures
 * come back as text in error, which the caller prints.
 */
#include "tools/quillo_nn/raw_floats.h"

#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace quillo_nn {

// Byte order is fixed by the file format, not by the machine.
std::optional<std::vector<float>> readFloats(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file),
                                           std::istreambuf_iterator<char>()};
    if (file.bad()) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    // An empty file passes this test and gives an empty vector, not a failure; the caller has to
    // compare the count with what it needs.
    if (bytes.size() % 4 != 0) {
        error = path + " holds " + std::to_string(bytes.size()) +
                " bytes, not a whole number of float32 values";
        return std::nullopt;
    }
    std::vector<float> values(bytes.size() / 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const unsigned char* b = &bytes[4 * i];
        // Bytes 00 00 80 3F combine to 0x3F800000, which is 1.0f.
        const std::uint32_t bits = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                                   std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
        values[i] = std::bit_cast<float>(bits);
    }
    return values;
}

bool writeFloats(const std::string& path, const float* values, std::size_t count,
                 std::string& error) {
    std::vector<char> bytes(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const auto bits = std::bit_cast<std::uint32_t>(values[i]);
        for (std::size_t k = 0; k < 4; ++k) {
            bytes[4 * i + k] = static_cast<char>((bits >> (8 * k)) & 0xFFu);
        }
    }
    // Opening with trunc discards any earlier content of the file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes buffered data, so the one check below covers a failed open,
    // write or flush.
    file.close();
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace quillo_nn
