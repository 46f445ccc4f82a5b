// Supports: the tests in tests/host that need GL.
// One GL context for the whole test binary, as a host has one per thread.
#pragma once

#include "host/gl_context.h"

#include <string>

namespace host::testing {

// Null when no context can be made; the reason goes to *error.
GlContext* sharedContext(std::string* error = nullptr);

} // namespace host::testing

// Fails the calling test when the shared context could not be made: every
// machine that builds the host has Mesa's software renderer at least.
#define ASSERT_GL_CONTEXT()                                                                        \
    do {                                                                                           \
        std::string contextError;                                                                  \
        ASSERT_NE(::host::testing::sharedContext(&contextError), nullptr)                          \
            << "no OpenGL 4.1 core context: " << contextError;                                     \
    } while (false)
