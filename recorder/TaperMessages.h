#pragma once

#include <string_view>

// Every text the recorder reports: the script results, the message window's narration and the
// reasons of failures. A text that ends in a space is completed with
// a name.
namespace TaperMessages {

// The recording engine's narration (authoring mode only), each part followed by a number.
inline constexpr std::string_view StartRecording = "Start recording\nFrequency : ";
inline constexpr std::string_view Resolution = "Resolution : ";
inline constexpr std::string_view Channels = "Channels : ";
inline constexpr std::string_view TimeLimit = "Time Limit : ";
inline constexpr std::string_view StopRecording = "Stop recording\nLength : ";

// GetStatus answers.
inline constexpr std::string_view StatusRecording = "Recording";
inline constexpr std::string_view StatusPlaying = "Playing";
inline constexpr std::string_view StatusStopped = "Stopped";
inline constexpr std::string_view StatusNoSound = "No sound";

// The thumbnail's text and the name a member takes when it is invoked.
inline constexpr std::string_view Thumbnail = "Quillon";
inline constexpr std::string_view MemberName = "QuillonTaper";

// Results of the WAV utilities, as scripts get them.
inline constexpr std::string_view FileNotFound = "File Not Found";
inline constexpr std::string_view UnableToOpen = "Unabled to open file";
inline constexpr std::string_view InvalidFormat = "invalid file format";

// The compressed export's narration, for the message window in authoring mode.
inline constexpr std::string_view EncoderFound = "Lame_enc.dll found\n";
inline constexpr std::string_view EncoderNotFound = "Lame_enc.dll not found\n";
inline constexpr std::string_view Mp3Started = "Calling dll to encode mp3\n";
inline constexpr std::string_view Mp3Finished = "mp3 finished\n";
inline constexpr std::string_view Mp3Error = "Error encoding mp3\n";
inline constexpr std::string_view Mp3Failed = "Save to Mp3 failed";
inline constexpr std::string_view Mp3Needs16Bits = "record must be 16 bits\n";
inline constexpr std::string_view OggStarted = "Calling dll to encode Ogg Vorbis\n";
inline constexpr std::string_view OggFinished = "Ogg finished\n";
inline constexpr std::string_view OggError = "Error encoding Ogg Vorbis\n";

// Reasons of failures.
inline constexpr std::string_view EncodedCopyFailed = "The encoded file could not be copied to ";
inline constexpr std::string_view EncoderMissing = "the MP3 encoder library was not found at ";
inline constexpr std::string_view RecordingNot16Bits = "the recording is not 16-bit";
inline constexpr std::string_view CannotEncode = "cannot encode ";
inline constexpr std::string_view SourceNot16Bits = ": not 16-bit; the export takes 16-bit samples";
inline constexpr std::string_view WouldReplaceRecording =
    "the export would write over the recording it reads: ";
inline constexpr std::string_view NoPieceSamples =
    ": the range holds no samples of the loaded file";
inline constexpr std::string_view NotRiffWave = "not a RIFF/WAVE file";
inline constexpr std::string_view SourceFormatsDiffer = " differ in sample rate or width";
inline constexpr std::string_view CannotDecode = ") cannot be decoded";
inline constexpr std::string_view ConversionTooLarge =
    " bytes of samples; a conversion reads at most 2 GiB";
inline constexpr std::string_view ConvertersMake =
    " Hz: the converters make 8- or 16-bit mono or stereo";
inline constexpr std::string_view NoIntermediateFile = "cannot create an intermediate file for ";
inline constexpr std::string_view ReadNotToItsEnd = " could not be read to its end";
inline constexpr std::string_view CannotListSamples = "cannot list the samples of ";
inline constexpr std::string_view ValuesMakeAListOf = " values make a list of up to ";
inline constexpr std::string_view LongerThanAString = " characters, more than a string may hold (";
inline constexpr std::string_view AskForFewerPoints = "): ask for fewer points";

// The conversion's failures: the passes by name, then what went wrong.
inline constexpr std::string_view RateConversion = "the rate conversion";
inline constexpr std::string_view ChannelConversion = "the channel conversion";
inline constexpr std::string_view WidthConversion = "the width conversion";
inline constexpr std::string_view Decoding = "the decoding";
inline constexpr std::string_view PassFailed = " failed: ";
inline constexpr std::string_view CannotRead = "cannot read ";
inline constexpr std::string_view Holds = " holds ";
inline constexpr std::string_view CannotConvertTo = "cannot convert to ";
inline constexpr std::string_view At = " at ";
inline constexpr std::string_view BitAudio = "-bit ";
inline constexpr std::string_view ChannelAudio = "-channel audio";
inline constexpr std::string_view ItsSamplesFormatTag = ": its samples (format tag ";
inline constexpr std::string_view CannotConvert = "cannot convert ";

// The WAV utilities' failures, each followed by a name or a number.
inline constexpr std::string_view NoTimeToOffset = "cannot convert a time to a byte offset: ";
inline constexpr std::string_view MsTooFar = " ms to a byte offset: too far";
inline constexpr std::string_view NoDuration = "cannot give the duration of ";
inline constexpr std::string_view NoCueTimes = "cannot give the time of cue points in ";
inline constexpr std::string_view And = " and ";

} // namespace TaperMessages
