// How the interface spells a parameter description: its type codes and the
// defaults it reports.
#pragma once

#include "ffgl/abi.h"
#include "fx/effect/param_desc.h"

namespace ffgl {

constexpr FFUInt32 typeCode(fx::ParamKind kind) {
    switch (kind) {
    case fx::ParamKind::Boolean:
        return kParamBoolean;
    case fx::ParamKind::Event:
        return kParamEvent;
    case fx::ParamKind::Option:
        return kParamOption;
    case fx::ParamKind::Standard:
        break;
    }
    return kParamStandard;
}

// The kind a module's type code stands for. Codes no look declares (text,
// files, integers, colours) come out Standard; their code tells them apart.
constexpr fx::ParamKind kindOf(FFUInt32 type) {
    switch (type) {
    case kParamBoolean:
        return fx::ParamKind::Boolean;
    case kParamEvent:
        return fx::ParamKind::Event;
    case kParamOption:
        return fx::ParamKind::Option;
    default:
        return fx::ParamKind::Standard;
    }
}

// The default a host is told: a toggle's is 0 or 1, an event's 0.
constexpr float hostDefault(const fx::ParamDesc& desc) {
    switch (desc.kind) {
    case fx::ParamKind::Boolean:
        return desc.defaultValue > 0.5f ? 1.0f : 0.0f;
    case fx::ParamKind::Event:
        return 0.0f;
    case fx::ParamKind::Standard:
    case fx::ParamKind::Option:
        break;
    }
    return desc.defaultValue;
}

// Option elements are worth their index.
constexpr float elementValue(FFUInt32 element) {
    return static_cast<float>(element);
}

} // namespace ffgl
