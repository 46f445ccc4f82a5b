// The input picture as the plugin's texture wants it: colour multiplied by
// alpha (rounded x * a / 255, the same bytes as host::premultiplyAlpha) and
// the rows turned bottom-up, in one pass over the pixels with the widest
// vectors the processor has.
#pragma once

#include "host/image.h"

#include <cstdint>

namespace host {

// Writes straight's rows premultiplied into bottomUp, the last row first:
// straight.width * 4 bytes a row, tightly packed, straight.height rows.
void writePremultipliedBottomUp(const Image& straight, std::uint8_t* bottomUp);

} // namespace host
