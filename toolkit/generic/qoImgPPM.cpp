/* The photo format "PPM": reads binary portable pixmaps (P6) and graymaps (P5) in strips of
 * about 10000 bytes, and writes P6 files. */
#include "qoInt.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bounds the header text that is kept, including the final space and the terminating null; header
// characters beyond it are still read from the channel but dropped.
const int headerBufferSize = 1000;
const int stripBytes = 10000;

enum { PPM_COLOR = 1, PPM_GREY = 2 };

/* One character of the channel, or -1 at its end or on an error. */
int NextChar(Kel_Channel chan) {
    char c;
    // The cast keeps byte 0xFF as 255, distinct from the -1 of a failed read, and gives isspace
    // the non-negative value it needs.
    return Kel_Read(chan, &c, 1) == 1 ? (unsigned char)c : -1;
}

/* A decimal integer of the header and where it ends; false unless it has digits and fits an
 * int. */
bool ScanInt(const char **pPtr, int *valuePtr) {
    char *end;
    // strtol sets errno on overflow but doesn't clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    long value = strtol(*pPtr, &end, 10);
    // ERANGE catches what a long can't hold, and the two comparisons catch what fits a wider long
    // but not an int. On failure neither the caller's pointer nor its value has changed.
    if (end == *pPtr || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    *valuePtr = (int)value;
    *pPtr = end;
    return true;
}

/* Reads the header's four fields: the magic, width, height and maximum sample value. It
 * stops at the one white-space character after the maximum. Gives PPM_COLOR or PPM_GREY, or
 * 0 when the header is not recognised. */
int ReadPPMFileHeader(Kel_Channel chan, int *widthPtr, int *heightPtr, int *maxIntensityPtr) {
    // The fields are gathered here with single spaces between them and comments removed, so a
    // colour header of 3 by 4 pixels becomes "P6 3 4 255 " and is parsed only afterwards.
    char buffer[headerBufferSize];
    int c = NextChar(chan);
    if (c < 0) {
        return 0;
    }
    int numFields = 0, length = 0;
    for (;;) {
        /* White space and comments before a field. */
        for (;;) {
            // A # starts a comment only where a field could begin; inside a field it is kept as an
            // ordinary character. The newline that ends the comment is then skipped as white
            // space.
            if (c == '#') {
                while (c != '\n') {
                    c = NextChar(chan);
                    if (c < 0) {
                        return 0;
                    }
                }
            } else if (!isspace(c)) {
                break;
            }
            c = NextChar(chan);
            if (c < 0) {
                return 0;
            }
        }
        /* The field, up to white space or the end of the data. */
        while (c >= 0 && !isspace(c)) {
            // Leaves room for the space and the null: characters fill at most indexes 0 to 997,
            // the space goes at 998 at the latest and the null at 999.
            if (length < headerBufferSize - 2) {
                buffer[length++] = (char)c;
            }
            c = NextChar(chan);
        }
        if (length < headerBufferSize - 1) {
            buffer[length++] = ' ';
        }
        numFields++;
        // After the fourth field, c holds the single white-space character that ended it. Reading
        // on here would swallow the first pixel byte, which may itself look like white space.
        if (numFields == 4 || c < 0) {
            break;
        }
        c = NextChar(chan);
        if (c < 0) {
            break;
        }
    }
    buffer[length] = '\0';

    int type;
    if (strncmp(buffer, "P6 ", 3) == 0) {
        type = PPM_COLOR;
    } else if (strncmp(buffer, "P5 ", 3) == 0) {
        type = PPM_GREY;
    } else {
        return 0;
    }
    const char *p = buffer + 3;
    // Data that ended before four fields fails here, since strtol finds no digits in what is left.
    // The outputs scanned before the failure have already been set, so callers must go by the
    // return value.
    if (!ScanInt(&p, widthPtr) || !ScanInt(&p, heightPtr) || !ScanInt(&p, maxIntensityPtr)) {
        return 0;
    }
    return type;
}

/* Moves the channel forward over count bytes, in steps that its seek takes. */
bool SkipForward(Kel_Channel chan, long long count) {
    while (count > 0) {
        // The step has to fit an int, so 3000000000 bytes are skipped as 2147483647 and then
        // 852516353.
        int step = count > INT_MAX ? INT_MAX : (int)count;
        if (Kel_Seek(chan, step, SEEK_CUR) == -1) {
            return false;
        }
        count -= step;
    }
    return true;
}

int PpmFileMatchProc(Kel_Channel chan, const char *, const char *, int *widthPtr,
                     int *heightPtr) {
    int maxIntensity;
    // Only the header's form decides the match; zero or negative dimensions and an unusable
    // maximum still match and are refused later by PpmFileReadProc. The channel is left after the
    // header.
    return ReadPPMFileHeader(chan, widthPtr, heightPtr, &maxIntensity) != 0;
}

int PpmFileReadProc(Kel_Interp *interp, Kel_Channel chan, const char *fileName, const char *,
                    Qo_PhotoHandle photo, int destX, int destY, int width, int height, int srcX,
                    int srcY) {
    int fileWidth, fileHeight, maxIntensity;
    int type = ReadPPMFileHeader(chan, &fileWidth, &fileHeight, &maxIntensity);
    if (type == 0) {
        Kel_AppendResult(interp, "couldn't read raw PPM header from file \"", fileName, "\"",
                         (char *)NULL);
        return KEL_ERROR;
    }
    if (fileWidth <= 0 || fileHeight <= 0) {
        Kel_AppendResult(interp, "PPM image file \"", fileName, "\" has dimension(s) <= 0",
                         (char *)NULL);
        return KEL_ERROR;
    }
    // The code below takes each sample as one byte, which can't hold a maximum above 255. Zero
    // must go too, as the scaling divides by this value.
    if (maxIntensity <= 0 || maxIntensity > 255) {
        char buf[32];
        snprintf(buf, sizeof(buf), " %d", maxIntensity);
        Kel_AppendResult(interp, "PPM image file \"", fileName,
                         "\" has bad maximum intensity value", buf, (char *)NULL);
        return KEL_ERROR;
    }

    // The requested area is cut to what the file holds; the sum is made in long long so that a
    // very large width can't overflow it.
    if ((long long)srcX + width > fileWidth) {
        width = fileWidth - srcX;
    }
    if ((long long)srcY + height > fileHeight) {
        height = fileHeight - srcY;
    }
    if (width <= 0 || height <= 0 || srcX >= fileWidth || srcY >= fileHeight) {
        return KEL_OK;
    }

    Qo_PhotoImageBlock block;
    // A grey pixel is one byte, and its red, green and blue offsets all point to it, so no
    // expansion to three bytes is needed.
    block.pixelSize = type == PPM_COLOR ? 3 : 1;
    block.offset[0] = 0;
    block.offset[1] = type == PPM_COLOR ? 1 : 0;
    block.offset[2] = type == PPM_COLOR ? 2 : 0;
    block.offset[3] = 0;
    // The pitch covers a whole row of the file, not just the columns wanted, because rows are read
    // complete.
    long long pitch = (long long)block.pixelSize * fileWidth;
    if (pitch > INT_MAX) {
        QoPhotoCheckSize(interp, fileWidth, fileHeight); /* leaves its message */
        return KEL_ERROR;
    }
    // Checked before the photo is expanded or memory is allocated, with long long sums so that the
    // check sees the true extent rather than an overflowed int.
    if (QoPhotoCheckSize(interp, (long long)destX + width, (long long)destY + height) !=
        KEL_OK) {
        return KEL_ERROR;
    }
    block.pitch = (int)pitch;
    block.width = width;
    Qo_PhotoExpand(photo, destX + width, destY + height);

    // The header reader stopped at the first pixel byte, so a relative seek over srcY full rows
    // lands on the first row wanted.
    if (srcY > 0 && !SkipForward(chan, (long long)srcY * pitch)) {
        Kel_AppendResult(interp, "error reading PPM image file \"", fileName, "\": ",
                         Kel_PosixError(interp), (char *)NULL);
        return KEL_ERROR;
    }

    // Rounds up to whole rows: a pitch of 300 gives 10299 / 300 = 34 rows, or 10200 bytes. A pitch
    // of 10000 or more gives one row, so the strip's size in bytes still fits an int.
    int stripRows = (int)((stripBytes + pitch - 1) / pitch);
    if (stripRows < 1) {
        stripRows = 1;
    }
    if (stripRows > height) {
        stripRows = height;
    }
    unsigned char *pixels =
        reinterpret_cast<unsigned char *>(Kel_Alloc((unsigned int)(stripRows * pitch)));
    // Starting srcX pixels into the buffer crops the left side; the pitch then leads to the same
    // column in each row.
    block.pixelPtr = pixels + srcX * block.pixelSize;
    for (int rowsLeft = height; rowsLeft > 0; rowsLeft -= stripRows) {
        // The last strip may be shorter: 100 rows in strips of 34 are read as 34, 34 and 32.
        if (stripRows > rowsLeft) {
            stripRows = rowsLeft;
        }
        int toRead = (int)(stripRows * pitch);
        int got = 0;
        // A read may deliver less than was asked for, so it is repeated until the strip is full or
        // the channel gives nothing more.
        while (got < toRead) {
            int n = Kel_Read(chan, reinterpret_cast<char *>(pixels) + got, toRead - got);
            if (n <= 0) {
                break;
            }
            got += n;
        }
        // A short strip is dropped whole, but the strips already put in the photo stay there.
        if (got != toRead) {
            Kel_Free(reinterpret_cast<char *>(pixels));
            Kel_AppendResult(interp, "error reading PPM image file \"", fileName, "\": ",
                             Kel_Eof(chan) ? "not enough data" : Kel_PosixError(interp),
                             (char *)NULL);
            return KEL_ERROR;
        }
        if (maxIntensity != 255) {
            for (int i = 0; i < toRead; i++) {
                // Stretches samples to 0..255, rounding down: with a maximum of 15, a 7 becomes
                // 1785 / 15 = 119. A sample above the stated maximum, such as 20, would give 340
                // and is held at 255.
                unsigned int value = pixels[i] * 255u / (unsigned int)maxIntensity;
                pixels[i] = (unsigned char)(value > 255 ? 255 : value);
            }
        }
        block.height = stripRows;
        Qo_PhotoPutBlock(photo, &block, destX, destY, width, stripRows);
        destY += stripRows;
    }
    Kel_Free(reinterpret_cast<char *>(pixels));
    return KEL_OK;
}

/* Writes count bytes; false (errno set) when the channel refuses them. */
bool WriteAll(Kel_Channel chan, const unsigned char *bytes, long long count) {
    while (count > 0) {
        // Kel_Write takes an int length, so larger blocks go out in pieces of at most 2^30 bytes.
        int step = count > (1 << 30) ? (1 << 30) : (int)count;
        if (Kel_Write(chan, reinterpret_cast<const char *>(bytes), step) < 0) {
            return false;
        }
        bytes += step;
        count -= step;
    }
    return true;
}

int PpmFileWriteProc(Kel_Interp *interp, const char *fileName, const char *,
                     Qo_PhotoImageBlock *blockPtr) {
    Kel_Channel chan = Kel_OpenFileChannel(interp, fileName, "w", 0666);
    if (chan == NULL) {
        return KEL_ERROR;
    }
    // Set before the first write, because pixel bytes can have any value, including that of a
    // newline, and must reach the file unchanged.
    if (Kel_SetChannelOption(interp, chan, "-translation", "binary") != KEL_OK ||
        Kel_SetChannelOption(interp, chan, "-encoding", "binary") != KEL_OK) {
        Kel_Close(NULL, chan);
        return KEL_ERROR;
    }
    char header[64];
    int headerLength =
        snprintf(header, sizeof(header), "P6\n%d %d\n255\n", blockPtr->width, blockPtr->height);
    bool ok = Kel_Write(chan, header, headerLength) >= 0;

    const int *off = blockPtr->offset;
    // When red, green and blue are adjacent and in order, with no extra bytes per pixel or row,
    // memory already has the file's layout and is written directly.
    if (ok && off[1] == off[0] + 1 && off[2] == off[0] + 2 && blockPtr->pixelSize == 3 &&
        blockPtr->pitch == 3 * blockPtr->width) {
        ok = WriteAll(chan, blockPtr->pixelPtr + off[0],
                      3LL * blockPtr->width * blockPtr->height);
    } else if (ok && blockPtr->width > 0) {
        // Any other layout is repacked through a buffer of one row, which drops a fourth byte per
        // pixel or row padding, and writes a grey sample three times if the offsets coincide.
        unsigned char *row =
            reinterpret_cast<unsigned char *>(Kel_Alloc((unsigned int)(3 * blockPtr->width)));
        for (int y = 0; ok && y < blockPtr->height; y++) {
            const unsigned char *p = blockPtr->pixelPtr + (size_t)y * (size_t)blockPtr->pitch;
            unsigned char *q = row;
            for (int x = 0; x < blockPtr->width; x++, p += blockPtr->pixelSize, q += 3) {
                q[0] = p[off[0]];
                q[1] = p[off[1]];
                q[2] = p[off[2]];
            }
            ok = WriteAll(chan, row, 3LL * blockPtr->width);
        }
        Kel_Free(reinterpret_cast<char *>(row));
    }
    if (!ok) {
        // Closing may change the error number, so the one from the failed write is kept and put
        // back for the message below.
        int err = Kel_GetErrno();
        Kel_Close(NULL, chan);
        Kel_SetErrno(err);
    } else {
        // A failed close counts as a failed write, so success is reported only once the file has
        // been closed.
        ok = Kel_Close(NULL, chan) == KEL_OK;
    }
    if (!ok) {
        Kel_AppendResult(interp, "error writing \"", fileName, "\": ", Kel_PosixError(interp),
                         (char *)NULL);
        return KEL_ERROR;
    }
    return KEL_OK;
}

/* The string interface's procedures fill the record's slots as they are: the registry calls
 * them with their own signatures. */
template <typename Slot, typename Proc> Slot *OldSlot(Proc *proc) {
    // These casts remove the compiler's check of the parameter lists, so a change to a procedure's
    // parameters must be matched by hand with how the registry calls it.
    return reinterpret_cast<Slot *>(reinterpret_cast<void (*)(void)>(proc));
}

} // namespace

/* Declared in the images' internal header, with C linkage. */
Qo_PhotoImageFormat qoImgFmtPPM = {
    "PPM",                                                /* name */
    OldSlot<Qo_ImageFileMatchProc>(PpmFileMatchProc),     /* fileMatchProc */
    NULL,                                                 /* stringMatchProc */
    OldSlot<Qo_ImageFileReadProc>(PpmFileReadProc),       /* fileReadProc */
    NULL,                                                 /* stringReadProc */
    OldSlot<Qo_ImageFileWriteProc>(PpmFileWriteProc),     /* fileWriteProc */
    NULL,                                                 /* stringWriteProc */
    NULL,                                                 /* nextPtr */
};
