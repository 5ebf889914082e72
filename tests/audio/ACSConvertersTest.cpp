/*
 * Checks the three converters, for sample rate, channels and sample width, by feeding them known
 * samples from a TBytesInput and comparing what ReadAll pulls out. The tests often change the
 * input's fields or the converter's settings between two reads, so a converter has to take the
 * format afresh for each read. Besides the values, they compare the announced Size and the final
 * Position with the bytes delivered. The last tests cover a chain of two converters, missing or
 * freed inputs, and errors passed on from the input.
 */
#include "audio/ACS_Converters.h"
#include "tests/audio/PipelineFixtures.h"
#include "tests/support/WavBuilder.h"

#include <gtest/gtest.h>
#include <numeric>

namespace {

using testsupport::ReadAll;
using testsupport::Samples16;
using testsupport::TBytesInput;
using testsupport::ToSamples;

// Each sample equals its index, so the output shows directly which input samples were kept or
// repeated. The counts used here stay within 16 bits.
std::vector<int16_t> Counting(int count) {
    std::vector<int16_t> samples(static_cast<size_t>(count));
    std::iota(samples.begin(), samples.end(), int16_t{0});
    return samples;
}

// Rates in hertz. The test unpacks the fields by position, so their order must match its binding.
struct TRateCase {
    int32_t In;
    int32_t Out;
    int32_t Channels;
};

class RateConverterTest : public testing::TestWithParam<TRateCase> {};

// Every rate gives the unit count the rate asks for, keeps frames whole and in order, and
// delivers the size it announced to within a frame.
TEST_P(RateConverterTest, KeepsWholeFramesInOrderAtTheRequestedRate) {
    const auto [in, out, channels] = GetParam();
    auto owner = MakeComponent<TComponent>();
    // As many frames as the input rate make one second of sound, so the output should have as many
    // frames as the output rate.
    const int frames = in;
    std::vector<int16_t> samples;
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // Halving the frame number keeps the highest case in 16 bits: frame 47999 gives 23999,
            // plus 1000 for the second channel. The fixed step between channels exposes swapped or
            // split frames, and doubling a result leads back to its input frame.
            samples.push_back(static_cast<int16_t>(f / 2 + c * 1000));
        }
    }
    auto* input = new TBytesInput(owner.get(), Samples16(samples), channels, in);
    input->Chunk = 1000;
    auto* converter = new TRateConverter(owner.get());
    converter->OutSampleRate = out;
    converter->SetInput(input);
    EXPECT_EQ(converter->SampleRate(), out);
    EXPECT_EQ(converter->Channels(), channels);
    EXPECT_EQ(converter->BitsPerSample(), 16);
    const auto result = ToSamples(ReadAll(*converter, 3000));
    const auto outFrames = static_cast<int>(result.size()) / channels;
    // One frame of slack allows for rates that do not divide evenly.
    EXPECT_NEAR(outFrames, out, 1);
    EXPECT_EQ(result[0], 0);
    int previous = -1;
    for (int f = 0; f < outFrames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // Both values have to come from the same input frame, or the step between the channels
            // would not be exactly 1000.
            ASSERT_EQ(result[f * channels + c] - result[f * channels], c * 1000);
        }
        ASSERT_GE(result[f * channels], previous);
        previous = result[f * channels];
        // Spread evenly: output frame f comes from about input frame f * in / out.
        ASSERT_NEAR(2 * result[f * channels], static_cast<double>(f) * in / out, 3) << f;
    }
    // Size is in bytes and the result in 16-bit samples, hence the factor 2; the tolerance is one
    // frame. Position must still match Size exactly once everything is read.
    EXPECT_NEAR(converter->Size(), static_cast<int>(result.size()) * 2, 2 * channels);
    EXPECT_EQ(converter->Position(), converter->Size());
}

// The cases take in halving, doubling, uneven ratios both ways, equal rates, a sixfold drop and a
// twelvefold rise, in mono and stereo.
INSTANTIATE_TEST_SUITE_P(Rates, RateConverterTest,
                         testing::Values(TRateCase{44100, 22050, 1}, TRateCase{22050, 44100, 2},
                                         TRateCase{44100, 32000, 1}, TRateCase{8000, 11025, 1},
                                         TRateCase{8000, 11025, 2}, TRateCase{11025, 11025, 2},
                                         TRateCase{48000, 8000, 2}, TRateCase{8000, 96000, 1}));

