// Supports: the tests in tests/host/render that run the built quillo-render.
// The files a test run of quillo-render leaves beside what the tool wrote:
// stdout.txt and stderr.txt in its directory, its captured output.
#pragma once

#include <set>
#include <string>

namespace host::testing {

inline constexpr char kCapturedOut[] = "stdout.txt";
inline constexpr char kCapturedErr[] = "stderr.txt";

// A file's whole text; empty when it cannot be read.
std::string readText(const std::string& path);

// Everything below dir but the captured output, as paths relative to dir.
std::set<std::string> filesBesideCapturedOutput(const std::string& dir);

} // namespace host::testing
