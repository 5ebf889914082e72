/*
 * Runs a small chain, an in-memory TBytesInput pulled by a TCollectingOutput, to check how
 * TACSOutput starts, steps, stops, fails and is destroyed. Run prepares on the calling thread,
 * then a worker calls OutputChunk until it returns false. The tests pump the message queue while
 * they wait, and look at the collected bytes only after the run has ended. TPipeline holds the
 * usual set-up; the tests about destruction build their own chain so that they can free the owner
 * in mid-run.
 */
#include "audio/ACS_Classes.h"
#include "audio/ACS_Converters.h"
#include "platform/MessageQueue.h"
#include "tests/audio/PipelineFixtures.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

namespace {

using testsupport::TBytesInput;

// Each byte is its index modulo 256, so a lost or shifted block shows up as a wrong value.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    return bytes;
}

// Collects what it pulls, in 4096-byte steps.
class TCollectingOutput : public TACSOutput {
public:
    using TACSOutput::TACSOutput;

    // The worker fills this without a lock, so read it only after WaitRun.
    std::vector<uint8_t> Bytes;
    std::vector<int32_t> ProgressSeen;
    std::atomic<int> Finished{0};
    bool FailPrepare = false;

protected:
    // Protected, so a test can neither place the output on the stack nor delete it directly; its
    // owner frees it.
    ~TCollectingOutput() override = default;

    // The failure comes before BeginRead, so there is no open read for FinishOutput to close.
    // Clearing here makes Bytes hold the latest run only.
    void PrepareOutput() override {
        if (FailPrepare) {
            throw EACSException("prepare failed");
        }
        Bytes.clear();
        Input()->BeginRead();
    }
    // True asks for another step and false ends the run. When output is not possible the step
    // pulls nothing but keeps the run alive.
    bool OutputChunk(bool abort) override {
        if (!CanOutput()) {
            return true;
        }
        // Reported before the read, so the last step, which reads 0 bytes, still reports the
        // position after all data. That is how the final progress value gets to 100.
        ReportProgress();
        if (abort) {
            return false;
        }
        uint8_t block[4096];
        const int32_t count = Input()->ReadData(block);
        Bytes.insert(Bytes.end(), block, block + count);
        return count > 0;
    }
    void FinishOutput() override {
        ++Finished;
        Input()->EndRead();
    }
};

// There is no time limit: an output that never becomes idle hangs the test here.
void WaitIdle(const TACSOutput& output) {
    while (output.Status() != TOutputStatus::Idle) {
        platform::ProcessMessages();
    }
}

struct TPipeline {
    TPipeline(int32_t total)
        : Owner(MakeComponent<TComponent>()),
          Input(new TBytesInput(Owner.get(), Pattern(static_cast<size_t>(total)))),
          Output(new TCollectingOutput(Owner.get())), Watch(*Output), Done(Watch.Done),
          Errors(Watch.Errors) {
        Output->SetInput(Input);
        Output->OnProgress = [this](TComponent*) {
            Output->ProgressSeen.push_back(Output->Progress());
        };
    }
    // The end handlers run after the output has become idle: wait for them too.
    void WaitRun(int runs) {
        WaitIdle(*Output);
        // Ended adds up over the life of the pipeline, so a test passes the total number of runs
        // so far, not 1 each time.
        while (Watch.Ended < runs) {
            platform::ProcessMessages();
        }
    }
    // Members are built in this order, and it matters: Input and Output need Owner, Watch needs
    // Output, and Done and Errors refer into Watch. The two raw pointers belong to Owner.
    TOwned<TComponent> Owner;
    TBytesInput* Input;
    TCollectingOutput* Output;
    testsupport::TRunWatch Watch;
    std::atomic<int>& Done;
    std::vector<std::string>& Errors;
};

