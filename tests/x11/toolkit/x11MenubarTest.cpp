// Tests of a toplevel's menubar on a real X server (run under Xvfb): the server shows the bar
// as the headless surface has it, clicks made with XTEST drop its cascade and invoke entries,
// and a click the server sends while the presenter waits for its answer is not left waiting.
// gtest first: the X headers define None and other plain names as macros.
#include <gtest/gtest.h>

#include "kel.h"
#include "qo.h"
#include "../../../toolkit/generic/qoInt.h"

#include <os2gpitest.h>
#include <os2pmctl.h>
#include <os2pmtest.h>

#include "../../../host/x11/x11State.h"
#include "x11ToolkitSupport.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The toolkit's interpreter, made by this program's environment.
Kel_Interp *Interp() { return QoGetMainInfoList()->interp; }

std::string Eval(const std::string &script) { return x11toolkit::Eval(Interp(), script); }

void Settle() { x11toolkit::Settle(Interp()); }

// Runs the toolkit's events until done() or 10 s; the presenter is asked to bring the server in
// line each time only with sync (a program's event loop asks it whenever it waits).
bool Until(const std::function<bool()> &done, bool sync = true) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        Eval("update");
        HostPmPumpUntilIdle();
        if (sync) {
            HostPmPresenterSync();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class Menubar : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        conn = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(conn), 0);
        screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        ASSERT_EQ(Eval("toplevel .mbt -menu .mbt.mb; wm geometry .mbt 300x200+200+150\n"
                       "menu .mbt.mb -tearoff 0\n"
                       ".mbt.mb add cascade -label File -menu .mbt.mb.file\n"
                       "menu .mbt.mb.file -tearoff 0\n"
                       ".mbt.mb.file add command -label {Add item} -command {lappend ran add}\n"
                       ".mbt.mb.file add command -label Quit -command {lappend ran quit}\n"
                       ".mbt.mb.file add command -label Last -command {lappend ran last}\n"
                       "label .mbt.l -text {a label}; pack .mbt.l; set ran {}"),
                  "");
        Settle();
        frame = static_cast<HWND>(strtoul(Eval("wm frame .mbt").c_str(), nullptr, 0));
        bar = WinWindowFromID(frame, FID_MENU);
        fileId = SHORT1FROMMR(WinSendMsg(bar, MM_ITEMIDFROMPOSITION, MPFROMSHORT(0), MPVOID));
    }
    static void TearDownTestSuite() {
        Eval("destroy .mbt");
        Settle();
        xcb_disconnect(conn);
    }
    void SetUp() override {
        ASSERT_NE(bar, NULLHANDLE);
        Eval("set ran {}");
    }
    static void ServerSync() { free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); }
    // The centre of a menu's item on the server's screen (from its top-left).
    static void ItemCentre(HWND menu, USHORT id, int16_t *x, int16_t *y) {
        RECTL r{};
        WinSendMsg(menu, MM_QUERYITEMRECT, MPFROM2SHORT(id, FALSE), MPFROMP(&r));
        WinMapWindowPoints(menu, HWND_DESKTOP, reinterpret_cast<PPOINTL>(&r), 2);
        *x = static_cast<int16_t>((r.xLeft + r.xRight) / 2);
        *y = static_cast<int16_t>(screen->height_in_pixels - 1 - (r.yBottom + r.yTop) / 2);
    }
    static void Click(int16_t x, int16_t y) {
        xcb_test_fake_input(conn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, x, y, 0);
        xcb_test_fake_input(conn, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    static USHORT EntryId(int position) {
        return SHORT1FROMMR(WinSendMsg(cascade, MM_ITEMIDFROMPOSITION, MPFROMSHORT(position), MPVOID));
    }
    // The menu File drops (the toolkit gives the bar's item its submenu when the menu opens).
    static HWND Cascade() {
        MENUITEM mi{};
        WinSendMsg(bar, MM_QUERYITEM, MPFROM2SHORT(fileId, FALSE), MPFROMP(&mi));
        return mi.hwndSubMenu;
    }
    static bool CascadeShown() {
        cascade = Cascade();
        return cascade != NULLHANDLE && WinIsWindowVisible(cascade) && host::x11::WindowOf(cascade) != 0;
    }

    static xcb_connection_t *conn;
    static xcb_screen_t *screen;
    static HWND frame, bar, cascade;
    static USHORT fileId;
};
xcb_connection_t *Menubar::conn = nullptr;
xcb_screen_t *Menubar::screen = nullptr;
HWND Menubar::frame = NULLHANDLE, Menubar::bar = NULLHANDLE, Menubar::cascade = NULLHANDLE;
USHORT Menubar::fileId = 0;

// Pels of a window's rectangle (from its top-left) as the server shows them, 0x00RRGGBB.
std::vector<uint32_t> XImage(xcb_connection_t *c, xcb_window_t w, int x, int y, int cx, int cy) {
    xcb_get_image_reply_t *r = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(cx), static_cast<uint16_t>(cy), ~0u),
        nullptr);
    std::vector<uint32_t> out;
    if (r != nullptr) {
        const auto *px = reinterpret_cast<const uint32_t *>(xcb_get_image_data(r));
        out.assign(px, px + static_cast<size_t>(cx) * cy);
        free(r);
    }
    for (uint32_t &v : out) {
        v &= 0xFFFFFF;
    }
    return out;
}

