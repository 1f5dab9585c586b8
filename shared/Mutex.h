#pragma once

#include "platform/Lock.h"

/// A recursive mutex without a time-out that serves waiters in arrival order. Take it through
/// CMutexLock. docs/architecture.md gives the order in which the managers' mutexes may nest.
class CMutex
{
public:
    CMutex() : handle(platform::MakeMutex()) {}
    ~CMutex() { platform::CloseMutex(handle); }
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    void Lock() { platform::LockMutex(handle); }
    void Unlock() { platform::UnlockMutex(handle); }

private:
    platform::Mutex_t* handle;
};

class CMutexLock
{
public:
    explicit CMutexLock(CMutex* mutex) : mutex(mutex) { mutex->Lock(); }
    ~CMutexLock() { mutex->Unlock(); }
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

private:
    CMutex* mutex;
};
