// Tests of the X11 presenter on a real X server (run under Xvfb): the pels of each X window
// against the headless capture, input made with XTEST arriving as PM messages, close requests,
// moves by another client, focus loss, and the end of a program whose server goes away.
#include <os2gpi.h>
#include <os2gpitest.h>
#include <os2cp.h>
#include <os2pmctl.h>
#include <os2pmmsgbox.h>
#include <os2pmsvc.h>
#include <os2pmtest.h>

#include "../../host/x11/x11Present.h"
#include "x11ClipboardClient.h"
#include "x11OwnServer.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

namespace {

// Drives PM windows and looks at them from both ends: over its own connection to the server it
// reads pels, properties and geometry and sends input, and on the PM side it reads the headless
// pels and the messages the windows got. Display sets up PM and that connection once; Presenter's
// tests make frames whose client draws a known picture and whose procedures note messages in seen
// while recording is on. Whatever one side does must be followed by Settle, or by Delivered when
// it came over the test's connection, before the other side is checked. The ServerLoss tests work
// in a child process instead.
struct Seen {
    ULONG msg;
    HWND hwnd;
    MPARAM mp1;
    MPARAM mp2;
};
std::vector<Seen> seen;
// Switched on only after a test has its frame in place, so that the messages of creating and
// activating it do not mix with the expected ones.
bool recording = false;
// One slot serves all the frames: MakeFrame overwrites it each time with the procedure it
// replaced, which relies on the frames having the same one.
PFNWP frameProc = nullptr;
// Counts the paints of all client windows together, so a test compares it before and after a step
// instead of expecting a fixed number.
int paints = 0;

// The tests compare whole message sequences, so paints, timers and other messages that come at
// their own pace are kept out.
bool Recorded(ULONG msg) {
    switch (msg) {
    case WM_CHAR:
    case WM_MOUSEMOVE:
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DOWN:
    case WM_BUTTON2UP:
    case WM_BUTTON3DOWN:
    case WM_BUTTON3UP:
    case WM_CLOSE:
    case WM_SYSCOMMAND:
    case WM_ACTIVATE:
        return true;
    default:
        return false;
    }
}

// Draws the same picture for any window of the class, scaled to its size, and notes messages
// before acting on them, so a close request is seen although it is then swallowed.
MRESULT EXPENTRY ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (recording && Recorded(msg)) {
        seen.push_back({msg, hwnd, mp1, mp2});
    }
    if (msg == WM_PAINT) {
        paints++;
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        SWP swp;
        WinQueryWindowPos(hwnd, &swp);
        // The whole client is drawn, not just the update rectangle, so the picture always fits the
        // current size.
        RECTL all{0, 0, swp.cx, swp.cy};
        WinFillRect(hps, &all, CLR_WHITE);
        GpiSetColor(hps, CLR_BLUE);
        POINTL p{10, 10};
        GpiMove(hps, &p);
        // In a client of 300 by 200 the box runs from (10, 10) to (150, 66). It sits at the lower
        // left, so an image with its rows reversed would differ.
        p = POINTL{swp.cx / 2, swp.cy / 3};
        GpiBox(hps, DRO_FILL, &p, 0, 0);
        GpiSetColor(hps, CLR_RED);
        p = POINTL{0, swp.cy - 1};
        GpiMove(hps, &p);
        p = POINTL{swp.cx - 1, 0};
        GpiLine(hps, &p);
        GpiSetColor(hps, CLR_BLACK);
        p = POINTL{20, swp.cy / 2};
        char text[] = "Hello, X11 0O";
        // 13 is the length of the text without its NUL; it changes with the string.
        GpiCharStringAt(hps, &p, 13, text);
        WinEndPaint(hps);
        return nullptr;
    }
    if (msg == WM_CLOSE) {
        return nullptr; // recorded; the window stays
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Notes what reaches the frame itself, then hands it to the original procedure. WM_CLOSE stops
// here, because the default handling could end the window that the test still checks.
MRESULT EXPENTRY FrameSubclass(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (recording && (msg == WM_CLOSE || msg == WM_SYSCOMMAND || msg == WM_ACTIVATE)) {
        seen.push_back({msg, hwnd, mp1, mp2});
    }
    if (recording && msg == WM_WINDOWPOSCHANGED) {
        auto *swp = static_cast<PSWP>(PVOIDFROMMP(mp1));
        // The message carries a pointer to the SWP, which must not be kept for later. The numbers
        // are packed by value instead: size in mp1, position in mp2.
        seen.push_back({msg, hwnd, MPFROM2SHORT(swp->cx, swp->cy), MPFROM2SHORT(swp->x, swp->y)});
    }
    if (msg == WM_CLOSE) {
        return nullptr;
    }
    return frameProc(hwnd, msg, mp1, mp2);
}

HAB hab;
HMQ hmq;
xcb_connection_t *conn;
xcb_screen_t *screen;
xcb_key_symbols_t *keys;

// The PM side comes up first, and the presenter must be running before the test opens its own
// connection. That second connection makes the test an ordinary foreign client of the server.
class Display : public testing::Environment {
  public:
    void SetUp() override {
        if (getenv("X11TEST_PRIVATE") != nullptr) {
            return; // the parent test of this child watches its own server
        }
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "these tests run under xvfb-run";
        ASSERT_EQ(getenv("OS2PM_HEADLESS"), nullptr);
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
        ASSERT_TRUE(host::x11::Running());
        WinRegisterClass(hab, "X11Client", ClientProc, CS_SIZEREDRAW, 0);
        conn = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(conn), 0);
        screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        keys = xcb_key_symbols_alloc(conn);
    }
};
// Registered while statics are initialised, so SetUp runs before the first test. GoogleTest owns
// the object and deletes it.
testing::Environment *const environment = testing::AddGlobalTestEnvironment(new Display);

// PM's queue and the presenter can each give the other work: a paint makes pels to show, and a
// server event makes messages. They take turns three times, and the last pump handles what the
// final sync brought.
void Settle() {
    for (int i = 0; i < 3; i++) {
        HostPmPumpUntilIdle();
        HostPmPresenterSync();
    }
    HostPmPumpUntilIdle();
}

// Everything the test's own connection sent has been acted on by the server.
[[maybe_unused]] void ServerSync() { free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); }

