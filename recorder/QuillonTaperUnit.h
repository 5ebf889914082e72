#pragma once

// The recorder: the asset with its method table and engine, and its sprite. The asset is split
// by concern: QuillonTaperAsset.cpp (fields, settings record, properties, dispatcher),
// QuillonTaperEngine.cpp (recording and playback); the export, the WAV utilities and the mixer
// commands are units of their own (TaperExport, TaperWavUtilities, TaperConvert, TaperMixer);
// QuillonTaperSprite.cpp holds the sprite.

#include "audio/soundin.h"
#include "platform/Mci.h"
#include "recorder/QuillonClasses.h"
#include "recorder/TaperExport.h"
#include "recorder/TaperMessages.h"
#include "recorder/TaperResult.h"
#include "recorder/TaperTimer.h"
#include "xtra/DXSprite.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr TGUID QuillonTaperClassID = MakeGUID("{D65F7780-F8DD-4148-8EBF-69EE807B0A9B}");
inline constexpr TGUID QuillonTaperSpriteClassID =
    MakeGUID("{4D131342-F317-4CC1-A32D-BB3D181585DE}");
inline constexpr TGUID TaperPropertiesClassID = MakeGUID("{AA4150D7-65FB-48BA-894B-19DE7E386328}");

// Recorder states (FState).
inline constexpr uint8_t StateIdle = 0;
inline constexpr uint8_t StateStopping = 1;
inline constexpr uint8_t StateRecording = 2;
inline constexpr uint8_t StatePlaying = 3;

// The methods a script call may name. EncodeProgress and RecordFinished are event names only;
// as calls they are not handled (tmNone).
enum TTaperMethod : int32_t {
    tmNone = 0,
    tmStartRecord = 1,
    tmStop,
    tmSaveRecordToFile,
    tmPlay,
    tmAudioFrequency,
    tmAudioResolution,
    tmAudioChannel,
    tmLength,
    tmPause,
    tmResume,
    tmLoadFromFile,
    tmPosition,
    tmSeek,
    tmLeftVolume,
    tmRightVolume,
    tmShowMixer,
    tmShowRecordMixer,
    tmSaveRecordToMp3,
    tmGetStatus,
    tmReset,
    tmRecordTimeLimit,
    tmSaveRecordToMp3Ex,
    tmSaveRecordToOgg,
    tmSaveRecordToOggEx,
    tmGetDevices = 26,
    tmGetRecordVolume,
    tmSetRecordVolume,
    tmConvertFileFormat,
    tmGetFileFormat,
    tmConcatFiles,
    tmGetCuePointList,
    tmTruncateFile,
    tmExtractSamples,
};

// One row of the method table: a name and the method it calls.
struct TTaperMethodRow {
    std::string_view Name;
    TTaperMethod Method;
};

// The method table, in the order of the symbols the events are raised with. A new method is
// one row here and one handler in TQuillonTaper::CallMethod.
inline constexpr TTaperMethodRow TaperMethodTable[]{
    {"StartRecord", tmStartRecord},
    {"Stop", tmStop},
    {"SaveRecordToFile", tmSaveRecordToFile},
    {"Play", tmPlay},
    {"AudioFrequency", tmAudioFrequency},
    {"AudioResolution", tmAudioResolution},
    {"AudioChannel", tmAudioChannel},
    {"Length", tmLength},
    {"Pause", tmPause},
    {"Resume", tmResume},
    {"LoadFromFile", tmLoadFromFile},
    {"Position", tmPosition},
    {"Seek", tmSeek},
    {"LeftVolume", tmLeftVolume},
    {"RightVolume", tmRightVolume},
    {"ShowMixer", tmShowMixer},
    {"ShowRecordMixer", tmShowRecordMixer},
    {"SaveRecordToMp3", tmSaveRecordToMp3},
    {"GetStatus", tmGetStatus},
    {"Reset", tmReset},
    {"RecordTimeLimit", tmRecordTimeLimit},
    {"SaveRecordToMp3Ex", tmSaveRecordToMp3Ex},
    {"SaveRecordToOgg", tmSaveRecordToOgg},
    {"SaveRecordToOggEx", tmSaveRecordToOggEx},
    {"EncodeProgress", tmNone},
    {"RecordFinished", tmNone},
    {"GetDevices", tmGetDevices},
    {"GetRecordVolume", tmGetRecordVolume},
    {"SetRecordVolume", tmSetRecordVolume},
    {"ConvertFileFormat", tmConvertFileFormat},
    {"GetFileFormat", tmGetFileFormat},
    {"ConcatFiles", tmConcatFiles},
    {"GetCuePointList", tmGetCuePointList},
    {"TruncateFile", tmTruncateFile},
    {"ExtractSamples", tmExtractSamples},
};
inline constexpr size_t TaperMethodCount = std::size(TaperMethodTable);

// The row of a name in the method table; the count when there is none.
constexpr size_t TaperMethodRowOf(std::string_view name) {
    size_t row = 0;
    while (row < TaperMethodCount && TaperMethodTable[row].Name != name)
        ++row;
    return row;
}

// The places of the two event names in that table.
inline constexpr size_t EncodeProgressEntry = TaperMethodRowOf("EncodeProgress");
inline constexpr size_t RecordFinishedEntry = TaperMethodRowOf("RecordFinished");
static_assert(EncodeProgressEntry == 24 && RecordFinishedEntry == 25);

namespace taper_detail {

// The method numbers follow the rows: one more than the row before the event names, the row
// itself after them.
constexpr bool MethodsFollowRows() {
    for (size_t row = 0; row < TaperMethodCount; ++row) {
        const bool isEvent = row == EncodeProgressEntry || row == RecordFinishedEntry;
        const size_t number = isEvent ? 0 : row < EncodeProgressEntry ? row + 1 : row;
        if (size_t(TaperMethodTable[row].Method) != number)
            return false;
    }
    return true;
}

} // namespace taper_detail

