#include "shared/Packet.h"

#include "platform/Console.h"
#include "shared/NumberText.h"
#include "shared/Owner.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <zlib.h>

#include <algorithm>
#include <new>
#include <utility>

namespace
{

constexpr std::int32_t MIN_COMPRESSED_BYTES = 75;
constexpr std::int64_t ALWAYS_ACCEPTED_PAYLOAD_BYTES = 1 << 20;
constexpr std::int64_t EXPECTED_COMPRESSION_FACTOR = 4;
constexpr std::int64_t MAX_BUFFER_BYTES = INT32_MAX;

template <typename Cipher, typename Mode>
std::string Transform(std::span<const std::uint8_t> input, const std::uint8_t* key,
                      const std::uint8_t* iv, const Owner_t& owner)
{
    std::string output;
    Cipher cipher(key, AES_KEY_BYTES);
    Mode mode(cipher, iv);
    CryptoPP::StreamTransformationFilter filter(mode,
                                                NewOwned<CryptoPP::StringSink>(owner, output));
    filter.Put(input.data(), input.size());
    filter.MessageEnd();
    return output;
}

void PrintCompression(std::int32_t plainSize, uLong compressedSize)
{
    const double percent = static_cast<double>(compressedSize) / plainSize * 100.0;
    platform::PrintLine("Compressing fragments : " + IntToString(plainSize) + " <-> " +
                        UIntToString(static_cast<std::uint32_t>(compressedSize)) +
                        " ratio : " + DoubleToString(percent, std::chars_format::general, 3) + "%");
}

} // namespace

/// A zeroed block on its way into a packet. Adopt swaps it for the packet's old one, and whichever
/// it holds in the end is released under the same owner.
class CPacket::CBuffer
{
public:
    explicit CBuffer(const Owner_t& owner) : owner(owner) {}

    CBuffer(const Owner_t& owner, std::int64_t count) : owner(owner)
    {
        if (count > MAX_BUFFER_BYTES)
            throw std::bad_alloc();
        owner.Announce();
        bytes = new std::uint8_t[static_cast<std::size_t>(count)]();
    }

    ~CBuffer()
    {
        if (bytes == nullptr)
            return;
        owner.Announce();
        delete[] bytes;
    }

    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;

    Owner_t owner;
    std::uint8_t* bytes = nullptr;
};

CPacket::CPacket(bool encrypted) : encrypted(encrypted) {}

CPacket::CPacket(const CPacket& other)
    : size(other.size), capacity(other.capacity), readPosition(other.readPosition),
      encrypted(other.encrypted)
{
    if (other.data == nullptr)
        return;
    CBuffer buffer("CPacket::CPacket", capacity);
    std::copy_n(other.data, capacity, buffer.bytes);
    Adopt(buffer, size, capacity);
}

CPacket::~CPacket()
{
    DropBuffer("CPacket::~CPacket");
}

void CPacket::Initialize(std::int32_t newCapacity)
{
    if (newCapacity < 1)
        return;
    CBuffer buffer("CPacket::Initialize", newCapacity);
    Adopt(buffer, 0, newCapacity);
    readPosition = 0;
}

std::uint8_t* CPacket::GetSpace(std::int32_t count)
{
    if (count > capacity - size)
    {
        const std::int64_t grown = capacity + 2 * std::int64_t{count};
        CBuffer buffer("CPacket::GetSpace", grown);
        std::copy_n(data, capacity, buffer.bytes);
        Adopt(buffer, size, grown);
    }
    return data + std::exchange(size, size + count);
}

void CPacket::AddByte(std::uint8_t byte)
{
    AddData(&byte, 1);
}

void CPacket::AddData(const void* bytes, std::int32_t count)
{
    if (!encrypted)
        std::copy_n(static_cast<const std::uint8_t*>(bytes), count, GetSpace(count));
}

void CPacket::AddString(const std::string& text)
{
    AddData(text.data(), static_cast<std::int32_t>(text.size()));
    AddByte('\n');
}

std::int32_t CPacket::ReadLong()
{
    constexpr std::int32_t LONG_BYTES = 4;
    if (encrypted)
        return 0;
    const std::int32_t first = std::exchange(readPosition, readPosition + LONG_BYTES);
    if (readPosition > size)
        return -1;
    std::uint32_t value = 0;
    for (std::int32_t i = 0; i < LONG_BYTES; ++i)
        value |= std::uint32_t{data[first + i]} << (8 * i);
    return static_cast<std::int32_t>(value);
}

