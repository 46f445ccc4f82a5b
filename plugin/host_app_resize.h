#pragma once

#include "ffgl/abi.h"

namespace fx {

// Some hosts change their output size without code 23: they renew their
// framebuffer, set the GL viewport to the new size and pass an input of that
// size. A plugin built on the usual SDK draws into whatever viewport the host
// set, so such hosts look right elsewhere. The viewport the host left is
// taken as the new size when it starts where the last one did, differs from the last
// size and is exactly the input's declared size. Anything else (a viewport
// another layer left behind, an input smaller than the output) keeps the
// last size, so hosts that never set the viewport are not misled by it; an
// instance whose last size was empty stays without a picture until resized.
// Reads GL_VIEWPORT; changes no GL state.
bool hostAppShowsNewSize(const ffgl::FFGLViewportStruct& last, const ffgl::FFGLTextureStruct& input,
                         ffgl::FFGLViewportStruct& shown);

} // namespace fx
