#include "host/HostGraphics.h"
#include "tests/support/Shell.h"
#include "tests/support/WavBuilder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using TOutcome = testsupport::TShellRun;

// Runs quillon with the arguments (quoted by the caller), stdout and stderr together.
TOutcome Quillon(const std::string& arguments, bool stderrOnly = false) {
    return testsupport::RunShell(std::string("'") + QUILLON_BINARY_DIR + "/bin/quillon' " +
                                 arguments + (stderrOnly ? " 2>&1 >/dev/null" : " 2>&1"));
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
        std::string Message;
    } failures[] = {
        {"wav info '" + dir.File("missing.wav") + "'", 1, "quillon wav info: File Not Found"},
        {"wav samples '" + dir.File("missing.wav") + "' 0 1 1", 1, "File Not Found"},
        {"wav cut '" + source + "' '" + dir.File("x.wav") + "' -1000 10", 1,
         "the range starts before the data"},
        {"wav cut '" + dir.File("missing.wav") + "' '" + dir.File("x.wav") + "' 0 9", 1,
         "File Not Found"},
        {"wav samples '" + source + "' 0 ten 1", 2, "END_MS must be a 32-bit integer"},
        {"wav concat a b", 2, "expected 3 arguments"},
        {"wav frobnicate", 2, "unknown subcommand"},
        {"wav", 2, "usage: quillon wav"},
        {"wav plot '" + source + "' '" + dir.File("p.png") + "' --height 0", 2,
         "--height must be from 1 to 16384"},
        {"wav plot '" + source + "' '" + dir.File("p.png") + "' --depth 3", 2, "unknown option"},
        {"wav plot '" + dir.File("missing.wav") + "' '" + dir.File("p.png") + "'", 1,
         "File Not Found"},
        {"wav plot '" + source + "' '" + dir.File("p.jpg") + "'", 2, "must end in .png"},
        // The samples command refuses what info refuses, in the same words.
        {"wav samples '" + dir.File("text.wav") + "' 0 1 1", 1,
         "quillon wav samples: invalid file format: " + dir.File("text.wav") +
             ": not a RIFF/WAVE file"},
        {"wav info '" + dir.File("text.wav") + "'", 1,
         "quillon wav info: invalid file format: " + dir.File("text.wav") +
             ": not a RIFF/WAVE file"},
    };
    testsupport::WriteFile(dir.File("text.wav"),
                           testsupport::TBytes{'h', 'e', 'l', 'l', 'o', '\n'});
    for (const auto& [arguments, status, message] : failures) {
        const TOutcome outcome = Quillon(arguments, true);
        EXPECT_EQ(outcome.Status, status) << arguments;
        EXPECT_NE(outcome.Output.find(message), std::string::npos) << outcome.Output;
    }
}

TEST(CommandWavTest, InfoTakesSeveralFilesAndCutGoesOnPastAPieceThatFails) {
    testsupport::TTempDir dir;
    const std::string source = dir.File("a.wav");
    testsupport::WriteFile(source, testsupport::PcmWav(1, 8000, 8, testsupport::Ramp(8000, 1, 8)));

    const TOutcome info =
        Quillon("wav info '" + source + "' '" + dir.File("missing.wav") + "' '" + source + "'");
    EXPECT_EQ(info.Status, 1);
    const std::string line = "[#SampleRate:8000,#BitsPerSample:8,#ChannelNumber:1,#Duration:1000]";
    EXPECT_NE(info.Output.find(source + ": " + line + "\n"), std::string::npos) << info.Output;
    EXPECT_NE(info.Output.find("File Not Found: " + dir.File("missing.wav")), std::string::npos)
        << info.Output;
    EXPECT_EQ(testsupport::Lines(info.Output).size(), 3u) << info.Output;

    // The second piece cannot be written; the first and the third are cut all the same.
    const TOutcome cut = testsupport::RunShell(
        std::string("'") + QUILLON_BINARY_DIR + "/bin/quillon' wav cut --load '" + source + "' '" +
        dir.File("p1.wav") + "' 0 250 '" + dir.File("none/p2.wav") + "' 500 1000 '" +
        dir.File("p3.wav") + "' 500 1000 2>'" + dir.File("errors.txt") + "'");
    EXPECT_EQ(cut.Status, 1);
    EXPECT_EQ(cut.Output, "1\n0\n1\n");
    const testsupport::TBytes errors = testsupport::ReadFile(dir.File("errors.txt"));
    const std::string errorText(errors.begin(), errors.end());
    EXPECT_NE(errorText.find("piece 2 (" + dir.File("none/p2.wav") + "): "), std::string::npos)
        << errorText;
    EXPECT_NE(errorText.find("1 of 3 pieces failed"), std::string::npos) << errorText;
    EXPECT_EQ(std::filesystem::file_size(dir.File("p1.wav")), 44u + 2000);
    EXPECT_EQ(std::filesystem::file_size(dir.File("p3.wav")), 44u + 4000);
}

