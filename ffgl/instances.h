#pragma once

#include "ffgl/abi.h"

#include <memory>
#include <mutex>
#include <vector>

namespace ffgl {

class CFFGLPlugin;

// The instances this library handed out, so that every handle a host passes
// is checked before use, and the query instance that answers parameter questions.
class Instances {
public:
    static Instances& get();

    // The query instance, made on first use; null if it cannot be made.
    CFFGLPlugin* queryInstance();
    void dropQueryInstance();

    bool add(CFFGLPlugin* plugin);
    void remove(CFFGLPlugin* plugin);
    // The live instance behind a handle, or null for anything else.
    CFFGLPlugin* find(FFInstanceID handle);

    ~Instances();

private:
    Instances() = default;

    std::mutex lock_;
    std::vector<CFFGLPlugin*> live_;
    CFFGLPlugin* query_ = nullptr;
};

} // namespace ffgl
