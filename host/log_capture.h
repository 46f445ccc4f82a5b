// Process-wide sink for the lines a plugin sends through SetLogCallback.
#pragma once

#include "ffgl/abi.h"

#include <string>
#include <vector>

namespace host {

class LogCapture {
public:
    // A plain function pointer to hand to SetLogCallback; safe from any thread.
    static ffgl::LogCallbackFn callback();
    // The lines received so far, oldest first; the sink is left empty.
    static std::vector<std::string> take();
};

} // namespace host
