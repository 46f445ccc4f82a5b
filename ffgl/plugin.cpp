/*
 * Keeps what the host tells a plugin instance, such as tempo, sample rate and viewport, for the
 * derived effect to read, and supplies default answers that the effect may override.
 */
#include "ffgl/plugin.h"

namespace ffgl {
namespace {

constexpr std::size_t kHostStringLimit = 256;

} // namespace

std::string boundedHostAppString(const char* text) {
    if (text == nullptr) {
        return {};
    }
    std::size_t length = 0;
    // The limit is tested before the character is read, so an unterminated text is read at indexes
    // 0 to 255 and no further.
    while (length < kHostStringLimit && text[length] != '\0') {
        ++length;
    }
    return std::string(text, length);
}

CFFGLPlugin::CFFGLPlugin(bool supportsTopLeftTextureOrientation)
    : topLeftOrigin_(supportsTopLeftTextureOrientation) {}

void CFFGLPlugin::setTempo(float newBpm, float newBarPhase) {
    bpm.store(newBpm, std::memory_order_relaxed);
    barPhase.store(newBarPhase, std::memory_order_relaxed);
}

void CFFGLPlugin::setHostIdentity(const char* name, const char* version) {
    hostAppNameText_ = boundedHostAppString(name);
    hostAppVersionText_ = boundedHostAppString(version);
}

void CFFGLPlugin::setAudioRate(FFUInt32 rate) {
    sampleRate_ = rate;
}

FFUInt32 CFFGLPlugin::inputStatus(FFUInt32 index) {
    // With a maximum of one input, index 0 gives 1 and index 1 gives kFail.
    return index < maxInputs() ? FFUInt32{1} : kFail;
}

const char* CFFGLPlugin::shortName() {
    return nullptr;
}
void CFFGLPlugin::connect() {}
void CFFGLPlugin::disconnect() {}

void CFFGLPlugin::resize(const FFGLViewportStruct* viewport) {
    // A null viewport leaves the last known one in place.
    if (viewport != nullptr) {
        currentViewport = *viewport;
    }
}

} // namespace ffgl
