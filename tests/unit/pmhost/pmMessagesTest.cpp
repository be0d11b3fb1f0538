// Tests of the window manager's messages: WinSetWindowPos against the exact sequences it
// sends, frame rectangles, exposure and paint order, sends between threads, and focus and
// activation across frames.
#include "pmTestSupport.h"

#include <os2pmmle.h>
#include <os2pmtest.h>

#include "../../../host/pm/pmVisRegion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using host::pm::Region;
using pmtest::Log;
using pmtest::Messages;
using pmtest::PmThread;
using pmtest::RecordingProc;

// The answer an Adjusting window gives WM_ADJUSTWINDOWPOS: a width forced on every size.
LONG forcedWidth = 0;

// Edits the caller's SWP in place through mp1 and then records the message as usual, so the log
// shows WM_ADJUSTWINDOWPOS whether or not the width was forced. With forcedWidth at 0 it behaves
// just like RecordingProc.
MRESULT EXPENTRY AdjustingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_ADJUSTWINDOWPOS && forcedWidth != 0) {
        auto *swp = static_cast<PSWP>(PVOIDFROMMP(mp1));
        // cx has no meaning in a request without SWP_SIZE, so a plain move is left alone.
        if ((swp->fl & SWP_SIZE) != 0) {
            swp->cx = forcedWidth;
        }
    }
    return RecordingProc(hwnd, msg, mp1, mp2);
}

// Reduces the log to message numbers in order of arrival. It does not look at the window, so a
// test with several recording windows has to filter by handle itself.
std::vector<ULONG> Sequence() {
    std::vector<ULONG> out;
    for (const pmtest::Msg &m : Log()) {
        out.push_back(m.msg);
    }
    return out;
}

// Gives each test a message queue on its own thread, the two recording window classes and an empty
// log. The log and forcedWidth are globals that outlive a test, which is why SetUp resets them.
class PmMessages : public testing::Test {
  protected:
    void SetUp() override {
        Log().clear();
        forcedWidth = 0;
        ASSERT_TRUE(WinRegisterClass(pm_.hab(), "Rec", RecordingProc, 0, 4));
        ASSERT_TRUE(WinRegisterClass(pm_.hab(), "Adjusting", AdjustingProc, 0, 0));
    }
    void TearDown() override { HostPmOnModal(nullptr); }
    // Creates a window without an owner at the top of its siblings, so of several made in a row
    // the last lies above the others.
    HWND Make(HWND parent, LONG x, LONG y, LONG cx, LONG cy, ULONG style = WS_VISIBLE,
              const char *cls = "Rec", ULONG id = 0) {
        return WinCreateWindow(parent, cls, "", style, x, y, cx, cy, NULLHANDLE, HWND_TOP, id, nullptr,
                               nullptr);
    }
    // Brings the windows to rest before a step is measured. Pumping dispatches outstanding paints,
    // which are logged too, so the log has to be cleared after the pump and not before it.
    void Drain() {
        HostPmPumpUntilIdle();
        Log().clear();
    }
    PmThread pm_;
};

// One WinSetWindowPos call and its outcome: behind, x, y, cx, cy and fl are the arguments,
// messages is the exact sequence the window must receive, and ex to ecy are the position and size
// afterwards.
struct PosCase {
    const char *what;
    HWND behind;
    LONG x, y, cx, cy;
    ULONG fl;
    std::vector<ULONG> messages;
    LONG ex, ey, ecx, ecy;
    ULONG state; // WS_MINIMIZED / WS_MAXIMIZED after
};

