// Tests of the file dialog headless (scripted, cancelled with a line on standard error, the
// 260-byte field without NUL, a chosen name too long), of the message box as a real dialog and
// of the real file dialog in a directory of files, worked by typed keys.
#include "../pmhost/pmTestSupport.h"

#include <os2fs.h>
#include <os2pmdlg.h>
#include <os2pmmsgbox.h>
#include <os2pmtest.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    // Enter presses the default button, whichever it is.
    ASSERT_TRUE(HostPmTypeText("\n"));
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "?", "", 1, MB_YESNOCANCEL | MB_DEFBUTTON2),
              static_cast<ULONG>(MBID_NO));
    // Tab moves the focus on from the default button; Enter presses the one with the focus.
    ASSERT_TRUE(HostPmTypeText("\t\n"));
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "?", "", 1, MB_YESNOCANCEL), static_cast<ULONG>(MBID_NO));
    ASSERT_TRUE(HostPmTypeText("\t\t\t\n"));
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "?", "", 1, MB_YESNOCANCEL), static_cast<ULONG>(MBID_YES))
        << "Tab wraps around";
    // A mnemonic presses its button, either case; a letter of none does nothing.
    ASSERT_TRUE(HostPmTypeText("zN"));
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "?", "", 1, MB_YESNOCANCEL), static_cast<ULONG>(MBID_NO));
    ASSERT_TRUE(HostPmTypeText("i"));
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "?", "", 1, MB_ABORTRETRYIGNORE), static_cast<ULONG>(MBID_IGNORE));
    // Nothing typed: the unanswered loop ends with the default button of a box without Cancel.
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "?", "", 1, MB_YESNO | MB_DEFBUTTON2),
              static_cast<ULONG>(MBID_NO));
    EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "?", "", 1, MB_YESNOCANCEL), static_cast<ULONG>(MBID_CANCEL));
}

} // namespace

namespace {

// The name of a file of this machine on drive C:.
std::string Os2Name(std::string path) {
    for (char &c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path;
}

// A directory with files of three types and a subdirectory, current while a test runs.
class PmRealFileDialog : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pmfiledlgXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        for (const char *f : {"a.txt", "b.kel", "c.dat", "sub/inner.txt"}) {
            if (std::strchr(f, '/') != nullptr) {
                mkdir((dir_ + "/sub").c_str(), 0700);
            }
            FILE *file = std::fopen((dir_ + "/" + f).c_str(), "w");
            ASSERT_NE(file, nullptr);
            std::fclose(file);
        }
        ULONG cb = sizeof old_;
        ASSERT_EQ(DosQueryCurrentDir(0, reinterpret_cast<PBYTE>(old_), &cb), NO_ERROR);
        ASSERT_EQ(DosSetCurrentDir(Os2Name(dir_).c_str()), NO_ERROR);
        HostPmUseDialogs(TRUE);
    }
    void TearDown() override {
        HostPmUseDialogs(FALSE);
        HostPmOnModal(nullptr);
        EXPECT_EQ(DosSetCurrentDir((std::string("\\") + old_).c_str()), NO_ERROR);
        for (const char *f : {"a.txt", "b.kel", "c.dat", "sub/inner.txt"}) {
            unlink((dir_ + "/" + f).c_str());
        }
        rmdir((dir_ + "/sub").c_str());
        rmdir(dir_.c_str());
    }
    PmThread pm_;
    std::string dir_;
    char old_[4096];
};

std::vector<std::string> Items(HWND list) {
    std::vector<std::string> out;
    LONG n = LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
    for (LONG i = 0; i < n; ++i) {
        char buf[64];
        WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof buf), MPFROMP(buf));
        out.push_back(buf);
    }
    return out;
}

std::vector<std::string> seenFiles, seenDirs;
BOOL LookAndCancel(ULONG kind, HWND dialog, PVOID data) {
    if (kind != HOSTPM_MODAL_DIALOG) {
        return FALSE;
    }
    seenFiles = Items(WinWindowFromID(dialog, DID_FILES_LB));
    seenDirs = Items(WinWindowFromID(dialog, DID_DIRECTORY_LB));
    *static_cast<PULONG>(data) = DID_CANCEL;
    return TRUE;
}

std::string Tail(const std::string &path, size_t parts) {
    size_t at = path.size();
    for (size_t i = 0; i < parts && at != std::string::npos && at > 0; ++i) {
        at = path.find_last_of('\\', at - 1);
    }
    return at == std::string::npos ? path : path.substr(at);
}

TEST_F(PmRealFileDialog, ListsFilteredFilesAndTypedNamesChooseOrEnterDirectories) {
    HostPmOnModal(LookAndCancel);
    FILEDLG fd = Record("*.txt;*.kel;*.txt");
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), NULLHANDLE);
    EXPECT_EQ(fd.lReturn, DID_CANCEL);
    EXPECT_EQ(seenFiles, (std::vector<std::string>{"a.txt", "b.kel"}));
    EXPECT_EQ(seenDirs, (std::vector<std::string>{"..", "sub"}));

    ASSERT_TRUE(HostPmTypeText("a.txt\n"));
    fd = Record("*.txt");
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), NULLHANDLE);
    EXPECT_EQ(fd.lReturn, DID_OK);
    EXPECT_EQ(Tail(fd.szFullFile, 2), "\\" + dir_.substr(dir_.find_last_of('/') + 1) + "\\a.txt");
    EXPECT_EQ(fd.szFullFile[1], ':');

    // A directory typed is entered, then a name there is chosen.
    ASSERT_TRUE(HostPmTypeText("sub\ninner.txt\n"));
    fd = Record("*.*");
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), NULLHANDLE);
    EXPECT_EQ(fd.lReturn, DID_OK);
    EXPECT_EQ(Tail(fd.szFullFile, 2), "\\sub\\inner.txt");

    // Tab to the file list, Down twice, Enter: the second file, its name shown in the field.
    ASSERT_TRUE(HostPmTypeText("\t\t"));
    ASSERT_TRUE(HostPmTypeKey(KC_VIRTUALKEY, 0, VK_DOWN));
    ASSERT_TRUE(HostPmTypeKey(KC_VIRTUALKEY, 0, VK_DOWN));
    ASSERT_TRUE(HostPmTypeText("\n"));
    fd = Record("*.txt;*.kel");
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), NULLHANDLE);
    EXPECT_EQ(fd.lReturn, DID_OK);
    EXPECT_EQ(Tail(fd.szFullFile, 1), "\\b.kel");

    ASSERT_TRUE(HostPmTypeText("zz"));
    ASSERT_TRUE(HostPmTypeKey(KC_VIRTUALKEY, 0, VK_ESC));
    fd = Record("*.*");
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), NULLHANDLE);
    EXPECT_EQ(fd.lReturn, DID_CANCEL);
    EXPECT_STREQ(fd.szFullFile, "*.*");

    // A name that makes the full name too long.
    ASSERT_TRUE(HostPmTypeText((std::string(258, 'n') + "\n").c_str()));
    fd = Record("*.*");
    EXPECT_EQ(WinFileDlg(HWND_DESKTOP, HWND_DESKTOP, &fd), NULLHANDLE);
    EXPECT_EQ(fd.lSRC, FDS_ERR_PATH_TOO_LONG);
}

} // namespace
