#include "shared/Thread.h"

#include "shared/Mutex.h"
#include "shared/Owner.h"
#include "shared/Random.h"
#include "tests/support/UnitTest.h"

using namespace std::chrono_literals;

namespace
{

using Thread = CUnitTest;

struct Trace_t
{
    std::atomic<int> valueSeen = 0;
    std::atomic<bool> bodyEnded = false;
    std::atomic<bool> destroyedOnWorker = false;
    std::atomic<int> destructions = 0;
};

class CWorker : public CThread
{
public:
    CWorker(bool start, Trace_t& trace, std::chrono::milliseconds constructionTime = {})
        : CThread(start), trace(trace)
    {
        platform::SleepFor(constructionTime);
        value = 42;
        FinishConstruction();
    }

    ~CWorker() override
    {
        StopAndWait();
        trace.destroyedOnWorker = GetCurrent() == this;
        ++trace.destructions;
    }

    void Run() override
    {
        trace.valueSeen = value;
        while (IsRunning())
            platform::SleepFor(1ms);
        // A slow last pass, for a destructor that does not wait to overtake.
        platform::SleepFor(50ms);
        trace.bodyEnded = true;
    }

private:
    Trace_t& trace;
    int value = -1;
};

TEST_F(Thread, BodySeesOnlyAWholeObjectAndDestructionWaitsForIt)
{
    Trace_t trace;
    {
        CWorker worker(true, trace, 250ms);
        ASSERT_TRUE(WaitUntil([&] { return trace.valueSeen != 0; }));
        worker.SetRunning(false);
    }
    EXPECT_EQ(trace.valueSeen, 42);
    EXPECT_TRUE(trace.bodyEnded);
    EXPECT_FALSE(trace.destroyedOnWorker);
}

TEST_F(Thread, BodyNeverRunsBehindAShutGate)
{
    Trace_t trace;
    CWorker worker(false, trace);
    // A later and slower worker's start shows that there was time to pass an open gate.
    Trace_t laterTrace;
    const CWorker later(true, laterTrace, 250ms);
    ASSERT_TRUE(WaitUntil([&] { return laterTrace.valueSeen != 0; }));
    worker.StopAndWait();
    EXPECT_EQ(trace.valueSeen, 0);
    EXPECT_EQ(CThread::StartThread(nullptr), 0U);
}

TEST_F(Thread, AutoDeleteDestroysTheObjectOnItsOwnThread)
{
    Trace_t trace;
    auto* worker = NewOwned<CWorker>("AutoDeleteTest", true, trace);
    worker->SetAutoDelete(true);
    worker->SetRunning(false);
    ASSERT_TRUE(WaitUntil([] { return CountLiveBlocks("AutoDeleteTest") == 0; }));
    EXPECT_TRUE(trace.destroyedOnWorker);
}

TEST_F(Thread, AnAutoDeleteObjectBehindAShutGateIsDestroyedOnceByItsOwner)
{
    Trace_t trace;
    // Slow to build, so that its thread is at the gate by now.
    auto worker = std::make_unique<CWorker>(false, trace, 250ms);
    worker->SetAutoDelete(true);
    worker.reset();
    EXPECT_EQ(trace.destructions, 1);
}

TEST_F(Thread, MutexIsRecursiveAndExcludesUntilTheOutermostLockEnds)
{
    constexpr int ROUNDS = 500;
    CMutex mutex;
    int counter = 0;
    const auto count = [&] {
        for (int i = 0; i < ROUNDS; ++i)
        {
            const CMutexLock outer(&mutex);
            const int seen = counter;
            {
                const CMutexLock inner(&mutex);
            }
            std::this_thread::yield();
            counter = seen + 1;
        }
    };
    {
        const std::jthread first(count);
        const std::jthread second(count);
        count();
    }
    EXPECT_EQ(counter, 3 * ROUNDS);
}

TEST_F(Thread, EachThreadHasItsOwnRandomGeneratorApartFromTheHosts)
{
    const auto drawSome = [] {
        std::vector<std::uint32_t> numbers(1000);
        std::generate(numbers.begin(), numbers.end(), DrawRandom);
        return numbers;
    };
    std::srand(1);
    const int hostsFirst = std::rand();
    std::srand(1);

    SeedRandom(9);
    const auto undisturbed = drawSome();
    SeedRandom(9);
    std::jthread([&] { EXPECT_NE(drawSome(), undisturbed); }).join();
    EXPECT_EQ(drawSome(), undisturbed);

    const std::uint32_t largest = *std::max_element(undisturbed.begin(), undisturbed.end());
    EXPECT_GT(largest, 32000U);
    EXPECT_LE(largest, 32767U);
    EXPECT_EQ(std::rand(), hostsFirst);
}

} // namespace
