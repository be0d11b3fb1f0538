/* Photo instances: one converted pixmap per photo, display and colormap, the colour tables
 * they share per thread, palettes by visual and Floyd-Steinberg dithering in strips. */
#include "qoImgPhoto.h"

#include <cmath>
#include <cstdio>
#include <cstring>

/* Bits of ColorTable.flags. */
#define BLACK_AND_WHITE 1
// Set once colours for three separate channels were obtained. Dithering then works on three
// components a pixel, otherwise on one.
#define COLOR_WINDOW 2
// An idle call to DisposeColorTable is queued for the table. Whoever takes the table up again or
// frees it at once must cancel that call first.
#define DISPOSE_PENDING 4
#define MAP_COLORS 8

/* The identity of a colour table and its hash key: a zeroed record hashed as words. */
struct ColorTableId {
    // The record is compared as raw words, so padding has to be zeroed before the fields are set,
    // and palettes match by pointer, which works because they are unique strings.
    Display *display;
    Colormap colormap;
    double gamma;
    Qo_Uid palette;
};
static_assert(sizeof(ColorTableId) % sizeof(int) == 0, "the key is whole words");

// One allocated palette, shared by the instances with the same identity. AllocateTableColors fills
// the lookup arrays, indexed by an 8-bit component, and QoPhotoDitherInstance reads them.
// colorQuant gives the level that will really be shown for a component, from which the dithering
// error follows; the value arrays give that channel's share of the pixel or colour index.
struct ColorTable {
    ColorTableId id;
    int flags;
    // Counts the instances that point here, including those released and waiting for disposal; the
    // table must outlive them.
    int refCount;
    // Lowered by ImgPhotoFreeProc as soon as an instance is released, while refCount stays up
    // until its disposal. At zero, ReclaimTableColors may take the colours although the table
    // itself remains.
    int liveRefCount;
    // Length of pixelMap. Zero means that no colours are held: a new table, a black and white one,
    // or one whose colours were reclaimed.
    int numColors;
    XVisualInfo visualInfo;
    unsigned long redValues[256];
    unsigned long greenValues[256];
    unsigned long blueValues[256];
    unsigned long *pixelMap;
    unsigned char colorQuant[3][256];
};

/* The visual may describe red where this display's pixels keep blue: pure red is asked for
 * once and the masks swapped to match. */
extern "C" void QoImagePixelMasks(Display *display, Colormap colormap, unsigned long masks[3]) {
    XColor probe;
    memset(&probe, 0, sizeof(probe));
    probe.red = 65535;
    probe.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display, colormap, &probe)) {
        // Swaps only if the red probe misses the red mask and hits the blue one. If the allocation
        // fails, the masks stay as the visual gave them.
        if ((probe.pixel & masks[0]) == 0 && (probe.pixel & masks[2]) != 0) {
            unsigned long t = masks[0];
            masks[0] = masks[2];
            masks[2] = t;
        }
        // The probe was needed for its pixel value alone, so its reference to the colour is given
        // back.
        XFreeColors(display, colormap, &probe.pixel, 1, 0);
    }
}

namespace {

/* The thread's colour tables: their keys hold the thread's displays. */
struct ThreadData {
    int initialized;
    Kel_HashTable colorTable;
};
Kel_ThreadDataKey dataKey;

void ColorTablesExitProc(ClientData);

// Sets up the hash table and its exit handler on first use in a thread. The key length is given in
// ints, which the assertion on ColorTableId makes exact.
ThreadData *GetThreadData() {
    ThreadData *tsdPtr = (ThreadData *)Kel_GetThreadData(&dataKey, (int)sizeof(ThreadData));
    if (!tsdPtr->initialized) {
        tsdPtr->initialized = 1;
        Kel_InitHashTable(&tsdPtr->colorTable, (int)(sizeof(ColorTableId) / sizeof(int)));
        Kel_CreateThreadExitHandler(ColorTablesExitProc, NULL);
    }
    return tsdPtr;
}

void DisposeColorTable(ClientData clientData);

/* At the thread's end the tables still waiting for their idle disposal go; the displays may
 * be closed by then, so no colour is freed through them. */
void ColorTablesExitProc(ClientData) {
    // Asks for the raw record instead of going through the helper above, which would create a
    // table and a new exit handler if there was none yet.
    ThreadData *tsdPtr = (ThreadData *)Kel_GetThreadData(&dataKey, (int)sizeof(ThreadData));
    if (!tsdPtr->initialized) {
        return;
    }
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&tsdPtr->colorTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        ColorTable *colorPtr = (ColorTable *)Kel_GetHashValue(hPtr);
        // A queued call would otherwise run later with a pointer to freed memory.
        if (colorPtr->flags & DISPOSE_PENDING) {
            Kel_CancelIdleCall(DisposeColorTable, (ClientData)colorPtr);
        }
        if (colorPtr->pixelMap != NULL) {
            Kel_Free((char *)colorPtr->pixelMap);
        }
        Kel_Free((char *)colorPtr);
    }
    Kel_DeleteHashTable(&tsdPtr->colorTable);
    tsdPtr->initialized = 0;
}

// Each step clears the lowest set bit, so the loop runs once per set bit: 0xF800 gives 5.
int CountBits(unsigned long mask) {
    int n = 0;
    for (; mask != 0; mask &= mask - 1) {
        n++;
    }
    return n;
}

int IsTrueColor(const XVisualInfo *infoPtr) {
    return infoPtr->c_class == TrueColor || infoPtr->c_class == DirectColor;
}

void PixelMasks(ColorTable *colorPtr, unsigned long *redPtr, unsigned long *greenPtr,
                unsigned long *bluePtr) {
    unsigned long masks[3] = {colorPtr->visualInfo.red_mask, colorPtr->visualInfo.green_mask,
                              colorPtr->visualInfo.blue_mask};
    QoImagePixelMasks(colorPtr->id.display, colorPtr->id.colormap, masks);
    *redPtr = masks[0];
    *greenPtr = masks[1];
    *bluePtr = masks[2];
}

