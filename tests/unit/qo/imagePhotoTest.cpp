// Photo images drawn into windows: exact colours on the RGB screen, the valid region as clip,
// alpha blending, shared instances, black and white output, and on the 8-bit palette screen
// (a child with pal8) the default palettes, palettes that shrink when colours run out, gamma.
#include "drawFixture.h"
#include "qoImgPhoto.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Checks photo images by drawing them and reading pels back, on the screen the test process
// started with or, for the palette and 16-bit tests, in a child process started with another one.
// An environment variable marks the child: the bodies start with a guard on it, so a test runs on
// one side and is skipped on the other. Most tests fill a photo from a script, take an instance of
// it for a window, redraw it and compare the pels or the set of levels shown. The fixture
// remembers the instances taken, because they have to be given back before the images and the
// window go away.
bool InPaletteChild() { return getenv("QO_TEST_IMAGE_PALETTE_CHILD") != NULL; }

// Starts this same executable again with the given screen and test filter. The variables are set
// after the fork, so the parent's own environment stays as it was. The result is true only for a
// normal exit with status 0: a failed test, a crash by signal or a failed exec all give false.
bool RunOnScreen(const char *screen, const char *filter) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("OS2PM_CAPS", screen, 1);
        setenv("QO_TEST_IMAGE_PALETTE_CHILD", "1", 1);
        std::string f = std::string("--gtest_filter=") + filter;
        execl("/proc/self/exe", "test_qo", f.c_str(), static_cast<char *>(nullptr));
        // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and 127 makes the run count as failed.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Fixture for both screens: what Use takes, either Release or TearDown frees, once.
