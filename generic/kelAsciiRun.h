// The conversions' fast path: runs of ASCII bytes that stand for themselves are copied
// whole instead of being converted one character at a time.
#ifndef KEL_ASCII_RUN_H
#define KEL_ASCII_RUN_H

#include "kelInt.h"

#include <cstdint>
#include <cstring>

/* A byte that is one character of the same value in the interpreter's UTF-8: 1 to 0x7F
 * (NUL takes two bytes there). */
inline bool IsPlainAscii(char c) { return (unsigned char)(c - 1) < 0x7F; }

/* Copies the run of plain ASCII bytes that starts at src (up to srcEnd) to dst, as far as a
 * conversion with room bytes left takes characters (each one only while KEL_UTF_MAX bytes
 * are free). same(c) says which bytes stand for themselves in the encoding. Returns the
 * number of bytes copied: 0 when the first byte is no such byte or there is no room. */
template <typename Same>
inline int CopyAsciiRun(const char *src, const char *srcEnd, char *dst, int room, Same same) {
    long limit = room - (KEL_UTF_MAX - 1);
    if (limit > srcEnd - src) {
        limit = srcEnd - src;
    }
    int n = 0;
    while (n < limit && IsPlainAscii(src[n]) && same((unsigned char)src[n])) {
        dst[n] = src[n];
        n++;
    }
    return n;
}

/* The same for an encoding in which every plain ASCII byte stands for itself (UTF-8), eight
 * bytes at a time while none of them is NUL or has its high bit set. */
inline int CopyAsciiRun(const char *src, const char *srcEnd, char *dst, int room) {
    long limit = room - (KEL_UTF_MAX - 1);
    if (limit > srcEnd - src) {
        limit = srcEnd - src;
    }
    const uint64_t ones = 0x0101010101010101ULL;
    const uint64_t highs = 0x8080808080808080ULL;
    long n = 0;
    while (n + 8 <= limit) {
        uint64_t word;
        memcpy(&word, src + n, sizeof(word));
        if (((word | ((word - ones) & ~word)) & highs) != 0) {
            break;
        }
        memcpy(dst + n, &word, sizeof(word));
        n += 8;
    }
    while (n < limit && IsPlainAscii(src[n])) {
        dst[n] = src[n];
        n++;
    }
    return (int)n;
}

#endif /* KEL_ASCII_RUN_H */
