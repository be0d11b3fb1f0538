/* The photo format "gif": reads GIF87a and GIF89a frames from files, raw bytes and base64 text,
 * and writes single-frame files through a run-length coder that emits a valid LZW code stream. */
#include "qoInt.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

const int maxLzwCodes = 4096;
const int maxCodeSize = 11; /* the largest minimum code size a 4096-entry table can decode */

/* ------------------------------------------------------------------------------ reading */

/* Where the bytes of one read come from. */
enum SourceMode { SOURCE_CHANNEL, SOURCE_RAW, SOURCE_BASE64 };

/* The state of one read: its source, the colour table in use, the transparent index and
 * the data sub-block being decoded. Nothing of it outlives the read. */
struct GifReader {
    SourceMode mode;
    Kel_Channel chan;
    const unsigned char *data; /* raw bytes or base64 text */
    size_t length, pos;        /* of the data, or of the input buffer of a channel */
    unsigned char input[8192];
    unsigned int b64Bits;  /* base64: bits of the byte being assembled */
    int b64Count;          /* base64: how many of them are there */
    bool b64Done;
    unsigned char colorMap[256][4];
    int transparent;
    unsigned char block[256]; /* the data sub-block being decoded */
};

void InitReader(GifReader *rdPtr, SourceMode mode) {
    memset(rdPtr, 0, sizeof(*rdPtr));
    rdPtr->mode = mode;
    rdPtr->transparent = -1;
    for (int i = 0; i < 256; i++) {
        rdPtr->colorMap[i][3] = 255;
    }
}

/* The value of a base64 character, -2 for white space to skip, -1 for the end of the data. */
int Base64Value(int c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
        return -2;
    }
    return -1;
}

/* The next decoded byte of base64 text, or -1 at its end: "=", the end of the string or any
 * character outside the alphabet ends it, and the byte being assembled then comes last. */
int Base64Byte(GifReader *rdPtr) {
    while (!rdPtr->b64Done) {
        int value = rdPtr->pos < rdPtr->length ? Base64Value(rdPtr->data[rdPtr->pos]) : -1;
        if (value == -1) {
            rdPtr->b64Done = true;
            if (rdPtr->b64Count > 0) {
                return (int)((rdPtr->b64Bits << (8 - rdPtr->b64Count)) & 0xff);
            }
            break;
        }
        rdPtr->pos++;
        if (value == -2) {
            continue;
        }
        rdPtr->b64Bits = (rdPtr->b64Bits << 6) | (unsigned int)value;
        rdPtr->b64Count += 6;
        if (rdPtr->b64Count >= 8) {
            rdPtr->b64Count -= 8;
            int byte = (int)((rdPtr->b64Bits >> rdPtr->b64Count) & 0xff);
            rdPtr->b64Bits &= (1u << rdPtr->b64Count) - 1;
            return byte;
        }
    }
    return -1;
}

/* Reads up to count bytes; gives how many were read (fewer at the end of the data or on a
 * channel error, which leaves errno set). */
int ReadBytes(GifReader *rdPtr, unsigned char *dst, int count) {
    switch (rdPtr->mode) {
    case SOURCE_CHANNEL: {
        /* Through a buffer of the reader's own: sub-blocks are small. */
        int got = 0;
        while (got < count) {
            if (rdPtr->pos == rdPtr->length) {
                int n = Kel_Read(rdPtr->chan, reinterpret_cast<char *>(rdPtr->input),
                                 (int)sizeof(rdPtr->input));
                if (n <= 0) {
                    break;
                }
                rdPtr->length = (size_t)n;
                rdPtr->pos = 0;
            }
            size_t n = rdPtr->length - rdPtr->pos;
            if (n > (size_t)(count - got)) {
                n = (size_t)(count - got);
            }
            memcpy(dst + got, rdPtr->input + rdPtr->pos, n);
            rdPtr->pos += n;
            got += (int)n;
        }
        return got;
    }
    case SOURCE_RAW: {
        size_t left = rdPtr->length - rdPtr->pos;
        int n = (size_t)count < left ? count : (int)left;
        memcpy(dst, rdPtr->data + rdPtr->pos, (size_t)n);
        rdPtr->pos += (size_t)n;
        return n;
    }
    case SOURCE_BASE64:
        for (int i = 0; i < count; i++) {
            int byte = Base64Byte(rdPtr);
            if (byte < 0) {
                return i;
            }
            dst[i] = (unsigned char)byte;
        }
        return count;
    }
    return 0;
}

bool ReadOK(GifReader *rdPtr, unsigned char *dst, int count) {
    return ReadBytes(rdPtr, dst, count) == count;
}

int LittleEndian16(const unsigned char *p) { return p[0] | (p[1] << 8); }

bool IsSignature(const unsigned char *p) {
    return memcmp(p, "GIF87a", 6) == 0 || memcmp(p, "GIF89a", 6) == 0;
}

/* One data sub-block into buf: its count (0 ends the sequence), or -1 when it is short. */
int GetDataBlock(GifReader *rdPtr, unsigned char *buf) {
    unsigned char count;
    if (!ReadOK(rdPtr, &count, 1)) {
        return -1;
    }
    if (count > 0 && !ReadOK(rdPtr, buf, count)) {
        return -1;
    }
    return count;
}

/* Reads numColors table entries of red, green and blue; alpha becomes 255. */
bool ReadColorMap(GifReader *rdPtr, int numColors, unsigned char map[256][4]) {
    unsigned char rgb[3 * 256];
    if (!ReadOK(rdPtr, rgb, 3 * numColors)) {
        return false;
    }
    for (int i = 0; i < numColors; i++) {
        map[i][0] = rgb[3 * i];
        map[i][1] = rgb[3 * i + 1];
        map[i][2] = rgb[3 * i + 2];
        map[i][3] = 255;
    }
    return true;
}

