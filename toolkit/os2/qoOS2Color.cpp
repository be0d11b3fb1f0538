/* Colours on PM: system colours and X11 names, pixels in RGB mode or as palette indices,
 * colormaps with their references, palette selection before drawing, and the screen's visual. */
#include "qoOS2Int.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

/* The platform colour: the generic record and the PM system colour it names (-1: none). */
typedef struct QoOS2Color {
    // Has to stay the first member: the generic code holds only a pointer to this part, and
    // QopFreeColor and QoOS2IndexOfColor cast it straight back to QoOS2Color.
    QoColor info;
    LONG index;
    int allocated; /* XAllocColor gave the pixel; only then is it freed */
} QoOS2Color;

/* What a Colormap handle points to. */
typedef struct QoOS2Colormap {
    HPAL palette;         /* palette mode; 0 in RGB mode */
    ULONG count;          /* palette entries in use */
    int zero;
    // The pixel itself is the key and the count is stored in the value word, with no memory behind
    // either. A pixel without references has no entry at all.
    Kel_HashTable refs;   /* pixel -> number of references */
} QoOS2Colormap;

/* Palette entries below this are the colormap's own base colours, never given back. */
const ULONG kBaseEntries = 16;

// Kept per thread. The number of slots in use is not here but in qoOS2PM.nextColor; mapEntries is
// only the room in table.
struct ColorTables {
    int initialized;
    int mapEntries;
    LONG *table; /* RGB mode: the logical colour table's entries */
};
Kel_ThreadDataKey colorTablesKey;

struct SystemColor {
    const char *name;
    LONG index;
};

/* Sorted by case-insensitive name, for the binary search. */
const SystemColor systemColors[] = {
    {"3dDarkShadow", -39},     {"3dLight", -41},         {"ActiveBorder", -30},
    {"ActiveCaption", -23},    {"AppWorkspace", -13},    {"Background", -24},
    {"ButtonFace", -40},       {"ButtonHighlight", -41}, {"ButtonShadow", -39},
    {"ButtonText", -18},       {"CaptionText", -16},     {"DisabledText", -46},
    {"GrayText", -46},         {"Highlight", -32},       {"HighlightText", -33},
    {"InactiveBorder", -14},   {"InactiveCaption", -22}, {"InactiveCaptionText", -31},
    {"InfoBackground", -32},   {"InfoText", -33},        {"Menu", -21},
    {"MenuText", -18},         {"Scrollbar", -25},       {"Window", -20},
    {"WindowFrame", -19},      {"WindowText", -17},
};

// Decides what a pixel means throughout: an index into the colormap's palette when this is true,
// the 24-bit RGB value itself when it is false.
bool PaletteMode() { return (qoOS2PM.caps[CAPS_ADDITIONAL_GRAPHICS] & CAPS_PALETTE_MANAGER) != 0; }

// The handle is the address of the record, so a Colormap of 0 gives NULL, which callers have to
// test before using it.
QoOS2Colormap *CmapOf(Colormap colormap) { return (QoOS2Colormap *)colormap; }

// Undoes InitColorTables at the end of the thread. Clearing initialized lets a later call in the
// same thread build the table again instead of using freed memory.
void ColorTableExitHandler(ClientData) {
    ColorTables *tsdPtr = (ColorTables *)Kel_GetThreadData(&colorTablesKey, sizeof(ColorTables));
    if (tsdPtr->initialized) {
        Kel_DeleteThreadExitHandler(ColorTableExitHandler, NULL);
        Kel_Free((char *)tsdPtr->table);
        tsdPtr->table = NULL;
        tsdPtr->initialized = 0;
    }
}

