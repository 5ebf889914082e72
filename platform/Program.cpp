/*
 * Starts a program from one command line without a shell: the line is split into words,
 * posix_spawnp looks up the first of them, and its error number, returned rather than left in
 * errno, is translated into a WinExec result.
 */
#include "platform/Program.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

extern "C" {

uint32_t WINAPI WinExec(const char* commandLine, uint32_t) {
    if (commandLine == nullptr) {
        return WINEXEC_FILE_NOT_FOUND;
    }
    try {
        std::vector<std::string> words = platform::SplitCommandLine(commandLine);
        if (words.empty() || words[0].empty()) {
            return WINEXEC_FILE_NOT_FOUND;
        }
        // These pointers lead into `words`, which must stay alive and unchanged until the spawn
        // returns. The null added after them ends the list for posix_spawnp.
        std::vector<char*> arguments;
        for (std::string& word : words) {
            arguments.push_back(word.data());
        }
        arguments.push_back(nullptr);
        pid_t child = 0;
        const int error =
            posix_spawnp(&child, arguments[0], nullptr, nullptr, arguments.data(), environ);
        switch (error) {
        case 0:
            break;
        case ENOENT:
            return WINEXEC_FILE_NOT_FOUND;
        case ENOTDIR:
            return WINEXEC_PATH_NOT_FOUND;
        case EACCES:
        case ENOEXEC:
            return WINEXEC_BAD_FORMAT;
        default:
            return WINEXEC_OUT_OF_RESOURCES;
        }
        // The caller never waits; the child is reaped when it ends.
        std::thread([child] { waitpid(child, nullptr, 0); }).detach();
        return WINEXEC_STARTED;
    } catch (...) {
        return WINEXEC_OUT_OF_RESOURCES;
    }
}
}
