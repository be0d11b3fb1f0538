/* The reader of the X11 bitmap text format, from a string or a file, and the bits of the
 * built-in bitmaps with the thread's table of defined bitmap names. */
#include "qoInt.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const int maxWordLength = 100;

/* Characters of the text, from a string or read from a channel in blocks. */
typedef struct BitmapSource {
    const char *string;
    Kel_Channel chan;
    char buffer[4096];
    // Unread bytes run from buffer[pos] up to, but not including, buffer[length]. Both start at 0,
    // so the first NextChar fills the buffer.
    int pos, length;
    char word[maxWordLength + 1];
    int wordLength;
} BitmapSource;

// Gives a character as 0 to 255, or -1 at the end. The casts to unsigned char keep a 0xff byte
// from being taken for that -1.
int NextChar(BitmapSource *srcPtr) {
    if (srcPtr->string != NULL) {
        return *srcPtr->string == '\0' ? -1 : (unsigned char)*srcPtr->string++;
    }
    if (srcPtr->pos >= srcPtr->length) {
        srcPtr->length = Kel_Read(srcPtr->chan, srcPtr->buffer, (int)sizeof(srcPtr->buffer));
        srcPtr->pos = 0;
        // End of file (0) and a read error (negative) both count as the end of the text. Setting
        // length back to 0 keeps it consistent with pos if the function is called again.
        if (srcPtr->length <= 0) {
            srcPtr->length = 0;
            return -1;
        }
    }
    return (unsigned char)srcPtr->buffer[srcPtr->pos++];
}

// The comma separates words, so "0x01,0x02" gives two values without spaces. Braces and semicolons
// do not: a closing "0x02};" is one word, which ScanBitmap allows for when it reads the values.
bool IsSeparator(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
                                 c == '\f' || c == '\v' || c == ','; }

/* The next word; false at the end of the text or for a word over the length limit. */
bool NextWord(BitmapSource *srcPtr) {
    int c;
    do {
        c = NextChar(srcPtr);
    } while (c >= 0 && IsSeparator(c));
    if (c < 0) {
        return false;
    }
    srcPtr->wordLength = 0;
    while (c >= 0 && !IsSeparator(c)) {
        if (srcPtr->wordLength >= maxWordLength) {
            return false;
        }
        srcPtr->word[srcPtr->wordLength++] = (char)c;
        c = NextChar(srcPtr);
    }
    srcPtr->word[srcPtr->wordLength] = '\0';
    return true;
}

// The word must be longer than the suffix, so a bare "_width" does not match. For "foo_width" the
// lengths are 9 and 6, and the comparison starts at word + 3.
bool EndsWith(const BitmapSource *srcPtr, const char *suffix) {
    int n = (int)strlen(suffix);
    return srcPtr->wordLength > n && strcmp(srcPtr->word + srcPtr->wordLength - n, suffix) == 0;
}

/* A C integer in int range; whole says it must fill the word. */
bool WordToInt(const char *word, bool whole, int *valuePtr) {
    char *end;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would otherwise reject a
    // good number.
    errno = 0;
    long value = strtol(word, &end, 0);
    // end equals word when no digits were found. The comparisons with INT_MIN and INT_MAX matter
    // where long is wider than int; elsewhere ERANGE catches the overflow.
    if (end == word || (whole && *end != '\0') || errno == ERANGE || value < INT_MIN ||
        value > INT_MAX) {
        return false;
    }
    *valuePtr = (int)value;
    return true;
}

enum ScanResult { SCAN_OK, SCAN_FORMAT, SCAN_X10 };

