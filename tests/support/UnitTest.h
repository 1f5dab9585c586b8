// The unit tests link the library's objects, with two things exchanged: a fake for the platform's
// clock, standard output, boxes and debugger, and their own globals in place of server/Globals.cpp.

#pragma once

#include "api/VessarilConnectionManager.h"
#include "platform/Diagnostics.h"
#include "tests/support/Helpers.h"

#include <gtest/gtest.h>

namespace fake
{

/// The clock stands still but for this.
void AdvanceClock(double seconds);

Lines PrintedLines();
/// In order: "debugger: TEXT" and "box CAPTION: TEXT".
Lines Diagnostics();
/// What reached HandleServerCommand: each packet's bytes.
Lines ServerCommands();
/// The number of debugger breaks since the last call.
int TakeBreakCount();

/// It is Ignore at the start of each test.
void AnswerAssertionsWith(platform::AssertionAnswer answer);

/// A connection that is in whatever state the test says, and keeps what it is given.
class CLink final : public IVessarilConnectionManager
{
public:
    CLink() { s_pInstance = this; }

    bool Init() override { return true; }
    void Shutdown() override {}
    bool IsConnected() override { return state >= CONNECTION_STATE_CONNECTED; }
    bool IsReady() override { return state == CONNECTION_STATE_READY; }
    bool Connect() override;
    void Disconnect(bool full) override;
    bool TransmitPacket(CPacket* packet) override;
    void ResetDeadline() override { ++deadlineResets; }

    ConnectionState state = CONNECTION_STATE_READY;
    std::function<void()> afterConnect = [] {};
    std::function<void()> duringTransmit = [] {};
    Lines sent;
    int deadlineResets = 0;
};

} // namespace fake

/// Runs in a scratch folder, with the fakes' records and the logs' states cleared.
class CUnitTest : public testing::Test
{
protected:
    CUnitTest();
    ~CUnitTest() override;

private:
    CScratchDirectory scratch;
};

/// Makes the object the instance of its interface, in place of an earlier test's.
template <typename T>
struct Installed : T
{
    Installed() { T::s_pInstance = this; }
};

CPacket MakePacket(const std::string& bytes);
std::string BytesOf(const CPacket& packet);

/// The blocks that the memory tracker holds for a function of that name.
int CountLiveBlocks(const std::string& ownerFunction);
