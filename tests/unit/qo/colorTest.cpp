// Shared colours: the cache's two counts and dead records, names and values, system colours,
// visuals and colormaps, and pixel allocation on the default screen and the 8-bit palette screen.
#include "qoFixture.h"
#include "qoOS2Int.h"

#include "os2gpitest.h"
#include "os2pmtest.h"


#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Follows shared colours from a name, a value or an object to a counted record, and from there to
// a pixel on the screen. Refs shows the two counts of each live record under a name: references
// taken by callers, then objects that cache the record. Tests on the default screen run directly,
// while those for the palette and 4-bit screens skip themselves unless OS2PM_CAPS names their
// screen. RunWithScreen starts this program again with that variable set, and the ColorScreens
// tests pass when the child exits with 0. Colours are given back at the end of a test because the
// cache and palette are shared within the process.
class ColorTest : public QoTest {
  protected:
    // Messages are compared in full, so text left in the interpreter by earlier work must not be
    // there.
    void SetUp() override { Kel_ResetResult(interp()); }
    std::string Result() { return Kel_GetStringResult(interp()); }
    // The {resourceRefCount objRefCount} pairs of a name.
    std::string Refs(const char *name, Qo_Window w = NULL) {
        Kel_Obj *list = QoDebugColor(w != NULL ? w : mainWindow(), name);
        // The list is held while its string is copied out, and dropping the reference then
        // releases it.
        Kel_IncrRefCount(list);
        std::string text = Kel_GetString(list);
        Kel_DecrRefCount(list);
        return text;
    }
};

// The cast relies on the XColor being the first member of QoColor, so that both have the same
// address.
QoColor *Rec(XColor *c) { return (QoColor *)c; }

TEST_F(ColorTest, SameNameSharesOneRecordUntilTheLastFree) {
    Qo_Window w = mainWindow();
    XColor *a = Qo_GetColor(interp(), w, Qo_GetUid("red"));
    ASSERT_NE(nullptr, a) << Result();
    XColor *b = Qo_GetColor(interp(), w, Qo_GetUid("red"));
    EXPECT_EQ(a, b);
    EXPECT_EQ("{2 0}", Refs("red"));
    // The pixel packs eight bits for each component as 0xRRGGBB, while the XColor fields hold
    // sixteen, so 0xFF appears as 0xFFFF.
    EXPECT_EQ(0xFF0000u, a->pixel);
    EXPECT_EQ(0xFFFF, a->red);
    EXPECT_STREQ("red", Qo_NameOfColor(a));
    Qo_FreeColor(a);
    EXPECT_EQ("{1 0}", Refs("red"));
    Qo_FreeColor(b);
    EXPECT_EQ("", Refs("red"));
    // The name must work again after its record has gone, with counts that start afresh.
    XColor *c = Qo_GetColor(interp(), w, Qo_GetUid("red"));
    EXPECT_EQ("{1 0}", Refs("red"));
    Qo_FreeColor(c);
}

// A name starting with '#' that cannot be read as digits is "invalid"; any other failure is
// "unknown", also for a name with the system prefix. The lookup must not leave an empty entry
// behind.
TEST_F(ColorTest, BadNamesGiveTheirMessageAndLeaveNoEntry) {
    struct Case {
        const char *name, *message;
    } cases[] = {
        {"nosuchcolour", "unknown color name \"nosuchcolour\""},
        {"#12", "invalid color name \"#12\""},
        {"#", "invalid color name \"#\""},
        {"systemFoo", "unknown color name \"systemFoo\""},
    };
    for (const Case &c : cases) {
        Kel_ResetResult(interp());
        EXPECT_EQ(nullptr, Qo_GetColor(interp(), mainWindow(), Qo_GetUid(c.name)));
        EXPECT_EQ(c.message, Result());
        EXPECT_EQ("", Refs(c.name));
        // A NULL interpreter is allowed: the call still fails, just without a message.
        EXPECT_EQ(nullptr, Qo_GetColor(NULL, mainWindow(), Qo_GetUid(c.name)));
    }
}

