/*
 * Tracks live plugins under one mutex, with a count of running calls for each. use() raises the
 * count and the returned Use lowers it when destroyed; retire() first blocks new holds, then
 * sleeps until the count is zero and gives up ownership. The query instance is kept apart and is
 * not counted.
 */
#include "ffgl/instances.h"

#include "ffgl/plugin.h"
#include "ffgl/registry.h"

#include <algorithm>
#include <utility>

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
        // A failed attempt leaves query_ null, so the next call tries again.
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
    // Deleted after the lock is released, so the plugin's destructor does not run under it.
    delete dropped;
}

// Call with lock_ held; the result is invalid once live_ changes. Only addresses are compared, so
// a stale handle is not dereferenced.
Instances::Entry* Instances::entryOf(const void* handle) {
    for (Entry& entry : live_) {
        if (static_cast<const void*>(entry.plugin) == handle) {
            return &entry;
        }
    }
    return nullptr;
}

bool Instances::add(CFFGLPlugin* plugin) {
    std::lock_guard<std::mutex> guard(lock_);
    try {
        live_.push_back(Entry{plugin, 0, false});
    } catch (...) {
        // The plugin still belongs to the caller, which must dispose of it.
        return false;
    }
    return true;
}

Instances::Use Instances::use(FFInstanceID handle) {
    if (handle == nullptr) {
        return {};
    }
    std::lock_guard<std::mutex> guard(lock_);
    Entry* entry = entryOf(handle);
    if (entry == nullptr || entry->retiring) {
        return {};
    }
    ++entry->users;
    return Use(this, entry->plugin);
}

void Instances::release(CFFGLPlugin* plugin) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        Entry* entry = entryOf(plugin);
        // With two users, the first release leaves 1 and returns; the second reaches 0 and wakes a
        // waiting retire().
        if (entry == nullptr || --entry->users > 0 || !entry->retiring) {
            return;
        }
    }
    // Retirements of different instances share this condition, so all waiters wake and recheck
    // their own count.
    released_.notify_all();
}

std::unique_ptr<CFFGLPlugin> Instances::retire(FFInstanceID handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    std::unique_lock<std::mutex> guard(lock_);
    Entry* entry = entryOf(handle);
    // A second retire of the same handle, from another thread, finds it
    // retiring and leaves it to the first.
    if (entry == nullptr || entry->retiring) {
        return nullptr;
    }
    entry->retiring = true;
    CFFGLPlugin* plugin = entry->plugin;
    // The vector may move while waiting, so the entry is looked up anew.
    released_.wait(guard, [&] { return entryOf(plugin)->users == 0; });
    live_.erase(std::remove_if(live_.begin(), live_.end(),
                               [&](const Entry& e) { return e.plugin == plugin; }),
                live_.end());
    return std::unique_ptr<CFFGLPlugin>(plugin);
}

// Emptying the source keeps one hold from being released twice.
Instances::Use::Use(Use&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), plugin_(std::exchange(other.plugin_, nullptr)) {
}

Instances::Use& Instances::Use::operator=(Use&& other) noexcept {
    if (this != &other) {
        release();
        owner_ = std::exchange(other.owner_, nullptr);
        plugin_ = std::exchange(other.plugin_, nullptr);
    }
    return *this;
}

Instances::Use::~Use() {
    release();
}

void Instances::Use::release() {
    if (owner_ != nullptr && plugin_ != nullptr) {
        owner_->release(plugin_);
    }
    owner_ = nullptr;
    plugin_ = nullptr;
}

} // namespace ffgl
