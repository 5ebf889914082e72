// The WAV utilities and the mixer commands as a movie script meets them: results, error texts
// and argument checks through the host's call path.

#include "host/ListSyntax.h"
#include "platform/Mixer.h"
#include "tests/recorder/TaperHost.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace tapertest {
namespace {

using host::TValue;
using testsupport::TBytes;

// Lowest byte first, as WAV files store numbers: 4000 (0xFA0) becomes A0 0F 00 00.
TBytes Le32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// All texts come out ahead of all parts. A text that has to stand between numbers is passed as a
// part made by a nested Join, as the cue chunk below does with "data".
TBytes Join(std::initializer_list<std::string_view> texts, std::initializer_list<TBytes> parts) {
    TBytes out;
    for (std::string_view text : texts) {
        out.insert(out.end(), text.begin(), text.end());
    }
    for (const TBytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// What a call gave the script: its result code and its value.
struct TAnswer {
    // A refused call has two forms that a script can tell apart: Void is a successful call with an
    // empty value, NotHandled is an error code. The tests say for each method which of the two it
    // gives.
    TResult Code = ResultOk;
    TValue Value;

    static TAnswer Text(std::string_view text) { return {ResultOk, TValue::String(text)}; }
    static TAnswer Number(int32_t number) { return {ResultOk, TValue::Integer(number)}; }
    static TAnswer Void() { return {ResultOk, TValue()}; }
    static TAnswer NotHandled() { return {ResultCallNotHandled, TValue()}; }
};

class TaperToolsTest : public TaperTest {
protected:
    // Uses Try, which hands back the result code, so that calls meant to fail can be checked as
    // well.
    TAnswer Ask(TMember& member, std::string_view method, const std::vector<TValue>& arguments) {
        TAnswer answer;
        answer.Code = member.Try(method, arguments, answer.Value);
        return answer;
    }
    void Expect(TMember& member, std::string_view method, const std::vector<TValue>& arguments,
                const TAnswer& expected) {
        const TAnswer answer = Ask(member, method, arguments);
        // The number of arguments is printed with the method, since the same method is often tried
        // with different counts.
        EXPECT_EQ(answer.Code, expected.Code) << method << " " << arguments.size();
        EXPECT_EQ(answer.Value, expected.Value)
            << method << " " << arguments.size() << ": " << host::PrintValue(answer.Value);
    }
    // Writes a sound of the given format to the scratch folder and returns its path. The length is
    // in frames, so seconds are multiplied by the rate.
    std::string Wav(std::string_view name, uint16_t channels, uint32_t rate, uint16_t bits,
                    uint32_t frames) {
        const std::string path = Folder.File(name);
        testsupport::WriteFile(
            path,
            testsupport::PcmWav(channels, rate, bits, testsupport::Ramp(frames, channels, bits)));
        return path;
    }
    static TValue S(std::string_view text) { return TValue::String(text); }
    static TValue N(int32_t number) { return TValue::Integer(number); }
};

TEST_F(TaperToolsTest, FileFormatAndCuePoints) {
    TMember& member = NewMember();
    const std::string five = Wav("five.wav", 1, 44100, 16, 44100 * 5);
    // Four and a half seconds, 198450 frames. The duration is expected as 4000 and not 4500,
    // because it is reported in whole seconds.
    const std::string shorter = Wav("shorter.wav", 1, 44100, 16, 44100 * 9 / 2);
    // Begins with RIFX where a WAV file has RIFF, so the file exists but is not accepted.
    testsupport::WriteFile(Folder.File("text.wav"), TBytes{'R', 'I', 'F', 'X', 0, 0, 0, 0});
    const std::string cues = Folder.File("cues.wav");
    // One cue point with the id 7 at sample 4000, which at 8000 samples per second is 500 ms. The
    // label carries the same id, and that is how the name gets to the point. Its size of 10 counts
    // four bytes of id, five letters and a closing zero.
    testsupport::WriteFile(
        cues, testsupport::TWavBuilder()
                  .Format(1, 8000, 8)
                  .Data(TBytes(8000))
                  .Chunk("cue ", Join({}, {Le32(1), Le32(7), Le32(4000), Join({"data"}, {}),
                                           Le32(0), Le32(0), Le32(4000)}))
                  .Chunk("LIST", Join({"adtl", "labl"},
                                      {Le32(10), Le32(7), Join({"Intro"}, {}), TBytes{0, 0}}))
                  .Build());

    Expect(member, "GetFileFormat", {S(five)},
           TAnswer::Text("[#SampleRate:44100,#BitsPerSample:16,#ChannelNumber:1,#Duration:5000]"));
    Expect(member, "GetFileFormat", {S(shorter)},
           TAnswer::Text("[#SampleRate:44100,#BitsPerSample:16,#ChannelNumber:1,#Duration:4000]"));
    Expect(member, "GetFileFormat", {S(Folder.File("missing.wav"))},
           TAnswer::Text("File Not Found"));
    Expect(member, "GetFileFormat", {S(Folder.File("text.wav"))},
           TAnswer::Text("invalid file format"));
    Expect(member, "GetFileFormat", {}, TAnswer::NotHandled());

    Expect(member, "GetCuePointList", {S(cues)},
           TAnswer::Text("[[#SampleOffSet:4000,#TimeOffset:500,#Name:\"Intro\","
                         "#Description:\"\"]]"));
    Expect(member, "GetCuePointList", {S(five)}, TAnswer::Text("[]"));
    // A missing file gives the same empty list as a file without cue points; the script gets no
    // error text here.
    Expect(member, "GetCuePointList", {S(Folder.File("missing.wav"))}, TAnswer::Text("[]"));
    // An argument of the wrong type or one too many is answered with an empty value and not with
    // an error code.
    Expect(member, "GetCuePointList", {N(1)}, TAnswer::Void());
    Expect(member, "GetCuePointList", {S(cues), S(cues)}, TAnswer::Void());
}

TEST_F(TaperToolsTest, ConvertConcatCutAndExtract) {
    TMember& member = NewMember();
    const std::string stereo = Wav("stereo.wav", 2, 44100, 16, 44100 * 2);
    const std::string eight = Folder.File("eight.wav");
    // One second of sound in which each sample is 200, so the values extracted later are known in
    // advance.
    testsupport::WriteFile(eight, testsupport::PcmWav(1, 22050, 8, TBytes(22050, 200)));
    const std::string missing = Folder.File("missing.wav");
    const std::string out = Folder.File("out.wav");

    // After the two paths come rate, bits and channels. The result, one channel of 8 bits at
    // 22050, has the format of `eight`, which lets the two be joined below.
    Expect(member, "ConvertFileFormat", {S(stereo), S(out), N(22050), N(8), N(1)},
           TAnswer::Number(1));
    Expect(member, "GetFileFormat", {S(out)},
           TAnswer::Text("[#SampleRate:22050,#BitsPerSample:8,#ChannelNumber:1,#Duration:2000]"));
    Expect(member, "ConvertFileFormat", {S(missing), S(out), N(22050), N(8), N(1)},
           TAnswer::Number(0));
    // A rate given as text is not converted; the call comes back without a value.
    Expect(member, "ConvertFileFormat", {S(stereo), S(out), S("22050"), N(8), N(1)},
           TAnswer::Void());

    // An empty text means success here, while a failure is described in words. Two seconds and one
    // second give the 3000 ms read back next.
    Expect(member, "ConcatFiles", {S(out), S(eight), S(Folder.File("both.wav"))},
           TAnswer::Text(""));
    Expect(member, "GetFileFormat", {S(Folder.File("both.wav"))},
           TAnswer::Text("[#SampleRate:22050,#BitsPerSample:8,#ChannelNumber:1,#Duration:3000]"));
    Expect(member, "ConcatFiles", {S(stereo), S(eight), S(Folder.File("bad.wav"))},
           TAnswer::Text("invalid file format"));
    Expect(member, "ConcatFiles", {S(stereo), S(missing), S(Folder.File("bad.wav"))},
           TAnswer::Text("File Not Found"));
    // A missing argument makes ConcatFiles fail as a call, whereas ConvertFileFormat above and
    // TruncateFile below answer with an empty value.
    Expect(member, "ConcatFiles", {S(stereo), S(eight)}, TAnswer::NotHandled());
    // None of the refused calls may have left an output file.
    EXPECT_FALSE(std::filesystem::exists(Folder.File("bad.wav")));

    const std::string cut = Folder.File("cut.wav");
    // From 1000 to 1500 ms, half a second of 16-bit stereo at 176400 bytes per second, makes 88200
    // bytes after the header.
    Expect(member, "TruncateFile", {S(stereo), S(cut), N(1000), N(1500)}, TAnswer::Number(1));
    EXPECT_EQ(testsupport::ReadFile(cut).size(), 44u + 44100 * 2);
    Expect(member, "TruncateFile", {S(missing), S(cut), N(1000), N(1500)}, TAnswer::Number(0));
    Expect(member, "TruncateFile", {S(stereo)}, TAnswer::Void());
    // With three arguments the file is cut in place: 250 ms of the same format leave 44100 bytes.
    Expect(member, "TruncateFile", {S(cut), N(0), N(250)}, TAnswer::Number(1));
    EXPECT_EQ(testsupport::ReadFile(cut).size(), 44u + 44100);
    Expect(member, "TruncateFile", {S(cut), N(0)}, TAnswer::Void());
    Expect(member, "TruncateFile", {S("")}, TAnswer::Void());

    Expect(member, "ExtractSamples", {S(eight), N(0), N(1000), N(4)},
           TAnswer::Text("[200,200,200,200]"));
    // A count of 0 still gives one sample.
    Expect(member, "ExtractSamples", {S(eight), N(0), N(1000), N(0)}, TAnswer::Text("[200]"));
    Expect(member, "ExtractSamples", {S(missing), N(0), N(1000), N(4)}, TAnswer::Void());
    Expect(member, "ExtractSamples", {S(eight), N(0), N(1000)}, TAnswer::Void());
    // A block align of 0 cannot turn a time into an offset.
    testsupport::WriteFile(
        Folder.File("zero.wav"),
        testsupport::TWavBuilder().FormatRaw(1, 1, 8000, 8000, 0, 8).Data(TBytes(100)).Build());
    // The same file is refused in two ways: ExtractSamples fails as a call, TruncateFile returns
    // 0.
    Expect(member, "ExtractSamples", {S(Folder.File("zero.wav")), N(0), N(10), N(4)},
           TAnswer::NotHandled());
    Expect(member, "TruncateFile", {S(Folder.File("zero.wav")), S(cut), N(0), N(10)},
           TAnswer::Number(0));

    // Before the data there are no samples to cut.
    std::filesystem::remove(cut);
    Expect(member, "TruncateFile", {S(stereo), S(cut), N(-100), N(100)}, TAnswer::Number(0));
    EXPECT_FALSE(std::filesystem::exists(cut));
    // A list longer than a string fails the call, and the message window says why.
    const std::string long16 = Folder.File("long.wav");
    // 52920000 bytes of sound, sixteen bits in one channel.
    constexpr uint32_t TenMinutes = 44100 * 2 * 600;
    // Only a header is written. The data size at offset 40 is set by hand, and the file is then
    // stretched to that length, which spares the test from building ten minutes of samples in
    // memory.
    TBytes header = testsupport::PcmWav(1, 44100, 16, {});
    const TBytes size = Le32(TenMinutes);
    std::copy(size.begin(), size.end(), header.begin() + 40);
    testsupport::WriteFile(long16, header);
    std::filesystem::resize_file(long16, 44 + TenMinutes);
    Expect(member, "ExtractSamples", {S(long16), N(0), N(600000), N(2000000000)},
           TAnswer::NotHandled());
    // The message has to name the file as well, since this is where the cause of the failed call
    // can be read.
    EXPECT_NE(Host.MessageWindow().Text().find("cannot list the samples of " + long16),
              std::string::npos)
        << Host.MessageWindow().Text();
}

// Most levels read back one lower than written, such as 50 as 49 and 70 as 69, while 0 and 100
// come back exactly. Values outside the range end at its limits: 150 reads as 100 and -5 as 0.
TEST_F(TaperToolsTest, VolumesScaleRoundTripAndClamp) {
    TMember& member = NewMember();
    struct TCase {
        int32_t Written, Read;
    };
    for (const TCase c : {TCase{50, 49}, {100, 100}, {150, 100}, {-5, 0}, {49, 48}, {0, 0}}) {
        // Gives the other channel a known level before the left one is written.
        member.Set("RightVolume", TValue::Integer(70));
        EXPECT_EQ(member.Set("LeftVolume", TValue::Integer(c.Written)), ResultOk);
        EXPECT_EQ(member.Get("LeftVolume"), TValue::Integer(c.Read)) << c.Written;
        // One channel's write leaves the other where it was, however often.
        for (int again = 0; again < 3; ++again) {
            member.Set("RightVolume", TValue::Integer(70));
        }
        EXPECT_EQ(member.Get("LeftVolume"), TValue::Integer(c.Read)) << c.Written;
        EXPECT_EQ(member.Get("RightVolume"), TValue::Integer(69)) << c.Written;
    }
}

TEST_F(TaperToolsTest, InputLinesAndRecordLevels) {
    TMember& member = NewMember();
    Expect(member, "GetDevices", {}, TAnswer::Text(R"(["Microphone","Line In","CD Audio"])"));
    // An empty name is accepted and gives a level, while a name that no line has gives 0 further
    // down.
    Expect(member, "GetRecordVolume", {S("")}, TAnswer::Number(50));
    Expect(member, "SetRecordVolume", {S("Line In"), N(25)}, TAnswer::Void());
    Expect(member, "GetRecordVolume", {S("Line In")}, TAnswer::Number(25));
    // Setting one line leaves the others at their level.
    Expect(member, "GetRecordVolume", {S("Microphone")}, TAnswer::Number(50));
    Expect(member, "GetRecordVolume", {S("Nothing")}, TAnswer::Number(0));
    Expect(member, "SetRecordVolume", {S("Line In")}, TAnswer::NotHandled());
    Expect(member, "GetRecordVolume", {}, TAnswer::NotHandled());
    // The refused call without a level must not have changed the 25 set before.
    Expect(member, "GetRecordVolume", {S("Line In")}, TAnswer::Number(25));
}

TEST_F(TaperToolsTest, NoMixerDevice) {
    // Takes effect for the whole process, so it comes before the recorder is made, and the default
    // devices are put back at the end for the tests that follow.
    platform::SetMixerDevices({});
    TMember& member = NewMember();
    Expect(member, "GetDevices", {}, TAnswer::Text("[]"));
    // Without a device, setting a level is accepted without an error, and reading it gives 0.
    Expect(member, "SetRecordVolume", {S(""), N(80)}, TAnswer::Void());
    Expect(member, "GetRecordVolume", {S("")}, TAnswer::Number(0));
    Destroy(member);
    platform::SetMixerDevices(platform::DefaultMixerDevices());
}

TEST_F(TaperToolsTest, MixerWindowsStartTheOldProgramWithoutTheNewOne) {
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    const auto bin = Folder.Path() / "bin";
    std::filesystem::create_directory(bin);
    // The search path is now this folder alone, so the script written below is the only mixer
    // program that can be found.
    setenv("PATH", bin.c_str(), 1);
    // The script inherits the narrowed path and sets its own to find mv. It writes its arguments
    // to a temporary file and then renames it, so the test sees the .ran file only when it is
    // complete.
    const std::string body = "#!/bin/sh\nPATH=/usr/bin:/bin\necho \"$@\" > \"$0.tmp\" && mv "
                             "\"$0.tmp\" \"$0.ran\"\n";
    testsupport::WriteFile(bin / "sndvol32.exe", TBytes(body.begin(), body.end()));
    std::filesystem::permissions(bin / "sndvol32.exe", std::filesystem::perms::owner_all);
    TMember& member = NewMember();
    // The playback mixer is started without arguments, so echo writes just a line end; the
    // recording mixer gets -R.
    for (const auto& [method, words] : {std::pair{"ShowMixer", ""}, {"ShowRecordMixer", "-R"}}) {
        Expect(member, method, {}, TAnswer::Void());
        const auto ran = bin / "sndvol32.exe.ran";
        // The program runs on its own in real time, so the test polls with real sleeps, for at
        // most 400 times 25 ms, which is ten seconds.
        for (int i = 0; i < 400 && !std::filesystem::exists(ran); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        const TBytes said = testsupport::ReadFile(ran);
        EXPECT_EQ(std::string(said.begin(), said.end()), std::string(words) + "\n") << method;
        // Removed so that the second method has to produce its own file and does not pass on the
        // first one's.
        std::filesystem::remove(ran);
    }
    setenv("PATH", path.c_str(), 1);
}

} // namespace
} // namespace tapertest