class PhotoDrawTest : public DrawTest {
  protected:
    // Instances go first, then the images by name, and the base class comes last because the steps
    // before it still need the interpreter.
    void TearDown() override {
        for (Qo_Image image : uses_) {
            Qo_FreeImage(image);
        }
        uses_.clear();
        Eval("foreach i [image names] {image delete $i}");
        DrawTest::TearDown();
    }
    // Image change callback; clientData is the address of the fixture's changes_, as passed by
    // Use.
    static void Changed(ClientData clientData, int, int, int, int, int, int) {
        (*(int *)clientData)++;
    }
    // Takes an instance for qowin, or for the fixture's window when it is NULL. A failure is
    // recorded but does not stop the test; NULL is returned and kept out of uses_, so TearDown has
    // nothing to free for it.
    Qo_Image Use(const char *name, Qo_Window qowin = NULL) {
        Qo_Image image = Qo_GetImage(interp(), qowin != NULL ? qowin : win_, name, Changed,
                                     &changes_);
        EXPECT_NE(nullptr, image) << Kel_GetStringResult(interp());
        if (image != NULL) {
            uses_.push_back(image);
        }
        return image;
    }
    // Drops one entry from uses_ before freeing, otherwise TearDown would free the same instance a
    // second time.
    void Release(Qo_Image image) {
        for (size_t i = 0; i < uses_.size(); i++) {
            if (uses_[i] == image) {
                uses_.erase(uses_.begin() + (long)i);
                break;
            }
        }
        Qo_FreeImage(image);
    }
    // x, y, w and h choose a box of the photo; dx and dy say where its top left corner lands in
    // the drawable.
    void Redraw(Qo_Image image, int x, int y, int w, int h, int dx, int dy) {
        Qo_RedrawImage(image, x, y, w, h, drawable_, dx, dy);
    }
    // Looks behind the public handle at the photo's own record, so that tests can read its
    // instance list, palette and reference counts.
    PhotoMaster *Master(const char *name) { return (PhotoMaster *)Qo_FindPhoto(interp(), name); }
    /* A photo of width x height pixels whose colours vary over the whole cube. */
    void Ramp(const char *name, int width, int height, const char *options = "") {
        // Red grows with x, green with y, and blue cycles along the diagonals. In a 32 x 24 photo,
        // pixel 1,0 is #080007 (255 / 31 is 8) and pixel 31,23 is #ffff7a (54 * 7 % 256 is 122).
        // Both sides must be at least 2, since the script divides by width - 1 and height - 1.
        std::string script = std::string("image create photo ") + name + " " + options +
                             "\nset rows {}\nfor {set y 0} {$y < " + std::to_string(height) +
                             "} {incr y} {\n set row {}\n for {set x 0} {$x < " +
                             std::to_string(width) +
                             "} {incr x} {\n  lappend row [format #%02x%02x%02x"
                             " [expr {$x * 255 / (" +
                             std::to_string(width) + " - 1)}] [expr {$y * 255 / (" +
                             std::to_string(height) +
                             " - 1)}] [expr {(($x + $y) * 7) % 256}]]\n }\n"
                             " lappend rows $row\n}\n" +
                             name + " put $rows";
        // A failed assertion here leaves Ramp but not the calling test, which goes on with
        // whatever photo there is.
        ASSERT_EQ("", Eval(script.c_str()));
    }
    /* The red, green and blue values shown in a box. */
    void Components(int x, int y, int w, int h, std::set<int> *reds, std::set<int> *greens,
                    std::set<int> *blues) {
        // Adds to the sets without clearing them, so a caller that wants the values of one box
        // passes empty ones.
        for (int j = y; j < y + h; j++) {
            for (int i = x; i < x + w; i++) {
                unsigned long pel = Pel(i, j);
                reds->insert((int)(pel >> 16) & 0xff);
                greens->insert((int)(pel >> 8) & 0xff);
                blues->insert((int)pel & 0xff);
            }
        }
    }
    /* The 8-bit values of the levels a palette entry gets for m + 1 levels. */
    static std::set<int> Levels(int levels, double gamma = 1.0) {
        // The argument is the number of levels itself and must be at least 2. Levels(4) is 0, 85,
        // 170, 255 and Levels(7) is 0, 42, 85, 127, 170, 213, 255.
        std::set<int> out;
        for (int i = 0; i < levels; i++) {
            // The 16-bit component is computed first and then cut to its high byte, so values
            // round down: 3 * 65535 / 6 is 32767, which gives 127 and not 128. With gamma 2, level
            // 1 of 4 is 65535 * sqrt(1/3), about 37836, which gives 147.
            long v = gamma == 1.0 ? (long)i * 65535 / (levels - 1)
                                  : (long)(65535.0 * pow((double)i / (levels - 1), 1.0 / gamma));
            out.insert((int)(v >> 8));
        }
        return out;
    }
    // A subset test: levels that do not show up are no failure, and an empty set passes. Tests
    // that need the levels to be present also check the size of the set.
    static bool Within(const std::set<int> &got, const std::set<int> &allowed) {
        for (int v : got) {
            if (allowed.count(v) == 0) {
                return false;
            }
        }
        return true;
    }
    // Instances taken and not yet given back, one entry for each successful Use.
    std::vector<Qo_Image> uses_;
    int changes_ = 0;
};

// ---------------------------------------------------------------- the RGB screen

TEST_F(PhotoDrawTest, TrueColourShowsEveryPixelExactly) {
    if (InPaletteChild()) GTEST_SKIP();
    Ramp("ramp", 32, 24);
    Qo_Image image = Use("ramp");
    Redraw(image, 0, 0, 32, 24, 10, 20);
    Save("photo-rgb-ramp");
    // Mismatches are counted and checked once, so a broken conversion gives one failure instead of
    // up to 768.
    int wrong = 0;
    for (int y = 0; y < 24; y++) {
        for (int x = 0; x < 32; x++) {
            // The reference is what the photo says it holds, not the ramp's formula, so this
            // compares storage with screen.
            std::string rgb = Eval(("ramp get " + std::to_string(x) + " " + std::to_string(y)).c_str());
            int r, g, b;
            ASSERT_EQ(3, sscanf(rgb.c_str(), "%d %d %d", &r, &g, &b));
            wrong += Pel(10 + x, 20 + y) != ((unsigned long)r << 16 | (unsigned long)g << 8 | b);
        }
    }
    EXPECT_EQ(0, wrong);
    // The columns next to the picture, 10 - 1 and 10 + 32, must keep the white background.
    EXPECT_EQ(0xfffffful, Pel(9, 20));
    EXPECT_EQ(0xfffffful, Pel(42, 20));
}

