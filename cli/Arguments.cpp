/*
 * Turns argument text into a number within a range, or throws EUsage with a message built from the
 * caller's words.
 */
#include "cli/Arguments.h"

#include <charconv>

template <class T>
T NumberArgument(std::string_view text, std::string_view what, std::string_view expected, T min,
                 T max) {
    T value{};
    // Parsing stops at the first unfit character, so "12x" yields 12 with end short of the text;
    // the end check below refuses it.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Written as negations so that a NaN fails both.
    if (error != std::errc() || end != text.data() + text.size() || !(value >= min) ||
        !(value <= max)) {
        throw EUsage(std::string(what) + " must be " + std::string(expected) + ", not \"" +
                     std::string(text) + "\"");
    }
    return value;
}

// The template body is visible only here, so another number type needs its own instantiation line.
template int32_t NumberArgument(std::string_view, std::string_view, std::string_view, int32_t,
                                int32_t);
template int64_t NumberArgument(std::string_view, std::string_view, std::string_view, int64_t,
                                int64_t);
template double NumberArgument(std::string_view, std::string_view, std::string_view, double,
                               double);
