/* The internal text encoding: UTF-8 of 16-bit characters in one to three bytes, conversions
 * to and from 16-bit strings, stepping by characters and the decoding of backslash sequences. */
#include "kelInt.h"

#include <cstdint>
#include <cstring>

#include <assert.h>
#include <string.h>

extern "C" {

/* Length of the sequence each lead byte starts; bytes that cannot start one count as one. */
const unsigned char totalBytes[256] = {
    /* 0x00 - 0xBF: single bytes and stray trail bytes */
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    /* 0xC0 - 0xDF */
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    /* 0xE0 - 0xEF */
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    /* 0xF0 - 0xFF: no sequence of this encoding starts here */
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
};

} // extern "C"

namespace {

inline unsigned char Byte(const char *p) { return (unsigned char)*p; }

inline bool IsTrail(unsigned char b) { return (b & 0xC0) == 0x80; }

/* Value of a hexadecimal digit, or -1. */
inline int HexValue(unsigned char b) {
    if (b >= '0' && b <= '9') {
        return b - '0';
    }
    if (b >= 'a' && b <= 'f') {
        return b - 'a' + 10;
    }
    if (b >= 'A' && b <= 'F') {
        return b - 'A' + 10;
    }
    return -1;
}

inline bool IsOctal(unsigned char b) { return b >= '0' && b <= '7'; }

} // namespace

