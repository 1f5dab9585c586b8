// The worker is made and stopped under the loader lock, which every thread needs once to begin and
// once more to end. So an unloading library can wait for neither, and yet the thread must not be in
// our code, or on its way there, when the library is unmapped.
//
// Therefore the start routine that Windows is given is its own ExitThread. Our code gets onto the
// thread from the thread-attach notification, which comes under the loader lock and only while the
// library is loaded. That queues the entry as an asynchronous procedure call, and a new thread runs
// those before its start routine. The entry's end is signalled by a further call of this kind,
// straight to SetEvent, when no frame of ours is left on the stack.

#include "platform/Thread.h"

#include "platform/Lock.h"
#include "platform/win32/System.h"

#include <memory>
#include <mutex>
#include <utility>

namespace platform
{

struct Thread_t
{
    ThreadEntry entry = nullptr;
    void* argument = nullptr;
    HANDLE handle = nullptr;
    DWORD id = 0;
    HANDLE leftEvent = nullptr;
    /// The thread's own handle of that event, since the entry may call CloseThread.
    HANDLE ownLeftEvent = nullptr;
    Thread_t* nextUnattached = nullptr;
};

namespace
{

constinit CStaticLock g_UnattachedLock;
/// The threads that were made and have not had their thread-attach notification yet.
constinit Thread_t* g_pUnattached = nullptr;

/// Takes a thread off that list. Whoever gets it decides whether its entry runs.
Thread_t* TakeUnattached(DWORD id)
{
    const std::lock_guard lock(g_UnattachedLock);
    for (Thread_t** link = &g_pUnattached; *link != nullptr; link = &(*link)->nextUnattached)
    {
        if ((*link)->id == id)
            return std::exchange(*link, (*link)->nextUnattached);
    }
    return nullptr;
}

/// For system functions that, like the wanted type, take one machine word and clean the stack.
template <typename Wanted, typename Result, typename Word>
Wanted SystemFunctionAs(Result(WINAPI* function)(Word))
{
    static_assert(sizeof(Word) == sizeof(void*));
    return reinterpret_cast<Wanted>(reinterpret_cast<void (*)()>(function));
}

void CALLBACK RunEntry(ULONG_PTR untypedThread)
{
    auto* thread = reinterpret_cast<Thread_t*>(untypedThread);
    const auto leftEvent =
        reinterpret_cast<ULONG_PTR>(std::exchange(thread->ownLeftEvent, nullptr));
    thread->entry(thread->argument);
    QueueUserAPC(SystemFunctionAs<PAPCFUNC>(SetEvent), GetCurrentThread(), leftEvent);
    QueueUserAPC(SystemFunctionAs<PAPCFUNC>(CloseHandle), GetCurrentThread(), leftEvent);
}

void NTAPI OnLoaderNotification(void*, DWORD reason, void*)
{
    if (reason != DLL_THREAD_ATTACH)
        return;
    Thread_t* thread = TakeUnattached(GetCurrentThreadId());
    if (thread == nullptr)
        return;
    if (QueueUserAPC(RunEntry, GetCurrentThread(), reinterpret_cast<ULONG_PTR>(thread)) == 0)
        SetEvent(thread->leftEvent);
}

// The linker gathers these sections into the module's list of loader callbacks.
[[gnu::used, gnu::section(".CRT$XLV")]] const PIMAGE_TLS_CALLBACK g_pLoaderCallback =
    OnLoaderNotification;

} // namespace

Thread_t* SpawnThread(ThreadEntry entry, void* argument, std::uint32_t* threadId)
{
    std::unique_ptr<Thread_t, decltype(&CloseThread)> thread(new Thread_t, CloseThread);
    thread->entry = entry;
    thread->argument = argument;
    thread->leftEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, thread->leftEvent, process, &thread->ownLeftEvent, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;

    // Held until the thread is on the list, so that its notification finds it there.
    const std::lock_guard lock(g_UnattachedLock);
    thread->handle = CreateThread(nullptr, 0, SystemFunctionAs<LPTHREAD_START_ROUTINE>(ExitThread),
                                  nullptr, 0, &thread->id);
    if (thread->handle == nullptr)
        return nullptr;
    thread->nextUnattached = std::exchange(g_pUnattached, thread.get());
    *threadId = thread->id;
    return thread.release();
}

void WaitForThread(Thread_t* thread)
{
    if (IsProcessExiting() || WaitForSingleObject(thread->leftEvent, 0) == WAIT_OBJECT_0)
        return;
    if (TakeUnattached(thread->id) != nullptr)
        SetEvent(thread->leftEvent);
    const HANDLE leftOrEnded[] = {thread->leftEvent, thread->handle};
    WaitForMultipleObjects(2, leftOrEnded, FALSE, INFINITE);
}

void CloseThread(Thread_t* thread)
{
    for (const HANDLE handle : {thread->handle, thread->leftEvent, thread->ownLeftEvent})
    {
        if (handle != nullptr)
            CloseHandle(handle);
    }
    delete thread;
}

void SleepFor(std::chrono::milliseconds duration)
{
    Sleep(static_cast<DWORD>(duration.count()));
}

} // namespace platform
