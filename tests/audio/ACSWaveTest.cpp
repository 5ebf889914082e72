/*
 * Exercises the reading and writing of wave files by the audio components. Files are built in
 * memory or made with sox, written to a temporary directory and read back through TWaveIn, and the
 * bytes it delivers are compared with the data put in, with hand-worked samples or with what sox
 * and ffmpeg decode. The writing tests pull an input through TWaveOut with a TRunWatch that counts
 * finished runs and collects errors, then compare the whole file with a canonical one. Failure
 * cases cut files short, lie about sizes or make the input fail, and check whether the error is
 * raised, reported or taken as the end of the data.
 */
#include "audio/ACS_Wave.h"
#include "tests/audio/PipelineFixtures.h"
#include "tests/support/WavBuilder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace testsupport;

// Reads the file to its end and returns the PCM bytes. With opened set, the input is handed back
// alive so that its properties can be checked, and the caller should then pass an owner, since
// nothing here frees it. Without opened it is freed before the return, owner or not.
std::vector<uint8_t> ReadWave(const std::string& path, TWaveIn** opened = nullptr,
                              TComponent* owner = nullptr) {
    auto* input = new TWaveIn(owner);
    input->SetFileName(path);
    auto bytes = ReadAll(*input);
    if (opened != nullptr) {
        *opened = input;
    } else {
        input->Free();
    }
    return bytes;
}

class WaveInTest : public testing::Test {
protected:
    std::string Write(std::string_view name, std::span<const uint8_t> bytes) {
        const std::string path = Dir.File(name);
        WriteFile(path, bytes);
        return path;
    }
    TTempDir Dir;
    // Declared after Dir and so destroyed before it: the components go while the directory still
    // stands.
    TOwned<TComponent> Owner = MakeComponent<TComponent>();
};

// Each file wraps the same samples differently, so a header chunk, a trailing chunk or a wrong
// size that leaked into the output would show as a difference from data.
TEST_F(WaveInTest, DeliversExactlyTheDataChunkOfPcmFiles) {
    const auto data = Ramp(1000, 2, 16);
    // An INFO list whose text has an odd length: 3 bytes and one pad byte. The chunk comes to 4 +
    // 4 + 4 + 4 = 16 bytes.
    const TBytes list = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    const std::vector<std::pair<std::string, TBytes>> files = {
        {"list-after", TWavBuilder().Format(2, 22050, 16).Data(data).Chunk("LIST", list).Build()},
        {"list-before", TWavBuilder().Format(2, 22050, 16).Chunk("LIST", list).Data(data).Build()},
        // Its pad byte must be skipped to find the data.
        {"odd-chunk-before",
         TWavBuilder().Format(2, 22050, 16).Chunk("junk", TBytes{1, 2, 3}).Data(data).Build()},
        {"fmt-18", TWavBuilder().Format(2, 22050, 16, 1, true).Data(data).Build()},
        {"lying-size", TWavBuilder().Format(2, 22050, 16).Chunk("data", data, 1 << 30).Build()},
    };
    for (const auto& [name, bytes] : files) {
        TWaveIn* input = nullptr;
        EXPECT_EQ(ReadWave(Write(name, bytes), &input, Owner.get()), data) << name;
        // For "lying-size" the data chunk claims 1 << 30 bytes, so this holds only if the size is
        // limited to what the file really contains.
        EXPECT_EQ(input->Size(), static_cast<int32_t>(data.size())) << name;
        EXPECT_EQ(input->Channels(), 2) << name;
        EXPECT_EQ(input->SampleRate(), 22050) << name;
        EXPECT_EQ(input->BitsPerSample(), 16) << name;
    }
}