TEST_F(ColorTest, ValuesAreKeyedByComponentsAndColormap) {
    Qo_Window w = mainWindow();
    XColor want;
    // Clears the fields that are not set below, so green and blue are 0 in the lookup.
    memset(&want, 0, sizeof(want));
    want.red = 0xFFFF;
    XColor *a = Qo_GetColorByValue(w, &want);
    XColor *b = Qo_GetColorByValue(w, &want);
    EXPECT_EQ(a, b);
    EXPECT_EQ(2, Rec(a)->resourceRefCount);
    // A colour made by value has no name of its own and is reported with four hex digits for each
    // component.
    EXPECT_STREQ("#ffff00000000", Qo_NameOfColor(a));
    EXPECT_EQ(0xFF0000u, a->pixel);
    // The same components on another colormap are another record (the key's colormap word).
    Qo_Window other = Qo_CreateWindow(interp(), w, "cm", NULL);
    ASSERT_NE(nullptr, other);
    Colormap cmap = Qo_GetColormap(interp(), other, "new");
    // The colormap must be set on the window first, since the lookup takes it from there.
    Qo_SetWindowColormap(other, cmap);
    XColor *c = Qo_GetColorByValue(other, &want);
    EXPECT_NE(a, c);
    EXPECT_EQ(cmap, Rec(c)->colormap);
    // Components differing in one word only are distinct too.
    want.blue = 1;
    XColor *d = Qo_GetColorByValue(w, &want);
    EXPECT_NE(a, d);
    for (XColor *x : {a, b, c, d}) {
        Qo_FreeColor(x);
    }
    Qo_DestroyWindow(other);
    // The colormap goes last, after the record that was allocated on it has been freed.
    Qo_FreeColormap(Qo_Display(w), cmap);
}

TEST_F(ColorTest, ObjectsCacheTheirRecordAndLetDeadOnesGo) {
    Qo_Window w = mainWindow();
    Kel_Obj *obj = Kel_NewStringObj("blue", -1);
    Kel_IncrRefCount(obj);
    XColor *a = Qo_AllocColorFromObj(interp(), w, obj);
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ("color", obj->typePtr->name);
    // The type is in use on the object but is not registered, so it cannot be found by name.
    EXPECT_EQ(nullptr, Kel_GetObjType("color"));
    EXPECT_EQ("{1 1}", Refs("blue"));
    // Qo_GetColorFromObj just looks the record up. Only the allocation after it raises the first
    // count, which is why the counts go from {1 1} to {2 1}.
    EXPECT_EQ(a, Qo_GetColorFromObj(w, obj));
    EXPECT_EQ(a, Qo_AllocColorFromObj(interp(), w, obj));
    EXPECT_EQ("{2 1}", Refs("blue"));
    // A copy of the object holds the record too.
    Kel_Obj *copy = Kel_DuplicateObj(obj);
    Kel_IncrRefCount(copy);
    EXPECT_EQ("{2 2}", Refs("blue"));
    // Dropping the copy takes its share off the second count, which is back at 1 when it is read
    // below.
    Kel_DecrRefCount(copy);
    // Freed through the resource while the object still caches it: the record is dead, kept
    // for the object, and the next allocation makes a fresh one.
    Qo_FreeColor(a);
    Qo_FreeColor(a);
    EXPECT_EQ("", Refs("blue"));
    // Reading the record after its last free is valid only because obj still caches it. The next
    // allocation through obj lets it go, so a must not be used after that.
    EXPECT_EQ(0, Rec(a)->resourceRefCount);
    EXPECT_EQ(1, Rec(a)->objRefCount);
    XColor *b = Qo_AllocColorFromObj(interp(), w, obj);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ("{1 1}", Refs("blue"));
    // Gives back the allocation and also clears the object's cached record, so obj is left with no
    // type.
    Qo_FreeColorFromObj(w, obj);
    EXPECT_EQ("", Refs("blue"));
    EXPECT_EQ(nullptr, obj->typePtr);
    Kel_DecrRefCount(obj);

    // A bad name is cached as no record.
    obj = Kel_NewStringObj("bogus colour", -1);
    Kel_IncrRefCount(obj);
    EXPECT_EQ(nullptr, Qo_AllocColorFromObj(interp(), w, obj));
    EXPECT_EQ("unknown color name \"bogus colour\"", Result());
    // Releasing the object must cope with a cached record that is NULL.
    Kel_DecrRefCount(obj);
}

