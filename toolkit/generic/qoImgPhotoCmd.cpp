/* The command of a photo image: blank, cget, configure, copy, data, get, put, read, redither,
 * write and registered sub-commands, with the format matching and the writers' blocks. */
#include "qoImgPhoto.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

/* Bits of the sub-command options, in table order. */
enum {
    OPT_BACKGROUND = 1,
    OPT_FORMAT = 2,
    OPT_FROM = 4,
    OPT_GRAYSCALE = 8,
    OPT_SHRINK = 0x10,
    OPT_SUBSAMPLE = 0x20,
    OPT_TO = 0x40,
    OPT_ZOOM = 0x80
};

// The position of a name is the shift that gives its bit: -from is at index 2, so its bit is 1 <<
// 2, which is OPT_FROM. Adding or moving a name means changing the enum as well, and also the
// literal indexes 2 and 6 in the message about negative values.
const char *optionNames[] = {"-background", "-format",    "-from", "-grayscale",
                             "-shrink",     "-subsample", "-to",   "-zoom",      NULL};

// Result of one ParseSubOptions run. name and format point at words of the caller's objv and no
// reference is taken, so they must not be used after the command ends. background comes from
// Qo_GetColor and has to be given back through FreeOptions.
struct SubOptions {
    // Bits of the options seen. They tell an absent -from or -to from one given as 0 0, because
    // InitOptions leaves the coordinates at 0.
    int options;
    Kel_Obj *name;
    // Left and top lie inside the region, right and bottom just outside it, so the width is fromX2
    // - fromX. An X2 of -1 records that just the first corner was given.
    int fromX, fromY, fromX2, fromY2;
    int toX, toY, toX2, toY2;
    int zoomX, zoomY;
    int subsampleX, subsampleY;
    Kel_Obj *format;
    XColor *background;
};

// Zoom and subsample have to start at 1: a step left at 0 would make CmdCopy compute an empty
// target for a plain copy.
void InitOptions(SubOptions *optPtr) {
    memset(optPtr, 0, sizeof(*optPtr));
    optPtr->zoomX = optPtr->zoomY = optPtr->subsampleX = optPtr->subsampleY = 1;
}

// Clearing the pointer makes a second call harmless. ParseSubOptions also calls this to drop the
// old colour when -background is repeated.
void FreeOptions(SubOptions *optPtr) {
    if (optPtr->background != NULL) {
        Qo_FreeColor(optPtr->background);
        optPtr->background = NULL;
    }
}

// A minus sign counts as a number only with a digit behind it, so "-5" is read as a value while
// "-to" ends the values of the option before it.
int IsNumberWord(const char *s) {
    return isdigit((unsigned char)s[0]) || (s[0] == '-' && isdigit((unsigned char)s[1]));
}

// Accepts one plain word as name, at any place between the options. KEL_OK does not mean that all
// words were used: parsing stops at a second plain word, so callers must test index < objc and
// whether name is set as they need it. On KEL_ERROR a -background parsed earlier is still held in
// optPtr.
int ParseSubOptions(SubOptions *optPtr, Kel_Interp *interp, int allowed, int *indexPtr, int objc,
                    Kel_Obj *const objv[]) {
    // The caller's index moves along with the loop, also on the continue after a name. On the
    // break it stays at the word that could not be used, which is what the callers' index < objc
    // test finds.
    for (int index = *indexPtr; index < objc; *indexPtr = ++index) {
        const char *option = Kel_GetString(objv[index]);
        if (option[0] != '-') {
            if (optPtr->name == NULL) {
                optPtr->name = objv[index];
                continue;
            }
            break;
        }
        size_t length = strlen(option);
        int bit = 0;
        for (int i = 0; optionNames[i] != NULL; i++) {
            // Just the typed length is compared, so a unique abbreviation works: "-z" gives -zoom,
            // whereas "-f" fits both -format and -from.
            if (strncmp(option, optionNames[i], length) == 0) {
                // A second hit clears the bit and ends the search; without the break a third hit
                // would set it again. An ambiguous word then fails the allowed test below in the
                // same way as an unknown one.
                if (bit != 0) {
                    bit = 0;
                    break;
                }
                bit = 1 << i;
            }
        }
        if ((allowed & bit) == 0) {
            Kel_ResetResult(interp);
            Kel_AppendResult(interp, "unrecognized option \"", option, "\": must be ",
                             (char *)NULL);
            // total is the number of allowed names, needed to put "or " before the last one. For
            // CmdPut, which allows two, the text ends in "-format, or -to".
            int count = 0, total = 0;
            for (int i = 0; optionNames[i] != NULL; i++) {
                total += (allowed >> i) & 1;
            }
            for (int i = 0; optionNames[i] != NULL; i++) {
                if (allowed & (1 << i)) {
                    count++;
                    Kel_AppendResult(interp, count > 1 ? ", " : "",
                                     count == total && total > 1 ? "or " : "", optionNames[i],
                                     (char *)NULL);
                }
            }
            return KEL_ERROR;
        }
        if (bit == OPT_BACKGROUND || bit == OPT_FORMAT) {
            if (index + 1 >= objc) {
                Kel_ResetResult(interp);
                Kel_AppendResult(interp, "the \"", bit == OPT_BACKGROUND ? "-background"
                                                                         : "-format",
                                 "\" option ", "requires a value", (char *)NULL);
                return KEL_ERROR;
            }
            index++;
            if (bit == OPT_BACKGROUND) {
                XColor *colorPtr = Qo_GetColor(interp, Qo_MainWindow(interp),
                                               Qo_GetUid(Kel_GetString(objv[index])));
                if (colorPtr == NULL) {
                    return KEL_ERROR;
                }
                // The new colour is obtained before the old one is freed, so if the lookup fails
                // the earlier colour is still in optPtr for the caller to release.
                FreeOptions(optPtr);
                optPtr->background = colorPtr;
            } else {
                optPtr->format = objv[index];
            }
        } else if (bit == OPT_FROM || bit == OPT_TO || bit == OPT_ZOOM || bit == OPT_SUBSAMPLE) {
            int maxValues = (bit == OPT_FROM || bit == OPT_TO) ? 4 : 2;
            int values[4];
            int numValues = 0;
            // Takes numbers for as long as they follow, up to the limit of the option. index ends
            // on the last value used, so the step of the outer loop lands on the next unread word.
            while (numValues < maxValues && index + 1 < objc &&
                   IsNumberWord(Kel_GetString(objv[index + 1]))) {
                if (Kel_GetInt(interp, Kel_GetString(objv[index + 1]), &values[numValues]) !=
                    KEL_OK) {
                    return KEL_ERROR;
                }
                numValues++;
                index++;
            }
            if (numValues == 0) {
                Kel_ResetResult(interp);
                Kel_AppendResult(interp, "the \"", option, "\" option ", "requires one ",
                                 maxValues == 2 ? "or two" : "to four", " integer values",
                                 (char *)NULL);
                return KEL_ERROR;
            }
            // Missing values are filled with the one before: -zoom 3 means 3 3, and -from 10 20 50
            // means 10 20 50 50.
            if (numValues == 1) {
                values[1] = values[0];
            }
            if (numValues == 3) {
                values[3] = values[2];
            }
            if (bit == OPT_FROM || bit == OPT_TO) {
                // Testing the values actually typed is enough, because the filled-in ones are
                // copies of them.
                for (int i = 0; i < numValues; i++) {
                    if (values[i] < 0) {
                        Kel_ResetResult(interp);
                        Kel_AppendResult(interp, "value(s) for the ", optionNames[bit == OPT_FROM ? 2 : 6],
                                         " option must be non-negative", (char *)NULL);
                        return KEL_ERROR;
                    }
                }
                // Two opposite corners may come in either order and are sorted here: -from 30 5 10
                // 40 gives x1 10, y1 5, x2 30, y2 40. With one corner x2 and y2 stay -1, and the
                // commands put in their own default.
                int x1 = values[0], y1 = values[1], x2 = -1, y2 = -1;
                if (numValues > 2) {
                    x1 = values[0] < values[2] ? values[0] : values[2];
                    x2 = values[0] < values[2] ? values[2] : values[0];
                    y1 = values[1] < values[3] ? values[1] : values[3];
                    y2 = values[1] < values[3] ? values[3] : values[1];
                }
                if (bit == OPT_FROM) {
                    optPtr->fromX = x1;
                    optPtr->fromY = y1;
                    optPtr->fromX2 = x2;
                    optPtr->fromY2 = y2;
                } else {
                    optPtr->toX = x1;
                    optPtr->toY = y1;
                    optPtr->toX2 = x2;
                    optPtr->toY2 = y2;
                }
            } else if (bit == OPT_ZOOM) {
                if (values[0] <= 0 || values[1] <= 0) {
                    Kel_ResetResult(interp);
                    Kel_AppendResult(interp, "value(s) for the -zoom", " option must be positive",
                                     (char *)NULL);
                    return KEL_ERROR;
                }
                optPtr->zoomX = values[0];
                optPtr->zoomY = values[1];
            } else {
                // The sign is not tested here. CmdCopy sizes its target from the magnitude of a
                // negative step and treats a step of 0 as an empty extent.
                optPtr->subsampleX = values[0];
                optPtr->subsampleY = values[1];
            }
        }
        optPtr->options |= bit;
        *indexPtr = index;
    }
    return KEL_OK;
}

