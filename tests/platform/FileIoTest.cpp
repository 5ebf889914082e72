#include "platform/FileIo.h"

#include "tests/support/WavBuilder.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using platform::TFileAccess;
using platform::TFileHandle;
using testsupport::ReadFile;
using testsupport::TBytes;
using testsupport::TTempDir;
using testsupport::WriteFile;

// Line ends, the old end-of-file mark and a zero byte: what a text-mode runtime would change.
const TBytes TextModeBytes{'\n', 0x1A, '\r', '\n', 0, 0xFF, '\r'};

TEST(FileIoTest, BytesGoInAndOutUnchanged) {
    TTempDir dir;
    const std::string path = (dir.Path() / "bytes.bin").string();
    {
        const TFileHandle file(platform::OpenFile(path, TFileAccess::CreateNew));
        ASSERT_TRUE(file);
        EXPECT_EQ(platform::FileWrite(file.Descriptor, TextModeBytes.data(), TextModeBytes.size()),
                  int64_t(TextModeBytes.size()));
    }
    EXPECT_EQ(ReadFile(path), TextModeBytes);
    const TFileHandle file(platform::OpenFile(path, TFileAccess::Read));
    EXPECT_EQ(platform::FileSize(file.Descriptor), int64_t(TextModeBytes.size()));
    EXPECT_EQ(platform::FileKind(file.Descriptor), platform::TFileKind::Regular);
    TBytes tail(16);
    EXPECT_EQ(platform::FileReadAt(file.Descriptor, tail.data(), tail.size(), 3), 4);
    tail.resize(4);
    EXPECT_EQ(tail, TBytes(TextModeBytes.begin() + 3, TextModeBytes.end()));
}

TEST(FileIoTest, CreatingNewRefusesATakenNameAndReadWriteEmptiesIt) {
    TTempDir dir;
    const std::string path = (dir.Path() / "taken.bin").string();
    WriteFile(path, TBytes{1, 2, 3});
    EXPECT_EQ(platform::OpenFile(path, TFileAccess::CreateNew), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFile(path), (TBytes{1, 2, 3}));
    { const TFileHandle emptied(platform::OpenFile(path, TFileAccess::ReadWrite)); }
    EXPECT_TRUE(ReadFile(path).empty());
    EXPECT_FALSE(
        TFileHandle(platform::OpenFile((dir.Path() / "none").string(), TFileAccess::Read)));
}

TEST(FileIoTest, RenameReplacesAnExistingTarget) {
    TTempDir dir;
    const std::string from = (dir.Path() / "new.wav").string();
    const std::string to = (dir.Path() / "old.wav").string();
    WriteFile(from, TBytes{4, 5});
    WriteFile(to, TBytes{9, 9, 9});
    EXPECT_EQ(platform::RenameReplacing(from, to), 0);
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_EQ(ReadFile(to), (TBytes{4, 5}));
    EXPECT_EQ(platform::RenameReplacing(from, to), -1);
    EXPECT_EQ(ReadFile(to), (TBytes{4, 5}));
}

TEST(FileIoTest, CopyRangeAppendsFromAnOffsetAndStopsAtTheSourceEnd) {
    TTempDir dir;
    const std::string source = (dir.Path() / "source.bin").string();
    const std::string target = (dir.Path() / "target.bin").string();
    WriteFile(source, TextModeBytes);
    {
        const TFileHandle from(platform::OpenFile(source, TFileAccess::Read));
        const TFileHandle to(platform::OpenFile(target, TFileAccess::ReadWrite));
        const uint8_t head = 0x55;
        ASSERT_EQ(platform::FileWrite(to.Descriptor, &head, 1), 1);
        EXPECT_EQ(platform::FileCopyRange(from.Descriptor, 1, to.Descriptor, 2), 2);
        EXPECT_EQ(platform::FileCopyRange(from.Descriptor, 5, to.Descriptor, 100), 2);
        for (const int64_t none : {int64_t{0}, int64_t{-1}}) {
            EXPECT_EQ(platform::FileCopyRange(from.Descriptor, 0, to.Descriptor, none), 0);
        }
    }
    EXPECT_EQ(ReadFile(target), (TBytes{0x55, 0x1A, '\r', 0xFF, '\r'}));
}

TEST(FileIoTest, UniqueFoldersAreDistinctFolders) {
    TTempDir dir;
    const std::string pattern = (dir.Path() / "work-XXXXXX").string();
    const std::string first = platform::MakeUniqueFolder(pattern);
    const std::string second = platform::MakeUniqueFolder(pattern);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::filesystem::is_directory(first));
    EXPECT_TRUE(std::filesystem::is_directory(second));
    EXPECT_EQ(first.size(), pattern.size());
    EXPECT_TRUE(platform::MakeUniqueFolder((dir.Path() / "no-pattern").string()).empty());
    const TFileHandle folder(platform::OpenFile(first, TFileAccess::Read));
    if (folder) {
        EXPECT_EQ(platform::FileKind(folder.Descriptor), platform::TFileKind::Folder);
    }
}

} // namespace
