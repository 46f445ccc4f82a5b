// Supports: tests/obs/obs_program_test.cpp.
// The real `obs` program started as a user starts it, in a home of its own:
// the built module copied into the per-user plugin folder, a profile and a
// scene collection given, its websocket server on without a password, and
// its window on a private X display. Everything it writes stays in a
// temporary folder that goes when the program does.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>

namespace host::testing {
class XSession;
}

namespace obstest {

struct ProgramSetup {
    std::string sceneCollectionJson; // the sources, under the collection "Quillo"
    int width = 0;                   // the canvas
    int height = 0;
    bool installModule = true; // false: OBS as it comes, for a baseline
};

class ObsProgram {
public:
    // Null with the reason when `obs` cannot be started here.
    static std::unique_ptr<ObsProgram> start(const ProgramSetup& setup, std::string& reason);
    // Closes OBS, as stop() does, unless that happened already; removes its home.
    ~ObsProgram();
    ObsProgram(const ObsProgram&) = delete;
    ObsProgram& operator=(const ObsProgram&) = delete;

    int websocketPort() const { return port_; }
    const std::filesystem::path& home() const { return home_; }

    // Runs obs_websocket_request.py once against this OBS: its exit status,
    // what it printed in output (stdout and stderr).
    int request(const std::string& type, const std::string& json, const std::string& imageFile,
                std::string& output, std::chrono::seconds wait) const;

    // Closes the main window as a window manager's close button does and
    // waits for OBS to exit; true when it exited by itself with status 0
    // within the bound. Killed otherwise.
    bool stop(std::chrono::seconds bound, std::string& reason);

    // OBS's log of this run (its own file under the home), and what it wrote
    // to stdout and stderr.
    std::string log() const;
    std::string console() const;

private:
    ObsProgram() = default;

    std::unique_ptr<host::testing::XSession> x_;
    std::filesystem::path home_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace obstest
