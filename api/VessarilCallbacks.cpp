#include "api/VessarilCallbacks.h"

#include "shared/Lists.h"
#include "shared/Owner.h"

#include <utility>

namespace
{

void FreeData(const Owner_t& owner, CVessarilCallbackManager::WaitingCallBack_t& entry)
{
    if (entry.data == nullptr)
        return;
    owner.Announce();
    ::operator delete(std::exchange(entry.data, nullptr));
}

} // namespace

CVessarilCallbackManager::~CVessarilCallbackManager()
{
    for (WaitingCallBack_t& entry : waitingCallbacks)
        FreeData("CVessarilCallbackManager::~CVessarilCallbackManager", entry);
}

void CVessarilCallbackManager::RegisterCallback(CVessarilCallbackBase* callback, std::int32_t id)
{
    const CMutexLock lock(&mutex);
    if (callback != nullptr)
        callbacks[id].push_back(callback);
}

void CVessarilCallbackManager::UnregisterCallback(CVessarilCallbackBase* callback, std::int32_t id)
{
    const CMutexLock lock(&mutex);
    if (const auto list = callbacks.find(id); list != callbacks.end())
        EraseFirst(list->second, callback);
}

void CVessarilCallbackManager::AddWaitingCallback(std::int32_t id, void* data)
{
    const CMutexLock lock(&mutex);
    waitingCallbacks.push_back({data, id});
}

void CVessarilCallbackManager::RunCallbacks()
{
    std::list<WaitingCallBack_t> taken;
    {
        const CMutexLock lock(&mutex);
        taken.swap(waitingCallbacks);
    }

    for (WaitingCallBack_t& entry : taken)
    {
        CallbackList served;
        while (CVessarilCallbackBase* receiver = FindNextReceiver(entry.id, served))
        {
            served.push_back(receiver);
            receiver->Run(entry.data);
        }
        FreeData("CVessarilCallbackManager::RunCallbacks", entry);
    }
}

// The first registration that no call so far accounts for. A position in the list would not do: a
// Run may shift the list by unregistering, and one that also registers itself again would then be
// called without end.
CVessarilCallbackBase* CVessarilCallbackManager::FindNextReceiver(std::int32_t id,
                                                                  CallbackList served)
{
    const CMutexLock lock(&mutex);
    const auto list = callbacks.find(id);
    if (list == callbacks.end())
        return nullptr;
    for (CVessarilCallbackBase* callback : list->second)
    {
        if (!EraseFirst(served, callback))
            return callback;
    }
    return nullptr;
}
