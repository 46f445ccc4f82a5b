#include "effects/mosaic/mosaic_params.h"

namespace mosaic {

std::string glslParamIndices() {
    std::string lines;
    for (const ParamRow& row : kParamRows) {
        lines += "const int ";
        lines += row.glslName;
        lines += " = ";
        lines += std::to_string(indexOf(row.param));
        lines += ";\n";
    }
    return lines;
}

} // namespace mosaic
