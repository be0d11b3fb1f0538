// Tests of the window core: classes and creation messages, window words, subclassing, the
// window tree and z-order, destruction, focus, posting and dispatch, frames, system values,
// presentation parameters and font metrics.
#include "pmTestSupport.h"

#include <os2gpi.h>
#include <os2pmtest.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using pmtest::Log;
using pmtest::Messages;
using pmtest::PmThread;
using pmtest::RecordingProc;

// The tests drive the window core through its public calls and judge it mostly by the messages
// that RecordingProc writes into a shared log. SetUp empties that log and the scripted WM_CREATE
// answer, then registers the recording class, so a test starts from a known state. Sent messages
// are in the log as soon as the call returns, while posted messages and typed keys wait until
// HostPmPump runs on the test's thread. Tests that care about exact messages clear the log after
// making their windows, since creation logs messages of its own.
constexpr ULONG WM_TEST = WM_USER + 1;

// pm_ is a member, so its anchor exists before SetUp registers the class with it and lasts until
// after the test body.
class PmWindow : public testing::Test {
  protected:
    void SetUp() override {
        // The log and the creation answer are shared by the whole program and would otherwise
        // carry over from an earlier test.
        Log().clear();
        pmtest::CreateAnswer() = nullptr;
        // The 24 bytes of window words are what the offset tests rely on: a ULONG at 0, a pointer
        // at 8, a USHORT at 16, and refusals beyond the end.
        ASSERT_TRUE(WinRegisterClass(pm_.hab(), "Recorder", RecordingProc, 0, 24));
    }
    // The new window goes on top of its siblings with zero size and no creation data. The handle
    // is returned unchecked because some tests expect NULLHANDLE.
    HWND Make(HWND parent, ULONG id, ULONG style = 0, HWND owner = NULLHANDLE) {
        return WinCreateWindow(parent, "Recorder", "", style, 0, 0, 0, 0, owner, HWND_TOP, id,
                               nullptr, nullptr);
    }
    PmThread pm_;
};

TEST_F(PmWindow, CreationSendsCreateSizeAndShowAndCanBeRefused) {
    int data = 7;
    HWND hwnd = WinCreateWindow(HWND_DESKTOP, "Recorder", "title", WS_VISIBLE, 1, 2, 30, 40,
                                NULLHANDLE, HWND_TOP, 5, &data, nullptr);
    ASSERT_NE(hwnd, NULLHANDLE);
    // This has to stop the test on failure, because the lines below index the log.
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[0].msg, static_cast<ULONG>(WM_CREATE));
    EXPECT_EQ(Log()[0].mp1, reinterpret_cast<uintptr_t>(&data));
    EXPECT_EQ(Log()[1].msg, static_cast<ULONG>(WM_SIZE));
    // The new width and height travel packed in mp2, 30 in the low half and 40 in the high half.
    EXPECT_EQ(Log()[1].mp2, reinterpret_cast<uintptr_t>(MPFROM2SHORT(30, 40)));
    EXPECT_EQ(Log()[2].msg, static_cast<ULONG>(WM_SHOW));
    char text[16];
    EXPECT_EQ(WinQueryWindowText(hwnd, sizeof text, text), 5);
    EXPECT_STREQ(text, "title");
    EXPECT_EQ(WinQueryWindowUShort(hwnd, QWS_ID), 5);
    EXPECT_EQ(WinQueryAnchorBlock(hwnd), pm_.hab());
    EXPECT_TRUE(WinDestroyWindow(hwnd));

    Log().clear();
    // A nonzero result from WM_CREATE refuses the window.
    pmtest::CreateAnswer() = MRFROMLONG(TRUE);
    EXPECT_EQ(Make(HWND_DESKTOP, 1), NULLHANDLE) << "WM_CREATE refused";
    // The refused window is still sent WM_DESTROY, so a procedure sees the end of a window whose
    // creation it turned down.
    EXPECT_EQ(Messages(WM_DESTROY).size(), 1u);
    // Without this reset the failures expected below could come from the refusal instead of from
    // the unknown class or the missing queue.
    pmtest::CreateAnswer() = nullptr;

    EXPECT_EQ(WinCreateWindow(HWND_DESKTOP, "NoSuchClass", "", 0, 0, 0, 0, 0, NULLHANDLE,
                              HWND_TOP, 1, nullptr, nullptr),
              NULLHANDLE);
    // Starts as a value other than NULLHANDLE, so the check after the join proves that the thread
    // stored a failed result.
    HWND fromThread = 1;
    std::thread other([&] { fromThread = Make(HWND_DESKTOP, 1); });
    other.join();
    EXPECT_EQ(fromThread, NULLHANDLE) << "a thread without a queue makes no windows";
    EXPECT_FALSE(WinRegisterClass(pm_.hab(), "#10", RecordingProc, 0, 0)) << "built-in name";
}

