#pragma once

#include "host/Host.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A mouse down and up on the sprite of a channel, at a point of its rectangle (relative to its
// top-left corner), at a movie time.
struct TPlayerClick {
    int32_t Channel = 1;
    int32_t X = 0;
    int32_t Y = 0;
    int64_t AtMs = 0;
};

// The stage written as a PNG file at a movie time.
struct TPlayerSnapshot {
    int64_t AtMs = 0;
    std::filesystem::path Path;
};

// How the player runs a movie.
struct TPlayerOptions {
    static constexpr int64_t DefaultTimeLimitMs = 60000;

    THostMode Mode = THostMode::Player;
    bool VirtualClock = false;
    // The module file, as the system's text (the system loads it by that name).
    std::string ModulePath;
    // The movie ends when its time reaches this.
    int64_t TimeLimitMs = DefaultTimeLimitMs;
    // The stage at the end; empty for none.
    std::filesystem::path StagePath;
    std::vector<TPlayerSnapshot> Snapshots;
    std::vector<TPlayerClick> Clicks;
    // The movie written back at the end; empty for none.
    std::filesystem::path SaveMoviePath;
    // The movie file, for the moviePath.
    std::filesystem::path MoviePath;
    // The words after "--", for the commandLine.
    std::vector<std::string> CommandLine;
    // What random() starts from; by default the same on the virtual clock, else any.
    std::optional<uint64_t> RandomSeed;
    // Set from another thread (an interrupt) to end the movie as halt does; null for none.
    const std::atomic<bool>* Interrupt = nullptr;
};
