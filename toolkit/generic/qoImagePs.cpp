/* PostScript for pictures: raster data read from a window or pixmap, its colours decomposed by
 * the visual, and photo blocks with transparency drawn by the QoPhoto procedure. */
#include "qoInt.h"
#include "qoCanvPs.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

/* The widest rows PostScript strings take here: 60000 bytes. */
const int kMaxRowBytes = 60000;

// This figure only goes into the message of TooWide. The callers decide by comparing RowBytes with
// kMaxRowBytes, so a change to the limit has to be made in both places.
int WidthLimit(int level) {
    return level == 0 ? 240000 : (level == 1 ? 60000 : 20000);
}

// Level 0 packs eight pixels into a byte and rounds up to a whole byte, level 1 takes one byte a
// pixel, and other levels take three. A row of 10 pixels needs (10 + 7) / 8 = 2, 10 or 30 bytes.
int RowBytes(int level, int width) {
    return level == 0 ? (width + 7) / 8 : (level == 1 ? width : 3 * width);
}

// Resetting the result drops whatever PostScript was gathered in the interpreter, so that only the
// message is left. The return value lets a caller fail in one statement.
int TooWide(Kel_Interp *interp, int level) {
    char buf[100];
    snprintf(buf, sizeof(buf), "Can't generate Postscript for images more than %d pixels wide",
             WidthLimit(level));
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, buf, (char *)NULL);
    return KEL_ERROR;
}

/* Hex digits with a newline once a line holds more than (or, with orMore, at least) 60. */
struct HexOut {
    std::string text;
    // Digits on the current line. It is separate from the text, so a caller may clear the text
    // between rows and the line breaks still run on.
    int column = 0;
    bool orMore = false;
    // Writes the low eight bits, high digit first. As each call adds two digits, a line ends after
    // 62 of them by default (60 is not more than 60) and after 60 with orMore.
    void Byte(unsigned value) {
        static const char digits[] = "0123456789ABCDEF";
        text += digits[(value >> 4) & 0xf];
        text += digits[value & 0xf];
        column += 2;
        if (orMore ? column >= 60 : column > 60) {
            text += '\n';
            column = 0;
        }
    }
};

/* Pixel values to red, green and blue in 0..1, from the window's visual. */
struct PixelColors {
    bool trueColor = false;
    unsigned long masks[3] = {0, 0, 0};
    int shifts[3] = {0, 0, 0};
    // Colours by pixel value, as 0xRRGGBB. It is empty when the pixels hold the colour themselves,
    // and trueColor follows from that.
    std::vector<unsigned long> table;

    PixelColors(Qo_Window qowin) {
        Visual *visual = Qo_Visual(qowin);
        if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
            masks[0] = visual->red_mask;
            masks[1] = visual->green_mask;
            masks[2] = visual->blue_mask;
            QoImagePixelMasks(Qo_Display(qowin), Qo_Colormap(qowin), masks);
        } else {
            // A visual that gives no number of entries is taken to have 256.
            int entries = visual->map_entries > 0 ? visual->map_entries : 256;
            table.resize((size_t)entries);
            if (QoOS2ColormapEntries(Qo_Colormap(qowin), table.data(), entries) < 0) {
                /* The pixels are RGB values. */
                table.clear();
                masks[0] = 0xff0000;
                masks[1] = 0xff00;
                masks[2] = 0xff;
            }
        }
        trueColor = table.empty();
        for (int i = 0; i < 3; i++) {
            unsigned long m = masks[i];
            int shift = 0;
            // Counts the zero bits below the mask: 0xff00 gives a shift of 8. The test for 0 ends
            // the loop for an empty mask, which has no lowest set bit to find.
            while (m != 0 && !(m & 1)) {
                m >>= 1;
                shift++;
            }
            shifts[i] = shift;
        }
    }

    void Get(unsigned long pixel, double rgb[3]) const {
        if (trueColor) {
            for (int i = 0; i < 3; i++) {
                // The largest value the mask can hold, so a component with all bits set gives
                // exactly 1.0 whatever its width. Mask 0xf800 with shift 11 gives 31, and a pixel
                // of 0x8000 gives 16 / 31. An empty mask would divide by zero and yields 0
                // instead.
                unsigned long full = masks[i] >> shifts[i];
            rgb[i] = full == 0 ? 0.0
                                   : (double)((pixel & masks[i]) >> shifts[i]) / (double)full;
            }
            return;
        }
        /* A pixel outside the table is black. */
        unsigned long value = pixel < table.size() ? table[pixel] : 0;
        rgb[0] = (double)((value >> 16) & 0xff) / 255.0;
        rgb[1] = (double)((value >> 8) & 0xff) / 255.0;
        rgb[2] = (double)(value & 0xff) / 255.0;
    }
};

