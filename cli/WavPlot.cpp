/*
 * Draws the waveform of a WAV file as an RGB picture of the size asked for. PlotWaveform() checks
 * the file and the size, then TSampleReader and ReadColumns() reduce the samples to one TColumn
 * per pixel column, and DrawLane() paints one lane per channel from these. A picture large enough
 * also gets a caption, a dBFS scale and a time ruler. All drawing goes through TCanvas, whose
 * pixels leave with Take() at the end. Later drawing covers earlier, so backgrounds and grid lines
 * come before the waves.
 */
#include "cli/WavPlot.h"

#include "audio/UWav.h"
#include "audio/WavReader.h"
#include "platform/FileIo.h"
#include "platform/Gdi.h"
#include "recorder/TaperWavUtilities.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Surround = 0xEDEFF2;
constexpr uint32_t LaneBackground = 0xFFFFFF;
constexpr uint32_t LaneBorder = 0xA0A4AA;
constexpr uint32_t CentreLine = 0xB0B4BA;
constexpr uint32_t GridLine = 0xE2E5EA;
constexpr uint32_t Peak = 0x2F5FB8;
constexpr uint32_t Rms = 0x8CAEEA;
constexpr uint32_t Ink = 0x2A2D33;
constexpr uint32_t QuietInk = 0x80858C;

constexpr int32_t FontHeight = 12;
constexpr int32_t CaptionHeight = 18;
constexpr int32_t RulerHeight = 20;
constexpr int32_t GutterWidth = 46;
constexpr int32_t RightMargin = 10;
constexpr int32_t LaneGap = 4;
// Below this size the picture holds the lanes alone.
constexpr int32_t DecoratedWidth = 240;
constexpr int32_t DecoratedHeight = 120;
// Data up to this size is read whole; above it each column reads a few runs spread over its
// share, about RunBudget bytes in all (at least one run per column), so that a file of any size
// is drawn in a fraction of a second.
constexpr int64_t WholeReadLimit = 64 << 20;
constexpr int64_t RunBudget = 32 << 20;
// Example for 4-byte frames, where a run is 4096 bytes: one run for each of 2000 columns takes
// 8,192,000 bytes, so the budget gives 4 runs a column; 800 columns would get 10 and are held to
// 8.
constexpr int64_t MostRunsPerColumn = 8;
constexpr int64_t RunFrames = 1024;

struct TBox {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
};

enum class TAlign { Left, Centre, Right };

