#pragma once

#include "host/HostGraphics.h"

#include <cstdint>
#include <string_view>

// The waveform of a WAV file drawn from the sample points ExtractSamples reads: each pixel column
// spans the points of its share of the file, joined to the next, one row per channel for stereo
// (left on top).
// std::runtime_error naming the fault for a file that is missing or cannot be sampled, or a
// size outside 1..MaxPlotSize.
THostRgbImage PlotWaveform(std::string_view path, int32_t width, int32_t height);

// Largest width and height of a plot.
inline constexpr int32_t MaxPlotSize = 16384;
