// The shared GC, bitmap and cursor caches: sharing by key, reference counts, dead records held
// by objects, names, and the panics of misuse; cursors by name, XImage and regions.
#include "drawFixture.h"

#include <cstring>

namespace {

class CacheTest : public DrawTest {
  protected:
    // The base set-up runs first, and the reset then drops any message it left in the interpreter.
    void SetUp() override {
        DrawTest::SetUp();
        Kel_ResetResult(interp());
    }
};

// Zeroes the whole structure, so that fields a test does not set have a known value whatever the
// mask passed with them.
XGCValues Values(unsigned long fg) {
    XGCValues v;
    memset(&v, 0, sizeof(v));
    v.foreground = fg;
    return v;
}

TEST_F(CacheTest, EqualValuesShareOneGCAndTheDefaultsCount) {
    XGCValues v = Values(0x102030);
    GC a = Qo_GetGC(win_, GCForeground, &v);
    GC b = Qo_GetGC(win_, GCForeground, &v);
    EXPECT_EQ(a, b);
    /* The cache's default background is 1: naming it changes nothing. */
    v.background = 1;
    // The key is built from complete values, with defaults in place of those not named. The mask
    // itself therefore does not tell two requests apart.
    GC c = Qo_GetGC(win_, GCForeground | GCBackground, &v);
    EXPECT_EQ(a, c);
    v.background = 2;
    GC d = Qo_GetGC(win_, GCForeground | GCBackground, &v);
    EXPECT_NE(a, d);
    // The first three handles are one GC obtained three times, so it needs three frees; the fourth
    // is a separate one.
    Qo_FreeGC(display_, a);
    Qo_FreeGC(display_, b);
    Qo_FreeGC(display_, c);
    Qo_FreeGC(display_, d);
    /* After the last free the same values make a new GC, with the given foreground. */
    GC e = Qo_GetGC(win_, GCForeground, &v);
    // The structure still holds background 2, but the mask names only the foreground, so that
    // field is ignored.
    EXPECT_EQ(0x102030ul, QoGCOf(e)->foreground);
    Qo_FreeGC(display_, e);
}

TEST_F(CacheTest, GCsThatDifferOnlyInClipMaskDashesOrDepthAreDistinct) {
    XGCValues v = Values(0);
    /* Clip masks whose values differ only above the low 32 bits. */
    v.clip_mask = (Pixmap)0x100000001ull;
    // The two masks share the low word 1 and differ only in the high word. A key cut to 32 bits
    // would merge the GCs and clip one caller's drawing with another's mask.
    GC a = Qo_GetGC(win_, GCClipMask, &v);
    v.clip_mask = (Pixmap)0x200000001ull;
    GC b = Qo_GetGC(win_, GCClipMask, &v);
    EXPECT_NE(a, b);
    // The masks are made-up numbers and not real pixmaps, so they are removed before anything
    // could draw through these GCs.
    XSetClipMask(display_, a, None);
    XSetClipMask(display_, b, None);
    XGCValues w = Values(0);
    w.dashes = 3;
    GC c = Qo_GetGC(win_, GCDashList, &w);
    w.dashes = 5;
    GC d = Qo_GetGC(win_, GCDashList, &w);
    EXPECT_NE(c, d);
    /* A window of another depth (no native window yet) gets its own GC. */
    std::string path = std::string(Qo_PathName(win_)) + ".deep";
    // A child window without a native counterpart lets the test change the recorded depth without
    // affecting anything on screen.
    Qo_Window other = Qo_CreateWindowFromPath(interp(), win_, path.c_str(), NULL);
    ASSERT_NE(nullptr, other);
    XGCValues x = Values(0x55);
    GC e = Qo_GetGC(win_, GCForeground, &x);
    ((QoWindow *)other)->depth = 1;
    GC f = Qo_GetGC(other, GCForeground, &x);
    EXPECT_NE(e, f);
    ((QoWindow *)other)->depth = Qo_Depth(win_);
    // Once the depth is put back, this window gets the same GC as the first one. So the depth is
    // part of the key and the window is not.
    GC g = Qo_GetGC(other, GCForeground, &x);
    EXPECT_EQ(e, g);
    // Two of these handles are the same GC obtained twice, and it is freed twice to match.
    for (GC gc : {a, b, c, d, e, f, g}) {
        Qo_FreeGC(display_, gc);
    }
    Qo_DestroyWindow(other);
}

TEST_F(CacheTest, MisusedGCsPanic) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    XGCValues v = Values(1);
    GC a = Qo_GetGC(win_, GCForeground, &v);
    // The fixture's own GC did not come from Qo_GetGC, so the cache has no record to count down
    // and must stop the process.
    EXPECT_DEATH(Qo_FreeGC(display_, gc_), "Qo_FreeGC received unknown gc argument");
    Qo_FreeGC(display_, a);
}

