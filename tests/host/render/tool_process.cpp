/*
 * Forks a child whose stdout and stderr go to files in its directory, then follows it by polling
 * waitpid and rereading those files. Both constructors end in start(), which sets pid_. running()
 * reaps the child once it has ended and records ended_ and status_; wait() does the same after a
 * kill. From then on pid_ gets no more signals, since the system may give the number to another
 * process.
 */
#include "tool_process.h"

#include "tool_output.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace host::testing {
namespace {

using Clock = std::chrono::steady_clock;

} // namespace

ToolProcess::ToolProcess(const std::vector<std::string>& args, std::string directory)
    : directory_(std::move(directory)) {
    // Each argument reaches the tool as it stands, with no shell between, so spaces need no
    // quoting.
    std::vector<std::string> argv{QUILLO_RENDER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    start(argv);
}

ToolProcess::ToolProcess(const std::string& commandLine, std::string directory)
    : directory_(std::move(directory)) {
    // exec: the shell becomes the tool, so signals reach the tool itself.
    start({"/bin/sh", "-c", "exec \"" QUILLO_RENDER_PATH "\" " + commandLine});
}

void ToolProcess::start(const std::vector<std::string>& args) {
    const std::string outPath = directory_ + "/" + kCapturedOut;
    const std::string errPath = directory_ + "/" + kCapturedErr;
    pid_ = fork();
    if (pid_ == 0) {
        // Opened before chdir, so a relative directory_ still resolves from the parent's working
        // directory.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(directory_.c_str()) != 0) {
            // _exit skips the exit handlers and stdio buffers the child copied from the parent.
            _exit(126);
        }
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // execv wants writable char pointers; these point into copies, which must stay unchanged
        // until the call.
        std::vector<std::string> copies = args;
        std::vector<char*> argv;
        for (std::string& arg : copies) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
}

ToolProcess::~ToolProcess() {
    if (!ended_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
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

bool ToolProcess::waitForOutput(const std::string& text, double seconds, int times) {
    const auto holds = [&] {
        const std::string output = out();
        int found = 0;
        // Matches do not overlap: "aa" is found twice in "aaaa".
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
            // The tool may print and exit between the first look and running(), so the finished
            // file is read once more.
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