/* Level i of m + 1 levels as a 16-bit component; components stay within 65535 even for a
 * channel with fewer levels than the others. */
unsigned short Cfrac(int i, int m, double igam) {
    // The top level is full intensity without rounding loss, and an index past it is held there,
    // as happens when a shorter channel shares a loop with a longer one. With a single level (m is
    // 0) the result is full intensity too.
    if (m <= 0 || i >= m) {
        return i <= 0 && m > 0 ? 0 : 65535;
    }
    if (igam == 1.0) {
        // Level 1 of 0 to 3 gives 65535 / 3 = 21845.
        return (unsigned short)((long)i * 65535 / m);
    }
    double v = 65535.0 * pow((double)i / (double)m, igam);
    return (unsigned short)(v >= 65535.0 ? 65535 : v <= 0 ? 0 : v);
}

// Turns an allocated component back into the 0 to 255 scale of the photo. Applying gamma undoes
// the inverse gamma Cfrac put in, so the dithering error is measured in photo values. For example,
// 21845 at gamma 1 is a third, and 255.99 / 3 truncates to 85.
unsigned char QuantOf(unsigned short intensity, double gamma) {
    double v = (double)intensity / 65535.0;
    if (gamma != 1.0) {
        v = pow(v, gamma);
    }
    double q = 255.99 * v;
    return (unsigned char)(q >= 255.0 ? 255 : q <= 0 ? 0 : q);
}

/* Frees the colours of tables nobody uses on the same display and colormap with another
 * palette or gamma, when together they hold what is needed. */
int ReclaimTableColors(ColorTableId *idPtr, int numColors) {
    ThreadData *tsdPtr = GetThreadData();
    Kel_HashSearch search;
    int gotColors = 0;
    // The first pass just adds up what could be had and gives up without freeing if that is too
    // little. The second frees whole tables until the need is met: for 10 colours and two idle
    // tables of 8, both go, since 2 are still wanted after the first.
    for (int pass = 0; pass < 2; pass++) {
        for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&tsdPtr->colorTable, &search);
             hPtr != NULL; hPtr = Kel_NextHashEntry(&search)) {
            ColorTable *colorPtr = (ColorTable *)Kel_GetHashValue(hPtr);
            if (colorPtr->id.display != idPtr->display ||
                colorPtr->id.colormap != idPtr->colormap || colorPtr->liveRefCount != 0 ||
                colorPtr->numColors == 0 ||
                (colorPtr->id.palette == idPtr->palette && colorPtr->id.gamma == idPtr->gamma)) {
                continue;
            }
            if (pass == 0) {
                gotColors += colorPtr->numColors;
            } else if (numColors > 0) {
                XFreeColors(colorPtr->id.display, colorPtr->id.colormap, colorPtr->pixelMap,
                            colorPtr->numColors, 0);
                numColors -= colorPtr->numColors;
                // With the count at zero, GetPhotoColorTable sees that the colours are gone and
                // allocates them again if the table is taken up later.
                colorPtr->numColors = 0;
                Kel_Free((char *)colorPtr->pixelMap);
                colorPtr->pixelMap = NULL;
            }
        }
        if (pass == 0 && gotColors < numColors) {
            return 0;
        }
    }
    return 1;
}

