#include "shared/MemoryTracker.h"

#include "platform/Diagnostics.h"
#include "shared/MemoryReport.h"
#include "shared/Random.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

constinit bool g_bFillBlocks = true;
constinit bool g_bRandomFillPattern = false;
constinit bool g_bValidateOnEachCall = false;
constinit bool g_bLogEachCall = false;
constinit bool g_bClearMemoryLog = true;
constinit std::uint32_t g_BreakOnSerialNumber = 0;

constinit platform::CStaticLock g_TrackerLock;
constinit AllocationRecord* g_AllocationTable[ALLOCATION_BUCKET_COUNT] = {};
constinit AllocationRecord* g_pFreeRecords = nullptr;
constinit RecordBlockList_t g_RecordBlocks = {};
constinit std::uint32_t g_AllocationSerial = 0;
constinit std::uint32_t g_LiveAllocationCount = 0;
constinit bool g_bTrackerExiting = false;

constinit thread_local const char* g_pOwnerFile = UNKNOWN_OWNER;
constinit thread_local std::int32_t g_OwnerLine = 0;
constinit thread_local const char* g_pOwnerFunction = UNKNOWN_OWNER;

namespace
{

static_assert(std::endian::native == std::endian::little);

constexpr std::uint32_t WORD_BYTES = 4;
constexpr std::uint32_t GUARD_BYTES = 16;
constexpr std::uint32_t MAX_USER_BYTES =
    std::numeric_limits<std::uint32_t>::max() - 2 * GUARD_BYTES;
constexpr std::size_t RECORDS_PER_BLOCK = 256;

std::uint8_t* UserBytes(const AllocationRecord* record)
{
    return static_cast<std::uint8_t*>(record->userAddress);
}

std::uint8_t* GuardBefore(const AllocationRecord* record)
{
    return UserBytes(record) - GUARD_BYTES;
}

std::uint8_t* GuardAfter(const AllocationRecord* record)
{
    return UserBytes(record) + record->userSize;
}

std::uint32_t ReadWord(const std::uint8_t* bytes)
{
    std::uint32_t word = 0;
    std::memcpy(&word, bytes, WORD_BYTES);
    return word;
}

void Repeat(std::uint32_t pattern, std::uint8_t* bytes, std::size_t count)
{
    const std::size_t whole = count - count % WORD_BYTES;
    for (std::size_t offset = 0; offset < whole; offset += WORD_BYTES)
        std::memcpy(bytes + offset, &pattern, WORD_BYTES);
    std::memcpy(bytes + whole, &pattern, count - whole);
}

std::uint32_t RandomPattern()
{
    std::uint32_t pattern = 0;
    for (const int shift : {16, 24, 8, 0})
        pattern |= (DrawRandom() & 0xFF) << shift;
    return pattern;
}

std::size_t BucketOf(const void* userAddress)
{
    return (reinterpret_cast<std::uintptr_t>(userAddress) >> 4) % ALLOCATION_BUCKET_COUNT;
}

/// The record must be cleared, so that the terminator is there already.
template <std::size_t SIZE>
void CopyName(char (&field)[SIZE], const char* name)
{
    std::memcpy(field, name, strnlen(name, SIZE - 1));
}

bool GrowReserve()
{
    auto* block =
        static_cast<AllocationRecord*>(std::calloc(RECORDS_PER_BLOCK, sizeof(AllocationRecord)));
    if (block == nullptr)
        return false;
    for (std::size_t i = 0; i + 1 < RECORDS_PER_BLOCK; ++i)
        block[i].nextInBucket = &block[i + 1];
    g_pFreeRecords = block;

    // If the list cannot grow, the block serves all the same and is never given back.
    if (void* list =
            std::realloc(g_RecordBlocks.blocks, (g_RecordBlocks.count + 1) * sizeof(void*)))
    {
        g_RecordBlocks.blocks = static_cast<AllocationRecord**>(list);
        g_RecordBlocks.blocks[g_RecordBlocks.count++] = block;
    }
    return true;
}

/// A record from the reserve with a block of its own, not yet in the table. Null, and a line in the
/// log, when there is no memory for either.
AllocationRecord* AcquireRecordAndBlock(std::size_t size)
{
    if (g_pFreeRecords == nullptr && !GrowReserve())
    {
        MemoryLog("Unable to allocate RAM for internal memory tracking data");
        return nullptr;
    }
    const auto blockSize = static_cast<std::uint32_t>(size) + 2 * GUARD_BYTES;
    void* block = size <= MAX_USER_BYTES ? std::malloc(blockSize) : nullptr;
    if (block == nullptr)
    {
        MemoryLog("Request for allocation failed. Out of memory.");
        return nullptr;
    }

    // Records in the reserve are clear but for their link.
    AllocationRecord* record = g_pFreeRecords;
    g_pFreeRecords = std::exchange(record->nextInBucket, nullptr);
    record->blockSize = blockSize;
    record->userSize = static_cast<std::uint32_t>(size);
    record->blockAddress = block;
    record->userAddress = static_cast<std::uint8_t*>(block) + GUARD_BYTES;
    return record;
}

void EnterRecord(AllocationRecord* record)
{
    AllocationRecord*& head = g_AllocationTable[BucketOf(record->userAddress)];
    record->nextInBucket = head;
    if (head != nullptr)
        head->prevInBucket = record;
    head = record;
    ++g_LiveAllocationCount;
}

/// The link in the table that points to the address's record, or to null when there is none.
AllocationRecord** FindLink(const void* userAddress)
{
    AllocationRecord** link = &g_AllocationTable[BucketOf(userAddress)];
    while (*link != nullptr && (*link)->userAddress != userAddress)
        link = &(*link)->nextInBucket;
    return link;
}

// The record leaves the table before its block goes. Windows may end the worker anywhere in here at
// process exit, and the leak report then still reads every block that the table lists.
void ReleaseRecordAndBlock(AllocationRecord** link)
{
    AllocationRecord* record = *link;
    *link = record->nextInBucket;
    if (record->nextInBucket != nullptr)
        record->nextInBucket->prevInBucket = record->prevInBucket;
    --g_LiveAllocationCount;

    std::free(record->blockAddress);
    *record = {};
    record->nextInBucket = std::exchange(g_pFreeRecords, record);
}

bool CheckGuardWord(const AllocationRecord* record, const std::uint8_t* word, std::uint32_t pattern,
                    const char* complaint)
{
    if (ReadWord(word) == pattern)
        return true;
    MemoryLog("%s", complaint);
    LogAllocationRecord(record, "  ");
    platform::BreakIfDebugged();
    return false;
}

void CheckRelease(const AllocationRecord* record, AllocationKind releaseKind)
{
    if (!CheckAllocationGuards(record))
        platform::BreakIfDebugged();
    if ((releaseKind == AllocationKind::Delete) != (record->kind == AllocationKind::New))
        platform::BreakIfDebugged();
    if (record->breakOnFree != 0)
        platform::BreakIfDebugged();
}

} // namespace

