#include "shared/CryptoUtils.h"

#include "tests/support/UnitTest.h"

#include <cryptopp/cryptlib.h>

namespace
{

TEST(Md5, KnownDigests)
{
    const std::pair<std::string, const char*> cases[] = {
        // RFC 1321's own.
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Around the lengths at which the padding needs a second block, by md5sum.
        {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},
        {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
        {std::string(63, 'x'), "7dc2ca208106a2f703567bdff99d8981"},
        {std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
        {std::string(65, 'x'), "1bc932052302d074bdec39795fe00cf6"},
    };
    for (const auto& [text, digest] : cases)
        EXPECT_STREQ(MD5String(text.c_str()), digest) << text;
}

TEST(Md5, TheBitCountCarriesAndFinalClearsTheContext)
{
    MD5Context context;
    context.count[0] = 0xFFFFFFF8;
    std::uint8_t bytes[16] = {};
    MD5Update(&context, bytes, 2);
    EXPECT_EQ(context.count[0], 8U);
    EXPECT_EQ(context.count[1], 1U);
    MD5Final(bytes, &context);
    EXPECT_EQ(context.state[0] | context.count[1] | context.buffer[1], 0U);
}

TEST(Rsa, ABadKeyOrTooLongAMessageRaises)
{
    EXPECT_EQ(
        RSAEncryptString(VESSARIL_DAEMON_PUBLIC_KEY, "", std::string(214, 'm').c_str()).size(),
        512U);
    EXPECT_THROW(RSAEncryptString(VESSARIL_DAEMON_PUBLIC_KEY, "", std::string(215, 'm').c_str()),
                 CryptoPP::Exception);
    EXPECT_THROW(RSAEncryptString("3082", "seed", "message"), CryptoPP::Exception);
    EXPECT_EQ(CountLiveBlocks("RSAEncryptString"), 0);
}

} // namespace
