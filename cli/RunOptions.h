#pragma once

#include "host/PlayerOptions.h"

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// A "quillon run" command line that does not fit its synopsis.
class ERunUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TRunCommandLine {
    std::filesystem::path Movie;
    TPlayerOptions Options;
};

inline constexpr std::string_view RunUsage =
    "MOVIE [--author] [--clock virtual|real] [--module PATH] [--seconds S]\n"
    "    [--stage OUT.png] [--stage-at MS:OUT.png]... [--click CHANNEL:X,Y@MS]...\n"
    "    [--save-movie OUT] [--seed N] [-- WORDS...]";

// Options may stand before or after MOVIE, as "--name value" or "--name=value".
TRunCommandLine ParseRunCommandLine(std::span<const std::string_view> arguments);