TEST(RateConverterArithmetic, HalvingKeepsEverySecondSampleAndDoublingRepeatsEach) {
    auto owner = MakeComponent<TComponent>();
    auto* input = new TBytesInput(owner.get(), Samples16(Counting(10)), 1, 44100);
    auto* converter = new TRateConverter(owner.get());
    // OutSampleRate is left at its default, which the results show to be 22050: 10 samples at
    // 44100 become 5, and at 11025 they become 20.
    converter->SetInput(input);
    EXPECT_EQ(ToSamples(ReadAll(*converter)), (std::vector<int16_t>{0, 2, 4, 6, 8}));
    input->FormatRate = 11025;
    EXPECT_EQ(ToSamples(ReadAll(*converter)).size(), 20u);
    input->Bytes = Samples16(Counting(3));
    EXPECT_EQ(ToSamples(ReadAll(*converter)), (std::vector<int16_t>{0, 0, 1, 1, 2, 2}));
    // With equal rates the samples must pass through unchanged.
    input->FormatRate = 22050;
    converter->OutSampleRate = 22050;
    EXPECT_EQ(ToSamples(ReadAll(*converter)), (std::vector<int16_t>{0, 1, 2}));
}

TEST(RateConverterArithmetic, DroppingToAThirdOfTheRateKeepsTheFirstOfEachThree) {
    auto owner = MakeComponent<TComponent>();
    // 33075 is three times 11025, so samples 0, 3 and 6 remain of the nine.
    auto* input = new TBytesInput(owner.get(), Samples16(Counting(9)), 1, 33075);
    auto* converter = new TRateConverter(owner.get());
    converter->OutSampleRate = 11025;
    converter->SetInput(input);
    EXPECT_EQ(ToSamples(ReadAll(*converter)), (std::vector<int16_t>{0, 3, 6}));
}

TEST(RateConverterArithmetic, AnOddLastBlockAtHalfTheRateHasNoStrayBytes) {
    auto owner = MakeComponent<TComponent>();
    auto* input = new TBytesInput(owner.get(), Samples16(Counting(5)), 2, 44100);
    auto* converter = new TRateConverter(owner.get());
    converter->SetInput(input);
    // Two and a half stereo frames: the whole first frame is kept, the rest dropped.
    EXPECT_EQ(ToSamples(ReadAll(*converter)), (std::vector<int16_t>{0, 1}));
}

TEST(RateConverterArithmetic, ANonsenseRateGivesNoDataInsteadOfDividingByZero) {
    auto owner = MakeComponent<TComponent>();
    // The input rate is 0 first and the output rate after that, as either could end up as a
    // divisor. Both must give an empty read, not an exception.
    auto* input = new TBytesInput(owner.get(), Samples16(Counting(100)), 1, 0);
    auto* converter = new TRateConverter(owner.get());
    converter->SetInput(input);
    EXPECT_TRUE(ReadAll(*converter).empty());
    input->FormatRate = 8000;
    converter->OutSampleRate = 0;
    EXPECT_TRUE(ReadAll(*converter).empty());
    EXPECT_EQ(converter->Size(), 0);
}

TEST(MSConverterTest, StereoAveragesTowardZeroAndMonoFillsTheChosenChannels) {
    auto owner = MakeComponent<TComponent>();
    auto* input = new TBytesInput(owner.get(), Samples16(std::vector<int16_t>{3, -4, -3, -4}), 2);
    auto* converter = new TMSConverter(owner.get());
    converter->SetInput(input);
    EXPECT_EQ(converter->Channels(), 1);
    // The means are -0.5 and -3.5, which become 0 and -3. Halving by an arithmetic shift would
    // round down and give -1 and -4.
    EXPECT_EQ(ToSamples(ReadAll(*converter)), (std::vector<int16_t>{0, -3}));
    // Two stereo frames become two 16-bit mono samples, so 4 bytes.
    EXPECT_EQ(converter->Size(), 4);
    // A last frame cut short gives no sample, not a stray byte.
    input->Bytes.resize(6);
    // Six bytes are one and a half stereo frames, so only the first mean is delivered.
    EXPECT_EQ(ReadAll(*converter), Samples16(std::vector<int16_t>{0}));
    input->Bytes = Samples16(std::vector<int16_t>{3, -4, -3, -4});

    input->FormatChannels = 1;
    input->Bytes = Samples16(std::vector<int16_t>{5, -7});
    const std::vector<std::pair<TMSConverterMode, std::vector<int16_t>>> modes = {
        {TMSConverterMode::msmMonoToBoth, {5, 5, -7, -7}},
        {TMSConverterMode::msmMonoToLeft, {0, 5, 0, -7}},
        {TMSConverterMode::msmMonoToRight, {5, 0, -7, 0}},
    };
    for (const auto& [mode, expected] : modes) {
        converter->Mode = mode;
        EXPECT_EQ(converter->Channels(), 2);
        EXPECT_EQ(ToSamples(ReadAll(*converter)), expected);
        // Two mono samples become two stereo frames of 4 bytes, so the size doubles whichever
        // channels are filled.
        EXPECT_EQ(converter->Size(), 8);
    }
}

