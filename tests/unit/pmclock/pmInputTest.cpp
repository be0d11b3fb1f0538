// Tests of input through the system queue under the fake clock: mouse routing, capture and
// double clicks by time and distance, key state, the WM_CHAR of chords, autorepeat and system
// keys, window and queue timers, and an interpreter's timers that run on the fake clock.
#include "../pmhost/pmTestSupport.h"

#include <kel.h>
#include <os2pmmsgbox.h>
#include <os2pmtest.h>

#include "kelOS2.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using pmtest::Log;
using pmtest::Messages;
using pmtest::PmThread;
using pmtest::RecordingProc;

// Two nested windows whose procedure records its messages in the shared Log(). top_ starts at
// 100,100 on the desktop and child_ at 50,50 inside it, so child_ covers 150 to 199 both ways and
// its coordinates are the desktop's minus 150. Tests clear the log, inject input, call Pump() and
// then read Input().
class PmInput : public testing::Test {
  protected:
    void SetUp() override {
        // A fixed start time makes every later message time depend only on how the test moves the
        // clock.
        HostPmSetClock(100000);
        ASSERT_TRUE(WinRegisterClass(pm_.hab(), "In", RecordingProc, 0, 0));
        top_ = WinCreateWindow(HWND_DESKTOP, "In", "", WS_VISIBLE, 100, 100, 200, 200, NULLHANDLE, HWND_TOP,
                               1, nullptr, nullptr);
        child_ = WinCreateWindow(top_, "In", "", WS_VISIBLE, 50, 50, 50, 50, NULLHANDLE, HWND_TOP, 2, nullptr,
                                 nullptr);
        // Key messages go to the focus window, so without this the chord tests would record
        // nothing.
        WinSetFocus(HWND_DESKTOP, top_);
        // Parks the pointer outside top_ with no button down, and the pump then delivers whatever
        // creating the windows left in the queue.
        HostPmMouse(0, 0, 0);
        Pump();
    }
    void TearDown() override {
        // The capture goes first, while the window that may hold it still exists.
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        WinDestroyWindow(top_);
        // Release whatever the test left pressed.
        HostPmMouse(0, 0, 0);
        Pump();
    }
    void Pump() {
        HostPmPumpUntilIdle();
    }
    // The mouse and key messages that reached windows, in order.
    std::vector<pmtest::Msg> Input() {
        std::vector<pmtest::Msg> out;
        for (const pmtest::Msg &m : Log()) {
            // Relies on the mouse messages being numbered in one run, from the move through the
            // down, up and double-click messages of three buttons.
            if ((m.msg >= WM_MOUSEMOVE && m.msg <= WM_BUTTON3DBLCLK) || m.msg == WM_CHAR) {
                out.push_back(m);
            }
        }
        return out;
    }
    std::vector<ULONG> InputMessages() {
        std::vector<ULONG> out;
        for (const pmtest::Msg &m : Input()) {
            out.push_back(m.msg);
        }
        return out;
    }
    // As a member it is built before SetUp and destroyed after TearDown, so pm_.hab() is valid in
    // both.
    PmThread pm_;
    HWND top_ = NULLHANDLE, child_ = NULLHANDLE;
};

