/*
 * Decides before anything is written whether the run's outputs may go where they are asked to.
 * checkOutputs lists the files, refuses clashes and a wrong sheet name, then lets findExisting
 * sort what is already there into refusals, questions and numbered files to replace. Questions to
 * the user come last.
 */
#include "host/render/output/output_checks.h"

#include "host/render/output/written_files.h"

#include <algorithm>
#include <cctype>

namespace host {
namespace fs = std::filesystem;
namespace {

bool hasPngName(const std::string& file) {
    std::string extension = fs::path(file).extension().string();
    // Lowercased so that "sheet.PNG" passes too; the unsigned char parameter keeps tolower from
    // getting a negative value.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png";
}

// Something, if only a dangling link, that a single file would replace; a
// directory is refused later, when the file is staged.
bool occupied(const fs::path& file) {
    std::error_code failure;
    // symlink_status looks at the link itself, so a dangling link counts as existing; is_directory
    // below follows the link, so a link to a directory does not.
    const fs::file_status status = fs::symlink_status(file, failure);
    return fs::exists(status) && !fs::is_directory(file, failure);
}

std::string fileCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

// What is in the outputs' place: single files to ask about, numbered files
// to replace. False with the first refusal that needs no answer.
bool findExisting(const std::vector<WrittenFiles>& outputs, const OverwriteRule& rule,
                  std::vector<std::string>& toAsk, std::vector<ReplacedFiles>& replaced,
                  std::string& error) {
    for (const WrittenFiles& output : outputs) {
        if (output.numbered) {
            auto files = numberedFilesIn(output.path, *output.numbered);
            if (files.empty()) {
                continue;
            }
            // Numbered files are never asked about: without -y one leftover file is enough to
            // refuse.
            if (!rule.always) {
                error = output.path.string() + " already holds " + fileCount(files.size()) +
                        " named " + output.numbered->text() +
                        (rule.never ? "; -n never overwrites" : "; pass -y to replace them");
                return false;
            }
            // Entries are added as the outputs are walked, and a later output can still be
            // refused, so the list counts only when checkOutputs returns true.
            replaced.push_back({output.path, std::move(files)});
            continue;
        }
        if (!occupied(output.path) || rule.always) {
            continue;
        }
        // An empty ask tests false, which makes a run without a terminal refuse here instead of
        // calling it.
        if (rule.never || !rule.ask) {
            error = output.path.string() + " already exists" +
                    (rule.never ? "; -n never overwrites" : "; pass -y to overwrite it");
            return false;
        }
        toAsk.push_back(output.path.string());
    }
    return true;
}

} // namespace

bool checkOutputs(const RenderOptions& options, const std::optional<OutputTarget>& target,
                  const std::string& inputFile, const OverwriteRule& rule,
                  std::vector<ReplacedFiles>& replaced, std::string& error) {
    const std::vector<WrittenFiles> outputs = writtenFiles(options, target);
    if (auto clash = findClash(inputFile, outputs)) {
        error = *clash;
        return false;
    }
    if (!options.sheet.empty() && !hasPngName(options.sheet)) {
        error = "--sheet writes a PNG file: give it a name ending in .png, got \"" + options.sheet +
                "\"";
        return false;
    }
    std::vector<std::string> toAsk;
    if (!findExisting(outputs, rule, toAsk, replaced, error)) {
        return false;
    }
    // Asked only once nothing else stands in the way, one file at a time.
    for (const std::string& file : toAsk) {
        // The first no ends the check, and the remaining files are not asked about.
        if (!rule.ask(file)) {
            error = file + " already exists; not overwritten";
            return false;
        }
    }
    return true;
}

std::vector<fs::path> replacedIn(const std::vector<ReplacedFiles>& replaced,
                                 const fs::path& folder) {
    for (const ReplacedFiles& entry : replaced) {
        // Paths compare by their parts, not by what they lead to: "out" and "./out" differ, so
        // folder must be spelled as it was in the output.
        if (entry.folder == folder) {
            return entry.files;
        }
    }
    return {};
}

} // namespace host