// Works in two phases: it first collects the sizes and hot spot from names followed by numbers
// until the array starts, then reads exactly as many bytes as the size calls for. The out
// parameters are written only on success, and the block in dataPtr then belongs to the caller.
ScanResult ScanBitmap(BitmapSource *srcPtr, int *widthPtr, int *heightPtr, int *hotXPtr,
                      int *hotYPtr, char **dataPtr) {
    // A width or height still 0 after the first phase means a missing definition and is refused; a
    // hot spot of -1, -1 is a valid result, meaning the text gave none.
    int width = 0, height = 0, hotX = -1, hotY = -1;
    while (true) {
        if (!NextWord(srcPtr)) {
            return SCAN_FORMAT;
        }
        // Only the ending of a name counts: "#define foo_width 16" passes over "#define", matches
        // "foo_width" and then reads 16. A repeated definition replaces the earlier one.
        int *target = NULL;
        if (EndsWith(srcPtr, "_width")) {
            target = &width;
        } else if (EndsWith(srcPtr, "_height")) {
            target = &height;
        } else if (EndsWith(srcPtr, "_x_hot")) {
            target = &hotX;
        } else if (EndsWith(srcPtr, "_y_hot")) {
            target = &hotY;
        }
        if (target != NULL) {
            if (!NextWord(srcPtr) || !WordToInt(srcPtr->word, true, target)) {
                return SCAN_FORMAT;
            }
            continue;
        }
        // In "static unsigned char foo_bits[] = {" the words after "char" are skipped up to the
        // brace, which has to stand alone as a word.
        if (strcmp(srcPtr->word, "char") == 0) {
            do {
                if (!NextWord(srcPtr)) {
                    return SCAN_FORMAT;
                }
            } while (strcmp(srcPtr->word, "{") != 0);
            break;
        }
        // A brace with no "char" before it, as in "static short foo_bits[] = {", marks the X10
        // layout, whose values are not single bytes.
        if (strcmp(srcPtr->word, "{") == 0) {
            return SCAN_X10;
        }
    }
    if (width < 1 || height < 1) {
        return SCAN_FORMAT;
    }
    /* The size comes from the text: computed wide, and refused beyond what an int counts. */
    int64_t numBytes = ((int64_t)width + 7) / 8 * (int64_t)height;
    // Each row takes whole bytes: 17 by 17 pixels need (17 + 7) / 8 = 3 bytes a row and 51 in all.
    if (numBytes > INT_MAX) {
        return SCAN_FORMAT;
    }
    char *data = (char *)Kel_Alloc((unsigned int)numBytes);
    for (int64_t i = 0; i < numBytes; i++) {
        int value;
        // The last value may have the closing brace attached, so trailing characters are allowed
        // here. Fewer values than the size needs is a format error; extra ones are not read.
        if (!NextWord(srcPtr) || !WordToInt(srcPtr->word, false, &value)) {
            Kel_Free(data);
            return SCAN_FORMAT;
        }
        data[i] = (char)value;
    }
    *widthPtr = width;
    *heightPtr = height;
    *hotXPtr = hotX;
    *hotYPtr = hotY;
    *dataPtr = data;
    return SCAN_OK;
}

/* ---------------------------------------------------------------- built-in bitmaps */

typedef struct BuiltinBits {
    const char *name;
    int width, height;
    unsigned char bits[96];
} BuiltinBits;

