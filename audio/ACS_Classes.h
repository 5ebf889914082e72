#pragma once

#include "audio/AudioMessages.h"
#include "audio/Component.h"
#include "audio/Streams.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>

// The pull pipeline: inputs deliver interleaved little-endian PCM (8-bit unsigned or 16-bit
// signed) on request; an output's worker thread pulls its input block by block and writes the
// bytes somewhere until the input is exhausted.

class EACSException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Blocks of this size move through the pipeline.
inline constexpr int32_t ACSBlockSize = 0x8000;

class TACSInput : public TComponent {
public:
    explicit TACSInput(TComponent* owner) : TComponent(owner) {}

    virtual int32_t BitsPerSample() = 0;
    virtual int32_t Channels() = 0;
    virtual int32_t SampleRate() = 0;
    // Seconds.
    virtual int32_t TotalTime() { return 0; }
    // Up to buffer.size() bytes; 0 means the end. Between BeginRead and EndRead; while an
    // output runs, only its worker thread reads.
    virtual int32_t ReadData(std::span<uint8_t> buffer) = 0;
    // Ends a read (its errors swallowed) and leaves the input idle.
    virtual void Reset();
    virtual void BeginRead() = 0;
    virtual void EndRead() = 0;

    // Bytes delivered since BeginRead.
    int32_t Position() const { return FPosition; }
    // Bytes the input will deliver, -1 when it cannot tell.
    int32_t Size() const { return FSize; }
    bool Busy() const { return FBusy; }

protected:
    // Copies from the unread part of `block` (BufStart..BufEnd, 1-based) and advances BufStart.
    int32_t TakeFromBlock(std::span<const uint8_t> block, std::span<uint8_t> buffer);

    std::atomic<int32_t> FPosition{0};
    std::atomic<int32_t> FSize{0};
    std::atomic<bool> FBusy{false};
    int32_t BufStart = 1;
    int32_t BufEnd = 0;
};

class TACSStreamedInput : public TACSInput {
public:
    using TACSInput::TACSInput;

    // A handed-in stream stays the caller's; none lets the input open its own.
    void SetStream(TStream* stream) {
        FStream = stream;
        FStreamAssigned = stream != nullptr;
    }
    TStream* Stream() const { return FStream; }
    bool StreamAssigned() const { return FStreamAssigned; }

protected:
    TStream* FStream = nullptr;
    bool FStreamAssigned = false;
};

class TACSFileIn : public TACSStreamedInput {
public:
    using TACSStreamedInput::TACSStreamedInput;

    const std::string& FileName() const { return FFileName; }
    void SetFileName(std::string fileName) { FFileName = std::move(fileName); }
    // At the end, start again from the beginning of the file.
    bool Loop = false;

    int32_t BitsPerSample() override;
    int32_t Channels() override;
    int32_t SampleRate() override;
    int32_t TotalTime() override;
    void Reset() override;
    void BeginRead() override;
    void EndRead() override;

protected:
    // Nested: the file is really opened by the first and closed by the last.
    virtual void OpenFile() = 0;
    virtual void CloseFile() = 0;

    std::string FFileName;
    int32_t OpenCount = 0;
    int32_t FBitsPerSample = 0;
    int32_t FSampleRate = 0;
    int32_t FChannels = 0;
};

enum class TOutputStatus : int32_t { Running = 0, Paused = 1, Idle = 2 };

using TOutputDoneEvent = std::function<void(TComponent* sender)>;
using TOutputProgressEvent = std::function<void(TComponent* sender)>;
using TThreadExceptionEvent = std::function<void(TComponent* sender, const std::exception& e)>;

// The worker of one output. Made suspended; Resume starts it. It steps only while its output
// is busy; after each run it suspends itself when SuspendWhenIdle is set, and otherwise waits
// for the next run. It never spins.
class TACSThread {
public:
    using TStep = std::function<bool(bool abort)>;
    using TDone = std::function<void()>;
    using TException = std::function<void(const std::exception& e)>;
    using TIdle = std::function<bool()>;

    TACSThread(TStep step, TDone done, TException exception, TIdle idle);
    ~TACSThread();
    TACSThread(const TACSThread&) = delete;
    TACSThread& operator=(const TACSThread&) = delete;

    void Resume();
    bool Suspended() const;
    // Ends the loop (after one last step with the abort flag) and waits for the thread.
    void Terminate();

    std::atomic<bool> SuspendWhenIdle{true};
    std::atomic<bool> Abort{false};

private:
    void Execute();
    void SuspendIfIdle();

    TStep Step;
    TDone Done;
    TException Exception;
    TIdle Idle;
    mutable std::mutex Lock;
    std::condition_variable Wake;
    bool FSuspended = true;
    bool Stop = false;
    std::thread Worker;
};

// Base of the outputs. A concrete output overrides PrepareOutput (host thread, in Run),
// OutputChunk and FinishOutput (worker thread). Its destructor must be protected like this
// one: outputs are freed through Free, whose BeforeDestruction stops the worker while the
// concrete output still exists.
class TACSOutput : public TComponent {
public:
    explicit TACSOutput(TComponent* owner);

    // Starts a run on the worker; errors of the run reach OnThreadException, not the caller.
    void Run();
    TOutputStatus Status() const;
    // Percent of the input delivered; -1 when the input cannot tell its size.
    int32_t Progress() const;
    // Asks a running output to stop at its next step.
    void Stop() { Thread.Abort = true; }

    TACSInput* Input() const { return FInput; }
    void SetInput(TACSInput* input);
    bool Busy() const { return FBusy; }
    bool SuspendWhenIdle() const { return Thread.SuspendWhenIdle; }
    void SetSuspendWhenIdle(bool value) { Thread.SuspendWhenIdle = value; }

    // Set while Idle; called on the worker thread (OnThreadException also on the caller's
    // thread when PrepareOutput fails). OnDone and OnThreadException run just after the output
    // has become Idle: a caller that needs their effects waits for them as well.
    TOutputDoneEvent OnDone;
    TOutputProgressEvent OnProgress;
    TThreadExceptionEvent OnThreadException;

protected:
    ~TACSOutput() override = default;
    void BeforeDestruction() override;
    void Notification(TComponent* component) override;

    // Worker thread: true while there is more to do.
    virtual bool OutputChunk(bool abort) = 0;
    virtual void FinishOutput() = 0;
    virtual void PrepareOutput() = 0;

    // Calls OnProgress when Progress moved since the last call.
    void ReportProgress();

    bool CanOutput() const { return FCanOutput; }
    int32_t LastProgress = 0;

private:
    void WhenDone();
    void WhenException(const std::exception& e);
    // The run's end for the virtual clock, once its handlers have run.
    void EndWork();

    TACSInput* FInput = nullptr;
    std::atomic<bool> FBusy{false};
    std::atomic<bool> FCanOutput{false};
    // Runs counted as work from Run until their handlers are done.
    std::atomic<int> Working{0};
    TACSThread Thread;
};

class TACSStreamedOutput : public TACSOutput {
public:
    using TACSOutput::TACSOutput;

    // A handed-in stream stays the caller's; none lets the output create its own.
    void SetStream(TStream* stream) {
        FStream = stream;
        FStreamAssigned = stream != nullptr;
    }
    TStream* Stream() const { return FStream; }
    bool StreamAssigned() const { return FStreamAssigned; }

protected:
    ~TACSStreamedOutput() override = default;

    TStream* FStream = nullptr;
    bool FStreamAssigned = false;
};
