#include "shared/MemoryTracker.h"

#include "shared/MemoryReport.h"
#include "tests/support/UnitTest.h"

#include <cstring>
#include <iomanip>

namespace
{

using MemoryTracker = CUnitTest;

/// Through the tracker itself, because the compiler has its own ideas about misused operators.
char* Allocate(std::size_t size, AllocationKind kind = AllocationKind::New)
{
    return static_cast<char*>(TrackAllocation("dir/File.cpp", 12, "CClass::Make", kind, size));
}

void Release(void* block, AllocationKind kind = AllocationKind::Delete)
{
    TrackDeallocation("File.cpp", 34, "CClass::Drop", kind, block);
}

/// Each new record is the head of its bucket.
AllocationRecord& NewestRecordAt(const void* block)
{
    return *g_AllocationTable[reinterpret_cast<std::uintptr_t>(block) >> 4 & 0xFFF];
}

std::string Hex(const void* address, int width = 0)
{
    std::ostringstream digits;
    digits << std::hex << std::uppercase << std::setfill('0') << std::setw(8)
           << reinterpret_cast<std::uintptr_t>(address);
    return (std::ostringstream() << std::setw(width) << digits.str()).str();
}

std::string Padded(std::uint32_t number, int digits)
{
    return (std::ostringstream() << std::setfill('0') << std::setw(digits) << number).str();
}

/// Runs `work` on an empty tracker, with the test program's own blocks set aside.
template <typename Work>
void WithEmptyTracker(Work work)
{
    static AllocationRecord* table[ALLOCATION_BUCKET_COUNT];
    AllocationRecord* freeRecords = nullptr;
    RecordBlockList_t blocks{};
    std::uint32_t live = 0;
    std::uint32_t serial = 0;
    const auto exchange = [&] {
        std::swap(table, g_AllocationTable);
        std::swap(freeRecords, g_pFreeRecords);
        std::swap(blocks, g_RecordBlocks);
        std::swap(live, g_LiveAllocationCount);
        std::swap(serial, g_AllocationSerial);
    };
    exchange();
    work();
    exchange();
}

TEST_F(MemoryTracker, ANewBlockIsFilledGuardedAndAligned)
{
    char* block = Allocate(5);
    const auto fourTimes = [](const std::string& word) { return word + word + word + word; };
    EXPECT_EQ(std::string(block - 16, 37), fourTimes("\x0D\xF0\xAD\xBA") + "\xCE\xFA\xED\xFE\xCE" +
                                               fourTimes("\xDE\xC0\xAD\xDE"));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (2 * sizeof(void*)), 0U);
    Release(block);
}

TEST_F(MemoryTracker, EveryFormOfTheOperatorsIsTrackedAndPaired)
{
    const std::uint32_t before = g_LiveAllocationCount;
    void* volatile blocks[] = {operator new(0),
                               operator new(8),
                               operator new(8, std::nothrow),
                               operator new[](8),
                               operator new[](8),
                               operator new[](8, std::nothrow)};
    EXPECT_EQ(g_LiveAllocationCount, before + 6);
    operator delete(blocks[0]);
    operator delete(blocks[1], 8);
    operator delete(blocks[2], std::nothrow);
    operator delete[](blocks[3]);
    operator delete[](blocks[4], 8);
    operator delete[](blocks[5], std::nothrow);
    EXPECT_EQ(g_LiveAllocationCount, before);
}

