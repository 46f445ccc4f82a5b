// The tile wall's parameters, written once: their order (the index a host
// sees, and the slot of uP[] the shader reads), the names hosts show, and the
// constant the shader reads each one by. The descriptor, the shader's
// indices and the render tool's mask recovery all take them from here.
#pragma once

#include "plugin/effect_desc.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace mosaic {

// In the order hosts list them; the value is also the slot in uP[].
enum class Param : int {
    TileSize,
    Show,
    WhiteTiles,
    FlipSpeed,
    BeatFlip,
    Threshold,
    Negative,
    TileColor,
    GridLines,
    Scanlines,
};
inline constexpr std::size_t kParamCount = 10;

// The elements of "Tile Color", in option order.
enum class TileColor : int { Red, Blue, Black, Yellow, Green };

struct ParamRow {
    Param param;
    const char* glslName; // the shader reads the value as uP[glslName]
    fx::ParamDesc desc;
};

inline constexpr ParamRow kParamRows[] = {
    {Param::TileSize,
     "TILE_SIZE",
     {"Tile Size", fx::ParamKind::Standard, 0.45f, "Look", nullptr, "40|240|%.0f px"}},
    {Param::Show,
     "SHOW",
     {"Show", fx::ParamKind::Standard, 0.85f, "Look", nullptr, "0|100|%.0f %%"}},
    {Param::WhiteTiles,
     "WHITE_TILES",
     {"White Tiles", fx::ParamKind::Standard, 0.25f, "Look", nullptr, "0|100|%.0f %%"}},
    {Param::FlipSpeed,
     "FLIP_SPEED",
     {"Flip Speed", fx::ParamKind::Standard, 0.40f, "Look", nullptr, "0|8|%.1f /s"}},
    {Param::BeatFlip,
     "BEAT_FLIP",
     {"Beat Flip", fx::ParamKind::Boolean, 0.0f, "Look", nullptr, nullptr}},
    {Param::Threshold,
     "THRESHOLD",
     {"Threshold", fx::ParamKind::Standard, 0.45f, "Look", nullptr, "0|100|%.0f"}},
    {Param::Negative,
     "NEGATIVE",
     {"Negative", fx::ParamKind::Boolean, 1.0f, "Look", nullptr, nullptr}},
    {Param::TileColor,
     "TILE_COLOR",
     {"Tile Color", fx::ParamKind::Option, 0.0f, "Look", "Red|Blue|Black|Yellow|Green", nullptr}},
    {Param::GridLines,
     "GRID_LINES",
     {"Grid Lines", fx::ParamKind::Standard, 0.5f, "Look", nullptr, "0|8|%.1f px"}},
    {Param::Scanlines,
     "SCANLINES",
     {"Scanlines", fx::ParamKind::Standard, 0.55f, "Look", nullptr, "0|100|%.0f %%"}},
};

constexpr std::size_t indexOf(Param param) {
    return static_cast<std::size_t>(param);
}

constexpr const ParamRow& rowOf(Param param) {
    return kParamRows[indexOf(param)];
}

// The name a host shows for the parameter.
constexpr const char* nameOf(Param param) {
    return rowOf(param).desc.name;
}

// Element `index` of a '|'-separated option list; empty past its end.
constexpr std::string_view optionElement(std::string_view options, std::size_t index) {
    for (; index > 0; --index) {
        const std::size_t bar = options.find('|');
        if (bar == std::string_view::npos) {
            return {};
        }
        options.remove_prefix(bar + 1);
    }
    return options.substr(0, options.find('|'));
}

// The name a host shows for a "Tile Color" element.
constexpr std::string_view nameOf(TileColor color) {
    return optionElement(rowOf(Param::TileColor).desc.options, static_cast<std::size_t>(color));
}

namespace detail {

constexpr bool rowsFollowTheEnum() {
    if (std::size(kParamRows) != kParamCount) {
        return false;
    }
    for (std::size_t i = 0; i < kParamCount; ++i) {
        if (indexOf(kParamRows[i].param) != i) {
            return false;
        }
    }
    return true;
}

constexpr std::array<fx::ParamDesc, kParamCount> descsInOrder() {
    std::array<fx::ParamDesc, kParamCount> descs{};
    for (std::size_t i = 0; i < kParamCount; ++i) {
        descs[i] = kParamRows[i].desc;
    }
    return descs;
}

} // namespace detail

static_assert(detail::rowsFollowTheEnum(), "kParamRows lists every Param once, in enum order");
static_assert(nameOf(TileColor::Red) == "Red" && nameOf(TileColor::Blue) == "Blue" &&
                  nameOf(TileColor::Black) == "Black" && nameOf(TileColor::Yellow) == "Yellow" &&
                  nameOf(TileColor::Green) == "Green" &&
                  optionElement(rowOf(Param::TileColor).desc.options, 5).empty(),
              "TileColor follows the elements of \"Tile Color\"");

// The descriptor's parameter table, in host order.
inline constexpr std::array<fx::ParamDesc, kParamCount> kParamDescs = detail::descsInOrder();

// GLSL that names every slot, one "const int TILE_SIZE = 0;" line a
// parameter, put ahead of the look's body.
std::string glslParamIndices();

} // namespace mosaic
