#include "host/parameter_catalog.h"

#include "host/plugin_module.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace host {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string textAt(const ffgl::FFMixed& answer) {
    const auto* text = static_cast<const char*>(answer.PointerValue);
    return text != nullptr ? std::string(text) : std::string();
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        out += (out.empty() ? "" : ", ") + item;
    }
    return out;
}

// A whole-text decimal number; no partial parses, no NaN or infinity.
std::optional<double> parseNumber(std::string_view text) {
    const std::string copy(text);
    if (copy.empty() || std::isspace(static_cast<unsigned char>(copy.front()))) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<float> parseBoolean(std::string_view text) {
    for (std::string_view on : {"on", "true", "1"}) {
        if (equalsIgnoringCase(text, on)) {
            return 1.0f;
        }
    }
    for (std::string_view off : {"off", "false", "0"}) {
        if (equalsIgnoringCase(text, off)) {
            return 0.0f;
        }
    }
    return std::nullopt;
}

std::optional<float> parseOption(const ParameterInfo& info, std::string_view text) {
    for (std::size_t j = 0; j < info.elements.size(); ++j) {
        if (info.elements[j] == text) {
            return static_cast<float>(j);
        }
    }
    for (std::size_t j = 0; j < info.elements.size(); ++j) {
        if (equalsIgnoringCase(info.elements[j], text)) {
            return static_cast<float>(j);
        }
    }
    const std::optional<double> number = parseNumber(text);
    if (number && *number >= 0.0 && *number == std::floor(*number) &&
        *number < static_cast<double>(info.elements.size())) {
        return static_cast<float>(*number);
    }
    return std::nullopt;
}

} // namespace

ParameterCatalog ParameterCatalog::read(const PluginModule& module) {
    module.call(ffgl::kInitialiseV2, ffgl::mixedUInt(0));
    std::vector<ParameterInfo> parameters;
    const ffgl::FFUInt32 count = module.callValue(ffgl::kGetNumParameters, 0).UIntValue;
    // A broken module answering FF_FAIL must not make us loop four billion times.
    if (count == ffgl::kFail) {
        return ParameterCatalog(std::move(parameters));
    }
    for (ffgl::FFUInt32 index = 0; index < count; ++index) {
        ParameterInfo info;
        info.index = index;
        info.name = textAt(module.callValue(ffgl::kGetParameterName, index));
        info.type = module.callValue(ffgl::kGetParameterType, index).UIntValue;
        if (info.type == ffgl::kParamOption) {
            const ffgl::FFUInt32 elements =
                module.callValue(ffgl::kGetNumParameterElements, index).UIntValue;
            for (ffgl::FFUInt32 j = 0; elements != ffgl::kFail && j < elements; ++j) {
                const ffgl::ParameterElementQuery query{index, j};
                info.elements.push_back(
                    textAt(module.callPointer(ffgl::kGetParameterElementName, &query)));
            }
        }
        parameters.push_back(std::move(info));
    }
    return ParameterCatalog(std::move(parameters));
}

const ParameterInfo* ParameterCatalog::find(std::string_view name) const {
    for (const ParameterInfo& info : parameters_) {
        if (info.name == name) {
            return &info;
        }
    }
    for (const ParameterInfo& info : parameters_) {
        if (equalsIgnoringCase(info.name, name)) {
            return &info;
        }
    }
    return nullptr;
}

std::optional<ParameterSetting>
ParameterCatalog::resolve(std::string_view name, std::string_view value, std::string& error) const {
    const ParameterInfo* info = find(name);
    if (info == nullptr) {
        error = "unknown parameter \"" + std::string(name) + "\"; valid: " + nameList();
        return std::nullopt;
    }
    const std::string prefix =
        "bad value \"" + std::string(value) + "\" for \"" + info->name + "\"; valid: ";
    switch (info->type) {
    case ffgl::kParamBoolean:
    case ffgl::kParamEvent:
        if (const auto flag = parseBoolean(value)) {
            return ParameterSetting{info->index, *flag};
        }
        error = prefix + "on, off, true, false, 1, 0";
        return std::nullopt;
    case ffgl::kParamOption:
        if (const auto element = parseOption(*info, value)) {
            return ParameterSetting{info->index, *element};
        }
        error = prefix + joined(info->elements) + " (or their index)";
        return std::nullopt;
    case ffgl::kParamText:
    case ffgl::kParamFile:
    case ffgl::kParamBuffer:
        error = "parameter \"" + info->name + "\" takes no value from the command line";
        return std::nullopt;
    default:
        if (const auto number = parseNumber(value); number && *number >= 0.0 && *number <= 1.0) {
            return ParameterSetting{info->index, static_cast<float>(*number)};
        }
        error = prefix + "a number from 0 to 1";
        return std::nullopt;
    }
}

std::string ParameterCatalog::nameList() const {
    std::vector<std::string> names;
    for (const ParameterInfo& info : parameters_) {
        names.push_back(info.name);
    }
    return joined(names);
}

} // namespace host
