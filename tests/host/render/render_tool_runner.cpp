#include "render_tool_runner.h"

#include "tool_output.h"

#include <cstdlib>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace host::testing {

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

RunResult runRenderTool(const std::string& arguments, const std::string& scratchDir) {
    const std::string outPath = scratchDir + "/" + kCapturedOut;
    const std::string errPath = scratchDir + "/" + kCapturedErr;
    // The build's emulator, if the tool is cross-built for another Linux.
    const std::string launcher = QUILLO_RENDER_LAUNCHER;
#if defined(_WIN32)
    constexpr char kNoInput[] = "NUL";
#else
    constexpr char kNoInput[] = "/dev/null";
#endif
    // Input from nowhere: no terminal to answer a question at, wherever the
    // tests are started.
    std::string command = (launcher.empty() ? "" : launcher + " ") + quoted(QUILLO_RENDER_PATH) +
                          " " + arguments + " <" + kNoInput + " >" + quoted(outPath) + " 2>" +
                          quoted(errPath);
#if defined(_WIN32)
    // cmd /c drops the line's first and last quote; one more pair keeps ours.
    command = quoted(command);
#endif
    int raw = std::system(command.c_str());
#if defined(_WIN32)
    // -1: the command interpreter itself did not start (seen under Wine when
    // busy), so the tool never ran; that is worth another try, a status is not.
    for (int attempt = 1; attempt < 3 && raw == -1; ++attempt) {
        raw = std::system(command.c_str());
    }
#endif
    RunResult result;
#if defined(_WIN32)
    result.status = raw;
#else
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    result.out = readText(outPath);
    result.err = readText(errPath);
    return result;
}

std::string quotedSample() {
    return quoted(std::string(QUILLO_SAMPLES_DIR) + "/astronaut.png");
}

} // namespace host::testing
