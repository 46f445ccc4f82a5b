/*
 * Creates temporaries next to their final paths and renames them into place on commit. Staging a
 * file or directory first creates the missing parent directories, then the temporary, and records
 * both. The two records drive the rest: commit() walks the entries and clears both lists on
 * success, while discard(), which the destructor also calls, deletes whatever they still name. A
 * caller that wants to keep its output must therefore commit before the object goes.
 */
#include "host/render/output/staged_output.h"

#include <fstream>
#include <unistd.h>

namespace host {
namespace fs = std::filesystem;
namespace {

// Hidden and tied to this process, so runs side by side cannot collide.
std::string temporaryName(const std::string& base) {
    return "." + base + ".quillo-render-" + std::to_string(::getpid()) + ".tmp";
}

fs::path directoryOf(const fs::path& file) {
    // A bare name such as "a.mp4" has an empty parent, which could be neither tested nor created
    // as a directory.
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

} // namespace

StagedOutput::~StagedOutput() {
    discard();
}

bool StagedOutput::createDirectories(const fs::path& directory, std::string& error) {
    std::error_code failure;
    std::vector<fs::path> missing;
    // Climbs to the nearest ancestor that exists, inserting at the front: for out/a/b with just
    // out present, the list is out/a, out/a/b.
    for (fs::path at = directory; !at.empty() && !fs::exists(at, failure); at = at.parent_path()) {
        missing.insert(missing.begin(), at);
        // A root is its own parent, so the climb would not end there by itself.
        if (at == at.parent_path()) {
            break;
        }
    }
    for (const fs::path& at : missing) {
        // create_directory returns false without an error for a directory that already exists.
        // That happens with "a/b/", whose parent is "a/b": both are listed, and the second is
        // there by the time its turn comes.
        if (!fs::create_directory(at, failure) && !fs::is_directory(at)) {
            error = "cannot create directory " + at.string() +
                    (failure ? ": " + failure.message() : "");
            return false;
        }
        createdDirectories_.push_back(at);
    }
    // Catches a path that exists as a plain file, for which the list of missing directories is
    // empty.
    if (!fs::is_directory(directory, failure)) {
        error = "cannot write into " + directory.string() + ": not a directory";
        return false;
    }
    return true;
}

std::optional<std::string> StagedOutput::stageFile(const std::string& finalPath,
                                                   std::string& error) {
    const fs::path final(finalPath);
    std::error_code ignored;
    // Checked now because the rename onto a directory would otherwise fail at commit, after the
    // whole render.
    if (fs::is_directory(final, ignored)) {
        error = "cannot write " + finalPath + ": it is a directory";
        return std::nullopt;
    }
    if (!createDirectories(directoryOf(final), error)) {
        error = "cannot write " + finalPath + ": " + error;
        return std::nullopt;
    }
    const fs::path staged = directoryOf(final) / temporaryName(final.filename().string());
    // The stream is a temporary object, closed at once; what remains is the empty file. Lying in
    // the final directory, it can be renamed into place without copying.
    if (!std::ofstream(staged, std::ios::binary).good()) {
        error = "cannot write " + finalPath + ": no permission to create files in " +
                directoryOf(final).string();
        return std::nullopt;
    }
    entries_.push_back({staged, final, false, {}});
    return staged.string();
}

std::optional<std::string> StagedOutput::stageDirectory(const std::string& finalDirectory,
                                                        std::string& error,
                                                        std::vector<fs::path> replaced) {
    const fs::path final(finalDirectory);
    if (!createDirectories(final, error)) {
        return std::nullopt;
    }
    const fs::path staged = final / temporaryName("frames");
    std::error_code failure;
    // Clears what an earlier process with the same id may have left, since create_directory
    // reports false for an existing directory.
    fs::remove_all(staged, failure);
    if (!fs::create_directory(staged, failure)) {
        error = "cannot write into " + finalDirectory +
                (failure ? ": " + failure.message() : std::string());
        return std::nullopt;
    }
    entries_.push_back({staged, final, true, std::move(replaced)});
    return staged.string();
}

namespace {

// The staged directory's files into final, once the earlier run's files
// that this run replaces are gone.
void moveFramesIn(const fs::path& staged, const fs::path& final,
                  const std::vector<fs::path>& replaced, std::error_code& failure) {
    for (const fs::path& old : replaced) {
        // remove also returns false for a file that is already gone, but sets no error then; that
        // is not a failure.
        if (!fs::remove(old, failure) && failure) {
            return;
        }
    }
    for (const auto& file : fs::directory_iterator(staged, failure)) {
        fs::rename(file.path(), final / file.path().filename(), failure);
        if (failure) {
            return;
        }
    }
    if (!failure) {
        // Removes just an empty directory, which the staged one is once its files have moved.
        fs::remove(staged, failure);
    }
}

} // namespace

bool StagedOutput::commit(std::string& error) {
    std::error_code failure;
    for (const Entry& entry : entries_) {
        if (!entry.directory) {
            fs::rename(entry.staged, entry.final, failure);
        } else {
            moveFramesIn(entry.staged, entry.final, entry.replaced, failure);
        }
        if (failure) {
            error = "cannot move the output into place at " + entry.final.string() + ": " +
                    failure.message();
            // The lists are kept on failure, so a later discard() still removes the temporaries
            // that were not moved. Outputs already renamed stay where they are.
            return false;
        }
    }
    // Forgetting the entries and directories keeps the destructor from undoing the committed
    // output.
    entries_.clear();
    createdDirectories_.clear();
    return true;
}

void StagedOutput::discard() {
    std::error_code ignored;
    for (const Entry& entry : entries_) {
        fs::remove_all(entry.staged, ignored);
    }
    entries_.clear();
    // Innermost first; a directory someone else filled meanwhile stays.
    for (auto at = createdDirectories_.rbegin(); at != createdDirectories_.rend(); ++at) {
        // remove refuses a directory that is not empty, unlike the remove_all used on the
        // temporaries.
        fs::remove(*at, ignored);
    }
    createdDirectories_.clear();
}

std::string StagedOutput::userPaths(std::string message) const {
    for (const Entry& entry : entries_) {
        const std::string staged = entry.staged.string();
        std::string final = entry.final.string();
        // A folder given as "frames/" names its files "frames/frame_00000.png".
        while (entry.directory && final.size() > 1 && final.back() == '/') {
            final.pop_back();
        }
        // The search resumes behind the inserted path, so text just put in is not examined again.
        for (auto at = message.find(staged); at != std::string::npos;
             at = message.find(staged, at + final.size())) {
            message.replace(at, staged.size(), final);
        }
    }
    return message;
}

} // namespace host
