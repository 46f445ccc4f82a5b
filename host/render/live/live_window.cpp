/*
 * Wraps one GLFW window with an OpenGL 4.1 core context and turns its input into a queue of key
 * presses. GLFW's callbacks find the object through the window's user pointer and append to the
 * queue while events are being handled; the caller then takes the whole queue at once. The object
 * also owns the toolkit's lifetime, so destroying it normally shuts GLFW down, and only one should
 * exist at a time.
 */
#include "host/render/live/live_window.h"

#include "host/gl_entry_points.h"

#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

namespace host {
namespace {

// GLFW reports errors through a callback; the latest one explains a failure.
std::string lastGlfwError;

// Copies the text, because GLFW guarantees the description only until the callback returns.
extern "C" void onGlfwError(int /*code*/, const char* description) {
    lastGlfwError = description != nullptr ? description : "unknown GLFW error";
}

// The part of the screen a new window should take at most.
constexpr double kScreenShare = 0.9;

// Shrinks the size to fit within the share on both axes, keeping its shape and never enlarging it.
// For 3840x2160 on a 1920x1040 work area the factors are 0.45 and 0.433; the smaller one gives
// 1664x936. Without a monitor or a usable work area the size stays as it was.
void fitToScreen(int& width, int& height) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) {
        return;
    }
    int x = 0;
    int y = 0;
    int areaWidth = 0;
    int areaHeight = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &areaWidth, &areaHeight);
    if (areaWidth <= 0 || areaHeight <= 0) {
        return;
    }
    const double scale =
        std::min({1.0, kScreenShare * areaWidth / width, kScreenShare * areaHeight / height});
    width = std::max(1, static_cast<int>(std::lround(width * scale)));
    height = std::max(1, static_cast<int>(std::lround(height * scale)));
}

// glfwTerminate unloads the GL driver GLFW loaded, whose remaining
// allocations then show up in leak checkers as leaks with no code to name;
// sanitizer builds keep it loaded, as the test host keeps its EGL display.
void endToolkit() {
#if !defined(QUILLO_SANITIZED_BUILD)
    glfwTerminate();
#endif
}

NamedKey namedKey(int key) {
    switch (key) {
    case GLFW_KEY_LEFT:
        return NamedKey::Left;
    case GLFW_KEY_RIGHT:
        return NamedKey::Right;
    case GLFW_KEY_UP:
        return NamedKey::Up;
    case GLFW_KEY_DOWN:
        return NamedKey::Down;
    case GLFW_KEY_PAGE_UP:
        return NamedKey::PageUp;
    case GLFW_KEY_PAGE_DOWN:
        return NamedKey::PageDown;
    case GLFW_KEY_TAB:
        return NamedKey::Tab;
    case GLFW_KEY_SPACE:
        return NamedKey::Space;
    // The main and keypad Enter keys count as the same key.
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
        return NamedKey::Enter;
    case GLFW_KEY_ESCAPE:
        return NamedKey::Escape;
    default:
        return NamedKey::None;
    }
}

} // namespace

std::unique_ptr<LiveWindow> LiveWindow::open(int width, int height, const std::string& title,
                                             std::string& error) {
    // GLFW allows this before glfwInit, and it has to come first for an initialisation failure to
    // leave its reason in lastGlfwError.
    glfwSetErrorCallback(onGlfwError);
    if (glfwInit() != GLFW_TRUE) {
        error = "cannot open a window: " + lastGlfwError;
        return nullptr;
    }
    fitToScreen(width, height);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    // macOS gives 4.1 core only to forward-compatible contexts.
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (window == nullptr) {
        error = "cannot open an OpenGL 4.1 core window: " + lastGlfwError;
        // No LiveWindow exists yet whose destructor would do this, so the toolkit is ended by
        // hand.
        endToolkit();
        return nullptr;
    }
    std::unique_ptr<LiveWindow> live(new LiveWindow(window));
    // The callbacks dereference this pointer, so it is set before they are installed. It stays
    // valid when the unique_ptr is moved out, since the object itself does not move.
    glfwSetWindowUserPointer(window, live.get());
    glfwSetKeyCallback(window, onKey);
    glfwSetCharCallback(window, onCharacter);
    // Both the swap interval and the loading of GL functions need a current context.
    glfwMakeContextCurrent(window);
    // Each frame is shown on a refresh of the display, never torn.
    glfwSwapInterval(1);
    if (!loadGlEntryPoints(error)) {
        // Returning here destroys live, which closes the window and ends the toolkit.
        return nullptr;
    }
    return live;
}

// The window must go before the toolkit ends, as glfwTerminate destroys any remaining windows
// itself.
LiveWindow::~LiveWindow() {
    glfwDestroyWindow(window_);
    endToolkit();
}

void LiveWindow::onKey(GLFWwindow* window, int key, int /*scancode*/, int action, int mods) {
    // Only releases are dropped; repeats pass, so holding an arrow key keeps producing presses.
    if (action == GLFW_RELEASE) {
        return;
    }
    const NamedKey named = namedKey(key);
    // Keys without a name are left to onCharacter. Queuing them here too would report a typed
    // letter twice.
    if (named == NamedKey::None) {
        return;
    }
    auto* live = static_cast<LiveWindow*>(glfwGetWindowUserPointer(window));
    live->keys_.push_back(KeyPress{named, 0, (mods & GLFW_MOD_SHIFT) != 0});
}

void LiveWindow::onCharacter(GLFWwindow* window, unsigned int codepoint) {
    // Space comes as a named key; other printable ASCII as typed.
    if (codepoint <= ' ' || codepoint > '~') {
        return;
    }
    auto* live = static_cast<LiveWindow*>(glfwGetWindowUserPointer(window));
    // The character already reflects Shift and the keyboard layout, so the shift flag stays false:
    // Shift and a arrive as 'A'. The range check above guarantees that the code fits in a char.
    live->keys_.push_back(KeyPress{NamedKey::None, static_cast<char>(codepoint), false});
}

// The callbacks run inside these calls, so keys_ fills only here. A positive time waits at most
// that long and returns early when an event arrives; zero or less handles what is pending and
// returns immediately.
void LiveWindow::handleEvents(double seconds) {
    if (seconds > 0.0) {
        glfwWaitEventsTimeout(seconds);
    } else {
        glfwPollEvents();
    }
}

std::vector<KeyPress> LiveWindow::takeKeys() {
    std::vector<KeyPress> keys;
    // Swapping with an empty vector hands over the presses in order and leaves the queue empty, so
    // each press is delivered once.
    keys.swap(keys_);
    return keys;
}

bool LiveWindow::closeRequested() const {
    return glfwWindowShouldClose(window_) == GLFW_TRUE;
}

int LiveWindow::drawableWidth() const {
    int width = 0;
    int height = 0;
    // Asks for the framebuffer's size in pixels, which on high-density displays can exceed the
    // window's size in screen coordinates; viewports need pixels.
    glfwGetFramebufferSize(window_, &width, &height);
    return width;
}

int LiveWindow::drawableHeight() const {
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    return height;
}

void LiveWindow::present() {
    // With the swap interval of 1 set in open, swapping can block until the display refreshes,
    // which also paces the caller.
    glfwSwapBuffers(window_);
}

std::string LiveWindow::contextText() const {
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // glGetString returns null on an error, and building a string from null would be undefined,
    // hence the fallback below.
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return "OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " on " +
           (renderer != nullptr ? renderer : "an unnamed renderer");
}

} // namespace host
