// Encoding files: finding and reading "*.enc" files on the library path, and the table
// (single-, double- and multi-byte) and escape encodings that they describe.
#include "kelAsciiRun.h"
#include "kelInt.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

/* ---------------------------------------------------------------- reading the file */

/* Characters in one page block: the page number line and 16 lines of 64 hex digits. */
constexpr int kPageChars = 3 + 16 * (16 * 4 + 1);

/* The text of an encoding file, read as UTF-8 with line ends translated to newlines,
 * taken line by line or by counts of characters. */
class EncodingFileText {
  public:
    /* Reads the whole file; false when it cannot be opened or read. */
    bool Open(const char *path) {
        Kel_DString raw;
        if (!KelpReadFile(path, &raw)) {
            return false;
        }

        // Naming utf-8 keeps the reading independent of the system encoding. It is a built-in, so
        // this lookup does not itself lead to reading an encoding file.
        Kel_Encoding utf8 = Kel_GetEncoding(nullptr, "utf-8");
        Kel_DString utf;
        Kel_ExternalToUtfDString(utf8, Kel_DStringValue(&raw), Kel_DStringLength(&raw), &utf);
        Kel_FreeEncoding(utf8);
        Kel_DStringFree(&raw);
        const char *p = Kel_DStringValue(&utf);
        const char *end = p + Kel_DStringLength(&utf);
        text_.reserve((size_t)(end - p));
        for (; p < end; p++) {
            // CR LF and a lone CR both become one newline, so "a\r\nb\rc" is stored as three
            // lines. ParsePage depends on this, since it expects one character at each line end.
            if (*p == '\r') {
                text_ += '\n';
                if (p + 1 < end && p[1] == '\n') {
                    p++;
                }
            } else {
                text_ += *p;
            }
        }
        Kel_DStringFree(&utf);
        return true;
    }

    /* The next line without its newline; false at the end of the text. */
    bool Gets(std::string &line) {
        // An empty line returns true with an empty string, and a last line without a newline is
        // still delivered. Text ending in a newline does not produce an extra empty line after it.
        if (pos_ >= text_.size()) {
            return false;
        }
        size_t newline = text_.find('\n', pos_);
        if (newline == std::string::npos) {
            newline = text_.size();
        }
        line.assign(text_, pos_, newline - pos_);
        pos_ = newline < text_.size() ? newline + 1 : newline;
        return true;
    }

    /* Up to numChars characters. */
    void ReadChars(int numChars, std::string &out) {
        size_t start = pos_;
        for (int i = 0; i < numChars && pos_ < text_.size(); i++) {
            // Counts characters by the length each first byte announces, so a non-ASCII character
            // makes the block longer in bytes than in characters. A sequence cut off by the end of
            // the text is clamped to that end.
            pos_ += (size_t)totalBytes[(unsigned char)text_[pos_]];
            if (pos_ > text_.size()) {
                pos_ = text_.size();
            }
        }
        out.assign(text_, start, pos_ - start);
    }

  private:
    std::string text_;
    size_t pos_ = 0;
};

int HexDigit(char c) {
    unsigned char b = (unsigned char)c;
    if (b >= '0' && b <= '9') {
        return b - '0';
    }
    if (b >= 'A' && b <= 'F') {
        return b - 'A' + 10;
    }
    if (b >= 'a' && b <= 'f') {
        return b - 'a' + 10;
    }
    return -1;
}

/* The value of count hex digits at p, or -1 when one of them is not a hex digit. */
long HexValue(const char *p, int count) {
    // The digits "00A5" give 165. The caller must make sure that count bytes can be read at p. The
    // counts used here are 2 and 4, so a valid value lies between 0 and 65535 and cannot be
    // mistaken for -1.
    long value = 0;
    for (int i = 0; i < count; i++) {
        int digit = HexDigit(p[i]);
        if (digit < 0) {
            return -1;
        }
        value = (value << 4) | digit;
    }
    return value;
}

/* ---------------------------------------------------------------- table encodings */

typedef unsigned short TableWord;

// Both tables have two levels: 256 page pointers, each leading to 256 words. After loading, no
// pointer is null, so the conversions index without testing.
struct TableEncodingData {
    // Written for characters the encoding lacks. It is a code of the encoding itself, not a
    // Unicode character, and goes out through PutCode like any other code.
    int fallback;
    // A 1 marks a byte that begins a two-byte code.
    char prefixBytes[256];
    // Indexed by lead byte and then second byte; single bytes are found in page 0. A zero word
    // means that the code has no character.
    TableWord **toUnicode;
    // Indexed by the high and then the low byte of the character, and gives the code to write. A
    // zero word means there is none.
    TableWord **fromUnicode;
};

/* The page that every missing page of both tables points to. */
const TableWord emptyPage[256] = {0};

// Can be negative, because Convert takes the terminator off dstLen before calling the procedure.
// The callers therefore compare it as a signed number.
inline int RoomLeft(const char *dst, const char *dstStart, int dstLen) {
    return dstLen - (int)(dst - dstStart);
}