TEST(ACSOutputTest, RunsToTheEndOfTheInputAndCanRunAgain) {
    TPipeline pipe(10000);
    EXPECT_EQ(pipe.Output->Status(), TOutputStatus::Idle);
    for (int run = 1; run <= 2; ++run) {
        pipe.Output->Run();
        pipe.WaitRun(run);
        ASSERT_EQ(pipe.Output->Bytes.size(), 10000u);
        // 9999 modulo 256 is 15, the last byte of the pattern.
        EXPECT_EQ(pipe.Output->Bytes[9999], static_cast<uint8_t>(9999));
        EXPECT_EQ(pipe.Done, run);
        EXPECT_EQ(pipe.Output->Finished, run);
        EXPECT_EQ(pipe.Input->Ended, run);
    }
    EXPECT_TRUE(pipe.Errors.empty());
    EXPECT_EQ(pipe.Output->ProgressSeen.back(), 100);
}

TEST(ACSOutputTest, RunRefusesWithoutInputAndWhileBusy) {
    // 16 MB taken in small pieces keeps the run busy while the calls below are refused.
    TPipeline pipe(1 << 24);
    pipe.Input->Chunk = 16;
    pipe.Output->SetInput(nullptr);
    try {
        pipe.Output->Run();
        // FAIL returns from the test, so it is reached only when Run did not throw.
        FAIL();
    } catch (const EACSException& e) {
        EXPECT_STREQ(e.what(), "Input is not assigned");
    }
    pipe.Output->SetInput(pipe.Input);
    pipe.Output->Run();
    try {
        pipe.Output->Run();
        FAIL();
    } catch (const EACSException& e) {
        EXPECT_STREQ(e.what(), "Component is buisy");
    }
    EXPECT_THROW(pipe.Output->SetInput(nullptr), EACSException);
    pipe.Output->Stop();
    pipe.WaitRun(1);
    // A stopped run also counts as done, not as an error.
    EXPECT_EQ(pipe.Done, 1);
}

TEST(ACSOutputTest, AnInputErrorInsideTheStepEndsTheRunThroughTheExceptionRoutine) {
    TPipeline pipe(100000);
    // 8192 is two full 4096-byte blocks: both are collected, and the read after them fails. The
    // run must still go through FinishOutput once, but must not report itself as done.
    pipe.Input->FailAfter = 8192;
    pipe.Output->Run();
    pipe.WaitRun(1);
    ASSERT_EQ(pipe.Errors.size(), 1u);
    EXPECT_EQ(pipe.Errors[0], "input failed");
    EXPECT_EQ(pipe.Done, 0);
    EXPECT_EQ(pipe.Output->Finished, 1);
    EXPECT_EQ(pipe.Output->Bytes.size(), 8192u);
}

TEST(ACSOutputTest, AFailedPrepareGoesToTheExceptionHandlerOnTheCallersThread) {
    TPipeline pipe(100);
    pipe.Output->FailPrepare = true;
    EXPECT_NO_THROW(pipe.Output->Run());
    // Checked without any waiting, because the handler has to have run before Run returns. Nothing
    // was begun, so FinishOutput must not be called.
    ASSERT_EQ(pipe.Errors.size(), 1u);
    EXPECT_EQ(pipe.Errors[0], "prepare failed");
    EXPECT_EQ(pipe.Output->Status(), TOutputStatus::Idle);
    EXPECT_EQ(pipe.Output->Finished, 0);
}

TEST(ACSOutputTest, ProgressFollowsTheInputsSize) {
    TPipeline pipe(1000);
    EXPECT_EQ(pipe.Output->Progress(), 0);
    pipe.Input->UnknownSize = true;
    pipe.Output->Run();
    pipe.WaitRun(1);
    // -1 stands for a size that is not known, while 0 is the answer without an input.
    EXPECT_EQ(pipe.Output->Progress(), -1);
    pipe.Output->SetInput(nullptr);
    EXPECT_EQ(pipe.Output->Progress(), 0);
}

