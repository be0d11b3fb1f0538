/* The PostScript job of a canvas's postscript command, shared by the canvas and the image code
 * that emits raster and photo data through it. */
#ifndef QO_CANV_PS_H
#define QO_CANV_PS_H

#include "qoInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One postscript command's job; it lives on the command's stack. */
struct Qo_PostscriptInfo_ {
    int x, y, width, height; /* the area printed, canvas units */
    int x2, y2;
    char *pageXString, *pageYString;
    double pageX, pageY;
    char *pageWidthString, *pageHeightString;
    double scale; /* points per canvas unit */
    Qo_Anchor pageAnchor;
    int rotate;
    char *fontVar, *colorVar, *colorMode;
    int colorLevel; /* 0 monochrome, 1 gray, 2 colour */
    char *fileName, *channelName;
    Kel_Channel chan;
    Kel_HashTable fontTable; /* PostScript font names used, for the header */
    int prepass;
    int prolog;
    /* Set once the document holds the QoPhoto procedure: one per job, so a nested canvas's
     * document and the outer one each define their own. */
    int photoEmitted;
    Kel_DString output;  /* the text so far, without a channel */
    Qo_Window qowin;     /* the canvas's window */
    double pixelsPerMM; /* the canvas's, for fonts sized in pixels */
};

/* Reads a PostScript distance: a number with an optional unit letter c, i, m or p. */
int QoGetPostscriptPoints(Kel_Interp *interp, const char *string, double *doublePtr);

#ifdef __cplusplus
}
#endif

#endif /* QO_CANV_PS_H */