static_assert(TaperMethodCount == 35);
static_assert(taper_detail::MethodsFollowRows());

// The control strip: six cells (record, stop, play; plain, then lit) in bitmap resource 102.
inline constexpr uint16_t ThumbnailBitmapID = 101;
inline constexpr uint16_t ControlStripBitmapID = 102;

class TQuillonTaperSprite;

class TQuillonTaper : public TQuillonCustomAsset {
public:
    static void GetAssetInfo(TDXAssetInfo& info);
    // Fetches the host symbols of the method table.
    static void InitializeClass(const TDXInitializeClassInfo& info);
    // The method number of a symbol: the first name of the table that matches; 0 for none and
    // for the two event names.
    static int32_t SymbolIndex(TMoaMmSymbol symbol);

    void Create() override;
    // Names the member "QuillonTaper".
    bool Invoke(bool first, bool second) override;
    bool ReadProps(IDXReadStream* stream) override;
    bool WriteProps(IDXWriteStream* stream) override;
    void GetProperty(TMoaMmSymbol symbol, TDXValue& value, bool& handled) override;
    void SetProperty(TMoaMmSymbol symbol, TDXValue& value, bool& handled) override;
    void CallMethod(TMoaMmSymbol symbol, TDXArgList& args, TDXValue& result,
                    bool& handled) override;
    void PaintImage(HDC dc, const RECT& rect) override;

    // The engine.
    void StartRecording();
    void RequestStop();
    void CompleteStop();
    void StopPlayback();
    void StopAll();
    void PlayRecording();
    void PauseRecorder();
    void ResumeRecorder();
    int32_t GetRecordLength();
    int32_t GetPlayPosition();
    void TimeLimitReached();
    void PlayEndReached();

    uint8_t State() const { return FState; }
    HBITMAP ControlBitmap() const { return FControlBitmap; }

    // Sprites of this member; the one created last receives the recorder's events.
    void AttachSprite(TQuillonTaperSprite* sprite);
    void DetachSprite(TQuillonTaperSprite* sprite);

protected:
    ~TQuillonTaper() override;

private:
    // The engine's MCI exchange: the return code of the command, the reply of a status query.
    MCIERROR SendMci(const std::string& command) const;
    int32_t QueryMci(const std::string& command) const;
    // Prints a code and, when it is an error, its text, each on a line of its own.
    void PrintMci(MCIERROR code) const;
    // Waits, letting window messages run, while the state is StateStopping / until it is
    // StateIdle.
    void WaitWhileStopping() const;
    void WaitUntilIdle() const;
    // Arms FPlayEndTimer for what is left of the playback.
    void ArmPlayEnd();
    void Narrate(std::string_view text) const;
    // Raises a script event with one integer through the sprite, when there is one.
    void RaiseEvent(size_t entry, int32_t value);

    // Dispatcher rows that do more than one engine call.
    void SaveRecordToFile(TDXArgList& args, TDXValue& result, bool& handled);
    void LoadFromFile(TDXArgList& args, TDXValue& result, bool& handled);
    void SaveRecordToMp3(TDXArgList& args, TDXValue& result);
    void SaveRecordToOgg(TDXArgList& args, TDXValue& result);
    void GetStatus(TDXValue& result) const;
    void Reset();
    void TruncateFile(TDXArgList& args, TDXValue& result);
    TTaperRecording Recording() const;
    TTaperExport& Exporter();

    int32_t FChannels = 1;
    int32_t FSampleRate = 44100;
    int32_t FBitsPerSample = 16;
    uint8_t FState = StateIdle;
    int32_t FRecordTimeLimit = 0;
    std::string FTempDir;
    std::string FTempFile;
    std::string FAlias;
    HBITMAP FControlBitmap = nullptr;
    std::unique_ptr<TTimer> FTimeLimitTimer;
    std::unique_ptr<TTimer> FStopTimer;
    std::unique_ptr<TTimer> FPlayEndTimer;
    // The driver's threads the device's RECORD, PLAY and RESUME started.
    platform::TWaveAudioThreads DriverThreads;
    int32_t FTicks = 0;
    // The recording is paused: FTicks holds the time recorded, not a start.
    bool FRecordingPaused = false;
    int32_t FSeekPosition = 0;
    TQuillonTaperSprite* FSprite = nullptr;
    std::unique_ptr<TACMIn> FCapture;
    // Every live sprite of the member, oldest first; FSprite is the last.
    std::vector<TQuillonTaperSprite*> FSprites;
    // The export, made with the first one; it keeps whether the MP3 encoder was found.
    std::unique_ptr<TTaperExport> FExport;
    // The six digits this recorder holds, so that no other live recorder draws them.
    uint32_t FNumber = 0;
};

// The recorder's sprite: the control strip, its clicks, and calls forwarded to the asset.
class TQuillonTaperSprite : public TDXSprite {
public:
    void Create() override;
    void CallMethod(TMoaMmSymbol symbol, TDXArgList& args, TDXValue& result,
                    bool& handled) override;
    void Paint(HDC dc, const RECT& rect) override;
    void MouseUp(bool alternate, int32_t x, int32_t y, bool& handled) override;

    // Sends a script event (used by the recorder).
    void RaiseEvent(TMoaMmSymbol event, int32_t value);

protected:
    ~TQuillonTaperSprite() override;

private:
    // The recorder while it lives.
    TQuillonTaper* Taper() const;
};
