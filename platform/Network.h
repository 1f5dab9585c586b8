#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace platform
{

bool StartNetwork();
/// Undoes one StartNetwork. Without one it does nothing, so the host's own sockets are safe.
void StopNetwork();

constexpr std::uint16_t ADDRESS_FAMILY_IPV4 = 2;

/// The system's IPv4 socket address, byte for byte. Port and address are in network byte order.
struct SocketAddress_t
{
    std::uint16_t family = 0;
    std::uint16_t port = 0;
    std::uint32_t address = 0;
    std::uint8_t padding[8] = {};
};

std::uint16_t ToNetworkOrder(std::uint16_t value);
std::uint16_t ToHostOrder(std::uint16_t value);

/// All ones for a text that is no dotted address.
std::uint32_t ParseDottedAddress(const char* text);
/// The name's first IPv4 address. Blocks until the system's resolver answers.
std::optional<std::uint32_t> LookUpHost(const char* name);

using Socket = std::intptr_t;
constexpr Socket NO_SOCKET = -1;

/// A socket on which no call blocks or raises a signal, and that child processes do not inherit.
/// NO_SOCKET on failure.
Socket OpenTcpSocket();
void CloseSocket(Socket socket);

enum class ConnectStatus
{
    Pending,
    Connected,
    Failed
};

ConnectStatus StartConnect(Socket socket, const SocketAddress_t& address);
/// How a pending attempt stands now. After a failure StartConnect may be called again.
ConnectStatus PollConnect(Socket socket, const SocketAddress_t& address);

/// Above 0 when the socket is ready or closed by the peer, 0 after the time-out, below 0 on error.
int WaitReadable(Socket socket, std::chrono::milliseconds timeout);
int WaitWritable(Socket socket, std::chrono::milliseconds timeout);

/// The number of bytes moved, which is 0 when the call would have had to wait. Nothing when the
/// connection is closed or broken.
using Transfer = std::optional<std::size_t>;

Transfer Send(Socket socket, std::span<const std::uint8_t> bytes);
Transfer Receive(Socket socket, std::span<std::uint8_t> buffer);

/// Tells the peer that nothing follows what was sent so far. Receiving goes on.
void FinishSending(Socket socket);

/// Whether the next Receive would find the connection closed or broken. Consumes no data.
bool IsAtEndOfStream(Socket socket);

} // namespace platform
