/*
 * Holds the host's name, version and audio rate for the process and replays them into a plugin.
 * Each setter replaces the earlier value and raises a flag that tell() checks.
 */
#include "ffgl/host_announcement.h"

#include "ffgl/plugin.h"

#include <utility>

namespace ffgl {

HostAnnouncement& HostAnnouncement::get() {
    static HostAnnouncement announcement;
    return announcement;
}

void HostAnnouncement::setIdentity(const char* name, const char* version) {
    std::string boundedName = boundedHostString(name);
    std::string boundedVersion = boundedHostString(version);
    std::lock_guard<std::mutex> guard(lock_);
    name_ = std::move(boundedName);
    version_ = std::move(boundedVersion);
    hasIdentity_ = true;
}

void HostAnnouncement::setAudioRate(FFUInt32 rate) {
    std::lock_guard<std::mutex> guard(lock_);
    audioRate_ = rate;
    hasAudioRate_ = true;
}

void HostAnnouncement::tell(CFFGLPlugin& plugin) {
    std::lock_guard<std::mutex> guard(lock_);
    if (hasIdentity_) {
        // Runs with lock_ held, and the mutex is not recursive, so the plugin must not call back
        // into this object.
        plugin.setHostIdentity(name_.c_str(), version_.c_str());
    }
    if (hasAudioRate_) {
        plugin.setAudioRate(audioRate_);
    }
}

} // namespace ffgl
