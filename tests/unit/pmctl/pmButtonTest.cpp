// Tests of the static and button controls: clicks by Space, the mouse and BM_CLICK with the
// owner's notifications, none when disabled, double clicks, the BN_PAINT record of user
// buttons, the hilite and check states, and what they paint.
#include "pmCtlSupport.h"

namespace {

using pmctltest::CtlTest;
using pmctltest::MP;
using pmctltest::Seen;

// In these tests a button of this style reports to its owner through WM_CONTROL, both for clicks
// and for painting, whereas a BS_PUSHBUTTON posts WM_COMMAND.
constexpr ULONG kUserButton = 0x90000007UL;

// Adds nothing to CtlTest. SetUp puts the owner at (100, 100) on the screen, so a child placed at
// (10, 10) starts at (110, 110), and it empties the message log and the paint records before each
// test.
class PmButton : public CtlTest {};

TEST_F(PmButton, SpaceClicksOnceAndNotWhenDisabled) {
    HWND user = Child(WC_BUTTON, "", kUserButton, 10, 10, 80, 30, 7);
    HWND push = Child(WC_BUTTON, "~OK", WS_VISIBLE | BS_PUSHBUTTON, 100, 10, 80, 30, 8);
    ASSERT_NE(user, NULLHANDLE);
    ASSERT_NE(push, NULLHANDLE);
    HostPmPumpUntilIdle();
    WinSetFocus(HWND_DESKTOP, user);
    // Cleared after the focus change, so that the log holds just what the key press causes.
    pmtest::Log().clear();
    Tap(VK_SPACE, ' ', 0x39);
    // Space also changes the hilite, and a user button may report that as BN_PAINT through the
    // same WM_CONTROL. The code in the high word of mp1 therefore picks out the clicks before they
    // are counted.
    auto controls = Owner(WM_CONTROL);
    std::vector<pmtest::Msg> clicks;
    for (const auto &m : controls) {
        if (SHORT2FROMMP(reinterpret_cast<MPARAM>(m.mp1)) == BN_CLICKED) {
            clicks.push_back(m);
        }
    }
    // An ASSERT, because the next lines index the first element and must not run on an empty
    // vector.
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].mp1, MP(7, BN_CLICKED));
    EXPECT_EQ(clicks[0].mp2, static_cast<uintptr_t>(user));
    EXPECT_EQ(WinSendMsg(user, BM_QUERYHILITE, MPVOID, MPVOID), MRFROMLONG(FALSE)) << "unhilited after the release";

    // A push button posts WM_COMMAND (id, CMDSRC_PUSHBUTTON, not by the pointer).
    WinSetFocus(HWND_DESKTOP, push);
    pmtest::Log().clear();
    Tap(VK_SPACE, ' ', 0x39);
    auto commands = Owner(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].mp1, static_cast<uintptr_t>(8));
    EXPECT_EQ(commands[0].mp2, MP(CMDSRC_PUSHBUTTON, FALSE));
    EXPECT_TRUE(Owner(WM_CONTROL).empty());

    // Disabled: neither Space through the input path nor WM_CHAR sent straight clicks.
    WinEnableWindow(user, FALSE);
    pmtest::Log().clear();
    WinSetFocus(HWND_DESKTOP, user);
    Tap(VK_SPACE, ' ', 0x39);
    // Sent straight to the window, these two messages bypass the keyboard input path, so the
    // control's own procedure has to refuse them. The press and the release with KC_PREVDOWN form
    // a whole keystroke, since a click may wait for the release.
    WinSendMsg(user, WM_CHAR, MPFROMSH2CH(KC_VIRTUALKEY | KC_CHAR, 1, 0x39), MPFROM2SHORT(' ', VK_SPACE));
    WinSendMsg(user, WM_CHAR, MPFROMSH2CH(KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN, 1, 0x39),
               MPFROM2SHORT(' ', VK_SPACE));
    WinSendMsg(user, BM_CLICK, MPFROMLONG(FALSE), MPVOID);
    // BN_PAINT may still arrive here, because disabling repaints the button, so only the code
    // BN_CLICKED counts as a failure.
    for (const auto &m : Owner(WM_CONTROL)) {
        EXPECT_NE(SHORT2FROMMP(reinterpret_cast<MPARAM>(m.mp1)), BN_CLICKED) << "a disabled button clicked";
    }
}

