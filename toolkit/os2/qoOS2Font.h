/* The PM font record behind a toolkit font: its subfonts, the per-thread font families with
 * their character-presence pages, and the cached widths of the base font. */
#ifndef QO_OS2_FONT_H
#define QO_OS2_FONT_H

#include "qoOS2Int.h"

#define QO_OS2_FONT_PAGES 64
#define QO_OS2_PAGE_BITS 10 /* 1024 characters a presence page */
#define QO_OS2_STATIC_SUBFONTS 3

/* One face name of a thread, shared by its subfonts. */
typedef struct QoOS2FontFamily {
    struct QoOS2FontFamily *nextPtr;
    int refCount;
    Qo_Uid faceName;
    Kel_Encoding encoding;
    int isSymbolFont;
    int isWideFont;
    unsigned char *fontMap[QO_OS2_FONT_PAGES];
} QoOS2FontFamily;

typedef struct QoOS2SubFont {
    unsigned char **fontMap;
    LONG lcid;
    HPS hps;
    QoOS2FontFamily *familyPtr;
} QoOS2SubFont;

typedef struct QoOS2Font {
    QoFont font;
    QoOS2SubFont staticSubFonts[QO_OS2_STATIC_SUBFONTS];
    int numSubFonts;
    QoOS2SubFont *subFontArray;
    HWND hwnd;
    int pixelSize;
    LONG widths[128];
} QoOS2Font;

#endif /* QO_OS2_FONT_H */