TEST_F(PmInput, MouseGoesToTheWindowUnderItOrTheCapture) {
    Log().clear();
    HostPmMouse(160, 160, 0); // inside child at 10,10
    // The two moves arrive as one with the later position: 161 - 150 = 11 and 160 - 150 = 10.
    HostPmMouse(161, 160, 0); // coalesced with the move not yet taken
    // The third argument is the set of buttons held, not an event. The position is unchanged, so
    // the change from 0 to 1 yields just a button-down message.
    HostPmMouse(161, 160, 1);
    Pump();
    std::vector<pmtest::Msg> in = Input();
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].msg, static_cast<ULONG>(WM_MOUSEMOVE));
    EXPECT_EQ(in[0].hwnd, child_);
    EXPECT_EQ(in[0].mp1, reinterpret_cast<uintptr_t>(MPFROM2SHORT(11, 10)));
    EXPECT_EQ(in[1].msg, static_cast<ULONG>(WM_BUTTON1DOWN));
    EXPECT_EQ(WinGetKeyState(HWND_DESKTOP, VK_BUTTON1), 0x8000) << "a pressed button is exactly 0x8000";
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), top_) << "a click activates";
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, child_));
    Log().clear();
    // Button 1 is still held, so this is a pure move, and the next call is a pure release.
    HostPmMouse(10, 20, 1); // far outside: the capture still gets it, in its coordinates
    HostPmMouse(10, 20, 0);
    Pump();
    in = Input();
    ASSERT_EQ(in.size(), 2u);
    EXPECT_EQ(in[0].hwnd, child_);
    // Outside the window the coordinates go negative, here -140 and -130, and must survive being
    // packed as shorts.
    EXPECT_EQ(in[0].mp1, reinterpret_cast<uintptr_t>(MPFROM2SHORT(10 - 150, 20 - 150)));
    EXPECT_EQ(in[1].msg, static_cast<ULONG>(WM_BUTTON1UP));
    EXPECT_EQ(WinGetKeyState(HWND_DESKTOP, VK_BUTTON1), 0);
    // While the capture lasts, the checks below could not tell which window lies under the
    // pointer.
    WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    POINTL pos;
    ASSERT_TRUE(WinQueryPointerPos(HWND_DESKTOP, &pos));
    // The pointer position stays in desktop coordinates, although the captured message carried the
    // window's own.
    EXPECT_EQ(pos.x, 10);
    // WinSetPointerPos makes a WM_MOUSEMOVE; a disabled window gets no input.
    WinEnableWindow(child_, FALSE);
    Log().clear();
    ASSERT_TRUE(WinSetPointerPos(HWND_DESKTOP, 160, 160));
    HostPmMouse(160, 160, 1);
    HostPmMouse(160, 160, 0);
    Pump();
    // Empty for both windows: input over the disabled child does not fall through to top_ either.
    EXPECT_TRUE(Input().empty());
    WinEnableWindow(child_, TRUE);
    // Inside top_ but left of and below the child, so exactly one move reaches top_.
    WinSetPointerPos(HWND_DESKTOP, 120, 120);
    Pump();
    ASSERT_EQ(Input().size(), 1u);
    EXPECT_EQ(Input()[0].hwnd, top_);
}

TEST_F(PmInput, DoubleClicksByTimeAndDistance) {
    struct Case {
        const char *what;
        ULONG gap;   // milliseconds between the presses
        LONG dx;     // distance of the second press
        ULONG second; // message of the second press
    } cases[] = {
        {"quick and close", 100, 1, WM_BUTTON1DBLCLK},
        {"at the time limit", 500, 0, WM_BUTTON1DBLCLK},
        {"too slow", 501, 0, WM_BUTTON1DOWN},
        {"too far", 100, 3, WM_BUTTON1DOWN},
    };
    for (const Case &c : cases) {
        // Far beyond the 500 ms limit, so the last press of the previous row cannot pair with the
        // first press of this one.
        HostPmAdvanceClock(10000); // no earlier click counts
        // Moves to the start point before the log is cleared; otherwise the first press would
        // bring a WM_MOUSEMOVE that is not in the expected list.
        HostPmMouse(120, 120, 0);
        Pump();
        Log().clear();
        HostPmMouse(120, 120, 1);
        HostPmMouse(120, 120, 0);
        Pump();
        // The first click is pumped before the clock moves, so the presses lie exactly this gap
        // apart: 500 still pairs, 501 does not.
        HostPmAdvanceClock(c.gap);
        HostPmMouse(120 + c.dx, 120, 1);
        HostPmMouse(120 + c.dx, 120, 0);
        Pump();
        std::vector<ULONG> expected = {WM_BUTTON1DOWN, WM_BUTTON1UP};
        // A shifted second press is preceded by a move message; with dx 0 there is none.
        if (c.dx != 0) {
            expected.push_back(WM_MOUSEMOVE);
        }
        expected.push_back(c.second);
        expected.push_back(WM_BUTTON1UP);
        EXPECT_EQ(InputMessages(), expected) << c.what;
    }
    // A third press after a double click starts again; button 2 has its own messages.
    HostPmMouse(120, 120, 0);
    Pump();
    Log().clear();
    HostPmAdvanceClock(10000);
    // All three presses happen at the same clock time. The double click uses up the first two, so
    // the third is a plain down again rather than another double click.
    HostPmMouse(120, 120, 2);
    HostPmMouse(120, 120, 0);
    HostPmMouse(120, 120, 2);
    HostPmMouse(120, 120, 0);
    HostPmMouse(120, 120, 2);
    Pump();
    EXPECT_EQ(InputMessages(), (std::vector<ULONG>{WM_BUTTON2DOWN, WM_BUTTON2UP, WM_BUTTON2DBLCLK,
                                                   WM_BUTTON2UP, WM_BUTTON2DOWN}));
    EXPECT_EQ(WinGetKeyState(HWND_DESKTOP, VK_BUTTON2), 0x8000);
}

