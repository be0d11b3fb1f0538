/* Start and end of the toolkit's use of PM: screen metrics, device capabilities, the memory
 * presentation space, the QoChild class, the emulated display, and small start-up services. */
#include "kelOS2.h"
#include "qoOS2Int.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>

#ifndef CAPS_COUNT
/* Capability indices, for a host whose GPI has no device contexts yet. */
#define CAPS_HEIGHT 4L
#define CAPS_WIDTH 5L
#define CAPS_VERTICAL_RESOLUTION 8L
#define CAPS_HORIZONTAL_RESOLUTION 9L
#define CAPS_COLORS 14L
#define CAPS_COLOR_PLANES 15L
#define CAPS_COLOR_BITCOUNT 16L
#define CAPS_COLOR_TABLE_SUPPORT 17L
#define CAPS_ADDITIONAL_GRAPHICS 32L
#define CAPS_COLOR_INDEX 34L
#endif

// Shared by the whole process: QoOS2InitPM fills it, and QoOS2ExitPM clears its handles.
QoOS2PMState qoOS2PM;
// Indexed by logical font id. Ids 1 to 4 are the presets, so nextLogicalFont starts at 5.
QoOS2LogFont qoOS2LogFonts[QO_OS2_LOGFONTS];
LONG nextLogicalFont = 5;

