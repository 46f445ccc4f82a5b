/*
 * Reads back what a tool run left on disk: whole files as text, and the names of files below a
 * directory without the two capture files.
 */
#include "tool_output.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace host::testing {

std::string readText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::set<std::string> filesBesideCapturedOutput(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        // Names are relative, so only captures directly in dir are left out; "sub/stdout.txt" is
        // still listed. Subdirectories are listed too.
        const std::string name = std::filesystem::relative(entry.path(), dir).string();
        if (name != kCapturedOut && name != kCapturedErr) {
            names.insert(name);
        }
    }
    return names;
}

} // namespace host::testing