/* The thread's copy of the colour table, made on first use. */
ColorTables *InitColorTables() {
    ColorTables *tsdPtr = (ColorTables *)Kel_GetThreadData(&colorTablesKey, sizeof(ColorTables));
    if (tsdPtr->initialized) {
        return tsdPtr;
    }
    // There are at least 256 slots, and more when the device's highest colour index asks for them:
    // an index of 511 gives 512 slots.
    int entries = 256;
    if (qoOS2PM.caps[CAPS_COLOR_INDEX] + 1 > entries) {
        entries = (int)qoOS2PM.caps[CAPS_COLOR_INDEX] + 1;
    }
    tsdPtr->mapEntries = entries;
    tsdPtr->table = (LONG *)Kel_Alloc((unsigned)entries * sizeof(LONG));
    memset(tsdPtr->table, 0, (size_t)entries * sizeof(LONG));
    if (!PaletteMode() && qoOS2PM.nextColor > 0) {
        /* The memory PS's logical colour table, then that PS in RGB form. */
        LONG n = qoOS2PM.nextColor < entries ? qoOS2PM.nextColor : entries;
        // The table has to be read before the next call, which puts the PS in RGB form and so
        // replaces the logical table being copied here.
        LONG got = GpiQueryLogColorTable((HPS)qoOS2PM.memPS, 0, 0, n, tsdPtr->table);
        if (got < 0) {
            got = 0;
        }
        GpiCreateLogColorTable((HPS)qoOS2PM.memPS, 0, LCOLF_RGB, 0, 0, NULL);
    }
    Kel_CreateThreadExitHandler(ColorTableExitHandler, NULL);
    tsdPtr->initialized = 1;
    return tsdPtr;
}

