#pragma once

#include <string>

namespace fx {

// "#version 410 core", the common library, then body.
std::string passSource(const char* body);
// As passSource, with the effect header before and the effect main after body.
std::string effectSource(const char* body);

} // namespace fx
