#pragma once

#include "recorder/TaperResult.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Progress of ConvertFileFormat, on the calling thread: the pass running (1-based), the passes
// the conversion takes, and the percent of that pass.
using TConvertProgress = std::function<void(int32_t pass, int32_t passes, int32_t percent)>;

// Converts the WAV file source to the given sample rate, width and channel count into
// destination, one pass per property that differs, through intermediate files beside the
// source (source + ".tmp", ".tm2", ".tm3" where those names are free, names of their own where
// they are taken, the temporary folder where the source's folder cannot be written). Waits for
// each pass letting window messages run. 1 on completion (destination then holds the converted
// PCM file, or a copy of a PCM source when nothing differed), 0 when an error interrupted it,
// with why in `reason` when given: a source without a data chunk, over 2 GiB of samples,
// either format not 8- or 16-bit mono or stereo, a read-only destination. Only intermediate
// files this call made are removed, and none is left either way.
TTaperResult ConvertFileFormat(std::string_view source, std::string_view destination,
                               int32_t sampleRate, int32_t bitsPerSample, int32_t channels,
                               const TConvertProgress& progress = {},
                               std::string* reason = nullptr);