TEST_F(CacheTest, NamedBitmapsAreSharedAndCounted) {
    Pixmap a = Qo_GetBitmap(interp(), win_, "gray50");
    // Asking through another window of the same display must find the same bitmap.
    Pixmap b = Qo_GetBitmap(interp(), mainWindow(), "gray50");
    ASSERT_NE((Pixmap)None, a);
    EXPECT_EQ(a, b);
    // The first number counts the bitmaps handed out, the second the objects referring to the
    // record. The list is held while its text is compared and released afterwards.
    Kel_Obj *counts = QoDebugBitmap(win_, "gray50");
    Kel_IncrRefCount(counts);
    EXPECT_STREQ("{2 0}", Kel_GetString(counts));
    Kel_DecrRefCount(counts);
    EXPECT_STREQ("gray50", Qo_NameOfBitmap(display_, a));
    int w = 0, h = 0;
    Qo_SizeOfBitmap(display_, a, &w, &h);
    EXPECT_EQ(16, w);
    EXPECT_EQ(16, h);
    Qo_FreeBitmap(display_, a);
    Qo_FreeBitmap(display_, b);
    // Both uses have been given back, so the name must have no live record.
    counts = QoDebugBitmap(win_, "gray50");
    Kel_IncrRefCount(counts);
    EXPECT_STREQ("", Kel_GetString(counts));
    Kel_DecrRefCount(counts);
    EXPECT_EQ((Pixmap)None, Qo_GetBitmap(interp(), win_, "nosuch"));
    EXPECT_STREQ("bitmap \"nosuch\" not defined", Kel_GetStringResult(interp()));
    Kel_ResetResult(interp());
    // A leading @ makes the rest of the name a file to read, and the message shows the path
    // without it.
    EXPECT_EQ((Pixmap)None, Qo_GetBitmap(interp(), win_, "@/nonexistent/file.xbm"));
    EXPECT_STREQ("error reading bitmap file \"/nonexistent/file.xbm\"",
                 Kel_GetStringResult(interp()));
    Kel_ResetResult(interp());
}

TEST_F(CacheTest, BitmapsDrawTheirPicture) {
    Pixmap g = Qo_GetBitmap(interp(), win_, "gray50");
    XSetForeground(display_, gc_, 0);
    XSetBackground(display_, gc_, 0xffffff);
    // Copying the plane paints set bits in the foreground, black here, and clear bits in the
    // background, white. Pel (0, 0) is set in the pattern and must come out black.
    XCopyPlane(display_, g, drawable_, gc_, 0, 0, 16, 16, 0, 0, 1);
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            ASSERT_EQ((x + y) % 2 == 0 ? 0ul : 0xfffffful, Pel(x, y)) << x << "," << y;
        }
    }
    Pixmap q = Qo_GetBitmap(interp(), win_, "questhead");
    // Starting at column 30 keeps this picture clear of the 16 columns checked above.
    XCopyPlane(display_, q, drawable_, gc_, 0, 0, 20, 22, 30, 0, 1);
    Save("bitmaps");
    Qo_FreeBitmap(display_, g);
    Qo_FreeBitmap(display_, q);
}

