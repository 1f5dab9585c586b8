// The promises that the Linux platform layer makes to the host's process.

#include "platform/Console.h"
#include "platform/Diagnostics.h"
#include "platform/Lock.h"
#include "platform/Network.h"
#include "platform/Thread.h"
#include "tests/support/Helpers.h"

#include <gtest/gtest.h>

#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{

bool IsAsleep(pid_t thread)
{
    return Contains(ReadWhole("/proc/self/task/" + std::to_string(thread) + "/stat"), ") S ");
}

TEST(PosixLock, WaitersAreServedInArrivalOrderEvenWhenTheOwnerComesStraightBack)
{
    platform::CStaticLock lock;
    std::string order;
    const auto takeTurn = [&](char name) {
        const std::lock_guard guard(lock);
        order += name;
    };

    lock.lock();
    {
        std::vector<std::jthread> waiters;
        for (const char name : {'a', 'b', 'c'})
        {
            std::atomic<pid_t> id = 0;
            waiters.emplace_back([&, name] {
                id = gettid();
                takeTurn(name);
            });
            EXPECT_TRUE(WaitUntil([&] { return id != 0 && IsAsleep(id); }));
        }
        lock.unlock();
        takeTurn('!');
    }
    EXPECT_EQ(order, "abc!");
}

TEST(PosixThread, TakesNoneOfTheHostsSignalsAndLeavesTheCallersMaskAlone)
{
    const auto readMask = [](void* mask) -> std::uint32_t {
        pthread_sigmask(SIG_SETMASK, nullptr, static_cast<sigset_t*>(mask));
        return 0;
    };
    sigset_t workerMask;
    sigset_t ownMask;
    std::uint32_t id = 0;
    platform::Thread_t* thread = platform::SpawnThread(readMask, &workerMask, &id);
    platform::WaitForThread(thread);
    platform::CloseThread(thread);
    readMask(&ownMask);

    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGRTMIN})
    {
        EXPECT_TRUE(sigismember(&workerMask, signal)) << signal;
        EXPECT_FALSE(sigismember(&ownMask, signal)) << signal;
    }
}

TEST(PosixDiagnostics, WithoutADebuggerOnlyBoxesShowAndNothingStops)
{
    testing::internal::CaptureStderr();
    platform::BreakIfDebugged();
    platform::WriteDebuggerOutput("unseen");
    platform::ShowErrorBox("Error !", "first");
    EXPECT_EQ(platform::ShowAssertionBox("Assert Error !", "second"),
              platform::AssertionAnswer::Abort);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error !\nfirst\nAssert Error !\nsecond\n");
}

void WriteToVanishedReaders()
{
    signal(SIGPIPE, SIG_DFL);
    int ends[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    platform::PrintLine("nobody reads this");
    const std::uint8_t byte[1] = {};
    _exit(platform::Send(ends[1], byte) ? 1 : 0);
}

TEST(PosixConsole, NeitherOutputNorASocketRaisesSigpipe)
{
    EXPECT_EXIT(WriteToVanishedReaders(), testing::ExitedWithCode(0), "");
}

TEST(PosixNetwork, SocketsAreNotInherited)
{
    const platform::Socket socket = platform::OpenTcpSocket();
    EXPECT_EQ(fcntl(static_cast<int>(socket), F_GETFD), FD_CLOEXEC);
    platform::CloseSocket(socket);
}

TEST(PosixNetwork, WaitingWorksOnAHighDescriptorAndUnderSignals)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    int ends[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    const int high = fcntl(ends[0], F_DUPFD, 2000);
    ASSERT_GE(high, 2000);

    signal(SIGALRM, [](int) {});
    const itimerval everyMillisecond{{0, 1000}, {0, 1000}};
    const itimerval never{};
    setitimer(ITIMER_REAL, &everyMillisecond, nullptr);
    EXPECT_EQ(platform::WaitReadable(high, 50ms), 0);
    setitimer(ITIMER_REAL, &never, nullptr);

    ASSERT_EQ(write(ends[1], "x", 1), 1);
    EXPECT_GT(platform::WaitReadable(high, PATIENCE), 0);
    for (const int descriptor : {ends[0], ends[1], high})
        close(descriptor);
}

} // namespace
