#pragma once

#include "ffgl/abi.h"

#include <mutex>
#include <string>

namespace ffgl {

class CFFGLPlugin;

// What a host announced about itself (codes 39 and 40) with no instance named,
// as some hosts do right after loading the library: kept for the library, and
// handed to every instance made afterwards.
class HostAppAnnouncement {
public:
    static HostAppAnnouncement& get();

    void setIdentity(const char* name, const char* version);
    void setAudioRate(FFUInt32 rate);
    // Passes on what was announced so far; nothing when nothing was.
    void tell(CFFGLPlugin& plugin);

private:
    HostAppAnnouncement() = default;

    std::mutex lock_;
    bool hasIdentity_ = false;
    std::string name_;
    std::string version_;
    bool hasAudioRate_ = false;
    FFUInt32 audioRate_ = 0;
};

} // namespace ffgl
