/*
 * Creates the context on the first call and hands out the same one, or the same failure, on later
 * calls.
 */
#include "shared_context.h"

#include <memory>

namespace host::testing {

GlContext* sharedContext(std::string* error) {
    static std::string reason;
    static const std::unique_ptr<GlContext> context = GlContext::create(reason);
    if (error != nullptr) {
        *error = reason;
    }
    if (context) {
        // Made current on each call, in case another context was current in between.
        context->makeCurrent();
    }
    return context.get();
}

} // namespace host::testing