TEST_F(PhotoDrawTest, OnlyTheValidRegionIsDrawn) {
    if (InPaletteChild()) GTEST_SKIP();
    // The end corner of -to is exclusive: red covers 5 to 9 in both directions, and the rest of
    // the 20 x 20 photo has no valid pixels.
    ASSERT_EQ("", Eval("image create photo v -width 20 -height 20; v put red -to 5 5 10 10"));
    Qo_Image image = Use("v");
    Redraw(image, 0, 0, 20, 20, 0, 0);
    EXPECT_EQ(0xff0000ul, Pel(5, 5));
    EXPECT_EQ(0xff0000ul, Pel(9, 9));
    EXPECT_EQ(0xfffffful, Pel(4, 5));
    EXPECT_EQ(0xfffffful, Pel(10, 10));
    EXPECT_EQ(0xfffffful, Pel(0, 0));
    /* Drawn with an offset, the clip moves with the picture. */
    Redraw(image, 5, 5, 10, 10, 100, 100);
    // Photo pixel 5,5 lands on 100,100 and the last red one, 9,9, on 104,104. Pel 105,105 is
    // inside the box asked for but outside the valid region, so it stays white.
    EXPECT_EQ(0xff0000ul, Pel(100, 100));
    EXPECT_EQ(0xff0000ul, Pel(104, 104));
    EXPECT_EQ(0xfffffful, Pel(105, 105));
}

TEST_F(PhotoDrawTest, ATallPhotoIsDrawnWholeIntoAShortWindow) {
    if (InPaletteChild()) GTEST_SKIP();
    ASSERT_EQ("", Eval("image create photo tall; tall put blue -to 0 0 30 300;"
                       " tall put yellow -to 0 199 30 200; tall put green -to 0 250 30 300"));
    Qo_Image image = Use("tall");
    Redraw(image, 0, 0, 30, 300, 0, 0);
    EXPECT_EQ(0x0000fful, Pel(0, 0));
    EXPECT_EQ(0x0000fful, Pel(29, 198));
    EXPECT_EQ(0xffff00ul, Pel(29, 199));
    EXPECT_EQ(0xfffffful, Pel(30, 100));
    /* The rows below the window are drawn where the window is scrolled to them. */
    Redraw(image, 0, 240, 30, 60, 50, 0);
    // With row 240 at the top, row 249 is at y 9 and still blue, row 250 at y 10 is the first
    // green one, and row 299 is at y 59.
    EXPECT_EQ(0x0000fful, Pel(50, 9));
    EXPECT_EQ(0x00ff00ul, Pel(50, 10));
    EXPECT_EQ(0x00ff00ul, Pel(79, 59));
}

TEST_F(PhotoDrawTest, AlphaBlendsOverAnEmptyPixel) {
    if (InPaletteChild()) GTEST_SKIP();
    ASSERT_EQ("a", Eval("image create photo a"));
    Qo_PhotoHandle handle = Qo_FindPhoto(interp(), "a");
    ASSERT_NE(nullptr, handle);
    /* Five bytes a pixel: not the photo's own layout, so each pixel is composed. */
    unsigned char pixels[10] = {200, 0, 0, 128, 0, 10, 20, 30, 0, 0};
    // The pitch is 10 bytes for two pixels of 5; no offset names the fifth byte of a pixel, so it
    // must not matter.
    Qo_PhotoImageBlock block = {pixels, 2, 1, 10, 5, {0, 1, 2, 3}};
    Qo_PhotoPutBlock(handle, &block, 0, 0, 2, 1);
    Qo_PhotoImageBlock got;
    ASSERT_EQ(1, Qo_PhotoGetImage(handle, &got));
    ASSERT_EQ(2, got.width);
    /* 217 + (200 - 217) * 128 / 255 and 217 + (0 - 217) * 128 / 255, alpha 128. */
    EXPECT_EQ(209, got.pixelPtr[0]);
    // The division truncates towards zero: -2176 / 255 is -8 and gives 209, while -27776 / 255 is
    // -108 and gives 109.
    EXPECT_EQ(109, got.pixelPtr[1]);
    EXPECT_EQ(109, got.pixelPtr[2]);
    EXPECT_EQ(128, got.pixelPtr[3]);
    /* A fully transparent source pixel leaves the empty pixel as it was, but grey. */
    EXPECT_EQ(217, got.pixelPtr[4]);
    EXPECT_EQ(0, got.pixelPtr[7]);
    /* The opaque pixel over it replaces it. */
    unsigned char opaque[3] = {1, 2, 3};
    // The alpha offset is the same as the red one. Such a block has to count as opaque: alpha is
    // expected to be 255 below, not the red value 1.
    Qo_PhotoImageBlock ob = {opaque, 1, 1, 3, 3, {0, 1, 2, 0}};
    Qo_PhotoPutBlock(handle, &ob, 1, 0, 1, 1);
    // got is read again without a new Qo_PhotoGetImage, which relies on it pointing into the
    // photo's own pixels and on the put staying inside the 2 x 1 size. The next put widens the
    // photo, and got is not used after it.
    EXPECT_EQ(1, got.pixelPtr[4]);
    EXPECT_EQ(255, got.pixelPtr[7]);
    /* Only pixels with some alpha are valid, so only they are drawn. */
    unsigned char clear[4] = {9, 9, 9, 0};
    Qo_PhotoImageBlock cb = {clear, 1, 1, 4, 4, {0, 1, 2, 3}};
    Qo_PhotoPutBlock(handle, &cb, 2, 0, 1, 1);
    Qo_Image image = Use("a");
    Redraw(image, 0, 0, 3, 1, 0, 0);
    // 209 and 109 in hex: the stored colour is shown as it is, not blended a second time with the
    // white window although its alpha is 128.
    EXPECT_EQ(0xd16d6dul, Pel(0, 0));
    EXPECT_EQ(0x010203ul, Pel(1, 0));
    EXPECT_EQ(0xfffffful, Pel(2, 0));
}

