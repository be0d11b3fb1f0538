/* Atoms cached per display: the predefined atoms by number and name, others asked of the
 * emulation once and remembered both ways. */
#include "qoInt.h"

#include <X11/Xatom.h>

#include <cstdlib>

namespace {

// Keeps a two-way cache between atom numbers and names for each display. The first lookup on a
// display runs AtomInit, which loads the predefined atoms so that they are answered without the X
// server; a later miss asks the server and EnterAtom files the answer in both tables. The index in
// this array is the atom number, so the order is fixed by X and slot 0 stays NULL.
const char *const predefinedNames[XA_LAST_PREDEFINED + 1] = {
    NULL,           "PRIMARY",        "SECONDARY",      "ARC",
    "ATOM",         "BITMAP",         "CARDINAL",       "COLORMAP",
    "CURSOR",       "CUT_BUFFER0",    "CUT_BUFFER1",    "CUT_BUFFER2",
    "CUT_BUFFER3",  "CUT_BUFFER4",    "CUT_BUFFER5",    "CUT_BUFFER6",
    "CUT_BUFFER7",  "DRAWABLE",       "FONT",           "INTEGER",
    "PIXMAP",       "POINT",          "RECTANGLE",      "RESOURCE_MANAGER",
    "RGB_COLOR_MAP", "RGB_BEST_MAP",  "RGB_BLUE_MAP",   "RGB_DEFAULT_MAP",
    "RGB_GRAY_MAP", "RGB_GREEN_MAP",  "RGB_RED_MAP",    "STRING",
    "VISUALID",     "WINDOW",         "WM_COMMAND",     "WM_HINTS",
    "WM_CLIENT_MACHINE", "WM_ICON_NAME", "WM_ICON_SIZE", "WM_NAME",
    "WM_NORMAL_HINTS", "WM_SIZE_HINTS", "WM_ZOOM_HINTS", "MIN_SPACE",
    "NORM_SPACE",   "MAX_SPACE",      "END_SPACE",      "SUPERSCRIPT_X",
    "SUPERSCRIPT_Y", "SUBSCRIPT_X",   "SUBSCRIPT_Y",    "UNDERLINE_POSITION",
    "UNDERLINE_THICKNESS", "STRIKEOUT_ASCENT", "STRIKEOUT_DESCENT", "ITALIC_ANGLE",
    "X_HEIGHT",     "QUAD_WIDTH",     "WEIGHT",         "POINT_SIZE",
    "RESOLUTION",   "COPYRIGHT",      "NOTICE",         "FONT_NAME",
    "FAMILY_NAME",  "FULL_NAME",      "CAP_HEIGHT",     "WM_CLASS",
    "WM_TRANSIENT_FOR",
};
static_assert(XA_LAST_PREDEFINED == 68, "68 predefined atoms");
static_assert(XA_STRING == 31, "STRING is atom 31");

// The value put in atomTable is the key as nameTable holds it, not the caller's pointer, which
// lets Qo_GetAtomName free its string afterwards. Both tables are filled together because a lookup
// consults just one of them.
void EnterAtom(QoDisplay *dispPtr, const char *name, Atom atom) {
    int isNew;
    Kel_HashEntry *nameHPtr = Kel_CreateHashEntry(&dispPtr->nameTable, name, &isNew);
    Kel_SetHashValue(nameHPtr, atom);
    Kel_HashEntry *atomHPtr = Kel_CreateHashEntry(&dispPtr->atomTable, (char *)atom, &isNew);
    Kel_SetHashValue(atomHPtr, Kel_GetHashKey(&dispPtr->nameTable, nameHPtr));
}

void AtomInit(QoDisplay *dispPtr) {
    dispPtr->atomInit = 1;
    Kel_InitHashTable(&dispPtr->nameTable, KEL_STRING_KEYS);
    Kel_InitHashTable(&dispPtr->atomTable, KEL_ONE_WORD_KEYS);
    for (Atom atom = 1; atom <= XA_LAST_PREDEFINED; atom++) {
        if (Kel_FindHashEntry(&dispPtr->atomTable, (char *)atom) == NULL) {
            EnterAtom(dispPtr, predefinedNames[atom], atom);
        }
    }
}

} // namespace

extern "C" Atom Qo_InternAtom(Qo_Window qowin, const char *name) {
    QoDisplay *dispPtr = ((QoWindow *)qowin)->dispPtr;
    if (!dispPtr->atomInit) {
        AtomInit(dispPtr);
    }
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&dispPtr->nameTable, name);
    if (hPtr != NULL) {
        return (Atom)Kel_GetHashValue(hPtr);
    }
    // False asks the server to create the atom when the name is new to it.
    Atom atom = XInternAtom(dispPtr->display, name, False);
    EnterAtom(dispPtr, name, atom);
    return atom;
}

extern "C" const char *Qo_GetAtomName(Qo_Window qowin, Atom atom) {
    QoDisplay *dispPtr = ((QoWindow *)qowin)->dispPtr;
    if (!dispPtr->atomInit) {
        AtomInit(dispPtr);
    }
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&dispPtr->atomTable, (char *)atom);
    if (hPtr != NULL) {
        return (const char *)Kel_GetHashValue(hPtr);
    }
    // Covers the BadAtom error that an unknown number raises. XGetAtomName waits for the server's
    // reply, so the handler can go right after the call.
    Qo_ErrorHandler handler =
        Qo_CreateErrorHandler(dispPtr->display, BadAtom, -1, -1, NULL, NULL);
    char *name = XGetAtomName(dispPtr->display, atom);
    Qo_DeleteErrorHandler(handler);
    if (name == NULL) {
        // The placeholder is cached under the number, so asking again for the same bad atom does
        // not reach the server.
        EnterAtom(dispPtr, "?bad atom?", atom);
    } else {
        EnterAtom(dispPtr, name, atom);
        free(name);
    }
    // Fetched from the table because name is already freed. The returned string belongs to the
    // display's tables, and the caller must not free it.
    return (const char *)Kel_GetHashValue(Kel_FindHashEntry(&dispPtr->atomTable, (char *)atom));
}
