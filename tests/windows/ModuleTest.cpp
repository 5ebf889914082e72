// The module as the host meets it on Windows: loaded with LoadLibraryA, its entry points found by
// their plain names and called with the standard calling convention, its resources read with the
// system's own resource and version functions.

#include "xtra/HostInterface.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// The class IDs as the host knows them from the module's class list.
constexpr TGUID QuillonTaperClassID = MakeGUID("{D65F7780-F8DD-4148-8EBF-69EE807B0A9B}");
constexpr TGUID QuillonTaperSpriteClassID = MakeGUID("{4D131342-F317-4CC1-A32D-BB3D181585DE}");
constexpr TGUID TaperPropertiesClassID = MakeGUID("{AA4150D7-65FB-48BA-894B-19DE7E386328}");
constexpr TGUID RegisterClassID = MakeGUID("{636485D6-F2BA-422E-801C-E59518440770}");

// The module file beside this program, as the host's module folder holds it.
std::string ModuleFile() {
    // A null module handle asks for the path of the running program.
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path);
    // The + 1 keeps the backslash: "C:\t\tests.exe" becomes "C:\t\QuillonTaper.x32". Without any
    // backslash, npos + 1 wraps to 0 and the bare file name is left.
    return text.substr(0, text.find_last_of('\\') + 1) + "QuillonTaper.x32";
}

// A host allocator that counts its live blocks.
class TCountingAllocator : public IHostAllocator {
public:
    // Goes up in Alloc and down in Free, so it must be read before the test gives a block back.
    int Live = 0;
    TResult XTRA_CALL QueryInterface(const TGUID*, void** object) override {
        *object = nullptr;
        return ResultNoInterface;
    }
    // The counts are fixed because the allocator lives on the test's stack; references do not
    // decide its lifetime.
    uint32_t XTRA_CALL AddRef() override { return 1; }
    uint32_t XTRA_CALL Release() override { return 1; }
    void* XTRA_CALL Alloc(uint32_t size) override {
        ++Live;
        return HeapAlloc(GetProcessHeap(), 0, size);
    }
    void XTRA_CALL Free(void* block) override {
        --Live;
        HeapFree(GetProcessHeap(), 0, block);
    }
};

// Loads the module before each test and frees it afterwards. A failed load is fatal in SetUp, so
// the test body is skipped, but TearDown still runs and therefore checks for null. Pointers
// obtained through Entry must not be used after TearDown.
class ModuleTest : public testing::Test {
protected:
    void SetUp() override {
        Module = LoadLibraryA(ModuleFile().c_str());
        ASSERT_NE(Module, nullptr) << ModuleFile() << ": error " << GetLastError();
    }
    void TearDown() override {
        if (Module != nullptr) {
            FreeLibrary(Module);
        }
    }
    // T must match the signature and calling convention of the export, as the compiler cannot
    // check the cast. A missing name gives a null pointer.
    template <typename T>
    T Entry(const char* name) {
        return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(Module, name)));
    }
    HMODULE Module = nullptr;
};

TEST_F(ModuleTest, ExportsTheFiveEntryPointsByTheirPlainNames) {
    for (const char* name : {"DllGetClassInfo", "DllGetClassForm", "DllGetInterface",
                             "DllGetClassObject", "DllCanUnloadNow"}) {
        EXPECT_NE(GetProcAddress(Module, name), nullptr) << name;
    }
    // This is the decorated form of a 32-bit standard call name, where 8 is the size of the
    // arguments in bytes.
    EXPECT_EQ(GetProcAddress(Module, "_DllGetClassInfo@8"), nullptr);
}

TEST_F(ModuleTest, ListsItsFourClassesWithTheirInterfacesInTheHostsBlock) {
    TCountingAllocator allocator;
    TClassInfoEntry* list = nullptr;
    ASSERT_EQ(Entry<TDllGetClassInfo>("DllGetClassInfo")(&allocator, &list), ResultOk);
    ASSERT_NE(list, nullptr);
    // One entry stands for each pair of class and interface, so a class appears twice. The order
    // matters, and a pair of null GUIDs ends the list.
    const std::vector<std::pair<TGUID, TGUID>> expected = {
        {QuillonTaperClassID, IID_IXtraBase},
        {QuillonTaperClassID, IID_IXtraAsset},
        {QuillonTaperSpriteClassID, IID_IXtraBase},
        {QuillonTaperSpriteClassID, IID_IXtraSpriteActor},
        {TaperPropertiesClassID, IID_IXtraBase},
        {TaperPropertiesClassID, IID_IXtraPropertyPage},
        {RegisterClassID, IID_IXtraBase},
        {RegisterClassID, IID_IXtraRegister},
        {NullGUID, NullGUID}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(GUIDToString(list[i].ClassID), GUIDToString(expected[i].first)) << "entry " << i;
        EXPECT_EQ(GUIDToString(list[i].InterfaceID), GUIDToString(expected[i].second))
            << "entry " << i;
        // The versions of the closing null entry are not compared.
        if (i + 1 < expected.size()) {
            EXPECT_EQ(list[i].ClassVersion, 1u);
            EXPECT_EQ(list[i].InterfaceVersion, 1u);
        }
    }
    // The host owns the list and frees it with its own allocator.
    EXPECT_EQ(allocator.Live, 1);
    allocator.Free(list);
}

