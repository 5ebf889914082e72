#pragma once

#include "host/HostGraphics.h"

#include <cstdint>
#include <string_view>

// The waveform of a WAV file as an audio editor's view shows it: one lane per channel (left on
// top), each pixel column spanning its share of the file with the peak band and the RMS band
// inside it, a caption with the file's name, format and duration, an amplitude scale in dBFS,
// the channel labels and a time ruler. A file without samples gives an empty lane that says so.
// Pictures too small for the scales hold the lanes alone.
// std::runtime_error naming the fault for a file that is missing or cannot be sampled, or a
// size outside 1..MaxPlotSize.
THostRgbImage PlotWaveform(std::string_view path, int32_t width, int32_t height);

// Largest width and height of a plot.
inline constexpr int32_t MaxPlotSize = 16384;