TEST_F(PmMessages, SetWindowPosSendsItsSequence) {
    // Applied one after another to a 100x50 window at 10,20 inside a 400x300 parent.
    HWND parent = Make(HWND_DESKTOP, 0, 0, 400, 300);
    // The Adjusting class records like Rec while forcedWidth is 0, and lets the end of the test
    // change a request.
    HWND hwnd = Make(parent, 10, 20, 100, 50, WS_VISIBLE, "Adjusting");
    const ULONG ADJ = WM_ADJUSTWINDOWPOS, CHG = WM_WINDOWPOSCHANGED, SZ = WM_SIZE, SH = WM_SHOW;
    // The order of rows matters, since each starts from what the previous one left. Restore
    // returns to 30,40 and 130x60, the state before the minimize: maximizing a minimized window
    // does not replace the remembered rectangle with the 40x40 one. WM_SIZE follows only a real
    // change of size, so "same size" and "restore again" lack it. Hiding and showing send WM_SHOW
    // before WM_WINDOWPOSCHANGED, and a call without flags sends nothing.
    std::vector<PosCase> cases = {
        {"move", NULLHANDLE, 30, 40, 0, 0, SWP_MOVE, {ADJ, CHG}, 30, 40, 100, 50, 0},
        {"size", NULLHANDLE, 0, 0, 120, 60, SWP_SIZE, {ADJ, CHG, SZ}, 30, 40, 120, 60, 0},
        {"no adjust", NULLHANDLE, 0, 0, 130, 60, SWP_SIZE | SWP_NOADJUST, {CHG, SZ}, 30, 40, 130, 60, 0},
        {"same size", NULLHANDLE, 0, 0, 130, 60, SWP_SIZE | SWP_NOADJUST, {CHG}, 30, 40, 130, 60, 0},
        {"minimize", NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE, {ADJ, CHG, SZ}, 30, 40, 40, 40, WS_MINIMIZED},
        {"maximize", NULLHANDLE, 0, 0, 0, 0, SWP_MAXIMIZE, {ADJ, CHG, SZ}, 0, 0, 400, 300, WS_MAXIMIZED},
        {"restore", NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE, {ADJ, CHG, SZ}, 30, 40, 130, 60, 0},
        {"restore again", NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE, {ADJ, CHG}, 30, 40, 130, 60, 0},
        {"hide", NULLHANDLE, 0, 0, 0, 0, SWP_HIDE, {SH, CHG}, 30, 40, 130, 60, 0},
        {"show", NULLHANDLE, 0, 0, 0, 0, SWP_SHOW, {SH, CHG}, 30, 40, 130, 60, 0},
        {"z-order", HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER, {CHG}, 30, 40, 130, 60, 0},
        {"nothing", NULLHANDLE, 0, 0, 0, 0, 0, {}, 30, 40, 130, 60, 0},
    };
    for (const PosCase &c : cases) {
        // Leaves just the messages of the next call in the log.
        Drain();
        ASSERT_TRUE(WinSetWindowPos(hwnd, c.behind, c.x, c.y, c.cx, c.cy, c.fl)) << c.what;
        EXPECT_EQ(Sequence(), c.messages) << c.what;
        SWP swp;
        ASSERT_TRUE(WinQueryWindowPos(hwnd, &swp));
        EXPECT_EQ(swp.x, c.ex) << c.what;
        EXPECT_EQ(swp.y, c.ey) << c.what;
        EXPECT_EQ(swp.cx, c.ecx) << c.what;
        EXPECT_EQ(swp.cy, c.ecy) << c.what;
        // The mask drops WS_VISIBLE and other style bits, which the hide and show rows change as
        // well.
        EXPECT_EQ(WinQueryWindowULong(hwnd, QWL_STYLE) & (WS_MINIMIZED | WS_MAXIMIZED), c.state) << c.what;
    }
    // WM_WINDOWPOSCHANGED carries the new and the old position; WM_SIZE old and new size.
    Drain();
    struct Seen {
        SWP now, before;
    };
    // The table left the window at 130x60, so WM_SIZE must carry that in mp1 and 10x11 in mp2.
    WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 10, 11, SWP_SIZE);
    std::vector<pmtest::Msg> size = Messages(WM_SIZE);
    ASSERT_EQ(size.size(), 1u);
    EXPECT_EQ(size[0].mp1, reinterpret_cast<uintptr_t>(MPFROM2SHORT(130, 60)));
    EXPECT_EQ(size[0].mp2, reinterpret_cast<uintptr_t>(MPFROM2SHORT(10, 11)));
    // The receiver of WM_ADJUSTWINDOWPOS may change the request.
    forcedWidth = 77;
    // The request is 200x20. The window procedure turns the width into 77 and leaves the height,
    // so 77x20 must be what takes effect.
    WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 200, 20, SWP_SIZE);
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    EXPECT_EQ(swp.cx, 77);
    EXPECT_EQ(swp.cy, 20);
    WinDestroyWindow(parent);
}

