// Supports: the tests in tests/plugin that drive a module through plugMain.
// Shared set-up for tests that drive a plugin module as a host does: one
// headless GL context per test binary and the module loaded once per suite.
#pragma once

#include "ffgl/abi.h"
#include "host/gl_context.h"
#include "host/log_capture.h"
#include "host/plugin_instance.h"
#include "host/plugin_module.h"
#include "shared_gl_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace plugintest {

inline host::GlContext& glContext() {
    std::string error;
    host::GlContext* context = testsupport::sharedGlContext(error);
    if (context == nullptr) {
        ADD_FAILURE() << "no GL context: " << error;
    }
    return *context;
}

inline std::unique_ptr<host::PluginModule> loadModule(const char* path) {
    std::string error;
    auto module = host::PluginModule::load(path, error);
    EXPECT_TRUE(module) << error;
    if (module) {
        module->setLogCallback(host::LogCapture::callback());
    }
    return module;
}

inline ffgl::FFUInt32 u32(ffgl::FFMixed value) {
    return value.UIntValue;
}

inline const char* text(ffgl::FFMixed value) {
    return static_cast<const char*>(value.PointerValue);
}

// A handle a host got from code 18, or null when it failed.
inline ffgl::FFInstanceID instantiate(const host::PluginModule& module, int width, int height) {
    const ffgl::FFGLViewportStruct viewport = host::viewportOf(width, height);
    const ffgl::FFInstanceID handle =
        module.callPointer(ffgl::kInstantiateGL, &viewport).PointerValue;
    return host::isFailedInstance(handle) ? nullptr : handle;
}

} // namespace plugintest
