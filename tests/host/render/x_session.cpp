/*
 * Starts or borrows an X server, then acts on other programs' windows through its own Xlib
 * connection. XSession::start() settles the display name, puts it in DISPLAY for child processes,
 * connects and checks for XTest. If a step fails it returns null, and the destructor closes the
 * connection and stops the server as far as they exist. Window ids from waitForWindow() are what
 * capture(), pressKey() and requestClose() work on.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace host::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Starts Xvfb, which picks a free display and writes its number to a pipe
// once it accepts clients. -1 when it cannot be started.
pid_t startXvfb(std::string& name, std::string& reason) {
    int fds[2];
    if (pipe(fds) != 0) {
        reason = "pipe failed";
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // The write end stays open across exec, as pipe() sets no close-on-exec flag, so Xvfb can
        // be told its number.
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, read() returns 0 as soon as the child dies, so a missing
    // Xvfb ends the loop below early instead of after 20 seconds.
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The number may arrive in pieces and is complete only with its newline: 99 and a newline
    // become ":99".
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
        if (poll(&wait, 1, 200) > 0) {
            char buffer[16];
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            number.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        reason = "Xvfb did not start (install the xvfb package)";
        return -1;
    }
    name = ":" + number.substr(0, number.find('\n'));
    return pid;
}

std::string titleOf(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) {
        return {};
    }
    std::string title = name;
    XFree(name);
    return title;
}

// X errors (a window gone between two requests) are answered, not fatal.
extern "C" int ignoreXError(Display* /*display*/, XErrorEvent* /*event*/) {
    return 0;
}

// Position of the mask's lowest set bit: 0xff0000 gives 16, 0xff gives 0. The test for zero keeps
// an empty mask from looping for ever.
int shift(unsigned long mask) {
    int bits = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++bits;
    }
    return bits;
}

} // namespace

std::unique_ptr<XSession> XSession::start(std::string& reason) {
    std::unique_ptr<XSession> session(new XSession());
    std::string startFailure;
    session->server_ = startXvfb(session->name_, startFailure);
    if (session->server_ < 0) {
        const char* given = std::getenv("DISPLAY");
        if (given == nullptr || *given == '\0') {
            reason = "no X server: " + startFailure + " and DISPLAY is not set";
            return nullptr;
        }
        // server_ stays negative here, so the destructor leaves the borrowed server running.
        session->name_ = given;
    }
    setenv("DISPLAY", session->name_.c_str(), 1);
    session->display_ = XOpenDisplay(session->name_.c_str());
    if (session->display_ == nullptr) {
        reason = "cannot open X display " + session->name_;
        return nullptr;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(session->display_, &event, &error, &major, &minor)) {
        reason = "the X server " + session->name_ + " lacks the XTest extension";
        return nullptr;
    }
    // Xlib's default handler ends the process on an X error. The handler set here applies to every
    // connection in the process.
    XSetErrorHandler(ignoreXError);
    return session;
}

XSession::~XSession() {
    if (display_ != nullptr) {
        // Disconnect while the server still runs, as Xlib treats a lost connection as fatal.
        XCloseDisplay(display_);
    }
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
}

unsigned long XSession::waitForWindow(const std::string& prefix, double seconds) const {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // A match is kept here until the list of children is freed, rather than returned from
        // inside the loop.
        Window found = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) !=
            0) {
            for (unsigned int i = 0; i < count && found == 0; ++i) {
                XWindowAttributes attributes{};
                // rfind at position 0 tests only the start of the title. A window can have its
                // title before it is shown, so it must also be viewable; otherwise the next round
                // looks again.
                if (titleOf(display_, children[i]).rfind(prefix, 0) == 0 &&
                    XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable) {
                    found = children[i];
                }
            }
            XFree(children);
        }
        if (found != 0) {
            return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

std::optional<Image> XSession::capture(unsigned long window) const {
    XWindowAttributes attributes{};
    // The window may have closed since it was found. The request then fails, and because the error
    // handler returns, this shows up as a zero result.
    if (XGetWindowAttributes(display_, window, &attributes) == 0) {
        return std::nullopt;
    }
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    Image out(attributes.width, attributes.height);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // The masks tell where each channel sits in the pixel. With a red mask of 0xff0000,
            // pixel 0x336699 gives 0x330000, shifted by 16 to 0x33, or 51.
            const unsigned long pixel = XGetPixel(image, x, y);
            std::uint8_t* rgba = out.pixel(x, y);
            rgba[0] =
                static_cast<std::uint8_t>((pixel & image->red_mask) >> shift(image->red_mask));
            rgba[1] =
                static_cast<std::uint8_t>((pixel & image->green_mask) >> shift(image->green_mask));
            rgba[2] =
                static_cast<std::uint8_t>((pixel & image->blue_mask) >> shift(image->blue_mask));
            rgba[3] = 255;
        }
    }
    XDestroyImage(image);
    return out;
}

void XSession::pressKey(unsigned long window, unsigned long keysym) const {
    // XTest keys go to whichever window has the focus, so the focus has to be set before the key
    // events.
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    // A keycode names a key, not a character. No modifier is pressed with it, so the keysyms for
    // 'b' and 'B' give the same key press.
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    // Waits until the server has handled the requests, which could otherwise sit in Xlib's output
    // buffer.
    XSync(display_, False);
}

void XSession::requestClose(unsigned long window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the message goes to the client that created the window, which can then
    // shut down in its own way.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

} // namespace host::testing
