// Draws the module's bitmaps, writes them as BMP files for inspection, and writes the source
// file that embeds them, with the version information, as the module's resources.
//
//   MakeResources OUTPUT.cpp BITMAP_FOLDER FILE_VERSION

#include "platform/Version.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TColor {
    uint8_t Red, Green, Blue;
};

class TImage {
public:
    TImage(int width, int height, TColor background)
        : Width(width), Height(height), Pixels(size_t(width * height), background) {}

    void Rectangle(int left, int top, int right, int bottom, TColor color) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                Set(x, y, color);
    }
    // The "+ radius" rounds the rim, so no lone pixel sticks out at the four ends.
    void Disc(int centreX, int centreY, int radius, TColor color) {
        for (int y = centreY - radius; y <= centreY + radius; ++y)
            for (int x = centreX - radius; x <= centreX + radius; ++x)
                if ((x - centreX) * (x - centreX) + (y - centreY) * (y - centreY) <=
                    radius * radius + radius)
                    Set(x, y, color);
    }
    // A raised button face: light edges at the top and left, dark at the bottom and right.
    void Bevel(int left, int top, int size, TColor light, TColor dark) {
        Rectangle(left, top, left + size, top + 1, light);
        Rectangle(left, top, left + 1, top + size, light);
        Rectangle(left, top + size - 1, left + size, top + size, dark);
        Rectangle(left + size - 1, top, left + size, top + size, dark);
    }
    // A triangle pointing right, inside the box.
    void Play(int left, int top, int size, TColor color) {
        for (int y = 0; y < size; ++y) {
            const int reach = y < size / 2 ? y : size - 1 - y;
            for (int x = 0; x <= reach * 2 && x < size; ++x)
                Set(left + x, top + y, color);
        }
    }

    // A device-independent bitmap: 40-byte header, 24-bit rows bottom-up, padded to 4 bytes.
    std::vector<uint8_t> Dib() const {
        const uint32_t rowBytes = uint32_t((Width * 3 + 3) / 4 * 4);
        const uint32_t imageBytes = rowBytes * uint32_t(Height);
        std::vector<uint8_t> dib;
        auto put = [&dib](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                dib.push_back(uint8_t(value >> (8 * i)));
        };
        put(40, 4);
        put(uint32_t(Width), 4);
        put(uint32_t(Height), 4);
        put(1, 2);
        put(24, 2);
        put(0, 4);
        put(imageBytes, 4);
        put(2835, 4);
        put(2835, 4);
        put(0, 4);
        put(0, 4);
        for (int y = Height - 1; y >= 0; --y) {
            for (int x = 0; x < Width; ++x) {
                const TColor& pixel = Pixels[size_t(y * Width + x)];
                dib.insert(dib.end(), {pixel.Blue, pixel.Green, pixel.Red});
            }
            dib.resize(dib.size() + (rowBytes - uint32_t(Width) * 3));
        }
        return dib;
    }

private:
    void Set(int x, int y, TColor color) {
        if (x >= 0 && x < Width && y >= 0 && y < Height)
            Pixels[size_t(y * Width + x)] = color;
    }

    int Width;
    int Height;
    std::vector<TColor> Pixels;
};

// A reel-to-reel recorder on grey: the registration icon.
TImage Icon() {
    TImage image(32, 32, {192, 192, 192});
    image.Rectangle(3, 8, 29, 25, {48, 48, 56});
    image.Disc(10, 16, 5, {230, 230, 230});
    image.Disc(22, 16, 5, {230, 230, 230});
    image.Disc(10, 16, 1, {48, 48, 56});
    image.Disc(22, 16, 1, {48, 48, 56});
    image.Rectangle(10, 21, 23, 23, {160, 60, 40});
    return image;
}

// The member's thumbnail, 80 by 60: two reels above and the tape head below, with a dark band
// across the middle where the recorder writes its name in near-white.
TImage Thumbnail() {
    TImage image(80, 60, {30, 40, 70});
    image.Disc(22, 12, 10, {140, 150, 170});
    image.Disc(58, 12, 10, {140, 150, 170});
    image.Disc(22, 12, 2, {30, 40, 70});
    image.Disc(58, 12, 2, {30, 40, 70});
    image.Rectangle(22, 21, 59, 23, {110, 70, 50});
    image.Rectangle(30, 44, 50, 52, {140, 150, 170});
    image.Rectangle(12, 52, 68, 54, {110, 70, 50});
    return image;
}