// Call this before DefaultFrom and before the coordinates are used to address pixels. A value
// equal to the width or height passes, since the right and bottom edges are exclusive: on a
// picture 100 wide, fromX2 may be 100. An absent second corner passes too, being 0 or -1. what
// supplies the end of the message.
int FromOutside(Kel_Interp *interp, const SubOptions *optPtr, int width, int height,
                const char *what) {
    if (optPtr->fromX > width || optPtr->fromY > height || optPtr->fromX2 > width ||
        optPtr->fromY2 > height) {
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "coordinates for -from option extend ", what, (char *)NULL);
        return 1;
    }
    return 0;
}

/* The region of -from, defaulting to the rest of the picture. */
void DefaultFrom(SubOptions *optPtr, int width, int height) {
    // The option bit has to be tested as well, because without -from fromX2 is 0 and not -1. After
    // -from 10 20 on a picture of 100 by 50, the region runs from 10,20 to 100,50.
    if (!(optPtr->options & OPT_FROM) || optPtr->fromX2 < 0) {
        optPtr->fromX2 = width;
        optPtr->fromY2 = height;
    }
}

/* Case-insensitive: the given format string begins with the format's name. */
int FormatNameMatches(const char *given, const char *name) {
    // The length compared is that of the name, so further text in the given string does not
    // disturb the match: "GIF -index 2" fits the name "gif". The format's own procedures receive
    // the whole string.
    return strncasecmp(given, name, strlen(name)) == 0;
}

