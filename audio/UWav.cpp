#include "audio/UWav.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int64_t MaxSize = std::numeric_limits<int32_t>::max();
constexpr size_t CopyBlock = 1 << 20;

using TBytes = std::vector<uint8_t>;

void PutId(TBytes& out, std::string_view id) {
    out.insert(out.end(), id.begin(), id.end());
}

void PutUInt16(TBytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutUInt32(TBytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void PatchUInt32(TBytes& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint16_t GetUInt16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t GetUInt32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

void PutFormat(TBytes& out, const TWavFormat& format) {
    PutUInt16(out, format.FormatTag);
    PutUInt16(out, format.Channels);
    PutUInt32(out, format.SamplesPerSec);
    PutUInt32(out, format.AvgBytesPerSec);
    PutUInt16(out, format.BlockAlign);
    PutUInt16(out, format.BitsPerSample);
}

TWavFormat GetFormat(const uint8_t* bytes) {
    return {GetUInt16(bytes),     GetUInt16(bytes + 2),  GetUInt32(bytes + 4),
            GetUInt32(bytes + 8), GetUInt16(bytes + 12), GetUInt16(bytes + 14)};
}

std::string_view AsId(const std::array<uint8_t, 4>& id) {
    return {reinterpret_cast<const char*>(id.data()), id.size()};
}

// Identifiers are ASCII; the resynchronising walk asks for every byte of a file, so this stays
// clear of the locale.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIdIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string SystemError(std::string_view what, const std::string& fileName) {
    return std::string(what) + " " + fileName + ": " + std::strerror(errno);
}

// An output file written under a temporary name beside its destination and renamed over it only
// when complete, so a failed write leaves no partial file and an output that names one of its
// own sources does not destroy that source before it is read.
class TOutputFile {
public:
    explicit TOutputFile(std::string fileName) : Name(std::move(fileName)) {
        std::random_device random;
        for (int attempt = 0; attempt < 16 && Fd < 0; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%08x~", static_cast<unsigned>(random()));
            Temporary = Name + suffix;
            Fd = ::open(Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (Fd < 0 && errno != EEXIST) {
                break;
            }
        }
        if (Fd < 0) {
            throw EWavError(SystemError("cannot create", Name));
        }
    }

    ~TOutputFile() {
        if (Fd >= 0) {
            ::close(Fd);
        }
        if (!Committed) {
            ::unlink(Temporary.c_str());
        }
    }

    TOutputFile(const TOutputFile&) = delete;
    int Descriptor() const { return Fd; }
    TOutputFile& operator=(const TOutputFile&) = delete;

    void Write(std::span<const uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(Fd, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                throw EWavError(SystemError("cannot write", Name));
            }
            bytes = bytes.subspan(static_cast<size_t>(written));
        }
    }

    void Commit() {
        const int descriptor = std::exchange(Fd, -1);
        if (::close(descriptor) != 0) {
            throw EWavError(SystemError("cannot write", Name));
        }
        if (::rename(Temporary.c_str(), Name.c_str()) != 0) {
            throw EWavError(SystemError("cannot create", Name));
        }
        Committed = true;
    }

private:
    std::string Name;
    std::string Temporary;
    int Fd = -1;
    bool Committed = false;
};

struct TSourceFile {
    explicit TSourceFile(const std::string& fileName)
        : Fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (Fd < 0) {
            throw EWavError(SystemError("cannot open", fileName));
        }
    }
    ~TSourceFile() { ::close(Fd); }
    TSourceFile(const TSourceFile&) = delete;
    TSourceFile& operator=(const TSourceFile&) = delete;

    const int Fd;
};

// Copies `count` bytes of a file from `offset` on to the output: in the kernel where it can,
// else a block at a time. EWavError when the file ends first.
void CopyBytes(const std::string& sourceName, int64_t offset, TOutputFile& out, int64_t count) {
    const TSourceFile file(sourceName);
    const int source = file.Fd;
    off_t from = offset;
    bool inKernel = true;
    TBytes block;
    while (count > 0) {
        const size_t part = static_cast<size_t>(std::min<int64_t>(count, CopyBlock));
        ssize_t copied = -1;
        if (inKernel) {
            copied = ::copy_file_range(source, &from, out.Descriptor(), nullptr, part, 0);
            inKernel = copied >= 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL &&
                                       errno != EOPNOTSUPP);
        }
        if (!inKernel) {
            block.resize(part);
            copied = ::pread(source, block.data(), part, from);
            if (copied > 0) {
                out.Write(std::span(block).first(static_cast<size_t>(copied)));
                from += copied;
            }
        }
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied < 0) {
            throw EWavError(SystemError("cannot copy from", sourceName));
        }
        if (copied == 0) {
            throw EWavError("unexpected end of " + sourceName);
        }
        count -= copied;
    }
}

