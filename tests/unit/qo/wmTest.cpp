// The window manager at the PM level: frame words and kinds, a user's resize of a gridded
// toplevel through PM's tracking, tracking limits, the menubar wrap, transients counted once,
// and the embedding messages a container answers.
#include "qoFixture.h"
#include "qoOS2Wm.h"

#include "os2pmctl.h"
#include "os2pmsvc.h"
#include "os2pmtest.h"

#include <cstdint>
#include <string>

namespace {

// The frame rectangle TrackAnswer hands back. It is at file scope because the hook has no argument
// for a test's own data, and it must be set before the hook is installed.
RECTL trackTo;

// Plays the user's part in a tracking loop: it overwrites the proposed rectangle with trackTo and
// reports the request as answered. Other kinds of modal request, or one without data, are declined
// with FALSE.
BOOL TrackAnswer(ULONG kind, HWND, PVOID data) {
    if (kind != HOSTPM_MODAL_TRACK || data == NULL) {
        return FALSE;
    }
    *(PRECTL)data = trackTo;
    return TRUE;
}

/* Watches a toplevel's client and menubar at every message either gets while the toolkit
 * makes or remakes its frame, as a display showing the windows may look at any moment. */
struct BarWatch {
    HWND client = NULLHANDLE, bar = NULLHANDLE;
    // The original procedures, to which the watchers pass each message and which are put back
    // before the windows are destroyed.
    PFNWP clientProc = NULL, barProc = NULL;
    int height = 0;             // the client height asked for
    // Counts the looks, so that a test can tell a clean run from one in which the watchers were
    // never called.
    int looks = 0;
    std::string faults;
} watch;

void Look(const char *where) {
    watch.looks++;
    // Both parents are asked for at each look, because the frame may have been replaced since the
    // last one.
    HWND frame = WinQueryWindow(watch.client, QW_PARENT);
    HWND barParent = WinQueryWindow(watch.bar, QW_PARENT);
    SWP pos;
    WinQueryWindowPos(watch.client, &pos);
    std::string fault;
    // The order matters, since one look records at most one fault: a bar visible outside the frame
    // first, then a visible frame lacking its bar, and last a visible frame whose client has the
    // wrong height. Hidden windows may be in any state.
    if (WinIsWindowVisible(watch.bar) && barParent != frame) {
        fault = "bar shown outside the frame";
    } else if (WinIsWindowVisible(frame) && barParent != frame) {
        fault = "frame shown without its bar";
    } else if (WinIsWindowVisible(frame) && pos.cy != watch.height) {
        fault = "frame shown with a client of " + std::to_string(pos.cy);
    }
    // The same fault tends to repeat over many messages, so it is noted once, with the window that
    // saw it first.
    if (!fault.empty() && watch.faults.find(fault) == std::string::npos) {
        watch.faults += std::string(where) + ": " + fault + "\n";
    }
}

// Looks before passing the message on, so what is judged is the state left by earlier steps and
// not the effect of this message.
MRESULT EXPENTRY ClientWatch(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Look("client");
    return watch.clientProc(hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY BarWatchProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Look("bar");
    return watch.barProc(hwnd, msg, mp1, mp2);
}

// Gives the tests access to toolkit windows and their PM frames, and destroys the children of the
// main window after each test so that paths such as ".tt" can be used again.
class WmTest : public QoTest {
  protected:
    void SetUp() override { Pump(); }
    void TearDown() override {
        // The hook goes first, so that tracking started later is not answered from an old trackTo.
        HostPmOnModal(NULL);
        Eval("foreach w [winfo children .] {destroy $w}");
        Pump();
    }
    QoWindow *Win(const char *path) {
        return (QoWindow *)Qo_NameToWindow(interp(), path, mainWindow());
    }
    // The handle arrives as hexadecimal text. It is good only until the toolkit remakes the frame,
    // so tests call this again after a change that does so.
    HWND Frame(const char *path) {
        std::string id = Eval((std::string("wm frame ") + path).c_str());
        return (HWND)strtoul(id.c_str(), NULL, 16);
    }
    // PM measures y from the bottom, so a window's top edge is y + cy. The checks below that the
    // top stays put rely on this.
    static SWP PosOf(HWND hwnd) {
        SWP swp;
        WinQueryWindowPos(hwnd, &swp);
        return swp;
    }
};

TEST_F(WmTest, FramesHoldTheirToplevelAndHaveTheControlsOfTheirKind) {
    Eval("toplevel .n; toplevel .tr; wm transient .tr .; toplevel .d; wm transient .d .;"
         "wm resizable .d 0 0; toplevel .o; wm overrideredirect .o 1; update");
    struct Kind {
        const char *path;
        bool sysmenu, title, minmax, dlgBorder;
        // Thickness of one side of the frame. The client is 200 wide by default, and the frame
        // must exceed that by exactly two borders.
        LONG border;
    } kinds[] = {
        {".n", true, true, true, false, WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER)},
        {".tr", false, true, false, false, WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER)},
        {".d", false, true, false, true, WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME)},
        {".o", false, false, false, false, 0},
    };
    for (const Kind &k : kinds) {
        HWND frame = Frame(k.path);
        ASSERT_TRUE(WinIsWindow(0, frame)) << k.path;
        // The frame's user pointer leads back to the toolkit's own window structure, and the
        // client in it must be that same toplevel's window.
        EXPECT_EQ((PVOID)Win(k.path), WinQueryWindowPtr(frame, QWL_USER)) << k.path;
        EXPECT_EQ((HWND)Qo_GetHWND(Qo_WindowId((Qo_Window)Win(k.path))),
                  WinWindowFromID(frame, FID_CLIENT))
            << k.path;
        EXPECT_EQ(k.sysmenu, WinWindowFromID(frame, FID_SYSMENU) != NULLHANDLE) << k.path;
        EXPECT_EQ(k.title, WinWindowFromID(frame, FID_TITLEBAR) != NULLHANDLE) << k.path;
        EXPECT_EQ(k.minmax, WinWindowFromID(frame, FID_MINMAX) != NULLHANDLE) << k.path;
        EXPECT_EQ(2 * k.border, PosOf(frame).cx - 200) << k.path;
        // True for ".n" alone: the ordinary toplevel has a task list entry, the transients and the
        // overrideredirect window have none.
        EXPECT_EQ(k.path[1] == 'n', WinQuerySwitchHandle(frame, 0) != NULLHANDLE) << k.path;
    }
}