namespace {

// Each thread has its own display and clipboard flag. A NULL dispPtr means that the thread has not
// opened a display, which is how QopOpenDisplay tells the first call from later ones.
struct DisplayThreadData {
    QoDisplay *dispPtr;
    int updatingClipboard;
};

Kel_ThreadDataKey displayDataKey;

DisplayThreadData *DisplayData() {
    return (DisplayThreadData *)Kel_GetThreadData(&displayDataKey, sizeof(DisplayThreadData));
}

// Tested in CAPS_ADDITIONAL_GRAPHICS; when set, the device has palette support and the visual
// becomes PseudoColor.
const int paletteManagerBit = 0x100;

/* The four preset logical fonts, made in the memory presentation space; an entry keeps the
 * requested attributes when the font's metrics cannot be had. */
void CreatePresetFonts() {
    HPS hps = (HPS)qoOS2PM.memPS;
    static const struct {
        const char *face;
        LONG maxBaselineExt;
        LONG aveCharWidth;
    } presets[4] = {
        {"System Monospaced", 20, 9},
        {"System Proportional", 20, 8},
        {"WarpSans", 16, 6},
        {"WarpSans Bold", 16, 7},
    };
    // The id serves as both the PM font id and the table index, while the presets array counts
    // from 0.
    for (LONG id = 1; id <= 4; id++) {
        QoOS2LogFont *entry = &qoOS2LogFonts[id];
        memset(entry, 0, sizeof(*entry));
        FATTRS *fa = &entry->fattrs;
        fa->usRecordLength = sizeof(FATTRS);
        // The entry was just zeroed, so copying at most FACESIZE - 1 characters leaves the name
        // terminated.
        strncpy(fa->szFacename, presets[id - 1].face, FACESIZE - 1);
        fa->lMaxBaselineExt = presets[id - 1].maxBaselineExt;
        fa->lAveCharWidth = presets[id - 1].aveCharWidth;
        fa->fsFontUse = FATTR_FONTUSE_NOMIX;
        GpiCreateLogFont(hps, NULL, id, fa);
        // The metrics query answers for the selected font, so the new font must be selected first.
        GpiSetCharSet(hps, id);
        FONTMETRICS fm;
        if (GpiQueryFontMetrics(hps, sizeof(fm), &fm)) {
            // The request is overwritten with what PM actually chose, so a later creation from
            // this entry asks for that same font.
            fa->fsSelection = fm.fsSelection;
            fa->lMatch = fm.lMatch;
            memcpy(fa->szFacename, fm.szFacename, FACESIZE);
            fa->idRegistry = fm.idRegistry;
            fa->usCodePage = fm.usCodePage;
            fa->lMaxBaselineExt = fm.lMaxBaselineExt;
            fa->lAveCharWidth = fm.lAveCharWidth;
            fa->fsType = fm.fsType;
            entry->outline = (fm.fsDefn & FM_DEFN_OUTLINE) ? 1 : 0;
            /* Tenths of a point of the em height at the font resolution, so that the
             * character box of a later selection is the font's own em. */
            LONG fontRes = qoOS2PM.caps[CAPS_VERTICAL_FONT_RES] > 0
                               ? qoOS2PM.caps[CAPS_VERTICAL_FONT_RES]
                               : 100;
            // An em height of 16 at a resolution of 96 gives 120.47, which rounds to 120, or 12
            // points.
            entry->pointSize = (LONG)(fm.lEmHeight * 722.818 / fontRes + 0.5);
            entry->reserved[0] = 0;
            entry->reserved[1] = 1;
            entry->reserved[2] = 0;
        }
    }
    // Deselects the last preset, so the shared memory space is left with the default font.
    GpiSetCharSet(hps, LCID_DEFAULT);
}

/* Reads the capabilities of the display through a memory device context and makes the memory
 * presentation space with a screen-sized bitmap; false when the space cannot be made. */
bool OpenMemorySpace() {
#ifdef CAPS_COUNT
    PSZ data[4] = {NULL, (PSZ) "DISPLAY", NULL, NULL};
    HDC hdc = DevOpenDC((HAB)qoOS2PM.hab, OD_MEMORY, "*", 0, (PDEVOPENDATA)data, NULLHANDLE);
    // Stored at once, so QoOS2ExitPM can close it even when the presentation space cannot be made.
    qoOS2PM.memDC = hdc;
    // The query starts at the first capability, so each CAPS_ constant is also its index in caps.
    // It must come before QoOS2CreateScreenBitmap, which takes the planes and bit count from
    // there.
    DevQueryCaps(hdc, CAPS_FAMILY, QO_PM_CAPS_COUNT, qoOS2PM.caps);
    SIZEL size = {0, 0};
    HPS hps = GpiCreatePS((HAB)qoOS2PM.hab, hdc, &size, PU_PELS | GPIA_ASSOC);
    if (hps == NULLHANDLE) {
        return false;
    }
    qoOS2PM.memPS = hps;
#ifdef CM_MODE2
    GpiSetCharMode(hps, CM_MODE2);
#endif
    qoOS2PM.memBitmap = QoOS2CreateScreenBitmap(hps);
    GpiSetBitmap(hps, qoOS2PM.memBitmap);
    // With palette support nextColor is left alone; the colour table below matters only to devices
    // without it.
    if (qoOS2PM.caps[CAPS_ADDITIONAL_GRAPHICS] & paletteManagerBit) {
        return true;
    }
    if (qoOS2PM.caps[CAPS_COLOR_TABLE_SUPPORT] != 0) {
        // 16 stands if the query fails. Otherwise the next free index follows the highest one
        // loaded, so a highest index of 15 also gives 16.
        qoOS2PM.nextColor = 16;
        LONG info[4];
        if (GpiQueryColorData(hps, 4, info)) {
            qoOS2PM.nextColor = info[3] + 1;
        }
    }
    return true;
#else
    /* Without device contexts the host screen is the default true-colour screen. */
    memset(qoOS2PM.caps, 0, sizeof(qoOS2PM.caps));
    // The sizes come from the system values that QoOS2InitPM reads before it calls this function.
    qoOS2PM.caps[CAPS_WIDTH] = qoOS2PM.screenWidth;
    qoOS2PM.caps[CAPS_HEIGHT] = qoOS2PM.screenHeight;
    qoOS2PM.caps[CAPS_VERTICAL_RESOLUTION] = 3780;
    qoOS2PM.caps[CAPS_HORIZONTAL_RESOLUTION] = 3780;
    qoOS2PM.caps[CAPS_COLORS] = 16777216;
    qoOS2PM.caps[CAPS_COLOR_PLANES] = 1;
    qoOS2PM.caps[CAPS_COLOR_BITCOUNT] = 24;
    qoOS2PM.caps[CAPS_COLOR_INDEX] = 255;
    return true;
#endif
}

/* The visual of the screen, from the device's colour capabilities. */
void FillVisual(Visual *visual, int depth) {
    memset(visual, 0, sizeof(*visual));
    visual->visualid = 0;
    visual->bits_per_rgb = depth;
    // Palette support is tested before the depth, so such a device is PseudoColor at any depth.
    if (qoOS2PM.caps[CAPS_ADDITIONAL_GRAPHICS] & paletteManagerBit) {
        visual->c_class = PseudoColor;
        visual->map_entries = (int)qoOS2PM.caps[CAPS_COLORS];
    } else if (depth == 4) {
        visual->c_class = StaticColor;
        // The capability is the highest colour index, not a count: 15 means 16 entries.
        visual->map_entries = (int)qoOS2PM.caps[CAPS_COLOR_INDEX] + 1;
    } else if (depth == 8) {
        visual->c_class = StaticColor;
        visual->map_entries = 256;
    } else if (depth == 12) {
        visual->c_class = TrueColor;
        visual->map_entries = (int)qoOS2PM.caps[CAPS_COLOR_INDEX] + 1;
        // Red sits in the low byte, green in the second and blue in the third. Each mask keeps the
        // top bits that the depth can show: 4 each here, and 5, 6 and 5 at depth 16.
        visual->red_mask = 0xf0;
        visual->green_mask = 0xf000;
        visual->blue_mask = 0xf00000;
    } else if (depth == 16) {
        visual->c_class = TrueColor;
        visual->map_entries = (int)qoOS2PM.caps[CAPS_COLOR_INDEX] + 1;
        visual->red_mask = 0xf8;
        visual->green_mask = 0xfc00;
        visual->blue_mask = 0xf80000;
    } else {
        /* 24 bits or more; other depths are treated alike. */
        visual->c_class = TrueColor;
        visual->map_entries = 256;
        visual->red_mask = 0xff;
        visual->green_mask = 0xff00;
        visual->blue_mask = 0xff0000;
    }
}

// The procedure is defined only if the interpreter has none, so an application can supply its own
// qoInit. The default one deletes itself before it looks for the library, so it runs once.
const char initScript[] = "if {[info proc qoInit]==\"\"} {\n"
                          "  proc qoInit {} {\n"
                          "    global qo_library qo_version qo_patchLevel\n"
                          "      rename qoInit {}\n"
                          "    kel_findLibrary qo $qo_version $qo_patchLevel qo.kel QO_LIBRARY "
                          "qo_library\n"
                          "  }\n"
                          "}\n"
                          "qoInit";

std::mutex presetFontsLock;
std::atomic<bool> presetFontsMade(false);

} // namespace

