// The tile wall's parameters, written once: their order (the index a host
// sees, and the slot of uP[] the shader reads), the names hosts show (the
// shader's name of a slot is made from it: "Tile Size" is TILE_SIZE), and
// the slider ranges, which the shader gets as generated constants. The
// descriptor, the shader and the render tool's mask recovery all take them
// from here.
#pragma once

#include "fx/effect/param_desc.h"
#include "fx/shaders/shaders.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <span>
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
static_assert(kParamCount <= static_cast<std::size_t>(fx::kEffectParamSlots),
              "every parameter has a slot in uP[]");

// The elements of "Tile Color", in option order.
enum class TileColor : int { Red, Blue, Black, Yellow, Green };
inline constexpr const char* kTileColorNames[] = {"Red", "Blue", "Black", "Yellow", "Green"};
static_assert(std::size(kTileColorNames) == static_cast<std::size_t>(TileColor::Green) + 1,
              "one name a colour");

constexpr std::size_t indexOf(Param param) {
    return static_cast<std::size_t>(param);
}

namespace detail {

// Every parameter of the look is in the host's "Look" group.
constexpr fx::ParamDesc slider(const char* name, float defaultValue, fx::ParamRange range) {
    return {.name = name, .defaultValue = defaultValue, .group = "Look", .range = range};
}
constexpr fx::ParamDesc toggle(const char* name, bool on) {
    return {.name = name,
            .kind = fx::ParamKind::Boolean,
            .defaultValue = on ? 1.0f : 0.0f,
            .group = "Look"};
}
constexpr fx::ParamDesc option(const char* name, std::span<const char* const> elements) {
    return {.name = name, .kind = fx::ParamKind::Option, .group = "Look", .options = elements};
}

constexpr std::array<fx::ParamDesc, kParamCount> paramTable() {
    std::array<fx::ParamDesc, kParamCount> rows{};
    // Each row is put at its parameter's index, so the enum alone sets the order.
    const auto row = [&rows](Param param) -> fx::ParamDesc& { return rows[indexOf(param)]; };
    row(Param::TileSize) = slider("Tile Size", 0.45f, {40.0f, 240.0f, "%.0f px"});
    row(Param::Show) = slider("Show", 0.85f, {0.0f, 100.0f, "%.0f %%"});
    row(Param::WhiteTiles) = slider("White Tiles", 0.25f, {0.0f, 100.0f, "%.0f %%"});
    row(Param::FlipSpeed) = slider("Flip Speed", 0.40f, {0.0f, 8.0f, "%.1f /s"});
    row(Param::BeatFlip) = toggle("Beat Flip", false);
    row(Param::Threshold) = slider("Threshold", 0.45f, {0.0f, 100.0f, "%.0f"});
    row(Param::Negative) = toggle("Negative", true);
    row(Param::TileColor) = option("Tile Color", kTileColorNames); // defaults to the first, Red
    row(Param::GridLines) = slider("Grid Lines", 0.5f, {0.0f, 8.0f, "%.1f px"});
    row(Param::Scanlines) = slider("Scanlines", 0.55f, {0.0f, 100.0f, "%.0f %%"});
    return rows;
}

// Host names become GLSL names: letters and single inner spaces only.
constexpr bool namesMakeGlslNames(const std::array<fx::ParamDesc, kParamCount>& rows) {
    for (const fx::ParamDesc& desc : rows) {
        const std::string_view name = desc.name;
        if (name.empty() || name.front() == ' ' || name.back() == ' ' ||
            name.find("  ") != std::string_view::npos) {
            return false;
        }
        for (const char c : name) {
            if (c != ' ' && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z')) {
                return false;
            }
        }
    }
    return true;
}

} // namespace detail

// The descriptor's parameter table: row i describes Param i.
inline constexpr std::array<fx::ParamDesc, kParamCount> kParamDescs = detail::paramTable();
static_assert(detail::namesMakeGlslNames(kParamDescs), "every row is filled, with a plain name");

constexpr const fx::ParamDesc& rowOf(Param param) {
    return kParamDescs[indexOf(param)];
}

// The name a host shows for the parameter.
constexpr const char* nameOf(Param param) {
    return rowOf(param).name;
}

// The name a host shows for a "Tile Color" element.
constexpr const char* nameOf(TileColor color) {
    return rowOf(Param::TileColor).options[static_cast<std::size_t>(color)];
}

// The shader's name of the parameter's slot: "Tile Size" is TILE_SIZE.
std::string glslNameOf(Param param);

// GLSL put ahead of the look's body: one "const int TILE_SIZE = 0;" line a
// parameter, and for each slider with a shown range its bounds as
// "#define TILE_SIZE_LO 40.0" and "#define TILE_SIZE_HI 240.0".
std::string glslParamIndices();
std::string glslParamRanges();

} // namespace mosaic
