/* Fonts on PM: logical fonts matched over the public GPI fonts, font records with their
 * subfonts and presence pages, measuring and drawing of UTF-8 runs, family lists. */
#include "qoOS2Font.h"
#include "qoOS2Draw.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

/* The logical-font table and nextLogicalFont are process-wide; every thread's toolkit
 * takes this lock to hand out, write, read or give back an entry. */
std::mutex logFontLock;

// One presence page covers 1 << pageBits characters. Characters from numPages << pageBits up have
// no page and count as absent.
const int pageBits = QO_OS2_PAGE_BITS;
const int numPages = QO_OS2_FONT_PAGES;
// 512 bytes is the most that GpiCharString and GpiQueryTextBox take in one call, so longer texts
// are cut into pieces.
const int pieceBytes = 512;
const int numStaticSubFonts = QO_OS2_STATIC_SUBFONTS;
/* Ids 1 to 4 are the presets: only selecting one needs them made. */
const LONG firstMadeFont = 5;

typedef QoOS2FontFamily FontFamily;
typedef QoOS2SubFont SubFont;
typedef QoOS2Font OS2Font;

// Families are kept per thread, so the list and its presence pages need no lock, unlike the
// logical-font table.
struct ThreadData {
    FontFamily *fontFamilyList;
    int exitHandlerSet;
};
Kel_ThreadDataKey dataKey;

ThreadData *Data() { return (ThreadData *)Kel_GetThreadData(&dataKey, sizeof(ThreadData)); }

// QopGetNativeFont takes the first entry whose name matches exactly, case included, and uses its
// number as logical-font id: 0 is the default character set, 1 to 4 are the presets. The entry
// with the NULL name ends the table.
const QoStateMap nativeFontMap[] = {
    {0, "System"},   {1, "System Monospaced"}, {2, "System Proportional"},
    {3, "WarpSans"}, {4, "WarpSans Bold"},      {1, "ansifixed"},
    {2, "ansi"},     {0, "device"},             {1, "oemfixed"},
    {1, "systemfixed"}, {0, "system"},          {-1, NULL},
};

// Returns 0 when equal, else the difference of the first unlike bytes in lower case. It folds one
// byte at a time, not whole UTF-8 characters. The casts matter, because tolower is undefined for
// negative values other than EOF.
int CaseCompare(const char *a, const char *b) {
    for (;; a++, b++) {
        int ca = tolower((unsigned char)*a), cb = tolower((unsigned char)*b);
        if (ca != cb || ca == 0) {
            return ca - cb;
        }
    }
}

// Runs at thread exit and ignores refCount: AllocFontFamily leaves one count for the list itself,
// so families are still here after their last subfont has gone. The list head moves on before the
// family is freed.
void FreeFamilies(ClientData) {
    ThreadData *tsdPtr = Data();
    while (tsdPtr->fontFamilyList != NULL) {
        FontFamily *familyPtr = tsdPtr->fontFamilyList;
        tsdPtr->fontFamilyList = familyPtr->nextPtr;
        for (int i = 0; i < numPages; i++) {
            Kel_Free((char *)familyPtr->fontMap[i]);
        }
        Kel_FreeEncoding(familyPtr->encoding);
        Kel_Free((char *)familyPtr);
    }
}

/* The PM window whose space measures for a toolkit window: its application's main window. */
HWND MeasureWindow(Qo_Window qowin) {
    QoWindow *winPtr = (QoWindow *)qowin;
    // A toolkit window is replaced by the main window of its application. HWND_DESKTOP serves when
    // there is none or when it has no PM window yet.
    if (winPtr != NULL && winPtr->mainPtr != NULL) {
        winPtr = winPtr->mainPtr->winPtr;
    }
    if (winPtr != NULL && winPtr->window != None) {
        QoOS2Drawable *drawPtr = QoOS2DrawableOf(winPtr->window);
        if (drawPtr->kind == QO_WINDOW && drawPtr->handle != NULLHANDLE) {
            return (HWND)drawPtr->handle;
        }
    }
    return HWND_DESKTOP;
}

/* UTF-8 to the system encoding, cut to at most 31 bytes, into a face-name field. */
void FaceToSystem(const char *utf, char *face) {
    Kel_DString ds;
    Kel_UtfToExternalDString(NULL, utf, -1, &ds);
    strncpy(face, Kel_DStringValue(&ds), FACESIZE - 1);
    face[FACESIZE - 1] = '\0';
    Kel_DStringFree(&ds);
}

/* Face or family name of a metrics record in UTF-8, in full from the atom table when cut. */
void MetricsName(const FONTMETRICS &fm, bool family, Kel_DString *dsPtr) {
    const char *name = family ? fm.szFamilyname : fm.szFacename;
    char full[256];
    USHORT bit = family ? FM_TYPE_FAMTRUNC : FM_TYPE_FACETRUNC;
    // The flag says that the name in the record was cut; the atom then gives the full one. If the
    // atom lookup fails, the cut name is used.
    if (fm.fsType & bit) {
        ATOM atom = (ATOM)(family ? fm.FamilyNameAtom : fm.FaceNameAtom);
        if (WinQueryAtomName(WinQuerySystemAtomTable(), atom, full, sizeof(full)) != 0) {
            name = full;
        }
    }
    char local[FACESIZE + 1];
    // The copy adds a terminator, since a name that fills its field may have none.
    if (name != full) {
        memcpy(local, name, FACESIZE);
        local[FACESIZE] = '\0';
        name = local;
    }
    Kel_ExternalToUtfDString(NULL, name, -1, dsPtr);
}

/* All public fonts (of one face, or all when face is NULL). */
std::vector<FONTMETRICS> PublicFonts(HPS hps, const char *face) {
    // Called with a count of 0, GpiQueryFonts returns how many fonts there are; the second call
    // fills that many records. An error is negative and gives an empty list, just as no fonts do.
    // The last resize drops records that the second call did not fill.
    LONG count = 0;
    LONG remaining = GpiQueryFonts(hps, QF_PUBLIC, face, &count, sizeof(FONTMETRICS), NULL);
    std::vector<FONTMETRICS> fonts;
    if (remaining <= 0) {
        return fonts;
    }
    fonts.resize((size_t)remaining);
    count = remaining;
    GpiQueryFonts(hps, QF_PUBLIC, face, &count, sizeof(FONTMETRICS), fonts.data());
    fonts.resize((size_t)count);
    return fonts;
}

/* The public fonts of a face, read in list order one more at a time as a search reaches
 * them: the host fills the metrics of only the fonts asked for, so a search that stops at
 * an exact match costs no more than it read. */
class FaceFonts {
public:
    // Asks for the number of fonts alone. The face text is not copied, so it must stay alive and
    // unchanged while At is being called.
    FaceFonts(HPS hps, const char *face) : hps_(hps), face_(face) {
        LONG count = 0;
        LONG total = GpiQueryFonts(hps, QF_PUBLIC, face, &count, sizeof(FONTMETRICS), NULL);
        total_ = total > 0 ? total : 0;
    }
    /* Font i of the face, NULL past the last; a font read stays at its address. */
    const FONTMETRICS *At(LONG i) {
        if (i < (LONG)read_.size()) {
            return &read_[(size_t)i];
        }
        // Fonts have to be reached in order: an index beyond the next unread one gives NULL just
        // like the end of the list.
        if (i >= total_ || i != (LONG)read_.size()) {
            return NULL;
        }
        // GpiQueryFonts has no start position, so reaching font i asks for the first i + 1 again
        // and keeps the last: for i = 2 three records are filled and one is stored.
        std::vector<FONTMETRICS> first((size_t)i + 1);
        LONG count = i + 1;
        GpiQueryFonts(hps_, QF_PUBLIC, face_, &count, sizeof(FONTMETRICS), first.data());
        // There are fewer fonts now than were counted at first. The total shrinks, so later calls
        // stop without a query.
        if (count <= i) {
            total_ = count;
            return NULL;
        }
        read_.push_back(first[(size_t)i]);
        return &read_.back();
    }

private:
    HPS hps_;
    const char *face_;
    LONG total_;
    // A deque, because push_back leaves its elements where they are: MakeLogicalFont holds
    // pointers to earlier fonts while it reads on, and a vector would move them.
    std::deque<FONTMETRICS> read_;
};