// Parses the palette, then tries to get its colours, shrinking the palette until the display
// grants a complete set. It ends either with pixelMap and the lookup arrays filled or, for a
// palette of two greys, with the black and white flag and no colours at all.
void AllocateTableColors(ColorTable *colorPtr) {
    int nRed = 2, nGreen = 2, nBlue = 2;
    int n = sscanf(colorPtr->id.palette, "%d/%d/%d", &nRed, &nGreen, &nBlue);
    // A single number is a grey palette; its level count stands for the three channels.
    int mono = n < 2;
    if (mono) {
        nGreen = nBlue = nRed;
    }
    double igam = 1.0 / colorPtr->id.gamma;
    int trueColor = IsTrueColor(&colorPtr->visualInfo);
    Display *display = colorPtr->id.display;
    Colormap colormap = colorPtr->id.colormap;
    XColor *colors = NULL;
    unsigned long *pixels = NULL;
    int numColors;

    for (;;) {
        // Black and white needs no allocation, since the instance's GC supplies both colours. It
        // is also where shrinking stops, so the loop ends even on a full colormap.
        if (mono && nRed <= 2) {
            colorPtr->flags |= BLACK_AND_WHITE;
            return;
        }
        // With separate channel masks a pixel is put together from three ramps, so the longest
        // ramp is enough: 32/64/32 takes 64 colours. A colormap visual needs the whole cube, so
        // 6/6/6 takes 216.
        if (trueColor || mono) {
            numColors = mono ? nRed : nRed > nGreen ? (nRed > nBlue ? nRed : nBlue)
                                                    : (nGreen > nBlue ? nGreen : nBlue);
        } else {
            numColors = nRed * nGreen * nBlue;
        }
        colors = (XColor *)Kel_Alloc((unsigned int)(numColors * sizeof(XColor)));
        pixels = (unsigned long *)Kel_Alloc((unsigned int)(numColors * sizeof(unsigned long)));
        memset(colors, 0, (size_t)numColors * sizeof(XColor));
        if (trueColor || mono) {
            for (int i = 0; i < numColors; i++) {
                colors[i].red = Cfrac(i, nRed - 1, igam);
                colors[i].green = Cfrac(i, nGreen - 1, igam);
                colors[i].blue = Cfrac(i, nBlue - 1, igam);
            }
        } else {
            int i = 0;
            for (int r = 0; r < nRed; r++) {
                for (int g = 0; g < nGreen; g++) {
                    // Blue runs fastest, so colour r, g, b sits at r * nGreen * nBlue + g * nBlue
                    // + b. The value arrays filled further down depend on this order.
                    for (int b = 0; b < nBlue; b++, i++) {
                        colors[i].red = Cfrac(r, nRed - 1, igam);
                        colors[i].green = Cfrac(g, nGreen - 1, igam);
                        colors[i].blue = Cfrac(b, nBlue - 1, igam);
                    }
                }
            }
        }
        int i;
        for (i = 0; i < numColors; i++) {
            colors[i].flags = DoRed | DoGreen | DoBlue;
            if (!XAllocColor(display, colormap, &colors[i])) {
                // On failure, colours of idle tables are reclaimed for the entries still to come,
                // and the same colour is tried once more.
                if (!ReclaimTableColors(&colorPtr->id, numColors - i) ||
                    !XAllocColor(display, colormap, &colors[i])) {
                    break;
                }
            }
            pixels[i] = colors[i].pixel;
        }
        if (i >= numColors) {
            break;
        }
        /* Too few colours: give back this pass's and try a smaller palette. */
        if (i > 0) {
            XFreeColors(display, colormap, pixels, i, 0);
        }
        Kel_Free((char *)colors);
        Kel_Free((char *)pixels);
        if (mono) {
            // Grey levels halve, so 256 goes to 128 and so on until two or fewer are left, which
            // the top of the loop turns into black and white.
            nRed = nGreen = nBlue = nRed / 2;
        } else if (nRed == 2 && nGreen == 2 && nBlue == 2) {
            // The smallest colour cube didn't fit either, so the next round takes the black and
            // white way out.
            mono = 1;
            nRed = nGreen = nBlue = 2;
        } else {
            // Cuts each channel to about three quarters, 32 to 24 for instance. The rounding sends
            // 3 to 2 and keeps 2 at 2, so a channel doesn't drop below two levels.
            nRed = (nRed * 3 + 2) / 4;
            nGreen = (nGreen * 3 + 2) / 4;
            nBlue = (nBlue * 3 + 2) / 4;
        }
    }

    if (!mono) {
        colorPtr->flags |= COLOR_WINDOW;
    }
    colorPtr->numColors = numColors;
    colorPtr->pixelMap = pixels;
    double gamma = colorPtr->id.gamma;
    unsigned long redMask = 0, greenMask = 0, blueMask = 0;
    if (trueColor && !mono) {
        PixelMasks(colorPtr, &redMask, &greenMask, &blueMask);
    }
    for (int i = 0; i < 256; i++) {
        // Picks the nearest level. With six levels, component 100 gives (500 + 127) / 255 = 2,
        // whose colour is two fifths of full intensity, or 102 at gamma 1. Feeding 102 back in
        // gives level 2 again, so the dithering code can index the value arrays with the quantized
        // component.
        int r = (i * (nRed - 1) + 127) / 255;
        if (mono) {
            colorPtr->colorQuant[0][i] = QuantOf(colors[r].red, gamma);
            /* Images of visuals with a colour table carry colour indexes, as for cubes. */
            colorPtr->redValues[i] = trueColor ? pixels[r] : (unsigned long)r;
            continue;
        }
        int g = (i * (nGreen - 1) + 127) / 255;
        int b = (i * (nBlue - 1) + 127) / 255;
        if (trueColor) {
            // The masks keep one channel of a ramp colour, so the three parts can be added without
            // carrying into each other.
            colorPtr->redValues[i] = pixels[r] & redMask;
            colorPtr->greenValues[i] = pixels[g] & greenMask;
            colorPtr->blueValues[i] = pixels[b] & blueMask;
            colorPtr->colorQuant[0][i] = QuantOf(colors[r].red, gamma);
            colorPtr->colorQuant[1][i] = QuantOf(colors[g].green, gamma);
            colorPtr->colorQuant[2][i] = QuantOf(colors[b].blue, gamma);
        } else {
            // Cube offsets instead of pixels. In a 6/6/6 cube, levels 2, 1 and 3 add up to 72 + 6
            // + 3 = 81, the colour's place in pixelMap.
            colorPtr->redValues[i] = (unsigned long)(r * nGreen * nBlue);
            colorPtr->greenValues[i] = (unsigned long)(g * nBlue);
            colorPtr->blueValues[i] = (unsigned long)b;
            colorPtr->colorQuant[0][i] = QuantOf(colors[r * nGreen * nBlue].red, gamma);
            colorPtr->colorQuant[1][i] = QuantOf(colors[g * nBlue].green, gamma);
            colorPtr->colorQuant[2][i] = QuantOf(colors[b].blue, gamma);
        }
    }
    Kel_Free((char *)colors);
}

// Frees the colours, drops the colormap reference and removes the hash entry. The lookup uses the
// key inside the table, so the table's memory has to go last.
void DisposeColorTable(ClientData clientData) {
    ColorTable *colorPtr = (ColorTable *)clientData;
    if (colorPtr->pixelMap != NULL) {
        if (colorPtr->numColors > 0) {
            XFreeColors(colorPtr->id.display, colorPtr->id.colormap, colorPtr->pixelMap,
                        colorPtr->numColors, 0);
        }
        Kel_Free((char *)colorPtr->pixelMap);
    }
    /* The table holds its colormap from its creation, with or without colours. */
    Qo_FreeColormap(colorPtr->id.display, colorPtr->id.colormap);
    ThreadData *tsdPtr = GetThreadData();
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&tsdPtr->colorTable, (char *)&colorPtr->id);
    if (hPtr == NULL) {
        Kel_Panic("DisposeColorTable couldn't find hash entry");
    }
    Kel_DeleteHashEntry(hPtr);
    Kel_Free((char *)colorPtr);
}

// Drops one reference. The last one either disposes of the table at once, when force is set, or
// queues it for idle time, which lets GetPhotoColorTable rescue it without allocating the colours
// anew. liveRefCount is the caller's business.
void ReleaseColorTable(ColorTable *colorPtr, int force) {
    colorPtr->refCount--;
    if (colorPtr->refCount > 0) {
        return;
    }
    if (force) {
        if (colorPtr->flags & DISPOSE_PENDING) {
            Kel_CancelIdleCall(DisposeColorTable, (ClientData)colorPtr);
            colorPtr->flags &= ~DISPOSE_PENDING;
        }
        DisposeColorTable((ClientData)colorPtr);
    } else if (!(colorPtr->flags & DISPOSE_PENDING)) {
        Kel_DoWhenIdle(DisposeColorTable, (ClientData)colorPtr);
        colorPtr->flags |= DISPOSE_PENDING;
    }
}

