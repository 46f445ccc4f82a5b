/*
 * Compares rendered frames with digests kept in a text table, or rewrites that table in recording
 * mode. The constructor reads the table, check digests each frame and looks it up in the section
 * for this renderer's fingerprint, and finish, called after the last check, either writes the new
 * digests or looks for listed frames that were not rendered. The set of rendered frames links
 * check and finish. When a digest differs, mismatchText narrows it down to bands of rows and, if a
 * folder of kept frames is set, to single pixels.
 */
#include "golden_frames.h"

#include "host/image.h"
#include "host/image_io.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <utility>
#include <vector>

namespace testsupport {
namespace {

#if !defined(_WIN32)
// Before any test opens a display (see kCodeGenerationPinName).
[[maybe_unused]] const bool codeGenerationPinned = [] {
    // The last argument 0 leaves a value already set in the environment alone, and setenv still
    // returns 0 then. rendererFingerprint reads the variable back, so a run with another value
    // looks in another section.
    return setenv(kCodeGenerationPinName, kCodeGenerationPinValue, 0) == 0;
}();
#endif

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// The exclusive-or comes before the multiplication; that order makes it FNV-1a and not FNV-1. The
// product wraps modulo 2^64, as unsigned arithmetic does. An empty span returns the starting hash.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t hash = kFnvOffset) {
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * kFnvPrime;
    }
    return hash;
}

// Folds all four 16-bit quarters together instead of keeping only the low one: 0x0001000200040008
// becomes 0x000f.
std::uint16_t fold16(std::uint64_t hash) {
    return static_cast<std::uint16_t>(hash ^ (hash >> 16) ^ (hash >> 32) ^ (hash >> 48));
}

// Rows [first, last) of band b of a frame `height` rows high.
std::pair<int, int> bandRows(int band, int height) {
    // Multiplying before dividing makes each band start where the one before ends, so no row is
    // lost or counted twice. With 16 bands, a height of 100 gives rows 0 to 5, then 6 to 11. A
    // frame with fewer rows than bands gets some empty bands: at height 8, band 0 holds none.
    return {band * height / kDigestBands, (band + 1) * height / kDigestBands};
}

// An unset variable and an empty one read the same.
std::string envText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Pads with zeros to a fixed width, which lets parseLine cut the joined band digests apart again.
// A value with more digits would not be shortened.
std::string hex(std::uint64_t value, int digits) {
    std::ostringstream text;
    text << std::hex << std::setw(digits) << std::setfill('0') << value;
    return text.str();
}

// The inverse of parseLine. Spaces separate the four fields, so a frame's name must not contain
// any.
std::string lineOf(const std::string& name, const FrameDigest& d) {
    std::string bands;
    for (const std::uint16_t band : d.bands) {
        bands += hex(band, 4);
    }
    return name + " " + std::to_string(d.width) + "x" + std::to_string(d.height) + " " +
           hex(d.whole, 16) + " " + bands;
}

bool parseLine(const std::string& line, std::string& name, FrameDigest& d) {
    std::istringstream in(line);
    std::string size;
    std::string whole;
    std::string bands;
    // Checking the length here keeps the substr calls below in range and rejects a line written
    // with a different number of bands.
    if (!(in >> name >> size >> whole >> bands) || bands.size() != 4 * kDigestBands) {
        return false;
    }
    if (std::sscanf(size.c_str(), "%dx%d", &d.width, &d.height) != 2) {
        return false;
    }
    d.whole = std::stoull(whole, nullptr, 16);
    for (int b = 0; b < kDigestBands; ++b) {
        d.bands[static_cast<std::size_t>(b)] = static_cast<std::uint16_t>(
            std::stoul(bands.substr(static_cast<std::size_t>(b) * 4, 4), nullptr, 16));
    }
    return true;
}

using Sections = std::map<std::string, std::map<std::string, FrameDigest>>;

