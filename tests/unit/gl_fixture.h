// One headless GL context for the whole test binary.
#pragma once

#include "host/gl_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

inline bool ensureGlContext() {
    static std::unique_ptr<host::GlContext> context = [] {
        std::string error;
        auto made = host::GlContext::create(error);
        if (!made) {
            ADD_FAILURE() << "no GL context: " << error;
        }
        return made;
    }();
    return context != nullptr;
}

class GlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ensureGlContext()); }
};
