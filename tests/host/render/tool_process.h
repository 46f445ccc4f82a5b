// Supports: tests/host/render/user_files_test.cpp, tests/host/render/live_window_test.cpp.
// quillo-render started in the background, as a user starts it from a
// terminal, so a test can act on its window while it runs.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace host::testing {

// Where the tool's standard input comes from.
enum class ToolInput {
    Inherited, // the test's own
    Terminal,  // a pseudo-terminal the test types into with type()
};

class ToolProcess {
public:
    // Runs the built quillo-render with args in directory, its output in
    // directory/stdout.txt and stderr.txt.
    ToolProcess(const std::vector<std::string>& args, std::string directory,
                ToolInput input = ToolInput::Inherited);
    // The same with the arguments as a shell reads them from a command line.
    ToolProcess(const std::string& commandLine, std::string directory);
    // Kills the tool if it is still running.
    ~ToolProcess();

    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool running();
    // The exit status; -1 when it had to be killed after `seconds`, or died
    // of a signal.
    int wait(double seconds);
    void signal(int number) const;

    // Waits until stdout holds text (at least `times` times); false when the
    // tool ended first or `seconds` passed.
    bool waitForOutput(const std::string& text, double seconds, int times = 1);
    // The same for stderr.
    bool waitForError(const std::string& text, double seconds, int times = 1);

    // Types text at the tool's terminal (ToolInput::Terminal).
    void type(const std::string& text) const;

    std::string out() const;
    std::string err() const;

private:
    void start(const std::vector<std::string>& argv);
    bool waitFor(const std::string& file, const std::string& text, double seconds, int times);

    pid_t pid_ = -1;
    int status_ = -1;
    bool ended_ = false;
    std::string directory_;
    int terminal_ = -1; // the pseudo-terminal's controlling side
};

} // namespace host::testing
