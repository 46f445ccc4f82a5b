/*
 * Builds the table of parameters that hosts are shown and converts values between the host's 0..1
 * doubles and the shell's own units. The table is filled on the first moduleParameters() call from
 * the shell's list, followed by BPM and Seed, and the renderer reads its input in that same order.
 * Defaults go out through frei0rValueOf and host values come back through shellValueOf, so for
 * options the two must stay inverses.
 */
#include "frei0r/look_parameters.h"

#include "frei0r/parameters.h"
#include "fx/effect/param_display.h"
#include "plugin/effect_desc.h"
#include "plugin/effect_shell.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace frei0r {
namespace {

// n elements have n - 1 gaps; one or none gives 1, so dividing by this never meets zero.
double optionSteps(const fx::ParamDesc& desc) {
    return desc.options.size() > 1 ? static_cast<double>(desc.options.size() - 1) : 1.0;
}

std::string shown(const fx::ParamDesc& desc, float value) {
    char text[64] = {};
    fx::formatParamDisplay(desc, value, text, sizeof text);
    return text;
}

// What a host shows beside the name: the range, or how a double picks.
std::string explanationOf(const fx::ParamDesc& desc) {
    switch (desc.kind) {
    case fx::ParamKind::Boolean:
        return "on or off";
    case fx::ParamKind::Option: {
        std::string text;
        // With four elements the second reads 0.33, and shellValueOf still finds it from that:
        // 0.33 * 3 = 0.99, rounded to 1.
        for (std::size_t k = 0; k < desc.options.size(); ++k) {
            char at[32] = {};
            std::snprintf(at, sizeof at, "%.2f", static_cast<double>(k) / optionSteps(desc));
            text += (k == 0 ? "" : ", ") + std::string(desc.options[k]) + " at " + at;
        }
        return text;
    }
    default:
        return desc.range.shown() ? shown(desc, 0.0f) + " to " + shown(desc, 1.0f) : "0 to 1";
    }
}

// The table, built once: its texts live as long as the module.
struct LookTable {
    std::vector<std::string> names;
    std::vector<std::string> explanations;
    std::vector<ParamSpec> specs;

    LookTable() {
        const std::vector<fx::ParamDesc> params = fx::shellParams(fx::kEffectDesc);
        for (const fx::ParamDesc& desc : params) {
            names.emplace_back(desc.name);
            explanations.push_back(explanationOf(desc));
        }
        names.emplace_back("BPM");
        explanations.emplace_back("beats per minute over 300 (0.4: 120 bpm); the beat follows "
                                  "the host's time");
        names.emplace_back("Seed");
        explanations.emplace_back("where the random flips start, over 100; the same seed and "
                                  "time give the same tiles");
        // The specs keep c_str() pointers, so both string vectors must be complete by here:
        // growing one later could move its strings and leave those pointers dangling.
        specs.reserve(names.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            specs.push_back(
                {names[i].c_str(),
                 params[i].kind == fx::ParamKind::Boolean ? ParamType::Bool : ParamType::Double,
                 explanations[i].c_str(), frei0rValueOf(params[i], params[i].defaultValue)});
        }
        specs.push_back({names[params.size()].c_str(), ParamType::Double,
                         explanations[params.size()].c_str(), 120.0 / kMaxBpm});
        specs.push_back({names[params.size() + 1].c_str(), ParamType::Double,
                         explanations[params.size() + 1].c_str(), 0.0});
    }
};

} // namespace

float shellValueOf(const fx::ParamDesc& desc, double value) {
    if (desc.kind == fx::ParamKind::Option) {
        // With four options 0.4 gives 1.2 and so element 1, while 0.5 gives 1.5, which rounds up
        // to element 2.
        return static_cast<float>(std::round(value * optionSteps(desc)));
    }
    return static_cast<float>(value);
}

double frei0rValueOf(const fx::ParamDesc& desc, float shellValue) {
    if (desc.kind == fx::ParamKind::Option) {
        return static_cast<double>(shellValue) / optionSteps(desc);
    }
    return shellValue;
}

double bpmOf(double value) {
    return value * kMaxBpm;
}

float seedOf(double value) {
    // Seeds are whole numbers: 0.256 gives 25.6 and so 26.
    return static_cast<float>(std::round(value * kMaxSeed));
}

std::span<const ParamSpec> moduleParameters() {
    // Threads that make the first call together wait for one construction, and the table never
    // changes after it, so the span stays valid.
    static const LookTable table;
    return table.specs;
}

} // namespace frei0r
