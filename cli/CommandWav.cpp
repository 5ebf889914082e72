/*
 * Offers seven WAV utilities under the single command wav, driven by one table. RunWav finds the
 * first argument in Subcommands, answers a help request from that row, and otherwise passes the
 * remaining arguments to the row's function. These functions check their arguments, call the
 * recorder's utilities and print results to stdout. Most failures leave them as exceptions, which
 * RunWav prints under the subcommand's name: EUsage gives exit code 2 with the usage line, other
 * standard exceptions give 1.
 */
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/WavPlot.h"
#include "platform/FileIo.h"
#include "recorder/TaperConvert.h"
#include "recorder/TaperWavUtilities.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// A WAV utility as the command line offers it. Run gets the arguments after the subcommand's
// name and returns the exit code; results go to stdout exactly as a script sees them, failures
// to stderr.
struct TWavSubcommand {
    std::string_view Name;
    std::string_view Arguments;
    std::string_view Description;
    // A plain function pointer, like the views above, lets the table of subcommands be constexpr.
    int (*Run)(TArguments arguments);
};

// Takes the full 32-bit range, negative numbers included; narrower limits are up to the caller, as
// in RunPlot and RunConvert. The second parameter is the argument's name for the error message.
int32_t Integer(std::string_view text, std::string_view what) {
    return NumberArgument(text, what, "a 32-bit integer", INT32_MIN, INT32_MAX);
}

// Throws EUsage, so a wrong count ends in exit code 2 with the subcommand's usage line.
void ExpectCount(TArguments arguments, size_t count) {
    if (arguments.size() != count) {
        throw EUsage("expected " + std::to_string(count) + " arguments, got " +
                     std::to_string(arguments.size()));
    }
}

