#include "tools/StandInDaemon.h"

#include <sstream>
#include <system_error>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace standin
{
namespace
{

constexpr std::chrono::milliseconds SERVE_INTERVAL{2};
/// The library reads whatever comes within 20 ms as one packet.
constexpr std::chrono::milliseconds PACKET_GAP{60};
constexpr int SOCKET_FLAGS = SOCK_NONBLOCK | SOCK_CLOEXEC;

int Checked(int result, const char* what)
{
    if (result < 0)
        throw std::system_error(errno, std::generic_category(), what);
    return result;
}

int OpenSocket()
{
    return Checked(socket(AF_INET, SOCK_STREAM | SOCKET_FLAGS, 0), "socket");
}

/// Gives the port, which the system picks when 0 is asked for.
std::uint16_t BindToLoopback(int descriptor, std::uint16_t port)
{
    const int on = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
    socklen_t length = sizeof address;
    Checked(bind(descriptor, reinterpret_cast<sockaddr*>(&address), length), "bind");
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

struct Request_t
{
    int type = -1;
    std::string id;
    int kind = -1;
    std::vector<std::string> arguments;

    bool Is(int wantedType, int wantedKind, std::size_t argumentCount) const
    {
        return type == wantedType && kind == wantedKind && arguments.size() == argumentCount;
    }
};

/// Strict: a line that differs in any byte from how it should be written gives no request.
Request_t ParseRequest(const std::string& line)
{
    Request_t request;
    std::istringstream input(line);
    input >> request.type >> request.id >> request.kind;
    std::string proper =
        std::to_string(request.type) + ' ' + request.id + ' ' + std::to_string(request.kind);
    for (std::string gap, text; std::getline(input, gap, '"') && std::getline(input, text, '"');)
    {
        request.arguments.push_back(text);
        proper.append(" \"").append(text).append("\"");
    }
    return line == proper ? request : Request_t();
}

} // namespace

CStandInDaemon::CSocket::~CSocket()
{
    close(descriptor);
}

CStandInDaemon::CStandInDaemon(const std::string& privateKeyPath, std::string identity,
                               const std::string& secret)
    : privateKey(privateKeyPath), identity(std::move(identity)), digest(Md5Hex(secret)),
      portHolder(OpenSocket()), port(BindToLoopback(portHolder.descriptor, 0))
{
    Restart();
    thread = std::thread(&CStandInDaemon::Serve, this);
}

CStandInDaemon::~CStandInDaemon()
{
    stopping = true;
    thread.join();
}

std::string CStandInDaemon::GetAddress() const
{
    return "127.0.0.1:" + std::to_string(port);
}

Record_t CStandInDaemon::GetRecord()
{
    const std::lock_guard lock(mutex);
    Record_t copy = record;
    copy.openConnections = connections.size();
    for (const Connection_t& connection : connections)
        copy.unsentPackets += connection.outgoing.size();
    return copy;
}

void CStandInDaemon::ClearRecord()
{
    const std::lock_guard lock(mutex);
    record = Record_t();
}

void CStandInDaemon::SetBehaviour(Behaviour value)
{
    const std::lock_guard lock(mutex);
    behaviour = value;
}

void CStandInDaemon::Kill()
{
    const std::lock_guard lock(mutex);
    listener.reset();
    connections.clear();
    sessions.clear();
}

void CStandInDaemon::Restart()
{
    const std::lock_guard lock(mutex);
    Kill();
    listener.emplace(OpenSocket());
    BindToLoopback(listener->descriptor, port);
    Checked(listen(listener->descriptor, SOMAXCONN), "listen");
}

void CStandInDaemon::CloseConnections()
{
    const std::lock_guard lock(mutex);
    connections.clear();
}

void CStandInDaemon::SendText(const std::string& text, Then then)
{
    SendSealed(WrapText(text), then);
}

void CStandInDaemon::SendSealed(const std::string& wrapped, Then then)
{
    const std::lock_guard lock(mutex);
    SendRaw(SealPacket(*NewestSession().key, wrapped), then);
}

void CStandInDaemon::SendRaw(const std::string& bytes, Then then)
{
    const std::lock_guard lock(mutex);
    Connection_t& connection = NewestSession();
    connection.outgoing.push_back(bytes);
    connection.closeWhenSent = then == Then::Close;
}

CStandInDaemon::Connection_t& CStandInDaemon::NewestSession()
{
    for (auto connection = connections.rbegin(); connection != connections.rend(); ++connection)
    {
        if (connection->key)
            return *connection;
    }
    throw std::logic_error("no connection has a session");
}

void CStandInDaemon::Serve()
{
    for (; !stopping; std::this_thread::sleep_for(SERVE_INTERVAL))
    {
        const std::lock_guard lock(mutex);
        AcceptConnections();
        // Oldest first, so that what a client sent before it reconnected stays in front.
        connections.remove_if([this](Connection_t& connection) {
            return behaviour == Behaviour::Closing || !Read(connection) || !Write(connection);
        });
    }
}

void CStandInDaemon::AcceptConnections()
{
    while (listener)
    {
        const int descriptor = accept4(listener->descriptor, nullptr, nullptr, SOCKET_FLAGS);
        if (descriptor < 0)
            return;
        connections.emplace_back(descriptor);
    }
}

bool CStandInDaemon::Read(Connection_t& connection)
{
    if (behaviour == Behaviour::Deaf)
        return true;

    char buffer[65536];
    ssize_t count = 0;
    while ((count = recv(connection.socket.descriptor, buffer, sizeof buffer, 0)) > 0)
        connection.received.append(buffer, static_cast<std::size_t>(count));
    const bool open = count < 0 && (errno == EAGAIN || errno == EINTR);

    if (!connection.key && !TakeHandshake(connection))
        return false;
    if (connection.key)
        TakeRequests(connection);
    return open;
}

bool CStandInDaemon::Write(Connection_t& connection)
{
    const auto now = std::chrono::steady_clock::now();
    if (!connection.outgoing.empty() && now >= connection.quietUntil)
    {
        std::string& packet = connection.outgoing.front();
        // Held back until the close, the last packet arrives together with it.
        const bool last = connection.closeWhenSent && connection.outgoing.size() == 1;
        const ssize_t count = send(connection.socket.descriptor, packet.data(), packet.size(),
                                   MSG_NOSIGNAL | (last ? MSG_MORE : 0));
        if (count < 0)
            return errno == EAGAIN || errno == EINTR;
        if (packet.erase(0, static_cast<std::size_t>(count)).empty())
        {
            connection.outgoing.pop_front();
            connection.quietUntil = std::chrono::steady_clock::now() + PACKET_GAP;
        }
    }
    return !connection.outgoing.empty() || !connection.closeWhenSent;
}

bool CStandInDaemon::TakeHandshake(Connection_t& connection)
{
    if (connection.received.size() < CONNECTION_PACKET_CHARACTERS)
        return true;
    const std::string packet = connection.received.substr(0, CONNECTION_PACKET_CHARACTERS);
    connection.received.erase(0, packet.size());
    const std::optional<Handshake_t> handshake = OpenConnectionPacket(privateKey, packet);
    if (!handshake)
    {
        record.log.push_back("malformed " + packet);
        return false;
    }

    record.handshakes.push_back(*handshake);
    if (handshake->sessionKey)
        sessions[handshake->clientId] = *handshake->sessionKey;
    const auto session = sessions.find(handshake->clientId);
    if (session == sessions.end())
    {
        record.log.emplace_back("unknown session");
        connection.outgoing.push_back(EncodeReplyCode(CODE_RECONNECT));
        return true;
    }
    record.log.emplace_back(handshake->sessionKey ? "full handshake" : "short handshake");
    connection.key = session->second;
    connection.outgoing.push_back(EncodeReplyCode(CODE_ACCEPTED));
    return true;
}

void CStandInDaemon::TakeRequests(Connection_t& connection)
{
    std::string answers;
    while (const std::optional<std::string> text = TakePacket(*connection.key, connection.received))
    {
        record.packets.push_back(*text);
        std::istringstream lines(text->substr(0, text->find('\0')));
        for (std::string line; std::getline(lines, line);)
            answers += HandleRequest(line);
    }
    if (!answers.empty() && behaviour != Behaviour::Unanswering)
        connection.outgoing.push_back(SealPacket(*connection.key, WrapText(answers)));
}

std::string CStandInDaemon::HandleRequest(const std::string& line)
{
    const Request_t request = ParseRequest(line);
    const std::vector<std::string>& arguments = request.arguments;
    if (request.Is(0, 1, 2))
    {
        const bool good = arguments[0] == identity && arguments[1] == digest;
        record.log.push_back((good ? "accepted " : "refused ") + arguments[0]);
        return "0 " + request.id + " 1 " + (good ? "0 " + std::to_string(ACCEPTED_VALUE) : "-2 0") +
               '\n';
    }
    if (request.Is(0, 2, 0))
    {
        record.log.emplace_back("keep-alive");
        return "0 " + request.id + " 2\n";
    }

    if (request.Is(0, 3, 1))
        record.log.push_back("goodbye " + arguments[0]);
    else if (request.Is(4, 0, 2))
        record.log.push_back("join " + arguments[0] + ' ' + arguments[1]);
    else if (request.Is(4, 1, 1))
        record.log.push_back("leave " + arguments[0]);
    else
        record.log.push_back("malformed " + line);
    return {};
}

} // namespace standin
