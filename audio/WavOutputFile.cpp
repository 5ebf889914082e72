/*
 * Writes an output under a temporary name and puts it in place with a rename. The constructor
 * creates the temporary file, Write and CopyFrom fill it through the same descriptor, and Commit
 * closes and renames it. Without a successful Commit the destructor removes the temporary file, so
 * callers must call Commit last, and write nothing after it.
 */
#include "audio/WavOutputFile.h"

#include "platform/FileIo.h"
#include "platform/ScratchFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace {

// Reads errno, so call it before anything else can change it.
std::string SystemError(std::string_view what, const std::string& fileName) {
    return std::string(what) + fileName + ": " + std::strerror(errno);
}

} // namespace

TOutputFile::TOutputFile(std::string fileName) : FName(std::move(fileName)) {
    // Comes first so that a refused destination leaves no temporary file behind.
    CheckReplaceable(FName);
    std::random_device random;
    // Only a name that is already taken is worth another random suffix; any other error ends the
    // loop at once.
    for (int attempt = 0; attempt < 16 && Fd < 0; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x~", static_cast<unsigned>(random()));
        Temporary = FName + suffix;
        Fd = ScratchFiles::CreateFile(Temporary);
        if (Fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (Fd < 0) {
        throw EWavError(SystemError(AudioMessages::CannotCreate, FName));
    }
}

TOutputFile::~TOutputFile() {
    if (Fd >= 0) {
        platform::CloseFile(Fd);
    }
    if (!Committed) {
        ScratchFiles::Remove(Temporary);
    }
}

void TOutputFile::Write(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const int64_t written = platform::FileWrite(Fd, bytes.data(), bytes.size());
        if (written <= 0) {
            throw EWavError(SystemError(AudioMessages::CannotWrite, FName));
        }
        // A write may take only part of the bytes, so the loop goes on with the rest.
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
}

void TOutputFile::CopyFrom(const std::string& sourceName, int64_t offset, int64_t count) {
    const platform::TFileHandle source(platform::OpenFile(sourceName, platform::TFileAccess::Read));
    if (!source) {
        throw EWavError(SystemError(AudioMessages::CannotOpen, sourceName));
    }
    const int64_t copied = platform::FileCopyRange(source.Descriptor, offset, Fd, count);
    // A negative result is a failure with errno set; a short count means the source ended early.
    if (copied < 0) {
        throw EWavError(SystemError(AudioMessages::CannotCopyFrom, sourceName));
    }
    if (copied < count) {
        throw EWavError(std::string(AudioMessages::UnexpectedEnd) + sourceName);
    }
}

void TOutputFile::Commit() {
    // Fd is cleared before closing, so the destructor cannot close the descriptor twice if this
    // throws.
    const int descriptor = std::exchange(Fd, -1);
    // Closing can report a late write error, so it must succeed before the destination is
    // replaced.
    if (platform::CloseFile(descriptor) != 0) {
        throw EWavError(SystemError(AudioMessages::CannotWrite, FName));
    }
    if (ScratchFiles::Rename(Temporary, FName) != 0) {
        throw EWavError(SystemError(AudioMessages::CannotCreate, FName));
    }
    Committed = true;
}