// Alternates between runs of unchanged bytes and single lookups. Input and output advance together
// after a complete character, so on an early stop the counts describe a point from which the
// caller can resume.
int TableToUtfProc(ClientData clientData, const char *src, int srcLen, int flags,
                   Kel_EncodingState *, char *dst, int dstLen, int *srcReadPtr,
                   int *dstWrotePtr, int *dstCharsPtr) {
    auto *dataPtr = static_cast<TableEncodingData *>(clientData);
    const char *srcStart = src;
    const char *srcEnd = src + srcLen;
    char *dstStart = dst;
    int result = KEL_OK;
    int numChars = 0;
    /* Bytes that are single characters of their own value copy in runs. */
    auto same = [dataPtr](unsigned char b) {
        // Both tests are needed: a byte may be a lead byte, or it may be ASCII and still stand for
        // something else. If 0x5C maps to U+00A5 in a table, it has to go through the lookup.
        return !dataPtr->prefixBytes[b] && dataPtr->toUnicode[0][b] == b;
    };
    while (src < srcEnd) {
        int copied = CopyAsciiRun(src, srcEnd, dst, RoomLeft(dst, dstStart, dstLen), same);
        if (copied > 0) {
            src += copied;
            dst += copied;
            numChars += copied;
            continue;
        }
        if (RoomLeft(dst, dstStart, dstLen) < KEL_UTF_MAX) {
            result = KEL_CONVERT_NOSPACE;
            break;
        }
        unsigned char byte = (unsigned char)*src;
        int ch;
        int length = 1;
        if (dataPtr->prefixBytes[byte]) {
            // A lead byte that is the last byte stays unread whether or not KEL_ENCODING_END is
            // set.
            if (src + 1 >= srcEnd) {
                result = KEL_CONVERT_MULTIBYTE;
                break;
            }
            ch = dataPtr->toUnicode[byte][(unsigned char)src[1]];
            length = 2;
        } else {
            ch = dataPtr->toUnicode[0][byte];
        }
        // Zero marks an unmapped code, but the byte 0 may really stand for U+0000, so it is
        // exempt.
        if (ch == 0 && byte != 0) {
            if (flags & KEL_ENCODING_STOPONERROR) {
                result = KEL_CONVERT_SYNTAX;
                break;
            }
            /* An unmapped byte stands for itself; of a pair only the lead byte is taken. */
            ch = byte;
            length = 1;
        }
        src += length;
        dst += Kel_UniCharToUtf(ch, dst);
        numChars++;
    }
    *srcReadPtr = (int)(src - srcStart);
    *dstWrotePtr = (int)(dst - dstStart);
    *dstCharsPtr = numChars;
    return result;
}

/* Writes word as one byte, or as two (high first) when its high byte is a lead byte; false
 * when it does not fit. */
inline bool PutCode(const TableEncodingData *dataPtr, int word, char *&dst, const char *dstStart,
                    int dstLen) {
    // The word 0x8140 goes out as 81 40 when 0x81 is a lead byte. The word 0x0041 has high byte 0
    // and takes one byte, except in a 'D' table, where 0 is marked as well and it becomes 00 41.
    if (dataPtr->prefixBytes[(word >> 8) & 0xFF]) {
        // Room is checked before the first byte is stored, so a two-byte code is not split between
        // calls.
        if (RoomLeft(dst, dstStart, dstLen) < 2) {
            return false;
        }
        dst[0] = (char)(word >> 8);
        dst[1] = (char)word;
        dst += 2;
    } else {
        if (RoomLeft(dst, dstStart, dstLen) < 1) {
            return false;
        }
        dst[0] = (char)word;
        dst++;
    }
    return true;
}

int TableFromUtfProc(ClientData clientData, const char *src, int srcLen, int flags,
                     Kel_EncodingState *, char *dst, int dstLen, int *srcReadPtr,
                     int *dstWrotePtr, int *dstCharsPtr) {
    auto *dataPtr = static_cast<TableEncodingData *>(clientData);
    const char *srcStart = src;
    const char *srcEnd = src + srcLen;
    char *dstStart = dst;
    int result = KEL_OK;
    int numChars = 0;
    while (src < srcEnd) {
        // Without KEL_ENCODING_END, a character cut off by the end of src waits for the next call,
        // which must be given these bytes again.
        if (!(flags & KEL_ENCODING_END) && !Kel_UtfCharComplete(src, (int)(srcEnd - src))) {
            result = KEL_CONVERT_MULTIBYTE;
            break;
        }
        Kel_UniChar ch;
        int length = KelUtfToUniCharCounted(src, srcEnd, &ch);
        // U+20AC is looked up in page 0x20 at entry 0xAC.
        int word = dataPtr->fromUnicode[ch >> 8][ch & 0xFF];
        if (word == 0 && ch != 0) {
            if (flags & KEL_ENCODING_STOPONERROR) {
                result = KEL_CONVERT_UNKNOWN;
                break;
            }
            word = dataPtr->fallback;
        }
        // src has not moved yet, so after a lack of room the same character is converted again by
        // the next call.
        if (!PutCode(dataPtr, word, dst, dstStart, dstLen)) {
            result = KEL_CONVERT_NOSPACE;
            break;
        }
        src += length;
        numChars++;
    }
    *srcReadPtr = (int)(src - srcStart);
    *dstWrotePtr = (int)(dst - dstStart);
    *dstCharsPtr = numChars;
    return result;
}