// Record, stop and play, plain in the left half and lit in the right half: six 32-pixel cells,
// each a raised button. Lit buttons have a pale face and a bright sign.
TImage ControlStrip() {
    TImage image(192, 32, {150, 150, 150});
    for (int lit = 0; lit < 2; ++lit) {
        const int left = lit * 96;
        const TColor face = lit ? TColor{235, 235, 225} : TColor{150, 150, 150};
        image.Rectangle(left, 0, left + 96, 32, face);
        for (int cell = 0; cell < 3; ++cell)
            image.Bevel(left + cell * 32, 0, 32, {250, 250, 250}, {70, 70, 70});
        image.Disc(left + 16, 16, 9, lit ? TColor{255, 40, 40} : TColor{140, 20, 20});
        image.Rectangle(left + 32 + 8, 8, left + 32 + 24, 24,
                        lit ? TColor{20, 20, 200} : TColor{40, 40, 60});
        image.Play(left + 64 + 9, 8, 17, lit ? TColor{40, 210, 40} : TColor{20, 100, 20});
    }
    return image;
}

void WriteBmp(const std::string& path, const std::vector<uint8_t>& dib) {
    std::ofstream file(path, std::ios::binary);
    const uint32_t total = uint32_t(14 + dib.size());
    const uint8_t header[14] = {'B',
                                'M',
                                uint8_t(total),
                                uint8_t(total >> 8),
                                uint8_t(total >> 16),
                                uint8_t(total >> 24),
                                0,
                                0,
                                0,
                                0,
                                54,
                                0,
                                0,
                                0};
    file.write(reinterpret_cast<const char*>(header), sizeof header);
    file.write(reinterpret_cast<const char*>(dib.data()), std::streamsize(dib.size()));
}

void WriteArray(std::ostream& out, const std::string& name, const std::vector<uint8_t>& bytes) {
    out << "const uint8_t " << name << "[] = {";
    for (size_t i = 0; i < bytes.size(); ++i)
        out << (i % 16 == 0 ? "\n    " : " ") << unsigned(bytes[i]) << ',';
    out << "\n};\n\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: MakeResources OUTPUT.cpp BITMAP_FOLDER FILE_VERSION\n";
        return 2;
    }
    const std::string output = argv[1];
    const std::string folder = argv[2];
    const std::string version = argv[3];

    const auto icon = Icon().Dib();
    const auto thumbnail = Thumbnail().Dib();
    const auto strip = ControlStrip().Dib();
    WriteBmp(folder + "/DXLIB_ICON.bmp", icon);
    WriteBmp(folder + "/101.bmp", thumbnail);
    WriteBmp(folder + "/102.bmp", strip);
    const auto versionBlock =
        platform::BuildVersionBlock(0x0409, 0x04E4,
                                    {{"FileDescription", "Quillon sound recorder Xtra"},
                                     {"FileVersion", version},
                                     {"InternalName", "QuillonTaper"},
                                     {"OriginalFilename", "QuillonTaper.so"},
                                     {"ProductName", "Quillon"},
                                     {"ProductVersion", version}});

    std::ostringstream out;
    out << "// Generated by resources/MakeResources; do not edit.\n\n"
           "#include \"platform/Modules.h\"\n#include \"platform/Resources.h\"\n\n"
           "namespace {\n\n";
    WriteArray(out, "Icon", icon);
    WriteArray(out, "Thumbnail", thumbnail);
    WriteArray(out, "ControlStrip", strip);
    WriteArray(out, "VersionInfo", versionBlock);
    out << "const platform::TResourceEntry Entries[] = {\n"
           "    {RT_BITMAP, \"DXLIB_ICON\", Icon, sizeof Icon},\n"
           "    {RT_BITMAP, MAKEINTRESOURCEA(101), Thumbnail, sizeof Thumbnail},\n"
           "    {RT_BITMAP, MAKEINTRESOURCEA(102), ControlStrip, sizeof ControlStrip},\n"
           "    {RT_VERSION, MAKEINTRESOURCEA(1), VersionInfo, sizeof VersionInfo},\n"
           "};\n\n"
           "const platform::TResourceRegistration Registration(ThisModule(), Entries);\n\n"
           "} // namespace\n";
    std::ofstream file(output);
    file << out.str();
    return file ? 0 : 1;
}
