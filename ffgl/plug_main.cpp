// The host's entry points: every function code of the interface is answered
// here, and the host's log callback is taken. Instance handles are checked against the live set
// before use, and a pointer argument that is needed but null is a failure, never a dereference.
#include "ffgl/abi.h"
#include "ffgl/export.h"
#include "ffgl/fixed_width_text.h"
#include "ffgl/host_app_announcement.h"
#include "ffgl/instances.h"
#include "ffgl/param_codes.h"
#include "ffgl/plugin.h"
#include "ffgl/registry.h"
#include "fx/gl/gl_loading.h"
#include "fx/log.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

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
const fx::ParamDesc* declared(FFUInt32 index) {
    CFFGLPlugin* query = Instances::get().queryInstance();
    return query != nullptr ? query->paramDesc(index) : nullptr;
}

// Text and file parameters take and give text rather than a number.
bool takesText(const fx::ParamDesc* desc) {
    const FFUInt32 type = desc != nullptr ? typeCode(desc->kind) : kParamStandard;
    return type == kParamText || type == kParamFile;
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
    const fx::ParamDesc* desc = declared(index);
    if (desc == nullptr) {
        return fail();
    }
    return floatResult(hostDefault(*desc));
}

FFMixed elementCount(FFUInt32 index) {
    const fx::ParamDesc* desc = declared(index);
    if (desc == nullptr) {
        return fail();
    }
    return uintResult(
        desc->kind == fx::ParamKind::Option ? static_cast<FFUInt32>(desc->options.size()) : 1u);
}

FFMixed elementName(const ParameterElementQuery* query) {
    if (query == nullptr) {
        return pointerResult(nullptr);
    }
    const fx::ParamDesc* desc = declared(query->ParameterNumber);
    if (desc == nullptr || query->ElementNumber >= desc->options.size()) {
        return pointerResult(nullptr);
    }
    return pointerResult(fixedWidthText(desc->options[query->ElementNumber]));
}