/* The family (or face) names of the public fonts, of one face or all when face is NULL, in
 * UTF-8 and list order. The names alone are asked for, so the host opens no font file for
 * them; a name that fills its field may be cut, and then the whole records are read, which
 * say so and give the full names. */
std::vector<std::string> PublicFontNames(HPS hps, const char *face, bool family) {
    // The part of FONTMETRICS before lEmHeight holds both name fields. Passed as the record
    // length, it also is the distance from one record to the next in the buffer.
    const LONG headLength = (LONG)offsetof(FONTMETRICS, lEmHeight);
    std::vector<std::string> names;
    LONG count = 0;
    LONG remaining = GpiQueryFonts(hps, QF_PUBLIC, face, &count, headLength, NULL);
    if (remaining <= 0) {
        return names;
    }
    std::vector<char> heads((size_t)remaining * (size_t)headLength);
    count = remaining;
    GpiQueryFonts(hps, QF_PUBLIC, face, &count, headLength, (PFONTMETRICS)heads.data());
    std::vector<FONTMETRICS> fonts((size_t)count);
    for (LONG i = 0; i < count; i++) {
        FONTMETRICS &fm = fonts[(size_t)i];
        // Zeroing leaves fsType 0, so MetricsName takes the names as they stand and looks up no
        // atom.
        memset(&fm, 0, sizeof(fm));
        memcpy(&fm, heads.data() + (size_t)i * (size_t)headLength, (size_t)headLength);
        // FACESIZE is 32, so a name of 31 bytes or more may have been cut. The short records lack
        // the fsType that would tell, so the full ones are read. The assignment replaces the
        // vector that fm refers to, so the loop has to end here.
        if (strnlen(family ? fm.szFamilyname : fm.szFacename, FACESIZE) >= FACESIZE - 1) {
            fonts = PublicFonts(hps, face);
            break;
        }
    }
    for (const FONTMETRICS &fm : fonts) {
        Kel_DString ds;
        Kel_DStringInit(&ds);
        MetricsName(fm, family, &ds);
        names.push_back(Kel_DStringValue(&ds));
        Kel_DStringFree(&ds);
    }
    return names;
}

/* A face exists when some public font has that family name exactly. */
bool FaceExists(HPS hps, const char *faceUtf) {
    // The query goes by face name in the system encoding, the comparison by family name in UTF-8
    // with case. A font with face "Helvetica Bold" and family "Helvetica" therefore does not make
    // "Helvetica Bold" exist.
    char face[FACESIZE];
    FaceToSystem(faceUtf, face);
    for (const std::string &name : PublicFontNames(hps, face, true)) {
        if (name == faceUtf) {
            return true;
        }
    }
    return false;
}

/* The face, else its first existing alias; NULL when neither exists. */
const char *FaceOrAlias(HPS hps, const char *face) {
    // The result is the argument itself or points into the alias list, so it is not the caller's
    // to free.
    if (FaceExists(hps, face)) {
        return face;
    }
    char **aliases = QoFontGetAliasList(face);
    for (int i = 0; aliases != NULL && aliases[i] != NULL; i++) {
        if (FaceExists(hps, aliases[i])) {
            return aliases[i];
        }
    }
    return NULL;
}

// An outline font takes its size from the character box, which is set here from the entry's size
// in tenths of a point and the device's font resolution.
void SetCharBox(HPS hps, const QoOS2LogFont &entry) {
    LONG res[2] = {0, 0};
    HDC hdc = GpiQueryDevice(hps);
    // Horizontal and vertical font resolution are neighbouring caps, so one query fills both. The
    // screen's values are used when the space has no device or the query fails.
    if (hdc == NULLHANDLE ||
        !DevQueryCaps(hdc, CAPS_HORIZONTAL_FONT_RES, 2, res)) {
        res[0] = qoOS2PM.caps[CAPS_HORIZONTAL_FONT_RES];
        res[1] = qoOS2PM.caps[CAPS_VERTICAL_FONT_RES];
    }
    POINTL pts[2];
    pts[0].x = 0;
    pts[0].y = 0;
    // Adding 361.409, half of the divisor, makes the truncating cast round to the nearest unit:
    // 120 at a resolution of 96 gives (11520 + 361.409) / 722.818 = 16.4, so 16.
    pts[1].x = (LONG)((entry.pointSize * (double)res[0] + 361.409) / 722.818);
    pts[1].y = (LONG)((entry.pointSize * (double)res[1] + 361.409) / 722.818);
    // GpiConvert maps points, not lengths. Converting the origin as well and subtracting it
    // removes any offset between the two spaces.
    GpiConvert(hps, CVTC_DEVICE, CVTC_PAGE, 2, pts);
    SIZEF box;
    box.cx = MAKEFIXED(pts[1].x - pts[0].x, 0);
    box.cy = MAKEFIXED(pts[1].y - pts[0].y, 0);
    GpiSetCharBox(hps, &box);
}

/* At most pieceBytes bytes of the text, ending on a character boundary when the space's code
 * page is UTF-8 (a cut inside a sequence would show two default characters). */
LONG PieceLength(HPS hps, const char *text, LONG count) {
    if (count <= pieceBytes) {
        return count;
    }
    LONG n = pieceBytes;
    if (GpiQueryCp(hps) == 1208) {
        // text[n] would be the first byte of the next piece; it is readable because count is
        // larger than n. While it is a continuation byte the cut moves back: a three-byte
        // character that starts at byte 511 makes the piece 511 bytes long. n stays at 1 or more,
        // so the callers' loops make progress.
        while (n > 1 && ((unsigned char)text[n] & 0xC0) == 0x80) {
            n--;
        }
    }
    return n;
}

} // namespace

extern "C" {

// Selects a logical font and returns the id selected before, which callers pass back in to undo
// the change. An id outside the table changes nothing and returns 0.
LONG QoOS2SelectFont(HPS hps, LONG id) {
    if (id < 0 || id >= QO_OS2_LOGFONTS) {
        return 0;
    }
    if (id > 0 && id < firstMadeFont) {
        QoOS2CreatePresetFonts();
    }
    LONG old = GpiQueryCharSet(hps);
    if (id == 0) {
        GpiSetCharSet(hps, LCID_DEFAULT);
        return old;
    }
    QoOS2LogFont entry;
    {
        // The entry is copied so that the lock is not held during the GPI calls below.
        std::lock_guard<std::mutex> guard(logFontLock);
        entry = qoOS2LogFonts[id];
    }
    // A set can't be deleted while it is the current one, so the default goes in first.
    if (old == id) {
        GpiSetCharSet(hps, LCID_DEFAULT);
    }
    // A definition belongs to one presentation space, and an id can be handed out again for
    // another font. Whatever the space has under this id is therefore removed and made anew from
    // the table.
    GpiDeleteSetId(hps, id);
    GpiCreateLogFont(hps, NULL, id, &entry.fattrs);
    GpiSetCharSet(hps, id);
    if (entry.outline) {
        SetCharBox(hps, entry);
    }
    return old;
}

// TXTBOX_CONCAT is where the next character would start, so the sum over the pieces is the advance
// of the text rather than the extent of its ink. A piece whose query fails adds 0.
LONG QoOS2QueryTextWidth(HPS hps, const char *text, LONG count) {
    LONG width = 0;
    while (count > 0) {
        LONG n = PieceLength(hps, text, count);
        POINTL box[TXTBOX_COUNT];
        if (GpiQueryTextBox(hps, n, (PCH)text, TXTBOX_COUNT, box)) {
            width += box[TXTBOX_CONCAT].x - box[TXTBOX_BOTTOMLEFT].x;
        }
        text += n;
        count -= n;
    }
    return width;
}

void QoOS2CharString(HPS hps, const char *text, LONG count, POINTL *ptlPtr) {
    // One move is enough: GpiCharString leaves the current position at the end of its text, where
    // the next piece goes on.
    GpiMove(hps, ptlPtr);
    while (count > 0) {
        LONG n = PieceLength(hps, text, count);
        GpiCharString(hps, n, (PCH)text);
        text += n;
        count -= n;
    }
}

} // extern "C"

