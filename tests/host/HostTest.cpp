// End to end: the built library in a host process of its own, against the stand-in daemon. These
// tests run natively, and drive the Linux host or the Windows one.

#include "tests/host/HostProcess.h"
#include "tests/support/Helpers.h"
#include "tools/StandInDaemon.h"

#include <gtest/gtest.h>

#include <future>
#include <regex>

using standin::Behaviour;
using standin::CStandInDaemon;
using standin::Then;

namespace
{

constexpr const char* ACCEPTED = "result 0 value 7 authenticated;";
constexpr const char* CERTIFICATE = "work/server.vessarilcertificate";
constexpr const char* LEAK_REPORT = "work/memleaks.log";

/// The host starts in a scratch folder, and gives the library the folder "work" in it.
class Host : public testing::Test
{
protected:
    Host()
    {
        std::filesystem::create_directory("work");
        WriteWhole("work/Vessaril.conf", daemon.GetAddress());
        WriteWhole(CERTIFICATE, standin::MakeCertificate("name", "secret"));
    }

    void TearDown() override
    {
        if (host && !HasFailure())
            Exit();
        EXPECT_FALSE(std::filesystem::exists("work/memory.log")) << ReadWhole("work/memory.log");
        EXPECT_EQ(CountContaining(Log(), "malformed"), 0);
    }

    std::string Ask(const std::string& command)
    {
        if (!host)
            host.emplace();
        return host->Ask(command);
    }

    void Exit()
    {
        host->Exit();
        host.reset();
    }

    /// `directory` is "." for a second load, since the first has changed into "work".
    void Start(const std::string& directory = "work")
    {
        Ask("load");
        Ask("listen");
        ASSERT_EQ(Ask("init " + directory), "yes");
    }

    std::string PumpForCallback()
    {
        std::string heard;
        EXPECT_TRUE(WaitUntil([&] { return !(heard = Ask("pump")).empty(); }));
        return heard;
    }

    bool PumpUntilLogged(const std::string& entry)
    {
        return WaitUntil([&] {
            Ask("pump");
            return CountContaining(Log(), entry) > 0;
        });
    }

    void StartAndAuthenticate(const std::string& directory = "work")
    {
        Start(directory);
        ASSERT_EQ(Ask("authenticate"), "yes");
        ASSERT_EQ(PumpForCallback(), ACCEPTED);
    }

    bool WaitForLog(const Lines& expected)
    {
        return WaitUntil([&] { return Log().size() >= expected.size(); }) && Log() == expected;
    }

    bool WaitForPrinted(const std::string& piece)
    {
        return WaitUntil([&] { return Contains(ReadWhole("host.out"), piece); });
    }

    bool WaitForNoConnection()
    {
        return WaitUntil([&] { return daemon.GetRecord().openConnections == 0; });
    }

    bool WaitForThreads(const std::string& count)
    {
        return WaitUntil([&] { return Ask("threads") == count; });
    }

    /// The host's threads without the library. A sanitizer adds one with the first that is made.
    std::string CountOwnThreads()
    {
        Ask("load");
        const int withWorker = std::stoi(Ask("threads"));
        Ask("unload");
        return std::to_string(withWorker - 1);
    }

