// Where in the bar a host running at a steady tempo is at a given frame.
#pragma once

#include <cstdint>

namespace host {

// Fractional part of the bars elapsed at frame / fps seconds, four beats a bar.
float barPhaseAt(std::int64_t frame, double fps, double bpm);

} // namespace host
