// quillon classes, run as users run it.

#include "tests/support/Shell.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using TRun = testsupport::TShellRun;

// The single quotes keep a program path with spaces in one piece. The arguments reach the shell as
// written, so callers quote their own paths. Standard error is folded into Output, which lets the
// tests search messages and listings alike.
TRun RunQuillon(const std::string& arguments) {
    return testsupport::RunShell("'" QUILLON_BINARY_DIR "/bin/quillon' " + arguments + " 2>&1");
}

TEST(ClassesCommandTest, ListsTheRegistrationClassAndItsInterfaces) {
    const TRun run = RunQuillon("classes");
    EXPECT_EQ(run.Status, 0) << run.Output;
    // One search string spans three lines, so the interfaces must follow their class directly and
    // in this order.
    EXPECT_NE(run.Output.find("class {636485D6-F2BA-422E-801C-E59518440770} (registration)\n"
                              "  {00000001-0000-0000-C000-000000000046} IXtraBase v1\n"
                              "  {AC3E7803-0002-8FE5-0000-080007160DC3} IXtraRegister v1\n"),
              std::string::npos)
        << run.Output;
    // By COM convention this answer means that no object of the module is still in use, so a
    // reference kept by the listing would show up here.
    EXPECT_NE(run.Output.find("DllCanUnloadNow: ResultOk\n"), std::string::npos) << run.Output;
    // What the registration wrote: at least the registration class's own, empty entry.
    EXPECT_NE(run.Output.find("  {636485D6-F2BA-422E-801C-E59518440770} IXtraRegister\n"),
              std::string::npos)
        << run.Output;
}

TEST(ClassesCommandTest, ListsEveryRegistryEntryWithItsKeysTypesAndValues) {
    const TRun run = RunQuillon("classes '" QUILLON_BINARY_DIR "/bin/quillon_test_xtra.so'");
    EXPECT_EQ(run.Status, 0) << run.Output;
    // The text is split where the icon's bytes would be printed, which leaves their size and
    // content open. Values are expected in escaped form: a quote prints as \" and a line break as
    // a backslash and an n. An entry without keys, such as the first, prints only its heading.
    const std::string_view expected[] = {
        "registry: 4 entries\n"
        "  {F1F1F1F1-0000-4000-8000-000000000004} IXtraRegister\n"
        "  {F1F1F1F1-0000-4000-8000-000000000001} IXtraAsset\n"
        "    symbolString: text \"Fixture\"\n"
        "    displayNameString: text \"Fixture \\\"Asset\\\"\"\n"
        "    displayCategoryString: text \"Tests\"\n"
        "    actorType: integer 1\n"
        "    assetCaps: bytes, 4 bytes (0x00000032)\n"
        "    colorIcon: bytes, ",
        "    safeForShockwave: boolean true\n"
        "  {F1F1F1F1-0000-4000-8000-000000000002} IXtraPropertyPage\n"
        "    VDLPath: text \"member\\nFixture\"\n"
        "  {F1F1F1F1-0000-4000-8000-000000000003} IXtraScript\n"
        "    msgTable: text \"xtra Fixture\\nnew object me\\nforget object me\\n* ping\\n\"\n"
        "    safeForShockwave: boolean true\n",
    };
    for (const std::string_view part : expected)
        EXPECT_NE(run.Output.find(part), std::string::npos) << part << "\n" << run.Output;
}

TEST(ClassesCommandTest, ListsTheRecordersClassesInOrderAndTheirRegistryKeys) {
    const TRun run = RunQuillon("classes");
    EXPECT_EQ(run.Status, 0) << run.Output;
    // These are offsets into the output, so comparing them compares the order of the classes.
    const size_t asset = run.Output.find("class {D65F7780-F8DD-4148-8EBF-69EE807B0A9B} (asset)\n");
    const size_t sprite =
        run.Output.find("class {4D131342-F317-4CC1-A32D-BB3D181585DE} (sprite)\n");
    const size_t page =
        run.Output.find("class {AA4150D7-65FB-48BA-894B-19DE7E386328} (property page)\n");
    const size_t registration =
        run.Output.find("class {636485D6-F2BA-422E-801C-E59518440770} (registration)\n");
    // A failed find gives npos, the largest size_t. If the sprite were missing, asset < npos would
    // still hold, but npos < page could not. Only the last class has no successor to expose its
    // absence, hence its separate check below.
    ASSERT_NE(asset, std::string::npos) << run.Output;
    EXPECT_LT(asset, sprite);
    EXPECT_LT(sprite, page);
    EXPECT_LT(page, registration);
    EXPECT_NE(registration, std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("  {D65F7780-F8DD-4148-8EBF-69EE807B0A9B} IXtraAsset\n"
                              "    symbolString: text \"QuillonTaper\"\n"
                              "    displayNameString: text \"QuillonTaper\"\n"
                              "    displayCategoryString: text \"Quillon\"\n"
                              "    actorType: integer 1\n"
                              "    assetCaps: bytes, 4 bytes (0x00000032)\n"),
              std::string::npos)
        << run.Output;
    // The second line of this value repeats the symbolString of the asset entry, QuillonTaper.
    EXPECT_NE(run.Output.find("  {AA4150D7-65FB-48BA-894B-19DE7E386328} IXtraPropertyPage\n"
                              "    VDLPath: text \"member\\nQuillonTaper\"\n"),
              std::string::npos)
        << run.Output;
}

TEST(ClassesCommandTest, MissingModuleFailsWithAMessage) {
    const TRun run = RunQuillon("classes /no/such/module.so");
    // Any nonzero status will do. A shell that could not start the program would also give one, so
    // the message below is what shows that the command itself reported the failure.
    EXPECT_NE(run.Status, 0);
    EXPECT_NE(run.Output.find("cannot load the module"), std::string::npos) << run.Output;
}

} // namespace
