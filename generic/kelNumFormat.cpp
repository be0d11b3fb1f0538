/* Text forms of numbers: doubles printed with the process-wide precision behind
 * kel_precision, decimal integers, and the test for text that reads as an integer. */
#include "kelInt.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

/* The print precision, shared by every interpreter of the process. */
Kel_Mutex precisionMutex;
char precisionText[KEL_PRECISION_SPACE] = "12";
char precisionFormat[16] = "%.12g";

constexpr int kMinPrecision = 1;
constexpr int kMaxPrecision = 17;

bool IsAsciiSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/* The digits 1 to 17 and nothing else (leading zeros allowed); -1 for anything else. */
int ParsePrecision(const char *value) {
    if (value == nullptr || *value == '\0') {
        return -1;
    }
    int digits = 0;
    for (const char *p = value; *p != '\0'; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!IsAsciiDigit(c)) {
            return -1;
        }
        digits = digits * 10 + (c - '0');
        if (digits > kMaxPrecision) {
            return -1;
        }
    }
    return digits < kMinPrecision ? -1 : digits;
}

} // namespace

extern "C" {

void Kel_PrintDouble(Kel_Interp *, double value, char *dst) {
    char format[sizeof(precisionFormat)];
    Kel_MutexLock(&precisionMutex);
    std::memcpy(format, precisionFormat, sizeof(format));
    Kel_MutexUnlock(&precisionMutex);
    std::snprintf(dst, KEL_DOUBLE_SPACE, format, value);

    /* Text without a point or a letter would read back as an integer. */
    for (const char *p = dst; *p != '\0'; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '.' || IsAsciiLetter(c)) {
            return;
        }
    }
    std::strcat(dst, ".0");
}

void KelGetPrecisionText(char *buffer) {
    Kel_MutexLock(&precisionMutex);
    std::memcpy(buffer, precisionText, sizeof(precisionText));
    Kel_MutexUnlock(&precisionMutex);
}

int KelSetPrecisionText(const char *value) {
    int digits = ParsePrecision(value);
    if (digits < 0) {
        return KEL_ERROR;
    }
    Kel_MutexLock(&precisionMutex);
    KelFormatInt(precisionText, digits);
    std::snprintf(precisionFormat, sizeof(precisionFormat), "%%.%dg", digits);
    Kel_MutexUnlock(&precisionMutex);
    return KEL_OK;
}

int KelFormatInt(char *buffer, long n) {
    if (n == LONG_MIN) {
        return std::sprintf(buffer, "%ld", n);
    }
    /* Digits from the least significant end, two at a time, into a scratch buffer, then
     * copied whole. */
    static const char pairs[] = "00010203040506070809101112131415161718192021222324"
                                "25262728293031323334353637383940414243444546474849"
                                "50515253545556575859606162636465666768697071727374"
                                "75767778798081828384858687888990919293949596979899";
    char digits[24];
    char *p = digits + sizeof(digits);
    unsigned long value = static_cast<unsigned long>(n < 0 ? -n : n);
    while (value >= 100) {
        unsigned long pair = value % 100;
        value /= 100;
        p -= 2;
        std::memcpy(p, pairs + 2 * pair, 2);
    }
    if (value >= 10) {
        p -= 2;
        std::memcpy(p, pairs + 2 * value, 2);
    } else {
        *--p = static_cast<char>('0' + value);
    }
    if (n < 0) {
        *--p = '-';
    }
    int length = static_cast<int>(digits + sizeof(digits) - p);
    std::memcpy(buffer, p, static_cast<size_t>(length));
    buffer[length] = '\0';
    return length;
}

int KelLooksLikeInt(const char *bytes, int length) {
    if (bytes == nullptr) {
        return 0;
    }
    if (length < 0) {
        length = static_cast<int>(std::strlen(bytes));
    }
    const char *p = bytes;
    const char *end = bytes + length;
    while (p < end && IsAsciiSpace(static_cast<unsigned char>(*p))) {
        p++;
    }
    if (p < end && (*p == '+' || *p == '-')) {
        p++;
    }
    if (p >= end || !IsAsciiDigit(static_cast<unsigned char>(*p))) {
        return 0;
    }
    while (p < end && IsAsciiDigit(static_cast<unsigned char>(*p))) {
        p++;
    }
    if (p == end) {
        return 1;
    }
    return (*p != '.' && *p != 'e' && *p != 'E') ? 1 : 0;
}

} // extern "C"
