// Readable text for libav's negative error codes.
#pragma once

#include <string>

namespace host {

std::string libavError(int code);

// libav prints its own warnings to stderr by default; the tools report
// failures themselves, in one line each.
void silenceLibavLog();

} // namespace host
