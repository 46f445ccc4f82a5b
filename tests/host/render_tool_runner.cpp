/*
 * Runs the tool to its end through the system's shell and returns its exit status and both output
 * streams, which pass through files in the scratch directory.
 */
#include "render_tool_runner.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace host::testing {
namespace {

std::string readText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

// Keeps a path with spaces together as one shell word. Nothing inside text is escaped, so it must
// hold no double quote.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

RunResult runRenderTool(const std::string& arguments, const std::string& scratchDir) {
    const std::string outPath = scratchDir + "/stdout.txt";
    const std::string errPath = scratchDir + "/stderr.txt";
    std::string command = quoted(QUILLO_RENDER_PATH) + " " + arguments + " >" + quoted(outPath) +
                          " 2>" + quoted(errPath);
#if defined(_WIN32)
    // cmd /c drops the line's first and last quote; one more pair keeps ours.
    command = quoted(command);
#endif
    // Blocks until the command has ended, so both files are complete when they are read below.
    const int raw = std::system(command.c_str());
    RunResult result;
#if defined(_WIN32)
    result.status = raw;
#else
    // POSIX packs the exit code into a wait status: on Linux, exit code 2 arrives as 512 and is
    // unpacked to 2.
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
