#pragma once

#include <cstdint>
#include <span>
#include <string>

struct Owner_t;

constexpr std::size_t AES_KEY_BYTES = 32;

/// The kinds for AddCompressionHeader. The header byte is the kind plus 1.
constexpr std::uint8_t COMPRESSION_STORED = 0;
constexpr std::uint8_t COMPRESSION_ZLIB = 1;

/// A message: a growable block of bytes with a write end and a read position. It belongs to one
/// thread at a time. When memory runs out, std::bad_alloc leaves the packet with a valid buffer.
class CPacket
{
public:
    explicit CPacket(bool encrypted);
    CPacket(const CPacket& other);
    CPacket& operator=(const CPacket&) = delete;
    virtual ~CPacket();

    /// Starts afresh with a zeroed buffer of exactly that size. Below 1 it does nothing.
    void Initialize(std::int32_t newCapacity);

    /// Claims `count` bytes at the write end. The buffer grows by only twice the count, so
    /// Initialize it first for many small writes.
    std::uint8_t* GetSpace(std::int32_t count);

    // The writers do nothing while the packet is encrypted.
    void AddByte(std::uint8_t byte);
    void AddData(const void* bytes, std::int32_t count);
    /// The text and a line feed.
    void AddString(const std::string& text);

    /// Little-endian. -1 when the bytes run out, and the position still moves. 0 while encrypted.
    std::int32_t ReadLong();
    /// Up to a line feed, a NUL or the end. Empty at the end and while encrypted.
    std::string ReadString();

    void AddCompressionHeader(std::uint8_t kind);
    void RemoveCompressionHeader();

    /// Adds the header, and compresses from 75 bytes on. False when zlib failed; the packet is then
    /// in the stored form, and as good to send.
    bool CompressData();
    /// Undoes CompressData for a payload of up to 1 MiB or four times the capacity, whichever is
    /// larger. Beyond that, or for a damaged stream, false and an empty packet.
    bool UnCompressData();

    /// AES-256-CBC with a 16-byte IV and PKCS #7 padding. A failure is printed and leaves the
    /// packet unchanged.
    bool Encrypt(const std::uint8_t* key, const std::uint8_t* iv);
    /// Bad ciphertext raises CryptoPP::Exception and leaves the packet unchanged.
    bool Decrypt(const std::uint8_t* key, const std::uint8_t* iv);

    std::span<std::uint8_t> Bytes() const { return {data, static_cast<std::size_t>(size)}; }

    std::uint8_t* data = nullptr;
    std::int32_t size = 0;
    std::int32_t capacity = 0;
    std::int32_t readPosition = 0; ///< May stand past `size`.
    bool encrypted;

private:
    class CBuffer;

    void Adopt(CBuffer& buffer, std::size_t newSize, std::size_t newCapacity);
    void ReplaceContent(const Owner_t& owner, const std::string& content);
    void DropBuffer(const Owner_t& owner);
};
