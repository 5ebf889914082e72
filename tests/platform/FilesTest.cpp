#include "platform/Files.h"

#include "tests/support/WavBuilder.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ReadFile;
using testsupport::TBytes;
using testsupport::TTempDir;
using testsupport::WriteFile;

TEST(FilesTest, TempPathEndsWithSeparatorAndReportsSizes) {
    char path[260];
    const uint32_t length = GetTempPathA(sizeof path, path);
    ASSERT_GT(length, 1u);
    EXPECT_EQ(std::string(path).size(), length);
    EXPECT_EQ(path[length - 1], '/');
    char tiny[1];
    EXPECT_EQ(GetTempPathA(sizeof tiny, tiny), length + 1);
}

TEST(FilesTest, CopyReplacesUnlessAskedNotTo) {
    TTempDir dir;
    const auto from = dir.Path() / "a.bin";
    const auto to = dir.Path() / "b.bin";
    WriteFile(from, TBytes{1, 2, 3});
    WriteFile(to, TBytes{9});
    EXPECT_FALSE(CopyFileA(from.c_str(), to.c_str(), true));
    EXPECT_EQ(ReadFile(to), TBytes{9});
    EXPECT_TRUE(CopyFileA(from.c_str(), to.c_str(), false));
    EXPECT_EQ(ReadFile(to), (TBytes{1, 2, 3}));
    EXPECT_FALSE(CopyFileA(from.c_str(), from.c_str(), false));
    EXPECT_EQ(ReadFile(from), (TBytes{1, 2, 3}));
    EXPECT_FALSE(CopyFileA((dir.Path() / "missing").c_str(), to.c_str(), false));
    EXPECT_FALSE(CopyFileA(from.c_str(), (dir.Path() / "no" / "such").c_str(), false));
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
    EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_EQ(ReadFile(b), TBytes{7});
    EXPECT_TRUE(DeleteFileA(b.c_str()));
    EXPECT_FALSE(DeleteFileA(b.c_str()));
    EXPECT_FALSE(DeleteFileA(dir.Path().c_str()));
    EXPECT_FALSE(FileExists(nullptr));
}

} // namespace
