/*
 * Runs ffprobe, mpg123, lame and ogginfo as shell commands and turns their printed text into
 * structs. Each query builds a command with quoted paths, runs it with stderr merged into stdout,
 * then checks the exit status and parses the output by regex or by key=value lines. Output that
 * does not match gives nullopt. The lame query leans on the ffprobe one to measure the file it has
 * just encoded.
 */
#include "tests/support/PeerCheck.h"

#include "tests/support/Shell.h"

#include <regex>
#include <sstream>

namespace testsupport {

namespace {

// stdout and stderr of a shell command together.
TShellRun Run(const std::string& command) {
    return RunShell(command + " 2>&1");
}

// The single quotes keep a path with spaces together as one shell argument.
std::string Quoted(const std::filesystem::path& file) {
    return "'" + file.string() + "'";
}

// Gives the first capture group, not the whole match, so a pattern without a group finds nothing.
std::optional<std::string> Find(const std::string& text, const std::string& pattern) {
    std::smatch match;
    if (std::regex_search(text, match, std::regex(pattern)) && match.size() > 1) {
        return match[1].str();
    }
    return std::nullopt;
}

} // namespace

std::optional<TProbedStream> FfProbe(const std::filesystem::path& file) {
    const TShellRun output = Run("ffprobe -v error -select_streams a:0 -show_entries "
                                 "stream=codec_name,sample_rate,channels,duration,bit_rate -of "
                                 "default=noprint_wrappers=1 " +
                                 Quoted(file));
    if (output.Status != 0) {
        return std::nullopt;
    }
    TProbedStream stream;
    std::istringstream lines(output.Output);
    for (std::string line; std::getline(lines, line);) {
        // Since stderr is mixed in, a line without an equals sign is a tool message and voids the
        // whole answer.
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            return std::nullopt; // a warning or an error
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "codec_name") {
            stream.Codec = value;
        } else if (key == "sample_rate") {
            stream.SampleRate = std::stoi(value);
        } else if (key == "channels") {
            stream.Channels = std::stoi(value);
        } else if (key == "duration" && value != "N/A") {
            stream.Duration = std::stod(value);
        } else if (key == "bit_rate" && value != "N/A") {
            stream.BitRate = std::stoll(value);
        }
    }
    // A file without an audio stream can leave the output empty although the status is 0.
    if (stream.Codec.empty()) {
        return std::nullopt;
    }
    return stream;
}

std::optional<TMpegStream> Mpg123Stream(const std::filesystem::path& mp3) {
    const TShellRun output = Run("mpg123 -v -t " + Quoted(mp3));
    std::smatch match;
    // For "MPEG 1.0 L III cbr128 44100 stereo" the groups are 1.0, cbr128, 44100 and stereo.
    if (output.Status != 0 ||
        !std::regex_search(output.Output, match,
                           std::regex(R"(MPEG (\S+) L III (\S+) (\d+) (\S+))"))) {
        return std::nullopt;
    }
    return TMpegStream{match[1].str(), match[2].str(), std::stoi(match[3].str()), match[4].str()};
}

std::optional<double> LameReferenceDuration(const std::filesystem::path& wav, int sampleRate,
                                            int channels, int bitrate) {
    // For a.wav this is a.reference.mp3 in the same folder.
    const auto mp3 = std::filesystem::path(wav).replace_extension(".reference.mp3");
    const TShellRun output =
        Run("lame --quiet -t -p --cbr -b " + std::to_string(bitrate) + " -m " +
            (channels == 1 ? "m" : "s") + " --resample " + std::to_string(sampleRate / 1000.0) +
            " " + Quoted(wav) + " " + Quoted(mp3));
    const auto probe = output.Status == 0 ? FfProbe(mp3) : std::nullopt;
    // The reference file goes whether or not the tools succeeded; the error code keeps a missing
    // file from throwing.
    std::error_code ignored;
    std::filesystem::remove(mp3, ignored);
    if (!probe) {
        return std::nullopt;
    }
    return probe->Duration;
}

std::optional<TOggStream> OggInfo(const std::filesystem::path& ogg) {
    const TShellRun output = Run("ogginfo " + Quoted(ogg));
    const auto serial = Find(output.Output, R"(New logical stream \(#1, serial: ([0-9a-fA-F]+)\))");
    const auto rate = Find(output.Output, R"(\nRate: (\d+))");
    const auto channels = Find(output.Output, R"(\nChannels: (\d+))");
    const auto length = Find(output.Output, R"(Playback length: (\d+m:[0-9.]+)s)");
    // A second logical stream voids the answer, as the fields describe just one.
    if (output.Status != 0 || output.Output.find("New logical stream (#2") != std::string::npos ||
        !serial || !rate || !channels || !length) {
        return std::nullopt;
    }
    // "1m:02.500" splits into 1 and 02.500, giving 1 * 60 + 2.5 = 62.5 seconds.
    const auto colon = length->find("m:");
    return TOggStream{static_cast<uint32_t>(std::stoul(*serial, nullptr, 16)), std::stoi(*rate),
                      std::stoi(*channels),
                      std::stod(length->substr(0, colon)) * 60 +
                          std::stod(length->substr(colon + 2))};
}

} // namespace testsupport