bool IsPngName(std::string_view path) {
    // The folder part is cut off first, so the dot in "out.png/picture" does not count as an
    // extension.
    const std::string_view name = platform::FileNameOf(path);
    const size_t dot = name.find_last_of('.');
    // A name that only starts with a dot has no extension: ".png" is refused, while "a.b.PNG"
    // yields ".PNG" and passes, since the comparison below ignores case.
    const std::string_view extension =
        dot == 0 || dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    return extension.size() == 4 &&
           std::ranges::equal(extension, std::string_view(".png"), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

bool Exists(std::string_view path) {
    std::error_code error;
    // With the error code a file that cannot be examined counts as absent and is_regular_file does
    // not throw. A folder gives false too.
    return std::filesystem::is_regular_file(platform::SystemPath(path), error);
}

// Returns the exit code 0 so that callers can print and return in one expression.
int Succeed(const TTaperResult& result) {
    std::cout << result.ToString() << '\n';
    return 0;
}

// Reported by RunWav under the subcommand's name, with exit code 1.
int Fail(std::string_view message) {
    // This function never returns normally; its int result type lets it stand beside Succeed as
    // the other arm of a conditional.
    throw std::runtime_error(std::string(message));
}

// Several files as soxi takes them: each result on a line of its own after the file's name,
// each failure on stderr; exit code 1 when any failed.
int RunInfo(TArguments arguments) {
    if (arguments.empty()) {
        throw EUsage("expected at least one PATH");
    }
    bool failed = false;
    for (const std::string_view path : arguments) {
        std::string reason;
        const TTaperResult result = GetFileFormat(path, &reason);
        // A format list starts with "["; any other text means that the file could not be read as
        // WAV, and reason then holds the message.
        if (!result.AsText().starts_with('[')) {
            // A lone file's failure goes through RunWav, which prints the same prefix as the line
            // below, so both forms read alike. With several files the loop must go on, so the
            // failure is only remembered.
            if (arguments.size() == 1) {
                return Fail(reason);
            }
            std::cerr << "quillon wav info: " << reason << '\n';
            failed = true;
        } else {
            std::cout << (arguments.size() > 1 ? std::string(path) + ": " : std::string())
                      << result.ToString() << '\n';
        }
    }
    return failed ? 1 : 0;
}

// The gate of the commands that read samples, with info's message for a file that is no WAV
// file; the samples' reader refuses an extensible layout it cannot take.
void RequireSamples(std::string_view path) {
    std::string reason;
    if (!GetFileFormat(path, &reason).AsText().starts_with('[')) {
        throw std::runtime_error(reason);
    }
}

int RunCues(TArguments arguments) {
    ExpectCount(arguments, 1);
    // Looked for first, so a missing file ends with exit code 1 and does not depend on what
    // GetCuePointList gives for one.
    return Exists(arguments[0])
               ? Succeed(GetCuePointList(arguments[0]))
               : Fail(std::string(TaperMessages::FileNotFound) + ": " + std::string(arguments[0]));
}

int RunConcat(TArguments arguments) {
    ExpectCount(arguments, 3);
    std::string reason;
    const TTaperResult result = ConcatFiles(arguments[0], arguments[1], arguments[2], &reason);
    // Here an empty text means success, unlike cutting and converting, where the number 1 does.
    // Nothing is printed on success.
    return result.AsText().empty() ? 0 : Fail(reason);
}

int RunCut(TArguments arguments) {
    // The word --load counts only in first place; anywhere else it is taken as an ordinary
    // argument of the four-argument form.
    if (arguments.empty() || arguments[0] != "--load") {
        ExpectCount(arguments, 4);
        std::string reason;
        const TTaperResult result =
            TruncateFile(arguments[0], arguments[1], Integer(arguments[2], "START_MS"),
                         Integer(arguments[3], "END_MS"), &reason);
        return result.AsInteger() == 1 ? Succeed(result) : Fail(reason);
    }
    // Each piece takes three words after --load and SOURCE: five arguments make one piece, eight
    // make two, six are refused. The size test must come first, because the unsigned subtraction
    // would wrap for --load alone. Two arguments pass with no pieces, so the source is loaded and
    // nothing is cut.
    if (arguments.size() < 2 || (arguments.size() - 2) % 3 != 0) {
        throw EUsage("--load takes a SOURCE and then DEST START_MS END_MS for each piece");
    }
    if (!Exists(arguments[1])) {
        return Fail(std::string(TaperMessages::FileNotFound) + ": " + std::string(arguments[1]));
    }
    // Every time is checked before the first piece is cut.
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (size_t piece = 2; piece < arguments.size(); piece += 3) {
        ranges.emplace_back(Integer(arguments[piece + 1], "START_MS"),
                            Integer(arguments[piece + 2], "END_MS"));
    }
    // The one-argument form loads the source that the calls in the loop below cut from, so it must
    // come before them.
    TruncateFile(arguments[1]);
    // As the script form does, a piece that fails does not stop the ones after it.
    int failed = 0;
    for (size_t piece = 0; piece < ranges.size(); ++piece) {
        // The index steps over --load, SOURCE and three words per earlier piece: the second piece,
        // with index 1, has its DEST at argument 5.
        const std::string_view destination = arguments[2 + piece * 3];
        // A fresh text for each piece, so a message cannot carry over from an earlier one.
        std::string reason;
        const TTaperResult result =
            TruncateFile(destination, ranges[piece].first, ranges[piece].second, &reason);
        if (result.AsInteger() == 1) {
            Succeed(result);
        } else {
            // The failing result is printed too, so stdout keeps one line per piece, in the order
            // given.
            std::cout << result.ToString() << '\n';
            std::cerr << "quillon wav cut: piece " << piece + 1 << " (" << destination
                      << "): " << reason << '\n';
            ++failed;
        }
    }
    if (failed > 0) {
        return Fail(std::to_string(failed) + " of " + std::to_string(ranges.size()) +
                    " pieces failed");
    }
    return 0;
}

int RunSamples(TArguments arguments) {
    ExpectCount(arguments, 4);
    // All three numbers are read before the file is touched, so a malformed one is a usage error
    // even when the file is missing.
    const int32_t startMs = Integer(arguments[1], "START_MS");
    const int32_t endMs = Integer(arguments[2], "END_MS");
    const int32_t count = Integer(arguments[3], "COUNT");
    RequireSamples(arguments[0]);
    const TTaperResult result = ExtractSamples(arguments[0], startMs, endMs, count);
    return result.IsVoid()
               ? Fail(std::string(TaperMessages::FileNotFound) + ": " + std::string(arguments[0]))
               : Succeed(result);
}

int RunPlot(TArguments arguments) {
    if (arguments.size() < 2) {
        throw EUsage("expected SRC and OUT.png");
    }
    if (!IsPngName(arguments[1])) {
        throw EUsage("the picture is written as PNG: OUT must end in .png, not \"" +
                     std::string(arguments[1]) + "\"");
    }
    int32_t width = 800;
    int32_t height = 200;
    // Options come in pairs from the third argument on. With "a.wav o.png --width 400 --height"
    // there are five arguments: index 2 takes the pair, and at index 4 the value would be argument
    // 5, so the check below reports it as missing. When an option is repeated, the last one wins.
    for (size_t index = 2; index < arguments.size(); index += 2) {
        const std::string_view option = arguments[index];
        if (option != "--width" && option != "--height") {
            throw EUsage("unknown option \"" + std::string(option) + "\"");
        }
        if (index + 1 == arguments.size()) {
            throw EUsage(std::string(option) + " needs a number of pixels");
        }
        const int32_t pixels = Integer(arguments[index + 1], option == "--width" ? "W" : "H");
        // Guarantees that PlotWaveform gets sizes from 1 to MaxPlotSize.
        if (pixels < 1 || pixels > MaxPlotSize) {
            throw EUsage(std::string(option) + " must be from 1 to " + std::to_string(MaxPlotSize) +
                         " pixels");
        }
        (option == "--width" ? width : height) = pixels;
    }
    // The plot is drawn in full before WritePng is entered, so a source that makes PlotWaveform
    // throw leaves an existing OUT untouched.
    WritePng(std::string(arguments[1]), PlotWaveform(arguments[0], width, height));
    return 0;
}

int RunConvert(TArguments arguments) {
    ExpectCount(arguments, 5);
    const int32_t rate = Integer(arguments[2], "RATE");
    const int32_t bits = Integer(arguments[3], "BITS");
    const int32_t channels = Integer(arguments[4], "CHANNELS");
    // The three numbers are checked ahead of the source, so a bad value gives exit code 2 even if
    // the file does not exist.
    if (rate < 1 || rate > 768000) {
        throw EUsage("RATE must be between 1 and 768000 samples per second");
    }
    if (bits != 8 && bits != 16) {
        throw EUsage("BITS must be 8 or 16");
    }
    if (channels != 1 && channels != 2) {
        throw EUsage("CHANNELS must be 1 or 2");
    }
    if (!Exists(arguments[0])) {
        return Fail(std::string(TaperMessages::FileNotFound) + ": " + std::string(arguments[0]));
    }
    TTaperResult result;
    std::string reason;
    {
        // The block ends the bar before the result or an error is printed.
        TProgressBar bar;
        result = ConvertFileFormat(
            arguments[0], arguments[1], rate, bits, channels,
            [&bar](int32_t pass, int32_t passes, int32_t percent) {
                // Spreads the passes evenly over one bar, with pass counted from 1: halfway
                // through pass 2 of 3 is (100 + 50) / 3 = 50, and the end of pass 3 is 300 / 3 =
                // 100.
                bar.Show(((pass - 1) * 100 + percent) / passes);
            },
            &reason);
    }
    return result.AsInteger() == 1 ? Succeed(result) : Fail(reason);
}

// The count must match the rows: a larger one would compile and leave a row with an empty name and
// a null Run. The order here is the order in the usage text.
constexpr std::array<TWavSubcommand, 7> Subcommands = {{
    {"info", "PATH...",
     "The file's format: [#SampleRate:..,#BitsPerSample:..,#ChannelNumber:..,#Duration:..]\n"
     "(Duration in whole seconds of the RIFF size, as milliseconds). With several files, each\n"
     "line starts with the file's name; the exit code is 1 when any of them failed.",
     RunInfo},
    {"cues", "PATH",
     "The cue points: one [#SampleOffSet:..,#TimeOffset:..,#Name:\"..\",#Description:\"..\"]\n"
     "per cue point, with its label and note; [] when there are none.",
     RunCues},
    {"concat", "FIRST SECOND DEST",
     "Writes DEST with FIRST's samples followed by SECOND's. Both need the same sample rate and\n"
     "width; a mono SECOND is spread over both channels of a stereo FIRST and a stereo SECOND\n"
     "gives its left channel to a mono FIRST.",
     RunConcat},
    {"convert", "SOURCE DEST RATE BITS CHANNELS",
     "Writes DEST with SOURCE converted to RATE samples per second, BITS (8 or 16) bits per\n"
     "sample and CHANNELS (1 or 2) channels, one pass per property that differs (samples\n"
     "dropped or repeated for the rate, channels averaged or doubled, widths shifted). Compressed\n"
     "sources (ADPCM, A-law, mu-law, float) are decoded first. Prints 1; a progress bar is drawn\n"
     "on a terminal.",
     RunConvert},
    {"cut", "SOURCE DEST START_MS END_MS | --load SOURCE [DEST START_MS END_MS]...",
     "Writes DEST with the samples of SOURCE between the two times (milliseconds, aligned down\n"
     "to whole frames). With --load, SOURCE is read into memory once and each DEST START_MS\n"
     "END_MS that follows is cut from it. Prints 1 per piece written and 0 per piece that\n"
     "failed (named on stderr); the others are cut all the same, and the exit code is 1.",
     RunCut},
    {"samples", "PATH START_MS END_MS COUNT",
     "COUNT evenly spaced sample values between the two times, as [v,v,...]: 0 to 255 for 8-bit\n"
     "data, signed 16-bit values otherwise, left and right alternately for stereo.",
     RunSamples},
    {"plot", "SRC OUT.png [--width W] [--height H]",
     "Draws the waveform of SRC into OUT.png (W by H pixels, 800 by 200 unless given) as an\n"
     "audio editor shows it: one lane per channel (left on top), each pixel column with the\n"
     "peak and RMS levels of its share of the file, a caption with the file's name, format and\n"
     "duration, dBFS marks, L and R labels and a time ruler (below 240 by 120 pixels, the\n"
     "lanes alone). A file without samples says so. OUT must end in .png.",
     RunPlot},
}};

// Generated from the table, so a new row shows up in the usage without a change here.
std::string Usage() {
    std::string usage = "SUBCOMMAND ARGUMENTS\n\nsubcommands:\n";
    for (const TWavSubcommand& subcommand : Subcommands) {
        usage +=
            "  " + std::string(subcommand.Name) + ' ' + std::string(subcommand.Arguments) + '\n';
    }
    return usage + "\n\"quillon wav SUBCOMMAND --help\" describes a subcommand.";
}

// Safe to call while Registration is being initialised: the string is built on first use, and the
// table it reads is constexpr.
const std::string& WavUsage() {
    static const std::string usage = Usage();
    return usage;
}

int RunWav(TArguments arguments) {
    if (arguments.empty()) {
        std::cerr << "usage: quillon wav " << WavUsage() << '\n';
        return 2;
    }
    const auto subcommand = std::ranges::find(Subcommands, arguments[0], &TWavSubcommand::Name);
    if (subcommand == Subcommands.end()) {
        std::cerr << "quillon wav: unknown subcommand \"" << arguments[0] << "\"\n"
                  << "usage: quillon wav " << WavUsage() << '\n';
        return 2;
    }
    const std::string prefix = "quillon wav " + std::string(subcommand->Name);
    const TArguments rest = arguments.subspan(1);
    // Help is recognised only directly after the subcommand's name; further on, the words belong
    // to the subcommand, which parses them itself.
    if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
        std::cout << "usage: " << prefix << ' ' << subcommand->Arguments << "\n\n"
                  << subcommand->Description << '\n';
        return 0;
    }
    try {
        return subcommand->Run(rest);
    } catch (const EUsage& error) {
        std::cerr << prefix << ": " << error.what() << "\nusage: " << prefix << ' '
                  << subcommand->Arguments << '\n';
        return 2;
    } catch (const std::exception& error) {
        std::cerr << prefix << ": " << error.what() << '\n';
        return 1;
    }
}

const TCommandRegistration Registration({"wav", "inspect, convert, join, cut and sample WAV files",
                                         WavUsage(), RunWav});

} // namespace
