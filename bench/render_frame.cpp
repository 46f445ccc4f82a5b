// quillo-render's own work per frame of a 1920x1080 clip, apart from the
// plugin's passes: a clip decoded from an H.264 file (written first by the
// tool's own encoder), each frame taken through the steps a file run takes,
// timed one by one in CPU milliseconds.
//
//   decode     the decoder and its conversion to RGBA (the calling thread)
//   upload     premultiply, turn bottom-up, into the input texture
//   plugin     processFrame and a finish: the plugin's passes (the whole
//              process, llvmpipe's threads included)
//   read_back  what the plugin drew, into rows the writers take
//   hand_off   those rows to the writer: into the encoder's YUV 4:2:0
//              picture, or onto the writer thread's queue
//
// "before" takes each step as the tool did until it moved its frames through
// pixel buffers (premultiplyAlpha, flipRows, HostTexture::replace,
// HostFramebuffer::read, a padded copy before swscale); "pbo" as it did with
// pixel buffers and the conversion on the render loop; "queued" as it does
// now: three read-back buffers in turn and the conversion (on two of
// swscale's threads) on the writer thread, two frames queued at most.
// own_ms is upload + read_back + hand_off in CPU time of the render loop's
// thread, own_wall_ms the same steps in wall time: the tool's own part of
// the loop's critical path. writer_wall_ms is the conversion's wall time
// where it runs. The person analysis is off ("Whole Frame"), so that no
// worker thread runs in the plugin's figure; the encoding itself (libx264's
// own threads) is left out for the same reason.
//
// handOff/threads:N is the conversion alone, 1080p or 4K rows as the
// read-back leaves them, on N of swscale's threads: its wall time and the
// process's CPU time.

#include "cpu_time.h"
#include "ffgl/abi.h"
#include "host/gl_context.h"
#include "host/gl_helpers.h"
#include "host/image_io.h"
#include "host/image_ops.h"
#include "host/parameter_catalog.h"
#include "host/plugin_instance.h"
#include "host/plugin_module.h"
#include "host/render/input/video_decoder.h"
#include "host/render/output/queued_sink.h"
#include "host/render/output/video_encoder.h"
#include "host/render/output/yuv_muxer.h"
#include "host/render/transfer/frame_readback.h"
#include "host/render/transfer/frame_upload.h"
#include "sample_stats.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kClipFrames = 30;
constexpr int kMeasuredFrames = 120;

std::string clipPath() {
    return (std::filesystem::temp_directory_path() / "quillo-bench-render-clip.mp4").string();
}

// The bundled photograph sliding across a 1080p frame, with alpha at the
// edges so the premultiply has work, written by the tool's own encoder.
bool writeClip(const std::string& path, std::string& error) {
    const auto photo = host::loadPng(std::string(QUILLO_SAMPLES_DIR) + "/astronaut.png", error);
    if (!photo) {
        return false;
    }
    const int side = kHeight;
    const host::Image scaled = host::resampleBilinear(*photo, side, side);
    auto encoder = host::VideoEncoder::open(path, kWidth, kHeight, 30.0, error);
    if (!encoder) {
        return false;
    }
    for (int frame = 0; frame < kClipFrames; ++frame) {
        host::Image picture(kWidth, kHeight);
        const int left = frame * (kWidth - side) / kClipFrames;
        for (int y = 0; y < kHeight; ++y) {
            std::memcpy(picture.pixel(left, y), scaled.pixel(0, y),
                        static_cast<std::size_t>(side) * 4);
        }
        if (!encoder->write(host::rowsOf(picture), error)) {
            return false;
        }
    }
    return encoder->finish(error);
}

// One GL context, the module and the clip for the whole binary.
struct Stage {
    std::unique_ptr<host::GlContext> gl;
    std::unique_ptr<host::PluginModule> module;
    std::string error;

    Stage() {
        gl = host::GlContext::create(error);
        if (!gl) {
            error = "no OpenGL 4.1 core context: " + error;
            return;
        }
        module = host::PluginModule::load(QUILLO_MODULE_PATH, error);
        if (module && !writeClip(clipPath(), error)) {
            module.reset();
        }
    }
    // The module stays loaded to the end: its own statics may be gone by
    // then, so each run deinitialises it itself.
    ~Stage() {
        std::error_code ignored;
        std::filesystem::remove(clipPath(), ignored);
    }
};

