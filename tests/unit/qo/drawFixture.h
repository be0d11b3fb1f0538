/* A toplevel window of the toolkit to draw into with the emulated Xlib, and the pels it shows
 * read back in X coordinates (y from the top). */
#ifndef QO_DRAW_FIXTURE_H
#define QO_DRAW_FIXTURE_H

#include "qoFixture.h"
#include "qoOS2Int.h"

#include "os2gpitest.h"
#include "os2pmtest.h"

#include <string>
#include <vector>

class DrawTest : public QoTest {
  protected:
    void SetUp() override {
        static int serial = 0;
        std::string path = ".draw" + std::to_string(++serial);
        win_ = Qo_CreateWindowFromPath(interp(), mainWindow(), path.c_str(), "");
        ASSERT_NE(nullptr, win_) << Kel_GetStringResult(interp());
        Qo_GeometryRequest(win_, W, H);
        Qo_ResizeWindow(win_, W, H);
        Qo_MapWindow(win_);
        Qo_MakeWindowExist(win_);
        HostPmPumpUntilIdle();
        display_ = Qo_Display(win_);
        drawable_ = Qo_WindowId(win_);
        gc_ = XCreateGC(display_, drawable_, 0, NULL);
        Fill(0, 0, W, H, 0xffffff);
    }
    void TearDown() override {
        if (gc_ != NULL) {
            XFreeGC(display_, gc_);
        }
        if (win_ != NULL) {
            Qo_DestroyWindow(win_);
        }
        HostPmPumpUntilIdle();
    }
    void Fill(int x, int y, int w, int h, unsigned long pixel) {
        XGCValues v;
        v.foreground = pixel;
        GC gc = XCreateGC(display_, drawable_, GCForeground, &v);
        XFillRectangle(display_, drawable_, gc, x, y, (unsigned)w, (unsigned)h);
        XFreeGC(display_, gc);
    }
    HWND Hwnd() { return (HWND)Qo_GetHWND(drawable_); }
    unsigned long Pel(int x, int y) {
        RECTL r = {x, H - 1 - y, x + 1, H - y};
        ULONG pel = 0xdeadbeef;
        EXPECT_EQ(1, HostPmReadPixels(Hwnd(), &r, &pel)) << x << "," << y;
        return pel;
    }
    /* How many pels of the box show the colour. */
    int Count(int x, int y, int w, int h, unsigned long pixel) {
        if (w <= 0 || h <= 0) {
            return 0;
        }
        /* One read of the whole box: a read per pel is slow under the sanitizers. */
        RECTL r = {x, H - y - h, x + w, H - y};
        std::vector<ULONG> pels((size_t)w * (size_t)h, 0xdeadbeef);
        EXPECT_EQ(w * h, HostPmReadPixels(Hwnd(), &r, pels.data())) << x << "," << y;
        int n = 0;
        for (ULONG pel : pels) {
            n += pel == pixel;
        }
        return n;
    }
    /* The window's picture for a look: saved in the test's temporary directory. */
    void Save(const char *name) {
        std::string file = ::testing::TempDir() + "qo-draw-" + name + ".png";
        EXPECT_TRUE(HostPmSavePng(Hwnd(), file.c_str()));
    }
    static constexpr int W = 200;
    static constexpr int H = 200;
    Qo_Window win_ = NULL;
    Display *display_ = NULL;
    Drawable drawable_ = None;
    GC gc_ = NULL;
};

#endif /* QO_DRAW_FIXTURE_H */
