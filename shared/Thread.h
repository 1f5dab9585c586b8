#pragma once

#include "platform/Thread.h"

#include <atomic>
#include <cstdint>

/// The base of an object that owns one worker thread for its whole life. The thread is made with
/// the object and waits at a gate. The most-derived class calls FinishConstruction as the last step
/// of its constructor and StopAndWait as the first step of its destructor, so that Run only ever
/// sees a whole object.
class CThread
{
public:
    /// With `start` false the gate stays shut and Run is never called.
    explicit CThread(bool start);
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    /// The thread's body. It returns soon after IsRunning turns false.
    virtual void Run() = 0;

    /// The thread's entry. Always gives 0.
    static std::uint32_t StartThread(void* object);

    /// The object whose thread is calling, or null on a thread of the host.
    static const CThread* GetCurrent();

    /// False asks Run to end. True does not bring an ended thread back.
    void SetRunning(bool value) { running = value; }
    bool IsRunning() const { return running; }

    /// With true the thread deletes the object after Run. Such an object belongs to its thread once
    /// the gate is open or SetRunning has ended it: nobody else may then delete it or wait for it.
    /// Until then its owner may delete it.
    void SetAutoDelete(bool value) { autoDelete = value; }

    /// Asks Run to end and waits until the thread has left StartThread. On that thread it only
    /// asks.
    void StopAndWait();

protected:
    void FinishConstruction();

private:
    void WaitAtGate() const;

    platform::Thread_t* thread = nullptr;
    std::uint32_t threadId = 0;
    std::atomic<bool> running = true;
    std::atomic<bool> started = false;
    std::atomic<bool> autoDelete = false;
    std::atomic<bool> destroying = false;
    const bool startWanted;
};