std::string CPacket::ReadString()
{
    if (encrypted || readPosition >= size)
        return {};
    std::uint8_t* first = data + readPosition;
    std::uint8_t* end = std::find_if(first, data + size,
                                     [](std::uint8_t byte) { return byte == '\n' || byte == 0; });
    std::string line(first, end);
    readPosition += static_cast<std::int32_t>(line.size()) + 1;
    return line;
}

void CPacket::AddCompressionHeader(std::uint8_t kind)
{
    const std::int64_t grown = std::int64_t{capacity} + (size >= capacity - 1 ? 1 : 0);
    CBuffer buffer("CPacket::AddCompressionHeader", grown);
    buffer.bytes[0] = static_cast<std::uint8_t>(kind + 1);
    std::copy_n(data, size, buffer.bytes + 1);
    Adopt(buffer, size + 1, grown);
}

void CPacket::RemoveCompressionHeader()
{
    if (size == 0)
        return;
    CBuffer buffer("CPacket::RemoveCompressionHeader", capacity);
    std::copy_n(data + 1, size - 1, buffer.bytes);
    Adopt(buffer, size - 1, capacity);
}

bool CPacket::CompressData()
{
    if (size < MIN_COMPRESSED_BYTES)
    {
        AddCompressionHeader(COMPRESSION_STORED);
        return true;
    }

    // zlib's worst case: a thousandth more, and 12 bytes.
    const std::int64_t room = size + (std::int64_t{size} + 999) / 1000 + 12;
    CBuffer buffer("CPacket::CompressData", room);
    auto length = static_cast<uLongf>(room);
    const bool compressed =
        compress2(buffer.bytes, &length, data, size, Z_BEST_COMPRESSION) == Z_OK;
    PrintCompression(size, length);
    if (compressed)
        Adopt(buffer, length, length);
    AddCompressionHeader(compressed ? COMPRESSION_ZLIB : COMPRESSION_STORED);
    return compressed;
}

bool CPacket::UnCompressData()
{
    if (size == 0)
        return false;
    const bool stored = data[0] == COMPRESSION_STORED + 1;
    RemoveCompressionHeader();
    if (stored)
        return true;

    // The stream does not say how long its payload is. Try more room only when zlib asks for it.
    const Owner_t owner("CPacket::UnCompressData");
    std::int64_t room = std::min(EXPECTED_COMPRESSION_FACTOR * capacity, MAX_BUFFER_BYTES);
    for (;;)
    {
        CBuffer buffer(owner, room);
        auto length = static_cast<uLongf>(room);
        const int result = uncompress(buffer.bytes, &length, data, size);
        if (result == Z_OK)
        {
            Adopt(buffer, length, length);
            return true;
        }
        if (result != Z_BUF_ERROR || room >= ALWAYS_ACCEPTED_PAYLOAD_BYTES)
            break;
        room = std::min(2 * room, ALWAYS_ACCEPTED_PAYLOAD_BYTES);
    }
    DropBuffer(owner);
    return false;
}

bool CPacket::Encrypt(const std::uint8_t* key, const std::uint8_t* iv)
{
    using namespace CryptoPP;
    const Owner_t owner("CPacket::Encrypt");
    try
    {
        ReplaceContent(owner, Transform<Rijndael::Encryption, CBC_Mode_ExternalCipher::Encryption>(
                                  Bytes(), key, iv, owner));
    }
    catch (const Exception& exception)
    {
        platform::PrintLine(exception.what());
        return false;
    }
    encrypted = true;
    return true;
}

bool CPacket::Decrypt(const std::uint8_t* key, const std::uint8_t* iv)
{
    using namespace CryptoPP;
    const Owner_t owner("CPacket::Decrypt");
    ReplaceContent(owner, Transform<Rijndael::Decryption, CBC_Mode_ExternalCipher::Decryption>(
                              Bytes(), key, iv, owner));
    encrypted = false;
    return true;
}

void CPacket::Adopt(CBuffer& buffer, std::size_t newSize, std::size_t newCapacity)
{
    std::swap(data, buffer.bytes);
    size = static_cast<std::int32_t>(newSize);
    capacity = static_cast<std::int32_t>(newCapacity);
}

void CPacket::ReplaceContent(const Owner_t& owner, const std::string& content)
{
    CBuffer buffer(owner, std::ssize(content));
    std::copy(content.begin(), content.end(), buffer.bytes);
    Adopt(buffer, content.size(), content.size());
}

void CPacket::DropBuffer(const Owner_t& owner)
{
    CBuffer none(owner);
    Adopt(none, 0, 0);
}
