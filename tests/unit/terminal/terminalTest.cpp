// Tests of the PM console window through the headless window layer: the welcome line and
// prompt, commands and their results, continuation lines, Ctrl+C, its puts, overflow trimming
// with the input anchor, the close confirmation, and input lines of any length.
#include "kelOS2Terminal.h"

#include <os2pmmle.h>
#include <os2pmmsgbox.h>
#include <os2pmtest.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The whole text of a fresh window, first prompt included, so a line too many or too few also
// fails the comparison.
const char kWelcome[] = "Welcome to the Kel shell 8.3 for OS/2 Presentation Manager\n% ";

// One terminal per process: made once, before the first test.
struct Shared {
    Kel_Interp *interp = nullptr;
    HWND client = NULLHANDLE;
    HWND mle = NULLHANDLE;
    // Taken before a test types anything, because the window's text keeps growing from test to
    // test.
    std::string firstText;
};
Shared shared;

std::string Text() {
    // The call without a buffer only asks for the length. The string is then made one longer to
    // hold the terminating zero, which the resize drops again.
    LONG length = HostPmQueryText(shared.mle, nullptr, 0);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    HostPmQueryText(shared.mle, &text[0], length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

class TerminalEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        // The steps depend on each other: PM use is switched on before PM is initialized, the
        // window class needs the resulting anchor block, and the terminal needs both the class and
        // an interpreter.
        KelOS2SetUsePm(1);
        ASSERT_TRUE(KelOS2PMInitialize());
        ASSERT_TRUE(RegisterTerminalClass(KelOS2GetHAB()));
        shared.interp = Kel_CreateInterp();
        // Makes puts to the standard channels show in the window. A test that changes it must set
        // it back.
        Kel_SetVar(shared.interp, "kel_interactive", "1", KEL_GLOBAL_ONLY);
        shared.client = CreateTerminal(KelOS2GetHAB(), shared.interp);
        ASSERT_NE(shared.client, NULLHANDLE);
        // Creating the terminal leaves the focus on its MLE, which is how the tests get its
        // handle.
        shared.mle = WinQueryFocus(HWND_DESKTOP);
        shared.firstText = Text();
    }
};
// Initializing this variable registers the environment before main runs. GoogleTest takes
// ownership of the object, so nothing here deletes it.
testing::Environment *const environment = testing::AddGlobalTestEnvironment(new TerminalEnvironment);

class Terminal : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(shared.mle, NULLHANDLE);
        // The window is shared, so a test that ends without a prompt would spoil the next one.
        // This stops the next test with a clear reason.
        ASSERT_EQ(Text().substr(Text().size() - 2), "% ") << "each test starts at a prompt";
        mark_ = Text().size();
    }
    // Types text into the focus window and dispatches what it causes.
    void Type(const std::string &keys) {
        // A failed assertion leaves only this helper, not the calling test. The pump below handles
        // the queued keys, so the output is in the window when Type returns.
        ASSERT_TRUE(HostPmTypeText(keys.c_str()));
        HostPmPump(nullptr);
    }
    // Output enough for the trimming of at least 1024 characters to leave some.
    void FillUp() { Type("string repeat w 1200\n"); }
    // The text that appeared since the test began.
    std::string Since() { return Text().substr(mark_); }
    LONG Mle(ULONG msg, LONG mp1 = 0, LONG mp2 = 0) {
        return static_cast<LONG>(
            LONGFROMMR(WinSendMsg(shared.mle, msg, MPFROMLONG(mp1), MPFROMLONG(mp2))));
    }
    // An offset from the start of the text. Trimming removes text before it, so the overflow tests
    // compare the end of Text() instead of using Since().
    size_t mark_ = 0;
};

