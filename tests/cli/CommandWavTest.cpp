#include "tests/support/WavBuilder.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

struct TOutcome {
    int Status;
    std::string Output;
};

// Runs quillon with the arguments (quoted by the caller), stdout and stderr together.
TOutcome Quillon(const std::string& arguments, bool stderrOnly = false) {
    const std::string command = std::string("'") + QUILLON_BINARY_DIR + "/bin/quillon' " +
                                arguments + (stderrOnly ? " 2>&1 >/dev/null" : " 2>&1");
    TOutcome outcome{-1, ""};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return outcome;
    }
    std::array<char, 4096> buffer;
    for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        outcome.Output.append(buffer.data(), got);
    }
    const int status = pclose(pipe);
    outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(CommandWavTest, HelpNamesEverySubcommandAndItsArguments) {
    const TOutcome help = Quillon("wav --help");
    EXPECT_EQ(help.Status, 0);
    for (const char* line :
         {"info PATH", "cues PATH", "concat FIRST SECOND DEST", "cut SOURCE DEST START_MS END_MS",
          "samples PATH START_MS END_MS COUNT"}) {
        EXPECT_NE(help.Output.find(line), std::string::npos) << line;
    }
    const TOutcome cut = Quillon("wav cut --help");
    EXPECT_EQ(cut.Status, 0);
    EXPECT_NE(cut.Output.find("--load SOURCE [DEST START_MS END_MS]..."), std::string::npos);
    EXPECT_NE(Quillon("--help").Output.find("wav"), std::string::npos);
}

TEST(CommandWavTest, PrintsResultsAndReportsFailuresOnStderr) {
    testsupport::TTempDir dir;
    const std::string source = dir.File("a.wav");
    testsupport::WriteFile(source, testsupport::PcmWav(1, 8000, 8, testsupport::Ramp(16000, 1, 8)));

    const TOutcome info = Quillon("wav info '" + source + "'");
    EXPECT_EQ(info.Status, 0);
    EXPECT_EQ(info.Output, "[#SampleRate:8000,#BitsPerSample:8,#ChannelNumber:1,#Duration:2000]\n");
    EXPECT_EQ(Quillon("wav samples '" + source + "' 0 1000 2").Output, "[0,32]\n");
    EXPECT_EQ(Quillon("wav cut --load '" + source + "' '" + dir.File("p1.wav") + "' 0 500 '" +
                      dir.File("p2.wav") + "' 500 1000")
                  .Output,
              "1\n1\n");
    EXPECT_EQ(Quillon("wav concat '" + dir.File("p1.wav") + "' '" + dir.File("p2.wav") + "' '" +
                      dir.File("j.wav") + "'")
                  .Status,
              0);
    EXPECT_EQ(Quillon("wav info '" + dir.File("j.wav") + "'").Output,
              "[#SampleRate:8000,#BitsPerSample:8,#ChannelNumber:1,#Duration:1000]\n");

    const struct {
        std::string Arguments;
        int Status;
        const char* Message;
    } failures[] = {
        {"wav info '" + dir.File("missing.wav") + "'", 1, "quillon wav info: File Not Found"},
        {"wav samples '" + dir.File("missing.wav") + "' 0 1 1", 1, "File Not Found"},
        {"wav cut '" + source + "' '" + dir.File("x.wav") + "' 0 99999", 1,
         "the range runs past the end of the file"},
        {"wav cut '" + dir.File("missing.wav") + "' '" + dir.File("x.wav") + "' 0 9", 1,
         "File Not Found"},
        {"wav samples '" + source + "' 0 ten 1", 2, "END_MS must be a 32-bit integer"},
        {"wav concat a b", 2, "expected 3 arguments"},
        {"wav frobnicate", 2, "unknown subcommand"},
        {"wav", 2, "usage: quillon wav"},
    };
    for (const auto& [arguments, status, message] : failures) {
        const TOutcome outcome = Quillon(arguments, true);
        EXPECT_EQ(outcome.Status, status) << arguments;
        EXPECT_NE(outcome.Output.find(message), std::string::npos) << outcome.Output;
    }
}

} // namespace
