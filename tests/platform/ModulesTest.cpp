/*
 * Checks the Windows-style module, resource and version calls against a fixture shared object and
 * the system maths library. Tests on LoadedFixture receive a handle from SetUp, which TearDown
 * gives back; the plain ModulesTest cases load and free for themselves. The bitmap test chains
 * find, load, lock and size, and the version test allocates its block from the size one call
 * reports before a second call fills it and VerQueryValueA looks inside it.
 */
#include "platform/Modules.h"

#include "platform/Resources.h"
#include "platform/Version.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const std::string FixturePath = QUILLON_BINARY_DIR "/bin/libquillon_test_module.so";

using TOwnModule = HMODULE (*)();

// The fixture library, loaded for one test.
class LoadedFixture : public testing::Test {
protected:
    void SetUp() override {
        Module = LoadLibraryA(FixturePath.c_str());
        ASSERT_NE(Module, nullptr);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when the assertion in SetUp has failed, so Module can
        // still be null here.
        if (Module != nullptr) {
            EXPECT_TRUE(FreeLibrary(Module));
        }
    }

    HMODULE Module = nullptr;
};

TEST_F(LoadedFixture, HandleIsTheModuleSeenFromInside) {
    const auto own = reinterpret_cast<TOwnModule>(GetProcAddress(Module, "FixtureOwnModule"));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own(), Module);
    // ThisModule() is called from the test program, so it must name another module than the one
    // just loaded.
    EXPECT_NE(ThisModule(), Module);
    EXPECT_EQ(GetProcAddress(Module, "NoSuchEntryPoint"), nullptr);
}

TEST_F(LoadedFixture, FileNameIsTheFullPath) {
    char path[256];
    const uint32_t length = GetModuleFileNameA(Module, path, sizeof path);
    EXPECT_EQ(length, std::strlen(path));
    EXPECT_TRUE(std::filesystem::equivalent(path, FixturePath));
    EXPECT_TRUE(std::filesystem::path(path).is_absolute());

    char cut[8];
    // A name that does not fit is cut: the call returns the buffer size, 8, and the buffer holds 7
    // characters and the terminator.
    EXPECT_EQ(GetModuleFileNameA(Module, cut, sizeof cut), sizeof cut);
    EXPECT_EQ(std::strlen(cut), sizeof cut - 1);

    char program[256];
    // A null handle stands for the running program itself.
    ASSERT_GT(GetModuleFileNameA(nullptr, program, sizeof program), 0u);
    EXPECT_EQ(std::filesystem::path(program).filename(), "test_platform");
}

TEST_F(LoadedFixture, BitmapResourcesAreDibs) {
    struct TCase {
        const char* Name;
        int32_t Width;
        int32_t Height;
    };
    // The cases cover a name, a number written as "#101", a number passed through
    // MAKEINTRESOURCEA, and a name in the other letter case.
    for (const TCase& item : {TCase{"DXLIB_ICON", 32, 32}, TCase{"#101", 80, 60},
                              TCase{MAKEINTRESOURCEA(102), 192, 32}, TCase{"dxlib_icon", 32, 32}}) {
        const HRSRC resource = FindResourceA(Module, item.Name, RT_BITMAP);
        ASSERT_NE(resource, nullptr);
        const auto* bytes =
            static_cast<const uint8_t*>(LockResource(LoadResource(Module, resource)));
        int32_t header[3];
        std::memcpy(header, bytes, sizeof header);
        EXPECT_EQ(header[0], 40);
        EXPECT_EQ(header[1], item.Width);
        EXPECT_EQ(header[2], item.Height);
        // Rows of 24-bit pixels are padded to a multiple of 4 bytes. For 32 x 32 a row takes 96
        // bytes, so the resource is 40 + 96 * 32 = 3112 bytes with its header.
        const uint32_t rowBytes = uint32_t(item.Width * 3 + 3) / 4 * 4;
        EXPECT_EQ(SizeofResource(Module, resource), 40 + rowBytes * uint32_t(item.Height));
    }
    EXPECT_EQ(FindResourceA(Module, "DXLIB_ICON_BW", RT_BITMAP), nullptr);
    EXPECT_EQ(FindResourceA(ThisModule(), "DXLIB_ICON", RT_BITMAP), nullptr);
}

TEST_F(LoadedFixture, FileVersionOfTheFirstLanguage) {
    // Starts at 1 so that the check below can tell that the call wrote a 0.
    uint32_t handle = 1;
    const uint32_t size = GetFileVersionInfoSizeA(FixturePath.c_str(), &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(FixturePath.c_str(), 0, size, block.data()));
    void* value = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    uint16_t translation[2];
    std::memcpy(translation, value, sizeof translation);
    char path[64];
    // The pair names the string table as eight hexadecimal digits: 0x0409 and 0x04E4 would give
    // 040904e4.
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0],
                  translation[1]);
    ASSERT_TRUE(VerQueryValueA(block.data(), path, &value, &length));
    const std::string version(static_cast<const char*>(value));
    EXPECT_EQ(length, version.size() + 1);
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
    EXPECT_FALSE(
        VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\Nothing", &value, &length));
}

TEST(ModulesTest, FailuresAreClean) {
    EXPECT_EQ(LoadLibraryA("/no/such/library.so"), nullptr);
    EXPECT_EQ(LoadLibraryA(""), nullptr);
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(uintptr_t(0x1000))));
    EXPECT_EQ(GetFileVersionInfoSizeA("/no/such/file", nullptr), 0u);
    EXPECT_EQ(GetFileVersionInfoSizeA(FixturePath.c_str(), nullptr), 0u);
}

TEST(ModulesTest, SystemLibrariesByFileName) {
    const HMODULE library = LoadLibraryA("libm.so.6");
    ASSERT_NE(library, nullptr);
    using TCos = double (*)(double);
    const auto cosine = reinterpret_cast<TCos>(GetProcAddress(library, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    // A second load returns the same handle but needs its own release, so two frees succeed and
    // the third is refused.
    EXPECT_EQ(LoadLibraryA("libm.so.6"), library);
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_FALSE(FreeLibrary(library));
}

} // namespace
