/*
 * Exercises the audio conversion calls in the order a client makes them: ask for a PCM format,
 * open a stream from source to target, size the buffers, prepare a header, convert, unprepare,
 * close. Two small builders fill in the format descriptions that the tests hand to those calls.
 * Refusals are tested beside the successes, so the result codes are as much under test as the
 * converted bytes. The stream handle and the header carry the state from one call to the next,
 * which is why the conversion test is one long sequence.
 */
#include "platform/Acm.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TWaveFormatEx Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign,
                     uint16_t bits) {
    // The fourth field is derived, not passed in: 8000 blocks a second of 2 bytes give 16000.
    return {tag, channels, rate, rate * blockAlign, blockAlign, bits, 0};
}

TWaveFormatEx Pcm16(uint16_t channels, uint32_t rate) {
    // Two bytes for each channel's sample, so stereo blocks are 4 bytes.
    return Format(WAVE_FORMAT_PCM, channels, rate, static_cast<uint16_t>(2 * channels), 16);
}

TEST(AcmTest, SuggestsPcmForWhatItDecodesAndRefusesTheRest) {
    struct TCase {
        TWaveFormatEx Source;
        MMRESULT Result;
        uint16_t Bits;
    };
    // The accepted rows keep rate and channel count; 8-bit PCM stays at 8 bits while the others go
    // to 16. Among the refused rows are channel counts of 0 and 3, a 10-byte block for stereo IMA
    // ADPCM, and 64-bit floats.
    const std::vector<TCase> cases = {
        {Format(WAVE_FORMAT_MULAW, 2, 8000, 2, 8), MMSYSERR_NOERROR, 16},
        {Format(WAVE_FORMAT_IMA_ADPCM, 1, 22050, 512, 4), MMSYSERR_NOERROR, 16},
        {Format(WAVE_FORMAT_IEEE_FLOAT, 1, 48000, 4, 32), MMSYSERR_NOERROR, 16},
        {Format(WAVE_FORMAT_PCM, 2, 11025, 2, 8), MMSYSERR_NOERROR, 8},
        {Format(0x55, 2, 44100, 1, 0), ACMERR_NOTPOSSIBLE, 0},
        {Format(WAVE_FORMAT_ALAW, 0, 8000, 1, 8), ACMERR_NOTPOSSIBLE, 0},
        {Format(WAVE_FORMAT_ALAW, 3, 8000, 3, 8), ACMERR_NOTPOSSIBLE, 0},
        {Format(WAVE_FORMAT_IMA_ADPCM, 2, 8000, 10, 4), ACMERR_NOTPOSSIBLE, 0},
        {Format(WAVE_FORMAT_ADPCM, 1, 8000, 256, 4), ACMERR_NOTPOSSIBLE, 0},
        {Format(WAVE_FORMAT_IEEE_FLOAT, 1, 8000, 8, 64), ACMERR_NOTPOSSIBLE, 0},
    };
    for (const TCase& c : cases) {
        TWaveFormatEx target{};
        // The flag passed below makes this tag a condition on the answer; the remaining fields
        // start at zero and are for the call to fill.
        target.FormatTag = WAVE_FORMAT_PCM;
        EXPECT_EQ(acmFormatSuggest(nullptr, &c.Source, &target, sizeof target,
                                   ACM_FORMATSUGGESTF_WFORMATTAG),
                  c.Result)
            << c.Source.FormatTag;
        if (c.Result == MMSYSERR_NOERROR) {
            EXPECT_EQ(target.BitsPerSample, c.Bits);
            EXPECT_EQ(target.Channels, c.Source.Channels);
            EXPECT_EQ(target.SamplesPerSec, c.Source.SamplesPerSec);
            // For 16 bits and two channels this is 16 / 8 * 2 = 4.
            EXPECT_EQ(target.BlockAlign, c.Bits / 8 * c.Source.Channels);
        }
    }
    const auto mulaw = Format(WAVE_FORMAT_MULAW, 1, 8000, 1, 8);
    TWaveFormatEx target{};
    // The mu-law source was accepted above, so a refusal here comes from the requested target tag.
    target.FormatTag = 0x55;
    EXPECT_EQ(
        acmFormatSuggest(nullptr, &mulaw, &target, sizeof target, ACM_FORMATSUGGESTF_WFORMATTAG),
        ACMERR_NOTPOSSIBLE);
    // The size of 8 is too small for the structure, which is a bad parameter and not an impossible
    // conversion.
    EXPECT_EQ(acmFormatSuggest(nullptr, &mulaw, &target, 8, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(acmFormatSuggest(nullptr, &mulaw, &target, sizeof target, 1), MMSYSERR_INVALFLAG);
}

TEST(AcmTest, ConvertsWholeBlocksThroughAPreparedHeader) {
    const auto source = Format(WAVE_FORMAT_MULAW, 2, 8000, 2, 8);
    const auto target = Pcm16(2, 8000);
    HACMSTREAM stream = nullptr;
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, &source, &target, nullptr, 0, 0,
                            ACM_STREAMOPENF_NONREALTIME),
              MMSYSERR_NOERROR);
    uint32_t size = 0;
    // Five bytes hold two whole 2-byte blocks, and each grows to 4 bytes of PCM, giving 8; the odd
    // byte counts for nothing. The other way, 8 bytes of PCM need 4 of source.
    EXPECT_EQ(acmStreamSize(stream, 5, &size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(acmStreamSize(stream, 8, &size, ACM_STREAMSIZEF_DESTINATION), MMSYSERR_NOERROR);
    EXPECT_EQ(size, 4u);

    // The fifth byte is half a block and must stay unused. PCM comes out low byte first: 0x80
    // decodes to 32124, or 0x7D7C, stored as 0x7C, 0x7D.
    std::vector<uint8_t> in = {0xFF, 0x7F, 0x00, 0x80, 0x12};
    // The non-zero filler shows that the zeros expected at the front were really written.
    std::vector<uint8_t> out(8, 0xAA);
    TAcmStreamHeader header{};
    header.StructSize = sizeof header;
    header.Source = in.data();
    header.SourceLength = static_cast<uint32_t>(in.size());
    header.Destination = out.data();
    header.DestinationLength = static_cast<uint32_t>(out.size());
    // The header is complete except for the preparation, so that step alone accounts for the
    // refusal.
    EXPECT_EQ(acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN), ACMERR_UNPREPARED);
    ASSERT_EQ(acmStreamPrepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
    EXPECT_EQ(header.SourceLengthUsed, 4u);
    EXPECT_EQ(header.DestinationLengthUsed, 8u);
    EXPECT_NE(header.Status & ACMSTREAMHEADER_STATUSF_DONE, 0u);
    // mu-law 0xFF and 0x7F are the two zeros, 0x00 and 0x80 the two extremes.
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0, 0x84, 0x82, 0x7C, 0x7D}));
    EXPECT_EQ(acmStreamUnprepareHeader(stream, &header, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_NOERROR);

    // The variable still holds the old handle value, and a closed stream must be recognised as
    // such by later calls.
    EXPECT_EQ(acmStreamClose(stream, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmStreamSize(stream, 5, &size, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmStreamConvert(stream, &header, 0), MMSYSERR_INVALHANDLE);
}

TEST(AcmTest, OpensOnlyTheConversionItCanMake) {
    const auto alaw = Format(WAVE_FORMAT_ALAW, 1, 8000, 1, 8);
    HACMSTREAM stream = nullptr;
    const auto stereo = Pcm16(2, 8000);
    // Mono A-law cannot become stereo PCM: the channel counts have to agree. The handle stays null
    // on refusal.
    EXPECT_EQ(acmStreamOpen(&stream, nullptr, &alaw, &stereo, nullptr, 0, 0, 0),
              ACMERR_NOTPOSSIBLE);
    EXPECT_EQ(stream, nullptr);
    const auto mono = Pcm16(1, 8000);
    // A query opens nothing, so it needs no place to put a handle.
    EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &alaw, &mono, nullptr, 0, 0, ACM_STREAMOPENF_QUERY),
              MMSYSERR_NOERROR);
    // The formats are the pair just accepted, which leaves the flag as the cause.
    EXPECT_EQ(acmStreamOpen(&stream, nullptr, &alaw, &mono, nullptr, 0, 0, 0x100),
              MMSYSERR_INVALFLAG);
    uint32_t metric = 0;
    EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &metric), MMSYSERR_NOERROR);
    EXPECT_EQ(metric, 50u);
    EXPECT_EQ(acmMetrics(nullptr, 1, &metric), MMSYSERR_NOTSUPPORTED);
}

} // namespace
