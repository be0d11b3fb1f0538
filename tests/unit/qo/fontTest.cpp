// Fonts on PM and the generic font cache: face choice, the logical-font definitions, measuring
// flags, long texts, derived metrics, descriptions and XLFD names, PostScript names.
#include "qoFixture.h"

#include "qoOS2Font.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Loads fonts by description on the fixture's main window and looks beneath the public handle: the
// font's first subfont carries a logical-font id, and that id indexes the global qoOS2LogFonts
// table where the definition given to PM is kept. Expected pixel values come mostly from the
// metrics PM reports or from measuring a single character. The table and nextLogicalFont belong to
// the whole process and outlive a test, so tests free the fonts they take and count ids from a
// recorded start. Other tests need no loaded font: they feed descriptions, XLFD names or hand-made
// attributes straight to the parsers and to the PostScript naming.
class FontTest : public QoTest {
  protected:
    void SetUp() override { Kel_ResetResult(interp()); }
    // Records a failure but still returns when the font is missing, so callers assert on the
    // pointer before they use it. The cast relies on the handle being the address of the
    // QoOS2Font. The caller owns one hold and gives it up with Qo_FreeFont.
    QoOS2Font *Get(const char *description) {
        Qo_Font font = Qo_GetFont(interp(), mainWindow(), description);
        EXPECT_NE(nullptr, font) << description << ": " << Kel_GetStringResult(interp());
        return (QoOS2Font *)font;
    }
    // Returns a reference into the table, not a copy. Read it while the font is held: a freed id
    // can be handed out again and its slot filled with another definition.
    static const QoOS2LogFont &Entry(QoOS2Font *fontPtr) {
        return qoOS2LogFonts[fontPtr->subFontArray[0].lcid];
    }
    // The public font with a match number.
    static FONTMETRICS ByMatch(LONG match) {
        HPS hps = WinGetPS(HWND_DESKTOP);
        LONG count = 0;
        // With a count of 0 nothing is stored and the return value is the number of fonts left
        // out, which is the size the buffer needs.
        LONG total = GpiQueryFonts(hps, QF_PUBLIC, NULL, &count, sizeof(FONTMETRICS), NULL);
        std::vector<FONTMETRICS> fonts((size_t)total);
        // The count is both input and output: it has to hold the capacity before the second call,
        // or that call would again return no records.
        count = total;
        GpiQueryFonts(hps, QF_PUBLIC, NULL, &count, sizeof(FONTMETRICS), fonts.data());
        WinReleasePS(hps);
        for (const FONTMETRICS &fm : fonts) {
            if (fm.lMatch == match) {
                return fm;
            }
        }
        // An unknown match number gives an all-zero record, so the caller's checks on face or size
        // fail instead of reading stray data.
        return FONTMETRICS();
    }
    int Width(Qo_Font font, const char *text) { return Qo_TextWidth(font, text, -1); }
};

// The resolved face must show up both in the definition handed to PM and in the attributes
// reported to the caller. A face PM has under the requested name, such as Helv, is kept, and a
// request in lower case comes back in PM's own spelling.
TEST_F(FontTest, FamiliesGoThroughAliasesToTheFacesPMHas) {
    struct {
        const char *description, *face;
    } cases[] = {{"Times", "Times New Roman"}, {"Geneva", "Helvetica"}, {"Arial", "Helvetica"},
                 {"{Courier New}", "Courier"}, {"Helv", "Helv"}, {"{times new roman}", "Times New Roman"}};
    for (auto &c : cases) {
        QoOS2Font *fontPtr = Get(c.description);
        ASSERT_NE(nullptr, fontPtr);
        EXPECT_STREQ(c.face, Entry(fontPtr).fattrs.szFacename) << c.description;
        EXPECT_STREQ(c.face, fontPtr->font.fa.family) << c.description;
        Qo_FreeFont((Qo_Font)fontPtr);
    }
}