TEST_F(PmButton, MouseClicksDoubleClicksAndBmClick) {
    // The button covers x 110 to 189 and y 110 to 139 on the screen, so (120, 120) is inside it
    // and (300, 300) is outside it but still over the owner.
    HWND user = Child(WC_BUTTON, "", kUserButton, 10, 10, 80, 30, 7);
    HostPmPumpUntilIdle();
    pmtest::Log().clear();
    // Inside at (120, 120) on the screen; a press and release, then a second press soon after.
    HostPmMouse(120, 120, 0);
    HostPmMouse(120, 120, 1);
    HostPmMouse(120, 120, 0);
    // A gap of 50 on the test clock keeps the second press close enough to the first to count as a
    // double click.
    HostPmAdvanceClock(50);
    HostPmMouse(120, 120, 1);
    HostPmMouse(120, 120, 0);
    HostPmPumpUntilIdle();
    std::vector<USHORT> codes;
    for (const auto &m : Owner(WM_CONTROL)) {
        USHORT code = SHORT2FROMMP(reinterpret_cast<MPARAM>(m.mp1));
        if (code != BN_PAINT) {
            codes.push_back(code);
        }
    }
    // The exact list also shows that the second release adds no further BN_CLICKED after
    // BN_DBLCLICKED.
    EXPECT_EQ(codes, (std::vector<USHORT>{BN_CLICKED, BN_DBLCLICKED}));

    // A press dragged off the button and released outside does not click.
    pmtest::Log().clear();
    // Separates this press from the earlier ones, so that it starts as a plain single press and
    // not as part of a double click.
    HostPmAdvanceClock(1000);
    HostPmMouse(120, 120, 1);
    HostPmMouse(300, 300, 1);
    HostPmMouse(300, 300, 0);
    HostPmPumpUntilIdle();
    for (const auto &m : Owner(WM_CONTROL)) {
        EXPECT_EQ(SHORT2FROMMP(reinterpret_cast<MPARAM>(m.mp1)), BN_PAINT);
    }
    // The drag must end with the mouse capture given back, even though the release came outside
    // the button.
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);

    pmtest::Log().clear();
    WinSendMsg(user, BM_CLICK, MPFROMLONG(FALSE), MPVOID);
    // Nothing is pumped after BM_CLICK, so the notification has to reach the owner during the
    // WinSendMsg call, and without a BN_PAINT beside it.
    ASSERT_EQ(Owner(WM_CONTROL).size(), 1u);
    EXPECT_EQ(Owner(WM_CONTROL)[0].mp1, MP(7, BN_CLICKED));
}

TEST_F(PmButton, UserButtonPaintRecordsTellTheStates) {
    HWND user = Child(WC_BUTTON, "", kUserButton | BS_DEFAULT, 10, 10, 80, 30, 9);
    HostPmPumpUntilIdle();
    ASSERT_FALSE(Seen().paints.empty()) << "shown: painted through the owner";
    // OwnerProc copied the record while it handled BN_PAINT. The hps in the copy is only compared
    // with NULLHANDLE and never drawn into, as the paint is long over.
    USERBUTTON first = Seen().paints.back();
    EXPECT_EQ(first.hwnd, user);
    EXPECT_NE(first.hps, NULLHANDLE);
    EXPECT_EQ(first.fsState, static_cast<ULONG>(BDS_DEFAULT));
    // A first paint changes no state, so the old and the new state are equal.
    EXPECT_EQ(first.fsStateOld, static_cast<ULONG>(BDS_DEFAULT));
    auto paints = Owner(WM_CONTROL);
    ASSERT_FALSE(paints.empty());
    EXPECT_EQ(paints.back().mp1, MP(9, BN_PAINT));

    Seen().paints.clear();
    // BM_SETHILITE answers the previous hilite state, here FALSE, and repaints before it returns:
    // the record is expected without pumping.
    EXPECT_EQ(WinSendMsg(user, BM_SETHILITE, MPFROMLONG(TRUE), MPVOID), MRFROMLONG(FALSE));
    ASSERT_EQ(Seen().paints.size(), 1u);
    EXPECT_EQ(Seen().paints[0].fsState, static_cast<ULONG>(BDS_HILITED | BDS_DEFAULT));
    EXPECT_EQ(Seen().paints[0].fsStateOld, static_cast<ULONG>(BDS_DEFAULT));
    EXPECT_EQ(WinSendMsg(user, BM_QUERYHILITE, MPVOID, MPVOID), MRFROMLONG(TRUE));

    // Disabling repaints (WM_ENABLE) with BDS_DISABLED.
    Seen().paints.clear();
    WinEnableWindow(user, FALSE);
    HostPmPumpUntilIdle();
    ASSERT_EQ(Seen().paints.size(), 1u);
    // The hilite set above survives disabling, so all three bits are expected together. Exactly
    // one record is allowed, which catches a doubled repaint.
    EXPECT_EQ(Seen().paints[0].fsState, static_cast<ULONG>(BDS_HILITED | BDS_DISABLED | BDS_DEFAULT));
}