// The pages lie in the same blocks as the page pointers, so freeing the two tables frees them too.
// emptyPage is static and shared and is not freed.
void TableFreeProc(ClientData clientData) {
    auto *dataPtr = static_cast<TableEncodingData *>(clientData);
    Kel_Free(reinterpret_cast<char *>(dataPtr->toUnicode));
    Kel_Free(reinterpret_cast<char *>(dataPtr->fromUnicode));
    Kel_Free(reinterpret_cast<char *>(dataPtr));
}

/* One block: 256 page pointers followed by numPages zeroed pages. */
TableWord **AllocPageTable(int numPages) {
    // With 8-byte pointers and two pages this is 256 * 8 + 2 * 512 = 3072 bytes. The zero fill is
    // relied on: a null pointer means no page yet, and a zero word means no mapping.
    size_t size = 256 * sizeof(TableWord *) + (size_t)numPages * 256 * sizeof(TableWord);
    auto **table = reinterpret_cast<TableWord **>(Kel_Alloc((unsigned int)size));
    memset(table, 0, size);
    return table;
}

inline TableWord *FirstPage(TableWord **table) {
    return reinterpret_cast<TableWord *>(table + 256);
}

/* Splits the header line into its three numbers; false when it does not hold them. */
bool ParseTableHeader(const std::string &line, int *fallbackPtr, int *symbolPtr, int *numPagesPtr) {
    const char *p = line.c_str();
    long values[3];
    for (int i = 0; i < 3; i++) {
        char *end;
        // The first number is hexadecimal and the other two are decimal. The line "003F 0 2" gives
        // the fallback 0x3F, no symbol handling and two pages. The page count is limited to 256
        // because page numbers have two hex digits.
        values[i] = strtol(p, &end, i == 0 ? 16 : 10);
        if (end == p) {
            return false;
        }
        p = end;
    }
    *fallbackPtr = (int)(values[0] & 0xFFFF);
    *symbolPtr = values[1] != 0;
    *numPagesPtr = values[2] < 0 ? 0 : values[2] > 256 ? 256 : (int)values[2];
    return true;
}

/* Fills page from one page block; the page number, or -1 when the block is malformed. */
int ParsePage(const std::string &block, TableWord *page) {
    // The exact size is checked first, so the fixed offsets below stay inside the block. A block
    // cut short by the end of the file, or one with wider characters, is refused here.
    if ((int)block.size() != kPageChars) {
        return -1;
    }
    const char *p = block.data();
    long hi = HexValue(p, 2);
    if (hi < 0 || p[2] != '\n') {
        return -1;
    }
    p += 3;
    for (int line = 0; line < 16; line++) {
        for (int i = 0; i < 16; i++) {
            long ch = HexValue(p, 4);
            if (ch < 0) {
                return -1;
            }
            // Row 2, column 1 fills entry 33, the code with low byte 0x21. A block that fails
            // later leaves the page partly filled, and the caller then discards the whole table.
            page[line * 16 + i] = (TableWord)ch;
            p += 4;
        }
        if (*p++ != '\n') {
            return -1;
        }
    }
    return (int)hi;
}

