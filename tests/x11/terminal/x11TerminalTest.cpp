// Tests of the PM console window on a real X server (run under Xvfb): its X window titled
// "KelPM 8.3" takes typed keys, shows the same pels as its headless capture, and the program
// kelpm83 ends with status 1 when its server goes away.
#include "kelOS2Terminal.h"

#include <os2gpi.h>
#include <os2gpitest.h>
#include <os2pmtest.h>

#include "../../../host/x11/x11Present.h"
#include "../x11OwnServer.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

namespace {

// One console is created in this process and then looked at from two sides: through PM window
// handles, and through a separate X connection that acts as an outside client. Keys go in and pels
// come out over that connection, and the PM calls supply the text and pixels to compare with. The
// two sides run asynchronously, so Settle has to come between an action and its check. The
// environment fills these shared variables once, before the first test runs.
xcb_connection_t *conn;
xcb_screen_t *screen;
xcb_key_symbols_t *keys;
HWND client, mle, frame;

// The first call, without a buffer, returns the length. The buffer has one byte more for the
// closing nul, which the final resize cuts off again.
std::string Text() {
    LONG length = HostPmQueryText(mle, nullptr, 0);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    HostPmQueryText(mle, &text[0], length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Pumping can cause drawing that the presenter must pass on, and syncing can bring in new
// messages, so the two alternate. The last pump handles what the final sync delivered.
void Settle() {
    for (int i = 0; i < 3; i++) {
        HostPmPumpUntilIdle();
        HostPmPresenterSync();
    }
    HostPmPumpUntilIdle();
}

// Types text with XTEST, as a user at the server's keyboard.
void TypeAtServer(const std::string &text) {
    xcb_keycode_t shift = 0;
    if (xcb_keycode_t *s = xcb_key_symbols_get_keycode(keys, XK_Shift_L)) {
        shift = s[0];
        free(s);
    }
    for (char ch : text) {
        // Latin-1 keysyms equal their character codes, so a cast is enough; going through unsigned
        // char keeps codes above 127 from turning negative. Newline has no such keysym and is
        // typed as Return.
        xcb_keysym_t ks = ch == '\n' ? XK_Return : static_cast<xcb_keysym_t>(static_cast<unsigned char>(ch));
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(keys, ks);
        ASSERT_NE(codes, nullptr) << ch;
        xcb_keycode_t code = codes[0];
        free(codes);
        // Column 0 holds the key's unshifted symbol. For 'x' it matches and no Shift is sent; on a
        // US layout '{' shares its key with '[', so Shift is held around it.
        bool shifted = xcb_key_symbols_get_keysym(keys, code, 0) != ks;
        if (shifted) {
            xcb_test_fake_input(conn, XCB_KEY_PRESS, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        xcb_test_fake_input(conn, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(conn, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (shifted) {
            xcb_test_fake_input(conn, XCB_KEY_RELEASE, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
    }
    // The server answers requests in order, so this reply shows that it has processed the fake
    // input. Waiting for it also flushes the requests; the answer itself is not used.
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    Settle();
}

class TerminalOnDisplay : public testing::Environment {
  public:
    void SetUp() override {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "these tests run under xvfb-run";
        // PM use is chosen before initialisation, and the window class is registered before
        // CreateTerminal needs it.
        KelOS2SetUsePm(1);
        ASSERT_TRUE(KelOS2PMInitialize());
        ASSERT_TRUE(host::x11::Running());
        ASSERT_TRUE(RegisterTerminalClass(KelOS2GetHAB()));
        Kel_Interp *interp = Kel_CreateInterp();
        Kel_SetVar(interp, "kel_interactive", "1", KEL_GLOBAL_ONLY);
        client = CreateTerminal(KelOS2GetHAB(), interp);
        ASSERT_NE(client, NULLHANDLE);
        // Creating the terminal leaves the focus in its text window, so this must run before
        // anything else moves the focus.
        mle = WinQueryFocus(HWND_DESKTOP);
        frame = WinQueryWindow(client, QW_PARENT);
        conn = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even when it fails, so the error has to be asked for.
        ASSERT_EQ(xcb_connection_has_error(conn), 0);
        screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        keys = xcb_key_symbols_alloc(conn);
        Settle();
    }
};
// Registered during static initialisation, so it is in place before the tests start. GoogleTest
// takes ownership and deletes the object.
testing::Environment *const environment = testing::AddGlobalTestEnvironment(new TerminalOnDisplay);

std::string WmName(xcb_window_t w) {
    xcb_get_property_reply_t *p = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256), nullptr);
    // The property value has no closing nul, so its length must be given.
    std::string name(static_cast<const char *>(xcb_get_property_value(p)),
                     static_cast<size_t>(xcb_get_property_value_length(p)));
    free(p);
    return name;
}

TEST(TerminalOnX, TakesTypedKeysAndShowsItsTextAsTheHeadlessCapture) {
    xcb_window_t w = host::x11::WindowOf(frame);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(WmName(w), "KelPM 8.3");
    // Text already in the console, such as its first prompt, is skipped by comparing from here on.
    size_t mark = Text().size();
    TypeAtServer("set x [expr {6*7}]\n");
    EXPECT_EQ(Text().substr(mark), "set x [expr {6*7}]\n42\n% ");

    // The window shows the text, pel for pel as the headless capture (all of it on the screen).
    WinSetWindowPos(frame, NULLHANDLE, 40, 40, 0, 0, SWP_MOVE);
    Settle();
    SWP swp;
    WinQueryWindowPos(frame, &swp);
    xcb_get_image_reply_t *img = xcb_get_image_reply(
        conn,
        xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, static_cast<uint16_t>(swp.cx),
                      static_cast<uint16_t>(swp.cy), ~0u),
        nullptr);
    ASSERT_NE(img, nullptr) << swp.x << "," << swp.y << " " << swp.cx << "x" << swp.cy;
    const auto *xs = reinterpret_cast<const uint32_t *>(xcb_get_image_data(img));
    std::vector<ULONG> pm(static_cast<size_t>(swp.cx) * swp.cy);
    RECTL all{0, 0, swp.cx, swp.cy};
    ASSERT_EQ(HostPmReadPixels(frame, &all, pm.data()), swp.cx * swp.cy);
    size_t differing = 0;
    for (LONG y = 0; y < swp.cy; y++) {
        for (LONG x = 0; x < swp.cx; x++) {
            // X rows run from the top and PM rows from the bottom, so X row 0 is compared with PM
            // row cy - 1. The top byte is not colour and is masked off on both sides.
            differing += (xs[y * swp.cx + x] & 0xFFFFFF) != (pm[(swp.cy - 1 - y) * swp.cx + x] & 0xFFFFFF);
        }
    }
    free(img);
    EXPECT_EQ(differing, 0u);
    // Its text is painted: the MLE holds more than its background colour.
    SWP m;
    WinQueryWindowPos(mle, &m);
    std::vector<ULONG> px(static_cast<size_t>(m.cx) * m.cy);
    RECTL r{0, 0, m.cx, m.cy};
    HostPmReadPixels(mle, &r, px.data());
    // std::unique drops just neighbouring duplicates, so the pels must be sorted for the count to
    // mean distinct colours.
    std::sort(px.begin(), px.end());
    EXPECT_GE(std::unique(px.begin(), px.end()) - px.begin(), 2);
    if (const char *dir = getenv("PMTEST_PNG_DIR")) {
        HostPmSavePng(frame, (std::string(dir) + "/kelpm.png").c_str());
    }
}

#ifdef KELPM83_PATH
// Built only where the build defines KELPM83_PATH as the program to start.
TEST(TerminalOnX, KelpmEndsWithStatusOneWhenItsServerIsKilled) {
    EXPECT_EQ(x11test::StatusWhenServerDies({KELPM83_PATH}, "KelPM 8.3", {}), 1);
}
#endif

} // namespace