TEST_F(PhotoDrawTest, OversizedBlocksAndExpansionsAreRefused) {
    if (InPaletteChild()) GTEST_SKIP();
    ASSERT_EQ("huge", Eval("image create photo huge"));
    Qo_PhotoHandle handle = Qo_FindPhoto(interp(), "huge");
    // 2^30 pixels of four bytes make 2^32 bytes, more than a 32-bit size can hold.
    Qo_PhotoExpand(handle, 32768, 32768);
    // Starting from -1 shows that the zeros below were really stored by the call.
    int w = -1, h = -1;
    Qo_PhotoGetSize(handle, &w, &h);
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
    unsigned char px[4] = {1, 2, 3, 255};
    Qo_PhotoImageBlock block = {px, 1, 1, 4, 4, {0, 1, 2, 3}};
    // The right edge would be 2147484000, past the largest int, 2147483647.
    Qo_PhotoPutBlock(handle, &block, 2147483000, 0, 1000, 1);
    // 65536 * 65536 is 2^32, which would wrap to 0 in 32-bit arithmetic and pass a naive limit
    // check.
    Qo_PhotoPutZoomedBlock(handle, &block, 0, 0, 65536, 65536, 2, 2, 1, 1);
    Qo_PhotoGetSize(handle, &w, &h);
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, h);
    // A refusal must leave the photo usable, so an ordinary expansion still works afterwards.
    Qo_PhotoExpand(handle, 100, 50);
    Qo_PhotoGetSize(handle, &w, &h);
    EXPECT_EQ(100, w);
    EXPECT_EQ(50, h);
}

TEST_F(PhotoDrawTest, BlackAndWhiteWithPaletteTwo) {
    if (InPaletteChild()) GTEST_SKIP();
    Ramp("bw", 64, 32, "-palette 2");
    Qo_Image image = Use("bw");
    Redraw(image, 0, 0, 64, 32, 0, 0);
    Save("photo-palette2");
    std::set<int> reds, greens, blues;
    Components(0, 0, 64, 32, &reds, &greens, &blues);
    // Equality, not Within: both levels have to appear in the ramp, and nothing between them.
    EXPECT_EQ((std::set<int>{0, 255}), reds);
    EXPECT_EQ(reds, greens);
    EXPECT_EQ(reds, blues);
}