TEST_F(WmTest, TitlesGoToTheFrameAndTheTaskListEntryCutTo63Bytes) {
    Eval("toplevel .tt; update");
    HWND frame = Frame(".tt");
    char text[200];
    // Before a title is given, the frame shows the window's own name.
    WinQueryWindowText(frame, sizeof text, text);
    EXPECT_STREQ("tt", text);
    std::string title(100, 'x');
    // Five of the letters are replaced by a five-letter word, so the title stays 100 bytes long
    // and its beginning can be told from its end.
    title.replace(0, 5, "Title");
    Eval(("wm title .tt " + title).c_str());
    WinQueryWindowText(frame, sizeof text, text);
    EXPECT_EQ(title, text);
    SWCNTRL entry;
    // The frame keeps the full 100 bytes while the task list entry holds the first 63, which
    // leaves room for the closing zero.
    ASSERT_EQ(0u, WinQuerySwitchEntry(WinQuerySwitchHandle(frame, 0), &entry));
    EXPECT_EQ(title.substr(0, 63), entry.szSwtitle);
    Eval("wm withdraw .tt");
    // Withdrawing hides the entry rather than removing it: the switch handle still has to be
    // found.
    ASSERT_EQ(0u, WinQuerySwitchEntry(WinQuerySwitchHandle(frame, 0), &entry));
    EXPECT_EQ((ULONG)SWL_INVISIBLE, entry.uchVisibility);
}