// Copies `count` source bytes, writing `width` of every `step` bytes `repeat` times: the channel
// conversions of a concatenation.
void CopyConverted(TWavReader& source, TOutputFile& out, int64_t count, size_t step, size_t width,
                   size_t repeat) {
    const size_t frames = CopyBlock / step;
    TBytes in(frames * step);
    TBytes converted(frames * width * repeat);
    for (int64_t left = count - count % static_cast<int64_t>(step); left > 0;) {
        const size_t bytes =
            static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(in.size())));
        source.ReadExact(std::span(in).first(bytes));
        uint8_t* to = converted.data();
        for (size_t from = 0; from < bytes; from += step) {
            for (size_t copy = 0; copy < repeat; ++copy, to += width) {
                std::memcpy(to, in.data() + from, width);
            }
        }
        out.Write(std::span(converted.data(), to));
        left -= static_cast<int64_t>(bytes);
    }
}

TBytes ReadBytes(TWavReader& stream, uint32_t size) {
    TBytes bytes(static_cast<size_t>(std::min<int64_t>(size, stream.Remaining())));
    stream.ReadExact(bytes);
    return bytes;
}

void PutChunk(TBytes& out, std::string_view id, std::span<const uint8_t> content) {
    if (content.empty()) {
        return;
    }
    PutId(out, id);
    PutUInt32(out, static_cast<uint32_t>(content.size()));
    out.insert(out.end(), content.begin(), content.end());
}

