#pragma once

#include <chrono>
#include <cstdint>

namespace platform
{

struct Thread_t;
using ThreadEntry = std::uint32_t (*)(void* argument);

/// Starts a thread that takes none of the host's signals. Null when the system refuses.
/// May be called while the library is being loaded.
Thread_t* SpawnThread(ThreadEntry entry, void* argument, std::uint32_t* threadId);

/// When this returns, the thread runs no more of this library's code, so the library may be
/// unmapped. A thread that has not reached its entry yet may never do so. May be called repeatedly,
/// and while the library is being unloaded, but not by the thread itself.
void WaitForThread(Thread_t* thread);

/// Gives up the handle: after WaitForThread, or on the thread itself.
void CloseThread(Thread_t* thread);

void SleepFor(std::chrono::milliseconds duration);

} // namespace platform
