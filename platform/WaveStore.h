#pragma once

#include "platform/WaveFile.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// The sound of a wave-audio device, kept on disk: the data of the WAV file it opened, read where
// it lies, and what it recorded, written to a scratch file as it comes. Memory holds only the
// list of pieces the sound is made of, one more for each place a recording went in.
namespace platform {

class TWaveStore {
public:
    // The file's data becomes the whole sound.
    TWaveRead Open(const std::filesystem::path& path);
    const TWaveFormat& OpenedFormat() const { return Opened.Format(); }

    uint64_t Size() const { return Total; }
    // Puts the bytes in at `at` (at most Size()), moving what follows; false with errno set
    // when the scratch file cannot take them (the disk is full or the file too large), and the
    // sound is as it was.
    bool Insert(uint64_t at, std::span<const uint8_t> bytes);
    // Bytes from `at`; false when they cannot be read. Any thread, while nothing is inserted.
    bool Read(uint64_t at, std::span<uint8_t> into) const;

private:
    enum class TSource { Opened, Scratch };
    struct TPiece {
        TSource Source;
        uint64_t Offset;
        uint64_t Length;
    };

    bool OpenScratch();

    TWaveFileReader Opened;
    // Nameless from the start, so that nothing is left behind however the program ends.
    TFileDescriptor Scratch;
    uint64_t ScratchSize = 0;
    std::vector<TPiece> Pieces;
    uint64_t Total = 0;
};

} // namespace platform
