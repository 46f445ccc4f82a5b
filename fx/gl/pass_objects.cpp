/*
 * Makes the GL objects in order, stopping at the first failure, and releases all three together.
 */
#include "fx/gl/pass_objects.h"

#include "fx/gl/gl.h"

namespace fx {
namespace {

// The one GL_R8 texel: 255 / 255 samples as 1.0 in red.
constexpr unsigned char kWhite = 255;

} // namespace

bool PassObjects::create() {
    return triangle.init() && sampler.create() &&
           white.create({.width = 1, .height = 1, .internalFormat = GL_R8, .pixels = &kWhite});
}

void PassObjects::release() {
    triangle.release();
    sampler.release();
    white.release();
}

} // namespace fx
