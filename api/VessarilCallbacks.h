#pragma once

#include "shared/Mutex.h"

#include <vessaril/vessaril_server.h>

#include <cstdint>
#include <list>
#include <map>
#include <vector>

/// Carries results from the worker to the host's callback objects, on the thread that pumps.
/// Every operation may be called from any thread and from inside a callback.
class CVessarilCallbackManager
{
public:
    struct WaitingCallBack_t
    {
        void* data;
        std::int32_t id;
    };

    /// Frees the data of callbacks that are still waiting, undelivered.
    ~CVessarilCallbackManager();

    /// A null object is ignored.
    void RegisterCallback(CVessarilCallbackBase* callback, std::int32_t id);
    /// Removes one registration, the earliest.
    void UnregisterCallback(CVessarilCallbackBase* callback, std::int32_t id);

    /// Takes ownership of `data`, which must come from the single-object `operator new`.
    void AddWaitingCallback(std::int32_t id, void* data);

    /// Delivers what is waiting now, in the order queued. Each entry goes to the objects of its
    /// identifier in the order of their registration, also to those that a Run registers meanwhile.
    void RunCallbacks();

private:
    using CallbackList = std::vector<CVessarilCallbackBase*>;

    CVessarilCallbackBase* FindNextReceiver(std::int32_t id, CallbackList served);

    /// Guards both fields. Never held while the host's code runs.
    CMutex mutex;
    std::map<std::int32_t, CallbackList> callbacks;
    /// Linked, so that it is whole at every moment: at process exit on Windows, and in a forked
    /// child, the destructor finds it as a worker left it that was ended without warning.
    std::list<WaitingCallBack_t> waitingCallbacks;
};

/// Defined with the other global objects, in load order.
extern CVessarilCallbackManager g_CallbackManager;