namespace {

/* Makes the logical font of a face for attributes and a pixel size; the id, or 0. */
LONG MakeLogicalFont(HPS hps, const char *faceUtf, const QoFontAttributes *faPtr, int pixelSize) {
    // Held to the end, so that two threads can't take the same id. The mutex is not recursive, so
    // nothing called below may take it, which rules out QoOS2SelectFont.
    std::lock_guard<std::mutex> guard(logFontLock);
    // nextLogicalFont advances at the very end, so a failure on the way leaves the slot for the
    // next attempt. A full table gives 0, for which InitFont uses the default font.
    LONG id = nextLogicalFont;
    if (id > QO_OS2_LOGFONTS - 1) {
        return 0;
    }
    QoOS2LogFont *entry = &qoOS2LogFonts[id];
    memset(entry, 0, sizeof(*entry));
    entry->reserved[1] = 1;
    FATTRS *fa = &entry->fattrs;
    fa->usRecordLength = sizeof(FATTRS);
    USHORT sel = 0;
    if (faPtr->weight == QO_FW_BOLD) sel |= FATTR_SEL_BOLD;
    if (faPtr->slant == QO_FS_ITALIC) sel |= FATTR_SEL_ITALIC;
    if (faPtr->underline) sel |= FATTR_SEL_UNDERSCORE;
    if (faPtr->overstrike) sel |= FATTR_SEL_STRIKEOUT;
    fa->fsSelection = sel;
    FaceToSystem(faceUtf, fa->szFacename);
    fa->lMaxBaselineExt = pixelSize;

    /* points.face names: the nominal size in decipoints, or -1. */
    long pointsTenths = -1;
    // These replacement names serve the search alone; the final definition further down starts
    // from faceUtf again.
    if (CaseCompare(fa->szFacename, "Times") == 0 || CaseCompare(fa->szFacename, "New York") == 0) {
        strcpy(fa->szFacename, "Times New Roman");
    } else if (CaseCompare(fa->szFacename, "Courier New") == 0 ||
               CaseCompare(fa->szFacename, "Monaco") == 0) {
        strcpy(fa->szFacename, "Courier");
    } else if (CaseCompare(fa->szFacename, "Arial") == 0 ||
               CaseCompare(fa->szFacename, "Geneva") == 0) {
        strcpy(fa->szFacename, "Helvetica");
    } else {
        char *end;
        errno = 0;
        // Recognises names such as "10.Courier.bold". strtol would also accept leading blanks and
        // a sign, so the first byte must be a digit; a dot must follow the number, which has to
        // lie from 1 to 10000. errno is cleared beforehand because strtol does not reset it.
        long points = strtol(fa->szFacename, &end, 10);
        if (isdigit((unsigned char)fa->szFacename[0]) && *end == '.' && errno == 0 && points > 0 &&
            points <= 10000) {
            LONG mm = qoOS2PM.caps[CAPS_VERTICAL_RESOLUTION] > 0
                          ? (LONG)((long long)qoOS2PM.screenHeight * 1000 /
                                   qoOS2PM.caps[CAPS_VERTICAL_RESOLUTION])
                          : 0;
            double ext = mm > 0 ? points * 25.4 / 72.0 * ((double)qoOS2PM.screenHeight / mm) + 0.5 : 0;
            fa->lMaxBaselineExt = QoClampToInt(ext);
            entry->pointSize = (LONG)(points * 10);
            pointsTenths = points * 10;
            char rest[FACESIZE];
            // end points into szFacename, which is overwritten next, so the part after the dot is
            // copied out first.
            strcpy(rest, end + 1);
            size_t faceLen = strcspn(rest, ".");
            memcpy(fa->szFacename, rest, faceLen);
            fa->szFacename[faceLen] = '\0';
            const char *p = rest + faceLen;
            static const struct {
                const char *word;
                USHORT bit;
            } words[] = {{".bold", FATTR_SEL_BOLD},       {".italic", FATTR_SEL_ITALIC},
                         {".underline", FATTR_SEL_UNDERSCORE}, {".strikeout", FATTR_SEL_STRIKEOUT},
                         {".outline", FATTR_SEL_OUTLINE}};
            // Style words may come in any order and are matched without regard to case; the first
            // piece that matches none ends the loop. "10.Courier.bold.italic" leaves "Courier" as
            // the face and sets both selection bits.
            for (bool more = true; more && *p != '\0';) {
                more = false;
                for (const auto &w : words) {
                    size_t n = strlen(w.word);
                    if (strncasecmp(p, w.word, n) == 0) {
                        fa->fsSelection |= w.bit;
                        p += n;
                        more = true;
                        break;
                    }
                }
            }
        }
    }
    // Leaves the name as it is when the word would not fit into the field along with the
    // terminator.
    auto append = [&](const char *word) {
        size_t len = strlen(fa->szFacename);
        if (len + strlen(word) <= FACESIZE - 1) {
            strcat(fa->szFacename, word);
        }
    };
    // The search goes by face name, so the style has to be part of it: "Courier" with the bold bit
    // looks for "Courier Bold". A name that already contains the word is left alone.
    if ((fa->fsSelection & FATTR_SEL_BOLD) && strstr(fa->szFacename, "Bold") == NULL) {
        append(" Bold");
    }
    if ((fa->fsSelection & FATTR_SEL_ITALIC) && strstr(fa->szFacename, "Italic") == NULL) {
        append(" Italic");
    }

    /* The public fonts of that face: exact or closest strike, else the outline. */
    FaceFonts fonts(hps, fa->szFacename);
    LONG fontRes = qoOS2PM.caps[CAPS_VERTICAL_FONT_RES];
    const FONTMETRICS *best = NULL, *outline = NULL;
    long bestDist = LONG_MAX;
    // The first At reads a font, the second returns the stored one. The loop ends at a distance of
    // 0, so the rest of the list isn't read then.
    for (LONG i = 0; fonts.At(i) != NULL; i++) {
        const FONTMETRICS &fm = *fonts.At(i);
        // Outlines have no fixed size to compare; the last one seen is kept in reserve.
        if (fm.fsDefn & FM_DEFN_OUTLINE) {
            outline = &fm;
            continue;
        }
        long dist;
        // Point-size names compare nominal sizes in tenths of a point, other names heights in
        // pixels times 10. The factor keeps the resolution penalty of 1 below one pixel of height:
        // when 16 pixels are wanted, a 16-pixel strike for another resolution scores 1 and a
        // 17-pixel strike for this one scores 10.
        if (pointsTenths >= 0) {
            dist = labs((long)fm.sNominalPointSize - pointsTenths);
        } else {
            dist = labs(10L * fm.lMaxBaselineExt - 10L * fa->lMaxBaselineExt);
        }
        if (fa->lAveCharWidth != 0) {
            dist += 3 * labs((long)fa->lAveCharWidth - fm.lAveCharWidth);
        }
        if (fm.sYDeviceRes != fontRes) {
            dist += 1;
        }
        if (dist < bestDist) {
            bestDist = dist;
            best = &fm;
            if (dist == 0) {
                break;
            }
        }
    }
    const FONTMETRICS *chosen = NULL;
    bool isOutline = false;
    FONTMETRICS defaultFm;
    // A strike beats an outline at a distance of 0 or 1, for example the right height made for
    // another resolution. At 10, one pixel off, an outline is preferred if the face has one.
    // Without an outline the nearest strike is taken, however far off it is.
    if (best != NULL && (bestDist < 2 || outline == NULL)) {
        chosen = best;
    } else if (outline != NULL) {
        chosen = outline;
        isOutline = true;
    } else {
        // The face has no public font, so the metrics of the default character set describe the
        // font instead. The set selected before goes back in either way.
        LONG old = GpiQueryCharSet(hps);
        GpiSetCharSet(hps, LCID_DEFAULT);
        if (GpiQueryFontMetrics(hps, sizeof(defaultFm), &defaultFm)) {
            chosen = &defaultFm;
        }
        GpiSetCharSet(hps, old);
        fa->szFacename[0] = '\0';
        if (chosen == NULL) {
            return 0;
        }
    }
    // Height, width and match number together point PM at the chosen font instead of leaving the
    // choice to its own matching.
    fa->idRegistry = chosen->idRegistry;
    fa->usCodePage = chosen->usCodePage;
    fa->lMaxBaselineExt = chosen->lMaxBaselineExt;
    fa->lAveCharWidth = chosen->lAveCharWidth;
    fa->lMatch = chosen->lMatch;
    memcpy(fa->szFacename, chosen->szFacename, FACESIZE);
    fa->fsSelection |= chosen->fsSelection & (FATTR_SEL_ITALIC | FATTR_SEL_UNDERSCORE |
                                              FATTR_SEL_OUTLINE | FATTR_SEL_STRIKEOUT |
                                              FATTR_SEL_BOLD);
    if (chosen->fsType & FM_TYPE_KERNING) fa->fsType |= FATTR_TYPE_KERNING;
    if (chosen->fsType & (FM_TYPE_MBCS | FM_TYPE_DBCS)) fa->fsType |= FATTR_TYPE_MBCS;
    if (chosen->fsType & FM_TYPE_DBCS) fa->fsType |= FATTR_TYPE_DBCS;
    if (isOutline) {
        fa->fsFontUse |= FATTR_FONTUSE_OUTLINE;
        // For an outline font PM wants 0 in both fields, as its size comes from the character box.
        fa->lMaxBaselineExt = 0;
        fa->lAveCharWidth = 0;
        entry->outline = 1;
    }
    // The first creation tests whether PM accepts the description. The set is deleted again at
    // once, because the same id is defined anew below.
    if (GpiCreateLogFont(hps, NULL, id, fa) == GPI_ERROR) {
        return 0;
    }
    GpiDeleteSetId(hps, id);

    // Saves the match number before the entry is cleared. The final definition goes back to the
    // requested face, style and pixel size, and outline returns to 0 until InitFont has read the
    // metrics.
    FATTRS trial = *fa;
    memset(entry, 0, sizeof(*entry));
    entry->reserved[1] = 1;
    fa->usRecordLength = sizeof(FATTRS);
    fa->fsSelection = sel;
    FaceToSystem(faceUtf, fa->szFacename);
    fa->lMaxBaselineExt = pixelSize;
    if (pointsTenths >= 0) {
        /* A points.face name is no face PM knows: the definition also keeps the match number
         * of the strike the trial chose for that point size. */
        fa->lMatch = trial.lMatch;
    }
    // Without a pixel size, the entry takes the size from the points.face name, or else 120
    // tenths, which is 12 points.
    if (pixelSize == 0) {
        entry->pointSize = pointsTenths >= 0 ? (LONG)pointsTenths : 120;
    } else {
        LONG mm = qoOS2PM.caps[CAPS_VERTICAL_RESOLUTION] > 0
                      ? (LONG)((long long)qoOS2PM.screenHeight * 1000 /
                               qoOS2PM.caps[CAPS_VERTICAL_RESOLUTION])
                      : 1;
        // Turns pixels into points through the height of the screen in millimetres. With 768 rows
        // at 3000 per metre mm is 256, and 16 pixels give 16 * 72 / 25.4 * 256 / 768 = 15.1, which
        // is rounded to 15 and stored as 150.
        double pts = pixelSize * 72.0 / 25.4 * mm / (double)qoOS2PM.screenHeight;
        entry->pointSize = QoClampToInt(std::floor(pts + 0.5) * 10);
    }
    if (GpiCreateLogFont(hps, NULL, id, fa) == GPI_ERROR) {
        return 0;
    }
    GpiDeleteSetId(hps, id);
    // Reached after both creations have succeeded; from here on the id is in use.
    nextLogicalFont++;
    return id;
}

void InitSubFont(HPS hps, SubFont *subFontPtr, LONG id, const char *faceUtf);

// Returns the thread's one family record for a face, shared by the subfonts that use it. Names are
// compared as pointers, which relies on Qo_GetUid giving equal names the same address.
FontFamily *AllocFontFamily(const char *faceUtf) {
    ThreadData *tsdPtr = Data();
    if (!tsdPtr->exitHandlerSet) {
        tsdPtr->exitHandlerSet = 1;
        Kel_CreateThreadExitHandler(FreeFamilies, NULL);
    }
    Qo_Uid faceName = Qo_GetUid(faceUtf);
    for (FontFamily *familyPtr = tsdPtr->fontFamilyList; familyPtr != NULL;
         familyPtr = familyPtr->nextPtr) {
        if (familyPtr->faceName == faceName) {
            familyPtr->refCount++;
            return familyPtr;
        }
    }
    FontFamily *familyPtr = (FontFamily *)Kel_Alloc(sizeof(FontFamily));
    memset(familyPtr, 0, sizeof(*familyPtr));
    familyPtr->nextPtr = tsdPtr->fontFamilyList;
    tsdPtr->fontFamilyList = familyPtr;
    // One count is for the caller and one for the list. After the last subfont has been released
    // the count is 1, so the family and its presence pages stay for later fonts until FreeFamilies
    // runs.
    familyPtr->refCount = 2;
    familyPtr->faceName = faceName;
    familyPtr->encoding = Kel_GetEncoding(NULL, NULL);
    return familyPtr;
}

// Must run in the thread that made the family, since it searches that thread's list. NULL is
// accepted, and nothing is freed while counts remain.
void FreeFontFamily(FontFamily *familyPtr) {
    if (familyPtr == NULL || --familyPtr->refCount > 0) {
        return;
    }
    ThreadData *tsdPtr = Data();
    for (FontFamily **linkPtr = &tsdPtr->fontFamilyList; *linkPtr != NULL;
         linkPtr = &(*linkPtr)->nextPtr) {
        if (*linkPtr == familyPtr) {
            *linkPtr = familyPtr->nextPtr;
            break;
        }
    }
    for (int i = 0; i < numPages; i++) {
        Kel_Free((char *)familyPtr->fontMap[i]);
    }
    Kel_FreeEncoding(familyPtr->encoding);
    Kel_Free((char *)familyPtr);
}

// The subfont takes a counted reference to the family and points at the family's own page table,
// so a page built through one subfont serves the others. hps tells ReleaseSubFont where to delete
// the set; with NULLHANDLE that step is skipped.
void InitSubFont(HPS hps, SubFont *subFontPtr, LONG id, const char *faceUtf) {
    subFontPtr->lcid = id;
    subFontPtr->hps = hps;
    subFontPtr->familyPtr = AllocFontFamily(faceUtf);
    subFontPtr->fontMap = subFontPtr->familyPtr->fontMap;
}

void ReleaseSubFont(SubFont *subFontPtr) {
    HPS hps = subFontPtr->hps;
    LONG id = subFontPtr->lcid;
    if (hps != NULLHANDLE && id > 0) {
        // The set has to be deselected before it can be deleted.
        if (GpiQueryCharSet(hps) == id) {
            GpiSetCharSet(hps, LCID_DEFAULT);
        }
        GpiDeleteSetId(hps, id);
    }
    // Ids up to 4 are the default and the presets and are not given back. The counter works like a
    // stack: with 5, 6 and 7 in use and 8 next, giving back 7 makes 7 the next id, while giving
    // back 5 leaves the counter at 8.
    if (id > 4) {
        std::lock_guard<std::mutex> guard(logFontLock);
        if (nextLogicalFont == id + 1) {
            nextLogicalFont = id;
        }
    }
    FreeFontFamily(subFontPtr->familyPtr);
    subFontPtr->familyPtr = NULL;
}

/* Whether a character converts to the family's encoding. */
bool FontMapLookup(SubFont *subFontPtr, int ch) {
    int page = ch >> pageBits;
    if (page >= numPages) {
        return false;
    }
    FontFamily *familyPtr = subFontPtr->familyPtr;
    // A page is built at the first question about one of its characters by converting each of them
    // once; later questions read a bit.
    if (familyPtr->fontMap[page] == NULL) {
        unsigned char *bits = (unsigned char *)Kel_Alloc(1 << (pageBits - 3));
        memset(bits, 0, 1 << (pageBits - 3));
        int base = page << pageBits;
        for (int i = 0; i < (1 << pageBits); i++) {
            char utf[KEL_UTF_MAX + 1];
            int n = Kel_UniCharToUtf(base + i, utf);
            char out[16];
            int read, wrote;
            // The flag makes the conversion stop at a character that the encoding lacks, so KEL_OK
            // marks one that converts.
            if (Kel_UtfToExternal(NULL, familyPtr->encoding, utf, n, KEL_ENCODING_STOPONERROR,
                                  NULL, out, sizeof(out), &read, &wrote, NULL) == KEL_OK) {
                // One bit per character: offset 10 in the page is bit 2 of byte 1.
                bits[i >> 3] |= (unsigned char)(1 << (i & 7));
            }
        }
        familyPtr->fontMap[page] = bits;
    }
    int bit = ch & ((1 << pageBits) - 1);
    return (familyPtr->fontMap[page][bit >> 3] >> (bit & 7)) & 1;
}

// Marks a character as present whether or not it converts. The lookup is called for its side
// effect of building the page. The mark sits on the family, so other fonts of that family in this
// thread see it too.
void FontMapInsert(SubFont *subFontPtr, int ch) {
    FontMapLookup(subFontPtr, ch);
    int page = ch >> pageBits;
    if (page < numPages) {
        int bit = ch & ((1 << pageBits) - 1);
        subFontPtr->familyPtr->fontMap[page][bit >> 3] |= (unsigned char)(1 << (bit & 7));
    }
}

/* Fills a font record for a logical-font id, measured in the window's space. */
void InitFont(Qo_Window qowin, HWND hwnd, LONG id, OS2Font *fontPtr) {
    HPS hps = WinGetPS(hwnd);
    // For an id just made the table entry still has outline 0, so no character box is set here. Id
    // 0 selects the default font, which is also where a failed MakeLogicalFont ends up.
    LONG old = QoOS2SelectFont(hps, id);
    FONTMETRICS fm;
    memset(&fm, 0, sizeof(fm));
    GpiQueryFontMetrics(hps, sizeof(fm), &fm);
    Kel_DString faceDs;
    Kel_DStringInit(&faceDs);
    MetricsName(fm, false, &faceDs);
    QoFont *generic = &fontPtr->font;
    // The address of the record serves as X font id, and Qo_DrawChars casts a GC's font back to
    // it, so the record must not move.
    generic->fid = (Font)(uintptr_t)fontPtr;
    QoFontAttributes *faPtr = &generic->fa;
    faPtr->family = Qo_GetUid(Kel_DStringValue(&faceDs));
    faPtr->size = QoFontGetPoints(qowin, -(int)fm.lEmHeight);
    // PM's weight classes have their middle at 5, so anything heavier counts as bold.
    faPtr->weight = fm.usWeightClass > 5 ? QO_FW_BOLD : QO_FW_NORMAL;
    faPtr->slant = (fm.fsSelection & FM_SEL_ITALIC) ? QO_FS_ITALIC : QO_FS_ROMAN;
    faPtr->underline = (fm.fsSelection & FM_SEL_UNDERSCORE) ? 1 : 0;
    faPtr->overstrike = (fm.fsSelection & FM_SEL_STRIKEOUT) ? 1 : 0;
    QoFontMetrics *fmPtr = &generic->fm;
    fmPtr->ascent = (int)fm.lMaxAscender;
    fmPtr->descent = (int)fm.lMaxDescender;
    fmPtr->maxWidth = (int)fm.lMaxCharInc;
    fmPtr->fixed = (fm.fsType & FM_TYPE_FIXED) ? 1 : 0;
    if (id > 0) {
        // The lock covers this block alone: QoOS2SelectFont, called again further down, takes the
        // same lock and would wait forever.
        std::lock_guard<std::mutex> guard(logFontLock);
        QoOS2LogFont *entry = &qoOS2LogFonts[id];
        entry->outline = (fm.fsDefn & FM_DEFN_OUTLINE) ? 1 : 0;
        if (entry->outline) {
            // Outline metrics are scaled by pointSize / 120: an ascent of 12 with a size of 180
            // becomes 18. The long long keeps the product from overflowing before the division.
            fmPtr->ascent = (int)((long long)fmPtr->ascent * entry->pointSize / 120);
            fmPtr->descent = (int)((long long)fmPtr->descent * entry->pointSize / 120);
            fmPtr->maxWidth = (int)((long long)fmPtr->maxWidth * entry->pointSize / 120);
        }
    }
    fontPtr->hwnd = hwnd;
    fontPtr->pixelSize = (int)fm.lEmHeight;
    fontPtr->numSubFonts = 1;
    fontPtr->subFontArray = fontPtr->staticSubFonts;
    // No space is recorded in the subfont, since hps is released below. The family gets the face
    // name that PM reports, which may differ from the one asked for.
    InitSubFont(NULLHANDLE, &fontPtr->subFontArray[0], id, Kel_DStringValue(&faceDs));
    Kel_DStringFree(&faceDs);
    // The advance widths of the 128 ASCII characters are cached for Qo_MeasureChars. If the query
    // fails they are 0, and ASCII text measured from them is 0 wide.
    if (!GpiQueryWidthTable(hps, 0, 128, fontPtr->widths)) {
        memset(fontPtr->widths, 0, sizeof(fontPtr->widths));
    }
    QoOS2SelectFont(hps, old);
    WinReleasePS(hps);
}

// Gives back the subfonts but not the record, which QopGetFontFromAttributes fills again. A count
// of 0 and the static array leave nothing for a second call to release.
void ReleaseFont(OS2Font *fontPtr) {
    for (int i = 0; i < fontPtr->numSubFonts; i++) {
        ReleaseSubFont(&fontPtr->subFontArray[i]);
    }
    if (fontPtr->subFontArray != fontPtr->staticSubFonts) {
        Kel_Free((char *)fontPtr->subFontArray);
    }
    fontPtr->subFontArray = fontPtr->staticSubFonts;
    fontPtr->numSubFonts = 0;
}

/* Tries one face name (and its aliases) as a subfont for a character. */
SubFont *CanUseFace(HPS hps, OS2Font *fontPtr, const char *faceName, int ch,
                    std::vector<std::string> &tried) {
    // The list lasts for one search, so a face named in several fallback classes is examined once.
    for (const std::string &t : tried) {
        if (CaseCompare(t.c_str(), faceName) == 0) {
            return NULL;
        }
    }
    tried.push_back(faceName);
    std::vector<const char *> names;
    names.push_back(faceName);
    char **aliases = QoFontGetAliasList(faceName);
    for (int i = 0; aliases != NULL && aliases[i] != NULL; i++) {
        if (CaseCompare(aliases[i], faceName) != 0) {
            names.push_back(aliases[i]);
        }
    }
    for (const char *name : names) {
        if (!FaceExists(hps, name)) {
            continue;
        }
        Qo_Uid uid = Qo_GetUid(name);
        bool used = false;
        // A family already in the font was asked by FindSubFontForChar before the search began and
        // lacks the character.
        for (int i = 0; i < fontPtr->numSubFonts; i++) {
            if (fontPtr->subFontArray[i].familyPtr->faceName == uid) {
                used = true;
            }
        }
        if (used) {
            continue;
        }
        // Uses the attributes and height of the base font, so that borrowed characters match the
        // text around them.
        LONG id = MakeLogicalFont(hps, name, &fontPtr->font.fa, fontPtr->pixelSize);
        SubFont sub;
        InitSubFont(NULLHANDLE, &sub, id, name);
        char **symbols = QoFontGetSymbolClass();
        bool symbol = false;
        for (int i = 0; symbols[i] != NULL; i++) {
            if (CaseCompare(symbols[i], name) == 0) {
                symbol = true;
            }
        }
        // A symbol face is turned down for characters below 256, where it would show symbols
        // instead of letters. A refused candidate goes back through ReleaseSubFont, which frees
        // its id again if no newer one has been handed out.
        if (id == 0 || !FontMapLookup(&sub, ch) || (symbol && ch < 256)) {
            ReleaseSubFont(&sub);
            continue;
        }
        int n = fontPtr->numSubFonts;
        // The array grows by one through fresh memory, and an earlier heap array is freed, so
        // pointers to its elements are dead afterwards. Callers that go on over more text have to
        // keep indices, as ForEachRun does.
        SubFont *newArray = (SubFont *)Kel_Alloc((unsigned)((n + 1) * sizeof(SubFont)));
        memcpy(newArray, fontPtr->subFontArray, (size_t)n * sizeof(SubFont));
        if (fontPtr->subFontArray != fontPtr->staticSubFonts) {
            Kel_Free((char *)fontPtr->subFontArray);
        }
        // An array that still fits goes back into the record itself. Slot n is filled after this
        // move, so its contents during the copy don't matter.
        if (n + 1 <= numStaticSubFonts) {
            memcpy(fontPtr->staticSubFonts, newArray, (size_t)(n + 1) * sizeof(SubFont));
            Kel_Free((char *)newArray);
            newArray = fontPtr->staticSubFonts;
        }
        newArray[n] = sub;
        fontPtr->subFontArray = newArray;
        fontPtr->numSubFonts = n + 1;
        return &newArray[n];
    }
    return NULL;
}

// Finds the subfont for a character and adds one if needed. It tries the subfonts in use, the
// fallback classes that list the family or an alias, the global class and last the public fonts by
// face name. The pointer returned holds until a later call adds a subfont.
SubFont *FindSubFontForChar(OS2Font *fontPtr, int ch) {
    // ASCII stays with the base font without a lookup, in step with the widths cached by InitFont.
    if (ch < 128) {
        return &fontPtr->subFontArray[0];
    }
    for (int i = 0; i < fontPtr->numSubFonts; i++) {
        if (FontMapLookup(&fontPtr->subFontArray[i], ch)) {
            return &fontPtr->subFontArray[i];
        }
    }
    // The search has a space of its own, so the font selected in the caller's space is not
    // disturbed.
    HPS hps = WinGetPS(fontPtr->hwnd);
    std::vector<std::string> tried;
    SubFont *found = NULL;
    const char *family = fontPtr->font.fa.family != NULL ? fontPtr->font.fa.family : "";
    char ***fallbacks = QoFontGetFallbacks();
    char **aliases = QoFontGetAliasList(family);
    for (int i = 0; found == NULL && fallbacks[i] != NULL; i++) {
        bool match = false;
        // A class matches when one of its names equals the family or one of the family's aliases;
        // its faces are then tried in order.
        for (int j = 0; fallbacks[i][j] != NULL && !match; j++) {
            if (CaseCompare(fallbacks[i][j], family) == 0) {
                match = true;
            }
            for (int k = 0; aliases != NULL && aliases[k] != NULL && !match; k++) {
                if (CaseCompare(fallbacks[i][j], aliases[k]) == 0) {
                    match = true;
                }
            }
        }
        for (int j = 0; match && found == NULL && fallbacks[i][j] != NULL; j++) {
            found = CanUseFace(hps, fontPtr, fallbacks[i][j], ch, tried);
        }
    }
    char **global = QoFontGetGlobalClass();
    for (int i = 0; found == NULL && global[i] != NULL; i++) {
        found = CanUseFace(hps, fontPtr, global[i], ch, tried);
    }
    if (found == NULL) {
        for (const std::string &name : PublicFontNames(hps, NULL, false)) {
            found = CanUseFace(hps, fontPtr, name.c_str(), ch, tried);
            if (found != NULL) {
                break;
            }
        }
    }
    WinReleasePS(hps);
    if (found == NULL) {
        // Nothing offers the character, so the base font draws it. The mark lets the next lookup
        // succeed at once instead of repeating the whole search.
        found = &fontPtr->subFontArray[0];
        FontMapInsert(found, ch);
    }
    return found;
}

/* Runs of one subfont in a UTF-8 text: calls proc(subfont, bytes, count) for each. */
template <typename Proc> void ForEachRun(OS2Font *fontPtr, const char *source, int numBytes, Proc proc) {
    SubFont *lastSub = &fontPtr->subFontArray[0];
    const char *p = source, *end = source + numBytes, *runStart = source;
    int lastIndex = 0;
    while (p < end) {
        Kel_UniChar ch;
        int n = Kel_UtfToUniChar(p, &ch);
        SubFont *sub = FindSubFontForChar(fontPtr, ch);
        // The index is taken after the call, because FindSubFontForChar may have moved the array.
        // With "ab", U+0416 and "c", and the Cyrillic letter in subfont 1, the runs are 2, 2 and 1
        // bytes long.
        int index = (int)(sub - fontPtr->subFontArray);
        if (index != lastIndex) {
            // Nothing is pending when the text starts with a character outside the base font.
            if (p > runStart) {
                proc(&fontPtr->subFontArray[lastIndex], runStart, (int)(p - runStart));
            }
            runStart = p;
            lastIndex = index;
        }
        p += n;
        (void)lastSub;
    }
    if (p > runStart) {
        proc(&fontPtr->subFontArray[lastIndex], runStart, (int)(p - runStart));
    }
}

/* Measures one run in its subfont, converted to the family's encoding. */
LONG RunWidth(HPS hps, SubFont *sub, const char *text, int count) {
    // The subfont stays selected in hps afterwards, so the caller has to put the former set back,
    // as Qo_MeasureChars does at its end.
    Kel_DString ds;
    Kel_UtfToExternalDString(sub->familyPtr->encoding, text, count, &ds);
    QoOS2SelectFont(hps, sub->lcid);
    LONG w = QoOS2QueryTextWidth(hps, Kel_DStringValue(&ds), Kel_DStringLength(&ds));
    Kel_DStringFree(&ds);
    return w;
}

} // namespace

