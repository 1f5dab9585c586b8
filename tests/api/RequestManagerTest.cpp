// The request manager over a fake link. LinkTest.cpp has it over real sockets.

#include "api/vessarilrequestmanager.h"

#include "shared/Owner.h"
#include "tests/support/UnitTest.h"

#include <utility>

using namespace std::string_literals;

namespace
{

struct OtherRequest_t : CVessarilDaemonRequest
{
    using CVessarilDaemonRequest::CVessarilDaemonRequest;
    std::int32_t GetQueue() const override { return REQUEST_QUEUE_OTHER; }
};

class RequestManager : public CUnitTest
{
protected:
    struct Pushed_t
    {
        std::string id;
        std::string line; ///< With its line feed.
    };

    template <typename Request = CVessarilDaemonRequest>
    Pushed_t Push(std::int32_t kind, const Lines& arguments = {})
    {
        auto* request = NewOwned<Request>("RequestManagerTest", kind);
        for (const std::string& argument : arguments)
            request->AddArgument(argument);
        Pushed_t pushed{std::to_string(request->id), request->Serialize() + '\n'};
        manager.PushRequest(request);
        return pushed;
    }

    /// What a turn sends after that much time.
    Lines TurnAfter(double seconds)
    {
        fake::AdvanceClock(seconds);
        manager.ManageRequests(false);
        return std::exchange(link.sent, {});
    }

    void Receive(const std::string& text)
    {
        CPacket packet = MakePacket(text);
        manager.ReceivePacket(&packet);
    }

    int CountLiveRequests() const { return CountLiveBlocks("RequestManagerTest") - leftAtStart; }

    const int leftAtStart = CountLiveBlocks("RequestManagerTest");
    fake::CLink link;
    Installed<CVessarilRequestManager> manager;
};

TEST_F(RequestManager, ABatchKeepsTheOrderAndShowsNoDigest)
{
    manager.StayConnected();
    const auto other = Push<OtherRequest_t>(9);
    EXPECT_EQ(TurnAfter(0), Lines{});

    Push(1, {"name", "digest"});
    const auto goodbye = Push(3, {"1"});
    const auto replacement = Push(1, {"name", "digest"});
    manager.PushRequest(nullptr);
    EXPECT_EQ(TurnAfter(0), Lines{replacement.line + goodbye.line + other.line + '\0'});
    EXPECT_EQ(CountLiveRequests(), 1);

    const std::string adding = "Adding request. Pending list size : ";
    EXPECT_EQ(fake::PrintedLines(),
              (Lines{adding + "1", adding + "1", adding + "2", adding + "2", "Parsing 3 requests",
                     "- 0 : \"0 " + replacement.id + R"( 1 "name" "***"")",
                     "- 1 : \"0 " + goodbye.id + R"( 3 "1"")", "- 2 : \"0 " + other.id + " 9\""}));
    EXPECT_TRUE(Contains(fake::Diagnostics().at(0), "Assert Error : pRequest"));
}

TEST_F(RequestManager, AFailedBatchGoesBackInFrontAndYieldsToNewerEquals)
{
    manager.StayConnected();
    const auto first = Push(3, {"first"});
    Push(3, {"twin"});
    const auto other = Push<OtherRequest_t>(9);
    std::string newer;
    link.duringTransmit = [&] {
        link.state = CONNECTION_STATE_DISCONNECTED;
        newer = Push(3, {"late"}).line;
        newer += Push(3, {"twin"}).line;
    };
    EXPECT_EQ(TurnAfter(0), Lines{});

    link.state = CONNECTION_STATE_READY;
    link.duringTransmit = [] {};
    EXPECT_EQ(TurnAfter(0), Lines{first.line + other.line + newer + '\0'});
    EXPECT_EQ(CountLiveRequests(), 0);
}