/* The block handed to a writer (data, write); returns converted data to free, or NULL. */
unsigned char *PreparePhotoBlock(PhotoMaster *masterPtr, Qo_PhotoImageBlock *blockPtr,
                                 SubOptions *optPtr) {
    Qo_PhotoGetImage((Qo_PhotoHandle)masterPtr, blockPtr);
    // The master stores 4 bytes per pixel in rows of masterPtr->width pixels. For fromX 3 and
    // fromY 2 in a picture 10 wide, the start moves by (2 * 10 + 3) * 4 = 92 bytes. The pitch of
    // the block is left alone, so stepping by it still moves one full row of the master.
    blockPtr->pixelPtr += ((size_t)optPtr->fromY * (size_t)masterPtr->width + (size_t)optPtr->fromX) * 4;
    blockPtr->width = optPtr->fromX2 - optPtr->fromX;
    blockPtr->height = optPtr->fromY2 - optPtr->fromY;
    XColor *bg = optPtr->background;
    // A picture without colour, over no background or a grey one, can go out as a single channel.
    // Making the three offsets equal is how this is recorded, and grey is derived from it below.
    // Over a coloured background they stay apart, since blending would bring colour into the
    // result.
    if (!(masterPtr->flags & QO_PHOTO_COLOR_IMAGE) &&
        (bg == NULL || (bg->red == bg->green && bg->red == bg->blue))) {
        blockPtr->offset[0] = blockPtr->offset[1] = blockPtr->offset[2] = blockPtr->offset[2];
    }
    // Looks at the region to be written and not at the whole picture, and stops at the first pixel
    // that is not fully opaque. A picture with transparent parts elsewhere therefore counts as
    // opaque here.
    int alphaPresent = 0;
    for (int y = 0; y < blockPtr->height && !alphaPresent; y++) {
        const unsigned char *p = blockPtr->pixelPtr + (size_t)y * (size_t)blockPtr->pitch;
        for (int x = 0; x < blockPtr->width; x++) {
            if (p[(size_t)x * 4 + 3] != 255) {
                alphaPresent = 1;
                break;
            }
        }
    }
    int grey = blockPtr->offset[0] == blockPtr->offset[1] &&
               blockPtr->offset[0] == blockPtr->offset[2];
    // Pixels are converted in two cases: to blend transparent ones into a background, or to turn
    // colour into grey. Otherwise the writer works directly on the master's own pixels and no
    // buffer is made.
    int convert = (bg != NULL && alphaPresent) || ((optPtr->options & OPT_GRAYSCALE) && !grey);
    if (!convert) {
        if (!alphaPresent) {
            /* No byte follows the colour bytes: by the writers' rule, no alpha. */
            blockPtr->pixelPtr--;
            // The base has moved down by one byte, so the colour offsets go up by one and the
            // addresses stay the same: an offset of 0 becomes 1 on a base of -1.
            for (int i = 0; i < 3; i++) {
                blockPtr->offset[i]++;
            }
        }
        return NULL;
    }
    int greyOut = grey || (optPtr->options & OPT_GRAYSCALE);
    // One byte for grey or three for colour, plus one for alpha unless a background absorbs it. A
    // partly transparent picture with -grayscale and no -background thus takes 2 bytes per pixel.
    int newPixelSize = (greyOut ? 1 : 3) + ((alphaPresent && bg == NULL) ? 1 : 0);
    size_t size = (size_t)newPixelSize * (size_t)blockPtr->width * (size_t)blockPtr->height;
    // A region without pixels still asks for one byte, so the caller gets a block it can free in
    // the usual way.
    unsigned char *data = (unsigned char *)Kel_Alloc((unsigned int)(size > 0 ? size : 1));
    int bgr = 0, bgg = 0, bgb = 0, bgGrey = 0;
    if (bg != NULL) {
        // X colours have 16 bits per channel while the pixels have 8, so the upper byte is used.
        bgr = bg->red >> 8;
        bgg = bg->green >> 8;
        bgb = bg->blue >> 8;
        // The weights 11, 16 and 5 add up to 32, so the shift by 5 divides by their sum and the 16
        // rounds to nearest. White keeps its value: (255 * 32 + 16) >> 5 is 255.
        bgGrey = (bgr * 11 + bgg * 16 + bgb * 5 + 16) >> 5;
    }
    unsigned char *out = data;
    for (int y = 0; y < blockPtr->height; y++) {
        const unsigned char *p = blockPtr->pixelPtr + (size_t)y * (size_t)blockPtr->pitch;
        for (int x = 0; x < blockPtr->width; x++, p += 4) {
            int r = p[blockPtr->offset[0]], g = p[blockPtr->offset[1]],
                b = p[blockPtr->offset[2]], a = p[3];
            if (greyOut) {
                // When grey is set the three offsets name the same byte, so one sample is the
                // value. Otherwise the weights are those of bgGrey, which puts picture and
                // background on the same scale before they are blended.
                int v = grey ? r : (r * 11 + g * 16 + b * 5 + 16) >> 5;
                if (bg != NULL) {
                    // Moves the value towards the background by the transparent share. With v 100,
                    // background 200 and alpha 128 this is 100 + 100 * 127 / 255 = 149. Alpha 255
                    // leaves v unchanged and alpha 0 gives exactly the background.
                    v = v + (bgGrey - v) * (255 - a) / 255;
                }
                *out++ = (unsigned char)v;
            } else {
                if (bg != NULL) {
                    r = r + (bgr - r) * (255 - a) / 255;
                    g = g + (bgg - g) * (255 - a) / 255;
                    b = b + (bgb - b) * (255 - a) / 255;
                }
                *out++ = (unsigned char)r;
                *out++ = (unsigned char)g;
                *out++ = (unsigned char)b;
            }
            if (alphaPresent && bg == NULL) {
                *out++ = (unsigned char)a;
            }
        }
    }
    blockPtr->pixelPtr = data;
    blockPtr->pixelSize = newPixelSize;
    blockPtr->pitch = newPixelSize * blockPtr->width;
    // The block must describe the packed buffer and no longer the master. If alpha is kept, it
    // follows the colour at offset 1 or 3; an alpha offset of 0, the place of the first colour
    // byte, stands for a block without alpha, as in CmdPut.
    if (greyOut) {
        blockPtr->offset[0] = blockPtr->offset[1] = blockPtr->offset[2] = 0;
        blockPtr->offset[3] = newPixelSize > 1 ? 1 : 0;
    } else {
        blockPtr->offset[0] = 0;
        blockPtr->offset[1] = 1;
        blockPtr->offset[2] = 2;
        blockPtr->offset[3] = newPixelSize > 3 ? 3 : 0;
    }
    return data;
}

// Makes one string per row with the colours separated by spaces, a form that CmdPut can read back
// as a list of rows. Pixels are found through pixelSize, pitch and offset, so both the master's
// own layout and a converted buffer work. Alpha is not put into the text.
int PhotoDataToColorList(Kel_Interp *interp, Qo_PhotoImageBlock *blockPtr) {
    Kel_Obj *list = Kel_NewListObj(0, NULL);
    Kel_DString line;
    Kel_DStringInit(&line);
    for (int y = 0; y < blockPtr->height; y++) {
        const unsigned char *p = blockPtr->pixelPtr + (size_t)y * (size_t)blockPtr->pitch;
        Kel_DStringSetLength(&line, 0);
        for (int x = 0; x < blockPtr->width; x++, p += blockPtr->pixelSize) {
            char buf[16];
            // The text begins with the separating space, and the first colour of a row skips it by
            // starting at buf + 1. A pixel of 255, 0, 16 becomes " #ff0010", which is 8 characters
            // and a terminator.
            snprintf(buf, sizeof(buf), " #%02x%02x%02x", p[blockPtr->offset[0]],
                     p[blockPtr->offset[1]], p[blockPtr->offset[2]]);
            Kel_DStringAppend(&line, x == 0 ? buf + 1 : buf, -1);
        }
        Kel_ListObjAppendElement(NULL, list,
                                 Kel_NewStringObj(Kel_DStringValue(&line),
                                                  Kel_DStringLength(&line)));
    }
    Kel_DStringFree(&line);
    Kel_SetObjResult(interp, list);
    return KEL_OK;
}

