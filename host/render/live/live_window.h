// The desktop window of a live run, through GLFW: an OpenGL 4.1 core
// context made current on the calling thread (the one the plugin draws in),
// buffers swapped on the display's refresh, and its keys as KeyPress values.
// The only file that knows the toolkit.
#pragma once

#include "host/render/live/live_keys.h"

#include <memory>
#include <string>
#include <vector>

struct GLFWwindow;

namespace host {

class LiveWindow {
public:
    // A window showing a width x height picture (smaller, same shape, when
    // the screen is), its context current with the GL entry points loaded.
    // Null with a one-line reason when there is no display or no GL 4.1.
    static std::unique_ptr<LiveWindow> open(int width, int height, const std::string& title,
                                            std::string& error);
    ~LiveWindow();

    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;

    // Handles the events that are waiting, after waiting at most `seconds`
    // for the first (0: not at all).
    void handleEvents(double seconds);
    // Keys pressed since the last call, in order.
    std::vector<KeyPress> takeKeys();
    // The user closed the window.
    bool closeRequested() const;

    // The drawable's size in pixels (not screen units).
    int drawableWidth() const;
    int drawableHeight() const;
    // Shows what was drawn into framebuffer 0, on the next refresh.
    void present();

    // The driver's GL version and renderer.
    std::string contextText() const;

private:
    explicit LiveWindow(GLFWwindow* window) : window_(window) {}

    static void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void onCharacter(GLFWwindow* window, unsigned int codepoint);

    GLFWwindow* window_;
    std::vector<KeyPress> keys_;
};

} // namespace host
