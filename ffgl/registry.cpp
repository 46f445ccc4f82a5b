/*
 * Holds the library's plugin description in a single static record. registerPlugin fills it while
 * the library loads; the getters then hand out pointers into that record, or the factory, which is
 * null until registration.
 */
#include "ffgl/registry.h"

#include <cstring>

namespace ffgl {
namespace {

struct Registered {
    PluginInfoStruct info{};
    PluginExtendedInfoStruct extended{};
    PluginFactory factory = nullptr;
};

// Function-local so that registration from another file's static initialiser
// never sees it unconstructed.
Registered& registered() {
    static Registered state;
    return state;
}

// Zeroing first covers a null text, which leaves the field all zeros. A 2-character text in a
// 4-byte field is followed by two zero bytes; a 6-character one is cut to 4.
void copyPadded(char* field, std::size_t size, const char* text) {
    std::memset(field, 0, size);
    if (text != nullptr) {
        std::strncpy(field, text, size); // no terminator when the text fills the field
    }
}

} // namespace

bool registerPlugin(const PluginRegistration& registration) {
    Registered& state = registered();
    state.factory = registration.factory;
    state.info.APIMajorVersion = registration.apiMajor;
    state.info.APIMinorVersion = registration.apiMinor;
    copyPadded(state.info.PluginUniqueID, sizeof state.info.PluginUniqueID, registration.uniqueId);
    copyPadded(state.info.PluginName, sizeof state.info.PluginName, registration.name);
    state.info.PluginType = registration.pluginType;
    state.extended.PluginMajorVersion = registration.pluginMajor;
    state.extended.PluginMinorVersion = registration.pluginMinor;
    // Just the pointers are kept here, unlike the copied id and name, so both texts must stay
    // valid for as long as the host may read them.
    state.extended.Description = registration.description;
    state.extended.About = registration.about;
    state.extended.FreeFrameExtendedDataSize = 0;
    state.extended.FreeFrameExtendedDataBlock = nullptr;
    return true;
}

const PluginInfoStruct* pluginInfo() {
    return &registered().info;
}
const PluginExtendedInfoStruct* pluginExtendedInfo() {
    return &registered().extended;
}
PluginFactory pluginFactory() {
    return registered().factory;
}

} // namespace ffgl
