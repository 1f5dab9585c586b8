#pragma once

#include "shared/Event.h"
#include "shared/Mutex.h"
#include "shared/Singleton.h"

#include <vector>

class IEventListener
{
public:
    virtual void StartListening() { listening = true; }
    virtual void StopListening() { listening = false; }
    virtual bool IsListening() const { return listening; }
    /// Neither keeps nor deletes the event. Nobody reads the result.
    virtual bool OnEvent(IEvent* event) = 0;

protected:
    ~IEventListener() = default;

private:
    bool listening = false;
};

/// Carries events from any thread to listeners on the thread that dispatches.
class IEventManager : public CSingleton<IEventManager>
{
public:
    IEventManager() : CSingleton(this) {}

    virtual bool Initialize() = 0;
    /// Deletes the queued events undelivered and forgets the listeners. The manager stays usable.
    virtual void Shutdown() = 0;

    /// A listener added twice hears everything twice. A null one is refused.
    virtual bool AddListener(IEventListener* listener) = 0;
    /// Removes one registration, the earliest.
    virtual void RemoveListener(IEventListener* listener) = 0;

    virtual int GetEventCount() = 0;
    /// Delivers and deletes what is queued: highest priority first, then in posting order. Changes
    /// made meanwhile count from the next call on.
    virtual bool DispatchEvents() = 0;
    /// Takes ownership. A null event is ignored.
    virtual void PostEvent(IEvent* event, int priority) = 0;

    /// Events still queued stay allocated, and show in the leak report.
    virtual ~IEventManager() = default;
};

class CEventManager : public IEventManager
{
public:
    bool Initialize() override;
    void Shutdown() override;
    bool AddListener(IEventListener* listener) override;
    void RemoveListener(IEventListener* listener) override;
    int GetEventCount() override;
    bool DispatchEvents() override;
    void PostEvent(IEvent* event, int priority) override;

private:
    /// Guards both lists. Never held while a listener runs or an event is deleted.
    CMutex mutex;
    std::vector<IEvent*> events;
    std::vector<IEventListener*> listeners;
};
