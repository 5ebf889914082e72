// The built module, loaded as the host loads it.

#include "host/Host.h"
#include "tests/support/Shell.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// Examines the built shared library from outside: which symbols it exports, which classes it lists
// when a host loads it, and whether it says it can be unloaded. The library must already be in the
// build directory's bin folder when these tests run.
const std::string ModuleFile = QUILLON_BINARY_DIR "/bin/QuillonTaper.so";
constexpr TGUID RegisterID = MakeGUID("{636485D6-F2BA-422E-801C-E59518440770}");

// The names in the module's dynamic symbol table that it defines.
std::set<std::string> ExportedSymbols() {
    std::set<std::string> names;
    const auto run = testsupport::RunShell("nm -D --defined-only '" + ModuleFile + "'");
    // Each nm line ends in the symbol name, so the text after the last space is kept: "0000 T
    // DllGetInterface" gives "DllGetInterface".
    for (const std::string& line : testsupport::Lines(run.Output))
        names.insert(line.substr(line.rfind(' ') + 1));
    return names;
}

TEST(ModuleTest, ExportsOnlyTheFiveEntryPoints) {
    const std::set<std::string> expected = {"DllCanUnloadNow", "DllGetClassForm", "DllGetClassInfo",
                                            "DllGetClassObject", "DllGetInterface"};
    EXPECT_EQ(ExportedSymbols(), expected);
}

TEST(ModuleTest, ListsTheRegistrationClassAndUnloadsCleanly) {
    THost host;
    const THostModule& module = host.LoadModule(ModuleFile);
    const auto& classes = module.Classes();
    ASSERT_FALSE(classes.empty());
    // The registration class ends the list with one entry for each of its two interfaces, the base
    // interface before the register interface.
    EXPECT_EQ(classes.back().ClassID, RegisterID);
    EXPECT_EQ(classes.back().InterfaceID, IID_IXtraRegister);
    EXPECT_EQ(classes[classes.size() - 2].ClassID, RegisterID);
    EXPECT_EQ(classes[classes.size() - 2].InterfaceID, IID_IXtraBase);
    EXPECT_EQ(module.RegisterResult(), ResultOk);
    EXPECT_NE(host.Registry().Find(RegisterID, IID_IXtraRegister), nullptr);

    IXtraBase* base = nullptr;
    ASSERT_EQ(host.CreateInstance(RegisterID, IID_IXtraBase, reinterpret_cast<void**>(&base)),
              ResultOk);
    // One live instance is enough to keep the module in use; releasing it makes the answer
    // ResultOk again.
    EXPECT_EQ(module.EntryPoints().CanUnloadNow(), ResultInUse);
    base->Release();
    EXPECT_EQ(module.EntryPoints().CanUnloadNow(), ResultOk);
    host.CloseModules();
    EXPECT_TRUE(host.Reports().empty()) << testing::PrintToString(host.Reports());
}

TEST(ModuleTest, MissingFileIsAHostError) {
    THost host;
    EXPECT_THROW(host.LoadModule(QUILLON_BINARY_DIR "/bin/NoSuchModule.so"), EHostError);
    EXPECT_THROW(host.LoadModule(QUILLON_BINARY_DIR "/bin/libquillon_test_module.so"), EHostError);
}

} // namespace
