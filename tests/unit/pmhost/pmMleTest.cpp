// Tests of the multi-line edit control: import and export in each format, line queries,
// insertion, deletion and the selection, the text limit with its overflow notifications, and
// editing by keyboard.
#include "pmTestSupport.h"

#include <os2pmmle.h>
#include <os2pmtest.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using pmtest::PmThread;

// The owner: answers overflows by deleting `trim` characters at the start when trim > 0.
LONG trim = 0;
std::vector<std::pair<USHORT, LONG>> notices; // (code, bytes over)
// The first short of mp2 from each WM_CHAR that reaches the owner, in order.
std::vector<USHORT> ownerKeys;

// Plays the owner in the overflow exchange: it notes each notification in notices, then either
// refuses with FALSE or makes room and answers TRUE. Keys that the control passes up are collected
// in ownerKeys.
MRESULT EXPENTRY OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL) {
        USHORT code = SHORT2FROMMP(mp1);
        HWND mle = WinWindowFromID(hwnd, SHORT1FROMMP(mp1));
        if (code == MLN_OVERFLOW || code == MLN_TEXTOVERFLOW) {
            // The two notifications carry the excess differently: MLN_OVERFLOW points to a
            // structure, MLN_TEXTOVERFLOW has the number itself in mp2.
            LONG over = code == MLN_OVERFLOW ? static_cast<POVERFLOW>(PVOIDFROMMP(mp2))->nBytesOver
                                             : static_cast<LONG>(LONGFROMMP(mp2));
            if (code == MLN_OVERFLOW) {
                EXPECT_EQ(static_cast<POVERFLOW>(PVOIDFROMMP(mp2))->afErrInd,
                          static_cast<ULONG>(MLFETL_TEXTBYTES));
            }
            notices.emplace_back(code, over);
            if (trim == 0) {
                return MRFROMLONG(FALSE);
            }
            // The room must exist before TRUE is returned, so the deletion is sent to the control
            // while it is still waiting for this answer.
            WinSendMsg(mle, MLM_DELETE, MPFROMLONG(0), MPFROMLONG(trim));
            return MRFROMLONG(TRUE);
        }
        return MRFROMLONG(0);
    }
    if (msg == WM_CHAR) {
        ownerKeys.push_back(SHORT1FROMMP(mp2));
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Sets up an edit control with id 7 under a recording owner. The owner's answers and records are
// globals, so SetUp resets them before each test.
class PmMle : public testing::Test {
  protected:
    void SetUp() override {
        trim = 0;
        notices.clear();
        ownerKeys.clear();
        ASSERT_TRUE(WinRegisterClass(pm_.hab(), "MleOwner", OwnerProc, 0, 0));
        owner_ = WinCreateWindow(HWND_DESKTOP, "MleOwner", "", 0, 0, 0, 100, 100, NULLHANDLE,
                                 HWND_TOP, 1, nullptr, nullptr);
        MLECTLDATA data{};
        data.cbCtlData = sizeof data;
        // The starting text limit, high enough that overflows occur only in tests that lower it.
        data.cchText = 0x100000;
        data.afFormatFlags = MLFFMTRECT_MATCHWINDOW;
        mle_ = WinCreateWindow(owner_, WC_MLE, "", 0x8000000F, 0, 0, 100, 100, owner_, HWND_TOP,
                               7, &data, nullptr);
        ASSERT_NE(mle_, NULLHANDLE);
        // Import and export pass their text through this buffer, so it has to be announced before
        // the first Import.
        WinSendMsg(mle_, MLM_SETIMPORTEXPORT, MPFROMP(buffer_), MPFROMLONG(sizeof buffer_));
    }
    void TearDown() override { WinDestroyWindow(owner_); }

    LONG Send(ULONG msg, LONG mp1 = 0, LONG mp2 = 0) {
        return static_cast<LONG>(LONGFROMMR(WinSendMsg(mle_, msg, MPFROMLONG(mp1), MPFROMLONG(mp2))));
    }
    // Imports text at ipt; returns the count imported.
    LONG Import(const std::string &text, IPT ipt) {
        // The text has to fit into the 64 bytes of buffer_. The control updates the insertion
        // point through the pointer it is given, which here is the local copy.
        memcpy(buffer_, text.data(), text.size());
        return static_cast<LONG>(LONGFROMMR(
            WinSendMsg(mle_, MLM_IMPORT, MPFROMP(&ipt), MPFROMLONG(text.size()))));
    }
    std::string Text() {
        char text[4096];
        HostPmQueryText(mle_, text, sizeof text);
        return text;
    }

    PmThread pm_;
    HWND owner_ = NULLHANDLE;
    HWND mle_ = NULLHANDLE;
    char buffer_[64];
};

TEST_F(PmMle, ImportAndExportConvertLineEndsByFormat) {
    EXPECT_EQ(Send(MLM_QUERYTEXTLIMIT), 0x100000);
    // Eight bytes go in and 7 are counted, since CR LF becomes a single line break.
    EXPECT_EQ(Import("one\r\ntwo", 0), 7);
    EXPECT_EQ(Text(), "one\ntwo");
    EXPECT_EQ(Send(MLM_QUERYTEXTLENGTH), 7) << "a line break counts one";
    // Measured as exported text, where the line break takes two bytes again: 3 + 2 + 3 = 8.
    EXPECT_EQ(Send(MLM_QUERYFORMATTEXTLENGTH, 0, -1), 8);

    IPT ipt = 2;
    ULONG count = 3; // "e", line break, "t"
    // Starts at position 2 and takes three characters, which make four bytes. The call moves ipt
    // on to 5 and counts down to 0 what remains to be exported.
    LONG copied = LONGFROMMR(WinSendMsg(mle_, MLM_EXPORT, MPFROMP(&ipt), MPFROMP(&count)));
    EXPECT_EQ(std::string(buffer_, copied), "e\r\nt");
    EXPECT_EQ(ipt, 5);
    EXPECT_EQ(count, 0ul);

    // Four bytes would hold "one" and the CR, but not the LF. The export stops after three
    // characters, leaving ipt at 3 and 100 - 3 = 97 still to do.
    WinSendMsg(mle_, MLM_SETIMPORTEXPORT, MPFROMP(buffer_), MPFROMLONG(4));
    ipt = 0;
    count = 100;
    copied = LONGFROMMR(WinSendMsg(mle_, MLM_EXPORT, MPFROMP(&ipt), MPFROMP(&count)));
    EXPECT_EQ(std::string(buffer_, copied), "one") << "a CR LF is not split by the buffer";
    EXPECT_EQ(ipt, 3);
    EXPECT_EQ(count, 97ul);
    // Back to the full buffer, which the imports below need.
    WinSendMsg(mle_, MLM_SETIMPORTEXPORT, MPFROMP(buffer_), MPFROMLONG(sizeof buffer_));

    EXPECT_TRUE(Send(MLM_FORMAT, MLFIE_NOTRANS));
    EXPECT_EQ(Import("\r\n!", 7), 3) << "taken as they are";
    EXPECT_EQ(Text(), "one\ntwo\r\n!");
    EXPECT_TRUE(Send(MLM_FORMAT, MLFIE_WINFMT));
    // CR CR LF marks a soft break in this format, so of the five bytes only "a" and "b" are
    // counted.
    EXPECT_EQ(Import("a\r\r\nb", 0), 2) << "a soft line break is dropped";
    EXPECT_FALSE(Send(MLM_FORMAT, 3));

    EXPECT_TRUE(WinSetWindowText(mle_, "x\r\ny"));
    EXPECT_EQ(Text(), "x\ny");
    char text[16];
    // Reading through the window text call gives CR LF again, so the four bytes differ from the
    // three characters the control holds.
    EXPECT_EQ(WinQueryWindowText(mle_, sizeof text, text), 4);
    EXPECT_STREQ(text, "x\r\ny");
}

TEST_F(PmMle, LineQueries) {
    // Line breaks sit at positions 3, 7 and 8, so the lines start at 0, 4, 8 and 9 and the text
    // ends at 13.
    Import("one\r\ntwo\r\n\r\nfour", 0); // one\ntwo\n\nfour
    EXPECT_EQ(Send(MLM_QUERYLINECOUNT), 4);
    const struct {
        IPT ipt;
        LONG line;
        LONG length;
    } cases[] = {{0, 0, 3}, {3, 0, 3}, {4, 1, 3}, {8, 2, 0}, {9, 3, 4}, {13, 3, 4}, {99, 3, 4}};
    for (const auto &c : cases) {
        EXPECT_EQ(Send(MLM_LINEFROMCHAR, c.ipt), c.line) << c.ipt;
        EXPECT_EQ(Send(MLM_QUERYLINELENGTH, c.ipt), c.length) << c.ipt;
    }
    const LONG starts[] = {0, 4, 8, 9, -1};
    for (LONG line = 0; line < 5; line++) {
        EXPECT_EQ(Send(MLM_CHARFROMLINE, line), starts[line]) << line;
    }
}

TEST_F(PmMle, InsertReplacesTheSelectionAndDeleteMovesPointsBack) {
    Import("hello world", 0);
    // Selects "world", which the insertion then replaces. The cursor ends behind the new text, at
    // 6 + 5 = 11.
    Send(MLM_SETSEL, 6, 11);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(mle_, MLM_INSERT, MPFROMP("there"), MPVOID)), 5ul);
    EXPECT_EQ(Text(), "hello there");
    EXPECT_EQ(Send(MLM_QUERYSEL, MLFQS_CURSORSEL), 11);
    Send(MLM_SETSEL, 8, 10);
    Send(MLM_SETFIRSTCHAR, 6);
    // Removing six characters before the points shifts them all back by six: the anchor from 8 to
    // 2, the cursor from 10 to 4 and the first visible character from 6 to 0.
    EXPECT_EQ(Send(MLM_DELETE, 0, 6), 6);
    EXPECT_EQ(Text(), "there");
    EXPECT_EQ(Send(MLM_QUERYSEL, MLFQS_ANCHORSEL), 2);
    EXPECT_EQ(Send(MLM_QUERYSEL, MLFQS_CURSORSEL), 4);
    EXPECT_EQ(Send(MLM_QUERYFIRSTCHAR), 0);
    char selected[16];
    EXPECT_EQ(LONGFROMMR(WinSendMsg(mle_, MLM_QUERYSELTEXT, MPFROMP(selected), MPVOID)), 2ul);
    EXPECT_STREQ(selected, "er");
    // Just "re" follows position 3, so two characters are deleted although 100 were asked for.
    EXPECT_EQ(Send(MLM_DELETE, 3, 100), 2) << "cut at the end";
    EXPECT_EQ(Text(), "the");

    EXPECT_FALSE(Send(MLM_SETREADONLY, TRUE));
    // In a read-only control both import and deletion answer zero and leave the text as it is.
    EXPECT_EQ(Import("x", 0), 0);
    EXPECT_EQ(Send(MLM_DELETE, 0, 1), 0);
    EXPECT_TRUE(Send(MLM_QUERYREADONLY));
    EXPECT_EQ(Text(), "the");
}

