#pragma once

namespace ffgl {

// Loads the OpenGL entry points once per process, with the host's context
// current. Retried on the next instantiation until it succeeds.
bool ensureGlLoaded();

} // namespace ffgl
