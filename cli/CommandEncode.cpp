/*
 * Registers the mp3 and ogg commands, which share RunEncode and differ there by a flag. The
 * arguments become a TEncodeOptions, unusual MP3 settings draw a warning, and a TTaperExport then
 * writes the encoding while its intermediate file sits in a temporary folder that lasts as long as
 * the call. A target of "-" is first encoded into that folder and copied to standard output
 * afterwards. Failures travel as exceptions to RunEncode, which turns EUsage into exit code 2 and
 * other standard exceptions into 1.
 */
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "platform/Console.h"
#include "platform/FileIo.h"
#include "platform/ScratchFiles.h"
#include "platform/Signals.h"
#include "recorder/TaperExport.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// A private folder in the temporary folder, removed with what it holds.
class TWorkFolder {
public:
    TWorkFolder() {
        std::string pattern = ScratchFiles::TempFolder() + "quillon-XXXXXX";
        Folder = TScratchFile::Adopt(ScratchFiles::CreateFolder(pattern));
        // An empty path is how a failed creation shows here. Throwing from the constructor means
        // that a TWorkFolder that exists has a folder, so File need not check.
        if (Folder.Path().empty()) {
            throw std::runtime_error("cannot make a folder in " + pattern);
        }
    }

    // Only builds the name; the file comes into being when something writes to it.
    std::string File(std::string_view name) const {
        // Joined as texts: the standard library's path would hand the system's text back as
        // UTF-8 on Windows.
        return Folder.Path() + platform::PathSeparators.back() + std::string(name);
    }

private:
    TScratchFile Folder;
};

// Bitrate and Quality hold what was typed, even when the encoder does not know it, so that
// RunEncode can name it in a warning. For ogg both keep their defaults and are not read.
struct TEncodeOptions {
    std::string Source;
    std::string Target;
    int32_t Bitrate = DefaultMp3Bitrate;
    std::string Quality = "NORMAL";
};

// The qualities the encoder knows, in any letter case; any other text means NORMAL.
constexpr std::array<std::string_view, 4> Mp3Qualities = {"LOW", "NORMAL", "HIGH", "VOICE"};

// Only the typed text is raised to upper case, so the entries of Mp3Qualities must be in upper
// case themselves: "high" matches HIGH, while "HI" fails because the lengths differ. The cast
// keeps toupper defined for bytes above 127.
bool KnownQuality(std::string_view quality) {
    return std::ranges::any_of(Mp3Qualities, [quality](std::string_view known) {
        return std::ranges::equal(quality, known, [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == b;
        });
    });
}

// "-" alone is a file name (standard output as the target); every other word that starts with
// "-" is an option.
TEncodeOptions ParseOptions(TArguments arguments, bool mp3) {
    TEncodeOptions options;
    std::vector<std::string_view> files;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        const bool bitrate = argument == "--bitrate" || argument == "-b";
        // Without mp3 these words fall through to the unknown-option branch, so "ogg SRC DST -b
        // 128" is a usage error.
        if (mp3 && (bitrate || argument == "--quality")) {
            if (i + 1 == arguments.size()) {
                throw EUsage(std::string(argument) + " needs a value");
            }
            // The next word is the value whatever it looks like, so "--bitrate -5" reads -5 as a
            // number and not as an option. Advancing i here also keeps the value from being
            // counted as a file name.
            const std::string_view value = arguments[++i];
            if (bitrate) {
                // The whole 32-bit range passes here; whether the number is an MP3 bitrate is
                // judged later, in RunEncode, with a warning and not an error.
                options.Bitrate =
                    NumberArgument(value, argument, "a number of kbit/s", INT32_MIN, INT32_MAX);
            } else {
                options.Quality = value;
            }
        } else if (argument.size() > 1 && argument.starts_with('-')) {
            throw EUsage("unknown option " + std::string(argument));
        } else {
            files.push_back(argument);
        }
    }
    // Counted after the loop, so options may stand before, between or after the two names, and an
    // unknown option is reported ahead of a wrong count.
    if (files.size() != 2) {
        throw EUsage("expected SRC and DST, got " + std::to_string(files.size()) +
                     (files.size() == 1 ? " file name" : " file names"));
    }
    options.Source = files[0];
    options.Target = files[1];
    return options;
}

void CopyToStandardOutput(const std::string& fileName) {
    // A reader that went away fails the write: being ended by the signal would leave the work
    // folder behind.
    platform::IgnoreBrokenPipes();
    // In text mode Windows writes each line-feed byte as two bytes, which would corrupt an
    // encoding.
    platform::UseBinaryMode(stdout);
    std::ifstream in(fileName, std::ios::binary);
    std::array<char, 64 * 1024> buffer;
    // The last read usually falls short and fails, yet leaves its bytes in the buffer, which
    // gcount tells. A file of 150000 bytes gives two full reads of 65536 and a failed one of 18928
    // that must still be written; the read after that gets 0 and ends the loop.
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
        std::cout.write(buffer.data(), in.gcount());
    }
    // Bytes still in the stream's buffer can fail too, so they are pushed out before the state is
    // tested.
    std::cout.flush();
    if (in.bad() || !std::cout) {
        throw std::runtime_error("cannot write the encoding to standard output");
    }
}

