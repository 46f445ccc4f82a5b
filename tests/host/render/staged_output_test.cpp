// Covers: host/render/output/staged_output.cpp.
#include "host/render/output/staged_output.h"

#include "png_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace host {
namespace {

namespace fs = std::filesystem;

class StagedOutputTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testing::makeTempDir("staged"); }
    void TearDown() override { testing::removeTempDir(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Names every file and folder below dir_, hidden ones included, relative and with forward
    // slashes. Comparing whole sets therefore also catches temporaries left behind.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            names.insert(fs::relative(entry.path(), dir_).generic_string());
        }
        return names;
    }

    // A file that cannot be opened reads as "", the same as an empty one, so tests of absence use
    // fs::exists or listing() instead.
    static std::string contents(const std::string& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir_;
};

TEST_F(StagedOutputTest, CommitMovesFilesAndFramesIntoPlace) {
    // A neighbour whose name merely starts with "frames" must come through the commit untouched.
    std::ofstream(path("frames-existing")) << "";
    fs::create_directories(path("frames"));
    std::ofstream(path("frames/frame_00000.png")) << "old";
    // Commit has to merge the staged frames into the existing folder: swapping the folder as a
    // whole would lose this file.
    std::ofstream(path("frames/keep.txt")) << "keep";
    StagedOutput staged;
    std::string error;
    const auto file = staged.stageFile(path("new/deep/out.mp4"), error);
    ASSERT_TRUE(file) << error;
    EXPECT_NE(*file, path("new/deep/out.mp4"));
    // The temporary lies in the destination's own folder, which staging has created, so the final
    // move stays within one directory.
    EXPECT_EQ(fs::path(*file).parent_path(), fs::path(path("new/deep")));
    std::ofstream(*file) << "video";
    const auto frames = staged.stageDirectory(path("frames"), error);
    ASSERT_TRUE(frames) << error;
    std::ofstream(*frames + "/frame_00000.png") << "new";
    // Until commit, nothing may show under the final name, even though the data is already
    // written.
    EXPECT_FALSE(fs::exists(path("new/deep/out.mp4")));
    ASSERT_TRUE(staged.commit(error)) << error;
    EXPECT_EQ(contents(path("new/deep/out.mp4")), "video");
    EXPECT_EQ(contents(path("frames/frame_00000.png")), "new");
    EXPECT_EQ(contents(path("frames/keep.txt")), "keep");
    EXPECT_EQ(listing(), (std::set<std::string>{"frames-existing", "frames", "frames/keep.txt",
                                                "frames/frame_00000.png", "new", "new/deep",
                                                "new/deep/out.mp4"}));
}

// -y into a folder of an earlier run's frames: exactly the files named go,
// and only once the new ones are moved in; until then they stay.
TEST_F(StagedOutputTest, ReplacedFilesGoOnCommitOnly) {
    fs::create_directories(path("frames"));
    for (const char* name : {"frame_00000.png", "frame_00001.png", "frame_00002.png", "keep.txt"}) {
        std::ofstream(path("frames/") + name) << "old " << name;
    }
    // keep.txt is left out of this list on purpose: only files named here may be removed.
    const std::vector<fs::path> replaced = {path("frames/frame_00000.png"),
                                            path("frames/frame_00001.png"),
                                            path("frames/frame_00002.png")};
    std::string error;
    {
        // First a run that is given up: it leaves the scope without commit, so the destructor
        // discards it and the old frames must still be there.
        StagedOutput discarded;
        const auto frames = discarded.stageDirectory(path("frames"), error, replaced);
        ASSERT_TRUE(frames) << error;
        std::ofstream(*frames + "/frame_00000.png") << "new";
    }
    EXPECT_EQ(contents(path("frames/frame_00002.png")), "old frame_00002.png");
    StagedOutput staged;
    const auto frames = staged.stageDirectory(path("frames"), error, replaced);
    ASSERT_TRUE(frames) << error;
    // The new run has one frame where the old had three. Frames 1 and 2 must vanish, while frame 0
    // is both on the list and newly written, so its new content has to survive the removal.
    std::ofstream(*frames + "/frame_00000.png") << "new";
    ASSERT_TRUE(staged.commit(error)) << error;
    EXPECT_EQ(listing(),
              (std::set<std::string>{"frames", "frames/frame_00000.png", "frames/keep.txt"}));
    EXPECT_EQ(contents(path("frames/frame_00000.png")), "new");
    EXPECT_EQ(contents(path("frames/keep.txt")), "old keep.txt");
}

// A failure's message names the user's files, never the hidden temporaries.
TEST_F(StagedOutputTest, MessagesNameTheUsersPaths) {
    StagedOutput staged;
    std::string error;
    const auto file = staged.stageFile(path("out.mp4"), error);
    // Staged with a trailing slash, yet the message below must show a single slash between folder
    // and frame name.
    const auto frames = staged.stageDirectory(path("frames/"), error);
    ASSERT_TRUE(file && frames) << error;
    // Only the staged part of each path is swapped; the file name after it and the text around it
    // stay as they are.
    EXPECT_EQ(staged.userPaths("cannot write " + *file + ": Write Error; " + *frames +
                               "/frame_00003.png: full"),
              "cannot write " + path("out.mp4") + ": Write Error; " + path("frames") +
                  "/frame_00003.png: full");
}

TEST_F(StagedOutputTest, DiscardRemovesTemporariesAndCreatedDirectories) {
    fs::create_directories(path("old"));
    // Taken after "old" is made: that folder was there before and must stay, while "a", "a/b" and
    // "old/c" are created by staging and must go.
    const std::set<std::string> before = listing();
    {
        StagedOutput staged;
        std::string error;
        const auto file = staged.stageFile(path("a/b/out.png"), error);
        ASSERT_TRUE(file) << error;
        const auto frames = staged.stageDirectory(path("old/c/frames"), error);
        ASSERT_TRUE(frames) << error;
        std::ofstream(*frames + "/frame_00000.png") << "x";
        // Shows that staging did leave something on disk, without which the final comparison would
        // prove nothing.
        EXPECT_NE(listing(), before);
    } // discarded by the destructor
    EXPECT_EQ(listing(), before);
}

// Two obstacles: a regular file where a folder is needed, and a folder where the output file
// should go. Both are refused at staging, before any output is written.
TEST_F(StagedOutputTest, RefusesUnwritablePlacesAndLeavesNothing) {
    std::ofstream(path("a-file")) << "in the way";
    fs::create_directories(path("dir.mp4"));
    const std::set<std::string> before = listing();
    StagedOutput staged;
    std::string error;
    EXPECT_FALSE(staged.stageFile(path("a-file/x/out.mp4"), error));
    EXPECT_NE(error.find("a-file"), std::string::npos) << error;
    EXPECT_FALSE(staged.stageDirectory(path("a-file/frames"), error));
    EXPECT_FALSE(staged.stageFile(path("dir.mp4"), error));
    EXPECT_NE(error.find("directory"), std::string::npos) << error;
    // Called by hand because the destructor would run only after the comparison below.
    staged.discard();
    EXPECT_EQ(listing(), before);
}

} // namespace
} // namespace host