// Works out the source region, then the target size, and leaves the scaling to
// Qo_PhotoPutZoomedBlock. The early returns need no FreeOptions, because -background is not among
// the allowed options.
int CmdCopy(PhotoMaster *masterPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    SubOptions opts;
    InitOptions(&opts);
    int index = 2;
    if (ParseSubOptions(&opts, interp, OPT_FROM | OPT_TO | OPT_ZOOM | OPT_SUBSAMPLE | OPT_SHRINK,
                        &index, objc, objv) != KEL_OK) {
        return KEL_ERROR;
    }
    if (opts.name == NULL || index < objc) {
        Kel_WrongNumArgs(interp, 2, objv,
                         "source-image ?-from x1 y1 x2 y2? ?-to x1 y1 x2 y2? ?-zoom x y? "
                         "?-subsample x y?");
        return KEL_ERROR;
    }
    const char *srcName = Kel_GetString(opts.name);
    PhotoMaster *srcPtr = (PhotoMaster *)Qo_FindPhoto(interp, srcName);
    if (srcPtr == NULL) {
        Kel_AppendResult(interp, "image \"", srcName, "\" doesn't",
                         " exist or is not a photo image", (char *)NULL);
        return KEL_ERROR;
    }
    if (FromOutside(interp, &opts, srcPtr->width, srcPtr->height, "outside source image")) {
        return KEL_ERROR;
    }
    DefaultFrom(&opts, srcPtr->width, srcPtr->height);
    long long toX2 = opts.toX2, toY2 = opts.toY2;
    // Without a second -to corner the size follows from the source: the extent divided by the
    // step, rounded up, times the zoom. For 10 columns with -subsample 3 and -zoom 2 this is (10 +
    // 3 - 1) / 3 = 4, then 8. The arithmetic is 64-bit because extent times zoom can exceed an
    // int; the values are narrowed after QoPhotoCheckSize has accepted them.
    if (!(opts.options & OPT_TO) || opts.toX2 < 0) {
        long long width = opts.fromX2 - opts.fromX, height = opts.fromY2 - opts.fromY;
        long long sx = opts.subsampleX, sy = opts.subsampleY;
        // A step of 0 gives an empty extent instead of a division by zero, and a negative step
        // counts by its magnitude. In 64 bits even the lowest int can be negated.
        width = sx == 0 ? 0 : (width + (sx < 0 ? -sx : sx) - 1) / (sx < 0 ? -sx : sx);
        height = sy == 0 ? 0 : (height + (sy < 0 ? -sy : sy) - 1) / (sy < 0 ? -sy : sy);
        toX2 = opts.toX + width * opts.zoomX;
        toY2 = opts.toY + height * opts.zoomY;
    }
    if (QoPhotoCheckSize(interp, toX2, toY2) != KEL_OK) {
        return KEL_ERROR;
    }
    if (opts.options & OPT_SHRINK) {
        QoPhotoSetMasterSize(masterPtr, (int)toX2, (int)toY2);
    }
    Qo_PhotoImageBlock block;
    Qo_PhotoGetImage((Qo_PhotoHandle)srcPtr, &block);
    block.pixelPtr += ((size_t)opts.fromY * (size_t)srcPtr->width + (size_t)opts.fromX) * 4;
    block.width = opts.fromX2 - opts.fromX;
    block.height = opts.fromY2 - opts.fromY;
    Qo_PhotoPutZoomedBlock((Qo_PhotoHandle)masterPtr, &block, opts.toX, opts.toY,
                           (int)(toX2 - opts.toX), (int)(toY2 - opts.toY), opts.zoomX,
                           opts.zoomY, opts.subsampleX, opts.subsampleY);
    return KEL_OK;
}

/* Writes a block through a format (data) or the colour list. */
int CmdData(PhotoMaster *masterPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    SubOptions opts;
    InitOptions(&opts);
    int index = 2;
    // From here on a failure sets code instead of returning. A colour from -background may be held
    // even after a failed parse, and FreeOptions at the end has to release it.
    int code = ParseSubOptions(&opts, interp, OPT_BACKGROUND | OPT_FORMAT | OPT_FROM | OPT_GRAYSCALE,
                               &index, objc, objv);
    if (code == KEL_OK && (opts.name != NULL || index < objc)) {
        Kel_WrongNumArgs(interp, 2, objv, "?options?");
        code = KEL_ERROR;
    }
    if (code == KEL_OK &&
        FromOutside(interp, &opts, masterPtr->width, masterPtr->height, "outside image")) {
        code = KEL_ERROR;
    }
    Qo_PhotoImageFormat *formatPtr = NULL;
    if (code == KEL_OK && opts.format != NULL) {
        const char *given = Kel_GetString(opts.format);
        for (formatPtr = QoPhotoFormatList(); formatPtr != NULL; formatPtr = formatPtr->nextPtr) {
            // A format whose name fits but which cannot write strings is passed over, so a later
            // one with a fitting name can still serve. The old-style list, which CmdWrite also
            // tries, is not searched.
            if (FormatNameMatches(given, formatPtr->name) && formatPtr->stringWriteProc != NULL) {
                break;
            }
        }
        if (formatPtr == NULL) {
            Kel_AppendResult(interp, "image string format \"", given, "\" is not supported",
                             (char *)NULL);
            code = KEL_ERROR;
        }
    }
    if (code == KEL_OK) {
        // Has to come before PreparePhotoBlock, which takes the width and height of the block from
        // fromX2 and fromY2.
        DefaultFrom(&opts, masterPtr->width, masterPtr->height);
        Qo_PhotoImageBlock block;
        unsigned char *data = PreparePhotoBlock(masterPtr, &block, &opts);
        if (formatPtr != NULL) {
            code = (*formatPtr->stringWriteProc)(interp, opts.format, &block);
        } else {
            code = PhotoDataToColorList(interp, &block);
        }
        // The block points into data after a conversion, so the buffer may be released only once
        // the writer has returned.
        if (data != NULL) {
            Kel_Free((char *)data);
        }
    }
    FreeOptions(&opts);
    return code;
}

// Follows the same steps as CmdData with a file name as the plain word. The test for a safe
// interpreter comes first, before an option is parsed or a format is looked up. Later failures go
// through the common end so that the background colour is released.
int CmdWrite(PhotoMaster *masterPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (Kel_IsSafe(interp)) {
        Kel_AppendResult(interp, "can't write image to a file in a", " safe interpreter",
                         (char *)NULL);
        return KEL_ERROR;
    }
    SubOptions opts;
    InitOptions(&opts);
    int index = 2;
    int code = ParseSubOptions(&opts, interp, OPT_BACKGROUND | OPT_FORMAT | OPT_FROM | OPT_GRAYSCALE,
                               &index, objc, objv);
    if (code == KEL_OK && (opts.name == NULL || index < objc)) {
        Kel_WrongNumArgs(interp, 2, objv, "fileName ?options?");
        code = KEL_ERROR;
    }
    if (code == KEL_OK &&
        FromOutside(interp, &opts, masterPtr->width, masterPtr->height, "outside image")) {
        code = KEL_ERROR;
    }
    Qo_PhotoImageFormat *formatPtr = NULL;
    int oldMode = 0;
    if (code == KEL_OK) {
        const char *given = opts.format != NULL ? Kel_GetString(opts.format) : NULL;
        int matched = 0;
        // The current formats are tried first and the old-style ones only if none of them can
        // write. Without -format, the first format with a fileWriteProc is taken, so the order of
        // the lists decides.
        for (oldMode = 0; oldMode < 2 && formatPtr == NULL; oldMode++) {
            for (Qo_PhotoImageFormat *fPtr = oldMode ? QoPhotoOldFormatList() : QoPhotoFormatList();
                 fPtr != NULL; fPtr = fPtr->nextPtr) {
                if (given == NULL || FormatNameMatches(given, fPtr->name)) {
                    // Remembers that the name was known even if that format cannot write, which
                    // selects between the two messages below.
                    matched = 1;
                    if (fPtr->fileWriteProc != NULL) {
                        formatPtr = fPtr;
                        break;
                    }
                }
            }
        }
        // The loop steps once more after the pass with the hit, and this takes the step back. A
        // hit in the first pass leaves 1, corrected to 0; one in the second leaves 2, corrected to
        // 1. The value picks the calling convention for the writer.
        oldMode--;
        if (formatPtr == NULL) {
            if (given == NULL) {
                Kel_AppendResult(interp, "no available image file format ",
                                 "has file writing capability", (char *)NULL);
            } else if (!matched) {
                Kel_AppendResult(interp, "image file format \"", given, "\" is unknown",
                                 (char *)NULL);
            } else {
                Kel_AppendResult(interp, "image file format \"", given,
                                 "\" has no file writing capability", (char *)NULL);
            }
            code = KEL_ERROR;
        }
    }
    if (code == KEL_OK) {
        DefaultFrom(&opts, masterPtr->width, masterPtr->height);
        Qo_PhotoImageBlock block;
        unsigned char *data = PreparePhotoBlock(masterPtr, &block, &opts);
        const char *fileName = Kel_GetString(opts.name);
        // Old-style writers take the format as a plain string, NULL without -format, where the
        // current ones take the object. Calling one with the other's arguments would hand it the
        // wrong type.
        if (oldMode) {
            Qo_ImageFileWriteProcOld *proc = (Qo_ImageFileWriteProcOld *)formatPtr->fileWriteProc;
            code = (*proc)(interp, fileName,
                           opts.format != NULL ? Kel_GetString(opts.format) : NULL, &block);
        } else {
            code = (*formatPtr->fileWriteProc)(interp, fileName, opts.format, &block);
        }
        if (data != NULL) {
            Kel_Free((char *)data);
        }
    }
    FreeOptions(&opts);
    return code;
}

