#pragma once

#include "platform/Network.h"

#include <cstdint>
#include <string>

/// An IPv4 address and port.
class CNetAddress
{
public:
    /// Parses the first 127 characters of "host" or "host:port". The host ends at the first colon
    /// and the port follows the last. A host that begins with a digit is a dotted address, and
    /// 255.255.255.255 if it is not a valid one. Any other is looked up, which blocks; an unknown
    /// name gives 0.0.0.0:0.
    explicit CNetAddress(const std::string& text);
    virtual ~CNetAddress() = default;

    /// Sets the family, the port and the address, and nothing else.
    void GetSockAddr(platform::SocketAddress_t* socketAddress) const;
    std::string ToString(bool hostOnly) const;

private:
    // Both in network byte order.
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

bool NetStartup();
void NetShutdown();
