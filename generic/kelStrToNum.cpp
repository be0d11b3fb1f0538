/* Prefix conversions of text to numbers as the runtime library does them for 32-bit longs:
 * signed and unsigned integers in a given base and decimal floating point. */
#include "kelInt.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "kelParseNum.h"

namespace {

// Turns the leading part of a string into a number and reports where it stopped. Both integer
// conversions take sign, magnitude and a digits-seen flag from one scanner and differ in the
// 32-bit range they then apply. The floating-point one first marks the extent of a decimal number
// by hand, then gives a copy of just that extent to strtod_l. When no digits are found, the
// KelStrTo functions return zero and set the end pointer to the start of the string, before any
// white space.
int DigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    return 99;
}

/* Reads sign, prefix and digits; the magnitude saturates just above 32 bits. */
const char *ScanInteger(const char *string, int base, bool *negativePtr, uint64_t *magnitudePtr,
                        bool *anyPtr) {
    const char *p = string;
    while (KelIsParseSpace(*p)) {
        p++;
    }
    *negativePtr = false;
    if (*p == '-') {
        *negativePtr = true;
        p++;
    } else if (*p == '+') {
        p++;
    }
    // The prefix counts only with a hex digit after it: "0x1F" reads as 31, whereas "0xg" gives 0
    // and stops at the x.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        DigitValue(static_cast<unsigned char>(p[2])) < 16) {
        base = 16;
        p += 2;
    } else if (base == 0) {
        base = (p[0] == '0') ? 8 : 10;
    }
    uint64_t magnitude = 0;
    bool any = false;
    for (;; p++) {
        int digit = DigitValue(static_cast<unsigned char>(*p));
        if (digit >= base) {
            break;
        }
        any = true;
        // Accumulation stops once the value passes 32 bits, so the 64-bit product cannot wrap, yet
        // p still moves past the remaining digits.
        if (magnitude <= 0xFFFFFFFFu) {
            magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        }
    }
    *magnitudePtr = magnitude;
    *anyPtr = any;
    return p;
}

// Created once, on first use, so that the decimal separator is a point whatever locale the process
// has set.
locale_t CLocale() {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return cLocale;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

extern "C" {

unsigned long KelStrToUL32(const char *string, const char **endPtr, int base, int *overflowPtr) {
    bool negative;
    uint64_t magnitude;
    bool any;
    const char *p = ScanInteger(string, base, &negative, &magnitude, &any);
    *overflowPtr = 0;
    if (!any) {
        *endPtr = string;
        return 0;
    }
    *endPtr = p;
    if (magnitude > 0xFFFFFFFFu) {
        *overflowPtr = 1;
        return 0xFFFFFFFFul;
    }
    uint32_t bits = static_cast<uint32_t>(magnitude);
    // A minus sign wraps modulo 2^32, so "-1" gives 4294967295.
    if (negative) {
        bits = 0u - bits;
    }
    return bits;
}

long KelStrToL32(const char *string, const char **endPtr, int base, int *overflowPtr) {
    bool negative;
    uint64_t magnitude;
    bool any;
    const char *p = ScanInteger(string, base, &negative, &magnitude, &any);
    *overflowPtr = 0;
    if (!any) {
        *endPtr = string;
        return 0;
    }
    *endPtr = p;
    if (negative) {
        // The negative side reaches one further: "-2147483648" is in range, "2147483648" is not.
        if (magnitude > 0x80000000u) {
            *overflowPtr = 1;
            return INT32_MIN;
        }
        return -static_cast<long>(magnitude);
    }
    if (magnitude > 0x7FFFFFFFu) {
        *overflowPtr = 1;
        return INT32_MAX;
    }
    return static_cast<long>(magnitude);
}

const char *KelScanDecimal(const char *string, double *valuePtr, int *errnoPtr) {
    const char *p = string;
    while (KelIsParseSpace(*p)) {
        p++;
    }
    const char *start = p;
    if (*p == '+' || *p == '-') {
        p++;
    }
    int digits = 0;
    while (IsDigit(*p)) {
        p++;
        digits++;
    }
    if (*p == '.') {
        p++;
        while (IsDigit(*p)) {
            p++;
            digits++;
        }
    }
    if (digits == 0) {
        return nullptr;
    }
    // The exponent is taken only if a digit follows: "2e+" ends after the 2, "2e+3" is taken
    // whole.
    if (*p == 'e' || *p == 'E') {
        const char *q = p + 1;
        if (*q == '+' || *q == '-') {
            q++;
        }
        if (IsDigit(*q)) {
            while (IsDigit(*q)) {
                q++;
            }
            p = q;
        }
    }
    // strtod also accepts forms such as hexadecimal; ending the copy at p confines it to what was
    // scanned. Up to 63 characters fit the stack buffer with their terminator, and longer ones use
    // the heap.
    size_t length = static_cast<size_t>(p - start);
    char small[64];
    char *copy = small;
    if (length >= sizeof(small)) {
        copy = Kel_Alloc(static_cast<unsigned int>(length + 1));
    }
    std::memcpy(copy, start, length);
    copy[length] = '\0';
    // A successful strtod_l leaves errno as it was, so an old value must be cleared first.
    errno = 0;
    *valuePtr = strtod_l(copy, nullptr, CLocale());
    *errnoPtr = errno;
    if (copy != small) {
        Kel_Free(copy);
    }
    return p;
}

/* Only an overflow or an underflow to zero is a range error, as the runtime library says;
 * a denormal result is not. */
double KelStrToD(const char *string, const char **endPtr, int *rangeErrorPtr) {
    double value = 0.0;
    int error = 0;
    const char *p = KelScanDecimal(string, &value, &error);
    *rangeErrorPtr = 0;
    if (p == nullptr) {
        *endPtr = string;
        return 0.0;
    }
    if (error == ERANGE && (value == 0.0 || std::isinf(value))) {
        *rangeErrorPtr = 1;
    }
    *endPtr = p;
    return value;
}

} // extern "C"