/* The QoPhoto procedure (image dictionary, transparent byte -> --). Levels 1 and 2 read per
 * row the transparency string and the pixel string and draw each run of opaque pixels with
 * image; level 0 paints each row's dark and light pixels with imagemask in black and white. */
const char photoProcColor[] =
    "/QoPhoto {\n"
    "  gsave\n"
    "  32 dict begin\n"
    "  /tb exch def\n"
    "  /pd exch def\n"
    "  /pw pd /Width get def\n"
    "  /ph pd /Height get def\n"
    "  /src pd /DataSource get def\n"
    "  /nc pd /Decode get length 2 idiv def\n"
    "  /ts pw string def\n"
    "  /ps pw nc mul string def\n"
    "  /rd pd dup length dict copy def\n"
    "  rd /Height 1 put\n"
    "  0 1 ph 1 sub {\n"
    "    /y exch def\n"
    "    src ts readstring pop pop\n"
    "    src ps readstring pop pop\n"
    "    /x 0 def\n"
    "    {\n"
    "      { x pw ge { exit } if ts x get tb ne { exit } if /x x 1 add def } loop\n"
    "      x pw ge { exit } if\n"
    "      /x0 x def\n"
    "      { x pw ge { exit } if ts x get tb eq { exit } if /x x 1 add def } loop\n"
    "      rd /Width x x0 sub put\n"
    "      rd /DataSource ps x0 nc mul x x0 sub nc mul getinterval put\n"
    "      rd /ImageMatrix [1 0 0 -1 x0 neg ph y sub] put\n"
    "      rd image\n"
    "    } loop\n"
    "  } for\n"
    "  end\n"
    "  grestore\n"
    "} bind def\n";

// For each row this reads two strings of (pw + 7) / 8 bytes, first the dark and then the light
// pixels, the order in which Qo_PostscriptPhoto writes its two passes. Decode [1 0] makes the 1
// bits paint. A transparent pixel is 0 in both strings and leaves the page as it was.
const char photoProcMono[] =
    "/QoPhoto {\n"
    "  gsave\n"
    "  32 dict begin\n"
    "  /tb exch def\n"
    "  /pd exch def\n"
    "  /pw pd /Width get def\n"
    "  /ph pd /Height get def\n"
    "  /src pd /DataSource get def\n"
    "  /dark pw 7 add 8 idiv string def\n"
    "  /light pw 7 add 8 idiv string def\n"
    "  /md 7 dict def\n"
    "  md /ImageType 1 put\n"
    "  md /Width pw put\n"
    "  md /Height 1 put\n"
    "  md /BitsPerComponent 1 put\n"
    "  md /Decode [1 0] put\n"
    "  0 1 ph 1 sub {\n"
    "    /y exch def\n"
    "    src dark readstring pop pop\n"
    "    src light readstring pop pop\n"
    "    md /ImageMatrix [1 0 0 -1 0 ph y sub] put\n"
    "    0 0 0 setrgbcolor md /DataSource dark put md imagemask\n"
    "    1 1 1 setrgbcolor md /DataSource light put md imagemask\n"
    "  } for\n"
    "  end\n"
    "  grestore\n"
    "} bind def\n";

} // namespace