// MIT_END appends, so items appear in the order of the calls. The tilde in a text marks the
// mnemonic.
void AddItem(HWND menu, USHORT id, const char *text) {
    MENUITEM mi{MIT_END, MIS_TEXT, 0, id, NULLHANDLE, 0};
    WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(text));
}

HWND MakeFrame(const char *title, LONG x, LONG y, LONG cx, LONG cy, ULONG fcf, HWND *client) {
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "X11Client", title, 0, NULLHANDLE, 1, client);
    // Subclassed before the frame is placed and shown, so the messages of that step already pass
    // through FrameSubclass.
    frameProc = WinSubclassWindow(frame, FrameSubclass);
    WinSetWindowPos(frame, HWND_TOP, x, y, cx, cy, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
    Settle();
    return frame;
}

// Pels top-down, 0x00RRGGBB.
std::vector<uint32_t> XImage(xcb_window_t w, int x, int y, int cx, int cy) {
    // The plane mask ~0u asks for all planes. A request the server rejects, such as a rectangle
    // reaching outside the window, gives no reply and so an empty vector, which Differing counts
    // as a mismatch.
    xcb_get_image_reply_t *r = xcb_get_image_reply(
        conn,
        xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, w, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(cx), static_cast<uint16_t>(cy), ~0u),
        nullptr);
    std::vector<uint32_t> out;
    if (r == nullptr) {
        return out;
    }
    // Reads one 32-bit word per pel with no padding between rows, which holds for the usual 24-bit
    // depth. The unused top byte is masked off so it cannot cause differences.
    const auto *px = reinterpret_cast<const uint32_t *>(xcb_get_image_data(r));
    out.assign(px, px + static_cast<size_t>(cx) * cy);
    for (uint32_t &v : out) {
        v &= 0xFFFFFF;
    }
    free(r);
    return out;
}

// Gives the headless pels in the layout of XImage, so that the two vectors can be compared index
// by index. The rectangle is in PM coordinates, with y counted from the bottom.
std::vector<uint32_t> PmImage(HWND hwnd, LONG x, LONG y, LONG cx, LONG cy) {
    std::vector<ULONG> up(static_cast<size_t>(cx) * cy);
    RECTL r{x, y, x + cx, y + cy};
    EXPECT_EQ(HostPmReadPixels(hwnd, &r, up.data()), cx * cy);
    std::vector<uint32_t> out(up.size());
    for (LONG row = 0; row < cy; row++) {
        for (LONG col = 0; col < cx; col++) {
            // The source rows run bottom-up: with 200 rows, output row 0 is source row 199.
            out[static_cast<size_t>(row) * cx + col] = up[static_cast<size_t>(cy - 1 - row) * cx + col] & 0xFFFFFF;
        }
    }
    return out;
}

size_t Differing(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
    if (a.size() != b.size()) {
        // Images of different size count as wholly different, so a failed read cannot pass as a
        // match with no differing pels.
        return SIZE_MAX;
    }
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i++) {
        n += a[i] != b[i];
    }
    return n;
}

// Compares the whole frame, borders and title included, pel for pel with the headless picture. An
// ASSERT failing in here ends this helper only, and the calling test goes on.
void ExpectWindowShown(HWND frame) {
    SWP swp;
    WinQueryWindowPos(frame, &swp);
    xcb_window_t w = host::x11::WindowOf(frame);
    ASSERT_NE(w, 0u);
    std::vector<uint32_t> pm = PmImage(frame, 0, 0, swp.cx, swp.cy);
    EXPECT_EQ(Differing(XImage(w, 0, 0, swp.cx, swp.cy), pm), 0u);
    // Sorting destroys the positions, so it comes after the comparison. Counting distinct colours
    // guards against two blank images that agree with each other.
    std::sort(pm.begin(), pm.end());
    EXPECT_GE(std::unique(pm.begin(), pm.end()) - pm.begin(), 4) << "fills, lines and text were drawn";
}

// The screen as the server shows it against the headless desktop, in a rectangle (PM's
// coordinates), where the given top-level windows cover it (the root's own pels are the
// server's).
void ExpectScreenShown(LONG x, LONG y, LONG cx, LONG cy, const std::vector<HWND> &tops) {
    // PM measures from the bottom and X from the top. On a screen 768 pels high, y 100 with height
    // 280 gives top row 388.
    LONG top = screen->height_in_pixels - (y + cy);
    std::vector<uint32_t> xs = XImage(screen->root, x, top, cx, cy), pm = PmImage(HWND_DESKTOP, x, y, cx, cy);
    ASSERT_EQ(xs.size(), pm.size());
    size_t differing = 0, compared = 0;
    for (LONG row = 0; row < cy; row++) {
        for (LONG col = 0; col < cx; col++) {
            // Row 0 is the top one: for y 100 and height 280 it is PM row 379.
            POINTL pt{x + col, y + cy - 1 - row};
            bool covered = false;
            for (HWND h : tops) {
                SWP swp;
                WinQueryWindowPos(h, &swp);
                // The right and upper edges are exclusive, so a window at x 100 with width 300
                // covers the columns 100 to 399.
                covered |= pt.x >= swp.x && pt.x < swp.x + swp.cx && pt.y >= swp.y && pt.y < swp.y + swp.cy;
            }
            if (covered) {
                size_t i = static_cast<size_t>(row) * cx + col;
                compared++;
                differing += xs[i] != pm[i];
            }
        }
    }
    // With no pel covered the next check would pass without having compared anything.
    EXPECT_GT(compared, 0u);
    EXPECT_EQ(differing, 0u);
}

