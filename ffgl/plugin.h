#pragma once

#include "ffgl/plugin_manager.h"

#include <atomic>
#include <string>

namespace ffgl {

// A host's text as the plugin keeps it: at most 256 characters, so an
// unterminated one cannot run away; null gives an empty text.
std::string boundedHostAppString(const char* text);

// Base of a plugin instance: viewport, tempo and host details, with the
// operations the host layer forwards the host's calls to.
class CFFGLPlugin : public CFFGLPluginManager {
public:
    explicit CFFGLPlugin(bool supportsTopLeftTextureOrientation);
    ~CFFGLPlugin() override = default;

    virtual FFUInt32 initGL(const FFGLViewportStruct* viewport) = 0;
    virtual FFUInt32 releaseGL() = 0;
    virtual const char* parameterDisplay(FFUInt32 index) = 0;
    virtual FFUInt32 setParameter(FFUInt32 index, float value) = 0;
    virtual FFUInt32 setParameterText(FFUInt32 index, const char* text) = 0;
    virtual float parameter(FFUInt32 index) = 0;
    virtual const char* parameterText(FFUInt32 index) = 0;
    virtual FFUInt32 processFrame(const ProcessOpenGLStruct* processData) = 0;
    virtual void setTempo(float bpm, float barPhase);
    virtual void setHostIdentity(const char* name, const char* version);
    virtual void setAudioRate(FFUInt32 rate);
    virtual FFUInt32 inputStatus(FFUInt32 index);
    virtual const char* shortName();
    virtual void connect();
    virtual void disconnect();
    virtual void resize(const FFGLViewportStruct* viewport);

    bool supportsTopLeftOrigin() const { return topLeftOrigin_; }
    bool isConnected() const { return connected_; }
    void markConnected(bool value) { connected_ = value; }
    const std::string& hostAppName() const { return hostAppNameText_; }
    const std::string& hostAppVersion() const { return hostAppVersionText_; }
    FFUInt32 audioRate() const { return sampleRate_; }

protected:
    FFGLViewportStruct currentViewport{0, 0, 0, 0};
    // Hosts send the tempo (code 38) from their audio or clock thread while
    // their GL thread draws. Each value is a word of its own, read once per
    // frame and guarding nothing else, so relaxed order is enough; a frame
    // may pair a new tempo with the previous phase, which the next frame mends.
    std::atomic<float> bpm{120.0f};
    std::atomic<float> barPhase{0.0f};

private:
    bool topLeftOrigin_;
    bool connected_ = false;
    std::string hostAppNameText_;
    std::string hostAppVersionText_;
    FFUInt32 sampleRate_ = 0;
};

} // namespace ffgl
