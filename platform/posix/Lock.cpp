#include "platform/Lock.h"

#include <climits>

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
namespace
{

// The lock is a ticket lock, because the system's own mutex is not fair.
constexpr int NEXT_TICKET = 0;
constexpr int NOW_SERVING = 1;

/// A forked child of the host runs our destructors when it exits. It has no worker, and would wait
/// for ever for a lock that the parent's worker held at the fork. So there the locks are off.
constinit bool g_bInForkedChild = false;
[[maybe_unused]] const int g_ForkHandler =
    pthread_atfork(nullptr, nullptr, [] { g_bInForkedChild = true; });

void Futex(std::uint32_t* word, int operation, std::uint32_t value)
{
    syscall(SYS_futex, word, operation, value, nullptr, nullptr, 0);
}

} // namespace

void CStaticLock::lock()
{
    if (g_bInForkedChild)
        return;
    const auto self = static_cast<std::uintptr_t>(pthread_self());
    if (owner.load(std::memory_order_relaxed) != self)
    {
        const std::uint32_t ticket = std::atomic_ref(words[NEXT_TICKET])++;
        const std::atomic_ref nowServing(words[NOW_SERVING]);
        for (std::uint32_t served = nowServing; served != ticket; served = nowServing)
            Futex(&words[NOW_SERVING], FUTEX_WAIT_PRIVATE, served);
        owner.store(self, std::memory_order_relaxed);
    }
    ++depth;
}

void CStaticLock::unlock()
{
    if (g_bInForkedChild || --depth > 0)
        return;
    owner.store(0, std::memory_order_relaxed);
    const std::uint32_t served = ++std::atomic_ref(words[NOW_SERVING]);
    if (served != std::atomic_ref(words[NEXT_TICKET]).load())
        Futex(&words[NOW_SERVING], FUTEX_WAKE_PRIVATE, INT_MAX);
}

struct Mutex_t
{
    CStaticLock ticketLock;
};

Mutex_t* MakeMutex()
{
    return new Mutex_t;
}

void CloseMutex(Mutex_t* mutex)
{
    delete mutex;
}

void LockMutex(Mutex_t* mutex)
{
    mutex->ticketLock.lock();
}

void UnlockMutex(Mutex_t* mutex)
{
    mutex->ticketLock.unlock();
}

} // namespace platform
