#include "shared/EventManager.h"

#include "shared/Lists.h"
#include "shared/Owner.h"

#include <algorithm>

namespace
{

/// Events taken out of the queue, deleted in their order however the scope ends.
struct TakenEvents_t
{
    ~TakenEvents_t()
    {
        for (IEvent* event : events)
            DeleteOwned(owner, event);
    }

    Owner_t owner;
    std::vector<IEvent*> events = {};
};

} // namespace

bool CEventManager::Initialize()
{
    return true;
}

void CEventManager::Shutdown()
{
    TakenEvents_t taken{"CEventManager::Shutdown"};
    const CMutexLock lock(&mutex);
    taken.events.swap(events);
    listeners.clear();
}

bool CEventManager::AddListener(IEventListener* listener)
{
    if (listener == nullptr)
        return false;
    const CMutexLock lock(&mutex);
    listeners.push_back(listener);
    return true;
}

void CEventManager::RemoveListener(IEventListener* listener)
{
    const CMutexLock lock(&mutex);
    EraseFirst(listeners, listener);
}

int CEventManager::GetEventCount()
{
    const CMutexLock lock(&mutex);
    return static_cast<int>(events.size());
}

bool CEventManager::DispatchEvents()
{
    TakenEvents_t taken{"CEventManager::DispatchEvents"};
    std::vector<IEventListener*> audience;
    {
        const CMutexLock lock(&mutex);
        if (events.empty())
            return true;
        audience = listeners;
        taken.events.swap(events);
    }

    for (IEvent* event : taken.events)
    {
        for (IEventListener* listener : audience)
        {
            if (listener->IsListening())
                listener->OnEvent(event);
        }
    }
    return true;
}

void CEventManager::PostEvent(IEvent* event, int priority)
{
    if (event == nullptr)
        return;
    const CMutexLock lock(&mutex);
    event->SetPriority(priority);
    const auto goesBefore = [&](const IEvent* queued) { return queued->GetPriority() >= priority; };
    events.insert(std::partition_point(events.begin(), events.end(), goesBefore), event);
}
