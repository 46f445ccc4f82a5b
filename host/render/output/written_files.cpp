/*
 * Works out which files a run is going to write and whether two of them, or one and the input, are
 * the same file. writtenFiles turns the options into WrittenFiles entries, and findClash puts the
 * input in front of them and hands each pair to clashOf. Single files are compared by sameFile;
 * numbered output is a folder plus a name pattern, so a single file is tested against that pattern
 * and against the files numberedFilesIn finds there.
 */
#include "host/render/output/written_files.h"

#include <algorithm>

namespace host {
namespace fs = std::filesystem;
namespace {

fs::path folderOf(const fs::path& file) {
    // A bare "out.png" has no parent path, and an empty path would not name the current folder, so
    // "." stands in for it.
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// Absolute, through every link that exists, without "." and "..", and
// without a trailing separator ("frames/" is "frames").
fs::path resolved(const fs::path& path) {
    std::error_code failure;
    fs::path full = fs::weakly_canonical(fs::absolute(path, failure), failure);
    // "/work/frames/" has no filename, and its parent path is "/work/frames". The root "/" has no
    // relative part and is left as it is.
    if (!full.has_filename() && full.has_relative_path()) {
        full = full.parent_path();
    }
    return full;
}

// Hard links, symbolic links and other spellings of one file are the same
// file; a file not made yet is the same as another only by its resolved path.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code failure;
    if (fs::exists(a, failure) && fs::exists(b, failure)) {
        // When the comparison itself fails, its result means nothing, so the resolved paths decide
        // instead.
        const bool same = fs::equivalent(a, b, failure);
        if (!failure) {
            return same;
        }
    }
    return resolved(a) == resolved(b);
}

// The file is one the numbered output writes, or one it found there.
bool isNumberedFileOf(const fs::path& file, const WrittenFiles& numbered) {
    // Folder and name are enough here, so a file that does not exist yet is caught too. The search
    // below finds links: an out.png that is a hard link to a numbered frame has another name but
    // is the same file.
    if (sameFile(folderOf(file), numbered.path) &&
        numbered.numbered->matches(file.filename().string())) {
        return true;
    }
    std::error_code failure;
    if (!fs::exists(file, failure)) {
        return false;
    }
    const auto existing = numberedFilesIn(numbered.path, *numbered.numbered);
    return std::any_of(existing.begin(), existing.end(),
                       [&](const fs::path& other) { return sameFile(file, other); });
}

// Why a and b cannot both be written (b given after a), if they cannot.
std::optional<std::string> clashOf(const WrittenFiles& a, const WrittenFiles& b) {
    if (a.numbered && b.numbered) {
        if (sameFile(a.path, b.path)) {
            return b.label + " and " + a.label +
                   " write numbered files into the same folder: give each its own";
        }
        return std::nullopt;
    }
    if (!a.numbered && !b.numbered) {
        if (sameFile(a.path, b.path)) {
            return b.label + " is the same file as " + a.label;
        }
        return std::nullopt;
    }
    // Exactly one of the two is numbered from here on, so numbered.numbered can be dereferenced.
    const WrittenFiles& file = a.numbered ? b : a;
    const WrittenFiles& numbered = a.numbered ? a : b;
    if (isNumberedFileOf(file.path, numbered)) {
        return file.label + " is one of the numbered files " + numbered.label + " writes (" +
               numbered.numbered->text() + ")";
    }
    return std::nullopt;
}

} // namespace

std::vector<WrittenFiles> writtenFiles(const RenderOptions& options,
                                       const std::optional<OutputTarget>& target) {
    std::vector<WrittenFiles> files;
    if (target) {
        const std::string label = "-o " + options.output;
        if (target->kind == OutputKind::PngFrames) {
            files.push_back({label, target->path, target->frameName});
        } else if (target->kind == OutputKind::Video || target->kind == OutputKind::SinglePng) {
            files.push_back({label, target->path, std::nullopt});
        }
    }
    if (!options.sheet.empty()) {
        files.push_back({"--sheet " + options.sheet, options.sheet, std::nullopt});
    }
    if (!options.maskDir.empty()) {
        files.push_back({"--mask-out " + options.maskDir, options.maskDir, kMaskFileNames});
    }
    return files;
}

std::vector<fs::path> numberedFilesIn(const fs::path& folder, const FrameNamePattern& pattern) {
    std::vector<fs::path> files;
    std::error_code failure;
    if (!fs::is_directory(folder, failure)) {
        return files;
    }
    for (const auto& entry : fs::directory_iterator(folder, failure)) {
        // A directory whose name fits the pattern is not a frame and is left out.
        if (!entry.is_directory(failure) && pattern.matches(entry.path().filename().string())) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no defined order.
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::string> findClash(const std::string& inputFile,
                                     const std::vector<WrittenFiles>& outputs) {
    std::vector<WrittenFiles> all;
    if (!inputFile.empty()) {
        all.push_back({"the input " + inputFile, inputFile, std::nullopt});
    }
    all.insert(all.end(), outputs.begin(), outputs.end());
    // Each entry is compared with those before it: for the input, -o and --sheet the pairs are
    // 0-1, 0-2, 1-2. The message therefore names the later output first.
    for (std::size_t later = 1; later < all.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (auto clash = clashOf(all[earlier], all[later])) {
                return clash;
            }
        }
    }
    return std::nullopt;
}

} // namespace host