// Extensible files as sox and ffmpeg write them: 8- and 16-bit PCM in one or two channels is
// plain PCM to every tool; other layouts are refused by what they hold.
TEST(CommandWavTest, ExtensibleFilesFromSoxAndFfmpeg) {
    testsupport::TTempDir dir;
    const std::string sine = "-f lavfi -i sine=f=440:r=";
    const struct {
        const char* Name;
        std::string Command;
        std::string Holds;
    } files[] = {
        // ffmpeg writes an extensible block above 48 kHz and for a mono channel other than the
        // centre.
        {"stereo96k.wav", "ffmpeg " + sine + "96000:d=0.5 -ac 2 -c:a pcm_s16le", ""},
        {"monoFL8.wav",
         "ffmpeg " + sine + "8000:d=0.5 -af channelmap=map=FC-FL:channel_layout=FL -c:a pcm_u8",
         ""},
        {"float.wav", "ffmpeg " + sine + "8000:d=0.5 -c:a pcm_f32le", "32-bit samples"},
        {"six.wav", "ffmpeg " + sine + "8000:d=0.5 -ac 6 -c:a pcm_s16le", "6 channels"},
        {"sox24.wav", "sox -n -r 8000 -b 24 -c 2", "24-bit samples"},
        {"sox6.wav", "sox -n -r 8000 -b 16 -c 6", "6 channels"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.Name);
        const std::string path = dir.File(file.Name);
        const std::string make = file.Command.starts_with("sox")
                                     ? file.Command + " '" + path + "' synth 0.5 sine 440"
                                     : file.Command + " -v error -y '" + path + "'";
        ASSERT_EQ(testsupport::RunShell(make + " 2>&1").Status, 0) << make;
        const testsupport::TBytes bytes = testsupport::ReadFile(path);
        ASSERT_GT(bytes.size(), 22u);
        ASSERT_EQ(bytes[20] | bytes[21] << 8, 0xFFFE) << "not extensible";

        const std::string q = "'" + path + "' ";
        const std::string cut = "'" + dir.File("cut.wav") + "'";
        const std::string commands[] = {
            "wav samples " + q + "0 100 4",
            "wav cut " + q + cut + " 0 250",
            "wav convert " + q + "'" + dir.File("conv.wav") + "' 8000 16 1",
            "wav concat " + q + q + "'" + dir.File("joined.wav") + "'",
            "wav plot " + q + "'" + dir.File("plot.png") + "'",
        };
        for (const std::string& command : commands) {
            const TOutcome outcome = Quillon(command, true);
            if (file.Holds.empty()) {
                EXPECT_EQ(outcome.Status, 0) << command << '\n' << outcome.Output;
            } else {
                EXPECT_EQ(outcome.Status, 1) << command;
                EXPECT_NE(outcome.Output.find("the extensible format block holds " + file.Holds),
                          std::string::npos)
                    << command << '\n'
                    << outcome.Output;
            }
        }
        if (file.Holds.empty()) {
            // The pieces are plain PCM, with the samples sox reads from the source.
            const std::string probe = "sox " + q + "-t raw - trim 0 0.25 | od -An -tx1";
            EXPECT_EQ(testsupport::RunShell("sox " + cut + " -t raw - | od -An -tx1").Output,
                      testsupport::RunShell(probe).Output);
            const testsupport::TBytes piece = testsupport::ReadFile(dir.File("cut.wav"));
            EXPECT_EQ(piece[20] | piece[21] << 8, 1);
            EXPECT_EQ(testsupport::RunShell("sox '" + dir.File("conv.wav") +
                                            "' -n stat 2>&1 | "
                                            "grep -c 'Length (seconds): *0.5'")
                          .Output,
                      "1\n");
        }
    }
}

