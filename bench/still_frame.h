// The 1080p still that the frame benchmarks show a plugin: the bundled
// photograph pillarboxed on black, as a live host hands a camera or clip
// frame over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// samples/astronaut.png scaled to the frame's height and centred on opaque
// black, premultiplied, rows bottom-up as a texture upload wants them; empty
// with the reader's reason when the photograph does not load.
std::vector<std::uint8_t> pillarboxedStill(int width, int height, std::string& error);

} // namespace bench
