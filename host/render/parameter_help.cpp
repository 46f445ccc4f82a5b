/*
 * Writes the parameter section of the help text. parameterHelp loads the module, reads its catalog
 * and, if a GL context and an instance can be made, adds the displayed ranges. describeParameters
 * then formats whatever the catalog holds, with valuesOf supplying the text for each parameter.
 */
#include "host/render/parameter_help.h"

#include "host/gl_context.h"
#include "host/parameter_display.h"
#include "host/plugin_instance.h"
#include "host/plugin_module.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

// What --param takes for info; empty for kinds it cannot set.
std::string valuesOf(const ParameterInfo& info) {
    // An empty result makes describeParameters leave the parameter out, which also happens to an
    // option without elements.
    switch (info.type) {
    case ffgl::kParamBoolean:
    case ffgl::kParamEvent:
        return "on, off";
    case ffgl::kParamOption: {
        std::string names;
        for (const char* element : info.desc.options) {
            names += (names.empty() ? "" : ", ") + std::string(element);
        }
        return names;
    }
    case ffgl::kParamText:
    case ffgl::kParamFile:
    case ffgl::kParamBuffer:
        return {};
    default:
        if (!info.display) {
            return "a host value from 0 to 1";
        }
        return info.display->lowText + " to " + info.display->highText +
               (info.display->unit.empty() ? "" : " " + info.display->unit);
    }
}

} // namespace

std::string describeParameters(const ParameterCatalog& catalog) {
    // The widest name is taken over the whole catalog, including parameters that are not listed,
    // so the subtraction below cannot go under zero. With a widest name of 10, "Size" gets 10 - 4
    // + 2 = 8 spaces.
    std::size_t width = 0;
    for (const ParameterInfo& info : catalog.parameters()) {
        width = std::max(width, std::strlen(info.desc.name));
    }
    std::string text = "Parameters (--param \"Name=value\", names as a host lists them):\n";
    for (const ParameterInfo& info : catalog.parameters()) {
        const std::string values = valuesOf(info);
        if (!values.empty()) {
            const std::string name = info.desc.name;
            text += "  " + name + std::string(width - name.size() + 2, ' ') + values + "\n";
        }
    }
    text += "A slider's value is read as shown, with or without its unit (\"130 px\", \"130\",\n"
            "\"85 %\"); a number with a decimal point, or after '=', is the host value 0..1\n"
            "(\"0.45\", \"=1\").\n";
    return text;
}

std::string parameterHelp(const std::string& modulePath) {
    std::string error;
    const auto module = PluginModule::load(modulePath, error);
    if (!module) {
        return "Parameters: not listed (" + error + ")\n";
    }
    ParameterCatalog catalog = ParameterCatalog::read(*module);
    // The ranges are what an instance displays; without a context the names
    // and kinds still help.
    if (auto context = GlContext::create(error)) {
        // The instance is scoped inside the context, so it is destroyed while the context still
        // exists. Both are gone before the module is deinitialised below.
        if (auto instance = Instance::create(*module, 64, 64, error)) {
            readDisplayScales(*instance, catalog);
        }
    }
    module->callValue(ffgl::kDeinitialise, 0);
    return describeParameters(catalog);
}

} // namespace host
