// Readable text for libav's negative error codes.
#pragma once

#include <string>

namespace host {

std::string libavError(int code);

// libav prints its own warnings to stderr by default; the tools report
// failures themselves, in one line each. Decoders' warnings and errors are
// kept for takeDecoderMessages instead.
void silenceLibavLog();

// What libav's decoders warned of since the last call ("EOI missing,
// emulating"), each message once, joined by "; "; empty when nothing.
std::string takeDecoderMessages();

} // namespace host
