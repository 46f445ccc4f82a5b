// Supports: tests/analysis, tests/look, tests/plugin/host_habits_test.cpp,
//   shader_compiler_test.cpp.
// The plugin module one test suite loads once and shares between its tests,
// on the binary's shared GL context, with its log lines captured.
#pragma once

#include "ffgl/abi.h"
#include "host/log_capture.h"
#include "host/plugin_module.h"
#include "shared_gl_context.h"

#include <memory>
#include <string>

namespace testsupport {

struct SuiteModule {
    std::unique_ptr<host::PluginModule> module;
    std::string error; // why there is no module

    // For SetUpTestSuite: the module at path, loaded with the context current.
    void load(const char* path) {
        if (sharedGlContext(error) == nullptr) {
            error = "no OpenGL 4.1 core context: " + error;
            return;
        }
        module = host::PluginModule::load(path, error);
        if (module) {
            module->setLogCallback(host::LogCapture::callback());
        }
    }

    // For TearDownTestSuite: deinitialised and unloaded as a host unloads
    // it, with the context current for whatever the plugin still releases.
    void unload() {
        std::string ignored;
        sharedGlContext(ignored);
        if (module) {
            module->callValue(ffgl::kDeinitialise, 0);
        }
        module.reset();
    }
};

} // namespace testsupport