// Two names are in play. The definition keeps the requested string, dots and all, with no style
// bits, while the font's own attributes report the face that was realized. The match number ties
// the two together, so the strike is looked up through it.
TEST_F(FontTest, APointsFaceNameIsTriedAsTheStyledFaceAndDefinedAsRequested) {
    QoOS2Font *fontPtr = Get("10.Helv.bold.italic");
    ASSERT_NE(nullptr, fontPtr);
    const QoOS2LogFont &entry = Entry(fontPtr);
    EXPECT_STREQ("10.Helv.bold.italic", entry.fattrs.szFacename);
    EXPECT_EQ(0, entry.fattrs.fsSelection) << "the attributes asked for no style";
    EXPECT_EQ(0, entry.outline);
    // The trial's strike: the styled face at the nominal size of 10 points, not the 14-point
    // strike whose nominal decipoints equal 10 x the extent asked for (14 pels at 100 dpi).
    FONTMETRICS fm = ByMatch(entry.fattrs.lMatch);
    EXPECT_STREQ("Helv Bold Italic", fm.szFacename);
    // Nominal sizes are in tenths of a point, so 10 points reads as 100.
    EXPECT_EQ(100, fm.sNominalPointSize);
    EXPECT_STREQ("Helv Bold Italic", fontPtr->font.fa.family);
    EXPECT_EQ(QO_FW_BOLD, fontPtr->font.fa.weight);
    EXPECT_EQ(QO_FS_ITALIC, fontPtr->font.fa.slant);
    EXPECT_EQ(10, fontPtr->font.fa.size);
    EXPECT_EQ(16, fontPtr->font.fm.ascent + fontPtr->font.fm.descent);
    Qo_FreeFont((Qo_Font)fontPtr);

    for (const char *name : {"8.Helv", "12.Helv", "18.Helv", "24.Helv"}) {
        fontPtr = Get(name);
        ASSERT_NE(nullptr, fontPtr);
        // atoi stops at the dot: "18.Helv" gives 18, and the strike must be the one of 180
        // decipoints.
        EXPECT_EQ(10 * atoi(name), ByMatch(Entry(fontPtr).fattrs.lMatch).sNominalPointSize) << name;
        EXPECT_EQ(atoi(name), fontPtr->font.fa.size) << name;
        Qo_FreeFont((Qo_Font)fontPtr);
    }
}

// Counterpart of the point-size names: here the style becomes a selection bit and the match number
// stays 0, leaving PM to choose from the face name and extent.
TEST_F(FontTest, OrdinaryFacesAreDefinedFromTheRequestAlone) {
    QoOS2Font *fontPtr = Get("{Helvetica} -20 bold");
    ASSERT_NE(nullptr, fontPtr);
    const QoOS2LogFont &entry = Entry(fontPtr);
    EXPECT_STREQ("Helvetica", entry.fattrs.szFacename);
    EXPECT_EQ(FATTR_SEL_BOLD, entry.fattrs.fsSelection);
    // A negative size is a height in pixels and goes into the extent without conversion.
    EXPECT_EQ(20, entry.fattrs.lMaxBaselineExt);
    EXPECT_EQ(0, entry.fattrs.lMatch);
    // At 100 dpi, 20 pels are 14.4 points. Rounding comes before the multiplication, so the result
    // is 14 x 10 = 140 and not 144.
    EXPECT_EQ(140, entry.pointSize) << "round(20 pels in points) x 10";
    EXPECT_EQ(1, entry.outline) << "set when the outline font was filled";
    EXPECT_EQ(1, entry.reserved[1]);
    Qo_FreeFont((Qo_Font)fontPtr);
}

