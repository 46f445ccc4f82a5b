#include "ffgl/instances.h"

#include "ffgl/plugin.h"
#include "ffgl/registry.h"

#include <algorithm>

namespace ffgl {

Instances& Instances::get() {
    static Instances instances;
    return instances;
}

Instances::~Instances() {
    // The query instance never owned GPU objects; deleting it makes no GL call.
    delete query_;
}

CFFGLPlugin* Instances::queryInstance() {
    std::lock_guard<std::mutex> guard(lock_);
    if (query_ == nullptr) {
        PluginFactory factory = pluginFactory();
        CFFGLPlugin* made = nullptr;
        if (factory != nullptr && factory(&made) == kSuccess) {
            query_ = made;
        }
    }
    return query_;
}

void Instances::dropQueryInstance() {
    CFFGLPlugin* dropped = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::swap(dropped, query_);
    }
    delete dropped;
}

bool Instances::add(CFFGLPlugin* plugin) {
    std::lock_guard<std::mutex> guard(lock_);
    try {
        live_.push_back(plugin);
    } catch (...) {
        return false;
    }
    return true;
}

void Instances::remove(CFFGLPlugin* plugin) {
    std::lock_guard<std::mutex> guard(lock_);
    live_.erase(std::remove(live_.begin(), live_.end(), plugin), live_.end());
}

CFFGLPlugin* Instances::find(FFInstanceID handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(lock_);
    for (CFFGLPlugin* plugin : live_) {
        if (static_cast<void*>(plugin) == handle) {
            return plugin;
        }
    }
    return nullptr;
}

} // namespace ffgl
