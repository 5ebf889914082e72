/*
 * Implements the common part of the PCM pipeline's inputs and outputs, and the worker thread that
 * drives an output. Run prepares the output on the caller's thread, marks it busy and wakes the
 * worker. The worker calls OutputChunk until it returns false or throws; WhenDone or WhenException
 * then finishes the output and makes it idle. Both sides share the busy flag: the worker sleeps
 * while it is clear, and Run refuses to start while it is set.
 */
#include "audio/ACS_Classes.h"

#include "platform/MessageQueue.h"

#include <algorithm>
#include <cmath>

void TACSInput::Reset() {
    try {
        EndRead();
    } catch (const std::exception&) {
    }
    FBusy = false;
}

int32_t TACSInput::TakeFromBlock(std::span<const uint8_t> block, std::span<uint8_t> buffer) {
    // BufEnd is inclusive, so BufStart 1 with BufEnd 0 means an empty block. With 1..10 unread and
    // room for 4, bytes 0 to 3 are copied and BufStart becomes 5. Capping the buffer size first
    // keeps the narrowing to 32 bits in range.
    const int32_t count =
        std::min(static_cast<int32_t>(std::min<size_t>(buffer.size(), ACSBlockSize * 4)),
                 BufEnd - BufStart + 1);
    if (count <= 0) {
        return 0;
    }
    std::copy_n(block.begin() + (BufStart - 1), count, buffer.begin());
    BufStart += count;
    return count;
}

int32_t TACSFileIn::BitsPerSample() {
    OpenFile();
    const int32_t value = FBitsPerSample;
    CloseFile();
    return value;
}

int32_t TACSFileIn::Channels() {
    OpenFile();
    const int32_t value = FChannels;
    CloseFile();
    return value;
}

int32_t TACSFileIn::SampleRate() {
    OpenFile();
    const int32_t value = FSampleRate;
    CloseFile();
    return value;
}

int32_t TACSFileIn::TotalTime() {
    const int64_t rate = SampleRate();
    const int64_t channels = Channels();
    const int64_t bytes = BitsPerSample() / 8;
    if (rate == 0 || channels == 0 || bytes == 0) {
        return 0;
    }
    // 1764000 bytes at 44100 Hz with 2 channels of 2 bytes give 10 seconds.
    return static_cast<int32_t>(
        std::nearbyint(static_cast<double>(Size()) / static_cast<double>(rate * channels * bytes)));
}

void TACSFileIn::Reset() {
    TACSInput::Reset();
    // Drops opens that were never matched by a close, so the next OpenFile counts from zero.
    OpenCount = 0;
}

void TACSFileIn::BeginRead() {
    if (FBusy) {
        throw EACSException(AudioMessages::TheComponentBusy);
    }
    if (!FStreamAssigned && FFileName.empty()) {
        throw EACSException(AudioMessages::FileNameNotAssigned);
    }
    // Opened before FBusy is set, so a file that fails to open leaves the input idle.
    OpenFile();
    FBusy = true;
    BufStart = 1;
    BufEnd = 0;
    FPosition = 0;
}

void TACSFileIn::EndRead() {
    CloseFile();
    FBusy = false;
}

// Worker is declared last, so the lock and the flags exist before the new thread reads them;
// FSuspended starts true and holds it until Resume.
TACSThread::TACSThread(TStep step, TDone done, TException exception, TIdle idle)
    : Step(std::move(step)), Done(std::move(done)), Exception(std::move(exception)),
      Idle(std::move(idle)), Worker([this] { Execute(); }) {}

TACSThread::~TACSThread() {
    Terminate();
}

// Run sets FBusy before calling this. Taking the lock, even when nothing is suspended, keeps the
// wake-up from falling between the worker's check of its condition and its sleep.
void TACSThread::Resume() {
    {
        std::lock_guard guard(Lock);
        FSuspended = false;
    }
    Wake.notify_all();
}

bool TACSThread::Suspended() const {
    std::lock_guard guard(Lock);
    return FSuspended;
}

void TACSThread::Terminate() {
    // A second call, such as the destructor's after BeforeDestruction, finds nothing to join. The
    // worker must not call this, as a thread cannot join itself.
    if (!Worker.joinable()) {
        return;
    }
    {
        std::lock_guard guard(Lock);
        Stop = true;
        FSuspended = false;
    }
    Wake.notify_all();
    Worker.join();
}

void TACSThread::SuspendIfIdle() {
    // Decided under the lock that Resume takes, after Run has made the output busy, so a run
    // started right after the last one ended is never slept through.
    std::lock_guard guard(Lock);
    if (SuspendWhenIdle && Idle()) {
        FSuspended = true;
    }
}

