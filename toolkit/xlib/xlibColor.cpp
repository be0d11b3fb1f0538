/* Colour specifications of the Xlib emulation: the "#" hexadecimal forms and the X11 colour
 * names, giving 16-bit components and a packed pixel. */
#include "qoInt.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace {

// Turns a colour text into an XColor. XParseColor hands the text after a "#" to ParseHex and other
// text to QoFindColor, a binary search over a name table, then packs the pixel from the three
// components. The table is counted on the first lookup and its size kept in numColors. Both
// helpers write the components only when they succeed.
typedef struct XColorEntry {
    const char *name;
    unsigned char red, green, blue, pad;
} XColorEntry;

#include "xColorTable.h"

int numColors = -1;

int ParseHex(const char *spec, XColor *colorPtr) {
    size_t length = strlen(spec);
    // Three equal groups of one to four digits are needed, so only lengths 3, 6, 9 and 12 pass.
    if (length == 0 || length % 3 != 0 || length / 3 > 4) {
        return 0;
    }
    int n = (int)(length / 3);
    unsigned int values[3];
    for (int c = 0; c < 3; c++) {
        unsigned int v = 0;
        for (int i = 0; i < n; i++) {
            int ch = (unsigned char)spec[c * n + i];
            if (!isxdigit(ch)) {
                return 0;
            }
            v = (v << 4) | (unsigned int)(isdigit(ch) ? ch - '0' : tolower(ch) - 'a' + 10);
        }
        // Two digits are repeated to fill 16 bits, 80 giving 0x8080, while four digits stay as
        // they are.
        values[c] = ((v << (4 * (4 - n))) | v) & 0xFFFF;
    }
    colorPtr->red = (unsigned short)values[0];
    colorPtr->green = (unsigned short)values[1];
    colorPtr->blue = (unsigned short)values[2];
    return 1;
}

} // namespace

extern "C" {

int QoFindColor(const char *name, XColor *colorPtr) {
    if (numColors < 0) {
        int count = 0;
        while (xColors[count].name != NULL) {
            count++;
        }
        numColors = count;
    }
    int low = 0, high = numColors - 1;
    // Halving the range works only if the table is sorted by name without regard to case.
    while (low <= high) {
        int middle = (low + high) / 2;
        int cmp = strcasecmp(name, xColors[middle].name);
        if (cmp == 0) {
            colorPtr->red = (unsigned short)(xColors[middle].red * 257);
            colorPtr->green = (unsigned short)(xColors[middle].green * 257);
            colorPtr->blue = (unsigned short)(xColors[middle].blue * 257);
            return 1;
        }
        if (cmp < 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return 0;
}

Status XParseColor(Display *, Colormap, const char *spec, XColor *colorPtr) {
    // Work on a copy, so that a failed parse leaves the caller's colour unchanged.
    XColor color = *colorPtr;
    if (spec[0] == '#') {
        if (!ParseHex(spec + 1, &color)) {
            return 0;
        }
    } else if (!QoFindColor(spec, &color)) {
        return 0;
    }
    // Red takes the low byte, then green, then blue: #ff8000 gives 0x200080FF.
    color.pixel = 0x20000000UL | ((unsigned long)(color.blue >> 8) << 16) |
                  (color.green & 0xFF00) | (color.red >> 8);
    color.flags = DoRed | DoGreen | DoBlue;
    color.pad = 0;
    *colorPtr = color;
    return 1;
}

} // extern "C"
