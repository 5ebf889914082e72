#pragma once

#include "audio/ACS_Classes.h"
#include "audio/AudioMessages.h"

#include <array>
#include <memory>
#include <ogg/ogg.h>
#include <string>
#include <vector>
#include <vorbis/codec.h>

// Encodes the 16-bit PCM of its input into an Ogg Vorbis stream (a file of FileName unless a
// stream is handed in), in variable-bitrate mode.
class TVorbisOut : public TACSStreamedOutput {
public:
    // Raises EACSException with the message of the first library (ogg, vorbis, vorbisfile,
    // vorbisenc) that is not loaded.
    explicit TVorbisOut(TComponent* owner);

    const std::string& FileName() const { return FFileName; }
    void SetFileName(std::string fileName) { FFileName = std::move(fileName); }
    // Base quality of the encoder, -0.1 to 1.0.
    float Compression = 0.2f;
    // Serial number of the logical stream.
    int32_t Serial = 0;
    // "name=value" lines, tagged in order; emptied at the end of every run. A name's value is
    // that of its first line (names compare without case); lines without a name are skipped.
    const std::vector<std::string>& Comments() const { return FComments; }
    void SetComments(const std::vector<std::string>& comments) { FComments = comments; }

protected:
    ~TVorbisOut() override;

    void PrepareOutput() override;
    bool OutputChunk(bool abort) override;
    void FinishOutput() override;

private:
    // 16384 stereo frames or 32768 mono samples of 16 bits.
    static constexpr size_t BufferSize = 0x10000;

    void AddComments();
    void WritePage();
    void ReleaseEncoder();

    std::string FFileName;
    std::vector<std::string> FComments;
    std::unique_ptr<TStream> OwnStream;
    std::array<uint8_t, BufferSize> Buffer{};
    // Bytes of a sample frame cut by the last read, kept at the start of Buffer.
    size_t Pending = 0;
    int32_t FrameBytes = 0;
    bool EndOfStream = false;
    bool InputEnded = false;
    bool EncoderLive = false;

    ogg_stream_state StreamState{};
    ogg_page Page{};
    ogg_packet Packet{};
    ogg_packet Header{};
    ogg_packet HeaderComment{};
    ogg_packet HeaderCode{};
    vorbis_info Info{};
    vorbis_comment Comment{};
    vorbis_dsp_state Dsp{};
    vorbis_block Block{};
};
