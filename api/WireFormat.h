// The fixed values of the daemon's protocol, and the bytes built from them. See docs/protocol.md.

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace CryptoPP
{
class RandomNumberGenerator;
}

/// The daemon's two replies, sent in the clear as little-endian 32-bit values.
constexpr std::int32_t DAEMON_CODE_RECONNECT = 512;
constexpr std::int32_t DAEMON_CODE_ACCEPTED = 1234;

constexpr std::uint8_t WIRE_SHIFT = 127;

/// A session key, or its IV material.
using KeyBytes = std::array<std::uint8_t, 32>;

/// Shifts `len` bytes for sending. `out` may be `str`.
void ConvertByte(const std::uint8_t* str, std::uint8_t* out, std::int32_t len);
/// Undoes ConvertByte.
void ConvertChar(const std::uint8_t* str, std::uint8_t* out, std::int32_t len);

/// The source of session keys and of the client number. Make it on the host's thread: on Windows,
/// seeding it loads a system DLL, and a worker that needs the loader lock deadlocks with an unload.
class CKeySource
{
public:
    /// Raises CryptoPP::Exception when the system has no random bytes to give.
    CKeySource();
    ~CKeySource();

    /// Avoids the bytes that are 0 before or after the shift: the connection message is a text, and
    /// would end there.
    void DrawKeyBytes(KeyBytes& bytes);

    /// From "00000" to "10000".
    std::string DrawClientId();

private:
    std::unique_ptr<CryptoPP::RandomNumberGenerator> pool;
};

// The connection packets as they are sent. When the encryption fails, the reason is printed and the
// packet is empty.

/// Starts a session with a new key.
std::string MakeFullConnectionPacket(const KeyBytes& sessionKey, const KeyBytes& ivMaterial,
                                     const std::string& clientId);
/// Asks to go on with the key of the last connection.
std::string MakeShortConnectionPacket(const std::string& clientId);