TEST_F(Terminal, OpensWithTheWelcomeLineAndThePromptInASizedFrame) {
    EXPECT_EQ(shared.firstText, kWelcome);
    HWND frame = WinQueryWindow(shared.client, QW_PARENT);
    char title[32];
    WinQueryWindowText(frame, sizeof title, title);
    EXPECT_STREQ(title, "KelPM 8.3");
    EXPECT_TRUE(WinIsWindowVisible(shared.mle));
    EXPECT_EQ(WinWindowFromID(shared.client, 1), shared.mle);
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    // The desktop's default font, System Proportional at the preset size: average width 11,
    // maximum baseline extent 20.
    EXPECT_EQ(swp.cx, 2 * 4 + 80 * 11 + 16) << "80 columns and a scroll bar";
    EXPECT_EQ(swp.cy, 2 * 4 + 25 * 20 + 20) << "25 lines and a title bar";
    ASSERT_TRUE(WinQueryWindowPos(shared.mle, &swp));
    EXPECT_EQ(swp.cx, 80 * 11 + 16) << "the MLE fills the client";
    // The window procedure finds its interpreter through this window word.
    EXPECT_EQ(WinQueryWindowPtr(shared.client, 0), shared.interp);
    char font[16];
    EXPECT_GT(WinQueryPresParam(shared.mle, PP_FONTNAMESIZE, 0, nullptr, sizeof font, font, 0), 0ul);
    EXPECT_STREQ(font, "8.Courier");
    EXPECT_EQ(Mle(MLM_QUERYTEXTLIMIT), 0x100000);
}

TEST_F(Terminal, CommandsShowTheirResultOnTheirOwnLineAndAPrompt) {
    const struct {
        const char *typed;
        const char *shown;
    } cases[] = {
        {"set a 5\n", "set a 5\n5\n% "},
        {"set a\n", "set a\n5\n% "},
        {"list\n", "list\n% "},
        {"error oops\n", "error oops\noops\n% "},
        {"% set b 2\n", "% set b 2\n2\n% "}, // a prompt typed along is dropped
    };
    // An empty result, as from list, adds no blank line, and an error message is shown just like a
    // result.
    for (const auto &c : cases) {
        mark_ = Text().size();
        Type(c.typed);
        EXPECT_EQ(Since(), c.shown) << c.typed;
    }
    // Shows that the line typed with a prompt in front was really evaluated, not just echoed.
    EXPECT_STREQ(Kel_GetVar(shared.interp, "b", KEL_GLOBAL_ONLY), "2");
}

TEST_F(Terminal, IncompleteCommandsContinueWithTheSecondPrompt) {
    Type("if 1 {\n");
    EXPECT_EQ(Since(), "if 1 {\n> ");
    Type("set c 7\n");
    EXPECT_EQ(Since(), "if 1 {\n> set c 7\n> ");
    // The closing brace completes the command. Only then are the three lines evaluated together,
    // giving 7 and the normal prompt.
    Type("}\n");
    EXPECT_EQ(Since(), "if 1 {\n> set c 7\n> }\n7\n% ");
}

TEST_F(Terminal, CtrlCDropsTheInputAndTheCommandBeingAssembled) {
    Type("if 1 {\n");
    Type("set lost 1");
    ASSERT_TRUE(HostPmTypeKey(KC_CHAR | KC_CTRL | KC_SCANCODE, 'c', 0));
    HostPmPump(nullptr);
    EXPECT_EQ(Since(), "if 1 {\n> set lost 1\n% ");
    // Had the open "if 1 {" survived Ctrl+C, this line would be answered with the continuation
    // prompt instead of 1.
    Type("set d 1\n");
    EXPECT_EQ(Since(), "if 1 {\n> set lost 1\n% set d 1\n1\n% ");
    EXPECT_EQ(Kel_GetVar(shared.interp, "lost", KEL_GLOBAL_ONLY), nullptr);
}

