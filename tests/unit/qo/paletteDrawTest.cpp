// Drawing on the host's 8-bit palette screen: pixels from XAllocColor are palette indices, and
// fills, stipples, plane copies, lines and arcs show their colours (a child with pal8).
#include "drawFixture.h"

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Draws on a palette screen in a second process and checks the colours read back. The outer test
// forks, and the child executes this same binary again with the screen mode and a marker set in
// its environment and a filter naming the drawing test. The marker keeps the two roles apart: the
// outer test skips itself when it is set, and the drawing test when it is not. The result comes
// back only as the child's exit status, so a child ended by a signal counts as a failure.
bool RunOnPaletteScreen(const char *filter) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("OS2PM_CAPS", "pal8", 1);
        setenv("QO_TEST_PALETTE_CHILD", "1", 1);
        std::string f = std::string("--gtest_filter=") + filter;
        execl("/proc/self/exe", "test_qo", f.c_str(), static_cast<char *>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and 127 makes the parent's check fail.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class PaletteDrawTest : public DrawTest {
  protected:
    unsigned long Alloc(unsigned short r, unsigned short g, unsigned short b) {
        XColor c;
        c.red = r;
        c.green = g;
        c.blue = b;
        EXPECT_TRUE(XAllocColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &c));
        return c.pixel;
    }
};

TEST(PaletteScreen, DrawingShowsPaletteColours) {
    if (getenv("QO_TEST_PALETTE_CHILD") != NULL) {
        GTEST_SKIP() << "in the child";
    }
    EXPECT_TRUE(RunOnPaletteScreen("PaletteDrawTest.*"));
}

TEST_F(PaletteDrawTest, FillsStipplesAndPlaneCopies) {
    if (getenv("QO_TEST_PALETTE_CHILD") == NULL) {
        GTEST_SKIP() << "runs on the palette screen only";
    }
    unsigned long red = Alloc(0xffff, 0, 0), blue = Alloc(0, 0, 0xffff);
    unsigned long green = Alloc(0, 0xffff, 0);
    EXPECT_NE(red, blue);
    Fill(0, 0, W, H, green);
    XSetForeground(display_, gc_, red);
    XSetBackground(display_, gc_, blue);
    XFillRectangle(display_, drawable_, gc_, 10, 10, 10, 10);
    // The green fill under everything lets each check tell drawn from untouched pels: x 10 to 19
    // is red, and 20 is the first pel past the rectangle.
    EXPECT_EQ(0xff0000ul, Pel(10, 10));
    EXPECT_EQ(0x00ff00ul, Pel(20, 10));
    // The lowest bit is the leftmost pel, so row 0x55 sets the even columns. The stipple is
    // aligned to the drawable, not to the rectangle: x 30 is column 6 and y 10 is row 2, a set
    // bit, so red, while column 7 gives the background.
    static const unsigned char checker[8] = {0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa};
    Pixmap st = XCreateBitmapFromData(display_, drawable_, (const char *)checker, 8, 8);
    XSetStipple(display_, gc_, st);
    XSetFillStyle(display_, gc_, FillOpaqueStippled);
    XFillRectangle(display_, drawable_, gc_, 30, 10, 8, 8);
    EXPECT_EQ(0xff0000ul, Pel(30, 10));
    EXPECT_EQ(0x0000fful, Pel(31, 10));
    XSetFillStyle(display_, gc_, FillSolid);
    XCopyPlane(display_, st, drawable_, gc_, 0, 0, 8, 8, 50, 10, 1);
    // The copy starts at the bitmap's own corner: bit 0 is set and takes the foreground, bit 1 is
    // clear and takes the background.
    EXPECT_EQ(0xff0000ul, Pel(50, 10));
    EXPECT_EQ(0x0000fful, Pel(51, 10));
    /* Lines and filled arcs take the palette colour too. */
    XDrawLine(display_, drawable_, gc_, 10, 40, 29, 40);
    EXPECT_EQ(0xff0000ul, Pel(10, 40));
    EXPECT_EQ(0xff0000ul, Pel(29, 40));
    EXPECT_EQ(0x00ff00ul, Pel(10, 41));
    XSetForeground(display_, gc_, blue);
    XFillArc(display_, drawable_, gc_, 40, 40, 20, 20, 0, 360 * 64);
    EXPECT_EQ(0x0000fful, Pel(50, 50));
    // The arc's box starts at 40,40, but the circle in it does not reach that corner.
    EXPECT_EQ(0x00ff00ul, Pel(40, 40));
    Save("palette");
    Qo_FreePixmap(display_, st);
}

} // namespace