// A format tag of 0 is how these checks recognise a file that went through the converter and not
// the direct PCM path.
TEST_F(WaveInTest, FilesOfTheHeaderSizeOrLessGoThroughTheConverter) {
    const auto headerOnly = Write("empty.wav", PcmWav(1, 8000, 8, {}));
    auto* input = new TWaveIn(Owner.get());
    input->SetFileName(headerOnly);
    EXPECT_TRUE(ReadAll(*input).empty());
    EXPECT_EQ(input->FormatTag(), 0);
    EXPECT_EQ(input->SampleRate(), 8000);
    EXPECT_EQ(input->BitsPerSample(), 8);

    // A chunk before "fmt " hides the tag from the header check; the converter reads it.
    const auto data = Ramp(300, 1, 8);
    const auto junk =
        Write("junk.wav",
              TWavBuilder().Chunk("JUNK", TBytes(6, 0)).Format(1, 11025, 8).Data(data).Build());
    // The same input is pointed at a second file, so the rate of 8000 left from the first must
    // give way to 11025.
    input->SetFileName(junk);
    EXPECT_EQ(ReadAll(*input), data);
    EXPECT_EQ(input->FormatTag(), 0);
    EXPECT_EQ(input->SampleRate(), 11025);
}

// A file that cannot be decoded counts as empty: reading it raises nothing, returns no bytes and
// leaves a size of 0. Most entries carry a proper data chunk, so the refusal has to come from the
// format and not from a lack of data.
TEST_F(WaveInTest, UndecodableFilesDeliverNothing) {
    const auto tone = Ramp(4000, 1, 16);
    // Four bytes cannot hold the coefficient table of Microsoft ADPCM, whose seven pairs of 16-bit
    // values alone take 28 bytes.
    const TBytes ms7 = {0xF4, 0x01, 7, 0};
    const std::vector<std::pair<std::string, TBytes>> files = {
        {"text", TBytes(100, 'x')},
        {"unknown-tag", TWavBuilder().Format(1, 8000, 16, 0x55).Data(tone).Build()},
        {"zero-channels", TWavBuilder().FormatRaw(6, 0, 8000, 0, 0, 8).Data(tone).Build()},
        {"zero-block-align", TWavBuilder().FormatRaw(0x11, 1, 8000, 4000, 0, 4).Data(tone).Build()},
        {"lying-coefficients",
         TWavBuilder().FormatRaw(2, 1, 8000, 4096, 256, 4, ms7).Data(tone).Build()},
        {"huge-fmt",
         TWavBuilder().FormatRaw(6, 1, 8000, 8000, 1, 8, TBytes(200, 0)).Data(tone).Build()},
        {"no-data", TWavBuilder().Format(1, 8000, 8, 6).Build()},
        {"riff-only", TBytes{'R', 'I', 'F', 'F'}},
        {"nothing", TBytes{}},
    };
    for (const auto& [name, bytes] : files) {
        TWaveIn* input = nullptr;
        EXPECT_TRUE(ReadWave(Write(name, bytes), &input, Owner.get()).empty()) << name;
        EXPECT_EQ(input->Size(), 0) << name;
    }
}

// Needs sox on the path to make the IMA ADPCM file. The complete file is decoded first and serves
// as the reference for the cut one.
TEST_F(WaveInTest, ATruncatedCompressedFileDecodesItsWholeBlocks) {
    const auto source = Write("source.wav", PcmWav(1, 8000, 16, Ramp(4000, 1, 16)));
    const auto ima = Dir.File("ima.wav");
    ASSERT_EQ(std::system(("sox " + source + " -e ima-adpcm " + ima).c_str()), 0);
    auto bytes = ReadFile(ima);
    const auto whole = ReadWave(ima);
    // Cut in the middle of the third block of 256 bytes; the size fields still promise more.
    const auto dataAt = static_cast<size_t>(std::search(bytes.begin(), bytes.end(),
                                                        std::begin("data"), std::end("data") - 1) -
                                            bytes.begin()) +
                        8;
    // Keeps the header, two full blocks and 100 bytes of the third, which must add nothing to the
    // output.
    bytes.resize(dataAt + 2 * 256 + 100);
    const auto cut = ReadWave(Write("cut.wav", bytes));
    // A mono block of 256 bytes has a 4-byte header that holds one sample, then 252 bytes of two
    // samples each: 1 + 504 = 505. Two blocks of 16-bit samples make 2 * 505 * 2 = 2020 bytes.
    ASSERT_EQ(cut.size(), 2u * 505 * 2);
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
}

