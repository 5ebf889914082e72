// The recorder asset: fields and start-up, the settings record, the property reads and writes
// and the dispatcher of the method table.

#include "platform/FileIo.h"
#include "platform/Files.h"
#include "recorder/QuillonTaperUnit.h"
#include "recorder/TaperConvert.h"
#include "recorder/TaperMixer.h"
#include "recorder/TaperWavUtilities.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>

namespace {

// The host symbols of the method table, fetched with the class's first use.
std::array<TMoaMmSymbol, TaperMethodCount> TaperSymbols{};

// Written as the first integer of the settings record; ReadProps reads past it without comparing
// it.
constexpr int32_t SettingsVersion = 1;
constexpr uint32_t TempPathLength = 255;
// This is 0xFFFFFE, so a drawn number always fits the six hexadecimal digits used in the file name
// and alias.
constexpr uint32_t LargestNumber = 16777214;

// One generator for every recorder of the module, seeded once: recorders made in the same
// clock tick still draw different numbers.
std::mt19937& NumberGenerator() {
    static std::mt19937 generator(static_cast<uint32_t>(
        std::random_device{}() ^ std::chrono::steady_clock::now().time_since_epoch().count()));
    return generator;
}

// The numbers held by live recorders.
std::set<uint32_t>& LiveNumbers() {
    // Create inserts a number once it is settled, and the destructor erases it after deleting the
    // recording file.
    static std::set<uint32_t> numbers;
    return numbers;
}

// Pads with zeros: 255 becomes "0000FF". The buffer holds the six digits and the terminating null.
std::string SixDigits(uint32_t number) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06X", number);
    return digits;
}

// The lowercase text of a written value. The written value lands in the asset's one result
// value, whose text a number does not replace: only a string has a text of its own.
std::string LowerText(TDXValue& value) {
    // A value of another kind gives an empty text, which matches none of the setting names, so the
    // property write falls through to its integer test or its default.
    std::string text = value.GetKind() == vkString ? value.GetString() : std::string();
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The number of a written value; like its text, only a number has one of its own.
int32_t NumberOf(TDXValue& value) {
    // Other kinds count as 0. Writing a string to the time limit therefore switches the limit off.
    const TDXValueKind kind = value.GetKind();
    return kind == vkInteger || kind == vkFloat ? value.GetInteger() : 0;
}

// Whether the written value is the integer `number`.
bool IsInteger(TDXValue& value, int32_t number) {
    // The kind is tested strictly: a float 8000.0 is not taken for the integer 8000.
    return value.GetKind() == vkInteger && value.GetInteger() == number;
}

bool IsOneOf(int32_t value, std::initializer_list<int32_t> accepted) {
    return std::ranges::find(accepted, value) != accepted.end();
}

// A result that is neither integer nor text leaves the value alone, so whatever the caller set
// beforehand, such as false, stays as the answer.
void SetResult(TDXValue& value, const TTaperResult& result) {
    if (result.IsInteger()) {
        value.SetInteger(result.AsInteger());
    } else if (result.IsText()) {
        value.SetString(result.AsText());
    }
}

// Argument lists for CheckArgs, which demands the exact count and kinds. Methods with several
// forms try these lists in turn to find the form that was called.
constexpr TDXValueKind OneString[] = {vkString};
constexpr TDXValueKind OneInteger[] = {vkInteger};
constexpr TDXValueKind Mp3Arguments[] = {vkString, vkInteger, vkString};
constexpr TDXValueKind ConvertArguments[] = {vkString, vkString, vkInteger, vkInteger, vkInteger};
constexpr TDXValueKind CutToFile[] = {vkString, vkString, vkInteger, vkInteger};
constexpr TDXValueKind CutSelected[] = {vkString, vkInteger, vkInteger};
constexpr TDXValueKind ExtractArguments[] = {vkString, vkInteger, vkInteger, vkInteger};

} // namespace

// ---------------------------------------------------------------------------------------------
// Class

