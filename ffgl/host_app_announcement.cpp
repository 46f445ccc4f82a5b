/*
 * Stores announcements that arrive without an instance, for instantiate() to replay into a new
 * plugin before its parameter defaults and initGL(). A later announcement does not reach plugins
 * already made.
 */
#include "ffgl/host_app_announcement.h"

#include "ffgl/plugin.h"

#include <utility>

namespace ffgl {

HostAppAnnouncement& HostAppAnnouncement::get() {
    static HostAppAnnouncement announcement;
    return announcement;
}

void HostAppAnnouncement::setIdentity(const char* name, const char* version) {
    std::string boundedName = boundedHostAppString(name);
    std::string boundedVersion = boundedHostAppString(version);
    std::lock_guard<std::mutex> guard(lock_);
    name_ = std::move(boundedName);
    version_ = std::move(boundedVersion);
    hasIdentity_ = true;
}

void HostAppAnnouncement::setAudioRate(FFUInt32 rate) {
    std::lock_guard<std::mutex> guard(lock_);
    audioRate_ = rate;
    hasAudioRate_ = true;
}

void HostAppAnnouncement::tell(CFFGLPlugin& plugin) {
    std::lock_guard<std::mutex> guard(lock_);
    if (hasIdentity_) {
        plugin.setHostIdentity(name_.c_str(), version_.c_str());
    }
    // Tests the flag and not the value, so an announced rate of 0 is passed on too.
    if (hasAudioRate_) {
        plugin.setAudioRate(audioRate_);
    }
}

} // namespace ffgl