// Reads the pages into the to-Unicode table, marks the lead bytes, and builds the from-Unicode
// table by inverting the first one. The order matters: null page pointers serve as a test along
// the way, and missing pages are filled with emptyPage after that.
Kel_Encoding LoadTableEncoding(const char *name, int type, EncodingFileText &file) {
    std::string line;
    int fallback, symbol, numPages;
    if (!file.Gets(line) || !ParseTableHeader(line, &fallback, &symbol, &numPages)) {
        return nullptr;
    }

    auto *dataPtr = reinterpret_cast<TableEncodingData *>(Kel_Alloc(sizeof(TableEncodingData)));
    memset(dataPtr, 0, sizeof(TableEncodingData));
    dataPtr->fallback = fallback;
    dataPtr->toUnicode = AllocPageTable(numPages);
    dataPtr->fromUnicode = nullptr;

    /* used[hi]: the from-Unicode table needs a page for the characters hi*256 to hi*256+255. */
    char used[256] = {0};
    TableWord *pagePtr = FirstPage(dataPtr->toUnicode);
    std::string block;
    for (int i = 0; i < numPages; i++, pagePtr += 256) {
        file.ReadChars(kPageChars, block);
        int hi = ParsePage(block, pagePtr);
        if (hi < 0) {
            // The from-Unicode table has not been allocated yet, so these two blocks are what
            // there is to free.
            Kel_Free(reinterpret_cast<char *>(dataPtr->toUnicode));
            Kel_Free(reinterpret_cast<char *>(dataPtr));
            return nullptr;
        }
        // When a page number occurs twice, the later page wins. Marks that the earlier one left in
        // used may then reserve a spare page, which does no harm.
        dataPtr->toUnicode[hi] = pagePtr;
        for (int lo = 0; lo < 256; lo++) {
            if (pagePtr[lo] != 0) {
                // The character 0x20AC marks used[0x20], so the inverted table will get a page for
                // U+2000 to U+20FF.
                used[pagePtr[lo] >> 8] = 1;
            }
        }
    }

    if (type == 'D') {
        // In a double-byte encoding every code has two bytes, so each byte value counts as a lead
        // byte, including 0.
        memset(dataPtr->prefixBytes, 1, sizeof(dataPtr->prefixBytes));
    } else {
        // Starts at 1 because page 0 holds the single-byte codes. This has to run before the
        // missing pages are replaced by emptyPage, or each byte above 0 would look like a lead
        // byte.
        for (int hi = 1; hi < 256; hi++) {
            if (dataPtr->toUnicode[hi] != nullptr) {
                dataPtr->prefixBytes[hi] = 1;
            }
        }
    }
    if (symbol) {
        // Reserves a page for U+0000 to U+00FF even if no code maps there, since the symbol step
        // below writes into that page.
        used[0] = 1;
    }

    int fromPages = 0;
    for (int hi = 0; hi < 256; hi++) {
        fromPages += used[hi];
    }
    dataPtr->fromUnicode = AllocPageTable(fromPages);
    TableWord *freePage = FirstPage(dataPtr->fromUnicode);
    for (int hi = 0; hi < 256; hi++) {
        if (dataPtr->toUnicode[hi] == nullptr) {
            // With every gap filled, a code on a page that the file does not have reads as zero
            // and is handled as unmapped.
            dataPtr->toUnicode[hi] = const_cast<TableWord *>(emptyPage);
            continue;
        }
        for (int lo = 0; lo < 256; lo++) {
            int ch = dataPtr->toUnicode[hi][lo];
            if (ch == 0) {
                continue;
            }
            TableWord *&page = dataPtr->fromUnicode[ch >> 8];
            // A page is taken from the block when the first character that belongs on it turns up.
            // The count of used pages made above ensures that there is one left.
            if (page == nullptr) {
                page = freePage;
                freePage += 256;
            }
            // The lead byte goes into the high half: hi 0x81 and lo 0x40 give 0x8140. If two codes
            // stand for the same character, the later one in this order is kept for writing.
            page[ch & 0xFF] = (TableWord)((hi << 8) + lo);
        }
    }
    if (type == 'M' && dataPtr->fromUnicode[0] != nullptr && dataPtr->fromUnicode[0][0x5C] == 0) {
        /* A multi-byte code page without a backslash gets the byte 0x5C for it. */
        dataPtr->fromUnicode[0][0x5C] = '\\';
    }
    if (symbol) {
        /* The characters U+0000 to U+00FF also reach the bytes of the same number. */
        TableWord *&page = dataPtr->fromUnicode[0];
        if (page == nullptr) {
            page = freePage;
        }
        for (int lo = 0; lo < 256; lo++) {
            if (dataPtr->toUnicode[0][lo] != 0) {
                page[lo] = (TableWord)lo;
            }
        }
    }
    // Comes after the last write into the table. Done earlier, the backslash and symbol steps
    // could have written into the constant page that both tables share.
    for (int hi = 0; hi < 256; hi++) {
        if (dataPtr->fromUnicode[hi] == nullptr) {
            dataPtr->fromUnicode[hi] = const_cast<TableWord *>(emptyPage);
        }
    }

    // From here the data belongs to the encoding and is released by TableFreeProc. A double-byte
    // encoding also gets a terminator of two bytes.
    Kel_EncodingType encodingType = {name, TableToUtfProc, TableFromUtfProc, TableFreeProc,
                                     dataPtr, type == 'D' ? 2 : 1};
    return Kel_CreateEncoding(&encodingType);
}

/* ---------------------------------------------------------------- escape encodings */

constexpr int kSequenceSize = 16;
// Includes the terminating zero, so CopyField cuts a longer sub-table name to 31 bytes.
constexpr int kNameSize = 32;

// One character set within an escape encoding: the bytes that switch to it and the table encoding
// that then interprets the text. Records are collected as raw bytes and copied with memcpy, so the
// type must remain trivially copyable.
struct EscapeSubTable {
    unsigned int sequenceLen;
    char sequence[kSequenceSize];
    char name[kNameSize];
    // Holds one reference, which EscapeFreeProc gives back unless the registry is being torn down.
    Encoding *encodingPtr;
};

