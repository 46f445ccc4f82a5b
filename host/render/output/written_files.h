// The files a run will write, known before it writes any, so that none of
// them is the input or another output of the same run.
#pragma once

#include "host/render/output/output_target.h"
#include "host/render/render_args.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

// One output: a single file, or numbered files in a folder.
struct WrittenFiles {
    std::string label;                        // as messages name it: "-o out.mp4"
    std::filesystem::path path;               // the file, or the folder of numbered files
    std::optional<FrameNamePattern> numbered; // set: numbered files in the folder path
};

// What -o (given target), --sheet and --mask-out write, in that order. A
// device, /dev/null and a window without -o write no files.
std::vector<WrittenFiles> writtenFiles(const RenderOptions& options,
                                       const std::optional<OutputTarget>& target);

// The numbered files of that pattern already in the folder (none when it
// does not exist), sorted.
std::vector<std::filesystem::path> numberedFilesIn(const std::filesystem::path& folder,
                                                   const FrameNamePattern& pattern);

// One line naming the first output that is the input file (empty: the input
// is no file) or another output, compared as files: the same device and
// inode where both exist, otherwise the same resolved path. Two numbered
// outputs in one folder clash too.
std::optional<std::string> findClash(const std::string& inputFile,
                                     const std::vector<WrittenFiles>& outputs);

} // namespace host