TEST_F(Terminal, PutsWritesIntoTheWindow) {
    const struct {
        const char *typed;
        const char *shown;
    } cases[] = {
        {"puts hello\n", "puts hello\nhello\n% "},
        {"puts -nonewline abc\n", "puts -nonewline abc\nabc% "},
        {"puts stdout two\n", "puts stdout two\ntwo\n% "},
        {"puts stderr {a\nb} nonew\n", "puts stderr {a\n> b} nonew\na\nb% "},
        {"puts\n", "puts\nwrong # args: should be \"puts ?-nonewline? ?channelId? string\"\n% "},
        {"puts a b c\n", "puts a b c\nbad argument \"c\": should be \"nonewline\"\n% "},
        {"puts nosuch x\n", "puts nosuch x\ncan not find channel named \"nosuch\"\n% "},
    };
    // Without a newline the prompt follows the output directly, as in "abc% ". The old trailing
    // argument may be shortened, so nonew is accepted while c is refused.
    for (const auto &c : cases) {
        mark_ = Text().size();
        Type(c.typed);
        EXPECT_EQ(Since(), c.shown) << c.typed;
    }
}

TEST_F(Terminal, PutsToAStandardChannelLeavesTheWindowWhenNotInteractive) {
    Kel_SetVar(shared.interp, "kel_interactive", "0", KEL_GLOBAL_ONLY);
    testing::internal::CaptureStdout();
    // The flush pushes the channel's buffer out before the capture ends.
    Type("puts stdout away; flush stdout\n");
    std::string written = testing::internal::GetCapturedStdout();
    // Set back before the checks, so that later tests find the window interactive whatever happens
    // here.
    Kel_SetVar(shared.interp, "kel_interactive", "1", KEL_GLOBAL_ONLY);
    EXPECT_EQ(written.substr(0, 4), "away");
    EXPECT_EQ(Since(), "puts stdout away; flush stdout\n% ");
}

TEST_F(Terminal, AnInputLineLongerThan256BytesIsEvaluatedWhole) {
    std::string word(300, 'x');
    Type("set long " + word + "\n");
    EXPECT_EQ(Since(), "set long " + word + "\n" + word + "\n% ");
    Type("string length $long\n");
    // Seven characters are the newline, 300, another newline and the prompt, so the variable holds
    // all 300 characters.
    EXPECT_EQ(Since().substr(Since().size() - 7), "\n300\n% ");
}

TEST_F(Terminal, OverflowingOutputTrimsTheStartAndKeepsTheInputInPlace) {
    FillUp();
    LONG length = Mle(MLM_QUERYTEXTLENGTH);
    // The message returns zero when the new limit is accepted, hence the false assertion.
    ASSERT_FALSE(Mle(MLM_SETTEXTLIMIT, length + 1500));
    Type("set q 9"); // typed, not yet entered
    std::string output(1600, 'y');
    // The second argument 1 adds a newline, making 1601 characters. With the 7 typed ones the text
    // would be length + 1608, which is 108 over the limit, so 1024 go and length + 584 remain.
    TerminalWriteText(output.c_str(), 1);
    LONG after = Mle(MLM_QUERYTEXTLENGTH);
    EXPECT_LE(after, length + 1500);
    EXPECT_EQ(after, length + 7 + 1601 - 1024) << "1024 characters went at the start";
    std::string text = Text();
    EXPECT_EQ(text.substr(text.size() - 11), "yyy\nset q 9") << "output went before the input";
    // Enter must still evaluate exactly "set q 9". This fails if the start of the input is not
    // moved back along with the trimmed text.
    Type("\n");
    text = Text();
    EXPECT_EQ(text.substr(text.size() - 14), "y\nset q 9\n9\n% ");
    Mle(MLM_SETTEXTLIMIT, 0x100000);
}

TEST_F(Terminal, OverflowingTypingTrimsTheStartAndKeepsTheInputInPlace) {
    FillUp();
    LONG length = Mle(MLM_QUERYTEXTLENGTH);
    // The trim takes 1024 characters from the start, so there must be more than that in front of
    // the input.
    ASSERT_GT(length, 1024);
    ASSERT_FALSE(Mle(MLM_SETTEXTLIMIT, length + 3));
    Type("set r 12"); // the fourth character overflows
    // All eight typed characters are kept, including the fourth, which caused the trim: length + 8
    // - 1024.
    EXPECT_EQ(Mle(MLM_QUERYTEXTLENGTH), length + 8 - 1024);
    Type("\n");
    std::string text = Text();
    EXPECT_EQ(text.substr(text.size() - 16), "% set r 12\n12\n% ");
    Mle(MLM_SETTEXTLIMIT, 0x100000);
}