extern "C" {

int QoPostscriptImage(Kel_Interp *interp, Qo_Window qowin, Qo_PostscriptInfo psInfo,
                      XImage *ximage, int x, int y, int width, int height) {
    // The prepass and an empty area add nothing to the result, and leaving here also keeps
    // bytesPerRow above 0 for the division below.
    if (psInfo->prepass || width <= 0 || height <= 0) {
        return KEL_OK;
    }
    int level = psInfo->colorLevel;
    Visual *visual = Qo_Visual(qowin);
    // A grey visual has no colours to keep, so full colour is lowered to one bit a pixel for a
    // two-entry map and to grey bytes otherwise. Levels 0 and 1 stay as asked.
    if (level > 1 && (visual->c_class == StaticGray || visual->c_class == GrayScale)) {
        level = visual->map_entries == 2 ? 0 : 1;
    }
    int bytesPerRow = RowBytes(level, width);
    if (bytesPerRow > kMaxRowBytes) {
        return TooWide(interp, level);
    }
    PixelColors colors(qowin);
    // At least 1, since wider rows were refused above. At level 2 a width of 100 takes 300 bytes a
    // row, which gives bands of 200 rows.
    int rowsPerBand = kMaxRowBytes / bytesPerRow;
    char buf[100];
    /* Bands from the bottom up; within a band the rows from the lowest up. */
    for (int last = y + height - 1; last >= y; last -= rowsPerBand) {
        int rows = last - y + 1 < rowsPerBand ? last - y + 1 : rowsPerBand;
        // The plain matrix puts the first row of the data at the bottom, which is why the loops
        // run upwards from the last row.
        snprintf(buf, sizeof(buf), "%d %d %d matrix {\n<", width, rows, level == 0 ? 1 : 8);
        HexOut out;
        out.text = buf;
        for (int row = last; row > last - rows; row--) {
            unsigned bits = 0;
            int count = 0;
            for (int col = x; col < x + width; col++) {
                double rgb[3];
                colors.Get(XGetPixel(ximage, col, row), rgb);
                double gray = 0.30 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2];
                if (level == 0) {
                    // The leftmost pixel ends up in the highest bit, as PostScript reads it, and a
                    // 1 stands for white.
                    bits = (bits << 1) | (gray > 0.5 ? 1 : 0);
                    if (++count == 8) {
                        out.Byte(bits);
                        bits = 0;
                        count = 0;
                    }
                } else if (level == 1) {
                    out.Byte((unsigned)floor(0.5 + 255.0 * gray));
                } else {
                    for (double c : rgb) {
                        out.Byte((unsigned)floor(0.5 + 255.0 * c));
                    }
                }
            }
            // A row must end on a whole byte. With a width of 10 the last two bits move up by 6
            // and the rest are zeros.
            if (count != 0) {
                out.Byte(bits << (8 - count));
            }
        }
        out.text += level == 2 ? ">\n} false 3 colorimage\n" : ">\n} image\n";
        // Moves the origin above the band just drawn, where the next one belongs. 250 rows in
        // bands of 200 give a move of 200, then a band of 50 rows.
        snprintf(buf, sizeof(buf), "0 %d translate\n", rows);
        out.text += buf;
        Kel_AppendResult(interp, out.text.c_str(), (char *)NULL);
    }
    return KEL_OK;
}