TEST_F(PmWindow, WindowWordsByOffsetAndReservedWords) {
    HWND hwnd = Make(HWND_DESKTOP, 3, WS_GROUP);
    ASSERT_TRUE(WinSetWindowULong(hwnd, 0, 0xDEADBEEF));
    int target = 0;
    ASSERT_TRUE(WinSetWindowPtr(hwnd, 8, &target));
    EXPECT_EQ(WinQueryWindowULong(hwnd, 0), 0xDEADBEEFul);
    EXPECT_EQ(WinQueryWindowPtr(hwnd, 8), &target);
    // Takes bytes 16 and 17, directly behind the pointer stored at 8 to 15, which must come
    // through unchanged.
    EXPECT_TRUE(WinSetWindowUShort(hwnd, 16, 0xBEEF));
    EXPECT_EQ(WinQueryWindowUShort(hwnd, 16), 0xBEEF);
    EXPECT_EQ(WinQueryWindowPtr(hwnd, 8), &target) << "neighbouring bytes kept";
    // An 8-byte pointer at 17 would end at 25, one byte past the 24; 16 is the last offset where
    // one fits.
    EXPECT_FALSE(WinSetWindowPtr(hwnd, 17, &target)) << "past the class's 24 bytes";
    EXPECT_FALSE(WinSetWindowULong(hwnd, 24, 1));
    // A failed read gives 0, which the value alone does not tell apart from a stored zero.
    EXPECT_EQ(WinQueryWindowULong(hwnd, 24), 0ul);

    // The reserved indices reach the window's own style, queue and procedure, not the 24 bytes of
    // the class.
    EXPECT_EQ(WinQueryWindowULong(hwnd, QWL_STYLE), static_cast<ULONG>(WS_GROUP));
    EXPECT_NE(WinQueryWindowULong(hwnd, QWL_HMQ), 0ul);
    EXPECT_EQ(WinQueryWindowPtr(hwnd, QWP_PFNWP), reinterpret_cast<PVOID>(RecordingProc));
    WinDestroyWindow(hwnd);
    EXPECT_EQ(WinQueryWindowULong(hwnd, 0), 0ul) << "the window is gone";
}

// A window procedure has no argument for private data, so the procedure to chain to is kept here.
// It must be set before Subclass receives a message, as it is called without a null check.
PFNWP chained = nullptr;
// SetUp does not clear this. The test compares the whole list, so another test that uses Subclass
// would have to empty it first.
std::vector<ULONG> subclassSeen;
// WM_TEST with 1 in mp1 is answered here and goes no further; everything else is recorded and then
// handed to the chained procedure, whose result is returned.
MRESULT EXPENTRY Subclass(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    subclassSeen.push_back(msg);
    if (msg == WM_TEST && LONGFROMMP(mp1) == 1) {
        return MRFROMLONG(99); // swallowed
    }
    return chained(hwnd, msg, mp1, mp2);
}

TEST_F(PmWindow, SubclassSeesMessagesFirstAndChains) {
    HWND hwnd = Make(HWND_DESKTOP, 1);
    Log().clear();
    chained = WinSubclassWindow(hwnd, Subclass);
    EXPECT_EQ(chained, RecordingProc);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(hwnd, WM_TEST, MPFROMLONG(1), MPVOID)), 99ul);
    WinSendMsg(hwnd, WM_TEST, MPFROMLONG(2), MPVOID);
    // Compared before the window is destroyed, because its WM_DESTROY would pass through Subclass
    // as well.
    EXPECT_EQ(subclassSeen, (std::vector<ULONG>{WM_TEST, WM_TEST}));
    ASSERT_EQ(Log().size(), 1u) << "only the second reached the class procedure";
    EXPECT_EQ(Log()[0].mp1, 2u);
    WinDestroyWindow(hwnd);
}