// A key is named by its virtual key, its character or both, as for Tab; 0 means that part is
// absent.
struct KeyStep {
    USHORT vk;
    USHORT chr;
    bool up;
};

// The fields of one WM_CHAR, unpacked from its two message parameters.
struct Char {
    ULONG fs;
    UCHAR repeat;
    USHORT chr;
    USHORT vk;
};

// Types the steps and returns the WM_CHAR messages that arrived.
std::vector<Char> Type(const std::vector<KeyStep> &steps) {
    Log().clear();
    // All steps are queued before any is taken, which is what lets repeated presses merge into one
    // message.
    for (const KeyStep &s : steps) {
        HostPmKey(s.vk, s.chr, 0, s.up ? KC_KEYUP : 0);
    }
    HostPmPumpUntilIdle();
    std::vector<Char> out;
    for (const pmtest::Msg &m : Messages(WM_CHAR)) {
        auto mp1 = reinterpret_cast<MPARAM>(m.mp1);
        auto mp2 = reinterpret_cast<MPARAM>(m.mp2);
        // mp1 holds the flags in its low short and the repeat count in its third byte; mp2 holds
        // the character in its low short and the virtual key in its high short.
        out.push_back({SHORT1FROMMP(mp1), CHAR3FROMMP(mp1), SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)});
    }
    return out;
}

// Flags outside this mask, such as KC_SCANCODE, are left out of the comparison.
constexpr ULONG kModMask = KC_CHAR | KC_VIRTUALKEY | KC_SHIFT | KC_CTRL | KC_ALT | KC_KEYUP | KC_PREVDOWN | KC_LONEKEY;

