#include "audio/ScratchFiles.h"
#include "audio/UWav.h"
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "platform/Files.h"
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
        Path = ScratchFiles::CreateFolder(pattern);
        if (Path.empty()) {
            throw std::runtime_error("cannot make a folder in " + pattern);
        }
    }
    ~TWorkFolder() { ScratchFiles::Remove(Path.string()); }
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;

    std::string File(std::string_view name) const { return (Path / name).string(); }

private:
    std::filesystem::path Path;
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

// The recording as the export reads it: a canonical 16-bit PCM WAV file. A file whose data does
// not start right after a 44-byte header is copied into one first, since the encoders read
// everything after the header as samples.
TTaperRecording Recording(const std::string& source, const TWorkFolder& work) {
    if (!FileExists(source.c_str())) {
        throw std::runtime_error("File Not Found: " + source);
    }
    TWav wav;
    wav.LoadFromFile(source, false);
    RequireFormat(wav.Format, TFormatNeed::Samples, "cannot encode " + source);
    if (wav.DataOffset < 0) {
        throw std::runtime_error("cannot encode " + source + ": " +
                                 std::string(AudioMessages::NoDataChunk));
    }
    TTaperRecording recording{source, wav.Format.SamplesPerSec, wav.Format.Channels,
                              wav.Format.BitsPerSample};
    std::error_code error;
    const auto size = std::filesystem::file_size(source, error);
    if (wav.DataOffset != static_cast<int32_t>(CanonicalHeaderSize) ||
        size != CanonicalHeaderSize + static_cast<uint64_t>(wav.DataSize)) {
        recording.File = work.File("source.wav");
        wav.ExtractToFile(recording.File, 0, wav.DataSize);
    }
    return recording;
}

// Runs one export into the work folder and moves the result to the target only when it is
// complete, so a failed run leaves the target as it was.
int RunEncode(std::string_view command, TArguments arguments, bool mp3) {
    const std::string prefix = "quillon " + std::string(command);
    try {
        const TEncodeOptions options = ParseOptions(arguments, mp3);
        std::error_code notSame;
        if (std::filesystem::equivalent(options.Source, options.Target, notSame)) {
            throw std::runtime_error(options.Target + " is the source: the encoding would replace "
                                                      "the WAV file it reads");
        }
        CheckReplaceable(options.Target);
        const TWorkFolder work;
        const TTaperRecording recording = Recording(options.Source, work);
        if (!mp3 && recording.BitsPerSample != 16) {
            throw std::runtime_error(options.Source + " is " +
                                     std::to_string(recording.BitsPerSample) +
                                     "-bit; the Ogg export takes 16-bit samples");
        }
        if (mp3 && Mp3BitrateOrDefault(options.Bitrate) != options.Bitrate) {
            std::cerr << prefix << ": " << options.Bitrate
                      << " kbit/s is not an MP3 bitrate; using " << DefaultMp3Bitrate << '\n';
        }
        TTaperExport exporter;
        std::string said;
        exporter.Narrate = [&said](std::string_view text) { said += text; };
        const std::string encoded = work.File(mp3 ? "encoded.mp3" : "encoded.ogg");
        bool done = false;
        {
            TProgressBar bar;
            exporter.OnProgress = [&bar](int32_t percent) { bar.Show(percent); };
            done = (mp3 ? exporter.SaveToMp3(recording, encoded, options.Bitrate, options.Quality,
                                             encoded)
                        : exporter.SaveToOgg(recording, encoded, 0))
                       .AsInteger() == 1;
        }
        if (!done) {
            throw std::runtime_error(exporter.LastError().empty() ? said : exporter.LastError());
        }
        if (!CopyFileA(encoded.c_str(), options.Target.c_str(), false)) {
            throw std::runtime_error("cannot write " + options.Target);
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
