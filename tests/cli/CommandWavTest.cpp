#include "host/HostGraphics.h"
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
        {"wav cut '" + source + "' '" + dir.File("x.wav") + "' 0 99999", 1, "failed (result 0)"},
        {"wav samples '" + source + "' 0 ten 1", 2, "END_MS must be a 32-bit integer"},
        {"wav concat a b", 2, "expected 3 arguments"},
        {"wav frobnicate", 2, "unknown subcommand"},
        {"wav", 2, "usage: quillon wav"},
        {"wav plot '" + source + "' '" + dir.File("p.png") + "' --height 0", 2,
         "--height must be from 1 to 16384"},
        {"wav plot '" + source + "' '" + dir.File("p.png") + "' --depth 3", 2, "unknown option"},
        {"wav plot '" + dir.File("missing.wav") + "' '" + dir.File("p.png") + "'", 1,
         "File Not Found"},
    };
    for (const auto& [arguments, status, message] : failures) {
        const TOutcome outcome = Quillon(arguments, true);
        EXPECT_EQ(outcome.Status, status) << arguments;
        EXPECT_NE(outcome.Output.find(message), std::string::npos) << outcome.Output;
    }
}

TEST(CommandWavTest, PlotDrawsOneRowPerChannelAtTheSampleLevels) {
    testsupport::TTempDir dir;
    std::vector<int16_t> frames;
    for (int i = 0; i < 8000; ++i) {
        frames.insert(frames.end(), {16384, -32768});
    }
    const std::string stereo = dir.File("stereo.wav");
    testsupport::WriteFile(stereo,
                           testsupport::PcmWav(2, 8000, 16, testsupport::Samples16(frames)));
    const std::string png = dir.File("stereo.png");
    ASSERT_EQ(Quillon("wav plot '" + stereo + "' '" + png + "' --width 100 --height 100").Status,
              0);
    const THostRgbImage image = ReadPng(png);
    ASSERT_EQ(image.Width, 100);
    ASSERT_EQ(image.Height, 100);
    constexpr uint32_t wave = 0x1F5FBF;
    for (const int x : {0, 50, 99}) {
        // Left at half scale in the top row (middle 25, 24 pixels to full scale), right at
        // full negative scale in the bottom one.
        EXPECT_EQ(image.Pixel(x, 13), wave) << x;
        EXPECT_EQ(image.Pixel(x, 99), wave) << x;
        EXPECT_NE(image.Pixel(x, 25), wave) << x;
        EXPECT_NE(image.Pixel(x, 75), wave) << x;
        EXPECT_EQ(image.Pixel(x, 50), 0x808080u) << x;
    }

    const std::string mono = dir.File("mono.wav");
    testsupport::WriteFile(mono, testsupport::PcmWav(1, 8000, 8, std::vector<uint8_t>(40, 128)));
    ASSERT_EQ(Quillon("wav plot '" + mono + "' '" + png + "' --width 80 --height 21").Status, 0);
    const THostRgbImage flat = ReadPng(png);
    for (int x = 0; x < 80; ++x) {
        // 40 samples spread over 80 columns, all silent: the axis is covered everywhere.
        EXPECT_EQ(flat.Pixel(x, 10), wave) << x;
        EXPECT_EQ(flat.Pixel(x, 3), 0xFFFFFFu) << x;
    }
}

} // namespace