TEST_F(CacheTest, BitmapObjectsHoldDeadRecords) {
    Kel_Obj *obj = Kel_NewStringObj("gray25", -1);
    Kel_IncrRefCount(obj);
    Pixmap a = Qo_AllocBitmapFromObj(interp(), win_, obj);
    ASSERT_NE((Pixmap)None, a);
    // The plain getter returns the bitmap already allocated for the object and adds no count, as
    // the counts below still show one use.
    EXPECT_EQ(a, Qo_GetBitmapFromObj(win_, obj));
    Kel_Obj *counts = QoDebugBitmap(win_, "gray25");
    Kel_IncrRefCount(counts);
    EXPECT_STREQ("{1 1}", Kel_GetString(counts));
    Kel_DecrRefCount(counts);
    Qo_FreeBitmapFromObj(win_, obj);
    /* The record is dead but the object still holds it; a new allocation makes a new one. */
    Pixmap b = Qo_AllocBitmapFromObj(interp(), win_, obj);
    ASSERT_NE((Pixmap)None, b);
    counts = QoDebugBitmap(win_, "gray25");
    Kel_IncrRefCount(counts);
    // The first number being 1 and not 2 shows that the freed use was not carried over into the
    // new record.
    EXPECT_STREQ("{1 1}", Kel_GetString(counts));
    Kel_DecrRefCount(counts);
    Qo_FreeBitmapFromObj(win_, obj);
    Kel_DecrRefCount(obj);
}

TEST_F(CacheTest, BitmapsFromDataAreSharedBySourceAndSize) {
    static const char bits[2] = {0x01, 0x02};
    Pixmap a = Qo_GetBitmapFromData(interp(), win_, bits, 3, 2);
    Pixmap b = Qo_GetBitmapFromData(interp(), win_, bits, 3, 2);
    EXPECT_EQ(a, b);
    // Both widths fit in one byte a row, so the data is the same and the size alone makes this a
    // different bitmap.
    Pixmap c = Qo_GetBitmapFromData(interp(), win_, bits, 2, 2);
    EXPECT_NE(a, c);
    // Bitmaps made from data get a generated name, of which only the prefix is fixed.
    EXPECT_EQ(0, strncmp("_qo", Qo_NameOfBitmap(display_, a), 3));
    Qo_FreeBitmap(display_, a);
    Qo_FreeBitmap(display_, b);
    Qo_FreeBitmap(display_, c);
}

TEST_F(CacheTest, MisusedBitmapsPanic) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // One bitmap is kept alive so that the lookups below fail because the number is unknown, not
    // because the cache is empty.
    Pixmap a = Qo_GetBitmap(interp(), win_, "gray12");
    EXPECT_DEATH(Qo_FreeBitmap(display_, (Pixmap)12345),
                 "Qo_FreeBitmap received unknown bitmap argument");
    EXPECT_DEATH(Qo_NameOfBitmap(display_, (Pixmap)12345),
                 "Qo_NameOfBitmap received unknown bitmap argument");
    EXPECT_DEATH(Qo_SizeOfBitmap(display_, (Pixmap)12345, NULL, NULL),
                 "Qo_SizeOfBitmap received unknown bitmap argument");
    Kel_Obj *obj = Kel_NewStringObj("gray75", -1);
    Kel_IncrRefCount(obj);
    // The object was never given to the allocating call, and the getter must not create a bitmap
    // in its place.
    EXPECT_DEATH(Qo_GetBitmapFromObj(win_, obj),
                 "GetBitmapFromObj called with non-existent bitmap!");
    Kel_DecrRefCount(obj);
    Qo_FreeBitmap(display_, a);
}

