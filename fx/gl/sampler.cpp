#include "fx/gl/sampler.h"

#include "fx/gl/gl.h"

namespace fx {

bool Sampler::create() {
    release();
    GLuint name = 0;
    glGenSamplers(1, &name);
    id = name;
    if (id == 0) {
        return false;
    }
    // A minifying filter without mipmaps reads the base level alone, so a
    // missing or stale mip chain cannot reach the picture.
    glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    // An sRGB input's bytes are read as they are, as every other input's
    // are; a bound sampler's setting wins over the texture's own.
    if (GLEW_EXT_texture_sRGB_decode) {
        glSamplerParameteri(name, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
    }
    return true;
}

void Sampler::release() {
    if (id != 0) {
        GLuint name = id;
        glDeleteSamplers(1, &name);
    }
    id = 0;
}

} // namespace fx
