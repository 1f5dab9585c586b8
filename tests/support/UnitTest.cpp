#include "tests/support/UnitTest.h"

#include "api/ServerCommands.h"
#include "api/VessarilCallbacks.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "shared/MemoryTracker.h"
#include "shared/Report.h"

#include <cmath>
#include <mutex>

std::ofstream g_ErrorLog;
std::ofstream g_WarningLog;
CVessarilCallbackManager g_CallbackManager;

namespace
{

constexpr std::int64_t TICKS_PER_SECOND = 1024;

class CRecorder
{
public:
    void Add(std::string line)
    {
        const std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }

    Lines Get()
    {
        const std::lock_guard lock(mutex);
        return lines;
    }

    void Clear()
    {
        const std::lock_guard lock(mutex);
        lines.clear();
    }

private:
    std::mutex mutex;
    Lines lines;
};

CRecorder g_Printed;
CRecorder g_Diagnostics;
CRecorder g_ServerCommands;
std::atomic<std::int64_t> g_Ticks = 5000;
std::atomic<int> g_BreakCount = 0;
std::atomic<platform::AssertionAnswer> g_AssertionAnswer;

} // namespace

std::int64_t platform::ReadCounter()
{
    return g_Ticks;
}

std::int64_t platform::CounterTicksPerSecond()
{
    return TICKS_PER_SECOND;
}

std::tm platform::LocalTime()
{
    std::tm time{};
    time.tm_year = 109;
    time.tm_mon = 2;
    time.tm_mday = 7;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 3;
    return time;
}

void platform::PrintLine(std::string_view text, Flush)
{
    g_Printed.Add(std::string(text));
}

void platform::WriteDebuggerOutput(const char* text)
{
    g_Diagnostics.Add(std::string("debugger: ") + text);
}

void platform::BreakIfDebugged()
{
    ++g_BreakCount;
}

void platform::ShowErrorBox(const char* caption, const char* text)
{
    g_Diagnostics.Add(std::string("box ") + caption + ": " + text);
}

platform::AssertionAnswer platform::ShowAssertionBox(const char* caption, const char* text)
{
    ShowErrorBox(caption, text);
    return g_AssertionAnswer;
}

void HandleServerCommand(const CPacket& packet)
{
    g_ServerCommands.Add(BytesOf(packet));
}

namespace fake
{

void AdvanceClock(double seconds)
{
    g_Ticks += std::llround(seconds * TICKS_PER_SECOND);
}

Lines PrintedLines()
{
    return g_Printed.Get();
}

Lines Diagnostics()
{
    return g_Diagnostics.Get();
}

Lines ServerCommands()
{
    return g_ServerCommands.Get();
}

int TakeBreakCount()
{
    return g_BreakCount.exchange(0);
}

void AnswerAssertionsWith(platform::AssertionAnswer answer)
{
    g_AssertionAnswer = answer;
}

bool CLink::Connect()
{
    if (!IsConnected())
        state = CONNECTION_STATE_CONNECTING;
    afterConnect();
    return true;
}

void CLink::Disconnect(bool full)
{
    EXPECT_FALSE(full);
    state = CONNECTION_STATE_DISCONNECTED;
}

bool CLink::TransmitPacket(CPacket* packet)
{
    duringTransmit();
    if (IsReady())
        sent.push_back(BytesOf(*packet));
    return IsReady();
}

} // namespace fake

CUnitTest::CUnitTest()
{
    for (CRecorder* recorder : {&g_Printed, &g_Diagnostics, &g_ServerCommands})
        recorder->Clear();
    fake::AnswerAssertionsWith(platform::AssertionAnswer::Ignore);
}

CUnitTest::~CUnitTest()
{
    EXPECT_EQ(fake::TakeBreakCount(), 0) << ReadWhole("memory.log");
    CloseLogs();
    g_ErrorLog.clear();
    g_WarningLog.clear();
}

CPacket MakePacket(const std::string& bytes)
{
    CPacket packet(false);
    packet.Initialize(static_cast<std::int32_t>(bytes.size()));
    packet.AddData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return packet;
}

std::string BytesOf(const CPacket& packet)
{
    return {packet.data, packet.data + packet.size};
}

int CountLiveBlocks(const std::string& ownerFunction)
{
    const std::lock_guard lock(g_TrackerLock);
    int count = 0;
    for (const AllocationRecord* record : g_AllocationTable)
    {
        for (; record != nullptr; record = record->nextInBucket)
            count += ownerFunction == record->ownerFunction ? 1 : 0;
    }
    return count;
}