TEST_F(PhotoDrawTest, WindowsOfOneColormapShareAnInstanceReusedWithinAnIdleCycle) {
    if (InPaletteChild()) GTEST_SKIP();
    Ramp("shared", 8, 8);
    Qo_Window other = Qo_CreateWindowFromPath(interp(), mainWindow(), ".othershared", "");
    ASSERT_NE(nullptr, other);
    Qo_Image a = Use("shared");
    Qo_Image b = Use("shared", other);
    PhotoMaster *masterPtr = Master("shared");
    ASSERT_NE(nullptr, masterPtr->instancePtr);
    // One instance serves both windows, so the list ends after it and the second Use only raises
    // the reference count.
    EXPECT_EQ(nullptr, masterPtr->instancePtr->nextPtr);
    PhotoInstance *instancePtr = masterPtr->instancePtr;
    EXPECT_EQ(2, instancePtr->refCount);
    Pixmap pixmap = instancePtr->pixmap;
    Release(a);
    Release(b);
    // Reading the instance at count 0 is valid only because its disposal waits for an idle
    // handler. No events may be processed between the releases and the next Use.
    EXPECT_EQ(0, instancePtr->refCount);
    Qo_Image c = Use("shared");
    // The same record and the same pixmap show that the waiting instance was taken up again rather
    // than built anew.
    EXPECT_EQ(instancePtr, masterPtr->instancePtr);
    EXPECT_EQ(pixmap, instancePtr->pixmap);
    EXPECT_EQ(1, instancePtr->refCount);
    Release(c);
    Qo_DestroyWindow(other);
    HostPmPumpUntilIdle();
    // Runs the idle handlers, which dispose of the unused instance. instancePtr must not be read
    // from here on; the master is still valid because the image itself has not been deleted.
    while (Kel_DoOneEvent(KEL_IDLE_EVENTS | KEL_DONT_WAIT)) {
    }
    EXPECT_EQ(nullptr, masterPtr->instancePtr);
}

// Two threads, each with a toolkit of its own, dither photos through colour tables of their
// own (-palette 6/6/6) at once; the colours are levels of that palette, so every pel of the
// converted pixmap is exact.
TEST_F(PhotoDrawTest, TwoThreadsDitherThroughTheirOwnColourTables) {
    if (InPaletteChild()) GTEST_SKIP();
    bool ok[2] = {false, false};
    std::string why[2];
    // Thread k writes only ok[k] and why[k], and the test reads them after both joins, so no lock
    // is needed.
    auto work = [&](int k) {
        Kel_Interp *interp = Kel_CreateInterp();
        if (Kel_Init(interp) != KEL_OK || Qo_Init(interp) != KEL_OK) {
            why[k] = Kel_GetStringResult(interp);
            return;
        }
        Qo_Window win = Qo_MainWindow(interp);
        for (int i = 0; i < 40 && why[k].empty(); i++) {
            // a and b run from 0 to 5, and 51 times that is exactly one of the six levels, so
            // dithering has no error to spread. For k = 1 and i = 2, a is 3 and b is 5: the even
            // columns are #99ff66 and the odd ones #ff0099.
            int a = (i + k) % 6, b = (i * 2 + k) % 6;
            char script[200];
            snprintf(script, sizeof(script),
                     "image create photo t -palette 6/6/6; t put {{#%02x%02x%02x #%02x%02x%02x}}"
                     " -to 0 0 40 10",
                     a * 51, b * 51, 255 - a * 51, b * 51, 0, a * 51);
            if (Kel_Eval(interp, script) != KEL_OK) {
                why[k] = Kel_GetStringResult(interp);
                break;
            }
            Qo_Image image = Qo_GetImage(interp, win, "t", [](ClientData, int, int, int, int,
                                                              int, int) {}, NULL);
            PhotoMaster *masterPtr = (PhotoMaster *)Qo_FindPhoto(interp, "t");
            // Reads the instance's pixmap directly, so nothing has to be drawn into a window
            // first.
            XImage *got = XGetImage(Qo_Display(win), masterPtr->instancePtr->pixmap, 0, 0, 40,
                                    10, AllPlanes, ZPixmap);
            // A step of 3 visits even and odd columns in turn, so both colours of the pattern are
            // checked.
            for (int x = 0; x < 40 && got != NULL && why[k].empty(); x += 3) {
                unsigned long want =
                    x % 2 == 0 ? (unsigned long)(a * 51) << 16 | (unsigned long)(b * 51) << 8 |
                                     (unsigned long)(255 - a * 51)
                               : (unsigned long)(b * 51) << 16 | (unsigned long)(a * 51);
                unsigned long pel = XGetPixel(got, x, 5);
                if (pel != want) {
                    char buf[100];
                    snprintf(buf, sizeof(buf), "pass %d x %d: %06lx, not %06lx", i, x, pel,
                             want);
                    why[k] = buf;
                }
            }
            if (got == NULL) {
                why[k] = "no picture";
            } else {
                XDestroyImage(got);
            }
            Qo_FreeImage(image);
            Kel_Eval(interp, "image delete t");
        }
        Kel_DeleteInterp(interp);
        // Set only at the very end, so that each early return leaves the thread marked as failed.
        ok[k] = why[k].empty();
    };
    auto thread = [&](int k) {
        work(k);
        // Kept outside work so that it also runs after an early return, and on the thread whose
        // data it finalizes.
        Kel_FinalizeThread();
    };
    std::thread t0(thread, 0), t1(thread, 1);
    t0.join();
    t1.join();
    EXPECT_TRUE(ok[0]) << why[0];
    EXPECT_TRUE(ok[1]) << why[1];
}

