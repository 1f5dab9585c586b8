#pragma once

#include <atomic>
#include <new>

/// Set just before the global objects are destroyed.
inline std::atomic<bool> g_bUnloading = false;

/// Runs the work behind a call from the host, or gives false in the two cases where that would
/// bring the host down: when memory runs out, and when the call comes from one of the host's own
/// exit handlers after the library's objects are gone.
template <typename Work>
auto ServeHost(Work work) -> decltype(work())
{
    try
    {
        if (!g_bUnloading)
            return work();
    }
    catch (const std::bad_alloc&)
    {
        // The tracker has logged the shortage.
    }
    return decltype(work())();
}
