#include "server/VessarilServer.h"

#include "api/VessarilCallbacks.h"
#include "api/VessarilConnectionManager.h"
#include "api/vessarilrequestmanager.h"
#include "platform/Console.h"
#include "server/Certificate.h"
#include "server/HostCall.h"
#include "shared/CryptoUtils.h"
#include "shared/NumberText.h"
#include "shared/Owner.h"
#include "shared/Report.h"
#include "shared/TokenList.h"

#include <memory>

namespace
{

/// Where each word stands in a line of the daemon's.
enum CommandWord : std::int32_t
{
    WORD_TYPE = 0,
    WORD_COMMAND = 2,
    WORD_FIRST_ARGUMENT = 3,
    WORD_SECOND_ARGUMENT = 4
};

template <typename Request>
void Push(const Owner_t& owner, std::int32_t kind, std::initializer_list<std::string> arguments)
{
    std::unique_ptr<Request> request(NewOwned<Request>(owner, kind));
    for (const std::string& argument : arguments)
        request->AddArgument(argument);
    CVessarilRequestManager::GetInstance()->PushRequest(request.release());
}

bool CheckUserName(const char* name)
{
    if (name == nullptr)
        Warning("Ignoring a user without a name !");
    return name != nullptr;
}

} // namespace

CVessarilServerRequest::CVessarilServerRequest(std::int32_t kind) : kind(kind)
{
    matchesNothing =
        kind == SERVER_REQUEST_USER_CONNECTED || kind == SERVER_REQUEST_USER_DISCONNECTED;
}

const IVessarilRequest* CVessarilServerRequest::Match(const IVessarilRequest* other) const
{
    if (matchesNothing)
        return this;
    const auto* peer = dynamic_cast<const CVessarilServerRequest*>(other);
    return peer != nullptr && peer->kind == kind ? MatchArguments(other) : this;
}

bool CVessarilServer::AuthenticateServer()
{
    return ServeHost([] {
        const std::optional<Certificate_t> certificate = ReadCertificate();
        if (!certificate)
            return false;
        Push<CVessarilDaemonRequest>(
            "CVessarilServer::AuthenticateServer", DAEMON_REQUEST_AUTHENTICATE,
            {certificate->identity, MD5String(certificate->secret.c_str())});
        return true;
    });
}

bool CVessarilServer::IsAuthenticated()
{
    return ServeHost([this] { return authenticated && !shutDown; });
}

void CVessarilServer::OnUserConnected(const char* name)
{
    ServeHost([&] {
        if (!CheckUserName(name))
            return;
        users.emplace_back(name);
        Push<CVessarilServerRequest>(
            "CVessarilServer::OnUserConnected", SERVER_REQUEST_USER_CONNECTED,
            {name, UIntToString(static_cast<std::uint32_t>(users.size() - 1))});
    });
}

void CVessarilServer::OnUserDisconnected(const char* name)
{
    ServeHost([&] {
        if (!CheckUserName(name))
            return;
        std::erase(users, std::string_view(name));
        Push<CVessarilServerRequest>("CVessarilServer::OnUserDisconnected",
                                     SERVER_REQUEST_USER_DISCONNECTED, {name});
    });
}

bool CVessarilServer::OnEvent(IEvent* event)
{
    const std::string_view name = event->GetName();
    if (name == EVENT_CONNECTED)
    {
        if (event->GetBool(EVENT_CONNECTED, false) &&
            event->GetBool(EVENT_PARAMETER_REPAIRED, false))
            AuthenticateServer();
        return true;
    }
    if (name == EVENT_DISCONNECT)
    {
        if (event->GetBool(EVENT_PARAMETER_FULL, false))
            authenticated = false;
        return true;
    }
    return false;
}

bool CVessarilServer::Init()
{
    initialized = true;
    IEventManager::GetInstance()->AddListener(this);
    StartListening();
    return true;
}

void CVessarilServer::Disconnect()
{
    shutDown = true;
    Push<CVessarilDaemonRequest>("CVessarilServer::Disconnect", DAEMON_REQUEST_DISCONNECT,
                                 {DISCONNECT_REASON_LEAVING});
    CVessarilRequestManager::GetInstance()->ManageRequests(true);
}

bool CVessarilServer::OnPacket(CPacket packet)
{
    if (packet.capacity < 1)
        return false;
    packet.readPosition = 0;
    CTokenList words;
    words.Tokenize(packet.ReadString());
    const auto has = [&](CommandWord word) { return words.GetCount() > word; };
    const auto number = [&](CommandWord word) { return ParseLeadingInt(words.GetToken(word)); };

    if (!has(WORD_COMMAND))
        return false;
    IVessarilConnectionManager::GetInstance()->ResetDeadline();
    if (number(WORD_TYPE) != REQUEST_TYPE_DAEMON)
        return false;

    const std::int32_t command = number(WORD_COMMAND);
    if (command == SERVER_PACKET_AUTHENTICATION && words.GetCount() == WORD_SECOND_ARGUMENT + 1)
        OnAuthenticationAnswer(number(WORD_FIRST_ARGUMENT), number(WORD_SECOND_ARGUMENT));
    else if (command == SERVER_PACKET_KEEPALIVE)
        IVessarilConnectionManager::GetInstance()->ResetDeadline();
    else if (command == SERVER_PACKET_DISCONNECT)
    {
        const std::string reason =
            has(WORD_FIRST_ARGUMENT) ? " Reason : " + words.GetToken(WORD_FIRST_ARGUMENT) : "";
        platform::PrintLine("DisCVessarilUserRequested !" + reason);
        OnOrderToLeave();
    }
    else
        platform::PrintLine("Unsupported server request : " + IntToString(command));
    return true;
}

void CVessarilServer::OnAuthenticationAnswer(std::int32_t result, std::int32_t value)
{
    // Set first, so that the host's callback finds it set.
    if (result != AUTHENTICATION_REFUSED)
        authenticated = true;
    g_CallbackManager.AddWaitingCallback(
        CALLBACK_SERVER_AUTHENTICATION,
        NewOwned<ServerAuthentication_t>("CVessarilServer::OnPacket",
                                         ServerAuthentication_t{value, result}));
}

void CVessarilServer::OnOrderToLeave()
{
    authenticated = false;
    CVessarilDaemonRequest farewell(DAEMON_REQUEST_DISCONNECT);
    farewell.AddArgument(DISCONNECT_REASON_LEAVING);
    CVessarilRequestManager::GetInstance()->SendWithFarewell(farewell);
}
