#include "platform/Thread.h"

#include <memory>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace platform
{

struct Thread_t
{
    ThreadEntry entry = nullptr;
    void* argument = nullptr;
    pthread_t handle = {};
    pid_t process = getpid();
    bool joined = false;
};

namespace
{

void* RunEntry(void* untypedThread)
{
    const auto* thread = static_cast<const Thread_t*>(untypedThread);
    thread->entry(thread->argument);
    return nullptr;
}

/// Everything but the signals that a thread's own instructions raise, which the host's crash
/// handler or debugger has to see.
sigset_t HostSignals()
{
    sigset_t signals;
    sigfillset(&signals);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP})
        sigdelset(&signals, fault);
    return signals;
}

/// A forked child of the host runs our destructors when it exits, but has none of our threads.
bool IsJoinable(const Thread_t& thread)
{
    return !thread.joined && thread.process == getpid();
}

} // namespace

Thread_t* SpawnThread(ThreadEntry entry, void* argument, std::uint32_t* threadId)
{
    auto thread = std::make_unique<Thread_t>();
    thread->entry = entry;
    thread->argument = argument;

    // The new thread inherits the mask, so there is no moment at which it could take a signal.
    const sigset_t blocked = HostSignals();
    sigset_t callerMask;
    pthread_sigmask(SIG_SETMASK, &blocked, &callerMask);
    const int error = pthread_create(&thread->handle, nullptr, RunEntry, thread.get());
    pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
    if (error != 0)
        return nullptr;

    *threadId = static_cast<std::uint32_t>(thread->handle);
    return thread.release();
}

void WaitForThread(Thread_t* thread)
{
    if (IsJoinable(*thread))
        pthread_join(thread->handle, nullptr);
    thread->joined = true;
}

void CloseThread(Thread_t* thread)
{
    if (IsJoinable(*thread))
        pthread_detach(thread->handle);
    delete thread;
}

void SleepFor(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

} // namespace platform