TEST_F(WmTest, AUsersResizeOfAGriddedToplevelIsStoredInGridUnits) {
    Eval("toplevel .g; wm grid .g 10 10 5 5; update");
    HWND frame = Frame(".g");
    SWP before = PosOf(frame);
    // The left and top edges stay, the right edge moves out by 23 and the bottom edge down by 11.
    // In PM's upward y, that means lowering yBottom. The client grows from 200 by 200 to 223 by
    // 211.
    trackTo = RECTL{before.x, before.y - 11, before.x + before.cx + 23, before.y + before.cy};
    HostPmOnModal(TrackAnswer);
    // Starts PM's sizing loop as the system menu would. The loop asks the hook, and Pump then lets
    // the toolkit handle the resulting size change.
    WinSendMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(SC_SIZE), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    Pump();
    EXPECT_EQ("223 211", Eval("list [winfo width .g] [winfo height .g]"));
    // The base is 200 - 10 * 5 = 150, so (223 - 150) / 5 is 14 and (211 - 150) / 5 is 12,
    // fractions dropped. The pixel size above is not snapped to the grid.
    EXPECT_EQ("14x12", Eval("lindex [split [wm geometry .g] +-] 0"));
    // The frame's top edge stayed where it was.
    SWP after = PosOf(frame);
    EXPECT_EQ(before.y + before.cy, after.y + after.cy);
}

TEST_F(WmTest, TrackingLimitsFollowMinMaxGridAndResizable) {
    Eval("toplevel .l; wm minsize .l 50 40; wm maxsize .l 300 250; update");
    HWND frame = Frame(".l");
    // What the frame adds around a client of 200 by 200. Limits are given to the toolkit for the
    // client, but PM tracks the whole frame.
    LONG bx = PosOf(frame).cx - 200, by = PosOf(frame).cy - 200;
    TRACKINFO info{};
    EXPECT_EQ(1, LONGFROMMR(WinSendMsg(frame, WM_QUERYTRACKINFO, MPFROMSHORT(TF_RIGHT), MPFROMP(&info))));
    EXPECT_EQ(50 + bx, info.ptlMinTrackSize.x);
    EXPECT_EQ(40 + by, info.ptlMinTrackSize.y);
    EXPECT_EQ(300 + bx, info.ptlMaxTrackSize.x);
    EXPECT_EQ(250 + by, info.ptlMaxTrackSize.y);
    EXPECT_EQ(1024, info.rclBoundary.xRight);
    // With a grid, the same two commands count grid units: a minimum of 2 units is 150 + 2 * 5 =
    // 160 pixels of client width, and the maximum of 20 is 250.
    Eval("wm grid .l 10 10 5 5; wm minsize .l 2 3; wm maxsize .l 20 30; update");
    WinSendMsg(frame, WM_QUERYTRACKINFO, MPFROMSHORT(TF_RIGHT), MPFROMP(&info));
    // Base: the requested size less the requested grid size in increments.
    EXPECT_EQ(150 + bx + 2 * 5, info.ptlMinTrackSize.x);
    EXPECT_EQ(150 + by + 3 * 5, info.ptlMinTrackSize.y);
    EXPECT_EQ(150 + bx + 20 * 5, info.ptlMaxTrackSize.x);
    Eval("wm grid .l {} {} {} {}; wm resizable .l 0 1; update");
    // Changing resizable replaces the frame, so the old handle may not be used. bx and by still
    // apply, as the window can be sized in one direction.
    frame = Frame(".l");
    WinSendMsg(frame, WM_QUERYTRACKINFO, MPFROMSHORT(TF_RIGHT), MPFROMP(&info));
    int width = Qo_Width((Qo_Window)Win(".l"));
    // A fixed width is expressed by equal minimum and maximum, both taken from the present width.
    EXPECT_EQ(width + bx, info.ptlMinTrackSize.x);
    EXPECT_EQ(width + bx, info.ptlMaxTrackSize.x);
    // A proposed size outside the limits is clamped, the top edge kept (the minimum height is
    // still the 3 given while gridded).
    SWP pos = PosOf(frame);
    // Proposes a frame 100 wider and 300 shorter with its top in place. The width goes back to the
    // fixed one and the height stops at the minimum. The bottom edge must then be worked out again
    // from the top, or the window would jump upwards.
    WinSetWindowPos(frame, NULLHANDLE, pos.x, pos.y + 300, pos.cx + 100, pos.cy - 300, SWP_SIZE | SWP_MOVE);
    SWP clamped = PosOf(frame);
    EXPECT_EQ(pos.cx, clamped.cx);
    EXPECT_EQ(3 + by, clamped.cy);
    EXPECT_EQ(pos.y + pos.cy, clamped.y + clamped.cy);
}