TEST_F(ColorTest, AnObjectUsedOnTwoColormapsEndsWithTheSecond) {
    Qo_Window w = mainWindow();
    Qo_Window other = Qo_CreateWindow(interp(), w, "two", NULL);
    ASSERT_NE(nullptr, other);
    Colormap cmap = Qo_GetColormap(interp(), other, "new");
    Qo_SetWindowColormap(other, cmap);
    Kel_Obj *obj = Kel_NewStringObj("green", -1);
    Kel_IncrRefCount(obj);
    XColor *first = Qo_AllocColorFromObj(interp(), w, obj);
    // The same object now serves a second colormap. Its cache moves to the new record, while the
    // first record stays allocated with no object pointing at it.
    XColor *second = Qo_AllocColorFromObj(interp(), other, obj);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, (XColor *)obj->internalRep.twoPtrValue.ptr1);
    // Both records hang off one name, the later one in front: {1 1} is the second, which obj
    // caches, and {1 0} is the first.
    EXPECT_EQ("{1 1} {1 0}", Refs("green"));
    // Asking again for the first window finds its record through the chain.
    EXPECT_EQ(first, Qo_GetColorFromObj(w, obj));
    EXPECT_EQ("{1 0} {1 1}", Refs("green"));
    // At this point obj caches first, so this free leaves a dead record in the object. Freeing
    // through obj for the other window must still find second by its name and colormap.
    Qo_FreeColor(first);
    Qo_FreeColorFromObj(other, obj);
    EXPECT_EQ("", Refs("green"));
    Kel_DecrRefCount(obj);
    Qo_DestroyWindow(other);
    Qo_FreeColormap(Qo_Display(w), cmap);
}

// A system colour keeps its PM index beside the pixel, and the pixel has to equal what PM reports
// for that index. The names ignore case, prefix included.
TEST_F(ColorTest, SystemColoursFollowPM) {
    Qo_Window w = mainWindow();
    XColor *a = Qo_GetColor(interp(), w, Qo_GetUid("systemWindowText"));
    XColor *b = Qo_GetColor(interp(), w, Qo_GetUid("SYSTEMwindowtext"));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(-17, QoOS2IndexOfColor(a));
    EXPECT_EQ(-17, QoOS2IndexOfColor(b));
    EXPECT_EQ((unsigned long)WinQuerySysColor(HWND_DESKTOP, -17, 0), a->pixel);
    XColor *window = Qo_GetColor(interp(), w, Qo_GetUid("systemWindow"));
    EXPECT_EQ(-20, QoOS2IndexOfColor(window));
    EXPECT_EQ(0xFFFFFFu, window->pixel);
    EXPECT_EQ(0xFFFF, window->green);
    XColor *red = Qo_GetColor(interp(), w, Qo_GetUid("red"));
    // A colour that is not a system colour reports -1.
    EXPECT_EQ(-1, QoOS2IndexOfColor(red));
    // Every name of the table is found, in any case.
    const char *names[] = {"3dDarkShadow", "3dLight", "ActiveBorder", "ActiveCaption",
                           "AppWorkspace", "Background", "ButtonFace", "ButtonHighlight",
                           "ButtonShadow", "ButtonText", "CaptionText", "DisabledText",
                           "GrayText", "Highlight", "HighlightText", "InactiveBorder",
                           "InactiveCaption", "InactiveCaptionText", "InfoBackground",
                           "InfoText", "Menu", "MenuText", "Scrollbar", "Window", "WindowFrame",
                           "WindowText"};
    // Runs parallel to names, so an entry added to one needs its partner at the same place in the
    // other. Several names share an index: 3dDarkShadow and ButtonShadow are both -39.
    const int indices[] = {-39, -41, -30, -23, -13, -24, -40, -41, -39, -18, -16, -46, -46,
                           -32, -33, -14, -22, -31, -32, -33, -21, -18, -25, -20, -19, -17};
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
        std::string name = std::string("System") + names[i];
        for (char &ch : name) {
            // Names at odd positions are put in capitals throughout, such as SYSTEM3DLIGHT, and
            // the others keep their mixed case.
            ch = (char)(i % 2 ? toupper((unsigned char)ch) : ch);
        }
        XColor *c = Qo_GetColor(interp(), w, Qo_GetUid(name.c_str()));
        ASSERT_NE(nullptr, c) << name;
        EXPECT_EQ(indices[i], QoOS2IndexOfColor(c)) << name;
        EXPECT_EQ((unsigned long)WinQuerySysColor(HWND_DESKTOP, indices[i], 0), c->pixel) << name;
        Qo_FreeColor(c);
    }
    for (XColor *x : {a, b, window, red}) {
        Qo_FreeColor(x);
    }
}