// Reads the sibling order back through QW_TOP, QW_NEXT and QW_BOTTOM after placing a window behind
// a given sibling, at the top and at the bottom.
TEST_F(PmMessages, ZOrderBehindASibling) {
    HWND parent = Make(HWND_DESKTOP, 0, 0, 100, 100);
    HWND a = Make(parent, 0, 0, 10, 10);
    HWND b = Make(parent, 0, 0, 10, 10);
    HWND c = Make(parent, 0, 0, 10, 10); // order now c, b, a
    // Placing c behind a puts it directly below a, which turns c, b, a into b, a, c.
    WinSetWindowPos(c, a, 0, 0, 0, 0, SWP_ZORDER);
    EXPECT_EQ(WinQueryWindow(parent, QW_TOP), b);
    EXPECT_EQ(WinQueryWindow(b, QW_NEXT), a);
    EXPECT_EQ(WinQueryWindow(a, QW_NEXT), c);
    WinSetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
    EXPECT_EQ(WinQueryWindow(parent, QW_TOP), c);
    WinSetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER);
    EXPECT_EQ(WinQueryWindow(parent, QW_BOTTOM), c);
    WinDestroyWindow(parent);
}

// The procedure the frame had before FrameRecorder replaced it. FrameRecorder calls it without a
// check, so it must be set before the frame receives its next message.
PFNWP framePrevious = nullptr;
// Records the message before passing it on, so the log keeps the order of arrival even when the
// frame's own procedure sends further messages while handling this one.
MRESULT EXPENTRY FrameRecorder(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Log().push_back({hwnd, msg, reinterpret_cast<uintptr_t>(mp1), reinterpret_cast<uintptr_t>(mp2)});
    return framePrevious(hwnd, msg, mp1, mp2);
}

TEST_F(PmMessages, FrameRectanglesAndFrameMoves) {
    ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_VERTSCROLL | FCF_NOMOVEWITHOWNER;
    HWND client = NULLHANDLE;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Rec", "F", 0, NULLHANDLE, 1, &client);
    ASSERT_NE(frame, NULLHANDLE);
    // An outer rectangle given in, a client rectangle out. The sizing border takes 4 on each side,
    // the scroll bar 16 on the right and the title bar 20 at the top, so 100,100,300,250 becomes
    // 104,104,280,226.
    RECTL r{100, 100, 300, 250};
    ASSERT_TRUE(WinCalcFrameRect(frame, &r, TRUE));
    EXPECT_EQ(r.xLeft, 104);
    EXPECT_EQ(r.yBottom, 104);
    EXPECT_EQ(r.xRight, 300 - 4 - 16);
    EXPECT_EQ(r.yTop, 250 - 4 - 20);
    // FALSE runs the calculation the other way, from client to frame. It is fed the result of the
    // first call, so it must arrive back at the starting rectangle.
    ASSERT_TRUE(WinCalcFrameRect(frame, &r, FALSE));
    EXPECT_EQ(r.xLeft, 100);
    EXPECT_EQ(r.yTop, 250);
    // A frame move or size: WM_ADJUSTFRAMEPOS before, WM_WINDOWPOSCHANGED after, and the
    // client follows.
    framePrevious = WinSubclassWindow(frame, FrameRecorder);
    ASSERT_TRUE(framePrevious != nullptr);
    Log().clear();
    WinSetWindowPos(frame, NULLHANDLE, 10, 10, 200, 150, SWP_MOVE | SWP_SIZE | SWP_NOADJUST);
    std::vector<ULONG> frameMessages;
    for (const pmtest::Msg &m : Log()) {
        // The client is of class Rec and writes to the same log, so its messages have to be left
        // out.
        if (m.hwnd == frame) {
            frameMessages.push_back(m.msg);
        }
    }
    EXPECT_EQ(frameMessages, (std::vector<ULONG>{WM_ADJUSTFRAMEPOS, WM_WINDOWPOSCHANGED, WM_SIZE}));
    SWP swp;
    // The client is placed inside the new frame: 200 - 8 - 16 = 176 wide and 150 - 8 - 20 = 122
    // high, starting 4 from the left edge.
    WinQueryWindowPos(client, &swp);
    EXPECT_EQ(swp.x, 4);
    EXPECT_EQ(swp.cx, 200 - 8 - 16);
    EXPECT_EQ(swp.cy, 150 - 8 - 20);
    WinDestroyWindow(frame);
}

