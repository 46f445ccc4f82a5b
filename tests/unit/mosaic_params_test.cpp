// Covers: effects/mosaic/mosaic_params.h, mosaic_geometry.h, mosaic_glsl.cpp, mosaic.cpp.
// The tile wall's parameter table against its shader: the shader reads every
// parameter by the slot name the table gives it and by nothing else, and the
// ranges and tile geometry it works with reach it from the C++ constants, so
// that the table alone decides which slot holds which parameter and what a
// slider's ends are.
#include "effects/mosaic/mosaic.h"
#include "effects/mosaic/mosaic_geometry.h"
#include "effects/mosaic/mosaic_params.h"
#include "fx/gl/program.h"
#include "fx/gl/source.h"
#include "fx/shaders/shaders.h"
#include "gl_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace {

using mosaic::Param;

// What stands between "uP[" and the next "]" everywhere in the text.
std::multiset<std::string> slotReads(std::string_view glsl) {
    // A multiset, because the shader may read one slot in several places.
    std::multiset<std::string> reads;
    for (std::size_t at = glsl.find("uP["); at != std::string_view::npos;
         at = glsl.find("uP[", at + 1)) {
        // For "uP[SIZE]" found at 0, the name starts at 3 and the bracket is at 7, which leaves
        // the 4 characters "SIZE". Without a closing bracket the rest of the text is taken, and it
        // then fails as an unknown name.
        const std::size_t start = at + 3;
        const std::size_t end = glsl.find(']', start);
        reads.emplace(glsl.substr(start, end - start));
    }
    return reads;
}

bool isGlslConstantName(std::string_view name) {
    // Upper case letters, digits and underscores pass, but not a digit in front: "TILE_2" is
    // accepted, "2_TILE" is not. The casts to unsigned char are needed because the character tests
    // are undefined for negative values.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())) != 0) {
        return false;
    }
    for (const char c : name) {
        if (std::isupper(static_cast<unsigned char>(c)) == 0 && c != '_' &&
            std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

// Relies on the enum's values being the row numbers of the parameter table.
Param paramAt(std::size_t index) {
    return static_cast<Param>(index);
}

// The value of "#define name <literal>" in the text, read as C reads it.
std::optional<float> definedValue(const std::string& glsl, const std::string& name) {
    // The space at the end keeps a name from matching a longer one that starts with it.
    const std::string prefix = "#define " + name + " ";
    const std::size_t at = glsl.find(prefix);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t start = at + prefix.size();
    const std::string literal = glsl.substr(start, glsl.find('\n', start) - start);
    char* end = nullptr;
    const float value = std::strtof(literal.c_str(), &end);
    // The number must fill the line to its end: "0.5" is read, while "0.5f" or a trailing comment
    // leaves characters over and counts as not defined.
    if (end != literal.c_str() + literal.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// Checked in both directions: a name from the table that the shader never reads fails, and so does
// a name in the shader that the table does not give. The set of names also catches two parameters
// sharing one slot name.
TEST(MosaicParams, TheShaderReadsEveryParameterByItsSlotNameOnly) {
    const std::multiset<std::string> reads = slotReads(kMosaicGlsl);
    std::set<std::string> names;
    for (std::size_t i = 0; i < mosaic::kParamCount; ++i) {
        const std::string name = mosaic::glslNameOf(paramAt(i));
        SCOPED_TRACE(mosaic::kParamDescs[i].name);
        EXPECT_TRUE(isGlslConstantName(name)) << name;
        EXPECT_TRUE(names.insert(name).second) << "slot name given twice";
        EXPECT_GE(reads.count(name), 1u) << "the shader never reads it";
    }
    for (const std::string& read : reads) {
        EXPECT_EQ(names.count(read), 1u) << "uP[" << read << "] is not a slot of the table";
    }
    EXPECT_EQ(mosaic::glslNameOf(Param::TileColor), "TILE_COLOR") << "spaces become underscores";
}

TEST(MosaicParams, TheCompiledBodyNamesEachSlotByItsIndexInTheTable) {
    const std::string body = mosaicShaderBody();
    for (std::size_t i = 0; i < mosaic::kParamCount; ++i) {
        // The exact line is built from the index, so a row moved in the table must move its
        // constant too: the row at index 2 has to appear as "= 2;".
        const std::string line =
            "const int " + mosaic::glslNameOf(paramAt(i)) + " = " + std::to_string(i) + ";\n";
        EXPECT_NE(body.find(line), std::string::npos) << line;
    }
    EXPECT_NE(body.find(kMosaicGlsl), std::string::npos) << "the look's own text follows";
    // Both searches find the first occurrence; GLSL needs a constant declared ahead of the code
    // that uses it.
    EXPECT_LT(body.find("const int "), body.find("vec4 effect(")) << "names before their use";
}

TEST(MosaicParams, EveryShownRangeReachesTheShaderAsTheTablesFloats) {
    const std::string body = mosaicShaderBody();
    for (std::size_t i = 0; i < mosaic::kParamCount; ++i) {
        const fx::ParamDesc& desc = mosaic::kParamDescs[i];
        const std::string name = mosaic::glslNameOf(paramAt(i));
        SCOPED_TRACE(name);
        // Rows of another kind, or with no shown range, have no ends to pass on, so a define for
        // them would be an error.
        if (desc.kind != fx::ParamKind::Standard || !desc.range.shown()) {
            EXPECT_EQ(definedValue(body, name + "_LO"), std::nullopt);
            continue;
        }
        // Compared exactly, not within a tolerance: the text of the define has to read back as the
        // very same float.
        EXPECT_EQ(definedValue(body, name + "_LO"), desc.range.lo);
        EXPECT_EQ(definedValue(body, name + "_HI"), desc.range.hi);
    }
    EXPECT_EQ(definedValue(body, "REFERENCE_SIDE"), mosaic::kReferenceSide);
    EXPECT_EQ(definedValue(body, "BEVEL_DEPTH"), mosaic::kBevelDepth);
    EXPECT_EQ(definedValue(body, "BEVEL_WIDTH"), mosaic::kBevelWidth);
    EXPECT_EQ(definedValue(body, "SEAM_SOFTNESS"), mosaic::kSeamSoftness);
    EXPECT_LT(body.find("#define "), body.find("vec4 effect(")) << "constants before their use";
}

TEST(MosaicParams, TheHostNamesFollowTheEnums) {
    EXPECT_STREQ(mosaic::nameOf(Param::TileSize), "Tile Size");
    EXPECT_STREQ(mosaic::nameOf(Param::Scanlines), "Scanlines");
    EXPECT_STREQ(mosaic::nameOf(mosaic::TileColor::Black), "Black");
    EXPECT_EQ(mosaic::rowOf(Param::TileColor).options.size(), std::size(mosaic::kTileColorNames));
}

// An empty fixture of its own, so that only the compile test needs a GL context and the text
// checks above run without one.
class MosaicShader : public GlTest {};

TEST_F(MosaicShader, TheBodyWithItsSlotNamesCompilesAndLinks) {
    fx::Program program;
    const std::string source = fx::effectSource(mosaicShaderBody());
    EXPECT_TRUE(program.link(fx::kFullscreenVertexGlsl, source.c_str(), "mosaic"));
    // GL gives -1 for a uniform that is not active, so a location of 0 or more shows that the
    // linked program really uses the array.
    EXPECT_GE(program.uniform("uP[0]"), 0) << "the look reads its parameters";
    program.release();
}