FFMixed elementDefault(const ParameterElementQuery* query) {
    if (query == nullptr) {
        return fail();
    }
    const fx::ParamDesc* desc = declared(query->ParameterNumber);
    if (desc == nullptr || query->ElementNumber >= desc->options.size()) {
        return fail();
    }
    return floatResult(elementValue(query->ElementNumber));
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
FFMixed copyString(FFMixed input, const char* (*pick)(const fx::ParamDesc&)) {
    auto* request = static_cast<GetStringStruct*>(input.PointerValue);
    if (request == nullptr || request->stringBuffer.address == nullptr ||
        request->stringBuffer.maxToWrite == 0) {
        return fail();
    }
    const fx::ParamDesc* desc = declared(request->parameterNumber);
    if (desc == nullptr) {
        return fail();
    }
    const char* text = pick(*desc);
    const std::size_t count =
        std::min<std::size_t>(std::strlen(text) + 1, request->stringBuffer.maxToWrite);
    std::memcpy(request->stringBuffer.address, text, count);
    return success();
}

const char* groupOf(const fx::ParamDesc& desc) {
    return desc.group;
}
const char* nameOf(const fx::ParamDesc& desc) {
    return desc.name;
}

FFMixed instantiate(FFMixed input) {
    const auto* viewport = argument<FFGLViewportStruct>(input);
    PluginFactory factory = pluginFactory();
    if (viewport == nullptr || factory == nullptr) {
        return fail();
    }
    CFFGLPlugin* query = Instances::get().queryInstance();
    // A host sees a GL that cannot be loaded as FF_FAIL from code 18; there
    // is nothing more to tell it.
    std::string glMissing;
    if (query == nullptr || !fx::loadGlEntryPoints(glMissing)) {
        return fail();
    }
    CFFGLPlugin* made = nullptr;
    if (factory(&made) != kSuccess || made == nullptr) {
        return fail();
    }
    std::unique_ptr<CFFGLPlugin> plugin(made);
    HostAppAnnouncement::get().tell(*plugin);
    for (FFUInt32 index = 0; index < query->numParameters(); ++index) {
        const fx::ParamDesc* desc = query->paramDesc(index);
        if (desc != nullptr && !takesText(desc) &&
            plugin->setParameter(index, hostDefault(*desc)) != kSuccess) {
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

// Runs once no other thread's call holds the instance any more.
FFMixed deinstantiate(FFInstanceID handle) {
    std::unique_ptr<CFFGLPlugin> plugin = Instances::get().retire(handle);
    if (plugin == nullptr) {
        return fail();
    }
    if (plugin->isConnected()) {
        plugin->disconnect();
        plugin->markConnected(false);
    }
    plugin->releaseGL();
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
    if (takesText(plugin->paramDesc(request->ParameterNumber))) {
        return uintResult(plugin->setParameterText(
            request->ParameterNumber,
            static_cast<const char*>(request->NewParameterValue.PointerValue)));
    }
    return uintResult(plugin->setParameter(request->ParameterNumber,
                                           bitsFloat(request->NewParameterValue.UIntValue)));
}

FFMixed getParameter(CFFGLPlugin* plugin, FFUInt32 index) {
    if (takesText(plugin->paramDesc(index))) {
        return pointerResult(plugin->parameterText(index));
    }
    return floatResult(plugin->parameter(index));
}

FFMixed connect(CFFGLPlugin* plugin, bool connected) {
    if (connected) {
        plugin->connect();
    } else {
        plugin->disconnect();
    }
    plugin->markConnected(connected);
    return success();
}

FFMixed resize(CFFGLPlugin* plugin, FFMixed input) {
    const auto* viewport = argument<FFGLViewportStruct>(input);
    if (viewport == nullptr) {
        return fail();
    }
    plugin->resize(viewport);
    return success();
}

FFMixed beatInfo(CFFGLPlugin* plugin, FFMixed input) {
    const auto* beat = argument<SetBeatinfoStruct>(input);
    if (beat == nullptr) {
        return fail();
    }
    plugin->setTempo(beat->bpm, beat->barPhase);
    return success();
}

FFMixed hostInfo(CFFGLPlugin* plugin, FFMixed input) {
    const auto* host = argument<SetHostinfoStruct>(input);
    if (host == nullptr) {
        return fail();
    }
    plugin->setHostIdentity(host->name, host->version);
    return success();
}

FFMixed libraryHostAppInfo(FFMixed input) {
    const auto* host = argument<SetHostinfoStruct>(input);
    if (host == nullptr) {
        return fail();
    }
    HostAppAnnouncement::get().setIdentity(host->name, host->version);
    return success();
}

FFMixed countQuery(FFUInt32 (CFFGLPlugin::*count)() const) {
    CFFGLPlugin* query = Instances::get().queryInstance();
    return query != nullptr ? uintResult((query->*count)()) : fail();
}

FFMixed shortName() {
    CFFGLPlugin* query = Instances::get().queryInstance();
    return pointerResult(query != nullptr ? query->shortName() : nullptr);
}

// Whether a code's answer is a pointer, so that a failure answers null.
enum class Answer { Number, Pointer };

using LibraryHandler = FFMixed (*)(FFMixed input);
using InstanceHandler = FFMixed (*)(CFFGLPlugin* plugin, FFMixed input);

// One row per function code: answered from the library and its query
// instance, or by a live instance (which dispatch() finds and checks first).
// A row with both answers from the library when the call names no instance.
// Codes not listed, retired 1.x ones included, answer FF_FAIL.
struct CodeRow {
    FFUInt32 code;
    Answer answer;
    LibraryHandler library;
    InstanceHandler instance;
};

constexpr LibraryHandler kNoLibrary = nullptr;
constexpr InstanceHandler kNoInstance = nullptr;

constexpr CodeRow kCodes[] = {
    {kGetInfo, Answer::Pointer, [](FFMixed) { return pointerResult(pluginInfo()); }, kNoInstance},
    {kDeinitialise, Answer::Number,
     [](FFMixed) {
         Instances::get().dropQueryInstance();
         return success();
     },
     kNoInstance},
    {kGetNumParameters, Answer::Number,
     [](FFMixed) { return countQuery(&CFFGLPlugin::numParameters); }, kNoInstance},
    {kGetParameterName, Answer::Pointer,
     [](FFMixed in) {
         const fx::ParamDesc* desc = declared(in.UIntValue);
         return pointerResult(desc != nullptr ? fixedWidthText(desc->name) : nullptr);
     },
     kNoInstance},
    {kGetParameterDefault, Answer::Number,
     [](FFMixed in) { return parameterDefault(in.UIntValue); }, kNoInstance},
    {kGetParameterDisplay, Answer::Pointer, kNoLibrary,
     [](CFFGLPlugin* plugin, FFMixed in) {
         return pointerResult(plugin->parameterDisplay(in.UIntValue));
     }},
    {kSetParameter, Answer::Number, kNoLibrary, setParameter},
    {kGetParameter, Answer::Number, kNoLibrary,
     [](CFFGLPlugin* plugin, FFMixed in) { return getParameter(plugin, in.UIntValue); }},
    {kGetPluginCaps, Answer::Number, [](FFMixed in) { return pluginCaps(in.UIntValue); },
     kNoInstance},
    {kGetExtendedInfo, Answer::Pointer, [](FFMixed) { return pointerResult(pluginExtendedInfo()); },
     kNoInstance},
    {kGetParameterType, Answer::Number,
     [](FFMixed in) {
         const fx::ParamDesc* desc = declared(in.UIntValue);
         return desc != nullptr ? uintResult(typeCode(desc->kind)) : fail();
     },
     kNoInstance},
    {kGetInputStatus, Answer::Number, kNoLibrary,
     [](CFFGLPlugin* plugin, FFMixed in) { return uintResult(plugin->inputStatus(in.UIntValue)); }},
    {kProcessOpenGL, Answer::Number, kNoLibrary, processOpenGL},
    {kInstantiateGL, Answer::Pointer, instantiate, kNoInstance},
    // Answered in dispatch(): it takes the instance out of the live set
    // rather than holding it like the other instance codes.
    {kDeinstantiateGL, Answer::Number, kNoLibrary, kNoInstance},
    {kSetTime, Answer::Number, kNoLibrary, [](CFFGLPlugin*, FFMixed in) { return setTime(in); }},
    {kConnect, Answer::Number, kNoLibrary,
     [](CFFGLPlugin* plugin, FFMixed) { return connect(plugin, true); }},
    {kDisconnect, Answer::Number, kNoLibrary,
     [](CFFGLPlugin* plugin, FFMixed) { return connect(plugin, false); }},
    {kResize, Answer::Number, kNoLibrary, resize},
    {kGetNumParameterElements, Answer::Number,
     [](FFMixed in) { return elementCount(in.UIntValue); }, kNoInstance},
    {kGetParameterUsage, Answer::Number,
     [](FFMixed in) { return declared(in.UIntValue) != nullptr ? uintResult(0) : fail(); },
     kNoInstance},
    {kGetPluginShortName, Answer::Pointer, [](FFMixed) { return shortName(); }, kNoInstance},
    {kInitialiseV2, Answer::Number,
     [](FFMixed) { return result(Instances::get().queryInstance() != nullptr); }, kNoInstance},
    {kGetParameterElementName, Answer::Pointer,
     [](FFMixed in) { return elementName(argument<ParameterElementQuery>(in)); }, kNoInstance},
    {kGetParameterElementDefault, Answer::Number,
     [](FFMixed in) { return elementDefault(argument<ParameterElementQuery>(in)); }, kNoInstance},
    // Only buffer parameters have settable elements, and none is declared.
    {kSetParameterElementValue, Answer::Number, kNoLibrary,
     [](CFFGLPlugin*, FFMixed) { return fail(); }},
    {kSetBeatInfo, Answer::Number, kNoLibrary, beatInfo},
    // Some hosts announce themselves right after loading, before any
    // instance exists: with no instance named, the library keeps the values
    // for the instances it makes later.
    {kSetHostInfo, Answer::Number, libraryHostAppInfo, hostInfo},
    {kSetSampleRate, Answer::Number,
     [](FFMixed in) {
         HostAppAnnouncement::get().setAudioRate(in.UIntValue);
         return success();
     },
     [](CFFGLPlugin* plugin, FFMixed in) {
         plugin->setAudioRate(in.UIntValue);
         return success();
     }},
    {kGetRange, Answer::Number, range, kNoInstance},
    {kGetThumbnail, Answer::Number, thumbnail, kNoInstance},
    {kGetNumFileParameterExtensions, Answer::Number, [](FFMixed) { return uintResult(0); },
     kNoInstance},
    {kGetFileParameterExtension, Answer::Pointer, [](FFMixed) { return pointerResult(nullptr); },
     kNoInstance},
    {kGetParameterVisibility, Answer::Number,
     [](FFMixed in) { return declared(in.UIntValue) != nullptr ? uintResult(1) : fail(); },
     kNoInstance},
    {kGetParameterEvents, Answer::Number, kNoLibrary,
     [](CFFGLPlugin*, FFMixed in) { return parameterEvents(in); }},
    {kGetNumElementSeparators, Answer::Number,
     [](FFMixed in) { return declared(in.UIntValue) != nullptr ? uintResult(0) : fail(); },
     kNoInstance},
    {kGetSeparatorElementIndex, Answer::Number, [](FFMixed) { return uintResult(kFail); },
     kNoInstance},
    {kEnablePluginCap, Answer::Number, kNoLibrary,
     [](CFFGLPlugin*, FFMixed in) { return result(in.UIntValue == kCapSetTime); }},
    {kGetParamGroup, Answer::Number, [](FFMixed in) { return copyString(in, groupOf); },
     kNoInstance},
    {kGetParamDisplayName, Answer::Number, kNoLibrary,
     [](CFFGLPlugin*, FFMixed in) { return copyString(in, nameOf); }},
};

const CodeRow* rowOf(FFUInt32 code) {
    for (const CodeRow& row : kCodes) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

FFMixed failureFor(const CodeRow* row) {
    return row != nullptr && row->answer == Answer::Pointer ? pointerResult(nullptr) : fail();
}

FFMixed dispatch(FFUInt32 code, FFMixed input, FFInstanceID instance) {
    const CodeRow* row = rowOf(code);
    if (row == nullptr) {
        return fail();
    }
    if (code == kDeinstantiateGL) {
        return deinstantiate(instance);
    }
    if (row->instance == nullptr || (instance == nullptr && row->library != nullptr)) {
        return row->library(input);
    }
    // Held until the call returns, so a delete on another thread waits for it.
    const Instances::Use use = Instances::get().use(instance);
    return use ? row->instance(use.plugin(), input) : failureFor(row);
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
        return ffgl::failureFor(ffgl::rowOf(functionCode));
    }
}

// The host's function for diagnostic lines; hosts may call this right after
// loading the library, before any plugMain call.
extern "C" FFGL_EXPORT void SetLogCallback(fx::LogCallback callback) {
    fx::setLogCallback(callback);
}
