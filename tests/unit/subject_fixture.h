// Supports: tests/unit/subject_test.cpp, exact_analysis_test.cpp, faults_test.cpp.
// The analysis stage on a real context, driven frame by frame.
#pragma once

#include "fx/gl/gl.h"
#include "fx/gl/render_target.h"
#include "fx/log.h"
#include "fx/subject/subject.h"
#include "gl_fixture.h"
#include "subject_test_access.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace subjecttest {

using Access = fx::SubjectTestAccess;

using fx::PersonMode;

class SubjectTest : public GlTest {
protected:
    // The base set-up goes first because the GL objects made after it need a context. A failed
    // ASSERT leaves SetUp early; GoogleTest then skips the test body but still calls TearDown,
    // which has to cope with objects that were not created.
    void SetUp() override {
        GlTest::SetUp();
        fx::FlushLog();
        ASSERT_TRUE(objects.create());
        ASSERT_TRUE(subject.initGL(objects));
        ASSERT_TRUE(
            host.create({.width = 16, .height = 16, .internalFormat = GL_RGBA8, .nearest = true}));
    }
    void TearDown() override {
        // The subject was handed the pass objects in initGL, so it lets go before they are
        // released.
        subject.releaseGL();
        objects.release();
        input.release();
        host.release();
    }

    // An input texture from RGBA bytes with rows bottom-up.
    void makeInput(int w, int h, const std::vector<std::uint8_t>& rgba) {
        // The texture is filled from exactly w * h * 4 bytes. An ASSERT inside a helper returns
        // from the helper alone, so a test goes on after a failure here.
        ASSERT_TRUE(input.create(
            {.width = w, .height = h, .internalFormat = GL_RGBA8, .pixels = rgba.data()}));
    }

    // An "AI Person" frame of `texture` drawn over the host framebuffer, no time passing.
    fx::SubjectFrame personFrame(std::uint32_t texture, float maxU, float maxV, std::int32_t width,
                                 std::int32_t height, float edgeSoft, double now) const {
        // maxU and maxV are the part of the texture that holds the image: 200 pixels in a texture
        // 256 wide give 0.78125.
        return {.inputTexture = texture,
                .maxU = maxU,
                .maxV = maxV,
                .width = width,
                .height = height,
                .mode = PersonMode::AIPerson,
                .edgeSoft = edgeSoft,
                .now = now,
                .deltaTime = 0.0,
                .hostFramebuffer = host.fbo};
    }

    void frame(std::int32_t width, std::int32_t height, PersonMode mode, double now,
               double dt = 1.0 / 60.0) {
        // now and deltaTime are independent: dt does not move the clock, so a caller that wants
        // time to pass has to advance `now` itself, as pumpUntil does.
        subject.process({.inputTexture = input.id,
                         .width = width,
                         .height = height,
                         .mode = mode,
                         .edgeSoft = 0.25f,
                         .now = now,
                         .deltaTime = dt,
                         .hostFramebuffer = host.fbo});
    }

    // The mask texture's red channel, rows bottom-up.
    static std::vector<std::uint8_t> readMask(std::uint32_t texture, int* w, int* h) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, h);
        glBindTexture(GL_TEXTURE_2D, 0);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // glReadPixels reads from a framebuffer, so the texture is attached to a temporary one.
        // Framebuffer 0 is bound afterwards, whatever was bound before.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(*w * *h * 4));
        glReadPixels(0, 0, *w, *h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        std::vector<std::uint8_t> red;
        // Four bytes per pixel are read whatever the texture's format, and the first of each four
        // is red.
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            red.push_back(rgba[i]);
        }
        return red;
    }

    // Drives frames at 60 per second of a fake clock, letting real time pass
    // for the worker, until `done` or a generous limit.
    template <typename Done>
    bool pumpUntil(std::int32_t width, std::int32_t height, PersonMode mode, Done done) {
        // The limit is 2000 frames with a 5 ms sleep each: at least 10 s of real time and about 33
        // s of the fake clock. The condition is tested before each frame, so nothing is drawn if
        // it holds already.
        for (int i = 0; i < 2000 && !done(); ++i) {
            clock += 1.0 / 60.0;
            frame(width, height, mode, clock);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Asking once more lets a condition met by the very last frame count as success; `done`
        // must therefore bear repeated calls.
        return done();
    }

    fx::PassObjects objects; // the instance's, as a shell makes them
    fx::Subject subject;
    fx::Texture input;
    fx::RenderTarget host;
    // Seconds, moved on by pumpUntil and by tests, not by frame().
    double clock = 100.0;
};

// Rows come bottom-up, tightly packed, and framebuffer 0 is left bound.
inline std::vector<std::uint8_t> readFramebuffer(std::uint32_t fbo, int w, int h) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return rgba;
}

// "none", or how many bytes differ and where the first one is.
inline std::string differingBytes(const std::vector<std::uint8_t>& got,
                                  const std::vector<std::uint8_t>& want) {
    std::size_t count = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        // The increment is reached for differing bytes alone, and its old value is 0 just once,
        // which fixes `first` at the first difference.
        if (got[i] != want[i] && count++ == 0) {
            first = i;
        }
    }
    if (count == 0) {
        return "none";
    }
    return std::to_string(count) + " bytes, the first at byte " + std::to_string(first) + ": " +
           std::to_string(got[first]) + " instead of " + std::to_string(want[first]);
}

inline std::vector<std::uint8_t> alphaRamp(int w, int h) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[static_cast<std::size_t>((y * w + x) * 4)];
            // Runs from 0 in the first column to 255 in the last, alike in each row; with w = 8
            // column 3 gets 3 * 255 / 7 = 109. The width must be at least 2, or this divides by
            // zero.
            const auto a = static_cast<std::uint8_t>(x * 255 / (w - 1));
            p[0] = p[1] = p[2] = a; // premultiplied grey
            p[3] = a;
        }
    }
    return rgba;
}

} // namespace subjecttest