struct Geometry {
    int x, y, w, h;
};
// The position is relative to the parent window, so it is a place on the screen only while the
// window is a direct child of the root.
Geometry XGeometry(xcb_window_t w) {
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, w), nullptr);
    Geometry out{g->x, g->y, g->width, g->height};
    free(g);
    return out;
}

std::string XProperty(xcb_window_t w, const char *name) {
    xcb_intern_atom_reply_t *a =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    xcb_get_property_reply_t *p =
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, a->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    // Built from pointer and length, so embedded NULs survive. A property that is not set has
    // length 0 and gives an empty string.
    std::string out(static_cast<const char *>(xcb_get_property_value(p)),
                    static_cast<size_t>(xcb_get_property_value_length(p)));
    free(a);
    free(p);
    return out;
}

class Presenter : public testing::Test {
  protected:
    // Runs after a failed ASSERT too, so frames never leak into the next test. Recording stops
    // first, to keep the messages of destruction out, and Settle lets the server's windows go.
    void TearDown() override {
        recording = false;
        seen.clear();
        for (HWND f : frames_) {
            WinDestroyWindow(f);
        }
        Settle();
    }
    HWND Frame(const char *title, LONG x, LONG y, LONG cx, LONG cy, ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER,
               HWND *client = nullptr) {
        HWND c = NULLHANDLE;
        HWND f = MakeFrame(title, x, y, cx, cy, fcf, &c);
        frames_.push_back(f);
        if (client != nullptr) {
            *client = c;
        }
        return f;
    }
    // The frames made by the running test, in order of creation. Windows made in other ways are
    // not in it and must be destroyed by the test.
    std::vector<HWND> frames_;
};