    /// Keeps the worker busy handing packets on, and allocating.
    void Flood()
    {
        std::string lines;
        for (int i = 0; i < 20'000; ++i)
            lines += "0 77 1 0 7\n";
        daemon.SendText(lines);
    }

    Lines Log() { return daemon.GetRecord().log; }

    CScratchDirectory scratch;
    CStandInDaemon daemon{TestSetting("VESSARIL_TEST_KEY"), "name", "secret"};
    std::optional<CHostProcess> host;
};

TEST_F(Host, AWholeLifeLeavesNothingBehind)
{
    WriteWhole("memory.log", "stale");
    StartAndAuthenticate();
    for (const char* command : {"join ann", "join bob", "leave ann", "join ann", "join null",
                                "pump", "join a\" \"b\\", "shutdown", "pump"})
        Ask(command);
    EXPECT_EQ(Ask("authenticated"), "no");
    EXPECT_TRUE(WaitForLog({"full handshake", "accepted name", "join ann 0", "join bob 1",
                            "leave ann", "join ann 1", "join a b\\ 2", "goodbye 1"}))
        << testing::PrintToString(Log());
    EXPECT_TRUE(WaitForNoConnection());
    Ask("unload");

    EXPECT_EQ(ReadWhole("vessarilServerWarninglog.txt"),
              "Ignoring a user without a name !Entering in quit mode !");
    EXPECT_FALSE(Contains(ReadWhole("host.out"), standin::Md5Hex("secret")));
    EXPECT_FALSE(std::filesystem::exists("memory.log"));

    // All that is left is the padding object that Crypto++ makes once and keeps, without an owner.
    const Lines report = SplitLines(ReadWhole(LEAK_REPORT));
    ASSERT_EQ(report.size(), 11U) << ReadWhole(LEAK_REPORT);
    const std::string address = IsWindowsHost() ? "0x[0-9A-F]{8}" : "0x[0-9A-F]{8,16}";
    const std::string size = IsWindowsHost() ? " 0x00000004 " : " 0x00000008 ";
    EXPECT_TRUE(std::regex_match(
        report.back(), std::regex("[0-9]{6} " + address + size + address +
                                  R"( 0x0000002. 0x0{8} new {9}N {7}N {4}\?\?\(00000\)::\?\?)")))
        << report.back();
}

TEST_F(Host, ARefusalReachesEveryCallback)
{
    WriteWhole(CERTIFICATE, standin::MakeCertificate("name", "wrong"));
    Ask("load");
    Ask("listen-once");
    Ask("listen");
    Ask("init work");
    Ask("authenticate");
    EXPECT_EQ(PumpForCallback(), "result -2 value 0;result -2 value 0;");

    WriteWhole(CERTIFICATE, standin::MakeCertificate("name", "secret"));
    Ask("authenticate");
    EXPECT_EQ(PumpForCallback(), ACCEPTED);
}

TEST_F(Host, ABadCertificateIsReportedInTheLogs)
{
    Start();
    WriteWhole(CERTIFICATE, standin::MakeCertificate("name", "secret", 2));
    EXPECT_EQ(Ask("authenticate"), "no");
    WriteWhole(CERTIFICATE, standin::MakeCertificate("name", "secret").substr(0, 300));
    EXPECT_EQ(Ask("authenticate"), "no");
    Exit();

    const std::string lineEnd = IsWindowsHost() ? "\r\n" : "\n";
    EXPECT_EQ(ReadWhole("vessarilServerErrorlog.txt"),
              "Invalid certificate version : 2 (should be 1)." + lineEnd +
                  "Please update your certificate");
    EXPECT_TRUE(Contains(ReadWhole("vessarilServerWarninglog.txt"), "too short : 300 bytes"));
}

TEST_F(Host, ReportsMadeDuringAnOutageAllArriveAndTheServerAuthenticatesAgain)
{
    StartAndAuthenticate();
    daemon.Kill();
    Lines expected{"full handshake", "accepted name", "unknown session",
                   "full handshake", "join ann 0",    "leave ann"};
    for (const char* command : {"join ann", "pump", "leave ann", "pump", "join-many 2000", "pump"})
        Ask(command);
    for (int i = 0; i < 2000; ++i)
        expected.push_back("join user" + std::to_string(i) + ' ' + std::to_string(i));
    expected.emplace_back("accepted name");

    daemon.Restart();
    EXPECT_EQ(PumpForCallback(), ACCEPTED);
    EXPECT_EQ(Log(), expected);
}

TEST_F(Host, TheOrderToDisconnectIsObeyed)
{
    StartAndAuthenticate();
    Ask("join ann");
    daemon.SendText("0 0 3 \"for maintenance\"\n");
    EXPECT_TRUE(WaitForLog({"full handshake", "accepted name", "join ann 0", "goodbye 1"}));
    EXPECT_EQ(Ask("authenticated"), "no");
    EXPECT_TRUE(WaitForPrinted("DisCVessarilUserRequested ! Reason : for maintenance"));
}

TEST_F(Host, AnOrderSentJustBeforeACloseIsObeyedAndLosesNoReport)
{
    StartAndAuthenticate();
    Ask("join ann");
    daemon.SendText("0 0 3\n", Then::Close);
    EXPECT_TRUE(WaitUntil([&] { return Ask("authenticated") == "no"; }));
    EXPECT_TRUE(PumpUntilLogged("join ann 0"));
    Ask("leave ann");
    Ask("shutdown");
    EXPECT_TRUE(WaitForLog({"full handshake", "accepted name", "short handshake", "join ann 0",
                            "leave ann", "goodbye 1"}))
        << testing::PrintToString(Log());
}

TEST_F(Host, RequestsMadeBeforeInitAreKept)
{
    Ask("load");
    EXPECT_EQ(Ask("init null"), "no");
    Ask("join early");
    Ask("pump");
    EXPECT_EQ(Ask("init work"), "yes");
    EXPECT_TRUE(PumpUntilLogged("join early 0"));
}

TEST_F(Host, ShutdownConnectsToDeliverWhatIsQueuedAndIsFinal)
{
    Start();
    Ask("join ann");
    Ask("shutdown");
    EXPECT_TRUE(WaitForLog({"full handshake", "join ann 0", "goodbye 1"}));
    EXPECT_EQ(Ask("init ."), "no");
    Ask("shutdown");
}

TEST_F(Host, ShutdownConnectsAgainWhenItsFirstConnectionIsDropped)
{
    daemon.SetBehaviour(Behaviour::Deaf);
    Start();
    Ask("join ann");
    const auto shutdown = std::async(std::launch::async, [&] { Ask("shutdown"); });
    ASSERT_TRUE(WaitForPrinted("Sending full connection packet"));
    ASSERT_TRUE(WaitUntil([&] { return daemon.GetRecord().openConnections > 0; }));
    daemon.CloseConnections();
    daemon.SetBehaviour(Behaviour::Normal);
    EXPECT_TRUE(WaitForLog({"unknown session", "full handshake", "join ann 0", "goodbye 1"}))
        << testing::PrintToString(Log());
}

TEST_F(Host, ShutdownReturnsWithoutInitAndWithoutADaemon)
{
    daemon.Kill();
    for (const char* command :
         {"load", "shutdown", "unload", "load", "init work", "shutdown", "unload"})
        Ask(command);
    EXPECT_TRUE(Contains(ReadWhole(LEAK_REPORT), "CVessarilServer::Disconnect"));
}

TEST_F(Host, UnloadStraightAfterLoad)
{
    const std::string threads = CountOwnThreads();
    const std::string freeSlot = Ask("free-slot");
    for (int i = 0; i < 10; ++i)
        Ask("reload-many 10");
    EXPECT_EQ(Ask("free-slot"), freeSlot);
    EXPECT_TRUE(WaitForThreads(threads));
    EXPECT_TRUE(Contains(ReadWhole("memleaks.log"), "Congratulations!"));
}

TEST_F(Host, UnloadWithTheLinkUpOrShutDownLeavesNoThreadAndNoSocket)
{
    const std::string threads = CountOwnThreads();
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_NO_FATAL_FAILURE(StartAndAuthenticate(round == 0 ? "work" : "."));
        if (round % 2 == 0)
            Ask("shutdown");
        Ask("unload");
        ASSERT_TRUE(WaitForNoConnection());
    }
    EXPECT_TRUE(WaitForThreads(threads));
}

TEST_F(Host, UnloadDuringTheHandshake)
{
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_NO_FATAL_FAILURE(Start(round == 0 ? "work" : "."));
        Ask("join ann");
        Ask("pump");
        ASSERT_TRUE(WaitUntil([&] { return daemon.GetRecord().openConnections > 0; }));
        Ask("unload");
        ASSERT_TRUE(WaitForNoConnection());
    }
}

