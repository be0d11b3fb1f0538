/* Visuals and colormaps of toplevels and frames: the -visual and -colormap values, and the
 * colormaps the toolkit makes, kept per display with reference counts. */
#include "qoInt.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

namespace {

// A class name may be shortened down to minLength characters, the point at which it stops being
// mistaken for other names.
struct VisualClass {
    const char *name;
    int minLength;
    int c_class; /* -1: any class */
};

// The first match wins, so "g" means grayscale. The static names need 7 letters because "static"
// alone fits several of them, and directcolor needs 2 because "default" also begins with d.
const VisualClass visualClasses[] = {
    {"best", 1, -1},          {"directcolor", 2, DirectColor}, {"grayscale", 1, GrayScale},
    {"greyscale", 1, GrayScale}, {"pseudocolor", 1, PseudoColor}, {"staticcolor", 7, StaticColor},
    {"staticgray", 7, StaticGray}, {"staticgrey", 7, StaticGray}, {"truecolor", 1, TrueColor},
};

// Ranks are two apart from 1 upward, so the bonus of 1 that Qo_GetVisual adds for the default
// visual settles ties between equal ranks without lifting a class over the next rank.
int ClassPreference(int c_class) {
    switch (c_class) {
    case PseudoColor:
        return 7;
    case DirectColor:
    case TrueColor:
        return 5;
    case StaticColor:
        return 3;
    case StaticGray:
    case GrayScale:
        return 1;
    default:
        return 0;
    }
}

QoDisplay *DisplayOrPanic(Display *display, const char *who) {
    QoDisplay *dispPtr = QoGetDisplay(display);
    if (dispPtr == NULL) {
        Kel_Panic("unknown display passed to %s", who);
    }
    return dispPtr;
}

// The new entry starts with one reference, which belongs to the caller and is given back through
// Qo_FreeColormap. A map that is not shareable is passed over when Qo_GetVisual looks for one to
// reuse.
void AddColormap(QoDisplay *dispPtr, Colormap colormap, Visual *visual, int shareable) {
    QoColormap *cmapPtr = (QoColormap *)Kel_Alloc(sizeof(QoColormap));
    cmapPtr->colormap = colormap;
    cmapPtr->visual = visual;
    cmapPtr->refCount = 1;
    cmapPtr->shareable = shareable;
    cmapPtr->nextPtr = dispPtr->cmapPtr;
    dispPtr->cmapPtr = cmapPtr;
}

} // namespace