TEST_F(ModuleTest, GivesTheInstanceFormOfRegisteredClassesOnly) {
    const auto classForm = Entry<TDllGetClassForm>("DllGetClassForm");
    for (const TGUID& id : {QuillonTaperClassID, QuillonTaperSpriteClassID, TaperPropertiesClassID,
                            RegisterClassID}) {
        uint32_t size = 0;
        TCreateInstanceProc create = nullptr;
        TDestroyInstanceProc destroy = nullptr;
        EXPECT_EQ(classForm(&id, &size, &create, &destroy), ResultOk) << GUIDToString(id);
        // All four classes must report the same instance size.
        EXPECT_EQ(size, 28u);
        EXPECT_NE(create, nullptr);
        EXPECT_NE(destroy, nullptr);
    }
    TGUID other = QuillonTaperClassID;
    // Flipping the lowest bit of the last byte, 9B to 9A, gives an ID that differs from a
    // registered one as little as possible.
    other.Data4[7] ^= 1;
    uint32_t size = 0;
    TCreateInstanceProc create = nullptr;
    TDestroyInstanceProc destroy = nullptr;
    EXPECT_EQ(classForm(&other, &size, &create, &destroy), ResultNoClass);
    // A refusal must leave the size at zero and the creation pointer null.
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(create, nullptr);
    EXPECT_EQ(Entry<TDllGetClassObject>("DllGetClassObject")(nullptr, nullptr, nullptr),
              ResultNoClass);
    // The test has fetched creation procedures but called none, so no instance keeps the module
    // loaded.
    EXPECT_EQ(Entry<TDllCanUnloadNow>("DllCanUnloadNow")(), ResultOk);
}

TEST_F(ModuleTest, CarriesItsVersionIconAndBitmapsAsRealResources) {
    const std::string file = ModuleFile();
    DWORD handle = 0;
    // The version text is reached in steps: the size of the block, the block itself, the
    // translation in it, and then the string filed under that translation.
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, block.data()));
    struct TTranslation {
        WORD Language;
        WORD CodePage;
    }* translation = nullptr;
    UINT length = 0;
    // The pointer returned leads into block, which has to outlive its use; the same holds for
    // version below.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, sizeof(TTranslation));
    char key[64];
    // Language 0x0409 with code page 0x04B0 gives "\StringFileInfo\040904b0\FileVersion".
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FileVersion", translation->Language,
                  translation->CodePage);
    char* version = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), key, reinterpret_cast<void**>(&version), &length));
    EXPECT_STREQ(version, QUILLON_FILE_VERSION);

    // The thumbnail and the control strip, each under its own number.
    struct TBitmap {
        int Id, Width, Height;
    };
    for (const TBitmap expected : {TBitmap{101, 80, 60}, TBitmap{102, 192, 32}}) {
        HBITMAP bitmap = LoadBitmapA(Module, MAKEINTRESOURCEA(expected.Id));
        ASSERT_NE(bitmap, nullptr) << "bitmap " << expected.Id;
        BITMAP info{};
        // GetObjectA returns the number of bytes it stored, so a full BITMAP means that the fields
        // below are filled in.
        EXPECT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
        EXPECT_EQ(info.bmWidth, expected.Width) << "bitmap " << expected.Id;
        EXPECT_EQ(info.bmHeight, expected.Height) << "bitmap " << expected.Id;
        // LoadBitmapA hands over a bitmap that the caller must delete.
        DeleteObject(bitmap);
    }
    // The name is a text and the type a number: 2 is RT_BITMAP.
    EXPECT_NE(FindResourceA(Module, "DXLIB_ICON", MAKEINTRESOURCEA(2)), nullptr)
        << "the registration icon, a bitmap resource";
}

} // namespace