TEST(SampleConverterTest, ShiftsBetweenWidths) {
    auto owner = MakeComponent<TComponent>();
    auto* input =
        new TBytesInput(owner.get(), Samples16(std::vector<int16_t>{-32768, 0, 32767, -1, 255}));
    auto* converter = new TSampleConverter(owner.get());
    converter->SetInput(input);
    EXPECT_EQ(converter->BitsPerSample(), 8);
    // Going to 8 bits adds 32768 and keeps the high byte: -1 becomes 32767 and gives 127, while
    // 255 becomes 33023 and gives 128.
    EXPECT_EQ(ReadAll(*converter), (std::vector<uint8_t>{0, 128, 255, 127, 128}));

    input->FormatBits = 8;
    input->Bytes = {0, 128, 255};
    EXPECT_EQ(converter->BitsPerSample(), 16);
    // The way back subtracts 128 and multiplies by 256, so 255 gives 127 * 256 = 32512, not the
    // full 32767.
    EXPECT_EQ(ToSamples(ReadAll(*converter)), (std::vector<int16_t>{-32768, 0, 32512}));
    EXPECT_EQ(converter->Size(), 6);
}

TEST(ConverterTest, LargeInputsCrossBlocksAndKeepPositionInStepWithTheInput) {
    auto owner = MakeComponent<TComponent>();
    std::vector<int16_t> samples(100000);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The cast wraps the growing values round the 16-bit range, so both signs and large jumps
        // between neighbours occur.
        samples[i] = static_cast<int16_t>(i * 7);
    }
    auto* input = new TBytesInput(owner.get(), Samples16(samples), 2);
    // 777 is a multiple of neither a 2-byte sample nor a 4-byte frame, so pieces of that size end
    // inside both, and the converters have to join the parts.
    input->Chunk = 777;
    auto* mono = new TMSConverter(owner.get());
    mono->SetInput(input);
    auto* narrow = new TSampleConverter(owner.get());
    narrow->SetInput(mono);
    const auto bytes = ReadAll(*narrow, 5000);
    // Two 16-bit samples go into one byte: a mean for the channels, then the narrower width.
    ASSERT_EQ(bytes.size(), samples.size() / 2);
    for (size_t f = 0; f < bytes.size(); ++f) {
        // The sum is formed in int, so it cannot overflow, and the division truncates toward zero
        // as the channel converter does. Samples 0 and 7 give 3, then 32771 >> 8 = 128.
        const int mean = (samples[2 * f] + samples[2 * f + 1]) / 2;
        ASSERT_EQ(bytes[f], (mean + 32768) >> 8) << f;
    }
    EXPECT_EQ(narrow->Position(), narrow->Size());
}

TEST(ConverterTest, FailuresWithoutInputOrOutsideARead) {
    auto owner = MakeComponent<TComponent>();
    auto* rate = new TRateConverter(owner.get());
    auto* channels = new TMSConverter(owner.get());
    auto* width = new TSampleConverter(owner.get());
    // Going through the base pointer puts all three converters under the same checks.
    for (TACSInput* converter : std::initializer_list<TACSInput*>{rate, channels, width}) {
        try {
            converter->BeginRead();
            FAIL();
        } catch (const EACSException& e) {
            EXPECT_STREQ(e.what(), "Input not assigned");
        }
        EXPECT_THROW(converter->Channels(), EACSException);
        uint8_t buffer[4];
        try {
            // No read was begun, so this must fail with its own message, even though the input is
            // missing as well.
            converter->ReadData(buffer);
            FAIL();
        } catch (const EACSException& e) {
            EXPECT_STREQ(e.what(), "The Stream is not opened");
        }
    }
    EXPECT_THROW(width->BitsPerSample(), EACSException);
    auto* input = new TBytesInput(owner.get(), {1, 2, 3, 4});
    width->SetInput(input);
    // Freeing the input has to make the converter forget it, so asking for the rate throws instead
    // of using a dead object.
    input->Free();
    EXPECT_THROW(width->SampleRate(), EACSException);
}

TEST(ConverterTest, AnInputErrorPassesThrough) {
    auto owner = MakeComponent<TComponent>();
    auto* input = new TBytesInput(owner.get(), Samples16(Counting(20000)));
    // The input holds 40000 bytes, so the failure comes in mid-stream. The converter must let it
    // through and not deliver a short result as if the data had ended.
    input->FailAfter = 1000;
    auto* converter = new TSampleConverter(owner.get());
    converter->SetInput(input);
    EXPECT_THROW(ReadAll(*converter), EACSException);
}

} // namespace