Stage& stage() {
    static Stage slot;
    return slot;
}

// The encoder's picture and its conversion, as a video file run makes them,
// over a raw stream into a scratch file (no encoder between).
struct EncoderPicture {
    host::YuvMuxer muxer;
    std::string path =
        (std::filesystem::temp_directory_path() / "quillo-bench-render-yuv.raw").string();

    bool open(std::string& error, int threads, int width = kWidth, int height = kHeight) {
        int status = 0;
        const host::YuvStreamSpec spec{.muxer = "rawvideo",
                                       .noMuxer = "no raw muxer",
                                       .width = width,
                                       .height = height,
                                       .fps = 30.0,
                                       .colourMatrix = SWS_CS_ITU709,
                                       .convertThreads = threads};
        return muxer.open(
            spec, path,
            [width, height](AVStream& stream, std::string&) {
                stream.codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
                stream.codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
                stream.codecpar->format = AV_PIX_FMT_YUV420P;
                stream.codecpar->width = width;
                stream.codecpar->height = height;
                return true;
            },
            error, status);
    }
    ~EncoderPicture() {
        std::string ignored;
        muxer.close(ignored);
        std::error_code gone;
        std::filesystem::remove(path, gone);
    }
};

// The writer's side of a queued run: each frame converted, its wall time kept.
class ConvertingSink : public host::FrameSink {
public:
    explicit ConvertingSink(host::YuvMuxer& muxer) : muxer_(muxer) {}
    bool write(const host::FrameRows& rows, std::string& /*error*/) override {
        const auto start = std::chrono::steady_clock::now();
        muxer_.convert(rows);
        wallMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        return true;
    }
    bool finish(std::string& /*error*/) override { return true; }
    std::vector<double> wallMs; // read after finish()

private:
    host::YuvMuxer& muxer_;
};

enum class Way { Before, Pbo, Queued };

struct Steps {
    std::vector<double> decode, upload, plugin, readBack, handOff, handOffWall, own, ownWall;
};

