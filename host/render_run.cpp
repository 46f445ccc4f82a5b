/*
 * Runs a plugin over one still image for a set number of frames and saves each result as a PNG,
 * with masks and a contact sheet on request. runRender() checks the input and the output places
 * before it creates a GL context or loads the module, so a long run does not end on an unwritable
 * path found late. renderFrames() then does the plugin work and returns a Failure instead of
 * printing it, which lets the module be shut down and its log shown on success and failure alike.
 */
#include "host/render_run.h"

#include "host/beat_clock.h"
#include "host/contact_sheet.h"
#include "host/gl_context.h"
#include "host/gl_helpers.h"
#include "host/image_io.h"
#include "host/image_ops.h"
#include "host/log_capture.h"
#include "host/mask_probe.h"
#include "host/parameter_catalog.h"
#include "host/plugin_instance.h"
#include "host/plugin_module.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

namespace host {
namespace {

constexpr int kSheetFrames = 12;

// Zero padding keeps the names in frame order when sorted: frame 7 gives "frame_00007.png".
// Numbers above 99999 simply grow wider.
std::string numberedPath(const std::string& directory, const char* prefix, int frame) {
    char name[40];
    std::snprintf(name, sizeof name, "%s_%05d.png", prefix, frame);
    return (std::filesystem::path(directory) / name).string();
}

// Finds out before a long run whether the file could be written; leaves no
// trace of a file that did not exist.
bool canWrite(const std::filesystem::path& path) {
    std::error_code ignored;
    const bool existed = std::filesystem::exists(path, ignored);
    // Append mode creates a missing file but does not truncate an existing one, so testing a path
    // leaves an earlier result intact.
    const bool writable = std::ofstream(path, std::ios::binary | std::ios::app).good();
    if (writable && !existed) {
        std::filesystem::remove(path, ignored);
    }
    return writable;
}

bool prepareDirectory(const std::string& directory, const char* role, std::string& error) {
    std::error_code failure;
    std::filesystem::create_directories(directory, failure);
    // The second test catches a path that is something other than a directory even when no error
    // was set; the system's message is added only if there is one.
    if (failure || !std::filesystem::is_directory(directory)) {
        error = std::string("cannot create ") + role + " directory " + directory +
                (failure ? ": " + failure.message() : "");
        return false;
    }
    // A directory that exists may still refuse new files, so one is created in it and removed
    // again.
    if (!canWrite(std::filesystem::path(directory) / ".quillo-render-probe")) {
        error = std::string("cannot write into ") + role + " directory " + directory;
        return false;
    }
    return true;
}

bool prepareOutput(const RenderOptions& options, std::string& error) {
    if (!prepareDirectory(options.outputDir, "output", error)) {
        return false;
    }
    if (!options.maskDir.empty() && !prepareDirectory(options.maskDir, "mask", error)) {
        return false;
    }
    if (!options.sheet.empty() && !canWrite(options.sheet)) {
        error = "cannot write contact sheet " + options.sheet;
        return false;
    }
    return true;
}

// Every line the plugin logged, so a failed run can be understood.
void printPluginLog(std::ostream& out) {
    for (const std::string& line : LogCapture::take()) {
        out << "plugin log: " << line << '\n';
    }
}

// Stops at the first assignment the catalog rejects. An empty list is a success, meaning that no
// parameters were given, and differs from nullopt.
std::optional<std::vector<ParameterSetting>> resolveParameters(const RenderOptions& options,
                                                               const ParameterCatalog& catalog,
                                                               std::string& error) {
    std::vector<ParameterSetting> settings;
    for (const ParameterAssignment& assignment : options.parameters) {
        auto setting = catalog.resolve(assignment.name, assignment.value, error);
        if (!setting) {
            return std::nullopt;
        }
        settings.push_back(*setting);
    }
    return settings;
}

// status becomes the process exit status: kExitUsage for bad parameters and files that cannot be
// saved, kExitFailure for GL, probe and plugin trouble.
struct Failure {
    int status;
    std::string message;
};

// The plugin part of the run; the context must be current.
std::optional<Failure> renderFrames(const RenderOptions& options, const PluginModule& module,
                                    const Image& input, std::ostream& out) {
    std::string error;
    const ParameterCatalog catalog = ParameterCatalog::read(module);
    // Names and values are checked before an instance exists, so a mistyped parameter is reported
    // as misuse and not as a plugin failure.
    const auto settings = resolveParameters(options, catalog, error);
    if (!settings) {
        return Failure{kExitUsage, error};
    }
    auto instance = Instance::create(module, input.width, input.height, error);
    if (!instance) {
        return Failure{kExitFailure, error};
    }
    for (const ParameterSetting& setting : *settings) {
        if (instance->setParameter(setting.index, setting.value) != ffgl::kSuccess) {
            return Failure{kExitFailure,
                           "the plugin refused parameter " + std::to_string(setting.index)};
        }
    }

    // The plugin gets premultiplied colour, with the rows flipped because GL counts them from the
    // bottom. The read-back in the loop undoes both steps in reverse order.
    const HostTexture texture(flipRows(premultiplyAlpha(input).rgba, input.width, input.height),
                              input.width, input.height);
    const HostFramebuffer target(input.width, input.height);
    if (!target.complete()) {
        return Failure{kExitFailure, "the host framebuffer is incomplete"};
    }
    std::unique_ptr<MaskProbe> maskProbe;
    if (!options.maskDir.empty()) {
        maskProbe = MaskProbe::create(catalog, input.width, input.height, error);
        if (!maskProbe) {
            return Failure{kExitFailure, error};
        }
    }

    // Without a sheet the list is empty, so the test at the end of the loop never keeps an image
    // in memory.
    const std::vector<int> sheetIndices = options.sheet.empty()
                                              ? std::vector<int>{}
                                              : evenlySpacedFrames(options.frames, kSheetFrames);
    std::vector<Image> sheetFrames;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < options.frames; ++frame) {
        if (!options.fast) {
            // Waits for a time counted from the start, not for one interval, so delays do not add
            // up: at 30 fps, frame 60 is due at 2.0 s. A frame that is already late does not wait.
            std::this_thread::sleep_until(start +
                                          std::chrono::duration<double>(frame / options.fps));
        }
        // The phase comes from the frame number and not from the clock, so a fast run gets the
        // same beats as a real-time one.
        instance->setBeat(static_cast<float>(options.bpm),
                          barPhaseAt(frame, options.fps, options.bpm));
        // Starts each frame transparent, so pixels the plugin leaves undrawn do not show the
        // previous frame.
        target.clear(0.0f, 0.0f, 0.0f, 0.0f);
        if (instance->process(texture.record(), target.name()) != ffgl::kSuccess) {
            return Failure{kExitFailure, "the plugin failed frame " + std::to_string(frame)};
        }
        Image image(input.width, input.height);
        image.rgba = flipRows(target.read(), input.width, input.height);
        image = unpremultiplyAlpha(image);
        if (!savePng(numberedPath(options.outputDir, "frame", frame), image, error)) {
            return Failure{kExitUsage, error};
        }
        // After the user's frame, so that frame keeps the live timing.
        if (maskProbe) {
            const auto mask = maskProbe->capture(*instance, texture.record(), error);
            if (!mask) {
                return Failure{kExitFailure, error};
            }
            if (!savePng(numberedPath(options.maskDir, "mask", frame), *mask, error)) {
                return Failure{kExitUsage, error};
            }
        }
        // The number of images kept so far is also the position of the next wanted index: after
        // one image, the loop waits for sheetIndices[1]. This needs indices in rising order
        // without repeats. The image may be moved away since it is already saved.
        if (sheetFrames.size() < sheetIndices.size() && sheetIndices[sheetFrames.size()] == frame) {
            sheetFrames.push_back(std::move(image));
        }
    }
    instance->release();