TEST_F(PmMle, TextLimitAsksTheOwnerToMakeRoom) {
    Import("0123456789", 0);
    EXPECT_TRUE(Send(MLM_SETTEXTLIMIT, 5)) << "the text is longer";
    EXPECT_FALSE(Send(MLM_SETTEXTLIMIT, 12));
    // Ten characters and three more make 13, one over the limit of 12. With trim at 0 the owner
    // refuses, and nothing is imported.
    EXPECT_EQ(Import("abc", 10), 0) << "the owner refuses";
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::make_pair(static_cast<USHORT>(MLN_OVERFLOW), 1L));
    trim = 4;
    // The owner deletes "0123" during the notification, which moves the insertion point back from
    // 10 to 6, still the end of the text.
    EXPECT_EQ(Import("abc", 10), 3) << "the owner deleted four characters";
    EXPECT_EQ(Text(), "456789abc");

    notices.clear();
    WinSetFocus(HWND_DESKTOP, mle_);
    Send(MLM_SETSEL, 9, 9);
    // The text is nine characters long, so it is exactly full and one typed character is one too
    // many.
    Send(MLM_SETTEXTLIMIT, 9);
    HostPmTypeText("!");
    HostPmPump(nullptr);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::make_pair(static_cast<USHORT>(MLN_TEXTOVERFLOW), 1L));
    // trim is still 4, so "4567" goes before the typed character is added behind "89abc".
    EXPECT_EQ(Text(), "89abc!");
}