// The picture, with text in the platform's face: each text is drawn by the platform into a
// bitmap of its own, whose glyph pixels are then painted in.
class TCanvas {
public:
    TCanvas(int32_t width, int32_t height)
        : Image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)} {}
    ~TCanvas() {
        // Dc stays null when no text was drawn or measured. The font can be deleted once the
        // context no longer has it selected, hence the order.
        if (Dc != nullptr) {
            SelectObject(Dc, Previous);
            DeleteDC(Dc);
            DeleteObject(Font);
        }
    }
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // Moves the pixels out, so it has to be the last use of the canvas.
    THostRgbImage Take() { return std::move(Image); }

    // Right and bottom exclusive; clipped to the picture.
    void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t rgb) {
        // The clipping here lets Put() write without a check of its own.
        for (int32_t y = std::max(top, 0); y < std::min(bottom, Image.Height); ++y) {
            for (int32_t x = std::max(left, 0); x < std::min(right, Image.Width); ++x) {
                Put(x, y, rgb);
            }
        }
    }
    void Fill(const TBox& box, uint32_t rgb) {
        Fill(box.Left, box.Top, box.Right, box.Bottom, rgb);
    }
    // Every other pixel of a row.
    void Dotted(int32_t left, int32_t right, int32_t y, uint32_t rgb) {
        for (int32_t x = left; x < right; x += 2) {
            Fill(x, y, x + 1, y + 1, rgb);
        }
    }
    void Frame(const TBox& box, uint32_t rgb) {
        // The lines lie one pixel outside the box, so what is drawn inside it stays whole; the top
        // and bottom ones include the corners.
        Fill(box.Left - 1, box.Top - 1, box.Right + 1, box.Top, rgb);
        Fill(box.Left - 1, box.Bottom, box.Right + 1, box.Bottom + 1, rgb);
        Fill(box.Left - 1, box.Top, box.Left, box.Bottom, rgb);
        Fill(box.Right, box.Top, box.Right + 1, box.Bottom, rgb);
    }

    int32_t TextWidth(std::string_view text) {
        SIZE size{};
        return Ready() && GetTextExtentPoint32A(Dc, text.data(), int32_t(text.size()), &size)
                   ? size.cx
                   : 0;
    }

    // One line whose cell's top is at y, aligned on x; the box it took (empty when nothing
    // was drawn).
    TBox Text(int32_t x, int32_t y, std::string_view text, uint32_t rgb, TAlign align) {
        SIZE size{};
        if (text.empty() || !Ready() ||
            !GetTextExtentPoint32A(Dc, text.data(), int32_t(text.size()), &size) || size.cx <= 0 ||
            size.cy <= 0) {
            return {};
        }
        const int32_t left = align == TAlign::Left     ? x
                             : align == TAlign::Centre ? x - size.cx / 2
                                                       : x - size.cx;
        BITMAPINFO info{};
        // The negative height makes row 0 the top row. At 32 bits a pixel the rows need no
        // padding, so pixels can be found by size.cx alone.
        info.bmiHeader = {
            sizeof(BITMAPINFOHEADER), size.cx, -size.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(Dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap == nullptr) {
            return {};
        }
        auto* pixels = static_cast<uint8_t*>(bits);
        // White text on cleared pixels turns the bitmap into a mask: a nonzero byte means that the
        // glyph touches the pixel.
        std::fill_n(pixels, size_t(size.cx) * size_t(size.cy) * 4, uint8_t{0});
        const HGDIOBJ before = SelectObject(Dc, bitmap);
        SetBkMode(Dc, TRANSPARENT);
        SetTextColor(Dc, RGB(255, 255, 255));
        TextOutA(Dc, 0, 0, text.data(), int32_t(text.size()));
        // A bitmap still selected into a context cannot be deleted.
        SelectObject(Dc, before);
        for (int32_t row = 0; row < size.cy; ++row) {
            for (int32_t column = 0; column < size.cx; ++column) {
                const uint8_t* pixel = pixels + (size_t(row) * size_t(size.cx) + column) * 4;
                const int32_t px = left + column;
                const int32_t py = y + row;
                // The mask is not blended: a pixel touched at all gets the full colour. Glyphs
                // over the picture's edge are cut there.
                if (pixel[0] != 0 && px >= 0 && py >= 0 && px < Image.Width && py < Image.Height) {
                    Put(px, py, rgb);
                }
            }
        }
        DeleteObject(bitmap);
        return {left, y, left + size.cx, y + size.cy};
    }

private:
    void Put(int32_t x, int32_t y, uint32_t rgb) {
        uint8_t* at = Image.Rgb.data() + (size_t(y) * size_t(Image.Width) + size_t(x)) * 3;
        at[0] = uint8_t(rgb >> 16);
        at[1] = uint8_t(rgb >> 8);
        at[2] = uint8_t(rgb);
    }

    // The drawing context and font, made at the first text.
    bool Ready() {
        if (Dc == nullptr) {
            Dc = CreateCompatibleDC(nullptr);
            if (Dc == nullptr) {
                return false;
            }
            // A positive height sets the height of the whole cell, which the label positions
            // reckon with.
            Font = CreateFontA(FontHeight, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
            Previous = SelectObject(Dc, Font);
        }
        return Font != nullptr;
    }

    THostRgbImage Image;
    HDC Dc = nullptr;
    HFONT Font = nullptr;
    HGDIOBJ Previous = nullptr;
};

// What a column's share of the file holds, per channel, in 16-bit units.
struct TColumn {
    std::array<int32_t, 2> Low{32767, 32767};
    std::array<int32_t, 2> High{-32768, -32768};
    std::array<double, 2> Squares{};
    std::array<int32_t, 2> Last{};
    // 0 means that nothing was read for the column; Low and High then hold no sample and
    // DrawLane() skips it.
    int64_t Frames = 0;
};

// Reads runs of frames and folds them into columns. The format must have been checked before: the
// data size is divided by the frame size, and TColumn has room for two channels.
class TSampleReader {
public:
    TSampleReader(const TWav& wav)
        : Reader(wav.FileName, 4096), Channels(wav.Format.Channels),
          Width(wav.Format.BitsPerSample / 8), Frame(wav.Format.BlockAlign),
          DataOffset(wav.DataOffset), Frames(std::max<int32_t>(wav.DataSize, 0) / Frame) {}

    int64_t FrameCount() const { return Frames; }
    int32_t FrameSize() const { return Frame; }

    // Adds `count` frames from frame `first` on.
    void Add(TColumn& column, int64_t first, int64_t count) {
        Buffer.resize(size_t(count) * Frame);
        Reader.Seek(DataOffset + first * Frame);
        // A short read counts for the whole frames it brought; a cut-off frame is dropped.
        const size_t got = Reader.Read(Buffer) / Frame;
        for (size_t frame = 0; frame < got; ++frame) {
            const uint8_t* at = Buffer.data() + frame * Frame;
            for (int32_t channel = 0; channel < Channels; ++channel) {
                const uint8_t* sample = at + channel * Width;
                // 8-bit samples are unsigned with 128 as silence and are scaled to the 16-bit
                // range: 0 becomes -32768 and 255 becomes 32512.
                const int32_t value = Width == 1 ? (int32_t{sample[0]} - 128) * 256
                                                 : int32_t{static_cast<int16_t>(GetUInt16(sample))};
                column.Low[channel] = std::min(column.Low[channel], value);
                column.High[channel] = std::max(column.High[channel], value);
                // Summed as double: two squares of -32768 already pass the range of int32_t.
                column.Squares[channel] += double(value) * value;
                // Over several runs this ends as the last frame of the last one, so runs must be
                // added in file order.
                column.Last[channel] = value;
            }
        }
        column.Frames += int64_t(got);
    }

private:
    TWavReader Reader;
    int32_t Channels;
    int32_t Width;
    // Must stay above Frames: members are set in the order declared, and Frames is worked out by
    // dividing by this one.
    int32_t Frame;
    int64_t DataOffset;
    int64_t Frames;
    std::vector<uint8_t> Buffer;
};

// Each column's share: every frame for data up to WholeReadLimit, else runs spread over it. A
// file shorter than the picture gives every column the frame under it.
std::vector<TColumn> ReadColumns(TSampleReader& reader, int32_t columns, bool whole) {
    const int64_t frames = reader.FrameCount();
    const int64_t runs = std::clamp<int64_t>(
        RunBudget / (int64_t{columns} * RunFrames * reader.FrameSize()), 1, MostRunsPerColumn);
    std::vector<TColumn> result(frames > 0 ? size_t(columns) : 0);
    for (int64_t column = 0; column < int64_t(result.size()); ++column) {
        // Shares meet without gaps: 10 frames on 4 columns start at 0, 2, 5 and 7. With 3 frames
        // on 6 columns a share can come out as 0 frames and is raised to 1, so each frame shows in
        // two columns.
        const int64_t first = frames * column / columns;
        const int64_t span = std::max<int64_t>(frames * (column + 1) / columns - first, 1);
        TColumn& into = result[size_t(column)];
        if (whole || span <= runs * RunFrames) {
            reader.Add(into, first, span);
            continue;
        }
        for (int64_t run = 0; run < runs; ++run) {
            // The share is longer than all runs together, so these do not overlap or leave it:
            // 100,000 frames with 8 runs are read at 0, 12,500, 25,000 and so on, 1024 frames each
            // time.
            reader.Add(into, first + span * run / runs, RunFrames);
        }
    }
    return result;
}

// "3.250 s" below a minute, "1:02.500" above, "1:00:00.000" above an hour.
std::string Duration(double seconds) {
    // Rounded before the unit is chosen, so that 59.9996 s becomes "1:00.000" and not "60.000 s".
    const auto millis = int64_t(std::llround(seconds * 1000));
    std::array<char, 48> text{};
    if (millis < 60'000) {
        std::snprintf(text.data(), text.size(), "%lld.%03lld s", (long long)(millis / 1000),
                      (long long)(millis % 1000));
    } else if (millis < 3'600'000) {
        std::snprintf(text.data(), text.size(), "%lld:%02lld.%03lld", (long long)(millis / 60'000),
                      (long long)(millis / 1000 % 60), (long long)(millis % 1000));
    } else {
        std::snprintf(text.data(), text.size(), "%lld:%02lld:%02lld.%03lld",
                      (long long)(millis / 3'600'000), (long long)(millis / 60'000 % 60),
                      (long long)(millis / 1000 % 60), (long long)(millis % 1000));
    }
    return text.data();
}

// A ruler step in microseconds and the minor ticks it is divided into.
struct TStep {
    int64_t Micros;
    int32_t Minor;
};

// In ascending order, because DrawRuler() takes the first step that is wide enough. Each Micros
// divides evenly by its Minor; otherwise the minor ticks would miss the major ones.
constexpr std::array<TStep, 30> Steps = {{
    {100, 5},
    {200, 4},
    {500, 5},
    {1'000, 5},
    {2'000, 4},
    {5'000, 5},
    {10'000, 5},
    {20'000, 4},
    {50'000, 5},
    {100'000, 5},
    {200'000, 4},
    {500'000, 5},
    {1'000'000, 5},
    {2'000'000, 4},
    {5'000'000, 5},
    {10'000'000, 5},
    {15'000'000, 3},
    {30'000'000, 3},
    {60'000'000, 4},
    {120'000'000, 4},
    {300'000'000, 5},
    {600'000'000, 5},
    {900'000'000, 3},
    {1'800'000'000, 3},
    {3'600'000'000, 4},
    {7'200'000'000, 4},
    {18'000'000'000, 5},
    {36'000'000'000, 5},
    {72'000'000'000, 4},
    {144'000'000'000, 4},
}};

// A ruler label: milliseconds for a file under a second, seconds under a minute, minutes and
// seconds above; with the decimals the step needs.
std::string TimeLabel(int64_t micros, int64_t step, double duration) {
    // A step of 200,000 needs one decimal (0.2 s), 50,000 needs two (0.05 s).
    const int decimals = step % 1'000'000 == 0 ? 0
                         : step % 100'000 == 0 ? 1
                         : step % 10'000 == 0  ? 2
                                               : 3;
    std::array<char, 48> text{};
    // The whole file's duration picks the unit, so all labels of one ruler agree.
    if (duration < 1.0) {
        const int msDecimals = step % 1'000 == 0 ? 0 : 1;
        std::snprintf(text.data(), text.size(), "%.*f ms", msDecimals, micros / 1000.0);
    } else if (duration < 60.0) {
        std::snprintf(text.data(), text.size(), "%.*f s", decimals, micros / 1e6);
    } else {
        const int64_t minutes = micros / 60'000'000;
        const double seconds = (micros % 60'000'000) / 1e6;
        // The width counts two digits, the point and the decimals, which keeps the leading zero:
        // 65,500,000 at a step of 500,000 gives "1:05.5".
        std::snprintf(text.data(), text.size(), "%lld:%0*.*f", (long long)minutes,
                      decimals > 0 ? decimals + 3 : 2, decimals, seconds);
    }
    return text.data();
}

void DrawRuler(TCanvas& canvas, const TBox& lanes, int32_t top, double duration) {
    const int32_t width = lanes.Width();
    if (duration <= 0 || width <= 0) {
        canvas.Text(lanes.Left, top + 6, "0", QuietInk, TAlign::Centre);
        return;
    }
    const double microsPerPixel = duration * 1e6 / width;
    // Room for the widest label of the ruler and a gap.
    const int32_t room = canvas.TextWidth(TimeLabel(int64_t(duration * 1e6), 100, duration)) + 24;
    // 10 s on 744 pixels are about 13,441 microseconds a pixel. For a room of 64 pixels, 500,000
    // gives 37 and is too narrow, 1,000,000 gives 74 and is taken. The last step is accepted
    // whatever its width, so the search does find one.
    const TStep step = *std::ranges::find_if(Steps, [&](const TStep& candidate) {
        return candidate.Micros / microsPerPixel >= room || &candidate == &Steps.back();
    });
    const int64_t minor = step.Micros / step.Minor;
    const auto x = [&](int64_t micros) {
        // Worked out from 0 for each tick, so rounding errors do not add up along the ruler.
        return lanes.Left + int32_t(std::lround(micros / microsPerPixel));
    };
    for (int64_t micros = 0; micros <= int64_t(duration * 1e6); micros += minor) {
        const bool major = micros % step.Micros == 0;
        canvas.Fill(x(micros), top, x(micros) + 1, top + (major ? 6 : 3), LaneBorder);
        if (major) {
            const std::string label = TimeLabel(micros, step.Micros, duration);
            const int32_t half = canvas.TextWidth(label) / 2;
            // The first label starts at its tick; none runs past the picture's right edge.
            if (micros == 0) {
                canvas.Text(x(micros), top + 6, label, Ink, TAlign::Left);
            } else if (x(micros) + half <= lanes.Right + RightMargin) {
                canvas.Text(x(micros), top + 6, label, Ink, TAlign::Centre);
            }
        }
    }
}

// dBFS marks of a lane: full scale at its edges, -6 and -12 dBFS. A label that would overlap
// one drawn before it is left out; its tick stays.
void DrawScale(TCanvas& canvas, const TBox& lane, double middle, double half) {
    const int32_t labelRight = lane.Left - 6;
    // Ratios to full scale: 20 * log10(0.5) is about -6, and 0.25 gives about -12. Their order
    // decides which label stays when two would overlap.
    constexpr std::array<std::pair<double, const char*>, 3> marks = {
        {{1.0, "0 dB"}, {0.5, "-6"}, {0.25, "-12"}}};
    std::vector<std::pair<int32_t, int32_t>> taken;
    for (const auto& [fraction, label] : marks) {
        // The upper mark first, then its mirror below the middle: with middle 69 and half 50, 0.5
        // gives rows 44 and 94.
        for (const int sign : {1, -1}) {
            const auto y = int32_t(std::lround(middle - sign * fraction * half));
            if (fraction < 1.0) {
                canvas.Dotted(lane.Left, lane.Right, y, GridLine);
            }
            canvas.Fill(lane.Left - 4, y, lane.Left, y + 1, LaneBorder);
            // Edge labels stay inside their lane, so that two lanes' labels do not meet.
            const int32_t top = fraction < 1.0 ? y - FontHeight / 2 - 1
                                : sign > 0     ? lane.Top
                                               : lane.Bottom - FontHeight - 2;
            const int32_t bottom = top + FontHeight;
            const bool free = std::ranges::none_of(
                taken, [&](const auto& box) { return top < box.second && bottom > box.first; });
            if (free) {
                canvas.Text(labelRight, top, label, QuietInk, TAlign::Right);
                taken.emplace_back(top, bottom);
            }
        }
    }
}

void DrawLane(TCanvas& canvas, const TBox& lane, std::span<const TColumn> columns,
              int32_t channel) {
    // Rows count from 0, hence the 1: a lane 101 high from Top 0 has its middle at 50 and reaches
    // from 0 to 100, so full scale still falls inside.
    const double middle = lane.Top + (lane.Height() - 1) / 2.0;
    // A lane can have no rows when the picture is lower than its lanes need; half must not turn
    // negative then, or the wave would be upside down.
    const double half = std::max((lane.Height() - 1) / 2.0, 0.0);
    const auto level = [&](double value) {
        return int32_t(std::lround(middle - value / 32768.0 * half));
    };
    canvas.Fill(lane.Left, int32_t(std::lround(middle)), lane.Right,
                int32_t(std::lround(middle)) + 1, CentreLine);
    std::optional<int32_t> previous;
    for (size_t index = 0; index < columns.size(); ++index) {
        const TColumn& column = columns[index];
        if (column.Frames == 0) {
            continue;
        }
        const int32_t x = lane.Left + int32_t(index);
        // The band joins the last sample of the column before, so that a tone drawn with more
        // columns than samples is a line.
        int32_t top = level(column.High[channel]);
        int32_t bottom = level(column.Low[channel]);
        if (previous) {
            top = std::min(top, *previous);
            bottom = std::max(bottom, *previous);
        }
        // The added 1 gives silence a line of one pixel, since Fill() leaves out its bottom row.
        canvas.Fill(x, top, x + 1, bottom + 1, Peak);
        const double rms = std::sqrt(column.Squares[channel] / double(column.Frames));
        // Held within the column's own extremes so that it stays on the peak band: samples 100 and
        // 200 have an RMS of about 158, and 100 to 158 is filled.
        const double rmsHigh = std::min<double>(rms, column.High[channel]);
        const double rmsLow = std::max<double>(-rms, column.Low[channel]);
        if (rmsHigh >= rmsLow) {
            canvas.Fill(x, level(rmsHigh), x + 1, level(rmsLow) + 1, Rms);
        }
        previous = level(column.Last[channel]);
    }
}

std::string Caption(const std::string& fileName, const TWav& wav, int64_t frames) {
    const TWavFormat& format = wav.Format;
    return std::string(platform::FileNameOf(fileName)) + "   " +
           std::to_string(format.SamplesPerSec) + " Hz, " + std::to_string(format.BitsPerSample) +
           "-bit, " + (format.Channels == 1 ? "mono" : "stereo") + ", " +
           Duration(double(frames) / format.SamplesPerSec);
}

} // namespace

THostRgbImage PlotWaveform(std::string_view path, int32_t width, int32_t height) {
    const std::string fileName(path);
    std::string reason;
    // A description that starts with '[' is taken as a recognised format; for anything else the
    // reason becomes the error.
    if (!GetFileFormat(path, &reason).AsText().starts_with('[')) {
        throw std::runtime_error(reason);
    }
    if (width < 1 || height < 1 || width > MaxPlotSize || height > MaxPlotSize) {
        throw std::runtime_error("a plot is 1 to " + std::to_string(MaxPlotSize) +
                                 " pixels wide and high");
    }
    TWav wav;
    wav.LoadFromFile(fileName, false);
    RequireFormat(wav.Format, TFormatNeed::Samples,
                  std::string(AudioMessages::CannotReadSamples) + fileName);
    TSampleReader reader(wav);
    const int64_t frames = reader.FrameCount();

    const bool decorated = width >= DecoratedWidth && height >= DecoratedHeight;
    // 800 by 300 pixels leave x 46 to 790 and y 19 to 280. The 1 after the caption is the row for
    // the lane's frame.
    const TBox area =
        decorated ? TBox{GutterWidth, CaptionHeight + 1, width - RightMargin, height - RulerHeight}
                  : TBox{0, 0, width, height};
    const int32_t lanes = wav.Format.Channels;
    const int32_t gap = decorated ? LaneGap : 1;
    TCanvas canvas(width, height);
    canvas.Fill(0, 0, width, height, decorated ? Surround : LaneBackground);
    const std::vector<TColumn> columns =
        ReadColumns(reader, area.Width(), wav.DataSize <= WholeReadLimit);
    for (int32_t channel = 0; channel < lanes; ++channel) {
        // One gap is added to the height and taken off again under each lane, so the last one ends
        // at area.Bottom: a height of 261 with a gap of 4 gives two lanes, 19 to 147 and 151 to
        // 280.
        const TBox lane{area.Left, area.Top + channel * (area.Height() + gap) / lanes, area.Right,
                        area.Top + ((channel + 1) * (area.Height() + gap)) / lanes - gap};
        if (decorated) {
            canvas.Fill(lane, LaneBackground);
            canvas.Frame(lane, LaneBorder);
            const double half = (lane.Height() - 1) / 2.0;
            DrawScale(canvas, lane, lane.Top + half, half);
            if (lanes == 2) {
                canvas.Text(6, int32_t(lane.Top + half) - FontHeight / 2 - 1,
                            channel == 0 ? "L" : "R", Ink, TAlign::Left);
            }
        } else if (channel > 0) {
            // Without decoration the gap is this one line.
            canvas.Fill(lane.Left, lane.Top - gap, lane.Right, lane.Top, LaneBorder);
        }
        DrawLane(canvas, lane, columns, channel);
    }
    if (frames == 0) {
        // On a clear patch across the centre lines.
        const std::string_view empty = "no samples";
        const int32_t x = area.Left + area.Width() / 2;
        const int32_t y = area.Top + area.Height() / 2 - FontHeight / 2 - 1;
        const int32_t half = canvas.TextWidth(empty) / 2 + 8;
        canvas.Fill(x - half, y - 2, x + half, y + FontHeight + 4, LaneBackground);
        canvas.Text(x, y, empty, Ink, TAlign::Centre);
    }
    if (decorated) {
        canvas.Text(6, 2, Caption(fileName, wav, frames), Ink, TAlign::Left);
        // The row at area.Bottom holds the frame's lower edge, so the ruler starts one below.
        DrawRuler(canvas, area, area.Bottom + 1, double(frames) / wav.Format.SamplesPerSec);
    }
    return canvas.Take();
}
