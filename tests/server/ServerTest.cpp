// The server object over a fake link. tests/host has it inside the built library.

#include "server/VessarilServer.h"

#include "api/VessarilCallbacks.h"
#include "api/vessarilrequestmanager.h"
#include "shared/CryptoUtils.h"
#include "tests/support/UnitTest.h"

#include <utility>

using namespace std::string_literals;

namespace
{

class Server : public CUnitTest, public CVessarilCallbackBase
{
protected:
    Server()
    {
        requests.StayConnected();
        g_CallbackManager.RegisterCallback(this, 201);
    }

    ~Server() override { g_CallbackManager.UnregisterCallback(this, 201); }

    void Run(void* data) override
    {
        // As a host without the header would read it.
        const auto* numbers = static_cast<const std::int32_t*>(data);
        answers += "value " + std::to_string(numbers[0]) + " result " + std::to_string(numbers[1]);
    }

    std::string TakeAnswers()
    {
        g_CallbackManager.RunCallbacks();
        return std::exchange(answers, {});
    }

    /// The lines that a turn sends, without their identifiers.
    Lines Send()
    {
        requests.ManageRequests(false);
        Lines lines;
        for (const std::string& packet : std::exchange(link.sent, {}))
        {
            for (const std::string& line : SplitLines(packet.c_str()))
                lines.push_back(line.substr(0, 1) + line.substr(line.find(' ', 2)));
        }
        return lines;
    }

    bool Hear(const char* name, std::initializer_list<const char*> trueParameters)
    {
        CEvent event(name);
        for (const char* parameter : trueParameters)
            event.SetBool(parameter, true);
        return server.OnEvent(&event);
    }

    static void WriteCertificate(const std::string& version, std::string identity,
                                 std::string secret)
    {
        identity.resize(256);
        secret.resize(260);
        WriteWhole("server.vessarilcertificate", version + "rsvd" + identity + secret + "beyond");
    }