// Three reads tell the cases apart: a full block, the short rest of 100 bytes, then an exception,
// because the size found on opening has not been reached. Returning 0 there would look like a
// normal end.
TEST_F(WaveInTest, AFileThatShrinksWhileReadRaisesInsteadOfEndingQuietly) {
    const auto path = Write("shrinks.wav", PcmWav(2, 44100, 16, Ramp(40000, 2, 16)));
    auto* input = new TWaveIn(Owner.get());
    input->SetFileName(path);
    input->BeginRead();
    std::vector<uint8_t> buffer(ACSBlockSize);
    EXPECT_EQ(input->ReadData(buffer), ACSBlockSize);
    // 44 is the length of the canonical PCM header, so 100 bytes remain after the block already
    // read.
    std::filesystem::resize_file(path, 44 + ACSBlockSize + 100);
    EXPECT_EQ(input->ReadData(buffer), 100);
    try {
        input->ReadData(buffer);
        // Records the failure and returns from the test; it throws nothing, so the handler below
        // does not see it.
        FAIL();
    } catch (const EACSException& e) {
        EXPECT_STREQ(e.what(), "The file ended before the end of its data");
    }
    input->EndRead();
}

TEST_F(WaveInTest, ReportsItsErrorsWithTheSystemsMessages) {
    auto* input = new TWaveIn(Owner.get());
    // Runs the call and compares the text of its exception character for character, so rewording a
    // message in the component breaks this test. FAIL returns from the lambda only, and the test
    // goes on with its next step.
    const auto expectMessage = [](auto call, const char* message) {
        try {
            call();
            FAIL() << message;
        } catch (const EACSException& e) {
            EXPECT_STREQ(e.what(), message);
        }
    };
    expectMessage([&] { input->BeginRead(); }, "The file name is not assigned");
    uint8_t buffer[16];
    expectMessage([&] { input->ReadData(buffer); }, "The Stream is not opened");
    input->SetFileName(Dir.File("missing.wav"));
    // A missing file raises the stream's own error type. The failed opening must not leave the
    // input busy, or the BeginRead on the next file would fail as well.
    EXPECT_THROW(input->BeginRead(), EStreamError);
    input->SetFileName(Write("a.wav", PcmWav(1, 8000, 16, Ramp(8000, 1, 16))));
    input->BeginRead();
    expectMessage([&] { input->BeginRead(); }, "The component is buisy");
    // Reset has to end the read begun above without a call to EndRead.
    input->Reset();
    EXPECT_FALSE(input->Busy());
    EXPECT_EQ(input->TotalTime(), 1);
}

// Six reads yield exactly three copies of the data, so a read stops at the end of a pass and the
// next one starts over. If reads ran across the end, six full buffers would give 900 bytes. The
// last check compares the third pass, which shows that restarting works more than once.
TEST_F(WaveInTest, ALoopingInputStartsAgainAtTheEnd) {
    const auto data = Ramp(100, 1, 16);
    auto* input = new TWaveIn(Owner.get());
    input->SetFileName(Write("loop.wav", PcmWav(1, 8000, 16, data)));
    input->Loop = true;
    input->BeginRead();
    std::vector<uint8_t> buffer(150);
    std::vector<uint8_t> read;
    for (int i = 0; i < 6; ++i) {
        const int32_t count = input->ReadData(buffer);
        read.insert(read.end(), buffer.begin(), buffer.begin() + count);
    }
    input->EndRead();
    ASSERT_EQ(read.size(), 3 * data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), read.begin() + 2 * data.size()));
}

// The stream is a local of the test and is gone before the fixture destroys the input, so the
// input may neither free it nor touch it in its destructor. Nothing here rewinds the stream after
// the write.
TEST_F(WaveInTest, AHandedInStreamIsReadAndLeftToItsOwner) {
    TMemoryStream stream;
    const auto data = Ramp(500, 2, 8);
    const auto file = PcmWav(2, 8000, 8, data);
    stream.Write(file);
    auto* input = new TWaveIn(Owner.get());
    input->SetStream(&stream);
    EXPECT_EQ(ReadAll(*input), data);
    EXPECT_EQ(input->Stream(), &stream);
    EXPECT_EQ(stream.Size(), static_cast<int64_t>(file.size()));
}