TEST_F(Presenter, WindowsShowTheHeadlessPelsAndFollowTheirFrames) {
    HWND frame = Frame("First frame", 50, 300, 320, 240);
    // With a menu bar.
    HWND bar = WinCreateWindow(frame, WC_MENU, "", WS_VISIBLE | MS_ACTIONBAR, 0, 0, 0, 0, frame, HWND_TOP, FID_MENU,
                               nullptr, nullptr);
    AddItem(bar, 10, "~File");
    AddItem(bar, 11, "~Edit");
    // The bar was created with no size; this message makes the frame lay itself out again with the
    // menu as one of its controls.
    WinSendMsg(frame, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
    Settle();
    xcb_window_t w = host::x11::WindowOf(frame);
    ASSERT_NE(w, 0u);
    ExpectWindowShown(frame);
    // Placed with y flipped, titled from the frame text.
    Geometry g = XGeometry(w);
    EXPECT_EQ(g.x, 50);
    // PM gives the lower edge and X wants the upper one: on a screen 768 pels high, 300 + 240 from
    // the bottom is row 228.
    EXPECT_EQ(g.y, screen->height_in_pixels - (300 + 240));
    EXPECT_EQ(g.w, 320);
    EXPECT_EQ(g.h, 240);
    EXPECT_EQ(XProperty(w, "WM_NAME"), "First frame");
    EXPECT_EQ(XProperty(w, "_NET_WM_NAME"), "First frame");
    EXPECT_NE(XProperty(w, "WM_PROTOCOLS"), "");
    // WM_CLASS is two NUL-terminated strings in a row. The 17 bytes are the 15 of the first, its
    // NUL and the first letter of the second.
    EXPECT_EQ(XProperty(w, "WM_CLASS").substr(0, 17), std::string("test_x11display\0T", 17));

    // Resized and renamed: the window follows and shows the new pels.
    WinSetWindowPos(frame, NULLHANDLE, 60, 200, 400, 300, SWP_MOVE | SWP_SIZE);
    ULONG cps[4] = {0}, got = 0;
    DosQueryCp(sizeof cps, cps, &got);
    // The same accented letter has to be written in the process's code page: two bytes in 1208,
    // which is UTF-8, 0x82 in 850, and 0xE9 otherwise. The property checked below must be UTF-8 in
    // each case.
    WinSetWindowText(frame, cps[0] == 1208 ? "Renamed \xC3\xA9" : cps[0] == 850 ? "Renamed \x82" : "Renamed \xE9");
    Settle();
    g = XGeometry(w);
    EXPECT_EQ(g.x, 60);
    EXPECT_EQ(g.y, screen->height_in_pixels - (200 + 300));
    EXPECT_EQ(g.w, 400);
    ExpectWindowShown(frame);
    EXPECT_EQ(XProperty(w, "_NET_WM_NAME"), "Renamed \xC3\xA9");

    // Hidden: unmapped; shown again: mapped with its pels.
    WinShowWindow(frame, FALSE);
    Settle();
    EXPECT_EQ(host::x11::WindowOf(frame), 0u);
    WinShowWindow(frame, TRUE);
    Settle();
    ExpectWindowShown(frame);
}

TEST_F(Presenter, OwnedWindowsAndInvisibleTaskEntriesStayOffTheTaskBar) {
    HWND main = Frame("Main", 50, 50, 300, 200, FCF_TITLEBAR | FCF_SIZEBORDER | FCF_TASKLIST);
    HWND dialog = Frame("Owned", 400, 50, 200, 150);
    WinSetOwner(dialog, main);
    Settle();
    xcb_window_t wm = host::x11::WindowOf(main), wd = host::x11::WindowOf(dialog);
    std::string transient = XProperty(wd, "WM_TRANSIENT_FOR");
    // The property is one window id, 32 bits wide, so it arrives as 4 bytes in the client's own
    // byte order and can be copied straight into an id.
    ASSERT_EQ(transient.size(), 4u);
    xcb_window_t owner;
    memcpy(&owner, transient.data(), 4);
    EXPECT_EQ(owner, wm);
    // Four bytes are one atom; the check is that exactly one state is set, not which.
    EXPECT_EQ(XProperty(wd, "_NET_WM_STATE").size(), 4u) << "skip-taskbar";
    EXPECT_EQ(XProperty(wm, "_NET_WM_STATE"), "");
    // The main window's task-list entry made invisible.
    HSWITCH sw = WinQuerySwitchHandle(main, 0);
    ASSERT_NE(sw, NULLHANDLE);
    SWCNTRL entry{};
    ASSERT_EQ(WinQuerySwitchEntry(sw, &entry), 0u);
    entry.uchVisibility = SWL_INVISIBLE;
    ASSERT_EQ(WinChangeSwitchEntry(sw, &entry), 0u);
    WinInvalidateRect(main, nullptr, FALSE);
    Settle();
    EXPECT_EQ(XProperty(wm, "_NET_WM_STATE").size(), 4u);
}

TEST_F(Presenter, RestackingAndOverrideRedirectPopupsShowTheDesktop) {
    HWND a = Frame("A", 100, 100, 300, 200);
    HWND b = Frame("B", 250, 180, 300, 200);
    // The rectangle is the bounding box of both frames, from (100, 100) to (550, 380). They
    // overlap from (250, 180) to (400, 300), where the stacking order decides which pels show.
    ExpectScreenShown(100, 100, 450, 280, frames_);
    // Only SWP_ZORDER is given, so the zeros for position and size are ignored.
    WinSetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
    Settle();
    ExpectScreenShown(100, 100, 450, 280, frames_);
    // A frame with neither title bar nor border is override-redirect.
    HWND pop = Frame("popup", 200, 150, 120, 90, FCF_NOBYTEALIGN | FCF_NOMOVEWITHOWNER);
    xcb_window_t w = host::x11::WindowOf(pop);
    ASSERT_NE(w, 0u);
    xcb_get_window_attributes_reply_t *attr =
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, w), nullptr);
    ASSERT_NE(attr, nullptr);
    EXPECT_TRUE(attr->override_redirect);
    free(attr);
    attr = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, host::x11::WindowOf(b)), nullptr);
    EXPECT_FALSE(attr->override_redirect);
    free(attr);
    // The popup lies across the edges of both frames, so this also checks that it is stacked above
    // them.
    ExpectScreenShown(100, 100, 450, 280, frames_);
    ExpectWindowShown(pop);
    // A popup menu over them is override-redirect too.
    HWND menu = WinCreateWindow(HWND_DESKTOP, WC_MENU, "", 0, 0, 0, 0, 0, b, HWND_TOP, 77, nullptr, nullptr);
    AddItem(menu, 1, "~Open");
    AddItem(menu, 2, "~Close");
    ASSERT_TRUE(WinPopupMenu(HWND_DESKTOP, b, menu, 300, 250, 0, 0));
    Settle();
    xcb_window_t mw = host::x11::WindowOf(menu);
    ASSERT_NE(mw, 0u);
    attr = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, mw), nullptr);
    EXPECT_TRUE(attr->override_redirect);
    free(attr);
    // The menu was not made through Frame, so it is added by hand for the comparison and destroyed
    // by hand at the end.
    std::vector<HWND> shown = frames_;
    shown.push_back(menu);
    ExpectScreenShown(100, 100, 450, 280, shown);
    ExpectWindowShown(menu);
    if (const char *dir = getenv("PMTEST_PNG_DIR")) {
        HostPmSavePng(HWND_DESKTOP, (std::string(dir) + "/desktop.png").c_str());
    }
    WinDestroyWindow(menu);
}

TEST_F(Presenter, UploadsWithoutSharedMemoryGiveTheSamePels) {
    // Switched off before the frame exists, so that its first upload already goes the plain way.
    host::x11::DisableShm(true);
    HWND frame = Frame("Plain uploads", 30, 30, 500, 400);
    ExpectWindowShown(frame);
    host::x11::DisableShm(false);
    // Without a repaint the second comparison would see the pels of the plain upload again.
    // Invalidating sends the picture once more with shared memory allowed.
    WinInvalidateRect(frame, nullptr, TRUE);
    Settle();
    ExpectWindowShown(frame);
}

// XTEST input: keys by keysym (with Shift or Control held when asked), pointer moves and
// buttons; then everything it made reaches the PM queue.
xcb_keycode_t Keycode(xcb_keysym_t ks) {
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(keys, ks);
    // The first of the codes that make the keysym is enough. It is 0 when the keyboard has no such
    // key.
    xcb_keycode_t code = codes != nullptr ? codes[0] : 0;
    free(codes);
    return code;
}
// Motion names the root window, and its detail 0 makes the coordinates absolute; keys and buttons
// ignore the position. Requests are only queued here and go out with the next flush or wait for a
// reply.
void Fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0) {
    xcb_test_fake_input(conn, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? screen->root : XCB_NONE,
                        x, y, 0);
}
void Tap(xcb_keysym_t ks) {
    Fake(XCB_KEY_PRESS, Keycode(ks));
    Fake(XCB_KEY_RELEASE, Keycode(ks));
}
// The order matters: ServerSync sends the queued requests and waits until the server has acted on
// them, and only then can Settle bring the resulting events through the presenter into PM.
void Delivered() {
    ServerSync();
    Settle();
}

