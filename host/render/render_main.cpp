// quillo-render: plays a still or a video through the plugin module as a
// live host would, and writes what it draws as a video or PNG files.
#include "host/render/parameter_help.h"
#include "host/render/render_args.h"
#include "host/render/render_run.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// The module quillo-render loads unless told: the one in its own folder, as
// the release archive lays them out, else the one built with it.
std::string defaultModule() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path beside = program.parent_path() / QUILLO_MODULE_FILE_NAME;
        if (std::filesystem::exists(beside, error)) {
            return beside.string();
        }
    }
    return QUILLO_DEFAULT_MODULE;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = host::parseRenderArgs(args, error);
    if (!options) {
        std::cerr << "quillo-render: " << error << '\n';
        return host::kExitUsage;
    }
    if (options->modulePath.empty()) {
        options->modulePath = defaultModule();
    }
    if (options->help) {
        std::cout << host::renderUsage() << '\n'
                  << (options->modulePath.empty()
                          ? "Parameters: not listed (no plugin module known)\n"
                          : host::parameterHelp(options->modulePath));
        return host::kExitOk;
    }
    if (options->modulePath.empty()) {
        std::cerr << "quillo-render: no plugin module known; pass --module PATH\n";
        return host::kExitUsage;
    }
    return host::runRender(*options, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1);
}