// Tries the data as a picture in a registered format first, and falls back to a list of rows of
// colours. Options are parsed from index 3 because objv[2] is the data, so data beginning with a
// minus sign is not taken for an option, and a plain word after it is an error.
int CmdPut(PhotoMaster *masterPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 3) {
        Kel_WrongNumArgs(interp, 2, objv, "data ?options?");
        return KEL_ERROR;
    }
    SubOptions opts;
    InitOptions(&opts);
    int index = 3;
    if (ParseSubOptions(&opts, interp, OPT_FORMAT | OPT_TO, &index, objc, objv) != KEL_OK) {
        return KEL_ERROR;
    }
    if (opts.name != NULL || index < objc) {
        Kel_WrongNumArgs(interp, 2, objv, "data ?options?");
        return KEL_ERROR;
    }
    Qo_PhotoImageFormat *formatPtr;
    int width, height, oldMode;
    if (QoPhotoMatchStringFormat(interp, objv[2], opts.format, &formatPtr, &width, &height,
                                 &oldMode) == KEL_OK) {
        long long toX2 = opts.toX2, toY2 = opts.toY2;
        if (!(opts.options & OPT_TO) || opts.toX2 < 0) {
            toX2 = (long long)opts.toX + width;
            toY2 = (long long)opts.toY + height;
        }
        if (QoPhotoCheckSize(interp, toX2, toY2) != KEL_OK) {
            return KEL_ERROR;
        }
        // A -to region smaller than the picture crops it: with a picture 80 wide, -to 10 0 60 40
        // reduces the width to 50. A larger region leaves the size as it is.
        if (width > toX2 - opts.toX) {
            width = (int)(toX2 - opts.toX);
        }
        if (height > toY2 - opts.toY) {
            height = (int)(toY2 - opts.toY);
        }
        // The final 0, 0 starts reading at the top left of the picture, since put does not accept
        // -from.
        if (QoPhotoStringRead(formatPtr, oldMode, interp, objv[2], opts.format, masterPtr,
                              opts.toX, opts.toY, width, height, 0, 0) != KEL_OK) {
            return KEL_ERROR;
        }
        masterPtr->flags |= QO_PHOTO_IMAGE_CHANGED;
        return KEL_OK;
    }
    // With an explicit -format the failed match is final and its message stays in the result.
    // Without one the message is cleared below, because the data may still be a list of colours.
    if (opts.options & OPT_FORMAT) {
        return KEL_ERROR;
    }
    Kel_ResetResult(interp);
    int dataHeight;
    Kel_Obj **rows;
    if (Kel_ListObjGetElements(interp, objv[2], &dataHeight, &rows) != KEL_OK) {
        return KEL_ERROR;
    }
    Qo_Window mainWin = Qo_MainWindow(interp);
    Display *display = Qo_Display(mainWin);
    Colormap colormap = Qo_Colormap(mainWin);
    // XParseColor needs a colormap to find the screen for the name; a window without one uses the
    // default of its screen.
    if (colormap == None) {
        colormap = DefaultColormap(display, Qo_ScreenNumber(mainWin));
    }
    int dataWidth = 0;
    unsigned char *pixels = NULL;
    for (int y = 0; y < dataHeight; y++) {
        int count;
        Kel_Obj **colors;
        if (Kel_ListObjGetElements(interp, rows[y], &count, &colors) != KEL_OK) {
            // If the first row is not a valid list there is no buffer yet; for later rows there is
            // one to free.
            if (pixels != NULL) {
                Kel_Free((char *)pixels);
            }
            return KEL_ERROR;
        }
        // The first row fixes the width, and the size is checked before memory is requested for
        // it. An empty first row leaves the loop with pixels still NULL, so the command succeeds
        // without touching the photo, as it does for an empty list.
        if (y == 0) {
            dataWidth = count;
            if (dataWidth == 0) {
                break;
            }
            if (QoPhotoCheckSize(interp, dataWidth, dataHeight) != KEL_OK) {
                return KEL_ERROR;
            }
            pixels = (unsigned char *)Kel_Alloc(
                (unsigned int)((size_t)dataWidth * (size_t)dataHeight * 3));
        } else if (count != dataWidth) {
            // pixels cannot be NULL here, since an empty first row has already ended the loop.
            Kel_Free((char *)pixels);
            Kel_AppendResult(interp, "all elements of color list must",
                             " have the same number of elements", (char *)NULL);
            return KEL_ERROR;
        }
        unsigned char *p = pixels + (size_t)y * (size_t)dataWidth * 3;
        for (int x = 0; x < dataWidth; x++) {
            const char *name = Kel_GetString(colors[x]);
            XColor color;
            // XParseColor fills in 16-bit channels and allocates no colormap cell, so there is
            // nothing to release. The upper byte is stored: 0x8000 becomes 128.
            if (!XParseColor(display, colormap, name, &color)) {
                Kel_Free((char *)pixels);
                Kel_AppendResult(interp, "can't parse color \"", name, "\"", (char *)NULL);
                return KEL_ERROR;
            }
            *p++ = (unsigned char)(color.red >> 8);
            *p++ = (unsigned char)(color.green >> 8);
            *p++ = (unsigned char)(color.blue >> 8);
        }
    }
    if (pixels == NULL) {
        return KEL_OK;
    }
    Qo_PhotoImageBlock block;
    block.pixelPtr = pixels;
    block.width = dataWidth;
    block.height = dataHeight;
    block.pitch = dataWidth * 3;
    block.pixelSize = 3;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    // An alpha offset equal to that of red marks three-byte pixels without alpha.
    block.offset[3] = 0;
    long long toX2 = opts.toX2, toY2 = opts.toY2;
    if (!(opts.options & OPT_TO) || opts.toX2 < 0) {
        toX2 = (long long)opts.toX + dataWidth;
        toY2 = (long long)opts.toY + dataHeight;
    }
    if (QoPhotoCheckSize(interp, toX2, toY2) != KEL_OK) {
        Kel_Free((char *)pixels);
        return KEL_ERROR;
    }
    // The last two arguments are a width and a height, not a corner. The buffer is freed right
    // after the call.
    Qo_PhotoPutBlock((Qo_PhotoHandle)masterPtr, &block, opts.toX, opts.toY,
                     (int)(toX2 - opts.toX), (int)(toY2 - opts.toY));
    Kel_Free((char *)pixels);
    return KEL_OK;
}

