/* Parsing of integers, doubles and boolean words, and the conversions of plain strings
 * to values (Kel_GetInt, KelGetLong, Kel_GetDouble, Kel_GetBoolean). */
#include "kelInt.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "kelParseNum.h"

// Turns NUL-terminated strings into 32-bit integers, doubles and truth values. The work is split
// in two layers: KelParseInt32, KelParseDouble and KelBooleanWord only classify the text and
// return a status, without touching an interpreter. The conversions at the end call them, turn a
// failure into KEL_ERROR with a message if an interpreter is given, and store the result only on
// success.
static int DigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Larger than any base in use, so the single test of digit against base ends the number at a
    // letter, a space or the NUL.
    return 99;
}

int KelParseInt32(const char *string, long *valuePtr)
{
    const char *p = string;
    while (KelIsParseSpace(*p)) {
        p++;
    }
    bool negative = false;
    if (*p == '-') {
        negative = true;
        p++;
    } else if (*p == '+') {
        p++;
    }

    int base = 10;
    // Without a hexadecimal digit behind it the x is no prefix: "0x" is read as octal 0 and then
    // fails on the x.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        // The zero is left in place and counted as a digit, which makes a lone "0" valid. In "08"
        // reading stops at the 8, which is then rejected as trailing text.
        base = 8;
    }

    // The limit is that of an unsigned 32-bit number, applied before the sign. "4294967295" is
    // thus accepted and comes out as -1.
    const uint64_t limit = 0xFFFFFFFFu;
    uint64_t magnitude = 0;
    bool overflow = false;
    int numDigits = 0;
    for (;; p++) {
        int digit = DigitValue(*p);
        if (digit >= base) {
            break;
        }
        numDigits++;
        if (!overflow) {
            magnitude = magnitude * (uint64_t)base + (uint64_t)digit;
            if (magnitude > limit) {
                overflow = true;
            }
        }
    }
    if (numDigits == 0) {
        return KEL_NUM_SYNTAX;
    }
    // Checked before the trailing text, so a number that is too large and followed by junk reports
    // the overflow.
    if (overflow) {
        return KEL_NUM_OVERFLOW;
    }
    while (KelIsParseSpace(*p)) {
        p++;
    }
    if (*p != '\0') {
        return KEL_NUM_SYNTAX;
    }
    uint32_t bits = (uint32_t)magnitude;
    // Negation is done on the unsigned value, where wrapping is well defined: for 1 it gives
    // 0xFFFFFFFF, which the signed conversion below turns into -1.
    if (negative) {
        bits = 0u - bits;
    }
    *valuePtr = (long)(int32_t)bits;
    return KEL_NUM_OK;
}

int KelParseDouble(const char *string, double *valuePtr, int *rangeErrorPtr)
{
    int error = 0;
    const char *p = KelScanDecimal(string, valuePtr, &error);
    *rangeErrorPtr = 0;
    // Without a number the range flag is already cleared, so callers may test it whatever the
    // status.
    if (p == NULL) {
        return KEL_NUM_SYNTAX;
    }
    /* Any range report counts here, a denormal result included. */
    if (error != 0) {
        *rangeErrorPtr = 1;
    }
    while (KelIsParseSpace(*p)) {
        p++;
    }
    return (*p == '\0') ? KEL_NUM_OK : KEL_NUM_SYNTAX;
}

int KelBooleanWord(const char *string, int length)
{
    char lower[10];
    int n = 0;
    // Nine bytes are enough, as the longest word has five. The comparisons below use the full
    // length, so a longer string cannot match through its shortened copy.
    for (; n < length && n < 9; n++) {
        char c = string[n];
        lower[n] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
    lower[n] = '\0';

    if (length == 1 && lower[0] == '0') {
        return 0;
    }
    if (length == 1 && lower[0] == '1') {
        return 1;
    }
    if (length < 1) {
        return KEL_BOOL_NOT_WORD;
    }
    switch (lower[0]) {
    case 'y':
        // Any leading part of the word is accepted: "y", "ye" and "yes" all give 1.
        if (length <= 3 && strncmp(lower, "yes", (size_t)length) == 0) {
            return 1;
        }
        break;
    case 'n':
        if (length <= 2 && strncmp(lower, "no", (size_t)length) == 0) {
            return 0;
        }
        break;
    case 't':
        if (length <= 4 && strncmp(lower, "true", (size_t)length) == 0) {
            return 1;
        }
        break;
    case 'f':
        if (length <= 5 && strncmp(lower, "false", (size_t)length) == 0) {
            return 0;
        }
        break;
    case 'o':
        // A lone "o" could begin either word and is no boolean. With two letters "on" and "of"
        // differ, so the choice is clear; other text beginning with o gets a code of its own.
        if (length >= 2) {
            if (length <= 2 && strncmp(lower, "on", (size_t)length) == 0) {
                return 1;
            }
            if (length <= 3 && strncmp(lower, "off", (size_t)length) == 0) {
                return 0;
            }
            return KEL_BOOL_BAD;
        }
        break;
    default:
        break;
    }
    return KEL_BOOL_NOT_WORD;
}

/* ---------------------------------------------------------------- plain-string conversions */

int KelGetLong(Kel_Interp *interp, const char *string, long *longPtr)
{
    long value;
    int status = KelParseInt32(string, &value);
    if (status == KEL_NUM_OVERFLOW) {
        if (interp != NULL) {
            Kel_SetResult(interp, (char *)"integer value too large to represent", KEL_STATIC);
            Kel_SetErrorCode(interp, "ARITH", "IOVERFLOW", "integer value too large to represent",
                             (char *)NULL);
        }
        return KEL_ERROR;
    }
    if (status != KEL_NUM_OK) {
        if (interp != NULL) {
            Kel_AppendResult(interp, "expected integer but got \"", string, "\"", (char *)NULL);
            // Runs after the general message, and only for text that is not an integer.
            KelCheckBadOctal(interp, string);
        }
        return KEL_ERROR;
    }
    *longPtr = value;
    return KEL_OK;
}

int Kel_GetInt(Kel_Interp *interp, const char *string, int *intPtr)
{
    long value;
    int result = KelGetLong(interp, string, &value);
    // The cast loses nothing, because KelParseInt32 yields values that fit in 32 bits.
    if (result == KEL_OK) {
        *intPtr = (int)value;
    }
    return result;
}

int Kel_GetDouble(Kel_Interp *interp, const char *string, double *doublePtr)
{
    double value;
    int rangeError;
    int status = KelParseDouble(string, &value, &rangeError);
    // The range flag is tested first because value may be unset when no number was found. A range
    // report with a small but nonzero result, a denormal, is accepted.
    if (rangeError && (value == 0.0 || std::isinf(value))) {
        if (interp != NULL) {
            KelExprFloatError(interp, value);
        }
        return KEL_ERROR;
    }
    if (status != KEL_NUM_OK) {
        if (interp != NULL) {
            Kel_AppendResult(interp, "expected floating-point number but got \"", string, "\"",
                             (char *)NULL);
        }
        return KEL_ERROR;
    }
    *doublePtr = value;
    return KEL_OK;
}

int Kel_GetBoolean(Kel_Interp *interp, const char *string, int *boolPtr)
{
    int value = KelBooleanWord(string, (int)strlen(string));
    // Both failure codes of KelBooleanWord end here; the distinction between them is not passed
    // on.
    if (value != 0 && value != 1) {
        if (interp != NULL) {
            Kel_AppendResult(interp, "expected boolean value but got \"", string, "\"",
                             (char *)NULL);
        }
        return KEL_ERROR;
    }
    *boolPtr = value;
    return KEL_OK;
}
