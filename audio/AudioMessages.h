/*
 * Holds the message texts as constants, so that wording is changed in one place and the code that
 * reports an error refers to it by name. Being inline constexpr, they can be included by many
 * source files without a separate definition. Some are whole messages, others are parts to be
 * joined: besides those that end in a space, a few begin with a space or a colon and go after a
 * name.
 */
#pragma once

// Every text the audio layer reports, grouped by the part that raises it. A text that ends in a
// space or ": " is completed with a name or a reason.
namespace AudioMessages {

// The pipeline's components.
inline constexpr const char* ComponentBusy = "Component is buisy";
inline constexpr const char* InputNotAssigned = "Input is not assigned";
inline constexpr const char* TheComponentBusy = "The component is buisy";
inline constexpr const char* FileNameNotAssigned = "The file name is not assigned";
// Thrown by TWaveIn::ReadData when it is called while no read is under way.
inline constexpr const char* StreamNotOpened = "The Stream is not opened";
// Thrown by TWaveOut::PrepareOutput when there is neither an assigned stream nor a file name.
inline constexpr const char* OutputFileNameNotAssigned = "File name is not assigned.";
inline constexpr const char* ConverterInputNotAssigned = "Input not assigned";
// Thrown by TWaveIn when a read delivers nothing although the size found at opening promised more.
// A read that is merely short does not raise it.
inline constexpr const char* FileEndedEarly = "The file ended before the end of its data";

// Byte streams.
inline constexpr const char* StreamReadError = "Stream read error";
inline constexpr const char* StreamWriteError = "Stream write error";
inline constexpr const char* StreamSeekError = "Invalid stream position";

// Encoders: both refuse to write over what they read.
inline constexpr const char* OutputIsInput = "The output file is the input file ";

// The Ogg Vorbis writer.
inline constexpr const char* OggNotLoaded = "ogg.dll library could not be loaded.";
// Each library has its own text, so the report shows which one is absent.
inline constexpr const char* VorbisNotLoaded = "vorbis.dll library could not be loaded.";
inline constexpr const char* VorbisFileNotLoaded = "vorbisfile.dll library could not be loaded.";
inline constexpr const char* VorbisEncNotLoaded = "vorbisenc.dll library could not be loaded.";
inline constexpr const char* VorbisUnsupportedFormat =
    "The input's format cannot be encoded as Ogg Vorbis";

// The MP3 coder.
inline constexpr const char* LameReadError = "Read Error";
inline constexpr const char* LameEncodeError = "beEncodeChunk failed ";
inline constexpr const char* LameWriteError = "Write Error";
// Differs from LameWriteError only in the case of one letter, so a comparison that ignores case
// cannot tell them apart.
inline constexpr const char* LameFlushWriteError = "Write error";
inline constexpr const char* LameInitError = "beInitStream failed ";
inline constexpr const char* LameBlockAlign = "Bad block align in ";
inline constexpr const char* LameNoOutput = "No output file name for ";
inline constexpr const char* LameNotLoaded = "The MP3 encoder library is not loaded";

// WAV files.
inline constexpr const char* CannotOpen = "cannot open ";
inline constexpr const char* CannotCreate = "cannot create ";
inline constexpr const char* CannotWrite = "cannot write ";
inline constexpr const char* CannotCopyFrom = "cannot copy from ";
inline constexpr const char* CannotJoin = "cannot join ";
inline constexpr const char* CannotCut = "cannot cut ";
// Unlike its neighbours this has no trailing space and stands alone.
inline constexpr const char* CannotCopyData = "cannot copy data";
inline constexpr const char* CannotReadSamples = "cannot read samples of ";
inline constexpr const char* UnexpectedEnd = "unexpected end of ";
// Follows a file name, so its leading space must stay.
inline constexpr const char* ReadOnlyDestination = " is read-only";
// This and the next two go after a name as the reason, as in "cannot open a.wav: it is a folder".
inline constexpr const char* IsAFolder = ": it is a folder";
inline constexpr const char* NotARegularFile = ": not a regular file";
inline constexpr const char* TooLarge = ": larger than a WAV file can be";
inline constexpr const char* NoDataChunk = "no data chunk was found";
inline constexpr const char* NoFormatChunk = "no fmt chunk was found";
inline constexpr const char* DataBeyond2GiB = "the data chunk starts beyond 2 GiB";
inline constexpr const char* RangeBeforeStart = "the range starts before the data";
inline constexpr const char* RangePastEnd = "the range runs past the end of the file";
inline constexpr const char* NoCuePoint = "no cue point ";
inline constexpr const char* ChannelsCannotJoin = "only mono and stereo can be joined";

// Why the format gate refuses a format.
inline constexpr const char* FormatReadable = "the format can be read";
inline constexpr const char* FormatNoChannels = "the format has 0 channels";
inline constexpr const char* FormatNoSampleRate = "the sample rate is 0";
inline constexpr const char* FormatNoBlockAlign = "the block align is 0";
inline constexpr const char* FormatNoByteRate = "the format has 0 bytes per second";
inline constexpr const char* FormatNoSampleWidth = "the samples have a width of 0 bits";
inline constexpr const char* FormatCompressed = "the samples are compressed";
// A width of 12 bits is one and a half bytes, for example, while 16 bits are exactly two.
inline constexpr const char* FormatOddSampleWidth =
    "the sample width is not a whole number of bytes";
// Stereo at 16 bits needs 2 * 16 / 8 = 4 bytes per frame, so a block align of 2 would not match.
inline constexpr const char* FormatBlockAlignMismatch =
    "the block align does not match the channels and the sample width";
// Narrower than the whole-byte rule: 24-bit samples fill three bytes exactly but are neither 8 nor
// 16 bits wide.
inline constexpr const char* FormatNotEightOrSixteenBits = "the samples are not 8- or 16-bit PCM";
inline constexpr const char* FormatNotMonoOrStereo = "the audio is not mono or stereo";
// Ends in a space to take a description of the contents; SamplesNotPcm completes the sentence.
inline constexpr const char* FormatExtensibleLayout = "the extensible format block holds ";
inline constexpr const char* SamplesNotPcm = "samples that are not PCM";

} // namespace AudioMessages
