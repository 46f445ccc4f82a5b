// What OBS's OpenGL renderer remembers having set: it skips a glUseProgram,
// a texture bind or a blend call when its own record says the state is
// already there, so a frame drawn in its context must give back exactly
// what it found, not a neutral state. Taken before fx::FrameStateGuard
// opens and given back after it closes.
#pragma once

#include <array>
#include <cstdint>

namespace obsfilter {

class RendererBindings {
public:
    // The texture units OBS's renderer binds.
    static constexpr int kUnits = 8;

    RendererBindings();
    ~RendererBindings();
    RendererBindings(const RendererBindings&) = delete;
    RendererBindings& operator=(const RendererBindings&) = delete;

    // The framebuffer OBS draws into at the moment the bindings were taken.
    std::uint32_t drawFramebuffer() const { return drawFramebuffer_; }

private:
    std::int32_t program_ = 0;
    std::int32_t activeTexture_ = 0;
    std::array<std::int32_t, kUnits> textures_{};
    std::array<std::int32_t, kUnits> samplers_{};
    std::int32_t vertexArray_ = 0;
    std::int32_t arrayBuffer_ = 0;
    std::int32_t uniformBuffer_ = 0;
    std::int32_t packBuffer_ = 0;
    std::int32_t unpackBuffer_ = 0;
    std::int32_t packAlignment_ = 4;
    std::int32_t unpackAlignment_ = 4;
    std::int32_t unpackRowLength_ = 0;
    std::uint32_t drawFramebuffer_ = 0;
    std::int32_t readFramebuffer_ = 0;
    std::array<std::int32_t, 4> viewport_{};
    std::array<std::int32_t, 4> scissorBox_{};
    bool scissor_ = false;
    bool blend_ = false;
    std::array<std::int32_t, 4>
        blendFunc_{}; // source RGB, destination RGB, source alpha, destination alpha
    std::array<std::int32_t, 2> blendEquation_{}; // RGB, alpha
    std::array<std::uint8_t, 4> colorMask_{};
};

} // namespace obsfilter
