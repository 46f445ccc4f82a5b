// The plugin's parameters as a host lists them (codes 4, 5, 15, 31, 35),
// and the translation of "Name=value" texts into an index and a host value.
#pragma once

#include "ffgl/abi.h"
#include "fx/effect/param_desc.h"
#include "host/parameter_display.h"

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
    // A slider's display as an instance shows it; empty until one was asked
    // (see readDisplayScales) or when it shows no linear scale.
    std::optional<DisplayScale> display;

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

    // Booleans take on/off/true/false/1/0, options an element name or index.
    // A slider takes its host value 0..1 written with a decimal point or an
    // exponent ("0.45", "1.0") or after '=' ("=1"); when its display is known
    // it also takes the value as shown, in its units or with none ("130 px",
    // "130", "85%", "3.2 /s"), a number without a point ("45") being in
    // display units. Without a known display any number 0..1 is the host
    // value. Empty with a one-line reason that gives the valid values.
    std::optional<ParameterSetting> resolve(std::string_view name, std::string_view value,
                                            std::string& error) const;

    // The display of the parameter at `index` (none: unknown).
    void setDisplayScale(ffgl::FFUInt32 index, std::optional<DisplayScale> scale);

    // The names joined by ", ", for messages.
    std::string nameList() const;

private:
    std::vector<ParameterInfo> parameters_;
};

} // namespace host
