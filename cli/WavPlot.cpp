#include "cli/WavPlot.h"

#include "audio/UWav.h"
#include "recorder/TaperWavUtilities.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Background = 0xFFFFFF;
constexpr uint32_t Axis = 0xC8C8C8;
constexpr uint32_t Divider = 0x808080;
constexpr uint32_t Wave = 0x1F5FBF;
// Points read for each pixel column.
constexpr int32_t PointsPerColumn = 16;

// Left and top inclusive, right and bottom exclusive; clipped to the picture.
void FillRect(THostRgbImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
              uint32_t rgb) {
    for (int32_t y = std::max(top, 0); y < std::min(bottom, image.Height); ++y) {
        for (int32_t x = std::max(left, 0); x < std::min(right, image.Width); ++x) {
            uint8_t* at = image.Rgb.data() + (size_t(y) * size_t(image.Width) + size_t(x)) * 3;
            at[0] = uint8_t(rgb >> 16);
            at[1] = uint8_t(rgb >> 8);
            at[2] = uint8_t(rgb);
        }
    }
}

} // namespace

THostRgbImage PlotWaveform(std::string_view path, int32_t width, int32_t height) {
    const std::string fileName(path);
    const TTaperResult format = GetFileFormat(path);
    if (!format.AsText().starts_with('[')) {
        throw std::runtime_error(format.AsText() + ": " + fileName);
    }
    if (width < 1 || height < 1 || width > MaxPlotSize || height > MaxPlotSize) {
        throw std::runtime_error("a plot is 1 to " + std::to_string(MaxPlotSize) +
                                 " pixels wide and high");
    }
    TWav wav;
    wav.LoadFromFile(fileName, false);
    THostRgbImage image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    FillRect(image, 0, 0, width, height, Background);
    const int32_t rows = wav.Format.Channels == 2 ? 2 : 1;
    const bool eightBit = wav.Format.BitsPerSample == 8;
    const int64_t frameBytes = (eightBit ? 1 : 2) * rows;
    const int64_t frames = std::max<int32_t>(wav.DataSize, 0) / frameBytes;
    // The points of each column, channels alternating.
    std::vector<std::vector<int32_t>> columns(static_cast<size_t>(frames > 0 ? width : 0));
    for (int32_t column = 0; column < static_cast<int32_t>(columns.size()); ++column) {
        const int64_t first = frames * column / width;
        const int64_t span = std::max<int64_t>(frames * (column + 1) / width - first, 1);
        const int64_t count = std::min<int64_t>(PointsPerColumn, span);
        wav.ReadSamplePoints(static_cast<int32_t>(first * frameBytes),
                             static_cast<int32_t>((first + span) * frameBytes),
                             static_cast<int32_t>(count), columns[static_cast<size_t>(column)]);
    }
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t top = row * height / rows;
        const int32_t bottom = (row + 1) * height / rows;
        const int32_t middle = (top + bottom) / 2;
        const double half = std::max((bottom - top) / 2.0 - 1, 0.0);
        FillRect(image, 0, middle, width, middle + 1, Axis);
        if (row > 0) {
            FillRect(image, 0, top, width, top + 1, Divider);
        }
        const auto level = [&](int32_t value) {
            const double scaled = eightBit ? (value - 128) / 128.0 : value / 32768.0;
            return static_cast<int32_t>(std::lround(middle - scaled * half));
        };
        std::optional<int32_t> previous;
        for (size_t column = 0; column < columns.size(); ++column) {
            // A column spans its points and joins the one before, so that a tone shows its
            // swing rather than one phase of it.
            const std::vector<int32_t>& points = columns[column];
            int32_t low = previous.value_or(level(points[static_cast<size_t>(row)]));
            int32_t high = low;
            for (size_t point = static_cast<size_t>(row); point < points.size(); point += rows) {
                previous = level(points[point]);
                low = std::min(low, *previous);
                high = std::max(high, *previous);
            }
            FillRect(image, int32_t(column), low, int32_t(column) + 1, high + 1, Wave);
        }
    }
    return image;
}
