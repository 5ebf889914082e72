#pragma once

#include "audio/ACS_Classes.h"

#include <array>
#include <memory>
#include <string>

// Reads a WAV file as PCM. PCM files are read in place; any other format is decoded into
// memory through the compression manager when the file is opened, and a file that cannot be
// decoded delivers no data.
class TWaveIn : public TACSFileIn {
public:
    using TACSFileIn::TACSFileIn;

    int32_t ReadData(std::span<uint8_t> buffer) override;
    // The format tag found when the file was last opened; 0 when it was not a WAV file.
    int32_t FormatTag() const { return FFormatTag; }

protected:
    void OpenFile() override;
    void CloseFile() override;

private:
    // Fills the block from the stream with up to `wanted` bytes.
    int32_t FillBlock(int32_t wanted);
    void ReadPcmHeader();
    bool Decode();

    std::array<uint8_t, ACSBlockSize> Block{};
    int32_t FFormatTag = 0;
    int64_t DataStart = 0;
    // A stream this input opened itself.
    std::unique_ptr<TStream> OwnStream;
    // While a compressed file is open: its decoded image, and the stream it stands in for.
    std::unique_ptr<TMemoryStream> Converted;
    TStream* SetAside = nullptr;
    bool SetAsideAssigned = false;
};

// Writes its input as a PCM WAV file with the canonical 44-byte header.
class TWaveOut : public TACSStreamedOutput {
public:
    using TACSStreamedOutput::TACSStreamedOutput;

    const std::string& FileName() const { return FFileName; }
    void SetFileName(std::string fileName) { FFileName = std::move(fileName); }

protected:
    ~TWaveOut() override = default;

    void PrepareOutput() override;
    bool OutputChunk(bool abort) override;
    void FinishOutput() override;

private:
    void ReleaseStream();

    std::string FFileName;
    std::array<uint8_t, ACSBlockSize> Block{};
    std::unique_ptr<TStream> OwnStream;
    bool Reading = false;
    int64_t HeaderStart = 0;
    int64_t DataWritten = 0;
    int32_t DeclaredSize = 0;
};
