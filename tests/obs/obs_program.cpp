/*
 * Runs the installed `obs` as a child process in a throwaway home folder and drives it from
 * outside. start() writes the settings and the scene collection, brings up a private X session,
 * then forks; request() runs a Python script against the port written into global.ini; stop()
 * closes the main window and reaps the child. They share pid_, which is positive while there is a
 * child to kill or reap and -1 once stop() has reaped it. The destructor relies on that to decide
 * whether to kill.
 */
#include "obs_program.h"

#include "x_session.h"

#include <obs-config.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace obstest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each name is used in the ini text, in a path under the config folder and on OBS's command line,
// and these have to agree for OBS to open what start() wrote.
constexpr const char* kProfile = "Quillo";
constexpr const char* kCollection = "Quillo";

// A TCP port nobody listens on now, for OBS's websocket server.
int freePort(std::string& reason) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // sin_port is still 0 here, so bind() lets the kernel pick an unused port and getsockname()
    // reads back which one it was.
    if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    } else {
        reason = "no free TCP port on the loopback";
    }
    // OBS has to bind this port itself, so the probe must not keep it.
    if (probe >= 0) {
        close(probe);
    }
    return port;
}

bool writeFile(const fs::path& path, const std::string& text, std::string& reason) {
    std::error_code error;
    // An error here is not looked at by itself: without the folder the open below fails, and the
    // stream's failed state reports it.
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path);
    out << text;
    if (!out) {
        reason = "cannot write " + path.string();
        return false;
    }
    return true;
}

// A file that cannot be opened reads as empty text, not as an error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// OBS's own settings: no first-run wizard (it is not the first run, and the
// last version run is this one, so no "what's new" either), the profile and
// scene collection to open, and the websocket server on the given port with
// no password (FirstLoad off, or it makes one up).
std::string globalIni(int port) {
    // The version is packed into one number, major from bit 24 and minor from bit 16 up, with the
    // patch in the low bits: 30.1.2 would be written as 503382018.
    return std::string("[General]\nFirstRun=true\nLastVersion=") +
           std::to_string((LIBOBS_API_MAJOR_VER << 24) | (LIBOBS_API_MINOR_VER << 16) |
                          LIBOBS_API_PATCH_VER) +
           "\nEnableAutoUpdates=false\n\n[Basic]\nProfile=" + kProfile +
           "\nProfileDir=" + kProfile + "\nSceneCollection=" + kCollection +
           "\nSceneCollectionFile=" + kCollection +
           "\n\n[BasicWindow]\nSysTrayEnabled=false\nWarnBeforeStartingStream=false\n"
           "\n[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\nServerPort=" +
           std::to_string(port) + "\nAlertsEnabled=false\nAuthRequired=false\nServerPassword=\n";
}

// Canvas and output get the same size, so OBS does not rescale the picture between them.
std::string profileIni(int width, int height) {
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    return std::string("[General]\nName=") + kProfile + "\n\n[Video]\nBaseCX=" + w +
           "\nBaseCY=" + h + "\nOutputCX=" + w + "\nOutputCY=" + h + "\nFPSType=0\nFPSCommon=30\n";
}

// 'text' for a POSIX shell.
std::string quoted(const std::string& text) {
    // Within single quotes the shell takes every character literally but the quote itself, so each
    // quote closes the string, adds an escaped one and opens it again: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

} // namespace