// A header with 65535 channels of 65535 bits: every tool refuses it or reads what it holds, and
// none fails in its arithmetic (the sanitizer build checks the overflow).
TEST(CommandWavTest, TheLargestHeaderFieldsAreRefusedByTheirFormat) {
    testsupport::TTempDir dir;
    const std::string huge = dir.File("huge.wav");
    testsupport::WriteFile(huge, testsupport::TWavBuilder()
                                     .FormatRaw(1, 65535, 44100, 0xFFFFFFFF, 65535, 65535)
                                     .Data(testsupport::TBytes{1, 2, 3, 4})
                                     .Build());
    const std::string q = "'" + huge + "' ";
    const std::string out = "'" + dir.File("out") + "'";
    const std::pair<std::string, int> commands[] = {
        {"wav info " + q, 0},
        {"wav samples " + q + "0 10 2", 0},
        {"wav cut " + q + out + " 0 10", 1},
        {"wav convert " + q + out + " 8000 8 1", 1},
        {"wav concat " + q + q + out, 1},
        {"wav plot " + q + "'" + dir.File("out.png") + "'", 1},
        {"mp3 " + q + out, 1},
    };
    for (const auto& [command, status] : commands) {
        const TOutcome outcome = Quillon(command, true);
        EXPECT_EQ(outcome.Status, status) << command << '\n' << outcome.Output;
        if (status == 1) {
            EXPECT_NE(outcome.Output.find("the sample width is not a whole number of bytes"),
                      std::string::npos)
                << command << '\n'
                << outcome.Output;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
}

constexpr uint32_t PeakColour = 0x2F5FB8;
constexpr uint32_t RmsColour = 0x8CAEEA;
constexpr uint32_t InkColour = 0x2A2D33;

bool IsWave(uint32_t pixel) {
    return pixel == PeakColour || pixel == RmsColour;
}

// Pixels of a colour inside a box (right and bottom exclusive).
int Count(const THostRgbImage& image, int left, int top, int right, int bottom, uint32_t rgb) {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            count += image.Pixel(x, y) == rgb ? 1 : 0;
        }
    }
    return count;
}

// A picture too small for the scales holds the lanes alone, at the sample levels.
TEST(CommandWavTest, SmallPlotsDrawOneLanePerChannelAtTheSampleLevels) {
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
    for (const int x : {0, 50, 99}) {
        // Lanes 0..48 and 50..99 with a divider between: left at half scale (middle 24, 24
        // pixels to full scale), right at full negative scale on the bottom row.
        EXPECT_TRUE(IsWave(image.Pixel(x, 12))) << x;
        EXPECT_TRUE(IsWave(image.Pixel(x, 99))) << x;
        EXPECT_FALSE(IsWave(image.Pixel(x, 24))) << x;
        EXPECT_FALSE(IsWave(image.Pixel(x, 75))) << x;
        EXPECT_EQ(image.Pixel(x, 49), 0xA0A4AAu) << x;
    }

    const std::string mono = dir.File("mono.wav");
    testsupport::WriteFile(mono, testsupport::PcmWav(1, 8000, 8, std::vector<uint8_t>(40, 128)));
    ASSERT_EQ(Quillon("wav plot '" + mono + "' '" + png + "' --width 80 --height 21").Status, 0);
    const THostRgbImage flat = ReadPng(png);
    for (int x = 0; x < 80; ++x) {
        // 40 samples spread over 80 columns, all silent: the centre is covered everywhere.
        EXPECT_TRUE(IsWave(flat.Pixel(x, 10))) << x;
        EXPECT_EQ(flat.Pixel(x, 3), 0xFFFFFFu) << x;
    }
}