TEST_F(ColorTest, GCForColorIsMadeOnceWithThePixel) {
    XColor *c = Qo_GetColor(interp(), mainWindow(), Qo_GetUid("#123456"));
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(0x123456u, c->pixel);
    GC gc = Qo_GCForColor(c, Qo_WindowId(mainWindow()));
    ASSERT_NE(nullptr, gc);
    // The GC is kept with the colour, so a second request returns the same handle and the test
    // does not free it.
    EXPECT_EQ(gc, Qo_GCForColor(c, Qo_WindowId(mainWindow())));
    EXPECT_EQ(0x123456u, QoGCOf(gc)->foreground);
    Qo_FreeColor(c);
}

TEST_F(ColorTest, MisuseEndsTheProcess) {
    // In this style the child runs the program again from its start instead of going on from a
    // fork, which suits a process that may have threads. The parent's colours are not touched by
    // what the child does.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    XColor bogus;
    memset(&bogus, 0, sizeof(bogus));
    QoColor fake;
    // An all-zero record does not pass as an allocated colour, which is what both calls below must
    // notice.
    memset(&fake, 0, sizeof(fake));
    EXPECT_DEATH(Qo_FreeColor(&fake.color), "Qo_FreeColor called with bogus color");
    EXPECT_DEATH(Qo_GCForColor(&fake.color, None), "Qo_GCForColor called with bogus color");
    EXPECT_DEATH(
        {
            Kel_Obj *obj = Kel_NewStringObj("never allocated", -1);
            Qo_GetColorFromObj(mainWindow(), obj);
        },
        " Qo_GetColorFromObj called with non-existent color!");
    EXPECT_DEATH(
        {
            unsigned long pixel = 0x654321;
            XFreeColors(Qo_Display(mainWindow()), Qo_Colormap(mainWindow()), &pixel, 1, 0);
        },
        "Tried to free a color that isn't allocated.");
}

// The screen has one visual, so every accepted form ends at it: a class name or a unique
// abbreviation, a wanted depth, a window path or a visual number. "de" can only be default, but
// "d" also fits directcolor and is refused.
TEST_F(ColorTest, VisualsOfTheScreensOneVisual) {
    Qo_Window w = mainWindow();
    Visual *def = DefaultVisualOfScreen(Qo_Screen(w));
    int depth = 0;
    Colormap cmap = None;
    for (const char *s : {"default", "de", "", "best", "best 32", "best 1", "truecolor",
                          "truecolor 24", "tr", ".", "0"}) {
        // Cleared for each row, so values stored for the previous one cannot make this one pass.
        depth = 0;
        cmap = None;
        Kel_ResetResult(interp());
        EXPECT_EQ(def, Qo_GetVisual(interp(), w, s, &depth, &cmap)) << s << ": " << Result();
        EXPECT_EQ(24, depth) << s;
        EXPECT_EQ(DefaultColormapOfScreen(Qo_Screen(w)), cmap) << s;
    }
    struct Bad {
        const char *spec, *message;
    } bad[] = {
        {"d", "unknown or ambiguous visual name \"d\": class must be best, directcolor, "
              "grayscale, greyscale, pseudocolor, staticcolor, staticgray, staticgrey, "
              "truecolor, or default"},
        {"static", "unknown or ambiguous visual name \"static\": class must be best, "
                   "directcolor, grayscale, greyscale, pseudocolor, staticcolor, staticgray, "
                   "staticgrey, truecolor, or default"},
        {"pseudocolor", "couldn't find an appropriate visual"},
        {"staticgray 8", "couldn't find an appropriate visual"},
        {"7", "couldn't find an appropriate visual"},
        {"12x", "bad X identifier for visual: 12x\""},
        {"truecolor x", "expected integer but got \"x\""},
        {".nosuch", "bad window path name \".nosuch\""},
    };
    for (const Bad &b : bad) {
        Kel_ResetResult(interp());
        // The colormap pointer may be NULL when the caller does not want one.
        EXPECT_EQ(nullptr, Qo_GetVisual(interp(), w, b.spec, &depth, NULL)) << b.spec;
        EXPECT_EQ(b.message, Result()) << b.spec;
    }
}