// Compares update regions after hiding, showing and moving a window that partly covers its
// sibling. Each region is in its own window's coordinates, with y growing upwards. The overlap is
// the square from 50,50 to 100,100 in the parent, which reads the same in low because low sits at
// 0,0.
TEST_F(PmMessages, HidingOrMovingATopSiblingInvalidatesJustTheUncoveredArea) {
    HWND top = Make(HWND_DESKTOP, 0, 0, 300, 300, WS_VISIBLE | WS_CLIPCHILDREN);
    HWND low = Make(top, 0, 0, 100, 100, WS_VISIBLE | WS_CLIPSIBLINGS);
    HWND high = Make(top, 50, 50, 100, 100, WS_VISIBLE | WS_CLIPSIBLINGS);
    // Painting everything first empties the update regions, so what appears later comes from the
    // step under test.
    Drain();
    EXPECT_TRUE(host::pm::UpdateRegion(low).Empty());
    WinShowWindow(high, FALSE);
    EXPECT_TRUE(host::pm::UpdateRegion(low).Equals(Region(RECTL{50, 50, 100, 100})));
    // The parent clips its children, so it gets the square that high had covered less the part
    // belonging to low. What is left is L-shaped, which is why it is built by subtraction.
    Region parentPart(RECTL{50, 50, 150, 150});
    parentPart.Subtract(RECTL{0, 0, 100, 100});
    EXPECT_TRUE(host::pm::UpdateRegion(top).Equals(parentPart));
    EXPECT_TRUE(host::pm::UpdateRegion(high).Empty());
    Drain();
    WinShowWindow(high, TRUE);
    EXPECT_TRUE(host::pm::UpdateRegion(low).Empty()) << "covering exposes nothing";
    // The whole of high needs painting. Its region is in its own coordinates and so starts at 0,0,
    // although the window stands at 50,50.
    EXPECT_TRUE(host::pm::UpdateRegion(high).Equals(Region(RECTL{0, 0, 100, 100})));
    Drain();
    // Moving high 20 to the right uncovers a strip of low and of the parent.
    WinSetWindowPos(high, NULLHANDLE, 70, 50, 0, 0, SWP_MOVE);
    // The left edge goes from 50 to 70, which frees x 50 to 70 over the full height of high. Low
    // receives y 50 to 100 of that strip, and the parent the rest up to 150.
    EXPECT_TRUE(host::pm::UpdateRegion(low).Equals(Region(RECTL{50, 50, 70, 100})));
    EXPECT_TRUE(host::pm::UpdateRegion(top).Equals(Region(RECTL{50, 100, 70, 150})));
    Drain();
    // SWP_NOREDRAW invalidates nothing.
    WinSetWindowPos(high, NULLHANDLE, 150, 150, 0, 0, SWP_MOVE | SWP_NOREDRAW);
    EXPECT_TRUE(host::pm::UpdateRegion(low).Empty());
    EXPECT_TRUE(host::pm::UpdateRegion(top).Empty());
    WinDestroyWindow(top);
}

