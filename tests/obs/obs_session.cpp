/*
 * Hosts libobs inside the test process and hands its rendered program output back as RGBA images.
 * start() brings up the X display, the log capture, libobs, video, audio and the modules in that
 * order, and the destructor uses started_ and capturing_ to undo only what was reached. onFrame()
 * stores each output frame under lock_ and wakes frameAfter(), which waits for a frame count. The
 * log and the allocation counts belong to the process, not to a session, so they can be read after
 * one has ended and are overwritten by the next.
 */
#include "obs_session.h"

#include "x_session.h"

#include <X11/Xlib.h>
#include <obs-nix-platform.h>
#include <util/base.h>
#include <util/bmem.h>

#include <cstdarg>
#include <cstdio>

namespace obstest {
namespace {

// libobs logs from several threads, so logText is touched only under this lock.
std::mutex logLock;
std::string logText;
long allocationsBefore = 0;
long allocationsAfter = 0;

void captureLog(int level, const char* format, va_list args, void* /*param*/) {
    char line[4096];
    // A message longer than 4095 characters is cut off here, with its terminator kept.
    std::vsnprintf(line, sizeof line, format, args);
    const std::lock_guard<std::mutex> guard(logLock);
    logText += line;
    logText += '\n';
    // Lower levels are more severe in libobs, so this echoes warnings and errors, while the
    // captured text takes every level.
    if (level <= LOG_WARNING) {
        std::fprintf(stderr, "obs: %s\n", line);
    }
}

bool openModule(const std::string& path, const std::string& data, std::string& reason) {
    obs_module_t* module = nullptr;
    // Opening only loads the library and ties it to its data folder; the module registers its
    // source types when it is initialised below.
    const int opened = obs_open_module(&module, path.c_str(), data.c_str());
    if (opened != MODULE_SUCCESS) {
        reason = "obs_open_module(" + path + ") answered " + std::to_string(opened);
        return false;
    }
    if (!obs_init_module(module)) {
        reason = "obs_init_module(" + path + ") failed";
        return false;
    }
    return true;
}

} // namespace

struct ObsSession::XServer {
    std::unique_ptr<host::testing::XSession> session;
    Display* display = nullptr;

