// Covers: frei0r/gpu_frame.cpp, frei0r/offscreen_context_egl.cpp, frei0r/instance.cpp,
//   frei0r/ffmpeg_host.cpp (with the marking and refusing renderers).
// The module's drawing, seen through a module whose renderer leaves a mark
// (fixtures/marker_renderer.cpp): a frame that comes back marked was drawn
// by the GPU, upright, in the instance's context, on whatever thread called.
#include "frei0r_host.h"
#include "host/gl_context.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <utility>

namespace frei0rtest {
namespace {

class Frei0rDrawing : public ModuleTest {
protected:
    Frei0rDrawing() : ModuleTest(QUILLO_FREI0R_MARKER_MODULE_PATH) {}
};

TEST_F(Frei0rDrawing, RendererSeesThePictureUprightAndTheHostsTime) {
    // Widths of rows that are no multiple of 4, 8 or 64 bytes too.
    const std::pair<unsigned int, unsigned int> sizes[] = {{40, 32}, {37, 29}, {3, 4}};
    for (const auto& [width, height] : sizes) {
        Frei0rInstance instance(f0r, width, height);
        ASSERT_NE(instance.handle(), nullptr);
        const auto in = patternFrame(width, height, 11);
        // The band lies on the last rows: the renderer's bottom is the
        // picture's. The rest is the input in place: both turns of the rows
        // were made.
        EXPECT_EQ(instance.update(3.2, in), markedFrame(in, width, height, 3.2))
            << width << "x" << height;
        EXPECT_EQ(instance.update(0.6, in), markedFrame(in, width, height, 0.6))
            << width << "x" << height;
    }
}

TEST_F(Frei0rDrawing, OneInstanceDrawsOnEachThreadThatCallsItInTurn) {
    constexpr unsigned int kSize = 24;
    Frei0rInstance instance(f0r, kSize, kSize);
    ASSERT_NE(instance.handle(), nullptr);
    for (int turn = 0; turn < 4; ++turn) {
        const auto in = patternFrame(kSize, kSize, static_cast<std::uint32_t>(turn));
        std::vector<std::uint32_t> out;
        ::testing::internal::CaptureStderr();
        std::thread([&] { out = instance.update(0.2, in); }).join();
        EXPECT_EQ(moduleLines(::testing::internal::GetCapturedStderr()), std::vector<std::string>{})
            << "turn " << turn;
        EXPECT_EQ(out, markedFrame(in, kSize, kSize, 0.2)) << "turn " << turn;
    }
}

TEST_F(Frei0rDrawing, InstancesDrawOnSeveralThreadsAtOnce) {
    EXPECT_EQ(wrongFramesOnThreads(f0r, 3, 5, markedFrame), std::vector<int>(3, 0));
}

// What the calling thread had of EGL before an update, and must have after.
enum class ThreadEgl { Nothing, HostContext, BoundToGles };

void PrintTo(ThreadEgl state, std::ostream* os) {
    static const char* const kNames[] = {"nothing current", "a host context current",
                                         "bound to OpenGL ES"};
    *os << kNames[static_cast<int>(state)];
}

class Frei0rThreadEgl : public Frei0rDrawing, public ::testing::WithParamInterface<ThreadEgl> {};

TEST_P(Frei0rThreadEgl, IsGivenBackAfterAnUpdate) {
    constexpr unsigned int kSize = 16;
    Frei0rInstance instance(f0r, kSize, kSize);
    ASSERT_NE(instance.handle(), nullptr);
    const auto in = patternFrame(kSize, kSize, 5);
    // A fresh thread: nothing current, OpenGL ES bound, as EGL starts one.
    std::thread([&] {
        std::unique_ptr<host::GlContext> hostContext;
        if (GetParam() == ThreadEgl::HostContext) {
            std::string error;
            // Terminating the display would take the module's contexts along.
            hostContext = host::GlContext::create(error, {.terminateDisplay = false});
            ASSERT_NE(hostContext, nullptr) << error;
        } else if (GetParam() == ThreadEgl::Nothing) {
            eglBindAPI(EGL_OPENGL_API);
        }
        const EGLenum api = eglQueryAPI();
        const EGLContext context = eglGetCurrentContext();
        const EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);

        EXPECT_EQ(instance.update(0.2, in), markedFrame(in, kSize, kSize, 0.2));

        EXPECT_EQ(eglQueryAPI(), api);
        EXPECT_EQ(eglGetCurrentContext(), context);
        EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), draw);
        if (GetParam() != ThreadEgl::HostContext) {
            EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
        }
    }).join();
}

INSTANTIATE_TEST_SUITE_P(Cases, Frei0rThreadEgl,
                         ::testing::Values(ThreadEgl::Nothing, ThreadEgl::HostContext,
                                           ThreadEgl::BoundToGles),
                         [](const ::testing::TestParamInfo<ThreadEgl>& param) {
                             switch (param.param) {
                             case ThreadEgl::Nothing:
                                 return "Nothing";
                             case ThreadEgl::HostContext:
                                 return "HostContext";
                             default:
                                 return "BoundToGles";
                             }
                         });

TEST(Frei0rRendererRefusal, PassesFramesThroughAndSaysSoAtMostOnce) {
    LoadedModule module(QUILLO_FREI0R_REFUSING_MODULE_PATH);
    ASSERT_TRUE(module.loaded()) << module.error();
    ::testing::internal::CaptureStderr();
    for (unsigned int size : {8u, 16u, 24u}) {
        Frei0rInstance instance(module.f0r(), size, size);
        ASSERT_NE(instance.handle(), nullptr);
        for (int frame = 0; frame < 3; ++frame) {
            const auto in = patternFrame(size, size, static_cast<std::uint32_t>(frame));
            EXPECT_EQ(instance.update(frame, in), in);
        }
    }
    const std::vector<std::string> lines = moduleLines(::testing::internal::GetCapturedStderr());
    // Once per loaded module: none when an earlier test of this process said it.
    ASSERT_LE(lines.size(), 1u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line, "quillo_mosaic: OpenGL set-up failed: the renderer did not start; frames "
                        "pass through unchanged");
    }
}

} // namespace
} // namespace frei0rtest