TEST_F(FontTest, MeasuringFlags) {
    QoOS2Font *fontPtr = Get("Courier 12");
    ASSERT_NE(nullptr, fontPtr);
    Qo_Font font = (Qo_Font)fontPtr;
    // With every character w wide, each limit below can be written as a number of characters,
    // independent of the real metrics.
    const int w = Width(font, "h");
    ASSERT_GT(w, 0);
    ASSERT_EQ(11 * w, Width(font, "hello world")) << "a fixed-width face";
    const char *text = "hello world";
    int length = -1;
    // A limit inside "world": whole words stop at the break recorded at the space.
    EXPECT_EQ(5, Qo_MeasureChars(font, text, 11, 8 * w, QO_WHOLE_WORDS, &length));
    EXPECT_EQ(5 * w, length);
    // Without flags the stop position counts; with 4 the crossing character is included.
    EXPECT_EQ(8, Qo_MeasureChars(font, text, 11, 8 * w + w / 2, 0, &length));
    EXPECT_EQ(8 * w, length);
    // Take w = 10: the limit is 85, eight characters end at 80 and the ninth at 90. Including the
    // crossing character gives 9 and a length of 90, so the length may exceed the limit with this
    // flag.
    EXPECT_EQ(9, Qo_MeasureChars(font, text, 11, 8 * w + w / 2, QO_PARTIAL_OK, &length));
    EXPECT_EQ(9 * w, length);
    // A limit below the first character: nothing, or with flag 2 one character at full width.
    EXPECT_EQ(0, Qo_MeasureChars(font, text, 11, w - 1, QO_WHOLE_WORDS, &length));
    EXPECT_EQ(0, length);
    EXPECT_EQ(1, Qo_MeasureChars(font, text, 11, w - 1, QO_AT_LEAST_ONE | QO_WHOLE_WORDS, &length));
    EXPECT_EQ(w, length);
    // Flag 2 with a word break seen: the break counts (whole words).
    EXPECT_EQ(5, Qo_MeasureChars(font, text, 11, 8 * w, QO_AT_LEAST_ONE | QO_WHOLE_WORDS, &length));
    // A word longer than the limit, flag 2 and no break: the stop position counts.
    EXPECT_EQ(3, Qo_MeasureChars(font, "abcdef", 6, 3 * w + 1, QO_AT_LEAST_ONE | QO_WHOLE_WORDS, &length));
    EXPECT_EQ(3 * w, length);
    // The whole text fits: all of it, whatever the flags.
    EXPECT_EQ(11, Qo_MeasureChars(font, text, 11, 100 * w, QO_WHOLE_WORDS, &length));
    EXPECT_EQ(11 * w, length);
    // Zero bytes measure as zero, and length is still written, so callers can read it without
    // setting it first.
    EXPECT_EQ(0, Qo_MeasureChars(font, text, 0, 100, 0, &length));
    EXPECT_EQ(0, length);
    // Characters beyond ASCII are measured one by one in their subfont.
    EXPECT_EQ(3, Qo_MeasureChars(font, "\xc3\xa9x", 3, 100 * w, 0, &length));
    EXPECT_EQ(2 * w, length);
    Qo_FreeFont(font);
}

// Checks that cutting a long text into pieces loses no pixels at the seams, for mixed and for
// plain ASCII text.
TEST_F(FontTest, TextsLongerThanAPieceMeasureWithoutGaps) {
    QoOS2Font *fontPtr = Get("Helvetica 12");
    ASSERT_NE(nullptr, fontPtr);
    Qo_Font font = (Qo_Font)fontPtr;
    std::string unit = "h\xc3\xa9llo w\xc3\xb6rld ";
    std::string text;
    for (int i = 0; i < 120; i++) {
        text += unit;
    }
    // One unit is 14 bytes, so 120 of them make 1680, above the 1536 required. Byte offset 1024 is
    // the second byte of an accented letter, so a cut at a plain multiple of 512 would split a
    // character there.
    ASSERT_GT(text.size(), 3u * 512u);
    // Equality holds only if widths simply add up: rounding per piece, or a character measured
    // differently at a seam, would shift the total.
    EXPECT_EQ(120 * Width(font, unit.c_str()), Width(font, text.c_str()));
    std::string ascii(1500, 'm');
    EXPECT_EQ(1500 * Width(font, "m"), Width(font, ascii.c_str()));
    // The cached widths of the base font agree with the presentation space's text boxes.
    HPS hps = WinGetPS(fontPtr->hwnd);
    // Selecting returns the id that was current. It is put back before the release, so the
    // presentation space is not returned with this font still selected.
    LONG old = QoOS2SelectFont(hps, fontPtr->subFontArray[0].lcid);
    EXPECT_EQ(Width(font, ascii.c_str()), QoOS2QueryTextWidth(hps, ascii.c_str(), 1500));
    EXPECT_EQ(Width(font, "The quick brown fox."), QoOS2QueryTextWidth(hps, "The quick brown fox.", 20));
    QoOS2SelectFont(hps, old);
    WinReleasePS(hps);
    Qo_FreeFont(font);
}