// Options and interpreter are checked before the file is opened. Once the channel is open, an
// early return has to close it, which matters when a step is added here.
int CmdRead(PhotoMaster *masterPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    SubOptions opts;
    InitOptions(&opts);
    int index = 2;
    if (ParseSubOptions(&opts, interp, OPT_FORMAT | OPT_FROM | OPT_TO | OPT_SHRINK, &index, objc,
                        objv) != KEL_OK) {
        return KEL_ERROR;
    }
    if (opts.name == NULL || index < objc) {
        Kel_WrongNumArgs(interp, 2, objv, "fileName ?options?");
        return KEL_ERROR;
    }
    if (Kel_IsSafe(interp)) {
        Kel_AppendResult(interp, "can't get image from a file in a", " safe interpreter",
                         (char *)NULL);
        return KEL_ERROR;
    }
    const char *fileName = Kel_GetString(opts.name);
    Kel_Channel chan = Kel_OpenFileChannel(interp, fileName, "r", 0);
    if (chan == NULL) {
        return KEL_ERROR;
    }
    // Picture data are raw bytes, so line-end and character conversion must be off before a
    // matcher reads from the channel.
    if (Kel_SetChannelOption(interp, chan, "-translation", "binary") != KEL_OK ||
        Kel_SetChannelOption(interp, chan, "-encoding", "binary") != KEL_OK) {
        Kel_Close(NULL, chan);
        return KEL_ERROR;
    }
    Qo_PhotoImageFormat *formatPtr;
    int fileWidth, fileHeight, oldMode;
    // The order of the two tests matters: fileWidth and fileHeight have values only after a
    // successful match, so -from can be checked only then.
    if (QoPhotoMatchFileFormat(interp, chan, fileName, opts.format, &formatPtr, &fileWidth,
                               &fileHeight, &oldMode) != KEL_OK ||
        FromOutside(interp, &opts, fileWidth, fileHeight, "outside source image")) {
        Kel_Close(NULL, chan);
        return KEL_ERROR;
    }
    int width, height;
    // Without a second -from corner the rest of the picture is read: from a file 100 wide, -from
    // 30 0 takes 70 columns. Of -to just the first corner is used, because the size comes from the
    // file or from -from.
    if (!(opts.options & OPT_FROM) || opts.fromX2 < 0) {
        width = fileWidth - opts.fromX;
        height = fileHeight - opts.fromY;
    } else {
        width = opts.fromX2 - opts.fromX;
        height = opts.fromY2 - opts.fromY;
    }
    // The sum is widened before adding, so a large -to cannot overflow an int. The plain int sums
    // for -shrink below come after this check for that reason.
    if (QoPhotoCheckSize(interp, (long long)opts.toX + width, (long long)opts.toY + height) !=
        KEL_OK) {
        Kel_Close(NULL, chan);
        return KEL_ERROR;
    }
    if (opts.options & OPT_SHRINK) {
        QoPhotoSetMasterSize(masterPtr, opts.toX + width, opts.toY + height);
    }
    // The format gets both the target position and the source position, so it does the cropping
    // itself. The channel is at its start again, as QoPhotoMatchFileFormat rewinds it after a hit.
    int code = QoPhotoFileRead(formatPtr, oldMode, interp, chan, fileName, opts.format,
                               masterPtr, opts.toX, opts.toY, width, height, opts.fromX,
                               opts.fromY);
    Kel_Close(NULL, chan);
    return code;
}

// The number of words selects the form: more than three set options, three describe one option,
// and two describe them all.
int CmdConfigure(PhotoMaster *masterPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    Qo_Window mainWin = Qo_MainWindow(interp);
    Qo_ConfigSpec *specs = QoPhotoConfigSpecs();
    if (objc > 3) {
        return QoPhotoConfigureMaster(interp, masterPtr, objc - 2, objv + 2, QO_CONFIG_ARGV_ONLY);
    }
    /* -data and -format are objects outside the table. */
    const char *names[2] = {"-data", "-format"};
    Kel_Obj *values[2] = {masterPtr->dataObj, masterPtr->formatObj};
    const char *arg = objc == 3 ? Kel_GetString(objv[2]) : NULL;
    size_t length = arg != NULL ? strlen(arg) : 0;
    // With no option named, the descriptions from the table go into the interpreter's result now
    // and are read back at the end. The code in between must not reset that result.
    if (arg == NULL &&
        Qo_ConfigureInfo(interp, mainWin, specs, (char *)masterPtr, NULL, 0) != KEL_OK) {
        return KEL_ERROR;
    }
    Kel_Obj *list = Kel_NewListObj(0, NULL);
    // The reference held here makes the Kel_DecrRefCount on each way out free the list.
    Kel_IncrRefCount(list);
    for (int i = 0; i < 2; i++) {
        // At least two characters are required, so a lone minus sign is not taken for -data. A
        // prefix that fits one of the two names is answered here and does not reach the table.
        if (arg != NULL && (length < 2 || strncmp(arg, names[i], length) != 0)) {
            continue;
        }
        Kel_Obj *entry = Kel_NewListObj(0, NULL);
        Kel_ListObjAppendElement(NULL, entry, Kel_NewStringObj(names[i], -1));
        // An entry has five elements: the name, three empty ones and the current value, as in
        // -data {} {} {} value.
        for (int k = 0; k < 3; k++) {
            Kel_ListObjAppendElement(NULL, entry, Kel_NewObj());
        }
        Kel_ListObjAppendElement(NULL, entry, values[i] != NULL ? values[i] : Kel_NewObj());
        if (arg != NULL) {
            Kel_DecrRefCount(list);
            Kel_SetObjResult(interp, entry);
            return KEL_OK;
        }
        Kel_ListObjAppendElement(NULL, list, entry);
    }
    if (arg != NULL) {
        Kel_DecrRefCount(list);
        return Qo_ConfigureInfo(interp, mainWin, specs, (char *)masterPtr, arg, 0);
    }
    Kel_DString ds;
    Kel_DStringInit(&ds);
    // Joining the text of the two lists with a space gives one longer list, with -data and -format
    // in front. The table's part is copied into ds before Kel_DStringResult replaces the result it
    // is read from.
    Kel_DStringAppend(&ds, Kel_GetString(list), -1);
    Kel_DStringAppend(&ds, " ", 1);
    Kel_DStringAppend(&ds, Kel_GetString(Kel_GetObjResult(interp)), -1);
    Kel_DecrRefCount(list);
    Kel_DStringResult(interp, &ds);
    return KEL_OK;
}

