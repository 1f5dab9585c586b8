#pragma once

#include <atomic>
#include <cstdint>

namespace platform
{

/// A recursive mutex that serves its waiters in arrival order. The worker takes the connection's
/// mutex again the moment it drops it, and would otherwise starve the host's thread.
struct Mutex_t;

Mutex_t* MakeMutex();
void CloseMutex(Mutex_t* mutex);
void LockMutex(Mutex_t* mutex);
void UnlockMutex(Mutex_t* mutex);

/// A recursive lock that needs neither construction nor destruction, so that as a global it works
/// from before the library's first global object until after its last. Take it with
/// std::lock_guard. Uncontended, it makes no system call.
class CStaticLock
{
public:
    void lock();
    void unlock();

private:
    /// What these mean is up to the implementation; all zero is a free lock.
    alignas(8) std::uint32_t words[2] = {};
    std::atomic<std::uintptr_t> owner = 0;
    std::uint32_t depth = 0;
};

} // namespace platform