// Runs the recorder's export with its intermediate files in a work folder, so that nothing is
// written beside the source; the target is replaced only by a complete encoding.
int RunEncode(std::string_view command, TArguments arguments, bool mp3) {
    const std::string prefix = "quillon " + std::string(command);
    try {
        const TEncodeOptions options = ParseOptions(arguments, mp3);
        // Tested before any encoding starts, so the user does not wait for a result that cannot be
        // delivered.
        if (options.Target == "-" && platform::IsTerminal(stdout)) {
            throw EUsage("standard output is a terminal: redirect it, or name a DST file");
        }
        if (mp3 && Mp3BitrateOrDefault(options.Bitrate) != options.Bitrate) {
            std::cerr << prefix << ": " << options.Bitrate
                      << " kbit/s is not an MP3 bitrate; using " << DefaultMp3Bitrate << '\n';
        }
        if (mp3 && !KnownQuality(options.Quality)) {
            std::cerr << prefix << ": " << options.Quality
                      << " is not an MP3 quality (LOW, NORMAL, HIGH or VOICE); using NORMAL\n";
        }
        // Declared outside the progress bar's block because CopyToStandardOutput still reads from
        // the folder after the export; it goes away when the try block is left, by return or by
        // exception.
        const TWorkFolder work;
        const TTaperRecording recording{options.Source};
        TTaperExport exporter;
        std::string said;
        // What the exporter says is collected, not printed; it serves as the error text when an
        // export fails without a LastError.
        exporter.Narrate = [&said](std::string_view text) { said += text; };
        const std::string encoded = work.File(mp3 ? "encoded.mp3" : "encoded.ogg");
        // Standard output gets the encoding once it is complete, from a file in the work folder.
        const bool toStandardOutput = options.Target == "-";
        const std::string target =
            toStandardOutput ? work.File(mp3 ? "output.mp3" : "output.ogg") : options.Target;
        bool done = false;
        {
            // The inner block ends the bar before an error message or the encoding is written. The
            // exporter's OnProgress keeps a reference to this bar, so no export may run after the
            // block.
            TProgressBar bar;
            exporter.OnProgress = [&bar](int32_t percent) { bar.Show(percent); };
            done = (mp3 ? exporter.SaveToMp3(recording, target, options.Bitrate, options.Quality,
                                             encoded)
                        : exporter.SaveToOgg(recording, target, 0, encoded))
                       .AsInteger() == 1;
        }
        if (!done) {
            throw std::runtime_error(exporter.LastError().empty() ? said : exporter.LastError());
        }
        if (toStandardOutput) {
            CopyToStandardOutput(target);
        }
        return 0;
    } catch (const EUsage& error) {
        std::cerr << prefix << ": " << error.what() << '\n';
        return 2;
    } catch (const std::exception& error) {
        std::cerr << prefix << ": " << error.what() << '\n';
        return 1;
    }
}

int RunMp3(TArguments arguments) {
    return RunEncode("mp3", arguments, true);
}

int RunOgg(TArguments arguments) {
    return RunEncode("ogg", arguments, false);
}

const TCommandRegistration Mp3Registration(
    {"mp3", "encode a WAV file as MP3, as the recorder exports",
     "SRC DST [-b|--bitrate N] [--quality LOW|NORMAL|HIGH|VOICE]\n\n"
     "Encodes the 16-bit PCM WAV file SRC into the MP3 file DST at a constant bitrate: N kbit/s\n"
     "(32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256 or 320; any other gives 128,\n"
     "the default, with a warning), mono for a mono file and stereo otherwise, with CRC\n"
     "protection. Any other quality means NORMAL, with a warning. DST is replaced only when the\n"
     "encoding succeeds; a DST of - writes the encoding to standard output (not a terminal).",
     RunMp3});

const TCommandRegistration OggRegistration(
    {"ogg", "encode a WAV file as Ogg Vorbis, as the recorder exports",
     "SRC DST\n\n"
     "Encodes the 16-bit PCM WAV file SRC into the Ogg Vorbis file DST at the recorder's\n"
     "quality (variable bitrate, base quality 0.2 on the encoder library's scale of -0.1 to\n"
     "1.0, which is what oggenc -q 2 asks for), keeping its rate and channels. DST is replaced\n"
     "only when the encoding succeeds; a DST of - writes the encoding to standard output (not a\n"
     "terminal).",
     RunOgg});

} // namespace
