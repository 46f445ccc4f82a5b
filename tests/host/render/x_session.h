// Supports: tests/host/render/live_window_test.cpp.
// A private X server for the window tests: Xvfb started on a free display
// (the display in DISPLAY when Xvfb is missing), and what a user does to a
// window there: find it, look at it, type into it, close it.
#pragma once

#include "host/image.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

struct _XDisplay;

namespace host::testing {

class XSession {
public:
    // Null with the reason when no X server can be had.
    static std::unique_ptr<XSession> start(std::string& reason);
    ~XSession();

    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Programs started from now on show their windows here.
    const std::string& displayName() const { return name_; }

    // The mapped top-level window whose title starts with prefix; 0 when
    // none appears within `seconds`.
    unsigned long waitForWindow(const std::string& prefix, double seconds) const;
    // What the window shows, RGBA8 rows top-down, alpha 255; empty once the
    // window is gone.
    std::optional<Image> capture(unsigned long window) const;
    // A key pressed and released through XTest, focused on the window.
    // keysym as X names it (XK_Up is 0xff52, 'b' is 0x62).
    void pressKey(unsigned long window, unsigned long keysym) const;
    // What a window manager sends when the close button is pressed.
    void requestClose(unsigned long window) const;

private:
    XSession() = default;

    _XDisplay* display_ = nullptr;
    pid_t server_ = -1; // our Xvfb, or -1 for a display we were given
    std::string name_;
};

} // namespace host::testing
