// The tile wall's parameter table against its shader: the shader reads every
// parameter by the slot name the table gives it and by nothing else, so that
// the table alone decides which slot holds which parameter.
#include "effects/mosaic/mosaic.h"
#include "effects/mosaic/mosaic_params.h"
#include "fx/gl/program.h"
#include "fx/gl/source.h"
#include "fx/shaders/shaders.h"
#include "gl_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <string_view>

namespace {

// What stands between "uP[" and the next "]" everywhere in the text.
std::multiset<std::string> slotReads(std::string_view glsl) {
    std::multiset<std::string> reads;
    for (std::size_t at = glsl.find("uP["); at != std::string_view::npos;
         at = glsl.find("uP[", at + 1)) {
        const std::size_t start = at + 3;
        const std::size_t end = glsl.find(']', start);
        reads.emplace(glsl.substr(start, end - start));
    }
    return reads;
}

bool isGlslConstantName(std::string_view name) {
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

} // namespace

TEST(MosaicParams, TheShaderReadsEveryParameterByItsSlotNameOnly) {
    const std::multiset<std::string> reads = slotReads(kMosaicGlsl);
    std::set<std::string> names;
    for (const mosaic::ParamRow& row : mosaic::kParamRows) {
        SCOPED_TRACE(row.desc.name);
        EXPECT_TRUE(isGlslConstantName(row.glslName)) << row.glslName;
        EXPECT_TRUE(names.insert(row.glslName).second) << "slot name given twice";
        EXPECT_GE(reads.count(row.glslName), 1u) << "the shader never reads it";
    }
    for (const std::string& read : reads) {
        EXPECT_EQ(names.count(read), 1u) << "uP[" << read << "] is not a slot of the table";
    }
}

TEST(MosaicParams, TheCompiledBodyNamesEachSlotByItsIndexInTheTable) {
    const std::string body = mosaicShaderBody();
    for (std::size_t i = 0; i < mosaic::kParamCount; ++i) {
        const std::string line = "const int " + std::string(mosaic::kParamRows[i].glslName) +
                                 " = " + std::to_string(i) + ";\n";
        EXPECT_NE(body.find(line), std::string::npos) << line;
    }
    EXPECT_NE(body.find(kMosaicGlsl), std::string::npos) << "the look's own text follows";
    EXPECT_LT(body.find("const int "), body.find("vec4 effect(")) << "names before their use";
}

TEST(MosaicParams, TheDescriptorTableAndTheHostNamesFollowTheRows) {
    ASSERT_EQ(mosaic::kParamDescs.size(), std::size(mosaic::kParamRows));
    for (std::size_t i = 0; i < mosaic::kParamCount; ++i) {
        EXPECT_STREQ(mosaic::kParamDescs[i].name, mosaic::kParamRows[i].desc.name);
        EXPECT_STREQ(mosaic::nameOf(mosaic::kParamRows[i].param), mosaic::kParamRows[i].desc.name);
    }
    EXPECT_EQ(mosaic::nameOf(mosaic::TileColor::Black), "Black");
    EXPECT_EQ(mosaic::optionElement("a||c", 1), "");
    EXPECT_EQ(mosaic::optionElement("a||c", 2), "c");
    EXPECT_EQ(mosaic::optionElement("a||c", 3), "");
}

class MosaicShader : public GlTest {};

TEST_F(MosaicShader, TheBodyWithItsSlotNamesCompilesAndLinks) {
    fx::Program program;
    const std::string source = fx::effectSource(mosaicShaderBody());
    EXPECT_TRUE(program.link(fx::kFullscreenVertexGlsl, source.c_str(), "mosaic"));
    EXPECT_GE(program.uniform("uP[0]"), 0) << "the look reads its parameters";
    program.release();
}
