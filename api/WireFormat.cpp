#include "api/WireFormat.h"

#include "platform/Console.h"
#include "shared/CryptoUtils.h"
#include "shared/NumberText.h"
#include "shared/Owner.h"
#include "shared/Report.h"

#include <cryptopp/osrng.h>

#include <algorithm>

namespace
{

constexpr std::uint32_t MAX_CLIENT_NUMBER = 10000;
constexpr std::size_t CLIENT_ID_DIGITS = 5;

// These only start the pool behind the RSA padding. They are no secret, and no key comes from them.
constexpr const char* SHORT_PACKET_SEED = "vessaril:resume-link";
constexpr const char* FULL_PACKET_SEED = "vessaril:new-link";

void Shift(const std::uint8_t* from, std::uint8_t* to, std::int32_t count, int amount)
{
    if (from == nullptr || to == nullptr)
        return;
    for (std::int32_t i = 0; i < count; ++i)
        to[i] = static_cast<std::uint8_t>(from[i] + amount);
}

std::string ShiftedText(KeyBytes bytes)
{
    ConvertByte(bytes.data(), bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return {bytes.begin(), bytes.end()};
}

std::string EncryptForDaemon(const char* seed, const std::string& message)
{
    try
    {
        return RSAEncryptString(VESSARIL_DAEMON_PUBLIC_KEY, seed, message.c_str());
    }
    catch (const CryptoPP::Exception& exception)
    {
        platform::PrintLine(exception.what());
        return {};
    }
}

} // namespace

void ConvertByte(const std::uint8_t* str, std::uint8_t* out, std::int32_t len)
{
    ASSERT(out);
    ASSERT(str);
    Shift(str, out, len, -WIRE_SHIFT);
}

void ConvertChar(const std::uint8_t* str, std::uint8_t* out, std::int32_t len)
{
    ASSERT(out);
    ASSERT(str);
    Shift(str, out, len, WIRE_SHIFT);
}

CKeySource::CKeySource() : pool(NewOwned<CryptoPP::AutoSeededRandomPool>("CKeySource::CKeySource"))
{
}

CKeySource::~CKeySource() = default;

void CKeySource::DrawKeyBytes(KeyBytes& bytes)
{
    pool->GenerateBlock(bytes.data(), bytes.size());
    const auto endsText = [](std::uint8_t byte) { return byte == 0 || byte == WIRE_SHIFT; };
    std::replace_if(bytes.begin(), bytes.end(), endsText, 1);
}

std::string CKeySource::DrawClientId()
{
    const std::string digits = UIntToString(pool->GenerateWord32(0, MAX_CLIENT_NUMBER));
    return std::string(CLIENT_ID_DIGITS - digits.size(), '0') + digits;
}

std::string MakeFullConnectionPacket(const KeyBytes& sessionKey, const KeyBytes& ivMaterial,
                                     const std::string& clientId)
{
    return EncryptForDaemon(FULL_PACKET_SEED,
                            "0" + ShiftedText(sessionKey) + ShiftedText(ivMaterial) + clientId);
}

std::string MakeShortConnectionPacket(const std::string& clientId)
{
    return EncryptForDaemon(SHORT_PACKET_SEED, "1" + clientId);
}
