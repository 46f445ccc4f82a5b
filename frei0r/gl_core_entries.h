#pragma once

#include <string>

namespace frei0r {

using GlProc = void (*)();
using GlProcLookup = GlProc (*)(const char* name);

// The OpenGL 1.x functions the plugin code calls by name are defined in the
// module itself and forward to the driver's, found through lookup: the module
// then links no GL library and loads where none is installed. False, with the
// first missing name, when the driver lacks one.
bool loadCoreGlEntries(GlProcLookup lookup, std::string& reason);

} // namespace frei0r
