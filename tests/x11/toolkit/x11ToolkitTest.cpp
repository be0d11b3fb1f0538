// Tests of the toolkit on a real X server (run under Xvfb): text copied with the clipboard
// command is pasted by the server's other clients, and theirs comes back through selection get.
// gtest first: the X headers define None and other plain names as macros.
#include <gtest/gtest.h>

#include "kel.h"
#include "qo.h"

#include <os2pmtest.h>

#include "../../../host/x11/x11Present.h"
#include "../x11ClipboardClient.h"
#include "x11ToolkitSupport.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

extern "C" void QoOS2XInit(void);

namespace {

Kel_Interp *interp;
xcb_connection_t *conn;
xcb_screen_t *screen;

class Toolkit : public testing::Environment {
  public:
    void SetUp() override {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "these tests run under xvfb-run";
        ASSERT_EQ(getenv("OS2PM_HEADLESS"), nullptr);
        setenv("KEL_LIBRARY", KEL_SOURCE_LIBRARY, 1);
        interp = Kel_CreateInterp();
        Qo_InitConsoleChannels(interp);
        QoOS2XInit();
        ASSERT_EQ(Kel_Init(interp), KEL_OK) << Kel_GetStringResult(interp);
        ASSERT_EQ(Qo_Init(interp), KEL_OK) << Kel_GetStringResult(interp);
        ASSERT_TRUE(host::x11::Running());
        conn = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(conn), 0);
        screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    }
};
testing::Environment *const environment = testing::AddGlobalTestEnvironment(new Toolkit);

std::string Eval(const char *script) { return x11toolkit::Eval(interp, script); }

void Settle() { x11toolkit::Settle(interp); }

TEST(ToolkitOnDisplay, ClipboardTextGoesToOtherClientsAndTheirsComesBack) {
    {
        x11test::OtherOwner other("from X\nclient", x11test::OtherOwner::Direct);
        EXPECT_EQ(Eval("selection get -selection CLIPBOARD"), "from X\nclient");
    }
    EXPECT_EQ(Eval("clipboard clear; clipboard append copied; clipboard append \\nby\\ Qo"), "");
    Settle();
    EXPECT_EQ(x11test::XPaste(conn, screen->root, "UTF8_STRING"), "copied\nby Qo");
    EXPECT_EQ(Eval("clipboard append +"), "");
    Settle();
    EXPECT_EQ(x11test::XPaste(conn, screen->root, "UTF8_STRING"), "copied\nby Qo+");
    // Another client copying afterwards takes the CLIPBOARD from the toolkit: pasting in the
    // toolkit gives that client's text, and the toolkit's next copy takes it back.
    {
        x11test::OtherOwner other("copied later in X", x11test::OtherOwner::Direct);
        Settle();
        EXPECT_EQ(Eval("selection get -selection CLIPBOARD"), "copied later in X");
    }
    EXPECT_EQ(Eval("clipboard append !"), "");
    Settle();
    EXPECT_EQ(x11test::XPaste(conn, screen->root, "UTF8_STRING"), "copied\nby Qo+!");
    EXPECT_EQ(Eval("selection get -selection CLIPBOARD"), "copied\nby Qo+!");
}

} // namespace