/* An extension after its label: a graphic control extension may name the transparent
 * index; every sub-block is read over. False when one cannot be read. */
bool DoExtension(GifReader *rdPtr, int label) {
    unsigned char buf[256];
    if (label == 0xf9) {
        int count = GetDataBlock(rdPtr, buf);
        if (count == 0) {
            return true;
        }
        if (count >= 4 && (buf[0] & 1)) {
            rdPtr->transparent = buf[3];
        }
    }
    for (;;) {
        int count = GetDataBlock(rdPtr, buf);
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            return true;
        }
    }
}

/* Reads over the data sub-blocks of an image up to their terminator or the end of the data. */
void SkipDataBlocks(GifReader *rdPtr) {
    unsigned char buf[256];
    while (GetDataBlock(rdPtr, buf) > 0) {
    }
}

/* Where decoded indexes go: the frame's rows in order or in the four interlace passes, and
 * the region of them that is kept, as pixels of the block's size. */
struct FrameSink {
    int frameWidth, frameHeight;
    bool interlaced;
    int pass, row, col;
    bool full;
    unsigned char *rowIndexes; /* frameWidth indexes of the row being filled */
    int srcX, srcY, width, height, pixelSize;
    unsigned char *pixels; /* width x height pixels of the region */
    const unsigned char (*map)[4];
};

void StoreRow(FrameSink *sinkPtr, int count) {
    int row = sinkPtr->row - sinkPtr->srcY;
    if (row < 0 || row >= sinkPtr->height) {
        return;
    }
    int end = count - sinkPtr->srcX;
    if (end > sinkPtr->width) {
        end = sinkPtr->width;
    }
    const unsigned char *src = sinkPtr->rowIndexes + sinkPtr->srcX;
    unsigned char *dst = sinkPtr->pixels + (size_t)row * (size_t)sinkPtr->width *
                                               (size_t)sinkPtr->pixelSize;
    if (sinkPtr->pixelSize == 4) {
        for (int i = 0; i < end; i++, dst += 4) {
            memcpy(dst, sinkPtr->map[src[i]], 4);
        }
    } else {
        /* Four bytes at a time, each pixel's fourth overwritten by the next; the row's last
         * pixel takes its three only, as rows may be stored in any order. */
        int i = 0;
        for (; i + 1 < end; i++, dst += 3) {
            memcpy(dst, sinkPtr->map[src[i]], 4);
        }
        if (i < end) {
            memcpy(dst, sinkPtr->map[src[i]], 3);
        }
    }
}

const int passStart[4] = {0, 4, 2, 1};
const int passStep[4] = {8, 8, 4, 2};

/* A row is complete: keep its region part and move to the next row. */
void NextRow(FrameSink *sinkPtr) {
    StoreRow(sinkPtr, sinkPtr->frameWidth);
    sinkPtr->col = 0;
    if (!sinkPtr->interlaced) {
        sinkPtr->row++;
    } else {
        sinkPtr->row += passStep[sinkPtr->pass];
        while (sinkPtr->row >= sinkPtr->frameHeight && sinkPtr->pass < 3) {
            sinkPtr->pass++;
            sinkPtr->row = passStart[sinkPtr->pass];
        }
    }
    if (sinkPtr->row >= sinkPtr->frameHeight) {
        sinkPtr->full = true;
    }
}

inline void PutIndex(FrameSink *sinkPtr, unsigned char index) {
    sinkPtr->rowIndexes[sinkPtr->col++] = index;
    if (sinkPtr->col == sinkPtr->frameWidth) {
        NextRow(sinkPtr);
    }
}

/* Zeroes the pixels of the region that the decode did not reach, so that they are defined:
 * the rows after the one it stopped in (in the order of the passes when interlaced) and the
 * rest of that row. */
void ZeroUndecoded(FrameSink *sinkPtr) {
    if (sinkPtr->full) {
        return;
    }
    size_t pixelSize = (size_t)sinkPtr->pixelSize;
    for (int r = sinkPtr->srcY; r < sinkPtr->srcY + sinkPtr->height; r++) {
        int pass = !sinkPtr->interlaced ? sinkPtr->pass
                   : r % 8 == 0         ? 0
                   : r % 8 == 4         ? 1
                   : r % 4 == 2         ? 2
                                        : 3;
        if (pass < sinkPtr->pass || (pass == sinkPtr->pass && r < sinkPtr->row)) {
            continue;
        }
        int from = 0;
        if (r == sinkPtr->row) {
            from = sinkPtr->col - sinkPtr->srcX;
            from = from < 0 ? 0 : from > sinkPtr->width ? sinkPtr->width : from;
        }
        unsigned char *dst = sinkPtr->pixels + ((size_t)(r - sinkPtr->srcY) *
                                                    (size_t)sinkPtr->width + (size_t)from) *
                                                   pixelSize;
        memset(dst, 0, (size_t)(sinkPtr->width - from) * pixelSize);
    }
}

/* Decodes the LZW stream of a frame into the sink; stops at the end code, at the end of the
 * data, at a code the table cannot hold yet and when the frame is full. */
