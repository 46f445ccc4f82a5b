// Supports: tests/plugin, tests/look, tests/analysis, tests/unit, tests/host/render (window tests).
// One headless GL context for a whole test binary, as a host has one per
// thread; made current on each call. It lives until the process ends.
#pragma once

#include "host/gl_context.h"

#include <memory>
#include <string>

namespace testsupport {

// Null, with the reason in error, when no context can be made.
inline host::GlContext* sharedGlContext(std::string& error) {
    static std::string reason;
    static const std::unique_ptr<host::GlContext> context = host::GlContext::create(reason);
    error = reason;
    if (context) {
        context->makeCurrent();
    }
    return context.get();
}

} // namespace testsupport
