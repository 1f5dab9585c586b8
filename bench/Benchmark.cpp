// What the library costs a host: the built library, loaded at run time, against the stand-in
// daemon.

#include "tests/support/Helpers.h"
#include "tools/StandInDaemon.h"

#include <benchmark/benchmark.h>
#include <vessaril/vessaril_server.h>

#include <iostream>
#include <set>

#include <dlfcn.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

static thread_local std::size_t g_MallocCalls = 0;

// Every tracked allocation ends here.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" void* __libc_malloc(std::size_t size);
extern "C" [[gnu::visibility("default")]] void* malloc(std::size_t size) noexcept
{
    ++g_MallocCalls;
    return __libc_malloc(size);
}

namespace
{

#define FIND(library, function) reinterpret_cast<decltype(&(function))>(dlsym(library, #function))

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double HeapBytes()
{
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<double>(heap.uordblks + heap.hblkhd);
}

std::set<std::filesystem::path> Threads()
{
    return {std::filesystem::directory_iterator("/proc/self/task"), {}};
}

/// A daemon, and a freshly loaded library that has authenticated with it.
class CConnectedHost final : CVessarilCallbackBase
{
public:
    CConnectedHost()
    {
        WriteWhole("Vessaril.conf", daemon.GetAddress());
        WriteWhole("server.vessarilcertificate", standin::MakeCertificate("name", "secret"));
        FIND(library, VessarilAPI_RegisterCallback)(this, CALLBACK_SERVER_AUTHENTICATION);

        const auto start = Clock::now();
        FIND(library, VessarilAPI_Init)(".");
        server->AuthenticateServer();
        PumpUntil([this] { return answered; });
        secondsToAuthenticate = SecondsSince(start);
    }

    ~CConnectedHost()
    {
        FIND(library, VessarilAPI_Shutdown)();
        pump();
        dlclose(library);
    }

    void Run(void*) override { answered = true; }

    template <typename Condition>
    void PumpUntil(Condition condition)
    {
        if (!WaitUntil([&] { return pump(), condition(); }))
            throw std::runtime_error("the library and the daemon did not get there");
    }

    void PumpUntilLogged(const std::string& entry, int times = 1)
    {
        PumpUntil([&] { return CountContaining(daemon.GetRecord().log, entry) == times; });
        daemon.ClearRecord();
    }

    /// The processor time of the host's thread and the worker.
    double BusySeconds() const
    {
        double nanoseconds = std::stod(ReadWhole("/proc/thread-self/schedstat"));
        for (const auto& thread : Threads())
            nanoseconds +=
                threadsBefore.contains(thread) ? 0 : std::stod(ReadWhole(thread / "schedstat"));
        return nanoseconds / 1e9;
    }