void SetAllocationOwner(const char* file, std::int32_t line, const char* function)
{
    if (file == nullptr)
        platform::BreakIfDebugged();
    g_pOwnerFile = NameOrUnknown(file);
    g_OwnerLine = line;
    g_pOwnerFunction = function;
}

void ClearAllocationOwner()
{
    SetAllocationOwner(UNKNOWN_OWNER, 0, UNKNOWN_OWNER);
}

void* TrackAllocation(const char* file, std::int32_t line, const char* function,
                      AllocationKind kind, std::size_t size)
{
    const std::lock_guard lock(g_TrackerLock);
    ClearAllocationOwner();
    const std::uint32_t serialNumber = ++g_AllocationSerial;
    if (g_bLogEachCall)
        LogAllocationRequest(serialNumber, FormatOwner(file, line, function), kind, size);
    if (g_BreakOnSerialNumber != 0 && g_BreakOnSerialNumber == serialNumber)
        platform::BreakIfDebugged();

    AllocationRecord* record = AcquireRecordAndBlock(size);
    if (record == nullptr)
        return nullptr;
    CopyName(record->ownerFile, BaseName(file));
    CopyName(record->ownerFunction, NameOrUnknown(function));
    record->ownerLine = static_cast<std::uint32_t>(line);
    record->kind = kind;
    record->serialNumber = serialNumber;
    EnterRecord(record);
    FillWithPattern(record, FILL_PATTERN_FRESH);

    if (g_bValidateOnEachCall)
        CheckAllAllocations();
    if (g_bLogEachCall)
        LogAllocationDone(record->userAddress, BucketOf(record->userAddress));
    return record->userAddress;
}