struct EscapeEncodingData {
    int fallback;
    unsigned int initLen;
    char init[kSequenceSize];
    unsigned int finalLen;
    char final[kSequenceSize];
    // Marks the bytes that can begin an escape sequence, unlike the field of the same name in
    // TableEncodingData, which marks lead bytes.
    char prefixBytes[256];
    int numSubTables;
    // Must stay the last member: the record is allocated with space for numSubTables entries from
    // here on.
    EscapeSubTable subTables[1];
};

/* Set while this thread loads the sub-tables of an escape file: a sub-table is never an
 * escape encoding, so an escape file met then is refused at once (no loops). */
thread_local int loadingSubTables = 0;

/* The sub-table's table encoding, obtained by name the first time it is needed. */
Encoding *GetEscapeSubTableEncoding(EscapeEncodingData *dataPtr, int number) {
    EscapeSubTable *subTablePtr = &dataPtr->subTables[number];
    Encoding *encodingPtr = __atomic_load_n(&subTablePtr->encodingPtr, __ATOMIC_ACQUIRE);
    if (encodingPtr != nullptr) {
        return encodingPtr;
    }
    encodingPtr = reinterpret_cast<Encoding *>(Kel_GetEncoding(nullptr, subTablePtr->name));
    if (encodingPtr == nullptr || encodingPtr->toUtfProc != TableToUtfProc) {
        Kel_Panic("EscapeToUtfProc: invalid sub table");
    }
    Encoding *expected = nullptr;
    // If another thread has stored its pointer first, the exchange fails and puts that pointer
    // into expected. This thread then drops its own reference and uses the stored one, so the
    // record holds a single reference.
    if (!__atomic_compare_exchange_n(&subTablePtr->encodingPtr, &expected, encodingPtr, false,
                                     __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        /* Another thread got there first. */
        Kel_FreeEncoding(reinterpret_cast<Kel_Encoding>(encodingPtr));
        encodingPtr = expected;
    }
    return encodingPtr;
}

inline TableEncodingData *SubTableData(EscapeEncodingData *dataPtr, int number) {
    return static_cast<TableEncodingData *>(GetEscapeSubTableEncoding(dataPtr, number)->clientData);
}

inline int StateOf(Kel_EncodingState *statePtr, const EscapeEncodingData *dataPtr) {
    intptr_t state = (intptr_t)*statePtr;
    // The state is kept by the caller between calls. A value outside the sub-tables falls back to
    // the first one, so it can be used as an index.
    return (state < 0 || state >= dataPtr->numSubTables) ? 0 : (int)state;
}

// Escape sequences change the current sub-table and produce no output; other bytes are looked up
// in that sub-table's pages. The number of the sub-table is the whole state between calls.
int EscapeToUtfProc(ClientData clientData, const char *src, int srcLen, int flags,
                    Kel_EncodingState *statePtr, char *dst, int dstLen, int *srcReadPtr,
                    int *dstWrotePtr, int *dstCharsPtr) {
    auto *dataPtr = static_cast<EscapeEncodingData *>(clientData);
    const char *srcStart = src;
    const char *srcEnd = src + srcLen;
    char *dstStart = dst;
    int state = (flags & KEL_ENCODING_START) ? 0 : StateOf(statePtr, dataPtr);
    TableEncodingData *tablePtr = nullptr;
    int result = KEL_OK;
    int numChars = 0;
    while (src < srcEnd) {
        if (RoomLeft(dst, dstStart, dstLen) < KEL_UTF_MAX) {
            result = KEL_CONVERT_NOSPACE;
            break;
        }
        unsigned char byte = (unsigned char)*src;
        if (dataPtr->prefixBytes[byte]) {
            /* The start of an escape sequence. */
            unsigned int left = (unsigned int)(srcEnd - src);
            unsigned int longest = 0;
            int checked = 0;
            auto matches = [&](const char *sequence, unsigned int len) {
                // The length is recorded even for a sequence that does not fit in the remaining
                // input, since it decides how much of an unknown sequence is skipped.
                if (len > longest) {
                    longest = len;
                }
                if (len > left) {
                    return false;
                }
                checked++;
                return len > 0 && memcmp(src, sequence, len) == 0;
            };
            if (matches(dataPtr->init, dataPtr->initLen)) {
                src += dataPtr->initLen;
                continue;
            }
            if (matches(dataPtr->final, dataPtr->finalLen)) {
                src += dataPtr->finalLen;
                continue;
            }
            int found = -1;
            for (int i = 0; i < dataPtr->numSubTables; i++) {
                EscapeSubTable *subTablePtr = &dataPtr->subTables[i];
                if (matches(subTablePtr->sequence, subTablePtr->sequenceLen)) {
                    found = i;
                    break;
                }
            }
            if (found >= 0) {
                state = found;
                // Drops the cached table, so the next text byte fetches the one for the new state.
                tablePtr = nullptr;
                src += dataPtr->subTables[found].sequenceLen;
                continue;
            }
            // Checked reaches the number of sub-tables plus 2 when every sequence, with init and
            // final, was short enough to compare, so more input could not change the answer. With
            // two bytes left and a three-byte sequence defined, the count falls short and the call
            // asks for more input.
            if (checked == dataPtr->numSubTables + 2 || (flags & KEL_ENCODING_END)) {
                if (flags & KEL_ENCODING_STOPONERROR) {
                    result = KEL_CONVERT_SYNTAX;
                    break;
                }
                /* An unknown sequence is skipped, as long as the longest one. */
                unsigned int skip = longest < left ? longest : left;
                // Skips at least one byte, so the loop moves on. With a longest sequence of 4 and
                // 10 bytes left, 4 bytes are passed over.
                src += skip > 0 ? skip : 1;
                continue;
            }
            result = KEL_CONVERT_MULTIBYTE;
            break;
        }

        if (tablePtr == nullptr) {
            tablePtr = SubTableData(dataPtr, state);
        }
        int hi = 0, lo = byte, length = 1;
        if (tablePtr->prefixBytes[byte]) {
            if (src + 1 >= srcEnd) {
                result = KEL_CONVERT_MULTIBYTE;
                break;
            }
            hi = byte;
            lo = (unsigned char)src[1];
            length = 2;
        }
        dst += Kel_UniCharToUtf(tablePtr->toUnicode[hi][lo], dst);
        src += length;
        numChars++;
    }
    *statePtr = (Kel_EncodingState)(intptr_t)state;
    *srcReadPtr = (int)(src - srcStart);
    *dstWrotePtr = (int)(dst - dstStart);
    *dstCharsPtr = numChars;
    return result;
}

// Writes text in the current sub-table and switches when a character is not in it. The opening
// bytes go out with KEL_ENCODING_START and the closing ones with KEL_ENCODING_END.
int EscapeFromUtfProc(ClientData clientData, const char *src, int srcLen, int flags,
                      Kel_EncodingState *statePtr, char *dst, int dstLen, int *srcReadPtr,
                      int *dstWrotePtr, int *dstCharsPtr) {
    auto *dataPtr = static_cast<EscapeEncodingData *>(clientData);
    const char *srcStart = src;
    const char *srcEnd = src + srcLen;
    char *dstStart = dst;
    int state;
    if (flags & KEL_ENCODING_START) {
        state = 0;
        EscapeSubTable *firstPtr = &dataPtr->subTables[0];
        // The opening sequence and the first sub-table's sequence must fit together, otherwise
        // neither is written and the counts are zero.
        if ((int)(dataPtr->initLen + firstPtr->sequenceLen) > dstLen) {
            *srcReadPtr = 0;
            *dstWrotePtr = 0;
            *dstCharsPtr = 0;
            return KEL_CONVERT_NOSPACE;
        }
        memcpy(dst, dataPtr->init, dataPtr->initLen);
        dst += dataPtr->initLen;
        memcpy(dst, firstPtr->sequence, firstPtr->sequenceLen);
        dst += firstPtr->sequenceLen;
    } else {
        state = StateOf(statePtr, dataPtr);
    }
    TableEncodingData *tablePtr = SubTableData(dataPtr, state);
    int result = KEL_OK;
    int numChars = 0;
    while (src < srcEnd) {
        if (!(flags & KEL_ENCODING_END) && !Kel_UtfCharComplete(src, (int)(srcEnd - src))) {
            result = KEL_CONVERT_MULTIBYTE;
            break;
        }
        Kel_UniChar ch;
        int length = KelUtfToUniCharCounted(src, srcEnd, &ch);
        int word = tablePtr->fromUnicode[ch >> 8][ch & 0xFF];
        if (word == 0 && ch != 0) {
            int oldState = state;
            TableEncodingData *oldTablePtr = tablePtr;
            // The search begins at the first sub-table, so when several contain the character, the
            // one listed first in the file is chosen.
            for (state = 0; state < dataPtr->numSubTables; state++) {
                tablePtr = SubTableData(dataPtr, state);
                word = tablePtr->fromUnicode[ch >> 8][ch & 0xFF];
                if (word != 0) {
                    break;
                }
            }
            if (word == 0) {
                // After a search without a hit, state equals numSubTables and is no valid index.
                // The old sub-table is restored, and its fallback is what gets written.
                state = oldState;
                tablePtr = oldTablePtr;
                if (flags & KEL_ENCODING_STOPONERROR) {
                    result = KEL_CONVERT_UNKNOWN;
                    break;
                }
                word = tablePtr->fallback;
            }
            EscapeSubTable *subTablePtr = &dataPtr->subTables[state];
            if ((int)subTablePtr->sequenceLen > RoomLeft(dst, dstStart, dstLen)) {
                /* The next call starts from the old sub-table and writes the sequence. */
                state = oldState;
                result = KEL_CONVERT_NOSPACE;
                break;
            }
            memcpy(dst, subTablePtr->sequence, subTablePtr->sequenceLen);
            dst += subTablePtr->sequenceLen;
        }
        if (!PutCode(tablePtr, word, dst, dstStart, dstLen)) {
            // A switching sequence written just above stays in the output, and the new state is
            // saved with it. The next call finds the character in that sub-table directly and does
            // not repeat the sequence.
            result = KEL_CONVERT_NOSPACE;
            break;
        }
        src += length;
        numChars++;
    }
    // The closing sequence is written once all the input has been converted. If it does not fit,
    // the source counts as read, and a further call with an empty source and the end flag writes
    // it.
    if (result == KEL_OK && (flags & KEL_ENCODING_END)) {
        if ((int)dataPtr->finalLen > RoomLeft(dst, dstStart, dstLen)) {
            result = KEL_CONVERT_NOSPACE;
        } else {
            memcpy(dst, dataPtr->final, dataPtr->finalLen);
            dst += dataPtr->finalLen;
        }
    }
    *statePtr = (Kel_EncodingState)(intptr_t)state;
    *srcReadPtr = (int)(src - srcStart);
    *dstWrotePtr = (int)(dst - dstStart);
    *dstCharsPtr = numChars;
    return result;
}

void EscapeFreeProc(ClientData clientData) {
    auto *dataPtr = static_cast<EscapeEncodingData *>(clientData);
    /* While the registry is torn down every encoding is freed by it directly. */
    if (!KelEncodingsFinalizing()) {
        // Gives back the references taken when the file was loaded. This re-enters encodingMutex,
        // which FreeEncodingLocked's caller already holds.
        for (int i = 0; i < dataPtr->numSubTables; i++) {
            Kel_FreeEncoding(reinterpret_cast<Kel_Encoding>(dataPtr->subTables[i].encodingPtr));
        }
    }
    Kel_Free(reinterpret_cast<char *>(dataPtr));
}

/* Copies at most size - 1 bytes of a sequence or name and returns its length. */
unsigned int CopyField(char *field, int size, const char *value) {
    size_t length = strlen(value);
    // One byte stays reserved for the terminating zero, so a sequence longer than 15 bytes is cut
    // to 15 and the returned length matches what was stored.
    if (length > (size_t)size - 1) {
        length = (size_t)size - 1;
    }
    memcpy(field, value, length);
    field[length] = '\0';
    return (unsigned int)length;
}

// Collects the sequences and sub-table records from the remaining lines, builds one block from
// them, and loads each sub-table before the encoding is registered. It returns null if there is no
// sub-table or one of them is not a table encoding.
Kel_Encoding LoadEscapeEncoding(const char *name, EncodingFileText &file) {
    if (loadingSubTables) {
        return nullptr;
    }
    char init[kSequenceSize] = {0}, final[kSequenceSize] = {0};
    unsigned int initLen = 0, finalLen = 0;
    std::string subTables; /* EscapeSubTable records, in file order */
    std::string line;
    while (file.Gets(line)) {
        int argc;
        char **argv;
        if (Kel_SplitList(nullptr, line.c_str(), &argc, &argv) != KEL_OK) {
            // A line that is not a well-formed list is passed over, and so is one with fewer than
            // two words. Neither makes the file invalid.
            continue;
        }
        if (argc >= 2) {
            if (strcmp(argv[0], "name") == 0) {
                /* the file's own name for the encoding: not used */
            } else if (strcmp(argv[0], "init") == 0) {
                initLen = CopyField(init, kSequenceSize, argv[1]);
            } else if (strcmp(argv[0], "final") == 0) {
                finalLen = CopyField(final, kSequenceSize, argv[1]);
            } else {
                EscapeSubTable subTable;
                // Zeroing leaves encodingPtr null, which the clean-up after a failed load depends
                // on for records it had not reached.
                memset(&subTable, 0, sizeof(subTable));
                subTable.sequenceLen = CopyField(subTable.sequence, kSequenceSize, argv[1]);
                CopyField(subTable.name, kNameSize, argv[0]);
                subTables.append(reinterpret_cast<const char *>(&subTable), sizeof(subTable));
            }
        }
        Kel_Free(reinterpret_cast<char *>(argv));
    }

    /* Without a sub-table there is no initial state to convert in. */
    int numSubTables = (int)(subTables.size() / sizeof(EscapeSubTable));
    if (numSubTables == 0) {
        return nullptr;
    }
    // One record is already part of EscapeEncodingData, so three sub-tables add two more.
    size_t size = sizeof(EscapeEncodingData) + (size_t)(numSubTables - 1) * sizeof(EscapeSubTable);
    auto *dataPtr = reinterpret_cast<EscapeEncodingData *>(Kel_Alloc((unsigned int)size));
    memset(dataPtr, 0, size);
    dataPtr->initLen = initLen;
    memcpy(dataPtr->init, init, sizeof(init));
    dataPtr->finalLen = finalLen;
    memcpy(dataPtr->final, final, sizeof(final));
    dataPtr->numSubTables = numSubTables;
    memcpy(dataPtr->subTables, subTables.data(), subTables.size());
    if (initLen > 0) {
        // Records the first byte of the sequence, so EscapeToUtfProc can tell by one lookup
        // whether a byte might start an escape sequence. An empty sequence has no first byte and
        // marks nothing.
        dataPtr->prefixBytes[(unsigned char)init[0]] = 1;
    }
    if (finalLen > 0) {
        dataPtr->prefixBytes[(unsigned char)final[0]] = 1;
    }
    for (int i = 0; i < numSubTables; i++) {
        EscapeSubTable *subTablePtr = &dataPtr->subTables[i];
        if (subTablePtr->sequenceLen > 0) {
            dataPtr->prefixBytes[(unsigned char)subTablePtr->sequence[0]] = 1;
        }
    }

    /* Every sub-table must be a table encoding: a file naming anything else is refused
     * here, with a message, rather than failing in the middle of a conversion. */
    bool valid = true;
    loadingSubTables++;
    for (int i = 0; i < numSubTables && valid; i++) {
        EscapeSubTable *subTablePtr = &dataPtr->subTables[i];
        auto *encodingPtr = reinterpret_cast<Encoding *>(Kel_GetEncoding(nullptr, subTablePtr->name));
        subTablePtr->encodingPtr = encodingPtr;
        // An escape encoding that is already in the registry is returned without reading a file,
        // so loadingSubTables does not stop it. This comparison does, and it also turns away
        // built-ins such as "utf-8".
        valid = encodingPtr != nullptr && encodingPtr->toUtfProc == TableToUtfProc;
    }
    loadingSubTables--;
    if (!valid) {
        for (int i = 0; i < numSubTables; i++) {
            // The pointers include the rejected encoding and, after it, nulls for records not yet
            // looked up; Kel_FreeEncoding ignores null.
            Kel_FreeEncoding(reinterpret_cast<Kel_Encoding>(dataPtr->subTables[i].encodingPtr));
        }
        Kel_Free(reinterpret_cast<char *>(dataPtr));
        return nullptr;
    }

    Kel_EncodingType encodingType = {name, EscapeToUtfProc, EscapeFromUtfProc, EscapeFreeProc,
                                     dataPtr, 1};
    return Kel_CreateEncoding(&encodingType);
}

/* Opens "<dir>/encoding/<name>.enc" in the first library-path directory that has it. */
bool OpenEncodingFile(const char *name, EncodingFileText &file) {
    Kel_Obj *pathPtr = KelGetLibraryPath();
    int dirCount = 0;
    Kel_Obj **dirv = nullptr;
    if (pathPtr == nullptr || Kel_ListObjGetElements(nullptr, pathPtr, &dirCount, &dirv) != KEL_OK) {
        return false;
    }
    /* The path may change while a file is read: hold on to the list. */
    Kel_IncrRefCount(pathPtr);
    bool opened = false;
    for (int i = 0; i < dirCount && !opened; i++) {
        int length;
        const char *dir = Kel_GetStringFromObj(dirv[i], &length);
        std::string path(dir, (size_t)length);
        if (!path.empty() && path.back() != '/' && path.back() != '\\') {
            path += '/';
        }
        path += "encoding/";
        path += name;
        path += ".enc";
        // The first file that can be read ends the search. If its contents turn out to be invalid,
        // later directories are not tried.
        opened = file.Open(path.c_str());
    }
    Kel_DecrRefCount(pathPtr);
    return opened;
}

} // namespace

