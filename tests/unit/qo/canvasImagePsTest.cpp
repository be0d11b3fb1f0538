// PostScript of images whose type has no PostScript procedure: the region is drawn on white
// into a pixmap, read back and written as raster data; nothing in the prepass, nothing for a
// deleted image.
#include "qoFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

/* A type without PostScript that paints its region in one colour. */
struct Swatch {
    unsigned long pixel;
};
Swatch swatch;
int displays = 0;

int SwatchCreate(Kel_Interp *, char *, int, Kel_Obj *const[], Qo_ImageType *,
                 Qo_ImageMaster master, ClientData *dataPtr) {
    *dataPtr = (ClientData)&swatch;
    Qo_ImageChanged(master, 0, 0, 6, 4, 6, 4);
    return KEL_OK;
}
ClientData SwatchGet(Qo_Window qowin, ClientData) { return (ClientData)qowin; }
void SwatchDisplay(ClientData instance, Display *display, Drawable drawable, int, int,
                   int width, int height, int drawableX, int drawableY) {
    displays++;
    XGCValues values;
    values.foreground = swatch.pixel;
    GC gc = Qo_GetGC((Qo_Window)instance, GCForeground, &values);
    /* One column is left out, so the white underneath shows. */
    XFillRectangle(display, drawable, gc, drawableX, drawableY, (unsigned)(width - 1),
                   (unsigned)height);
    Qo_FreeGC(display, gc);
}
void SwatchFree(ClientData, Display *) {}
void SwatchDelete(ClientData) {}

Qo_ImageType swatchType = {"swatch", SwatchCreate, SwatchGet, SwatchDisplay, SwatchFree,
                           SwatchDelete, NULL, NULL};

class CanvasImagePsTest : public QoTest {};

/* The type registers for good: the test runs in a child process of its own, so that the
 * other tests of this program see the thread's usual image types. */
bool InChild() { return getenv("QO_TEST_SWATCH_CHILD") != NULL; }

TEST(CanvasImagePs, RunsInAChild) {
    if (InChild()) GTEST_SKIP() << "in the child";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("QO_TEST_SWATCH_CHILD", "1", 1);
        execl("/proc/self/exe", "test_qo",
              "--gtest_filter=CanvasImagePsTest.TypesWithoutPostscriptPrintTheirPixelsOnWhite",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

/* How often what stands in text, line ends left out. */
size_t Count(std::string text, const std::string &what) {
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        n++;
    }
    return n;
}

TEST_F(CanvasImagePsTest, TypesWithoutPostscriptPrintTheirPixelsOnWhite) {
    if (!InChild()) GTEST_SKIP() << "runs in a child";
    Qo_CreateImageType(&swatchType);
    ASSERT_EQ("", Eval("canvas .ps -width 50 -height 40 -highlightthickness 0 -bd 0; "
                       "pack .ps; update"));
    XColor *red = Qo_GetColor(interp(), mainWindow(), Qo_GetUid("#ff0000"));
    ASSERT_NE(nullptr, red);
    swatch.pixel = red->pixel;
    ASSERT_EQ("sw", Eval("image create swatch sw"));
    ASSERT_EQ("1", Eval(".ps create image 10 10 -image sw -anchor nw"));
    displays = 0;
    std::string ps = Eval(".ps postscript -prolog 0");
    /* 6 x 4 pixels in colour: five red and one white in each row. */
    EXPECT_NE(std::string::npos, ps.find("6 4 8 matrix {\n<")) << ps;
    EXPECT_NE(std::string::npos, ps.find("} false 3 colorimage\n0 4 translate\n")) << ps;
    EXPECT_EQ(4u, Count(ps, "FF0000FF0000FF0000FF0000FF0000FFFFFF")) << ps;
    EXPECT_EQ(1, displays);
    std::string gray = Eval(".ps postscript -prolog 0 -colormode gray");
    EXPECT_NE(std::string::npos, gray.find("<4D4D4D4D4DFF4D4D4D4D4DFF4D4D4D4D4DFF4D4D4D4D4DFF>\n} image\n")) << gray;
    std::string mono = Eval(".ps postscript -prolog 0 -colormode mono");
    EXPECT_NE(std::string::npos, mono.find("6 4 1 matrix {\n<04040404>\n} image\n")) << mono;
    /* The prepass draws nothing. */
    EXPECT_EQ(3, displays);
    /* A deleted image prints nothing, though the item still holds it. */
    Eval("image delete sw");
    EXPECT_EQ("gsave\n10 26 translate\ngrestore\n", Eval(".ps postscript -prolog 0"));
    Qo_FreeColor(red);
    Eval("destroy .ps");
}

} // namespace