void TACSThread::Execute() {
    for (;;) {
        {
            std::unique_lock guard(Lock);
            // Only a busy output has steps to take; an idle one waits for the next Run.
            Wake.wait(guard, [this] { return Stop || (!FSuspended && !Idle()); });
            if (Stop) {
                break;
            }
        }
        try {
            if (!Step(Abort)) {
                // Cleared before Done, because Done makes the output idle and a later clear could
                // wipe out a Stop meant for the next run. An error thrown by Done lands in the
                // handler below.
                Abort = false;
                Done();
                SuspendIfIdle();
            }
        } catch (const std::exception& e) {
            Abort = false;
            Exception(e);
            SuspendIfIdle();
        }
    }
    try {
        Step(true);
    } catch (const std::exception&) {
    }
}

TACSOutput::TACSOutput(TComponent* owner)
    : TComponent(owner),
      Thread([this](bool abort) { return OutputChunk(abort); }, [this] { WhenDone(); },
             [this](const std::exception& e) { WhenException(e); }, [this] { return !FBusy; }) {}

void TACSOutput::BeforeDestruction() {
    Thread.Terminate();
    // Runs the worker was stopped in never reached their end.
    for (int left = Working.exchange(0); left > 0; --left) {
        platform::EndWork();
    }
    if (FInput != nullptr) {
        RemoveFreeNotification(FInput);
        FInput = nullptr;
    }
}

void TACSOutput::Notification(TComponent* component) {
    if (component == FInput) {
        FInput = nullptr;
    }
}

void TACSOutput::Run() {
    if (FBusy) {
        throw EACSException(AudioMessages::ComponentBusy);
    }
    if (FInput == nullptr) {
        throw EACSException(AudioMessages::InputNotAssigned);
    }
    try {
        PrepareOutput();
        // Counted before the output is busy, so the worker cannot end the run uncounted; the
        // last run may still be in its end handlers and end its own count after this.
        ++Working;
        platform::BeginWork();
        // A Stop called while idle may have left this set, which would end the new run at its
        // first step.
        Thread.Abort = false;
        FCanOutput = true;
        FBusy = true;
        Thread.Resume();
    } catch (const std::exception& e) {
        // When PrepareOutput threw, FBusy is still clear and WhenException skips FinishOutput, so
        // PrepareOutput has to undo its own work.
        WhenException(e);
    }
}

TOutputStatus TACSOutput::Status() const {
    if (!FBusy) {
        return TOutputStatus::Idle;
    }
    return Thread.Suspended() ? TOutputStatus::Paused : TOutputStatus::Running;
}

int32_t TACSOutput::Progress() const {
    if (FInput == nullptr) {
        return 0;
    }
    const int32_t size = FInput->Size();
    if (size < 0) {
        return -1;
    }
    if (size == 0) {
        return 0;
    }
    return static_cast<int32_t>(
        std::nearbyint(100.0 * static_cast<double>(FInput->Position()) / size));
}

void TACSOutput::SetInput(TACSInput* input) {
    if (FBusy) {
        throw EACSException(AudioMessages::ComponentBusy);
    }
    if (FInput != nullptr) {
        RemoveFreeNotification(FInput);
    }
    FInput = input;
    FreeNotification(input);
}

void TACSOutput::ReportProgress() {
    const int32_t progress = Progress();
    if (progress != LastProgress) {
        LastProgress = progress;
        if (OnProgress) {
            OnProgress(this);
        }
    }
}

void TACSOutput::WhenDone() {
    if (!FBusy) {
        return;
    }
    FCanOutput = false;
    // Finished while still busy, so no new Run can start on a stream being closed. OnDone comes
    // after the flag is clear and may start the next run itself.
    FinishOutput();
    FBusy = false;
    if (OnDone) {
        OnDone(this);
    }
    EndWork();
}

void TACSOutput::WhenException(const std::exception& e) {
    if (Status() != TOutputStatus::Idle) {
        try {
            FinishOutput();
        } catch (const std::exception&) {
        }
    }
    FCanOutput = false;
    FBusy = false;
    if (OnThreadException) {
        OnThreadException(this, e);
    }
    EndWork();
}

// Takes one run off the count without going below zero, since a run that failed in PrepareOutput
// was never counted. A failed exchange reloads the value and tries again.
void TACSOutput::EndWork() {
    int working = Working.load();
    while (working > 0 && !Working.compare_exchange_weak(working, working - 1)) {
    }
    if (working > 0) {
        platform::EndWork();
    }
}