// Text up to its terminating zero, which is consumed too, read no further than `limit`.
std::string ReadText(TWavReader& stream, int64_t limit) {
    std::string text;
    uint8_t byte = 0;
    while (stream.Position() < limit && stream.Read(std::span(&byte, 1)) == 1 && byte != 0) {
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

bool IsInfoId(std::string_view id) {
    static constexpr std::string_view InfoIds = "IARL,IART,ICMS,ICMT,ICOP,ICRD,ICRP,IDIM,IDPI,IENG,"
                                                "IGNR,IKEY,ILGT,IMED,INAM,IPLT,IPRD,ISBJ,ISFT,ISHP,"
                                                "ISRC,ISRF,ITCH";
    for (size_t at = 0; at < InfoIds.size(); at += 5) {
        if (InfoIds.substr(at, 4) == id) {
            return true;
        }
    }
    return false;
}

void PutText(TBytes& out, const std::string& text) {
    PutId(out, text);
    out.push_back(0);
    if (text.size() % 2 == 0) {
        out.push_back(0);
    }
}

int64_t Span(int32_t startByte, int32_t endByte) {
    return std::abs(int64_t{endByte} - startByte);
}

} // namespace

std::array<uint8_t, CanonicalHeaderSize> CanonicalHeader(const TWavFormat& format,
                                                         uint32_t dataSize) {
    TBytes bytes;
    PutId(bytes, "RIFF");
    PutUInt32(bytes, 36 + dataSize);
    PutId(bytes, "WAVEfmt ");
    PutUInt32(bytes, 16);
    PutFormat(bytes, format);
    PutId(bytes, "data");
    PutUInt32(bytes, dataSize);
    std::array<uint8_t, CanonicalHeaderSize> header;
    std::ranges::copy(bytes, header.begin());
    return header;
}

TWavReader::TWavReader(const std::string& fileName, size_t windowSize)
    : Name(fileName), File(std::fopen(fileName.c_str(), "rb")), Window(windowSize) {
    struct stat status {};
    if (!File) {
        throw EWavError(SystemError("cannot open", fileName));
    }
    if (::fstat(::fileno(File.get()), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw EWavError("cannot open " + fileName + ": not a regular file");
    }
    FileSize = status.st_size;
}

TWavReader::TWavReader(std::span<const uint8_t> bytes)
    : Name("memory block"), Buffer(bytes), FileSize(static_cast<int64_t>(bytes.size())) {}

void TWavReader::Seek(int64_t position) {
    Pos = std::clamp<int64_t>(position, 0, FileSize);
}

bool TWavReader::Fill() {
    if (!File || ::fseeko(File.get(), Pos, SEEK_SET) != 0) {
        return false;
    }
    const size_t got = std::fread(Window.data(), 1, Window.size(), File.get());
    Buffer = std::span(Window).first(got);
    BufferStart = Pos;
    return got > 0;
}

size_t TWavReader::Read(std::span<uint8_t> into) {
    size_t done = 0;
    while (done < into.size() && Pos < FileSize) {
        const int64_t inBuffer = Pos - BufferStart;
        if (inBuffer >= 0 && inBuffer < static_cast<int64_t>(Buffer.size())) {
            const size_t part =
                std::min(into.size() - done, Buffer.size() - static_cast<size_t>(inBuffer));
            std::memcpy(into.data() + done, Buffer.data() + inBuffer, part);
            done += part;
            Pos += static_cast<int64_t>(part);
        } else if (File && into.size() - done >= Window.size()) {
            if (::fseeko(File.get(), Pos, SEEK_SET) != 0) {
                break;
            }
            const size_t got = std::fread(into.data() + done, 1, into.size() - done, File.get());
            if (got == 0) {
                break;
            }
            done += got;
            Pos += static_cast<int64_t>(got);
        } else if (!Fill()) {
            break;
        }
    }
    return done;
}

void TWavReader::ReadExact(std::span<uint8_t> into) {
    if (Read(into) != into.size()) {
        throw EWavError("unexpected end of " + Name);
    }
}

uint32_t TWavReader::ReadUInt32() {
    std::array<uint8_t, 4> bytes;
    ReadExact(bytes);
    return GetUInt32(bytes.data());
}

uint16_t TWavReader::ReadUInt16() {
    std::array<uint8_t, 2> bytes;
    ReadExact(bytes);
    return GetUInt16(bytes.data());
}

void TAdtl::ReadList(TWavReader& stream, int32_t size) {
    const int64_t start = stream.Position();
    const int64_t end = std::min(start + std::max(size, 0), stream.Size());
    int64_t consumed = 0;
    bool listType = true;
    bool adtl = false;
    bool replaced = false;
    std::array<uint8_t, 4> id;
    while (consumed < size && stream.Remaining() >= 4) {
        stream.ReadExact(id);
        consumed += 4;
        const int index = TWav::ChunkIndex(AsId(id));
        if (listType) {
            adtl = SameIdIgnoringCase(AsId(id), "adtl");
            listType = false;
        }
        if (IsInfoId(AsId(id))) {
            if (stream.Remaining() < 4) {
                break;
            }
            int64_t skip = stream.ReadUInt32();
            skip += skip % 2;
            consumed += 4 + skip;
            stream.Seek(stream.Position() + skip);
        } else if (adtl && index >= 8 && index <= 10) {
            const bool labeled = index == 9;
            if (stream.Remaining() < (labeled ? 24 : 8)) {
                break;
            }
            TAdtlComment entry;
            entry.Kind = labeled      ? TAdtlKind::LabeledText
                         : index == 8 ? TAdtlKind::Label
                                      : TAdtlKind::Note;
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
            consumed += (labeled ? 24 : 8) + static_cast<int64_t>(entry.Text.size()) + 1;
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
    stream.Seek(end);
}

void TAdtl::WriteList(std::vector<uint8_t>& stream) const {
    TBytes body;
    PutId(body, "adtl");
    for (const TAdtlComment& entry : Entries) {
        if (entry.Kind != TAdtlKind::Label && entry.Kind != TAdtlKind::Note &&
            entry.Kind != TAdtlKind::LabeledText) {
            continue;
        }
        PutId(body, entry.Kind == TAdtlKind::Label  ? "labl"
                    : entry.Kind == TAdtlKind::Note ? "note"
                                                    : "ltxt");
        const size_t sizeAt = body.size();
        PutUInt32(body, 0);
        PutUInt32(body, entry.CueId);
        if (entry.Kind == TAdtlKind::LabeledText) {
            PutUInt32(body, entry.SampleLength);
            PutId(body, std::string_view(entry.Purpose.data(), entry.Purpose.size()));
            PutUInt16(body, entry.Country);
            PutUInt16(body, entry.Language);
            PutUInt16(body, entry.Dialect);
            PutUInt16(body, entry.CodePage);
        }
        PutText(body, entry.Kind == TAdtlKind::Label && entry.Text.empty() ? " " : entry.Text);
        PatchUInt32(body, sizeAt, static_cast<uint32_t>(body.size() - sizeAt - 4));
    }
    PutUInt32(stream, static_cast<uint32_t>(body.size()));
    stream.insert(stream.end(), body.begin(), body.end());
}

int TWav::ChunkIndex(std::string_view identifier) {
    static constexpr std::array<std::string_view, 13> Ids = {"riff", "wave", "fmt ", "data", "fact",
                                                             "cue ", "plst", "list", "labl", "ltxt",
                                                             "note", "smpl", "inst"};
    if (identifier.size() != 4) {
        return -1;
    }
    std::array<char, 4> lower;
    std::ranges::transform(identifier, lower.begin(), LowerAscii);
    const auto found = std::ranges::find(Ids, std::string_view(lower.data(), lower.size()));
    return found == Ids.end() ? -1 : static_cast<int>(found - Ids.begin());
}

void TWav::LoadFromFile(const std::string& fileName, bool loadData) {
    std::error_code error;
    if (!std::filesystem::exists(fileName, error)) {
        return;
    }
    FileName = fileName;
    TWavReader stream(fileName);
    std::array<uint8_t, 4> id;
    while (stream.Remaining() >= 4) {
        stream.ReadExact(id);
        const int index = ChunkIndex(AsId(id));
        const bool sized = index == 0 || (index >= 2 && index <= 7) || index >= 11;
        if (sized && stream.Remaining() < 4) {
            break;
        }
        switch (index) {
        case -1:
            stream.Seek(stream.Position() - 3);
            break;
        case 0:
            RiffSize = static_cast<int32_t>(stream.ReadUInt32());
            break;
        case 2: {
            stream.ReadUInt32();
            std::array<uint8_t, 16> format;
            if (stream.Read(format) != format.size()) {
                return;
            }
            Format = GetFormat(format.data());
            break;
        }
        case 3: {
            const uint32_t declared = stream.ReadUInt32();
            if (stream.Position() > MaxSize) {
                throw EWavError("data chunk of " + fileName + " starts beyond 2 GiB");
            }
            const int64_t size = std::min({int64_t{declared}, stream.Remaining(), MaxSize});
            Data.clear();
            DataOffset = static_cast<int32_t>(stream.Position());
            DataSize = static_cast<int32_t>(size);
            if (loadData) {
                Data.resize(static_cast<size_t>(size));
                stream.ReadExact(Data);
            } else {
                stream.Seek(stream.Position() + size);
            }
            if (declared > size) {
                // Nothing the model can address lies beyond a cut-off data chunk.
                stream.Seek(stream.Size());
            }
            break;
        }
        case 4:
            Fact = ReadBytes(stream, stream.ReadUInt32());
            break;
        case 6:
            Plst = ReadBytes(stream, stream.ReadUInt32());
            break;
        case 11:
            Smpl = ReadBytes(stream, stream.ReadUInt32());
            break;
        case 12:
            Inst = ReadBytes(stream, stream.ReadUInt32());
            break;
        case 5: {
            stream.ReadUInt32();
            if (stream.Remaining() < 4) {
                return;
            }
            const int64_t count = std::min<int64_t>(stream.ReadUInt32(), stream.Remaining() / 24);
            CuePoints.resize(static_cast<size_t>(count));
            for (TCuePoint& cue : CuePoints) {
                std::array<uint8_t, 24> record;
                stream.ReadExact(record);
                cue.Identifier = GetUInt32(record.data());
                cue.Position = GetUInt32(record.data() + 4);
                std::memcpy(cue.ChunkId.data(), record.data() + 8, 4);
                cue.ChunkStart = GetUInt32(record.data() + 12);
                cue.BlockStart = GetUInt32(record.data() + 16);
                cue.SampleOffset = GetUInt32(record.data() + 20);
            }
            break;
        }
        case 7: {
            const int64_t size = std::min<int64_t>(stream.ReadUInt32(), MaxSize);
            Adtl.ReadList(stream, static_cast<int32_t>(size));
            break;
        }
        default:
            break;
        }
    }
}

bool TWav::SaveToFile(const std::string& fileName) {
    if (Data.empty()) {
        return false;
    }
    TBytes tail;
    PutChunk(tail, "fact", Fact);
    if (!CuePoints.empty()) {
        PutId(tail, "cue ");
        PutUInt32(tail, static_cast<uint32_t>(4 + 24 * CuePoints.size()));
        PutUInt32(tail, static_cast<uint32_t>(CuePoints.size()));
        for (const TCuePoint& cue : CuePoints) {
            PutUInt32(tail, cue.Identifier);
            PutUInt32(tail, cue.Position);
            PutId(tail, std::string_view(cue.ChunkId.data(), 4));
            PutUInt32(tail, cue.ChunkStart);
            PutUInt32(tail, cue.BlockStart);
            PutUInt32(tail, cue.SampleOffset);
        }
    }
    PutChunk(tail, "plst", Plst);
    if (!Adtl.Entries.empty()) {
        PutId(tail, "LIST");
        Adtl.WriteList(tail);
    }
    PutChunk(tail, "smpl", Smpl);
    PutChunk(tail, "inst", Inst);

    const int64_t riffSize = 36 + static_cast<int64_t>(Data.size() + tail.size());
    if (riffSize > MaxSize) {
        throw EWavError("cannot write " + fileName + ": larger than a WAV file can be");
    }
    auto header = CanonicalHeader(Format, static_cast<uint32_t>(Data.size()));
    TBytes riff;
    PutUInt32(riff, static_cast<uint32_t>(riffSize));
    std::ranges::copy(riff, header.begin() + 4);
    TOutputFile out(fileName);
    out.Write(header);
    out.Write(Data);
    out.Write(tail);
    out.Commit();
    RiffSize = static_cast<int32_t>(riffSize);
    return true;
}

void TWav::Clear() {
    FileName.clear();
    RiffSize = -1;
    DataOffset = -1;
    DataSize = -1;
    Data.clear();
    Fact.clear();
    Plst.clear();
    Smpl.clear();
    Inst.clear();
}

void TWav::GetCuePoint(int32_t index, TCuePointInfo& info) const {
    if (index < 0 || index > LastCueIndex()) {
        throw EWavError("no cue point " + std::to_string(index));
    }
    const TCuePoint& cue = CuePoints[static_cast<size_t>(index)];
    info.SampleOffset = static_cast<int32_t>(cue.SampleOffset);
    info.Label.clear();
    info.Note.clear();
    for (const TAdtlComment& entry : Adtl.Entries) {
        if (entry.CueId != cue.Identifier) {
            continue;
        }
        if (entry.Kind == TAdtlKind::Label) {
            info.Label = entry.Text;
        } else if (entry.Kind == TAdtlKind::Note) {
            info.Note = entry.Text;
        }
    }
}

void TWav::SaveConcatenated(const std::string& fileName, const TWav& other) {
    for (const TWav* source : {static_cast<const TWav*>(this), &other}) {
        if (source->FileName.empty() || source->DataOffset < 0 || source->DataSize < 0) {
            throw EWavError("cannot join " + source->FileName + ": no data chunk was found");
        }
    }
    const bool sameChannels = Format.Channels == other.Format.Channels;
    const bool mono = Format.Channels == 1;
    if (!sameChannels && !(mono && other.Format.Channels == 2) &&
        !(Format.Channels == 2 && other.Format.Channels == 1)) {
        throw EWavError("cannot join " + std::to_string(other.Format.Channels) + " channels onto " +
                        std::to_string(Format.Channels));
    }
    // The sample width follows this model's block align; both files have the same one.
    const size_t width = Format.BlockAlign == (mono ? 1 : 2) ? 1 : 2;
    const int64_t otherSize = other.DataSize;
    int64_t added = otherSize;
    if (!sameChannels) {
        added = mono ? otherSize / (2 * width) * width : otherSize / width * 2 * width;
    }
    const int64_t dataSize = DataSize + added;
    if (36 + dataSize > MaxSize) {
        throw EWavError("cannot write " + fileName + ": larger than a WAV file can be");
    }

    TWavReader second(other.FileName);
    second.Seek(other.DataOffset);
    TOutputFile out(fileName);
    out.Write(CanonicalHeader(Format, static_cast<uint32_t>(dataSize)));
    CopyBytes(FileName, DataOffset, out, DataSize);
    if (sameChannels) {
        CopyBytes(other.FileName, other.DataOffset, out, otherSize);
    } else if (mono) {
        CopyConverted(second, out, otherSize, 2 * width, width, 1);
    } else {
        CopyConverted(second, out, otherSize, width, width, 2);
    }
    out.Commit();
}

void TWav::ExtractToFile(const std::string& fileName, int32_t startByte, int32_t endByte) {
    const int64_t count = Span(startByte, endByte);
    const int64_t from = int64_t{DataOffset} + startByte;
    if (DataOffset < 0 || FileName.empty()) {
        throw EWavError("cannot cut " + FileName + ": no data chunk was found");
    }
    if (from < 0) {
        throw EWavError("cannot cut " + FileName + ": the range starts before the file");
    }
    if (36 + count > MaxSize) {
        throw EWavError("cannot write " + fileName + ": larger than a WAV file can be");
    }
    TWavReader source(FileName);
    if (from + count > source.Size()) {
        throw EWavError("cannot cut " + FileName + ": the range runs past the end of the file");
    }
    TOutputFile out(fileName);
    out.Write(CanonicalHeader(Format, static_cast<uint32_t>(count)));
    CopyBytes(FileName, from, out, count);
    out.Commit();
    RiffSize = static_cast<int32_t>(count + 36);
}

void TWav::CopyDataFrom(const TWav& source, int32_t startByte, int32_t endByte) {
    Data.clear();
    if (startByte < 0) {
        throw EWavError("cannot copy data: the range starts before the data");
    }
    const int64_t available = static_cast<int64_t>(source.Data.size()) - startByte;
    const int64_t count = std::min(Span(startByte, endByte), available);
    if (count > 0) {
        const auto from = source.Data.begin() + startByte;
        Data.assign(from, from + count);
    }
}

void TWav::ReadSamplePoints(int32_t startByte, int32_t endByte, int32_t count,
                            TIntArray& samples) const {
    const bool fromData = !Data.empty();
    const int64_t base = fromData ? 0 : DataOffset;
    int64_t end = std::min(endByte, DataSize);
    int64_t start = startByte < 0 ? 0 : startByte;
    if (start > end) {
        start = 0;
    }
    int64_t points = std::max<int64_t>(std::min<int64_t>(count, end - start), 1);
    const bool stereo = Format.Channels == 2;
    int64_t step = (end - start) / points;
    if (stereo) {
        step /= 2;
    }
    const size_t width = Format.BitsPerSample == 8 ? 1 : 2;
    const size_t frame = stereo ? 2 * width : width;

    std::optional<TWavReader> file;
    if (!fromData) {
        if (FileName.empty() || DataOffset < 0) {
            throw EWavError("cannot read samples: no data chunk was found");
        }
        file.emplace(FileName, 4096);
    }
    TIntArray values;
    values.reserve(static_cast<size_t>(std::min<int64_t>(points, 1 << 20)) * (stereo ? 2 : 1));
    const int64_t size = fromData ? static_cast<int64_t>(Data.size()) : file->Size();
    std::array<uint8_t, 4> bytes{};
    for (int64_t i = 0; i < points; ++i) {
        const int64_t at = base + start + (stereo ? 2 * i * step : i * step);
        // The step is not a whole frame, so the last point may reach past the end of a source
        // whose data comes last: that read comes back short, and what is missing counts as 0.
        bytes.fill(0);
        const auto got =
            static_cast<size_t>(std::clamp<int64_t>(size - at, 0, static_cast<int64_t>(frame)));
        if (fromData) {
            if (got > 0) {
                std::memcpy(bytes.data(), Data.data() + at, got);
            }
        } else {
            file->Seek(at);
            file->ReadExact(std::span(bytes).first(got));
        }
        for (size_t channel = 0; channel < frame / width; ++channel) {
            const uint8_t* sample = bytes.data() + channel * width;
            values.push_back(width == 1 ? int32_t{sample[0]}
                                        : int32_t{static_cast<int16_t>(GetUInt16(sample))});
        }
    }
    samples = std::move(values);
}
