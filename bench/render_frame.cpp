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
//   hand_off   those rows into the encoder's YUV 4:2:0 picture
//
// "before" takes each step as the tool did until it moved its frames through
// pixel buffers (premultiplyAlpha, flipRows, HostTexture::replace,
// HostFramebuffer::read, a padded copy before swscale); "after" as it does
// now. own_ms is upload + read_back + hand_off. The person analysis is off
// ("Whole Frame"), so that no worker thread runs in the plugin's figure;
// the encoding itself (libx264's own threads) is left out for the same reason.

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

#include <cstring>
#include <filesystem>
#include <memory>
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

    bool open(std::string& error) {
        int status = 0;
        const host::YuvStreamSpec spec{.muxer = "rawvideo",
                                       .noMuxer = "no raw muxer",
                                       .width = kWidth,
                                       .height = kHeight,
                                       .fps = 30.0,
                                       .colourMatrix = SWS_CS_ITU709};
        return muxer.open(
            spec, path,
            [](AVStream& stream, std::string&) {
                stream.codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
                stream.codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
                stream.codecpar->format = AV_PIX_FMT_YUV420P;
                stream.codecpar->width = kWidth;
                stream.codecpar->height = kHeight;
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

struct Steps {
    std::vector<double> decode, upload, plugin, readBack, handOff, own;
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

void runFrames(benchmark::State& state, bool before);

void renderFrame(benchmark::State& state, bool before) {
    runFrames(state, before);
    if (stage().module) {
        stage().module->callValue(ffgl::kDeinitialise, 0);
    }
}

void runFrames(benchmark::State& state, bool before) {
    Stage& shared = stage();
    if (!shared.module) {
        state.SkipWithError(shared.error.c_str());
        return;
    }
    std::string error;
    auto clip = host::VideoDecoder::open(clipPath(), error);
    EncoderPicture picture;
    if (!clip || !picture.open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const host::ParameterCatalog catalog = host::ParameterCatalog::read(*shared.module);
    const std::vector<std::uint8_t> blank(static_cast<std::size_t>(kWidth) * kHeight * 4);
    const host::HostTexture texture(blank, {.width = kWidth, .height = kHeight});
    const host::HostFramebuffer target({.width = kWidth, .height = kHeight});
    host::FrameUpload upload(kWidth, kHeight);
    host::FrameReadback readback(kWidth, kHeight);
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
        const double uploadMs = threadMs([&] {
            if (before) {
                texture.replace(
                    host::flipRows(host::premultiplyAlpha(frame.image).rgba, kWidth, kHeight));
            } else {
                upload.upload(frame.image, texture);
            }
            glFinish();
        });
        steps.plugin.push_back(processMs([&] {
            target.clear();
            instance->process(texture.record(), target.name());
            glFinish();
        }));
        host::FrameRows rows;
        const double readBackMs = threadMs([&] {
            if (before) {
                drawn.rgba = host::flipRows(target.read(), kWidth, kHeight);
                rows = host::rowsOf(drawn);
            } else {
                rows = readback.read(target);
            }
        });
        const double handOffMs = threadMs([&] { picture.muxer.convert(rows); });
        steps.upload.push_back(uploadMs);
        steps.readBack.push_back(readBackMs);
        steps.handOff.push_back(handOffMs);
        steps.own.push_back(uploadMs + readBackMs + handOffMs);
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
}

} // namespace

BENCHMARK_CAPTURE(renderFrame, before_1080p, true)
    ->Iterations(kMeasuredFrames)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(renderFrame, after_1080p, false)
    ->Iterations(kMeasuredFrames)
    ->Unit(benchmark::kMillisecond);