    if (!options.sheet.empty() &&
        !savePng(options.sheet, buildContactSheet(sheetFrames, ContactSheetLayout{}), error)) {
        return Failure{kExitUsage, error};
    }
    out << "wrote " << options.frames << " frames of " << input.width << "x" << input.height
        << " to " << options.outputDir << '\n';
    return std::nullopt;
}

} // namespace

int runRender(const RenderOptions& options, std::ostream& out, std::ostream& err) {
    std::string error;
    auto image = loadPng(options.input, error);
    if (!image) {
        err << "quillo-render: " << error << '\n';
        return kExitUsage;
    }
    // Resamples only when both sides are given; otherwise the input keeps its size, which is also
    // the size of every frame written.
    if (options.width > 0 && options.height > 0) {
        image = resampleBilinear(*image, options.width, options.height);
    }
    if (!prepareOutput(options, error)) {
        err << "quillo-render: " << error << '\n';
        return kExitUsage;
    }

    // Declared before the module so that it is destroyed after it.
    auto context = GlContext::create(error);
    if (!context) {
        err << "quillo-render: no OpenGL 4.1 context: " << error << '\n';
        return kExitFailure;
    }
    auto module = PluginModule::load(options.modulePath, error);
    if (!module) {
        err << "quillo-render: " << error << '\n';
        return kExitFailure;
    }
    // Hosts hand over the log callback right after loading the library.
    module->setLogCallback(LogCapture::callback());

    const std::optional<Failure> failure = renderFrames(options, *module, *image, out);
    // Runs after a failed render too. By now renderFrames() has destroyed its instance, texture,
    // framebuffer and probe, and the context still exists.
    module->callValue(ffgl::kDeinitialise, 0);
    // Taken after the deinitialise call, so that lines logged during shutdown are printed as well.
    printPluginLog(out);
    if (failure) {
        err << "quillo-render: " << failure->message << '\n';
        return failure->status;
    }
    return kExitOk;
}

} // namespace host
