/*
 * Checks how a command line is split into words and how a program is started from one. The start
 * is tested with a shell script written to a temporary folder; WinExec returns before the script
 * is done, so the test polls for the file the script writes.
 */
#include "platform/Program.h"

#include "tests/support/WavBuilder.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(SplitCommandLine, FollowsTheSystemsQuotingRules) {
    using TWords = std::vector<std::string>;
    // Backslashes count as escapes just before a quote: in e\\\"f three of them and the quote give
    // one backslash and a literal quote, while a\\b keeps both.
    const std::pair<std::string, TWords> cases[] = {
        {"sndvol.exe -R", {"sndvol.exe", "-R"}},
        {"  a\t b  ", {"a", "b"}},
        {R"("C:\with space\p.exe" "two words" x)", {R"(C:\with space\p.exe)", "two words", "x"}},
        {R"(a\\b "c\"d" e\\\"f g\\"h i")", {R"(a\\b)", R"(c"d)", R"(e\"f)", R"(g\h i)"}},
        {R"("")", {""}},
        {"", {}},
    };
    for (const auto& [line, words] : cases) {
        EXPECT_EQ(platform::SplitCommandLine(line), words) << line;
    }
}

TEST(WinExec, StartsWithoutWaitingAndReportsWhatDidNotStart) {
    // A result below 32 means that nothing was started.
    EXPECT_LT(WinExec("quillon-no-such-program -R", SW_SHOW), 32u);
    EXPECT_LT(WinExec("", SW_SHOW), 32u);
    EXPECT_LT(WinExec(nullptr, SW_SHOW), 32u);

    testsupport::TTempDir temp;
    const std::filesystem::path folder = temp.Path() / "a folder";
    std::filesystem::create_directories(folder);
    const std::filesystem::path script = folder / "write later";
    const std::string body = "#!/bin/sh\nsleep 2\necho \"$1\" > \"$2\"\n";
    testsupport::WriteFile(script, testsupport::TBytes(body.begin(), body.end()));
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The spaces and the semicolon would break the name apart if a shell read the line on the way.
    const std::string marker = (folder / "done; rm -rf x").string();
    const std::string line = "\"" + script.string() + "\" \"hello there\" \"" + marker + "\"";
    ASSERT_GE(WinExec(line.c_str(), SW_SHOW), 32u);
    EXPECT_FALSE(std::filesystem::exists(marker)); // it returned before the program finished
    // Written by the program once it has run; a generous limit for loaded machines.
    const auto finished = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(marker, error);
        // The shell creates the file before echo fills it, so its existence alone is not enough.
        return !error && size > 0;
    };
    for (int i = 0; i < 400 && !finished(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const testsupport::TBytes written = testsupport::ReadFile(marker);
    EXPECT_EQ(std::string(written.begin(), written.end()), "hello there\n");
}

} // namespace