TEST_F(MemoryTracker, AnOwnerHoldsForOneCallOfOneThread)
{
    std::atomic<int> step = 0;
    std::jthread other([&] {
        EXPECT_TRUE(WaitUntil([&] { return step == 1; }));
        operator delete(operator new(1));
        step = 2;
    });
    SetAllocationOwner("a/b\\c/File.cpp", 7, "Named");
    step = 1;
    EXPECT_TRUE(WaitUntil([&] { return step == 2; }));
    void* volatile none = nullptr;
    operator delete(none);
    void* first = operator new(0);
    other.join();
    const AllocationRecord named = NewestRecordAt(first);
    void* second = operator new(1);
    const AllocationRecord unnamed = NewestRecordAt(second);
    operator delete(first);
    operator delete(second);

    EXPECT_STREQ(named.ownerFile, "c/File.cpp");
    EXPECT_STREQ(named.ownerFunction, "Named");
    EXPECT_EQ(named.ownerLine, 7U);
    EXPECT_EQ(named.blockSize, 33U);
    EXPECT_STREQ(unnamed.ownerFunction, "??");
}

TEST_F(MemoryTracker, AnOverrunIsReportedAndTheBlockStillReleased)
{
    char* block = Allocate(5, AllocationKind::NewArray);
    const std::uint32_t serial = g_AllocationSerial;
    block[5] = 0;
    Release(block, AllocationKind::DeleteArray);

    EXPECT_EQ(fake::TakeBreakCount(), 2);
    EXPECT_EQ(CountLiveBlocks("CClass::Make"), 0);
    EXPECT_EQ(ReadWhole("memory.log"),
              "A memory allocation unit was corrupt because of an overrun:\r\n"
              "  Address (reported): " +
                  Hex(block, 10) +
                  "\r\n"
                  "  Address (actual)  : " +
                  Hex(block - 16, 10) +
                  "\r\n"
                  "  Size (reported)   : 0x00000005 (         5 bytes     )\r\n"
                  "  Size (actual)     : 0x00000025 (        37 bytes     )\r\n"
                  "  Owner             : File.cpp(12)::CClass::Make\r\n"
                  "  Allocation type   : new[]\r\n"
                  "  Allocation number : " +
                  std::to_string(serial) + "\r\n");
}

TEST_F(MemoryTracker, AMismatchBreaksSilentlyAndASecondReleaseIsRefused)
{
    char* block = Allocate(8, AllocationKind::NewArray);
    Release(block);
    const int mismatchBreaks = fake::TakeBreakCount();
    Release(block);
    EXPECT_EQ(mismatchBreaks, 1);
    EXPECT_EQ(fake::TakeBreakCount(), 1);
    EXPECT_EQ(ReadWhole("memory.log"), "Request to deallocate RAM that was never allocated\r\n");
}

TEST_F(MemoryTracker, TheFullCheckFindsAnUnderrunAndAWrongCount)
{
    EXPECT_FALSE(CheckAllAllocations());
    char* block = Allocate(8);
    block[-1] ^= 1;
    ++g_LiveAllocationCount;
    EXPECT_TRUE(CheckAllAllocations());
    --g_LiveAllocationCount;
    block[-1] ^= 1;
    Release(block);

    const Lines log = SplitLines(ReadWhole("memory.log"));
    ASSERT_EQ(log.size(), 10U);
    EXPECT_EQ(log[0], "A memory allocation unit was corrupt because of an underrun:");
    EXPECT_EQ(log[8], "Memory tracking hash table corrupt!");
    EXPECT_EQ(
        log[9],
        "While validting all allocation units, 2 allocation unit(s) were found to have problems");
    EXPECT_EQ(fake::TakeBreakCount(), 3);
}

TEST_F(MemoryTracker, AnImpossibleRequestTriesTheHandlerAndThenFails)
{
    const volatile std::size_t tooLarge = 4294967264U;
    std::set_new_handler([] { std::set_new_handler(nullptr); });
    EXPECT_THROW(operator delete(operator new(tooLarge)), std::bad_alloc);
    EXPECT_EQ(operator new[](tooLarge, std::nothrow), nullptr);
    EXPECT_EQ(SplitLines(ReadWhole("memory.log")),
              Lines(3, "Request for allocation failed. Out of memory."));
}