// Looks up a name from which the caller has already cut the "system" prefix, ignoring case. For
// "menu" the search probes GrayText, InfoText, Scrollbar and then Menu. On a miss it returns 0 and
// leaves both outputs untouched.
int FindSystemColor(const char *name, XColor *colorPtr, LONG *indexPtr) {
    int low = 0, high = (int)(sizeof(systemColors) / sizeof(systemColors[0])) - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int cmp = strcasecmp(name, systemColors[middle].name);
        if (cmp == 0) {
            LONG index = systemColors[middle].index;
            unsigned long rgb = (unsigned long)WinQuerySysColor(HWND_DESKTOP, index, 0) & 0xFFFFFF;
            *indexPtr = index;
            colorPtr->pixel = rgb;
            // Multiplying by 257 repeats the byte in both halves, so 0x80 becomes 0x8080 and 0xFF
            // becomes 0xFFFF. Shifting right by 8 later gives back the same byte.
            colorPtr->red = (unsigned short)(((rgb >> 16) & 0xFF) * 257);
            colorPtr->green = (unsigned short)(((rgb >> 8) & 0xFF) * 257);
            colorPtr->blue = (unsigned short)((rgb & 0xFF) * 257);
            colorPtr->flags = DoRed | DoGreen | DoBlue;
            colorPtr->pad = 0;
            return 1;
        }
        if (cmp < 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return 0;
}

// Gives 0 for a pixel without an entry; AllocPaletteEntry takes that as the sign that a palette
// slot may be reused.
long RefCount(QoOS2Colormap *cmapPtr, unsigned long pixel) {
    Kel_HashEntry *entryPtr = Kel_FindHashEntry(&cmapPtr->refs, (char *)(uintptr_t)pixel);
    return entryPtr == NULL ? 0 : (long)(intptr_t)Kel_GetHashValue(entryPtr);
}

// Each successful XAllocColor adds one reference here, and XFreeColors takes it away again. A new
// entry starts from 0, so its first count is 1.
void AddRef(QoOS2Colormap *cmapPtr, unsigned long pixel) {
    int isNew;
    Kel_HashEntry *entryPtr = Kel_CreateHashEntry(&cmapPtr->refs, (char *)(uintptr_t)pixel, &isNew);
    long count = isNew ? 0 : (long)(intptr_t)Kel_GetHashValue(entryPtr);
    Kel_SetHashValue(entryPtr, (intptr_t)(count + 1));
}

/* Palette mode: the index of rgb in the colormap's palette, given a new entry when needed. A
 * released entry stays where it is; the lowest released one is reused before appending. */
int AllocPaletteEntry(QoOS2Colormap *cmapPtr, ULONG rgb, unsigned long *pixelPtr) {
    // The search goes from an exact match to a released slot to a new slot at the end. If all
    // three fail, index still equals count and the result stays 0.
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    // The palette is selected into the screen PS for the query and the change. Every path after a
    // successful selection has to reach the end of the function, where the old palette is put back
    // and the PS released.
    HPAL old = GpiSelectPalette(hps, cmapPtr->palette);
    if (old == (HPAL)PAL_ERROR) {
        WinReleasePS(hps);
        return 0;
    }
    ULONG entries[256];
    ULONG count = cmapPtr->count < 256 ? cmapPtr->count : 256;
    LONG got = GpiQueryPaletteInfo(cmapPtr->palette, hps, 0, 0, count, entries);
    int result = 0;
    if (got >= 0) {
        count = (ULONG)got;
        ULONG index = count;
        // An exact match may be a base entry or a released one that still holds its old colour.
        // The palette then needs no write.
        for (ULONG i = 0; i < count; i++) {
            if (entries[i] == rgb) {
                index = i;
                break;
            }
        }
        bool write = false;
        if (index == count) {
            // Starts above the base entries because these can have no references and would
            // otherwise be taken for free. With 20 entries and references on 16, 17 and 19, slot
            // 18 is reused.
            for (ULONG i = kBaseEntries; i < count; i++) {
                if (RefCount(cmapPtr, i) == 0) {
                    index = i;
                    entries[i] = rgb;
                    write = true;
                    break;
                }
            }
        }
        // The new colour goes into slot count, which is where index already points. With 20
        // entries, index is 20 and count becomes 21, so the test below succeeds. The last
        // condition keeps the write inside the local array.
        if (index == count && (LONG)count < qoOS2PM.caps[CAPS_COLOR_INDEX] && count < 256) {
            entries[count++] = rgb;
            write = true;
        }
        if (index < count) {
            if (write) {
                // The entries are written as one run from 0, with the unchanged ones as they were
                // just read, so pixels already handed out keep their colours.
                GpiSetPaletteEntries(cmapPtr->palette, LCOLF_CONSECRGB, 0, count, entries);
            }
            cmapPtr->count = count;
            *pixelPtr = index;
            result = 1;
        }
    }
    GpiSelectPalette(hps, old);
    WinReleasePS(hps);
    return result;
}

/* RGB mode: the nearest colour the screen shows, kept in the logical colour table when the
 * device has one. */
int AllocRgb(XColor *colorPtr, ULONG rgb) {
    // The device is asked first, so what is stored and returned is the colour it can show, which
    // may differ from the one requested. A negative answer is an error.
    LONG nearest = GpiQueryNearestColor((HPS)qoOS2PM.memPS, 0, (LONG)rgb);
    if (nearest < 0) {
        return 0;
    }
    unsigned r = ((ULONG)nearest >> 16) & 0xFF, g = ((ULONG)nearest >> 8) & 0xFF,
             b = (ULONG)nearest & 0xFF;
    if (qoOS2PM.caps[CAPS_COLOR_TABLE_SUPPORT] != 0) {
        ColorTables *tsdPtr = InitColorTables();
        // With a colour table the byte is only shifted, so 0xFF becomes 0xFF00; the other branch
        // makes it 0xFFFF. Both reduce to the same byte when shifted right by 8.
        colorPtr->red = (unsigned short)(r << 8);
        colorPtr->green = (unsigned short)(g << 8);
        colorPtr->blue = (unsigned short)(b << 8);
        bool found = false;
        for (LONG i = 0; i < qoOS2PM.nextColor && i < tsdPtr->mapEntries; i++) {
            if (tsdPtr->table[i] == nearest) {
                found = true;
                break;
            }
        }
        if (!found) {
            // A full table makes the allocation fail, but only for a colour it does not hold yet;
            // one found above still succeeds.
            if (qoOS2PM.nextColor > qoOS2PM.caps[CAPS_COLOR_INDEX] ||
                qoOS2PM.nextColor >= tsdPtr->mapEntries) {
                return 0;
            }
            // Advancing nextColor is what makes the new slot count: QoOS2SelectPalette hands just
            // the first nextColor entries to a PS.
            tsdPtr->table[qoOS2PM.nextColor++] = nearest;
        }
    } else {
        colorPtr->red = (unsigned short)(r * 257);
        colorPtr->green = (unsigned short)(g * 257);
        colorPtr->blue = (unsigned short)(b * 257);
    }
    // The pixel is the RGB value, not the slot number in the table, and the reference count is
    // kept under that value.
    colorPtr->pixel = (unsigned long)nearest;
    return 1;
}

/* A colour whose pixel could not be allocated: the nearest entry the colormap has, unowned. */
void NearestUnallocated(Colormap colormap, XColor *colorPtr, ULONG rgb) {
    QoOS2Colormap *cmapPtr = CmapOf(colormap);
    // In RGB mode the colormap has no palette, so the pixel stays as it is.
    if (cmapPtr == NULL || cmapPtr->palette == NULLHANDLE) {
        return;
    }
    ULONG entries[256];
    ULONG count = cmapPtr->count < 256 ? cmapPtr->count : 256;
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    LONG got = GpiQueryPaletteInfo(cmapPtr->palette, hps, 0, 0, count, entries);
    WinReleasePS(hps);
    // The value -1 means that no entry has been looked at yet. It remains when the query fails or
    // returns nothing, and then the pixel is left alone.
    long best = -1, bestDistance = 0;
    for (LONG i = 0; i < got; i++) {
        long dr = (long)((entries[i] >> 16) & 0xFF) - (long)((rgb >> 16) & 0xFF);
        long dg = (long)((entries[i] >> 8) & 0xFF) - (long)((rgb >> 8) & 0xFF);
        long db = (long)(entries[i] & 0xFF) - (long)(rgb & 0xFF);
        // Squared distance over the three components. For a wanted (210,0,0), the entry (255,0,0)
        // scores 2025 and (200,10,0) scores 200, so the second wins. On a tie the lower index
        // stays.
        long distance = dr * dr + dg * dg + db * db;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best >= 0) {
        // No reference is added for this pixel, so it must not be freed; the caller's allocated
        // flag, which is 0 here, sees to that.
        colorPtr->pixel = (unsigned long)best;
    }
}

QoOS2Color *NewColor() {
    QoOS2Color *colorPtr = (QoOS2Color *)Kel_Alloc(sizeof(QoOS2Color));
    memset(colorPtr, 0, sizeof(*colorPtr));
    // Clearing the record would leave 0 here, while -1 is the value that stands for no system
    // colour.
    colorPtr->index = -1;
    return colorPtr;
}

void AllocOnColormap(Qo_Window qowin, QoOS2Color *colorPtr) {
    XColor *xcolorPtr = &colorPtr->info.color;
    // Taken before the allocation because in RGB mode XAllocColor may overwrite the components
    // with those of the nearest colour. The fallback needs the colour first asked for.
    ULONG rgb = (ULONG)(xcolorPtr->red >> 8) << 16 | (ULONG)(xcolorPtr->green >> 8) << 8 |
                (ULONG)(xcolorPtr->blue >> 8);
    colorPtr->allocated = XAllocColor(Qo_Display(qowin), Qo_Colormap(qowin), xcolorPtr);
    if (!colorPtr->allocated) {
        NearestUnallocated(Qo_Colormap(qowin), xcolorPtr, rgb);
    }
}

} // namespace

