#pragma once

#include <cstdint>
#include <string>

/// The running state of one MD5 digest (RFC 1321). A new context is ready for MD5Update.
struct MD5Context
{
    std::uint32_t state[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    std::uint32_t count[2] = {}; ///< Bits so far, low word first.
    std::uint8_t buffer[64] = {};
};

void MD5Transform(std::uint32_t state[4], const std::uint8_t block[64]);
void MD5Update(MD5Context* context, const std::uint8_t* data, std::uint32_t length);
/// Leaves the context all zero.
void MD5Final(std::uint8_t digest[16], MD5Context* context);

// These two give 32 lower-case hexadecimal digits in one shared buffer, which the next call of
// either overwrites. Only the host's thread may call them.
const char* MD5DigestToHex(const std::uint8_t digest[16]);
const char* MD5String(const char* text);

/// RSA-OAEP with SHA-1, as upper-case hexadecimal text. `publicKey` is the hexadecimal text of an
/// X.509 SubjectPublicKeyInfo; `seed` and the time feed the padding's random bytes. A bad key or a
/// message too long for it raises CryptoPP::Exception.
std::string RSAEncryptString(const char* publicKey, const char* seed, const char* message);

/// Crypto++ builds some static objects at their first use, so they would be destroyed before our
/// globals, while the worker may still need them. This builds them now.
void PrepareCryptography();