void TQuillonTaper::GetAssetInfo(TDXAssetInfo& info) {
    info.Symbol = "QuillonTaper";
    info.DisplayName = "QuillonTaper";
    info.DisplayCategory = "Quillon";
    info.SpriteClass = &TDXClassOf<TQuillonTaperSprite>::Instance;
    info.Caps = 0x29;
    info.DefaultWidth = 96;
    info.DefaultHeight = 32;
}

void TQuillonTaper::InitializeClass(const TDXInitializeClassInfo& info) {
    if (!info.SymbolManager) {
        return;
    }
    for (size_t i = 0; i < TaperMethodCount; ++i) {
        // Row i here belongs to row i of TaperMethodTable. SymbolIndex relies on this pairing, and
        // RaiseEvent picks its symbol by the same row number, so the two tables must keep one
        // order.
        TaperSymbols[i] = info.SymbolManager->GetSymbol(TaperMethodTable[i].Name);
    }
}

// Turns a host symbol into the method number that the switches below use. An unknown symbol gives
// tmNone, which ends in their default branch and is reported as not handled.
int32_t TQuillonTaper::SymbolIndex(TMoaMmSymbol symbol) {
    const auto found = std::ranges::find(TaperSymbols, symbol);
    if (found == TaperSymbols.end()) {
        return tmNone;
    }
    return TaperMethodTable[found - TaperSymbols.begin()].Method;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void TQuillonTaper::Create() {
    TQuillonCustomAsset::Create();
    FCapture = std::make_unique<TACMIn>();
    char folder[TempPathLength + 1] = {};
    // For a buffer that is too small GetTempPathA returns the size it needs, which exceeds the
    // limit; the folder is then not taken over.
    if (GetTempPathA(TempPathLength, folder) <= TempPathLength) {
        FTempDir = folder;
    }
    // Never the number of another live recorder, nor that of a file left in the folder.
    std::uniform_int_distribution<uint32_t> draw(0, LargestNumber);
    do {
        // The number is drawn again until both the name and the number are free. For 255 the file
        // name ends in "Temp0000FF.wav".
        FNumber = draw(NumberGenerator());
        FTempFile = FTempDir + "Temp" + SixDigits(FNumber) + ".wav";
    } while (LiveNumbers().contains(FNumber) || FileExists(FTempFile.c_str()));
    LiveNumbers().insert(FNumber);
    // The alias carries the same number as the file, so live recorders of the module never address
    // each other's MCI device.
    FAlias = "quillonsound" + SixDigits(FNumber);
    FControlBitmap = LoadBitmapResource(ControlStripBitmapID);
    // A script run by a handler (RecordFinished) may destroy the member: the recorder lives
    // until its handler is done.
    FStopTimer = std::make_unique<TTimer>([this] {
        const TDXKeepAlive keep(*this);
        CompleteStop();
    });
    // Armed by ArmPlayEnd with the time left in the file, and switched off while playback is
    // paused.
    FPlayEndTimer = std::make_unique<TTimer>([this] {
        const TDXKeepAlive keep(*this);
        PlayEndReached();
    });
    FTimeLimitTimer = std::make_unique<TTimer>([this] {
        const TDXKeepAlive keep(*this);
        TimeLimitReached();
    });
}

// Each step tests its member first, so a recorder whose Create did not run can be destroyed as
// well.
TQuillonTaper::~TQuillonTaper() {
    if (FCapture) {
        FCapture->Close();
        FCapture.reset();
    }
    // The recording is not saved: the device is closed on the spot, with no timer left to
    // complete the stop.
    if (FStopTimer) {
        StopAll();
        // StopAll ends a playback completely but only requests the end of a recording, so only a
        // recording is still open at this point.
        if (FState == StateStopping) {
            FStopTimer->SetEnabled(false);
            SendMci("STOP " + FAlias);
            // The driver threads are waited for between STOP and CLOSE, the same order that
            // CompleteStop and StopPlayback keep.
            DriverThreads.Wait();
            SendMci("CLOSE " + FAlias);
            FState = StateIdle;
        }
    }
    // The timer handlers call back into this object, so the timers go before the file and bitmap
    // are released.
    FStopTimer.reset();
    FPlayEndTimer.reset();
    FTimeLimitTimer.reset();
    // An empty name means that Create never claimed a number. Erasing FNumber then could release
    // one that another live recorder holds.
    if (!FTempFile.empty()) {
        DeleteFileA(FTempFile.c_str());
        LiveNumbers().erase(FNumber);
    }
    if (FControlBitmap != nullptr) {
        DeleteObject(FControlBitmap);
    }
}

bool TQuillonTaper::Invoke(bool, bool) {
    if (const TDXRef<IDXCastMember> member = GetCastMember()) {
        member->SetName(TaperMessages::MemberName);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Settings record: version, channels, bits per sample, sample rate.

bool TQuillonTaper::ReadProps(IDXReadStream* stream) {
    // The version is read only to move the stream on to the channels.
    stream->ReadInteger();
    const int32_t channels = stream->ReadInteger();
    const int32_t bitsPerSample = stream->ReadInteger();
    const int32_t sampleRate = stream->ReadInteger();
    // Only what the property writes can set; anything else is not a record of ours.
    if (!IsOneOf(channels, {1, 2}) || !IsOneOf(bitsPerSample, {8, 16}) ||
        !IsOneOf(sampleRate, {8000, 11025, 22050, 44100})) {
        return false;
    }
    // The fields change only after all three values have passed, so a refused record leaves the
    // present settings untouched.
    FChannels = channels;
    FBitsPerSample = bitsPerSample;
    FSampleRate = sampleRate;
    return true;
}

// The order must match ReadProps, which tells the fields apart by position alone. The time limit
// and seek position are not part of the record and do not survive saving.
bool TQuillonTaper::WriteProps(IDXWriteStream* stream) {
    stream->WriteInteger(SettingsVersion);
    stream->WriteInteger(FChannels);
    stream->WriteInteger(FBitsPerSample);
    stream->WriteInteger(FSampleRate);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Properties

void TQuillonTaper::GetProperty(TMoaMmSymbol symbol, TDXValue& value, bool& handled) {
    handled = true;
    switch (SymbolIndex(symbol)) {
    case tmAudioFrequency:
        // A rate outside the three listed reads as "44100", the same value that SetProperty falls
        // back to.
        value.SetString(IsOneOf(FSampleRate, {8000, 11025, 22050}) ? std::to_string(FSampleRate)
                                                                   : "44100");
        break;
    case tmAudioResolution:
        value.SetString(FBitsPerSample == 8 ? "8 bits" : "16 bits");
        break;
    case tmAudioChannel:
        value.SetString(FChannels == 1 ? "mono" : "stereo");
        break;
    case tmLeftVolume:
        value.SetInteger(::GetVolume().Left);
        break;
    case tmRightVolume:
        value.SetInteger(::GetVolume().Right);
        break;
    case tmRecordTimeLimit:
        value.SetInteger(FRecordTimeLimit);
        break;
    default:
        handled = false;
    }
}

void TQuillonTaper::SetProperty(TMoaMmSymbol symbol, TDXValue& value, bool& handled) {
    handled = true;
    switch (SymbolIndex(symbol)) {
    // A number written to the three settings means what it says, as its text would.
    case tmAudioFrequency: {
        const std::string text = LowerText(value);
        // Anything unrecognised ends as 44100: the text "22050" and the integer 22050 both select
        // 22050, while 48000 leaves this default.
        FSampleRate = 44100;
        for (const int32_t rate : {8000, 11025, 22050}) {
            if (text == std::to_string(rate) || IsInteger(value, rate)) {
                FSampleRate = rate;
            }
        }
        break;
    }
    case tmAudioResolution:
        // Text must be "8 bits" in any letter case, or the value the integer 8; all else selects
        // 16.
        FBitsPerSample = LowerText(value) == "8 bits" || IsInteger(value, 8) ? 8 : 16;
        break;
    case tmAudioChannel:
        FChannels = LowerText(value) == "mono" || IsInteger(value, 1) ? 1 : 2;
        break;
    case tmLeftVolume:
        ::SetLeftVolume(NumberOf(value));
        break;
    case tmRightVolume:
        ::SetRightVolume(NumberOf(value));
        break;
    case tmRecordTimeLimit:
        // In milliseconds. StartRecording reads it when a recording begins, so a change does not
        // affect one already running; zero or less arms no timer.
        FRecordTimeLimit = NumberOf(value);
        break;
    default:
        handled = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Script calls

void TQuillonTaper::CallMethod(TMoaMmSymbol symbol, TDXArgList& args, TDXValue& result,
                               bool& handled) {
    handled = true;
    // Calls that read arguments without testing them need that many.
    auto has = [&](int32_t count) {
        // Too few arguments mark the call as not handled. A failed CheckArgs in the cases below
        // differs: the call counts as handled and the result stays as it was.
        handled = args.Count() >= count;
        return handled;
    };
    // Neither helper tests the index or the value, so has or CheckArgs must have succeeded before
    // they are used.
    auto text = [&](int32_t index) { return args.At(index)->GetString(); };
    auto number = [&](int32_t index) { return args.At(index)->GetInteger(); };
    switch (SymbolIndex(symbol)) {
    case tmStartRecord:
        StartRecording();
        break;
    case tmStop:
        // At most one of the two acts. A recording moves to the stopping state, which StopPlayback
        // ignores, and is saved after this call has returned; a playback ends at once.
        RequestStop();
        StopPlayback();
        break;
    case tmSaveRecordToFile:
        SaveRecordToFile(args, result, handled);
        break;
    case tmPlay:
        PlayRecording();
        break;
    case tmLength:
        // Waits for a pending stop first, so asking right after a stop measures the saved
        // recording. While recording the answer is 0.
        result.SetInteger(GetRecordLength());
        break;
    case tmPause:
        PauseRecorder();
        break;
    case tmResume:
        ResumeRecorder();
        break;
    case tmLoadFromFile:
        LoadFromFile(args, result, handled);
        break;
    case tmPosition:
        result.SetInteger(GetPlayPosition());
        break;
    case tmSeek:
        if (CheckArgs(args, OneInteger)) {
            // Only remembers the place; the device moves there at the next play, or at a resume
            // outside recording.
            FSeekPosition = number(0);
        }
        break;
    case tmShowMixer:
        ::ShowMixerWindow(false);
        break;
    case tmShowRecordMixer:
        ::ShowMixerWindow(true);
        break;
    case tmSaveRecordToMp3:
    case tmSaveRecordToMp3Ex:
        // Both names lead to the same method, which tells the short form from the long one by the
        // arguments, not by the name.
        SaveRecordToMp3(args, result);
        break;
    case tmGetStatus:
        GetStatus(result);
        break;
    case tmReset:
        Reset();
        break;
    case tmSaveRecordToOgg:
    case tmSaveRecordToOggEx:
        SaveRecordToOgg(args, result);
        break;
    case tmGetDevices:
        SetResult(result, ::GetDevices(*FCapture));
        break;
    case tmGetRecordVolume:
        if (has(1)) {
            SetResult(result, ::GetRecordVolume(*FCapture, text(0)));
        }
        break;
    case tmSetRecordVolume:
        if (has(2)) {
            ::SetRecordVolume(*FCapture, text(0), number(1));
        }
        break;
    case tmConvertFileFormat:
        if (CheckArgs(args, ConvertArguments)) {
            // The answer is only 1 or 0: the trace says why a conversion was refused.
            std::string reason;
            SetResult(result, ::ConvertFileFormat(text(0), text(1), number(2), number(3), number(4),
                                                  {}, &reason));
            if (!reason.empty()) {
                Narrate(reason + "\n");
            }
        }
        break;
    case tmGetFileFormat:
        if (has(1)) {
            SetResult(result, ::GetFileFormat(text(0)));
        }
        break;
    case tmConcatFiles:
        if (has(3)) {
            SetResult(result, ::ConcatFiles(text(0), text(1), text(2)));
        }
        break;
    case tmGetCuePointList:
        if (CheckArgs(args, OneString)) {
            SetResult(result, ::GetCuePointList(text(0)));
        }
        break;
    case tmTruncateFile:
        TruncateFile(args, result);
        break;
    case tmExtractSamples:
        if (CheckArgs(args, ExtractArguments)) {
            try {
                // A list that is too long arrives as an exception; it is caught here so that it
                // does not pass through the host's call.
                SetResult(result, ::ExtractSamples(text(0), number(1), number(2), number(3)));
            } catch (const EListTooLong& error) {
                // The call fails; the message window says why.
                PrintMessage(std::string(error.what()) + "\n");
                handled = false;
            }
        }
        break;
    default:
        handled = false;
    }
}

void TQuillonTaper::SaveRecordToFile(TDXArgList& args, TDXValue& result, bool& handled) {
    if (args.Count() < 1) {
        handled = false;
        return;
    }
    // For a recording this only requests the stop. The wait then processes messages until the
    // timer has run CompleteStop, since before that the temporary file does not hold the new
    // recording.
    StopAll();
    WaitWhileStopping();
    const std::string path = args.At(0)->GetString();
    // An existing target is overwritten. Without a recording file the answer is false and nothing
    // is copied.
    result.SetBoolean(FileExists(FTempFile.c_str()) &&
                      CopyFileA(FTempFile.c_str(), path.c_str(), false));
}

void TQuillonTaper::LoadFromFile(TDXArgList& args, TDXValue& result, bool& handled) {
    if (args.Count() < 1) {
        handled = false;
        return;
    }
    result.SetBoolean(false);
    WaitWhileStopping();
    // A running recording or playback is not stopped for a load: the call answers false and leaves
    // it going.
    if (FState != StateIdle) {
        return;
    }
    const std::string path = args.At(0)->GetString();
    if (!FileExists(path.c_str())) {
        return;
    }
    // A copy that fails is no success; a file that is already the recording is.
    std::error_code error;
    // Copying a file onto itself fails, hence the test beforehand. When the two cannot be
    // compared, for instance because there is no recording yet, the answer is false and the copy
    // goes ahead.
    const bool same = std::filesystem::equivalent(platform::SystemPath(path),
                                                  platform::SystemPath(FTempFile), error);
    result.SetBoolean(same || CopyFileA(path.c_str(), FTempFile.c_str(), false));
}

TTaperRecording TQuillonTaper::Recording() const {
    return {.File = FTempFile, .BitsPerSample = FBitsPerSample};
}

// Built at the first export and kept for later ones. Its callbacks hold this recorder: messages go
// to the authoring window, progress to the sprite as an event.
TTaperExport& TQuillonTaper::Exporter() {
    if (!FExport) {
        FExport = std::make_unique<TTaperExport>();
        FExport->Narrate = [this](std::string_view text) { Narrate(text); };
        FExport->OnProgress = [this](int32_t percent) { RaiseEvent(EncodeProgressEntry, percent); };
    }
    return *FExport;
}

void TQuillonTaper::SaveRecordToMp3(TDXArgList& args, TDXValue& result) {
    StopAll();
    // Stricter than WaitWhileStopping: a playback or recording started by a script while messages
    // are processed is waited out too, so the export begins with the device idle.
    WaitUntilIdle();
    // This answer stands when the arguments fit neither form.
    result.SetBoolean(false);
    if (CheckArgs(args, OneString)) {
        SetResult(result, Exporter().SaveToMp3(Recording(), args.At(0)->GetString(),
                                               DefaultMp3Bitrate, "NORMAL"));
    } else if (CheckArgs(args, Mp3Arguments)) {
        SetResult(result, Exporter().SaveToMp3(Recording(), args.At(0)->GetString(),
                                               args.At(1)->GetInteger(), args.At(2)->GetString()));
    }
}

void TQuillonTaper::SaveRecordToOgg(TDXArgList& args, TDXValue& result) {
    StopAll();
    WaitUntilIdle();
    result.SetBoolean(false);
    if (CheckArgs(args, OneString)) {
        SetResult(result, Exporter().SaveToOgg(Recording(), args.At(0)->GetString(), 128000));
    } else if (args.Count() == 2 && args.At(0)->GetKind() == vkString) {
        SetResult(result, Exporter().SaveToOgg(Recording(), args.At(0)->GetString(),
                                               args.At(1)->GetInteger()));
    }
}

void TQuillonTaper::GetStatus(TDXValue& result) const {
    // A stop that is still pending counts as recording, because the file is not saved until
    // CompleteStop.
    if (FState == StateStopping || FState == StateRecording) {
        result.SetString(TaperMessages::StatusRecording);
    } else if (FState == StatePlaying) {
        result.SetString(TaperMessages::StatusPlaying);
    } else {
        // When idle, the file alone decides, so a loaded file also counts as a sound, and after
        // Reset there is none.
        result.SetString(FileExists(FTempFile.c_str()) ? TaperMessages::StatusStopped
                                                       : TaperMessages::StatusNoSound);
    }
}

void TQuillonTaper::Reset() {
    StopAll();
    // Deleting before the stop is complete would be undone, as CompleteStop would save the file
    // again. Channels, resolution and sample rate keep their values.
    WaitWhileStopping();
    if (FileExists(FTempFile.c_str())) {
        DeleteFileA(FTempFile.c_str());
    }
    FSeekPosition = 0;
    FRecordTimeLimit = 0;
}

void TQuillonTaper::TruncateFile(TDXArgList& args, TDXValue& result) {
    // The forms take four, one and three arguments, so no call fits two of them and the order of
    // the tests is free.
    if (CheckArgs(args, CutToFile)) {
        SetResult(result, ::TruncateFile(args.At(0)->GetString(), args.At(1)->GetString(),
                                         args.At(2)->GetInteger(), args.At(3)->GetInteger()));
    } else if (CheckArgs(args, OneString)) {
        SetResult(result, ::TruncateFile(args.At(0)->GetString()));
    } else if (CheckArgs(args, CutSelected)) {
        SetResult(result, ::TruncateFile(args.At(0)->GetString(), args.At(1)->GetInteger(),
                                         args.At(2)->GetInteger()));
    }
}

// ---------------------------------------------------------------------------------------------
// Events and sprites

void TQuillonTaper::RaiseEvent(size_t entry, int32_t value) {
    // The entry is a row of TaperSymbols, not a method number. With no sprite attached the event
    // is dropped.
    if (FSprite != nullptr) {
        FSprite->RaiseEvent(TaperSymbols[entry], value);
    }
}

void TQuillonTaper::AttachSprite(TQuillonTaperSprite* sprite) {
    FSprites.push_back(sprite);
    // Events go to one sprite only, the one attached last.
    FSprite = sprite;
}

void TQuillonTaper::DetachSprite(TQuillonTaperSprite* sprite) {
    std::erase(FSprites, sprite);
    // With A and then B attached, detaching B hands the events back to A, while detaching A leaves
    // them with B. After the last one there is no receiver.
    FSprite = FSprites.empty() ? nullptr : FSprites.back();
}

// ---------------------------------------------------------------------------------------------
// Thumbnail

void TQuillonTaper::PaintImage(HDC dc, const RECT& rect) {
    // Loaded anew for each painting and deleted below. If the resource cannot be loaded, only the
    // text is drawn.
    HBITMAP thumbnail = LoadBitmapResource(ThumbnailBitmapID);
    if (thumbnail != nullptr) {
        BITMAP info{};
        GetObjectA(thumbnail, sizeof info, &info);
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, thumbnail);
        // The right and bottom edges count as part of the area: from 0 to 95 the picture is
        // stretched to 96 pixels.
        StretchBlt(dc, rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1,
                   source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(source, old);
        DeleteDC(source);
        DeleteObject(thumbnail);
    }
    // DrawTextA takes a rectangle it may write to, so it gets a copy of the constant one.
    RECT area = rect;
    // Without this the text would be drawn on a filled box that covers part of the picture.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(250, 250, 250));
    DrawTextA(dc, TaperMessages::Thumbnail.data(),
              static_cast<int32_t>(TaperMessages::Thumbnail.size()), &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