TEST_F(FontTest, CharactersBeyondTheBaseFaceComeFromASubfontOrTheBase) {
    QoOS2Font *fontPtr = Get("Times 12");
    ASSERT_NE(nullptr, fontPtr);
    Qo_Font font = (Qo_Font)fontPtr;
    int length;
    const char *text = "a\xce\xb1\xe2\x82\xac"; // a, alpha, euro sign
    // The text is 1 + 2 + 3 = 6 bytes long, and a limit of -1 means no limit, so all six must be
    // consumed.
    EXPECT_EQ(6, Qo_MeasureChars(font, text, 6, -1, 0, &length));
    EXPECT_GT(length, Width(font, "a"));
    // Every character converts to the family's encoding here, so the base face keeps them.
    Kel_ResetResult(interp());
    // The list of subfont families is left in the interpreter's result. A single braced element
    // means that neither alpha nor the euro sign caused another subfont to be added.
    QopGetSubFonts(interp(), font);
    EXPECT_STREQ("{Times New Roman}", Kel_GetStringResult(interp()));
    EXPECT_EQ(1, fontPtr->numSubFonts);
    Qo_FreeFont(font);
}

// Several names share one preset id, and matching is by exact case: "System" is found while
// "SYSTEM" is not. A face PM has, like Helv, is not a native name and gives NULL.
TEST_F(FontTest, NativeNamesTakeThePresets) {
    struct {
        const char *name;
        LONG id;
    } cases[] = {{"System", 0}, {"ansifixed", 1}, {"System Monospaced", 1}, {"ansi", 2},
                 {"WarpSans", 3}, {"WarpSans Bold", 4}, {"device", 0}, {"systemfixed", 1}};
    for (auto &c : cases) {
        QoFont *fontPtr = QopGetNativeFont(mainWindow(), c.name);
        ASSERT_NE(nullptr, fontPtr) << c.name;
        EXPECT_EQ(c.id, ((QoOS2Font *)fontPtr)->subFontArray[0].lcid) << c.name;
        // A native font obtained this way is not in the cache. QopDeleteFont releases what the
        // font holds but not the structure, so the memory is freed separately, and in this order.
        QopDeleteFont(fontPtr);
        Kel_Free((char *)fontPtr);
    }
    EXPECT_EQ(nullptr, QopGetNativeFont(mainWindow(), "SYSTEM"));
    EXPECT_EQ(nullptr, QopGetNativeFont(mainWindow(), "Helv"));
}

TEST_F(FontTest, FamilyNamesCutInTheRecordsAreFoundAndListedWhole) {
    const char family[] = "A Family Whose Name Every Record Cuts Short";
    // A metrics record has room for FACESIZE - 1 characters and the closing NUL. With a FACESIZE
    // of 32, the 43-character family is cut to the 31 characters "A Family Whose Name Every
    // Recor".
    const std::string face(family, FACESIZE - 1);
    ASSERT_TRUE(HostGpiAddFace(family, face.c_str(), "DejaVuSans.ttf", 15));
    ASSERT_EQ(KEL_OK, Kel_Eval(interp(), "font families"));
    int whole = 0, cut = 0, n = 0;
    char **names = NULL;
    ASSERT_EQ(KEL_OK, Kel_SplitList(interp(), Kel_GetStringResult(interp()), &n, &names));
    for (int i = 0; i < n; i++) {
        whole += strcmp(names[i], family) == 0;
        cut += face == names[i];
    }
    // The array and its strings are one allocation, so this single call frees both, and names must
    // not be read after it.
    Kel_Free((char *)names);
    // At least one whole name is enough, so a repeated entry is accepted, but the cut form must
    // not be listed at all.
    EXPECT_GE(whole, 1);
    EXPECT_EQ(0, cut);
    // The whole family name is a face PM has: the font is the one added.
    HPS hps = WinGetPS(HWND_DESKTOP);
    LONG count = 0;
    LONG total = GpiQueryFonts(hps, QF_PUBLIC, NULL, &count, 0, NULL);
    WinReleasePS(hps);
    // Using the number of public fonts as a match number assumes they are numbered from 1 in the
    // order they were added, which makes the last one the newest. The face check that follows
    // guards this assumption.
    FONTMETRICS added = ByMatch(total);
    ASSERT_EQ(face, added.szFacename);
    // Asking for exactly the strike's extent, as a negative pixel size, lets the added bitmap font
    // match without any scaling.
    std::string description = std::string("{") + family + "} -" + std::to_string(added.lMaxBaselineExt);
    QoOS2Font *fontPtr = Get(description.c_str());
    ASSERT_NE(nullptr, fontPtr);
    // The full family name finds the font, but the attributes come from the record and therefore
    // carry the cut name.
    EXPECT_EQ(face, fontPtr->font.fa.family);
    EXPECT_EQ(added.lMaxAscender, fontPtr->font.fm.ascent);
    Qo_FreeFont((Qo_Font)fontPtr);
}

