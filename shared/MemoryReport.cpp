#include "shared/MemoryReport.h"

#include "platform/Clock.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <utility>

namespace
{

constexpr const char* MEMORY_LOG_NAME = "memory.log";
constexpr const char* LEAK_REPORT_NAME = "memleaks.log";
constexpr std::uint32_t KIBIBYTE = 1024;
constexpr std::uint32_t MEBIBYTE = 1024 * 1024;

// clang-format off
constexpr const char* BANNER =
    " ---------------------------------------------------------------------------------------------------------------------------------- \r\n";
constexpr char TITLE_FORMAT[] =
    "|                                          Memory leak report for:  %02d/%02d/%04d %02d:%02d:%02d                                            |\r\n";
constexpr const char* TABLE_HEADER =
    "Alloc.   Addr       Size       Addr       Size                        BreakOn BreakOn              \r\n"
    "Number Reported   Reported    Actual     Actual     Unused    Method  Dealloc Realloc Allocated by \r\n"
    "------ ---------- ---------- ---------- ---------- ---------- -------- ------- ------- --------------------------------------------------- \r\n";
// clang-format on

char g_LogLine[2048];
char g_OwnerText[1024];
char g_NumberText[14];
char g_SizeText[48];

const char* KindName(AllocationKind kind)
{
    constexpr const char* NAMES[] = {"new", "new[]", "delete", "delete[]"};
    return NAMES[static_cast<std::size_t>(kind)];
}

/// At least eight upper-case hexadecimal digits; a 64-bit address is printed whole.
std::array<char, 17> AddressText(const void* address)
{
    std::array<char, 17> text{};
    std::snprintf(text.data(), text.size(), "%08" PRIXPTR,
                  reinterpret_cast<std::uintptr_t>(address));
    return text;
}

void DeleteStaleMemoryLog()
{
    if (std::exchange(g_bClearMemoryLog, false))
        std::remove(MEMORY_LOG_NAME);
}

void WriteTableRow(std::FILE* file, const AllocationRecord* record)
{
    std::fprintf(file, "%06d 0x%s 0x%08X 0x%s 0x%08X 0x%08X %-8s    %c       %c    %s\r\n",
                 static_cast<int>(record->serialNumber), AddressText(record->userAddress).data(),
                 record->userSize, AddressText(record->blockAddress).data(), record->blockSize,
                 CountUntouchedBytes(record), KindName(record->kind),
                 record->breakOnFree != 0 ? 'Y' : 'N', record->breakOnResize != 0 ? 'Y' : 'N',
                 FormatOwner(record->ownerFile, static_cast<std::int32_t>(record->ownerLine),
                             record->ownerFunction));
}

} // namespace

void MemoryLog(const char* format, ...)
{
    std::va_list values;
    va_start(values, format);
    std::vsnprintf(g_LogLine, sizeof g_LogLine, format, values);
    va_end(values);

    DeleteStaleMemoryLog();
    if (std::FILE* file = std::fopen(MEMORY_LOG_NAME, "ab"))
    {
        std::fprintf(file, "%s\r\n", g_LogLine);
        std::fclose(file);
    }
}

void LogAllocationRecord(const AllocationRecord* record, const char* prefix)
{
    MemoryLog("%sAddress (reported): %10s", prefix, AddressText(record->userAddress).data());
    MemoryLog("%sAddress (actual)  : %10s", prefix, AddressText(record->blockAddress).data());
    MemoryLog("%sSize (reported)   : 0x%08X (%s)", prefix, record->userSize,
              FormatMemorySize(record->userSize));
    MemoryLog("%sSize (actual)     : 0x%08X (%s)", prefix, record->blockSize,
              FormatMemorySize(record->blockSize));
    MemoryLog("%sOwner             : %s(%d)::%s", prefix, record->ownerFile,
              static_cast<int>(record->ownerLine), record->ownerFunction);
    MemoryLog("%sAllocation type   : %s", prefix, KindName(record->kind));
    MemoryLog("%sAllocation number : %d", prefix, static_cast<int>(record->serialNumber));
}