void GetPhotoColorTable(PhotoInstance *instancePtr) {
    ThreadData *tsdPtr = GetThreadData();
    ColorTableId id;
    // Clears padding as well, since the hash compares the whole record; stray bytes there would
    // make equal identities look different.
    memset(&id, 0, sizeof(id));
    id.display = instancePtr->display;
    id.colormap = instancePtr->colormap;
    id.palette = instancePtr->palette;
    id.gamma = instancePtr->gamma;
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&tsdPtr->colorTable, (char *)&id, &isNew);
    ColorTable *colorPtr;
    if (isNew) {
        colorPtr = (ColorTable *)Kel_Alloc(sizeof(ColorTable));
        memset(colorPtr, 0, sizeof(*colorPtr));
        colorPtr->id = id;
        // Balanced by the release in DisposeColorTable, so the colormap outlasts the colours taken
        // from it.
        Qo_PreserveColormap(id.display, id.colormap);
        colorPtr->visualInfo = instancePtr->visualInfo;
        Kel_SetHashValue(hPtr, colorPtr);
    } else {
        colorPtr = (ColorTable *)Kel_GetHashValue(hPtr);
    }
    colorPtr->refCount++;
    colorPtr->liveRefCount++;
    // The table was on its way out; without the cancel, the idle call would free it under its new
    // user.
    if (colorPtr->flags & DISPOSE_PENDING) {
        Kel_CancelIdleCall(DisposeColorTable, (ClientData)colorPtr);
        colorPtr->flags &= ~DISPOSE_PENDING;
    }
    // True for a new table and for one emptied by ReclaimTableColors. A black and white table
    // holds no colours by design and is left as it is.
    if (colorPtr->numColors == 0 && !(colorPtr->flags & BLACK_AND_WHITE)) {
        AllocateTableColors(colorPtr);
    }
    instancePtr->colorTablePtr = colorPtr;
}

/* A palette string the instance's visual can show. */
int CheckPalette(PhotoInstance *instancePtr, const char *palette) {
    int values[3];
    int n = 0;
    const char *p = palette;
    while (n < 3) {
        if (*p < '0' || *p > '9') {
            return 0;
        }
        long v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            // Stopping at the first value over 256 also keeps a long run of digits from
            // overflowing.
            if (v > 256) {
                return 0;
            }
        }
        if (v < 2) {
            return 0;
        }
        values[n++] = (int)v;
        if (*p == '\0') {
            break;
        }
        if (*p++ != '/') {
            return 0;
        }
    }
    // Rejects leftover text and palettes of two numbers; one number means grey, three mean red,
    // green and blue.
    if (*p != '\0' || n == 2) {
        return 0;
    }
    int mono = n == 1;
    XVisualInfo *infoPtr = &instancePtr->visualInfo;
    // The colours the depth can number. Deep visuals get a fixed ceiling, because the shift could
    // exceed a 32-bit long.
    long depthColors = infoPtr->depth >= 31 ? 0x7fffffffL : 1L << infoPtr->depth;
    switch (infoPtr->c_class) {
    case DirectColor:
    case TrueColor: {
        int bits[3] = {CountBits(infoPtr->red_mask), CountBits(infoPtr->green_mask),
                       CountBits(infoPtr->blue_mask)};
        for (int i = 0; i < (mono ? 1 : 3); i++) {
            // A channel can't show more levels than its mask has values. With masks of 5, 6 and 5
            // bits, 32/64/32 passes, while the grey palette 64 fails on red.
            if (bits[i] < 31 && values[i] > (1 << bits[i])) {
                return 0;
            }
        }
        if (mono) {
            for (int i = 1; i < 3; i++) {
                if (bits[i] < 31 && values[0] > (1 << bits[i])) {
                    return 0;
                }
            }
        }
        return 1;
    }
    case PseudoColor:
    case StaticColor: {
        // The full cube must fit the colormap: at depth 8, 6/6/6 needs 216 of 256 and passes,
        // 7/7/7 needs 343 and doesn't.
        long count = mono ? values[0] : (long)values[0] * values[1] * values[2];
        return count <= depthColors;
    }
    case GrayScale:
    case StaticGray:
        // Grey visuals take a single number, so colour palettes are refused and the instance falls
        // back to its default.
        return mono && values[0] <= depthColors;
    default:
        return 1;
    }
}

// Builds the palette used when the photo names none or one the visual can't show. The result is a
// unique string, so QoPhotoConfigureInstance can compare palettes by pointer.
Qo_Uid DefaultPalette(const XVisualInfo *infoPtr) {
    static const int paletteChoice[16][3] = {
        {0, 0, 0},    {0, 0, 0},    {0, 0, 0},    {2, 2, 2},    {2, 3, 2},    {3, 4, 2},
        {4, 5, 3},    {5, 6, 4},    {7, 7, 4},    {8, 10, 6},   {10, 12, 8},  {14, 15, 9},
        {16, 20, 12}, {20, 24, 16}, {26, 30, 20}, {32, 32, 30},
    };
    char buf[40];
    int depth = infoPtr->depth;
    switch (infoPtr->c_class) {
    case DirectColor:
    case TrueColor:
        snprintf(buf, sizeof(buf), "%d/%d/%d", 1 << CountBits(infoPtr->red_mask),
                 1 << CountBits(infoPtr->green_mask), 1 << CountBits(infoPtr->blue_mask));
        break;
    case PseudoColor:
    case StaticColor:
        if (depth > 15) {
            snprintf(buf, sizeof(buf), "32/32/32");
        } else if (depth >= 3) {
            // The table is indexed by depth, here 3 to 15. Its cubes leave some room in the
            // colormap: depth 8 gives 7/7/4, which is 196 of 256 colours.
            snprintf(buf, sizeof(buf), "%d/%d/%d", paletteChoice[depth][0],
                     paletteChoice[depth][1], paletteChoice[depth][2]);
        } else {
            snprintf(buf, sizeof(buf), "2");
        }
        break;
    case GrayScale:
    case StaticGray:
        snprintf(buf, sizeof(buf), "%d", depth >= 8 ? 256 : 1 << depth);
        break;
    default:
        snprintf(buf, sizeof(buf), "2");
        break;
    }
    return Qo_GetUid(buf);
}

