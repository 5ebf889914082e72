/*
 * Tests file calls with Windows names and the list of scratch files behind TScratchFile. The first
 * group works on paths and reports through boolean results, so each refusal is followed up by
 * looking at what is left on disk. The second builds a folder of held, kept, moved and renamed
 * entries, lets the holders go out of scope, and compares what survives with an exact list.
 */
#include "platform/Files.h"

#include "platform/ScratchFiles.h"
#include "tests/support/WavBuilder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using testsupport::ReadFile;
using testsupport::TBytes;
using testsupport::TTempDir;
using testsupport::WriteFile;

TEST(FilesTest, TempPathEndsWithSeparatorAndReportsSizes) {
    char path[260];
    // On success the length leaves out the terminating zero.
    const uint32_t length = GetTempPathA(sizeof path, path);
    ASSERT_GT(length, 1u);
    EXPECT_EQ(std::string(path).size(), length);
    EXPECT_EQ(path[length - 1], '/');
    char tiny[1];
    // When the buffer is too small the result is the size needed, terminator included, hence one
    // more than before.
    EXPECT_EQ(GetTempPathA(sizeof tiny, tiny), length + 1);
}

TEST(FilesTest, CopyReplacesUnlessAskedNotTo) {
    TTempDir dir;
    const auto from = dir.Path() / "a.bin";
    const auto to = dir.Path() / "b.bin";
    WriteFile(from, TBytes{1, 2, 3});
    WriteFile(to, TBytes{9});
    // The last argument forbids replacing an existing target.
    EXPECT_FALSE(CopyFileA(from.c_str(), to.c_str(), true));
    EXPECT_EQ(ReadFile(to), TBytes{9});
    EXPECT_TRUE(CopyFileA(from.c_str(), to.c_str(), false));
    EXPECT_EQ(ReadFile(to), (TBytes{1, 2, 3}));
    // Copying a file onto itself must fail before the target is emptied, or the source would be
    // lost.
    EXPECT_FALSE(CopyFileA(from.c_str(), from.c_str(), false));
    EXPECT_EQ(ReadFile(from), (TBytes{1, 2, 3}));
    EXPECT_FALSE(CopyFileA((dir.Path() / "missing").c_str(), to.c_str(), false));
    EXPECT_FALSE(CopyFileA(from.c_str(), (dir.Path() / "no" / "such").c_str(), false));
    // A failed copy must leave no partial file behind.
    EXPECT_FALSE(FileExists((dir.Path() / "no" / "such.partial").c_str()));
}

TEST(FilesTest, RenameDeleteAndExists) {
    TTempDir dir;
    const auto a = dir.Path() / "a.wav";
    const auto b = dir.Path() / "b.wav";
    WriteFile(a, TBytes{7});
    EXPECT_TRUE(FileExists(a.c_str()));
    EXPECT_FALSE(FileExists(dir.Path().c_str()));
    EXPECT_TRUE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_FALSE(FileExists(a.c_str()));
    EXPECT_EQ(ReadFile(b), TBytes{7});
    WriteFile(a, TBytes{8});
    // Unlike RenameReplacing, this move refuses a name that is taken.
    EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_EQ(ReadFile(b), TBytes{7});
    EXPECT_TRUE(DeleteFileA(b.c_str()));
    EXPECT_FALSE(DeleteFileA(b.c_str()));
    EXPECT_FALSE(DeleteFileA(dir.Path().c_str()));
    EXPECT_FALSE(FileExists(nullptr));
}

} // namespace

// A scratch file goes with its holder unless kept; a file's name is never taken for a folder to
// empty; a folder the list made goes with what it holds.
TEST(ScratchFilesTest, HoldersRemoveWhatTheListMadeAndNothingElse) {
    TTempDir dir;
    const TBytes bytes{1, 2, 3};
    {
        TScratchFile gone(dir.File("gone"));
        WriteFile(gone.Path(), bytes);
        TScratchFile kept(dir.File("kept"));
        WriteFile(kept.Path(), bytes);
        kept.Keep();
        std::filesystem::create_directory(dir.File("folder"));
        WriteFile(dir.File("folder") + "/inside", bytes);
        // The folder was made outside the list, so this holder's end must not touch it or the file
        // inside.
        TScratchFile named(dir.File("folder"));
        TScratchFile moved(dir.File("moved"));
        WriteFile(moved.Path(), bytes);
        // The duty to remove passes to the new holder.
        TScratchFile holder = std::move(moved);
        // CreateFolder enters the folder in the list, so it goes with its contents when the holder
        // ends.
        const TScratchFile work =
            TScratchFile::Adopt(ScratchFiles::CreateFolder(dir.File("work-XXXXXX")));
        ASSERT_FALSE(work.Path().empty());
        WriteFile(work.Path() + "/part", bytes);
        const int fd = ScratchFiles::CreateFile(dir.File("made"));
        ASSERT_GE(fd, 0);
        // The test owns the raw descriptor and closes it itself.
        close(fd);
        EXPECT_EQ(ScratchFiles::CreateFile(dir.File("made")), -1);
        // No holder covers this file, so it survives under its new name.
        EXPECT_EQ(ScratchFiles::Rename(dir.File("made"), dir.File("result")), 0);
        { const TScratchFile emptied = std::move(holder); }
        // The inner block has ended the last holder in the chain of moves, so the file is gone
        // before the outer block ends.
        EXPECT_FALSE(std::filesystem::exists(dir.File("moved")));
    }
    // The listing starts after the outer block, when the holders have done their removing.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
        left.push_back(std::filesystem::relative(entry.path(), dir.Path()).string());
    }
    // Directory iteration has no fixed order, so the names are sorted before comparing.
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string>{"folder", "folder/inside", "kept", "result"}));
}