TEST_F(PmWindow, TreeOrderAndDestructionParentsFirst) {
    HWND parent = Make(HWND_DESKTOP, 1);
    // The two children differ in ownership: a is owned by its parent, b by nobody, which shows
    // that being a child does not make a window owned.
    HWND a = Make(parent, 10, 0, parent);
    HWND b = Make(parent, 11);
    HWND grandchild = Make(a, 20);
    EXPECT_EQ(WinQueryWindow(parent, QW_TOP), b) << "the newest on top";
    EXPECT_EQ(WinQueryWindow(b, QW_NEXT), a);
    EXPECT_EQ(WinQueryWindow(a, QW_PREV), b);
    EXPECT_EQ(WinQueryWindow(a, QW_PARENT), parent);
    EXPECT_EQ(WinQueryWindow(a, QW_OWNER), parent);
    EXPECT_EQ(WinQueryWindow(b, QW_OWNER), NULLHANDLE);
    EXPECT_EQ(WinWindowFromID(parent, 10), a);
    EXPECT_EQ(WinWindowFromID(parent, 12), NULLHANDLE);
    // With SWP_ZORDER alone the zero position and size are ignored. The order goes from b, a to a,
    // b.
    EXPECT_TRUE(WinSetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER));
    EXPECT_EQ(WinQueryWindow(parent, QW_TOP), a);
    EXPECT_EQ(WinQueryWindow(parent, QW_BOTTOM), b);

    Log().clear();
    EXPECT_TRUE(WinDestroyWindow(a));
    std::vector<HWND> destroyed;
    for (const pmtest::Msg &m : Messages(WM_DESTROY)) {
        destroyed.push_back(m.hwnd);
    }
    // The order matters here: a is told before its child, so a procedure handling WM_DESTROY still
    // comes ahead of its children's. The sibling b gets nothing.
    EXPECT_EQ(destroyed, (std::vector<HWND>{a, grandchild}));
    EXPECT_FALSE(WinIsWindow(pm_.hab(), grandchild));
    EXPECT_EQ(WinQueryWindow(parent, QW_TOP), b);
    // The handle is already dead, and the desktop in the next check can't be destroyed by a
    // program.
    EXPECT_FALSE(WinDestroyWindow(a));
    EXPECT_FALSE(WinDestroyWindow(HWND_DESKTOP));
    WinDestroyWindow(parent);
    EXPECT_FALSE(WinIsWindow(pm_.hab(), b));
}

TEST_F(PmWindow, FocusMessagesLoseThenGainAndDestructionDropsFocus) {
    HWND one = Make(HWND_DESKTOP, 1);
    HWND two = Make(HWND_DESKTOP, 2);
    // The first window takes the focus before the log is cleared, so that the change below has
    // both a loser and a gainer.
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, one));
    Log().clear();
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, two));
    std::vector<pmtest::Msg> focus = Messages(WM_SETFOCUS);
    ASSERT_EQ(focus.size(), 2u);
    EXPECT_EQ(focus[0].hwnd, one);
    // In both messages mp1 names the other window and mp2 says whether the receiver gains the
    // focus: first "one" loses it to "two", then "two" gains it from "one".
    EXPECT_EQ(focus[0].mp1, two);
    EXPECT_EQ(focus[0].mp2, static_cast<uintptr_t>(FALSE));
    EXPECT_EQ(focus[1].hwnd, two);
    EXPECT_EQ(focus[1].mp1, one);
    EXPECT_EQ(focus[1].mp2, static_cast<uintptr_t>(TRUE));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), two);
    EXPECT_FALSE(WinSetFocus(HWND_DESKTOP, 0x12345));
    WinDestroyWindow(two);
    // The focus goes to no window; it does not fall back to the one that had it before.
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), NULLHANDLE);
    WinDestroyWindow(one);
}

