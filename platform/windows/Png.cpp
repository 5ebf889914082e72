/*
 * Writes and reads PNG pictures through the Windows Imaging Component, with the caller's pixels as
 * packed rows of red, green, blue from the top down. Both public functions first enter COM with
 * TComScope and make a factory; TComRef holders then release each interface on whichever return is
 * taken. Writing goes through EncodeFile and Encode row by row, while reading decodes the whole
 * first frame and then reorders it. The outcome is told by the returned value, which separates a
 * file that cannot be opened or created from other failures.
 */
#include "platform/Png.h"

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

namespace platform {

namespace {

// A counted interface pointer, released with the holder.
template <typename T>
class TComRef {
public:
    TComRef() = default;
    ~TComRef() {
        if (Pointer != nullptr)
            Pointer->Release();
    }
    TComRef(const TComRef&) = delete;
    TComRef& operator=(const TComRef&) = delete;
    // For calls that store a new pointer here. The holder must still be empty, because a pointer
    // already held would be overwritten without its Release.
    T** Out() { return &Pointer; }
    T* operator->() const { return Pointer; }
    T* Get() const { return Pointer; }

private:
    T* Pointer = nullptr;
};

// COM for the calling thread while the object lives; a thread that already has it keeps its
// own apartment.
class TComScope {
public:
    TComScope() : Result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    // Each successful CoInitializeEx, S_FALSE for a repeated one included, needs its own
    // CoUninitialize; a failed one must have none.
    ~TComScope() {
        if (SUCCEEDED(Result))
            CoUninitialize();
    }
    TComScope(const TComScope&) = delete;
    TComScope& operator=(const TComScope&) = delete;
    // RPC_E_CHANGED_MODE means that the thread already runs COM in the other threading model,
    // which serves here as well.
    bool Usable() const { return SUCCEEDED(Result) || Result == RPC_E_CHANGED_MODE; }

private:
    HRESULT Result;
};

bool MakeFactory(TComRef<IWICImagingFactory>& factory) {
    return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(factory.Out())));
}

// `rgb` must hold width * height * 3 bytes, as its size is not checked here. False from any step
// leaves an unfinished file for WritePngFile to remove.
bool Encode(IWICImagingFactory* factory, IWICStream* stream, int32_t width, int32_t height,
            std::span<const uint8_t> rgb) {
    TComRef<IWICBitmapEncoder> encoder;
    TComRef<IWICBitmapFrameEncode> frame;
    TComRef<IPropertyBag2> options;
    if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out())) ||
        FAILED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.Out(), options.Out())) ||
        FAILED(frame->Initialize(options.Get())) ||
        FAILED(frame->SetSize(UINT(width), UINT(height))))
        return false;
    // SetPixelFormat replaces `format` with the nearest one the encoder supports, so success alone
    // does not prove that rows of three bytes a pixel fit.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat24bppBGR)
        return false;
    // The encoder takes blue, green, red.
    const size_t stride = size_t(width) * 3;
    std::vector<uint8_t> row(stride);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = rgb.data() + size_t(y) * stride;
        for (size_t x = 0; x < stride; x += 3) {
            // The outer two bytes change places: red 10, green 20, blue 30 is stored as 30, 20,
            // 10.
            row[x] = from[x + 2];
            row[x + 1] = from[x + 1];
            row[x + 2] = from[x];
        }
        if (FAILED(frame->WritePixels(1, UINT(stride), UINT(stride), row.data())))
            return false;
    }
    // The frame has to be committed before the encoder that contains it.
    return SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

// The stream, and with it the file, is closed on return.
TPngWrite EncodeFile(IWICImagingFactory* factory, const std::filesystem::path& path, int32_t width,
                     int32_t height, std::span<const uint8_t> rgb) {
    TComRef<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.Out())))
        return TPngWrite::CannotWrite;
    if (FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)))
        return TPngWrite::CannotCreate;
    return Encode(factory, stream.Get(), width, height, rgb) ? TPngWrite::Written
                                                             : TPngWrite::CannotWrite;
}

} // namespace

TPngWrite WritePngFile(const std::filesystem::path& path, int32_t width, int32_t height,
                       std::span<const uint8_t> rgb) {
    // Declared first so that it is destroyed last: the interfaces below must be released before
    // COM is left.
    const TComScope com;
    TComRef<IWICImagingFactory> factory;
    if (!com.Usable() || !MakeFactory(factory))
        return TPngWrite::CannotWrite;
    const TPngWrite written = EncodeFile(factory.Get(), path, width, height, rgb);
    // EncodeFile has returned, so its stream no longer holds the file open and the partial picture
    // can be deleted. After CannotCreate the path is left alone.
    if (written == TPngWrite::CannotWrite) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return written;
}

TPngRead ReadPngFile(const std::filesystem::path& path, TRgbPixels& pixels) {
    const TComScope com;
    TComRef<IWICImagingFactory> factory;
    TComRef<IWICBitmapDecoder> decoder;
    if (!com.Usable() || !MakeFactory(factory))
        return TPngRead::CannotOpen;
    const HRESULT opened = factory->CreateDecoderFromFilename(
        path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, decoder.Out());
    if (opened == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
        opened == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
        opened == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED))
        return TPngRead::CannotOpen;
    GUID container{};
    TComRef<IWICBitmapFrameDecode> frame;
    WICPixelFormatGUID format{};
    UINT width = 0, height = 0;
    if (FAILED(opened) || FAILED(decoder->GetContainerFormat(&container)) ||
        container != GUID_ContainerFormatPng || FAILED(decoder->GetFrame(0, frame.Out())) ||
        FAILED(frame->GetSize(&width, &height)) || FAILED(frame->GetPixelFormat(&format)))
        return TPngRead::NotRgb;
    // 8-bit RGB and RGBA pictures come out as blue, green, red (and alpha).
    const size_t channels = format == GUID_WICPixelFormat24bppBGR    ? 3
                            : format == GUID_WICPixelFormat32bppBGRA ? 4
                                                                     : 0;
    // Zero channels stands for any other pixel format. The side limits are checked before the
    // buffer is sized from them.
    if (channels == 0 || width == 0 || height == 0 || width > MaxPngSide || height > MaxPngSide)
        return TPngRead::NotRgb;
    const size_t stride = size_t(width) * channels;
    std::vector<uint8_t> stored(stride * height);
    if (FAILED(frame->CopyPixels(nullptr, UINT(stride), UINT(stored.size()), stored.data())))
        return TPngRead::NotRgb;
    // `pixels` is first touched here, so a refused file leaves the caller's picture as it was.
    pixels.Width = int32_t(width);
    pixels.Height = int32_t(height);
    pixels.Rgb.clear();
    pixels.Rgb.reserve(size_t(width) * height * 3);
    // Steps by whole stored pixels and drops alpha: 30, 20, 10, 255 becomes 10, 20, 30.
    for (size_t at = 0; at < stored.size(); at += channels)
        pixels.Rgb.insert(pixels.Rgb.end(), {stored[at + 2], stored[at + 1], stored[at]});
    return TPngRead::Read;
}

} // namespace platform
