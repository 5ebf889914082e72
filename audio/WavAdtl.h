#pragma once

#include "audio/WavReader.h"

enum class TAdtlKind : int32_t { Label = 0, Note = 1, LabeledText = 2 };

// One entry of an associated-data list: a label, a note or a labelled text of a cue point.
struct TAdtlComment {
    TAdtlKind Kind = TAdtlKind::Label;
    uint32_t CueId = 0;
    std::string Text;
    // Labelled texts only.
    uint32_t SampleLength = 0;
    std::array<char, 4> Purpose{};
    uint16_t Country = 0;
    uint16_t Language = 0;
    uint16_t Dialect = 0;
    uint16_t CodePage = 0;

    bool operator==(const TAdtlComment&) const = default;
};

class TAdtl {
public:
    std::vector<TAdtlComment> Entries;

    // Reads a LIST chunk's body of `size` bytes from the reader's position and leaves the reader
    // at the list's end. The first entry found replaces all entries; later ones are appended.
    void ReadList(TWavReader& stream, int32_t size);
    // Appends the LIST chunk's size and body ("adtl" and one sub-chunk per entry).
    void WriteList(std::vector<uint8_t>& stream) const;
};