void DecodeLzw(GifReader *rdPtr, int codeSize, FrameSink *sinkPtr) {
    static_assert(maxLzwCodes == 4096, "the table has 12-bit codes");
    uint16_t prefix[maxLzwCodes];
    unsigned char suffix[maxLzwCodes];
    uint16_t lengths[maxLzwCodes];
    unsigned char stack[maxLzwCodes + 1];
    const int clearCode = 1 << codeSize;
    const int endCode = clearCode + 1;
    for (int i = 0; i < clearCode; i++) {
        prefix[i] = 0;
        suffix[i] = (unsigned char)i;
        lengths[i] = 1;
    }
    /* The bit reader: codes are taken from the concatenated sub-blocks, least significant bit
     * first; when the data ends the bits left form one last code, then -1. */
    const unsigned char *block = rdPtr->block;
    uint64_t bits = 0;
    int bitCount = 0, blockPos = 0, blockLength = 0;
    bool dataEnded = false;
    auto getCode = [&](int codeWidth) -> int {
        while (bitCount < codeWidth) {
            if (blockPos < blockLength) {
                do {
                    bits |= (uint64_t)block[blockPos++] << bitCount;
                    bitCount += 8;
                } while (bitCount <= 56 && blockPos < blockLength);
                continue;
            }
            if (!dataEnded) {
                int count = GetDataBlock(rdPtr, rdPtr->block);
                if (count > 0) {
                    blockLength = count;
                    blockPos = 0;
                    continue;
                }
                dataEnded = true;
            }
            if (bitCount == 0) {
                return -1;
            }
            int code = (int)bits;
            bits = 0;
            bitCount = 0;
            return code;
        }
        int code = (int)(bits & ((1u << codeWidth) - 1));
        bits >>= codeWidth;
        bitCount -= codeWidth;
        return code;
    };

    int width = codeSize + 1;
    int nextFree = clearCode + 2;
    int prevCode = -1;
    unsigned char firstByte = 0;

    while (!sinkPtr->full) {
        int code = getCode(width);
        if (code < 0 || code == endCode || code > nextFree) {
            return;
        }
        if (code == clearCode) {
            width = codeSize + 1;
            nextFree = clearCode + 2;
            prevCode = -1;
            continue;
        }
        if (prevCode < 0) {
            /* The first code of a string table stands for itself. */
            if (code > clearCode) {
                return;
            }
            firstByte = (unsigned char)code;
            PutIndex(sinkPtr, firstByte);
            prevCode = code;
            continue;
        }
        /* The string of the code; for the next free code, the previous string and its first
         * byte. Written backwards straight into the row when it fits, else through a stack. */
        int cur = code;
        int length = code == nextFree ? lengths[prevCode] + 1 : lengths[code];
        if (sinkPtr->col + length <= sinkPtr->frameWidth) {
            unsigned char *p = sinkPtr->rowIndexes + sinkPtr->col + length - 1;
            if (code == nextFree) {
                *p-- = firstByte;
                cur = prevCode;
            }
            while (cur >= clearCode) {
                *p-- = suffix[cur];
                cur = prefix[cur];
            }
            firstByte = suffix[cur];
            *p = firstByte;
            sinkPtr->col += length;
            if (sinkPtr->col == sinkPtr->frameWidth) {
                NextRow(sinkPtr);
            }
        } else {
            int top = 0;
            if (code == nextFree) {
                stack[top++] = firstByte;
                cur = prevCode;
            }
            while (cur >= clearCode) {
                stack[top++] = suffix[cur];
                cur = prefix[cur];
            }
            firstByte = suffix[cur];
            stack[top++] = firstByte;
            while (top > 0 && !sinkPtr->full) {
                PutIndex(sinkPtr, stack[--top]);
            }
        }
        if (nextFree >= maxLzwCodes) {
            return;
        }
        prefix[nextFree] = (uint16_t)prevCode;
        suffix[nextFree] = firstByte;
        lengths[nextFree] = (uint16_t)(lengths[prevCode] + 1);
        nextFree++;
        if (nextFree >= (1 << width) && nextFree < maxLzwCodes) {
            width++;
        }
        prevCode = code;
    }
}

/* The wanted frame: decodes its data and writes the region as one block at (destX, destY).
 * What the data leaves undecoded is zeroed: black, or transparent with a transparent index. */
int ReadImage(Kel_Interp *interp, GifReader *rdPtr, Qo_PhotoHandle photo, int frameWidth,
              int frameHeight, bool interlaced, int destX, int destY, int width, int height,
              int srcX, int srcY) {
    unsigned char codeSize;
    if (!ReadOK(rdPtr, &codeSize, 1)) {
        Kel_AppendResult(interp, "error reading GIF image: ", Kel_PosixError(interp),
                         (char *)NULL);
        return KEL_ERROR;
    }
    if (codeSize > maxCodeSize) {
        Kel_AppendResult(interp, "error reading GIF image: minimum code size above 11",
                         (char *)NULL);
        return KEL_ERROR;
    }
    int pixelSize = rdPtr->transparent >= 0 ? 4 : 3;
    if (rdPtr->transparent >= 0) {
        memset(rdPtr->colorMap[rdPtr->transparent], 0, 4);
    }
    size_t regionBytes = (size_t)width * (size_t)height * (size_t)pixelSize;
    FrameSink sink;
    sink.frameWidth = frameWidth;
    sink.frameHeight = frameHeight;
    sink.interlaced = interlaced;
    sink.pass = 0;
    sink.row = 0;
    sink.col = 0;
    sink.full = false;
    sink.rowIndexes = reinterpret_cast<unsigned char *>(Kel_Alloc((unsigned int)frameWidth));
    sink.srcX = srcX;
    sink.srcY = srcY;
    sink.width = width;
    sink.height = height;
    sink.pixelSize = pixelSize;
    sink.pixels = reinterpret_cast<unsigned char *>(Kel_Alloc((unsigned int)regionBytes));
    sink.map = rdPtr->colorMap;

    DecodeLzw(rdPtr, codeSize, &sink);
    if (!sink.full && sink.col > 0) {
        StoreRow(&sink, sink.col);
    }
    ZeroUndecoded(&sink);

    Qo_PhotoImageBlock block;
    block.pixelPtr = sink.pixels;
    block.width = width;
    block.height = height;
    block.pixelSize = pixelSize;
    block.pitch = pixelSize * width;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = pixelSize == 4 ? 3 : 0;
    Qo_PhotoPutBlock(photo, &block, destX, destY, width, height);
    Kel_Free(reinterpret_cast<char *>(sink.pixels));
    Kel_Free(reinterpret_cast<char *>(sink.rowIndexes));
    return KEL_OK;
}

