#include "platform/Network.h"

#include <algorithm>
#include <bit>
#include <cerrno>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform
{
namespace
{

static_assert(ADDRESS_FAMILY_IPV4 == AF_INET);

int Descriptor(Socket socket)
{
    return static_cast<int>(socket);
}

template <typename Call>
auto RetryInterrupted(Call call)
{
    auto result = call();
    while (result < 0 && errno == EINTR)
        result = call();
    return result;
}

// poll, because select cannot take descriptors above 1023.
int WaitFor(Socket socket, short event, std::chrono::milliseconds timeout)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + timeout;
    return RetryInterrupted([&] {
        const auto left = std::max(ceil<milliseconds>(deadline - steady_clock::now()), 0ms);
        pollfd request{Descriptor(socket), event, 0};
        return poll(&request, 1, static_cast<int>(left.count()));
    });
}

Transfer ToTransfer(ssize_t result)
{
    if (result > 0)
        return static_cast<std::size_t>(result);
    if (result < 0 && errno == EAGAIN)
        return 0;
    return std::nullopt;
}

Transfer ReceiveWithFlags(Socket socket, std::span<std::uint8_t> buffer, int flags)
{
    return ToTransfer(RetryInterrupted(
        [&] { return recv(Descriptor(socket), buffer.data(), buffer.size(), flags); }));
}

/// While nobody listens on a local port, the system may pick that very port as the source of an
/// attempt. The socket then talks to itself, and keeps the port from its rightful owner.
bool IsConnectedToItself(Socket socket, const SocketAddress_t& peer)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(&local), &length);
    return local.sin_port == peer.port && local.sin_addr.s_addr == peer.address;
}

} // namespace

bool StartNetwork()
{
    return true;
}

void StopNetwork() {}

std::uint16_t ToNetworkOrder(std::uint16_t value)
{
    return htons(value);
}

std::uint16_t ToHostOrder(std::uint16_t value)
{
    return ntohs(value);
}

std::uint32_t ParseDottedAddress(const char* text)
{
    return inet_addr(text);
}

// getaddrinfo, because gethostbyname would overwrite the result of the host's own last look-up.
std::optional<std::uint32_t> LookUpHost(const char* name)
{
    addrinfo wanted{};
    wanted.ai_family = AF_INET;
    wanted.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &wanted, &found) != 0)
        return std::nullopt;
    const std::uint32_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return address;
}

Socket OpenTcpSocket()
{
    return socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
}

void CloseSocket(Socket socket)
{
    close(Descriptor(socket));
}

ConnectStatus StartConnect(Socket socket, const SocketAddress_t& address)
{
    const auto peer = std::bit_cast<sockaddr>(address);
    if (connect(Descriptor(socket), &peer, sizeof peer) == 0 || errno == EISCONN)
        return IsConnectedToItself(socket, address) ? ConnectStatus::Failed
                                                    : ConnectStatus::Connected;
    const bool pending = errno == EINPROGRESS || errno == EALREADY || errno == EINTR;
    return pending ? ConnectStatus::Pending : ConnectStatus::Failed;
}

// Asking connect itself, rather than SO_ERROR, leaves a failed socket fit for the next attempt.
ConnectStatus PollConnect(Socket socket, const SocketAddress_t& address)
{
    return StartConnect(socket, address);
}

int WaitReadable(Socket socket, std::chrono::milliseconds timeout)
{
    return WaitFor(socket, POLLIN, timeout);
}

int WaitWritable(Socket socket, std::chrono::milliseconds timeout)
{
    return WaitFor(socket, POLLOUT, timeout);
}

Transfer Send(Socket socket, std::span<const std::uint8_t> bytes)
{
    return ToTransfer(RetryInterrupted(
        [&] { return send(Descriptor(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL); }));
}

Transfer Receive(Socket socket, std::span<std::uint8_t> buffer)
{
    return ReceiveWithFlags(socket, buffer, 0);
}

void FinishSending(Socket socket)
{
    shutdown(Descriptor(socket), SHUT_WR);
}

bool IsAtEndOfStream(Socket socket)
{
    std::uint8_t next[1];
    return !ReceiveWithFlags(socket, next, MSG_PEEK);
}

} // namespace platform