    CScratchDirectory scratch;
    standin::CStandInDaemon daemon{KEY_PATH, "name", "secret"};
    const std::set<std::filesystem::path> threadsBefore = Threads();
    void* const library = dlopen(LIBRARY_PATH, RTLD_NOW);
    void (*const pump)() = FIND(library, VessarilAPI_RunCallbacks);
    IVessarilServer* const server = static_cast<IVessarilServer*>(
        FIND(library, CreateInterface)(VESSARIL_SERVER_INTERFACE, nullptr));
    bool answered = false;
    double secondsToAuthenticate = 0;
};

void IdlePump(benchmark::State& state)
{
    const CConnectedHost host;
    std::size_t allocations = 0;
    for ([[maybe_unused]] auto _ : state)
    {
        const std::size_t before = g_MallocCalls;
        host.pump();
        allocations += g_MallocCalls - before;
    }
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(IdlePump);

void YardstickPoll(benchmark::State& state)
{
    int ends[2];
    if (pipe(ends) != 0)
        throw std::runtime_error("no pipe");
    pollfd request{ends[0], POLLIN, 0};
    for ([[maybe_unused]] auto _ : state)
        poll(&request, 1, 0);
    close(ends[0]);
    close(ends[1]);
}
BENCHMARK(YardstickPoll);

void PumpThatSendsOneReport(benchmark::State& state)
{
    const CConnectedHost host;
    double worst = 0;
    for ([[maybe_unused]] auto _ : state)
    {
        host.server->OnUserDisconnected("somebody");
        const auto start = Clock::now();
        host.pump();
        worst = std::max(worst, SecondsSince(start));
    }
    state.counters["worst_ms"] = worst * 1000;
}
BENCHMARK(PumpThatSendsOneReport)->Iterations(100)->Unit(benchmark::kMillisecond);

void InitToCallback(benchmark::State& state)
{
    double worst = 0;
    for ([[maybe_unused]] auto _ : state)
    {
        const double seconds = CConnectedHost().secondsToAuthenticate;
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
    }
    state.counters["worst_ms"] = worst * 1000;
}
BENCHMARK(InitToCallback)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void TrackedNewAndDelete(benchmark::State& state)
{
    const auto work = reinterpret_cast<void (*)()>(
        dlsym(dlopen(TRACKED_ALLOCATION_PATH, RTLD_NOW), "NewAndDelete64Bytes"));
    for ([[maybe_unused]] auto _ : state)
        work();
}
BENCHMARK(TrackedNewAndDelete);

void YardstickMallocAndFree(benchmark::State& state)
{
    for ([[maybe_unused]] auto _ : state)
    {
        void* volatile block = __libc_malloc(64);
        std::free(block);
    }
}
BENCHMARK(YardstickMallocAndFree);

/// Until the daemon has them all. The argument is the length of a name.
void TenThousandReports(benchmark::State& state)
{
    constexpr int REPORTS = 10'000;
    CConnectedHost host;
    const double heapBefore = HeapBytes();
    for ([[maybe_unused]] auto _ : state)
    {
        for (int i = 0; i < REPORTS; ++i)
        {
            std::string name = std::to_string(i);
            name.resize(static_cast<std::size_t>(state.range(0)), 'x');
            host.server->OnUserConnected(name.c_str());
        }
        state.counters["bytes_per_report"] = (HeapBytes() - heapBefore) / REPORTS;
        host.PumpUntilLogged("join", REPORTS);
    }
}
BENCHMARK(TenThousandReports)->Arg(12)->Arg(32)->Iterations(1)->Unit(benchmark::kMillisecond);

/// Pumped a hundred times a second.
void IdleConnection(benchmark::State& state)
{
    const CConnectedHost host;
    const double busyBefore = host.BusySeconds();
    const auto start = Clock::now();
    for ([[maybe_unused]] auto _ : state)
    {
        host.pump();
        std::this_thread::sleep_for(10ms);
    }
    state.counters["percent_of_core"] =
        100 * (host.BusySeconds() - busyBefore) / SecondsSince(start);
}
BENCHMARK(IdleConnection)->Iterations(500)->Unit(benchmark::kMillisecond);

/// Every tenth is a full one, after the daemon has forgotten the session.
void Reconnections(benchmark::State& state)
{
    constexpr int WARM_UP = 100;
    CConnectedHost host;
    int count = 0;
    const auto reconnect = [&] {
        const bool full = ++count % 10 == 0;
        host.answered = !full;
        if (full)
            host.daemon.Restart();
        host.daemon.CloseConnections();
        host.server->OnUserDisconnected("somebody");
        host.PumpUntilLogged("leave");
        host.PumpUntil([&] { return host.answered; });
    };

    while (count < WARM_UP)
        reconnect();
    const double heapBefore = HeapBytes();
    for ([[maybe_unused]] auto _ : state)
        reconnect();
    state.counters["heap_growth_bytes"] = HeapBytes() - heapBefore;
}
BENCHMARK(Reconnections)->Iterations(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The library's progress lines are part of its cost, but would bury the results.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 1;
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_None);
    reporter.SetOutputStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