// Each row releases every key it presses, so the next starts with none held. The modifier flags
// show the state after the event: pressing Ctrl carries KC_CTRL, releasing it does not.
TEST_F(PmInput, CharMessagesOfChords) {
    struct Case {
        const char *what;
        std::vector<KeyStep> steps;
        std::vector<Char> expected; // flags compared under kModMask
    } cases[] = {
        {"plain a",
         {{0, 'a', false}, {0, 'a', true}},
         {{KC_CHAR, 1, 'a', 0}, {KC_KEYUP | KC_PREVDOWN, 1, 'a', 0}}},
        {"Ctrl+A: the letter without KC_CHAR, its release the control code",
         {{VK_CTRL, 0, false}, {0, 'a', false}, {0, 'a', true}, {VK_CTRL, 0, true}},
         {{KC_VIRTUALKEY | KC_CTRL, 1, 0, VK_CTRL},
          {KC_CTRL, 1, 'a', 0},
          {KC_CTRL | KC_KEYUP | KC_PREVDOWN, 1, 1, 0},
          {KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN, 1, 0, VK_CTRL}}},
        {"Ctrl+Shift+A",
         {{VK_CTRL, 0, false}, {VK_SHIFT, 0, false}, {0, 'A', false}, {0, 'A', true},
          {VK_SHIFT, 0, true}, {VK_CTRL, 0, true}},
         {{KC_VIRTUALKEY | KC_CTRL, 1, 0, VK_CTRL},
          {KC_VIRTUALKEY | KC_CTRL | KC_SHIFT, 1, 0, VK_SHIFT},
          {KC_CTRL | KC_SHIFT, 1, 'A', 0},
          {KC_CTRL | KC_SHIFT | KC_KEYUP | KC_PREVDOWN, 1, 1, 0},
          {KC_VIRTUALKEY | KC_CTRL | KC_KEYUP | KC_PREVDOWN, 1, 0, VK_SHIFT},
          {KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN, 1, 0, VK_CTRL}}},
        {"Shift+Tab is the back tab",
         {{VK_SHIFT, 0, false}, {VK_TAB, '\t', false}, {VK_TAB, '\t', true}, {VK_SHIFT, 0, true}},
         {{KC_VIRTUALKEY | KC_SHIFT, 1, 0, VK_SHIFT},
          {KC_VIRTUALKEY | KC_SHIFT, 1, 0, VK_BACKTAB},
          {KC_VIRTUALKEY | KC_SHIFT | KC_KEYUP | KC_PREVDOWN, 1, 0, VK_BACKTAB},
          {KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN, 1, 0, VK_SHIFT}}},
        {"a lone Shift",
         {{VK_SHIFT, 0, false}, {VK_SHIFT, 0, true}},
         {{KC_VIRTUALKEY | KC_SHIFT, 1, 0, VK_SHIFT},
          {KC_VIRTUALKEY | KC_KEYUP | KC_PREVDOWN | KC_LONEKEY, 1, 0, VK_SHIFT}}},
        {"autorepeat counts into the message not taken yet",
         {{0, 'x', false}, {0, 'x', false}, {0, 'x', false}, {0, 'x', true}},
         {{KC_CHAR, 1, 'x', 0}, {KC_CHAR | KC_PREVDOWN, 2, 'x', 0}, {KC_KEYUP | KC_PREVDOWN, 1, 'x', 0}}},
    };
    for (const auto &c : cases) {
        // In the autorepeat row the first x stays a message of its own with count 1. The second
        // and third presses merge into one with count 2 and KC_PREVDOWN, so four steps give three
        // messages.
        std::vector<Char> got = Type(c.steps);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].fs & kModMask, c.expected[i].fs) << c.what << " #" << i;
            EXPECT_EQ(got[i].repeat, c.expected[i].repeat) << c.what << " #" << i;
            EXPECT_EQ(got[i].chr, c.expected[i].chr) << c.what << " #" << i;
            EXPECT_EQ(got[i].vk, c.expected[i].vk) << c.what << " #" << i;
        }
    }
}

TEST_F(PmInput, KeyStateFollowsTakenMessages) {
    HostPmKey(VK_CAPSLOCK, 0, 0x3A, 0);
    EXPECT_EQ(WinGetKeyState(HWND_DESKTOP, VK_CAPSLOCK), 0) << "not taken yet";
    Pump();
    // 0x8000 says the key is down and the low bit that it is toggled on.
    EXPECT_EQ(WinGetKeyState(HWND_DESKTOP, VK_CAPSLOCK), 0x8001);
    HostPmKey(VK_CAPSLOCK, 0, 0x3A, KC_KEYUP);
    Pump();
    EXPECT_EQ(WinGetKeyState(HWND_DESKTOP, VK_CAPSLOCK), 1) << "up, still toggled";
    // A second press and release turns the toggle off again, so both bits end up clear.
    HostPmKey(VK_CAPSLOCK, 0, 0x3A, 0);
    HostPmKey(VK_CAPSLOCK, 0, 0x3A, KC_KEYUP);
    Pump();
    EXPECT_EQ(WinGetKeyState(HWND_DESKTOP, VK_CAPSLOCK), 0);
}