extern "C" {

void QopFontPkgInit(QoMainInfo *) {}

QoFont *QopGetNativeFont(Qo_Window qowin, const char *name) {
    int id = -1;
    for (const QoStateMap *m = nativeFontMap; m->strKey != NULL; m++) {
        if (strcmp(m->strKey, name) == 0) {
            id = m->numKey;
            break;
        }
    }
    // An unknown name gives NULL before anything is allocated.
    if (id < 0) {
        return NULL;
    }
    OS2Font *fontPtr = (OS2Font *)Kel_Alloc(sizeof(OS2Font));
    memset(fontPtr, 0, sizeof(*fontPtr));
    InitFont(qowin, MeasureWindow(qowin), id, fontPtr);
    // Other functions here cast this pointer back to OS2Font, so font has to remain the first
    // member of the record.
    return &fontPtr->font;
}

QoFont *QopGetFontFromAttributes(QoFont *genericFontPtr, Qo_Window qowin, const QoFontAttributes *faPtr) {
    HWND hwnd = MeasureWindow(qowin);
    HPS hps = WinGetPS(hwnd);
    const char *faceName = NULL;
    if (faPtr->family != NULL) {
        // A face that does not exist is looked for in the fallback classes that list it, and the
        // first member that exists, itself or by alias, is taken. If there is none, the name goes
        // on as given and MakeLogicalFont settles on a font.
        faceName = FaceOrAlias(hps, faPtr->family);
        if (faceName == NULL) {
            char ***fallbacks = QoFontGetFallbacks();
            for (int i = 0; faceName == NULL && fallbacks[i] != NULL; i++) {
                bool listed = false;
                for (int j = 0; fallbacks[i][j] != NULL; j++) {
                    if (CaseCompare(fallbacks[i][j], faPtr->family) == 0) {
                        listed = true;
                    }
                }
                for (int j = 0; listed && faceName == NULL && fallbacks[i][j] != NULL; j++) {
                    faceName = FaceOrAlias(hps, fallbacks[i][j]);
                }
            }
        }
        if (faceName == NULL) {
            faceName = faPtr->family;
        }
    } else {
        faceName = "";
    }
    LONG id = MakeLogicalFont(hps, faceName, faPtr, QoFontGetPixels(qowin, faPtr->size));
    WinReleasePS(hps);
    OS2Font *fontPtr = (OS2Font *)genericFontPtr;
    // A record passed in is filled again at the same address, so font ids that GCs hold stay
    // usable. Its old subfonts have to go before InitFont overwrites them.
    if (fontPtr == NULL) {
        fontPtr = (OS2Font *)Kel_Alloc(sizeof(OS2Font));
        memset(fontPtr, 0, sizeof(*fontPtr));
    } else {
        ReleaseFont(fontPtr);
    }
    InitFont(qowin, hwnd, id, fontPtr);
    return &fontPtr->font;
}

// Releases the subfonts and their references; the memory of the record is left to the caller.
void QopDeleteFont(QoFont *genericFontPtr) { ReleaseFont((OS2Font *)genericFontPtr); }

void QopGetFontFamilies(Kel_Interp *interp, Qo_Window) {
    HPS hps = WinGetPS(HWND_DESKTOP);
    std::vector<std::string> names = PublicFontNames(hps, NULL, true);
    WinReleasePS(hps);
    for (const std::string &name : names) {
        Kel_AppendElement(interp, name.c_str());
    }
}

// The base face comes first, followed by those that FindSubFontForChar has added so far, so the
// list can grow as text is measured or drawn.
void QopGetSubFonts(Kel_Interp *interp, Qo_Font font) {
    OS2Font *fontPtr = (OS2Font *)font;
    for (int i = 0; i < fontPtr->numSubFonts; i++) {
        Kel_AppendElement(interp, fontPtr->subFontArray[i].familyPtr->faceName);
    }
}

// Returns how many bytes of the text fit into maxLength pixels and stores their width in
// *lengthPtr. A negative maxLength means no limit and takes the whole text.
int Qo_MeasureChars(Qo_Font font, const char *source, int numBytes, int maxLength, int flags,
                    int *lengthPtr) {
    OS2Font *fontPtr = (OS2Font *)font;
    if (numBytes <= 0) {
        *lengthPtr = 0;
        return 0;
    }
    HPS hps = NULLHANDLE;
    LONG old = 0;
    // The space is fetched on first use, so pure ASCII text is measured without one. old is saved
    // at that moment, and a handle in hps tells the end of the function that there is something to
    // undo.
    auto space = [&]() {
        if (hps == NULLHANDLE) {
            hps = WinGetPS(fontPtr->hwnd);
            old = QoOS2SelectFont(hps, fontPtr->subFontArray[0].lcid);
        }
        return hps;
    };
    int curX = 0, curByte = 0;
    if (maxLength < 0) {
        /* ASCII runs come from the cached widths; others are measured by runs of a subfont. */
        long long width = 0;
        int i = 0;
        while (i < numBytes && (unsigned char)source[i] < 128) {
            width += fontPtr->widths[(unsigned char)source[i]];
            i++;
        }
        // One byte outside ASCII discards the sum so far, and the whole text is measured again by
        // runs.
        if (i < numBytes) {
            width = 0;
            ForEachRun(fontPtr, source, numBytes, [&](SubFont *sub, const char *text, int count) {
                width += RunWidth(space(), sub, text, count);
            });
        }
        // The sum is kept in 64 bits and held at INT_MAX, so a very long text can't turn negative.
        curX = width > INT_MAX ? INT_MAX : (int)width;
        curByte = numBytes;
    } else {
        const char *p = source, *end = source + numBytes, *term = source;
        int termX = 0, newX = 0, sawNonSpace = 0, sawBreak = 0;
        Kel_UniChar ch = 0;
        int n = 0;
        bool stopped = false;
        while (p < end) {
            n = Kel_UtfToUniChar(p, &ch);
            int w;
            if (ch < 128) {
                w = (int)fontPtr->widths[ch];
            } else {
                SubFont *sub = FindSubFontForChar(fontPtr, ch);
                w = (int)RunWidth(space(), sub, p, n);
            }
            long long nx = (long long)curX + w;
            newX = nx > INT_MAX ? INT_MAX : (int)nx;
            // Stops before the character that goes over: curX and p describe what fits, newX and n
            // the character that does not.
            if (newX > maxLength) {
                stopped = true;
                break;
            }
            if (ch < 256 && isspace(ch)) {
                // term marks the end of the last finished word. The first blank after a word sets
                // it and further blanks leave it, so trailing blanks are not counted when the text
                // is cut back to it.
                if (sawNonSpace) {
                    term = p;
                    termX = curX;
                    sawNonSpace = 0;
                    sawBreak = 1;
                }
            } else {
                sawNonSpace = 1;
            }
            curX = newX;
            p += n;
        }
        // Everything fits, so the end of the text counts as the end of a word.
        if (!stopped) {
            term = end;
            termX = curX;
            sawBreak = 1;
        }
        // With widths of 10, "ab cd" in 35 pixels stops at 'c' with 3 bytes and 30. QO_PARTIAL_OK
        // takes the 'c' as well, for 4 bytes and 40; QO_WHOLE_WORDS goes back to 2 bytes and 20;
        // without flags it stays at 3 and 30.
        if ((flags & QO_PARTIAL_OK) && stopped && curX < maxLength) {
            curX = newX;
            p += n;
        } else if ((flags & QO_AT_LEAST_ONE) && !sawBreak) {
            // No word has ended yet, so QO_AT_LEAST_ONE allows the word to be cut where the space
            // runs out. If even the first character is too wide, it is taken all the same, so
            // callers that loop over a text move forward.
            if (p == source) {
                curX = newX;
                p += n;
            }
        } else if (!stopped || !(flags & QO_WHOLE_WORDS)) {
            /* the stop position counts */
        } else {
            p = term;
            curX = termX;
        }
        curByte = (int)(p - source);
    }
    if (hps != NULLHANDLE) {
        QoOS2SelectFont(hps, old);
        WinReleasePS(hps);
    }
    *lengthPtr = curX;
    return curByte;
}

} // extern "C"

