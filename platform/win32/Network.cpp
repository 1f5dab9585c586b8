#include "platform/Network.h"

#include "platform/Lock.h"
#include "platform/win32/System.h"

#include <bit>
#include <cstring>
#include <mutex>

#include <winsock2.h>

namespace platform
{
namespace
{

static_assert(ADDRESS_FAMILY_IPV4 == AF_INET);
static_assert(NO_SOCKET == static_cast<Socket>(INVALID_SOCKET));

/// Keeps the clean-up from freeing the result of a look-up that the worker is still reading.
constinit CStaticLock g_WinsockLock;
/// Winsock counts start-ups for the whole process; a clean-up too many closes the host's sockets.
constinit int g_StartCount = 0;

SOCKET Handle(Socket socket)
{
    return static_cast<SOCKET>(socket);
}

fd_set SetOf(Socket socket)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(Handle(socket), &set);
    return set;
}

int Select(fd_set* readable, fd_set* writable, fd_set* failed, std::chrono::milliseconds timeout)
{
    timeval limit{static_cast<long>(timeout.count() / 1000),
                  static_cast<long>(timeout.count() % 1000 * 1000)};
    return select(0, readable, writable, failed, &limit);
}

Transfer ToTransfer(int result)
{
    if (result > 0)
        return static_cast<std::size_t>(result);
    if (result < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
        return 0;
    return std::nullopt;
}

Transfer ReceiveWithFlags(Socket socket, std::span<std::uint8_t> buffer, int flags)
{
    return ToTransfer(recv(Handle(socket), reinterpret_cast<char*>(buffer.data()),
                           static_cast<int>(buffer.size()), flags));
}

/// Winsock loads its providers at their first use, which takes the loader lock. Left to the worker,
/// that would deadlock with an unload that waits for it.
void LoadProviders()
{
    if (const Socket socket = OpenTcpSocket(); socket != NO_SOCKET)
        CloseSocket(socket);
}

} // namespace

bool StartNetwork()
{
    const std::lock_guard lock(g_WinsockLock);
    WSADATA unused;
    if (WSAStartup(MAKEWORD(2, 2), &unused) != 0)
        return false;
    ++g_StartCount;
    LoadProviders();
    return true;
}

void StopNetwork()
{
    const std::lock_guard lock(g_WinsockLock);
    if (g_StartCount == 0)
        return;
    --g_StartCount;
    WSACleanup();
}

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

std::optional<std::uint32_t> LookUpHost(const char* name)
{
    const std::lock_guard lock(g_WinsockLock);
    const hostent* entry = gethostbyname(name);
    if (entry == nullptr || entry->h_addr_list[0] == nullptr)
        return std::nullopt;
    std::uint32_t address = 0;
    std::memcpy(&address, entry->h_addr_list[0], sizeof address);
    return address;
}

Socket OpenTcpSocket()
{
    const SOCKET handle = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    u_long nonBlocking = 1;
    if (handle != INVALID_SOCKET && ioctlsocket(handle, FIONBIO, &nonBlocking) != 0)
    {
        closesocket(handle);
        return NO_SOCKET;
    }
    return static_cast<Socket>(handle);
}

void CloseSocket(Socket socket)
{
    // At process exit Winsock's providers may be gone already, and the system closes the socket.
    if (!IsProcessExiting())
        closesocket(Handle(socket));
}

ConnectStatus StartConnect(Socket socket, const SocketAddress_t& address)
{
    const auto peer = std::bit_cast<sockaddr>(address);
    if (connect(Handle(socket), &peer, sizeof peer) == 0)
        return ConnectStatus::Connected;
    return WSAGetLastError() == WSAEWOULDBLOCK ? ConnectStatus::Pending : ConnectStatus::Failed;
}

ConnectStatus PollConnect(Socket socket, const SocketAddress_t&)
{
    fd_set connected = SetOf(socket);
    fd_set failed = SetOf(socket);
    const int result = Select(nullptr, &connected, &failed, {});
    if (result == 0)
        return ConnectStatus::Pending;
    return result > 0 && failed.fd_count == 0 ? ConnectStatus::Connected : ConnectStatus::Failed;
}

int WaitReadable(Socket socket, std::chrono::milliseconds timeout)
{
    fd_set set = SetOf(socket);
    return Select(&set, nullptr, nullptr, timeout);
}

int WaitWritable(Socket socket, std::chrono::milliseconds timeout)
{
    fd_set set = SetOf(socket);
    return Select(nullptr, &set, nullptr, timeout);
}

Transfer Send(Socket socket, std::span<const std::uint8_t> bytes)
{
    return ToTransfer(send(Handle(socket), reinterpret_cast<const char*>(bytes.data()),
                           static_cast<int>(bytes.size()), 0));
}

Transfer Receive(Socket socket, std::span<std::uint8_t> buffer)
{
    return ReceiveWithFlags(socket, buffer, 0);
}

void FinishSending(Socket socket)
{
    shutdown(Handle(socket), SD_SEND);
}

bool IsAtEndOfStream(Socket socket)
{
    std::uint8_t next[1];
    return !ReceiveWithFlags(socket, next, MSG_PEEK);
}

} // namespace platform