TEST_F(FontTest, PresetsAreMadeWhenOneIsFirstSelected) {
    // A record length of 0 marks a table slot that has not been filled. The table is global and is
    // not emptied between tests, so this case can be checked only before any preset has been
    // selected.
    if (qoOS2LogFonts[1].fattrs.usRecordLength != 0) {
        GTEST_SKIP() << "an earlier test in this process selected a preset";
    }
    QoOS2Font *fontPtr = Get("Courier 10");
    ASSERT_NE(nullptr, fontPtr);
    Qo_FreeFont((Qo_Font)fontPtr);
    for (int id = 1; id <= 4; id++) {
        EXPECT_EQ(0, qoOS2LogFonts[id].fattrs.usRecordLength) << "a described font needs none";
    }
    // The name "ansi" stands for id 2, and asking for it is what fills that slot.
    QoFont *native = QopGetNativeFont(mainWindow(), "ansi");
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(2, ((QoOS2Font *)native)->subFontArray[0].lcid);
    EXPECT_STREQ("System Proportional", qoOS2LogFonts[2].fattrs.szFacename);
    EXPECT_EQ(20, native->fm.ascent + native->fm.descent);
    QopDeleteFont(native);
    Kel_Free((char *)native);
}

// Ids are handed out like a stack. Starting at 7, a gets 7, b gets 8 and the counter is 9. Freeing
// a leaves 9, as 8 is still on top; freeing b then steps back by one to 8, and the gap left by a
// is not reclaimed.
TEST_F(FontTest, IdsAreHandedBackFromTheTopOnly) {
    LONG first = nextLogicalFont;
    // The two sizes must differ, otherwise the cache would give back the same font and only one id
    // would be used.
    Qo_Font a = Qo_GetFont(interp(), mainWindow(), "{Tms Rmn} 10");
    Qo_Font b = Qo_GetFont(interp(), mainWindow(), "{Tms Rmn} 14");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(first + 2, nextLogicalFont);
    Qo_FreeFont(a);
    EXPECT_EQ(first + 2, nextLogicalFont) << "not the last one handed out";
    Qo_FreeFont(b);
    EXPECT_EQ(first + 1, nextLogicalFont);
}

TEST_F(FontTest, UnderlineMetricsOfAFontWithDescentOne) {
    ASSERT_TRUE(HostGpiAddFace("Tiny Sans", "Tiny Sans", "DejaVuSans.ttf", 4));
    QoFont *fontPtr = (QoFont *)Qo_GetFont(interp(), mainWindow(), "{Tiny Sans} -5");
    ASSERT_NE(nullptr, fontPtr);
    ASSERT_EQ(1, fontPtr->fm.descent);
    // The position is half the descent in integer arithmetic, 1 / 2 = 0, which leaves exactly one
    // row for an underline that must be at least one pixel high.
    EXPECT_EQ(0, fontPtr->underlinePos);
    EXPECT_EQ(1, fontPtr->underlineHeight);
    Qo_FreeFont((Qo_Font)fontPtr);
    // A thick underline is cut to the descent.
    fontPtr = (QoFont *)Qo_GetFont(interp(), mainWindow(), "Courier 60");
    ASSERT_NE(nullptr, fontPtr);
    EXPECT_EQ(fontPtr->fm.descent / 2, fontPtr->underlinePos);
    EXPECT_LE(fontPtr->underlinePos + fontPtr->underlineHeight, fontPtr->fm.descent);
    // A tab is eight widths of the digit 0.
    EXPECT_EQ(8 * Qo_TextWidth((Qo_Font)fontPtr, "0", 1), fontPtr->tabWidth);
    Qo_FreeFont((Qo_Font)fontPtr);
}

