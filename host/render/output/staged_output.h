// Output written under temporary names beside where it belongs and moved
// into place only when the whole run succeeded, so a failed or interrupted
// run leaves nothing half-written behind: its temporaries, and the
// directories it had to create, are removed again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

class StagedOutput {
public:
    StagedOutput() = default;
    // Discards whatever was not committed.
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // A temporary path in finalPath's directory (created if missing), already
    // created empty so an unwritable place shows now rather than at the end.
    std::optional<std::string> stageFile(const std::string& finalPath, std::string& error);

    // A temporary directory inside finalDirectory (created if missing); the
    // files put into it land in finalDirectory on commit, replacing any of
    // the same name, once the files in replaced (an earlier run's) are gone.
    std::optional<std::string> stageDirectory(const std::string& finalDirectory, std::string& error,
                                              std::vector<std::filesystem::path> replaced = {});

    // Moves everything staged into place.
    bool commit(std::string& error);
    // Removes the temporaries and the directories created for them.
    void discard();

    // The message with each temporary path named as the user's path.
    std::string userPaths(std::string message) const;

private:
    struct Entry {
        std::filesystem::path staged;
        std::filesystem::path final;
        bool directory = false;
        std::vector<std::filesystem::path> replaced; // removed on commit
    };

    bool createDirectories(const std::filesystem::path& directory, std::string& error);

    std::vector<Entry> entries_;
    std::vector<std::filesystem::path> createdDirectories_; // outermost first
};

} // namespace host