// One WM_CHAR taken apart: flags, repeat count and scan code come from mp1, character and virtual
// key from mp2.
struct Char {
    USHORT fs;
    UCHAR repeat;
    UCHAR scan;
    USHORT chr;
    USHORT vk;
    bool operator==(const Char &o) const {
        return fs == o.fs && repeat == o.repeat && scan == o.scan && chr == o.chr && vk == o.vk;
    }
};
// GoogleTest prints mismatching vectors with this. The casts to int keep the byte fields from
// being written as characters.
std::ostream &operator<<(std::ostream &os, const Char &c) {
    return os << "fs " << std::hex << c.fs << " rep " << std::dec << int(c.repeat) << " scan " << std::hex
              << int(c.scan) << " chr " << c.chr << " vk " << c.vk << std::dec;
}
std::vector<Char> Chars() {
    std::vector<Char> out;
    for (const Seen &m : seen) {
        if (m.msg == WM_CHAR) {
            // KC_TOGGLE follows how often each key was pressed in the process: left out.
            out.push_back({static_cast<USHORT>(SHORT1FROMMP(m.mp1) & ~KC_TOGGLE), CHAR3FROMMP(m.mp1), CHAR4FROMMP(m.mp1), SHORT1FROMMP(m.mp2),
                           SHORT2FROMMP(m.mp2)});
        }
    }
    return out;
}

TEST_F(Presenter, KeysFromTheServerArriveAsCharMessages) {
    HWND client;
    HWND frame = Frame("Keys", 100, 100, 300, 200, FCF_TITLEBAR | FCF_SIZEBORDER, &client);
    // Key messages go to the focus window, so the client needs the focus before any key is sent.
    WinSetFocus(HWND_DESKTOP, client);
    Settle();
    ASSERT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame);
    recording = true;
    // The expected scan codes are the server's keycodes less 8: where 'a' has keycode 38, the
    // message carries scan code 30. They are computed because the codes depend on the server's
    // keymap.
    UCHAR a = static_cast<UCHAR>(Keycode('a') - 8), shift = static_cast<UCHAR>(Keycode(XK_Shift_L) - 8),
          ctrl = static_cast<UCHAR>(Keycode(XK_Control_L) - 8), c = static_cast<UCHAR>(Keycode('c') - 8);
    Tap('a');
    Fake(XCB_KEY_PRESS, Keycode(XK_Shift_L));
    Tap('a');
    Fake(XCB_KEY_RELEASE, Keycode(XK_Shift_L));
    Fake(XCB_KEY_PRESS, Keycode(XK_Control_L));
    Tap('c');
    Fake(XCB_KEY_RELEASE, Keycode(XK_Control_L));
    Delivered();
    const USHORT S = KC_SCANCODE, V = KC_VIRTUALKEY, UP = KC_KEYUP | KC_PREVDOWN;
    // Each modifier's own press already carries its flag and its release no longer does. With
    // Control held the press of 'c' has the plain letter without KC_CHAR, while the release has
    // the control character 0x03.
    std::vector<Char> expected = {
        {KC_CHAR | S, 1, a, 'a', 0},
        {UP | S, 1, a, 'a', 0},
        {V | S | KC_SHIFT, 1, shift, 0, VK_SHIFT},
        {KC_CHAR | S | KC_SHIFT, 1, a, 'A', 0},
        {UP | S | KC_SHIFT, 1, a, 'A', 0},
        {UP | V | S, 1, shift, 0, VK_SHIFT},
        {V | S | KC_CTRL, 1, ctrl, 0, VK_CTRL},
        {S | KC_CTRL, 1, c, 'c', 0},
        {UP | S | KC_CTRL, 1, c, 0x03, 0},
        {UP | V | S, 1, ctrl, 0, VK_CTRL},
    };
    // FrameSubclass does not note WM_CHAR, so a key passed on from client to frame still counts
    // once.
    EXPECT_EQ(Chars(), expected);
    // F10 goes to the frame as its menu key.
    seen.clear();
    Tap(XK_F10);
    Delivered();
    bool sys = false;
    for (const Seen &m : seen) {
        // The window is checked as well as the message, since both procedures write to the same
        // list.
        sys |= m.msg == WM_SYSCOMMAND && m.hwnd == frame;
    }
    EXPECT_TRUE(sys) << "F10 makes WM_SYSCOMMAND at the frame";
}