// Returns an empty string on success, otherwise the reason. Sections read before a bad line stay
// in the map, so callers have to look at the result first.
std::string readTable(const std::string& path, Sections& sections) {
    std::ifstream in(path);
    if (!in) {
        return "cannot read " + path;
    }
    std::string line;
    std::string section;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            // Creates the entry even if no frame follows, so a renderer with an empty section
            // still counts as known.
            sections[section];
            continue;
        }
        std::string name;
        FrameDigest digest;
        // A frame line ahead of the first section header has no renderer to belong to and is
        // refused as well.
        if (section.empty() || !parseLine(line, name, digest)) {
            return path + ":" + std::to_string(number) + ": not a frame line";
        }
        // If a name is listed twice in a section, the later line wins.
        sections[section][name] = digest;
    }
    return "";
}

const char* const kTableHeader =
    "# Digests of the frames the golden-frame tests render: name, size, the\n"
    "# 64-bit FNV-1a of the RGBA bytes (rows top-down), and a 16-bit digest of\n"
    "# each of 16 bands of rows. One section per renderer fingerprint. Written\n"
    "# only by a run with QUILLO_GOLDEN_RECORD=1 (docs/testing.md).\n";

std::string writeTable(const std::string& path, const Sections& sections) {
    // Writing beside the table and renaming afterwards means a failed write leaves the old table
    // in place. The whole file is rebuilt from the maps, so sections and names come out sorted,
    // and comments added to it by hand are lost.
    const std::string temporary = path + ".new";
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(temporary, std::ios::trunc);
        out << kTableHeader;
        for (const auto& [fingerprint, frames] : sections) {
            out << "\n[" << fingerprint << "]\n";
            for (const auto& [name, digest] : frames) {
                out << lineOf(name, digest) << "\n";
            }
        }
        if (!out) {
            return "cannot write " + temporary;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return error ? "cannot replace " + path + ": " + error.message() : "";
}

// Frame names may hold slashes, as in group/name. Turning them into underscores keeps the files
// directly in the folder, with no subfolders to create.
std::string keptFramePath(const std::string& folder, std::string name, const char* suffix) {
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return (std::filesystem::path(folder) / (name + suffix)).string();
}

host::Image imageOf(std::span<const std::uint8_t> rgba, int width, int height) {
    host::Image image(width, height);
    image.rgba.assign(rgba.begin(), rgba.end());
    return image;
}

// How a frame differs from the one kept when it last matched.
std::string pixelDifference(const host::Image& kept, std::span<const std::uint8_t> rgba, int width,
                            int height) {
    // The loops below index both images with the same x and y, so sizes must match before they
    // start.
    if (kept.width != width || kept.height != height) {
        return "the kept frame is " + std::to_string(kept.width) + "x" +
               std::to_string(kept.height);
    }
    long pixels = 0;
    long bytes = 0;
    std::string first;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* was = kept.pixel(x, y);
            const std::uint8_t* now = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            int differing = 0;
            for (int c = 0; c < 4; ++c) {
                differing += was[c] != now[c] ? 1 : 0;
            }
            // A pixel counts once however many of its channels differ; bytes counts the channels.
            // A pixel with new red and green adds 1 to pixels and 2 to bytes.
            if (differing == 0) {
                continue;
            }
            ++pixels;
            bytes += differing;
            // An empty text doubles as the sign that no differing pixel has been described yet.
            if (first.empty()) {
                std::ostringstream text;
                text << "the first at x " << x << ", y " << y << " from the top: (" << int{now[0]}
                     << ", " << int{now[1]} << ", " << int{now[2]} << ", " << int{now[3]}
                     << ") now, (" << int{was[0]} << ", " << int{was[1]} << ", " << int{was[2]}
                     << ", " << int{was[3]} << ") kept";
                first = text.str();
            }
        }
    }
    return std::to_string(pixels) + " of " + std::to_string(long{width} * height) +
           " pixels differ (" + std::to_string(bytes) + " bytes), " + first;
}

} // namespace

// Expects height rows of width * 4 bytes with no padding. The band digests start from a fresh
// hash, so a change in one row touches the whole-frame digest and that row's band but leaves the
// other bands as they were.
FrameDigest digestOf(std::span<const std::uint8_t> rgba, int width, int height) {
    FrameDigest d;
    d.width = width;
    d.height = height;
    d.whole = fnv1a(rgba);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int b = 0; b < kDigestBands; ++b) {
        const auto [first, last] = bandRows(b, height);
        d.bands[static_cast<std::size_t>(b)] =
            fold16(fnv1a(rgba.subspan(first * rowBytes, (last - first) * rowBytes)));
    }
    return d;
}

