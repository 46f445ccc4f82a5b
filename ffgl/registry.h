#pragma once

#include "ffgl/abi.h"

namespace ffgl {

class CFFGLPlugin;

// Creates one plugin object on the heap into *out; FF_SUCCESS or FF_FAIL.
using PluginFactory = FFUInt32 (*)(CFFGLPlugin** out);

struct PluginRegistration {
    PluginFactory factory;
    const char* uniqueId; // up to 4 characters are used
    const char* name;     // up to 16 characters are used
    FFUInt32 apiMajor;
    FFUInt32 apiMinor;
    FFUInt32 pluginMajor;
    FFUInt32 pluginMinor;
    FFUInt32 pluginType;
    const char* description;
    const char* about;
};

// Called once from a static initialiser while the library loads.
bool registerPlugin(const PluginRegistration& registration);

const PluginInfoStruct* pluginInfo();
const PluginExtendedInfoStruct* pluginExtendedInfo();
PluginFactory pluginFactory();

} // namespace ffgl