TEST_F(PmButton, CheckStatesAndAutoCheckBoxes) {
    HWND user = Child(WC_BUTTON, "", kUserButton, 10, 10, 80, 30, 7);
    HWND box = Child(WC_BUTTON, "Box", WS_VISIBLE | BS_AUTOCHECKBOX, 10, 50, 80, 20, 8);
    EXPECT_EQ(WinSendMsg(user, BM_QUERYCHECK, MPVOID, MPVOID), MRFROMLONG(0));
    // BM_SETCHECK answers the check state it replaces, so the answers 0 and then 1 trail the
    // values 1 and 2 being set. The user button just stores the value.
    EXPECT_EQ(WinSendMsg(user, BM_SETCHECK, MPFROMSHORT(1), MPVOID), MRFROMLONG(0));
    EXPECT_EQ(WinSendMsg(user, BM_QUERYCHECK, MPVOID, MPVOID), MRFROMLONG(1));
    EXPECT_EQ(WinSendMsg(user, BM_SETCHECK, MPFROMSHORT(2), MPVOID), MRFROMLONG(1));
    EXPECT_EQ(WinSendMsg(user, BM_QUERYCHECK, MPVOID, MPVOID), MRFROMLONG(2));
    // The automatic check box changes its own state on a click, from 0 to 1 and back to 0, with no
    // help from the owner.
    WinSendMsg(box, BM_CLICK, MPVOID, MPVOID);
    EXPECT_EQ(WinSendMsg(box, BM_QUERYCHECK, MPVOID, MPVOID), MRFROMLONG(1));
    WinSendMsg(box, BM_CLICK, MPVOID, MPVOID);
    EXPECT_EQ(WinSendMsg(box, BM_QUERYCHECK, MPVOID, MPVOID), MRFROMLONG(0));
}

TEST_F(PmButton, PushButtonsAndStaticsPaintInTheSystemColours) {
    HWND push = Child(WC_BUTTON, "Go", WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 30, 8);
    HWND text = Child(WC_STATIC, "Hello", 0x90000000UL | SS_TEXT, 10, 100, 120, 20, 9);
    HostPmPumpUntilIdle();
    // Window coordinates start at the bottom left, so the 80 x 30 button runs from (0, 0) to (79,
    // 29). The four pels are the face, the frame at the corner, the light edge just inside the top
    // left and the dark edge just inside the bottom right.
    EXPECT_EQ(Pel(push, 3, 3), Sys(SYSCLR_BUTTONMIDDLE));
    EXPECT_EQ(Pel(push, 0, 0), Sys(SYSCLR_WINDOWFRAME));
    EXPECT_EQ(Pel(push, 1, 28), Sys(SYSCLR_BUTTONLIGHT));
    EXPECT_EQ(Pel(push, 78, 1), Sys(SYSCLR_BUTTONDARK));
    // The static's text is drawn at the top left in SYSCLR_WINDOWSTATICTEXT on the dialog colour.
    EXPECT_EQ(Pel(text, 119, 0), Sys(SYSCLR_DIALOGBACKGROUND));
    int inked = 0;
    // Counts over the leftmost 40 columns at full height. The loose bound of 20 pels proves that
    // text was drawn without tying the test to the shapes of one font.
    for (LONG x = 0; x < 40; x++) {
        for (LONG y = 0; y < 20; y++) {
            inked += Pel(text, x, y) == Sys(SYSCLR_WINDOWSTATICTEXT) ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 20) << "the text is drawn";
    // The static ignores clicks and BM_ messages alike; it takes its text like any window.
    EXPECT_TRUE(WinSetWindowText(text, "Other"));
    char buf[16];
    // The answer is the length without the terminating zero, 5 for "Other".
    EXPECT_EQ(WinQueryWindowText(text, sizeof buf, buf), 5);
}

} // namespace
