#include "tool_process.h"

#include "tool_output.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace host::testing {
namespace {

using Clock = std::chrono::steady_clock;

// What starts the tool: an emulator first when it is built for another
// machine, as the tests themselves run.
std::vector<std::string> launcher() {
    std::vector<std::string> words;
#ifdef QUILLO_RENDER_LAUNCHER
    std::istringstream text(QUILLO_RENDER_LAUNCHER);
    for (std::string word; text >> word;) {
        words.push_back(word);
    }
#endif
    return words;
}

std::string launcherLine() {
    std::string line;
    for (const std::string& word : launcher()) {
        line += "\"" + word + "\" ";
    }
    return line;
}

} // namespace

ToolProcess::ToolProcess(const std::vector<std::string>& args, std::string directory,
                         ToolInput input)
    : directory_(std::move(directory)) {
    if (input == ToolInput::Terminal) {
        terminal_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0) {
            return; // never started: running() is false, wait() answers -1
        }
    }
    std::vector<std::string> argv = launcher();
    argv.push_back(QUILLO_RENDER_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    start(argv);
}

ToolProcess::ToolProcess(const std::string& commandLine, std::string directory)
    : directory_(std::move(directory)) {
    // exec: the shell becomes the tool, so signals reach the tool itself.
    start(
        {"/bin/sh", "-c", "exec " + launcherLine() + "\"" QUILLO_RENDER_PATH "\" " + commandLine});
}

void ToolProcess::start(const std::vector<std::string>& args) {
    const std::string outPath = directory_ + "/" + kCapturedOut;
    const std::string errPath = directory_ + "/" + kCapturedErr;
    const std::string terminalPath = terminal_ >= 0 ? ptsname(terminal_) : "";
    pid_ = fork();
    if (pid_ == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(directory_.c_str()) != 0) {
            _exit(126);
        }
        if (!terminalPath.empty()) {
            const int in = open(terminalPath.c_str(), O_RDWR | O_NOCTTY);
            if (in < 0) {
                _exit(126);
            }
            dup2(in, STDIN_FILENO);
            close(terminal_);
        }
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<std::string> copies = args;
        std::vector<char*> argv;
        for (std::string& arg : copies) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
}

ToolProcess::~ToolProcess() {
    if (!ended_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) {
        close(terminal_);
    }
}

bool ToolProcess::running() {
    if (ended_ || pid_ <= 0) {
        return false;
    }
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        ended_ = true;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return false;
    }
    return true;
}

int ToolProcess::wait(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // The child is tested before the deadline, so a tool that has already ended gives its own
    // status even with 0 seconds.
    while (running()) {
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            ended_ = true;
            status_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

void ToolProcess::signal(int number) const {
    if (!ended_ && pid_ > 0) {
        kill(pid_, number);
    }
}

void ToolProcess::type(const std::string& text) const {
    if (terminal_ >= 0) {
        // A tool that is gone already shows in its status.
        [[maybe_unused]] const ssize_t written = write(terminal_, text.data(), text.size());
    }
}

bool ToolProcess::waitForOutput(const std::string& text, double seconds, int times) {
    return waitFor(kCapturedOut, text, seconds, times);
}

bool ToolProcess::waitForError(const std::string& text, double seconds, int times) {
    return waitFor(kCapturedErr, text, seconds, times);
}

bool ToolProcess::waitFor(const std::string& file, const std::string& text, double seconds,
                          int times) {
    const auto holds = [&] {
        const std::string output = readText(directory_ + "/" + file);
        int found = 0;
        for (auto at = output.find(text); at != std::string::npos && found < times;
             at = output.find(text, at + text.size())) {
            ++found;
        }
        return found >= times;
    };
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (holds()) {
            return true;
        }
        if (!running()) {
            return holds();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string ToolProcess::out() const {
    return readText(directory_ + "/" + kCapturedOut);
}

std::string ToolProcess::err() const {
    return readText(directory_ + "/" + kCapturedErr);
}

} // namespace host::testing