/* In the screen's own format: on a planar screen a single plane of its bit count would hold
 * only two colours. */
HBITMAP QoOS2CreateScreenBitmap(HPS hps) {
    BITMAPINFOHEADER2 header;
    memset(&header, 0, sizeof(header));
    header.cbFix = 16;
    header.cx = (ULONG)qoOS2PM.screenWidth;
    header.cy = (ULONG)qoOS2PM.screenHeight;
    LONG planes = qoOS2PM.caps[CAPS_COLOR_PLANES];
    // A plane count of zero or less is taken as one plane.
    header.cPlanes = (USHORT)(planes > 0 ? planes : 1);
    header.cBitCount = (USHORT)qoOS2PM.caps[CAPS_COLOR_BITCOUNT];
    return GpiCreateBitmap(hps, &header, 0, NULL, NULL);
}

/* The preset fonts are made at the first use of the logical-font table rather than at PM
 * start, so that a script that shows no text opens no font file. */
void QoOS2CreatePresetFonts(void) {
    // The acquire load pairs with the release store below: a thread that sees true also sees the
    // finished font table, and skips the lock.
    if (presetFontsMade.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard<std::mutex> guard(presetFontsLock);
    // Tested again under the lock, because another thread may have made the fonts while this one
    // waited. The mutex already gives the ordering, so a relaxed load is enough.
    if (!presetFontsMade.load(std::memory_order_relaxed)) {
        CreatePresetFonts();
        // Set only after the fonts are made; set earlier, it would let other threads read a
        // half-filled table.
        presetFontsMade.store(true, std::memory_order_release);
    }
}

extern "C" {

// Returns the anchor block handle, or 0 when any required step fails. Handles obtained before a
// failure stay in qoOS2PM, where QoOS2ExitPM can find them.
unsigned long QoOS2InitPM(void) {
    PTIB tib;
    PPIB pib;
    if (DosGetInfoBlocks(&tib, &pib) == NO_ERROR && pib != NULL) {
        // The process type is changed before PM is initialized below. If the information blocks
        // cannot be had, start-up goes on without the change.
        pib->pib_ultype = 3;
    }
    KelOS2SetUsePm(1);
    if (!KelOS2PMInitialize()) {
        return 0;
    }
    qoOS2PM.hab = KelOS2GetHAB();
    qoOS2PM.hmq = KelOS2GetHMQ();
    if (qoOS2PM.hab == 0 || qoOS2PM.hmq == 0) {
        return 0;
    }
    // The screen size must be known before OpenMemorySpace, which makes a bitmap of that size.
    qoOS2PM.screenWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    qoOS2PM.screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    qoOS2PM.titleBarHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    qoOS2PM.borderWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER);
    qoOS2PM.borderHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYBORDER);
    qoOS2PM.sizeBorderWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    qoOS2PM.sizeBorderHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);
