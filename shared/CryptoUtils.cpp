#include "shared/CryptoUtils.h"

#include "shared/Owner.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/randpool.h>
#include <cryptopp/rsa.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace
{

// MD5's words are little-endian, and are copied to and from bytes as they lie in memory.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint32_t MD5_BLOCK_BYTES = 64;
constexpr std::uint32_t MD5_DIGEST_BYTES = 16;

/// Entry i is the whole part of 2^32 * |sin(i + 1)|.
constexpr std::uint32_t MD5_SINES[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391};

/// The four rounds of sixteen steps differ in the order of the words and in the rotations.
struct MD5Round_t
{
    std::uint32_t firstWord;
    std::uint32_t wordStride;
    int rotations[4];
};

constexpr MD5Round_t MD5_ROUNDS[4] = {
    {0, 1, {7, 12, 17, 22}},
    {1, 5, {5, 9, 14, 20}},
    {5, 3, {4, 11, 16, 23}},
    {0, 7, {6, 10, 15, 21}},
};

char g_DigestText[64];

std::uint32_t MixWords(std::uint32_t round, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    switch (round)
    {
    case 0:
        return (b & c) | (~b & d);
    case 1:
        return (b & d) | (c & ~d);
    case 2:
        return b ^ c ^ d;
    default:
        return c ^ (b | ~d);
    }
}

std::uint32_t BufferedBytes(const MD5Context* context)
{
    return context->count[0] / 8 % MD5_BLOCK_BYTES;
}

} // namespace

void MD5Transform(std::uint32_t state[4], const std::uint8_t block[64])
{
    std::uint32_t words[16];
    std::memcpy(words, block, sizeof words);

    std::array chain = {state[0], state[1], state[2], state[3]};
    for (std::uint32_t step = 0; step < std::size(MD5_SINES); ++step)
    {
        const MD5Round_t& round = MD5_ROUNDS[step / 16];
        const auto [a, b, c, d] = chain;
        const std::uint32_t word = words[(round.firstWord + round.wordStride * step) % 16];
        const std::uint32_t sum = a + MixWords(step / 16, b, c, d) + word + MD5_SINES[step];
        chain = {d, b + std::rotl(sum, round.rotations[step % 4]), b, c};
    }
    for (std::size_t i = 0; i < chain.size(); ++i)
        state[i] += chain[i];
}

void MD5Update(MD5Context* context, const std::uint8_t* data, std::uint32_t length)
{
    for (const std::uint8_t* end = data + length; data != end; ++data)
    {
        context->buffer[BufferedBytes(context)] = *data;
        context->count[0] += 8;
        if (context->count[0] == 0)
            ++context->count[1];
        if (BufferedBytes(context) == 0)
            MD5Transform(context->state, context->buffer);
    }
}

void MD5Final(std::uint8_t digest[16], MD5Context* context)
{
    std::uint8_t bitCount[8];
    std::memcpy(bitCount, context->count, sizeof bitCount);

    std::uint8_t padding = 0x80;
    do
    {
        MD5Update(context, &padding, 1);
        padding = 0;
    } while (BufferedBytes(context) != MD5_BLOCK_BYTES - sizeof bitCount);
    MD5Update(context, bitCount, sizeof bitCount);

    std::memcpy(digest, context->state, MD5_DIGEST_BYTES);
    *context = {{}, {}, {}};
}

const char* MD5DigestToHex(const std::uint8_t digest[16])
{
    constexpr const char* DIGITS = "0123456789abcdef";
    std::fill(std::begin(g_DigestText), std::end(g_DigestText), '\0');
    for (std::size_t i = 0; i < MD5_DIGEST_BYTES; ++i)
    {
        g_DigestText[2 * i] = DIGITS[digest[i] / 16];
        g_DigestText[2 * i + 1] = DIGITS[digest[i] % 16];
    }
    return g_DigestText;
}

const char* MD5String(const char* text)
{
    MD5Context context;
    MD5Update(&context, reinterpret_cast<const std::uint8_t*>(text),
              static_cast<std::uint32_t>(std::strlen(text)));
    std::uint8_t digest[MD5_DIGEST_BYTES];
    MD5Final(digest, &context);
    return MD5DigestToHex(digest);
}

std::string RSAEncryptString(const char* publicKey, const char* seed, const char* message)
{
    using namespace CryptoPP;
    const Owner_t owner("RSAEncryptString");

    // Each stage of a Crypto++ pipeline owns the next.
    StringSource keySource(publicKey, true, NewOwned<HexDecoder>(owner));
    const RSAES_OAEP_SHA_Encryptor encryptor(keySource);
    RandomPool pool;
    pool.IncorporateEntropy(reinterpret_cast<const byte*>(seed), std::strlen(seed));

    // Not a static: that would be destroyed at unload before the worker that uses it has stopped.
    std::string result;
    auto* encoder = NewOwned<HexEncoder>(owner, NewOwned<StringSink>(owner, result));
    const StringSource source(message, true,
                              NewOwned<PK_EncryptorFilter>(owner, pool, encryptor, encoder));
    return result;
}

void PrepareCryptography()
{
    CryptoPP::TheBitBucket();
    CryptoPP::NullRNG();
}