int CmdCget(PhotoMaster *masterPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 2, objv, "option");
        return KEL_ERROR;
    }
    int length;
    const char *arg = Kel_GetStringFromObj(objv[2], &length);
    // -data and -format are compared before the table is asked. The typed length is used, so "-d"
    // is enough for -data. If the object was never set, the result is left as it stands.
    if (strncmp(arg, "-data", (size_t)length) == 0) {
        if (masterPtr->dataObj != NULL) {
            Kel_SetObjResult(interp, masterPtr->dataObj);
        }
        return KEL_OK;
    }
    if (strncmp(arg, "-format", (size_t)length) == 0) {
        if (masterPtr->formatObj != NULL) {
            Kel_SetObjResult(interp, masterPtr->formatObj);
        }
        return KEL_OK;
    }
    return Qo_ConfigureValue(interp, Qo_MainWindow(interp), QoPhotoConfigSpecs(),
                             (char *)masterPtr, arg, 0);
}

// Dithers again from the point ditherX, ditherY: first the rest of that row, then the full rows
// below. In a photo 100 wide with the point at 30, 10, the first call covers the last 70 pixels of
// row 10.
int CmdRedither(PhotoMaster *masterPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 2, objv, NULL);
        return KEL_ERROR;
    }
    int x = masterPtr->ditherX, y = masterPtr->ditherY;
    if (masterPtr->ditherX != 0) {
        Qo_DitherPhoto((Qo_PhotoHandle)masterPtr, x, y, masterPtr->width - x, 1);
    }
    // ditherY is read again instead of using y, so that progress recorded by the first call
    // counts. x goes back to 0 because full rows are dithered now and the redraw below must span
    // the whole width.
    if (masterPtr->ditherY < masterPtr->height) {
        x = 0;
        Qo_DitherPhoto((Qo_PhotoHandle)masterPtr, 0, masterPtr->ditherY, masterPtr->width,
                       masterPtr->height - masterPtr->ditherY);
    }
    // Uses the y saved at the start, so the redrawn area includes the row that was completed
    // first. If y was already at the height, there was nothing to redo and no redraw is sent.
    if (y < masterPtr->height) {
        Qo_ImageChanged(masterPtr->imageMaster, x, y, masterPtr->width - x,
                        masterPtr->height - y, masterPtr->width, masterPtr->height);
    }
    return KEL_OK;
}

int CmdGet(PhotoMaster *masterPtr, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc != 4) {
        Kel_WrongNumArgs(interp, 2, objv, "x y");
        return KEL_ERROR;
    }
    int x, y;
    if (Kel_GetIntFromObj(interp, objv[2], &x) != KEL_OK ||
        Kel_GetIntFromObj(interp, objv[3], &y) != KEL_OK) {
        return KEL_ERROR;
    }
    // The offset into pix32 below is computed without a further test, so both coordinates have to
    // be inside the picture, with width and height themselves excluded.
    if (x < 0 || x >= masterPtr->width || y < 0 || y >= masterPtr->height) {
        Kel_AppendResult(interp, Kel_GetString(objv[0]), " get: ", "coordinates out of range",
                         (char *)NULL);
        return KEL_ERROR;
    }
    const unsigned char *p =
        masterPtr->pix32 + ((size_t)y * (size_t)masterPtr->width + (size_t)x) * 4;
    char buf[40];
    snprintf(buf, sizeof(buf), "%d %d %d", p[0], p[1], p[2]);
    // buf lives on the stack, and KEL_VOLATILE says that the text does not outlive this call. The
    // result holds red, green and blue but not alpha.
    Kel_SetResult(interp, buf, KEL_VOLATILE);
    return KEL_OK;
}

} // namespace

// Entry point of a photo's command, with the photo itself as clientData. Built-in names are looked
// up first and registered sub-commands only when none fits, so a registered one cannot replace a
// built-in of the same name.
int ImgPhotoCmdProc(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    // The order must be that of the enum below, because the index found in this table is what the
    // switch tests.
    static const char *photoOptions[] = {"blank", "cget", "configure", "copy",     "data",
                                         "get",   "put",  "read",      "redither", "write",
                                         NULL};
    enum { P_BLANK, P_CGET, P_CONFIGURE, P_COPY, P_DATA, P_GET, P_PUT, P_READ, P_REDITHER,
           P_WRITE };
    PhotoMaster *masterPtr = (PhotoMaster *)clientData;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], photoOptions, "option", 0, &index) != KEL_OK) {
        Kel_ObjCmdProc *proc = QoFindPhotoOption(interp, Kel_GetString(objv[1]));
        // No new message is made here; the one from Kel_GetIndexFromObj explains the failure.
        if (proc == NULL) {
            return KEL_ERROR;
        }
        // The registered procedure gets the complete words, with the image and the sub-command
        // name still in front.
        return (*proc)(clientData, interp, objc, objv);
    }
    switch (index) {
    case P_BLANK:
        if (objc != 2) {
            Kel_WrongNumArgs(interp, 2, objv, NULL);
            return KEL_ERROR;
        }
        Qo_PhotoBlank((Qo_PhotoHandle)masterPtr);
        return KEL_OK;
    case P_CGET:
        return CmdCget(masterPtr, interp, objc, objv);
    case P_CONFIGURE:
        return CmdConfigure(masterPtr, interp, objc, objv);
    case P_COPY:
        return CmdCopy(masterPtr, interp, objc, objv);
    case P_DATA:
        return CmdData(masterPtr, interp, objc, objv);
    case P_GET:
        return CmdGet(masterPtr, interp, objc, objv);
    case P_PUT:
        return CmdPut(masterPtr, interp, objc, objv);
    case P_READ:
        return CmdRead(masterPtr, interp, objc, objv);
    case P_REDITHER:
        return CmdRedither(masterPtr, interp, objc, objv);
    case P_WRITE:
        return CmdWrite(masterPtr, interp, objc, objv);
    }
    return KEL_OK;
}

/* ---------------------------------------------------------------- format matching */

