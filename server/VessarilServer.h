#pragma once

#include "api/VessarilBaseRequest.h"
#include "shared/EventManager.h"
#include "shared/Packet.h"

#include <vessaril/vessaril_server.h>

#include <atomic>
#include <string>
#include <vector>

// The kinds of CVessarilServerRequest.
constexpr std::int32_t SERVER_REQUEST_USER_CONNECTED = 0; ///< The name and its place in the list.
constexpr std::int32_t SERVER_REQUEST_USER_DISCONNECTED = 1; ///< The name.

// The commands in the daemon's lines.
constexpr std::int32_t SERVER_PACKET_AUTHENTICATION = 1;
constexpr std::int32_t SERVER_PACKET_KEEPALIVE = 2;
constexpr std::int32_t SERVER_PACKET_DISCONNECT = 3;

/// A report about one of the host's users. None replaces another, not even for the same name: a
/// join, a leave and a join are three things that happened.
class CVessarilServerRequest : public IVessarilRequestArguments
{
public:
    explicit CVessarilServerRequest(std::int32_t kind);

    std::int32_t GetType() const override { return REQUEST_TYPE_SERVER; }
    const IVessarilRequest* Match(const IVessarilRequest* other) const override;
    std::string Serialize() const override { return SerializeLine(kind); }
    bool AwaitsAnswer() const override { return false; }

    const std::int32_t kind;
};

class CVessarilServer final : public IVessarilServer, public IEventListener
{
public:
    bool AuthenticateServer() override;
    bool IsAuthenticated() override;
    void OnUserConnected(const char* name) override;
    void OnUserDisconnected(const char* name) override;

    /// Follows the link: not authenticated once the session key is dropped, and authenticating
    /// again after a new connection that the daemon demanded.
    bool OnEvent(IEvent* event) override;

    /// Starts listening to the link's events.
    bool Init();

    /// Takes leave of the daemon, with everything still queued, at shut-down.
    void Disconnect();

    /// Acts on the packet's first line, on the worker. False when that is no line of the daemon's.
    bool OnPacket(CPacket packet);

    /// Frees the user list, at unload.
    void ReleaseUsers() { users = std::vector<std::string>(); }

private:
    void OnAuthenticationAnswer(std::int32_t result, std::int32_t value);
    void OnOrderToLeave();

    /// Both threads write it.
    std::atomic<bool> authenticated = false;

    /// Outweighs `authenticated`, which an answer in flight may set during the shut-down.
    std::atomic<bool> shutDown = false;

    // The host's thread only.
    bool initialized = false;
    std::vector<std::string> users;
};

/// Defined with the other global objects, in load order.
extern CVessarilServer& g_Server;