TEST_F(Menubar, TheServerShowsTheBarAsTheSurfaceHasIt) {
    ASSERT_TRUE(WinIsWindowVisible(bar));
    SWP f{}, b{};
    WinQueryWindowPos(frame, &f);
    WinQueryWindowPos(bar, &b);
    xcb_window_t w = host::x11::WindowOf(frame);
    ASSERT_NE(w, 0u);
    std::vector<uint32_t> shown = XImage(conn, w, b.x, f.cy - (b.y + b.cy), b.cx, b.cy);
    std::vector<ULONG> up(static_cast<size_t>(b.cx) * b.cy);
    RECTL all{0, 0, b.cx, b.cy};
    ASSERT_EQ(HostPmReadPixels(bar, &all, up.data()), b.cx * b.cy);
    std::vector<uint32_t> pm(up.size());
    for (LONG row = 0; row < b.cy; row++) {
        for (LONG col = 0; col < b.cx; col++) {
            pm[static_cast<size_t>(row) * b.cx + col] = up[static_cast<size_t>(b.cy - 1 - row) * b.cx + col] & 0xFFFFFF;
        }
    }
    EXPECT_EQ(shown, pm);
    std::set<uint32_t> colours(shown.begin(), shown.end());
    EXPECT_EQ(colours.count(static_cast<uint32_t>(WinQuerySysColor(HWND_DESKTOP, SYSCLR_MENUTEXT, 0)) & 0xFFFFFF), 1u)
        << "the label File is drawn on the server";
}

TEST_F(Menubar, AClickOnFileDropsTheCascadeAndAClickOnAnEntryInvokesIt) {
    int16_t x, y;
    ItemCentre(bar, fileId, &x, &y);
    Click(x, y);
    ServerSync();
    ASSERT_TRUE(Until(CascadeShown)) << "the click on File dropped its cascade on the server";
    ItemCentre(cascade, EntryId(1), &x, &y);
    Click(x, y);
    ServerSync();
    EXPECT_TRUE(Until([] { return Eval("set ran") == "quit"; })) << Eval("set ran");
    EXPECT_TRUE(Until([] { return !WinIsWindowVisible(cascade); }));
    Settle();
}

TEST_F(Menubar, AClickSentWhileThePresenterAwaitsTheServerIsHandledAtOnce) {
    if (!host::x11::UsingShm()) {
        GTEST_SKIP() << "only uploads through shared memory wait for the server";
    }
    ASSERT_EQ(Eval("qoFirstMenu .mbt"), ""); // what F10 runs
    ASSERT_TRUE(Until(CascadeShown));
    Settle();
    int16_t x, y;
    ItemCentre(cascade, EntryId(2), &x, &y);
    // With the server held, the presenter's next upload waits for its answer; the click made
    // meanwhile reaches the presenter's connection before that answer does.
    xcb_grab_server(conn);
    ServerSync();
    Eval(".mbt.l configure -text {another label}; update");
    host::x11::PresenterBeforeWait(NULLHANDLE);
    std::mutex &work = host::x11::P().work;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (work.try_lock()) {
        work.unlock();
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "the presenter took no round";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Click(x, y);
    ServerSync();
    xcb_ungrab_server(conn);
    ServerSync();
    // Nothing else wakes the presenter now: the click comes through by itself.
    EXPECT_TRUE(Until([] { return Eval("set ran") == "last"; }, false)) << Eval("set ran");
    Settle();
}

} // namespace
