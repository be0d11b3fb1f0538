// Tests of the headless message boxes, the alarm, the mouse capture and the desktop window:
// default answers by style, scripted answers, the text on standard error.
#include <os2pmmsgbox.h>
#include <os2pmtest.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Pairs a box style with the answer expected when no script supplies one.
struct BoxCase {
    ULONG style;
    ULONG answer;
};

TEST(PmMessageBox, AnswersTheDefaultButtonOfTheStyle) {
    // The default-button bits pick a position within the button set, so the same MB_DEFBUTTON2
    // means No for MB_YESNO, Retry for MB_ABORTRETRYIGNORE and Cancel for MB_ENTERCANCEL.
    const BoxCase cases[] = {
        {MB_OK | MB_ERROR, MBID_OK},
        {MB_YESNO | MB_QUERY, MBID_YES},
        {MB_YESNO | MB_DEFBUTTON2, MBID_NO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, MBID_CANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, MBID_RETRY},
        {MB_RETRYCANCEL, MBID_RETRY},
        {MB_ENTERCANCEL | MB_DEFBUTTON2, MBID_CANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON3, MBID_OK}, // no third button: the first
        {0x000F, MBID_ERROR},                   // no such button set
    };
    // A scripted answer left over from another test would be returned in place of the style's
    // default.
    HostPmClearMessageBoxScript();
    for (const BoxCase &c : cases) {
        // Google Test allows one stderr capture at a time, so each pass ends its own before the
        // next begins.
        testing::internal::CaptureStderr();
        ULONG answer = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "text", "title", 0, c.style);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer) << "style 0x" << std::hex << c.style;
    }
}

TEST(PmMessageBox, WritesTitleAndTextToStandardErrorAndRecordsThem) {
    HostPmClearMessageBoxScript();
    // Other tests in the same process show boxes too, so the count is compared with this starting
    // value and not with a fixed number. Null buffers of size zero ask for the count alone.
    ULONG before = HostPmQueryMessageBox(nullptr, 0, nullptr, 0, nullptr);
    testing::internal::CaptureStderr();
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Cannot create Terminal", "Kelsh", 0, MB_ERROR);
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "ends in a newline\n", nullptr, 0, MB_OK);
    std::string written = testing::internal::GetCapturedStderr();
    // A null title leaves out the "title: " prefix, and text that already ends in a newline does
    // not get a second one.
    EXPECT_EQ(written, "Kelsh: Cannot create Terminal\nends in a newline\n");

    // Eight bytes hold seven characters and the terminator, which is exactly "ends in".
    char text[8];
    char title[64];
    // A value other than MB_OK, so the check below fails if the query leaves it untouched.
    ULONG style = 99;
    EXPECT_EQ(HostPmQueryMessageBox(text, sizeof text, title, sizeof title, &style), before + 2);
    EXPECT_STREQ(text, "ends in") << "cut to the buffer";
    EXPECT_STREQ(title, "");
    EXPECT_EQ(style, static_cast<ULONG>(MB_OK));
}

TEST(PmMessageBox, ScriptedAnswersAreTakenInOrder) {
    HostPmClearMessageBoxScript();
    HostPmScriptMessageBox(MBID_NO);
    HostPmScriptMessageBox(MBID_CANCEL);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "q", "t", 0, MB_YESNO), MBID_NO);
    // MB_YESNO has no Cancel button: a scripted answer is handed out without being matched against
    // the style.
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "q", "t", 0, MB_YESNO), MBID_CANCEL);
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "q", "t", 0, MB_YESNO), MBID_YES)
        << "the script is used up";
    testing::internal::GetCapturedStderr();
}

TEST(PmDesktop, AlarmCaptureAndDesktopHandle) {
    ULONG errors = HostPmAlarmCount(WA_ERROR);
    EXPECT_TRUE(WinAlarm(HWND_DESKTOP, WA_ERROR));
    // 3 is not an alarm the call accepts, and the refused call must not raise the WA_ERROR count
    // either.
    EXPECT_FALSE(WinAlarm(HWND_DESKTOP, 3));
    EXPECT_EQ(HostPmAlarmCount(WA_ERROR), errors + 1);

    // HWND_DESKTOP is a constant that stands for the desktop, while this returns the handle of its
    // actual window. The two differ in value, yet both pass as windows.
    HWND desktop = WinQueryDesktopWindow(0, 0);
    EXPECT_NE(desktop, NULLHANDLE);
    EXPECT_NE(desktop, HWND_DESKTOP);
    EXPECT_TRUE(WinIsWindow(0, desktop));
    EXPECT_TRUE(WinIsWindow(0, HWND_DESKTOP));
    EXPECT_FALSE(WinIsWindow(0, 0x12345));

    EXPECT_FALSE(WinSetCapture(HWND_DESKTOP, 0x12345)) << "not a window";
    EXPECT_FALSE(WinSetCapture(HWND_DESKTOP, HWND_DESKTOP));
    // A null window releases the capture, which is a valid request and so answers TRUE.
    EXPECT_TRUE(WinSetCapture(desktop, NULLHANDLE)) << "the real desktop handle serves too";
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
}

} // namespace
