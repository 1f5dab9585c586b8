#include "shared/Thread.h"

#include "shared/Owner.h"

namespace
{

constexpr std::chrono::milliseconds GATE_POLL_INTERVAL{100};

thread_local const CThread* g_pCurrentThread = nullptr;

} // namespace

CThread::CThread(bool start) : startWanted(start)
{
    thread = platform::SpawnThread(&CThread::StartThread, this, &threadId);
}

CThread::~CThread()
{
    // Also when `running` is clear already: the thread may not have noticed yet.
    StopAndWait();
    if (thread != nullptr)
        platform::CloseThread(thread);
}

std::uint32_t CThread::StartThread(void* object)
{
    auto* self = static_cast<CThread*>(object);
    if (self == nullptr)
        return 0;

    g_pCurrentThread = self;
    self->WaitAtGate();
    if (self->running)
        self->Run();
    self->running = false;
    if (self->autoDelete && !self->destroying)
        DeleteOwned("CThread::StartThread", self);
    g_pCurrentThread = nullptr;
    return 0;
}

const CThread* CThread::GetCurrent()
{
    return g_pCurrentThread;
}

void CThread::StopAndWait()
{
    const bool onOwnThread = GetCurrent() == this;
    // Set before the thread is let go. ~CThread would be too late: a derived destructor waits here
    // first.
    if (!onOwnThread)
        destroying = true;
    running = false;
    started = true;
    if (thread != nullptr && !onOwnThread)
        platform::WaitForThread(thread);
}

void CThread::FinishConstruction()
{
    if (startWanted)
        started = true;
}

void CThread::WaitAtGate() const
{
    while (running && !started)
        platform::SleepFor(GATE_POLL_INTERVAL);
}