TEST_F(Host, UnloadOrExitWhileTheWorkerHandsPacketsOn)
{
    for (int round = 0; round < 12; ++round)
    {
        std::filesystem::remove(LEAK_REPORT);
        ASSERT_NO_FATAL_FAILURE(StartAndAuthenticate());
        Flood();
        ASSERT_TRUE(WaitForPrinted("ID : `77`"));
        if (round % 3 == 0)
            Ask("unload");
        Exit();
        EXPECT_TRUE(Contains(ReadWhole(LEAK_REPORT), "Memory leak report"));
        // Windows ends the worker wherever it stands, which may be halfway through a release.
        if (IsWindowsHost() && round % 3 != 0)
            std::filesystem::remove("work/memory.log");
    }
}

TEST_F(Host, CallsFromTheHostsOwnExitHandlerAreSafe)
{
    // Registered before the load, so on Linux it runs after the library's destructors.
    Ask("call-everything-at-exit");
    StartAndAuthenticate();
}

TEST_F(Host, AForkedChildCanExitAndTheLinkSurvivesIt)
{
    if (IsWindowsHost())
        GTEST_SKIP() << "Windows has no fork";
    StartAndAuthenticate();
    // A busy worker holds the tracker's lock at some of these forks. It would hold the locks of a
    // sanitizer's own allocator too, which nobody frees in the child.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    Flood();
    ASSERT_TRUE(WaitForPrinted("ID : `77`"));
#endif
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Ask("fork-and-exit"), "yes");
    Ask("join ann");
    ASSERT_TRUE(PumpUntilLogged("join ann 0"));
    EXPECT_EQ(daemon.GetRecord().handshakes.size(), 1U);
}

