/*
 * Tests the descriptor-based file layer against real files in a temporary folder. Most tests
 * prepare files with the support helpers or the layer itself, act on them through the layer, and
 * then look at the disk by another route, such as the helpers or the standard filesystem library.
 * Inner blocks end the life of a handle before the result is read back, so the order of the scopes
 * matters. Path splitting is tested on plain strings and touches no file.
 */
#include "platform/FileIo.h"

#include "platform/ScratchFiles.h"
#include "tests/support/WavBuilder.h"

#include <cerrno>
#include <cstdio>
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
        // The block ends this handle's life before the file is read back below.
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
    // Sixteen bytes are asked for at offset 3 of a 7-byte file, so 4 come back: reaching the end
    // shortens the count and is no error.
    EXPECT_EQ(platform::FileReadAt(file.Descriptor, tail.data(), tail.size(), 3), 4);
    tail.resize(4);
    EXPECT_EQ(tail, TBytes(TextModeBytes.begin() + 3, TextModeBytes.end()));
}

TEST(FileIoTest, CreatingNewRefusesATakenNameAndReadWriteEmptiesIt) {
    TTempDir dir;
    const std::string path = (dir.Path() / "taken.bin").string();
    WriteFile(path, TBytes{1, 2, 3});
    EXPECT_EQ(platform::OpenFile(path, TFileAccess::CreateNew), -1);
    // The value of errno has to be read straight after the failed open, before another call can
    // change it.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFile(path), (TBytes{1, 2, 3}));
    { const TFileHandle emptied(platform::OpenFile(path, TFileAccess::ReadWrite)); }
    // Nothing was written through the handle, so opening for ReadWrite is by itself enough to drop
    // the old contents.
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
    // The source name went away with the first rename. This second attempt must fail and leave the
    // target's bytes alone.
    EXPECT_EQ(platform::RenameReplacing(from, to), -1);
    EXPECT_EQ(ReadFile(to), (TBytes{4, 5}));
}

// An interrupt's clean-up removes the scratch files the program is still writing.
TEST(FileIoTest, AnOpenFileCanBeRemoved) {
    TTempDir dir;
    const std::string scratch = (dir.Path() / "out.wav.tmp~").string();
    {
        const TFileHandle file(ScratchFiles::CreateFile(scratch));
        ASSERT_TRUE(file);
        ASSERT_EQ(platform::FileWrite(file.Descriptor, TextModeBytes.data(), TextModeBytes.size()),
                  int64_t(TextModeBytes.size()));
        // The handle is still open here, with data already written through it.
        ScratchFiles::Remove(scratch);
    }
    // The look at the disk waits until the handle is gone, because on Windows a removed file's
    // name can linger until its last handle closes.
    EXPECT_FALSE(std::filesystem::exists(scratch));
    // Both ways of opening must permit removal. ReadWrite also empties the file, which makes no
    // difference to this test.
    for (const TFileAccess access : {TFileAccess::Read, TFileAccess::ReadWrite}) {
        const std::string path = (dir.Path() / "open.wav").string();
        WriteFile(path, TBytes{1, 2});
        {
            const TFileHandle file(platform::OpenFile(path, access));
            ASSERT_TRUE(file);
            EXPECT_EQ(std::remove(path.c_str()), 0);
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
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
        // One byte goes in first, so the copies have to continue at the target's current position
        // and not start over at its beginning.
        ASSERT_EQ(platform::FileWrite(to.Descriptor, &head, 1), 1);
        // Offset 1 for 2 bytes takes 0x1A and '\r'.
        EXPECT_EQ(platform::FileCopyRange(from.Descriptor, 1, to.Descriptor, 2), 2);
        // Only 2 of the 7 source bytes remain from offset 5, so a request for 100 returns 2.
        EXPECT_EQ(platform::FileCopyRange(from.Descriptor, 5, to.Descriptor, 100), 2);
        // A zero or negative count copies nothing and reports 0, not the -1 of a failure.
        for (const int64_t none : {int64_t{0}, int64_t{-1}}) {
            EXPECT_EQ(platform::FileCopyRange(from.Descriptor, 0, to.Descriptor, none), 0);
        }
    }
    // One head byte, two from offset 1 and two from offset 5; the empty requests added none.
    EXPECT_EQ(ReadFile(target), (TBytes{0x55, 0x1A, '\r', 0xFF, '\r'}));
}

TEST(FileIoTest, UniqueFoldersAreDistinctFolders) {
    TTempDir dir;
    // The run of X is replaced character for character, so the resulting path keeps the pattern's
    // length.
    const std::string pattern = (dir.Path() / "work-XXXXXX").string();
    const std::string first = platform::MakeUniqueFolder(pattern);
    const std::string second = platform::MakeUniqueFolder(pattern);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::filesystem::is_directory(first));
    EXPECT_TRUE(std::filesystem::is_directory(second));
    EXPECT_EQ(first.size(), pattern.size());
    // A name without the X run cannot be made unique, and the failure shows as an empty string.
    EXPECT_TRUE(platform::MakeUniqueFolder((dir.Path() / "no-pattern").string()).empty());
    // Some systems, Windows among them, do not open a folder as a file, so the kind is examined
    // only when the open succeeds.
    const TFileHandle folder(platform::OpenFile(first, TFileAccess::Read));
    if (folder) {
        EXPECT_EQ(platform::FileKind(folder.Descriptor), platform::TFileKind::Folder);
    }
}

TEST(FileIoTest, NamesAreTakenApartWithTheirBytesUntouched) {
    struct TCase {
        std::string_view Path, Folder, Name, WithMp3;
    };
    // The lone 0xE9 byte is not valid UTF-8 and must pass through as it is. A dot in a folder name
    // or at the start of a file name begins no extension, and of several dots the last one counts.
    for (const TCase& item : {
             TCase{"/rec/caf\xE9.wav", "/rec/", "caf\xE9.wav", "/rec/caf\xE9.mp3"},
             TCase{"take.wav", "", "take.wav", "take.mp3"},
             TCase{"a.b/take", "a.b/", "take", "a.b/take.mp3"},
             TCase{"/rec/.hidden", "/rec/", ".hidden", "/rec/.hidden.mp3"},
             TCase{"/rec/two.dots.wav", "/rec/", "two.dots.wav", "/rec/two.dots.mp3"},
             TCase{"/rec/", "/rec/", "", "/rec/.mp3"},
         }) {
        EXPECT_EQ(platform::FolderOf(item.Path), item.Folder) << item.Path;
        EXPECT_EQ(platform::FileNameOf(item.Path), item.Name) << item.Path;
        EXPECT_EQ(platform::ReplaceExtension(item.Path, ".mp3"), item.WithMp3) << item.Path;
        // The extension may be given with or without its dot; the result is the same.
        EXPECT_EQ(platform::ReplaceExtension(item.Path, "mp3"), item.WithMp3) << item.Path;
    }
}

TEST(FileIoTest, AFileMadeByItsSystemNameIsFoundThroughTheLibrarysPath) {
    TTempDir dir;
    // A name beyond ASCII in the system's code page (the euro sign where that is Western).
    const std::string path = (dir.Path() / "prix").string() + "\x80.wav";
    { const TFileHandle made(platform::OpenFile(path, TFileAccess::CreateNew)); }
    // SystemPath has to lead the standard library to the same file that OpenFile made from the raw
    // bytes.
    EXPECT_TRUE(std::filesystem::is_regular_file(platform::SystemPath(path)));
    EXPECT_EQ(std::filesystem::file_size(platform::SystemPath(path)), 0u);
}

} // namespace
