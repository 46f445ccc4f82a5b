#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fx {

// A linked GLSL program with a cache of uniform locations. id 0 = not linked.
// The destructor frees only the cache; the owner calls release() on its GL thread.
class Program {
public:
    struct CacheEntry {
        std::string name;
        std::int32_t location;
    };

    std::uint32_t id = 0;
    std::vector<CacheEntry> uniformCache;

    // Compiles both stages (reporting each failure) and links. A failed link
    // leaves the program unlinked, never with its old code.
    bool link(const char* vertexSource, const char* fragmentSource, const char* name);
    // Location of a uniform as GLSL spells it ("uP[0]"); -1 when absent. GL is
    // asked at most once per name and link.
    std::int32_t uniform(const char* name);
    void release();

    // Sets a uniform by name, whether or not the program is current; a name
    // the program does not use is skipped. float[3] and float[4] are vec3
    // and vec4; setArray fills `count` floats of a float array.
    void set(const char* name, std::int32_t value);
    void set(const char* name, float value);
    void set(const char* name, float x, float y);
    void set(const char* name, float x, float y, float z, float w);
    void set(const char* name, const float (&xyz)[3]);
    void set(const char* name, const float (&xyzw)[4]);
    void setArray(const char* name, const float* values, std::int32_t count);
};

} // namespace fx