TEST_F(PmInput, AltF4ClosesTheFrameThroughItsAccelerators) {
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER;
    HWND client = NULLHANDLE;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &flags, "In", "F", 0, NULLHANDLE, 1, &client);
    // The keys are sent to the focus window, so the path through the client and its frame is
    // tested only if the client has the focus.
    ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), client);
    Log().clear();
    HostPmKey(VK_ALT, 0, 0x38, 0);
    HostPmKey(VK_F4, 0, 0x3E, 0);
    ULONG quit = FALSE;
    // Called directly instead of through Pump(), because the test needs to know whether WM_QUIT
    // was met.
    HostPmPump(&quit);
    // The client saw WM_TRANSLATEACCEL for the key; the frame made it WM_SYSCOMMAND SC_CLOSE,
    // then WM_CLOSE reached the client, whose default posts WM_QUIT.
    std::vector<pmtest::Msg> close = Messages(WM_CLOSE);
    ASSERT_EQ(close.size(), 1u);
    EXPECT_EQ(close[0].hwnd, client);
    EXPECT_TRUE(quit);
    // The keys are released before the next chord, so that Alt does not count as already down.
    HostPmKey(VK_F4, 0, 0x3E, KC_KEYUP);
    HostPmKey(VK_ALT, 0, 0x38, KC_KEYUP);
    Pump();
    // Alt+F9 minimises, Alt+F5 restores.
    HostPmKey(VK_ALT, 0, 0x38, 0);
    HostPmKey(VK_F9, 0, 0x43, 0);
    HostPmKey(VK_F9, 0, 0x43, KC_KEYUP);
    Pump();
    EXPECT_TRUE(WinQueryWindowULong(frame, QWL_STYLE) & WS_MINIMIZED);
    HostPmKey(VK_F5, 0, 0x3F, 0);
    HostPmKey(VK_F5, 0, 0x3F, KC_KEYUP);
    HostPmKey(VK_ALT, 0, 0x38, KC_KEYUP);
    Pump();
    EXPECT_FALSE(WinQueryWindowULong(frame, QWL_STYLE) & WS_MINIMIZED);
    // Alt+F7 asks the modal answer for a move; without one it is cancelled.
    SWP before;
    WinQueryWindowPos(frame, &before);
    HostPmKey(VK_ALT, 0, 0x38, 0);
    HostPmKey(VK_F7, 0, 0x41, 0);
    HostPmKey(VK_F7, 0, 0x41, KC_KEYUP);
    HostPmKey(VK_ALT, 0, 0x38, KC_KEYUP);
    Pump();
    SWP after;
    WinQueryWindowPos(frame, &after);
    EXPECT_EQ(after.x, before.x);
    // Plays the user's answer to the modal move. Shifting both edges by 5 keeps the width, and
    // returning TRUE for HOSTPM_MODAL_TRACK accepts the new rectangle.
    HostPmOnModal([](ULONG kind, HWND, PVOID data) -> BOOL {
        auto *rect = static_cast<PRECTL>(data);
        rect->xLeft += 5;
        rect->xRight += 5;
        return kind == HOSTPM_MODAL_TRACK;
    });
    HostPmKey(VK_ALT, 0, 0x38, 0);
    HostPmKey(VK_F7, 0, 0x41, 0);
    HostPmKey(VK_F7, 0, 0x41, KC_KEYUP);
    HostPmKey(VK_ALT, 0, 0x38, KC_KEYUP);
    Pump();
    // Removes the handler so that it does not answer modal requests in later tests.
    HostPmOnModal(nullptr);
    WinQueryWindowPos(frame, &after);
    EXPECT_EQ(after.x, before.x + 5);
    WinDestroyWindow(frame);
}

