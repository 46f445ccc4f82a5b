// Supports: tests/look/golden_frames_test.cpp, tests/analysis/golden_frames_test.cpp,
//   tests/frei0r/golden_frames_test.cpp.
// Frames held to the byte. Each frame a test renders is reduced to a digest
// (a 64-bit FNV-1a of all its bytes, and a 16-bit one of each of 16 bands of
// rows, which say where a frame changed) and compared with a committed table
// of digests, one section per renderer fingerprint.
//
// QUILLO_GOLDEN_RECORD=1 writes this run's digests into the table instead of
// comparing; nothing else ever writes it. QUILLO_GOLDEN_FRAMES=<folder> keeps
// every frame that matched as a PNG there, and a frame that then differs is
// compared with the kept one pixel by pixel (see docs/testing.md).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace testsupport {

inline constexpr int kDigestBands = 16;

struct FrameDigest {
    int width = 0;
    int height = 0;
    std::uint64_t whole = 0;
    std::array<std::uint16_t, kDigestBands> bands{};

    bool operator==(const FrameDigest&) const = default;
};

// rgba: width * height * 4 bytes, rows top-down.
FrameDigest digestOf(std::span<const std::uint8_t> rgba, int width, int height);

// The table's sections are keyed by what decides the bytes besides our code:
// the GL renderer, the CPU architecture, and the code generation pin below.
std::string rendererFingerprint(const std::string& glRenderer);

// Pins llvmpipe's generated code to SSE4.1 without FMA and to 128-bit
// vectors, whatever the CPU offers beyond, so that every x86-64 machine
// renders the same bytes. Mesa reads it once per process, when the first
// display is opened, so this runs before any test (golden_frames.cpp
// registers it); a value already in the environment is kept. Wine's GL runs
// on the Unix side, which never sees a Windows process's own changes to its
// environment: there CTest sets it (tests/CMakeLists.txt).
inline constexpr const char* kCodeGenerationPinName = "GALLIUM_OVERRIDE_CPU_CAPS";
inline constexpr const char* kCodeGenerationPinValue = "sse4.1";

class GoldenFrames {
public:
    // table: the committed file; group: the prefix of the frame names one
    // test renders ("look/parameters/"), which that test owns in the table.
    GoldenFrames(std::string table, std::string fingerprint, std::string group);

    // Whether the table has a section for this renderer (always, when
    // recording); the message names the renderer and the table's sections.
    ::testing::AssertionResult knowsRenderer() const;
    // name: without spaces, under the group's prefix.
    ::testing::AssertionResult check(const std::string& name, std::span<const std::uint8_t> rgba,
                                     int width, int height);
    // Once every frame is checked: records the table when asked to, and
    // otherwise fails for frames the table lists that the test did not render.
    ::testing::AssertionResult finish();

    static bool recording();

private:
    std::string mismatchText(const std::string& name, const FrameDigest& want,
                             const FrameDigest& got, std::span<const std::uint8_t> rgba) const;

    std::string table_;
    std::string fingerprint_;
    std::string group_;
    std::string loadError_;
    // fingerprint -> frame name -> digest, as read.
    std::map<std::string, std::map<std::string, FrameDigest>> sections_;
    std::map<std::string, FrameDigest> rendered_;
};

} // namespace testsupport