/* Each 16-pixel row is two bytes, least significant bit leftmost. */
#define ROW(b0, b1) b0, b1
#define ROWS4(a, b, c, d) a, b, c, d
// Each pattern fills 16 * 2 = 32 of the 96 bytes. The table's records point into these arrays,
// which therefore have to last as long as the program.
BuiltinBits grayBits[] = {
    {"gray75", 16, 16,
     {ROWS4(ROW(0x77, 0x77), ROW(0xdd, 0xdd), ROW(0x77, 0x77), ROW(0xdd, 0xdd)),
      ROWS4(ROW(0x77, 0x77), ROW(0xdd, 0xdd), ROW(0x77, 0x77), ROW(0xdd, 0xdd)),
      ROWS4(ROW(0x77, 0x77), ROW(0xdd, 0xdd), ROW(0x77, 0x77), ROW(0xdd, 0xdd)),
      ROWS4(ROW(0x77, 0x77), ROW(0xdd, 0xdd), ROW(0x77, 0x77), ROW(0xdd, 0xdd))}},
    {"gray50", 16, 16,
     {ROWS4(ROW(0x55, 0x55), ROW(0xaa, 0xaa), ROW(0x55, 0x55), ROW(0xaa, 0xaa)),
      ROWS4(ROW(0x55, 0x55), ROW(0xaa, 0xaa), ROW(0x55, 0x55), ROW(0xaa, 0xaa)),
      ROWS4(ROW(0x55, 0x55), ROW(0xaa, 0xaa), ROW(0x55, 0x55), ROW(0xaa, 0xaa)),
      ROWS4(ROW(0x55, 0x55), ROW(0xaa, 0xaa), ROW(0x55, 0x55), ROW(0xaa, 0xaa))}},
    {"gray25", 16, 16,
     {ROWS4(ROW(0x88, 0x88), ROW(0x22, 0x22), ROW(0x88, 0x88), ROW(0x22, 0x22)),
      ROWS4(ROW(0x88, 0x88), ROW(0x22, 0x22), ROW(0x88, 0x88), ROW(0x22, 0x22)),
      ROWS4(ROW(0x88, 0x88), ROW(0x22, 0x22), ROW(0x88, 0x88), ROW(0x22, 0x22)),
      ROWS4(ROW(0x88, 0x88), ROW(0x22, 0x22), ROW(0x88, 0x88), ROW(0x22, 0x22))}},
    {"gray12", 16, 16,
     {ROWS4(ROW(0x00, 0x00), ROW(0x22, 0x22), ROW(0x00, 0x00), ROW(0x88, 0x88)),
      ROWS4(ROW(0x00, 0x00), ROW(0x22, 0x22), ROW(0x00, 0x00), ROW(0x88, 0x88)),
      ROWS4(ROW(0x00, 0x00), ROW(0x22, 0x22), ROW(0x00, 0x00), ROW(0x88, 0x88)),
      ROWS4(ROW(0x00, 0x00), ROW(0x22, 0x22), ROW(0x00, 0x00), ROW(0x88, 0x88))}},
};
#undef ROW
#undef ROWS4

/* The icon pictures are drawn from rows of text ('#' set), made into bits once. */
typedef struct IconPicture {
    const char *name;
    int width, height;
    // Each string needs at least width characters, as MakeIconBits indexes them without looking
    // for an end.
    const char *rows[27];
    // Sized for the largest picture, "question": 27 rows of 3 bytes are 81. A bigger icon needs a
    // larger array here.
    unsigned char bits[81];
} IconPicture;

