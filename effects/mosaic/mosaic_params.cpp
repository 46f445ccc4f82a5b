/*
 * Generates the GLSL text that ties the shader to the parameter table: index constants for all
 * parameters, and bound defines for sliders whose range is shown. Both generators take their names
 * from glslNameOf(), so a slot and its bounds share one prefix.
 */
#include "effects/mosaic/mosaic_params.h"

#include "fx/gl/source.h"

#include <cctype>

namespace mosaic {

std::string glslNameOf(Param param) {
    std::string name = nameOf(param);
    for (char& c : name) {
        // toupper() accepts only unsigned char values or EOF, hence the cast before the call.
        c = c == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

std::string glslParamIndices() {
    std::string lines;
    for (std::size_t i = 0; i < kParamCount; ++i) {
        lines +=
            "const int " + glslNameOf(static_cast<Param>(i)) + " = " + std::to_string(i) + ";\n";
    }
    return lines;
}

std::string glslParamRanges() {
    std::string lines;
    for (std::size_t i = 0; i < kParamCount; ++i) {
        const fx::ParamDesc& desc = kParamDescs[i];
        if (desc.kind == fx::ParamKind::Standard && desc.range.shown()) {
            const std::string name = glslNameOf(static_cast<Param>(i));
            lines += fx::glslDefine(name + "_LO", desc.range.lo);
            lines += fx::glslDefine(name + "_HI", desc.range.hi);
        }
    }
    return lines;
}

} // namespace mosaic