void TrackDeallocation(const char* file, std::int32_t line, const char* function,
                       AllocationKind kind, void* address)
{
    const std::lock_guard lock(g_TrackerLock);
    ClearAllocationOwner();
    if (g_bLogEachCall)
        LogReleaseRequest(FormatOwner(file, line, function), kind, address);

    AllocationRecord** link = FindLink(address);
    if (*link == nullptr)
    {
        platform::BreakIfDebugged();
        MemoryLog("Request to deallocate RAM that was never allocated");
        return;
    }
    CheckRelease(*link, kind);
    FillWithPattern(*link, FILL_PATTERN_FREED);
    ReleaseRecordAndBlock(link);

    if (g_bValidateOnEachCall)
        CheckAllAllocations();
    if (g_bTrackerExiting)
        WriteLeakReport();
}

bool CheckAllAllocations()
{
    const std::lock_guard lock(g_TrackerLock);
    std::uint32_t records = 0;
    int problems = 0;
    for (const AllocationRecord* record : g_AllocationTable)
    {
        for (; record != nullptr; record = record->nextInBucket)
        {
            ++records;
            if (!CheckAllocationGuards(record))
                ++problems;
        }
    }
    if (records != g_LiveAllocationCount)
    {
        MemoryLog("Memory tracking hash table corrupt!");
        ++problems;
        platform::BreakIfDebugged();
    }
    if (problems > 0)
    {
        platform::BreakIfDebugged();
        MemoryLog("While validting all allocation units, %d allocation unit(s) were found to have "
                  "problems",
                  problems);
    }
    return problems > 0;
}

bool CheckAllocationGuards(const AllocationRecord* record)
{
    bool intact = true;
    for (std::uint32_t offset = 0; offset < GUARD_BYTES; offset += WORD_BYTES)
    {
        intact &= CheckGuardWord(record, GuardBefore(record) + offset, GUARD_PATTERN_BEFORE,
                                 "A memory allocation unit was corrupt because of an underrun:");
        intact &= CheckGuardWord(record, GuardAfter(record) + offset, GUARD_PATTERN_AFTER,
                                 "A memory allocation unit was corrupt because of an overrun:");
    }
    return intact;
}

void FillWithPattern(const AllocationRecord* record, std::uint32_t pattern)
{
    if (g_bRandomFillPattern)
        pattern = RandomPattern();
    if (g_bFillBlocks)
        Repeat(pattern, UserBytes(record), record->userSize);
    Repeat(GUARD_PATTERN_BEFORE, GuardBefore(record), GUARD_BYTES);
    Repeat(GUARD_PATTERN_AFTER, GuardAfter(record), GUARD_BYTES);
}

std::uint32_t CountUntouchedBytes(const AllocationRecord* record)
{
    std::uint32_t untouched = 0;
    for (std::uint32_t offset = 0; offset < record->userSize; offset += WORD_BYTES)
    {
        if (ReadWord(UserBytes(record) + offset) == FILL_PATTERN_FRESH)
            untouched += WORD_BYTES;
    }
    return untouched;
}

void ReleaseRecordBlocks()
{
    for (std::size_t i = 0; i < g_RecordBlocks.count; ++i)
        std::free(g_RecordBlocks.blocks[i]);
    std::free(g_RecordBlocks.blocks);
    g_RecordBlocks = {};
    g_pFreeRecords = nullptr;
}
