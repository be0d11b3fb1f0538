/* Internal font records shared by the generic font cache and the platform's font layer:
 * attributes, metrics, the cached font record and the calls between the two halves. */
#ifndef QO_FONT_INT_H
#define QO_FONT_INT_H

#ifdef __cplusplus
extern "C" {
#endif

#define QO_FW_NORMAL 0
#define QO_FW_BOLD 1
#define QO_FW_UNKNOWN (-1)
#define QO_FS_ROMAN 0
#define QO_FS_ITALIC 1
#define QO_FS_OBLIQUE 2
#define QO_FS_UNKNOWN (-1)
#define QO_SW_NORMAL 0
#define QO_SW_CONDENSE 1
#define QO_SW_UNKNOWN 3

typedef struct QoFontAttributes {
    Qo_Uid family;
    int size;   /* > 0 points, < 0 pixels, 0 default */
    int weight; /* QO_FW_* */
    int slant;  /* QO_FS_ROMAN or QO_FS_ITALIC */
    int underline;
    int overstrike;
} QoFontAttributes;

typedef struct QoXLFDAttributes {
    QoFontAttributes fa;
    Qo_Uid foundry;
    int slant; /* QO_FS_* including oblique */
    int setwidth;
    Qo_Uid charset;
} QoXLFDAttributes;

typedef struct QoFontMetrics {
    int ascent;
    int descent;
    int maxWidth;
    int fixed;
} QoFontMetrics;

/* One font of one description on one screen; the platform allocates it with its own fields
 * behind these. */
typedef struct QoFont {
    int resourceRefCount;
    int objRefCount;
    Kel_HashEntry *cacheEntry;
    Kel_HashEntry *namedEntry;
    Screen *screen;
    int tabWidth;
    int underlinePos;
    int underlineHeight;
    Font fid;
    QoFontAttributes fa;
    QoFontMetrics fm;
    struct QoFont *nextPtr;
} QoFont;

/* Generic half. */
void QoFontPkgInit(QoMainInfo *mainPtr);
void QoFontPkgFree(QoMainInfo *mainPtr);
int QoFontParseXLFD(const char *string, QoFontAttributes *faPtr, QoXLFDAttributes *xaPtr);
int QoFontGetPixels(Qo_Window qowin, int size);
int QoFontGetPoints(Qo_Window qowin, int size);
char **QoFontGetAliasList(const char *faceName);
char ***QoFontGetFallbacks(void);
char **QoFontGetGlobalClass(void);
char **QoFontGetSymbolClass(void);
Kel_Obj *QoDebugFont(Qo_Window qowin, const char *name);
/* Parses a description other than a named or native one; the interpreter gets the message. */
int QoFontParseDescription(Kel_Interp *interp, Kel_Obj *objPtr, QoFontAttributes *faPtr);
/* The internal width of a font's tab stops (for text layout). */
int QoFontTabWidth(Qo_Font font);

/* Platform half. */
void QopFontPkgInit(QoMainInfo *mainPtr);
QoFont *QopGetNativeFont(Qo_Window qowin, const char *name);
QoFont *QopGetFontFromAttributes(QoFont *fontPtr, Qo_Window qowin, const QoFontAttributes *faPtr);
void QopDeleteFont(QoFont *fontPtr);
void QopGetFontFamilies(Kel_Interp *interp, Qo_Window qowin);
void QopGetSubFonts(Kel_Interp *interp, Qo_Font font);

#ifdef __cplusplus
}
#endif

#endif /* QO_FONT_INT_H */
