#include "platform/Lock.h"

#include "platform/win32/System.h"

namespace platform
{

void CStaticLock::lock()
{
    static_assert(sizeof(SRWLOCK) <= sizeof words);
    auto* slimLock = reinterpret_cast<SRWLOCK*>(words);
    const std::uintptr_t self = GetCurrentThreadId();
    if (owner.load(std::memory_order_relaxed) != self)
    {
        // At process exit we are the last thread, and whoever holds the lock will never drop it.
        if (IsProcessExiting())
            InitializeSRWLock(slimLock);
        AcquireSRWLockExclusive(slimLock);
        owner.store(self, std::memory_order_relaxed);
        depth = 0;
    }
    ++depth;
}

void CStaticLock::unlock()
{
    if (--depth > 0)
        return;
    owner.store(0, std::memory_order_relaxed);
    ReleaseSRWLockExclusive(reinterpret_cast<SRWLOCK*>(words));
}

Mutex_t* MakeMutex()
{
    return static_cast<Mutex_t*>(CreateMutexA(nullptr, FALSE, nullptr));
}

void CloseMutex(Mutex_t* mutex)
{
    CloseHandle(mutex);
}

// A mutex whose owner was ended at process exit is granted as abandoned, which serves as well.
void LockMutex(Mutex_t* mutex)
{
    WaitForSingleObject(mutex, INFINITE);
}

void UnlockMutex(Mutex_t* mutex)
{
    ReleaseMutex(mutex);
}

} // namespace platform
