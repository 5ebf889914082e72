// quillon demo: plays the built-in demo movie, on the virtual clock with the built-in signal
// where the platform has them, and lists the files it wrote.

#include "cli/Commands.h"
#include "cli/DemoScript.h"
#include "cli/WavPlot.h"
#include "platform/FileIo.h"
#include "platform/FramePacing.h"
#include "platform/LibraryNames.h"
#include "platform/Modules.h"
#include "platform/SystemText.h"
#include "platform/TestSignal.h"
#include "player/Player.h"

#include <filesystem>
#include <iostream>
#include <vector>

namespace {

constexpr std::string_view DefaultFolder = "quillon-demo";
constexpr std::string_view Outputs[] = {"recording.wav", "recording.mp3", "recording.ogg",
                                        "waveform.png", "stage.png"};

constexpr std::string_view Usage =
    "[OUTDIR]\n\n"
    "Plays the built-in demo movie on the virtual clock, with the built-in test signal as the\n"
    "input (no sound card needed; on Windows, which has neither, on the real clock from the\n"
    "default input device): it creates a recorder, sets its format, records about three\n"
    "seconds with a pause, stops, saves OUTDIR/recording.wav, prints its format and cue list,\n"
    "exports recording.mp3 and recording.ogg with a progress bar, writes waveform.png and\n"
    "stage.png, and lists what it wrote. OUTDIR defaults to quillon-demo.";

// The movie: the built-in script, and a second one that tells it where the files go.
TMovieFile DemoMovie(const std::string& folder) {
    TMovieFile movie = TMovieFile::FromScript(DemoScript, "demo");
    movie.StageWidth = 320;
    movie.StageHeight = 120;
    movie.StageColor = 0xE8ECF0;
    movie.Tempo = 30;
    movie.Members.push_back(
        {.Name = "folder",
         .Type = std::string(MovieScriptType),
         .Script = "global gOutDir\non prepareMovie\n  gOutDir = \"" + folder + "\"\nend\n",
         .Props = {},
         .Media = {},
         .Text = {}});
    return movie;
}

// Why an export wrote nothing, when the encoder library the module loads for it is not there.
std::string MissingEncoder(const std::filesystem::path& output, const std::string& module) {
    std::error_code error;
    if (output.extension() == ".mp3" &&
        !std::filesystem::is_regular_file(
            platform::SystemPath(module).parent_path() / LibraryNames::Lame, error)) {
        return " (no " + std::string(LibraryNames::Lame) + " beside the module)";
    }
    if (output.extension() == ".ogg") {
        if (const HMODULE ogg = LoadLibraryA(LibraryNames::Ogg); ogg != nullptr) {
            FreeLibrary(ogg);
        } else {
            return " (" + std::string(LibraryNames::Ogg) + " cannot be loaded)";
        }
    }
    return {};
}

int RunDemo(TArguments arguments) {
    if (arguments.size() > 1) {
        std::cerr << "quillon demo: one OUTDIR at most\nusage: quillon demo [OUTDIR]\n";
        return 2;
    }
    const std::filesystem::path folder =
        platform::SystemPath(arguments.empty() ? DefaultFolder : arguments[0]);
    // The folder goes into the movie as a string, which has no escapes.
    const std::string prefix = (folder / "").string();
    if (prefix.find_first_of("\"\r\n") != std::string::npos) {
        std::cerr << "quillon demo: OUTDIR must not hold a double quote or a line break\n";
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::cerr << "quillon demo: cannot make " << folder.string() << ": " << error.message()
                  << '\n';
        return 1;
    }
    for (const std::string_view output : Outputs) {
        std::filesystem::remove(folder / output, error);
    }
    if (!platform::UseTestSignalInput()) {
        std::cout << "Recording from the default input device\n";
    }
    TPlayerOptions options;
    options.VirtualClock = platform::HasVirtualFrameClock();
    options.ModulePath = DefaultModulePath();
    options.StagePath = folder / "stage.png";
    int status = TPlayer(DemoMovie(prefix), options, std::cout, std::cerr).Run();
    if (status == 0) {
        try {
            // The standard library's path gives UTF-8; the file calls take the system's text.
            WritePng(folder / "waveform.png",
                     PlotWaveform(platform::ToSystemText((folder / "recording.wav").string()), 800,
                                  200));
        } catch (const std::exception& failure) {
            std::cerr << "quillon demo: waveform.png: " << failure.what() << '\n';
            status = 1;
        }
    }
    std::cout << "Wrote:\n";
    std::vector<std::filesystem::path> missing;
    for (const std::string_view output : Outputs) {
        const std::filesystem::path path = folder / output;
        if (std::filesystem::is_regular_file(path, error)) {
            std::cout << "  " << path.string() << " (" << std::filesystem::file_size(path, error)
                      << " bytes)\n";
        } else {
            missing.push_back(path);
        }
    }
    // The movie only prints an export's 0; a demo that left a file out has failed.
    for (const std::filesystem::path& path : missing) {
        std::cerr << "quillon demo: did not write " << path.string()
                  << MissingEncoder(path, options.ModulePath) << '\n';
        status = 1;
    }
    return status;
}

const TCommandRegistration Registration({"demo", "play the demo movie: record, save, export", Usage,
                                         RunDemo});

} // namespace