TEST_F(WmTest, AMenubarThatWrapsKeepsTheClientHeightAskedFor) {
    Eval("toplevel .mb; wm geometry .mb 300x150; update");
    // The bar starts on the desktop with no size. Handing it to the toplevel must move it into the
    // frame and lay it out.
    HWND bar = WinCreateWindow(HWND_DESKTOP, WC_MENU, "", WS_VISIBLE | MS_ACTIONBAR, 0, 0, 0, 0,
                               NULLHANDLE, HWND_TOP, FID_MENU, NULL, NULL);
    ASSERT_NE(NULLHANDLE, bar);
    MENUITEM item{};
    item.iPosition = MIT_END;
    item.afStyle = MIS_TEXT;
    // Twenty labels are too wide for 300 pixels and force at least a second row, which the height
    // check below confirms.
    for (USHORT id = 1; id <= 20; ++id) {
        item.id = id;
        std::string label = "Item" + std::to_string(id);
        WinSendMsg(bar, MM_INSERTITEM, MPFROMP(&item), MPFROMP(label.c_str()));
    }
    QoOS2SetMenu(Win(".mb"), bar);
    Pump();
    HWND frame = Frame(".mb");
    EXPECT_EQ(frame, WinQueryWindow(bar, QW_PARENT));
    EXPECT_GE(PosOf(bar).cy, 2 * WinQuerySysValue(HWND_DESKTOP, SV_CYMENU));
    EXPECT_EQ("300 150", Eval("list [winfo width .mb] [winfo height .mb]"));
    // At 600 the items wrap differently and the bar's height may change. The frame has to take up
    // the difference, leaving the client at 150.
    Eval("wm geometry .mb 600x150; update");
    EXPECT_EQ("600 150", Eval("list [winfo width .mb] [winfo height .mb]"));
    // The toplevel gives up the bar before it is destroyed, so that the toolkit is not left with a
    // dead handle.
    QoOS2SetMenu(Win(".mb"), NULLHANDLE);
    WinSetParent(bar, HWND_DESKTOP, FALSE);
    WinDestroyWindow(bar);
}

TEST_F(WmTest, AMenubarNeverShowsOutsideItsFrameWhileTheFrameIsRemade) {
    // Each way the toolkit remakes a mapped toplevel's frame; the client keeps 300x200.
    const char *remakes[] = {"wm resizable .rb 0 0", "wm transient .rb .",
                             "wm withdraw .rb; wm resizable .rb 1 0; wm deiconify .rb"};
    for (const char *remake : remakes) {
        Eval("toplevel .rb -menu .rb.m; wm geometry .rb 300x200+120+80;"
             "menu .rb.m -tearoff 0; .rb.m add cascade -label File -menu .rb.m.f;"
             "menu .rb.m.f -tearoff 0; .rb.m.f add command -label Quit; update");
        Pump();
        HWND frame = Frame(".rb");
        // Drops the counts and faults of the previous round, so that a failure is tied to the
        // remake that caused it.
        watch = BarWatch();
        watch.client = (HWND)Qo_GetHWND(Qo_WindowId((Qo_Window)Win(".rb")));
        watch.bar = WinWindowFromID(frame, FID_MENU);
        watch.height = 200;
        ASSERT_NE(NULLHANDLE, watch.bar);
        EXPECT_EQ("300 200", Eval("list [winfo width .rb] [winfo height .rb]"));
        // The handles and the height must be in place by now: from here on, a message to either
        // window leads to a look that reads them.
        watch.clientProc = WinSubclassWindow(watch.client, ClientWatch);
        watch.barProc = WinSubclassWindow(watch.bar, BarWatchProc);
        Eval(remake);
        Eval("update");
        Pump();
        // One last look at the settled state. It counts too, which is why the check below asks for
        // more than one.
        Look("end");
        // The old frame must be gone, or the command did not remake it and the round proved
        // nothing. The bar, by contrast, is the same window moved into the new frame.
        EXPECT_FALSE(WinIsWindow(0, frame)) << remake;
        EXPECT_EQ(Frame(".rb"), WinQueryWindow(watch.bar, QW_PARENT)) << remake;
        EXPECT_GT(watch.looks, 1) << remake;
        EXPECT_EQ("", watch.faults) << remake;
        EXPECT_EQ("300 200", Eval("list [winfo width .rb] [winfo height .rb]")) << remake;
        // The watchers come off before the toplevel is destroyed, since its teardown is not part
        // of what is being judged.
        WinSubclassWindow(watch.bar, watch.barProc);
        WinSubclassWindow(watch.client, watch.clientProc);
        Eval("destroy .rb");
        Pump();
    }
}

