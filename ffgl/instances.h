#pragma once

#include "ffgl/abi.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace ffgl {

class CFFGLPlugin;

// The instances this library handed out, so that every handle a host passes
// is checked before use, and the query instance that answers parameter questions.
//
// Hosts send some codes (tempo, time, parameters) from other threads than the
// one that deletes an instance. A call holds its instance through a Use for
// as long as it runs, and retiring an instance waits until no call holds it,
// so no call ever runs on a deleted instance.
class Instances {
public:
    static Instances& get();

    // The query instance, made on first use; null if it cannot be made.
    CFFGLPlugin* queryInstance();
    void dropQueryInstance();

    // One call's hold on a live instance; empty when the handle was not one.
    class Use {
    public:
        Use() = default;
        Use(Use&& other) noexcept;
        Use& operator=(Use&& other) noexcept;
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use();

        CFFGLPlugin* plugin() const { return plugin_; }
        explicit operator bool() const { return plugin_ != nullptr; }

    private:
        friend class Instances;
        Use(Instances* owner, CFFGLPlugin* plugin) : owner_(owner), plugin_(plugin) {}
        void release();

        Instances* owner_ = nullptr;
        CFFGLPlugin* plugin_ = nullptr;
    };

    bool add(CFFGLPlugin* plugin);
    // Holds the live instance behind a handle; empty for anything else,
    // including an instance being retired.
    Use use(FFInstanceID handle);
    // Takes the instance behind a handle out of the live set, so that no new
    // call finds it, waits until the calls already in it have returned, and
    // hands it over for deletion; null when the handle is not live. Never
    // call it while holding a Use of the same instance.
    std::unique_ptr<CFFGLPlugin> retire(FFInstanceID handle);

    ~Instances();

private:
    Instances() = default;

    struct Entry {
        CFFGLPlugin* plugin;
        int users;
        bool retiring;
    };
    Entry* entryOf(const void* handle);
    void release(CFFGLPlugin* plugin);

    std::mutex lock_;
    std::condition_variable released_;
    std::vector<Entry> live_;
    CFFGLPlugin* query_ = nullptr;
};

} // namespace ffgl