TEST_F(ColorTest, NewColormapsAreCountedPerDisplay) {
    Qo_Window w = mainWindow();
    QoDisplay *dispPtr = ((QoWindow *)w)->dispPtr;
    Colormap a = Qo_GetColormap(interp(), w, "new");
    Colormap b = Qo_GetColormap(interp(), w, "new");
    EXPECT_NE(a, b);
    ASSERT_NE(nullptr, dispPtr->cmapPtr);
    // New colormaps go to the front of the display's list, so b is the head and a comes after it.
    EXPECT_EQ(b, dispPtr->cmapPtr->colormap);
    EXPECT_EQ(0, dispPtr->cmapPtr->shareable);
    // This raises a's count to 2. The first free brings it back to 1 and a stays in the list; the
    // second removes it.
    Qo_PreserveColormap(Qo_Display(w), a);
    Qo_FreeColormap(Qo_Display(w), a);
    EXPECT_EQ(a, dispPtr->cmapPtr->nextPtr->colormap) << "one reference left";
    Qo_FreeColormap(Qo_Display(w), a);
    Qo_FreeColormap(Qo_Display(w), b);
    EXPECT_EQ(nullptr, dispPtr->cmapPtr);
    // A colormap not in the list is left alone.
    Qo_FreeColormap(Qo_Display(w), DefaultColormapOfScreen(Qo_Screen(w)));
    // Another window's colormap: same screen and visual required.
    Qo_Window other = Qo_CreateWindow(interp(), w, "cmo", NULL);
    Colormap c = Qo_GetColormap(interp(), other, "new");
    Qo_SetWindowColormap(other, c);
    // Naming a window gives its colormap with one more reference, 2 in all: one from "new" and one
    // from this call.
    EXPECT_EQ(c, Qo_GetColormap(interp(), w, ".cmo"));
    EXPECT_EQ(2, dispPtr->cmapPtr->refCount);
    Kel_ResetResult(interp());
    EXPECT_EQ((Colormap)None, Qo_GetColormap(interp(), w, ".none"));
    EXPECT_EQ("bad window path name \".none\"", Result());
    Qo_DestroyWindow(other);
    // Destroying the window gave back neither reference, so two frees are needed before the list
    // is empty.
    Qo_FreeColormap(Qo_Display(w), c);
    Qo_FreeColormap(Qo_Display(w), c);
    EXPECT_EQ(nullptr, dispPtr->cmapPtr);
}

// ---------------------------------------------------------------- the 8-bit palette screen

bool ScreenIs(const char *screen) {
    const char *s = std::getenv("OS2PM_CAPS");
    return s != nullptr && std::string(s) == screen;
}

