// Tests of dialogs: a test module's template in dialog units, WM_INITDLG, the modal loop with
// the owner disabled, its answer from the modal procedure or as cancelled, FF_DLGDISMISSED,
// keys that dismiss, bad templates, and the missing shell configuration library.
#include "../pmhost/pmTestSupport.h"

#include <os2fs.h>
#include <os2module.h>
#include <os2pmdlg.h>
#include <os2pmtest.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using pmtest::Log;
using pmtest::Messages;
using pmtest::PmThread;

// Dialogs are loaded from a test module and run without a user: AnswerDialog is called when the
// modal loop has no input left, and supplies the answer that a test prepared in seen. It also
// records there what can be observed only while the loop runs, such as the owner being disabled.
// Keys and messages queued beforehand are handled first, so a dialog they dismiss never reaches
// the hook. SetUp resets seen, loads the module, makes the owner window and installs the hook;
// TearDown undoes this with the hook first.
struct ModalSeen {
    int calls = 0;
    bool ownerEnabled = true;
    HWND dialog = NULLHANDLE;
    ULONG answer = 0;
    BOOL give = FALSE;
};
// The hook has no argument for private data, so tests and hook meet in this variable and in
// ownerWindow.
ModalSeen seen;
HWND ownerWindow = NULLHANDLE;

// Returning FALSE leaves the loop unanswered, which cancels the dialog. The answer is written in
// either case but counts only when give is TRUE.
BOOL AnswerDialog(ULONG kind, HWND hwnd, PVOID data) {
    if (kind != HOSTPM_MODAL_DIALOG) {
        return FALSE;
    }
    ++seen.calls;
    seen.dialog = hwnd;
    // Sampled here because the owner is enabled again by the time WinProcessDlg returns.
    seen.ownerEnabled = WinIsWindowEnabled(ownerWindow) != FALSE;
    *static_cast<PULONG>(data) = seen.answer;
    return seen.give;
}

