// The plugin's parameters as a host lists them (codes 4, 5, 15, 31, 35),
// and the translation of "Name=value" texts into an index and a host value.
#pragma once

#include "ffgl/abi.h"
#include "fx/effect/param_desc.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

class PluginModule;

// One parameter as a module lists it: its index, the module's own type code
// (which also tells apart kinds no look declares: integers, text, files,
// colours) and its description as the plugin's tables write one. The entry
// keeps the texts its description views, so entries copy freely.
class ParameterInfo {
public:
    ParameterInfo() = default;
    ParameterInfo(ffgl::FFUInt32 index, std::string name, ffgl::FFUInt32 type,
                  std::vector<std::string> elements = {});

    ffgl::FFUInt32 index = 0;
    ffgl::FFUInt32 type = ffgl::kParamStandard;
    fx::ParamDesc desc;

private:
    struct Texts;
    std::shared_ptr<const Texts> texts_;
};

struct ParameterSetting {
    ffgl::FFUInt32 index = 0;
    float value = 0.0f;

    bool operator==(const ParameterSetting&) const = default;
};

class ParameterCatalog {
public:
    explicit ParameterCatalog(std::vector<ParameterInfo> parameters)
        : parameters_(std::move(parameters)) {}

    // Asks the module; sends code 34 first, as hosts do before any query.
    static ParameterCatalog read(const PluginModule& module);

    const std::vector<ParameterInfo>& parameters() const { return parameters_; }

    // Exact name first, then ignoring case; null when unknown.
    const ParameterInfo* find(std::string_view name) const;

    // Booleans take on/off/true/false/1/0, options an element name or index,
    // other types a number from 0 to 1. Empty with a one-line reason that
    // lists the valid names or values.
    std::optional<ParameterSetting> resolve(std::string_view name, std::string_view value,
                                            std::string& error) const;

    // The names joined by ", ", for messages.
    std::string nameList() const;

private:
    std::vector<ParameterInfo> parameters_;
};

} // namespace host
