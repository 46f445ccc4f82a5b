// quillo-render: plays a still or a video through the plugin module as a
// live host would, and writes what it draws as a video or PNG files.
#include "host/render/parameter_help.h"
#include "host/render/render_args.h"
#include "host/render/render_run.h"

#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef QUILLO_DEFAULT_MODULE
#define QUILLO_DEFAULT_MODULE ""
#endif

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = host::parseRenderArgs(args, error);
    if (!options) {
        std::cerr << "quillo-render: " << error << '\n';
        return host::kExitUsage;
    }
    if (options->modulePath.empty()) {
        options->modulePath = QUILLO_DEFAULT_MODULE;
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