// A new process is needed for another screen, so the program is executed again with OS2PM_CAPS set
// in the child's environment. The parent waits for it and keeps its own screen.
bool RunWithScreen(const char *screen, const char *filter) {
    char self[4096];
    // readlink does not end the path with a zero byte, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        return false;
    }
    self[n] = 0;
    pid_t pid = fork();
    if (pid == 0) {
        setenv("OS2PM_CAPS", screen, 1);
        std::string f = std::string("--gtest_filter=") + filter;
        execl(self, self, f.c_str(), static_cast<char *>(nullptr));
        // Reached only if execl fails. _exit leaves without running the exit handlers copied from
        // the parent, and the status makes the caller return false.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal counts as failure. Skipped tests count as success, so the screen
    // string passed in must be the one the fixture asks for.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The colour the palette gives an index, read back through a cleared window.
class PaletteTest : public ColorTest {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once and keeps the test body from running, so on other
        // screens no palette call is made.
        if (!ScreenIs("pal8")) GTEST_SKIP();
        ColorTest::SetUp();
    }
    Display *display() { return Qo_Display(mainWindow()); }
    Colormap cmap() { return Qo_Colormap(mainWindow()); }
    bool Alloc(unsigned rgb, unsigned long *pixelPtr) {
        XColor c;
        memset(&c, 0, sizeof(c));
        // Multiplying by 257 repeats the byte in both halves: 0x12 becomes 0x1212 and 0xFF becomes
        // 0xFFFF, so the range is filled exactly.
        c.red = (unsigned short)(((rgb >> 16) & 0xFF) * 257);
        c.green = (unsigned short)(((rgb >> 8) & 0xFF) * 257);
        c.blue = (unsigned short)((rgb & 0xFF) * 257);
        // On a refusal the caller's pixel is left as it was.
        if (!XAllocColor(display(), cmap(), &c)) {
            return false;
        }
        *pixelPtr = c.pixel;
        return true;
    }
    void Free(unsigned long pixel) { XFreeColors(display(), cmap(), &pixel, 1, 0); }
    // The colour a window cleared with the pixel shows.
    unsigned Shows(unsigned long pixel) {
        Qo_Window w = Window();
        Qo_SetWindowBackground(w, pixel);
        // Clearing paints the window with the background just set, which puts the palette entry on
        // the screen where it can be read as RGB.
        XClearWindow(Qo_Display(w), Qo_WindowId(w));
        HWND hwnd = Qo_GetHWND(Qo_WindowId(w));
        // The right and top edges are exclusive, so this is the single pixel at (1,1), and the
        // read must report a count of 1.
        RECTL r = {1, 1, 2, 2};
        ULONG pel = 0;
        EXPECT_EQ(1, HostPmReadPixels(hwnd, &r, &pel));
        return (unsigned)pel;
    }
    // The window is made on first use and found by its path afterwards. It has to be mapped, with
    // its parent, before pixels can be read from it.
    Qo_Window Window() {
        Qo_Window w = Qo_NameToWindow(NULL, ".pal", mainWindow());
        if (w == NULL) {
            w = Qo_CreateWindow(interp(), mainWindow(), "pal", NULL);
            Qo_ResizeWindow(w, 8, 8);
            Qo_MapWindow(mainWindow());
            Qo_MapWindow(w);
            Qo_MakeWindowExist(w);
            // The PM messages are handled first, then the events waiting in the event loop, so
            // that no late repaint changes the window after a test has drawn in it.
            HostPmPumpUntilIdle();
            while (Kel_DoOneEvent(KEL_DONT_WAIT | KEL_ALL_EVENTS)) {
            }
        }
        return w;
    }
};

// The two equal requests share one entry with a count of 2. After the first free the count is 1,
// so the third colour must go elsewhere; after the second it is 0 and another free is an error.
TEST_F(PaletteTest, SameColourTwiceNeedsTwoFrees) {
    unsigned long a = 0, b = 0, c = 0;
    ASSERT_TRUE(Alloc(0x123456, &a));
    ASSERT_TRUE(Alloc(0x123456, &b));
    EXPECT_EQ(a, b);
    EXPECT_GE(a, 16u) << "a new entry behind the base colours";
    EXPECT_EQ(0x123456u, Shows(a));
    Free(a);
    // Still allocated: another colour does not take its place.
    ASSERT_TRUE(Alloc(0x654321, &c));
    EXPECT_NE(a, c);
    EXPECT_EQ(0x123456u, Shows(a));
    Free(b);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child repeats this test from the beginning. It inherits OS2PM_CAPS and so is not
    // skipped.
    EXPECT_DEATH(Free(a), "Tried to free a color that isn't allocated.");
    Free(c);
}

TEST_F(PaletteTest, FreeingLeavesOtherPixelsAloneAndTheLowestFreeIndexIsReused) {
    unsigned long a = 0, b = 0, c = 0, d = 0;
    ASSERT_TRUE(Alloc(0x0A0B0C, &a));
    ASSERT_TRUE(Alloc(0x1A1B1C, &b));
    ASSERT_TRUE(Alloc(0x2A2B2C, &c));
    EXPECT_EQ(a + 1, b);
    EXPECT_EQ(b + 1, c);
    // Makes a hole between two live entries, whose colours must not change when it is filled
    // again.
    Free(b);
    EXPECT_EQ(0x0A0B0Cu, Shows(a));
    EXPECT_EQ(0x2A2B2Cu, Shows(c));
    // A new colour takes the released entry; the same colour again revives it as it was.
    ASSERT_TRUE(Alloc(0x3A3B3C, &d));
    EXPECT_EQ(b, d);
    EXPECT_EQ(0x3A3B3Cu, Shows(d));
    EXPECT_EQ(0x2A2B2Cu, Shows(c));
    Free(a);
    unsigned long again = 0;
    ASSERT_TRUE(Alloc(0x0A0B0C, &again));
    EXPECT_EQ(a, again);
    // b is not in the list: its entry now belongs to d and must be freed just once.
    for (unsigned long p : {again, c, d}) {
        Free(p);
    }
}