TEST_F(CacheTest, CursorsBySystemAndResourceNames) {
    Qo_Cursor w1 = Qo_GetCursor(interp(), win_, "watch");
    Qo_Cursor w2 = Qo_GetCursor(interp(), mainWindow(), "watch");
    EXPECT_EQ(w1, w2);
    // Cursors are cached by the name asked for, so another name gives another cursor.
    Qo_Cursor wait = Qo_GetCursor(interp(), win_, "wait");
    ASSERT_NE((Qo_Cursor)None, wait);
    EXPECT_NE(w1, wait);
    Kel_Obj *counts = QoDebugCursor(win_, "watch");
    Kel_IncrRefCount(counts);
    EXPECT_STREQ("{2 0}", Kel_GetString(counts));
    Kel_DecrRefCount(counts);
    Qo_Cursor x = Qo_GetCursor(interp(), win_, "X_cursor");
    ASSERT_NE((Qo_Cursor)None, x);
    Qo_Cursor qo = Qo_GetCursor(interp(), win_, "qo");
    ASSERT_NE((Qo_Cursor)None, qo);
    EXPECT_STREQ("X_cursor", Qo_NameOfCursor(display_, x));
    // The second bad name is a valid one with a letter added: matching the start of a name is not
    // enough.
    for (const char *bad : {"", "watchh"}) {
        EXPECT_EQ((Qo_Cursor)None, Qo_GetCursor(interp(), win_, bad));
        EXPECT_EQ(std::string("bad cursor spec \"") + bad + "\"", Kel_GetStringResult(interp()));
        Kel_ResetResult(interp());
    }
    /* Every resource name loads. */
    for (const char *name : {"boat", "gumby", "xterm", "top_left_arrow", "ur_angle"}) {
        Qo_Cursor c = Qo_GetCursor(interp(), win_, name);
        EXPECT_NE((Qo_Cursor)None, c) << name;
        Qo_FreeCursor(display_, c);
    }
    // Starting from no cursor makes the check below independent of what was set before. Clearing
    // it again afterwards means that the cursor is no longer current when it is freed.
    QopSetCursor(NULL);
    QopSetCursor((QoCursor *)x);
    // The platform's record is laid out as a QoCursor followed by its pointer handles, so adding 1
    // steps over the common part to the first handle. This check depends on that layout.
    EXPECT_EQ(((HPOINTER *)((QoCursor *)x + 1))[0], WinQueryPointer(HWND_DESKTOP));
    QopSetCursor(NULL);
    // The watch cursor was obtained twice and appears twice here, once for each count.
    for (Qo_Cursor c : {w1, w2, wait, x, qo}) {
        Qo_FreeCursor(display_, c);
    }
}

TEST_F(CacheTest, UnnamedCursorsPrintTheirWholeId) {
    QoDisplay *dispPtr = QoGetDisplay(display_);
    ASSERT_NE(nullptr, dispPtr);
    Qo_Cursor c = Qo_GetCursor(interp(), win_, "arrow");
    char want[64];
    // The number needs 45 bits: printing only its low 32 would give 0x56789abc and lose the
    // leading 1234.
    snprintf(want, sizeof(want), "cursor id 0x%llx", 0x123456789abcull);
    EXPECT_STREQ(want, Qo_NameOfCursor(display_, (Qo_Cursor)0x123456789abcull));
    Qo_FreeCursor(display_, c);
    /* Cursors from data do not exist on this platform; bad colours are reported first. */
    static const char bits[2] = {1, 2};
    // The first colour is valid and the second is not, so the message must name the second.
    EXPECT_EQ((Qo_Cursor)None, Qo_GetCursorFromData(interp(), win_, bits, bits, 8, 2, 0, 0,
                                                   Qo_GetUid("red"), Qo_GetUid("nocolour")));
    EXPECT_STREQ("invalid color name \"nocolour\"", Kel_GetStringResult(interp()));
    Kel_ResetResult(interp());
    // A failed request must not leave an entry behind in the table of cursors made from data.
    EXPECT_EQ(0, dispPtr->cursorDataTable.numEntries);
}

TEST_F(CacheTest, MisusedCursorsPanic) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    Qo_Cursor c = Qo_GetCursor(interp(), win_, "arrow");
    // A real cursor is held at this point, so the failure is about this number and not about an
    // empty cache.
    EXPECT_DEATH(Qo_FreeCursor(display_, (Qo_Cursor)12345),
                 "Qo_FreeCursor received unknown cursor argument");
    Kel_Obj *obj = Kel_NewStringObj("fleur", -1);
    Kel_IncrRefCount(obj);
    EXPECT_DEATH(Qo_GetCursorFromObj(win_, obj),
                 "GetCursorFromObj called with non-existent cursor!");
    Kel_DecrRefCount(obj);
    Qo_FreeCursor(display_, c);
}

