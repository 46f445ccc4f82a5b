#pragma once

#include "frei0r/gl_core_entries.h"

#include <string>

namespace frei0r {

// Loads the OpenGL entry points once per process, with one of the module's
// contexts current: the 1.x functions, then GLEW. Retried on the next call
// until it succeeds; false with the reason.
bool ensureGlEntryPoints(GlProcLookup lookup, std::string& reason);

} // namespace frei0r
