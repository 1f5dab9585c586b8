// The connection manager and the request manager against the stand-in daemon, over loopback.

#include "api/vessarilrequestmanager.h"
#include "shared/CryptoUtils.h"
#include "shared/EventManager.h"
#include "tests/support/UnitTest.h"
#include "tools/StandInDaemon.h"

#include <future>
#include <regex>
#include <utility>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using standin::Behaviour;
using standin::Then;

static std::atomic<bool> g_bOutOfSockets = false;
static thread_local bool g_bWatchForSleep = false;
static std::atomic<bool> g_bWatchedThreadSlept = false;

// The linker routes the library's calls of socket and nanosleep through here.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" decltype(socket) __real_socket;
extern "C" int __wrap_socket(int family, int type, int protocol)
{
    return g_bOutOfSockets ? -1 : __real_socket(family, type, protocol);
}

extern "C" decltype(nanosleep) __real_nanosleep;
extern "C" int __wrap_nanosleep(const timespec* duration, timespec* remaining)
{
    if (g_bWatchForSleep)
        g_bWatchedThreadSlept = true;
    return __real_nanosleep(duration, remaining);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace
{

class Link : public CUnitTest, public IEventListener
{
protected:
    Link()
    {
        events.AddListener(this);
        StartListening();
        WriteWhole("Vessaril.conf", daemon.GetAddress() + "\r\n");
    }

    ~Link() override
    {
        link.StopAndWait();
        events.Shutdown();
    }

    bool OnEvent(IEvent* event) override
    {
        heard.push_back(std::string(event->GetName()) +
                        (event->GetBool("full", false) ? " full" : "") +
                        (event->GetBool("connection_repaired", false) ? " repaired" : ""));
        return true;
    }

    Lines TakeEvents()
    {
        events.DispatchEvents();
        return std::exchange(heard, {});
    }

    void Open()
    {
        ASSERT_TRUE(link.Init());
        link.Connect();
        ASSERT_TRUE(WaitUntil([&] { return link.IsReady(); }));
    }

    void Push(std::int32_t kind, const Lines& arguments = {})
    {
        auto* request = new CVessarilDaemonRequest(kind);
        for (const std::string& argument : arguments)
            request->AddArgument(argument);
        requests.PushRequest(request);
    }

    /// Runs turns, with the clock moving by that much for each, until the daemon has logged
    /// `entry`.
    bool WorkUntilLogged(const std::string& entry, double secondsPerTurn = 0)
    {
        return WaitUntil([&] {
            fake::AdvanceClock(secondsPerTurn);
            requests.ManageRequests(false);
            return CountContaining(Log(), entry) > 0;
        });
    }

    /// However slow the turn is, it is over before the daemon answers what it sent.
    void TurnThenAnswer()
    {
        daemon.SetBehaviour(Behaviour::Deaf);
        requests.ManageRequests(false);
        daemon.SetBehaviour(Behaviour::Normal);
    }

    bool WaitForPrinted(const std::string& piece, int times = 1)
    {
        return WaitUntil([&] { return CountContaining(fake::PrintedLines(), piece) >= times; });
    }

    bool WaitForClose()
    {
        return WaitUntil([&] { return !link.IsConnected(); });
    }

    Lines Log() { return daemon.GetRecord().log; }

    standin::CStandInDaemon daemon{VESSARIL_DEVELOPMENT_KEY, "name", "secret"};
    Installed<CEventManager> events;
    Installed<CVessarilRequestManager> requests;
    // The class is final, so it has to record itself.
    const void* const forgetEarlierLink = IVessarilConnectionManager::s_pInstance = nullptr;
    CVessarilConnectionManager link;
    Lines heard;
};

TEST(Rsa, OpenSslOpensTheCiphertextWhichDiffersEachTime)
{
    const standin::CPrivateKey key(VESSARIL_DEVELOPMENT_KEY);
    const std::string first = RSAEncryptString(VESSARIL_DAEMON_PUBLIC_KEY, "seed", "text\0cut");
    const std::string second = RSAEncryptString(VESSARIL_DAEMON_PUBLIC_KEY, "seed", "text");
    EXPECT_NE(first, second);
    EXPECT_EQ(key.Decrypt(first), "text");
    EXPECT_EQ(key.Decrypt(second), "text");
}

TEST_F(Link, ShortHandshakeOnlyWithAKeptKeyAndWithinTheDeadline)
{
    const auto reconnect = [&](bool full, double secondsLater) {
        link.Disconnect(full);
        fake::AdvanceClock(secondsLater);
        Open();
        return Log().back();
    };
    Open();
    EXPECT_EQ(TakeEvents(), Lines{"connected"});
    EXPECT_EQ(fake::PrintedLines(), (Lines{"- Connection manager initialized.",
                                           "Trying to connect to " + daemon.GetAddress(),
                                           "Sending full connection packet512"}));

    EXPECT_EQ(reconnect(false, 19), "short handshake");
    EXPECT_EQ(TakeEvents(), Lines{"disconnect"});
    fake::AdvanceClock(19);
    link.ResetDeadline();
    EXPECT_EQ(reconnect(false, 19), "short handshake");
    daemon.SendText("0 1 2\n");
    ASSERT_TRUE(WaitForPrinted("ID : `1`"));

    EXPECT_EQ(reconnect(false, 21), "full handshake");
    TakeEvents();
    EXPECT_EQ(reconnect(true, 0), "full handshake");
    EXPECT_EQ(TakeEvents(), (Lines{"connected", "disconnect full"}));

    const auto handshakes = daemon.GetRecord().handshakes;
    EXPECT_EQ(handshakes.front().clientId, handshakes.back().clientId);
    EXPECT_NE(handshakes.front().sessionKey->key, handshakes.back().sessionKey->key);
}

TEST_F(Link, Code512BringsOneRepairedFullConnection)
{
    Open();
    daemon.Restart();
    ASSERT_TRUE(WaitForClose());
    TakeEvents();
    Open();
    EXPECT_EQ(Log(), (Lines{"full handshake", "unknown session", "full handshake"}));
    EXPECT_EQ(TakeEvents(), (Lines{"connected repaired", "disconnect full"}));

    link.Disconnect(true);
    Open();
    EXPECT_EQ(TakeEvents(), (Lines{"connected", "disconnect full"}));
}

TEST_F(Link, WhatIsSentJustBeforeACloseIsHandled)
{
    Open();
    daemon.SendText("0 5 3 last\n", Then::Close);
    ASSERT_TRUE(WaitForClose());
    EXPECT_EQ(fake::ServerCommands(), Lines{"0 5 3 last\n"});
    EXPECT_EQ(TakeEvents(), (Lines{"connected", "disconnect"}));

    Open();
    daemon.SendRaw(standin::EncodeReplyCode(512) + "ignored", Then::Close);
    ASSERT_TRUE(WaitForPrinted("Sending full", 2));
    ASSERT_TRUE(WaitUntil([&] { return link.IsReady(); }));
    EXPECT_EQ(TakeEvents(), (Lines{"connected repaired", "disconnect full"}));
}

TEST_F(Link, AnUnansweredRequestIsResentAndThenRetired)
{
    requests.StayConnected();
    daemon.SetBehaviour(Behaviour::Unanswering);
    Open();
    Push(1, {"name", MD5String("secret")});
    Push(1, {"name", MD5String("wrong")});
    ASSERT_TRUE(WorkUntilLogged("refused"));

    fake::AdvanceClock(26);
    requests.ManageRequests(false);
    TurnThenAnswer();
    ASSERT_TRUE(WaitUntil([] { return fake::ServerCommands().size() == 2; }));
    EXPECT_TRUE(fake::ServerCommands()[0].ends_with(" 1 0 7\n"));
    EXPECT_TRUE(fake::ServerCommands()[1].ends_with(" 1 -2 0\n"));
    EXPECT_EQ(CountContaining(fake::PrintedLines(), "request not found"), 0);

    const Lines packets = daemon.GetRecord().packets;
    EXPECT_EQ(packets, Lines(2, packets.at(0)));
}

TEST_F(Link, IdleModeClosesAfterTheWorkAndComesBackToKeepAlive)
{
    // Accepting the connection makes the work due, long before it otherwise would be.
    Push(3, {"work"});
    Open();
    ASSERT_TRUE(WorkUntilLogged("goodbye 0", 0.001));
    EXPECT_FALSE(link.IsConnected());
    EXPECT_TRUE(
        std::regex_match(daemon.GetRecord().packets.at(1), std::regex("0 [0-9]+ 3 \"0\"\n")));

    fake::AdvanceClock(10.01);
    requests.ManageRequests(false);
    fake::AdvanceClock(1.01);
    requests.ManageRequests(false);
    ASSERT_TRUE(WaitUntil([&] { return link.IsReady(); }));
    fake::AdvanceClock(0.01);
    TurnThenAnswer();
    ASSERT_TRUE(WaitUntil([&] { return CountContaining(Log(), "goodbye 0") == 2; }));
    EXPECT_EQ(Log(), (Lines{"full handshake", "goodbye work", "goodbye 0", "short handshake",
                            "keep-alive", "goodbye 0"}));
}

TEST_F(Link, QuitModeWaitsUntilTheLinkIsReady)
{
    requests.StayConnected();
    daemon.SetBehaviour(Behaviour::Deaf);
    link.Init();
    link.Connect();
    ASSERT_TRUE(WaitUntil([&] { return link.IsConnected(); }));
    CPacket packet = MakePacket("untouched");
    EXPECT_FALSE(link.TransmitPacket(&packet));
    EXPECT_EQ(BytesOf(packet), "untouched");

    Push(3, {"1"});
    const auto quit = std::async(std::launch::async, [&] {
        g_bWatchForSleep = true;
        requests.ManageRequests(true);
    });
    // The daemon accepts only once the turn has found the link not ready, and pauses.
    ASSERT_TRUE(WaitUntil([] { return g_bWatchedThreadSlept.exchange(false); }));
    daemon.SetBehaviour(Behaviour::Normal);
    EXPECT_TRUE(WaitUntil([&] { return CountContaining(Log(), "goodbye 1") == 1; }));
}

TEST_F(Link, PacketsThatArriveTogetherAreAllUnderstood)
{
    Open();
    daemon.SetBehaviour(Behaviour::Deaf);
    Lines texts;
    // Every length of padding, stored and compressed, with and without the NUL of a batch.
    for (std::size_t length = 45; length < 85; ++length)
    {
        texts.push_back("4 1 1 \"" + std::string(length, '\1') + "\"\n" +
                        std::string(length / 16 % 2, '\0'));
        CPacket packet = MakePacket(texts.back());
        ASSERT_TRUE(link.TransmitPacket(&packet));
    }
    daemon.SetBehaviour(Behaviour::Normal);
    EXPECT_TRUE(WaitUntil([&] { return daemon.GetRecord().packets == texts; }));
}

TEST_F(Link, AnEndlessBurstIsDroppedWithTheLink)
{
    Open();
    daemon.SendRaw(std::string(32 << 20, 'x'));
    ASSERT_TRUE(WaitForClose());
    EXPECT_EQ(TakeEvents(), (Lines{"connected", "disconnect"}));
}

TEST_F(Link, ASendThatStallsFailsClosesTheLinkAndLosesNothing)
{
    requests.StayConnected();
    Open();
    daemon.SetBehaviour(Behaviour::Deaf);
    // More than the system buffers between two sockets.
    const std::string huge = NoiseBytes(8 << 20);
    Push(3, {huge});
    const auto turn = std::async(std::launch::async, [&] { requests.ManageRequests(false); });
    ASSERT_TRUE(WaitUntil([&] {
        fake::AdvanceClock(0.05);
        return turn.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(TakeEvents(), (Lines{"connected", "disconnect"}));

    daemon.SetBehaviour(Behaviour::Normal);
    Open();
    ASSERT_TRUE(WorkUntilLogged("goodbye"));
    EXPECT_EQ(CountContaining(Log(), "goodbye"), 1);
}

TEST_F(Link, NothingIsSentIntoAConnectionThatTheDaemonHasJustClosed)
{
    Open();
    // A stopped worker stands for one that has not been scheduled since the close.
    link.StopAndWait();
    link.SetRunning(true);
    daemon.CloseConnections();
    CPacket packet = MakePacket("4 1 1 \"lost\"\n");
    EXPECT_FALSE(link.TransmitPacket(&packet));
}

TEST_F(Link, ALateLineFromTheDaemonDoesNotCostTheLastBatchAtShutdown)
{
    Open();
    daemon.SetBehaviour(Behaviour::Deaf);
    // More than the daemon's side takes without reading, and less than our side buffers.
    Push(3, {NoiseBytes(400'000)});
    requests.StayConnected();
    requests.ManageRequests(false);

    const auto shutdown = std::async(std::launch::async, [&] { link.Shutdown(); });
    // Both lines are out only after the daemon's pause between packets, when a close would be done.
    daemon.SendText("0 1 2\n");
    daemon.SendText("0 2 2\n");
    EXPECT_TRUE(WaitUntil([&] { return daemon.GetRecord().unsentPackets == 0; }));
    daemon.SetBehaviour(Behaviour::Normal);
    EXPECT_TRUE(WaitUntil([&] { return CountContaining(Log(), "goodbye") == 1; }));
}

TEST_F(Link, AnUnreachableDaemonIsTriedUntilItComes)
{
    daemon.Kill();
    link.Init();
    link.Connect();
    link.Disconnect(true);
    ASSERT_TRUE(WaitForPrinted("Trying to connect", 2));
    EXPECT_EQ(TakeEvents(), Lines{});
    daemon.Restart();
    EXPECT_TRUE(WaitUntil([&] { return link.IsReady(); }));
}

TEST_F(Link, ASocketThatCannotBeMadeIsReportedAndTriedAgain)
{
    g_bOutOfSockets = true;
    link.Init();
    link.Connect();
    EXPECT_TRUE(WaitUntil([] {
        return CountContaining(fake::Diagnostics(), "box Error !: Unable to create the socket !") >
               1;
    }));
    g_bOutOfSockets = false;
    EXPECT_TRUE(WaitUntil([&] { return link.IsReady(); }));
}

TEST_F(Link, AConnectWithoutAnAnswerEndsWithTheWorker)
{
    // A listener whose queue is full lets further attempts go unanswered.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int filler = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, generic, length), 0);
    listen(listener, 0);
    getsockname(listener, generic, &length);
    ASSERT_EQ(connect(filler, generic, length), 0);

    WriteWhole("Vessaril.conf", "127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    link.Init();
    link.Connect();
    ASSERT_TRUE(WaitForPrinted("Trying to connect"));
    EXPECT_FALSE(link.IsConnected());
    const auto stop = std::async(std::launch::async, [&] { link.StopAndWait(); });
    EXPECT_EQ(stop.wait_for(PATIENCE), std::future_status::ready);
    close(filler);
    close(listener);
}

TEST_F(Link, WithoutAConfigurationTheDefaultAddressIsUsed)
{
    std::filesystem::remove("Vessaril.conf");
    link.Init();
    // Too late: the file is read once.
    WriteWhole("Vessaril.conf", daemon.GetAddress());
    link.Init();
    link.Connect();
    EXPECT_TRUE(WaitForPrinted("Trying to connect to 127.0.0.1:22051"));
}

} // namespace