void DisposeInstanceProc(ClientData clientData) {
    QoPhotoDisposeInstance((PhotoInstance *)clientData);
}

/* The picture record that carries converted rows to the pixmap: 1 bit a pixel for black and
 * white, bytes of colour indexes for visuals with colour tables, else the visual's pixels. */
void MakePictureRecord(PhotoInstance *instancePtr) {
    ColorTable *colorPtr = instancePtr->colorTablePtr;
    int depth = (colorPtr->flags & BLACK_AND_WHITE) ? 1 : instancePtr->visualInfo.depth;
    if (instancePtr->imagePtr != NULL && instancePtr->imagePtr->depth == depth) {
        return;
    }
    if (instancePtr->imagePtr != NULL) {
        // XDestroyImage frees the data it finds, and the pixel buffer belongs to
        // QoPhotoDitherInstance, so the pointer is cleared first.
        instancePtr->imagePtr->data = NULL;
        XDestroyImage(instancePtr->imagePtr);
    }
    // Created without data as one pixel by one, padded to 32 bits. The dithering code sets size,
    // line length and buffer for each run.
    XImage *imagePtr = XCreateImage(instancePtr->display, instancePtr->visualInfo.visual,
                                    (unsigned int)depth, depth == 1 ? XYBitmap : ZPixmap, 0,
                                    NULL, 1, 1, 32, 0);
    imagePtr->byte_order = LSBFirst;
    imagePtr->bitmap_bit_order = LSBFirst;
    if (depth != 1 && depth <= 8 && !IsTrueColor(&instancePtr->visualInfo)) {
        // One byte per index even at depths below 8, which is what the byte store in the dithering
        // loop expects.
        imagePtr->bits_per_pixel = 8;
    }
    instancePtr->imagePtr = imagePtr;
}

} // namespace

/* ---------------------------------------------------------------- instances */

ClientData ImgPhotoGet(Qo_Window qowin, ClientData masterData) {
    PhotoMaster *masterPtr = (PhotoMaster *)masterData;
    Colormap colormap = Qo_Colormap(qowin);
    Display *display = Qo_Display(qowin);
    if (colormap == None) {
        colormap = DefaultColormap(display, Qo_ScreenNumber(qowin));
    }
    for (PhotoInstance *instancePtr = masterPtr->instancePtr; instancePtr != NULL;
         instancePtr = instancePtr->nextPtr) {
        if (instancePtr->colormap == colormap && instancePtr->display == display) {
            // The instance was released but not disposed of yet. After cancelling the disposal,
            // its table reference is dropped and taken again: GetPhotoColorTable restores
            // liveRefCount, cancels a disposal the release may have queued, and allocates colours
            // again if they were reclaimed.
            if (instancePtr->refCount == 0) {
                Kel_CancelIdleCall(DisposeInstanceProc, (ClientData)instancePtr);
                if (instancePtr->colorTablePtr != NULL) {
                    ReleaseColorTable(instancePtr->colorTablePtr, 0);
                }
                GetPhotoColorTable(instancePtr);
            }
            instancePtr->refCount++;
            return (ClientData)instancePtr;
        }
    }

    PhotoInstance *instancePtr = (PhotoInstance *)Kel_Alloc(sizeof(PhotoInstance));
    memset(instancePtr, 0, sizeof(*instancePtr));
    instancePtr->masterPtr = masterPtr;
    instancePtr->display = display;
    instancePtr->colormap = colormap;
    // The instance's own hold on the colormap, dropped at the end of QoPhotoDisposeInstance.
    Qo_PreserveColormap(display, colormap);
    instancePtr->refCount = 1;
    instancePtr->pixmap = None;
    instancePtr->nextPtr = masterPtr->instancePtr;
    masterPtr->instancePtr = instancePtr;

    XVisualInfo templ;
    memset(&templ, 0, sizeof(templ));
    templ.screen = Qo_ScreenNumber(qowin);
    templ.visualid = Qo_Visual(qowin)->visualid;
    int count = 0;
    XVisualInfo *infoPtr = XGetVisualInfo(display, VisualScreenMask | VisualIDMask, &templ, &count);
    if (infoPtr == NULL) {
        Kel_Panic("ImgPhotoGet couldn't find visual for window");
    }
    instancePtr->visualInfo = *infoPtr;
    XFree((char *)infoPtr);
    // Must be set before the instance is configured, as it is the fallback palette there.
    instancePtr->defaultPalette = DefaultPalette(&instancePtr->visualInfo);

    Kel_Interp *interp = masterPtr->interp;
    XGCValues gcValues;
    instancePtr->white = Qo_GetColor(interp, qowin, Qo_GetUid("white"));
    instancePtr->black = Qo_GetColor(interp, qowin, Qo_GetUid("black"));
    // A missing colour isn't an error for the caller: the message is discarded and the screen's
    // own white or black is used below.
    if (instancePtr->white == NULL || instancePtr->black == NULL) {
        Kel_ResetResult(interp);
    }
    // White is the foreground because the 1-bit picture sets a bit for a bright pixel.
    gcValues.foreground = instancePtr->white != NULL ? instancePtr->white->pixel
                                                     : WhitePixelOfScreen(Qo_Screen(qowin));
    gcValues.background = instancePtr->black != NULL ? instancePtr->black->pixel
                                                     : BlackPixelOfScreen(Qo_Screen(qowin));
    gcValues.graphics_exposures = False;
    instancePtr->gc =
        Qo_GetGC(qowin, GCForeground | GCBackground | GCGraphicsExposures, &gcValues);

    QoPhotoConfigureInstance(instancePtr);
    // True when this is the photo's sole instance. The size is announced with an empty changed
    // area.
    if (instancePtr->nextPtr == NULL) {
        Qo_ImageChanged(masterPtr->imageMaster, 0, 0, 0, 0, masterPtr->width,
                        masterPtr->height);
    }
    return (ClientData)instancePtr;
}

