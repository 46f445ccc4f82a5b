#pragma once

namespace ffgl {

// Hosts read some texts as fixed 16-byte fields rather than as C strings:
// FFGL 1.x-era hosts copy 16 bytes of every parameter name, and the
// interface allows a name with no terminator at 16 characters. Texts packed
// back to back would show the start of the next one. This answers a copy of
// text that is zero-filled to at least 16 bytes after its terminator, and
// lives until the process ends, as the static text it stands for. Null gives
// null. Safe from any thread.
const char* fixedWidthText(const char* text);

} // namespace ffgl