HWND initFocus = NULLHANDLE;
// Only WinDefDlgProc decides the result; what RecordingProc returns is dropped. For WM_INITDLG,
// mp1 names the item that is to get the focus.
MRESULT EXPENTRY TestDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    pmtest::RecordingProc(hwnd, msg, mp1, mp2); // logged only
    if (msg == WM_INITDLG) {
        initFocus = HWNDFROMMP(mp1);
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

class PmDialog : public testing::Test {
  protected:
    void SetUp() override {
        Log().clear();
        seen = ModalSeen{};
        ASSERT_TRUE(WinRegisterClass(pm_.hab(), "DlgItem", WinDefWindowProc, 0, 0));
        ASSERT_TRUE(WinRegisterClass(pm_.hab(), "Recorder", pmtest::RecordingProc, 0, 0));
        std::string path = std::string(KEL_TEST_EXT_DIR) + "/pmDialogs.dll";
        char failed[256] = "";
        ASSERT_EQ(DosLoadModule(failed, sizeof failed, path.c_str(), &mod_), NO_ERROR) << failed;
        ownerWindow = WinCreateWindow(HWND_DESKTOP, "Recorder", "", WS_VISIBLE, 0, 0, 50, 50, NULLHANDLE,
                                      HWND_TOP, 1, nullptr, nullptr);
        ASSERT_NE(ownerWindow, NULLHANDLE);
        HostPmOnModal(AnswerDialog);
    }
    void TearDown() override {
        // The hook outlives the fixture unless removed, and would then answer the dialogs of other
        // tests.
        HostPmOnModal(nullptr);
        WinDestroyWindow(ownerWindow);
        DosFreeModule(mod_);
    }
    PmThread pm_;
    HMODULE mod_ = NULLHANDLE;
};

TEST_F(PmDialog, TheTemplateIsLaidOutInDialogUnitsAndInitialised) {
    // Loading creates and initialises the dialog but does not run it, so it stays hidden and can
    // be examined at leisure.
    HWND dlg = WinLoadDlg(HWND_DESKTOP, ownerWindow, TestDlgProc, mod_, 100, nullptr);
    ASSERT_NE(dlg, NULLHANDLE);
    EXPECT_FALSE(WinIsWindowVisible(dlg));
    EXPECT_EQ(WinQueryWindow(dlg, QW_OWNER), ownerWindow);
    char text[32];
    WinQueryWindowText(dlg, sizeof text, text);
    EXPECT_STREQ(text, "Test dialog");
    ASSERT_EQ(Messages(WM_INITDLG).size(), 1u);
    HWND second = WinWindowFromID(dlg, 11);
    ASSERT_NE(second, NULLHANDLE);
    EXPECT_EQ(initFocus, second) << "the first item with WS_TABSTOP";
    HWND inner = WinWindowFromID(second, 12);
    ASSERT_NE(inner, NULLHANDLE) << "a child of its item";
    // A nested item has its enclosing item as parent, but the dialog itself as owner.
    EXPECT_EQ(WinQueryWindow(inner, QW_OWNER), dlg);

    // The first point is the item's position and the second its size, both as in the template.
    // Mapping changes them in place to pixels.
    POINTL units[2] = {{48, 8}, {40, 12}};
    ASSERT_TRUE(WinMapDlgPoints(dlg, units, 2, TRUE));
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(second, &swp));
    EXPECT_EQ(swp.x, units[0].x);
    EXPECT_EQ(swp.y, units[0].y);
    EXPECT_EQ(swp.cx, units[1].x);
    EXPECT_EQ(swp.cy, units[1].y);
    // With a character 11 wide, 40 units give 40 * 11 / 4 = 110. The check holds for any character
    // wider than 4, so it does not depend on the exact font.
    EXPECT_GT(swp.cx, 40) << "a unit is a quarter of a character";
    ASSERT_TRUE(WinMapDlgPoints(dlg, units, 2, FALSE));
    EXPECT_EQ(units[0].x, 48);
    EXPECT_EQ(units[1].y, 12);

    EXPECT_TRUE(WinSetDlgItemText(dlg, 13, "changed"));
    EXPECT_EQ(WinQueryDlgItemText(dlg, 13, sizeof text, text), 7u);
    EXPECT_STREQ(text, "changed");
    EXPECT_FALSE(WinSetDlgItemText(dlg, 99, "x"));
    WinDestroyWindow(dlg);
}

TEST_F(PmDialog, TheModalLoopDisablesTheOwnerAndKeepsTheDismissedFlag) {
    HWND dlg = WinLoadDlg(HWND_DESKTOP, ownerWindow, TestDlgProc, mod_, 100, nullptr);
    ASSERT_NE(dlg, NULLHANDLE);
    seen.answer = 42;
    seen.give = TRUE;
    EXPECT_EQ(WinProcessDlg(dlg), 42u);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.dialog, dlg);
    EXPECT_FALSE(seen.ownerEnabled) << "disabled while the dialog runs";
    EXPECT_TRUE(WinIsWindowEnabled(ownerWindow));
    EXPECT_FALSE(WinIsWindowVisible(dlg)) << "dismissed dialogs hide";
    // Dismissing hides the dialog but does not destroy it; the flag remains in its window words.
    EXPECT_NE(WinQueryWindowUShort(dlg, QWS_FLAGS) & FF_DLGDISMISSED, 0);

    // A changed answer shows which value comes back: 42 is the stored result, 7 would mean that
    // the loop had run again.
    seen.answer = 7;
    EXPECT_EQ(WinProcessDlg(dlg), 42u) << "still dismissed: at once, the same value";
    EXPECT_EQ(seen.calls, 1);
    // The last argument is the mask, so only FF_DLGDISMISSED is cleared and the other flags stay.
    ASSERT_TRUE(WinSetWindowBits(dlg, QWS_FLAGS, 0, FF_DLGDISMISSED));
    EXPECT_EQ(WinProcessDlg(dlg), 7u) << "runs again once cleared";
    EXPECT_EQ(seen.calls, 2);

    ASSERT_TRUE(WinSetWindowBits(dlg, QWS_FLAGS, 0, FF_DLGDISMISSED));
    seen.give = FALSE;
    // The hook still wrote 7, but as it returned FALSE that value is ignored.
    EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_CANCEL)) << "an unanswered loop is cancelled";
    WinDestroyWindow(dlg);

    // Having no hook at all gives the same result as a hook that declines.
    HostPmOnModal(nullptr);
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, ownerWindow, TestDlgProc, mod_, 100, nullptr),
              static_cast<ULONG>(DID_CANCEL));
}

