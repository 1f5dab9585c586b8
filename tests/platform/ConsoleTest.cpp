#include "platform/Console.h"

#include "tests/support/Helpers.h"

#include <gtest/gtest.h>

TEST(Console, NoOtherThreadWritesIntoALine)
{
    constexpr int LINES_EACH = 50'000;
    testing::internal::CaptureStdout();
    {
        const std::jthread host([] {
            for (int i = 0; i < LINES_EACH; ++i)
                std::fputs("the host's\n", stdout);
        });
        for (int i = 0; i < LINES_EACH; ++i)
            platform::PrintLine("the library's", platform::Flush::No);
    }
    const Lines lines = SplitLines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "the host's"), LINES_EACH);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "the library's"), LINES_EACH);
}