// Brings an instance in line with its photo: first the colour table, then the picture record whose
// depth depends on it, then pixmap and error buffer, and last the pixels. The dithering step
// returns without drawing if the earlier ones haven't run.
void QoPhotoConfigureInstance(PhotoInstance *instancePtr) {
    PhotoMaster *masterPtr = instancePtr->masterPtr;
    Qo_Uid palette = masterPtr->palette;
    // An unusable palette is replaced for this instance alone, since another display may well be
    // able to show it.
    if (palette == NULL || palette[0] == '\0' || !CheckPalette(instancePtr, palette)) {
        palette = instancePtr->defaultPalette;
    }
    double gamma = masterPtr->gamma;
    ColorTable *colorPtr = instancePtr->colorTablePtr;
    int tableChanged = 0;
    if (colorPtr == NULL || colorPtr->id.colormap != instancePtr->colormap ||
        colorPtr->id.palette != palette || colorPtr->id.gamma != gamma) {
        // GetPhotoColorTable builds its key from these two fields, so they are set first.
        instancePtr->palette = palette;
        instancePtr->gamma = gamma;
        if (colorPtr != NULL) {
            // The old table is let go before the new one is requested, so that its colours may be
            // reclaimed if the colormap is full.
            colorPtr->liveRefCount--;
            ReleaseColorTable(colorPtr, 0);
        }
        GetPhotoColorTable(instancePtr);
        MakePictureRecord(instancePtr);
        tableChanged = 1;
    }
    if (instancePtr->pixmap == None || instancePtr->errorBuf == NULL ||
        instancePtr->width != masterPtr->width || instancePtr->height != masterPtr->height) {
        QoPhotoInstanceSetSize(instancePtr);
    }
    // The pixmap holds converted pixels, so a new table makes them stale even if the photo itself
    // didn't change.
    if ((masterPtr->flags & QO_PHOTO_IMAGE_CHANGED) || tableChanged) {
        int x, y, width, height;
        QoPhotoValidBox(masterPtr, &x, &y, &width, &height);
        if (width > 0 && height > 0) {
            QoPhotoDitherInstance(instancePtr, x, y, width, height);
        }
    }
}

// Fits pixmap and error buffer to the photo's size, carrying over the part inside the valid box.
// New pixels there aren't computed; that is left to QoPhotoDitherInstance. The instance's width
// and height are updated last, because they describe the old buffers until then.
void QoPhotoInstanceSetSize(PhotoInstance *instancePtr) {
    PhotoMaster *masterPtr = instancePtr->masterPtr;
    int width = masterPtr->width, height = masterPtr->height;
    int bx, by, bw, bh;
    QoPhotoValidBox(masterPtr, &bx, &by, &bw, &bh);
    if (bx + bw > width) {
        bw = width - bx;
    }
    if (by + bh > height) {
        bh = height - by;
    }
    if (bw < 0 || bh < 0) {
        bw = bh = 0;
    }
    int changed = width != instancePtr->width || height != instancePtr->height;
    Display *display = instancePtr->display;
    if (changed || instancePtr->pixmap == None) {
        /* 24-bit on every visual: the host's shallow memory bitmaps keep a fixed colour table
         * of their own, which would alter palette colours. */
        Pixmap newPixmap = Qo_GetPixmap(
            display, RootWindow(display, instancePtr->visualInfo.screen), width > 0 ? width : 1,
            height > 0 ? height : 1, 24);
        if (newPixmap != None) {
            // The pixmap is deeper than some visuals, so it is tied to the colormap its pixel
            // values belong to.
            QoSetPixmapColormap(newPixmap, instancePtr->colormap);
            if (instancePtr->pixmap != None) {
                if (bw > 0 && bh > 0) {
                    XCopyArea(display, instancePtr->pixmap, newPixmap, instancePtr->gc, bx, by,
                              (unsigned int)bw, (unsigned int)bh, bx, by);
                }
                Qo_FreePixmap(display, instancePtr->pixmap);
            }
        }
        instancePtr->pixmap = newPixmap;
    }
    if (changed || instancePtr->errorBuf == NULL) {
        // Three signed bytes per pixel, one error for each channel; a grey instance uses the first
        // of them.
        size_t pitch = (size_t)width * 3;
        size_t size = pitch * (size_t)height;
        signed char *newError = (signed char *)Kel_Alloc((unsigned int)(size > 0 ? size : 1));
        signed char *oldError = instancePtr->errorBuf;
        // In this case the kept rows are copied over their full width, so clearing the rows above
        // and below the box is enough. Otherwise the columns beside the box need zeros too, and
        // the whole buffer is cleared.
        if (oldError != NULL && (width == instancePtr->width || bw == width)) {
            memset(newError, 0, (size_t)by * pitch);
            memset(newError + (size_t)(by + bh) * pitch, 0, size - (size_t)(by + bh) * pitch);
        } else {
            memset(newError, 0, size);
        }
        if (oldError != NULL && bw > 0 && bh > 0) {
            // Taken from the instance's width, which is still the old one here; rows start at
            // other offsets in the two buffers if the width changed.
            size_t oldPitch = (size_t)instancePtr->width * 3;
            if (width == instancePtr->width) {
                memcpy(newError + (size_t)by * pitch, oldError + (size_t)by * oldPitch,
                       (size_t)bh * pitch);
            } else {
                for (int row = by; row < by + bh; row++) {
                    memcpy(newError + (size_t)row * pitch + (size_t)bx * 3,
                           oldError + (size_t)row * oldPitch + (size_t)bx * 3, (size_t)bw * 3);
                }
            }
        }
        if (oldError != NULL) {
            Kel_Free((char *)oldError);
        }
        instancePtr->errorBuf = newError;
    }
    instancePtr->width = width;
    instancePtr->height = height;
}

