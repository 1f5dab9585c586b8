// The daemon's side of the wire format, on OpenSSL and zlib. It shares no code with the library on
// purpose: a mistake made on both sides would cancel itself out.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct evp_pkey_st;

namespace standin
{

constexpr std::size_t CONNECTION_PACKET_CHARACTERS = 512;
constexpr std::uint32_t CODE_RECONNECT = 512;
constexpr std::uint32_t CODE_ACCEPTED = 1234;

struct SessionKey_t
{
    std::string key; ///< 32 bytes.
    std::string iv;  ///< 32 bytes, of which the first 16 are used.
};

struct Handshake_t
{
    std::string clientId;
    /// Only in a full connection packet.
    std::optional<SessionKey_t> sessionKey;
};

class CPrivateKey
{
public:
    /// Throws when the file holds no PEM private key.
    explicit CPrivateKey(const std::string& path);

    /// Opens upper-case hexadecimal RSA-OAEP ciphertext.
    std::optional<std::string> Decrypt(const std::string& hexText) const;

private:
    std::shared_ptr<evp_pkey_st> key;
};

std::optional<Handshake_t> OpenConnectionPacket(const CPrivateKey& key, const std::string& packet);

std::string EncodeReplyCode(std::uint32_t code);

/// The text behind its header byte, compressed from 75 bytes on.
std::string WrapText(const std::string& text);

/// Encrypts and shifts any bytes.
std::string SealPacket(const SessionKey_t& key, const std::string& wrapped);

/// Takes the first whole data packet off the received bytes and gives its text. Nothing while none
/// is whole. The stream has no framing, so a packet's end is found from its content.
std::optional<std::string> TakePacket(const SessionKey_t& key, std::string& received);

std::string Md5Hex(const std::string& text);

/// The bytes of a "server.vessarilcertificate".
std::string MakeCertificate(const std::string& identity, const std::string& secret,
                            char version = 1);

} // namespace standin
