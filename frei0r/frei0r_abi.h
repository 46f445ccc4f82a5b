// The frei0r 1.2 plugin interface as the published specification describes
// it: the nine functions a filter exports and the records and constants they
// exchange. Our own declarations; tests/frei0r checks them against the
// system's header field by field.
#pragma once

#include <cstdint>

// The nine functions are the module's only exports (exports.map); everything
// else is built hidden.
#if defined(_WIN32)
#define F0R_EXPORT __declspec(dllexport)
#else
#define F0R_EXPORT __attribute__((visibility("default")))
#endif

namespace f0r {

inline constexpr int kApiMajorVersion = 1;
inline constexpr int kApiMinorVersion = 2;

// Plugin types.
inline constexpr int kPluginTypeFilter = 0;
inline constexpr int kPluginTypeSource = 1;
inline constexpr int kPluginTypeMixer2 = 2;
inline constexpr int kPluginTypeMixer3 = 3;

// Colour models: byte order in memory for the first two, whatever the
// machine's endianness; the third leaves the bytes' meaning to the plugin.
inline constexpr int kColorModelBgra8888 = 0;
inline constexpr int kColorModelRgba8888 = 1;
inline constexpr int kColorModelPacked32 = 2;

// Parameter types.
inline constexpr int kParamBool = 0;
inline constexpr int kParamDouble = 1;
inline constexpr int kParamColor = 2;
inline constexpr int kParamPosition = 3;
inline constexpr int kParamString = 4;

// A boolean travels as a double: below 0.5 is false.
using ParamBool = double;
// Doubles are meant to lie in [0, 1].
using ParamDouble = double;
struct ParamColor {
    float r;
    float g;
    float b;
};
struct ParamPosition {
    double x;
    double y;
};
using ParamString = char*;

struct PluginInfo {
    const char* name;
    const char* author;
    int pluginType;
    int colorModel;
    int frei0rVersion; // the major API version the plugin was written for
    int majorVersion;  // the plugin's own version
    int minorVersion;
    int numParams;
    const char* explanation;
};

struct ParamInfo {
    const char* name;
    int type;
    const char* explanation;
};

// Opaque to the host.
using InstanceHandle = void*;
// Points at a value of the parameter's type (ParamBool, ParamDouble, ...).
using ParamHandle = void*;

} // namespace f0r

extern "C" {
// Once before anything else; nonzero on success. Hosts pair every call with
// an f0r_deinit, and may make several pairs while instances live.
F0R_EXPORT int f0r_init();
F0R_EXPORT void f0r_deinit();
F0R_EXPORT void f0r_get_plugin_info(f0r::PluginInfo* info);
F0R_EXPORT void f0r_get_param_info(f0r::ParamInfo* info, int paramIndex);
// Frames of this size; null when the plugin cannot make one.
F0R_EXPORT f0r::InstanceHandle f0r_construct(unsigned int width, unsigned int height);
F0R_EXPORT void f0r_destruct(f0r::InstanceHandle instance);
F0R_EXPORT void f0r_set_param_value(f0r::InstanceHandle instance, f0r::ParamHandle param,
                                    int paramIndex);
F0R_EXPORT void f0r_get_param_value(f0r::InstanceHandle instance, f0r::ParamHandle param,
                                    int paramIndex);
// Frames are width * height pixels without padding, top row first. One
// instance is called by one thread at a time, not always the same one.
F0R_EXPORT void f0r_update(f0r::InstanceHandle instance, double time, const std::uint32_t* inframe,
                           std::uint32_t* outframe);
}