void LogAllocationRequest(std::uint32_t serialNumber, const char* owner, AllocationKind kind,
                          std::size_t size)
{
    const auto shownSize = static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
    MemoryLog("%05d %-40s %8s            : %s", static_cast<int>(serialNumber), owner,
              KindName(kind), FormatMemorySize(shownSize));
}

void LogAllocationDone(const void* userAddress, std::size_t bucket)
{
    MemoryLog("%65sOK: %10s (hash: %d)", "", AddressText(userAddress).data(),
              static_cast<int>(bucket));
}

void LogReleaseRequest(const char* owner, AllocationKind kind, const void* userAddress)
{
    MemoryLog("      %-40s %8s(%10s)", owner, KindName(kind), AddressText(userAddress).data());
}

void WriteLeakReport()
{
    std::FILE* file = std::fopen(LEAK_REPORT_NAME, "wb");
    if (file == nullptr)
        return;

    const std::tm now = platform::LocalTime();
    std::fputs(BANNER, file);
    std::fprintf(file, TITLE_FORMAT, now.tm_mon + 1, now.tm_mday, now.tm_year + 1900, now.tm_hour,
                 now.tm_min, now.tm_sec);
    std::fputs(BANNER, file);
    std::fputs("\r\n\r\n", file);

    if (g_LiveAllocationCount == 0)
    {
        std::fputs("Congratulations! No memory leaks found!\r\n\r\n", file);
        ReleaseRecordBlocks();
    }
    else
    {
        std::fprintf(file, "%d memory leak%s found:\r\n\r\n",
                     static_cast<int>(g_LiveAllocationCount),
                     g_LiveAllocationCount == 1 ? "" : "s");
        WriteAllocationTable(file);
    }
    std::fclose(file);
}

void WriteAllocationTable(std::FILE* file)
{
    std::fputs(TABLE_HEADER, file);
    for (const AllocationRecord* record : g_AllocationTable)
    {
        for (; record != nullptr; record = record->nextInBucket)
            WriteTableRow(file, record);
    }
}

const char* FormatOwner(const char* file, std::int32_t line, const char* function)
{
    std::snprintf(g_OwnerText, sizeof g_OwnerText, "%s(%05d)::%s", BaseName(file), line,
                  NameOrUnknown(function));
    return g_OwnerText;
}

const char* FormatThousands(std::uint32_t value)
{
    char* first = std::end(g_NumberText) - 1;
    for (int digits = 0; digits == 0 || value != 0; ++digits, value /= 10)
    {
        if (digits != 0 && digits % 3 == 0)
            *--first = ',';
        *--first = static_cast<char>('0' + value % 10);
    }
    return first;
}

const char* FormatMemorySize(std::uint32_t size)
{
    if (size <= KIBIBYTE)
    {
        std::snprintf(g_SizeText, sizeof g_SizeText, "%10s bytes     ", FormatThousands(size));
        return g_SizeText;
    }

    // Not "%7.2f", whose decimal point is that of the host's locale.
    const bool large = size > MEBIBYTE;
    char scaled[16] = {};
    std::to_chars(scaled, std::end(scaled) - 1,
                  static_cast<double>(size) / (large ? MEBIBYTE : KIBIBYTE),
                  std::chars_format::fixed, 2);
    std::snprintf(g_SizeText, sizeof g_SizeText, "%10s (%7s%c)", FormatThousands(size), scaled,
                  large ? 'M' : 'K');
    return g_SizeText;
}

const char* NameOrUnknown(const char* name)
{
    return name != nullptr ? name : UNKNOWN_OWNER;
}

const char* BaseName(const char* file)
{
    file = NameOrUnknown(file);
    const char* separator = std::strrchr(file, '\\');
    if (separator == nullptr)
        separator = std::strrchr(file, '/');
    return separator != nullptr ? separator + 1 : file;
}

CMemoryTrackerLifetime::CMemoryTrackerLifetime()
{
    const std::lock_guard lock(g_TrackerLock);
    DeleteStaleMemoryLog();
}

CMemoryTrackerLifetime::~CMemoryTrackerLifetime()
{
    const std::lock_guard lock(g_TrackerLock);
    g_bTrackerExiting = true;
    WriteLeakReport();
}
