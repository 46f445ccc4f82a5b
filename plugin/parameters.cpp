/*
 * Declares the parameters to the host and keeps their current values. declareParameters appends
 * the shell's rows to the look's, sizes values_ to match and announces each row by its kind, so
 * that one index means the same row in paramDescs_, in values_ and in the host's list. The setter,
 * the getter and the display text all rely on that shared index.
 */
#include "plugin/fx_plugin.h"
#include "plugin/shell_params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Splits at every '|', keeping empty pieces; a missing text is one empty piece.
std::vector<std::string> splitOptions(const char* options) {
    // "A||B" gives "A", an empty piece and "B"; once no bar is left the rest of the text is the
    // last piece, so the result has at least one entry.
    std::vector<std::string> pieces;
    std::string text = options != nullptr ? options : "";
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

constexpr std::size_t kDisplayFormatLimit = 47;

} // namespace

void FxPlugin::declareParameters() {
    // An index is the list's size just before its row is added: after five rows of the look, Mix
    // is 5, Person 6 and Edge Soft 7. Adding a row in between shifts the later ones for the host.
    mixIndex_ = static_cast<std::int32_t>(paramDescs_.size());
    paramDescs_.push_back(fx::kMixParam);
    if ((fx::kEffectDesc.flags & fx::kFlagPersonAnalysis) != 0) {
        personIndex_ = static_cast<std::int32_t>(paramDescs_.size());
        paramDescs_.push_back(fx::kPersonParam);
        edgeSoftIndex_ = static_cast<std::int32_t>(paramDescs_.size());
        paramDescs_.push_back(fx::kEdgeSoftParam);
    }
    values_.assign(paramDescs_.size(), 0.0f);

    for (std::size_t i = 0; i < paramDescs_.size(); ++i) {
        const fx::ParamDesc& row = paramDescs_[i];
        const auto index = static_cast<ffgl::FFUInt32>(i);
        values_[i] = row.defaultValue;
        switch (row.kind) {
        case fx::ParamKind::Standard:
            declareParam(index, row.name, ffgl::kParamStandard, values_[i]);
            overrideParamDefault(index, row.defaultValue);
            break;
        case fx::ParamKind::Boolean:
            declareParam(index, row.name, ffgl::kParamBoolean,
                         row.defaultValue > 0.5f ? 1.0f : 0.0f);
            break;
        case fx::ParamKind::Event:
            declareParam(index, row.name, ffgl::kParamEvent, 0.0f);
            break;
        case fx::ParamKind::Option: {
            const std::vector<std::string> elements = splitOptions(row.options);
            declareOptionParam(index, row.name, static_cast<ffgl::FFUInt32>(elements.size()),
                               row.defaultValue);
            // An option's value is its position as a float, which is what the upper bound in
            // setParameter counts on.
            for (std::size_t j = 0; j < elements.size(); ++j) {
                nameOptionElement(index, static_cast<ffgl::FFUInt32>(j), elements[j].c_str(),
                                  static_cast<float>(j));
            }
            break;
        }
        }
        if (row.group != nullptr && row.group[0] != '\0') {
            setParamGroup(index, row.group);
        }
    }
}

ffgl::FFUInt32 FxPlugin::setParameter(ffgl::FFUInt32 index, float value) {
    // NaN has to be turned away here, since std::clamp would let it through.
    if (index >= values_.size() || !std::isfinite(value)) {
        return ffgl::kFail;
    }
    float upper = 1.0f;
    if (paramDescs_[index].kind == fx::ParamKind::Option) {
        // Four names allow 0 to 3; an option without names is held at 0.
        const ffgl::ParamInfo* info = paramInfo(index);
        const std::size_t count = info != nullptr ? info->elementNames.size() : 0;
        upper = count > 0 ? static_cast<float>(count - 1) : 0.0f;
    }
    values_[index] = std::clamp(value, 0.0f, upper);
    return ffgl::kSuccess;
}

float FxPlugin::parameter(ffgl::FFUInt32 index) {
    return index < values_.size() ? values_[index] : 0.0f;
}

ffgl::FFUInt32 FxPlugin::setParameterText(ffgl::FFUInt32 /*index*/, const char* /*text*/) {
    return ffgl::kFail;
}

const char* FxPlugin::parameterText(ffgl::FFUInt32 /*index*/) {
    return "";
}

const char* FxPlugin::parameterDisplay(ffgl::FFUInt32 index) {
    std::memset(displayText_, 0, sizeof displayText_);
    if (index >= values_.size()) {
        return displayText_;
    }
    const fx::ParamDesc& row = paramDescs_[index];
    const float value = values_[index];
    if (row.kind != fx::ParamKind::Standard || row.display == nullptr) {
        std::snprintf(displayText_, sizeof displayText_, "%.2f", static_cast<double>(value));
        return displayText_;
    }
    float lo = 0.0f;
    float hi = 1.0f;
    char format[kDisplayFormatLimit + 1] = "%.2f";
    const int read = std::sscanf(row.display, "%f|%f|", &lo, &hi);
    const char* firstBar = std::strchr(row.display, '|');
    const char* secondBar = firstBar != nullptr ? std::strchr(firstBar + 1, '|') : nullptr;
    // sscanf reports 2 even when the second bar is missing, so that bar is looked for separately.
    // With "0|100|%.0f" a value of 0.25 shows as 25.
    if (read == 2 && secondBar != nullptr) {
        // The rest of the text becomes the printf format for one double, cut to 47 characters if
        // it is longer.
        std::snprintf(format, sizeof format, "%s", secondBar + 1);
    }
    const double shown =
        static_cast<double>(lo) + (static_cast<double>(hi) - static_cast<double>(lo)) * value;
    std::snprintf(displayText_, sizeof displayText_, format, shown);
    return displayText_;
}
