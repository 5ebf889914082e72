/*
 * Plays and captures PCM sound through ALSA, with one worker thread per open device. Both
 * directions open the card through OpenPcm in non-blocking mode, so a worker waits in short slices
 * and notices soon when its object is being destroyed. Captured bytes pass to the host through a
 * queue guarded by a mutex; playback pulls its bytes from a TPlayback, scales them and writes them
 * to the card. Finish has to come before destruction if the tail of a sound is to be heard, since
 * the destructor drops what the card still holds.
 */
#include "platform/Alsa.h"

#include "platform/Mci.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

// This is 100 ms, or five worker steps, which is also about how long a volume change can take to
// be heard.
constexpr unsigned LatencyMicroseconds = 100000;
// Frames moved per step of a worker: 20 ms.
constexpr uint32_t StepsPerSecond = 50;
// Bounds each wait for the card, and so how long a destructor may sit in join before the worker
// looks at Running again.
constexpr int WaitMilliseconds = 50;

void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

struct TPcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using TPcm = std::unique_ptr<snd_pcm_t, TPcmCloser>;

enum class TPcmOpen { Ok, NoDevice, Unsuitable };

// Opens the PCM in the wave format.
TPcmOpen OpenPcm(const std::string& device, snd_pcm_stream_t stream, const TWaveFormat& format,
                 TPcm& pcm) {
    static std::once_flag quiet;
    // The handler is global to the ALSA library, so it is installed once per process, before the
    // first open. It keeps the library from printing to stderr.
    std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsaError); });
    if (!format.IsPcm() || (format.BitsPerSample != 8 && format.BitsPerSample != 16)) {
        return TPcmOpen::Unsuitable;
    }
    snd_pcm_t* raw = nullptr;
    // SND_PCM_NONBLOCK makes a busy device fail here rather than hold the caller, and later makes
    // reads and writes return -EAGAIN.
    if (snd_pcm_open(&raw, device.c_str(), stream, SND_PCM_NONBLOCK) < 0) {
        return TPcmOpen::NoDevice;
    }
    TPcm opened(raw);
    const snd_pcm_format_t sampleFormat =
        format.BitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    // The 1 allows ALSA to resample, so a rate the card lacks is not by itself a reason to fail.
    // On failure the closer of `opened` releases the device and the caller's `pcm` stays
    // untouched.
    if (snd_pcm_set_params(opened.get(), sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED,
                           format.Channels, format.SamplesPerSec, 1, LatencyMicroseconds) < 0) {
        return TPcmOpen::Unsuitable;
    }
    pcm = std::move(opened);
    return TPcmOpen::Ok;
}

// At 44100 Hz a step is 882 frames. Rates below 50 would give 0, so the result is held to at least
// one frame.
uint32_t StepFrames(const TWaveFormat& format) {
    return std::max<uint32_t>(format.SamplesPerSec / StepsPerSecond, 1);
}

// A capture worker reads the card continuously into a queue that Read drains, so the card
// never overruns while the host thread is busy elsewhere. A device that delivers faster than
// real time (the null plugin) is held to at most a second ahead.
class TAlsaInput final : public TAudioInput {
public:
    TAlsaInput(TPcm pcm, const TWaveFormat& format)
        : Pcm(std::move(pcm)), Format(format), Worker([this] { Capture(); }) {}

    ~TAlsaInput() override {
        Running = false;
        Worker.join();
    }

    // Fills the whole span in any case: it waits for enough bytes, a failure or the timeout, then
    // pads what is missing with silence. The timeout is the duration of the request plus one
    // second, so 44100 bytes at 88200 bytes per second wait at most 1500 ms.
    void Read(std::span<uint8_t> frames) override {
        std::unique_lock lock(Lock);
        const auto wait =
            std::chrono::milliseconds(1000 + frames.size() * 1000 / Format.AvgBytesPerSec);
        Filled.wait_for(lock, wait, [&] { return Queue.size() >= frames.size() || Failed; });
        const size_t taken = std::min(frames.size(), Queue.size());
        std::copy_n(Queue.begin(), taken, frames.begin());
        Queue.erase(Queue.begin(), Queue.begin() + static_cast<std::ptrdiff_t>(taken));
        std::fill(frames.begin() + static_cast<std::ptrdiff_t>(taken), frames.end(),
                  SilenceByte(Format.BitsPerSample));
    }

