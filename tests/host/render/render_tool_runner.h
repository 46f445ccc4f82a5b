// Supports: the tests in tests/host/render that run the built quillo-render.
// Runs the built quillo-render as a user would, capturing status and output.
#pragma once

#include <string>

namespace host::testing {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& text);

// arguments is the command line after the program name; stdout and stderr
// are captured through files in scratchDir.
RunResult runRenderTool(const std::string& arguments, const std::string& scratchDir);

// The bundled photograph, quoted for a command line.
std::string quotedSample();

} // namespace host::testing
