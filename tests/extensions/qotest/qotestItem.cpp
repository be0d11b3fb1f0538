/* A canvas item type of the test harness, registered through the public table: a box whose
 * display, delete, configure and PostScript procedures evaluate scripts given as its options. */
#include "qo.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Holds the state of one scripted item, from Create to Delete. The header must stay the first
// member, because the canvas passes a Qo_Item pointer and every procedure casts it to this type.
// coords is the exact box as low x, low y, high x, high y; whatever changes it must call
// ComputeBox to bring the integer box in the header into line. The script strings belong to the
// option code: Qo_ConfigureWidget sets them and Qo_FreeOptions releases them, while RunScript
// evaluates them when the canvas calls the matching procedure.
struct ScriptedItem {
    Qo_Item header;
    double coords[4];
    Kel_Interp *interp;
    char *displayScript;
    char *deleteScript;
    char *configureScript;
    char *postscriptScript;
};

// Starts empty and is filled in by QotestItemInit. configSpecs holds its address, so the table
// sees the procedures once they are set.
Qo_CustomOption tagsOption = {NULL, NULL, NULL};

Qo_ConfigSpec configSpecs[] = {
    {QO_CONFIG_STRING, "-configure", NULL, NULL, "", offsetof(ScriptedItem, configureScript),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_STRING, "-delete", NULL, NULL, "", offsetof(ScriptedItem, deleteScript),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_STRING, "-display", NULL, NULL, "", offsetof(ScriptedItem, displayScript),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_STRING, "-postscript", NULL, NULL, "", offsetof(ScriptedItem, postscriptScript),
     QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_CUSTOM, "-tags", NULL, NULL, NULL, 0, QO_CONFIG_NULL_OK, &tagsOption},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL}};

/* Runs one of the item's scripts at global level; its errors are background errors. */
void RunScript(Kel_Interp *interp, const char *script) {
    if (script == NULL || *script == '\0') {
        return;
    }
    // Holds the interpreter until the release below, as the script may delete it while it is still
    // needed for error reporting.
    Kel_Preserve((ClientData)interp);
    /* The script may free the option that holds it: run a copy. */
    Kel_Obj *copy = Kel_NewStringObj(script, -1);
    Kel_IncrRefCount(copy);
    if (Kel_GlobalEvalObj(interp, copy) != KEL_OK) {
        Kel_BackgroundError(interp);
    }
    Kel_DecrRefCount(copy);
    Kel_Release((ClientData)interp);
}

// Rounds the box outward to whole pixels, with one more on the high sides: x from 1.2 to 3.4 gives
// x1 = 1 and x2 = 4 + 1 = 5. Clamping to 1e9 either way comes before the cast, since converting a
// double that does not fit an int is undefined. fmin also turns a NaN into 1e9.
void ComputeBox(ScriptedItem *s) {
    s->header.x1 = (int)std::floor(std::fmax(std::fmin(s->coords[0], 1e9), -1e9));
    s->header.y1 = (int)std::floor(std::fmax(std::fmin(s->coords[1], 1e9), -1e9));
    s->header.x2 = (int)std::ceil(std::fmax(std::fmin(s->coords[2], 1e9), -1e9)) + 1;
    s->header.y2 = (int)std::ceil(std::fmax(std::fmin(s->coords[3], 1e9), -1e9)) + 1;
}

// With no arguments it returns the four coordinates as a list; otherwise it needs exactly four
// values.
int Coords(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
           Kel_Obj *const objv[]) {
    ScriptedItem *s = (ScriptedItem *)itemPtr;
    if (objc == 0) {
        Kel_Obj *list = Kel_NewListObj(0, NULL);
        for (double v : s->coords) {
            Kel_ListObjAppendElement(NULL, list, Kel_NewDoubleObj(v));
        }
        Kel_SetObjResult(interp, list);
        return KEL_OK;
    }
    if (objc != 4) {
        Kel_SetResult(interp, (char *)"wrong # coordinates", KEL_STATIC);
        return KEL_ERROR;
    }
    // Parsed into a local array first, so a bad value leaves the item's old box whole.
    double c[4];
    for (int i = 0; i < 4; i++) {
        if (Qo_CanvasGetCoordFromObj(interp, canvas, objv[i], &c[i]) != KEL_OK) {
            return KEL_ERROR;
        }
    }
    memcpy(s->coords, c, sizeof(c));
    ComputeBox(s);
    return KEL_OK;
}

int Configure(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
              Kel_Obj *const objv[], int flags) {
    ScriptedItem *s = (ScriptedItem *)itemPtr;
    if (Qo_ConfigureWidget(interp, Qo_CanvasQowin(canvas), configSpecs, objc,
                           (const char **)objv, (char *)s, flags | QO_CONFIG_OBJS) != KEL_OK) {
        return KEL_ERROR;
    }
    // Runs after the options are stored, so a -configure script given in this same call is the one
    // that runs. Create calls Qo_ConfigureWidget directly, so making an item does not run it. The
    // item is not touched after the script.
    if (objc > 0) {
        RunScript(s->interp, s->configureScript);
    }
    return KEL_OK;
}