IconPicture icons[] = {
    {"error", 17, 17,
     {"......#####......", "....##.....##....", "...#.........#...", "..#...........#..",
      ".#.#..........#..", ".#..#..........#.", "#....#.........#.", "#.....#........#.",
      "#......#.......#.", "#.......#......#.", "#........#.....#.", ".#........#...#..",
      ".#.........#..#..", "..#.........##...", "...#.........#...", "....##.....##....",
      "......#####......"},
     {}},
    {"hourglass", 19, 21,
     {"###################", "###################", ".#...............#.", ".#...............#.",
      "..#.............#..", "..#.###########.#..", "...#..#######..#...", "....#..#####..#....",
      ".....#..###..#.....", "......#..#..#......", ".......#...#.......", "......#..#..#......",
      ".....#...#...#.....", "....#....#....#....", "...#.....#.....#...", "..#....#####....#..",
      "..#..#########..#..", ".#..###########..#.", ".#...............#.", "###################",
      "###################"},
     {}},
    {"info", 8, 21,
     {"...##...", "..####..", "..####..", "...##...", "........", "........", ".#####..",
      "..####..", "..####..", "..####..", "..####..", "..####..", "..####..", "..####..",
      "..####..", "..####..", "..####..", "..####..", "..####..", ".######.", "########"},
     {}},
    {"questhead", 20, 22,
     {"......########......", "....##........##....", "...#............#...", "..#....####......#..",
      ".#....#....#......#.", ".#...........#.....#", "#...........#......#", "#..........#.......#",
      "#.........#.......#.", "#.........#.......#.", ".#................#.", ".#........#.......#.",
      "..#..............#..", "...#............#...", "....##........##....", "......#......#......",
      "......#......#......", ".....#........#.....", "....#..........#....", "...#............#...",
      "..#..............#..", ".#................#."},
     {}},
    {"question", 17, 27,
     {"......#####......", "....#########....", "...####...####...", "..####.....####..",
      "..###.......###..", "..###.......###..", "...........####..", "..........####...",
      ".........####....", "........####.....", ".......####......", ".......###.......",
      ".......###.......", ".......###.......", ".......###.......", ".......###.......",
      ".......###.......", ".................", ".................", ".......###.......",
      "......#####......", "......#####......", ".......###.......", ".................",
      ".................", ".................", "................."},
     {}},
    {"warning", 6, 19,
     {".####.", "######", "######", "######", "######", "######", "######", ".####.",
      ".####.", ".####.", ".####.", "..##..", "..##..", "..##..", "......", "......",
      "..##..", ".####.", "..##.."},
     {}},
};

Kel_ThreadDataKey predefKey;

typedef struct PredefData {
    int initialized;
    Kel_HashTable table;
} PredefData;

/* At the thread's end the predefined bitmaps' records and their table go with it. */
void FreePredefTable(ClientData clientData) {
    PredefData *dataPtr = (PredefData *)clientData;
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&dataPtr->table, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        // Only the record is freed; the bits it points to belong to the static arrays or to
        // whoever called Qo_DefineBitmap.
        Kel_Free((char *)Kel_GetHashValue(hPtr));
    }
    Kel_DeleteHashTable(&dataPtr->table);
    dataPtr->initialized = 0;
}

// Sets one bit for each '#', lowest bit leftmost. For x = 9, y = 1 in a picture 17 pixels wide,
// the byte is 1 * 3 + 9 / 8 = 4 and the bit is 1 << 1.
void MakeIconBits(IconPicture *iconPtr) {
    int rowBytes = (iconPtr->width + 7) / 8;
    memset(iconPtr->bits, 0, sizeof(iconPtr->bits));
    for (int y = 0; y < iconPtr->height; y++) {
        for (int x = 0; x < iconPtr->width; x++) {
            if (iconPtr->rows[y][x] == '#') {
                iconPtr->bits[y * rowBytes + x / 8] |= (unsigned char)(1 << (x % 8));
            }
        }
    }
}

// Guards iconsMade and the writing of the icons' bits, which happens once for the process, while
// the tables are made once for each thread.
Kel_Mutex iconMutex;
int iconsMade = 0;

} // namespace