// Sub-commands registered per interpreter: found by prefix, replaced by name, ambiguous
// prefixes refused.
TEST_F(PhotoDrawTest, RegisteredSubCommandsAreFoundByPrefix) {
    if (InPaletteChild()) GTEST_SKIP();
    // Answers with its argument, or "one" without any. It fails unless the photo is 2 pixels wide,
    // which proves that clientData is the master of the image named in the command.
    auto first = [](ClientData clientData, Kel_Interp *interp, int objc,
                    Kel_Obj *const objv[]) -> int {
        PhotoMaster *masterPtr = (PhotoMaster *)clientData;
        Kel_SetObjResult(interp, Kel_NewStringObj(objc > 2 ? Kel_GetString(objv[2]) : "one", -1));
        return masterPtr->width == 2 ? KEL_OK : KEL_ERROR;
    };
    auto second = [](ClientData, Kel_Interp *interp, int, Kel_Obj *const[]) -> int {
        Kel_SetObjResult(interp, Kel_NewStringObj("two", -1));
        return KEL_OK;
    };
    Qo_CreatePhotoOption(interp(), "fuzz", first);
    ASSERT_EQ("", Eval("image create photo o; o put {{red red}}"));
    EXPECT_EQ("one", Eval("o fu"));
    EXPECT_EQ("arg", Eval("o fuzz arg"));
    // The same name again replaces the earlier entry; were it added beside it, the old procedure
    // could still answer.
    Qo_CreatePhotoOption(interp(), "fuzz", second);
    EXPECT_EQ("two", Eval("o fuzz"));
    Qo_CreatePhotoOption(interp(), "fizz", first);
    // Both registered names begin with f, so neither may be picked.
    EXPECT_EQ("error: ambiguous option \"f\": must be fizz or fuzz", Eval("o f"));
    // The list names the built-in sub-commands only; fizz and fuzz are not in it.
    EXPECT_EQ("error: bad option \"x\": must be blank, cget, configure, copy, data, get, put, "
              "read, redither, or write",
              Eval("o x"));
}

// ---------------------------------------------------------------- the palette screen

TEST(PhotoPaletteScreen, DitheringToPalettes) {
    if (InPaletteChild()) GTEST_SKIP() << "in the child";
    // The child selects its tests by name: one meant for the 8-bit screen has to begin with
    // Palette, and one for the 16-bit screen with Screen565. Their guards see only that they are
    // in a child, not which screen it has.
    EXPECT_TRUE(RunOnScreen("pal8", "PhotoDrawTest.Palette*"));
}

TEST(PhotoSixteenBitScreen, DitheringTo565) {
    if (InPaletteChild()) GTEST_SKIP() << "in the child";
    EXPECT_TRUE(RunOnScreen("rgb16", "PhotoDrawTest.Screen565*"));
}

