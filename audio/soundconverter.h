#pragma once

#include "audio/ACS_Classes.h"

#include <string>

// Encodes the WAV file `source` into the Ogg Vorbis file `target` with the writer's defaults,
// blocking the caller and letting window messages run until the writer is idle. `onProgress`
// is called on the writer's worker thread. An error that ended the run is raised again here as
// EACSException with its message, as is a target that is the source file.
void ConvertWaveToOgg(const std::string& source, const std::string& target,
                      TOutputProgressEvent onProgress);
