#include "tools/DaemonWire.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <stdexcept>

namespace standin
{
namespace
{

constexpr int SHIFT = 127;
constexpr std::size_t BLOCK_BYTES = 16;
constexpr std::size_t COMPRESS_FROM_BYTES = 75;
constexpr char HEADER_STORED = 1;
constexpr char HEADER_ZLIB = 2;

unsigned char* Raw(std::string& text)
{
    return reinterpret_cast<unsigned char*>(text.data());
}

const unsigned char* Raw(const std::string& text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::string Shifted(std::string bytes, int amount)
{
    for (char& byte : bytes)
        byte = static_cast<char>(byte + amount);
    return bytes;
}

/// AES-256-CBC over whole blocks. The callers add and check the padding.
std::string RunCipher(const SessionKey_t& key, std::string blocks, bool encrypt)
{
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = static_cast<int>(blocks.size());
    if (EVP_CipherInit(context.get(), EVP_aes_256_cbc(), Raw(key.key), Raw(key.iv), encrypt) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_CipherUpdate(context.get(), Raw(blocks), &length, Raw(blocks), length) != 1)
        throw std::runtime_error("AES failed");
    return blocks;
}

std::string PaddingAfter(std::size_t length)
{
    const std::size_t count = BLOCK_BYTES - length % BLOCK_BYTES;
    return std::string(count, static_cast<char>(count));
}

bool IsPaddedAt(const std::string& plain, std::size_t length)
{
    return std::string_view(plain).substr(length).starts_with(PaddingAfter(length));
}

struct Content_t
{
    std::string text;
    std::size_t wrappedLength;
};

/// A stored text ends after a line, perhaps with a NUL, where padding follows. No line begins with
/// a padding byte.
std::optional<Content_t> FindStored(const std::string& plain)
{
    for (std::size_t end = 2; end < plain.size() && end <= COMPRESS_FROM_BYTES; ++end)
    {
        if ((plain[end - 1] == '\n' || plain[end - 1] == '\0') && IsPaddedAt(plain, end))
            return Content_t{plain.substr(1, end - 1), end};
    }
    return std::nullopt;
}

std::optional<Content_t> FindCompressed(std::string& plain)
{
    z_stream stream{};
    stream.next_in = Raw(plain) + 1;
    stream.avail_in = static_cast<uInt>(plain.size() - 1);
    int status = inflateInit(&stream);
    std::string text;
    while (status == Z_OK)
    {
        std::string chunk(16384, '\0');
        stream.next_out = Raw(chunk);
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        text.append(chunk, 0, chunk.size() - stream.avail_out);
    }
    const std::size_t length = 1 + stream.total_in;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || !IsPaddedAt(plain, length))
        return std::nullopt;
    return Content_t{text, length};
}

} // namespace

CPrivateKey::CPrivateKey(const std::string& path)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path.c_str(), "r"), BIO_free);
    if (file)
        key.reset(PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("no private key in " + path);
}

std::optional<std::string> CPrivateKey::Decrypt(const std::string& hexText) const
{
    if (hexText.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return std::nullopt;
    std::string cipher;
    for (std::size_t i = 0; i < hexText.size(); i += 2)
        cipher += static_cast<char>(std::stoi(hexText.substr(i, 2), nullptr, 16));

    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    std::string message(static_cast<std::size_t>(EVP_PKEY_get_size(key.get())), '\0');
    std::size_t length = message.size();
    if (EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_decrypt(context.get(), Raw(message), &length, Raw(cipher), cipher.size()) != 1)
        return std::nullopt;
    return message.substr(0, length);
}

std::optional<Handshake_t> OpenConnectionPacket(const CPrivateKey& key, const std::string& packet)
{
    const std::string message = key.Decrypt(packet).value_or("");
    if (message.size() == 6 && message[0] == '1')
        return Handshake_t{message.substr(1), std::nullopt};
    if (message.size() == 70 && message[0] == '0')
        return Handshake_t{message.substr(65),
                           SessionKey_t{Shifted(message.substr(1, 32), SHIFT),
                                        Shifted(message.substr(33, 32), SHIFT)}};
    return std::nullopt;
}

std::string EncodeReplyCode(std::uint32_t code)
{
    return {static_cast<char>(code), static_cast<char>(code >> 8), static_cast<char>(code >> 16),
            static_cast<char>(code >> 24)};
}

std::string WrapText(const std::string& text)
{
    if (text.size() < COMPRESS_FROM_BYTES)
        return HEADER_STORED + text;
    uLongf length = compressBound(text.size());
    std::string stream(length, '\0');
    if (compress(Raw(stream), &length, Raw(text), text.size()) != Z_OK)
        throw std::runtime_error("zlib failed");
    return HEADER_ZLIB + stream.substr(0, length);
}

std::string SealPacket(const SessionKey_t& key, const std::string& wrapped)
{
    return Shifted(RunCipher(key, wrapped + PaddingAfter(wrapped.size()), true), -SHIFT);
}

std::optional<std::string> TakePacket(const SessionKey_t& key, std::string& received)
{
    const std::size_t whole = received.size() - received.size() % BLOCK_BYTES;
    if (whole == 0)
        return std::nullopt;

    // Whatever follows the first packet comes out garbled, and is decrypted anew in its own turn.
    std::string plain = RunCipher(key, Shifted(received.substr(0, whole), SHIFT), false);
    std::optional<Content_t> content;
    if (plain[0] == HEADER_STORED)
        content = FindStored(plain);
    else if (plain[0] == HEADER_ZLIB)
        content = FindCompressed(plain);
    if (!content)
        return std::nullopt;
    received.erase(0, content->wrappedLength + PaddingAfter(content->wrappedLength).size());
    return content->text;
}

std::string Md5Hex(const std::string& text)
{
    unsigned char digest[16];
    EVP_Digest(text.data(), text.size(), digest, nullptr, EVP_md5(), nullptr);
    char hex[2 * sizeof digest + 1];
    for (std::size_t i = 0; i < sizeof digest; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

std::string MakeCertificate(const std::string& identity, const std::string& secret, char version)
{
    const auto field = [](std::string text, std::size_t size) {
        text.resize(size);
        return text;
    };
    return field({version}, 8) + field(identity, 256) + field(secret, 260);
}

} // namespace standin