TEST_F(FontTest, SizesOutsideTheIntRangeAreClamped) {
    // Negating INT_MIN does not fit an int, and INT_MAX points exceed the range once scaled to
    // pixels, so both end at INT_MAX.
    EXPECT_EQ(INT_MAX, QoFontGetPixels(mainWindow(), INT_MIN));
    EXPECT_EQ(INT_MAX, QoFontGetPixels(mainWindow(), INT_MAX));
    EXPECT_GT(QoFontGetPoints(mainWindow(), INT_MIN + 1), 0);
    EXPECT_EQ(7, QoFontGetPixels(mainWindow(), -7));
    // At 100 dpi, 12 points are 16.7 and round to 17 pixels, which convert back to 12.2 and round
    // to 12.
    EXPECT_EQ(12, QoFontGetPoints(mainWindow(), -QoFontGetPixels(mainWindow(), 12)));
    // Extreme sizes must still produce a font. Which size it gets is not checked.
    for (const char *d : {"Courier -2147483648", "Courier 2147483647", "Courier -2147483647", "-size -2147483648"}) {
        Qo_Font font = Qo_GetFont(interp(), mainWindow(), d);
        ASSERT_NE(nullptr, font) << d;
        Qo_FreeFont(font);
    }
}

TEST_F(FontTest, DescriptionsAndXLFDNames) {
    // Positive sizes are points and negative ones pixels. In XLFD names a point field of 120 gives
    // -12, a pixel field of 14 gives -14, and neither gives the default -12. A number directly
    // after the set width, where the additional style belongs, is taken as the pixel size. A name
    // with a size that is no number is not refused: the whole text becomes the family.
    struct {
        const char *text;
        int ok;
        const char *family;
        int size, weight, slant, underline, overstrike;
        const char *error;
    } cases[] = {
        {"Times 12 bold italic", 1, "Times", 12, 1, 1, 0, 0, ""},
        {"Times 12 {bold italic}", 1, "Times", 12, 1, 1, 0, 0, ""},
        {"Times 12 heavy", 0, "", 0, 0, 0, 0, 0, "unknown font style \"heavy\""},
        {"Times 12 underline overstrike roman normal", 1, "Times", 12, 0, 0, 1, 1, ""},
        {"Courier", 1, "Courier", 0, 0, 0, 0, 0, ""},
        {"Courier -14", 1, "Courier", -14, 0, 0, 0, 0, ""},
        {"Courier x", 0, "", 0, 0, 0, 0, 0, "expected integer but got \"x\""},
        {"", 0, "", 0, 0, 0, 0, 0, "font \"\" doesn't exist"},
        {"\"", 0, "", 0, 0, 0, 0, 0, "font \"\"\" doesn't exist"},
        {"-family Courier -size 10", 1, "Courier", 10, 0, 0, 0, 0, ""},
        {"-family Courier -weight", 0, "", 0, 0, 0, 0, 0, "value for \"-weight\" option missing"},
        {"-slant italic -underline 1 -overstrike yes", 1, NULL, 0, 0, 1, 1, 1, ""},
        {"-adobe-times-medium-r-normal--*-120-*-*-*-*-iso8859-1", 1, "times", -12, 0, 0, 0, 0, ""},
        {"-adobe-times-medium-r-normal--14-*-*-*-*-*-iso8859-1", 1, "times", -14, 0, 0, 0, 0, ""},
        {"-adobe-times-medium-r-normal--*-*-*-*-*-*-iso8859-1", 1, "times", -12, 0, 0, 0, 0, ""},
        {"-adobe-Helvetica-BOLD-O-normal--*-140-*", 1, "helvetica", -14, 1, 1, 0, 0, ""},
        {"*-courier-demibold-i-*", 1, "courier", -12, 1, 1, 0, 0, ""},
        {"-*-courier-book-r-*", 1, "courier", -12, 0, 0, 0, 0, ""},
        {"-adobe-times-medium-r-normal-120-*", 1, "times", -120, 0, 0, 0, 0, ""},
        {"-adobe-times-medium-r-normal--[15 0 0 15]-*", 1, "times", -15, 0, 0, 0, 0, ""},
        {"-adobe-times-medium-r-normal--*-abc-*", 1, "-adobe-times-medium-r-normal--*-abc-*", 0, 0, 0, 0, 0, ""},
        {"*-times-medium-r-normal--*-abc-*", 1, "*-times-medium-r-normal--*-abc-*", 0, 0, 0, 0, 0, ""},
    };
    for (auto &c : cases) {
        Kel_ResetResult(interp());
        Kel_Obj *obj = Kel_NewStringObj(c.text, -1);
        // A new object has no references. It is held across the parse and dropped right after, so
        // the strings checked later must not depend on it.
        Kel_IncrRefCount(obj);
        // The structure is left uninitialized on purpose of the check: a successful parse has to
        // set every field compared below.
        QoFontAttributes fa;
        int code = QoFontParseDescription(interp(), obj, &fa);
        Kel_DecrRefCount(obj);
        if (!c.ok) {
            EXPECT_EQ(KEL_ERROR, code) << c.text;
            EXPECT_EQ(std::string(c.error), Kel_GetStringResult(interp())) << c.text;
            continue;
        }
        ASSERT_EQ(KEL_OK, code) << c.text << ": " << Kel_GetStringResult(interp());
        // A NULL family means that the description named none, and this comparison treats two
        // NULLs as equal.
        EXPECT_STREQ(c.family, fa.family) << c.text;
        EXPECT_EQ(c.size, fa.size) << c.text;
        EXPECT_EQ(c.weight, fa.weight) << c.text;
        EXPECT_EQ(c.slant, fa.slant) << c.text;
        EXPECT_EQ(c.underline, fa.underline) << c.text;
        EXPECT_EQ(c.overstrike, fa.overstrike) << c.text;
    }
}

