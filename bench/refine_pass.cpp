// CPU cost of the analysis's refine on Mesa's llvmpipe with one rasteriser
// thread: the straightforward filter (two filtered reads per tap) against the
// plugin's two passes (the per-cell table, then one fetch per tap), on the
// bundled photograph at 1280x720 and 1920x1080 (the refined mask's longer
// side is capped at 1280). Each pass is finished before the clock is read,
// and the process's CPU time is counted: llvmpipe rasterises on its own
// thread while this one waits.

#include "cpu_analysis_image.h"
#include "cpu_time.h"
#include "direct_refine.h"
#include "fx/gl/gl.h"
#include "fx/gl/pass_objects.h"
#include "fx/gl/render_target.h"
#include "fx/gl/texture.h"
#include "fx/subject/subject.h"
#include "host/gl_context.h"
#include "host/image_io.h"
#include "host/image_ops.h"
#include "subject_test_access.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaskWidth = 256;
constexpr int kMaskHeight = 144;

// The photograph stretched over the frame, premultiplied, rows bottom-up.
std::vector<std::uint8_t> framePixels(int width, int height, std::string& error) {
    const auto photo = host::loadPng(std::string(QUILLO_SAMPLES_DIR) + "/astronaut.png", error);
    if (!photo) {
        return {};
    }
    const host::Image frame = host::premultiplyAlpha(host::resampleBilinear(*photo, width, height));
    std::vector<std::uint8_t> rows(frame.rgba.size());
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::copy_n(&frame.rgba[static_cast<std::size_t>(y) * stride], stride,
                    &rows[static_cast<std::size_t>(height - 1 - y) * stride]);
    }
    return rows;
}

// A performer-sized ellipse with a soft rim, as the worker's masks look.
std::vector<std::uint8_t> personMask() {
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(kMaskWidth * kMaskHeight));
    for (int y = 0; y < kMaskHeight; ++y) {
        for (int x = 0; x < kMaskWidth; ++x) {
            const float dx = (static_cast<float>(x) - 128.0f) / 50.0f;
            const float dy = (static_cast<float>(y) - 60.0f) / 70.0f;
            const float r = dx * dx + dy * dy;
            const float inside = r < 0.8f ? 1.0f : (r > 1.2f ? 0.0f : (1.2f - r) / 0.4f);
            mask[static_cast<std::size_t>(y * kMaskWidth + x)] =
                static_cast<std::uint8_t>(inside * 255.0f);
        }
    }
    return mask;
}

// One context for the binary, made after llvmpipe is told to use one
// thread, with a subject holding the mask and an instance's pass objects.
struct Stage {
    std::unique_ptr<host::GlContext> gl;
    fx::PassObjects objects;
    std::unique_ptr<fx::Subject> subject;
    testsupport::DirectRefine direct;
    std::string error;

    Stage() {
#if defined(_WIN32)
        _putenv_s("LP_NUM_THREADS", "1");
#else
        setenv("LP_NUM_THREADS", "1", 1);
#endif
        gl = host::GlContext::create(error);
        if (!gl) {
            error = "no OpenGL 4.1 core context: " + error;
            return;
        }
        subject = std::make_unique<fx::Subject>();
        if (!objects.create() || !subject->initGL(objects) || !direct.link()) {
            error = "the passes cannot be made";
            subject.reset();
        }
    }
    ~Stage() {
        if (subject) {
            subject->releaseGL();
            direct.release();
            objects.release();
        }
    }
};

Stage& stage() {
    static Stage slot;
    return slot;
}

enum class Path { Direct, CellTable };

