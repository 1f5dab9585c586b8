#include "shared/NetAddress.h"

#include "shared/NumberText.h"

#include <array>
#include <bit>

namespace
{

constexpr std::size_t MAX_ADDRESS_CHARACTERS = 127;

} // namespace

CNetAddress::CNetAddress(const std::string& text)
{
    const auto used = std::string_view(text.c_str()).substr(0, MAX_ADDRESS_CHARACTERS);
    const std::string host(used.substr(0, used.find(':')));
    const bool dotted = host[0] >= '0' && host[0] <= '9';
    const std::optional<std::uint32_t> found =
        dotted ? platform::ParseDottedAddress(host.c_str()) : platform::LookUpHost(host.c_str());
    if (!found)
        return;

    address = *found;
    if (const std::size_t colon = used.rfind(':'); colon != std::string_view::npos)
        port = platform::ToNetworkOrder(
            static_cast<std::uint16_t>(ParseLeadingInt(used.substr(colon + 1))));
}

void CNetAddress::GetSockAddr(platform::SocketAddress_t* socketAddress) const
{
    socketAddress->family = platform::ADDRESS_FAMILY_IPV4;
    socketAddress->port = port;
    socketAddress->address = address;
}

std::string CNetAddress::ToString(bool hostOnly) const
{
    std::string text;
    for (const std::uint8_t number : std::bit_cast<std::array<std::uint8_t, 4>>(address))
        text += UIntToString(number) + '.';
    text.pop_back();
    return hostOnly ? text : text + ':' + UIntToString(platform::ToHostOrder(port));
}

bool NetStartup()
{
    return platform::StartNetwork();
}

void NetShutdown()
{
    platform::StopNetwork();
}