extern "C" {

// A name starting with "system", in any case, is tried as a PM colour first. If the rest is not in
// the table, the whole name goes to XParseColor. NULL is returned before anything is allocated, so
// there is nothing to release on that path.
QoColor *QopGetColor(Qo_Window qowin, Qo_Uid name) {
    XColor color;
    LONG index = -1;
    memset(&color, 0, sizeof(color));
    if (strncasecmp(name, "system", 6) == 0 && FindSystemColor(name + 6, &color, &index)) {
        /* the system colour at the time of the lookup */
    } else if (!XParseColor(Qo_Display(qowin), Qo_Colormap(qowin), name, &color)) {
        return NULL;
    }
    QoOS2Color *colorPtr = NewColor();
    colorPtr->info.color = color;
    colorPtr->index = index;
    AllocOnColormap(qowin, colorPtr);
    return &colorPtr->info;
}

// Copies just the three components. The caller's pixel and flags are ignored, and the result has
// index -1 even if the value equals a system colour.
QoColor *QopGetColorByValue(Qo_Window qowin, XColor *xcolorPtr) {
    QoOS2Color *colorPtr = NewColor();
    colorPtr->info.color.red = xcolorPtr->red;
    colorPtr->info.color.green = xcolorPtr->green;
    colorPtr->info.color.blue = xcolorPtr->blue;
    colorPtr->info.color.pixel = 0;
    colorPtr->info.color.flags = DoRed | DoGreen | DoBlue;
    AllocOnColormap(qowin, colorPtr);
    return &colorPtr->info;
}

// Gives back the pixel's reference but does not free the record. The screen and colormap fields
// are read here and are not set by the two functions above, so they must be filled in before this
// call.
void QopFreeColor(QoColor *colorPtr) {
    if (((QoOS2Color *)colorPtr)->allocated) {
        XFreeColors(DisplayOfScreen(colorPtr->screen), colorPtr->colormap,
                    &colorPtr->color.pixel, 1, 0);
    }
}

// Returns -1 in RGB mode, 0 when the colormap has no palette or the query fails, and otherwise the
// number of entries copied. With room for 256 and 20 entries in use it returns 20, and the other
// 236 stay zero.
int QoOS2ColormapEntries(Colormap colormap, unsigned long *rgb, int count) {
    if (!PaletteMode()) {
        return -1;
    }
    memset(rgb, 0, (size_t)(count > 0 ? count : 0) * sizeof(*rgb));
    QoOS2Colormap *cmapPtr = CmapOf(colormap);
    if (cmapPtr == NULL || cmapPtr->palette == NULLHANDLE) {
        return 0;
    }
    ULONG entries[256];
    ULONG n = cmapPtr->count < 256 ? cmapPtr->count : 256;
    if ((int)n > count) {
        n = (ULONG)count;
    }
    HPS hps = WinGetScreenPS(HWND_DESKTOP);
    LONG got = GpiQueryPaletteInfo(cmapPtr->palette, hps, 0, 0, n, entries);
    WinReleasePS(hps);
    for (LONG i = 0; i < got; i++) {
        // The top byte of a palette entry can carry flags, so only the 24 colour bits are passed
        // on.
        rgb[i] = entries[i] & 0xFFFFFF;
    }
    return got > 0 ? (int)got : 0;
}

// The index is read only when the magic value marks the record as a toolkit colour; otherwise the
// answer is -1, the same as for a colour that names no system colour.
int QoOS2IndexOfColor(XColor *colorPtr) {
    QoOS2Color *os2ColorPtr = (QoOS2Color *)colorPtr;
    return os2ColorPtr->info.magic == QO_COLOR_MAGIC ? (int)os2ColorPtr->index : -1;
}

// Returns 1 with a reference held on the pixel, or 0 with none. The colour tables are set up even
// where they are not searched, since the first call also puts the memory PS in RGB form outside
// palette mode. In palette mode the red, green and blue fields stay as requested.
Status XAllocColor(Display *display, Colormap colormap, XColor *colorPtr) {
    QoNextRequest(display);
    QoOS2Colormap *cmapPtr = CmapOf(colormap);
    if (cmapPtr == NULL) {
        return 0;
    }
    colorPtr->pixel &= 0xFFFFFF;
    ULONG rgb = (ULONG)(colorPtr->red >> 8) << 16 | (ULONG)(colorPtr->green >> 8) << 8 |
                (ULONG)(colorPtr->blue >> 8);
    (void)InitColorTables();
    if (PaletteMode()) {
        unsigned long pixel;
        if (!AllocPaletteEntry(cmapPtr, rgb, &pixel)) {
            return 0;
        }
        colorPtr->pixel = pixel;
    } else if (!AllocRgb(colorPtr, rgb)) {
        return 0;
    }
    // Reached only after success, so each return of 1 needs exactly one matching XFreeColors.
    AddRef(cmapPtr, colorPtr->pixel);
    return 1;
}

/* Drops one reference per pixel. A palette entry nobody references stays in place (no other
 * pixel changes colour) and is reused by a later allocation. */
int XFreeColors(Display *display, Colormap colormap, unsigned long *pixels, int npixels,
                unsigned long) {
    QoNextRequest(display);
    QoOS2Colormap *cmapPtr = CmapOf(colormap);
    for (int i = 0; i < npixels; i++) {
        Kel_HashEntry *entryPtr =
            cmapPtr == NULL ? NULL : Kel_FindHashEntry(&cmapPtr->refs, (char *)(uintptr_t)pixels[i]);
        if (entryPtr == NULL) {
            // Freeing a pixel without a reference, or through a null colormap, is treated as a
            // programming error, and the pixels after it are not processed.
            Kel_Panic("Tried to free a color that isn't allocated.");
            return 0;
        }
        // A count of 2 becomes 1 and is stored again. A count of 1 becomes 0 and the entry is
        // deleted, which makes RefCount report the slot as free.
        long count = (long)(intptr_t)Kel_GetHashValue(entryPtr) - 1;
        if (count > 0) {
            Kel_SetHashValue(entryPtr, (intptr_t)count);
        } else {
            Kel_DeleteHashEntry(entryPtr);
        }
    }
    return 0;
}

Colormap XCreateColormap(Display *display, Window, Visual *, int) {
    QoNextRequest(display);
    QoOS2Colormap *cmapPtr = (QoOS2Colormap *)Kel_Alloc(sizeof(QoOS2Colormap));
    memset(cmapPtr, 0, sizeof(*cmapPtr));
    // The base entries count as in use from the start, so the first colour that has to be appended
    // gets index 16.
    cmapPtr->count = kBaseEntries;
    Kel_InitHashTable(&cmapPtr->refs, KEL_ONE_WORD_KEYS);
    if (PaletteMode()) {
        /* The memory PS's palette when it has one, else its logical colour table. */
        ULONG entries[256];
        // Cleared first, so that entries are black if neither source below can supply them.
        memset(entries, 0, sizeof(entries));
        HPAL current = GpiQueryPalette((HPS)qoOS2PM.memPS);
        LONG got = -1;
        if (current != NULLHANDLE && current != (HPAL)PAL_ERROR) {
            got = GpiQueryPaletteInfo(current, (HPS)qoOS2PM.memPS, 0, 0, 256, entries);
        }
        // A palette with fewer than 16 entries cannot fill the base colours, so the logical colour
        // table is tried in its place. If that query fails too, the array is used as it stands,
        // still with 16 entries.
        if (got < (LONG)kBaseEntries) {
            LONG table[kBaseEntries];
            if (GpiQueryLogColorTable((HPS)qoOS2PM.memPS, 0, 0, kBaseEntries, table) ==
                (LONG)kBaseEntries) {
                for (ULONG i = 0; i < kBaseEntries; i++) {
                    entries[i] = (ULONG)table[i] & 0xFFFFFF;
                }
            }
            got = kBaseEntries;
        }
        cmapPtr->palette = GpiCreatePalette((HAB)qoOS2PM.hab, 0, LCOLF_CONSECRGB, (ULONG)got, entries);
    }
    return (Colormap)cmapPtr;
}

int XFreeColormap(Display *display, Colormap colormap) {
    QoNextRequest(display);
    QoOS2Colormap *cmapPtr = CmapOf(colormap);
    if (cmapPtr == NULL) {
        return 0;
    }
    // A palette cannot be deleted while it is selected in a PS, so users must select their old
    // palette back first. The record is released before the panic as well, and the handle is dead
    // on either path.
    if (cmapPtr->palette != NULLHANDLE && !GpiDeletePalette(cmapPtr->palette)) {
        Kel_DeleteHashTable(&cmapPtr->refs);
        Kel_Free((char *)cmapPtr);
        Kel_Panic("Unable to free colormap, palette is still selected.");
        return 0;
    }
    Kel_DeleteHashTable(&cmapPtr->refs);
    Kel_Free((char *)cmapPtr);
    return 0;
}

// Must be called on a PS before drawing with pixels of this colormap. The return value is the
// palette that was selected before, for the caller to put back; it is 0 in RGB mode, without a
// palette, or when the selection fails.
unsigned long QoOS2SelectPalette(unsigned long hps, unsigned long hwnd, Colormap colormap) {
    QoOS2Colormap *cmapPtr = CmapOf(colormap);
    if (PaletteMode()) {
        if (cmapPtr == NULL || cmapPtr->palette == NULLHANDLE) {
            return 0;
        }
        HPAL old = GpiSelectPalette((HPS)hps, cmapPtr->palette);
        ULONG changed;
        // Realizing comes after selecting, because it maps the palette now selected in the PS to
        // the device. The count of changed entries is required by the call but not used.
        WinRealizePalette((HWND)hwnd, (HPS)hps, &changed);
        return old == (HPAL)PAL_ERROR ? 0 : (unsigned long)old;
    }
    ColorTables *tsdPtr = InitColorTables();
    // Bounded by this thread's table, since nextColor is kept outside it. In RGB form the PS then
    // takes pixels directly as RGB values.
    LONG n = qoOS2PM.nextColor < tsdPtr->mapEntries ? qoOS2PM.nextColor : tsdPtr->mapEntries;
    GpiCreateLogColorTable((HPS)hps, 0, LCOLF_RGB, 0, n, tsdPtr->table);
    return 0;
}

// Releases memory that came from Kel_Alloc, such as the result of XGetVisualInfo. NULL is
// accepted.
int XFree(void *data) {
    if (data != NULL) {
        Kel_Free((char *)data);
    }
    return 1;
}

/* The screen's one visual, when every field the mask names equals the template's. */
XVisualInfo *XGetVisualInfo(Display *display, long mask, XVisualInfo *templatePtr, int *countPtr) {
    // A mask of 0 compares nothing and so always matches. The count is written only on a match, so
    // callers should test the returned pointer first.
    Screen *screen = DefaultScreenOfDisplay(display);
    Visual *visual = DefaultVisualOfScreen(screen);
    XVisualInfo info;
    memset(&info, 0, sizeof(info));
    info.visual = visual;
    info.visualid = visual->visualid;
    info.screen = 0;
    info.depth = visual->bits_per_rgb;
    info.c_class = visual->c_class;
    info.red_mask = visual->red_mask;
    info.green_mask = visual->green_mask;
    info.blue_mask = visual->blue_mask;
    info.colormap_size = visual->map_entries;
    info.bits_per_rgb = visual->bits_per_rgb;
    if (((mask & VisualIDMask) && templatePtr->visualid != info.visualid) ||
        ((mask & VisualScreenMask) && templatePtr->screen != info.screen) ||
        ((mask & VisualDepthMask) && templatePtr->depth != info.depth) ||
        ((mask & VisualClassMask) && templatePtr->c_class != info.c_class) ||
        ((mask & VisualRedMaskMask) && templatePtr->red_mask != info.red_mask) ||
        ((mask & VisualGreenMaskMask) && templatePtr->green_mask != info.green_mask) ||
        ((mask & VisualBlueMaskMask) && templatePtr->blue_mask != info.blue_mask) ||
        ((mask & VisualColormapSizeMask) && templatePtr->colormap_size != info.colormap_size) ||
        ((mask & VisualBitsPerRGBMask) && templatePtr->bits_per_rgb != info.bits_per_rgb)) {
        return NULL;
    }
    // The result is a copy on the heap, owned by the caller and released with XFree.
    XVisualInfo *resultPtr = (XVisualInfo *)Kel_Alloc(sizeof(XVisualInfo));
    *resultPtr = info;
    *countPtr = 1;
    return resultPtr;
}

} // extern "C"
