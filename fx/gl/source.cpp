#include "fx/gl/source.h"

#include "fx/shaders/shaders.h"

namespace fx {
namespace {

constexpr const char* kVersionLine = "#version 410 core\n";

} // namespace

std::string passSource(const char* body) {
    std::string source = kVersionLine;
    source += kCommonGlsl;
    source += body != nullptr ? body : "";
    return source;
}

std::string effectSource(const char* body) {
    std::string source = kVersionLine;
    source += kCommonGlsl;
    source += kEffectHeaderGlsl;
    source += body != nullptr ? body : "";
    source += kEffectMainGlsl;
    return source;
}

} // namespace fx
