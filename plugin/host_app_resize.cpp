#include "plugin/host_app_resize.h"

#include "fx/gl/gl.h"

namespace fx {

bool hostAppShowsNewSize(const ffgl::FFGLViewportStruct& last, const ffgl::FFGLTextureStruct& input,
                         ffgl::FFGLViewportStruct& shown) {
    // A host that announced no drawable size gets no picture until it sends
    // one (code 18 or 23); only a drawing instance follows the viewport.
    constexpr ffgl::FFUInt32 kLargest = 0x7FFFFFFF;
    if (last.width == 0 || last.height == 0 || last.width > kLargest || last.height > kLargest) {
        return false;
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[0] != static_cast<GLint>(last.x) || viewport[1] != static_cast<GLint>(last.y) ||
        viewport[2] <= 0 || viewport[3] <= 0) {
        return false;
    }
    const auto width = static_cast<ffgl::FFUInt32>(viewport[2]);
    const auto height = static_cast<ffgl::FFUInt32>(viewport[3]);
    if ((width == last.width && height == last.height) || width != input.Width ||
        height != input.Height) {
        return false;
    }
    shown = ffgl::FFGLViewportStruct{last.x, last.y, width, height};
    return true;
}

} // namespace fx