TEST_F(PaletteTest, AFullPaletteRefusesANewColour) {
    std::vector<unsigned long> pixels;
    unsigned long p = 0;
    // Shifting i by 8 and adding 7 makes each colour different, from 0x000107 upwards, so no
    // request is met by an entry made earlier in the loop.
    for (unsigned i = 1; i < 400 && Alloc(i << 8 | 7, &p); i++) {
        pixels.push_back(p);
    }
    ASSERT_FALSE(pixels.empty());
    // Fewer than 400 entries shows that the loop ended with a refusal and not at its own limit.
    EXPECT_LT(pixels.size(), 400u);
    EXPECT_EQ(254u, pixels.back()) << "count stops at CAPS_COLOR_INDEX";
    XColor c;
    memset(&c, 0, sizeof(c));
    c.red = 0x4242;
    // A marker value, to show that a failed request does not write the pixel.
    c.pixel = 77;
    EXPECT_EQ(0, XAllocColor(display(), cmap(), &c));
    EXPECT_EQ(77u, c.pixel) << "left as the caller set it";
    // A colour the palette has is still given; a freed entry makes room for a new one.
    unsigned long existing = 0;
    ASSERT_TRUE(Alloc(1 << 8 | 7, &existing));
    EXPECT_EQ(pixels[0], existing);
    // Gives back just the extra reference taken above; the one from the loop remains and is freed
    // with the others.
    Free(existing);
    // Opens a single entry in the full palette, so the new colour can only land there.
    Free(pixels[3]);
    ASSERT_TRUE(Alloc(0x424242, &p));
    EXPECT_EQ(pixels[3], p);
    pixels[3] = p;
    for (unsigned long q : pixels) {
        Free(q);
    }
}

TEST_F(PaletteTest, NamedColoursShowExactly) {
    XColor *c = Qo_GetColor(interp(), mainWindow(), Qo_GetUid("#a0b0c0"));
    ASSERT_NE(nullptr, c);
    // On this screen a pixel is a palette index, not an RGB value, so the colour itself has to be
    // checked by drawing it.
    EXPECT_LT(c->pixel, 256u);
    EXPECT_EQ(0xA0B0C0u, Shows(c->pixel));
    Qo_FreeColor(c);
}

TEST_F(PaletteTest, BevelsShowTheirExactShadows) {
    Qo_Window w = Window();
    Qo_3DBorder b = Qo_Get3DBorder(interp(), w, Qo_GetUid("#c0c0c0"));
    ASSERT_NE(nullptr, b);
    Qo_Fill3DRectangle(w, Qo_WindowId(w), b, 0, 0, 8, 8, 2, QO_RELIEF_RAISED);
    HWND hwnd = Qo_GetHWND(Qo_WindowId(w));
    auto pel = [&](int x, int y) {
        // PM counts rows from the bottom and X from the top. In a window 8 high, row 4 from the
        // top is the strip from 3 to 4 here.
        RECTL r = {x, 7 - y, x + 1, 8 - y};
        ULONG value = 0;
        EXPECT_EQ(1, HostPmReadPixels(hwnd, &r, &value));
        return (unsigned)value;
    };
    // Reads across the raised border of width 2: white outside and the face colour inside on the
    // left, then the face, then dark grey and black on the right. The grey 0x73 is 115, about 60
    // per cent of the face's 192.
    EXPECT_EQ(0xFFFFFFu, pel(0, 4));
    EXPECT_EQ(0xC0C0C0u, pel(1, 4));
    EXPECT_EQ(0xC0C0C0u, pel(4, 4));
    EXPECT_EQ(0x737373u, pel(6, 4));
    EXPECT_EQ(0x000000u, pel(7, 4));
    EXPECT_LT(Qo_3DBorderColor(b)->pixel, 256u) << "a palette index";
    Qo_Free3DBorder(b);
}

