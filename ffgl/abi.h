// Binary interface between an FFGL 2.x host and a plugin: the entry-point
// types, function codes, result values and the structures passed through
// plugMain. Shared by the plugin's host layer and by our test host, so the
// layouts are pinned down with static_asserts below.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace ffgl {

using FFUInt32 = std::uint32_t;
using FFInstanceID = void*;

// One slot carries either a number or a pointer, and nothing in it says which: the function code,
// or for a parameter value its type, decides the member to read.
union FFMixed {
    FFUInt32 UIntValue;
    void* PointerValue;
};

#if defined(_WIN32)
// The calling convention matters to 32-bit Windows builds; x64 compilers accept the keyword and
// ignore it.
#define FFGL_CALL __stdcall
#else
#define FFGL_CALL
#endif

using PlugMainFn = FFMixed(FFGL_CALL*)(FFUInt32 functionCode, FFMixed inputValue,
                                       FFInstanceID instanceID);
using LogCallbackFn = void (*)(const char* line);
using SetLogCallbackFn = void (*)(LogCallbackFn callback);

inline constexpr FFUInt32 kSuccess = 0;
// Shares UIntValue with ordinary answers, so a count or flag must never take this value.
inline constexpr FFUInt32 kFail = 0xFFFFFFFFu;
inline constexpr FFUInt32 kTrue = 1;
// Equal to kSuccess: a capability answer of 0 means "no", while a failed query answers kFail.
inline constexpr FFUInt32 kFalse = 0;

inline constexpr FFUInt32 kTypeEffect = 0;
inline constexpr FFUInt32 kTypeSource = 1;
inline constexpr FFUInt32 kTypeMixer = 2;

// Capabilities asked through code 10.
inline constexpr FFUInt32 kCapSetTime = 5;
// The two input-frame capabilities are answered with a count from the query instance, not with
// kTrue or kFalse.
inline constexpr FFUInt32 kCapMinInputFrames = 10;
inline constexpr FFUInt32 kCapMaxInputFrames = 11;
inline constexpr FFUInt32 kCapTopLeftTextureOrientation = 16;

// Parameter types.
inline constexpr FFUInt32 kParamBoolean = 0;
inline constexpr FFUInt32 kParamEvent = 1;
inline constexpr FFUInt32 kParamStandard = 10;
inline constexpr FFUInt32 kParamOption = 11;
inline constexpr FFUInt32 kParamBuffer = 12;
inline constexpr FFUInt32 kParamInteger = 13;
inline constexpr FFUInt32 kParamFile = 14;
// Text and file values travel as pointers in FFMixed, whereas the other types a look can declare
// travel as float bits.
inline constexpr FFUInt32 kParamText = 100;

// These numbers are the protocol itself, so the gaps must stay and no entry may be renumbered. A
// new code also needs a row in plugMain's table, or it is answered with kFail.
enum Code : FFUInt32 {
    kGetInfo = 0,
    kDeinitialise = 2,
    kGetNumParameters = 4,
    kGetParameterName = 5,
    kGetParameterDefault = 6,
    kGetParameterDisplay = 7,
    kSetParameter = 8,
    kGetParameter = 9,
    kGetPluginCaps = 10,
    kGetExtendedInfo = 13,
    kGetParameterType = 15,
    kGetInputStatus = 16,
    kProcessOpenGL = 17,
    kInstantiateGL = 18,
    kDeinstantiateGL = 19,
    kSetTime = 20,
    kConnect = 21,
    kDisconnect = 22,
    kResize = 23,
    kGetNumParameterElements = 31,
    kGetParameterUsage = 32,
    kGetPluginShortName = 33,
    kInitialiseV2 = 34,
    kGetParameterElementName = 35,
    kGetParameterElementDefault = 36,
    kSetParameterElementValue = 37,
    kSetBeatInfo = 38,
    kSetHostInfo = 39,
    kSetSampleRate = 40,
    kGetRange = 41,
    kGetThumbnail = 42,
    kGetNumFileParameterExtensions = 43,
    kGetFileParameterExtension = 44,
    kGetParameterVisibility = 45,
    kGetParameterEvents = 46,
    kGetNumElementSeparators = 47,
    kGetSeparatorElementIndex = 48,
    kEnablePluginCap = 49,
    kGetParamGroup = 50,
    kGetParamDisplayName = 51,
};

// The character arrays have fixed widths, so a reader must not count on a terminator when a name
// fills all 16 bytes.
struct PluginInfoStruct {
    FFUInt32 APIMajorVersion;
    FFUInt32 APIMinorVersion;
    char PluginUniqueID[4];
    char PluginName[16];
    FFUInt32 PluginType;
};

