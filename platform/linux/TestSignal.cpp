/*
 * Selects the audio input through the environment, replacing any earlier value.
 */
#include "platform/TestSignal.h"

#include <cstdlib>

namespace platform {

bool UseTestSignalInput() {
    return setenv("QUILLON_AUDIO_INPUT", "signal", 1) == 0;
}

} // namespace platform