#ifdef SV_CXDLGFRAME
    qoOS2PM.dlgFrameWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
    qoOS2PM.dlgFrameHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYDLGFRAME);
#endif
    if (!OpenMemorySpace()) {
        return 0;
    }
    return qoOS2PM.hab;
}

void QoOS2ExitPM(void) {
#ifdef CAPS_COUNT
    if (qoOS2PM.memPS != 0) {
        // The bitmap is deselected and the space destroyed before the bitmap is deleted, and the
        // device context is closed last.
        GpiSetBitmap(qoOS2PM.memPS, NULLHANDLE);
        GpiDestroyPS(qoOS2PM.memPS);
    }
    if (qoOS2PM.memBitmap != 0) {
        GpiDeleteBitmap(qoOS2PM.memBitmap);
    }
    if (qoOS2PM.memDC != 0) {
        DevCloseDC(qoOS2PM.memDC);
    }
#endif
    // Zeroed handles make a second call harmless, since each release above and below tests its
    // handle first.
    qoOS2PM.memPS = qoOS2PM.memBitmap = qoOS2PM.memDC = 0;
    if (qoOS2PM.hab != 0) {
        // The queue belongs to the anchor block, so it is destroyed before WinTerminate ends that
        // block.
        if (qoOS2PM.hmq != 0) {
            WinDestroyMsgQueue(qoOS2PM.hmq);
        }
        WinTerminate(qoOS2PM.hab);
    }
    qoOS2PM.hab = qoOS2PM.hmq = 0;
}

void QoOS2XInit(void) {
    if (QoOS2InitPM() == 0) {
        Kel_Panic("Unable to initialize Presentation Manager");
        return;
    }
    // The class is registered once, however often this runs, until QoOS2XCleanup clears the flag.
    if (!qoOS2PM.classRegistered) {
        qoOS2PM.classRegistered = 1;
        // Each window of the class gets extra room for one pointer.
        if (!WinRegisterClass(qoOS2PM.hab, "QoChild", QoOS2ChildProc, 0, sizeof(void *))) {
            Kel_Panic("Unable to register QoChild class");
        }
    }
}

void QoOS2XCleanup(unsigned long) { qoOS2PM.classRegistered = 0; }

unsigned long Qo_GetHMODULE(void) { return qoOS2PM.hModule; }