TEST_F(PmMessages, PaintsFollowPostedMessagesAndBeginPaintValidates) {
    HWND top = Make(HWND_DESKTOP, 0, 0, 100, 100);
    Drain();
    RECTL part{10, 10, 20, 30};
    ASSERT_TRUE(WinInvalidateRect(top, &part, FALSE));
    // Posted after the invalidation on purpose: WM_USER still comes out first, because WM_PAINT is
    // handed out when no posted message is waiting.
    ASSERT_TRUE(WinPostMsg(top, WM_USER, MPVOID, MPVOID));
    RECTL bounds;
    ASSERT_TRUE(WinQueryUpdateRect(top, &bounds));
    EXPECT_EQ(bounds.xRight, 20);
    QMSG qmsg;
    // PM_NOREMOVE leaves WM_USER in the queue, so the pump below still dispatches it.
    ASSERT_TRUE(WinPeekMsg(pm_.hab(), &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(qmsg.msg, static_cast<ULONG>(WM_USER));
    HostPmPumpUntilIdle();
    EXPECT_EQ(Sequence(), (std::vector<ULONG>{WM_USER, WM_PAINT}));
    // FALSE means there is nothing left to paint, so the WM_PAINT just dispatched has validated
    // the window.
    EXPECT_FALSE(WinQueryUpdateRect(top, &bounds));
    // WinPeekMsg without removing sees WM_PAINT, which stays until painted.
    WinInvalidateRect(top, nullptr, FALSE);
    ASSERT_TRUE(WinPeekMsg(pm_.hab(), &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(qmsg.msg, static_cast<ULONG>(WM_PAINT));
    RECTL paint;
    HPS hps = WinBeginPaint(top, NULLHANDLE, &paint);
    EXPECT_NE(hps, NULLHANDLE);
    EXPECT_EQ(paint.xRight, 100);
    EXPECT_TRUE(WinEndPaint(hps));
    // The update region was emptied by WinBeginPaint, and WM_PAINT exists only as long as there is
    // one, so the queue is now empty.
    EXPECT_FALSE(WinPeekMsg(pm_.hab(), &qmsg, NULLHANDLE, 0, 0, PM_NOREMOVE));
    // WinUpdateWindow paints at once.
    WinInvalidateRect(top, nullptr, FALSE);
    Log().clear();
    // The paint is in the log as soon as the call returns, without any pumping.
    WinUpdateWindow(top);
    EXPECT_EQ(Sequence(), (std::vector<ULONG>{WM_PAINT}));
    WinDestroyWindow(top);
}

TEST_F(PmMessages, ScrollWindowReportsTheUncoveredArea) {
    HWND top = Make(HWND_DESKTOP, 0, 0, 100, 80);
    Drain();
    RECTL update{};
    // A positive dy moves the contents up, so the uncovered strip lies at the bottom, from y 0 to
    // 10. SW_INVALIDATERGN adds it to the window's update region, where the point 50,5 is looked
    // up afterwards.
    LONG kind = WinScrollWindow(top, 0, 10, nullptr, nullptr, NULLHANDLE, &update, SW_INVALIDATERGN);
    EXPECT_NE(kind, RGN_ERROR);
    EXPECT_EQ(update.yBottom, 0);
    EXPECT_GE(update.yTop, 10);
    EXPECT_TRUE(host::pm::UpdateRegion(top).Contains(50, 5));
    WinDestroyWindow(top);
}

// A window of another thread: answers WM_USER with mp1 + 1, and on WM_USER + 1 sends WM_USER
// back to the window in mp1 before answering.
std::atomic<HWND> remoteWindow{NULLHANDLE};
// A second window of the remote thread that outlives remoteWindow, so that WM_QUIT can still be
// posted to the thread after the other is destroyed.
std::atomic<HWND> remoteFirst{NULLHANDLE};
// Runs on the thread that created the window. Both the test's own window and the remote ones use
// it, so either side can answer WM_USER.
MRESULT EXPENTRY RemoteProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_USER) {
        return MRFROMLONG(LONGFROMMP(mp1) + 1);
    }
    if (msg == WM_USER + 1) {
        // Sends 41 back, gets 42 and answers 84. The first sender is still blocked in its own
        // WinSendMsg at this moment, so it has to serve incoming sends while it waits, or both
        // threads would hang.
        return MRFROMLONG(LONGFROMMR(WinSendMsg(HWNDFROMMP(mp1), WM_USER, MPFROMLONG(41), MPVOID)) * 2);
    }
    if (msg == WM_USER + 2) {
        WinDestroyWindow(hwnd); // destroyed inside the send to it
        return MRFROMLONG(5);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(PmMessages, SendsBetweenThreadsRunInTheReceiverAndServeTheSender) {
    // The other thread creates windows of this class without registering it itself, so the
    // registration has to come before that thread starts.
    ASSERT_TRUE(WinRegisterClass(pm_.hab(), "Remote", RemoteProc, 0, 0));
    // Belongs to the test's thread and is the target of the sends that come back from other
    // threads.
    HWND mine = Make(HWND_DESKTOP, 0, 0, 1, 1, 0, "Remote");
    std::atomic<bool> ready{false};
    std::thread other([&] {
        // A message queue belongs to the thread that creates it, and so do the windows created
        // there, so both are set up inside the thread.
        PmThread pm;
        HWND hwnd = WinCreateWindow(HWND_OBJECT, "Remote", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0,
                                    nullptr, nullptr);
        HWND second = WinCreateWindow(HWND_OBJECT, "Remote", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0,
                                      nullptr, nullptr);
        remoteWindow = second;
        remoteFirst = hwnd;
        // Set last: once the test's thread sees it as true, both handles have been stored.
        ready = true;
        QMSG qmsg;
        // Sends from other threads are served while this thread waits here. WM_QUIT makes
        // WinGetMsg return FALSE and ends the loop.
        while (WinGetMsg(pm.hab(), &qmsg, NULLHANDLE, 0, 0)) {
            WinDispatchMsg(pm.hab(), &qmsg);
        }
    });
    while (!ready) {
        std::this_thread::yield();
    }
    HWND remote = remoteWindow;
    EXPECT_EQ(LONGFROMMR(WinSendMsg(remote, WM_USER, MPFROMLONG(6), MPVOID)), 7u);
    // The receiver sends back to us while we wait: we serve it.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(remote, WM_USER + 1, MPFROMHWND(mine), MPVOID)), 84u);
    // A window destroyed inside a send to it answers and is gone.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(remote, WM_USER + 2, MPVOID, MPVOID)), 5u);
    EXPECT_FALSE(WinIsWindow(pm_.hab(), remote));
    // The handle is stale by now, so the send must come back with zero instead of waiting for an
    // answer.
    EXPECT_EQ(WinSendMsg(remote, WM_USER, MPVOID, MPVOID), nullptr);
    // Two threads sending to each other at once.
    std::atomic<long> total{0};
    // This thread blocks in its send until the test's thread serves it, then adds the answer 1 + 1
    // = 2.
    std::thread second([&] {
        PmThread pm;
        total += LONGFROMMR(WinSendMsg(mine, WM_USER, MPFROMLONG(1), MPVOID));
    });
    // Our window is served while we wait in WinGetMsg.
    QMSG qmsg;
    // The total stays 0 until the answer has arrived, so it also serves as the end signal. Joining
    // before this loop would hang, since nobody would serve the send that the thread is waiting
    // in.
    while (total == 0) {
        if (WinPeekMsg(pm_.hab(), &qmsg, NULLHANDLE, 0, 0, PM_REMOVE)) {
            WinDispatchMsg(pm_.hab(), &qmsg);
        }
    }
    second.join();
    EXPECT_EQ(total.load(), 2);
    // Posted to remoteFirst because remoteWindow no longer exists. Without it the other thread
    // would stay in WinGetMsg and the join would not return.
    ASSERT_TRUE(WinPostMsg(remoteFirst, WM_QUIT, MPVOID, MPVOID));
    other.join();
    WinDestroyWindow(mine);
}

TEST_F(PmMessages, ASendToADeadThreadsWindowAnswersZero) {
    std::atomic<HWND> hwnd{NULLHANDLE};
    std::thread other([&] {
        // Set up with bare calls and no matching WinDestroyMsgQueue or WinTerminate, so that the
        // end of the thread alone has to make the window unusable.
        HAB hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(WinRegisterClass(hab, "Gone", RecordingProc, 0, 0));
        hwnd = WinCreateWindow(HWND_OBJECT, "Gone", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr,
                               nullptr);
        // The thread ends without destroying the window: its queue goes with it.
    });
    // The join makes sure that the thread is gone before the send. The send must then return zero,
    // since no one is left to serve it.
    other.join();
    EXPECT_EQ(WinSendMsg(hwnd, WM_USER, MPFROMLONG(1), MPVOID), nullptr);
}

// Follows the active frame and the focus through one continuous story, in which each step relies
// on the state the one before it left behind.
TEST_F(PmMessages, FocusAndActivationAcrossTwoFrames) {
    HWND client1 = NULLHANDLE, client2 = NULLHANDLE;
    ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER;
    HWND frame1 = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Rec", "1", 0, NULLHANDLE, 1, &client1);
    HWND frame2 = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Rec", "2", 0, NULLHANDLE, 2, &client2);
    WinSetWindowPos(frame1, HWND_TOP, 0, 0, 200, 200, SWP_SIZE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame1);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client1) << "the frame hands the focus to its client";
    EXPECT_TRUE(WinQueryWindowUShort(frame1, QWS_FLAGS) & FF_ACTIVE);
    // Shown at the bottom and without SWP_ACTIVATE, so frame1 stays active and the focus change
    // below has something to move.
    WinSetWindowPos(frame2, HWND_BOTTOM, 300, 0, 200, 200, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER);
    Log().clear();
    // The focus is given to a client, yet its frame becomes active and comes to the top, and the
    // other frame loses FF_ACTIVE.
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, client2));
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame2);
    EXPECT_EQ(host::pm::TopLevelWindows().front(), frame2) << "activation brings the frame to the top";
    EXPECT_FALSE(WinQueryWindowUShort(frame1, QWS_FLAGS) & FF_ACTIVE);
    // The window losing the focus is told first and the one gaining it second. SHORT1 of mp2 tells
    // which of the two it is, and for the loser mp1 names the window the focus goes to.
    std::vector<pmtest::Msg> change = Messages(WM_FOCUSCHANGE);
    ASSERT_EQ(change.size(), 2u);
    EXPECT_EQ(change[0].hwnd, client1);
    EXPECT_EQ(change[0].mp1, client2);
    EXPECT_EQ(SHORT1FROMMP(reinterpret_cast<MPARAM>(change[0].mp2)), FALSE);
    EXPECT_EQ(change[1].hwnd, client2);
    EXPECT_EQ(SHORT1FROMMP(reinterpret_cast<MPARAM>(change[1].mp2)), TRUE);
    std::vector<pmtest::Msg> focus = Messages(WM_SETFOCUS);
    ASSERT_EQ(focus.size(), 2u);
    EXPECT_EQ(focus[0].hwnd, client1);
    EXPECT_EQ(focus[0].mp1, client2);
    EXPECT_EQ(SHORT1FROMMP(reinterpret_cast<MPARAM>(focus[1].mp2)), 1) << "SHORT1 of mp2 is 1 when gained";
    // FC_NOBRINGTOTOP leaves the z-order alone.
    WinSetWindowPos(frame1, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
    ASSERT_TRUE(WinFocusChange(HWND_DESKTOP, client2, 0));
    ASSERT_TRUE(WinFocusChange(HWND_DESKTOP, client1, FC_NOBRINGTOTOP));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client1);
    // Activating a frame again gives the focus back to the window that had it last.
    ASSERT_TRUE(WinSetActiveWindow(HWND_DESKTOP, frame2));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client2);
    // HostPmActivate acts as a click: on top and active.
    ASSERT_TRUE(HostPmActivate(client1));
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame1);
    EXPECT_EQ(host::pm::TopLevelWindows().front(), frame1);
    // Destroying the active frame activates the next one.
    WinDestroyWindow(frame1);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame2);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client2);
    WinDestroyWindow(frame2);
    // With the last frame gone there is nothing to pass activation to, so no window is active.
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), NULLHANDLE);
}

} // namespace