struct Misdeed_t
{
    const char* name;
    void (*commit)(CStandInDaemon& daemon);
};

void PrintTo(const Misdeed_t& misdeed, std::ostream* out)
{
    *out << misdeed.name;
}

void Reconnect(CStandInDaemon& daemon, Behaviour behaviour)
{
    daemon.SetBehaviour(behaviour);
    daemon.CloseConnections();
}

const Misdeed_t MISDEEDS[] = {
    {"RandomBytes",
     [](CStandInDaemon& daemon) {
         for (const std::size_t size : {1, 3, 16, 4096})
             daemon.SendRaw(NoiseBytes(size));
     }},
    {"TruncatedPackets",
     [](CStandInDaemon& daemon) {
         const std::string wrapped = standin::WrapText(NoiseBytes(500));
         const auto key = *daemon.GetRecord().handshakes.back().sessionKey;
         daemon.SendRaw(standin::SealPacket(key, wrapped).substr(0, 100));
         daemon.SendSealed(wrapped.substr(0, 100));
         daemon.SendSealed("");
     }},
    {"OversizedPacket",
     [](CStandInDaemon& daemon) { daemon.SendSealed('\1' + NoiseBytes(3 << 20)); }},
    {"EncryptedNonsense",
     [](CStandInDaemon& daemon) {
         daemon.SendText("0 0 \"\\\n%s %n %s\n0 99999999999999999999 -99999999999 x\n\" \" \"\n");
         daemon.SendText("a b " + NoiseBytes(50'000));
         daemon.SendSealed(NoiseBytes(64));
     }},
    {"ZlibBomb", [](CStandInDaemon& daemon) { daemon.SendText(std::string(64 << 20, '0')); }},
    {"Killed", [](CStandInDaemon& daemon) { daemon.Kill(); }},
    {"AcceptsAndStaysSilent", [](CStandInDaemon& daemon) { Reconnect(daemon, Behaviour::Deaf); }},
    {"StopsReading", [](CStandInDaemon& daemon) { daemon.SetBehaviour(Behaviour::Deaf); }},
    {"ClosesAtOnce", [](CStandInDaemon& daemon) { Reconnect(daemon, Behaviour::Closing); }},
};

class BadDaemon : public Host, public testing::WithParamInterface<Misdeed_t>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartAndAuthenticate());
        GetParam().commit(daemon);
    }

    void CarryOnAsAHost()
    {
        for (int i = 0; i < 10; ++i)
        {
            Ask("leave user" + std::to_string(i));
            Ask("pump");
        }
    }
};

TEST_P(BadDaemon, HostAuthenticatesAgainOnceItBehaves)
{
    ASSERT_TRUE(WaitUntil([&] { return daemon.GetRecord().unsentPackets == 0; }));
    CarryOnAsAHost();
    daemon.SetBehaviour(Behaviour::Normal);
    if (GetParam().name == std::string("Killed"))
        daemon.Restart();

    // An answer can land in one burst with the last of the rubbish, so ask until one gets through.
    EXPECT_TRUE(WaitUntil([&] {
        Ask("authenticate");
        return Contains(Ask("pump"), ACCEPTED);
    }));
}

TEST_P(BadDaemon, UnloadInTheMiddleOfItReturns)
{
    Ask("join ann");
    Ask("pump");
    Ask("pump");
    Ask("unload");
    daemon.SetBehaviour(Behaviour::Normal);
    EXPECT_TRUE(WaitForNoConnection());
}

INSTANTIATE_TEST_SUITE_P(, BadDaemon, testing::ValuesIn(MISDEEDS));

} // namespace