TEST(ACSOutputTest, AnOutputForgetsADestroyedInput) {
    TPipeline pipe(100);
    pipe.Input->Free();
    EXPECT_EQ(pipe.Output->Input(), nullptr);
    EXPECT_THROW(pipe.Output->Run(), EACSException);
}

TEST(ACSOutputTest, DestroyingABusyOutputStopsItsWorker) {
    auto owner = MakeComponent<TComponent>();
    auto* input = new TBytesInput(owner.get(), Pattern(1 << 24));
    input->Chunk = 16;
    auto* output = new TCollectingOutput(owner.get());
    output->SetInput(input);
    output->Run();
    // Waits for the first bytes to be read, so that the owner is freed while the worker is really
    // running.
    while (input->Position() == 0) {
        platform::ProcessMessages();
    }
    owner.reset();
    SUCCEED();
}

// The chain's last stage is made after the output, so the owner frees it first: the worker
// must be stopped before any part of the chain goes.
TEST(ACSOutputTest, FreeingTheOwnerOfARunningChainStopsTheWorkerFirst) {
    // The wait grows by 1000 bytes per attempt, from none at all to 19000, so the owner is freed
    // at different moments, including right after the start.
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto owner = MakeComponent<TComponent>();
        auto* input = new TBytesInput(owner.get(), Pattern(1 << 24));
        input->Chunk = 16;
        auto* output = new TCollectingOutput(owner.get());
        auto* stage = new TSampleConverter(owner.get());
        stage->SetInput(input);
        output->SetInput(stage);
        output->Run();
        while (input->Position() < 1000 * attempt) {
            platform::ProcessMessages();
        }
        owner.reset();
    }
    SUCCEED();
}

TEST(ACSOutputTest, AnOutputThatNeverSuspendsStillWaitsForItsNextRun) {
    TPipeline pipe(5000);
    pipe.Output->SetSuspendWhenIdle(false);
    for (int run = 1; run <= 3; ++run) {
        pipe.Output->Run();
        pipe.WaitRun(run);
    }
    EXPECT_EQ(pipe.Done, 3);
    EXPECT_EQ(pipe.Output->Bytes.size(), 5000u);
}

// A run started as soon as the output is idle, while the last run's end handler still runs on
// the worker, counts as work of its own: the last run's end does not let the virtual clock move
// under the new one.
TEST(ACSOutputTest, ARunStartedDuringTheLastRunsEndHandlerCountsAsWork) {
    TPipeline pipe(5000);
    std::atomic<int> ends{0};
    std::atomic<bool> secondRun{false};
    std::atomic<bool> inSecondRun{false};
    std::atomic<bool> checked{false};
    pipe.Output->OnDone = [&](TComponent*) {
        // Holds the worker in the first run's end handler until the second run has been requested.
        // Later calls pass straight through.
        if (ends == 0) {
            while (!secondRun) {
                std::this_thread::yield();
            }
        }
        ++ends;
    };
    pipe.Output->OnProgress = [&](TComponent*) {
        // Stops the second run at its first progress report after the first end handler has
        // finished. The exchange lets only one call wait.
        if (secondRun && ends == 1 && !inSecondRun.exchange(true)) {
            while (!checked) {
                std::this_thread::yield();
            }
        }
    };
    pipe.Output->Run();
    // Only idleness can be awaited here: the end handler is still held, and is released only by
    // secondRun further down.
    WaitIdle(*pipe.Output);
    pipe.Output->Run();
    secondRun = true;
    while (!inSecondRun) {
        std::this_thread::yield();
    }
    // The first run's count is gone and the second run is held in its progress handler, so exactly
    // one worker must count as busy.
    EXPECT_EQ(platform::BusyWorkers(), 1);
    checked = true;
    // The second run's count ends just after its end handler.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline makes a count that never drops fail the checks below instead of hanging the
    // test.
    while ((ends < 2 || platform::BusyWorkers() != 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(platform::BusyWorkers(), 0);
}

} // namespace
