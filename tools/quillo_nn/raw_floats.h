// Raw little-endian float32 files, as the run command reads and writes them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quillo_nn {

// Empty with a reason when the file cannot be read or is not whole floats.
std::optional<std::vector<float>> readFloats(const std::string& path, std::string& error);

bool writeFloats(const std::string& path, const float* values, std::size_t count,
                 std::string& error);

} // namespace quillo_nn