struct PluginExtendedInfoStruct {
    FFUInt32 PluginMajorVersion;
    FFUInt32 PluginMinorVersion;
    const char* Description;
    const char* About;
    FFUInt32 FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

// On 64-bit targets four bytes of padding follow the number, which puts the value at offset 8.
struct SetParameterStruct {
    FFUInt32 ParameterNumber;
    FFMixed NewParameterValue;
};

struct FFGLViewportStruct {
    FFUInt32 x;
    FFUInt32 y;
    FFUInt32 width;
    FFUInt32 height;
};

struct FFGLTextureStruct {
    FFUInt32 Width;
    FFUInt32 Height;
    FFUInt32 HardwareWidth;
    FFUInt32 HardwareHeight;
    FFUInt32 Handle;
};

// inputTextures points to an array of pointers, not to an array of structures, so each texture
// takes two dereferences.
struct ProcessOpenGLStruct {
    FFUInt32 numInputTextures;
    FFGLTextureStruct** inputTextures;
    FFUInt32 HostFBO;
};

struct ParameterElementQuery {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
};

struct SetParameterElementValueStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
    FFMixed NewParameterValue;
};

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

struct RangeStruct {
    float min;
    float max;
};

// The host fills in parameterNumber and the plugin writes range. The answer is 0 to 1 whatever the
// parameter, because values cross the interface normalised; a slider's shown bounds, such as 40 to
// 240 px, stay in its ParamDesc.
struct GetRangeStruct {
    FFUInt32 parameterNumber;
    RangeStruct range;
};

// The request doubles as the reply: plugMain sets both sizes to 0 and fails, leaving the pixel
// buffer untouched.
struct GetThumbnailStruct {
    FFUInt32 width;
    FFUInt32 height;
    void* rgbaPixelBuffer;
};

struct ParamEventStruct {
    FFUInt32 ParameterNumber;
    std::uint64_t eventFlags;
};

struct GetParamEventsStruct {
    FFUInt32 numEvents;
    ParamEventStruct* events;
};

// maxToWrite counts the terminator too. "Look" needs 5 bytes; with a limit of 4 just its letters
// are written, so the reader must stay within the limit.
struct StringBufferStruct {
    char* address;
    FFUInt32 maxToWrite;
};

struct GetStringStruct {
    FFUInt32 parameterNumber;
    StringBufferStruct stringBuffer;
};

// Float parameters travel as their raw bit pattern in UIntValue.
inline FFUInt32 floatBits(float value) {
    // Copies the bits rather than converting the number: 1.0f becomes 0x3F800000, not 1.
    return std::bit_cast<FFUInt32>(value);
}

// Performs no range or NaN check; whoever receives the value has to deal with both.
inline float bitsFloat(FFUInt32 bits) {
    return std::bit_cast<float>(bits);
}

inline FFMixed mixedUInt(FFUInt32 value) {
    FFMixed m{};
    // Clears the full slot before the narrower write, so that on 64-bit targets the upper half
    // holds no stray bytes.
    m.PointerValue = nullptr;
    m.UIntValue = value;
    return m;
}

// The cast only satisfies the union's void* member. The pointer is passed on without a copy, so
// what it points to must outlive the call that returns it.
inline FFMixed mixedPointer(const void* pointer) {
    FFMixed m{};
    m.PointerValue = const_cast<void*>(pointer);
    return m;
}

// The layouts hosts were compiled against (x86-64 and Win64).
static_assert(sizeof(void*) != 8 || sizeof(FFMixed) == 8);
// 4 + 4 + 4 + 16 puts PluginType at 28 without padding, so this holds for 32-bit builds too.
static_assert(sizeof(PluginInfoStruct) == 32 && offsetof(PluginInfoStruct, PluginType) == 28);
// Two numbers and two pointers take 24 bytes; the data size plus 4 of padding brings the block
// pointer to 32.
static_assert(sizeof(void*) != 8 ||
              (sizeof(PluginExtendedInfoStruct) == 40 &&
               offsetof(PluginExtendedInfoStruct, About) == 16 &&
               offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock) == 32));
static_assert(sizeof(void*) != 8 || (sizeof(SetParameterStruct) == 16 &&
                                     offsetof(SetParameterStruct, NewParameterValue) == 8));
static_assert(sizeof(FFGLViewportStruct) == 16);
static_assert(sizeof(FFGLTextureStruct) == 20 && offsetof(FFGLTextureStruct, Handle) == 16);
// 4 bytes and 4 of padding, an 8-byte pointer, then HostFBO and 4 of tail padding make 24.
static_assert(sizeof(void*) != 8 || (sizeof(ProcessOpenGLStruct) == 24 &&
                                     offsetof(ProcessOpenGLStruct, inputTextures) == 8 &&
                                     offsetof(ProcessOpenGLStruct, HostFBO) == 16));
static_assert(sizeof(ParameterElementQuery) == 8);
static_assert(sizeof(void*) != 8 || sizeof(SetParameterElementValueStruct) == 16);
static_assert(sizeof(SetBeatinfoStruct) == 8);
static_assert(sizeof(void*) != 8 || sizeof(SetHostinfoStruct) == 16);
static_assert(sizeof(GetRangeStruct) == 12 && offsetof(GetRangeStruct, range) == 4);
static_assert(sizeof(void*) != 8 || sizeof(GetThumbnailStruct) == 16);
static_assert(sizeof(ParamEventStruct) == 16 && offsetof(ParamEventStruct, eventFlags) == 8);
static_assert(sizeof(void*) != 8 || sizeof(GetParamEventsStruct) == 16);
static_assert(sizeof(void*) != 8 ||
              (sizeof(GetStringStruct) == 24 && offsetof(GetStringStruct, stringBuffer) == 8));

} // namespace ffgl