TEST_F(FontTest, XLFDFieldsBeyondTheAttributes) {
    QoFontAttributes fa;
    QoXLFDAttributes xa;
    ASSERT_EQ(KEL_OK, QoFontParseXLFD("-Adobe-Times-Bold-O-Condensed--*-120-*-*-*-*-ISO8859-1", &fa, &xa));
    EXPECT_STREQ("adobe", xa.foundry);
    // The extended attributes keep oblique apart from italic, while the plain ones fold both into
    // italic.
    EXPECT_EQ(QO_FS_OBLIQUE, xa.slant);
    EXPECT_EQ(QO_FS_ITALIC, fa.slant);
    EXPECT_EQ(QO_SW_CONDENSE, xa.setwidth);
    EXPECT_STREQ("iso8859-1", xa.charset);
    ASSERT_EQ(KEL_OK, QoFontParseXLFD("-misc-fixed-medium-r-weird--*-*-*-*-*-*-koi8-r-extra-more", &fa, &xa));
    EXPECT_EQ(QO_SW_UNKNOWN, xa.setwidth);
    EXPECT_STREQ("koi8-r", xa.charset) << "the charset keeps its registry and encoding only";
    // Missing trailing fields are not an error: the charset and the size take their defaults.
    ASSERT_EQ(KEL_OK, QoFontParseXLFD("-misc-fixed", &fa, &xa));
    EXPECT_STREQ("iso8859-1", xa.charset);
    EXPECT_EQ(-12, fa.size);
    EXPECT_EQ(KEL_ERROR, QoFontParseXLFD("nodash", &fa, &xa));
    EXPECT_EQ(KEL_ERROR, QoFontParseXLFD("", &fa, NULL));
    // The first number overflows an int and the second name has a bracket that is not closed. The
    // parser only has to return, so its code is ignored.
    QoFontParseXLFD("-a-b-c-d-e-f-9999999999999-*", &fa, NULL);
    QoFontParseXLFD("-a-b-c-d-e-f-*-[-2147483648", &fa, NULL);
}

