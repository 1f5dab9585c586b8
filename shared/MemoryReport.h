// The memory tracker's two files, both in the current directory and both with CR LF line ends:
// "memory.log" for its complaints and "memleaks.log" for what is still allocated at unload.
//
// Nothing here uses `new`. The functions need g_TrackerLock, and a text that one of them returns is
// valid until its next call.

#pragma once

#include "shared/MemoryTracker.h"

#include <cstdio>

/// Appends one line to "memory.log" and closes the file again, so that it survives a crash.
[[gnu::format(printf, 1, 2)]] void MemoryLog(const char* format, ...);
void LogAllocationRecord(const AllocationRecord* record, const char* prefix);

// The lines of g_bLogEachCall.
void LogAllocationRequest(std::uint32_t serialNumber, const char* owner, AllocationKind kind,
                          std::size_t size);
void LogAllocationDone(const void* userAddress, std::size_t bucket);
void LogReleaseRequest(const char* owner, AllocationKind kind, const void* userAddress);

/// Rewrites "memleaks.log". When nothing is live it also gives the records' storage back.
void WriteLeakReport();
void WriteAllocationTable(std::FILE* file);

const char* FormatOwner(const char* file, std::int32_t line, const char* function);
const char* FormatThousands(std::uint32_t value);
const char* FormatMemorySize(std::uint32_t size);

const char* NameOrUnknown(const char* name);
/// What follows the last '\' or, failing that, the last '/'.
const char* BaseName(const char* file);

/// As a global object: deletes a stale "memory.log" at load and writes the leak report at unload.
/// Every release after that writes the report again.
class CMemoryTrackerLifetime
{
public:
    CMemoryTrackerLifetime();
    ~CMemoryTrackerLifetime();
};
