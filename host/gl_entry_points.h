// Loading the OpenGL entry points through GLEW once a context is current;
// shared by every platform's GlContext.
#pragma once

#include <string>

namespace host {

// False with a reason when the core 4.1 entry points could not be loaded.
bool loadGlEntryPoints(std::string& error);

} // namespace host
