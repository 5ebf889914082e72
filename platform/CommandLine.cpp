/*
 * Splits a command line into words at unquoted spaces and tabs, in one pass, with quotes and
 * backslashes read in the manner of Windows programs.
 */
#include "platform/Program.h"

namespace platform {

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (size_t at = 0; at < commandLine.size(); ++at) {
        const char c = commandLine[at];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
            continue;
        }
        // Set even for a quote alone, so that "" yields an empty word.
        inWord = true;
        if (c == '\\') {
            size_t backslashes = 0;
            while (at < commandLine.size() && commandLine[at] == '\\') {
                ++backslashes;
                ++at;
            }
            if (at < commandLine.size() && commandLine[at] == '"') {
                // Backslashes are halved only before a quote: three and a quote give one backslash
                // and a literal quote, two and a quote give one backslash and switch quoting.
                word.append(backslashes / 2, '\\');
                if (backslashes % 2 != 0) {
                    word.push_back('"');
                } else {
                    quoted = !quoted;
                }
            } else {
                word.append(backslashes, '\\');
                // The inner loop stopped one past the run; stepping back lets the outer loop's
                // increment land there.
                --at;
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else {
            word.push_back(c);
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

} // namespace platform