// Zero errors make the next dithering run start as on a fresh image. The size comes from the
// instance, not the photo, since that is how the buffer was allocated.
void QoPhotoClearErrors(PhotoInstance *instancePtr) {
    if (instancePtr->errorBuf != NULL) {
        memset(instancePtr->errorBuf, 0,
               (size_t)instancePtr->width * (size_t)instancePtr->height * 3);
    }
}

void ImgPhotoDisplayProc(ClientData clientData, Display *display, Drawable drawable,
                         int imageX, int imageY, int width, int height, int drawableX,
                         int drawableY) {
    PhotoInstance *instancePtr = (PhotoInstance *)clientData;
    if (instancePtr->pixmap == None) {
        return;
    }
    // Clipping to the valid region leaves the drawable untouched where the photo has no data.
    QoSetRegion(display, instancePtr->gc, instancePtr->masterPtr->validRegion);
    // Moves the region from image to drawable coordinates. With imageX 10 and drawableX 50 the
    // origin is 40, so image column 10 lands on 50.
    XSetClipOrigin(display, instancePtr->gc, drawableX - imageX, drawableY - imageY);
    XCopyArea(display, instancePtr->pixmap, drawable, instancePtr->gc, imageX, imageY,
              (unsigned int)width, (unsigned int)height, drawableX, drawableY);
    // The same GC serves the copies and puts into the pixmap, which a leftover clip would cut off.
    QoSetRegion(display, instancePtr->gc, NULL);
    XSetClipOrigin(display, instancePtr->gc, 0, 0);
}

// The last release doesn't free the instance but queues it for idle time, so that ImgPhotoGet can
// take it up again with its pixmap intact. Until then it stays in the photo's list.
void ImgPhotoFreeProc(ClientData clientData, Display *) {
    PhotoInstance *instancePtr = (PhotoInstance *)clientData;
    instancePtr->refCount--;
    if (instancePtr->refCount > 0) {
        return;
    }
    if (instancePtr->colorTablePtr != NULL) {
        instancePtr->colorTablePtr->liveRefCount--;
    }
    Kel_DoWhenIdle(DisposeInstanceProc, (ClientData)instancePtr);
}

// Frees what the instance holds and unlinks it from its photo, whatever its reference count. The
// idle call is cancelled first, since this can be reached directly while one is still queued.
void QoPhotoDisposeInstance(PhotoInstance *instancePtr) {
    Kel_CancelIdleCall(DisposeInstanceProc, (ClientData)instancePtr);
    Display *display = instancePtr->display;
    if (instancePtr->pixmap != None) {
        Qo_FreePixmap(display, instancePtr->pixmap);
    }
    if (instancePtr->gc != None) {
        Qo_FreeGC(display, instancePtr->gc);
    }
    if (instancePtr->imagePtr != NULL) {
        instancePtr->imagePtr->data = NULL;
        XDestroyImage(instancePtr->imagePtr);
    }
    if (instancePtr->errorBuf != NULL) {
        Kel_Free((char *)instancePtr->errorBuf);
    }
    if (instancePtr->colorTablePtr != NULL) {
        // Forced, so the table goes now if this was its last user, while its display is still at
        // hand.
        ReleaseColorTable(instancePtr->colorTablePtr, 1);
    }
    if (instancePtr->white != NULL) {
        Qo_FreeColor(instancePtr->white);
    }
    if (instancePtr->black != NULL) {
        Qo_FreeColor(instancePtr->black);
    }
    PhotoMaster *masterPtr = instancePtr->masterPtr;
    if (masterPtr->instancePtr == instancePtr) {
        masterPtr->instancePtr = instancePtr->nextPtr;
    } else {
        PhotoInstance *prevPtr = masterPtr->instancePtr;
        while (prevPtr != NULL && prevPtr->nextPtr != instancePtr) {
            prevPtr = prevPtr->nextPtr;
        }
        if (prevPtr != NULL) {
            prevPtr->nextPtr = instancePtr->nextPtr;
        }
    }
    Qo_FreeColormap(display, instancePtr->colormap);
    Kel_Free((char *)instancePtr);
}

/* ---------------------------------------------------------------- dithering */

