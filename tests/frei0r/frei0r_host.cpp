/*
 * Runs a frei0r module as a host would and makes the frames to hold its output against. Loading
 * fills a table of function pointers and initialises the module; instances keep a reference to
 * that table, so the loaded module must outlive them. Seeded input goes through an instance's
 * update, and the threaded run counts the outputs that differ from what a caller's function
 * expects.
 */
#include "frei0r_host.h"

#include "host/gl_context.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <thread>

namespace frei0rtest {
namespace {

// Leaves error untouched on success, so it still holds whatever opening the library put there.
template <typename Function>
bool resolve(const host::DynamicLibrary& library, Function& slot, const char* name,
             std::string& error) {
    slot = reinterpret_cast<Function>(library.symbol(name));
    if (slot == nullptr) {
        error = std::string("no ") + name;
    }
    return slot != nullptr;
}

// Copies the bytes in memory order, so red comes first in memory whatever the machine's byte
// order.
std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    const std::uint8_t bytes[4] = {r, g, b, a};
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, bytes, sizeof pixel);
    return pixel;
}

} // namespace

LoadedModule::LoadedModule(const std::string& path) {
    library_ = host::DynamicLibrary::open(path, error_);
    if (library_ == nullptr) {
        return;
    }
    Frei0rFunctions& f = functions_;
    // The chain stops at the first missing function, so error_ names that one and f0r_init is not
    // called.
    loaded_ = resolve(*library_, f.init, "f0r_init", error_) &&
              resolve(*library_, f.deinit, "f0r_deinit", error_) &&
              resolve(*library_, f.getPluginInfo, "f0r_get_plugin_info", error_) &&
              resolve(*library_, f.getParamInfo, "f0r_get_param_info", error_) &&
              resolve(*library_, f.construct, "f0r_construct", error_) &&
              resolve(*library_, f.destruct, "f0r_destruct", error_) &&
              resolve(*library_, f.setParamValue, "f0r_set_param_value", error_) &&
              resolve(*library_, f.getParamValue, "f0r_get_param_value", error_) &&
              resolve(*library_, f.update, "f0r_update", error_);
    if (loaded_ && f.init() == 0) {
        loaded_ = false;
        error_ = "f0r_init failed";
    }
}

// The body runs before library_ is destroyed, so the module's code is still mapped when f0r_deinit
// is called. After a failed f0r_init it is not called.
LoadedModule::~LoadedModule() {
    if (loaded_) {
        functions_.deinit();
    }
}

std::vector<std::uint32_t> Frei0rInstance::update(double time,
                                                  const std::vector<std::uint32_t>& in) const {
    // Sized from the input, which must therefore hold the instance's full width * height pixels.
    std::vector<std::uint32_t> out(in.size(), 0);
    functions_.update(handle_, time, in.data(), out.data());
    return out;
}

std::vector<std::uint32_t> patternFrame(unsigned int width, unsigned int height,
                                        std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<std::uint32_t> frame(std::size_t{width} * height);
    for (std::uint32_t& pixel : frame) {
        // Each draw gives 32 random bits, so alpha varies as well as the colours.
        pixel = generator();
    }
    return frame;
}

std::vector<std::uint32_t> markedFrame(const std::vector<std::uint32_t>& in, unsigned int width,
                                       unsigned int height, double time) {
    std::vector<std::uint32_t> out = in;
    // 3.2 leaves 0.2, which becomes a green of 51.
    const double fraction = time - std::floor(time);
    const std::uint32_t band =
        rgba(255, static_cast<std::uint8_t>(std::lround(fraction * 255.0)), 0, 255);
    // The division rounds down: 29 rows give a band of 7, rows 22 to 28, and fewer than 4 rows
    // give none.
    for (std::size_t y = height - height / 4; y < height; ++y) {
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(y * width), width, band);
    }
    return out;
}

std::vector<int> wrongFramesOnThreads(const Frei0rFunctions& functions, int threads, int frames,
                                      const ExpectedFrame& expected) {
    // Sized before any thread starts; each thread writes its own element, so no lock is needed.
    // The expected function is shared and must bear concurrent calls.
    std::vector<int> wrong(static_cast<std::size_t>(threads), 0);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        // t is copied because the loop goes on changing it; the references stay valid because all
        // threads are joined before returning.
        running.emplace_back([&, t] {
            const unsigned int width = 32 + 8 * static_cast<unsigned int>(t);
            const unsigned int height = 24 + 16 * static_cast<unsigned int>(t);
            Frei0rInstance instance(functions, width, height);
            for (int frame = 0; frame < frames; ++frame) {
                // Fractions whose 255ths are whole: 0, 0.2, 0.4, ...
                const double time = 0.2 * frame;
                const auto in =
                    patternFrame(width, height, static_cast<std::uint32_t>(t * 100 + frame));
                // A differing frame adds 1.
                wrong[static_cast<std::size_t>(t)] +=
                    instance.update(time, in) != expected(in, width, height, time);
            }
        });
    }
    for (std::thread& thread : running) {
        thread.join();
    }
    return wrong;
}

int largestGlFrameEdge() {
    std::string error;
    // Terminating the display would take the module's contexts along.
    const std::unique_ptr<host::GlContext> context =
        host::GlContext::create(error, {.terminateDisplay = false});
    if (context == nullptr) {
        return 0;
    }
    // A query that fails leaves its zero, which then becomes the result.
    GLint texture = 0;
    GLint renderbuffer = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    return std::min({texture, renderbuffer, viewport[0], viewport[1]});
}

std::vector<std::string> moduleLines(const std::string& captured) {
    std::vector<std::string> lines;
    std::istringstream text(captured);
    for (std::string line; std::getline(text, line);) {
        // Matches at position 0 only, so other output on stderr is dropped.
        if (line.rfind("quillo_mosaic: ", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace frei0rtest