// Builds the key of a table section. Changing the format of this text in any way makes the
// recorded sections unreachable until they are recorded again.
std::string rendererFingerprint(const std::string& glRenderer) {
#if defined(__x86_64__) || defined(_M_X64)
    const char* architecture = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    const char* architecture = "aarch64";
#else
    const char* architecture = "other";
#endif
    const char* pin = std::getenv(kCodeGenerationPinName);
    return glRenderer + " | " + architecture + " | " + kCodeGenerationPinName + "=" +
           (pin != nullptr ? pin : "(unset)");
}

GoldenFrames::GoldenFrames(std::string table, std::string fingerprint, std::string group)
    : table_(std::move(table)), fingerprint_(std::move(fingerprint)), group_(std::move(group)) {
    // A failure is kept, not thrown: knowsRenderer and check report it, while a recording run goes
    // on, since the table may not exist yet.
    loadError_ = readTable(table_, sections_);
}

bool GoldenFrames::recording() {
    // Only the exact value 1 turns recording on; 0, an empty value or any other word leaves it
    // off.
    return envText("QUILLO_GOLDEN_RECORD") == "1";
}

::testing::AssertionResult GoldenFrames::knowsRenderer() const {
    if (recording()) {
        return ::testing::AssertionSuccess();
    }
    if (!loadError_.empty()) {
        return ::testing::AssertionFailure() << loadError_;
    }
    if (sections_.contains(fingerprint_)) {
        return ::testing::AssertionSuccess();
    }
    // Listing the known fingerprints lets a reader see which part differs, such as the renderer's
    // name or the pin.
    std::string known;
    for (const auto& entry : sections_) {
        known += "\n  [" + entry.first + "]";
    }
    return ::testing::AssertionFailure()
           << "no frames are recorded for this renderer:\n  [" << fingerprint_ << "]\nthe table "
           << table_ << " knows:" << known
           << "\nRecord it with QUILLO_GOLDEN_RECORD=1 once you know this renderer's frames are "
              "right (docs/testing.md).";
}