TEST_F(PmMle, KeyboardEditsAtTheCursorAndPassesOtherKeysToTheOwner) {
    // Typed keys go to the window with the focus, so it has to be set before the typing.
    WinSetFocus(HWND_DESKTOP, mle_);
    HostPmTypeText("abd");
    HostPmTypeKey(KC_VIRTUALKEY, 0, VK_LEFT);
    HostPmTypeText("c\n");
    HostPmTypeKey(KC_VIRTUALKEY, 0, VK_END);
    HostPmTypeText("xy\b");
    HostPmTypeKey(KC_VIRTUALKEY, 0, VK_HOME);
    HostPmTypeKey(KC_VIRTUALKEY, 0, VK_DELETE);
    HostPmTypeKey(KC_CHAR | KC_CTRL, 'c', 0);
    // A key going up neither enters text nor shows up among the owner's keys.
    HostPmTypeKey(KC_CHAR | KC_KEYUP, 'z', 0);
    HostPmPump(nullptr);
    // "abcd", the line break before "d", "dxy" less the "y", then Home and Delete take the "d".
    EXPECT_EQ(Text(), "abc\nx");
    EXPECT_EQ(ownerKeys, (std::vector<USHORT>{'c'})) << "Ctrl+C is not text";
    EXPECT_TRUE(Send(MLM_QUERYCHANGED));
}

} // namespace