TEST(CommandWavTest, PlotShowsATonesSwingInEveryColumn) {
    // 100 Hz at 44100 Hz: a column of a 100-pixel plot of one second is about one period, so one
    // point per column would hit nearly the same phase each time. 50 frames more make the data
    // an odd number of 16-bit words per column, where a step that is not a whole frame would
    // read two samples' bytes as one.
    testsupport::TTempDir dir;
    std::vector<int16_t> samples;
    for (int i = 0; i < 44150; ++i) {
        samples.push_back(static_cast<int16_t>(std::lround(16384 * std::sin(i * 2 * M_PI / 441))));
    }
    const std::string tone = dir.File("tone.wav");
    testsupport::WriteFile(tone,
                           testsupport::PcmWav(1, 44100, 16, testsupport::Samples16(samples)));
    const std::string png = dir.File("tone.png");
    ASSERT_EQ(Quillon("wav plot '" + tone + "' '" + png + "' --width 100 --height 100").Status, 0);
    const THostRgbImage image = ReadPng(png);
    for (int x = 0; x < 100; ++x) {
        // Half scale each way: 25 pixels above and below the middle.
        EXPECT_TRUE(IsWave(image.Pixel(x, 30))) << x;
        EXPECT_TRUE(IsWave(image.Pixel(x, 70))) << x;
        EXPECT_FALSE(IsWave(image.Pixel(x, 20))) << x;
    }
}

// At the default size: a caption, channel labels and scales in text around the lanes, the RMS
// band inside the peak band, and an empty file that says so.
TEST(CommandWavTest, PlotsHaveScalesACaptionAndAnRmsBand) {
    testsupport::TTempDir dir;
    std::vector<int16_t> samples;
    for (int i = 0; i < 22050 * 2; ++i) {
        const auto value = static_cast<int16_t>(std::lround(32000 * std::sin(i * 2 * M_PI / 50)));
        samples.insert(samples.end(), {value, static_cast<int16_t>(value / 2)});
    }
    const std::string tone = dir.File("tone.wav");
    testsupport::WriteFile(tone,
                           testsupport::PcmWav(2, 22050, 16, testsupport::Samples16(samples)));
    const std::string png = dir.File("tone.png");
    ASSERT_EQ(Quillon("wav plot '" + tone + "' '" + png + "'").Status, 0);
    const THostRgbImage image = ReadPng(png);
    ASSERT_EQ(image.Width, 800);
    ASSERT_EQ(image.Height, 200);
    // Caption above the lanes, time labels below them, L and R and the dBFS marks left of them.
    EXPECT_GT(Count(image, 0, 0, 400, 18, InkColour), 50);
    EXPECT_GT(Count(image, 46, 182, 790, 200, InkColour), 50);
    EXPECT_GT(Count(image, 0, 40, 20, 70, InkColour), 5);
    EXPECT_GT(Count(image, 0, 120, 20, 150, InkColour), 5);
    EXPECT_GT(Count(image, 20, 19, 46, 180, 0x80858C), 50);

    for (const int x : {100, 400, 700}) {
        // Down the column of each lane: peak, then RMS around the centre, then peak again; the
        // RMS band spans about 0.707 of the peak band.
        for (const auto& [top, bottom] : {std::pair{19, 97}, std::pair{101, 180}}) {
            std::vector<int> peak;
            std::vector<int> rms;
            for (int y = top; y < bottom; ++y) {
                if (image.Pixel(x, y) == PeakColour) {
                    peak.push_back(y);
                } else if (image.Pixel(x, y) == RmsColour) {
                    rms.push_back(y);
                }
            }
            ASSERT_FALSE(peak.empty()) << x;
            ASSERT_FALSE(rms.empty()) << x;
            EXPECT_LT(peak.front(), rms.front()) << x;
            EXPECT_GT(peak.back(), rms.back()) << x;
            const double ratio =
                double(rms.back() - rms.front()) / double(peak.back() - peak.front());
            EXPECT_NEAR(ratio, 0.707, 0.08) << x;
        }
    }

    const std::string empty = dir.File("empty.wav");
    testsupport::WriteFile(empty, testsupport::PcmWav(1, 8000, 8, {}));
    ASSERT_EQ(Quillon("wav plot '" + empty + "' '" + png + "'").Status, 0);
    const THostRgbImage nothing = ReadPng(png);
    EXPECT_EQ(
        Count(nothing, 0, 0, 800, 200, PeakColour) + Count(nothing, 0, 0, 800, 200, RmsColour), 0);
    // "no samples" in the middle of the lane.
    EXPECT_GT(Count(nothing, 350, 85, 450, 115, InkColour), 30);
}