::testing::AssertionResult GoldenFrames::check(const std::string& name,
                                               std::span<const std::uint8_t> rgba, int width,
                                               int height) {
    const std::string full = group_ + name;
    const FrameDigest got = digestOf(rgba, width, height);
    // Noted before any comparison, so finish does not call a frame missing just because it failed
    // here. Two frames under one name would share a table line, so the second is an error in both
    // modes.
    if (!rendered_.emplace(full, got).second) {
        return ::testing::AssertionFailure() << "frame " << full << " rendered twice";
    }
    if (recording()) {
        return ::testing::AssertionSuccess();
    }
    if (!loadError_.empty()) {
        return ::testing::AssertionFailure() << loadError_;
    }
    const auto section = sections_.find(fingerprint_);
    if (section == sections_.end()) {
        return ::testing::AssertionFailure() << "no frames are recorded for this renderer";
    }
    const auto want = section->second.find(full);
    if (want == section->second.end()) {
        return ::testing::AssertionFailure() << "frame " << full
                                             << " is not in the table; record it with "
                                                "QUILLO_GOLDEN_RECORD=1 (docs/testing.md)";
    }
    const std::string folder = envText("QUILLO_GOLDEN_FRAMES");
    // A match refreshes the kept picture, which a later mismatch is compared with pixel by pixel.
    // Once a folder is set, failing to save there fails the check even though the digests agree.
    if (want->second == got) {
        std::string error;
        if (!folder.empty() && !host::savePng(keptFramePath(folder, full, ".png"),
                                              imageOf(rgba, width, height), error)) {
            return ::testing::AssertionFailure() << error;
        }
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << mismatchText(full, want->second, got, rgba);
}

std::string GoldenFrames::mismatchText(const std::string& name, const FrameDigest& want,
                                       const FrameDigest& got,
                                       std::span<const std::uint8_t> rgba) const {
    std::ostringstream text;
    text << "frame " << name << " is not the recorded one: ";
    // Band limits depend on the height, so bands of frames with different sizes would not cover
    // the same rows. The size alone is reported then.
    if (want.width != got.width || want.height != got.height) {
        text << want.width << "x" << want.height << " recorded, " << got.width << "x" << got.height
             << " now";
        return text.str();
    }
    text << got.width << "x" << got.height << ", FNV-1a " << hex(want.whole, 16) << " recorded, "
         << hex(got.whole, 16) << " now";
    std::string changed;
    int count = 0;
    for (int b = 0; b < kDigestBands; ++b) {
        if (want.bands[static_cast<std::size_t>(b)] != got.bands[static_cast<std::size_t>(b)]) {
            // bandRows gives an end one past the last row, while the text names the last row
            // itself: at height 160 with 16 bands, band 2 is printed as 20-29.
            const auto [first, last] = bandRows(b, got.height);
            changed +=
                (count++ == 0 ? "" : ", ") + std::to_string(first) + "-" + std::to_string(last - 1);
        }
    }
    text << "; rows (from the top) that changed: "
         << (count == 0              ? "none found"
             : count == kDigestBands ? "in every band"
                                     : changed);
    const std::string folder = envText("QUILLO_GOLDEN_FRAMES");
    if (folder.empty()) {
        text << ". Set QUILLO_GOLDEN_FRAMES to a folder, run once where the frames match and "
                "again here, to see the pixels.";
        return text.str();
    }
    std::string error;
    // The differing frame gets a suffix of its own, so it does not overwrite the kept one that
    // matched.
    const std::string actual = keptFramePath(folder, name, ".now.png");
    host::savePng(actual, imageOf(rgba, got.width, got.height), error);
    const std::string keptPath = keptFramePath(folder, name, ".png");
    if (const auto kept = host::loadPng(keptPath, error)) {
        text << "; " << pixelDifference(*kept, rgba, got.width, got.height);
    } else {
        text << "; no kept frame to compare with (" << error << ")";
    }
    text << "; this frame: " << actual;
    return text.str();
}

::testing::AssertionResult GoldenFrames::finish() {
    if (recording()) {
        Sections current;
        // Read afresh instead of reusing sections_, so that what another group recorded since the
        // constructor ran is not written over with old data.
        const std::string readError = readTable(table_, current);
        // A table that does not exist is fine and starts empty. One that exists but cannot be read
        // stops the recording, because writing would drop the sections that were not understood.
        if (!readError.empty() && std::filesystem::exists(table_)) {
            return ::testing::AssertionFailure() << readError;
        }
        auto& frames = current[fingerprint_];
        // The erase has to come first, since insert leaves existing names untouched and the old
        // digests would stay. It also drops frames no longer rendered. Other groups and renderers
        // are kept, but the match is by prefix: a group named wide would also remove wider/a.
        std::erase_if(frames, [&](const auto& entry) { return entry.first.starts_with(group_); });
        frames.insert(rendered_.begin(), rendered_.end());
        const std::string writeError = writeTable(table_, current);
        if (!writeError.empty()) {
            return ::testing::AssertionFailure() << writeError;
        }
        std::printf("recorded %zu frames of %s into %s for [%s]\n", rendered_.size(),
                    group_.c_str(), table_.c_str(), fingerprint_.c_str());
        return ::testing::AssertionSuccess();
    }
    const auto section = sections_.find(fingerprint_);
    if (section == sections_.end()) {
        return ::testing::AssertionSuccess(); // each frame has said so
    }
    // Looks only at names of this group, as other tests may share the section. A frame that was
    // dropped or renamed would otherwise go unnoticed, because check sees only what is rendered.
    std::string missing;
    for (const auto& [name, digest] : section->second) {
        if (name.starts_with(group_) && !rendered_.contains(name)) {
            missing += " " + name;
        }
    }
    if (!missing.empty()) {
        return ::testing::AssertionFailure()
               << "the table lists frames this test no longer renders:" << missing
               << "; record the table again if they were dropped on purpose";
    }
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
