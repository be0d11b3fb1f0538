/* Public toolkit values: anchor positions, justifications, view-argument kinds and the parsers
 * and printers of keywords and screen distances. */
#ifndef QO_VALUES_H
#define QO_VALUES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Values run clockwise from north at 0 to north-west at 7, with the centre last at 8, so the
   opposite of any edge or corner is four steps away: QO_ANCHOR_NE (1) faces QO_ANCHOR_SW (5). */
typedef enum {
    QO_ANCHOR_N,
    QO_ANCHOR_NE,
    QO_ANCHOR_E,
    QO_ANCHOR_SE,
    QO_ANCHOR_S,
    QO_ANCHOR_SW,
    QO_ANCHOR_W,
    QO_ANCHOR_NW,
    QO_ANCHOR_CENTER
} Qo_Anchor;

/* The centre comes last, as 2, not between left (0) and right (1). */
typedef enum { QO_JUSTIFY_LEFT, QO_JUSTIFY_RIGHT, QO_JUSTIFY_CENTER } Qo_Justify;

/* Numbering starts at 1, so a zeroed int matches none of the kinds, the error value included. */
#define QO_SCROLL_MOVETO 1
#define QO_SCROLL_PAGES 2
#define QO_SCROLL_UNITS 3
#define QO_SCROLL_ERROR 4

/* Priority levels of the option database. */
#define QO_WIDGET_DEFAULT_PRIO 20
/* Levels lie 20 apart and Qo_AddOption takes a plain int, so a value such as 50 ranks between the
   start-up file and the user defaults. */
#define QO_STARTUP_FILE_PRIO 40
#define QO_USER_DEFAULT_PRIO 60
#define QO_INTERACTIVE_PRIO 80
#define QO_MAX_PRIO 100

/* The numbers follow the alphabetical order of the names, from flat (0) to sunken (5); a new
   relief put in its alphabetical place would renumber those after it. */
#define QO_RELIEF_FLAT 0
#define QO_RELIEF_GROOVE 1
#define QO_RELIEF_RAISED 2
#define QO_RELIEF_RIDGE 3
#define QO_RELIEF_SOLID 4
#define QO_RELIEF_SUNKEN 5

int Qo_GetAnchor(Kel_Interp *interp, const char *string, Qo_Anchor *anchorPtr);
int Qo_GetAnchorFromObj(Kel_Interp *interp, Kel_Obj *objPtr, Qo_Anchor *anchorPtr);
const char *Qo_NameOfAnchor(Qo_Anchor anchor);
int Qo_GetJustify(Kel_Interp *interp, const char *string, Qo_Justify *justifyPtr);
int Qo_GetJustifyFromObj(Kel_Interp *interp, Kel_Obj *objPtr, Qo_Justify *justifyPtr);
const char *Qo_NameOfJustify(Qo_Justify justify);
int Qo_GetJoinStyle(Kel_Interp *interp, const char *string, int *joinPtr);
const char *Qo_NameOfJoinStyle(int join);
int Qo_GetCapStyle(Kel_Interp *interp, const char *string, int *capPtr);
const char *Qo_NameOfCapStyle(int cap);
int Qo_GetScreenMM(Kel_Interp *interp, Qo_Window qowin, const char *string, double *mmPtr);
/* Distances come out as whole pixels in an int, or as millimetres in a double from the MM
   variants. */
int Qo_GetPixels(Kel_Interp *interp, Qo_Window qowin, const char *string, int *intPtr);
int Qo_GetPixelsFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr, int *intPtr);
int Qo_GetMMFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr, double *mmPtr);
int Qo_GetScrollInfo(Kel_Interp *interp, int argc, const char **argv, double *dblPtr,
                     int *intPtr);
int Qo_GetScrollInfoObj(Kel_Interp *interp, int objc, Kel_Obj *const objv[], double *dblPtr,
                        int *intPtr);
int Qo_GetRelief(Kel_Interp *interp, const char *name, int *reliefPtr);
int Qo_GetReliefFromObj(Kel_Interp *interp, Kel_Obj *objPtr, int *resultPtr);
const char *Qo_NameOfRelief(int relief);
void Qo_AddOption(Qo_Window qowin, const char *name, const char *value, int priority);
Qo_Uid Qo_GetOption(Qo_Window qowin, const char *name, const char *className);
int Qo_DefineBitmap(Kel_Interp *interp, const char *name, const char *source, int width,
                    int height);

#ifdef __cplusplus
}
#endif

#endif /* QO_VALUES_H */
