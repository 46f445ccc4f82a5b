// The nine functions a frei0r host calls. Each checks what the host hands
// it and lets no exception out into C.
#include "frei0r/diagnostics.h"
#include "frei0r/ffmpeg_host.h"
#include "frei0r/frei0r_abi.h"
#include "frei0r/instance.h"
#include "frei0r/parameters.h"

#include <new>

namespace {

// The host's handle is the raw pointer f0r_construct released, so the cast only restores its type;
// null stays null.
frei0r::Instance* instanceOf(f0r::InstanceHandle handle) {
    return static_cast<frei0r::Instance*>(handle);
}

// numParams stays 0 here because the count comes from the parameter table, which
// f0r_get_plugin_info reads when asked.
constexpr f0r::PluginInfo kPluginInfo{
    .name = "Quillo Mosaic",
    .author = "Quillo Mosaic developers",
    .pluginType = f0r::kPluginTypeFilter,
    .colorModel = f0r::kColorModelRgba8888,
    .frei0rVersion = f0r::kApiMajorVersion,
    .majorVersion = QUILLO_VERSION_MAJOR,
    .minorVersion = QUILLO_VERSION_MINOR,
    .numParams = 0,
    .explanation = "Tile wall: the performer in two tones appears in flipping coloured tiles",
};

} // namespace

extern "C" {

int f0r_init() {
    frei0r::routePluginLogToStderr();
    return 1;
}

// Frees nothing: hosts may call it while instances live, and those are released by f0r_destruct.
void f0r_deinit() {}

void f0r_get_plugin_info(f0r::PluginInfo* info) {
    if (info != nullptr) {
        *info = kPluginInfo;
        info->numParams = static_cast<int>(frei0r::moduleParameters().size());
    }
}

void f0r_get_param_info(f0r::ParamInfo* info, int paramIndex) {
    if (info != nullptr) {
        frei0r::describeParameter(frei0r::moduleParameters(), paramIndex, *info);
    }
}

f0r::InstanceHandle f0r_construct(unsigned int width, unsigned int height) {
    try {
        // The return address has to be read in the exported function itself: level 0 is then the
        // host's calling code, while inside a helper it would be an address in this module.
        if (frei0r::calledFromLibavfilter(
                __builtin_extract_return_addr(__builtin_return_address(0)))) {
            const std::string note = frei0r::ffmpegRowPaddingNote({width, height});
            if (!note.empty()) {
                frei0r::reportLine(note);
            }
        }
        // Ownership passes to the host until f0r_destruct. create returns null for a frame without
        // pixels, and release hands that null on as the failure.
        return frei0r::Instance::create(width, height).release();
    } catch (const std::exception& error) {
        frei0r::reportLine(std::string("no instance: ") + error.what());
        return nullptr;
    }
}

void f0r_destruct(f0r::InstanceHandle instance) {
    // Deleting null does nothing, so a null handle needs no test here.
    delete instanceOf(instance);
}

void f0r_set_param_value(f0r::InstanceHandle instance, f0r::ParamHandle param, int paramIndex) {
    if (instance != nullptr) {
        instanceOf(instance)->parameters().set(paramIndex, param);
    }
}

void f0r_get_param_value(f0r::InstanceHandle instance, f0r::ParamHandle param, int paramIndex) {
    if (instance != nullptr) {
        instanceOf(instance)->parameters().get(paramIndex, param);
    }
}

void f0r_update(f0r::InstanceHandle instance, double time, const std::uint32_t* inframe,
                std::uint32_t* outframe) {
    if (instance == nullptr) {
        return;
    }
    try {
        // The caller is looked up for each frame: a time of 40 from libavfilter reaches the
        // instance as 0.04, from another host as 40.
        instanceOf(instance)->update(
            frei0r::hostSeconds(time, __builtin_extract_return_addr(__builtin_return_address(0))),
            inframe, outframe);
    } catch (const std::exception& error) {
        frei0r::reportLine(std::string("frame dropped: ") + error.what());
    }
}

} // extern "C"