int QoPhotoMatchFileFormat(Kel_Interp *interp, Kel_Channel chan, const char *fileName,
                           Kel_Obj *formatObj, Qo_PhotoImageFormat **formatPtrPtr,
                           int *widthPtr, int *heightPtr, int *oldModePtr) {
    // Tries the current formats and then the old-style ones, and takes the first whose matcher
    // accepts the file. The output parameters are written on success only, so callers must not
    // read them after KEL_ERROR.
    const char *given = formatObj != NULL ? Kel_GetString(formatObj) : NULL;
    int matched = 0;
    int width = 0, height = 0;
    for (int oldMode = 0; oldMode < 2; oldMode++) {
        for (Qo_PhotoImageFormat *formatPtr = oldMode ? QoPhotoOldFormatList() : QoPhotoFormatList();
             formatPtr != NULL; formatPtr = formatPtr->nextPtr) {
            if (given != NULL) {
                if (!FormatNameMatches(given, formatPtr->name)) {
                    continue;
                }
                matched = 1;
                // A named format that cannot match files ends the search with an error at once,
                // even if a later format would fit the name as well.
                if (formatPtr->fileMatchProc == NULL) {
                    Kel_ResetResult(interp);
                    Kel_AppendResult(interp, "-file option isn't supported for ", given,
                                     " images", (char *)NULL);
                    return KEL_ERROR;
                }
            }
            if (formatPtr->fileMatchProc == NULL) {
                continue;
            }
            // A matcher tried before may have read from the channel, so each one starts from the
            // beginning of the file.
            Kel_Seek(chan, 0, SEEK_SET);
            int found;
            if (oldMode) {
                Qo_ImageFileMatchProcOld *proc = (Qo_ImageFileMatchProcOld *)(void (*)(void))formatPtr->fileMatchProc;
                found = (*proc)(chan, fileName, given, &width, &height);
            } else {
                found = (*formatPtr->fileMatchProc)(chan, fileName, formatObj, &width, &height,
                                                    interp);
            }
            // The rewind after a hit leaves the channel ready for QoPhotoFileRead. A reported size
            // below 1 is raised to 1, so callers get a positive width and height.
            if (found) {
                Kel_Seek(chan, 0, SEEK_SET);
                *formatPtrPtr = formatPtr;
                *widthPtr = width < 1 ? 1 : width;
                *heightPtr = height < 1 ? 1 : height;
                *oldModePtr = oldMode;
                return KEL_OK;
            }
        }
    }
    // Removes whatever rejected matchers may have left in the result, so just the message chosen
    // here is seen.
    Kel_ResetResult(interp);
    if (given != NULL && !matched) {
        Kel_AppendResult(interp, "image file format \"", given, "\" is not supported",
                         (char *)NULL);
    } else {
        Kel_AppendResult(interp, "couldn't recognize data in image file \"", fileName, "\"",
                         (char *)NULL);
    }
    return KEL_ERROR;
}

// Does the same search as QoPhotoMatchFileFormat on data held in an object. There is no position
// to rewind, and the reported size is passed on as it is, without a minimum of 1.
int QoPhotoMatchStringFormat(Kel_Interp *interp, Kel_Obj *data, Kel_Obj *formatObj,
                             Qo_PhotoImageFormat **formatPtrPtr, int *widthPtr, int *heightPtr,
                             int *oldModePtr) {
    const char *given = formatObj != NULL ? Kel_GetString(formatObj) : NULL;
    int matched = 0;
    int width = 0, height = 0;
    for (int oldMode = 0; oldMode < 2; oldMode++) {
        for (Qo_PhotoImageFormat *formatPtr = oldMode ? QoPhotoOldFormatList() : QoPhotoFormatList();
             formatPtr != NULL; formatPtr = formatPtr->nextPtr) {
            if (given != NULL) {
                if (!FormatNameMatches(given, formatPtr->name)) {
                    continue;
                }
                matched = 1;
                if (formatPtr->stringMatchProc == NULL) {
                    Kel_ResetResult(interp);
                    Kel_AppendResult(interp, "-data option isn't supported for ", given,
                                     " images", (char *)NULL);
                    return KEL_ERROR;
                }
            }
            // A format must be able to read strings as well as match them. QoPhotoStringRead
            // depends on this, as it calls stringReadProc without a test.
            if (formatPtr->stringMatchProc == NULL || formatPtr->stringReadProc == NULL) {
                continue;
            }
            int found;
            if (oldMode) {
                Qo_ImageStringMatchProcOld *proc =
                    (Qo_ImageStringMatchProcOld *)(void (*)(void))formatPtr->stringMatchProc;
                // Old-style matchers take the data and the format as plain strings and get no
                // interpreter for messages.
                found = (*proc)(Kel_GetString(data), given, &width, &height);
            } else {
                found = (*formatPtr->stringMatchProc)(data, formatObj, &width, &height, interp);
            }
            if (found) {
                *formatPtrPtr = formatPtr;
                *widthPtr = width;
                *heightPtr = height;
                *oldModePtr = oldMode;
                return KEL_OK;
            }
        }
    }
    Kel_ResetResult(interp);
    if (given != NULL && !matched) {
        Kel_AppendResult(interp, "image format \"", given, "\" is not supported", (char *)NULL);
    } else {
        Kel_AppendResult(interp, "couldn't recognize image data", (char *)NULL);
    }
    return KEL_ERROR;
}

// Hides the two calling conventions from the callers. oldMode has to be the value the matching
// function returned together with formatPtr, because it selects the type that fileReadProc is
// called with.
int QoPhotoFileRead(Qo_PhotoImageFormat *formatPtr, int oldMode, Kel_Interp *interp,
                    Kel_Channel chan, const char *fileName, Kel_Obj *formatObj,
                    PhotoMaster *masterPtr, int destX, int destY, int width, int height,
                    int srcX, int srcY) {
    if (formatPtr->fileReadProc == NULL) {
        return KEL_OK;
    }
    if (oldMode) {
        Qo_ImageFileReadProcOld *proc = (Qo_ImageFileReadProcOld *)formatPtr->fileReadProc;
        return (*proc)(interp, chan, fileName, formatObj != NULL ? Kel_GetString(formatObj) : NULL,
                       (Qo_PhotoHandle)masterPtr, destX, destY, width, height, srcX, srcY);
    }
    return (*formatPtr->fileReadProc)(interp, chan, fileName, formatObj,
                                      (Qo_PhotoHandle)masterPtr, destX, destY, width, height,
                                      srcX, srcY);
}

// Counterpart of QoPhotoFileRead for data in an object; formatPtr and oldMode must come from the
// same QoPhotoMatchStringFormat call. Old-style readers get the text of both objects, or NULL when
// there is no format object.
int QoPhotoStringRead(Qo_PhotoImageFormat *formatPtr, int oldMode, Kel_Interp *interp,
                      Kel_Obj *data, Kel_Obj *formatObj, PhotoMaster *masterPtr, int destX,
                      int destY, int width, int height, int srcX, int srcY) {
    if (oldMode) {
        Qo_ImageStringReadProcOld *proc = (Qo_ImageStringReadProcOld *)formatPtr->stringReadProc;
        return (*proc)(interp, Kel_GetString(data),
                       formatObj != NULL ? Kel_GetString(formatObj) : NULL,
                       (Qo_PhotoHandle)masterPtr, destX, destY, width, height, srcX, srcY);
    }
    return (*formatPtr->stringReadProc)(interp, data, formatObj, (Qo_PhotoHandle)masterPtr,
                                        destX, destY, width, height, srcX, srcY);
}
