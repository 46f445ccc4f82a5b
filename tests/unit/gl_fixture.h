// Supports: the tests in tests/unit that need GL.
// One headless GL context for the whole test binary.
#pragma once

#include "host/gl_context.h"
#include "shared_gl_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// ADD_FAILURE records the reason but ends nothing; the false result makes the ASSERT_TRUE in SetUp
// fail, and googletest then skips the test body.
inline bool ensureGlContext() {
    std::string error;
    const bool made = testsupport::sharedGlContext(error) != nullptr;
    if (!made) {
        ADD_FAILURE() << "no GL context: " << error;
    }
    return made;
}

class GlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ensureGlContext()); }
};