TEST_F(Presenter, ButtonsAndMotionFromTheServerArriveAtTheWindowUnderThePointer) {
    HWND client;
    HWND frame = Frame("Mouse", 100, 100, 300, 200, FCF_TITLEBAR | FCF_SIZEBORDER, &client);
    SWP cswp;
    WinQueryWindowPos(client, &cswp);
    // A point of the client: (40, 30) in its coordinates.
    int16_t rx = static_cast<int16_t>(100 + cswp.x + 40);
    // A single pel's row needs the extra 1, unlike a window's edge. If the client sits 4 pels
    // above the frame's lower edge, the PM row is 134 and the server's, on a screen 768 high, is
    // 633.
    int16_t ry = static_cast<int16_t>(screen->height_in_pixels - 1 - (100 + cswp.y + 30));
    // Puts the pointer inside the client, 5 pels to the left, before recording starts. The
    // recorded move is then a real change of place, and what entering the window causes is left
    // out.
    Fake(XCB_MOTION_NOTIFY, 0, static_cast<int16_t>(rx - 5), ry);
    Delivered();
    recording = true;
    Fake(XCB_MOTION_NOTIFY, 0, rx, ry);
    Fake(XCB_BUTTON_PRESS, 1);
    Fake(XCB_BUTTON_RELEASE, 1);
    Fake(XCB_BUTTON_PRESS, 1);
    Fake(XCB_BUTTON_RELEASE, 1);
    Delivered();
    std::vector<std::pair<ULONG, std::pair<int, int>>> got;
    for (const Seen &m : seen) {
        if (m.hwnd == client) {
            got.push_back({m.msg, {SHORT1FROMMP(m.mp1), SHORT2FROMMP(m.mp1)}});
        }
    }
    // The second press follows at once at the same place, so it comes as a double click in place
    // of a second WM_BUTTON1DOWN, while its release is an ordinary one.
    std::vector<std::pair<ULONG, std::pair<int, int>>> want = {
        {WM_MOUSEMOVE, {40, 30}},    {WM_BUTTON1DOWN, {40, 30}}, {WM_BUTTON1UP, {40, 30}},
        {WM_BUTTON1DBLCLK, {40, 30}}, {WM_BUTTON1UP, {40, 30}},
    };
    EXPECT_EQ(got, want);
    // A drag with button 3 of the server (PM's button 2) to another point.
    seen.clear();
    Fake(XCB_BUTTON_PRESS, 3);
    // Moving 10 rows up on the server lowers its y but raises PM's, so (40, 30) becomes (60, 40).
    Fake(XCB_MOTION_NOTIFY, 0, static_cast<int16_t>(rx + 20), static_cast<int16_t>(ry - 10));
    Fake(XCB_BUTTON_RELEASE, 3);
    Delivered();
    got.clear();
    for (const Seen &m : seen) {
        if (m.hwnd == client) {
            got.push_back({m.msg, {SHORT1FROMMP(m.mp1), SHORT2FROMMP(m.mp1)}});
        }
    }
    want = {{WM_BUTTON2DOWN, {40, 30}}, {WM_MOUSEMOVE, {60, 40}}, {WM_BUTTON2UP, {60, 40}}};
    EXPECT_EQ(got, want);
    (void)frame;
}

TEST_F(Presenter, CloseRequestsMovesAndFocusOfOtherClientsReachTheFrame) {
    HWND frame = Frame("Managed", 100, 100, 300, 200);
    xcb_window_t w = host::x11::WindowOf(frame);
    ASSERT_NE(w, 0u);
    recording = true;
    // WM_DELETE_WINDOW as a window manager sends it.
    xcb_intern_atom_reply_t *proto = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, 12, "WM_PROTOCOLS"), nullptr);
    xcb_intern_atom_reply_t *del = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, 16, "WM_DELETE_WINDOW"), nullptr);
    xcb_client_message_event_t cm{};
    cm.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 means the data is 32-bit words: the protocol's atom first, then the time.
    cm.format = 32;
    cm.window = w;
    cm.type = proto->atom;
    cm.data.data32[0] = del->atom;
    cm.data.data32[1] = XCB_CURRENT_TIME;
    free(proto);
    free(del);
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is the presenter's connection.
    xcb_send_event(conn, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&cm));
    Delivered();
    size_t closes = 0;
    for (const Seen &m : seen) {
        // Counted at the frame and expected exactly once, so a request delivered twice fails as
        // well as one that is lost.
        closes += m.msg == WM_CLOSE && m.hwnd == frame;
    }
    EXPECT_EQ(closes, 1u);

    // Moved and sized by another client.
    seen.clear();
    // The server takes the values in the order of the mask bits: x, y, width, height.
    uint32_t values[4] = {200, 150, 360, 250};
    xcb_configure_window(conn, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    Delivered();
    bool changed = false;
    for (const Seen &m : seen) {
        // Other position messages may come along, so only the one with the final size is looked
        // at. Its y is the lower edge: on a screen 768 high, 768 - (150 + 250) gives 368.
        if (m.msg == WM_WINDOWPOSCHANGED && m.hwnd == frame && SHORT1FROMMP(m.mp1) == 360 && SHORT2FROMMP(m.mp1) == 250) {
            changed = true;
            EXPECT_EQ(SHORT1FROMMP(m.mp2), 200);
            EXPECT_EQ(SHORT2FROMMP(m.mp2), screen->height_in_pixels - (150 + 250));
        }
    }
    EXPECT_TRUE(changed);
    ExpectWindowShown(frame);

    // The focus taken by another client's window: the frame is no longer active.
    ASSERT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame);
    xcb_window_t other = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, other, screen->root, 600, 400, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // Focus can be set only to a viewable window, so the foreign window is mapped before it is
    // given the focus.
    xcb_map_window(conn, other);
    ServerSync();
    seen.clear();
    xcb_set_input_focus(conn, XCB_INPUT_FOCUS_POINTER_ROOT, other, XCB_CURRENT_TIME);
    Delivered();
    // No PM window is active while the focus is with a foreign client; activation does not move to
    // some other frame.
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), NULLHANDLE);
    bool deactivated = false;
    for (const Seen &m : seen) {
        // The low word of mp1 tells whether the window gains or loses activation, and FALSE is the
        // loss.
        deactivated |= m.msg == WM_ACTIVATE && m.hwnd == frame && SHORT1FROMMP(m.mp1) == FALSE;
    }
    EXPECT_TRUE(deactivated);
    // Given back to our window by the other client: the frame is active again.
    xcb_set_input_focus(conn, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    Delivered();
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame);
    xcb_destroy_window(conn, other);
    ServerSync();
}