/* The -index option of the format value: words after the first are option-value pairs. */
int ParseFormat(Kel_Interp *interp, Kel_Obj *format, int *indexPtr) {
    static const char *formatOptions[] = {"-index", NULL};
    *indexPtr = 0;
    if (format == NULL) {
        return KEL_OK;
    }
    int objc;
    Kel_Obj **objv;
    if (Kel_ListObjGetElements(interp, format, &objc, &objv) != KEL_OK) {
        return KEL_ERROR;
    }
    for (int i = 1; i < objc; i++) {
        int option;
        if (Kel_GetIndexFromObj(interp, objv[i], formatOptions, "option name", 0, &option) !=
            KEL_OK) {
            return KEL_ERROR;
        }
        if (i + 1 >= objc) {
            Kel_AppendResult(interp, "no value given for \"", Kel_GetString(objv[i]),
                             "\" option", (char *)NULL);
            return KEL_ERROR;
        }
        if (Kel_GetIntFromObj(interp, objv[++i], indexPtr) != KEL_OK) {
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

/* One axis of the region (source start, destination start, size) narrowed to a frame that
 * starts at offset and has the given size. */
void ClipToFrame(int offset, int frameSize, int *srcPtr, int *destPtr, int *sizePtr) {
    *srcPtr -= offset;
    if (*srcPtr < 0) {
        *destPtr -= *srcPtr;
        *sizePtr += *srcPtr;
        *srcPtr = 0;
    }
    if (*sizePtr > frameSize - *srcPtr) {
        *sizePtr = frameSize - *srcPtr;
    }
}

/* Reads frame -index of the GIF from the reader's source into the photo. */
int ReadGif(Kel_Interp *interp, GifReader *rdPtr, const char *fileName, Kel_Obj *format,
            Qo_PhotoHandle photo, int destX, int destY, int width, int height, int srcX,
            int srcY) {
    int index;
    if (ParseFormat(interp, format, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    unsigned char buf[16];
    if (!ReadOK(rdPtr, buf, 10) || !IsSignature(buf)) {
        Kel_AppendResult(interp, "couldn't read GIF header from file \"", fileName, "\"",
                         (char *)NULL);
        return KEL_ERROR;
    }
    int screenWidth = LittleEndian16(buf + 6);
    int screenHeight = LittleEndian16(buf + 8);
    if (screenWidth <= 0 || screenHeight <= 0) {
        Kel_AppendResult(interp, "GIF image file \"", fileName, "\" has dimension(s) <= 0",
                         (char *)NULL);
        return KEL_ERROR;
    }
    if (!ReadOK(rdPtr, buf, 3)) {
        return KEL_OK;
    }
    if ((buf[0] & 0x80) && !ReadColorMap(rdPtr, 2 << (buf[0] & 7), rdPtr->colorMap)) {
        Kel_AppendResult(interp, "error reading color map", (char *)NULL);
        return KEL_ERROR;
    }

    if ((long long)srcX + width > screenWidth) {
        width = screenWidth - srcX;
    }
    if ((long long)srcY + height > screenHeight) {
        height = screenHeight - srcY;
    }
    if (width <= 0 || height <= 0 || srcX >= screenWidth || srcY >= screenHeight) {
        return KEL_OK;
    }
    if (QoPhotoCheckSize(interp, (long long)destX + width, (long long)destY + height) !=
        KEL_OK) {
        return KEL_ERROR;
    }
    Qo_PhotoExpand(photo, destX + width, destY + height);

    for (int frame = 0;; ) {
        unsigned char c;
        if (!ReadOK(rdPtr, &c, 1)) {
            return KEL_OK;
        }
        if (c == ';') {
            Kel_AppendResult(interp, "no image data for this index", (char *)NULL);
            return KEL_ERROR;
        }
        if (c == '!') {
            if (!ReadOK(rdPtr, &c, 1)) {
                Kel_AppendResult(interp, "error reading extension function code in GIF image",
                                 (char *)NULL);
                return KEL_ERROR;
            }
            if (!DoExtension(rdPtr, c)) {
                Kel_AppendResult(interp, "error reading extension in GIF image", (char *)NULL);
                return KEL_ERROR;
            }
            continue;
        }
        if (c != ',') {
            continue;
        }
        if (!ReadOK(rdPtr, buf, 9)) {
            Kel_AppendResult(interp, "couldn't read left/top/width/height in GIF image",
                             (char *)NULL);
            return KEL_ERROR;
        }
        int numColors = 2 << (buf[8] & 7);
        if (frame++ != index) {
            unsigned char scratch[256][4];
            if ((buf[8] & 0x80) && !ReadColorMap(rdPtr, numColors, scratch)) {
                Kel_AppendResult(interp, "error reading color map", (char *)NULL);
                return KEL_ERROR;
            }
            if (!ReadOK(rdPtr, &c, 1)) {
                Kel_AppendResult(interp, "error reading GIF image: ", Kel_PosixError(interp),
                                 (char *)NULL);
                return KEL_ERROR;
            }
            SkipDataBlocks(rdPtr); /* data cut short ends the frame, as in a decode */
            continue;
        }
        if ((buf[8] & 0x80) && !ReadColorMap(rdPtr, numColors, rdPtr->colorMap)) {
            Kel_AppendResult(interp, "error reading color map", (char *)NULL);
            return KEL_ERROR;
        }
        int left = LittleEndian16(buf), top = LittleEndian16(buf + 2);
        int frameWidth = LittleEndian16(buf + 4), frameHeight = LittleEndian16(buf + 6);
        ClipToFrame(left, frameWidth, &srcX, &destX, &width);
        ClipToFrame(top, frameHeight, &srcY, &destY, &height);
        if (width <= 0 || height <= 0) {
            return KEL_OK;
        }
        if (ReadImage(interp, rdPtr, photo, frameWidth, frameHeight, (buf[8] & 0x40) != 0,
                      destX, destY, width, height, srcX, srcY) != KEL_OK) {
            return KEL_ERROR;
        }
        Kel_AppendResult(interp, "gif", (char *)NULL);
        return KEL_OK;
    }
}

/* A reader of one read or match: of the channel when there is one, else of string data,
 * which is its own bytes when they begin with a signature and otherwise base64 text. */
GifReader *NewReader(Kel_Channel chan, Kel_Obj *dataObj) {
    GifReader *rdPtr = reinterpret_cast<GifReader *>(Kel_Alloc(sizeof(GifReader)));
    if (chan != NULL) {
        InitReader(rdPtr, SOURCE_CHANNEL);
        rdPtr->chan = chan;
        return rdPtr;
    }
    int length;
    const unsigned char *data = Kel_GetByteArrayFromObj(dataObj, &length);
    bool raw = length >= 6 && IsSignature(data);
    InitReader(rdPtr, raw ? SOURCE_RAW : SOURCE_BASE64);
    rdPtr->data = data;
    rdPtr->length = (size_t)length;
    return rdPtr;
}

void FreeReader(GifReader *rdPtr) { Kel_Free(reinterpret_cast<char *>(rdPtr)); }

/* True when the data begins with a signature; gives the logical screen's size. */
int MatchScreen(Kel_Channel chan, Kel_Obj *dataObj, int *widthPtr, int *heightPtr) {
    GifReader *rdPtr = NewReader(chan, dataObj);
    unsigned char buf[10];
    bool ok = ReadOK(rdPtr, buf, 10) && IsSignature(buf);
    FreeReader(rdPtr);
    if (ok) {
        *widthPtr = LittleEndian16(buf + 6);
        *heightPtr = LittleEndian16(buf + 8);
    }
    return ok;
}

int GifFileMatchProc(Kel_Channel chan, const char *, Kel_Obj *, int *widthPtr, int *heightPtr,
                     Kel_Interp *) {
    return MatchScreen(chan, NULL, widthPtr, heightPtr);
}

int GifStringMatchProc(Kel_Obj *dataObj, Kel_Obj *, int *widthPtr, int *heightPtr,
                       Kel_Interp *) {
    int length;
    Kel_GetByteArrayFromObj(dataObj, &length);
    return length >= 10 && MatchScreen(NULL, dataObj, widthPtr, heightPtr);
}

int GifFileReadProc(Kel_Interp *interp, Kel_Channel chan, const char *fileName, Kel_Obj *format,
                    Qo_PhotoHandle photo, int destX, int destY, int width, int height, int srcX,
                    int srcY) {
    GifReader *rdPtr = NewReader(chan, NULL);
    int code = ReadGif(interp, rdPtr, fileName, format, photo, destX, destY, width, height, srcX,
                       srcY);
    FreeReader(rdPtr);
    return code;
}

int GifStringReadProc(Kel_Interp *interp, Kel_Obj *dataObj, Kel_Obj *format,
                      Qo_PhotoHandle photo, int destX, int destY, int width, int height,
                      int srcX, int srcY) {
    GifReader *rdPtr = NewReader(NULL, dataObj);
    int code = ReadGif(interp, rdPtr, "inline data", format, photo, destX, destY, width, height,
                       srcX, srcY);
    FreeReader(rdPtr);
    return code;
}

/* ------------------------------------------------------------------------------ writing */

const int outBufferSize = 65536;

/* The state of one write: the output, the colour map and the run-length coder. */
struct GifWriter {
    Kel_Channel chan;
    bool failed;
    unsigned char out[outBufferSize];
    int outLength;
    /* Colour map and its hash (key: 0x1000000 | rgb, 0 for an empty slot). */
    unsigned char map[256][3];
    uint32_t hashKey[1024];
    unsigned char hashIndex[1024];
    /* Bit output into 255-byte sub-blocks. */
    uint32_t obuf;
    int obits;
    unsigned char oblock[256];
    int oblen;
    /* The coder. */
    int outBits, outBitsInit, outCount, outBump, outBumpInit, outClear, outClearInit;
    int codeClear, codeEof, baseCode, maxOcodes;
    int rlPixel, rlCount, rlTableMax, rlTablePixel;
    bool justCleared;
};

void PutBytes(GifWriter *wrPtr, const void *bytes, int count) {
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    while (count > 0) {
        if (wrPtr->outLength == outBufferSize) {
            if (!wrPtr->failed &&
                Kel_Write(wrPtr->chan, reinterpret_cast<char *>(wrPtr->out), outBufferSize) < 0) {
                wrPtr->failed = true;
            }
            wrPtr->outLength = 0;
        }
        int n = outBufferSize - wrPtr->outLength;
        if (n > count) {
            n = count;
        }
        memcpy(wrPtr->out + wrPtr->outLength, p, (size_t)n);
        wrPtr->outLength += n;
        p += n;
        count -= n;
    }
}

void PutByte(GifWriter *wrPtr, int byte) {
    unsigned char b = (unsigned char)byte;
    PutBytes(wrPtr, &b, 1);
}

void PutWord(GifWriter *wrPtr, int word) {
    PutByte(wrPtr, word & 0xff);
    PutByte(wrPtr, (word >> 8) & 0xff);
}

bool FlushOut(GifWriter *wrPtr) {
    if (!wrPtr->failed && wrPtr->outLength > 0 &&
        Kel_Write(wrPtr->chan, reinterpret_cast<char *>(wrPtr->out), wrPtr->outLength) < 0) {
        wrPtr->failed = true;
    }
    wrPtr->outLength = 0;
    return !wrPtr->failed;
}

/* The hash slot of a colour: the one holding it, or the empty one where it belongs. */
unsigned int HashSlot(const GifWriter *wrPtr, uint32_t rgb) {
    uint32_t key = 0x1000000u | rgb;
    unsigned int slot = (rgb * 2654435761u) >> 22;
    while (wrPtr->hashKey[slot] != 0 && wrPtr->hashKey[slot] != key) {
        slot = (slot + 1) & 1023;
    }
    return slot;
}

/* --- bit output */

void WriteBlock(GifWriter *wrPtr) {
    PutByte(wrPtr, wrPtr->oblen);
    PutBytes(wrPtr, wrPtr->oblock, wrPtr->oblen);
    wrPtr->oblen = 0;
}

void BlockOut(GifWriter *wrPtr, int c) {
    wrPtr->oblock[wrPtr->oblen++] = (unsigned char)c;
    if (wrPtr->oblen >= 255) {
        WriteBlock(wrPtr);
    }
}

void Output(GifWriter *wrPtr, int code) {
    wrPtr->obuf |= (uint32_t)code << wrPtr->obits;
    wrPtr->obits += wrPtr->outBits;
    while (wrPtr->obits >= 8) {
        BlockOut(wrPtr, (int)(wrPtr->obuf & 0xff));
        wrPtr->obuf >>= 8;
        wrPtr->obits -= 8;
    }
}

void OutputFlush(GifWriter *wrPtr) {
    if (wrPtr->obits > 0) {
        BlockOut(wrPtr, (int)(wrPtr->obuf & 0xff));
    }
    if (wrPtr->oblen > 0) {
        WriteBlock(wrPtr);
    }
}

/* --- the run-length coder: runs of a value become codes of table entries that the decoder
 * builds as runs of that value, so no dictionary is needed here. */

void DidClear(GifWriter *wrPtr) {
    wrPtr->outBits = wrPtr->outBitsInit;
    wrPtr->outBump = wrPtr->outBumpInit;
    wrPtr->outClear = wrPtr->outClearInit;
    wrPtr->outCount = 0;
    wrPtr->rlTableMax = 0;
    wrPtr->justCleared = true;
}

void OutputPlain(GifWriter *wrPtr, int c) {
    wrPtr->justCleared = false;
    Output(wrPtr, c);
    wrPtr->outCount++;
    if (wrPtr->outCount >= wrPtr->outBump) {
        wrPtr->outBits++;
        wrPtr->outBump += 1 << (wrPtr->outBits - 1);
    }
    if (wrPtr->outCount >= wrPtr->outClear) {
        Output(wrPtr, wrPtr->codeClear);
        DidClear(wrPtr);
    }
}

unsigned int IntegerSqrt(unsigned int x) {
    if (x < 2) {
        return x;
    }
    unsigned int r = 1;
    for (unsigned int v = x; v != 0; v >>= 2) {
        r <<= 1;
    }
    for (;;) {
        unsigned int v = ((x / r) + r) / 2;
        if (v == r || v == r + 1) {
            return r;
        }
        r = v;
    }
}

/* How many codes cover count pixels with runs growing by one from a clear. */
unsigned int TriangleCount(unsigned int count, unsigned int nrepcodes) {
    unsigned int perrep = (nrepcodes * (nrepcodes + 1)) / 2;
    unsigned int cost = 0;
    while (count >= perrep) {
        cost += nrepcodes;
        count -= perrep;
    }
    if (count > 0) {
        unsigned int n = IntegerSqrt(count);
        while (n * (n + 1) >= 2 * count) {
            n--;
        }
        while (n * (n + 1) < 2 * count) {
            n++;
        }
        cost += n;
    }
    return cost;
}

void ResetOutClear(GifWriter *wrPtr) {
    wrPtr->outClear = wrPtr->outClearInit;
    if (wrPtr->outCount >= wrPtr->outClear) {
        Output(wrPtr, wrPtr->codeClear);
        DidClear(wrPtr);
    }
}

void FlushFromClear(GifWriter *wrPtr, int count) {
    wrPtr->outClear = wrPtr->maxOcodes;
    wrPtr->rlTablePixel = wrPtr->rlPixel;
    int n = 1;
    while (count > 0) {
        if (n == 1) {
            wrPtr->rlTableMax = 1;
            OutputPlain(wrPtr, wrPtr->rlPixel);
            count--;
        } else if (count >= n) {
            wrPtr->rlTableMax = n;
            OutputPlain(wrPtr, wrPtr->baseCode + n - 2);
            count -= n;
        } else if (count == 1) {
            wrPtr->rlTableMax++;
            OutputPlain(wrPtr, wrPtr->rlPixel);
            count = 0;
        } else {
            wrPtr->rlTableMax++;
            OutputPlain(wrPtr, wrPtr->baseCode + count - 2);
            count = 0;
        }
        n = wrPtr->outCount == 0 ? 1 : n + 1;
    }
    ResetOutClear(wrPtr);
}

void FlushClearOrRepeat(GifWriter *wrPtr, int count) {
    unsigned int withClear = 1 + TriangleCount((unsigned int)count, (unsigned int)wrPtr->maxOcodes);
    if (withClear < (unsigned int)count) {
        Output(wrPtr, wrPtr->codeClear);
        DidClear(wrPtr);
        FlushFromClear(wrPtr, count);
    } else {
        for (; count > 0; count--) {
            OutputPlain(wrPtr, wrPtr->rlPixel);
        }
    }
}

void FlushWithTable(GifWriter *wrPtr, int count) {
    int repmax = count / wrPtr->rlTableMax;
    int leftover = count % wrPtr->rlTableMax;
    int repleft = leftover ? 1 : 0;
    if (wrPtr->outCount + repmax + repleft > wrPtr->maxOcodes) {
        repmax = wrPtr->maxOcodes - wrPtr->outCount;
        leftover = count - repmax * wrPtr->rlTableMax;
        repleft = 1 + (int)TriangleCount((unsigned int)leftover, (unsigned int)wrPtr->maxOcodes);
    }
    if (1 + (int)TriangleCount((unsigned int)count, (unsigned int)wrPtr->maxOcodes) <
        repmax + repleft) {
        Output(wrPtr, wrPtr->codeClear);
        DidClear(wrPtr);
        FlushFromClear(wrPtr, count);
        return;
    }
    wrPtr->outClear = wrPtr->maxOcodes;
    for (; repmax > 0; repmax--) {
        OutputPlain(wrPtr, wrPtr->baseCode + wrPtr->rlTableMax - 2);
    }
    if (leftover) {
        if (wrPtr->justCleared) {
            FlushFromClear(wrPtr, leftover);
        } else if (leftover == 1) {
            OutputPlain(wrPtr, wrPtr->rlPixel);
        } else {
            OutputPlain(wrPtr, wrPtr->baseCode + leftover - 2);
        }
    }
    ResetOutClear(wrPtr);
}

void FlushRun(GifWriter *wrPtr) {
    if (wrPtr->rlCount == 1) {
        OutputPlain(wrPtr, wrPtr->rlPixel);
    } else if (wrPtr->justCleared) {
        FlushFromClear(wrPtr, wrPtr->rlCount);
    } else if (wrPtr->rlTableMax < 2 || wrPtr->rlTablePixel != wrPtr->rlPixel) {
        FlushClearOrRepeat(wrPtr, wrPtr->rlCount);
    } else {
        FlushWithTable(wrPtr, wrPtr->rlCount);
    }
    wrPtr->rlCount = 0;
}

void StartCoder(GifWriter *wrPtr, int initBits) {
    wrPtr->obuf = 0;
    wrPtr->obits = 0;
    wrPtr->oblen = 0;
    wrPtr->codeClear = 1 << (initBits - 1);
    wrPtr->codeEof = wrPtr->codeClear + 1;
    wrPtr->baseCode = wrPtr->codeEof + 1;
    wrPtr->outBumpInit = (1 << (initBits - 1)) - 1;
    wrPtr->outClearInit = initBits <= 3 ? 9 : wrPtr->outBumpInit - 1;
    wrPtr->outBitsInit = initBits;
    wrPtr->maxOcodes = maxLzwCodes - ((1 << (initBits - 1)) + 3);
    DidClear(wrPtr);
    Output(wrPtr, wrPtr->codeClear);
    wrPtr->rlCount = 0;
    wrPtr->rlPixel = -1;
}

inline void CodePixel(GifWriter *wrPtr, int c) {
    if (wrPtr->rlCount > 0 && c != wrPtr->rlPixel) {
        FlushRun(wrPtr);
    }
    if (wrPtr->rlPixel == c) {
        wrPtr->rlCount++;
    } else {
        wrPtr->rlPixel = c;
        wrPtr->rlCount = 1;
    }
}

void EndCoder(GifWriter *wrPtr) {
    if (wrPtr->rlCount > 0) {
        FlushRun(wrPtr);
    }
    Output(wrPtr, wrPtr->codeEof);
    OutputFlush(wrPtr);
}

/* Writes the block as a GIF to the writer's channel; fails with "too many colors" after the
 * signature when the picture has more colours than a table holds. */
int WriteGif(Kel_Interp *interp, GifWriter *wrPtr, Qo_PhotoImageBlock *blockPtr) {
    int alphaOffset = (blockPtr->offset[0] > blockPtr->offset[2] ? blockPtr->offset[0]
                                                                  : blockPtr->offset[2]) + 1;
    bool hasAlpha = alphaOffset < blockPtr->pixelSize;
    PutBytes(wrPtr, hasAlpha ? "GIF89a" : "GIF87a", 6);

    if (blockPtr->width > 65535 || blockPtr->height > 65535) {
        Kel_AppendResult(interp, "image too large for GIF format", (char *)NULL);
        return KEL_ERROR;
    }
    for (int i = 0; i < 256; i++) {
        memset(wrPtr->map[i], 255, 3);
    }
    memset(wrPtr->hashKey, 0, sizeof(wrPtr->hashKey));
    int next = 0;
    if (hasAlpha) {
        memset(wrPtr->map[0], 217, 3);
        next = 1;
    }
    const int r = blockPtr->offset[0], g = blockPtr->offset[1], b = blockPtr->offset[2];
    for (int y = 0; y < blockPtr->height; y++) {
        const unsigned char *p = blockPtr->pixelPtr + (size_t)y * (size_t)blockPtr->pitch;
        uint32_t last = 0xffffffffu;
        for (int x = 0; x < blockPtr->width; x++, p += blockPtr->pixelSize) {
            if (hasAlpha && p[alphaOffset] == 0) {
                continue;
            }
            uint32_t rgb = ((uint32_t)p[r] << 16) | ((uint32_t)p[g] << 8) | p[b];
            if (rgb == last) {
                continue;
            }
            last = rgb;
            unsigned int slot = HashSlot(wrPtr, rgb);
            if (wrPtr->hashKey[slot] != 0) {
                continue;
            }
            if (next == 256) {
                Kel_AppendResult(interp, "too many colors", (char *)NULL);
                return KEL_ERROR;
            }
            wrPtr->hashKey[slot] = 0x1000000u | rgb;
            wrPtr->hashIndex[slot] = (unsigned char)next;
            wrPtr->map[next][0] = p[r];
            wrPtr->map[next][1] = p[g];
            wrPtr->map[next][2] = p[b];
            next++;
        }
    }
    int highest = next - 1 < 2 ? 2 : next - 1;
    int resolution = 0;
    while ((highest >> resolution) != 0) {
        resolution++;
    }

    PutWord(wrPtr, blockPtr->width);
    PutWord(wrPtr, blockPtr->height);
    PutByte(wrPtr, 111 + 17 * resolution);
    PutByte(wrPtr, 0);
    PutByte(wrPtr, 0);
    PutBytes(wrPtr, wrPtr->map, 3 << resolution);
    if (hasAlpha) {
        static const unsigned char control[8] = {'!', 0xf9, 4, 1, 0, 0, 0, 0};
        PutBytes(wrPtr, control, 8);
    }
    PutByte(wrPtr, ',');
    PutWord(wrPtr, 0);
    PutWord(wrPtr, 0);
    PutWord(wrPtr, blockPtr->width);
    PutWord(wrPtr, blockPtr->height);
    PutByte(wrPtr, 0);
    PutByte(wrPtr, resolution);

    StartCoder(wrPtr, resolution + 1);
    for (int y = 0; y < blockPtr->height; y++) {
        const unsigned char *p = blockPtr->pixelPtr + (size_t)y * (size_t)blockPtr->pitch;
        uint32_t last = 0xffffffffu;
        int lastIndex = 0;
        for (int x = 0; x < blockPtr->width; x++, p += blockPtr->pixelSize) {
            int index;
            if (hasAlpha && p[alphaOffset] == 0) {
                index = 0;
            } else {
                uint32_t rgb = ((uint32_t)p[r] << 16) | ((uint32_t)p[g] << 8) | p[b];
                if (rgb != last) {
                    last = rgb;
                    lastIndex = wrPtr->hashIndex[HashSlot(wrPtr, rgb)];
                }
                index = lastIndex;
            }
            CodePixel(wrPtr, index);
        }
    }
    EndCoder(wrPtr);
    PutByte(wrPtr, 0);
    PutByte(wrPtr, ';');
    return KEL_OK;
}

int GifFileWriteProc(Kel_Interp *interp, const char *fileName, Kel_Obj *,
                     Qo_PhotoImageBlock *blockPtr) {
    Kel_Channel chan = Kel_OpenFileChannel(interp, fileName, "w", 0644);
    if (chan == NULL) {
        return KEL_ERROR;
    }
    if (Kel_SetChannelOption(interp, chan, "-translation", "binary") != KEL_OK) {
        Kel_Close(NULL, chan);
        return KEL_ERROR;
    }
    GifWriter *wrPtr = reinterpret_cast<GifWriter *>(Kel_Alloc(sizeof(GifWriter)));
    memset(wrPtr, 0, sizeof(*wrPtr));
    wrPtr->chan = chan;
    int code = WriteGif(interp, wrPtr, blockPtr);
    bool written = FlushOut(wrPtr);
    Kel_Free(reinterpret_cast<char *>(wrPtr));
    if (!written) {
        int err = Kel_GetErrno();
        Kel_Close(NULL, chan);
        Kel_SetErrno(err);
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "error writing \"", fileName, "\": ", Kel_PosixError(interp),
                         (char *)NULL);
        return KEL_ERROR;
    }
    if (Kel_Close(NULL, chan) != KEL_OK) {
        if (code == KEL_OK) {
            Kel_AppendResult(interp, "error writing \"", fileName, "\": ",
                             Kel_PosixError(interp), (char *)NULL);
        }
        return KEL_ERROR;
    }
    return code;
}

} // namespace

/* Declared in the images' internal header, with C linkage. */
Qo_PhotoImageFormat qoImgFmtGIF = {
    "gif",              /* name */
    GifFileMatchProc,   /* fileMatchProc */
    GifStringMatchProc, /* stringMatchProc */
    GifFileReadProc,    /* fileReadProc */
    GifStringReadProc,  /* stringReadProc */
    GifFileWriteProc,   /* fileWriteProc */
    NULL,               /* stringWriteProc */
    NULL,               /* nextPtr */
};
