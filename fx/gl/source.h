#pragma once

#include <string>
#include <string_view>

namespace fx {

// "#version 410 core", the common library, then body.
std::string passSource(const char* body);
// As passSource, with the effect header before and the effect main after body;
// the header's uP[] is sized by a FX_PARAM_SLOTS constant put ahead of it.
std::string effectSource(const char* body);

// A GLSL float literal that reads back as exactly value: "240.0", "0.08".
std::string glslFloat(float value);
// "#define NAME <glslFloat(value)>" and a newline.
std::string glslDefine(std::string_view name, float value);

} // namespace fx
