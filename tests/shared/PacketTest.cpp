#include "shared/Packet.h"

#include "tests/support/UnitTest.h"

#include <cryptopp/cryptlib.h>
#include <zlib.h>

using namespace std::string_literals;

namespace
{

bool g_bCompressionFails = false;

} // namespace

// The linker routes the library's calls of compress2 through here.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" decltype(compress2) __real_compress2;
extern "C" int __wrap_compress2(Bytef* out, uLongf* outSize, const Bytef* in, uLong inSize,
                                int level)
{
    return g_bCompressionFails ? Z_MEM_ERROR : __real_compress2(out, outSize, in, inSize, level);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace
{

using Packet = CUnitTest;

constexpr std::size_t MEBIBYTE = 1 << 20;

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// CBC-AES256 from NIST SP 800-38A, F.2.5. The last block, for the padding, is OpenSSL's.
const CPacket KEY =
    MakePacket(FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"));
const CPacket IV = MakePacket(FromHex("000102030405060708090a0b0c0d0e0f"));
const std::string PLAIN =
    FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
const std::string CIPHER =
    FromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
            "3a3aa5e0213db1a9901f9036cf5102d2");

TEST_F(Packet, GrowsByTwiceWhatIsAskedFor)
{
    CPacket packet(false);
    EXPECT_EQ(packet.GetSpace(0), nullptr);
    packet.AddByte(1);
    packet.AddByte(2);
    packet.Initialize(0);
    EXPECT_EQ(BytesOf(packet), "\1\2");
    EXPECT_EQ(packet.capacity, 2);

    packet.Initialize(32);
    packet.AddString(std::string(40, 'x'));
    EXPECT_EQ(BytesOf(packet), std::string(40, 'x') + '\n');
    EXPECT_EQ(packet.capacity, 112);

    EXPECT_THROW(packet.GetSpace(INT32_MAX), std::bad_alloc);
    EXPECT_EQ(packet.size, 41);
}

TEST_F(Packet, ReadersAtAndPastTheEnd)
{
    CPacket packet = MakePacket("\xD2\x04\0\0ab\r\n\ncd\0ef"s);
    EXPECT_EQ(packet.ReadLong(), 1234);
    for (const char* line : {"ab\r", "", "cd", "ef", ""})
        EXPECT_EQ(packet.ReadString(), line);
    EXPECT_EQ(packet.readPosition, packet.size + 1);

    packet.readPosition = packet.size - 3;
    EXPECT_EQ(packet.ReadLong(), -1);
    EXPECT_EQ(packet.readPosition, packet.size + 1);
}

TEST_F(Packet, ACopySharesNothing)
{
    CPacket original = MakePacket("a\nb\n");
    original.ReadString();
    CPacket copy = original;
    original.data[2] = 'x';
    EXPECT_EQ(copy.ReadString(), "b");
    EXPECT_EQ(original.ReadString(), "x");

    const CPacket empty(false);
    EXPECT_EQ(CPacket(empty).data, nullptr);
}

TEST_F(Packet, CompressionStartsAt75BytesAndRoundTrips)
{
    const std::pair<std::string, char> cases[] = {
        {"", 1},
        {std::string(74, 'x'), 1},
        {std::string(75, 'x'), 2},
        {NoiseBytes(75), 2},
        {NoiseBytes(2 * MEBIBYTE), 2},
        {std::string(1000, 'x'), 2},
        {std::string(MEBIBYTE, 'x'), 2},
        // Above what is always accepted, and nearly four times its compressed size.
        {NoiseBytes(MEBIBYTE / 2) + std::string(MEBIBYTE * 3 / 2, 'x'), 2},
    };
    for (const auto& [text, header] : cases)
    {
        CPacket packet = MakePacket(text);
        EXPECT_TRUE(packet.CompressData());
        EXPECT_EQ(packet.data[0], header);
        EXPECT_EQ(packet.capacity, packet.size);
        EXPECT_TRUE(packet.UnCompressData());
        EXPECT_TRUE(BytesOf(packet) == text) << text.size();
    }
    ASSERT_EQ(fake::PrintedLines().size(), 6U);
    EXPECT_EQ(fake::PrintedLines()[0], "Compressing fragments : 75 <-> 12 ratio : 16%");
    EXPECT_EQ(fake::PrintedLines()[1], "Compressing fragments : 75 <-> 86 ratio : 115%");
    EXPECT_EQ(fake::PrintedLines()[3], "Compressing fragments : 1000 <-> 17 ratio : 1.7%");
}

TEST_F(Packet, FailedCompressionLeavesTheStoredForm)
{
    CPacket packet = MakePacket(std::string(100, 'x'));
    g_bCompressionFails = true;
    EXPECT_FALSE(packet.CompressData());
    g_bCompressionFails = false;
    EXPECT_EQ(BytesOf(packet), '\1' + std::string(100, 'x'));
}

TEST_F(Packet, ABombOrADamagedStreamLeavesThePacketEmpty)
{
    const auto compressed = [](const std::string& text) {
        CPacket packet = MakePacket(text);
        packet.CompressData();
        return BytesOf(packet);
    };
    const std::string good = compressed(NoiseBytes(200));
    for (const std::string& bytes :
         {compressed(std::string(MEBIBYTE + 1, 'x')), good.substr(0, 100),
          good.substr(0, good.size() - 1) + '?', "\2"s, "\7text"s, ""s})
    {
        CPacket packet = MakePacket(bytes);
        EXPECT_FALSE(packet.UnCompressData());
        EXPECT_EQ(packet.size, 0);
    }
}

TEST_F(Packet, EncryptionGivesTheKnownAnswerAndLocksThePacket)
{
    CPacket packet = MakePacket(PLAIN);
    ASSERT_TRUE(packet.Encrypt(KEY.data, IV.data));
    packet.AddString("ignored");
    EXPECT_EQ(packet.ReadLong(), 0);
    EXPECT_EQ(packet.ReadString(), "");
    EXPECT_EQ(packet.readPosition, 0);
    EXPECT_EQ(BytesOf(packet), CIPHER);

    ASSERT_TRUE(packet.Decrypt(KEY.data, IV.data));
    EXPECT_FALSE(packet.encrypted);
    EXPECT_EQ(BytesOf(packet), PLAIN);

    CPacket empty(false);
    empty.Encrypt(KEY.data, IV.data);
    EXPECT_EQ(empty.size, 16);
}

TEST_F(Packet, BadCiphertextRaisesAndChangesNothing)
{
    for (const std::string& bytes : {CIPHER.substr(0, 15), CIPHER.substr(0, 16)})
    {
        CPacket packet = MakePacket(bytes);
        EXPECT_THROW(packet.Decrypt(KEY.data, IV.data), CryptoPP::InvalidCiphertext);
        EXPECT_EQ(BytesOf(packet), bytes);
    }
}

} // namespace