void QoPhotoDitherInstance(PhotoInstance *instancePtr, int xStart, int yStart, int width,
                           int height) {
    PhotoMaster *masterPtr = instancePtr->masterPtr;
    ColorTable *colorPtr = instancePtr->colorTablePtr;
    XImage *imagePtr = instancePtr->imagePtr;
    // The errors are addressed with the photo's width, so a size that doesn't match the buffers
    // would reach outside them.
    if (colorPtr == NULL || imagePtr == NULL || instancePtr->pixmap == None ||
        instancePtr->errorBuf == NULL || instancePtr->width != masterPtr->width ||
        instancePtr->height != masterPtr->height) {
        return;
    }
    // A start of -5 with width 20 becomes 0 with width 15, so the right edge stays where it was.
    if (xStart < 0) {
        width += xStart;
        xStart = 0;
    }
    if (yStart < 0) {
        height += yStart;
        yStart = 0;
    }
    if (width > masterPtr->width - xStart) {
        width = masterPtr->width - xStart;
    }
    if (height > masterPtr->height - yStart) {
        height = masterPtr->height - yStart;
    }
    if (width <= 0 || height <= 0) {
        return;
    }

    int nRed = 2, nGreen = 2, nBlue = 2;
    int n = sscanf(colorPtr->id.palette, "%d/%d/%d", &nRed, &nGreen, &nBlue);
    // With 256 or more levels a channel, the visual shows the components as they are and there is
    // no error to spread.
    int doDithering = !(IsTrueColor(&colorPtr->visualInfo) && nRed >= 256 &&
                        (n == 1 || (nGreen >= 256 && nBlue >= 256)));
    int bitsPerPixel = imagePtr->bits_per_pixel;
    // Rounds up to strips of about 65536 pixels, which bounds the buffer: 103 rows at width 640.
    // The request's height caps it.
    int nLines = (65535 + width) / width;
    if (nLines < 1) {
        nLines = 1;
    }
    if (nLines > height) {
        nLines = height;
    }
    // Lines are padded to four bytes, as the picture record was created: 10 pixels of 24 bits take
    // 30 bytes and get 32.
    int bytesPerLine = ((bitsPerPixel * width + 31) >> 3) & ~3;
    imagePtr->width = width;
    imagePtr->height = nLines;
    imagePtr->bytes_per_line = bytesPerLine;
    unsigned char *data =
        (unsigned char *)Kel_Alloc((unsigned int)((size_t)bytesPerLine * (size_t)nLines));
    imagePtr->data = (char *)data;

    int photoWidth = masterPtr->width;
    size_t srcPitch = (size_t)photoWidth * 4;
    long errPitch = (long)photoWidth * 3;
    int useLuminance = (masterPtr->flags & QO_PHOTO_COLOR_IMAGE) != 0;
    int mapColors = (colorPtr->flags & MAP_COLORS) != 0;
    int msbFirst = imagePtr->bitmap_bit_order == MSBFirst;

    for (int yStrip = yStart; yStrip < yStart + height; yStrip += nLines) {
        // The last strip may be shorter. The loop step then adds the shortened count and lands
        // exactly on the end.
        if (nLines > yStart + height - yStrip) {
            nLines = yStart + height - yStrip;
            imagePtr->height = nLines;
        }
        // Needed for 1-bit pictures, whose bits are only ever set, not cleared, in the loop.
        memset(data, 0, (size_t)bytesPerLine * (size_t)nLines);
        for (int yy = 0; yy < nLines; yy++) {
            int y = yStrip + yy;
            const unsigned char *srcPtr =
                masterPtr->pix32 + (size_t)y * srcPitch + (size_t)xStart * 4;
            signed char *errPtr = instancePtr->errorBuf + (size_t)y * (size_t)errPitch +
                                  (size_t)xStart * 3;
            unsigned char *dstLine = data + (size_t)yy * (size_t)bytesPerLine;
            for (int x = xStart; x < xStart + width; x++, srcPtr += 4, errPtr += 3) {
                int components = (colorPtr->flags & COLOR_WINDOW) ? 3 : 1;
                int q[3];
                for (int c = 0; c < components; c++) {
                    int input;
                    if (components == 3) {
                        input = srcPtr[c];
                    } else if (useLuminance) {
                        // The weights add up to 32, and the 16 rounds before the shift. Pixel 200,
                        // 100, 50 gives 4066 >> 5 = 127, and white stays 255.
                        input = (srcPtr[0] * 11 + srcPtr[1] * 16 + srcPtr[2] * 5 + 16) >> 5;
                    } else {
                        input = srcPtr[0];
                    }
                    if (!doDithering) {
                        q[c] = input;
                        continue;
                    }
                    int e = 0;
                    // Floyd-Steinberg from the receiving side: 7 parts from the left neighbour and
                    // 1, 5 and 3 from the upper left, upper and upper right, in sixteenths. The
                    // tests leave out neighbours outside the photo, not those outside the
                    // rectangle.
                    if (x > 0) {
                        e += errPtr[c - 3] * 7;
                    }
                    if (y > 0) {
                        if (x > 0) {
                            e += errPtr[c - errPitch - 3];
                        }
                        e += errPtr[c - errPitch] * 5;
                        if (x + 1 < photoWidth) {
                            e += errPtr[c - errPitch + 3] * 3;
                        }
                    }
                    // 2056 is 128 * 16 + 8: the sum can't fall below -2048, so the shift works on
                    // a positive number, and the 8 rounds. A sum of 100 adds 6, and -100 takes 6
                    // away.
                    int v = ((e + 2056) >> 4) - 128 + input;
                    v = v < 0 ? 0 : v > 255 ? 255 : v;
                    int level;
                    // A black and white table has no colorQuant entries, so the nearer of the two
                    // extremes is picked directly.
                    if (bitsPerPixel == 1) {
                        level = v >= 128 ? 255 : 0;
                    } else {
                        level = colorPtr->colorQuant[c][v];
                    }
                    // What this pixel shows too dark or too bright, held within a signed byte for
                    // its right and lower neighbours to read.
                    int err = v - level;
                    errPtr[c] = (signed char)(err < -128 ? -128 : err > 127 ? 127 : err);
                    q[c] = level;
                }
                int dx = x - xStart;
                if (bitsPerPixel == 1) {
                    if (q[0] >= 128) {
                        dstLine[dx >> 3] |= (unsigned char)(msbFirst ? 0x80 >> (dx & 7)
                                                                     : 1 << (dx & 7));
                    }
                    continue;
                }
                unsigned long pixel;
                if (components == 3) {
                    // For a masked visual the sum is the pixel itself; for a colour cube it is an
                    // index into pixelMap.
                    pixel = colorPtr->redValues[q[0]] + colorPtr->greenValues[q[1]] +
                            colorPtr->blueValues[q[2]];
                } else {
                    pixel = colorPtr->redValues[q[0]];
                }
                if (mapColors) {
                    pixel = colorPtr->pixelMap[pixel];
                }
                if (bitsPerPixel == 8) {
                    dstLine[dx] = (unsigned char)pixel;
                } else {
                    XPutPixel(imagePtr, dx, yy, pixel);
                }
            }
        }
        // The pixel map goes along because strips for visuals with a colour table hold indexes;
        // for black and white it is NULL with a count of zero.
        QoPutImage(colorPtr->pixelMap, colorPtr->numColors, instancePtr->display,
                   instancePtr->pixmap, instancePtr->gc, imagePtr, 0, 0, xStart, yStrip,
                   (unsigned int)width, (unsigned int)nLines);
    }
    // The record outlives this buffer, so the pointer is cleared before anything can destroy the
    // record with it.
    imagePtr->data = NULL;
    Kel_Free((char *)data);
}
