#pragma once

#include "audio/WavFormat.h"

#include <span>
#include <string>

// An output file written under a temporary name beside its destination and renamed over it only
// when complete, so a failed or interrupted write leaves no partial file and an output that
// names one of its own sources does not destroy that source before it is read. A read-only
// destination is refused before anything is written.
class TOutputFile {
public:
    explicit TOutputFile(std::string fileName);
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    int Descriptor() const { return Fd; }
    const std::string& Name() const { return FName; }
    void Write(std::span<const uint8_t> bytes);
    // Copies `count` bytes of a file from `offset` on: in the kernel where it can, else a block
    // at a time. EWavError when the file ends first.
    void CopyFrom(const std::string& sourceName, int64_t offset, int64_t count);
    void Commit();

private:
    std::string FName;
    std::string Temporary;
    int Fd = -1;
    bool Committed = false;
};