void Delete(Qo_Canvas, Qo_Item *itemPtr, Display *display) {
    ScriptedItem *s = (ScriptedItem *)itemPtr;
    // Must come before Qo_FreeOptions, which releases the script string.
    RunScript(s->interp, s->deleteScript);
    Qo_FreeOptions(configSpecs, (char *)s, display, 0);
}

int Create(Kel_Interp *interp, Qo_Canvas canvas, Qo_Item *itemPtr, int objc,
           Kel_Obj *const objv[]) {
    ScriptedItem *s = (ScriptedItem *)itemPtr;
    s->interp = interp;
    if (objc < 4) {
        Kel_SetResult(interp, (char *)"wrong # args", KEL_STATIC);
        return KEL_ERROR;
    }
    // The first four arguments are the coordinates and the rest are options, hence objc - 4 and
    // objv + 4.
    if (Coords(interp, canvas, itemPtr, 4, objv) != KEL_OK ||
        Qo_ConfigureWidget(interp, Qo_CanvasQowin(canvas), configSpecs, objc - 4,
                           (const char **)objv + 4, (char *)s, QO_CONFIG_OBJS) != KEL_OK) {
        Qo_FreeOptions(configSpecs, (char *)s, NULL, 0);
        return KEL_ERROR;
    }
    return KEL_OK;
}

// Draws nothing itself: a redraw shows only in what the script does.
void Display_(Qo_Canvas, Qo_Item *itemPtr, Display *, Drawable, int, int, int, int) {
    ScriptedItem *s = (ScriptedItem *)itemPtr;
    RunScript(s->interp, s->displayScript);
}

/* Runs the script, then prints a comment naming the pass. */
int Postscript(Kel_Interp *interp, Qo_Canvas, Qo_Item *itemPtr, int prepass) {
    ScriptedItem *s = (ScriptedItem *)itemPtr;
    RunScript(s->interp, s->postscriptScript);
    // Drops whatever the script left as the result, so that only the comment line becomes
    // PostScript output.
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, prepass ? "% prepass\n" : "% scripted\n", (char *)NULL);
    return KEL_OK;
}

// Returns the distance from the point to the box, 0 inside or on the edge. For a box 0 0 10 10 and
// the point 13 14 the gaps are 3 and 4, so the result is 5.
double Point(Qo_Canvas, Qo_Item *itemPtr, double *p) {
    ScriptedItem *s = (ScriptedItem *)itemPtr;
    auto gap = [](double v, double lo, double hi) {
        return v < lo ? lo - v : (v > hi ? v - hi : 0);
    };
    return std::hypot(gap(p[0], s->coords[0], s->coords[2]), gap(p[1], s->coords[1], s->coords[3]));
}

// Returns -1 when the rectangle r misses the box, 1 when it encloses it and 0 when they overlap.
// For a box 10 10 20 20, the rectangle 0 0 30 30 gives 1 and 0 0 15 15 gives 0. The first test is
// strict, so merely touching an edge counts as overlap.
int Area(Qo_Canvas, Qo_Item *itemPtr, double *r) {
    ScriptedItem *s = (ScriptedItem *)itemPtr;
    const double *c = s->coords;
    if (r[2] < c[0] || r[0] > c[2] || r[3] < c[1] || r[1] > c[3]) {
        return -1;
    }
    if (r[0] <= c[0] && r[1] <= c[1] && r[2] >= c[2] && r[3] >= c[3]) {
        return 1;
    }
    return 0;
}

// Scales each distance from the origin: with ox = 10 and sx = 0.5, an x of 30 becomes 10 + 20 *
// 0.5 = 20.
void Scale(Qo_Canvas, Qo_Item *itemPtr, double ox, double oy, double sx, double sy) {
    ScriptedItem *s = (ScriptedItem *)itemPtr;
    for (int i = 0; i < 4; i += 2) {
        s->coords[i] = ox + (s->coords[i] - ox) * sx;
        s->coords[i + 1] = oy + (s->coords[i + 1] - oy) * sy;
    }
    ComputeBox(s);
}

void Translate(Qo_Canvas, Qo_Item *itemPtr, double dx, double dy) {
    ScriptedItem *s = (ScriptedItem *)itemPtr;
    for (int i = 0; i < 4; i += 2) {
        s->coords[i] += dx;
        s->coords[i + 1] += dy;
    }
    ComputeBox(s);
}

// The size given here covers the whole ScriptedItem, so the item memory has room for the fields
// behind the header. QO_CONFIG_OBJS goes with procedures that take Kel_Obj arrays.
Qo_ItemType scriptedType = {
    "scripted", (int)sizeof(ScriptedItem), Create, configSpecs, Configure, Coords, Delete,
    Display_, QO_CONFIG_OBJS | QO_ITEM_ALWAYS_REDRAW, Point, Area, Postscript, Scale, Translate,
    NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL};

} // namespace

/* Registers the type once per process; the tags option uses the canvas's own procedures. */
extern "C" void QotestItemInit(void) {
    static bool done = false;
    if (!done) {
        // Both procedures are in place before the type is registered, since items can be created
        // from then on.
        tagsOption.parseProc = Qo_CanvasTagsParseProc;
        tagsOption.printProc = Qo_CanvasTagsPrintProc;
        Qo_CreateItemType(&scriptedType);
        done = true;
    }
}