TEST_F(WmTest, NamingTheSameMasterTwiceCountsOneTransient) {
    Eval("toplevel .tt; wm transient .tt .; wm transient .tt .");
    EXPECT_EQ(1, Win(".")->wmInfoPtr->numTransients);
    // Changing the master moves the count: .tt loses the transient it had gained, and the main
    // window goes from 1 to 2.
    Eval("toplevel .t2; wm transient .t2 .tt; wm transient .t2 .");
    EXPECT_EQ(2, Win(".")->wmInfoPtr->numTransients);
    EXPECT_EQ(0, Win(".tt")->wmInfoPtr->numTransients);
    // Both ways out lower the count, clearing the master for .tt and destroying .t2, so it returns
    // to 0.
    Eval("wm transient .tt {}; destroy .t2");
    EXPECT_EQ(0, Win(".")->wmInfoPtr->numTransients);
}

TEST_F(WmTest, TheMastersNewFrameBringsNewFramesForItsTransients) {
    Eval("toplevel .ma; toplevel .ma.t; wm transient .ma.t .ma; update");
    HWND masterFrame = Frame(".ma"), transientFrame = Frame(".ma.t");
    Eval("wm resizable .ma 0 0; update");
    EXPECT_FALSE(WinIsWindow(0, masterFrame));
    // The transient was not changed itself, but its frame goes with the master's and a new one has
    // to be made.
    EXPECT_FALSE(WinIsWindow(0, transientFrame));
    // The replacement must not show in the window's state: it is still normal and mapped, and its
    // new frame again lacks the system menu, as a transient's does.
    EXPECT_EQ("normal 1", Eval("list [wm state .ma.t] [winfo ismapped .ma.t]"));
    EXPECT_EQ(NULLHANDLE, WinWindowFromID(Frame(".ma.t"), FID_SYSMENU));
}

TEST_F(WmTest, AGridTurnedOffKeepsItsWindowAndRefusesAnotherWindowsGrid) {
    Eval("toplevel .gg; frame .gg.text; wm grid .gg 10 10 5 5; update");
    Eval("wm grid .gg {} {} {} {}");
    // Ignored: clearing the grid by command leaves .gg as its holder, and a request from another
    // window does not take it over.
    Qo_SetGrid((Qo_Window)Win(".gg.text"), 4, 4, 2, 2);
    EXPECT_EQ("", Eval("wm grid .gg"));
    EXPECT_EQ((Qo_Window)Win(".gg"), Win(".gg")->wmInfoPtr->gridWin);
    // The window that holds the grid may set it again.
    Qo_SetGrid((Qo_Window)Win(".gg"), 4, 4, 2, 2);
    EXPECT_EQ("4 4 2 2", Eval("wm grid .gg"));
    // Unlike the empty "wm grid" command, this gives up the holder as well, which is why .gg.text
    // succeeds just below.
    Qo_UnsetGrid((Qo_Window)Win(".gg"));
    EXPECT_EQ("", Eval("wm grid .gg"));
    Qo_SetGrid((Qo_Window)Win(".gg.text"), 4, 4, 2, 2);
    EXPECT_EQ("4 4 2 2", Eval("wm grid .gg"));
}