// Starts quillon with the arguments, its output thrown away; the process id.
pid_t Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {std::string(QUILLON_BINARY_DIR) + "/bin/quillon"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

// A long 16-bit stereo source that takes no room on disk: a header in front of a sparse data
// chunk.
void WriteLongSource(const std::string& path, uint32_t dataSize) {
    testsupport::TBytes header = testsupport::PcmWav(2, 44100, 16, {});
    for (int i = 0; i < 4; ++i) {
        header[40 + i] = static_cast<uint8_t>(dataSize >> (8 * i));
        header[4 + i] = static_cast<uint8_t>((36 + dataSize) >> (8 * i));
    }
    testsupport::WriteFile(path, header);
    std::filesystem::resize_file(path, 44 + uint64_t{dataSize});
}

// A list longer than a string is refused before it is made, as the script call refuses it.
TEST(CommandWavTest, SamplesRefusesAListLongerThanAString) {
    testsupport::TTempDir dir;
    WriteLongSource(dir.File("long.wav"), 1u << 30);
    const TOutcome refused =
        Quillon("wav samples '" + dir.File("long.wav") + "' 0 600000 2000000000", true);
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Output.find("quillon wav samples: cannot list the samples of"),
              std::string::npos)
        << refused.Output;
    EXPECT_NE(refused.Output.find("ask for fewer points"), std::string::npos) << refused.Output;
}

// Interrupted in the middle of its work, the command line removes the scratch files and
// folders it made, and only those.
TEST(CommandWavTest, AnInterruptedRunLeavesNothingBehind) {
    testsupport::TTempDir dir;
    const std::filesystem::path temp = dir.Path() / "temp";
    std::filesystem::create_directory(temp);
    setenv("TMPDIR", temp.c_str(), 1);
    WriteLongSource(dir.File("in.wav"), 1u << 30);
    testsupport::WriteFile(dir.File("in.wav.tm2"), testsupport::TBytes{'m', 'i', 'n', 'e'});

    const struct {
        std::vector<std::string> Arguments;
        std::filesystem::path Watched;
        int Signal;
    } runs[] = {
        {{"wav", "convert", dir.File("in.wav"), dir.File("out.wav"), "22050", "8", "1"},
         dir.Path(),
         SIGINT},
        {{"mp3", dir.File("in.wav"), dir.File("out.mp3")}, temp, SIGTERM},
    };
    for (const auto& run : runs) {
        const size_t before = Names(run.Watched).size();
        const pid_t pid = Start(run.Arguments);
        ASSERT_GT(pid, 0);
        // Interrupted once its first scratch file exists.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Names(run.Watched).size() == before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(pid, run.Signal);
        const int status = Wait(pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == run.Signal) << run.Arguments[0];
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"in.wav", "in.wav.tm2", "temp"}));
        EXPECT_EQ(Names(temp), std::vector<std::string>{}) << run.Arguments[0];
    }
    unsetenv("TMPDIR");
}

// A second request to end a movie, while its script converts a file, removes the conversion's
// intermediate file as quillon wav convert would: the module's scratch files are on the
// program's one list.
TEST(CommandWavTest, ASecondInterruptDuringAMoviesConversionLeavesNothingBehind) {
    testsupport::TTempDir dir;
    const std::filesystem::path temp = dir.Path() / "temp";
    std::filesystem::create_directory(temp);
    setenv("TMPDIR", temp.c_str(), 1);
    WriteLongSource(dir.File("in.wav"), 1u << 30);
    const std::string script = "on startMovie\n  rec = new(#QuillonTaper)\n"
                               "  put rec.ConvertFileFormat(\"" +
                               dir.File("in.wav") + "\", \"" + dir.File("out.wav") +
                               "\", 22050, 8, 1)\nend\n";
    testsupport::WriteFile(dir.File("convert.ls"),
                           testsupport::TBytes(script.begin(), script.end()));
    const pid_t pid = Start({"run", dir.File("convert.ls")});
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(dir.File("in.wav.tmp")) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The first ends the movie once the call returns; the second ends the program at once.
    kill(pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGTERM);
    const int status = Wait(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"convert.ls", "in.wav", "temp"}));
    EXPECT_EQ(Names(temp), std::vector<std::string>{});
    unsetenv("TMPDIR");
}

