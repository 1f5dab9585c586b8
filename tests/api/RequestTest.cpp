#include "api/VessarilBaseRequest.h"

#include "api/WireFormat.h"
#include "tests/support/UnitTest.h"

#include <numeric>

using namespace std::string_literals;

namespace
{

using Request = CUnitTest;
using WireFormat = CUnitTest;

CVessarilDaemonRequest Make(std::int32_t kind, const Lines& arguments)
{
    CVessarilDaemonRequest request(kind);
    for (const std::string& argument : arguments)
        request.AddArgument(argument);
    return request;
}

TEST_F(Request, AnArgumentCannotForgeALine)
{
    const auto request = Make(3, {"a\" \"b\n0 1 3\0c"s, ""});
    EXPECT_EQ(request.Serialize(), "0 " + std::to_string(request.id) + R"( 3 "a b0 1 3c" "")");
}

TEST_F(Request, OnlyTheSameKindWithTheSameArgumentsMatches)
{
    const auto request = Make(1, {"a", "b"});
    const auto same = Make(1, {"a", "b"});
    EXPECT_EQ(request.Match(&same), &same);
    EXPECT_EQ(request.Match(nullptr), &request);
    for (const auto& other : {Make(2, {"a", "b"}), Make(1, {"a"}), Make(1, {"a", "B"})})
        EXPECT_EQ(request.Match(&other), &request) << other.Serialize();
}

TEST_F(Request, EachHalfOfAnIdentifierIsBelow4095)
{
    std::uint32_t largestHalf = 0;
    for (int i = 0; i < 100'000; ++i)
    {
        const std::uint32_t id = CVessarilDaemonRequest(2).id;
        largestHalf = std::max({largestHalf, id >> 16, id & 0xFFFF});
    }
    EXPECT_EQ(largestHalf, 4094U);
}

TEST_F(Request, AnIndexOutsideTheArgumentsReadsNothing)
{
    const auto request = Make(1, {"a"});
    EXPECT_EQ(request.Argv(0), "a");
    EXPECT_EQ(request.Argv(-1), "");
    EXPECT_EQ(request.Argv(1), "");
    EXPECT_TRUE(Contains(fake::Diagnostics().at(0),
                         "i < Argc( ) \n   Function : IVessarilRequestArguments::Argv\n"
                         "   File : \"api/VessarilBaseRequest.cpp\""));
}

TEST_F(WireFormat, TheShiftWrapsAndIsUndone)
{
    std::array<std::uint8_t, 256> original;
    std::iota(original.begin(), original.end(), 0);
    auto bytes = original;
    ConvertByte(bytes.data(), bytes.data(), 256);
    EXPECT_EQ(bytes[0], 129);
    EXPECT_EQ(bytes[127], 0);
    ConvertChar(bytes.data(), bytes.data(), 256);
    EXPECT_EQ(bytes, original);

    ConvertByte(nullptr, bytes.data(), 256);
    EXPECT_EQ(bytes, original);
    EXPECT_TRUE(Contains(fake::Diagnostics().at(0), "str \n   Function : ConvertByte\n"));
}

TEST_F(WireFormat, DrawnValuesFitTheConnectionMessage)
{
    CKeySource source;
    for (int i = 0; i < 200; ++i)
    {
        KeyBytes bytes{};
        source.DrawKeyBytes(bytes);
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 0);
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 127), 0);
        const std::string id = source.DrawClientId();
        EXPECT_EQ(id.size(), 5U);
        EXPECT_LE(id, "10000");
    }
}

} // namespace
