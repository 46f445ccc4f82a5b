// Covers: fx/gl/frame_state_guard.cpp, gl_state.cpp, host_app_draw_state.cpp, through plugMain.
// The GL state a host gets back from frames that draw, whatever it left
// bound before the call.
#include "host/gl_state_snapshot.h"
#include "host_state_expectation.h"
#include "look_fixture.h"
#include "look_images.h"

#include <GL/glew.h>

#include <string>

namespace look {
namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 54;

// Host-side objects bound around the call, so the plugin has to unbind them.
class HostClutter {
public:
    HostClutter() {
        glGenTextures(1, &texture_);
        glGenBuffers(1, &buffer_);
        glGenVertexArrays(1, &vertexArray_);
    }
    ~HostClutter() {
        glDeleteVertexArrays(1, &vertexArray_);
        glDeleteBuffers(1, &buffer_);
        glDeleteTextures(1, &texture_);
    }
    HostClutter(const HostClutter&) = delete;
    HostClutter& operator=(const HostClutter&) = delete;

    // What a busy host might leave behind: a texture on unit 3, unit 5
    // active, additive blending, its own vertex array and buffer, another
    // framebuffer and a 1x1 viewport.
    void scatter() const {
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glActiveTexture(GL_TEXTURE5);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glBindVertexArray(vertexArray_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, 1, 1);
    }

private:
    GLuint texture_ = 0;
    GLuint buffer_ = 0;
    GLuint vertexArray_ = 0;
};

class MosaicGlState : public LookTest {};

TEST_F(MosaicGlState, EveryDrawingCallLeavesTheHostDefaults) {
    struct Case {
        const char* name;
        float mix;
    };
    const Case cases[] = {
        {"look", 1.0f}, {"half mix", 0.5f}, {"bypass at 0.002", 0.002f}, {"bypass at 0", 0.0f}};
    open(kWidth, kHeight);
    const host::Rgba8 grey{128, 128, 128, 255};
    const host::HostTexture input(uniformPixels(kWidth, kHeight, grey),
                                  {.width = kWidth, .height = kHeight});
    const HostClutter clutter;
    LookUniforms u = steadyUniforms(kWidth, kHeight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u.mix = c.mix;
        apply(u);
        framebuffer().clear(0.2f, 0.4f, 0.6f, 1.0f);
        clutter.scatter();
        draw(input);

        expectHostDefaultsLeft(framebuffer().name());

        // Drawn over the whole frame with blending off, despite the host's
        // viewport and blend state.
        for (const Pixel at : {Pixel{0, 0}, Pixel{kWidth - 1, kHeight - 1}, Pixel{48, 20}}) {
            const Vec4 expectedColor =
                c.mix <= 0.002f ? toColor(grey) : expectedAt(u, at, toColor(grey));
            EXPECT_TRUE(colorNear(pixel(at), expectedColor)) << "at " << at.x << "," << at.y;
        }
    }
}

} // namespace
} // namespace look
