/*
 * Converts between the body of a LIST chunk and the entries that attach texts to cue points.
 * ReadList steps through the body identifier by identifier, counting the bytes it consumes, skips
 * INFO items and keeps labels, notes and labelled texts when the list type is "adtl". WriteList
 * builds the body in a buffer of its own, so that its size can be written in front of it.
 */
#include "audio/WavAdtl.h"

#include <algorithm>
#include <utility>

namespace {

std::string_view AsId(const std::array<uint8_t, 4>& id) {
    return {reinterpret_cast<const char*>(id.data()), id.size()};
}

// Text up to its terminating zero, which is consumed too, read no further than `limit`.
std::string ReadText(TWavReader& stream, int64_t limit) {
    std::string text;
    uint8_t byte = 0;
    // The limit is tested before the read, so the byte at the limit is left alone. A text without
    // a zero ends there or at the end of the stream.
    while (stream.Position() < limit && stream.Read(std::span(&byte, 1)) == 1 && byte != 0) {
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

bool IsInfoId(std::string_view id) {
    static constexpr std::string_view InfoIds = "IARL,IART,ICMS,ICMT,ICOP,ICRD,ICRP,IDIM,IDPI,IENG,"
                                                "IGNR,IKEY,ILGT,IMED,INAM,IPLT,IPRD,ISBJ,ISFT,ISHP,"
                                                "ISRC,ISRF,ITCH";
    // Each step of 5 passes four letters and a comma. The comparison is exact, so lower-case
    // identifiers do not match.
    for (size_t at = 0; at < InfoIds.size(); at += 5) {
        if (InfoIds.substr(at, 4) == id) {
            return true;
        }
    }
    return false;
}

// The list type, in any letter case.
bool IsAdtl(std::string_view id) {
    return id.size() == 4 && std::ranges::equal(id, ChunkId::Adtl, [](char a, char b) {
               // Only the identifier read is folded to lower case; the constant is compared as it
               // stands.
               return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
           });
}

// Terminator and padding together make the length even: "Hi" takes 2 + 1 + 1 = 4 bytes, "abc"
// takes 3 + 1 = 4.
void PutText(TWavBytes& out, const std::string& text) {
    AppendId(out, text);
    out.push_back(0);
    if (text.size() % 2 == 0) {
        out.push_back(0);
    }
}

} // namespace

void TAdtl::ReadList(TWavReader& stream, int32_t size) {
    const int64_t start = stream.Position();
    // A negative size counts as an empty list, and one that runs past the stream ends with the
    // stream.
    const int64_t end = std::min(start + std::max(size, 0), stream.Size());
    int64_t consumed = 0;
    bool listType = true;
    bool adtl = false;
    bool replaced = false;
    std::array<uint8_t, 4> id;
    while (consumed < size && stream.Remaining() >= 4) {
        stream.ReadExact(id);
        consumed += 4;
        const TChunkKind kind = ChunkKindOf(AsId(id));
        // The first identifier is the list type. An identifier that matches no branch below
        // advances the walk by its own 4 bytes only.
        if (listType) {
            adtl = IsAdtl(AsId(id));
            listType = false;
        }
        if (IsInfoId(AsId(id))) {
            if (stream.Remaining() < 4) {
                break;
            }
            int64_t skip = stream.ReadUInt32();
            // Items lie on even boundaries, so a size of 5 skips 6 bytes.
            skip += skip % 2;
            consumed += 4 + skip;
            stream.Seek(stream.Position() + skip);
        } else if (adtl && (kind == TChunkKind::Label || kind == TChunkKind::Note ||
                            kind == TChunkKind::LabeledText)) {
            const bool labeled = kind == TChunkKind::LabeledText;
            // After the identifier come the size and the cue identifier, 8 bytes; a labelled text
            // adds its length, purpose and four 16-bit fields, 16 more.
            if (stream.Remaining() < (labeled ? 24 : 8)) {
                break;
            }
            TAdtlComment entry;
            entry.Kind = labeled                     ? TAdtlKind::LabeledText
                         : kind == TChunkKind::Label ? TAdtlKind::Label
                                                     : TAdtlKind::Note;
            // The stored size is read only to get past it; the text ends at its zero or at the
            // list's end.
            stream.ReadUInt32();
            entry.CueId = stream.ReadUInt32();
            if (labeled) {
                entry.SampleLength = stream.ReadUInt32();
                stream.ReadExact(std::span(reinterpret_cast<uint8_t*>(entry.Purpose.data()), 4));
                entry.Country = stream.ReadUInt16();
                entry.Language = stream.ReadUInt16();
                entry.Dialect = stream.ReadUInt16();
                entry.CodePage = stream.ReadUInt16();
            }
            entry.Text = ReadText(stream, end);
            // The 1 is the terminating zero. After "adtl" (4) and a label's identifier (8), the
            // text "Hi" brings the count to 8 + 8 + 2 + 1 = 19, and the padding step below makes
            // it 20.
            consumed += (labeled ? 24 : 8) + static_cast<int64_t>(entry.Text.size()) + 1;
            // Clearing waits for the first entry, so a list that holds none, such as an INFO list,
            // leaves the existing entries alone.
            if (!std::exchange(replaced, true)) {
                Entries.clear();
            }
            Entries.push_back(std::move(entry));
            if (consumed % 2 != 0 && stream.Remaining() > 0) {
                stream.Seek(stream.Position() + 1);
                ++consumed;
            }
        }
    }
    // Wherever the walk stopped, the reader ends up at the list's end.
    stream.Seek(end);
}

void TAdtl::WriteList(std::vector<uint8_t>& stream) const {
    TWavBytes body;
    AppendId(body, ChunkId::Adtl);
    for (const TAdtlComment& entry : Entries) {
        if (entry.Kind != TAdtlKind::Label && entry.Kind != TAdtlKind::Note &&
            entry.Kind != TAdtlKind::LabeledText) {
            continue;
        }
        AppendId(body, entry.Kind == TAdtlKind::Label  ? ChunkId::Label
                       : entry.Kind == TAdtlKind::Note ? ChunkId::Note
                                                       : ChunkId::LabeledText);
        // The size is known only after the text, so a zero holds its place. An index is kept
        // instead of a pointer because appending may move the buffer.
        const size_t sizeAt = body.size();
        AppendUInt32(body, 0);
        AppendUInt32(body, entry.CueId);
        if (entry.Kind == TAdtlKind::LabeledText) {
            AppendUInt32(body, entry.SampleLength);
            AppendId(body, std::string_view(entry.Purpose.data(), entry.Purpose.size()));
            AppendUInt16(body, entry.Country);
            AppendUInt16(body, entry.Language);
            AppendUInt16(body, entry.Dialect);
            AppendUInt16(body, entry.CodePage);
        }
        // An empty label is written as a single space and reads back as one; empty notes and
        // labelled texts stay empty.
        PutText(body, entry.Kind == TAdtlKind::Label && entry.Text.empty() ? " " : entry.Text);
        PutUInt32(body.data() + sizeAt, static_cast<uint32_t>(body.size() - sizeAt - 4));
    }
    // Counts "adtl" and the entries but not the LIST identifier, which the caller must already
    // have appended, nor this size field.
    AppendUInt32(stream, static_cast<uint32_t>(body.size()));
    stream.insert(stream.end(), body.begin(), body.end());
}