extern "C" {

// Accepts a window path, "default" or an empty string, a visual number, or a class name with an
// optional depth. Pass NULL for colormapPtr when no colormap is wanted; otherwise a colormap from
// the display's list comes back with a reference added for the caller. NULL is returned on
// failure, with *depthPtr not written.
Visual *Qo_GetVisual(Kel_Interp *interp, Qo_Window qowin, const char *string, int *depthPtr,
                     Colormap *colormapPtr) {
    QoWindow *winPtr = (QoWindow *)qowin;
    Screen *screen = Qo_Screen(qowin);
    XVisualInfo templ;
    long mask = VisualScreenMask;
    memset(&templ, 0, sizeof(templ));
    templ.screen = Qo_ScreenNumber(qowin);
    int wantedDepth = 10000;
    if (string[0] == '.') {
        Qo_Window other = Qo_NameToWindow(interp, string, qowin);
        if (other == NULL) {
            return NULL;
        }
        if (Qo_Screen(other) == screen) {
            *depthPtr = Qo_Depth(other);
            if (colormapPtr != NULL) {
                *colormapPtr = Qo_Colormap(other);
                for (QoColormap *cmapPtr = winPtr->dispPtr->cmapPtr; cmapPtr != NULL;
                     cmapPtr = cmapPtr->nextPtr) {
                    // Just the colormaps on the display's list are counted; one that is not found
                    // there, such as the screen's default, is handed out without a reference.
                    if (cmapPtr->colormap == *colormapPtr) {
                        cmapPtr->refCount++;
                        break;
                    }
                }
            }
            return Qo_Visual(other);
        }
        Visual *visual = Qo_Visual(other);
        // A visual belongs to its screen, so a window on another screen can serve merely as a
        // description: the search below looks for a visual here with the same depth, class, masks
        // and sizes.
        templ.depth = Qo_Depth(other);
        templ.c_class = visual->c_class;
        templ.red_mask = visual->red_mask;
        templ.green_mask = visual->green_mask;
        templ.blue_mask = visual->blue_mask;
        templ.colormap_size = visual->map_entries;
        templ.bits_per_rgb = visual->bits_per_rgb;
        mask |= VisualDepthMask | VisualClassMask | VisualRedMaskMask | VisualGreenMaskMask |
                VisualBlueMaskMask | VisualColormapSizeMask | VisualBitsPerRGBMask;
    } else if (string[0] == 0 || (string[1] != 0 && strncmp(string, "default", strlen(string)) == 0)) {
        *depthPtr = DefaultDepthOfScreen(screen);
        if (colormapPtr != NULL) {
            *colormapPtr = DefaultColormapOfScreen(screen);
        }
        // A lone "d" does not come this way; it goes on to the class names, where it is too short
        // for directcolor and is refused.
        return DefaultVisualOfScreen(screen);
    } else if (isdigit((unsigned char)string[0])) {
        int id;
        if (Kel_GetInt(interp, string, &id) != KEL_OK) {
            Kel_ResetResult(interp);
            Kel_AppendResult(interp, "bad X identifier for visual: ", string, "\"", (char *)NULL);
            return NULL;
        }
        templ.visualid = (VisualID)(unsigned int)id;
        // This replaces the mask instead of adding to it, so the number alone selects the visual.
        mask = VisualIDMask;
    } else {
        const char *p = string;
        // The name ends at white space or a digit, so "truecolor 24" and "truecolor24" both split
        // into a class and a depth.
        while (*p != 0 && !isspace((unsigned char)*p) && !isdigit((unsigned char)*p)) {
            p++;
        }
        size_t length = (size_t)(p - string);
        const VisualClass *found = NULL;
        for (const VisualClass &vc : visualClasses) {
            if (vc.name[0] == string[0] && (int)length >= vc.minLength &&
                strncmp(string, vc.name, length) == 0) {
                found = &vc;
                break;
            }
        }
        if (found == NULL) {
            Kel_AppendResult(interp, "unknown or ambiguous visual name \"", string,
                             "\": class must be best, directcolor, grayscale, greyscale, "
                             "pseudocolor, staticcolor, staticgray, staticgrey, truecolor, or "
                             "default",
                             (char *)NULL);
            return NULL;
        }
        // "best" has class -1 and adds no restriction, leaving the choice among the visuals of all
        // classes on the screen.
        if (found->c_class >= 0) {
            templ.c_class = found->c_class;
            mask |= VisualClassMask;
        }
        while (isspace((unsigned char)*p)) {
            p++;
        }
        if (*p != 0 && Kel_GetInt(interp, p, &wantedDepth) != KEL_OK) {
            return NULL;
        }
    }

    int count = 0;
    XVisualInfo *list = XGetVisualInfo(Qo_Display(qowin), mask, &templ, &count);
    if (list == NULL) {
        Kel_SetResult(interp, (char *)"couldn't find an appropriate visual", KEL_STATIC);
        return NULL;
    }
    int best = 0;
    // Finds the smallest depth that reaches wantedDepth, or the greatest if none does. Wanting 8
    // from depths 4, 24 and 8 moves from 4 to 24, then down to 8. Without a given depth the
    // initial 10000 makes the deepest win. Equal depths are decided by class rank, with the
    // default visual favoured.
    for (int i = 1; i < count; i++) {
        if (list[i].depth < list[best].depth) {
            if (list[i].depth >= wantedDepth) {
                best = i;
            }
        } else if (list[i].depth > list[best].depth) {
            if (list[best].depth < wantedDepth) {
                best = i;
            }
        } else {
            int defaultBonus = list[i].visual == DefaultVisualOfScreen(screen) ? 1 : 0;
            int bestBonus = list[best].visual == DefaultVisualOfScreen(screen) ? 1 : 0;
            if (ClassPreference(list[i].c_class) + defaultBonus >
                ClassPreference(list[best].c_class) + bestBonus) {
                best = i;
            }
        }
    }
    Visual *visual = list[best].visual;
    *depthPtr = list[best].depth;
    // The list can go now: the depth has been copied, and the Visual belongs to Xlib's display
    // data, not to this array.
    XFree(list);

    if (colormapPtr != NULL) {
        // The default visual uses the screen's own colormap, which is neither created nor counted
        // here.
        if (visual == DefaultVisualOfScreen(screen)) {
            *colormapPtr = DefaultColormapOfScreen(screen);
        } else {
            QoDisplay *dispPtr = winPtr->dispPtr;
            QoColormap *cmapPtr;
            for (cmapPtr = dispPtr->cmapPtr; cmapPtr != NULL; cmapPtr = cmapPtr->nextPtr) {
                // Reusing a shareable map of the same visual lets windows share colour cells
                // instead of each making a colormap.
                if (cmapPtr->shareable && cmapPtr->visual == visual) {
                    cmapPtr->refCount++;
                    *colormapPtr = cmapPtr->colormap;
                    break;
                }
            }
            // cmapPtr is NULL just when the loop ran out without a match. The new map is marked
            // shareable, so later requests for this visual find it.
            if (cmapPtr == NULL) {
                *colormapPtr = XCreateColormap(Qo_Display(qowin), RootWindowOfScreen(screen),
                                               visual, AllocNone);
                AddColormap(dispPtr, *colormapPtr, visual, 1);
            }
        }
    }
    return visual;
}

Colormap Qo_GetColormap(Kel_Interp *interp, Qo_Window qowin, const char *string) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoDisplay *dispPtr = winPtr->dispPtr;
    if (strcmp(string, "new") == 0) {
        Colormap colormap = XCreateColormap(Qo_Display(qowin), RootWindowOfScreen(Qo_Screen(qowin)),
                                            Qo_Visual(qowin), AllocNone);
        // "new" asks for a private colormap, so it is entered as not shareable. Another window can
        // still join it by naming this window.
        AddColormap(dispPtr, colormap, Qo_Visual(qowin), 0);
        return colormap;
    }
    Qo_Window other = Qo_NameToWindow(interp, string, qowin);
    if (other == NULL) {
        return None;
    }
    if (Qo_Screen(other) != Qo_Screen(qowin)) {
        Kel_AppendResult(interp, "can't use colormap for ", string, ": not on same screen",
                         (char *)NULL);
        return None;
    }
    // X requires a window's colormap to have the same visual as the window, so a mismatch is
    // reported here rather than left to become a protocol error.
    if (Qo_Visual(other) != Qo_Visual(qowin)) {
        Kel_AppendResult(interp, "can't use colormap for ", string, ": incompatible visuals",
                         (char *)NULL);
        return None;
    }
    Colormap colormap = Qo_Colormap(other);
    // The caller gets its own reference if the map is on the list; a map not listed is returned
    // uncounted.
    for (QoColormap *cmapPtr = dispPtr->cmapPtr; cmapPtr != NULL; cmapPtr = cmapPtr->nextPtr) {
        if (cmapPtr->colormap == colormap) {
            cmapPtr->refCount++;
        }
    }
    return colormap;
}