TEST_F(PmInput, TimersRunOnTheFakeClock) {
    // A window timer keeps the id it is given, here 7. The queue timer below has no window, and
    // its id is taken from the return value.
    ASSERT_EQ(WinStartTimer(pm_.hab(), top_, 7, 1000), 7u);
    ULONG queueTimer = WinStartTimer(pm_.hab(), NULLHANDLE, 0, 250);
    ASSERT_NE(queueTimer, 0u);
    ULONG start = WinGetCurrentTime(pm_.hab());
    QMSG qmsg;
    ASSERT_TRUE(WinGetMsg(pm_.hab(), &qmsg, NULLHANDLE, 0, 0)); // jumps to the queue timer
    EXPECT_EQ(qmsg.msg, static_cast<ULONG>(WM_TIMER));
    EXPECT_EQ(qmsg.hwnd, NULLHANDLE);
    EXPECT_EQ(LONGFROMMP(qmsg.mp1), queueTimer);
    EXPECT_EQ(qmsg.time - start, 250u);
    // Left running, the queue timer would be due again at 500, ahead of the window timer at 1000.
    ASSERT_TRUE(WinStopTimer(pm_.hab(), NULLHANDLE, queueTimer));
    ASSERT_TRUE(WinGetMsg(pm_.hab(), &qmsg, NULLHANDLE, 0, 0));
    EXPECT_EQ(qmsg.hwnd, top_);
    EXPECT_EQ(LONGFROMMP(qmsg.mp1), 7u);
    EXPECT_EQ(WinGetCurrentTime(pm_.hab()) - start, 1000u);
    // WinPeekMsg without removing sees a due timer and leaves it.
    HostPmAdvanceClock(1000);
    ASSERT_TRUE(WinPeekMsg(pm_.hab(), &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(qmsg.msg, static_cast<ULONG>(WM_TIMER));
    // The peek above left the message in place, so this one takes it. The next peek finds nothing,
    // because one elapsed period gives one message and peeking does not move the clock on to the
    // next.
    ASSERT_TRUE(WinPeekMsg(pm_.hab(), &qmsg, NULLHANDLE, 0, 0, PM_REMOVE));
    EXPECT_FALSE(WinPeekMsg(pm_.hab(), &qmsg, NULLHANDLE, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    // A window's timers go with it.
    WinDestroyWindow(child_);
    // Destroying the child leaves the parent's timer running, so the first stop succeeds and the
    // second finds nothing to stop.
    ASSERT_TRUE(WinStopTimer(pm_.hab(), top_, 7));
    EXPECT_FALSE(WinStopTimer(pm_.hab(), top_, 7));
}

// Runs without the fixture, since the library sets up and shuts down PM itself. It compares three
// clocks around one wait: the script's, PM's and the real one.
TEST(PmClockInterp, AfterAndVwaitReturnAtOnceWithTheClockMovedOn) {
    KelOS2SetUsePm(1);
    Kel_FindExecutable("kel");
    ASSERT_EQ(KelOS2PMInitialize(), 1);
    HostPmSetClock(5000);
    Kel_Interp *interp = Kel_CreateInterp();
    ASSERT_EQ(Kel_Eval(interp, "set t0 [clock clicks -milliseconds]"), KEL_OK) << Kel_GetStringResult(interp);
    // steady_clock measures real time, which the fake clock does not touch.
    auto real0 = std::chrono::steady_clock::now();
    ULONG pm0 = WinGetCurrentTime(KelOS2GetHAB());
    // vwait has nothing to do but wait for the timer, so the fake clock jumps ahead to the time it
    // is due.
    ASSERT_EQ(Kel_Eval(interp, "after 1000 {set d 1}; vwait d; expr {[clock clicks -milliseconds] - $t0}"), KEL_OK)
        << Kel_GetStringResult(interp);
    auto real = std::chrono::steady_clock::now() - real0;
    // A wait of 1000 ms in real time would break this bound, while the script must still see at
    // least 1000 ms pass.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(real).count(), 500);
    EXPECT_GE(atoi(Kel_GetStringResult(interp)), 1000);
    EXPECT_LT(atoi(Kel_GetStringResult(interp)), 1100);
    EXPECT_GE(WinGetCurrentTime(KelOS2GetHAB()) - pm0, 1000u);
    // The interpreter is deleted while PM is still up, and PM is shut down after it.
    Kel_DeleteInterp(interp);
    KelOS2PMShutdown();
}

} // namespace