TEST_F(Presenter, UncoveredPartsComeBackFromTheRetainedPelsWithoutRepainting) {
    HWND frame = Frame("Covered", 100, 100, 300, 200);
    xcb_window_t cover = xcb_generate_id(conn);
    // Values follow the mask bits, background pixel before override-redirect. The latter keeps a
    // window manager from moving or decorating the cover.
    uint32_t values[2] = {screen->white_pixel, 1};
    // In PM coordinates the cover spans (150, 130) to (350, 250), wholly inside the frame, so
    // everything it hides has to be restored.
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, cover, screen->root, 150, screen->height_in_pixels - 250, 200, 120,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(conn, cover);
    ServerSync();
    Settle();
    // Taken while the cover is up and everything is at rest, so just the paints caused by
    // uncovering would show.
    int before = paints;
    xcb_destroy_window(conn, cover);
    ServerSync();
    Settle();
    EXPECT_EQ(paints, before) << "no PM repaint";
    ExpectWindowShown(frame);
}

TEST_F(Presenter, PointerWarpsAndLeavingTheWindowsMoveThePointer) {
    HWND frame = Frame("Pointer", 100, 100, 300, 200);
    WinSetPointerPos(HWND_DESKTOP, 250, 150);
    Settle();
    xcb_query_pointer_reply_t *q = xcb_query_pointer_reply(conn, xcb_query_pointer(conn, screen->root), nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->root_x, 250);
    EXPECT_EQ(q->root_y, screen->height_in_pixels - 1 - 150);
    free(q);
    POINTL at;
    WinQueryPointerPos(HWND_DESKTOP, &at);
    EXPECT_EQ(WinWindowFromPoint(HWND_DESKTOP, &at, FALSE), frame);
    // Off our windows at the server: PM's pointer is over none of them either.
    Fake(XCB_MOTION_NOTIFY, 0, 900, 50);
    Delivered();
    WinQueryPointerPos(HWND_DESKTOP, &at);
    EXPECT_NE(WinWindowFromPoint(HWND_DESKTOP, &at, FALSE), frame);
    // And back over it.
    Fake(XCB_MOTION_NOTIFY, 0, 200, static_cast<int16_t>(screen->height_in_pixels - 1 - 150));
    Delivered();
    WinQueryPointerPos(HWND_DESKTOP, &at);
    EXPECT_EQ(at.x, 200);
    EXPECT_EQ(at.y, 150);
}

// Copies text to PM's clipboard as a PM program does.
void PmCopy(const std::string &text) {
    ASSERT_TRUE(WinOpenClipbrd(hab));
    WinEmptyClipbrd(hab);
    PVOID mem = nullptr;
    // Clipboard memory has to be shared and giveable to be passed to other processes. The extra
    // byte is for the NUL that ends CF_TEXT.
    ASSERT_EQ(DosAllocSharedMem(&mem, nullptr, static_cast<ULONG>(text.size() + 1),
                                PAG_COMMIT | OBJ_GIVEABLE | PAG_READ | PAG_WRITE),
              0u);
    memcpy(mem, text.c_str(), text.size() + 1);
    // The handle is the address itself, narrowed to a ULONG. Once set, the memory belongs to the
    // clipboard, so it is not freed here.
    EXPECT_TRUE(WinSetClipbrdData(hab, static_cast<ULONG>(reinterpret_cast<uintptr_t>(mem)), CF_TEXT, CFI_POINTER));
    WinCloseClipbrd(hab);
}

// Pastes CF_TEXT as a PM program does; "<none>" when there is none.
std::string PmPaste() {
    EXPECT_TRUE(WinOpenClipbrd(hab));
    ULONG data = WinQueryClipbrdData(hab, CF_TEXT);
    // The text is copied while the clipboard is still open, because the data is the clipboard's
    // and may go away after the close.
    std::string out = data != 0 ? std::string(reinterpret_cast<const char *>(static_cast<uintptr_t>(data))) : "<none>";
    WinCloseClipbrd(hab);
    return out;
}

std::string XPaste(const char *targetName, xcb_atom_t *type = nullptr) {
    return x11test::XPaste(conn, screen->root, targetName, type);
}
using x11test::OtherOwner;

TEST_F(Presenter, ClipboardTextCrossesToOtherClientsAndBack) {
    ULONG cp = host::x11::ProcessCodePage();
    // Copied in PM: other clients paste it as UTF-8 with LF line ends.
    PmCopy("copied\r\nin PM");
    Settle();
    EXPECT_EQ(XPaste("UTF8_STRING"), "copied\nin PM");
    EXPECT_EQ(XPaste("STRING"), "copied\nin PM");
    xcb_atom_t type = 0;
    std::string targets = XPaste("TARGETS", &type);
    EXPECT_EQ(type, XCB_ATOM_ATOM);
    // Twelve bytes are three atoms of 4 bytes each, the targets on offer.
    EXPECT_EQ(targets.size(), 12u);
    EXPECT_EQ(XPaste("PIXMAP"), "<refused>");
    EXPECT_EQ(PmPaste(), "copied\r\nin PM") << "PM's own text stays PM's";

    // Copied in another client: PM pastes it in its code page with CR LF.
    {
        OtherOwner other("from X caf\xC3\xA9\nbad \xFF byte", OtherOwner::Direct);
        // The expected text goes through the presenter's own conversion with '?' already in place
        // of the byte 0xFF, which is not valid UTF-8. This checks the replacement whatever the
        // code page is.
        EXPECT_EQ(PmPaste(), host::x11::Utf8ToClipboardText("from X caf\xC3\xA9\nbad ? byte", cp));
    }
    // A large text comes in pieces.
    {
        std::string big;
        // Numbered lines make each piece different, so a lost or repeated one shows. At 300000
        // bytes or more the text needs at least five pieces of 65536.
        for (int i = 0; big.size() < 300000; i++) {
            big += "line " + std::to_string(i) + "\n";
        }
        OtherOwner other(big, OtherOwner::Incremental);
        std::string pasted = PmPaste();
        // Sizes are compared first for a readable failure; the texts are compared inside
        // EXPECT_TRUE so that a mismatch does not print them whole.
        EXPECT_EQ(pasted.size(), host::x11::Utf8ToClipboardText(big, cp).size());
        EXPECT_TRUE(pasted == host::x11::Utf8ToClipboardText(big, cp));
    }
    // An owner that never answers costs at most the 2-second limit.
    {
        OtherOwner other("never sent", OtherOwner::Silent);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(PmPaste(), "<none>");
        // The allowance above the 2 seconds covers scheduling and polling.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
    }
    // Copied in PM again: it owns the CLIPBOARD again.
    PmCopy("again");
    Settle();
    EXPECT_EQ(XPaste("UTF8_STRING"), "again");
}