extern "C" {

int Kel_UniCharToUtf(int ch, char *buf) {
    if (ch > 0 && ch < 0x80) {
        buf[0] = (char)ch;
        return 1;
    }
    if (ch >= 0 && ch <= 0x7FF) {
        buf[0] = (char)(0xC0 | (ch >> 6));
        buf[1] = (char)(0x80 | (ch & 0x3F));
        return 2;
    }
    if (ch < 0 || ch > 0xFFFF) {
        ch = 0xFFFD;
    }
    buf[0] = (char)(0xE0 | (ch >> 12));
    buf[1] = (char)(0x80 | ((ch >> 6) & 0x3F));
    buf[2] = (char)(0x80 | (ch & 0x3F));
    return 3;
}

int Kel_UtfToUniChar(const char *src, Kel_UniChar *chPtr) {
    unsigned char b = Byte(src);
    if (b < 0xC0) {
        *chPtr = b;
        return 1;
    }
    if (b < 0xE0) {
        unsigned char b1 = Byte(src + 1);
        if (IsTrail(b1)) {
            *chPtr = (Kel_UniChar)(((b & 0x1F) << 6) | (b1 & 0x3F));
            return 2;
        }
    } else if (b < 0xF0) {
        /* The second byte is read only after the first proved to be a trail byte, so the
         * decoder never looks past a terminating NUL. */
        unsigned char b1 = Byte(src + 1);
        if (IsTrail(b1)) {
            unsigned char b2 = Byte(src + 2);
            if (IsTrail(b2)) {
                *chPtr = (Kel_UniChar)((b << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
                return 3;
            }
        }
    }
    *chPtr = b;
    return 1;
}

char *Kel_UniCharToUtfDString(const Kel_UniChar *wString, int numChars, Kel_DString *dsPtr) {
    int oldLength = Kel_DStringLength(dsPtr);
    if (numChars < 0) {
        numChars = 0;
    }
    Kel_DStringSetLength(dsPtr, (oldLength + numChars + 1) * KEL_UTF_MAX);
    char *string = Kel_DStringValue(dsPtr) + oldLength;
    char *p = string;
    for (int i = 0; i < numChars; i++) {
        p += Kel_UniCharToUtf(wString[i], p);
    }
    Kel_DStringSetLength(dsPtr, oldLength + (int)(p - string));
    return string;
}

Kel_UniChar *Kel_UtfToUniCharDString(const char *string, int length, Kel_DString *dsPtr) {
    if (length < 0) {
        length = (int)strlen(string);
    }
    int oldLength = Kel_DStringLength(dsPtr);
    Kel_DStringSetLength(dsPtr, (oldLength + length + 1) * (int)sizeof(Kel_UniChar));
    char *out = Kel_DStringValue(dsPtr) + oldLength;
    char *w = out;
    const char *p = string;
    const char *end = string + length;
    while (p < end) {
        Kel_UniChar ch;
        p += Kel_UtfToUniChar(p, &ch);
        memcpy(w, &ch, sizeof ch); /* the old length may leave the slot unaligned */
        w += sizeof ch;
    }
    Kel_UniChar zero = 0;
    memcpy(w, &zero, sizeof zero);
    Kel_DStringSetLength(dsPtr, oldLength + (int)(w - out));
    return (Kel_UniChar *)out;
}

int Kel_UtfCharComplete(const char *src, int length) {
    return length >= totalBytes[Byte(src)];
}

int Kel_NumUtfChars(const char *src, int length) {
    Kel_UniChar ch;
    int count = 0;
    if (length < 0) {
        for (;;) {
            int n = Kel_UtfToUniChar(src, &ch);
            if (ch == 0) {
                break;
            }
            src += n;
            count++;
        }
    } else {
        const char *end = src + length;
        if (length >= 8) {
            /* Text that is all ASCII has as many characters as bytes: eight at a time, the
             * last eight overlapping the ones before. */
            const char *p = src;
            uint64_t word;
            for (; end - p > 8; p += 8) {
                memcpy(&word, p, sizeof(word));
                if ((word & 0x8080808080808080ULL) != 0) {
                    break;
                }
            }
            if (end - p <= 8) {
                memcpy(&word, end - 8, sizeof(word));
                if ((word & 0x8080808080808080ULL) == 0) {
                    return length;
                }
            }
            count = (int)(p - src);
            src = p;
        }
        while (src < end) {
            /* Eight bytes below 0x80 are eight characters. */
            uint64_t word;
            if (end - src >= 8) {
                memcpy(&word, src, sizeof(word));
                if ((word & 0x8080808080808080ULL) == 0) {
                    src += 8;
                    count += 8;
                    continue;
                }
            }
            /* A byte below 0x80 is one character by itself. */
            if ((unsigned char)*src < 0x80) {
                src++;
            } else {
                src += Kel_UtfToUniChar(src, &ch);
            }
            count++;
        }
    }
    return count;
}

char *Kel_UtfFindFirst(const char *string, int ch) {
    for (;;) {
        Kel_UniChar find;
        int n = Kel_UtfToUniChar(string, &find);
        if (find == ch) {
            return (char *)string;
        }
        if (*string == '\0') {
            return nullptr;
        }
        string += n;
    }
}

char *Kel_UtfFindLast(const char *string, int ch) {
    const char *last = nullptr;
    for (;;) {
        Kel_UniChar find;
        int n = Kel_UtfToUniChar(string, &find);
        if (find == ch) {
            last = string;
        }
        if (*string == '\0') {
            break;
        }
        string += n;
    }
    return (char *)last;
}

char *Kel_UtfNext(const char *src) {
    Kel_UniChar ch;
    return (char *)src + Kel_UtfToUniChar(src, &ch);
}

char *Kel_UtfPrev(const char *src, const char *start) {
    /* Offsets from start keep the arithmetic inside the caller's string. */
    ptrdiff_t fallback = (src - start) - 1;
    ptrdiff_t look = fallback;
    for (int i = 0; i < KEL_UTF_MAX; i++) {
        if (look < 0) {
            return (char *)start + (fallback < 0 ? 0 : fallback);
        }
        unsigned char b = Byte(start + look);
        if (b < 0x80) {
            break;
        }
        if (b >= 0xC0) {
            return (char *)start + look;
        }
        look--;
    }
    return (char *)start + fallback;
}

Kel_UniChar Kel_UniCharAtIndex(const char *src, int index) {
    assert(index >= 0);
    Kel_UniChar ch = 0;
    while (index >= 0) {
        /* Stepping over the terminating NUL means the index was past the end. */
        assert(index == 0 || *src != '\0');
        index--;
        src += Kel_UtfToUniChar(src, &ch);
    }
    return ch;
}

char *Kel_UtfAtIndex(const char *src, int index) {
    Kel_UniChar ch;
    while (index > 0) {
        assert(*src != '\0');
        index--;
        src += Kel_UtfToUniChar(src, &ch);
    }
    return (char *)src;
}

} // extern "C"

namespace {

/* Decodes the backslash sequence at src; bytes at or after limit (when given) read as NUL, so
 * that a counted text is never read beyond its end. */
int Backslash(const char *src, const char *limit, int *readPtr, char *dst) {
    auto at = [src, limit](int i) -> unsigned char {
        return (limit != nullptr && src + i >= limit) ? 0 : Byte(src + i);
    };
    char scratch[KEL_UTF_MAX];
    int count = 2;
    int result;
    unsigned char c = at(1);
    switch (c) {
    case '\0':
        result = '\\';
        count = 1;
        break;
    case 'a':
        result = 7;
        break;
    case 'b':
        result = 8;
        break;
    case 'f':
        result = 12;
        break;
    case 'n':
        result = 10;
        break;
    case 'r':
        result = 13;
        break;
    case 't':
        result = 9;
        break;
    case 'v':
        result = 11;
        break;
    case '\n':
        while (at(count) == ' ' || at(count) == '\t') {
            count++;
        }
        result = ' ';
        break;
    case 'u': {
        int value = 0;
        int digits = 0;
        int d;
        while (digits < 4 && (d = HexValue(at(2 + digits))) >= 0) {
            value = (value << 4) | d;
            digits++;
        }
        result = digits > 0 ? value : 'u';
        count = 2 + digits;
        break;
    }
    case 'x': {
        int d = HexValue(at(2));
        if (d < 0) {
            result = 'x';
            break;
        }
        /* Every digit is read; only the low 8 bits of the number count. */
        int value = 0;
        while ((d = HexValue(at(count))) >= 0) {
            value = ((value << 4) | d) & 0xFF;
            count++;
        }
        result = value;
        break;
    }
    default:
        if (IsOctal(c)) {
            int value = c - '0';
            if (IsOctal(at(2))) {
                value = (value << 3) | (at(2) - '0');
                count = 3;
                if (IsOctal(at(3))) {
                    value = (value << 3) | (at(3) - '0');
                    count = 4;
                }
            }
            result = value & 0xFF;
        } else if (c >= 0x80) {
            /* The character that starts after the backslash, decoded as Kel_UtfToUniChar
             * does. */
            result = c;
            count = 2;
            if (c >= 0xC0 && c < 0xE0 && IsTrail(at(2))) {
                result = ((c & 0x1F) << 6) | (at(2) & 0x3F);
                count = 3;
            } else if (c >= 0xE0 && c < 0xF0 && IsTrail(at(2)) && IsTrail(at(3))) {
                result = ((c << 12) | ((at(2) & 0x3F) << 6) | (at(3) & 0x3F)) & 0xFFFF;
                count = 4;
            }
        } else {
            result = c;
        }
        break;
    }
    if (readPtr != nullptr) {
        *readPtr = count;
    }
    return Kel_UniCharToUtf(result, dst != nullptr ? dst : scratch);
}

} // namespace

extern "C" {

int Kel_UtfBackslash(const char *src, int *readPtr, char *dst) {
    return Backslash(src, nullptr, readPtr, dst);
}

int KelUtfBackslashCounted(const char *src, const char *limit, int *readPtr, char *dst) {
    return Backslash(src, limit, readPtr, dst);
}

} // extern "C"
