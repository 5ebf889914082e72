#include "cli/WavPlot.h"

#include "audio/UWav.h"
#include "host/ListSyntax.h"
#include "recorder/TaperMessages.h"
#include "recorder/TaperWavUtilities.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Background = 0xFFFFFF;
constexpr uint32_t Axis = 0xC8C8C8;
constexpr uint32_t Divider = 0x808080;
constexpr uint32_t Wave = 0x1F5FBF;

// The whole data chunk in milliseconds, rounded up so that the last frame is included.
int32_t DurationMs(const TWavFormat& format, int64_t dataSize) {
    if (format.AvgBytesPerSec == 0) {
        throw std::runtime_error(std::string(TaperMessages::InvalidFormat) +
                                 ": 0 bytes per second");
    }
    const int64_t ms =
        (std::max<int64_t>(dataSize, 0) * 1000 + format.AvgBytesPerSec - 1) / format.AvgBytesPerSec;
    return static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max()));
}

std::vector<int32_t> Points(std::string_view path, int32_t endMs, int32_t count) {
    const TTaperResult result = ExtractSamples(path, 0, endMs, count);
    const host::TLinearListRef list = host::ParseValue(result.AsText()).AsList();
    std::vector<int32_t> points;
    for (const host::TValue& value : list ? list->Items : std::vector<host::TValue>{}) {
        const int32_t* number = value.AsInteger();
        points.push_back(number ? *number : 0);
    }
    return points;
}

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
    const std::vector<int32_t> points = Points(path, DurationMs(wav.Format, wav.DataSize), width);
    const auto columns = static_cast<int32_t>(points.size()) / rows;
    const bool eightBit = wav.Format.BitsPerSample == 8;
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t top = row * height / rows;
        const int32_t bottom = (row + 1) * height / rows;
        const int32_t middle = (top + bottom) / 2;
        const double half = std::max((bottom - top) / 2.0 - 1, 0.0);
        FillRect(image, 0, middle, width, middle + 1, Axis);
        if (row > 0) {
            FillRect(image, 0, top, width, top + 1, Divider);
        }
        int32_t previous = middle;
        for (int32_t column = 0; column < columns; ++column) {
            const int32_t value = points[static_cast<size_t>(column * rows + row)];
            const double level = eightBit ? (value - 128) / 128.0 : value / 32768.0;
            const auto y = static_cast<int32_t>(std::lround(middle - level * half));
            // Columns spread over the width when the file has fewer points than pixels.
            const int32_t left = static_cast<int32_t>(int64_t{column} * width / columns);
            const int32_t right = static_cast<int32_t>(int64_t{column + 1} * width / columns);
            const int32_t from = column == 0 ? y : previous;
            FillRect(image, left, std::min(from, y), right, std::max(from, y) + 1, Wave);
            previous = y;
        }
    }
    return image;
}
