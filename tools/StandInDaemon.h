#pragma once

#include "tools/DaemonWire.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace standin
{

/// The `value` in the answer to a good authentication.
constexpr int ACCEPTED_VALUE = 7;

enum class Behaviour
{
    Normal,
    Unanswering, ///< Accepts the handshake and records requests, but answers none.
    Deaf,        ///< Takes connections but reads nothing, until the behaviour changes.
    Closing      ///< Closes every connection at once.
};

enum class Then
{
    Stay,
    Close
};

/// What the daemon has seen so far.
struct Record_t
{
    /// One line for each handshake and request, in order: "full handshake", "short handshake",
    /// "unknown session", "accepted NAME", "refused NAME", "keep-alive", "goodbye REASON",
    /// "join NAME PLACE", "leave NAME", "malformed LINE".
    std::vector<std::string> log;
    /// The text of each data packet, byte for byte.
    std::vector<std::string> packets;
    std::vector<Handshake_t> handshakes;
    std::size_t openConnections = 0;
    /// Packets queued for sending that the system has not taken yet.
    std::size_t unsentPackets = 0;
};

/// A small daemon on loopback, for the tests and the demo. It serves from a thread of its own, and
/// may be called from any other.
class CStandInDaemon
{
public:
    /// Listens on a free port. It accepts the one server with this identity and secret.
    CStandInDaemon(const std::string& privateKeyPath, std::string identity,
                   const std::string& secret);
    ~CStandInDaemon();

    /// As "Vessaril.conf" wants it.
    std::string GetAddress() const;
    Record_t GetRecord();
    void ClearRecord();

    void SetBehaviour(Behaviour value);
    /// Drops every connection and stops listening, but keeps the port for Restart.
    void Kill();
    /// Listens again, knowing none of the earlier sessions.
    void Restart();
    /// Closes every connection, and remembers the sessions.
    void CloseConnections();

    // These go to the newest connection that has a session, and throw when there is none.
    void SendText(const std::string& text, Then then = Then::Stay);
    /// Any bytes, properly encrypted.
    void SendSealed(const std::string& wrapped, Then then = Then::Stay);
    void SendRaw(const std::string& bytes, Then then = Then::Stay);

private:
    class CSocket
    {
    public:
        explicit CSocket(int descriptor) : descriptor(descriptor) {}
        ~CSocket();
        CSocket(const CSocket&) = delete;

        const int descriptor;
    };

    struct Connection_t
    {
        explicit Connection_t(int descriptor) : socket(descriptor) {}

        CSocket socket;
        std::optional<SessionKey_t> key;
        std::string received;
        std::deque<std::string> outgoing;
        std::chrono::steady_clock::time_point quietUntil;
        bool closeWhenSent = false;
    };

    void Serve();

    // These need `mutex`. Those with a result give false when the connection is over.
    void AcceptConnections();
    bool Read(Connection_t& connection);
    bool Write(Connection_t& connection);
    bool TakeHandshake(Connection_t& connection);
    void TakeRequests(Connection_t& connection);
    /// Records the request and gives its answer line, if it has one.
    std::string HandleRequest(const std::string& line);
    Connection_t& NewestSession();

    const CPrivateKey privateKey;
    const std::string identity;
    const std::string digest;
    /// Bound but never listening, so that nobody else gets the port while the daemon is down.
    const CSocket portHolder;
    const std::uint16_t port;

    std::recursive_mutex mutex;
    Behaviour behaviour = Behaviour::Normal;
    std::optional<CSocket> listener;
    std::list<Connection_t> connections;
    std::map<std::string, SessionKey_t> sessions;
    Record_t record;

    std::atomic<bool> stopping = false;
    std::thread thread;
};

} // namespace standin