TEST_F(RequestManager, ResendingCountsFromTheLastSending)
{
    manager.StayConnected();
    const auto first = Push(1, {"a"});
    const auto second = Push(2);
    const Lines batch{first.line + second.line + '\0'};
    EXPECT_EQ(TurnAfter(100), batch);
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(TurnAfter(25), Lines{});
        EXPECT_EQ(TurnAfter(0), Lines{});
        // One turn queues them again, and the next sends them.
        EXPECT_EQ(TurnAfter(0.01), Lines{});
        EXPECT_EQ(TurnAfter(0), batch);
    }

    Receive("0 " + first.id + " 1 0 0\n0 " + second.id + " 2\n");
    EXPECT_EQ(CountLiveRequests(), 0);
    EXPECT_EQ(link.state, CONNECTION_STATE_READY);
}

TEST_F(RequestManager, EachAnswerLineIsHandedOnOnceUpToAnEmptyOrOneWordLine)
{
    manager.StayConnected();
    const auto request = Push(2);
    TurnAfter(0);
    const std::string answer = "x +0" + request.id + "abc";
    Receive(answer + "\n" + answer + "\0"s + "0 5 3\n\n0 6 3\n");
    Receive("0 7 3\nword\n0 8 3\n");
    Receive("");

    EXPECT_EQ(CountLiveRequests(), 0);
    EXPECT_EQ(fake::ServerCommands(), (Lines{answer + '\n', answer + '\n', "0 5 3\n", "0 7 3\n"}));
    EXPECT_EQ(CountContaining(fake::PrintedLines(), "received packet ! TYPE : `0` ID : `5`"), 1);
    EXPECT_EQ(CountContaining(fake::PrintedLines(), "request not found !"), 3);
}

TEST_F(RequestManager, WithoutStayConnectedWorkIsPaced)
{
    link.state = CONNECTION_STATE_DISCONNECTED;
    const auto request = Push(1, {"a"});
    TurnAfter(1);
    EXPECT_EQ(link.state, CONNECTION_STATE_DISCONNECTED);
    TurnAfter(0.01);
    EXPECT_EQ(link.state, CONNECTION_STATE_CONNECTING);

    link.state = CONNECTION_STATE_READY;
    EXPECT_EQ(TurnAfter(0.29), Lines{});

    // Not accepted yet: no batch is built, and the turn ends like a failed send.
    link.state = CONNECTION_STATE_CONNECTED;
    TurnAfter(0.02);
    EXPECT_EQ(CountContaining(fake::PrintedLines(), "Parsing"), 0);
    link.state = CONNECTION_STATE_READY;
    EXPECT_EQ(TurnAfter(3), Lines{});
    EXPECT_EQ(TurnAfter(0.01), Lines{request.line + '\0'});

    Push(3, {"b"});
    EXPECT_EQ(TurnAfter(60), Lines{});
    // This turn also finds the first request overdue, which leaves nothing to wait for.
    EXPECT_EQ(TurnAfter(0.01).size(), 2U);
    EXPECT_EQ(fake::PrintedLines().back(), "Sending deco packet : 1");
    EXPECT_EQ(link.state, CONNECTION_STATE_DISCONNECTED);
}

TEST_F(RequestManager, QuitModeGivesUpAndKeepsTheRequests)
{
    link.state = CONNECTION_STATE_CONNECTED;
    const auto request = Push(3, {"1"});
    manager.ManageRequests(true);
    EXPECT_EQ(fake::Diagnostics(), Lines{"debugger: Entering in quit mode !"});
    EXPECT_EQ(CountContaining(fake::PrintedLines(), "Parsing"), 0);

    link.state = CONNECTION_STATE_READY;
    manager.ManageRequests(true);
    EXPECT_EQ(link.sent.at(0), request.line + '\0');
}

TEST_F(RequestManager, AFarewellDoesNotWaitOnTheWorker)
{
    struct Quitter_t : CThread
    {
        Quitter_t() : CThread(true) { FinishConstruction(); }
        ~Quitter_t() override { StopAndWait(); }

        void Run() override
        {
            const CVessarilDaemonRequest farewell(3);
            // Had each of these waited two seconds, the test's patience would run out.
            for (int i = 0; i < PATIENCE.count() && IsRunning(); ++i)
                CVessarilRequestManager::GetInstance()->SendWithFarewell(farewell);
        }
    };
    link.state = CONNECTION_STATE_DISCONNECTED;
    Push(3, {"1"});
    const Quitter_t quitter;
    EXPECT_TRUE(WaitUntil([&] { return !quitter.IsRunning(); }));
}

} // namespace