// Writes the QoPhoto procedure if it is still needed, then an image dictionary, then the pixels as
// hex digits that the procedure reads from the file itself. The colour level indexes the tables
// below, so it must be 0, 1 or 2.
int Qo_PostscriptPhoto(Kel_Interp *interp, Qo_PhotoImageBlock *blockPtr,
                       Qo_PostscriptInfo psInfo, int width, int height) {
    if (psInfo->prepass) {
        return KEL_OK;
    }
    int level = psInfo->colorLevel;
    if (RowBytes(level, width) > kMaxRowBytes) {
        return TooWide(interp, level);
    }
    // Later photos with the same psInfo call the procedure already defined. The flag is set even
    // when the photo is empty, because the definition has been written by then.
    if (!psInfo->photoEmitted) {
        Kel_AppendResult(interp, level == 0 ? photoProcMono : photoProcColor, (char *)NULL);
        psInfo->photoEmitted = 1;
    }
    if (width <= 0 || height <= 0) {
        return KEL_OK;
    }
    static const char *const spaces[3] = {"/DeviceGray", "/DeviceGray", "/DeviceRGB"};
    static const char *const decodes[3] = {"[1 0]", "[0 1]", "[0 1 0 1 0 1]"};
    char buf[400];
    // The negative matrix entry and the height put row 0 at the top. The 1 before QoPhoto is the
    // byte that marks a transparent pixel.
    snprintf(buf, sizeof(buf),
             "%s setcolorspace\n\n<<\n  /ImageType 1\n  /Width %d\n  /Height %d\n"
             "  /BitsPerComponent %d\n  /DataSource currentfile  /ASCIIHexDecode filter\n"
             "  /ImageMatrix [1 0 0 -1 0 %d]\n  /Decode %s\n>>\n1 QoPhoto\n",
             spaces[level], width, height, level == 0 ? 1 : 8, height, decodes[level]);
    Kel_AppendResult(interp, buf, (char *)NULL);
    // Three-byte pixels have no opacity and count as opaque. Any other size is read through
    // offset[3].
    bool alpha = blockPtr->pixelSize != 3;
    HexOut out;
    out.orMore = true;
    for (int row = 0; row < height; row++) {
        const unsigned char *rowPtr = blockPtr->pixelPtr + (size_t)row * blockPtr->pitch;
        auto pixel = [&](int col, int which) -> unsigned {
            return rowPtr[(size_t)col * blockPtr->pixelSize + blockPtr->offset[which]];
        };
        auto opacity = [&](int col) -> unsigned { return alpha ? pixel(col, 3) : 255u; };
        if (level == 0) {
            // The dark bits of the row come first, then the light bits, as the mono procedure
            // reads them.
            for (int pass = 0; pass < 2; pass++) {
                unsigned bits = 0;
                int count = 0;
                for (int col = 0; col < width; col++) {
                    double value =
                        0.3086 * pixel(col, 0) + 0.6094 * pixel(col, 1) + 0.082 * pixel(col, 2);
                    bool set = opacity(col) != 0 && (pass == 0 ? value < 128 : value >= 128);
                    bits = (bits << 1) | (set ? 1 : 0);
                    if (++count == 8) {
                        out.Byte(bits);
                        bits = 0;
                        count = 0;
                    }
                }
                if (count != 0) {
                    out.Byte(bits << (8 - count));
                }
            }
        } else {
            for (int col = 0; col < width; col++) {
                // Opacity 0 becomes 1, the transparent mark, while 128 becomes 129 and is drawn in
                // full. The whole row of these bytes must come before its colours, since QoPhoto
                // reads the two as separate strings.
                out.Byte(opacity(col) | 1);
            }
            for (int col = 0; col < width; col++) {
                if (level == 1) {
                    // The weights add up to 1, so white stays 255. Pure red gives 78.69, which
                    // rounds to 79.
                    out.Byte((unsigned)floor(0.5 + 0.3086 * pixel(col, 0) +
                                             0.6094 * pixel(col, 1) + 0.082 * pixel(col, 2)));
                } else {
                    out.Byte(pixel(col, 0));
                    out.Byte(pixel(col, 1));
                    out.Byte(pixel(col, 2));
                }
            }
        }
        Kel_AppendResult(interp, out.text.c_str(), (char *)NULL);
        out.text.clear();
    }
    // Ends the hex data, so that the decoding filter stops here and the interpreter goes on with
    // the program text.
    Kel_AppendResult(interp, ">\n", (char *)NULL);
    return KEL_OK;
}

} // extern "C"
