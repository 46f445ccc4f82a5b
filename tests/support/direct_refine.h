// Supports: tests/unit/refine_identity_test.cpp, bench/.
// The refine of the coarse mask in its straightforward form: every tap reads
// the mask and the guide colour at its cell's centre itself. What the plugin's
// two-pass refine must give byte for byte, and its cost before the cell table.
#pragma once

#include "fx/gl/pass_objects.h"
#include "fx/gl/program.h"
#include "fx/gl/texture.h"
#include "fx/subject/subject.h"

#include <cstdint>

namespace testsupport {

class DirectRefine {
public:
    // Needs the context current; false when the program does not link.
    bool link();
    void release();

    // Refines mask against the frame's input into framebuffer (width x height),
    // with the uniforms the plugin's refine is given.
    void draw(const fx::PassObjects& objects, std::uint32_t framebuffer, std::int32_t width,
              std::int32_t height, const fx::Texture& mask, const fx::SubjectFrame& frame);

private:
    fx::Program program_;
};

} // namespace testsupport