TEST_F(PaletteTest, AColormapWhosePaletteIsSelectedCannotBeFreed) {
    Colormap c = XCreateColormap(display(), None, NULL, AllocNone);
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    QoOS2SelectPalette(hps, HWND_DESKTOP, c);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The free happens in the child, which ends there, so the parent still owns the colormap and
    // can release it properly below.
    EXPECT_DEATH(XFreeColormap(display(), c), "Unable to free colormap, palette is still selected.");
    // Selecting no palette takes this one out of the presentation space. It must come before
    // XFreeColormap, which ends the process while the palette is selected.
    GpiSelectPalette(hps, NULLHANDLE);
    WinReleasePS(hps);
    XFreeColormap(display(), c);
}

// The palette tests are skipped in a plain run on another screen; this is where they get theirs.
TEST(ColorScreens, PaletteModeOnThe8BitScreen) {
    EXPECT_TRUE(RunWithScreen("pal8", "PaletteTest.*"));
}

// A 4-bit screen: borders get no shadow colours, but gray50-stippled GCs.
class ShallowTest : public ColorTest {
  protected:
    void SetUp() override {
        // As with the palette fixture, nothing runs unless the process was started for this
        // screen.
        if (!ScreenIs("vga4")) GTEST_SKIP();
        ColorTest::SetUp();
    }
};

TEST_F(ShallowTest, ShadowsAreStippledGCsAndBevelsWhiteAndBlack) {
    Qo_Window w = mainWindow();
    ASSERT_EQ(4, Qo_Depth(w));
    Screen *screen = Qo_Screen(w);
    Qo_3DBorder b = Qo_Get3DBorder(interp(), w, Qo_GetUid("#808080"));
    ASSERT_NE(nullptr, b);
    QoBorder *borderPtr = (QoBorder *)b;
    QoXGC *light = QoGCOf(Qo_3DBorderGC(w, b, QO_3D_LIGHT_GC));
    QoXGC *dark = QoGCOf(Qo_3DBorderGC(w, b, QO_3D_DARK_GC));
    // Stops here if there is no stipple, as the checks below compare both GCs with it or rely on
    // it.
    ASSERT_NE((Pixmap)None, borderPtr->shadow);
    EXPECT_EQ(nullptr, borderPtr->darkColorPtr);
    EXPECT_EQ(nullptr, borderPtr->lightColorPtr);
    EXPECT_EQ(FillOpaqueStippled, light->fill_style);
    EXPECT_EQ(borderPtr->shadow, light->stipple);
    // The light shadow mixes white with the face colour and the dark one mixes the face colour
    // with black, so the face is the background in one GC and the foreground in the other.
    EXPECT_EQ(WhitePixelOfScreen(screen), light->foreground);
    EXPECT_EQ(Qo_3DBorderColor(b)->pixel, light->background);
    EXPECT_EQ(FillOpaqueStippled, dark->fill_style);
    EXPECT_EQ(Qo_3DBorderColor(b)->pixel, dark->foreground);
    EXPECT_EQ(BlackPixelOfScreen(screen), dark->background);
    // The bevel pixels asked for with 2 and 3 are plain white and black, unlike the mixed shadows
    // of the GCs.
    EXPECT_EQ(WhitePixelOfScreen(screen), QoOS2GetBorderPixels(w, b, 2));
    EXPECT_EQ(BlackPixelOfScreen(screen), QoOS2GetBorderPixels(w, b, 3));
    Kel_Obj *refs = QoDebugBitmap(w, "gray50");
    Kel_IncrRefCount(refs);
    // The border holds the one reference to the gray50 bitmap, so freeing the border must make the
    // entry disappear.
    EXPECT_STREQ("{1 0}", Kel_GetString(refs));
    Kel_DecrRefCount(refs);
    Qo_Free3DBorder(b);
    refs = QoDebugBitmap(w, "gray50");
    Kel_IncrRefCount(refs);
    EXPECT_STREQ("", Kel_GetString(refs)) << "the stipple goes with the border";
    Kel_DecrRefCount(refs);
}

TEST(ColorScreens, ShallowShadowsOnThe4BitScreen) {
    // The string has to match the one in ShallowTest::SetUp, or the child skips its tests and
    // still exits with 0.
    EXPECT_TRUE(RunWithScreen("vga4", "ShallowTest.*"));
}

} // namespace
