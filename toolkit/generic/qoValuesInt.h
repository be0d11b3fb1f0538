/* Internal value helpers of the toolkit: state tables, distances in doubles, window lookups
 * cached in objects, anchoring and the clamps that keep doubles inside int. */
#ifndef QO_VALUES_INT_H
#define QO_VALUES_INT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Rows of {number, word}, ended by a row whose word is NULL and whose number answers
 * a word not in the table. */
typedef struct QoStateMap {
    int numKey;
    const char *strKey;
} QoStateMap;

int QoClampToInt(double d);
int QoRoundToInt(double d);
int QoGetDoublePixels(Kel_Interp *interp, Qo_Window qowin, const char *string,
                      double *doublePtr);
int QoGetWindowFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr,
                       Qo_Window *windowPtr);
const char *QoFindStateString(const QoStateMap *mapPtr, int numKey);
int QoFindStateNum(Kel_Interp *interp, const char *option, const QoStateMap *mapPtr,
                   const char *strKey);
int QoFindStateNumObj(Kel_Interp *interp, Kel_Obj *optionPtr, const QoStateMap *mapPtr,
                      Kel_Obj *keyPtr);
/* Looks an X11 colour name up, case-insensitively; 1 and the 16-bit components on a hit. */
int QoFindColor(const char *name, XColor *colorPtr);
void QoComputeAnchor(Qo_Anchor anchor, Qo_Window qowin, int padX, int padY, int innerWidth,
                     int innerHeight, int *xPtr, int *yPtr);

/* A defined bitmap name: bits the definer keeps alive, their size, and no native form here. */
typedef struct QoPredefBitmap {
    const char *source;
    int width, height;
    int native;
} QoPredefBitmap;

char *QoGetBitmapData(Kel_Interp *interp, const char *string, const char *fileName,
                      int *widthPtr, int *heightPtr, int *hotXPtr, int *hotYPtr);
Kel_HashTable *QoGetBitmapPredefTable(void);

int Qo_OptionObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
void QoOptionDeadWindow(QoWindow *winPtr);
void QoOptionClassChanged(QoWindow *winPtr);

/* Polygon bevels: each quadrilateral of the outline, drawn in the light shadow or not. */
typedef void(QoBevelQuadProc)(ClientData clientData, XPoint *quad, int useLight);
XPoint QoShiftLine(XPoint *p1Ptr, XPoint *p2Ptr, int distance);
int QoIntersect(XPoint *a1Ptr, XPoint *a2Ptr, XPoint *b1Ptr, XPoint *b2Ptr, XPoint *iPtr);
void QoBevelPolygon(XPoint *pointPtr, int numPoints, int borderWidth, int leftRelief,
                    QoBevelQuadProc *proc, ClientData clientData);

#ifdef __cplusplus
}
#endif

#endif /* QO_VALUES_INT_H */