void refine(benchmark::State& state, Path path, int width, int height) {
    Stage& shared = stage();
    if (!shared.subject) {
        state.SkipWithError(shared.error.c_str());
        return;
    }
    std::string error;
    const std::vector<std::uint8_t> pixels = framePixels(width, height, error);
    if (pixels.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    fx::Texture input;
    fx::RenderTarget host;
    fx::RenderTarget direct;
    if (!input.create({.width = width, .height = height, .pixels = pixels.data()}) ||
        !host.create({.width = 16, .height = 16})) {
        state.SkipWithError("no input texture");
        return;
    }
    fx::Subject& subject = *shared.subject;
    fx::SubjectTestAccess::holdSubmissions(subject);
    fx::SubjectResult record;
    record.hasPerson = true;
    fx::SubjectTestAccess::publish(subject, personMask(), kMaskWidth, kMaskHeight, record);
    const fx::SubjectFrame frame{.inputTexture = input.id,
                                 .width = width,
                                 .height = height,
                                 .mode = fx::PersonMode::AIPerson,
                                 .edgeSoft = 0.25f,
                                 .now = 100.0,
                                 .hostFramebuffer = host.fbo};
    // Takes the mask and makes the mask target and the cell table.
    subject.process(frame);
    int outW = 0;
    int outH = 0;
    glBindTexture(GL_TEXTURE_2D, subject.maskTexture());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &outW);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &outH);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (!direct.create({.width = outW, .height = outH, .internalFormat = GL_R8})) {
        state.SkipWithError("no target for the direct filter");
        return;
    }
    const fx::Texture& mask = fx::SubjectTestAccess::coarseMask(subject);

    // Untimed first draws: llvmpipe compiles each shader on its first use.
    shared.direct.draw(shared.objects, direct.fbo, outW, outH, mask, frame);
    subject.process(frame);
    glFinish();

    double tableSeconds = 0.0;
    double filterSeconds = 0.0;
    for (auto _ : state) {
        const double start = bench::processCpuSeconds();
        if (path == Path::Direct) {
            shared.direct.draw(shared.objects, direct.fbo, outW, outH, mask, frame);
            glFinish();
        } else {
            fx::SubjectTestAccess::drawRefineCells(subject, frame);
            glFinish();
            const double table = bench::processCpuSeconds();
            tableSeconds += table - start;
            fx::SubjectTestAccess::drawRefine(subject, frame, outW, outH);
            glFinish();
        }
        const double end = bench::processCpuSeconds();
        filterSeconds += end - start;
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["refine_cpu_ms"] = filterSeconds * 1e3 / frames;
    if (path == Path::CellTable) {
        state.counters["cell_table_cpu_ms"] = tableSeconds * 1e3 / frames;
    }
    state.counters["out_pixels"] = static_cast<double>(outW) * outH;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    direct.release();
    host.release();
    input.release();
}

// The analysis image of a frame: the down pass and its read-back into a
// pixel buffer, finished, against the CPU form of the same arithmetic
// (tests/support/cpu_analysis_image.cpp) on the frame in memory.
void analysisImage(benchmark::State& state, bool onCpu, int width, int height) {
    Stage& shared = stage();
    if (!shared.subject) {
        state.SkipWithError(shared.error.c_str());
        return;
    }
    std::string error;
    const std::vector<std::uint8_t> pixels = framePixels(width, height, error);
    fx::Texture input;
    fx::RenderTarget host;
    if (pixels.empty() ||
        !input.create({.width = width, .height = height, .pixels = pixels.data()}) ||
        !host.create({.width = 16, .height = 16})) {
        state.SkipWithError("no input");
        return;
    }
    fx::Subject& subject = *shared.subject;
    const fx::SubjectFrame frame{.inputTexture = input.id,
                                 .width = width,
                                 .height = height,
                                 .mode = fx::PersonMode::AIPerson,
                                 .now = 100.0,
                                 .hostFramebuffer = host.fbo};
    const fx::AnalysisSize size =
        fx::analysisSizeFor(static_cast<float>(width) / static_cast<float>(height));
    // Untimed: llvmpipe compiles the pass on its first use.
    fx::SubjectTestAccess::submitAnalysisImage(subject, frame);
    glFinish();
    fx::SubjectTestAccess::forgetReadback(subject);
    double seconds = 0.0;
    for (auto _ : state) {
        const double start = bench::processCpuSeconds();
        if (onCpu) {
            benchmark::DoNotOptimize(
                testsupport::cpuAnalysisImage(pixels, width, height, size.width, size.height));
        } else {
            fx::SubjectTestAccess::submitAnalysisImage(subject, frame);
            glFinish();
        }
        seconds += bench::processCpuSeconds() - start;
        fx::SubjectTestAccess::forgetReadback(subject);
    }
    state.counters["analysis_image_cpu_ms"] =
        seconds * 1e3 / static_cast<double>(state.iterations());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    host.release();
    input.release();
}

} // namespace

BENCHMARK_CAPTURE(analysisImage, down_pass_720p, false, 1280, 720)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(analysisImage, down_pass_1080p, false, 1920, 1080)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(analysisImage, cpu_form_720p, true, 1280, 720)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(analysisImage, cpu_form_1080p, true, 1920, 1080)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// "direct" is the filter as it was, "cell_table" the plugin's two passes.
BENCHMARK_CAPTURE(refine, direct_720p, Path::Direct, 1280, 720)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refine, cell_table_720p, Path::CellTable, 1280, 720)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refine, direct_1080p, Path::Direct, 1920, 1080)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refine, cell_table_1080p, Path::CellTable, 1920, 1080)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
