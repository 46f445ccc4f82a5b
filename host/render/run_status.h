// How a run ends: the process exit status, and the failure that set it.
#pragma once

#include <string>

namespace host {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1; // GL, module or plugin failure
inline constexpr int kExitUsage = 2;   // bad arguments, unreadable input, unwritable output

struct RenderFailure {
    int status;
    std::string message;
};

} // namespace host
