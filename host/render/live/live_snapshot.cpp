/*
 * Saves an image under the first unused number in a directory. The picture is encoded into a
 * staging file and then renamed, so the final name does not appear with half-written content;
 * failures remove the staging file.
 */
#include "host/render/live/live_snapshot.h"

#include "host/image_io.h"
#include "host/image_ops.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace host {
namespace {

constexpr int kMostSnapshots = 999;

} // namespace

std::optional<std::string> saveSnapshot(const Image& premultiplied, const std::string& directory,
                                        std::string& error) {
    namespace fs = std::filesystem;
    for (int number = 1; number <= kMostSnapshots; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "quillo-snapshot-%03d.png", number);
        const fs::path path = fs::path(directory) / name;
        // The error_code overload does not throw; if the check itself fails it returns false, and
        // the name is tried as if free.
        std::error_code ignored;
        if (fs::exists(path, ignored)) {
            continue;
        }
        // For number 1 this is ".quillo-snapshot-001.png.part". It stays in the target directory
        // so the rename need not cross file systems.
        const fs::path staged = fs::path(directory) / (std::string(".") + name + ".part");
        if (!savePng(staged.string(), unpremultiplyAlpha(premultiplied), error)) {
            fs::remove(staged, ignored);
            return std::nullopt;
        }
        std::error_code moved;
        fs::rename(staged, path, moved);
        if (moved) {
            fs::remove(staged, ignored);
            error =
                "cannot move the snapshot into place as " + path.string() + ": " + moved.message();
            return std::nullopt;
        }
        return path.string();
    }
    error = "no free snapshot name left in " + directory;
    return std::nullopt;
}

} // namespace host