// An explicit name wins, then the DISPLAY variable, then "PM:0"; empty strings count as missing.
// The result may be the argument, the environment's own storage or a literal, so the caller must
// not free it.
const char *QoGetDefaultScreenName(Kel_Interp *, const char *screenName) {
    if (screenName == NULL || screenName[0] == '\0') {
        screenName = getenv("DISPLAY");
        if (screenName == NULL || screenName[0] == '\0') {
            screenName = "PM:0";
        }
    }
    return screenName;
}

// A thread has at most one display. Opening it again under the same name returns the same record,
// and any other name returns NULL.
QoDisplay *QopOpenDisplay(const char *displayName) {
    DisplayThreadData *tsdPtr = DisplayData();
    if (tsdPtr->dispPtr != NULL) {
        return strcmp(tsdPtr->dispPtr->display->display_name, displayName) == 0 ? tsdPtr->dispPtr
                                                                                 : NULL;
    }
    Display *display = (Display *)Kel_Alloc(sizeof(Display));
    memset(display, 0, sizeof(*display));
    size_t length = strlen(displayName);
    display->display_name = (char *)Kel_Alloc((int)length + 1);
    memcpy(display->display_name, displayName, length + 1);
    display->nscreens = 1;
    display->request = 1;
    display->qlen = 0;
    display->default_screen = 0;

    Screen *screen = (Screen *)Kel_Alloc(sizeof(Screen));
    memset(screen, 0, sizeof(*screen));
    // The root window is an ordinary drawable record around the desktop handle. Its NULL owner
    // marks it as having no QoWindow, which code reading the owner must test for.
    QoOS2Drawable *rootPtr = (QoOS2Drawable *)Kel_Alloc(sizeof(QoOS2Drawable));
    memset(rootPtr, 0, sizeof(*rootPtr));
    rootPtr->kind = QO_WINDOW;
    rootPtr->handle = HWND_DESKTOP;
    rootPtr->owner = NULL;
    Visual *visual = (Visual *)Kel_Alloc(sizeof(Visual));
    long planes = qoOS2PM.caps[CAPS_COLOR_PLANES];
    // The plane count is stored in the pointer field itself, and Qo_GetPixmap casts it back. It
    // must never be followed as a pointer.
    screen->ext_data = (XExtData *)(intptr_t)planes;
    screen->display = display;
    screen->root = (Window)rootPtr;
    screen->width = (int)qoOS2PM.screenWidth;
    screen->height = (int)qoOS2PM.screenHeight;
    long hres = qoOS2PM.caps[CAPS_HORIZONTAL_RESOLUTION];
    long vres = qoOS2PM.caps[CAPS_VERTICAL_RESOLUTION];
    // Resolutions are in pels per metre, so this gives millimetres: 1024 pels at 3780 make 270. An
    // unknown resolution gives 0 instead of a division by zero.
    screen->mwidth = hres > 0 ? (int)(screen->width * 1000L / hres) : 0;
    screen->mheight = vres > 0 ? (int)(screen->height * 1000L / vres) : 0;
    // Depth counts all planes together: 4 planes of 1 bit make depth 4.
    screen->root_depth = (int)(planes * qoOS2PM.caps[CAPS_COLOR_BITCOUNT]);
    FillVisual(visual, screen->root_depth);
    screen->root_visual = visual;
    screen->cmap = XCreateColormap(display, screen->root, visual, AllocNone);
    screen->white_pixel = 0xffffff;
    screen->black_pixel = 0;
    display->screens = screen;

    QoDisplay *dispPtr = (QoDisplay *)Kel_Alloc(sizeof(QoDisplay));
    memset(dispPtr, 0, sizeof(*dispPtr));
    dispPtr->display = display;
    tsdPtr->dispPtr = dispPtr;
    tsdPtr->updatingClipboard = 0;
    return dispPtr;
}

// The flag is kept per thread, so one thread's clipboard update is not seen by another.
void QoOS2UpdatingClipboard(int mode) { DisplayData()->updatingClipboard = mode; }

int QoOS2IsUpdatingClipboard(void) { return DisplayData()->updatingClipboard; }