// One Microsoft ADPCM block whose predictions (-460 / 256, then -252 / 256) are negative and
// not whole: they round toward zero, to -1 and 0, as the system's codec rounds them (a shift
// would give -2, then -3).
TEST_F(WaveInTest, MsAdpcmPredictionsRoundTowardZero) {
    // Little-endian 16-bit fields: 32 bytes of extra data follow, 4 samples in a block, 7
    // coefficient pairs. The 32 are the last two fields and the pairs: 2 + 2 + 7 * 4.
    TBytes extra = {32, 0, 4, 0, 7, 0};
    for (const int16_t coefficient :
         {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232}) {
        // Low byte first, negative values in two's complement: -208 is 0xFF30 and is stored as
        // 0x30, 0xFF.
        extra.push_back(static_cast<uint8_t>(coefficient & 0xFF));
        extra.push_back(static_cast<uint8_t>((coefficient >> 8) & 0xFF));
    }
    // Predictor 5, step 16, first sample -1, the one before 0, then two nibbles of 0.
    const TBytes block = {5, 16, 0, 0xFF, 0xFF, 0, 0, 0x00};
    const auto path = Write(
        "ms.wav", TWavBuilder().FormatRaw(2, 1, 8000, 16000, 8, 4, extra).Data(block).Build());
    // The older header sample comes out first, then the newer: 0, -1. Pair 5 is 460, -208, so the
    // next is (-1 * 460 + 0 * -208) / 256 = -1.8, cut to -1, and the last (-1 * 460 + -1 * -208) /
    // 256 = -0.98, cut to 0. Nibbles of 0 add nothing to either.
    EXPECT_EQ(ToSamples(ReadWave(path)), (std::vector<int16_t>{0, -1, -1, 0}));
}

// One encoding to compare with an outside decoder. Encoding is pasted into the sox command line,
// and Name becomes part of the test's name, so it must be made of characters that googletest
// accepts there.
struct TPeerCase {
    const char* Name;
    const char* Encoding;
    int Channels;
    // ADPCM decodes whole blocks; the peer stops at the sample count of the "fact" chunk.
    bool WholeBlocks;
    // The system's Microsoft ADPCM codec rounds its prediction toward zero, as ffmpeg does and
    // sox does not (sox-made files reach the odd negative predictions where that differs).
    bool DecodedByFfmpeg;
};

class WaveInAgreesWithPeers : public testing::TestWithParam<TPeerCase> {};

// Makes a source with sox, encodes it, decodes the result once with the peer and once with
// TWaveIn, and wants identical 16-bit samples.
TEST_P(WaveInAgreesWithPeers, DecodesToTheSamePcmSamples) {
    const auto& param = GetParam();
    TTempDir dir;
    const auto source = dir.File("source.wav");
    const auto encoded = dir.File("encoded.wav");
    const auto decoded = dir.File("decoded.raw");
    const std::string channels = std::to_string(param.Channels);
    // A loud chord with noise reaches every segment and step size.
    ASSERT_EQ(std::system(("sox -n -r 22050 -b 16 -c " + channels + " " + source +
                           " synth 1.3 sine 300 sine 2000 whitenoise gain -n -0.1")
                              .c_str()),
              0);
    // The -D switches off dither, whose random noise would spoil an exact comparison.
    ASSERT_EQ(std::system(("sox -D " + source + " " + param.Encoding + " " + encoded).c_str()), 0);
    const std::string decode = param.DecodedByFfmpeg
                                   ? "ffmpeg -v error -y -i " + encoded + " -f s16le " + decoded
                                   : "sox -D " + encoded + " -t raw -e signed -b 16 " + decoded;
    ASSERT_EQ(std::system(decode.c_str()), 0);
    const auto expected = ToSamples(ReadFile(decoded));

    auto* input = new TWaveIn(nullptr);
    input->SetFileName(encoded);
    const auto ours = ToSamples(ReadAll(*input));
    EXPECT_EQ(input->Channels(), param.Channels);
    EXPECT_EQ(input->SampleRate(), 22050);
    EXPECT_EQ(input->BitsPerSample(), 16);
    // The input has no owner, so it is freed before the assertions below, which can leave the test
    // early.
    input->Free();

    // With no expected samples the loop below would compare nothing and pass.
    ASSERT_FALSE(expected.empty());
    if (param.WholeBlocks) {
        // These size checks are assertions because the loop indexes ours up to expected.size().
        // Samples beyond that, from the filling of the last block, are not compared.
        ASSERT_GE(ours.size(), expected.size());
    } else {
        ASSERT_EQ(ours.size(), expected.size());
    }
    // Counted and checked once, so that a broken decoder gives one message and not one for each
    // sample.
    size_t differences = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        differences += ours[i] != expected[i];
    }
    EXPECT_EQ(differences, 0u) << "of " << expected.size() << " samples";
}

