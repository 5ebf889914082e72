#pragma once

#include "cli/Arguments.h"
#include "player/PlayerOptions.h"

#include <string>
#include <string_view>

struct TRunCommandLine {
    std::filesystem::path Movie;
    TPlayerOptions Options;
};

inline constexpr std::string_view RunUsage =
    "MOVIE [--author] [--clock virtual|real] [--module PATH] [--seconds S]\n"
    "    [--stage OUT.png] [--stage-at MS:OUT.png]... [--click CHANNEL:X,Y@MS]...\n"
    "    [--save-movie OUT] [--seed N] [-- WORDS...]";

// Options may stand before or after MOVIE, as "--name value" or "--name=value".
TRunCommandLine ParseRunCommandLine(TArguments arguments);