TEST_F(Terminal, OutputLargerThanTheLimitRaisesIt) {
    LONG length = Mle(MLM_QUERYTEXTLENGTH);
    ASSERT_FALSE(Mle(MLM_SETTEXTLIMIT, length + 10));
    std::string output(3000, 'z');
    TerminalWriteText(output.c_str(), 1);
    // The output and its newline make 3001 characters, and the limit must end up above that.
    EXPECT_GE(Mle(MLM_QUERYTEXTLIMIT), 3002);
    EXPECT_LE(Mle(MLM_QUERYTEXTLENGTH), Mle(MLM_QUERYTEXTLIMIT));
    std::string text = Text();
    ASSERT_GE(text.size(), output.size() + 1);
    EXPECT_EQ(text.substr(text.size() - output.size() - 1), output + "\n");
    // The output ended with a newline and no command ran, so the prompt that the next SetUp looks
    // for is written by hand, without a newline.
    TerminalWriteText("% ", 0);
    Mle(MLM_SETTEXTLIMIT, 0x100000);
}

TEST_F(Terminal, OtherMleNoticesAreAnsweredAsBefore) {
    // An overflow caused by a font change, not by text, must not trim anything. The last check
    // confirms that the window's text is untouched.
    MLEOVERFLOW font{MLFEFR_FONT, 5, 0, 0};
    EXPECT_EQ(WinSendMsg(shared.client, WM_CONTROL, MPFROM2SHORT(1, MLN_OVERFLOW), MPFROMP(&font)),
              nullptr);
    // The headless message box also prints to standard error; the capture keeps that out of the
    // test's output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinSendMsg(shared.client, WM_CONTROL, MPFROM2SHORT(1, MLN_MEMERROR), MPVOID), nullptr);
    testing::internal::GetCapturedStderr();
    char text[64];
    char title[16];
    ULONG style = 0;
    HostPmQueryMessageBox(text, sizeof text, title, sizeof title, &style);
    EXPECT_STREQ(text, "MLE says \"MLN_MEMERROR\"");
    EXPECT_STREQ(title, "KelPM 8.3");
    EXPECT_EQ(style, 0x40ul);
    EXPECT_EQ(Since(), "");
}

TEST_F(Terminal, CloseAsksFirstAndNoKeepsTheWindow) {
    HWND frame = WinQueryWindow(shared.client, QW_PARENT);
    // Answers left by an earlier test would be used first, so the script is emptied before No is
    // queued.
    HostPmClearMessageBoxScript();
    HostPmScriptMessageBox(MBID_NO);
    testing::internal::CaptureStderr();
    WinPostMsg(frame, WM_CLOSE, MPVOID, MPVOID);
    // Starts as TRUE, so FALSE afterwards shows that the pump reported no quit.
    ULONG quit = TRUE;
    HostPmPump(&quit);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "KelPM 8.3: Do you really want to exit?\n");
    EXPECT_FALSE(quit);
    char text[64];
    ULONG style = 0;
    HostPmQueryMessageBox(text, sizeof text, nullptr, 0, &style);
    EXPECT_STREQ(text, "Do you really want to exit?");
    EXPECT_EQ(style, 0x14ul);
    EXPECT_TRUE(WinIsWindow(KelOS2GetHAB(), frame));
    EXPECT_EQ(Since(), "");
}

TEST_F(Terminal, CloseAnsweredYesEndsTheProcessWithStatusZero) {
    // In this style the child runs the test program afresh and builds its own terminal, so neither
    // the queued Yes nor the exit touches the window of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Status 3 is reached only if WM_CLOSE returns, so it cannot be mistaken for the expected 0.
    // The text is matched against the child's standard error.
    EXPECT_EXIT(
        {
            HostPmScriptMessageBox(MBID_YES);
            WinSendMsg(WinQueryWindow(shared.client, QW_PARENT), WM_CLOSE, MPVOID, MPVOID);
            _exit(3);
        },
        testing::ExitedWithCode(0), "Do you really want to exit");
}

} // namespace