extern "C" {

// Reads from string, or from fileName when string is NULL. The result is a block the caller has to
// free, or NULL on failure.
char *QoGetBitmapData(Kel_Interp *interp, const char *string, const char *fileName,
                      int *widthPtr, int *heightPtr, int *hotXPtr, int *hotYPtr) {
    BitmapSource *srcPtr = (BitmapSource *)Kel_Alloc(sizeof(BitmapSource));
    memset(srcPtr, 0, sizeof(*srcPtr));
    srcPtr->string = string;
    if (string == NULL) {
        if (interp != NULL && Kel_IsSafe(interp)) {
            Kel_AppendResult(interp, "can't get bitmap data from a file in a safe interpreter",
                             (char *)NULL);
            Kel_Free((char *)srcPtr);
            return NULL;
        }
        Kel_DString buffer;
        const char *expanded = Kel_TranslateFileName(interp, fileName, &buffer);
        if (expanded == NULL) {
            Kel_Free((char *)srcPtr);
            return NULL;
        }
        srcPtr->chan = Kel_OpenFileChannel(NULL, expanded, "r", 0);
        Kel_DStringFree(&buffer);
        if (srcPtr->chan == NULL) {
            if (interp != NULL) {
                Kel_ResetResult(interp);
                Kel_AppendResult(interp, "couldn't read bitmap file \"", fileName, "\": ",
                                 Kel_PosixError(interp), (char *)NULL);
            }
            Kel_Free((char *)srcPtr);
            return NULL;
        }
        // Binary settings keep the channel from converting line ends or characters, so the scanner
        // gets the file's own bytes.
        if (Kel_SetChannelOption(interp, srcPtr->chan, "-translation", "binary") != KEL_OK ||
            Kel_SetChannelOption(interp, srcPtr->chan, "-encoding", "binary") != KEL_OK) {
            Kel_Close(NULL, srcPtr->chan);
            Kel_Free((char *)srcPtr);
            return NULL;
        }
    }
    // Stays NULL unless the scan succeeds, so the returned pointer alone tells success from
    // failure.
    char *data = NULL;
    ScanResult result = ScanBitmap(srcPtr, widthPtr, heightPtr, hotXPtr, hotYPtr, &data);
    if (srcPtr->chan != NULL) {
        Kel_Close(NULL, srcPtr->chan);
    }
    Kel_Free((char *)srcPtr);
    if (result != SCAN_OK && interp != NULL) {
        Kel_AppendResult(interp,
                         result == SCAN_X10 ? "format error in bitmap data; looks like it's "
                                              "an obsolete X10 bitmap file"
                                            : "format error in bitmap data",
                         (char *)NULL);
    }
    return data;
}

Kel_HashTable *QoGetBitmapPredefTable(void) {
    PredefData *dataPtr = (PredefData *)Kel_GetThreadData(&predefKey, sizeof(PredefData));
    if (!dataPtr->initialized) {
        Kel_MutexLock(&iconMutex);
        if (!iconsMade) {
            for (IconPicture &icon : icons) {
                MakeIconBits(&icon);
            }
            iconsMade = 1;
        }
        Kel_MutexUnlock(&iconMutex);
        Kel_InitHashTable(&dataPtr->table, KEL_STRING_KEYS);
        // Has to be set before the loops below: Qo_DefineBitmap calls back into this function, and
        // with the flag still 0 that would start the set-up again without end.
        dataPtr->initialized = 1;
        Kel_CreateThreadExitHandler(FreePredefTable, (ClientData)dataPtr);
        for (BuiltinBits &b : grayBits) {
            Qo_DefineBitmap(NULL, b.name, (const char *)b.bits, b.width, b.height);
        }
        for (IconPicture &icon : icons) {
            Qo_DefineBitmap(NULL, icon.name, (const char *)icon.bits, icon.width, icon.height);
        }
    }
    return &dataPtr->table;
}

// Adds a name to the calling thread's table only. The source pointer is stored as it is, so the
// bits must stay valid while the table lives.
int Qo_DefineBitmap(Kel_Interp *interp, const char *name, const char *source, int width,
                    int height) {
    Kel_HashTable *tablePtr = QoGetBitmapPredefTable();
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(tablePtr, name, &isNew);
    // The first definition of a name stands: a second one changes nothing and returns KEL_ERROR,
    // with a message only if there is an interpreter.
    if (!isNew) {
        if (interp != NULL) {
            Kel_AppendResult(interp, "bitmap \"", name, "\" is already defined", (char *)NULL);
        }
        return KEL_ERROR;
    }
    QoPredefBitmap *predefPtr = (QoPredefBitmap *)Kel_Alloc(sizeof(QoPredefBitmap));
    predefPtr->source = source;
    predefPtr->width = width;
    predefPtr->height = height;
    predefPtr->native = 0;
    Kel_SetHashValue(hPtr, predefPtr);
    return KEL_OK;
}

} // extern "C"