TEST_F(PmDialog, EscapeAndEnterDismissThroughTheDefaultProcedure) {
    const struct {
        USHORT vk;
        ULONG result;
    } cases[] = {{VK_ESC, DID_CANCEL}, {VK_NEWLINE, DID_OK}, {VK_ENTER, DID_OK}};
    for (const auto &c : cases) {
        Log().clear();
        seen.calls = 0;
        // Typed before the dialog exists; the key waits in the input until the dialog can receive
        // it.
        ASSERT_TRUE(HostPmTypeKey(KC_VIRTUALKEY, 0, c.vk));
        EXPECT_EQ(WinDlgBox(HWND_DESKTOP, ownerWindow, TestDlgProc, mod_, 100, nullptr), c.result) << c.vk;
        EXPECT_EQ(seen.calls, 0) << "the key ended the loop";
        // The key becomes a WM_COMMAND carrying the button's identifier, which is also the
        // dialog's result.
        ASSERT_EQ(Messages(WM_COMMAND).size(), 1u);
        EXPECT_EQ(Messages(WM_COMMAND)[0].mp1, static_cast<uintptr_t>(c.result));
    }
    // A posted WM_CLOSE cancels too.
    HWND dlg = WinLoadDlg(HWND_DESKTOP, ownerWindow, TestDlgProc, mod_, 100, nullptr);
    ASSERT_NE(dlg, NULLHANDLE);
    WinPostMsg(dlg, WM_CLOSE, MPVOID, MPVOID);
    // The hook stands ready with 5, so DID_CANCEL proves that the posted close was handled first.
    seen.answer = 5;
    seen.give = TRUE;
    EXPECT_EQ(WinProcessDlg(dlg), static_cast<ULONG>(DID_CANCEL));
    WinDestroyWindow(dlg);
}

TEST_F(PmDialog, MissingOrBadTemplatesMakeNoDialog) {
    EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, ownerWindow, nullptr, mod_, 101, nullptr), NULLHANDLE) << "children missing";
    EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, ownerWindow, nullptr, mod_, 103, nullptr), NULLHANDLE) << "too short";
    EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, ownerWindow, nullptr, mod_, 999, nullptr), NULLHANDLE);
    // DID_ERROR lets a caller tell a dialog that could not be made from one that was cancelled,
    // and the owner must not be left disabled.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, ownerWindow, nullptr, mod_, 999, nullptr), static_cast<ULONG>(DID_ERROR));
    EXPECT_TRUE(WinIsWindowEnabled(ownerWindow));
}

TEST(PmShellLibrary, TheConfigurationLibraryIsNotFound) {
    // The bare name, the name with its extension and the full path must all fail in the same way.
    for (const char *name : {"WPCONFIG", "wpconfig.dll", "C:\\OS2\\DLL\\WPCONFIG.DLL"}) {
        char failed[64] = "";
        HMODULE mod = NULLHANDLE;
        EXPECT_EQ(DosLoadModule(failed, sizeof failed, name, &mod), static_cast<APIRET>(ERROR_FILE_NOT_FOUND)) << name;
        EXPECT_EQ(mod, NULLHANDLE);
        // The name is reported exactly as it was asked for, with neither case nor extension
        // changed.
        EXPECT_STREQ(failed, name);
    }
}

} // namespace
