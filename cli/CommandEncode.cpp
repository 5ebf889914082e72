#include "cli/Commands.h"
#include "cli/Progress.h"
#include "platform/Files.h"
#include "platform/ScratchFiles.h"
#include "recorder/TaperExport.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

using TArguments = std::span<const std::string_view>;

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A private folder in the temporary folder, removed with what it holds.
class TWorkFolder {
public:
    TWorkFolder() {
        std::array<char, 4096> temp{};
        const uint32_t length = GetTempPathA(temp.size(), temp.data());
        std::string pattern =
            (length > 0 && length < temp.size() ? std::string(temp.data(), length) : "/tmp/") +
            "quillon-XXXXXX";
        Folder = TScratchFile::Adopt(ScratchFiles::CreateFolder(pattern));
        if (Folder.Path().empty()) {
            throw std::runtime_error("cannot make a folder in " + pattern);
        }
    }

    std::string File(std::string_view name) const {
        return (std::filesystem::path(Folder.Path()) / name).string();
    }

private:
    TScratchFile Folder;
};

struct TEncodeOptions {
    std::string Source;
    std::string Target;
    int32_t Bitrate = DefaultMp3Bitrate;
    std::string Quality = "NORMAL";
};

TEncodeOptions ParseOptions(TArguments arguments, bool mp3) {
    TEncodeOptions options;
    std::vector<std::string_view> files;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        const bool bitrate = argument == "--bitrate";
        if (mp3 && (bitrate || argument == "--quality")) {
            if (i + 1 == arguments.size()) {
                throw EUsage(std::string(argument) + " needs a value");
            }
            const std::string_view value = arguments[++i];
            if (bitrate) {
                const auto [end, error] =
                    std::from_chars(value.data(), value.data() + value.size(), options.Bitrate);
                if (error != std::errc() || end != value.data() + value.size()) {
                    throw EUsage("--bitrate must be a number of kbit/s, not \"" +
                                 std::string(value) + "\"");
                }
            } else {
                options.Quality = value;
            }
        } else if (argument.starts_with("--")) {
            throw EUsage("unknown option " + std::string(argument));
        } else {
            files.push_back(argument);
        }
    }
    if (files.size() != 2) {
        throw EUsage("expected SRC and DST");
    }
    options.Source = files[0];
    options.Target = files[1];
    return options;
}

// Runs the recorder's export with its intermediate files in a work folder, so that nothing is
// written beside the source; the target is replaced only by a complete encoding.
int RunEncode(std::string_view command, TArguments arguments, bool mp3) {
    const std::string prefix = "quillon " + std::string(command);
    try {
        const TEncodeOptions options = ParseOptions(arguments, mp3);
        if (mp3 && Mp3BitrateOrDefault(options.Bitrate) != options.Bitrate) {
            std::cerr << prefix << ": " << options.Bitrate
                      << " kbit/s is not an MP3 bitrate; using " << DefaultMp3Bitrate << '\n';
        }
        const TWorkFolder work;
        const TTaperRecording recording{options.Source};
        TTaperExport exporter;
        std::string said;
        exporter.Narrate = [&said](std::string_view text) { said += text; };
        const std::string encoded = work.File(mp3 ? "encoded.mp3" : "encoded.ogg");
        bool done = false;
        {
            TProgressBar bar;
            exporter.OnProgress = [&bar](int32_t percent) { bar.Show(percent); };
            done = (mp3 ? exporter.SaveToMp3(recording, options.Target, options.Bitrate,
                                             options.Quality, encoded)
                        : exporter.SaveToOgg(recording, options.Target, 0, encoded))
                       .AsInteger() == 1;
        }
        if (!done) {
            throw std::runtime_error(exporter.LastError().empty() ? said : exporter.LastError());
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
     "SRC DST [--bitrate N] [--quality LOW|NORMAL|HIGH|VOICE]\n\n"
     "Encodes the 16-bit PCM WAV file SRC into the MP3 file DST at a constant bitrate: N kbit/s\n"
     "(32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256 or 320; any other gives 128,\n"
     "the default), mono for a mono file and stereo otherwise, with CRC protection. DST is\n"
     "replaced only when the encoding succeeds.",
     RunMp3});

const TCommandRegistration OggRegistration(
    {"ogg", "encode a WAV file as Ogg Vorbis, as the recorder exports",
     "SRC DST\n\n"
     "Encodes the 16-bit PCM WAV file SRC into the Ogg Vorbis file DST at the recorder's\n"
     "quality (variable bitrate, base quality 0.2), keeping its rate and channels. DST is\n"
     "replaced only when the encoding succeeds.",
     RunOgg});

} // namespace
