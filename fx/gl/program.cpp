/*
 * Builds a GL program from two sources and writes its uniforms by name. link drops the former
 * program first, so a failure at any later step leaves id at 0. The setters get their location
 * from uniform, which remembers each answer in uniformCache; release empties that cache because
 * locations belong to one linked program.
 */
#include "fx/gl/program.h"

#include "fx/gl/gl.h"
#include "fx/log.h"

#include <cstring>

namespace fx {
namespace {

constexpr GLsizei kInfoLogCapacity = 4096;

// Returns a shader the caller must delete, or 0 once the failure is logged. status starts at 0, so
// a query that writes nothing counts as a failure.
GLuint compileStage(GLenum stage, const char* source, const char* programName) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != 0) {
        return shader;
    }
    char info[kInfoLogCapacity] = {};
    glGetShaderInfoLog(shader, kInfoLogCapacity - 1, nullptr, info);
    Log("shader '%s' (%s) failed: %s", programName, stage == GL_VERTEX_SHADER ? "vs" : "fs", info);
    glDeleteShader(shader);
    return 0;
}

} // namespace

bool Program::link(const char* vertexSource, const char* fragmentSource, const char* name) {
    release();
    if (vertexSource == nullptr || fragmentSource == nullptr) {
        return false;
    }
    if (name == nullptr) {
        name = "";
    }
    const GLuint vs = compileStage(GL_VERTEX_SHADER, vertexSource, name);
    // Compiled even when the vertex stage failed, so one attempt logs the errors of both.
    const GLuint fs = compileStage(GL_FRAGMENT_SHADER, fragmentSource, name);
    if (vs == 0 || fs == 0) {
        if (vs != 0) {
            glDeleteShader(vs);
        }
        if (fs != 0) {
            glDeleteShader(fs);
        }
        return false;
    }
    id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    // An attached shader is just marked here and goes when the program does, so neither outcome of
    // the link has shaders left to free.
    glDeleteShader(vs);
    glDeleteShader(fs);

    GLint status = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &status);
    if (status != 0) {
        uniformCache.clear();
        return true;
    }
    char info[kInfoLogCapacity] = {};
    glGetProgramInfoLog(id, kInfoLogCapacity - 1, nullptr, info);
    Log("program '%s' link failed: %s", name, info);
    glDeleteProgram(id);
    id = 0;
    return false;
}

std::int32_t Program::uniform(const char* name) {
    if (name == nullptr) {
        return -1;
    }
    const std::size_t length = std::strlen(name);
    for (const CacheEntry& entry : uniformCache) {
        // Comparing lengths first keeps "uP" from matching "uP[0]" and keeps memcmp inside both
        // strings.
        if (entry.name.size() == length && std::memcmp(entry.name.data(), name, length) == 0) {
            return entry.location;
        }
    }
    // A miss is stored as -1 too, so an unused name costs no further GL query. Names asked for
    // before linking are also stored as -1, until link clears them.
    const std::int32_t location = id != 0 ? glGetUniformLocation(id, name) : -1;
    uniformCache.push_back({std::string(name, length), location});
    return location;
}

void Program::set(const char* name, std::int32_t value) {
    if (const GLint at = uniform(name); at >= 0) {
        glProgramUniform1i(id, at, value);
    }
}

void Program::set(const char* name, float value) {
    if (const GLint at = uniform(name); at >= 0) {
        glProgramUniform1f(id, at, value);
    }
}

void Program::set(const char* name, float x, float y) {
    if (const GLint at = uniform(name); at >= 0) {
        glProgramUniform2f(id, at, x, y);
    }
}

void Program::set(const char* name, float x, float y, float z, float w) {
    if (const GLint at = uniform(name); at >= 0) {
        glProgramUniform4f(id, at, x, y, z, w);
    }
}

// The array reference fixes the length at compile time; a plain float pointer matches none of the
// set overloads.
void Program::set(const char* name, const float (&xyz)[3]) {
    if (const GLint at = uniform(name); at >= 0) {
        glProgramUniform3fv(id, at, 1, xyz);
    }
}

void Program::set(const char* name, const float (&xyzw)[4]) {
    if (const GLint at = uniform(name); at >= 0) {
        glProgramUniform4fv(id, at, 1, xyzw);
    }
}

// values must hold at least count floats.
void Program::setArray(const char* name, const float* values, std::int32_t count) {
    if (const GLint at = uniform(name); at >= 0) {
        glProgramUniform1fv(id, at, count, values);
    }
}

void Program::release() {
    if (id != 0) {
        glDeleteProgram(id);
    }
    id = 0;
    uniformCache.clear();
}

} // namespace fx
