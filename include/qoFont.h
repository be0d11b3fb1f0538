/* Public font interface of the toolkit: shared fonts named by descriptions, their metrics,
 * measuring and drawing of text runs, and multi-line text layouts. */
#ifndef QO_FONT_H
#define QO_FONT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Declares how callers obtain shared fonts, measure and draw runs of text with them, and build
   layouts for text that spans several lines. Fonts and layouts are pointers to incomplete types,
   so callers can only hold them and pass them back. A font from a get or alloc call feeds the
   measuring and drawing calls directly, or goes into a computed layout that the drawing,
   hit-testing and PostScript calls then take in its place. */
typedef struct Qo_Font_ *Qo_Font;
typedef struct Qo_TextLayout_ *Qo_TextLayout;

typedef struct Qo_FontMetrics {
    int ascent;
    int descent;
    int linespace;
} Qo_FontMetrics;

/* Flags of Qo_MeasureChars and Qo_ComputeTextLayout. */
#define QO_WHOLE_WORDS 1
/* Flags are separate bits, so they combine with bitwise OR: 2 | 8 gives 10. A further flag would
   need an unused bit, the next being 32. */
#define QO_AT_LEAST_ONE 2
#define QO_PARTIAL_OK 4
#define QO_IGNORE_TABS 8
#define QO_IGNORE_NEWLINES 16

Qo_Font Qo_GetFont(Kel_Interp *interp, Qo_Window qowin, const char *string);
Qo_Font Qo_AllocFontFromObj(Kel_Interp *interp, Qo_Window qowin, Kel_Obj *objPtr);
/* Takes no interpreter, unlike the alloc form, so it is handed none in which to leave an error
   message. */
Qo_Font Qo_GetFontFromObj(Qo_Window qowin, Kel_Obj *objPtr);
void Qo_FreeFont(Qo_Font font);
void Qo_FreeFontFromObj(Qo_Window qowin, Kel_Obj *objPtr);
const char *Qo_NameOfFont(Qo_Font font);
Font Qo_FontId(Qo_Font font);
void Qo_GetFontMetrics(Qo_Font font, Qo_FontMetrics *fmPtr);
int Qo_TextWidth(Qo_Font font, const char *string, int numBytes);
int Qo_MeasureChars(Qo_Font font, const char *source, int numBytes, int maxLength, int flags,
                    int *lengthPtr);
void Qo_DrawChars(Display *display, Drawable drawable, GC gc, Qo_Font font, const char *source,
                  int numBytes, int x, int y);
/* The range is given as byte offsets, whereas Qo_DrawTextLayout takes character positions; the two
   differ once a character needs more than one byte. */
void Qo_UnderlineChars(Display *display, Drawable drawable, GC gc, Qo_Font font,
                       const char *string, int x, int y, int firstByte, int lastByte);
int Qo_PostscriptFontName(Qo_Font font, Kel_DString *dsPtr);
int Qo_FontObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

Qo_TextLayout Qo_ComputeTextLayout(Qo_Font font, const char *string, int numChars,
                                   int wrapLength, Qo_Justify justify, int flags, int *widthPtr,
                                   int *heightPtr);
void Qo_FreeTextLayout(Qo_TextLayout layout);
void Qo_DrawTextLayout(Display *display, Drawable drawable, GC gc, Qo_TextLayout layout, int x,
                       int y, int firstChar, int lastChar);
void Qo_UnderlineTextLayout(Display *display, Drawable drawable, GC gc, Qo_TextLayout layout,
                            int x, int y, int underline);
int Qo_PointToChar(Qo_TextLayout layout, int x, int y);
int Qo_CharBbox(Qo_TextLayout layout, int index, int *xPtr, int *yPtr, int *widthPtr,
                int *heightPtr);
int Qo_DistanceToTextLayout(Qo_TextLayout layout, int x, int y);
int Qo_IntersectTextLayout(Qo_TextLayout layout, int x, int y, int width, int height);
void Qo_TextLayoutToPostscript(Kel_Interp *interp, Qo_TextLayout layout);

#ifdef __cplusplus
}
#endif

#endif /* QO_FONT_H */