namespace {

/* The colormap a drawable's pixels belong to. */
Colormap ColormapOf(Display *display, Drawable d) {
    QoOS2Drawable *drawPtr = QoOS2DrawableOf(d);
    // For a pixmap owner holds the colormap itself, for a window the toolkit window, so kind has
    // to be tested before either cast.
    if (drawPtr->kind == QO_PIXMAP) {
        return (Colormap)drawPtr->owner;
    }
    if (drawPtr->kind == QO_WINDOW && drawPtr->owner != NULL &&
        ((QoWindow *)drawPtr->owner)->atts.colormap != None) {
        return ((QoWindow *)drawPtr->owner)->atts.colormap;
    }
    return DefaultColormap(display, DefaultScreen(display));
}

/* Draws the runs of a text at a PM point, each run in its subfont; the character set of the
 * space is put back afterwards. */
void MultiFontTextOut(HPS hps, OS2Font *fontPtr, const char *source, int numBytes, LONG x, LONG y) {
    LONG old = QoOS2SelectFont(hps, fontPtr->subFontArray[0].lcid);
    POINTL pt = {x, y};
    ForEachRun(fontPtr, source, numBytes, [&](SubFont *sub, const char *text, int count) {
        Kel_DString ds;
        Kel_UtfToExternalDString(sub->familyPtr->encoding, text, count, &ds);
        QoOS2SelectFont(hps, sub->lcid);
        // QoOS2CharString starts with a move to pt, so pt is advanced by the width of each run.
        // The text alignment must be left and baseline, which both callers set beforehand.
        QoOS2CharString(hps, Kel_DStringValue(&ds), Kel_DStringLength(&ds), &pt);
        pt.x += QoOS2QueryTextWidth(hps, Kel_DStringValue(&ds), Kel_DStringLength(&ds));
        Kel_DStringFree(&ds);
    });
    QoOS2SelectFont(hps, old);
}

/* Text through a stipple: the runs are drawn twice into a memory bitmap and blitted onto the
 * target through the stipple pattern, once to set and once to mask the foreground. */
void StippledText(HPS hps, Display *display, Drawable drawable, QoXGC *gcPtr, OS2Font *fontPtr,
                  const char *source, int numBytes, LONG x, LONG y, LONG height) {
    QoOS2Drawable *stipplePtr = QoOS2DrawableOf(gcPtr->stipple);
    if (stipplePtr->kind != QO_PIXMAP) {
        Kel_Panic("unexpected drawable type in stipple");
    }
    PSZ data[4] = {NULL, (PSZ) "DISPLAY", NULL, NULL};
    HDC dcMem = DevOpenDC((HAB)qoOS2PM.hab, OD_MEMORY, "*", 0, (PDEVOPENDATA)data, NULLHANDLE);
    // Without a memory device the text stays undrawn. Up to here hps has not been changed, so
    // there is nothing to undo on it.
    if (dcMem == NULLHANDLE) {
        return;
    }
    SIZEL size = {0, 0};
    HPS psMem = GpiCreatePS((HAB)qoOS2PM.hab, dcMem, &size, PU_PELS | GPIA_ASSOC);
    if (psMem == NULLHANDLE) {
        DevCloseDC(dcMem);
        return;
    }
    QoOS2SelectPalette(psMem, (HWND)1, ColormapOf(display, drawable));
    HBITMAP bitmap = QoOS2CreateScreenBitmap(psMem);
    GpiSetBitmap(psMem, bitmap);
    LONG oldSet;
    POINTL oldRef;
    // Changes hps until QoOS2UnsetStipple at the end, which needs oldSet and oldRef. The y origin
    // is turned from X's count from the top into PM's count from the bottom.
    QoOS2SetStipple(hps, (HPS)stipplePtr->hps, (HBITMAP)stipplePtr->handle, gcPtr->ts_x_origin,
                    height - gcPtr->ts_y_origin, &oldSet, &oldRef);
    GpiSetTextAlignment(psMem, TA_LEFT, TA_BASE);
    GpiSetColor(psMem, (LONG)gcPtr->foreground);
    GpiSetBackMix(psMem, BM_LEAVEALONE);
    GpiSetBackColor(psMem, CLR_FALSE);

    /* The text's box: its width, from the maximum descender below the baseline to the text
     * box's height above it. */
    QoOS2SelectFont(psMem, fontPtr->subFontArray[0].lcid);
    FONTMETRICS fm;
    memset(&fm, 0, sizeof(fm));
    GpiQueryFontMetrics(psMem, sizeof(fm), &fm);
    LONG descent = fm.lMaxDescender;
    if (fm.fsDefn & FM_DEFN_OUTLINE) {
        descent = descent * fontPtr->pixelSize / 12;
    }
    int width;
    Qo_MeasureChars((Qo_Font)fontPtr, source, numBytes, -1, 0, &width);
    POINTL box[TXTBOX_COUNT];
    memset(box, 0, sizeof(box));
    // One call takes at most 512 bytes. Only the height is read from this box, as the width comes
    // from Qo_MeasureChars, so the start of a long text is enough.
    GpiQueryTextBox(psMem, numBytes < 512 ? numBytes : 512, (PCH)source, TXTBOX_COUNT, box);
    LONG above = box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y;
    // The first two points are the lower left and upper right corners of the target, the third is
    // the lower left corner of the source. It equals the first, so the text has to be drawn in the
    // memory bitmap at the same coordinates as on the target.
    POINTL rect[3] = {{x, y - descent}, {x + width, y + above}, {x, y - descent}};
    GpiBitBlt(psMem, NULLHANDLE, 2, rect, 0x00, BBO_IGNORE);
    MultiFontTextOut(psMem, fontPtr, source, numBytes, x, y);
    GpiBitBlt(hps, psMem, 3, rect, 0xEA, BBO_IGNORE);
    GpiBitBlt(psMem, NULLHANDLE, 2, rect, 0xFF, BBO_IGNORE);
    MultiFontTextOut(psMem, fontPtr, source, numBytes, x, y);
    GpiBitBlt(hps, psMem, 3, rect, 0x8A, BBO_IGNORE);

    // The bitmap has to be deselected before it can be deleted, and the space goes before the
    // device it is associated with.
    GpiSetBitmap(psMem, NULLHANDLE);
    GpiDeleteBitmap(bitmap);
    GpiDestroyPS(psMem);
    DevCloseDC(dcMem);
    QoOS2UnsetStipple(hps, (HPS)stipplePtr->hps, (HBITMAP)stipplePtr->handle, oldSet, &oldRef);
}

} // namespace