    // The worker goes on reading the card and throws the frames away, so the card does not overrun
    // during the pause.
    void Pause() override { Discard = true; }

    void Resume() override {
        std::lock_guard guard(Lock);
        // Bytes left unread from before the pause are dropped as well.
        Queue.clear();
        Discard = false;
    }

private:
    void Capture() {
        const uint32_t step = StepFrames(Format);
        std::vector<uint8_t> buffer(static_cast<size_t>(step) * Format.BlockAlign);
        const auto start = std::chrono::steady_clock::now();
        uint64_t framesRead = 0;
        while (Running) {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            const auto realFrames = static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() *
                Format.SamplesPerSec / 1000);
            // After 3 seconds at 8000 Hz, 24000 frames are due, and the worker sleeps once it has
            // read more than 32000.
            if (framesRead > realFrames + Format.SamplesPerSec) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1000 / StepsPerSecond));
                continue;
            }
            snd_pcm_wait(Pcm.get(), WaitMilliseconds);
            snd_pcm_sframes_t got = snd_pcm_readi(Pcm.get(), buffer.data(), step);
            if (got == -EAGAIN) {
                continue;
            }
            // Recovery handles an overrun or a suspend and leaves `got` negative, so the check
            // below starts the next round. If it fails, Failed stays set and later reads return at
            // once with the remaining bytes and silence.
            if (got < 0 && snd_pcm_recover(Pcm.get(), static_cast<int>(got), 1) < 0) {
                std::lock_guard guard(Lock);
                Failed = true;
                Filled.notify_all();
                return;
            }
            if (got <= 0) {
                continue;
            }
            framesRead += static_cast<uint64_t>(got);
            if (!Discard) {
                std::lock_guard guard(Lock);
                Queue.insert(Queue.end(), buffer.begin(),
                             buffer.begin() + got * static_cast<std::ptrdiff_t>(Format.BlockAlign));
                Filled.notify_all();
            }
        }
    }

    TPcm Pcm;
    TWaveFormat Format;
    std::mutex Lock;
    std::condition_variable Filled;
    std::deque<uint8_t> Queue;
    bool Failed = false;
    std::atomic<bool> Running{true};
    std::atomic<bool> Discard{false};
    // Declared last because the thread starts during construction and uses the members above,
    // which must exist by then.
    std::thread Worker;
};

// Applies the wave-output volume (low word left, high word right) to 8- or 16-bit samples.
void ApplyVolume(std::span<uint8_t> bytes, const TWaveFormat& format, uint32_t volume) {
    if (volume == 0xFFFFFFFF) {
        return;
    }
    const uint32_t levels[2] = {volume & 0xFFFF, volume >> 16};
    const size_t width = format.BitsPerSample / 8;
    // Steps through whole frames; a trailing part of one is left unscaled.
    for (size_t at = 0; at + format.BlockAlign <= bytes.size(); at += format.BlockAlign) {
        for (uint16_t channel = 0; channel < format.Channels; ++channel) {
            // Mono takes the left level, and channels past the second share the right one. The
            // type is signed so that negative samples keep their sign in the product.
            const int64_t level = levels[std::min<uint16_t>(channel, 1)];
            uint8_t* sample = bytes.data() + at + channel * width;
            // 8-bit samples are unsigned around 128, so the distance from 128 is scaled: at level
            // 32768 a sample of 228 becomes 128 + 50 = 178.
            if (width == 1) {
                *sample = static_cast<uint8_t>(128 + (*sample - 128) * level / 65535);
            } else {
                const auto value = static_cast<int16_t>(sample[0] | sample[1] << 8);
                const auto scaled = static_cast<uint16_t>(value * level / 65535);
                sample[0] = static_cast<uint8_t>(scaled);
                sample[1] = static_cast<uint8_t>(scaled >> 8);
            }
        }
    }
}

