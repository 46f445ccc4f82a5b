// quillo-render started in the background, as a user starts it from a
// terminal, so a test can act on its window while it runs.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace host::testing {

class ToolProcess {
public:
    // Runs the built quillo-render with args in directory, its output in
    // directory/stdout.txt and stderr.txt.
    ToolProcess(const std::vector<std::string>& args, std::string directory);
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

    std::string out() const;
    std::string err() const;

private:
    void start(const std::vector<std::string>& argv);

    pid_t pid_ = -1;
    int status_ = -1;
    bool ended_ = false;
    std::string directory_;
};

} // namespace host::testing
