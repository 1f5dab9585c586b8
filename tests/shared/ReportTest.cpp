#include "shared/Report.h"

#include "tests/support/UnitTest.h"

struct Checked_t
{
    static const char* Half(int number)
    {
        ASSERT(number % 2 == 0);
        return "went on";
    }
};

namespace
{

using Report = CUnitTest;

TEST_F(Report, TextsReachTheDebuggerTheBoxAndTheirOwnLogUnchanged)
{
    WriteWhole("xErrorlog.txt", "stale");
    Warning("before the logs are open");
    OpenLogs("x");
    Error("broken %i", 7);
    Warning("one");
    Warning("%s", "two");
    CloseLogs();

    EXPECT_EQ(ReadWhole("xErrorlog.txt"), "broken 7");
    EXPECT_EQ(ReadWhole("xWarninglog.txt"), "onetwo");
    EXPECT_EQ(fake::Diagnostics(),
              (Lines{"debugger: before the logs are open", "debugger: broken 7",
                     "box Error !: broken 7", "debugger: one", "debugger: two"}));
}

TEST_F(Report, LongTextsAreCut)
{
    const std::string text(5000, 'w');
    Warning("%s", text.c_str());
    AssertFailed("", text.c_str(), 1, "", "");
    EXPECT_EQ(fake::Diagnostics().front(), "debugger: " + text.substr(0, 4095));
    EXPECT_EQ(fake::Diagnostics().back().size(), std::string("box Assert Error !: ").size() + 2047);
}

TEST_F(Report, AFailedLogStaysSilentEvenWhenItOpensLater)
{
    const std::function<void()> failures[] = {
        [] { CloseLogs(); },
        [] { OpenLogs("no/such/folder/"); },
        [] { OpenLogs("x"), OpenLogs("x"), CloseLogs(); },
    };
    for (const auto& fail : failures)
    {
        g_WarningLog.clear();
        WriteWhole("xWarninglog.txt", "stale");
        fail();
        OpenLogs("x");
        Warning("lost");
        CloseLogs();
        EXPECT_EQ(ReadWhole("xWarninglog.txt"), "");
    }
}

TEST_F(Report, AssertionTexts)
{
    EXPECT_FALSE(AssertFailed("a/b.cpp", "out", 140, "ConvertByte", ""));
    const std::string box =
        "Assertion failed : out    \n\nFunction : ConvertByte\nFile : \"a/b.cpp\" Line : 140.\n\n"
        "Please contact the application's support team for more informations.\n"
        "Press retry to debug the application.";
    EXPECT_EQ(fake::Diagnostics(),
              (Lines{"debugger: Assert Error : out \n   Function : ConvertByte\n"
                     "   File : \"a/b.cpp\", Line : 140\n",
                     "debugger: " + box, "box Assert Error !: " + box}));

    AssertFailed("", "out", 1, "", "why");
    EXPECT_TRUE(Contains(fake::Diagnostics().back(), "Assertion failed : out : why \n"));
}

TEST_F(Report, AFailedCheckNamesItselfBreaksOnlyOnRetryAndGoesOn)
{
    Checked_t::Half(2);
    EXPECT_EQ(fake::Diagnostics(), Lines{});

    EXPECT_STREQ(Checked_t::Half(3), "went on");
    EXPECT_TRUE(
        Contains(fake::Diagnostics().at(0), "number % 2 == 0 \n   Function : Checked_t::Half\n"));
    EXPECT_EQ(fake::TakeBreakCount(), 0);

    fake::AnswerAssertionsWith(platform::AssertionAnswer::Retry);
    EXPECT_STREQ(Checked_t::Half(3), "went on");
    EXPECT_EQ(fake::TakeBreakCount(), 1);
}

TEST(ReportDeath, AbortEndsTheProcess)
{
    fake::AnswerAssertionsWith(platform::AssertionAnswer::Abort);
    EXPECT_DEATH(Checked_t::Half(3), "");
}

} // namespace