TEST_F(PmWindow, PostedMessagesComeBeforeTypedKeysAndCloseEndsInQuit) {
    HWND hwnd = Make(HWND_DESKTOP, 1);
    WinSetFocus(HWND_DESKTOP, hwnd);
    Log().clear();
    // The key is typed before the message is posted, yet the log must show the posted message
    // first.
    ASSERT_TRUE(HostPmTypeText("k"));
    ASSERT_TRUE(WinPostMsg(hwnd, WM_TEST, MPFROMLONG(5), MPVOID));
    // Starts as TRUE so that the FALSE below proves the pump wrote it.
    ULONG quit = TRUE;
    // The count is of messages taken, the posted one and the key. The accelerator offer is logged
    // too but not counted, hence 2 here and 3 log entries below.
    EXPECT_EQ(HostPmPump(&quit), 2u);
    EXPECT_FALSE(quit);
    // The key is offered for accelerator translation before it is dispatched.
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[0].msg, WM_TEST);
    EXPECT_EQ(Log()[1].msg, static_cast<ULONG>(WM_TRANSLATEACCEL));
    EXPECT_EQ(Log()[2].msg, static_cast<ULONG>(WM_CHAR));
    EXPECT_EQ(SHORT1FROMMP(reinterpret_cast<MPARAM>(Log()[2].mp2)), 'k');
    EXPECT_TRUE(SHORT1FROMMP(reinterpret_cast<MPARAM>(Log()[2].mp1)) & KC_CHAR);

    ASSERT_TRUE(WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID));
    HostPmPump(&quit);
    EXPECT_TRUE(quit) << "the default WM_CLOSE posts WM_QUIT";
    WinDestroyWindow(hwnd);
    EXPECT_FALSE(WinPostMsg(hwnd, WM_TEST, MPVOID, MPVOID));
}

TEST_F(PmWindow, KeysTypedWithoutAFocusWindowWaitForOne) {
    HWND hwnd = Make(HWND_DESKTOP, 1);
    // With no focus window the keys have no receiver. The pump must leave them waiting and return
    // 0, not drop them, so both arrive once the focus is set.
    WinSetFocus(HWND_DESKTOP, NULLHANDLE);
    Log().clear();
    ASSERT_TRUE(HostPmTypeText("ab"));
    EXPECT_EQ(HostPmPump(nullptr), 0u);
    WinSetFocus(HWND_DESKTOP, hwnd);
    EXPECT_EQ(HostPmPump(nullptr), 2u);
    EXPECT_EQ(Messages(WM_CHAR).size(), 2u);
    WinDestroyWindow(hwnd);
}

TEST_F(PmWindow, FrameKeepsItsClientInsideAndPassesFocusAndClose) {
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_SHELLPOSITION |
                  FCF_TASKLIST;
    // The flags add up as 0x1 + 0x2 + 0x8 + 0x30 for the title bar, system menu, border and
    // min/max buttons, plus 0x400 and 0x800 for the last two.
    ASSERT_EQ(flags, 0x0C3Bul);
    HWND client = NULLHANDLE;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Recorder", "Title", 0, NULLHANDLE,
                                    1, &client);
    ASSERT_NE(frame, NULLHANDLE);
    ASSERT_NE(client, NULLHANDLE);
    EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
    EXPECT_EQ(WinQueryWindow(client, QW_OWNER), frame);
    // The style passed is 0, without WS_VISIBLE, so the frame stays hidden until SWP_SHOW below.
    EXPECT_FALSE(WinIsWindowVisible(frame));
    char title[16];
    WinQueryWindowText(frame, sizeof title, title);
    EXPECT_STREQ(title, "Title");

    LONG border = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    LONG titleBar = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    ASSERT_TRUE(WinSetWindowPos(frame, HWND_TOP, 10, 10, 300, 200,
                                SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER));
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(client, &swp));
    // With a border of 4 and a title bar of 20, the client starts at x = 4 and measures 300 - 8 =
    // 292 by 200 - 8 - 20 = 172. Taking the values from the system keeps the check true if they
    // change.
    EXPECT_EQ(swp.x, border);
    EXPECT_EQ(swp.cx, 300 - 2 * border);
    EXPECT_EQ(swp.cy, 200 - 2 * WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER) - titleBar);
    EXPECT_TRUE(WinIsWindowVisible(client));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client) << "activation gives the client the focus";

    Log().clear();
    // The close sent to the frame is passed to the client, whose default handling posts WM_QUIT.
    // Only the pump turns that into the quit flag.
    WinSendMsg(frame, WM_CLOSE, MPVOID, MPVOID);
    ASSERT_EQ(Messages(WM_CLOSE).size(), 1u);
    EXPECT_EQ(Messages(WM_CLOSE)[0].hwnd, client);
    ULONG quit = FALSE;
    HostPmPump(&quit);
    EXPECT_TRUE(quit);
    WinDestroyWindow(frame);
    EXPECT_FALSE(WinIsWindow(pm_.hab(), client));

    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "NoSuchClass", "", 0, NULLHANDLE, 1,
                                 &client),
              NULLHANDLE);
    // The variable still held the handle of the destroyed client, so this shows that a failed
    // creation overwrites it.
    EXPECT_EQ(client, NULLHANDLE);
}