// Pointer shapes, hiding and the bell go to the server without disturbing the pels (the server
// has no request to read a window's cursor back: this runs the paths and checks the rest).
TEST_F(Presenter, PointersHidingAndTheBellReachTheServer) {
    HWND frame = Frame("Pointers", 100, 100, 300, 200);
    const LONG shapes[] = {SPTR_WAIT, SPTR_TEXT, SPTR_MOVE, SPTR_SIZENWSE, SPTR_ILLEGAL, SPTR_ARROW};
    for (LONG shape : shapes) {
        ASSERT_TRUE(WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, shape, FALSE)));
        // Settling after each shape lets the presenter act on every one, not just on the last of
        // the row.
        Settle();
    }
    // PM counts hides and shows, so the two calls have to balance or the pointer would stay hidden
    // for later tests.
    ASSERT_TRUE(WinShowPointer(HWND_DESKTOP, FALSE));
    Settle();
    ASSERT_TRUE(WinShowPointer(HWND_DESKTOP, TRUE));
    ASSERT_TRUE(WinAlarm(HWND_DESKTOP, WA_NOTE));
    Settle();
    EXPECT_TRUE(host::x11::Running());
    ExpectWindowShown(frame);
}

// Last of the suite: it turns the fake clock on for the rest of the process.
TEST_F(Presenter, TextCursorsShowOverTheSurfaceInTheirBlinkPhase) {
    HWND client;
    HWND frame = Frame("Cursor", 100, 100, 300, 200, FCF_TITLEBAR | FCF_SIZEBORDER, &client);
    WinSetFocus(HWND_DESKTOP, client);
    // The clock is fixed before the cursor is created, so its blinking depends on the advances
    // below and not on how long the test takes.
    HostPmSetClock(1000000);
    ASSERT_TRUE(WinCreateCursor(client, 20, 20, 8, 16, CURSOR_SOLID, nullptr));
    ASSERT_TRUE(WinShowCursor(client, TRUE));
    Settle();
    ExpectWindowShown(frame);
    std::vector<uint32_t> on = PmImage(frame, 0, 0, 300, 200);
    LONG rate = WinQuerySysValue(HWND_DESKTOP, SV_CURSORRATE);
    // One blink period turns the cursor to its other phase, and the second advance brings it back.
    // The window must match the headless pels in both.
    HostPmAdvanceClock(static_cast<ULONG>(rate));
    Settle();
    ExpectWindowShown(frame);
    // Shows that the headless picture really changed; otherwise the comparisons could pass with no
    // cursor drawn at all.
    EXPECT_NE(Differing(on, PmImage(frame, 0, 0, 300, 200)), 0u) << "the cursor blinked";
    HostPmAdvanceClock(static_cast<ULONG>(rate));
    Settle();
    ExpectWindowShown(frame);
    WinDestroyCursor(client);
}

TEST(ServerLoss, ProgramEndsWithStatusOneWhenItsServerGoes) {
    // The child is this same program, limited to the one test below. X11TEST_CHILD lets that test
    // run, and X11TEST_PRIVATE makes Display leave its setup out.
    EXPECT_EQ(x11test::StatusWhenServerDies({"/proc/self/exe", "--gtest_filter=ServerLoss.ChildShowsAFrameForever"},
                                   "Doomed frame", {"X11TEST_CHILD=1", "X11TEST_PRIVATE=1"}),
              1);
}

// Skipped in an ordinary run, where its message loop would hold up the suite.
TEST(ServerLoss, ChildShowsAFrameForever) {
    if (getenv("X11TEST_CHILD") == nullptr) {
        GTEST_SKIP() << "run by ProgramEndsWithStatusOneWhenItsServerGoes";
    }
    // Display did nothing in this process, so PM, the queue and the class are set up here.
    HAB h = WinInitialize(0);
    WinCreateMsgQueue(h, 0);
    WinRegisterClass(h, "X11Client", ClientProc, CS_SIZEREDRAW, 0);
    HWND client;
    ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER;
    // The title must stay the same as the one the parent test passes along.
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "X11Client", "Doomed frame", 0, NULLHANDLE, 1, &client);
    WinSetWindowPos(frame, HWND_TOP, 10, 10, 200, 150, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
    QMSG q;
    while (WinGetMsg(h, &q, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(h, &q);
    }
    // Status 0 differs from the 1 the parent expects, so a loop that ends by itself fails the
    // parent's check.
    _exit(0); // only the server's end may end it
}

} // namespace
