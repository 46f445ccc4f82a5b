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
    delete query;
}

CFFGLPlugin* Instances::queryInstance() {
    std::lock_guard<std::mutex> guard(lock);
    if (query == nullptr) {
        PluginFactory factory = pluginFactory();
        CFFGLPlugin* made = nullptr;
        if (factory != nullptr && factory(&made) == kSuccess) {
            query = made;
        }
    }
    return query;
}

void Instances::dropQueryInstance() {
    CFFGLPlugin* dropped = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        std::swap(dropped, query);
    }
    delete dropped;
}

bool Instances::add(CFFGLPlugin* plugin) {
    std::lock_guard<std::mutex> guard(lock);
    try {
        live.push_back(plugin);
    } catch (...) {
        return false;
    }
    return true;
}

void Instances::remove(CFFGLPlugin* plugin) {
    std::lock_guard<std::mutex> guard(lock);
    live.erase(std::remove(live.begin(), live.end(), plugin), live.end());
}

CFFGLPlugin* Instances::find(FFInstanceID handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(lock);
    for (CFFGLPlugin* plugin : live) {
        if (static_cast<void*>(plugin) == handle) {
            return plugin;
        }
    }
    return nullptr;
}

} // namespace ffgl
