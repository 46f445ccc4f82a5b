// The host's entry point: every function code of the interface is answered
// here. Instance handles are checked against the live set before use, and a
// pointer argument that is needed but null is a failure, never a dereference.
#include "ffgl/abi.h"
#include "ffgl/export.h"
#include "ffgl/gl_loader.h"
#include "ffgl/instances.h"
#include "ffgl/plugin.h"
#include "ffgl/registry.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace ffgl {
namespace {

FFMixed success() {
    return mixedUInt(kSuccess);
}
FFMixed fail() {
    return mixedUInt(kFail);
}
FFMixed uintResult(FFUInt32 value) {
    return mixedUInt(value);
}
FFMixed floatResult(float value) {
    return mixedUInt(floatBits(value));
}
FFMixed pointerResult(const void* pointer) {
    return mixedPointer(pointer);
}
FFMixed result(bool ok) {
    return ok ? success() : fail();
}

template <typename T> const T* argument(FFMixed input) {
    return static_cast<const T*>(input.PointerValue);
}

// Parameter questions are answered from what the query instance declared; a
// host that asks before code 34 gets one made on demand.
const ParamInfo* declared(FFUInt32 index) {
    CFFGLPlugin* query = Instances::get().queryInstance();
    return query != nullptr ? query->paramInfo(index) : nullptr;
}

FFMixed pluginCaps(FFUInt32 capability) {
    switch (capability) {
    case kCapSetTime:
        return uintResult(kTrue);
    case kCapMinInputFrames:
    case kCapMaxInputFrames: {
        CFFGLPlugin* query = Instances::get().queryInstance();
        if (query == nullptr) {
            return fail();
        }
        return uintResult(capability == kCapMinInputFrames ? query->minInputs()
                                                           : query->maxInputs());
    }
    case kCapTopLeftTextureOrientation: {
        CFFGLPlugin* query = Instances::get().queryInstance();
        return uintResult(query != nullptr && query->supportsTopLeftOrigin() ? kTrue : kFalse);
    }
    default:
        return uintResult(kFalse);
    }
}

FFMixed parameterDefault(FFUInt32 index) {
    const ParamInfo* info = declared(index);
    if (info == nullptr) {
        return fail();
    }
    return floatResult(info->defaultValue);
}

FFMixed elementCount(FFUInt32 index) {
    const ParamInfo* info = declared(index);
    if (info == nullptr) {
        return fail();
    }
    return uintResult(info->type == kParamOption || info->type == kParamBuffer
                          ? static_cast<FFUInt32>(info->elementNames.size())
                          : 1u);
}

FFMixed elementName(const ParameterElementQuery* query) {
    if (query == nullptr) {
        return pointerResult(nullptr);
    }
    const ParamInfo* info = declared(query->ParameterNumber);
    if (info == nullptr || query->ElementNumber >= info->elementNames.size()) {
        return pointerResult(nullptr);
    }
    return pointerResult(info->elementNames[query->ElementNumber].c_str());
}

FFMixed elementDefault(const ParameterElementQuery* query) {
    if (query == nullptr) {
        return fail();
    }
    const ParamInfo* info = declared(query->ParameterNumber);
    if (info == nullptr || query->ElementNumber >= info->elementValues.size()) {
        return fail();
    }
    return floatResult(info->elementValues[query->ElementNumber]);
}

FFMixed range(FFMixed input) {
    auto* request = static_cast<GetRangeStruct*>(input.PointerValue);
    if (request == nullptr) {
        return fail();
    }
    request->range.min = 0.0f;
    request->range.max = 1.0f;
    return success();
}

FFMixed thumbnail(FFMixed input) {
    auto* request = static_cast<GetThumbnailStruct*>(input.PointerValue);
    if (request != nullptr) {
        request->width = 0;
        request->height = 0;
    }
    return fail();
}

// Copies at most maxToWrite bytes of text (with its terminator when it fits).
FFMixed copyString(FFMixed input, const std::string& (*pick)(const ParamInfo&)) {
    auto* request = static_cast<GetStringStruct*>(input.PointerValue);
    if (request == nullptr || request->stringBuffer.address == nullptr ||
        request->stringBuffer.maxToWrite == 0) {
        return fail();
    }
    const ParamInfo* info = declared(request->parameterNumber);
    if (info == nullptr) {
        return fail();
    }
    const std::string& text = pick(*info);
    const std::size_t count =
        std::min<std::size_t>(text.size() + 1, request->stringBuffer.maxToWrite);
    std::memcpy(request->stringBuffer.address, text.c_str(), count);
    return success();
}

const std::string& groupOf(const ParamInfo& info) {
    return info.group;
}
const std::string& nameOf(const ParamInfo& info) {
    return info.name;
}

FFMixed instantiate(FFMixed input) {
    const auto* viewport = argument<FFGLViewportStruct>(input);
    PluginFactory factory = pluginFactory();
    if (viewport == nullptr || factory == nullptr) {
        return fail();
    }
    CFFGLPlugin* query = Instances::get().queryInstance();
    if (query == nullptr || !ensureGlLoaded()) {
        return fail();
    }
    CFFGLPlugin* made = nullptr;
    if (factory(&made) != kSuccess || made == nullptr) {
        return fail();
    }
    std::unique_ptr<CFFGLPlugin> plugin(made);
    for (FFUInt32 index = 0; index < query->numParameters(); ++index) {
        const ParamInfo* info = query->paramInfo(index);
        if (info != nullptr && info->type != kParamText && info->type != kParamFile &&
            plugin->setParameter(index, info->defaultValue) != kSuccess) {
            return fail();
        }
    }
    bool ready = false;
    try {
        ready = plugin->initGL(viewport) == kSuccess && Instances::get().add(plugin.get());
    } catch (...) {
        ready = false;
    }
    if (!ready) {
        plugin->releaseGL();
        return fail();
    }
    return pointerResult(plugin.release());
}

FFMixed deinstantiate(CFFGLPlugin* plugin) {
    Instances::get().remove(plugin);
    if (plugin->isConnected()) {
        plugin->disconnect();
        plugin->markConnected(false);
    }
    plugin->releaseGL();
    delete plugin;
    return success();
}

// The host's time is not used: the plugin keeps its own clock. The argument
// is never read, because hosts pass a pointer to a double, a float's bits by
// value, or a float's bits over garbage in the upper half, and nothing tells
// them apart. Touching nothing also makes the call safe from any thread.
FFMixed setTime(FFMixed input) {
    return input.PointerValue == nullptr ? fail() : success();
}

FFMixed parameterEvents(FFMixed input) {
    auto* request = static_cast<GetParamEventsStruct*>(input.PointerValue);
    if (request == nullptr) {
        return fail();
    }
    // This plugin raises no parameter events.
    request->numEvents = 0;
    return success();
}

FFMixed processOpenGL(CFFGLPlugin* plugin, FFMixed input) {
    const auto* process = argument<ProcessOpenGLStruct>(input);
    if (process == nullptr) {
        return fail();
    }
    if (!plugin->isConnected()) {
        plugin->connect();
        plugin->markConnected(true);
    }
    return uintResult(plugin->processFrame(process));
}

FFMixed setParameter(CFFGLPlugin* plugin, FFMixed input) {
    const auto* request = argument<SetParameterStruct>(input);
    if (request == nullptr) {
        return fail();
    }
    const ParamInfo* info = plugin->paramInfo(request->ParameterNumber);
    if (info != nullptr && (info->type == kParamText || info->type == kParamFile)) {
        return uintResult(plugin->setParameterText(
            request->ParameterNumber,
            static_cast<const char*>(request->NewParameterValue.PointerValue)));
    }
    return uintResult(plugin->setParameter(request->ParameterNumber,
                                           bitsFloat(request->NewParameterValue.UIntValue)));
}

FFMixed getParameter(CFFGLPlugin* plugin, FFUInt32 index) {
    const ParamInfo* info = plugin->paramInfo(index);
    if (info != nullptr && (info->type == kParamText || info->type == kParamFile)) {
        return pointerResult(plugin->parameterText(index));
    }
    return floatResult(plugin->parameter(index));
}

// Codes that need a live instance.
FFMixed instanceCall(FFUInt32 code, FFMixed input, CFFGLPlugin* plugin) {
    switch (code) {
    case kGetParameterDisplay:
        return pointerResult(plugin->parameterDisplay(input.UIntValue));
    case kSetParameter:
        return setParameter(plugin, input);
    case kGetParameter:
        return getParameter(plugin, input.UIntValue);
    case kGetInputStatus:
        return uintResult(plugin->inputStatus(input.UIntValue));
    case kProcessOpenGL:
        return processOpenGL(plugin, input);
    case kDeinstantiateGL:
        return deinstantiate(plugin);
    case kSetTime:
        return setTime(input);
    case kConnect:
        plugin->connect();
        plugin->markConnected(true);
        return success();
    case kDisconnect:
        plugin->disconnect();
        plugin->markConnected(false);
        return success();
    case kResize: {
        const auto* viewport = argument<FFGLViewportStruct>(input);
        if (viewport == nullptr) {
            return fail();
        }
        plugin->resize(viewport);
        return success();
    }
    case kSetParameterElementValue:
        // Only buffer parameters have settable elements, and none is declared.
        return fail();
    case kSetBeatInfo: {
        const auto* beat = argument<SetBeatinfoStruct>(input);
        if (beat == nullptr) {
            return fail();
        }
        plugin->setTempo(beat->bpm, beat->barPhase);
        return success();
    }
    case kSetHostInfo: {
        const auto* host = argument<SetHostinfoStruct>(input);
        if (host == nullptr) {
            return fail();
        }
        plugin->setHostIdentity(host->name, host->version);
        return success();
    }
    case kSetSampleRate:
        plugin->setAudioRate(input.UIntValue);
        return success();
    case kGetParameterEvents:
        return parameterEvents(input);
    case kEnablePluginCap:
        return result(input.UIntValue == kCapSetTime);
    case kGetParamDisplayName:
        return copyString(input, nameOf);
    default:
        return fail();
    }
}

bool needsInstance(FFUInt32 code) {
    switch (code) {
    case kGetParameterDisplay:
    case kSetParameter:
    case kGetParameter:
    case kGetInputStatus:
    case kProcessOpenGL:
    case kDeinstantiateGL:
    case kSetTime:
    case kConnect:
    case kDisconnect:
    case kResize:
    case kSetParameterElementValue:
    case kSetBeatInfo:
    case kSetHostInfo:
    case kSetSampleRate:
    case kGetParameterEvents:
    case kEnablePluginCap:
    case kGetParamDisplayName:
        return true;
    default:
        return false;
    }
}

bool returnsPointer(FFUInt32 code) {
    return code == kGetParameterDisplay || code == kGetParameterName ||
           code == kGetParameterElementName || code == kGetPluginShortName ||
           code == kGetFileParameterExtension;
}

FFMixed libraryCall(FFUInt32 code, FFMixed input) {
    switch (code) {
    case kGetInfo:
        return pointerResult(pluginInfo());
    case kDeinitialise:
        Instances::get().dropQueryInstance();
        return success();
    case kGetNumParameters: {
        CFFGLPlugin* query = Instances::get().queryInstance();
        return query != nullptr ? uintResult(query->numParameters()) : fail();
    }
    case kGetParameterName: {
        const ParamInfo* info = declared(input.UIntValue);
        return pointerResult(info != nullptr ? info->name.c_str() : nullptr);
    }
    case kGetParameterDefault:
        return parameterDefault(input.UIntValue);
    case kGetPluginCaps:
        return pluginCaps(input.UIntValue);
    case kGetExtendedInfo:
        return pointerResult(pluginExtendedInfo());
    case kGetParameterType: {
        const ParamInfo* info = declared(input.UIntValue);
        return info != nullptr ? uintResult(info->type) : fail();
    }
    case kInstantiateGL:
        return instantiate(input);
    case kGetNumParameterElements:
        return elementCount(input.UIntValue);
    case kGetParameterUsage:
        return declared(input.UIntValue) != nullptr ? uintResult(0) : fail();
    case kGetPluginShortName: {
        CFFGLPlugin* query = Instances::get().queryInstance();
        return pointerResult(query != nullptr ? query->shortName() : nullptr);
    }
    case kInitialiseV2:
        return result(Instances::get().queryInstance() != nullptr);
    case kGetParameterElementName:
        return elementName(argument<ParameterElementQuery>(input));
    case kGetParameterElementDefault:
        return elementDefault(argument<ParameterElementQuery>(input));
    case kGetRange:
        return range(input);
    case kGetThumbnail:
        return thumbnail(input);
    case kGetNumFileParameterExtensions:
        return uintResult(0);
    case kGetFileParameterExtension:
        return pointerResult(nullptr);
    case kGetParameterVisibility:
        return declared(input.UIntValue) != nullptr ? uintResult(1) : fail();
    case kGetNumElementSeparators:
        return declared(input.UIntValue) != nullptr ? uintResult(0) : fail();
    case kGetSeparatorElementIndex:
        return uintResult(kFail);
    case kGetParamGroup:
        return copyString(input, groupOf);
    default:
        return fail(); // retired 1.x codes and anything unknown
    }
}

FFMixed dispatch(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    if (!needsInstance(code)) {
        return libraryCall(code, input);
    }
    CFFGLPlugin* plugin = Instances::get().find(instance);
    if (plugin == nullptr) {
        return returnsPointer(code) ? pointerResult(nullptr) : fail();
    }
    return instanceCall(code, input, plugin);
}

} // namespace
} // namespace ffgl

extern "C" FFGL_EXPORT ffgl::FFMixed FFGL_CALL plugMain(ffgl::FFUInt32 functionCode,
                                                        ffgl::FFMixed inputValue,
                                                        ffgl::FFInstanceID instanceID) {
    // Nothing may escape to the host; running out of memory is the only
    // exception the plugin's own code lets through.
    try {
        return ffgl::dispatch(functionCode, inputValue, instanceID);
    } catch (...) {
        return ffgl::returnsPointer(functionCode) ? ffgl::mixedPointer(nullptr)
                                                  : ffgl::mixedUInt(ffgl::kFail);
    }
}