// A 16-bit screen's default palette has fewer red and blue levels than green: their
// components stay within 65535, with a gamma as without.
TEST_F(PhotoDrawTest, Screen565DefaultPaletteWithGamma) {
    if (!InPaletteChild()) GTEST_SKIP() << "runs on the 16-bit screen only";
    Ramp("s16", 64, 32, "-gamma 2");
    Qo_Image image = Use("s16");
    EXPECT_STREQ("32/64/32", Master("s16")->instancePtr->palette);
    Redraw(image, 0, 0, 64, 32, 0, 0);
    Save("photo-rgb16-gamma2");
    std::set<int> reds, greens, blues;
    Components(0, 0, 64, 32, &reds, &greens, &blues);
    EXPECT_GE(reds.size(), 16u);
    EXPECT_GE(greens.size(), 16u);
    // The top red level is 255 if the five bits are widened to eight, or 248 (31 * 8) if they are
    // only shifted up.
    EXPECT_TRUE(reds.count(255) == 1 || reds.count(248) == 1);
}

TEST_F(PhotoDrawTest, PaletteDefaultIs774AndDithersToItsLevels) {
    if (!InPaletteChild()) GTEST_SKIP() << "runs on the palette screen only";
    Ramp("p774", 96, 64);
    Qo_Image image = Use("p774");
    Redraw(image, 0, 0, 96, 64, 0, 0);
    Save("photo-pal8-774");
    // 7 * 7 * 4 is 196 colours, which fits the 256 entries of an 8-bit colormap.
    EXPECT_STREQ("7/7/4", Master("p774")->instancePtr->palette);
    std::set<int> reds, greens, blues;
    Components(0, 0, 96, 64, &reds, &greens, &blues);
    EXPECT_TRUE(Within(reds, Levels(7)));
    EXPECT_TRUE(Within(greens, Levels(7)));
    EXPECT_TRUE(Within(blues, Levels(4)));
    EXPECT_EQ(7u, reds.size());
    EXPECT_EQ(4u, blues.size());
    /* Error diffusion: a flat mid grey between two levels shows both of them. */
    ASSERT_EQ("", Eval("image create photo flat; flat put #646464 -to 0 0 16 16"));
    Qo_Image flat = Use("flat");
    Redraw(flat, 0, 0, 16, 16, 100, 100);
    std::set<int> fr, fg, fb;
    Components(100, 100, 16, 16, &fr, &fg, &fb);
    // 0x64 is 100, which lies between the neighbouring levels 85 and 127 of the seven.
    EXPECT_EQ((std::set<int>{85, 127}), fr);
}

TEST_F(PhotoDrawTest, PaletteOf444IsAcceptedAnd888FallsBack) {
    if (!InPaletteChild()) GTEST_SKIP() << "runs on the palette screen only";
    Ramp("p444", 48, 32, "-palette 4/4/4");
    Ramp("p888", 48, 32, "-palette 8/8/8");
    // Both instances are held at once. 64 and 196 colours would be 260, but the four levels 0,
    // 21845, 43690 and 65535 are also among the seven, so equal colours can share entries. 8/8/8
    // would need 512, hence the fallback.
    Qo_Image a = Use("p444");
    Qo_Image b = Use("p888");
    EXPECT_STREQ("4/4/4", Master("p444")->instancePtr->palette);
    EXPECT_STREQ("7/7/4", Master("p888")->instancePtr->palette);
    Redraw(a, 0, 0, 48, 32, 0, 0);
    Redraw(b, 0, 0, 48, 32, 0, 40);
    Save("photo-pal8-444-888");
    std::set<int> reds, greens, blues;
    Components(0, 0, 48, 32, &reds, &greens, &blues);
    EXPECT_TRUE(Within(reds, Levels(4)));
    EXPECT_TRUE(Within(blues, Levels(4)));
    std::set<int> r2, g2, b2;
    Components(0, 40, 48, 32, &r2, &g2, &b2);
    EXPECT_TRUE(Within(r2, Levels(7)));
}