TEST_F(WmTest, AContainerAnswersTheEmbeddingMessages) {
    Eval("frame .c -container 1 -width 90 -height 70; place .c -x 0 -y 0; update");
    QoWindow *container = Win(".c");
    HWND hwnd = (HWND)Qo_GetHWND(container->window);
    // A size before any announcement only changes the container's request.
    EXPECT_EQ(1, LONGFROMMR(WinSendMsg(hwnd, QO_EMBED_GEOMETRY, MPFROMLONG(40), MPFROMLONG(30))));
    EXPECT_EQ("40 30", Eval("list [winfo reqwidth .c] [winfo reqheight .c]"));
    // Two windows of another application announce themselves: the first one stays.
    HWND first = WinCreateWindow(hwnd, WC_STATIC, "", WS_VISIBLE, 0, 0, 5, 5, NULLHANDLE, HWND_TOP, 1, NULL, NULL);
    HWND second = WinCreateWindow(hwnd, WC_STATIC, "", WS_VISIBLE, 0, 0, 5, 5, NULLHANDLE, HWND_TOP, 2, NULL, NULL);
    EXPECT_EQ(1, LONGFROMMR(WinSendMsg(hwnd, QO_EMBED_ANNOUNCE, MPFROMHWND(first), 0)));
    EXPECT_EQ(0, LONGFROMMR(WinSendMsg(hwnd, QO_EMBED_ANNOUNCE, MPFROMHWND(second), 0)));
    // With a window announced, the geometry message also sizes that window and puts it at the
    // container's origin. The refused second window keeps its width of 5.
    EXPECT_EQ(1, LONGFROMMR(WinSendMsg(hwnd, QO_EMBED_GEOMETRY, MPFROMLONG(60), MPFROMLONG(50))));
    SWP pos = PosOf(first);
    EXPECT_EQ(0, pos.x);
    EXPECT_EQ(0, pos.y);
    EXPECT_EQ(60, pos.cx);
    EXPECT_EQ(50, pos.cy);
    EXPECT_EQ(5, PosOf(second).cx);
    EXPECT_EQ(1, LONGFROMMR(WinSendMsg(hwnd, QO_EMBED_CLAIM_FOCUS, MPFROMLONG(1), 0)));
    EXPECT_EQ(1, LONGFROMMR(WinSendMsg(hwnd, QO_EMBED_RESERVED, 0, 0)));
    // The embedded side belongs to no toolkit window here.
    EXPECT_EQ(nullptr, QopGetOtherWindow((Qo_Window)container));
    // A window that is no container answers nothing.
    QoWindow *main = Win(".");
    // The procedure is called directly with the main window's handle, and its 0 differs from the 1
    // a container gives for an accepted announcement.
    EXPECT_EQ(0, QoOS2EmbeddedEventProc(Qo_GetHWND(main->window), QO_EMBED_ANNOUNCE,
                                        MPFROMHWND(first), 0));
    WinDestroyWindow(second);
}

TEST_F(WmTest, EitherSideOfAnEmbeddingMayGoFirst) {
    Eval("frame .c1 -container 1; frame .c2 -container 1; place .c1 -x 0 -y 0;"
         "place .c2 -x 50 -y 0; update");
    // The 30 by 20 request of the packed frame travels up to .e1 and across to its container, so
    // that both end at the same size.
    Eval("toplevel .e1 -use [winfo id .c1]; toplevel .e2 -use [winfo id .c2];"
         "frame .e1.f -width 30 -height 20; pack .e1.f; update");
    EXPECT_EQ("30 20 30 20", Eval("list [winfo width .c1] [winfo height .c1] [winfo width .e1] "
                                  "[winfo height .e1]"));
    EXPECT_EQ((Qo_Window)Win(".c1"), QopGetOtherWindow((Qo_Window)Win(".e1")));
    EXPECT_EQ((Qo_Window)Win(".e1"), QopGetOtherWindow((Qo_Window)Win(".c1")));
    // The container goes first here: .e1 lives on and its link to the other side is cleared.
    // Further down .e2 goes first, and its container remains.
    Eval("destroy .c1; update");
    EXPECT_EQ("1", Eval("winfo exists .e1"));
    EXPECT_EQ(nullptr, QopGetOtherWindow((Qo_Window)Win(".e1")));
    Eval("destroy .e1 .e2; update");
    EXPECT_EQ("1 0", Eval("list [winfo exists .c2] [winfo exists .e2]"));
    Eval("destroy .c2");
    // Handles read back through unsigned 32-bit values; no window is no container.
    EXPECT_EQ("1 {window \"4294967295\" doesn't exist}",
              Eval("list [catch {toplevel .bad -use 4294967295} msg] $msg"));
}

} // namespace
