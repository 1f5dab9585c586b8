#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOLEAN NTAPI RtlDllShutdownInProgress();

namespace platform
{

/// True once the process has begun to exit. Windows has then ended every other thread, wherever it
/// stood, and is telling the libraries one by one.
inline bool IsProcessExiting()
{
    return RtlDllShutdownInProgress() != FALSE;
}

} // namespace platform