std::unique_ptr<ObsProgram> ObsProgram::start(const ProgramSetup& setup, std::string& reason) {
    std::unique_ptr<ObsProgram> program(new ObsProgram());
    std::string folder = (fs::temp_directory_path() / "quillo-obs-program-XXXXXX").string();
    // mkdtemp() replaces the X's in the string itself. home_ is set only afterwards, so when this
    // fails the destructor finds it empty and removes nothing.
    if (mkdtemp(folder.data()) == nullptr) {
        reason = "cannot make a temporary folder";
        return nullptr;
    }
    program->home_ = folder;
    const fs::path config = program->home_ / ".config" / "obs-studio";
    std::error_code error;
    fs::create_directories(config / "plugins", error);
    if (setup.installModule) {
        fs::copy(QUILLO_OBS_PLUGIN_FOLDER, config / "plugins" / "quillo-mosaic",
                 fs::copy_options::recursive, error);
    }
    if (error) {
        reason = "cannot install the module in the plugin folder: " + error.message();
        return nullptr;
    }
    program->port_ = freePort(reason);
    // The port comes first because globalIni() writes it into the file; 0 means that freePort()
    // failed and has already given the reason.
    if (program->port_ == 0 ||
        !writeFile(config / "global.ini", globalIni(program->port_), reason) ||
        !writeFile(config / "basic" / "profiles" / kProfile / "basic.ini",
                   profileIni(setup.width, setup.height), reason) ||
        !writeFile(config / "basic" / "scenes" / (std::string(kCollection) + ".json"),
                   setup.sceneCollectionJson, reason)) {
        return nullptr;
    }
    // This has to be up before the fork: the child is told no display below and goes by the
    // environment it inherits.
    program->x_ = host::testing::XSession::start(reason);
    if (!program->x_) {
        return nullptr;
    }
    const std::string home = program->home_.string();
    const std::string configHome = (program->home_ / ".config").string();
    const std::string console = (program->home_ / "console.txt").string();
    const std::string runtime = (program->home_ / "runtime").string();
    // The XDG rules want a runtime folder that only its owner can enter, hence 0700.
    if (mkdir(runtime.c_str(), 0700) != 0) {
        reason = "cannot make " + runtime;
        return nullptr;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // A process group of its own, so that nothing it starts outlives the test.
        setpgid(0, 0);
        const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both streams share one open file and so one write position, which keeps them from
        // overwriting each other in console.txt.
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        // Qt makes one in the shared temporary folder when none is given.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        if (chdir(home.c_str()) != 0) {
            _exit(126);
        }
        execlp("obs", "obs", "--multi", "--disable-updater", "--disable-missing-files-check",
               "--profile", kProfile, "--collection", kCollection, static_cast<char*>(nullptr));
        // Reached only when execlp() fails. _exit() skips the exit handlers and the buffered
        // output that the child copied from the test process.
        _exit(127);
    }
    if (pid < 0) {
        reason = "fork failed";
        return nullptr;
    }
    // Parent and child both set the group, so it exists before anyone signals it, whichever of the
    // two runs first.
    setpgid(pid, pid);
    program->pid_ = pid;
    return program;
}

ObsProgram::~ObsProgram() {
    if (pid_ > 0) {
        // The negative number addresses the whole group, so helpers started by OBS die too;
        // waitpid() then reaps OBS itself. Only after that do the display and the folder it was
        // using go away.
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    x_.reset();
    if (!home_.empty()) {
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }
}

int ObsProgram::request(const std::string& type, const std::string& json,
                        const std::string& imageFile, std::string& output,
                        std::chrono::seconds wait) const {
    std::string command = quoted(QUILLO_OBS_PYTHON) + " " + quoted(QUILLO_OBS_WEBSOCKET_REQUEST) +
                          " --port " + std::to_string(port_) + " --wait " +
                          std::to_string(wait.count());
    if (!imageFile.empty()) {
        command += " --image " + quoted(imageFile);
    }
    command += " " + quoted(type) + " " + quoted(json) + " 2>&1";
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        output = "cannot run " + command;
        return -1;
    }
    char buffer[4096];
    std::size_t got = 0;
    // Reads until the script closes its output, so this blocks as long as the script runs; the
    // wait is passed on to the script and not enforced here.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    const int status = pclose(pipe);
    // Exit statuses run from 0 to 255, so -1 cannot be mistaken for one: it means that the command
    // did not start or did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ObsProgram::stop(std::chrono::seconds bound, std::string& reason) {
    if (pid_ <= 0) {
        reason = "OBS is not running";
        return false;
    }
    // One deadline covers both waits: with a bound of 60 s and a window that appears after 20 s,
    // OBS has about 40 s left to exit.
    const auto deadline = Clock::now() + bound;
    const unsigned long window = x_->waitForWindow("OBS ", static_cast<double>(bound.count()));
    if (window == 0) {
        reason = "OBS's main window never appeared";
        return false; // the destructor kills it
    }
    x_->requestClose(window);
    int status = 0;
    while (Clock::now() < deadline) {
        // WNOHANG makes this a poll, since a blocking waitpid() could not keep to the deadline.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // The child is reaped and its number may be given to another process, so the
            // destructor must no longer signal or wait for it.
            pid_ = -1;
            // Anything OBS started and left behind goes with its group.
            kill(-done, SIGKILL);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                reason = WIFSIGNALED(status)
                             ? "OBS ended on signal " + std::to_string(WTERMSIG(status))
                             : "OBS exited with status " + std::to_string(WEXITSTATUS(status));
                return false;
            }
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // pid_ stays positive on this path, so the destructor still kills and reaps OBS.
    reason = "OBS did not exit within " + std::to_string(bound.count()) +
             " s of its window being closed";
    return false;
}

std::string ObsProgram::log() const {
    std::error_code error;
    std::string text;
    // The folder is new for each program, so every file in it belongs to this run. If it does not
    // exist, the error overload yields no entries and the text stays empty.
    for (const auto& entry :
         fs::directory_iterator(home_ / ".config" / "obs-studio" / "logs", error)) {
        text += readFile(entry.path());
    }
    return text;
}

std::string ObsProgram::console() const {
    return readFile(home_ / "console.txt");
}

} // namespace obstest