    fake::CLink link;
    Installed<CVessarilRequestManager> requests;
    CVessarilServer server;
    std::string answers;
};

const std::string VERSION_1 = "\1\0\0\0"s;

TEST_F(Server, EveryReportIsSentInOrderWithItsPlaceInTheList)
{
    for (const char* name : {"ann", "bob", "ann"})
        server.OnUserConnected(name);
    server.OnUserDisconnected("ann");
    server.OnUserDisconnected("Bob");
    server.OnUserDisconnected("Bob");
    server.OnUserConnected(nullptr);
    server.OnUserDisconnected(nullptr);
    server.OnUserConnected("ann");
    EXPECT_EQ(Send(), (Lines{R"(4 0 "ann" "0")", R"(4 0 "bob" "1")", R"(4 0 "ann" "2")",
                             R"(4 1 "ann")", R"(4 1 "Bob")", R"(4 1 "Bob")", R"(4 0 "ann" "1")"}));
    EXPECT_EQ(CountContaining(fake::Diagnostics(), "debugger: Ignoring a user"), 2);
}

TEST_F(Server, CertificateTextsEndAtANulOrWithTheirField)
{
    const std::string identity(256, 'i');
    const std::string secret(260, 's');
    WriteCertificate(VERSION_1, identity, secret);
    EXPECT_TRUE(server.AuthenticateServer());
    WriteCertificate(VERSION_1, "id\0rest"s, "\0rest"s);
    EXPECT_TRUE(server.AuthenticateServer());
    EXPECT_EQ(Send(), (Lines{"0 1 \"" + identity + "\" \"" + MD5String(secret.c_str()) + '"',
                             R"(0 1 "id" "d41d8cd98f00b204e9800998ecf8427e")"}));
    EXPECT_FALSE(server.IsAuthenticated());
}

TEST_F(Server, AMissingShortOrForeignCertificateQueuesNothing)
{
    EXPECT_FALSE(server.AuthenticateServer());
    WriteWhole("server.vessarilcertificate", VERSION_1 + std::string(519, 'x'));
    EXPECT_FALSE(server.AuthenticateServer());
    WriteCertificate("\xFE\xFF\xFF\xFF", "id", "secret");
    EXPECT_FALSE(server.AuthenticateServer());

    EXPECT_EQ(Send(), Lines{});
    const std::string version =
        "Invalid certificate version : -2 (should be 1).\nPlease update your certificate";
    EXPECT_EQ(
        fake::Diagnostics(),
        (Lines{"debugger: Unable to open server.vessarilcertificate !",
               "debugger: server.vessarilcertificate is too short : 523 bytes (should be 524) !",
               "debugger: " + version, "box Error !: " + version}));
}

TEST_F(Server, Commands)
{
    struct Case_t
    {
        const char* line;
        bool result;
        int deadlineResets;
        const char* answer;
        bool authenticatedAfter;
        const char* printed;
    };
    // One after the other, on the same server.
    const Case_t cases[] = {
        {"", false, 0, "", false, ""},
        {"0 1\n0 1 1 0 7", false, 0, "", false, ""},
        {"1 1 1 0 7", false, 1, "", false, ""},
        {"0 1 1 0", true, 1, "", false, "Unsupported server request : 1"},
        {"0 1 1 0 7 8", true, 1, "", false, "Unsupported server request : 1"},
        {"0 1 -7", true, 1, "", false, "Unsupported server request : -7"},
        {"0 1 2 extra", true, 2, "", false, ""},
        {"0 1 1 -2 5", true, 1, "value 5 result -2", false, ""},
        {"abc 1 1 -1 \"7\"", true, 1, "value 7 result -1", true, ""},
        {"0 1 1 -2 5", true, 1, "value 5 result -2", true, ""},
        {"0 1 3 \"two words\" more", true, 1, "", false,
         "DisCVessarilUserRequested ! Reason : two words"},
        {"0 1 3", true, 1, "", false, "DisCVessarilUserRequested !"},
        {"0 1 1 0 7", true, 1, "value 7 result 0", true, ""},
    };
    for (const Case_t& test : cases)
    {
        SCOPED_TRACE(test.line);
        const std::size_t printedBefore = fake::PrintedLines().size();
        link.deadlineResets = 0;
        EXPECT_EQ(server.OnPacket(MakePacket(test.line)), test.result);
        EXPECT_EQ(link.deadlineResets, test.deadlineResets);
        EXPECT_EQ(TakeAnswers(), test.answer);
        EXPECT_EQ(server.IsAuthenticated(), test.authenticatedAfter);
        Lines printed = fake::PrintedLines();
        printed.emplace_back();
        EXPECT_EQ(printed[printedBefore], test.printed);
    }
    EXPECT_EQ(Send(), Lines(2, R"(0 3 "1")"));
}

TEST_F(Server, TheFarewellForAnOrderGoesOnThatLinkOrNotAtAll)
{
    // The link as the order finds it: closed by the daemon, not accepted yet, or closed by us.
    for (const ConnectionState state :
         {CONNECTION_STATE_READY, CONNECTION_STATE_CONNECTED, CONNECTION_STATE_DISCONNECTED})
    {
        SCOPED_TRACE(state);
        link.state = state;
        link.duringTransmit = [&] { link.state = CONNECTION_STATE_DISCONNECTED; };
        server.OnPacket(MakePacket("0 1 3"));
        EXPECT_EQ(Send(), Lines{});
        EXPECT_NE(link.state, CONNECTION_STATE_CONNECTING);

        link.state = state;
        server.OnUserDisconnected("ann");
        server.OnPacket(MakePacket("0 1 3"));
        link.state = CONNECTION_STATE_READY;
        link.duringTransmit = [] {};
        EXPECT_EQ(Send(), Lines{R"(4 1 "ann")"});
    }

    server.OnUserDisconnected("bob");
    server.OnPacket(MakePacket("0 1 3"));
    EXPECT_EQ(link.sent.size(), 1U);
    EXPECT_EQ(Send(), (Lines{R"(4 1 "bob")", R"(0 3 "1")"}));
}

TEST_F(Server, AnOrderDuringTheShutdownsWaitMeansOneFarewellAndNoNewConnection)
{
    link.state = CONNECTION_STATE_DISCONNECTED;
    int connections = 0;
    link.afterConnect = [&] {
        ++connections;
        link.state = CONNECTION_STATE_READY;
        server.OnPacket(MakePacket("0 1 3"));
        link.state = CONNECTION_STATE_DISCONNECTED;
    };
    server.OnUserDisconnected("ann");
    server.Disconnect();
    EXPECT_EQ(connections, 1);
    EXPECT_EQ(Send(), (Lines{R"(4 1 "ann")", R"(0 3 "1")"}));
}

TEST_F(Server, AnAcceptanceInFlightAtTheShutdownIsHeardButDoesNotAuthenticate)
{
    server.Disconnect();
    server.OnPacket(MakePacket("0 1 1 0 7"));
    EXPECT_FALSE(server.IsAuthenticated());
    EXPECT_EQ(TakeAnswers(), "value 7 result 0");
}

TEST_F(Server, FollowsTheLinksEvents)
{
    WriteCertificate(VERSION_1, "id", "secret");
    server.OnPacket(MakePacket("0 1 1 0 0"));
    TakeAnswers();

    EXPECT_TRUE(Hear("connected", {"connected"}));
    EXPECT_FALSE(Hear("Connected", {"connected", "connection_repaired"}));
    EXPECT_TRUE(Hear("disconnect", {}));
    EXPECT_EQ(Send(), Lines{});
    EXPECT_TRUE(server.IsAuthenticated());

    Hear("disconnect", {"full"});
    EXPECT_FALSE(server.IsAuthenticated());
    Hear("connected", {"connected", "connection_repaired"});
    EXPECT_EQ(CountContaining(Send(), R"(0 1 "id" )"), 1);
}

} // namespace
