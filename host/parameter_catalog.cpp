/*
 * Asks a plugin module for its parameters and turns name and value texts into the floats a host
 * sets. read() builds the catalog through calls to the module; resolve() then works on that stored
 * copy, finding the parameter and parsing the text by its type. Sliders are read as plain host
 * values from 0 to 1 until setDisplayScale() gives them a range, after which whole numbers and
 * numbers with a unit are taken in display units. Failures come back as an empty result with a
 * message listing what is valid.
 */
#include "host/parameter_catalog.h"

#include "ffgl/param_codes.h"
#include "host/plugin_module.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace host {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The size test must come first: std::equal reads b for as long as a lasts. The casts matter
    // because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Copies the text, so the result does not depend on how long the module keeps its buffer. A null
// pointer becomes an empty string.
std::string textAt(const ffgl::FFMixed& answer) {
    const auto* text = static_cast<const char*>(answer.PointerValue);
    return text != nullptr ? std::string(text) : std::string();
}

template <typename Texts> std::string joined(const Texts& items) {
    std::string out;
    for (const auto& item : items) {
        out += (out.empty() ? "" : ", ") + std::string(item);
    }
    return out;
}

// A whole-text decimal number; no partial parses, no NaN or infinity.
std::optional<double> parseNumber(std::string_view text) {
    const std::string copy(text);
    // strtod would skip leading white space by itself, so it is refused here.
    if (copy.empty() || std::isspace(static_cast<unsigned char>(copy.front()))) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // The end check turns away trailing text such as "0.5x"; the finite check also catches
    // overflow, as in "1e999".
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

// An exact match wins over one that ignores case, and a name wins over an index, so an option
// named "2" is found by name first. With four options "3" gives the last one, while "4" and "1.5"
// give nothing.
std::optional<float> parseOption(const fx::ParamDesc& desc, std::string_view text) {
    for (std::size_t j = 0; j < desc.options.size(); ++j) {
        if (desc.options[j] == text) {
            return static_cast<float>(j);
        }
    }
    for (std::size_t j = 0; j < desc.options.size(); ++j) {
        if (equalsIgnoringCase(desc.options[j], text)) {
            return static_cast<float>(j);
        }
    }
    const std::optional<double> number = parseNumber(text);
    if (number && *number >= 0.0 && *number == std::floor(*number) &&
        *number < static_cast<double>(desc.options.size())) {
        return static_cast<float>(*number);
    }
    return std::nullopt;
}

std::optional<float> hostValue(std::string_view text) {
    const std::optional<double> number = parseNumber(text);
    if (number && *number >= 0.0 && *number <= 1.0) {
        return static_cast<float>(*number);
    }
    return std::nullopt;
}

// Ignores case and white space anywhere in the unit, so "DB" matches "dB".
bool sameUnit(std::string_view given, std::string_view shown) {
    auto squeezed = [](std::string_view text) {
        std::string out;
        for (const char c : text) {
            if (!std::isspace(static_cast<unsigned char>(c))) {
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        return out;
    };
    return squeezed(given) == squeezed(shown);
}

// A value in display units as a host value; empty outside the shown range.
std::optional<float> fromDisplay(const DisplayScale& scale, double shown) {
    // On a scale from -60 to 12, a shown -24 becomes 36 / 72 = 0.5. A scale whose low end is the
    // larger number works as well, as both differences change sign.
    const double value = (shown - scale.low) / (scale.high - scale.low);
    // The shown ends themselves map to exactly 0 and 1.
    constexpr double kSlack = 1e-9;
    // Written as a negated test so that NaN is refused too, which is what 0 / 0 gives when both
    // ends of the scale are equal. The slack admits rounding errors at the ends, and the clamp
    // below removes them.
    if (!(value >= -kSlack && value <= 1.0 + kSlack)) {
        return std::nullopt;
    }
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// A host value is written with a decimal point or an exponent, or after '='
// whatever it looks like; a whole number, or any number with the unit, is
// in the units the display shows.
std::optional<float> resolveSlider(const ParameterInfo& info, std::string_view value,
                                   std::string& error) {
    const std::string name(info.desc.name);
    // On a scale from 0 to 100, "1" gives 0.01, while "1.0" and "=1" both give 1. A branch that
    // finds no valid value falls through to the messages below.
    if (!value.empty() && value.front() == '=') {
        if (const auto raw = hostValue(value.substr(1))) {
            return raw;
        }
    } else if (!info.display) {
        if (const auto raw = hostValue(value)) {
            return raw;
        }
    } else if (const auto shown = splitDisplayed(value)) {
        const bool fraction = shown->numberText.find_first_of(".eE") != std::string::npos;
        if (shown->unit.empty() && fraction) {
            if (const auto raw = hostValue(value)) {
                // A number with a unit is read as a display value even when it has a decimal
                // point; a unit other than the scale's is an error.
                return raw;
            }
        } else if (shown->unit.empty() || sameUnit(shown->unit, info.display->unit)) {
            if (const auto raw = fromDisplay(*info.display, shown->number)) {
                return raw;
            }
        }
    }
    if (!info.display) {
        error = "bad value \"" + std::string(value) + "\" for \"" + name +
                "\"; valid: a number from 0 to 1";
        return std::nullopt;
    }
    const DisplayScale& scale = *info.display;
    const std::string range = name + " takes " + scale.lowText + " to " + scale.highText +
                              (scale.unit.empty() ? "" : " " + scale.unit) + ", not \"" +
                              std::string(value) + "\"";
    const auto shown = splitDisplayed(value);
    // Catches a likely slip: on a scale of 0 to 100 %, "12.5" is out of range as a host value but
    // would be valid as a display value, so the message suggests "12.5 %". Without a unit on the
    // scale there is no such spelling to suggest.
    if (shown && shown->unit.empty() && !scale.unit.empty() &&
        shown->numberText.find_first_of(".eE") != std::string::npos &&
        fromDisplay(scale, shown->number)) {
        error = range + ": a number with a decimal point is a host value from 0 to 1 (write \"" +
                shown->numberText + " " + scale.unit + "\" for the value shown)";
    } else {
        error = range + " (or a host value from 0 to 1 with a decimal point or after '=': "
                        "\"0.45\", \"=1\")";
    }
    return std::nullopt;
}

} // namespace

// Owns the characters that desc points to. It lives in its own heap block, so the pointers stay
// valid when a ParameterInfo is moved, for instance as the catalog's vector grows.
struct ParameterInfo::Texts {
    std::string name;
    std::vector<std::string> elements;
    std::vector<const char*> elementNames;
};

ParameterInfo::ParameterInfo(ffgl::FFUInt32 at, std::string name, ffgl::FFUInt32 code,
                             std::vector<std::string> elements)
    : index(at), type(code) {
    auto texts = std::make_shared<Texts>();
    texts->name = std::move(name);
    texts->elements = std::move(elements);
    // Pointers are taken only once the elements are in their final place: a short string keeps its
    // characters inside the string object, so moving the object would leave c_str() dangling.
    for (const std::string& element : texts->elements) {
        texts->elementNames.push_back(element.c_str());
    }
    desc.name = texts->name.c_str();
    desc.kind = ffgl::kindOf(type);
    desc.options = texts->elementNames;
    texts_ = std::move(texts);
}

// Each parameter is queried by index for its name and type, and options also for their element
// names. If the count call fails the catalog is empty, and resolve() then knows no names.
ParameterCatalog ParameterCatalog::read(const PluginModule& module) {
    module.call(ffgl::kInitialiseV2, ffgl::mixedUInt(0));
    std::vector<ParameterInfo> parameters;
    const ffgl::FFUInt32 count = module.callValue(ffgl::kGetNumParameters, 0).UIntValue;
    // A broken module answering FF_FAIL must not make us loop four billion times.
    if (count == ffgl::kFail) {
        return ParameterCatalog(std::move(parameters));
    }
    for (ffgl::FFUInt32 index = 0; index < count; ++index) {
        std::string name = textAt(module.callValue(ffgl::kGetParameterName, index));
        const ffgl::FFUInt32 type = module.callValue(ffgl::kGetParameterType, index).UIntValue;
        std::vector<std::string> elements;
        if (type == ffgl::kParamOption) {
            const ffgl::FFUInt32 elementCount =
                module.callValue(ffgl::kGetNumParameterElements, index).UIntValue;
            // A failed element count is also a huge number, so it is checked before the loop body
            // runs; the option is kept, with no elements.
            for (ffgl::FFUInt32 j = 0; elementCount != ffgl::kFail && j < elementCount; ++j) {
                const ffgl::ParameterElementQuery query{index, j};
                elements.push_back(
                    textAt(module.callPointer(ffgl::kGetParameterElementName, &query)));
            }
        }
        parameters.emplace_back(index, std::move(name), type, std::move(elements));
    }
    return ParameterCatalog(std::move(parameters));
}

// The exact pass covers the whole list before case is ignored, so two names that differ only in
// case can both be reached. The pointer refers into the catalog and must not outlive it.
const ParameterInfo* ParameterCatalog::find(std::string_view name) const {
    for (const ParameterInfo& info : parameters_) {
        if (info.desc.name == name) {
            return &info;
        }
    }
    for (const ParameterInfo& info : parameters_) {
        if (equalsIgnoringCase(info.desc.name, name)) {
            return &info;
        }
    }
    return nullptr;
}

// Writes error only on failure; a successful call leaves it as it was.
std::optional<ParameterSetting>
ParameterCatalog::resolve(std::string_view name, std::string_view value, std::string& error) const {
    const ParameterInfo* info = find(name);
    if (info == nullptr) {
        error = "unknown parameter \"" + std::string(name) + "\"; valid: " + nameList();
        return std::nullopt;
    }
    const std::string prefix =
        "bad value \"" + std::string(value) + "\" for \"" + info->desc.name + "\"; valid: ";
    switch (info->type) {
    // Events take the same words as switches: on gives 1 and off gives 0.
    case ffgl::kParamBoolean:
    case ffgl::kParamEvent:
        if (const auto flag = parseBoolean(value)) {
            return ParameterSetting{info->index, *flag};
        }
        error = prefix + "on, off, true, false, 1, 0";
        return std::nullopt;
    case ffgl::kParamOption:
        if (const auto element = parseOption(info->desc, value)) {
            return ParameterSetting{info->index, *element};
        }
        error = prefix + joined(info->desc.options) + " (or their index)";
        return std::nullopt;
    case ffgl::kParamText:
    case ffgl::kParamFile:
    case ffgl::kParamBuffer:
        error = "parameter \"" + std::string(info->desc.name) +
                "\" takes no value from the command line";
        return std::nullopt;
    // Every other type is treated as a slider, and resolveSlider() writes its own message.
    default:
        if (const auto number = resolveSlider(*info, value, error)) {
            return ParameterSetting{info->index, *number};
        }
        return std::nullopt;
    }
}

// An empty scale takes the display range away again, so the slider accepts only host values. An
// unknown index changes nothing.
void ParameterCatalog::setDisplayScale(ffgl::FFUInt32 index, std::optional<DisplayScale> scale) {
    for (ParameterInfo& info : parameters_) {
        if (info.index == index) {
            // Moving inside the loop relies on at most one match, which holds because read() gives
            // each parameter its own index.
            info.display = std::move(scale);
        }
    }
}

std::string ParameterCatalog::nameList() const {
    // Borrows the name pointers from the catalog's entries just long enough to join them.
    std::vector<const char*> names;
    for (const ParameterInfo& info : parameters_) {
        names.push_back(info.desc.name);
    }
    return joined(names);
}

} // namespace host