// A signal the program was started to ignore (a background job's interrupt, a hang-up under
// nohup) stays ignored: the run goes on.
TEST(CommandWavTest, SignalsStartedIgnoredStayIgnored) {
    testsupport::TTempDir dir;
    WriteLongSource(dir.File("in.wav"), 1u << 30);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    const pid_t pid =
        Start({"wav", "convert", dir.File("in.wav"), dir.File("out.wav"), "22050", "8", "1"});
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Names(dir.Path()).size() == 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGINT);
    kill(pid, SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended by an ignored signal";
    kill(pid, SIGTERM);
    status = Wait(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"in.wav"}));
}

// Two conversions of one source at once each get their own intermediate files.
TEST(CommandWavTest, ConcurrentConversionsOfOneSourceBothSucceed) {
    testsupport::TTempDir dir;
    const testsupport::TBytes data = testsupport::Ramp(44100 * 5, 2, 16);
    testsupport::WriteFile(dir.File("in.wav"), testsupport::PcmWav(2, 44100, 16, data));
    const pid_t first =
        Start({"wav", "convert", dir.File("in.wav"), dir.File("a.wav"), "44100", "8", "2"});
    const pid_t second =
        Start({"wav", "convert", dir.File("in.wav"), dir.File("b.wav"), "44100", "8", "2"});
    for (const pid_t pid : {first, second}) {
        const int status = Wait(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    testsupport::TBytes expected;
    for (size_t at = 1; at < data.size(); at += 2) {
        expected.push_back(static_cast<uint8_t>(data[at] ^ 0x80));
    }
    EXPECT_EQ(testsupport::ReadFile(dir.File("a.wav")), testsupport::PcmWav(2, 44100, 8, expected));
    EXPECT_EQ(testsupport::ReadFile(dir.File("b.wav")), testsupport::ReadFile(dir.File("a.wav")));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"a.wav", "b.wav", "in.wav"}));
}

// Where the source's folder cannot be written, the intermediate files go to the temporary
// folder. Run as an unprivileged user, for whom the folder's mode counts.
TEST(CommandWavTest, AReadOnlySourceFolderDoesNotStopAConversion) {
    namespace fs = std::filesystem;
    testsupport::TTempDir dir;
    const fs::path sealed = dir.Path() / "sealed";
    fs::create_directory(sealed);
    testsupport::WriteFile(sealed / "in.wav",
                           testsupport::PcmWav(1, 8000, 16, testsupport::Ramp(800, 1, 16)));
    fs::permissions(dir.Path(), fs::perms::all);
    fs::permissions(sealed, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(sealed / "in.wav", fs::perms::all);
    std::string program = std::string(QUILLON_BINARY_DIR) + "/bin/quillon";
    std::string source = (sealed / "in.wav").string();
    std::string target = dir.File("out.wav");
    std::vector<char*> argv = {program.data(),
                               const_cast<char*>("wav"),
                               const_cast<char*>("convert"),
                               source.data(),
                               target.data(),
                               const_cast<char*>("8000"),
                               const_cast<char*>("8"),
                               const_cast<char*>("1"),
                               nullptr};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(3);
        }
        if (access(sealed.c_str(), W_OK) == 0) {
            _exit(4);
        }
        execv(program.c_str(), argv.data());
        _exit(5);
    }
    const int status = Wait(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testsupport::ReadFile(target).size(), 44u + 800);
    EXPECT_EQ(Names(sealed), (std::vector<std::string>{"in.wav"}));
}

} // namespace