    // The body runs before the members are destroyed, so the connection is closed while the X
    // server behind it is still up.
    ~XServer() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

std::unique_ptr<ObsSession> ObsSession::start(std::uint32_t width, std::uint32_t height,
                                              std::string& reason) {
    std::unique_ptr<ObsSession> session(new ObsSession());
    session->x_ = std::make_unique<XServer>();
    session->x_->session = host::testing::XSession::start(reason);
    if (!session->x_->session) {
        return nullptr;
    }
    session->x_->display = XOpenDisplay(session->x_->session->displayName().c_str());
    if (session->x_->display == nullptr) {
        reason = "cannot open the X display " + session->x_->session->displayName();
        return nullptr;
    }
    {
        const std::lock_guard<std::mutex> guard(logLock);
        logText.clear();
    }
    base_set_log_handler(captureLog, nullptr);
    // Counted before obs_startup(), so that whatever libobs allocates and does not free shows up
    // in allocationsLeft().
    allocationsBefore = bnum_allocs();
    // Platform and display have to be set before libobs starts, as it uses them to reach X and to
    // create its OpenGL context.
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(session->x_->display);
    if (!obs_startup("en-US", nullptr, nullptr)) {
        reason = "obs_startup failed";
        return nullptr;
    }
    // From here on each early return leaves a running libobs behind, which the destructor shuts
    // down because of this flag.
    session->started_ = true;
    obs_video_info video{};
    video.graphics_module = "libobs-opengl";
    video.fps_num = 30;
    video.fps_den = 1;
    // Equal canvas and output sizes with full-range BGRA mean no scaling, no chroma subsampling
    // and no range squeeze between the rendered pixels and those a test reads.
    video.base_width = width;
    video.base_height = height;
    video.output_width = width;
    video.output_height = height;
    video.output_format = VIDEO_FORMAT_BGRA;
    video.gpu_conversion = true;
    video.colorspace = VIDEO_CS_SRGB;
    video.range = VIDEO_RANGE_FULL;
    video.scale_type = OBS_SCALE_POINT;
    const int videoReset = obs_reset_video(&video);
    if (videoReset != OBS_VIDEO_SUCCESS) {
        reason = "obs_reset_video answered " + std::to_string(videoReset);
        return nullptr;
    }
    obs_audio_info audio{.samples_per_sec = 48000, .speakers = SPEAKERS_STEREO};
    if (!obs_reset_audio(&audio)) {
        reason = "obs_reset_audio failed";
        return nullptr;
    }
    const ModulePaths paths;
    if (!openModule(paths.imageSource, paths.imageSourceData, reason) ||
        !openModule(paths.mediaSource, paths.mediaSourceData, reason) ||
        !openModule(paths.ourModule, paths.ourData, reason)) {
        return nullptr;
    }
    obs_post_load_modules();
    // onFrame() reads the size from another thread, so it must be set before the callback is
    // registered.
    session->width_ = width;
    session->height_ = height;
    session->scene_ = obs_scene_create("program");
    obs_set_output_source(0, obs_scene_get_source(session->scene_));
    video_scale_info conversion{.format = VIDEO_FORMAT_BGRA,
                                .width = width,
                                .height = height,
                                .range = VIDEO_RANGE_FULL,
                                .colorspace = VIDEO_CS_SRGB};
    // The callback keeps a bare pointer. The session lives on the heap, so its address stays the
    // same when the unique_ptr is returned.
    obs_add_raw_video_callback(&conversion, onFrame, session.get());
    session->capturing_ = true;
    return session;
}

ObsSession::~ObsSession() {
    // This comes first, with the same function and pointer as at registration, so that no frame is
    // written into members that are being destroyed.
    if (capturing_) {
        obs_remove_raw_video_callback(onFrame, this);
    }
    if (started_) {
        // The output channel holds a reference of its own to the scene, so both it and scene_ have
        // to let go before the shutdown.
        obs_set_output_source(0, nullptr);
        if (scene_ != nullptr) {
            obs_scene_release(scene_);
        }
        obs_shutdown();
        allocationsAfter = bnum_allocs();
        // The handler stays until now so that lastLog() includes the shutdown messages; null puts
        // libobs's default handler back.
        base_set_log_handler(nullptr, nullptr);
    }
}

void ObsSession::onFrame(void* param, video_data* frame) {
    auto* session = static_cast<ObsSession*>(param);
    host::Image image(static_cast<int>(session->width_), static_cast<int>(session->height_));
    for (int y = 0; y < image.height; ++y) {
        // Rows can be padded, so each one starts at a multiple of linesize and not of width * 4:
        // with 100 pixels and a linesize of 416, row 2 starts at byte 832, not 800.
        const std::uint8_t* row = frame->data[0] + static_cast<std::size_t>(y) * frame->linesize[0];
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* bgra = row + static_cast<std::size_t>(x) * 4;
            std::uint8_t* rgba = image.pixel(x, y);
            // Swaps blue and red: the BGRA bytes 255, 0, 0, 255 of a blue pixel become 0, 0, 255,
            // 255.
            rgba[0] = bgra[2];
            rgba[1] = bgra[1];
            rgba[2] = bgra[0];
            rgba[3] = bgra[3];
        }
    }
    {
        // The image is built before the lock is taken, so waiting readers are held up only for a
        // move. Picture and count change together.
        const std::lock_guard<std::mutex> guard(session->lock_);
        session->latest_ = std::move(image);
        ++session->framesSeen_;
    }
    session->arrived_.notify_all();
}

host::Image ObsSession::frameAfter(int frames, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    // Counted from the moment of the call: with 10 frames seen and 3 asked for, it waits for the
    // 13th. The image returned may be a later one if more arrive before this thread wakes.
    const std::uint64_t wanted = framesSeen_ + static_cast<std::uint64_t>(frames);
    if (!arrived_.wait_for(guard, timeout, [&] { return framesSeen_ >= wanted; })) {
        // frameWhen() and settledWhen() pass this empty image on to their `done`, which therefore
        // has to cope with one.
        return {};
    }
    return latest_;
}

// Holds for a session only once it is destroyed, as the second count is taken in the destructor.
long ObsSession::allocationsLeft() {
    return allocationsAfter - allocationsBefore;
}

std::string ObsSession::lastLog() {
    const std::lock_guard<std::mutex> guard(logLock);
    return logText;
}

obs_source_t* ObsSession::addImage(const std::string& name, const std::string& file, float x,
                                   float y) {
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "file", file.c_str());
    obs_source_t* source = obs_source_create("image_source", name.c_str(), settings, nullptr);
    // The source holds its own reference to the settings, so ours can go. The reference to the
    // source goes to the caller, who has to release it; the scene keeps another.
    obs_data_release(settings);
    obs_sceneitem_t* item = obs_scene_add(scene_, source);
    // The braces are for the vec2, the union in it and the struct with x and y.
    const vec2 position{{{x, y}}};
    obs_sceneitem_set_pos(item, &position);
    return source;
}

obs_source_t* ObsSession::addMedia(const std::string& name, const std::string& file) {
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "local_file", file.c_str());
    obs_data_set_bool(settings, "looping", true);
    obs_source_t* source = obs_source_create("ffmpeg_source", name.c_str(), settings, nullptr);
    obs_data_release(settings);
    obs_scene_add(scene_, source);
    return source;
}

// The settings stay the caller's to release, and null leaves the filter at its defaults. The
// caller also owns the filter returned, while the source holds its own reference.
obs_source_t* ObsSession::addFilter(obs_source_t* source, const std::string& name,
                                    obs_data_t* settings) {
    obs_source_t* filter =
        obs_source_create("quillo_mosaic_filter", name.c_str(), settings, nullptr);
    if (filter != nullptr) {
        obs_source_filter_add(source, filter);
    }
    return filter;
}

// The caller releases the result. kFilterJson in obs_program_test.cpp spells out the same values,
// so the two have to change together.
obs_data_t* everyTileSettings() {
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, "show", 100);
    obs_data_set_int(settings, "white_tiles", 0);
    obs_data_set_int(settings, "tile_color", 1); // Blue
    obs_data_set_int(settings, "scanlines", 0);
    obs_data_set_double(settings, "grid_lines", 0.0);
    obs_data_set_int(settings, "person", 1); // AI Person
    return settings;
}

} // namespace obstest