TEST_F(PhotoDrawTest, PaletteShrinksWhenColoursRunOut) {
    if (!InPaletteChild()) GTEST_SKIP() << "runs on the palette screen only";
    Colormap cmap = DefaultColormap(display_, DefaultScreen(display_));
    /* Take every free entry with colours no cube uses, then give back some. */
    std::vector<unsigned long> taken;
    // 300 tries are more than the map has entries, so the loop normally ends at the first refusal.
    // Each i gives a different pair of red and green, because an equal colour would share an entry
    // instead of using one up: i = 8 gives red 2 and green 4.
    for (int i = 0; i < 300; i++) {
        XColor c;
        c.red = (unsigned short)((1 + i % 7) << 8);
        c.green = (unsigned short)((3 + i / 7) << 8);
        c.blue = (unsigned short)(5 << 8);
        if (!XAllocColor(display_, cmap, &c)) {
            break;
        }
        taken.push_back(c.pixel);
    }
    // The steps below give back 100 entries in all, so taken can't run empty.
    ASSERT_GT(taken.size(), 150u);
    struct Step {
        // A running total, not an amount per step: 20, then 20 more, then 60 more. With as many
        // green levels as red, the expected cubes need 3 * 3 * 2 = 18, 4 * 4 * 2 = 32 and 5 * 5 *
        // 3 = 75 entries.
        int free;
        int red, blue;
    } steps[] = {{20, 3, 2}, {40, 4, 2}, {100, 5, 3}};
    size_t given = 0;
    int n = 0;
    for (const Step &step : steps) {
        while (given < (size_t)step.free) {
            XFreeColors(display_, cmap, &taken.back(), 1, 0);
            taken.pop_back();
            given++;
        }
        std::string name = "shrink" + std::to_string(++n);
        /* A gamma of its own gives each step a colour table of its own. */
        std::string options = "-gamma 1.0" + std::to_string(n);
        Ramp(name.c_str(), 40, 20, options.c_str());
        Qo_Image image = Use(name.c_str());
        Redraw(image, 0, 0, 40, 20, 0, 0);
        std::set<int> reds, greens, blues;
        Components(0, 0, 40, 20, &reds, &greens, &blues);
        EXPECT_EQ((size_t)step.red, reds.size()) << "with " << step.free << " free entries";
        EXPECT_EQ((size_t)step.blue, blues.size()) << "with " << step.free << " free entries";
        Release(image);
        Eval(("image delete " + name).c_str());
        // Lets the idle work left by the release finish, so that a step's instance does not linger
        // into the next one, which counts on its own number of free entries.
        while (Kel_DoOneEvent(KEL_IDLE_EVENTS | KEL_DONT_WAIT)) {
        }
    }
    /* No entry left at all: two levels, or black and white. */
    for (size_t i = 0; i < given; i++) {
        // Colours unlike the first batch and unlike each other, so each success uses up an entry.
        // A refusal is simply skipped, and only pixels really obtained go into taken.
        XColor c;
        c.red = (unsigned short)(200 << 8);
        c.green = (unsigned short)((10 + i) << 8);
        c.blue = (unsigned short)(77 << 8);
        if (XAllocColor(display_, cmap, &c)) {
            taken.push_back(c.pixel);
        }
    }
    Ramp("shrink0", 40, 20, "-gamma 1.5");
    Qo_Image image = Use("shrink0");
    Redraw(image, 0, 0, 40, 20, 0, 0);
    Save("photo-pal8-shrunk");
    std::set<int> reds, greens, blues;
    Components(0, 0, 40, 20, &reds, &greens, &blues);
    // Two levels are 0 and 255 whatever the gamma, so this accepts a two-level colour cube as well
    // as black and white.
    EXPECT_TRUE(Within(reds, std::set<int>{0, 255}));
    EXPECT_TRUE(Within(blues, std::set<int>{0, 255}));
    // Gives back both batches, as the entries belong to the display's default colormap and not to
    // this test.
    XFreeColors(display_, cmap, taken.data(), (int)taken.size(), 0);
}

TEST_F(PhotoDrawTest, PaletteLevelsFollowTheGamma) {
    if (!InPaletteChild()) GTEST_SKIP() << "runs on the palette screen only";
    Ramp("g2", 96, 64, "-gamma 2");
    Qo_Image image = Use("g2");
    Redraw(image, 0, 0, 96, 64, 0, 0);
    Save("photo-pal8-gamma2");
    std::set<int> reds, greens, blues;
    Components(0, 0, 96, 64, &reds, &greens, &blues);
    // Gamma 2 lifts the levels between the ends: the first of seven above black is 104 instead of
    // 42, so a table built without the gamma would fail here.
    EXPECT_TRUE(Within(reds, Levels(7, 2.0)));
    EXPECT_TRUE(Within(blues, Levels(4, 2.0)));
    EXPECT_GE(reds.size(), 6u);
}

} // namespace
