#include "ffgl/gl_loader.h"

#include "fx/gl/gl_loading.h"

#include <string>

namespace ffgl {

bool ensureGlLoaded() {
    // A host sees the failure as FF_FAIL from code 18; the plugin has nothing
    // more to tell it.
    std::string reason;
    return fx::loadGlEntryPoints(reason);
}

} // namespace ffgl
