// Host calls against a real headless GL context: frames, instantiation and
// release included. Built with QUILLO_FUZZ_LEFTOVERS, it leaves fuzzed GL
// state behind before every call, as a host's own drawing does, and aborts
// when a call leaves a GL error for the host.
#include "call_sequence.h"
#include "host/gl_context.h"
#include "host/gl_helpers.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

fuzz::HostResources* resources = nullptr;
std::size_t totalCalls = 0;

void reportCalls() {
    std::fprintf(stderr, "plugMain calls made: %zu\n", totalCalls);
}

#ifdef QUILLO_FUZZ_LEFTOVERS
GLuint hostBuffer = 0;
GLuint hostSampler = 0;

// Each bit of `choice` sets one piece of state a host may leave.
void leaveState(std::uint32_t choice) {
    const auto bit = [&](int n) { return (choice >> n) & 1u; };
    const GLint rowLength = bit(0) ? 1920 : 0;
    const GLint skip = bit(1) ? 3 : 0;
    const GLint alignment = bit(2) ? 8 : 4;
    for (const GLenum store : {GL_UNPACK_ROW_LENGTH, GL_PACK_ROW_LENGTH}) {
        glPixelStorei(store, rowLength);
    }
    for (const GLenum store :
         {GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS}) {
        glPixelStorei(store, skip);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, bit(3) ? hostBuffer : 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, bit(4) ? hostBuffer : 0);
    const auto enable = [](GLenum capability, bool on) {
        if (on) {
            glEnable(capability);
        } else {
            glDisable(capability);
        }
    };
    enable(GL_CULL_FACE, bit(5));
    glCullFace(GL_FRONT_AND_BACK);
    enable(GL_SCISSOR_TEST, bit(6));
    glScissor(1, 1, 2, 2);
    glColorMask(bit(7) ? GL_FALSE : GL_TRUE, GL_TRUE, bit(8) ? GL_FALSE : GL_TRUE, GL_TRUE);
    enable(GL_DEPTH_TEST, bit(9));
    enable(GL_STENCIL_TEST, bit(10));
    glStencilFunc(GL_NEVER, 0, 0xFF);
    glPolygonMode(GL_FRONT_AND_BACK, bit(11) ? GL_LINE : GL_FILL);
    enable(GL_BLEND, bit(12));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    enable(GL_FRAMEBUFFER_SRGB, bit(13));
    enable(GL_RASTERIZER_DISCARD, bit(14));
    for (GLuint unit = 0; unit < 2; ++unit) {
        glBindSampler(unit, bit(15 + static_cast<int>(unit)) ? hostSampler : 0);
    }
    glActiveTexture(GL_TEXTURE0 + ((choice >> 17) & 7u));
}

void checkState(ffgl::FFUInt32 code) {
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        std::fprintf(stderr, "code %u left GL error 0x%x for the host\n", code, error);
        std::abort();
    }
}
#endif

std::vector<std::uint8_t> pixels(int w, int h, std::uint8_t alpha) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < p.size(); ++i) {
        p[i] = (i % 4 == 3) ? alpha : static_cast<std::uint8_t>(i * 37);
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    // Kept for the whole process; sanitizer builds keep the EGL display too.
    static std::unique_ptr<host::GlContext> context = host::GlContext::create(error);
    if (!context) {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        std::abort();
    }
    static host::HostTexture opaque(pixels(16, 9, 255), 16, 9);
    static host::HostTexture padded(pixels(7, 5, 128), 7, 5, 8, 8);
    static host::HostTexture tiny(pixels(1, 1, 0), 1, 1);
    static host::HostFramebuffer target({.width = 24, .height = 16});
    static fuzz::HostResources made{{opaque.record(), padded.record(), tiny.record()},
                                    {target.name()}};
#ifdef QUILLO_FUZZ_LEFTOVERS
    glGenBuffers(1, &hostBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, hostBuffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 4 << 20, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glGenSamplers(1, &hostSampler);
    glSamplerParameteri(hostSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(hostSampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    made.leaveState = leaveState;
    made.checkState = checkState;
    made.realFramebuffersOnly = true;
#endif
    resources = &made;
    std::atexit(reportCalls);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    totalCalls += fuzz::runSequence(data, size, *resources);
    return 0;
}