// The four ADPCM cases allow extra samples at the end; the others must match in length too. The
// float case also shows that 32-bit input is delivered as 16 bits.
INSTANTIATE_TEST_SUITE_P(Encodings, WaveInAgreesWithPeers,
                         testing::Values(TPeerCase{"ImaMono", "-e ima-adpcm", 1, true, false},
                                         TPeerCase{"ImaStereo", "-e ima-adpcm", 2, true, false},
                                         TPeerCase{"MsAdpcmMono", "-e ms-adpcm", 1, true, true},
                                         TPeerCase{"MsAdpcmStereo", "-e ms-adpcm", 2, true, true},
                                         TPeerCase{"ALaw", "-e a-law", 2, false, false},
                                         TPeerCase{"MuLaw", "-e u-law", 1, false, false},
                                         TPeerCase{"Float", "-e floating-point -b 32", 2, false,
                                                   false}),
                         [](const auto& info) { return std::string(info.param.Name); });

class WaveOutTest : public testing::Test {
protected:
    TTempDir Dir;
    TOwned<TComponent> Owner = MakeComponent<TComponent>();
};

// The second run uses the same components with a new name, so positions and sizes left from the
// first run must not reach the second file. Done counts over both runs.
TEST_F(WaveOutTest, WritesTheCanonicalFileAndWritesItAgainOnASecondRun) {
    const auto data = Ramp(30000, 2, 16);
    auto* input = new TBytesInput(Owner.get(), data, 2, 32000, 16);
    auto* output = new TWaveOut(Owner.get());
    output->SetInput(input);
    TRunWatch watch(*output);
    for (const char* name : {"one.wav", "two.wav"}) {
        output->SetFileName(Dir.File(name));
        watch.Run();
        EXPECT_EQ(ReadFile(Dir.File(name)), PcmWav(2, 32000, 16, data)) << name;
    }
    EXPECT_EQ(watch.Done, 2);
    EXPECT_TRUE(watch.Errors.empty());
    EXPECT_EQ(output->Progress(), 100);
}

TEST_F(WaveOutTest, PatchesTheSizesWhenTheInputCouldNotTellThem) {
    const auto data = Ramp(1000, 1, 8);
    auto* input = new TBytesInput(Owner.get(), data, 1, 8000, 8);
    input->UnknownSize = true;
    // The 1000 bytes arrive in pieces of 100, so a short read must not be taken for the end.
    input->Chunk = 100;
    auto* output = new TWaveOut(Owner.get());
    output->SetInput(input);
    output->SetFileName(Dir.File("patched.wav"));
    std::vector<int32_t> progress;
    output->OnProgress = [&](TComponent*) { progress.push_back(output->Progress()); };
    TRunWatch watch(*output);
    watch.Run();
    const auto written = ReadFile(Dir.File("patched.wav"));
    EXPECT_EQ(written, PcmWav(1, 8000, 8, data));
    // Without a known size there is no percentage: one report of -1 is expected for the whole run.
    EXPECT_EQ(progress, std::vector<int32_t>{-1});
}