// The suffix for plain text depends on the family: Roman, Book, Light, Medium or none. Families
// without a special rule have each word capitalized, the rest lowered and the spaces dropped, so
// "WarpSans" becomes "Warpsans". An empty family adds nothing.
TEST_F(FontTest, PostscriptNames) {
    struct {
        const char *family;
        int weight, slant;
        const char *name;
    } cases[] = {
        {"new century schoolbook", 0, 0, "NewCenturySchlbk-Roman"},
        {"Helvetica", 1, 1, "Helvetica-BoldOblique"},
        {"Arial", 0, 0, "Helvetica"},
        {"geneva", 0, 1, "Helvetica-Oblique"},
        {"Times New Roman", 0, 0, "Times-Roman"},
        {"new york", 1, 0, "Times-Bold"},
        {"Courier New", 0, 1, "Courier-Oblique"},
        {"monaco", 1, 1, "Courier-BoldOblique"},
        {"ITC AvantGarde", 0, 0, "AvantGarde-Book"},
        {"avantgarde", 1, 1, "AvantGarde-DemiOblique"},
        {"bookman", 0, 0, "Bookman-Light"},
        {"Bookman", 1, 1, "Bookman-DemiItalic"},
        {"zapfchancery", 0, 0, "ZapfChancery-Medium"},
        {"zapfdingbats", 0, 0, "ZapfDingbats"},
        {"palatino", 0, 0, "Palatino-Roman"},
        {"lucida  sans\ttypewriter", 0, 1, "LucidaSansTypewriter-Italic"},
        {"WarpSans", 1, 0, "Warpsans-Bold"},
        {"", 0, 0, ""},
    };
    for (auto &c : cases) {
        // Only the attributes are filled in, which is enough because the name is derived from them
        // without a realized font.
        QoFont font;
        memset(&font, 0, sizeof(font));
        font.fa.family = Qo_GetUid(c.family);
        font.fa.weight = c.weight;
        font.fa.slant = c.slant;
        font.fa.size = -17;
        Kel_DString ds;
        Kel_DStringInit(&ds);
        // The leading slash shows that the name is appended to what the string already holds.
        Kel_DStringAppend(&ds, "/", 1);
        EXPECT_EQ(-17, Qo_PostscriptFontName((Qo_Font)&font, &ds)) << c.family;
        EXPECT_EQ(std::string("/") + c.name, Kel_DStringValue(&ds)) << c.family;
        Kel_DStringFree(&ds);
    }
}

TEST_F(FontTest, TheCacheSharesOneFontPerDescriptionAndCountsBothHolds) {
    Kel_Obj *a = Kel_NewStringObj("Courier 13", -1);
    Kel_Obj *b = Kel_NewStringObj("Courier 13", -1);
    Kel_IncrRefCount(a);
    Kel_IncrRefCount(b);
    Qo_Font fa = Qo_AllocFontFromObj(interp(), mainWindow(), a);
    Qo_Font fb = Qo_AllocFontFromObj(interp(), mainWindow(), b);
    Qo_Font fa2 = Qo_AllocFontFromObj(interp(), mainWindow(), a);
    ASSERT_NE(nullptr, fa);
    EXPECT_EQ(fa, fb);
    EXPECT_EQ(fa, fa2);
    // This lookup takes no hold: the count below is still three, one for each allocation.
    EXPECT_EQ(fa, Qo_GetFontFromObj(mainWindow(), b));
    EXPECT_STREQ("Courier 13", Qo_NameOfFont(fa));
    Kel_Obj *counts = QoDebugFont(mainWindow(), "Courier 13");
    Kel_IncrRefCount(counts);
    // The first number counts the three allocations, the second the two objects that remember the
    // font.
    EXPECT_STREQ("{3 2}", Kel_GetString(counts));
    Kel_DecrRefCount(counts);
    // Holds taken through an object or a handle are interchangeable, so one release by object and
    // two by handle bring the count to zero.
    Qo_FreeFontFromObj(mainWindow(), a);
    Qo_FreeFont(fa2);
    Qo_FreeFont(fb);
    counts = QoDebugFont(mainWindow(), "Courier 13");
    Kel_IncrRefCount(counts);
    EXPECT_STREQ("", Kel_GetString(counts)) << "freed from the cache, still held by the objects";
    Kel_DecrRefCount(counts);
    // The objects let go of the dead font and make a new one.
    Qo_Font again = Qo_AllocFontFromObj(interp(), mainWindow(), b);
    ASSERT_NE(nullptr, again);
    Qo_FreeFont(again);
    Kel_DecrRefCount(a);
    Kel_DecrRefCount(b);
    EXPECT_EQ(nullptr, Qo_GetFont(interp(), mainWindow(), "Courier 13 heavy"));
    counts = QoDebugFont(mainWindow(), "Courier 13 heavy");
    Kel_IncrRefCount(counts);
    EXPECT_STREQ("", Kel_GetString(counts)) << "a failed description leaves no entry";
    Kel_DecrRefCount(counts);
}

} // namespace