TEST_F(CacheTest, ImagesSizesAndPixels) {
    // Each row of 33 bits is padded to a multiple of 32, giving 64 bits or 8 bytes.
    XImage *one = XCreateImage(display_, NULL, 1, XYBitmap, 0, NULL, 33, 2, 32, 0);
    EXPECT_EQ(8, one->bytes_per_line);
    EXPECT_EQ(1, one->bits_per_pixel);
    // Two rows of 8 bytes. The buffer comes from Kel_Alloc because destroying the image also frees
    // its data.
    one->data = Kel_Alloc(16);
    memset(one->data, 0, 16);
    // Pel (9, 1) lies in byte 8 + 9 / 8 = 9, at bit 1 counted from the low end, which is the value
    // 0x02 checked below.
    XPutPixel(one, 9, 1, 1);
    EXPECT_EQ(1ul, XGetPixel(one, 9, 1));
    EXPECT_EQ(0ul, XGetPixel(one, 8, 1));
    EXPECT_EQ(0x02, (unsigned char)one->data[8 + 1]);
    XDestroyImage(one);
    // Three pels take 12 bytes, 4 for each, although the image reports 24 bits per pel. Code that
    // steps through a row cannot derive its stride from that field.
    XImage *deep = XCreateImage(display_, NULL, 24, ZPixmap, 0, NULL, 3, 1, 8, 0);
    EXPECT_EQ(12, deep->bytes_per_line);
    EXPECT_EQ(24, deep->bits_per_pixel);
    XDestroyImage(deep);
    /* A 1-bit image realigned: rows of 4 bytes, the added byte 0, last row first. */
    XImage *three = XCreateImage(display_, NULL, 1, XYBitmap, 0, NULL, 24, 2, 8, 3);
    char rows[6] = {1, 2, 3, 4, 5, 6};
    three->data = rows;
    // The input rows are 1 2 3 and 4 5 6. Each grows to 4 bytes and the second is put first. The
    // result is a new buffer that the caller frees.
    char *aligned = QoAlignImageData(three, 4, LSBFirst);
    const char want[8] = {4, 5, 6, 0, 1, 2, 3, 0};
    EXPECT_EQ(0, memcmp(want, aligned, 8));
    Kel_Free(aligned);
    // The rows are on the stack, so they are detached before the image is destroyed, which would
    // otherwise try to free them.
    three->data = NULL;
    XDestroyImage(three);
}