extern "C" {

// Finds the file, skips its leading comment lines and hands the rest to the loader for its type.
// The reading position is kept in file, so the loader starts on the line after the type letter. On
// success the caller receives the encoding's initial reference.
Kel_Encoding KelLoadEncodingFile(Kel_Interp *interp, const char *name) {
    EncodingFileText file;
    if (!OpenEncodingFile(name, file)) {
        if (interp != nullptr) {
            Kel_AppendResult(interp, "unknown encoding \"", name, "\"", (char *)nullptr);
        }
        return nullptr;
    }

    int type = 0;
    std::string line;
    while (file.Gets(line)) {
        if (line.empty() || line[0] != '#') {
            // The first character of the line decides the type. An empty line before it gives type
            // 0, and the file is reported as invalid.
            type = line.empty() ? 0 : (unsigned char)line[0];
            break;
        }
    }
    Kel_Encoding encoding = nullptr;
    switch (type) {
    case 'S':
    case 'D':
    case 'M':
        encoding = LoadTableEncoding(name, type, file);
        break;
    case 'E':
        encoding = LoadEscapeEncoding(name, file);
        break;
    default:
        break;
    }
    // The loaders return null without a message, so this one text covers an unknown type, a bad
    // page and a rejected sub-table. With a null interp the failure shows in the null result
    // alone.
    if (encoding == nullptr && interp != nullptr) {
        Kel_AppendResult(interp, "invalid encoding file \"", name, "\"", (char *)nullptr);
    }
    return encoding;
}

} // extern "C"
