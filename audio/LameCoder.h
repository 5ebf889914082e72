#pragma once

#include "audio/AudioMessages.h"
#include "audio/Component.h"
#include "lame_enc/LameEnc.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class ELameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class MPEG_QUALITY : int32_t { NORMAL_QUALITY, LOW_QUALITY, HIGH_QUALITY, VOICE_QUALITY };
enum class TLameMode : int32_t { STEREO, JSTEREO, DUALCHANNEL, MONO };

// The loaded library's version, read once through "beVersion" when created.
class TLameVersion {
public:
    // Raises ELameError when the library is not loaded.
    TLameVersion();

    uint8_t DLLMajorVersion() const { return Version.DLLMajorVersion; }
    uint8_t DLLMinorVersion() const { return Version.DLLMinorVersion; }
    uint8_t MajorVersion() const { return Version.MajorVersion; }
    uint8_t MinorVersion() const { return Version.MinorVersion; }
    void Assign(const TLameVersion& source);

private:
    TBeVersion Version{};
};

// Encodes WAV files of 16-bit PCM (or raw PCM) into MP3 files through the loaded encoder
// library, on the caller's thread, letting pending window messages run after every chunk.
class TLameCoder : public TComponent {
public:
    using TNotifyEvent = std::function<void(TLameCoder& sender)>;
    using TProcessFileEvent =
        std::function<void(TLameCoder& sender, int16_t num, const std::string& fileName)>;
    using TProgressEvent = std::function<void(TLameCoder& sender, int16_t percentComplete)>;

    // LoadLameLibrary must have succeeded; raises ELameError otherwise.
    explicit TLameCoder(TComponent* owner);

    // Copies every setting and both file lists; events stay as they are.
    void Assign(const TLameCoder& source);

    // Encodes each input file into its output file. Raises ELameError; the files of the
    // failing input are closed and its stream released first. The message handlers that run
    // between chunks must not reconfigure or restart the coder.
    void EncodeFiles();

    uint32_t SampleRate() const { return FSampleRate; }
    void SetSampleRate(uint32_t value) { FSampleRate = value; }
    uint32_t Bitrate() const { return FBitrate; }
    void SetBitrate(uint32_t value) { FBitrate = value; }
    uint32_t MaxBitrate() const { return FMaxBitrate; }
    void SetMaxBitrate(uint32_t value) { FMaxBitrate = value; }
    MPEG_QUALITY Quality() const { return FQuality; }
    void SetQuality(MPEG_QUALITY value) { FQuality = value; }
    bool Private() const { return FPrivate; }
    void SetPrivate(bool value) { FPrivate = value; }
    bool CRC() const { return FCRC; }
    void SetCRC(bool value) { FCRC = value; }
    // Held as the ordinal; an ordinal outside 0..2 reads as MONO.
    TLameMode Mode() const;
    void SetMode(TLameMode value) { FMode = static_cast<int32_t>(value); }
    bool Copyright() const { return FCopyright; }
    void SetCopyright(bool value) { FCopyright = value; }
    bool Original() const { return FOriginal; }
    void SetOriginal(bool value) { FOriginal = value; }
    bool WriteVBRHeader() const { return FWriteVBRHeader; }
    void SetWriteVBRHeader(bool value) { FWriteVBRHeader = value; }
    bool EnableVBR() const { return FEnableVBR; }
    // Also sets WriteVBRHeader to the same value.
    void SetEnableVBR(bool value);
    int32_t VBRQuality() const { return FVBRQuality; }
    void SetVBRQuality(int32_t value) { FVBRQuality = value; }
    const std::vector<std::string>& InputFiles() const { return FInputFiles; }
    // Also sets OutputFiles: each input name with its extension replaced by DefaultExt.
    void SetInputFiles(const std::vector<std::string>& value);
    const std::vector<std::string>& OutputFiles() const { return FOutputFiles; }
    void SetOutputFiles(const std::vector<std::string>& value) { FOutputFiles = value; }
    const TLameVersion& LameVersion() const { return FLameVersion; }
    const std::string& DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const std::string& value) { FDefaultExt = value; }
    const std::string& Mp3FileName() const { return FMp3FileName; }
    void SetMp3FileName(const std::string& value) { FMp3FileName = value; }

    TNotifyEvent OnBeginProcess;
    TNotifyEvent OnEndProcess;
    TProcessFileEvent OnBeginFile; // with the input name
    TProcessFileEvent OnEndFile;   // with the output name
    TProgressEvent OnProgress;     // after every chunk

    // The configuration record that the settings give.
    TBeConfig Config() const;

protected:
    ~TLameCoder() override = default;

private:
    // Everything of one file up to its clean-up.
    void EncodeFile(int16_t num, const std::string& input, const std::string& output);

    uint32_t FSampleRate = 44100;
    uint32_t FBitrate = 128;
    uint32_t FMaxBitrate = 320;
    MPEG_QUALITY FQuality = MPEG_QUALITY::NORMAL_QUALITY;
    bool FPrivate = false;
    bool FCRC = true;
    int32_t FMode = static_cast<int32_t>(TLameMode::STEREO);
    bool FCopyright = false;
    bool FOriginal = false;
    bool FWriteVBRHeader = false;
    bool FEnableVBR = false;
    int32_t FVBRQuality = 4;
    std::vector<std::string> FInputFiles;
    std::vector<std::string> FOutputFiles;
    TLameVersion FLameVersion;
    std::string FDefaultExt = ".mp3";
    std::string FMp3FileName;
};
