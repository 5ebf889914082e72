/*
 * Encodes 16-bit PCM to Ogg Vorbis on the output's worker thread. PrepareOutput opens the target,
 * starts the input and writes the header pages; OutputChunk then feeds one read at a time to the
 * codec and moves the resulting packets into pages; FinishOutput closes what was opened. Two flags
 * mark the end: InputEnded once the codec has been told there is no more PCM, EndOfStream once the
 * last page is out. EncoderLive guards the release of the codec state, which can be asked for more
 * than once.
 */
#include "audio/ACS_Vorbis.h"

#include "audio/Codec.h"
#include "audio/VorbisEnc.h"
#include "audio/VorbisFile.h"
#include "audio/ogg.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <strings.h>

namespace {

// Runs before the output base is made, so a missing library leaves nothing to tear down.
TComponent* CheckedOwner(TComponent* owner) {
    if (!OggLibrary().Complete()) {
        throw EACSException(AudioMessages::OggNotLoaded);
    }
    if (!VorbisLibrary().Complete()) {
        throw EACSException(AudioMessages::VorbisNotLoaded);
    }
    if (!VorbisFileLibrary().Complete()) {
        throw EACSException(AudioMessages::VorbisFileNotLoaded);
    }
    if (!VorbisEncLibrary().Complete()) {
        throw EACSException(AudioMessages::VorbisEncNotLoaded);
    }
    return owner;
}

std::string_view NameOf(std::string_view line) {
    const size_t equals = line.find('=');
    // A line that starts with the equals sign also has an empty name and is skipped like one
    // without any.
    return equals == std::string_view::npos ? std::string_view() : line.substr(0, equals);
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

float SampleAt(const uint8_t* bytes) {
    // Scales to the range from -1.0 to just under 1.0; 16384 gives 0.5.
    return static_cast<float>(static_cast<int16_t>(bytes[0] | (bytes[1] << 8))) / 32768.0f;
}

} // namespace

TVorbisOut::TVorbisOut(TComponent* owner) : TACSStreamedOutput(CheckedOwner(owner)) {}

TVorbisOut::~TVorbisOut() {
    // Covers a run the worker was stopped in, which got no FinishOutput.
    ReleaseEncoder();
}

void TVorbisOut::AddComments() {
    const auto& vorbis = VorbisLibrary().Entries();
    for (const std::string& line : FComments) {
        const std::string_view name = NameOf(line);
        if (name.empty()) {
            continue;
        }
        // The search finds at least the line itself. With Artist=A and artist=B the tags become
        // Artist=A and artist=A; equal name lengths make the same offset fit both lines.
        const auto first = std::ranges::find_if(
            FComments, [name](const std::string& other) { return SameName(NameOf(other), name); });
        const std::string tag(name);
        const std::string value = first->substr(name.size() + 1);
        vorbis.vorbis_comment_add_tag(&Comment, tag.c_str(), value.c_str());
    }
}

void TVorbisOut::PrepareOutput() {
    const auto& ogg = OggLibrary().Entries();
    const auto& vorbis = VorbisLibrary().Entries();
    const auto& encoder = VorbisEncLibrary().Entries();
    if (!StreamAssigned()) {
        if (FFileName.empty()) {
            throw EACSException(AudioMessages::OutputFileNameNotAssigned);
        }
        OwnStream = std::make_unique<TFileStream>(FFileName, TFileMode::Create);
        FStream = OwnStream.get();
    }
    // What this run created goes again when it cannot start; an input that did not begin
    // reading for it may be another reader's.
    bool reading = false;
    auto abandon = [this, &reading] {
        ReleaseEncoder();
        if (reading) {
            try {
                Input()->EndRead();
            } catch (const std::exception&) {
            }
        }
        if (OwnStream) {
            OwnStream.reset();
            FStream = nullptr;
            std::error_code ignored;
            std::filesystem::remove(platform::SystemPath(FFileName), ignored);
        }
    };
    try {
        TACSInput& input = *Input();
        input.BeginRead();
        reading = true;
        EndOfStream = false;
        InputEnded = false;
        Pending = 0;
        const int32_t channels = input.Channels();
        FrameBytes = channels == 2 ? 4 : 2;
        vorbis.vorbis_info_init(&Info);
        if ((channels != 1 && channels != 2) ||
            encoder.vorbis_encode_init_vbr(&Info, channels, input.SampleRate(), Compression) != 0) {
            // EncoderLive is still false here, so abandon would not clear Info.
            vorbis.vorbis_info_clear(&Info);
            throw EACSException(AudioMessages::VorbisUnsupportedFormat);
        }
        vorbis.vorbis_comment_init(&Comment);
        AddComments();
        vorbis.vorbis_analysis_init(&Dsp, &Info);
        vorbis.vorbis_block_init(&Dsp, &Block);
        ogg.ogg_stream_init(&StreamState, Serial);
        // From here on ReleaseEncoder clears all five structures, so they must all be set up by
        // now.
        EncoderLive = true;

        vorbis.vorbis_analysis_headerout(&Dsp, &Comment, &Header, &HeaderComment, &HeaderCode);
        ogg.ogg_stream_packetin(&StreamState, &Header);
        ogg.ogg_stream_packetin(&StreamState, &HeaderComment);
        ogg.ogg_stream_packetin(&StreamState, &HeaderCode);
        // Flushing forces the headers out even when a page is not full, so audio starts on a fresh
        // page as Ogg Vorbis requires.
        while (ogg.ogg_stream_flush(&StreamState, &Page) != 0) {
            WritePage();
        }
    } catch (...) {
        abandon();
        throw;
    }
}

bool TVorbisOut::OutputChunk(bool abort) {
    // Reached outside a run by the worker's last step; there is nothing to encode or report then.
    if (!CanOutput()) {
        return true;
    }
    ReportProgress();
    // The step that writes the last page still returns true, so the next one reports the final
    // progress and ends the run here.
    if (abort || EndOfStream) {
        return false;
    }
    TACSInput* input = Input();
    if (input == nullptr) {
        throw EACSException(AudioMessages::InputNotAssigned);
    }
    const auto& ogg = OggLibrary().Entries();
    const auto& vorbis = VorbisLibrary().Entries();
    const int32_t read = InputEnded ? 0 : input->ReadData(std::span(Buffer).subspan(Pending));
    if (read > 0) {
        // With 3 bytes pending in stereo and 10 read, 13 bytes make 3 frames and 1 byte stays
        // pending.
        const size_t available = Pending + static_cast<size_t>(read);
        const auto frames = static_cast<int>(available / static_cast<size_t>(FrameBytes));
        if (frames > 0) {
            float** channels =
                vorbis.vorbis_analysis_buffer(&Dsp, static_cast<int>(BufferSize) / FrameBytes);
            const uint8_t* bytes = Buffer.data();
            for (int frame = 0; frame < frames; ++frame, bytes += FrameBytes) {
                channels[0][frame] = SampleAt(bytes);
                if (FrameBytes == 4) {
                    channels[1][frame] = SampleAt(bytes + 2);
                }
            }
            vorbis.vorbis_analysis_wrote(&Dsp, frames);
        }
        // A frame cut by the read waits for the rest of its bytes.
        Pending = available % static_cast<size_t>(FrameBytes);
        // Without a whole frame yet both places are the same, which memmove allows.
        std::memmove(Buffer.data(), Buffer.data() + available - Pending, Pending);
    } else if (!InputEnded) {
        InputEnded = true;
        // Zero frames tells the codec that the input is over. InputEnded keeps this to once per
        // run and stops further reads.
        vorbis.vorbis_analysis_wrote(&Dsp, 0);
    }

    while (vorbis.vorbis_analysis_blockout(&Dsp, &Block) == 1) {
        // No packet is taken here, as the bitrate calls below deliver them.
        vorbis.vorbis_analysis(&Block, nullptr);
        vorbis.vorbis_bitrate_addblock(&Block);
        while (vorbis.vorbis_bitrate_flushpacket(&Dsp, &Packet) == 1) {
            ogg.ogg_stream_packetin(&StreamState, &Packet);
            // Yields just the pages that have filled up; the rest stays in StreamState for later
            // steps.
            while (!EndOfStream && ogg.ogg_stream_pageout(&StreamState, &Page) != 0) {
                WritePage();
                EndOfStream = ogg.ogg_page_eos(&Page) != 0;
            }
        }
    }
    // The codec has given all it had after the end: what the stream still holds closes it.
    if (InputEnded && !EndOfStream) {
        while (ogg.ogg_stream_flush(&StreamState, &Page) != 0) {
            WritePage();
        }
        EndOfStream = true;
    }
    return true;
}

void TVorbisOut::FinishOutput() {
    OwnStream.reset();
    // FStream still points at the stream just destroyed unless the caller handed one in.
    if (!StreamAssigned()) {
        FStream = nullptr;
    }
    if (Input() != nullptr) {
        Input()->EndRead();
    }
    FComments.clear();
    ReleaseEncoder();
}

void TVorbisOut::WritePage() {
    // The page points into memory held by StreamState, so it has to be written before the next ogg
    // call on that stream.
    FStream->WriteBuffer(std::span(Page.header, static_cast<size_t>(Page.header_len)));
    FStream->WriteBuffer(std::span(Page.body, static_cast<size_t>(Page.body_len)));
}

void TVorbisOut::ReleaseEncoder() {
    if (!EncoderLive) {
        return;
    }
    EncoderLive = false;
    const auto& ogg = OggLibrary().Entries();
    const auto& vorbis = VorbisLibrary().Entries();
    // Cleared in the reverse of the setup order, because Dsp refers to Info until it is cleared
    // itself.
    ogg.ogg_stream_clear(&StreamState);
    vorbis.vorbis_block_clear(&Block);
    vorbis.vorbis_dsp_clear(&Dsp);
    vorbis.vorbis_comment_clear(&Comment);
    vorbis.vorbis_info_clear(&Info);
}