TEST_F(PmWindow, SystemValuesOfTheHeadlessScreen) {
    const struct {
        LONG index;
        LONG value;
    } cases[] = {{SV_CXSCREEN, 1024}, {SV_CYSCREEN, 768}, {SV_CXSIZEBORDER, 4},
                 {SV_CYSIZEBORDER, 4}, {SV_CYTITLEBAR, 20}, {SV_CXVSCROLL, 16},
                 {999, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, c.index), c.value) << c.index;
    }
    EXPECT_EQ(WinQuerySysValue(0x12345, SV_CXSCREEN), 0);
}

TEST_F(PmWindow, PresentationParametersAreInheritedUnlessAskedNotTo) {
    HWND parent = Make(HWND_DESKTOP, 1);
    HWND child = Make(parent, 2);
    Log().clear();
    const char font[] = "8.Courier";
    ASSERT_TRUE(WinSetPresParam(parent, PP_FONTNAMESIZE, sizeof font, const_cast<char *>(font)));
    // Parent and child share the log, so a count of one also shows that the child is not told of
    // the value it inherits.
    ASSERT_EQ(Messages(WM_PRESPARAMCHANGED).size(), 1u);
    EXPECT_EQ(Messages(WM_PRESPARAMCHANGED)[0].mp1, static_cast<uintptr_t>(PP_FONTNAMESIZE));
    char buffer[32];
    ULONG found = 0;
    // Two identifiers are asked for in order of preference. No colour is set, so the second
    // matches, and found reports which it was. The length is 10, counting the NUL of "8.Courier".
    EXPECT_EQ(WinQueryPresParam(child, PP_FOREGROUNDCOLOR, PP_FONTNAMESIZE, &found,
                                sizeof buffer, buffer, 0),
              sizeof font);
    EXPECT_EQ(found, static_cast<ULONG>(PP_FONTNAMESIZE));
    EXPECT_STREQ(buffer, font);
    EXPECT_EQ(WinQueryPresParam(child, PP_FONTNAMESIZE, 0, nullptr, sizeof buffer, buffer,
                                QPF_NOINHERIT),
              0ul);
    EXPECT_TRUE(WinRemovePresParam(parent, PP_FONTNAMESIZE));
    // The child never had a copy of its own, so removing the parent's value leaves nothing to
    // inherit.
    EXPECT_EQ(WinQueryPresParam(child, PP_FONTNAMESIZE, 0, nullptr, sizeof buffer, buffer, 0), 0ul);
    WinDestroyWindow(parent);
}

TEST_F(PmWindow, DesktopPresentationSpaceHasTheDefaultFont) {
    HPS hps = WinGetPS(HWND_DESKTOP);
    ASSERT_NE(hps, NULLHANDLE);
    FONTMETRICS fm;
    ASSERT_TRUE(GpiQueryFontMetrics(hps, sizeof fm, &fm));
    EXPECT_STREQ(fm.szFacename, "System Proportional");
    EXPECT_EQ(fm.lAveCharWidth, 11);
    EXPECT_EQ(fm.lMaxBaselineExt, 20);
    EXPECT_FALSE(fm.fsType & FM_TYPE_FIXED);
    EXPECT_TRUE(WinReleasePS(hps));
    // The handle is dead after the release, so the query has to fail, not answer from the old
    // space.
    EXPECT_FALSE(GpiQueryFontMetrics(hps, sizeof fm, &fm)) << "released";
    EXPECT_EQ(WinGetPS(0x12345), NULLHANDLE);
}

} // namespace