extern "C" {

void Qo_DrawChars(Display *display, Drawable drawable, GC gc, Qo_Font font, const char *source,
                  int numBytes, int x, int y) {
    // The request is counted even when there turns out to be nothing to draw. The early returns
    // come before QoOS2GetDrawablePS, so they have no space to release.
    QoNextRequest(display);
    if (drawable == None || numBytes <= 0) {
        return;
    }
    QoXGC *gcPtr = QoGCOf(gc);
    /* The GC's font draws; a GC without one takes the font given. */
    OS2Font *fontPtr = gcPtr->font != None ? (OS2Font *)(uintptr_t)gcPtr->font : (OS2Font *)font;
    if (fontPtr == NULL) {
        return;
    }
    QoOS2PSState state;
    HPS hps = QoOS2GetDrawablePS(display, drawable, &state);
    // Turns X's y into PM's: in a drawable 100 high, a baseline at y = 20 is drawn at 80.
    LONG height = QoOS2DrawableHeight(drawable);
    LONG oldMix = GpiQueryMix(hps);
    // X has 16 drawing functions, numbered from 0, and the mask keeps the index inside that range.
    GpiSetMix(hps, qopOS2MixModes[gcPtr->function & 15]);
    LONG oldBackMix = GpiQueryBackMix(hps);
    if ((gcPtr->fill_style == FillStippled || gcPtr->fill_style == FillOpaqueStippled) &&
        gcPtr->stipple != None) {
        StippledText(hps, display, drawable, gcPtr, fontPtr, source, numBytes, x, height - y, height);
    } else {
        LONG oldHoriz, oldVert;
        GpiQueryTextAlignment(hps, &oldHoriz, &oldVert);
        LONG oldColor = GpiQueryColor(hps);
        GpiSetTextAlignment(hps, TA_LEFT, TA_BASE);
        GpiSetColor(hps, (LONG)gcPtr->foreground);
        GpiSetBackMix(hps, BM_LEAVEALONE);
        MultiFontTextOut(hps, fontPtr, source, numBytes, x, height - y);
        GpiSetBackColor(hps, 0);
        GpiSetColor(hps, oldColor);
        GpiSetTextAlignment(hps, oldHoriz, oldVert);
    }
    // Both mixes were saved before the branch, so this puts them back for stippled and plain text
    // alike while the space is still held.
    GpiSetBackMix(hps, oldBackMix);
    GpiSetMix(hps, oldMix);
    QoOS2ReleaseDrawablePS(drawable, hps, &state);
}

} // extern "C"