TEST_F(CacheTest, DepthOneImagesGoIntoBitmaps) {
    /* A depth-1 image written LSB-first through QoPutImage, as photos with a two-colour
     * table do, and read back from the window. */
    Pixmap pm = Qo_GetPixmap(display_, drawable_, 16, 2, 1);
    XImage *image = XCreateImage(display_, NULL, 1, XYBitmap, 0, NULL, 16, 2, 8, 2);
    // Rows are two bytes long. The first byte sets pel (0, 0), and 0x80 in the last byte sets bit
    // 7 of the second half of row 1, which is pel (15, 1).
    char bits[4] = {0x01, 0x00, 0x00, (char)0x80};
    image->data = bits;
    QoPutImage(NULL, 0, display_, pm, gc_, image, 0, 0, 0, 0, 16, 2);
    image->data = NULL;
    XDestroyImage(image);
    // Set bits now come out black and clear bits white. Checking (0, 1) as well as (0, 0) would
    // show rows written in the wrong order.
    XSetForeground(display_, gc_, 0);
    XSetBackground(display_, gc_, 0xffffff);
    XCopyPlane(display_, pm, drawable_, gc_, 0, 0, 16, 2, 0, 0, 1);
    EXPECT_EQ(0ul, Pel(0, 0));
    EXPECT_EQ(0xfffffful, Pel(1, 0));
    EXPECT_EQ(0ul, Pel(15, 1));
    EXPECT_EQ(0xfffffful, Pel(0, 1));
    Qo_FreePixmap(display_, pm);
    /* A window read pel by pel. */
    Fill(5, 5, 2, 2, 0x336699);
    // The read starts one pel above and to the left of the filled square, so image pel (1, 1) is
    // window pel (5, 5) and image pel (0, 0) is still white.
    XImage *got = XGetImage(display_, drawable_, 4, 4, 4, 4, AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(0x336699ul, XGetPixel(got, 1, 1));
    EXPECT_EQ(0xfffffful, XGetPixel(got, 0, 0));
    XDestroyImage(got);
    /* Pixmaps: the Z-format read of the whole pixmap; other forms warn and give nothing. */
    Pixmap deep = Qo_GetPixmap(display_, drawable_, 4, 3, DefaultDepth(display_, 0));
    XSetForeground(display_, gc_, 0xabcdef);
    XFillRectangle(display_, deep, gc_, 0, 0, 4, 3);
    XSetForeground(display_, gc_, 0x010203);
    // One odd pel in the top right corner makes the row order visible: if the rows came back
    // bottom up, it would appear at (3, 2).
    XDrawPoint(display_, deep, gc_, 3, 0);
    XImage *z = XGetImage(display_, deep, 0, 0, 4, 3, AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, z);
    EXPECT_EQ(0xabcdeful, XGetPixel(z, 0, 0));
    EXPECT_EQ(0x010203ul, XGetPixel(z, 3, 0));
    EXPECT_EQ(0xabcdeful, XGetPixel(z, 3, 2));
    XDestroyImage(z);
    EXPECT_EQ(nullptr, XGetImage(display_, deep, 0, 0, 4, 3, 3, XYPixmap));
    Qo_FreePixmap(display_, deep);
}

TEST_F(CacheTest, RegionsConvertTheirRectangles) {
    QoRegion r = QoCreateRegion();
    XRectangle rect = {10, 20, 30, 40};
    // The region is both the source and the result, so the union must cope with its operands being
    // the same.
    QoUnionRectWithRegion(&rect, r, r);
    XRectangle box = {0, 0, 0, 0};
    QoClipBox(r, &box);
    EXPECT_EQ(10, box.x);
    EXPECT_EQ(20, box.y);
    EXPECT_EQ(30, box.width);
    EXPECT_EQ(40, box.height);
    // The region covers columns 10 to 39 and rows 20 to 59. The first rectangle matches it
    // exactly, the second overlaps it in columns 10 to 14 and rows 20 to 24, and the third starts
    // beyond both edges.
    EXPECT_EQ(RectangleIn, QoRectInRegion(r, 10, 20, 30, 40));
    EXPECT_EQ(RectanglePart, QoRectInRegion(r, 0, 0, 15, 25));
    EXPECT_EQ(RectangleOut, QoRectInRegion(r, 50, 70, 5, 5));
    QoRegion s = QoCreateRegion();
    XRectangle other = {20, 30, 100, 100};
    QoUnionRectWithRegion(&other, s, s);
    // The result overwrites the second operand. The common part starts at (20, 30) and ends where
    // the first region does, at 40 and 60, which leaves 20 by 30.
    QoIntersectRegion(r, s, s);
    QoClipBox(s, &box);
    EXPECT_EQ(20, box.x);
    EXPECT_EQ(30, box.y);
    EXPECT_EQ(20, box.width);
    EXPECT_EQ(30, box.height);
    QoDestroyRegion(r);
    QoDestroyRegion(s);
}

TEST_F(CacheTest, StubsGiveTheirFixedResults) {
    // The outputs start with non-zero values, so the checks can tell a result that was cleared
    // from one that was never written.
    Atom type = 1;
    int format = 1;
    unsigned long n = 1, after = 1;
    unsigned char *data = (unsigned char *)"x";
    EXPECT_EQ(2, XGetWindowProperty(display_, drawable_, 1, 0, 1, False, 0, &type, &format, &n,
                                    &after, &data));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0ul, n);
    EXPECT_EQ(1ul, XCreateGlyphCursor(display_, 0, 0, 0, 0, NULL, NULL));
    EXPECT_EQ(nullptr, XCreateIC(NULL, NULL));
    EXPECT_EQ(0, XFilterEvent(NULL, None));
    EXPECT_EQ(False, XTranslateCoordinates(display_, 0, 0, 0, 0, NULL, NULL, NULL));
    EXPECT_EQ(nullptr, QopGetSystemDefault(win_, "font", "Font"));
    // This call does more than return a fixed value: it hides the fixture's window, so it comes
    // after the others.
    EXPECT_EQ(1, XWithdrawWindow(display_, drawable_, 0));
    EXPECT_FALSE(WinIsWindowVisible(Hwnd()));
}

} // namespace