// The input fails after two blocks. The run still counts as done, no error is reported, and
// EndRead must reach the input exactly once.
TEST_F(WaveOutTest, AnInputErrorEndsTheRunLikeTheEndOfTheInput) {
    const auto data = Ramp(50000, 1, 16);
    auto* input = new TBytesInput(Owner.get(), data);
    input->FailAfter = 2 * ACSBlockSize;
    auto* output = new TWaveOut(Owner.get());
    output->SetInput(input);
    output->SetFileName(Dir.File("cut.wav"));
    TRunWatch watch(*output);
    EXPECT_NO_THROW(watch.Run());
    EXPECT_EQ(watch.Done, 1);
    EXPECT_TRUE(watch.Errors.empty());
    EXPECT_EQ(input->Ended, 1);
    // The header tells what was written, not what the input had promised.
    EXPECT_EQ(ReadFile(Dir.File("cut.wav")),
              PcmWav(1, 44100, 16, std::span(data).first(2 * ACSBlockSize)));
}

TEST_F(WaveOutTest, ASourceFileThatShrinksDuringARunEndsItWithTheBytesItHad) {
    const auto path = Dir.File("source.wav");
    const auto data = Ramp(100000, 2, 16);
    WriteFile(path, PcmWav(2, 44100, 16, data));
    auto* input = new TWaveIn(Owner.get());
    input->SetFileName(path);
    auto* output = new TWaveOut(Owner.get());
    output->SetInput(input);
    output->SetFileName(Dir.File("copy.wav"));
    // The first progress report comes after the first block: cut the file there.
    output->OnProgress = [&](TComponent*) {
        // Later reports find the file already at this size and leave it alone.
        if (std::filesystem::file_size(path) > 44 + ACSBlockSize + 100) {
            std::filesystem::resize_file(path, 44 + ACSBlockSize + 100);
        }
    };
    TRunWatch watch(*output);
    watch.Run();
    EXPECT_EQ(watch.Done, 1);
    // The input still knows the size it promised, so comparing position with size is how a caller
    // can tell that this run was cut short.
    EXPECT_LT(input->Position(), input->Size());
    EXPECT_EQ(ReadFile(Dir.File("copy.wav")),
              PcmWav(2, 44100, 16, std::span(data).first(ACSBlockSize + 100)));
}

// Unlike errors of the input, these are reported and the run does not count as done.
TEST_F(WaveOutTest, SetUpAndWriteFailuresReachTheExceptionHandler) {
    auto* input = new TBytesInput(Owner.get(), Ramp(100, 1, 16));
    auto* output = new TWaveOut(Owner.get());
    output->SetInput(input);
    TRunWatch watch(*output);
    watch.Run();
    ASSERT_EQ(watch.Errors.size(), 1u);
    EXPECT_EQ(watch.Errors[0], "File name is not assigned.");
    // Writing to this device fails as if the disk were full. Where it does not exist, this part is
    // left out.
    if (std::filesystem::exists("/dev/full")) {
        output->SetFileName("/dev/full");
        watch.Run();
        ASSERT_EQ(watch.Errors.size(), 2u);
        // The input had already been opened when the write failed, so it has to be closed again.
        EXPECT_FALSE(input->Busy());
    }
    EXPECT_EQ(watch.Done, 0);
}

// The copy can equal the source byte for byte because the source already has the canonical header
// and no further chunks.
TEST_F(WaveOutTest, CopiesAWaveFileThroughThePipeline) {
    const auto file = PcmWav(2, 11025, 8, Ramp(70000, 2, 8));
    WriteFile(Dir.File("in.wav"), file);
    auto* input = new TWaveIn(Owner.get());
    input->SetFileName(Dir.File("in.wav"));
    auto* output = new TWaveOut(Owner.get());
    output->SetInput(input);
    output->SetFileName(Dir.File("out.wav"));
    TRunWatch watch(*output);
    watch.Run();
    EXPECT_EQ(ReadFile(Dir.File("out.wav")), file);
    EXPECT_FALSE(input->Busy());
}

} // namespace
