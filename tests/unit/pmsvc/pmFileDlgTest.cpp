// Tests of the file dialog headless (scripted, cancelled with a line on standard error, the
// 260-byte field without NUL, a chosen name too long) and of the message box as a real dialog
// worked by typed keys.
#include "../pmhost/pmTestSupport.h"

#include <os2pmdlg.h>
#include <os2pmmsgbox.h>
#include <os2pmtest.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using pmtest::PmThread;

FILEDLG Record(const char *filter) {
    FILEDLG fd{};
    fd.cbSize = sizeof fd;
    fd.fl = FDS_CENTER | FDS_OPEN_DIALOG;
    fd.pszTitle = const_cast<PSZ>("Open");
    std::strcpy(fd.szFullFile, filter);
    return fd;
}

TEST(PmFileDialog, ScriptedAnswersCancelAndTheFullField) {
    PmThread pm;
    FILEDLG fd = Record("*.txt;*.kel");
    HostPmScriptFileDialog("C:\\work\\notes.txt");
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), NULLHANDLE);
    EXPECT_EQ(fd.lReturn, DID_OK);
    EXPECT_EQ(fd.lSRC, FDS_SUCCESSFUL);
    EXPECT_STREQ(fd.szFullFile, "C:\\work\\notes.txt");

    fd = Record("*.*");
    HostPmScriptFileDialog(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), NULLHANDLE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a scripted cancel says nothing";
    EXPECT_EQ(fd.lReturn, DID_CANCEL);

    fd = Record("*.*");
    testing::internal::CaptureStderr();
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), NULLHANDLE);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fd.lReturn, DID_CANCEL);
    EXPECT_NE(said.find("\"Open\""), std::string::npos) << said;
    EXPECT_EQ(said.back(), '\n');

    // A filter that fills the field without a NUL: refused before anything reads past it.
    fd = Record("");
    std::memset(fd.szFullFile, 'x', sizeof fd.szFullFile);
    HostPmScriptFileDialog("C:\\a");
    EXPECT_EQ(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), NULLHANDLE);
    EXPECT_EQ(fd.lSRC, FDS_ERR_PATH_TOO_LONG);
    EXPECT_NE(fd.lReturn, DID_OK);

    // The scripted answer above is still queued; a chosen name that does not fit is refused too.
    fd = Record("*.*");
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), NULLHANDLE);
    EXPECT_STREQ(fd.szFullFile, "C:\\a");
    fd = Record("*.*");
    HostPmScriptFileDialog(("C:\\" + std::string(257, 'n')).c_str());
    EXPECT_EQ(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), NULLHANDLE);
    EXPECT_EQ(fd.lSRC, FDS_ERR_PATH_TOO_LONG);
    EXPECT_STREQ(fd.szFullFile, "*.*") << "the field is left as it was";
    fd = Record("*.*");
    HostPmScriptFileDialog(("C:\\" + std::string(256, 'n')).c_str());
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), NULLHANDLE) << "259 bytes and the NUL fit";
    EXPECT_EQ(std::strlen(fd.szFullFile), 259u);

    fd.cbSize = 12;
    EXPECT_EQ(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), NULLHANDLE);
    EXPECT_EQ(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr), NULLHANDLE);
}

class PmRealMessageBox : public testing::Test {
  protected:
    void SetUp() override { HostPmUseDialogs(TRUE); }
    void TearDown() override { HostPmUseDialogs(FALSE); }
    PmThread pm_;
};

TEST_F(PmRealMessageBox, EscapeCancelsWhereCancelExistsAndEnterTakesTheDefault) {
    ULONG before = HostPmQueryMessageBox(nullptr, 0, nullptr, 0, nullptr);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(HostPmTypeKey(KC_VIRTUALKEY, 0, VK_ESC));
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Save changes?", "Editor", 1, MB_OKCANCEL),
              static_cast<ULONG>(MBID_CANCEL));
    ASSERT_TRUE(HostPmTypeKey(KC_VIRTUALKEY, 0, VK_ESC));
    ASSERT_TRUE(HostPmTypeKey(KC_VIRTUALKEY, 0, VK_NEWLINE));
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Done.", "Editor", 1, MB_OK), static_cast<ULONG>(MBID_OK))
        << "Esc does nothing without Cancel";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a real box writes nothing";
    char title[16];
    EXPECT_EQ(HostPmQueryMessageBox(nullptr, 0, title, sizeof title, nullptr), before + 2);
    EXPECT_STREQ(title, "Editor");
    // Nothing typed: the unanswered loop ends with the default button of a box without Cancel.
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "?", "", 1, MB_YESNO | MB_DEFBUTTON2),
              static_cast<ULONG>(MBID_NO));
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "?", "", 1, MB_YESNOCANCEL), static_cast<ULONG>(MBID_CANCEL));
}

} // namespace
