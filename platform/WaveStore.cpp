/*
 * Keeps a sound as an ordered list of pieces, each a byte range of the opened WAV file or of a
 * scratch file, so an insertion in the middle moves no sample bytes. Insert appends the new bytes
 * to the scratch file and then lengthens, adds or splits pieces; Read walks the same list and
 * fetches each range from its source. The lengths of the pieces add up to Total, and no piece is
 * empty.
 */
#include "platform/WaveStore.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

// A file over the size limit must fail its write (EFBIG) rather than end the program.
void IgnoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        // Only the default action is replaced, so a handler installed elsewhere stays in force.
        if (sigaction(SIGXFSZ, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) {
            action.sa_handler = SIG_IGN;
            sigaction(SIGXFSZ, &action, nullptr);
        }
    });
}

// In the temporary folder (TMPDIR), without a name where the file system allows it, else
// unlinked at once.
TFileDescriptor MakeScratchFile() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    const std::string base = error ? std::string("/tmp") : folder.string();
    TFileDescriptor file(::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file) {
        return file;
    }
    std::string pattern = base + "/quillon-recording-XXXXXX";
    // mkostemp writes the chosen name into the pattern, which the unlink below then uses.
    file = TFileDescriptor(::mkostemp(pattern.data(), O_CLOEXEC));
    if (file) {
        ::unlink(pattern.c_str());
    }
    return file;
}

} // namespace

TWaveRead TWaveStore::Open(const std::filesystem::path& path) {
    const TWaveRead result = Opened.Open(path);
    if (result == TWaveRead::Ok) {
        // The old list goes only once the new file is open. Scratch bytes already written stay,
        // and ScratchSize keeps counting after them.
        Pieces.clear();
        Total = Opened.DataSize();
        if (Total > 0) {
            Pieces.push_back({TSource::Opened, 0, Total});
        }
    }
    return result;
}

bool TWaveStore::OpenScratch() {
    if (!Scratch) {
        IgnoreFileSizeSignal();
        Scratch = MakeScratchFile();
    }
    return static_cast<bool>(Scratch);
}

bool TWaveStore::Insert(uint64_t at, std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        return true;
    }
    if (!OpenScratch() || !Scratch.WriteAt(ScratchSize, bytes)) {
        return false;
    }
    // The list changes only after the bytes are on file. A failed write leaves ScratchSize alone,
    // so the next one starts at the same offset.
    const TPiece added{TSource::Scratch, ScratchSize, bytes.size()};
    ScratchSize += bytes.size();
    Total += bytes.size();
    uint64_t start = 0;
    auto piece = Pieces.begin();
    // Stops at the first piece whose end reaches `at`, so an insertion at a boundary finds the
    // piece before it.
    for (; piece != Pieces.end() && start + piece->Length < at; ++piece) {
        start += piece->Length;
    }
    if (piece != Pieces.end() && start + piece->Length == at) {
        // A recording that goes on where it left off lengthens its piece.
        if (piece->Source == TSource::Scratch && piece->Offset + piece->Length == added.Offset) {
            piece->Length += added.Length;
            return true;
        }
        Pieces.insert(piece + 1, added);
        return true;
    }
    if (piece == Pieces.end() || start == at) {
        Pieces.insert(piece, added);
        return true;
    }
    // Inside a piece: with 100 bytes from offset 0 and `at` 30, the head keeps 30 and the tail
    // takes 70 from offset 30.
    const uint64_t head = at - start;
    const TPiece tail{piece->Source, piece->Offset + head, piece->Length - head};
    piece->Length = head;
    // Each insert may move the vector's storage, so the second position comes from the iterator
    // the first returned.
    Pieces.insert(Pieces.insert(piece + 1, added) + 1, tail);
    return true;
}

bool TWaveStore::Read(uint64_t at, std::span<uint8_t> into) const {
    uint64_t start = 0;
    for (const TPiece& piece : Pieces) {
        if (into.empty()) {
            break;
        }
        if (at < start + piece.Length) {
            const uint64_t within = at - start;
            const auto size =
                static_cast<size_t>(std::min<uint64_t>(piece.Length - within, into.size()));
            const std::span<uint8_t> part = into.first(size);
            const bool read = piece.Source == TSource::Opened
                                  ? Opened.Read(piece.Offset + within, part)
                                  : Scratch.ReadAt(piece.Offset + within, part);
            if (!read) {
                return false;
            }
            into = into.subspan(size);
            // `at` now equals the end of this piece if more is wanted, so the next piece is read
            // from its beginning.
            at += size;
        }
        start += piece.Length;
    }
    // Bytes still wanted here lie past the end of the sound.
    return into.empty();
}

} // namespace platform