TEST_F(MemoryTracker, TheDebuggingSettingsLogAndBreak)
{
    const std::uint32_t serial = g_AllocationSerial + 1;
    g_bLogEachCall = g_bRandomFillPattern = true;
    g_BreakOnSerialNumber = serial;
    char* block = Allocate(2048);
    const bool fresh = std::memcmp(block, &FILL_PATTERN_FRESH, 4) == 0;
    Release(block);
    g_bLogEachCall = g_bRandomFillPattern = false;
    g_BreakOnSerialNumber = 0;

    const std::string bucket = std::to_string(reinterpret_cast<std::uintptr_t>(block) >> 4 & 0xFFF);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(fake::TakeBreakCount(), 1);
    EXPECT_EQ(
        SplitLines(ReadWhole("memory.log")),
        (Lines{Padded(serial, 5) + " File.cpp(00012)::CClass::Make                 new            "
                                   ":      2,048 (   2.00K)",
               std::string(65, ' ') + "OK: " + Hex(block, 10) + " (hash: " + bucket + ")",
               "      File.cpp(00034)::CClass::Drop              delete(" + Hex(block, 10) + ")"}));
}

TEST_F(MemoryTracker, TheLeakReportIsWrittenAtUnloadAndAgainAtEachLaterRelease)
{
    char* block = nullptr;
    WithEmptyTracker([&] {
        {
            const CMemoryTrackerLifetime lifetime;
            block = Allocate(5);
            char* other = Allocate(1);
            WriteLeakReport();
            std::rename("memleaks.log", "two.log");
            Release(other);
        }
        std::rename("memleaks.log", "one.log");
        Release(block);
        g_bTrackerExiting = false;
    });

    const std::string banner = ' ' + std::string(130, '-') + " \r\n";
    const std::string head = banner + '|' + std::string(42, ' ') +
                             "Memory leak report for:  03/07/2009 09:05:03" + std::string(44, ' ') +
                             "|\r\n" + banner + "\r\n\r\n";
    const std::string columns =
        "Alloc.   Addr       Size       Addr       Size                        "
        "BreakOn BreakOn              \r\n"
        "Number Reported   Reported    Actual     Actual     Unused    Method  "
        "Dealloc Realloc Allocated by \r\n"
        "------ ---------- ---------- ---------- ---------- ---------- -------- ------- ------- " +
        std::string(51, '-') + " \r\n";
    EXPECT_TRUE(ReadWhole("two.log").starts_with(head + "2 memory leaks found:\r\n\r\n" + columns));
    EXPECT_TRUE(ReadWhole("one.log").starts_with(head + "1 memory leak found:\r\n\r\n" + columns));
    EXPECT_EQ(SplitLines(ReadWhole("one.log")).at(10),
              "000001 0x" + Hex(block) + " 0x00000005 0x" + Hex(block - 16) +
                  " 0x00000025 0x00000004 new         N       N    File.cpp(00012)::CClass::Make");
    EXPECT_EQ(ReadWhole("memleaks.log"), head + "Congratulations! No memory leaks found!\r\n\r\n");
}

TEST_F(MemoryTracker, SizeAndOwnerTexts)
{
    const std::pair<std::uint32_t, const char*> sizes[] = {
        {0, "         0 bytes     "},
        {999, "       999 bytes     "},
        {1024, "     1,024 bytes     "},
        {1025, "     1,025 (   1.00K)"},
        {1048576, " 1,048,576 (1024.00K)"},
        {1048577, " 1,048,577 (   1.00M)"},
        {4294967295, "4,294,967,295 (4096.00M)"},
    };
    for (const auto& [size, text] : sizes)
        EXPECT_STREQ(FormatMemorySize(size), text);

    EXPECT_STREQ(FormatOwner(nullptr, 0, nullptr), "?\?(00000)::??");
    EXPECT_EQ(std::strlen(FormatOwner("f", 1, std::string(2000, 'x').c_str())), 1023U);
}

} // namespace
