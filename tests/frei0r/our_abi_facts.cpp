// Supports: tests/frei0r/abi_test.cpp, from frei0r/frei0r_abi.h.
// The facts of our frei0r declarations, in the same order as the system's.
#include "abi_facts.h"

#include "frei0r/frei0r_abi.h"

#include <cstddef>

namespace frei0rtest {

// Collects the version, constants, struct layouts, value types and function shapes of the
// project's own frei0r declarations into one AbiFacts. The entries carry no names, so their
// position gives them their meaning. An entry added, dropped or moved here needs the same change
// in systemAbiFacts, or unrelated facts would be compared.
AbiFacts ourAbiFacts() {
    using f0r::ParamColor;
    using f0r::ParamInfo;
    using f0r::ParamPosition;
    using f0r::PluginInfo;
    AbiFacts facts;
    facts.apiVersion = {f0r::kApiMajorVersion, f0r::kApiMinorVersion};
    facts.pluginTypes = {f0r::kPluginTypeFilter, f0r::kPluginTypeSource, f0r::kPluginTypeMixer2,
                         f0r::kPluginTypeMixer3};
    facts.colorModels = {f0r::kColorModelBgra8888, f0r::kColorModelRgba8888,
                         f0r::kColorModelPacked32};
    facts.paramTypes = {f0r::kParamBool, f0r::kParamDouble, f0r::kParamColor, f0r::kParamPosition,
                        f0r::kParamString};
    // Size, alignment, then the offset of each field. The offsets notice two int fields that
    // swapped places, which would leave size and alignment as they were.
    facts.pluginInfo = {sizeof(PluginInfo),
                        alignof(PluginInfo),
                        {offsetof(PluginInfo, name), offsetof(PluginInfo, author),
                         offsetof(PluginInfo, pluginType), offsetof(PluginInfo, colorModel),
                         offsetof(PluginInfo, frei0rVersion), offsetof(PluginInfo, majorVersion),
                         offsetof(PluginInfo, minorVersion), offsetof(PluginInfo, numParams),
                         offsetof(PluginInfo, explanation)}};
    facts.paramInfo = {
        sizeof(ParamInfo),
        alignof(ParamInfo),
        {offsetof(ParamInfo, name), offsetof(ParamInfo, type), offsetof(ParamInfo, explanation)}};
    facts.color = {sizeof(ParamColor),
                   alignof(ParamColor),
                   {offsetof(ParamColor, r), offsetof(ParamColor, g), offsetof(ParamColor, b)}};
    facts.position = {sizeof(ParamPosition),
                      alignof(ParamPosition),
                      {offsetof(ParamPosition, x), offsetof(ParamPosition, y)}};
    // Reduces each type to a code, because the two headers' types cannot be named in one file.
    facts.valueTypes = {typeCode<f0r::ParamBool>(), typeCode<f0r::ParamDouble>(),
                        typeCode<f0r::ParamString>(), typeCode<f0r::InstanceHandle>(),
                        typeCode<f0r::ParamHandle>()};
    // Being a macro, it is expanded against the declarations this file includes.
    facts.functions = QUILLO_F0R_FUNCTION_SHAPES;
    return facts;
}

} // namespace frei0rtest
