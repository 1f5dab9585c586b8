// The debug memory tracker behind the library's `new` and `delete`. It guards every block, records
// who asked for it and checks it on release. Ordinary code needs only shared/Owner.h.

#pragma once

#include "platform/Lock.h"
#include "shared/Owner.h"

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t GUARD_PATTERN_BEFORE = 0xBAADF00D;
constexpr std::uint32_t GUARD_PATTERN_AFTER = 0xDEADC0DE;
constexpr std::uint32_t FILL_PATTERN_FRESH = 0xFEEDFACE;
constexpr std::uint32_t FILL_PATTERN_FREED = 0xDEADBEEF;

constexpr std::size_t ALLOCATION_BUCKET_COUNT = 4096;
constexpr const char* UNKNOWN_OWNER = "??";

enum class AllocationKind : std::uint32_t
{
    New,
    NewArray,
    Delete,
    DeleteArray
};

/// One live block: 16 guard bytes, the user's bytes, 16 guard bytes.
struct AllocationRecord
{
    std::uint32_t blockSize;
    std::uint32_t userSize;
    void* blockAddress;
    void* userAddress;
    char ownerFile[256];
    char ownerFunction[256];
    std::uint32_t ownerLine;
    AllocationKind kind;
    std::uint8_t breakOnFree;
    std::uint8_t breakOnResize;
    std::uint32_t serialNumber;
    AllocationRecord* nextInBucket; ///< While in the reserve, the next free record.
    AllocationRecord* prevInBucket;
};

/// The blocks that records are carved from. Like them, the list itself is not tracked.
struct RecordBlockList_t
{
    AllocationRecord** blocks;
    std::size_t count;
};

// Settings for a hunt after a memory fault. Change them in MemoryTracker.cpp or from a debugger.
extern bool g_bFillBlocks;
extern bool g_bRandomFillPattern;
extern bool g_bValidateOnEachCall;
extern bool g_bLogEachCall;
extern bool g_bClearMemoryLog;
extern std::uint32_t g_BreakOnSerialNumber;

/// The innermost lock of the library. It guards the settings and everything below.
extern platform::CStaticLock g_TrackerLock;
extern AllocationRecord* g_AllocationTable[ALLOCATION_BUCKET_COUNT];
extern AllocationRecord* g_pFreeRecords;
extern RecordBlockList_t g_RecordBlocks;
extern std::uint32_t g_AllocationSerial;
extern std::uint32_t g_LiveAllocationCount;
extern bool g_bTrackerExiting;

// Each thread's own.
extern constinit thread_local const char* g_pOwnerFile;
extern constinit thread_local std::int32_t g_OwnerLine;
extern constinit thread_local const char* g_pOwnerFunction;

/// Null when there is no memory. Both reset the thread's owner.
void* TrackAllocation(const char* file, std::int32_t line, const char* function,
                      AllocationKind kind, std::size_t size);
void TrackDeallocation(const char* file, std::int32_t line, const char* function,
                       AllocationKind kind, void* address);

/// True when a problem was found.
bool CheckAllAllocations();

// These need g_TrackerLock.

/// True when all eight guard words are intact. Each damaged one is reported.
bool CheckAllocationGuards(const AllocationRecord* record);
/// Fills the user's bytes and renews the guards.
void FillWithPattern(const AllocationRecord* record, std::uint32_t pattern);
/// The bytes in whole words that still hold FILL_PATTERN_FRESH.
std::uint32_t CountUntouchedBytes(const AllocationRecord* record);
/// Gives the records' storage back. No allocation may be live.
void ReleaseRecordBlocks();
