// The wave-audio device's error table: the text of every code it answers.

#include "platform/Mci.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// One row of the table. Text points to a string literal, which lives as long as the program, so
// nothing frees it.
struct TErrorText {
    MCIERROR Code;
    const char* Text;
};

// The rows are searched from the top by code, so their order does not matter while each code
// appears once. A code added to Mci.h needs a row here too, or its lookup fails and leaves an
// empty text. The texts are plain ASCII, which lets the lookup cut them at any byte without
// splitting a character.
constexpr TErrorText ErrorTexts[] = {
    {MCIERR_INVALID_DEVICE_ID, "The device identifier is not valid."},
    {MCIERR_UNRECOGNIZED_KEYWORD, "The command holds a keyword the device does not know."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The command is not known."},
    {MCIERR_INVALID_DEVICE_NAME, "No device is open under this name or alias."},
    {MCIERR_OUT_OF_MEMORY, "There is not enough memory for the command."},
    {MCIERR_DEVICE_OPEN, "A device is already open under this name; give it an alias."},
    {MCIERR_CANNOT_LOAD_DRIVER, "The device type is not known."},
    {MCIERR_MISSING_COMMAND_STRING, "The command string is empty."},
    {MCIERR_PARAM_OVERFLOW, "The reply does not fit into the buffer given."},
    {MCIERR_MISSING_STRING_ARGUMENT, "A keyword needs a text after it."},
    {MCIERR_BAD_INTEGER, "A whole number was expected."},
    {MCIERR_COMMAND_TOO_LONG, "The command string is too long."},
    {MCIERR_MISSING_PARAMETER, "A keyword needs a value after it."},
    {MCIERR_FILE_NOT_FOUND, "The file cannot be found."},
    {MCIERR_INTERNAL, "The device failed while carrying out the command."},
    {MCIERR_OUTOFRANGE, "A value is outside the range the device accepts."},
    {MCIERR_FILE_NOT_SAVED, "The file cannot be saved."},
    {MCIERR_DEVICE_TYPE_REQUIRED, "The device type must be given."},
    {MCIERR_DUPLICATE_ALIAS, "The alias is already in use."},
    {MCIERR_BAD_CONSTANT, "A keyword has a value the device does not know."},
    {MCIERR_MISSING_DEVICE_NAME, "The command needs a device name or alias."},
    {MCIERR_BAD_TIME_FORMAT, "The time format is not known."},
    {MCIERR_NO_CLOSING_QUOTE, "A double quote has no closing double quote."},
    {MCIERR_DUPLICATE_FLAGS, "A keyword is given twice."},
    {MCIERR_INVALID_FILE, "The file is not a WAV file the device can read."},
    {MCIERR_NEW_REQUIRES_ALIAS, "A new device needs an alias."},
    {MCIERR_NONAPPLICABLE_FUNCTION,
     "The command cannot be carried out in the device's current state or format."},
    {MCIERR_FILENAME_REQUIRED, "A file name is needed."},
    {MCIERR_EXTRA_CHARACTERS, "A quoted text must be followed by a space."},
    {MCIERR_WAVE_OUTPUTSUNSUITABLE, "No audio output can play this format."},
    {MCIERR_WAVE_INPUTSUNSUITABLE, "No audio input can record this format."},
    {MCIERR_FILE_WRITE,
     "The recording cannot be written to disk: the disk is full or the file is too large."},
    {MCIERR_INPUT_KIND_UNKNOWN,
     "The audio input is not known: QUILLON_AUDIO_INPUT takes signal, silence, wav or alsa."},
    {MCIERR_INPUT_FILE_NOT_FOUND,
     "The input file to record (QUILLON_AUDIO_INPUT_FILE) is not given or cannot be found."},
    {MCIERR_INPUT_FILE_INVALID,
     "The input file to record (QUILLON_AUDIO_INPUT_FILE) is not a PCM WAV file."},
    {MCIERR_INPUT_DEVICE_NOT_OPENED,
     "The sound card to record from (QUILLON_ALSA_DEVICE) cannot be opened."},
};

} // namespace

extern "C" {

// Looks the code up in ErrorTexts and copies its text into the caller's buffer, where length
// counts the terminator. A text that had to be cut still returns true, so the result does not tell
// whether it is complete.
bool WINAPI mciGetErrorStringA(MCIERROR error, char* text, uint32_t length) {
    // A zero length has to be turned away before the first write, and because length - 1 below
    // would wrap to the largest 32-bit value.
    if (text == nullptr || length == 0) {
        return false;
    }
    // Emptied before the search, so that an unknown code leaves a valid empty string and not the
    // buffer's earlier contents.
    text[0] = '\0';
    // The search compares the Code member of each row and gives the end of the table when none
    // matches.
    const auto* entry = std::ranges::find(ErrorTexts, error, &TErrorText::Code);
    if (entry == std::end(ErrorTexts)) {
        return false;
    }
    // One character is kept back for the terminator: with length 12, "The command is not known."
    // becomes "The command", 11 characters and the zero. With length 1 the text is empty.
    const size_t size = std::min<size_t>(std::strlen(entry->Text), length - 1);
    std::memcpy(text, entry->Text, size);
    // The copy leaves out the literal's own terminator, so it is written here; size is at most
    // length - 1, which keeps this index inside the buffer.
    text[size] = '\0';
    return true;
}
}
