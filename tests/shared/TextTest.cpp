#include "shared/Clock.h"
#include "shared/File.h"
#include "shared/InterfaceRegistry.h"
#include "shared/NetAddress.h"
#include "shared/NumberText.h"
#include "shared/TokenList.h"
#include "tests/support/UnitTest.h"

#include <vessaril/vessaril_server.h>

#include <cmath>
#include <cstring>

namespace
{

using Text = CUnitTest;

TEST_F(Text, Tokenize)
{
    const std::pair<const char*, Lines> cases[] = {
        {" \t\n", {}},
        {"a  b\tc\nd\r", {"a", "b", "c", "d\r"}},
        {R"("" x)", {"x"}},
        {R"(ab"c d"e f)", {"abc de", "f"}},
        {R"("a\"b\nc\td")", {"a\"b\nc\\td"}},
        {R"("a\\" b)", {"a\\\" b"}},
        {R"("open \)", {"open \\"}},
        {R"(a\nb \"c d")", {"a\\nb", "\\c d"}},
        {"\xFF\x80", {"\xFF\x80"}},
    };
    for (const auto& [text, words] : cases)
    {
        CTokenList list;
        list.Tokenize(text);
        EXPECT_EQ(list.GetTokens(), words) << text;
    }
}

TEST_F(Text, TokensAccumulateAndIndicesOutsideGiveNothing)
{
    CTokenList list;
    list.Tokenize("a");
    list.Tokenize("b");
    EXPECT_EQ((Lines{list.GetToken(-1), list.GetToken(0), list.GetToken(1), list.GetToken(2)}),
              (Lines{"", "a", "b", ""}));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(Text, LeadingIntegers)
{
    const std::pair<const char*, std::int32_t> cases[] = {
        {"", 0},
        {"abc", 0},
        {" \t\r12abc", 12},
        {"+042", 42},
        {"-7", -7},
        {"+-7", 0},
        {"- 7", 0},
        {"3.9", 3},
        {"0x10", 0},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MAX},
        {"-99999999999999999999999", INT32_MIN},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseLeadingInt(text), value) << text;
}

TEST_F(Text, LeadingDoubles)
{
    const std::pair<const char*, double> cases[] = {
        {"", 0},
        {" 12abc", 12},
        {"+.5", 0.5},
        {"-1.5E2x", -150},
        {"1e", 1},
        {"1,5", 1},
        {"0x10", 0},
        {"info", 0},
        {"--1", 0},
        {".", 0},
        {"1e-999", 0},
        {"0.01e999", INFINITY},
        {"-1e+999", -INFINITY},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseLeadingDouble(text), value) << text;
}

TEST_F(Text, NetAddresses)
{
    ASSERT_TRUE(NetStartup());
    const std::pair<std::string, const char*> cases[] = {
        {"localhost:22051\n", "127.0.0.1:22051"},
        {"192.168.1.10", "192.168.1.10:0"},
        {"10.0.0.1:80:81", "10.0.0.1:81"},
        {"10.0.0.1:abc", "10.0.0.1:0"},
        {"10.0.0.1:65537", "10.0.0.1:1"},
        {"10.0.0.1:-1", "10.0.0.1:65535"},
        {"1.2.3.999:5", "255.255.255.255:5"},
        {"1host:5", "255.255.255.255:5"},
        {"not..a..name:5", "0.0.0.0:0"},
        {"10.0.0.1:" + std::string(116, ' ') + "1234", "10.0.0.1:12"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(CNetAddress(text).ToString(false), shown) << text;

    const CNetAddress address("127.0.0.1:22051");
    platform::SocketAddress_t raw;
    raw.padding[0] = 9;
    address.GetSockAddr(&raw);
    EXPECT_EQ(std::memcmp(&raw, "\x02\x00\x56\x23\x7F\x00\x00\x01\x09", 9), 0);
    EXPECT_EQ(address.ToString(true), "127.0.0.1");
    NetShutdown();
}

TEST_F(Text, FilesAreReadUntrimmedWithCrLfAsLineFeed)
{
    WriteWhole("file", " a\r\r\nb\r\n");
    EXPECT_EQ(ReadFileText("file"), " a\r\nb\n");
    EXPECT_EQ(ReadFileBytes("file", 5), " a\r\r\n");
    EXPECT_EQ(ReadFileText("missing"), std::nullopt);
    EXPECT_EQ(ReadFileText(".").value_or(""), "");
}

TEST(Clock, CountsSecondsOfThePlatformsCounter)
{
    const double before = GetTime();
    fake::AdvanceClock(1.5);
    EXPECT_EQ(GetTime() - before, 1.5);
}

int g_Objects[2];
const CInterfaceRegistration g_Older([]() -> void* { return &g_Objects[0]; }, "Thing001");
const CInterfaceRegistration g_Newer([]() -> void* { return &g_Objects[1]; }, "Thing001");
const CInterfaceRegistration g_Other([]() -> void* { return &g_Objects[0]; }, "Other001");

TEST(InterfaceRegistry, FindsTheNewestRecordWithExactlyThatName)
{
    int code = -1;
    EXPECT_EQ(CreateInterface("Thing001", &code), &g_Objects[1]);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(CreateInterface("Other001", nullptr), &g_Objects[0]);
    for (const char* name :
         {"thing001", "Thing0011", "Thing", "", static_cast<const char*>(nullptr)})
    {
        code = -1;
        EXPECT_EQ(CreateInterface(name, &code), nullptr);
        EXPECT_EQ(code, 1);
    }
}

} // namespace