// A playback worker reads the bytes step by step and writes them to the card at the current
// volume. A read that fails ends the playback there.
class TAlsaOutput final : public TAudioOutput {
public:
    TAlsaOutput(TPcm pcm, const TWaveFormat& format, TPlayback playback)
        : Pcm(std::move(pcm)), Format(format), Data(std::move(playback)),
          Worker([this] { Play(); }) {}

    ~TAlsaOutput() override {
        Running = false;
        // Finish may have joined the thread already, and a second join would throw.
        if (Worker.joinable()) {
            Worker.join();
        }
        snd_pcm_drop(Pcm.get());
    }

    // Only when everything was handed to the card: waiting for the rest would hold the host.
    void Finish() override {
        // Written is set as the worker's last act, so this join returns almost at once. The device
        // then goes back to blocking mode, because a non-blocking drain would return without
        // waiting for the sound to end.
        if (Written && Worker.joinable()) {
            Worker.join();
            snd_pcm_nonblock(Pcm.get(), 0);
            snd_pcm_drain(Pcm.get());
        }
    }

private:
    void Play() {
        const size_t step = static_cast<size_t>(StepFrames(Format)) * Format.BlockAlign;
        std::vector<uint8_t> buffer;
        uint64_t at = 0;
        while (Running && at < Data.Size) {
            // Refilling only an empty buffer keeps the volume from being applied twice to bytes
            // the card did not take. If it takes 500 of 882 four-byte frames, 1528 bytes stay for
            // the next round and `at` moves on by 2000.
            if (buffer.empty()) {
                buffer.resize(static_cast<size_t>(std::min<uint64_t>(step, Data.Size - at)));
                if (!Data.Read(at, buffer)) {
                    return;
                }
                ApplyVolume(buffer, Format, WaveOutVolume());
            }
            snd_pcm_wait(Pcm.get(), WaitMilliseconds);
            const snd_pcm_sframes_t put =
                snd_pcm_writei(Pcm.get(), buffer.data(), buffer.size() / Format.BlockAlign);
            if (put == -EAGAIN) {
                continue;
            }
            if (put < 0) {
                // After a successful recovery the same bytes are tried again, since neither the
                // buffer nor `at` has changed.
                if (snd_pcm_recover(Pcm.get(), static_cast<int>(put), 1) < 0) {
                    return;
                }
                continue;
            }
            const size_t bytes = static_cast<size_t>(put) * Format.BlockAlign;
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
            at += bytes;
        }
        // Stays false when the destructor stops the loop early, and the returns above skip it, so
        // Finish does not wait for a broken playback.
        Written = at >= Data.Size;
    }

    TPcm Pcm;
    TWaveFormat Format;
    TPlayback Data;
    std::atomic<bool> Running{true};
    std::atomic<bool> Written{false};
    std::thread Worker;
};

} // namespace

uint32_t OpenAlsaInput(const std::string& device, const TWaveFormat& format,
                       std::unique_ptr<TAudioInput>& input) {
    TPcm pcm;
    switch (OpenPcm(device, SND_PCM_STREAM_CAPTURE, format, pcm)) {
    case TPcmOpen::NoDevice:
        return MCIERR_INPUT_DEVICE_NOT_OPENED;
    case TPcmOpen::Unsuitable:
        return MCIERR_WAVE_INPUTSUNSUITABLE;
    case TPcmOpen::Ok:
        break;
    }
    // The worker starts capturing inside this constructor, before the caller's first Read.
    input = std::make_unique<TAlsaInput>(std::move(pcm), format);
    return 0;
}

std::unique_ptr<TAudioOutput> OpenAlsaOutput(const std::string& device, const TWaveFormat& format,
                                             TPlayback playback) {
    TPcm pcm;
    if (OpenPcm(device, SND_PCM_STREAM_PLAYBACK, format, pcm) != TPcmOpen::Ok) {
        return nullptr;
    }
    return std::make_unique<TAlsaOutput>(std::move(pcm), format, std::move(playback));
}

} // namespace platform
