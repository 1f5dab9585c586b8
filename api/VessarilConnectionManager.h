#pragma once

#include "api/WireFormat.h"
#include "platform/Network.h"
#include "shared/Mutex.h"
#include "shared/Packet.h"
#include "shared/Singleton.h"
#include "shared/Thread.h"

#include <optional>
#include <span>
#include <string>

enum ConnectionState : std::int32_t
{
    CONNECTION_STATE_DISCONNECTED = 0,
    CONNECTION_STATE_CONNECTING = 1, ///< Asked for; the worker is opening the socket.
    CONNECTION_STATE_CONNECTED = 2,  ///< The connection packet is out.
    CONNECTION_STATE_READY = 3       ///< The daemon has accepted it.
};

/// Posted after each full connection packet. Its parameter of the same name is always true.
constexpr const char* EVENT_CONNECTED = "connected";
/// Of EVENT_CONNECTED: the daemon had demanded this new connection.
constexpr const char* EVENT_PARAMETER_REPAIRED = "connection_repaired";
constexpr int EVENT_PRIORITY_CONNECTED = 4;

/// Posted whenever an open link is closed.
constexpr const char* EVENT_DISCONNECT = "disconnect";
/// Of EVENT_DISCONNECT: the session key was dropped too.
constexpr const char* EVENT_PARAMETER_FULL = "full";
constexpr int EVENT_PRIORITY_DISCONNECT = 2;

/// The one TCP connection to the daemon. While it is up, each call may have to sit out one 20 ms
/// wait of the worker. Hold no other manager's mutex when calling.
class IVessarilConnectionManager : public CSingleton<IVessarilConnectionManager>
{
public:
    IVessarilConnectionManager() : CSingleton(this) {}

    /// Reads the daemon's address and draws the client number, once. False after Shutdown.
    virtual bool Init() = 0;
    /// Closes the link for good, after giving the daemon up to a second to read what was sent.
    /// Tells the worker to stop, without waiting for it.
    virtual void Shutdown() = 0;

    /// True also before the daemon has accepted the connection.
    virtual bool IsConnected() = 0;
    virtual bool IsReady() = 0;

    /// Asks the worker to connect. It keeps trying until it succeeds or is stopped.
    virtual bool Connect() = 0;
    /// Closes an open link; `full` also drops the session key. A connection that was only asked for
    /// is still attempted.
    virtual void Disconnect(bool full) = 0;

    /// Compresses and encrypts the packet in place, and sends it. False, with the packet untouched,
    /// when the link is not ready. A send that fails, or takes over 2 seconds, closes the link.
    virtual bool TransmitPacket(CPacket* packet) = 0;

    /// For the next 20 seconds a new connection may go on with the present session key.
    virtual void ResetDeadline() = 0;

protected:
    ~IVessarilConnectionManager() = default;
};

class CVessarilConnectionManager final : public IVessarilConnectionManager, public CThread
{
public:
    CVessarilConnectionManager();

    bool Init() override;
    void Shutdown() override;
    bool IsConnected() override;
    bool IsReady() override;
    bool Connect() override;
    void Disconnect(bool full) override;
    bool TransmitPacket(CPacket* packet) override;
    void ResetDeadline() override;

    // These run on the worker.

    /// Acts on one burst: a reply code, or a data packet for the request manager.
    virtual void ReceivePacket(CPacket* packet);
    /// One round of three attempts.
    virtual bool OpenSocket();
    virtual void SendConnectionPacket();

    ~CVessarilConnectionManager() override;
    void Run() override;

private:
    enum class ReadResult
    {
        MoreMayFollow,
        BurstComplete,
        LinkLost
    };

    ConnectionState GetState();
    /// False when the worker should pause before its next turn.
    bool RunTurn();
    bool ReadBurst();
    bool CreateSocket();
    bool AttemptConnection(const platform::SocketAddress_t& target);
    void CloseSocket();

    // These need `mutex`.
    std::int32_t WaitForData();
    ReadResult ReadInto(CPacket& burst);
    void ReceiveDataPacket(CPacket* packet);
    void MakeSessionKey();
    void LetDaemonFinishReading();
    /// The number of bytes that went out in time, or -1.
    std::int32_t Send(std::span<const std::uint8_t> bytes);
    std::int32_t SendText(const std::string& text);

    /// Guards every field. The socket is only ever used with it held, and is NO_SOCKET from the
    /// moment it is closed: its number may be the host's by then.
    CMutex mutex;
    platform::Socket socket = platform::NO_SOCKET;
    std::string address;
    bool initialized = false;
    KeyBytes sessionKey = {};
    KeyBytes ivMaterial = {};
    ConnectionState state = CONNECTION_STATE_DISCONNECTED;
    /// Until this GetTime value the next connection packet may be the short one.
    float reconnectDeadline = 0.0F;
    std::string clientId;
    /// The last disconnection kept the session key.
    bool shortReconnect = false;
    /// The daemon has demanded a new connection since the last connection packet.
    bool connectionRepaired = false;
    /// From Init on.
    std::optional<CKeySource> keySource;
};
