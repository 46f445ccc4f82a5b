// What is checked about the outputs before the first write: none is the
// input or another output, the sheet is a PNG name, and what is already in
// an output's place is replaced only when the user says so.
#pragma once

#include "host/render/output/output_target.h"
#include "host/render/render_args.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

// -y replaces what is there and -n refuses to; otherwise an existing file is
// replaced when the user answers yes, and refused when nobody can answer.
// Numbered files of an earlier run are replaced only with -y.
struct OverwriteRule {
    bool always = false; // -y
    bool never = false;  // -n
    // Asks whether to overwrite the file, true for yes; empty when there is
    // no terminal to answer at.
    std::function<bool(const std::string& file)> ask;
};

// An earlier run's numbered files in an output folder, to go when this
// run's files are moved in.
struct ReplacedFiles {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> files;
};

// False with a one-line reason. inputFile is empty when the input is no
// file (a camera, a filter graph).
bool checkOutputs(const RenderOptions& options, const std::optional<OutputTarget>& target,
                  const std::string& inputFile, const OverwriteRule& rule,
                  std::vector<ReplacedFiles>& replaced, std::string& error);

// The files of replaced in folder; none when it holds none of them.
std::vector<std::filesystem::path> replacedIn(const std::vector<ReplacedFiles>& replaced,
                                              const std::filesystem::path& folder);

} // namespace host
