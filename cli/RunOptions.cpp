/*
 * Turns the words after a run command into the movie path and the player options.
 * ParseRunCommandLine() goes through them once, from left to right; an option's value is the text
 * after "=" or, failing that, the next argument. Snapshot(), Click(), Seconds() and Number() turn
 * such text into values within a given range. An unknown option, a missing value or a missing
 * MOVIE throws EUsage.
 */
#include "cli/RunOptions.h"

#include "platform/FileIo.h"
#include "platform/SystemText.h"
#include "player/MovieFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

// Seconds of movie time a run may be given at most: a week.
constexpr double MaxSeconds = 7 * 24 * 3600;

int64_t Number(std::string_view text, std::string_view what, int64_t min, int64_t max) {
    return NumberArgument(
        text, what, "a whole number from " + std::to_string(min) + " to " + std::to_string(max),
        min, max);
}

int64_t Seconds(std::string_view text) {
    // Above 0: the smallest number there is above it is the lower bound.
    const double seconds =
        NumberArgument(text, "--seconds", "a number of seconds above 0 and up to a week",
                       std::nextafter(0.0, 1.0), MaxSeconds);
    // Rounded to whole milliseconds, but to at least 1: 0.0001 s would round to 0, though it is
    // above the lower bound.
    return std::max<int64_t>(std::llround(seconds * 1000), 1);
}

// MS:OUT.png
TPlayerSnapshot Snapshot(std::string_view text) {
    // The first colon splits the text, so the path may hold more of them: 500:C:\out.png gives 500
    // and C:\out.png. A text ending at that colon has no path and is refused.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon + 1 == text.size()) {
        throw EUsage("--stage-at takes MS:OUT.png, not \"" + std::string(text) + "\"");
    }
    return {Number(text.substr(0, colon), "--stage-at's MS", 0, INT32_MAX),
            platform::SystemPath(text.substr(colon + 1))};
}

// CHANNEL:X,Y@MS
TPlayerClick Click(std::string_view text) {
    const size_t colon = text.find(':');
    // Each search starts at the separator before, which makes their order count. 3:10,20@500 has
    // them at 1, 4 and 7, so the pieces are 3, 10, 20 and 500.
    const size_t comma = text.find(',', colon == std::string_view::npos ? 0 : colon);
    const size_t at = text.find('@', comma == std::string_view::npos ? 0 : comma);
    if (colon == std::string_view::npos || comma == std::string_view::npos ||
        at == std::string_view::npos) {
        throw EUsage("--click takes CHANNEL:X,Y@MS, not \"" + std::string(text) + "\"");
    }
    TPlayerClick click;
    click.Channel = static_cast<int32_t>(
        Number(text.substr(0, colon), "--click's CHANNEL", 1, TMovieFile::MaxChannel));
    click.X = static_cast<int32_t>(Number(text.substr(colon + 1, comma - colon - 1), "--click's X",
                                          0, TMovieFile::MaxCoordinate));
    click.Y = static_cast<int32_t>(Number(text.substr(comma + 1, at - comma - 1), "--click's Y", 0,
                                          TMovieFile::MaxCoordinate));
    click.AtMs = Number(text.substr(at + 1), "--click's MS", 0, INT32_MAX);
    return click;
}

} // namespace

TRunCommandLine ParseRunCommandLine(TArguments arguments) {
    TRunCommandLine line;
    std::optional<std::filesystem::path> movie;
    for (size_t index = 0; index < arguments.size(); ++index) {
        std::string_view name = arguments[index];
        if (name == "--") {
            // The rest is the movie's: its commandLine, in the player's encoding.
            for (++index; index < arguments.size(); ++index) {
                line.Options.CommandLine.push_back(platform::FromSystemText(arguments[index]));
            }
            break;
        }
        // A single dash does not make an option: "-x" is taken as the movie's path.
        if (!name.starts_with("--")) {
            if (movie) {
                throw EUsage("one MOVIE only, not also \"" + std::string(name) + "\"");
            }
            movie = platform::SystemPath(name);
            continue;
        }
        std::optional<std::string_view> attached;
        // Split at the first "=", so --stage=a=b.png keeps a=b.png whole. An empty value, as in
        // --seed=, still counts as attached and does not take the next argument.
        if (const size_t equals = name.find('='); equals != std::string_view::npos) {
            attached = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (name == "--author") {
            if (attached) {
                throw EUsage("--author takes no value");
            }
            line.Options.Mode = THostMode::Author;
            continue;
        }
        // Takes the following argument by moving the loop's index past it, so a branch may call
        // this once at most. The argument is taken as it is, even when it starts with "--".
        const auto value = [&]() -> std::string_view {
            if (attached) {
                return *attached;
            }
            if (index + 1 == arguments.size()) {
                throw EUsage(std::string(name) + " needs a value");
            }
            return arguments[++index];
        };
        TPlayerOptions& options = line.Options;
        if (name == "--clock") {
            const std::string_view clock = value();
            if (clock != "virtual" && clock != "real") {
                throw EUsage("--clock is virtual or real, not \"" + std::string(clock) + "\"");
            }
            options.VirtualClock = clock == "virtual";
        } else if (name == "--module") {
            options.ModulePath = std::string(value());
        } else if (name == "--seconds") {
            options.TimeLimitMs = Seconds(value());
        } else if (name == "--stage") {
            options.StagePath = platform::SystemPath(value());
        } else if (name == "--stage-at") {
            // Snapshots and clicks add up in the order given; for the other options that take a
            // value, the last one given wins.
            options.Snapshots.push_back(Snapshot(value()));
        } else if (name == "--click") {
            options.Clicks.push_back(Click(value()));
        } else if (name == "--save-movie") {
            options.SaveMoviePath = platform::SystemPath(value());
        } else if (name == "--seed") {
            options.RandomSeed = static_cast<uint64_t>(Number(value(), "--seed", 0, INT64_MAX));
        } else {
            throw EUsage("unknown option \"" + std::string(name) + "\"");
        }
    }
    if (!movie) {
        throw EUsage("no MOVIE given");
    }
    line.Movie = *movie;
    line.Options.MoviePath = *movie;
    return line;
}