namespace {

// Answers WM_ERASEBACKGROUND with TRUE and records it; destroys itself on WM_USER + 9.
MRESULT EXPENTRY EraseProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_USER + 9) {
        WinDestroyWindow(hwnd);
        // Written after the window is destroyed: the procedure runs on to its end, and its result
        // of 9 must still reach the sender.
        Log().push_back({hwnd, msg, 0, 0});
        return MRFROMLONG(9);
    }
    // Recorded first, then the answer is replaced for WM_ERASEBACKGROUND alone. Other messages
    // keep the result that RecordingProc gave.
    MRESULT result = RecordingProc(hwnd, msg, mp1, mp2);
    return msg == WM_ERASEBACKGROUND ? MRFROMLONG(TRUE) : result;
}

// Checks three things in turn: what a change of size invalidates with and without CS_SIZEREDRAW,
// the erase offer to a frame's client, and the pointer question a control puts to its owner.
TEST_F(PmMessages, SizeRedrawEraseAndControlPointer) {
    ASSERT_TRUE(WinRegisterClass(pm_.hab(), "Redraw", RecordingProc, CS_SIZEREDRAW, 0));
    ASSERT_TRUE(WinRegisterClass(pm_.hab(), "Erase", EraseProc, 0, 0));
    HWND plain = Make(HWND_DESKTOP, 0, 0, 100, 100);
    HWND redraw = Make(HWND_DESKTOP, 200, 0, 100, 100, WS_VISIBLE, "Redraw");
    Drain();
    // Growing: a plain window gets just the new strip, CS_SIZEREDRAW all of it.
    WinSetWindowPos(plain, NULLHANDLE, 0, 0, 120, 100, SWP_SIZE);
    WinSetWindowPos(redraw, NULLHANDLE, 0, 0, 120, 100, SWP_SIZE);
    // The width grows from 100 to 120 at the same origin, so the new area is x 100 to 120 over the
    // full height.
    EXPECT_TRUE(host::pm::UpdateRegion(plain).Equals(Region(RECTL{100, 0, 120, 100})));
    EXPECT_TRUE(host::pm::UpdateRegion(redraw).Equals(Region(RECTL{0, 0, 120, 100})));
    // Shrinking a CS_SIZEREDRAW window redraws it too; a plain one needs nothing.
    Drain();
    WinSetWindowPos(plain, NULLHANDLE, 0, 0, 50, 50, SWP_SIZE);
    WinSetWindowPos(redraw, NULLHANDLE, 0, 0, 50, 50, SWP_SIZE);
    EXPECT_TRUE(host::pm::UpdateRegion(plain).Empty());
    EXPECT_TRUE(host::pm::UpdateRegion(redraw).Equals(Region(RECTL{0, 0, 50, 50})));
    Drain();
    // A frame's client is offered the background erase when it paints.
    ULONG flags = FCF_BORDER;
    HWND client = NULLHANDLE;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "Erase", "", 0, NULLHANDLE, 1, &client);
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 60, 60, SWP_SIZE | SWP_SHOW);
    // Showing and sizing have sent messages of their own. The paints are still outstanding and
    // arrive with the pump below.
    Log().clear();
    HostPmPumpUntilIdle();
    std::vector<pmtest::Msg> erase = Messages(WM_ERASEBACKGROUND);
    ASSERT_EQ(erase.size(), 1u);
    // The offer arrives at the client's own procedure, once for the paint.
    EXPECT_EQ(erase[0].hwnd, client);
    EXPECT_GE(Messages(WM_PAINT).size(), 1u);
    // A window destroyed inside a send to it on its own thread.
    EXPECT_EQ(LONGFROMMR(WinSendMsg(client, WM_USER + 9, MPVOID, MPVOID)), 9u);
    EXPECT_FALSE(WinIsWindow(pm_.hab(), client));
    // A control's mouse moves ask its owner for the pointer.
    HWND mle = WinCreateWindow(plain, WC_MLE, "", WS_VISIBLE, 0, 0, 40, 40, plain, HWND_TOP, 5, nullptr, nullptr);
    ASSERT_NE(mle, NULLHANDLE);
    Log().clear();
    // The point goes in mp1, the hit-test result in mp2. The control reacts by sending its owner
    // WM_CONTROLPOINTER with its id in mp1.
    WinSendMsg(mle, WM_MOUSEMOVE, MPFROM2SHORT(1, 1), MPFROM2SHORT(HT_NORMAL, 0));
    std::vector<pmtest::Msg> pointer = Messages(WM_CONTROLPOINTER);
    ASSERT_EQ(pointer.size(), 1u);
    EXPECT_EQ(pointer[0].hwnd, plain);
    EXPECT_EQ(pointer[0].mp1, 5u);
    WinDestroyWindow(frame);
    // Takes the edit control with it, since that is a child of plain.
    WinDestroyWindow(plain);
    WinDestroyWindow(redraw);
}

} // namespace