void QopCloseDisplay(QoDisplay *dispPtr) {
    DisplayThreadData *tsdPtr = DisplayData();
    // Only the display opened by the calling thread can be closed; anything else is a panic.
    if (tsdPtr->dispPtr != dispPtr) {
        Kel_Panic("QopCloseDisplay: tried to call QopCloseDisplay on another display\n");
        return;
    }
    // Cleared first, so a later QopOpenDisplay in this thread builds a new display.
    tsdPtr->dispPtr = NULL;
    Display *display = dispPtr->display;
    Screen *screen = display->screens;
    // The colormap goes while display and screen are still whole; after it, each part is freed
    // before the record that points to it.
    XFreeColormap(display, screen->cmap);
    Kel_Free((char *)screen->root_visual);
    Kel_Free((char *)screen->root);
    Kel_Free((char *)screen);
    Kel_Free(display->display_name);
    Kel_Free((char *)display);
    Kel_Free(dispPtr->name);
    Kel_Free((char *)dispPtr);
}

int QopInit(Kel_Interp *interp) { return Kel_Eval(interp, initScript); }

void QopGetAppName(Kel_Interp *interp, Kel_DString *namePtr) {
    const char *name = Kel_GetVar(interp, "argv0", KEL_GLOBAL_ONLY);
    bool done = false;
    if (name != NULL) {
        int argc;
        char **argv;
        Kel_SplitPath(name, &argc, &argv);
        if (argc > 0) {
            const char *last = argv[argc - 1];
            const char *dot = strrchr(last, '.');
            // Only the last extension is cut: "demo.kel" gives "demo" and "a.b.kel" gives "a.b". A
            // name such as ".kel" leaves nothing, so the fallback "qo" is used.
            size_t length = dot != NULL ? (size_t)(dot - last) : strlen(last);
            if (length > 0) {
                Kel_DStringAppend(namePtr, last, (int)length);
                done = true;
            }
        }
        Kel_Free((char *)argv);
    }
    if (!done) {
        Kel_DStringAppend(namePtr, "qo", -1);
    }
}

void QopDisplayWarning(const char *msg, const char *title) {
    WinMessageBox(HWND_DESKTOP, NULLHANDLE, msg, title, 0L, MB_OK | MB_WARNING | MB_MOVEABLE);
}

int QoGetServerInfo(Kel_Interp *interp, Qo_Window) {
    ULONG info[3] = {0, 0, 0};
    // The three version values have consecutive indices, so one call fills the array. It starts as
    // zeros in case the query fails.
    DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_REVISION, info, sizeof(info));
    char buffer[64];
    int major = (int)info[0], minor = (int)info[1], revision = (int)info[2];
    int first, second;
    // Later systems keep major 20 and carry the release in the minor number: 20 and 45 give 4.5,
    // while 20 and 11 give 2.11 through the other branch.
    if (major == 20 && minor > 11) {
        first = minor / 10;
        second = minor % 10;
    } else {
        first = major / 10;
        second = minor;
    }
    if (revision != 0) {
        snprintf(buffer, sizeof(buffer), "OS/2 PM %d.%d revision %d", first, second, revision);
    } else {
        snprintf(buffer, sizeof(buffer), "OS/2 PM %d.%d", first, second);
    }
    // The buffer is on the stack, so KEL_VOLATILE is needed to make the interpreter keep its own
    // copy.
    Kel_SetResult(interp, buffer, KEL_VOLATILE);
    return KEL_OK;
}

int XBell(Display *display, int) {
    QoNextRequest(display);
    // If PM cannot sound the alarm, the speaker beeps at 770 Hz for 300 ms instead.
    if (!WinAlarm(HWND_DESKTOP, WA_NOTE)) {
        DosBeep(770, 300);
    }
    return 0;
}

// Milliseconds in a 32-bit counter that wraps after about 49.7 days, so compare times by their
// unsigned 32-bit difference.
unsigned long QopGetMS(void) { return WinGetCurrentTime(qoOS2PM.hab); }

} // extern "C"
