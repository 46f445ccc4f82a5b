#pragma once

#include <string>

namespace fx {

// Loads the OpenGL 4.1 core entry points through GLEW, once per process, with
// a context current. Retried on the next call until it succeeds; false with
// the reason. Every host layer loads GL through this one rule.
bool loadGlEntryPoints(std::string& reason);

} // namespace fx