// Gives back one reference. A colormap that is not on the list, such as the screen's default, is
// left alone, so callers need not tell the two kinds apart.
void Qo_FreeColormap(Display *display, Colormap colormap) {
    QoDisplay *dispPtr = DisplayOrPanic(display, "Qo_FreeColormap");
    QoColormap *prevPtr = NULL;
    for (QoColormap *cmapPtr = dispPtr->cmapPtr; cmapPtr != NULL;
         prevPtr = cmapPtr, cmapPtr = cmapPtr->nextPtr) {
        if (cmapPtr->colormap == colormap) {
            cmapPtr->refCount--;
            if (cmapPtr->refCount == 0) {
                XFreeColormap(display, colormap);
                // The entry must be unlinked before its memory is freed; with no predecessor, the
                // list head itself moves on.
                if (prevPtr == NULL) {
                    dispPtr->cmapPtr = cmapPtr->nextPtr;
                } else {
                    prevPtr->nextPtr = cmapPtr->nextPtr;
                }
                Kel_Free((char *)cmapPtr);
            }
            // Returning here also keeps the loop's step from reading the entry just freed.
            return;
        }
    }
}

// Adds a reference for another holder of the same colormap, to be matched by a Qo_FreeColormap
// call. Unlisted colormaps are ignored, as they are there.
void Qo_PreserveColormap(Display *display, Colormap colormap) {
    QoDisplay *dispPtr = DisplayOrPanic(display, "Qo_PreserveColormap");
    for (QoColormap *cmapPtr = dispPtr->cmapPtr; cmapPtr != NULL; cmapPtr = cmapPtr->nextPtr) {
        if (cmapPtr->colormap == colormap) {
            cmapPtr->refCount++;
            return;
        }
    }
}

} // extern "C"