// CPU milliseconds of the calling thread, or of the whole process, in fn.
template <class Fn> double threadMs(Fn&& fn) {
    const double start = bench::threadCpuSeconds();
    fn();
    return (bench::threadCpuSeconds() - start) * 1e3;
}
template <class Fn> double processMs(Fn&& fn) {
    const double start = bench::processCpuSeconds();
    fn();
    return (bench::processCpuSeconds() - start) * 1e3;
}
template <class Fn> double wallMs(Fn&& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void runFrames(benchmark::State& state, Way way);

void renderFrame(benchmark::State& state, Way way) {
    runFrames(state, way);
    if (stage().module) {
        stage().module->callValue(ffgl::kDeinitialise, 0);
    }
}

void runFrames(benchmark::State& state, Way way) {
    const bool before = way == Way::Before;
    const bool queued = way == Way::Queued;
    Stage& shared = stage();
    if (!shared.module) {
        state.SkipWithError(shared.error.c_str());
        return;
    }
    std::string error;
    auto clip = host::VideoDecoder::open(clipPath(), error);
    EncoderPicture picture;
    if (!clip || !picture.open(error, queued ? host::kConvertThreads : 1)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const host::ParameterCatalog catalog = host::ParameterCatalog::read(*shared.module);
    const std::vector<std::uint8_t> blank(static_cast<std::size_t>(kWidth) * kHeight * 4);
    const host::HostTexture texture(blank, {.width = kWidth, .height = kHeight});
    const host::HostFramebuffer target({.width = kWidth, .height = kHeight});
    host::FrameUpload upload(kWidth, kHeight);
    constexpr std::size_t kQueued = 2;
    host::FrameReadback readback(kWidth, kHeight, queued ? static_cast<int>(kQueued) + 1 : 1);
    ConvertingSink converting(picture.muxer);
    std::optional<host::QueuedSink> writer;
    if (queued) {
        writer.emplace(converting, kQueued);
    }
    auto instance = host::Instance::create(*shared.module, kWidth, kHeight, error);
    if (!instance) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto whole = catalog.resolve("Person", "Whole Frame", error);
    if (!whole || instance->setParameter(whole->index, whole->value) != ffgl::kSuccess) {
        state.SkipWithError("cannot set Person");
        return;
    }

    Steps steps;
    host::SourceFrame frame;
    host::Image drawn(kWidth, kHeight);
    for (auto _ : state) {
        bool decoded = false;
        steps.decode.push_back(
            threadMs([&] { decoded = clip->next(frame, error) == host::ReadStatus::Frame; }));
        if (!decoded) {
            clip = host::VideoDecoder::open(clipPath(), error);
            if (!clip || clip->next(frame, error) != host::ReadStatus::Frame) {
                state.SkipWithError("the clip does not decode again");
                break;
            }
        }
        double uploadMs = 0.0;
        const double uploadWall = wallMs([&] {
            uploadMs = threadMs([&] {
                if (before) {
                    texture.replace(
                        host::flipRows(host::premultiplyAlpha(frame.image).rgba, kWidth, kHeight));
                } else {
                    upload.upload(frame.image, texture);
                }
                glFinish();
            });
        });
        steps.plugin.push_back(processMs([&] {
            target.clear();
            instance->process(texture.record(), target.name());
            glFinish();
        }));
        host::FrameRows rows;
        double readBackMs = 0.0;
        const double readBackWall = wallMs([&] {
            readBackMs = threadMs([&] {
                if (before) {
                    drawn.rgba = host::flipRows(target.read(), kWidth, kHeight);
                    rows = host::rowsOf(drawn);
                } else {
                    rows = readback.read(target);
                }
            });
        });
        double handOffMs = 0.0;
        const double handOffWall = wallMs([&] {
            handOffMs = threadMs([&] {
                if (queued) {
                    writer->write(rows, error);
                } else {
                    picture.muxer.convert(rows);
                }
            });
        });
        steps.upload.push_back(uploadMs);
        steps.readBack.push_back(readBackMs);
        steps.handOff.push_back(handOffMs);
        steps.own.push_back(uploadMs + readBackMs + handOffMs);
        steps.ownWall.push_back(uploadWall + readBackWall + handOffWall);
        steps.handOffWall.push_back(handOffWall);
    }
    if (writer) {
        writer->finish(error);
    }
    if (steps.own.empty()) {
        return;
    }
    const auto median = [](std::vector<double>& values) { return bench::percentile(values, 50.0); };
    state.counters["decode_ms"] = median(steps.decode);
    state.counters["upload_ms"] = median(steps.upload);
    state.counters["plugin_ms"] = median(steps.plugin);
    state.counters["read_back_ms"] = median(steps.readBack);
    state.counters["hand_off_ms"] = median(steps.handOff);
    state.counters["own_ms"] = median(steps.own);
    state.counters["own_wall_ms"] = median(steps.ownWall);
    std::vector<double> converted = queued ? converting.wallMs : steps.handOffWall;
    state.counters["writer_wall_ms"] = median(converted);
}

// The conversion alone on `threads` of swscale's threads, from rows as the
// read-back leaves them (bottom-up, padded, overreadable).
void handOff(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    const std::size_t stride = (static_cast<std::size_t>(width) * 4 + 63) / 64 * 64;
    std::vector<std::uint8_t> bytes(stride * static_cast<std::size_t>(height) + host::kRowOverread);
    std::uint32_t seed = 1;
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    const auto step = static_cast<std::ptrdiff_t>(stride);
    const host::FrameRows rows{.top = bytes.data() + step * (height - 1),
                               .stride = -step,
                               .width = width,
                               .height = height,
                               .overreadable = true};
    EncoderPicture picture;
    std::string error;
    if (!picture.open(error, threads, width, height)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        const double cpuMs =
            processMs([&] { wall.push_back(wallMs([&] { picture.muxer.convert(rows); })); });
        cpu.push_back(cpuMs);
    }
    state.counters["wall_ms"] = bench::percentile(wall, 50.0);
    state.counters["cpu_ms"] = bench::percentile(cpu, 50.0);
}

} // namespace

BENCHMARK_CAPTURE(renderFrame, before_1080p, Way::Before)
    ->Iterations(kMeasuredFrames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderFrame, pbo_1080p, Way::Pbo)
    ->Iterations(kMeasuredFrames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderFrame, queued_1080p, Way::Queued)
    ->Iterations(kMeasuredFrames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(handOff)
    ->ArgNames({"threads", "w", "h"})
    ->ArgsProduct({{1, 2, 4}, {1920}, {1080}})
    ->ArgsProduct({{1, 2, 4}, {3840}, {2160}})
    ->Iterations(kMeasuredFrames)
    ->Unit(benchmark::kMillisecond);
