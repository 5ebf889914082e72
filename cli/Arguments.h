#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// What every command of the command line shares in reading its arguments.

using TArguments = std::span<const std::string_view>;

// A command line that does not fit its command's synopsis: the command names itself, says what
// is wrong and exits with 2.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole of `text` as a number of type T from `min` to `max`; anything else (no number, more
// after it, out of range, not a number at all) is an EUsage "<what> must be <expected>, not
// "<text>"".
// Given for int32_t, int64_t and double.
template <class T>
T NumberArgument(std::string_view text, std::string_view what, std::string_view expected, T min,
                 T max);
