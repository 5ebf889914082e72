#pragma once

#include "audio/ACS_Classes.h"

#include <vector>

// Inputs that read another input and change one property of its PCM stream. Errors of the
// input pass through unchanged.
class TACSConverter : public TACSInput {
public:
    using TACSInput::TACSInput;

    TACSInput* Input() const { return FInput; }
    void SetInput(TACSInput* input);

    int32_t ReadData(std::span<uint8_t> buffer) override;
    void BeginRead() override;
    void EndRead() override;

protected:
    void Notification(TComponent* component) override;
    TACSInput& RequireInput() const;

    // Sets ReadSize and Size for the input's format and size.
    virtual void Prepare() = 0;
    // Converts `count` bytes read into the work block; returns the converted length.
    virtual int32_t ConvertBlock(int32_t count) = 0;
    // The bytes ReadData serves after ConvertBlock.
    virtual std::span<const uint8_t> Converted() { return Work; }

    int32_t ReadSize = ACSBlockSize;
    bool EndOfInput = false;
    std::vector<uint8_t> Work = std::vector<uint8_t>(ACSBlockSize);

private:
    TACSInput* FInput = nullptr;
};

// Changes the sample rate by dropping and repeating samples; 16-bit samples only.
class TRateConverter : public TACSConverter {
public:
    using TACSConverter::TACSConverter;

    int32_t OutSampleRate = 22050;

    int32_t BitsPerSample() override { return 16; }
    int32_t Channels() override { return RequireInput().Channels(); }
    int32_t SampleRate() override { return OutSampleRate; }

protected:
    void Prepare() override;
    int32_t ConvertBlock(int32_t count) override;
    std::span<const uint8_t> Converted() override { return Output; }

private:
    // Carried from block to block.
    int64_t Remainder = -1;
    int64_t InRate = 0;
    // Bytes of a mono sample or a stereo frame.
    int32_t Unit = 2;
    std::vector<uint8_t> Output;
};

enum class TMSConverterMode { msmMonoToBoth = 0, msmMonoToLeft = 1, msmMonoToRight = 2 };

// Mono to stereo or stereo to mono; 16-bit samples only.
class TMSConverter : public TACSConverter {
public:
    using TACSConverter::TACSConverter;

    TMSConverterMode Mode = TMSConverterMode::msmMonoToBoth;

    int32_t BitsPerSample() override { return 16; }
    int32_t Channels() override { return RequireInput().Channels() == 1 ? 2 : 1; }
    int32_t SampleRate() override { return RequireInput().SampleRate(); }

protected:
    void Prepare() override;
    int32_t ConvertBlock(int32_t count) override;

private:
    bool Stereo = false;
};

// 16-bit to 8-bit or 8-bit to 16-bit; every width but 16 counts as 8.
class TSampleConverter : public TACSConverter {
public:
    using TACSConverter::TACSConverter;

    int32_t BitsPerSample() override { return RequireInput().BitsPerSample() == 16 ? 8 : 16; }
    int32_t Channels() override { return RequireInput().Channels(); }
    int32_t SampleRate() override { return RequireInput().SampleRate(); }

protected:
    void Prepare() override;
    int32_t ConvertBlock(int32_t count) override;

private:
    bool Narrowing = false;
};
