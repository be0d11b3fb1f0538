/* The format command: printf-like conversions of its arguments, sequential or by position
 * ("%n$"), with numbers written by the runtime's formatter in the C locale. */
#include "kelInt.h"

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

namespace {

/* The widest field: larger widths are cut to it. */
const long MAX_WIDTH = 100000;

/* Room of the conversion buffer that most conversions fit in. */
const long CONVERSION_SPACE = 320;

const char *const mixedMsg = "cannot mix \"%\" and \"%n$\" conversion specifiers";
const char *const badIndexMsg = "\"%n$\" argument index out of range";
const char *const notEnoughMsg = "not enough arguments for all format specifiers";
const char *const tooLargeMsg = "formatted result is too large";

// The C locale object is made on the first call and kept for the rest of the process, so no caller
// may free it. The initialization of a local static runs once even when several threads arrive
// together.
locale_t CLocale() {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return cLocale;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/* Reads decimal digits, saturating at a value far above any field size. */
long long ReadNumber(const char **pPtr) {
    const char *p = *pPtr;
    long long value = 0;
    while (IsDigit(*p)) {
        // The value stops growing at 2^40 while the loop still consumes the remaining digits, so a
        // field of fifty digits neither overflows nor leaves digits behind to be read as a
        // conversion letter. Callers compare the result with their own limits.
        if (value < (1LL << 40)) {
            value = value * 10 + (*p - '0');
        }
        p++;
    }
    *pPtr = p;
    return value;
}

/* The conversion buffer: a fixed one for most fields, an allocation for larger ones. */
class ConversionBuffer {
  public:
    ConversionBuffer() = default;
    ~ConversionBuffer() {
        if (big_ != nullptr) {
            Kel_Free(big_);
        }
    }
    // A copy would share big_, and both destructors would free it.
    ConversionBuffer(const ConversionBuffer &) = delete;
    ConversionBuffer &operator=(const ConversionBuffer &) = delete;

    /* Room for size bytes and a NUL. */
    char *Reserve(long long size) {
        if (size <= CONVERSION_SPACE) {
            return fixed_;
        }
        // A larger request drops the old block with its contents, so a pointer from an earlier
        // Reserve call is good only until the next one. The size must fit an unsigned int; the
        // command refuses number precisions near INT_MAX before it gets here.
        if (size > bigSize_) {
            if (big_ != nullptr) {
                Kel_Free(big_);
            }
            big_ = Kel_Alloc(static_cast<unsigned int>(size) + 1);
            bigSize_ = size;
        }
        return big_;
    }

  private:
    char fixed_[CONVERSION_SPACE + 1];
    char *big_ = nullptr;
    long long bigSize_ = 0;
};

/* printf of one value with the decimal point of the C locale into a buffer sized for the
 * field; the text's length, or -1 when it would exceed the largest string. */
template <typename T>
int FormatNumber(ConversionBuffer *bufferPtr, long long size, const char *format, T value,
                 const char **textPtr) {
    // uselocale changes the locale of the calling thread only, so other threads keep theirs. There
    // is no return between here and the restoring call, or the caller would be left in the C
    // locale.
    locale_t previous = uselocale(CLocale());
    char *buffer = bufferPtr->Reserve(size);
    int n = std::snprintf(buffer, static_cast<size_t>(size) + 1, format, value);
    // snprintf returns the length of the whole text even when it was cut. For -1e308 with "%.10f"
    // that is 1 sign + 309 digits + 1 point + 10 decimals = 321, one more than the estimate of
    // 320, so the number is written again. A negative return skips this and goes back to the
    // caller.
    if (n > size) {
        /* The estimate was short (very large magnitudes): make room for the whole text. */
        buffer = bufferPtr->Reserve(n);
        n = std::snprintf(buffer, static_cast<size_t>(n) + 1, format, value);
    }
    uselocale(previous);
    *textPtr = buffer;
    return n;
}

/* Appends text padded with blanks or zeros to a width counted in characters. */
void AppendPadded(Kel_Obj *resultPtr, const char *text, int numBytes, int numChars, long width,
                  bool leftJustify, bool zeroPad) {
    // Padding is counted in characters while the append takes bytes: a two-character text of four
    // bytes in a field of 5 gets 3 pad characters and takes 7 bytes in the result.
    long pad = width > numChars ? width - numChars : 0;
    std::vector<char> padding(static_cast<size_t>(pad), zeroPad ? '0' : ' ');
    if (!leftJustify && pad > 0) {
        Kel_AppendToObj(resultPtr, padding.data(), static_cast<int>(pad));
    }
    Kel_AppendToObj(resultPtr, text, numBytes);
    if (leftJustify && pad > 0) {
        Kel_AppendToObj(resultPtr, padding.data(), static_cast<int>(pad));
    }
}

} // namespace

// Walks the format once, copying plain text and building a small printf format in spec for each
// conversion. Numbers go through FormatNumber with that spec; c and s go through AppendPadded,
// since their widths count characters. After the argument check, a failure leaves through done,
// which stores errorMsg, or through error, which keeps the message already in the interpreter;
// both drop the partial result.
extern "C" int Kel_FormatObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "formatString ?arg arg ...?");
        return KEL_ERROR;
    }
    int formatLen;
    const char *format = Kel_GetStringFromObj(objv[1], &formatLen);
    const char *end = format + formatLen;
    Kel_Obj *resultPtr = Kel_NewObj();
    Kel_IncrRefCount(resultPtr);
    // The length is kept in 64 bits and compared with INT_MAX before each append, as the append
    // takes an int length.
    long long resultLength = 0;
    int objIndex = 2;
    bool gotXpg = false, gotSequential = false;
    const char *errorMsg = nullptr;
    ConversionBuffer conversionBuffer;

    const char *p = format;
    while (p < end) {
        if (*p != '%') {
            const char *q = p;
            while (q < end && *q != '%') {
                q++;
            }
            resultLength += q - p;
            if (resultLength > INT_MAX) {
                errorMsg = tooLargeMsg;
                goto done;
            }
            Kel_AppendToObj(resultPtr, p, static_cast<int>(q - p));
            p = q;
            continue;
        }
        if (p + 1 < end && p[1] == '%') {
            if (++resultLength > INT_MAX) {
                errorMsg = tooLargeMsg;
                goto done;
            }
            Kel_AppendToObj(resultPtr, "%", 1);
            p += 2;
            continue;
        }

        /* A conversion: its text collects flags, width, precision and size for printf. */
        p++;
        {
            std::string spec = "%";
            bool leftJustify = false, zeroPad = false, useShort = false;
            bool gotPrecision = false;
            long width = 0;
            long long precision = 0;

            if (IsDigit(*p)) {
                // The digits are read through a copy of p, as they may be a position or a width.
                // In "%2$s" the "$" confirms a position and p moves past it; in "%05d" p stays put
                // and the flag and width code below reads the digits again.
                const char *q = p;
                long long n = ReadNumber(&q);
                if (*q == '$') {
                    if (gotSequential) {
                        errorMsg = mixedMsg;
                        goto done;
                    }
                    gotXpg = true;
                    p = q + 1;
                    // Position n names objv[n + 1], so with objc 4 the valid positions are 1 and
                    // 2: position 3 gives 4 >= 4 and is refused.
                    if (n < 1 || n + 1 >= objc) {
                        errorMsg = badIndexMsg;
                        goto done;
                    }
                    objIndex = static_cast<int>(n + 1);
                    goto xpgCheckDone;
                }
            }
            if (gotXpg) {
                errorMsg = mixedMsg;
                goto done;
            }
            gotSequential = true;
        xpgCheckDone:
            while (*p == '-' || *p == '#' || *p == '0' || *p == ' ' || *p == '+') {
                if (*p == '-') {
                    leftJustify = true;
                } else if (*p == '0') {
                    zeroPad = true;
                }
                spec += *p;
                p++;
            }
            if (IsDigit(*p)) {
                long long n = ReadNumber(&p);
                width = n > MAX_WIDTH ? MAX_WIDTH : static_cast<long>(n);
            } else if (*p == '*') {
                // A "*" takes its value from the current argument and moves on, so in "%2$*d" the
                // width comes from position 2 and the number from position 3.
                if (objIndex >= objc) {
                    errorMsg = gotXpg ? badIndexMsg : notEnoughMsg;
                    goto done;
                }
                int value;
                if (Kel_GetIntFromObj(interp, objv[objIndex], &value) != KEL_OK) {
                    goto error;
                }
                // A negative width means left justification, as in printf: -8 becomes width 8 with
                // "-" added to the flags. leftJustify serves s and c, spec serves the numbers.
                long w = value;
                if (w < 0) {
                    w = -w;
                    leftJustify = true;
                    spec += '-';
                }
                width = w > MAX_WIDTH ? MAX_WIDTH : w;
                objIndex++;
                p++;
            }
            if (width < 0) {
                width = 0;
            }
            // A zero width is left out of spec, since a written 0 would be read as the
            // zero-padding flag.
            if (width != 0) {
                spec += std::to_string(width);
            }
            if (*p == '.') {
                p++;
                gotPrecision = true;
                if (IsDigit(*p)) {
                    precision = ReadNumber(&p);
                } else if (*p == '*') {
                    if (objIndex >= objc) {
                        errorMsg = gotXpg ? badIndexMsg : notEnoughMsg;
                        goto done;
                    }
                    int value;
                    if (Kel_GetIntFromObj(interp, objv[objIndex], &value) != KEL_OK) {
                        goto error;
                    }
                    objIndex++;
                    p++;
                    /* A negative precision counts as none, as printf takes it. */
                    if (value < 0) {
                        gotPrecision = false;
                    }
                    precision = value < 0 ? 0 : value;
                }
                if (gotPrecision) {
                    spec += '.';
                    spec += std::to_string(precision);
                }
            }
            // The l is dropped because the value is passed to printf as an int, and "%ld" would
            // read a long.
            if (*p == 'l') {
                p++;
            } else if (*p == 'h') {
                useShort = true;
                spec += 'h';
                p++;
            }

            // This test comes before the one for an unfinished format, so a final "%" with no
            // argument left reports missing arguments, and with one left reports the unfinished
            // field.
            if (objIndex >= objc) {
                errorMsg = gotXpg ? badIndexMsg : notEnoughMsg;
                goto done;
            }
            if (p >= end) {
                errorMsg = "format string ended in middle of field specifier";
                goto done;
            }

            char conv = *p;
            /* printf reads the precision of a number as an int and fills it: larger ones cannot
             * be met. On s and c it only limits the characters taken. */
            if (precision > INT_MAX - 2 * CONVERSION_SPACE && conv != '\0' &&
                strchr("idouxXeEfgG", conv) != nullptr) {
                errorMsg = tooLargeMsg;
                goto done;
            }
            // text stays null for c and s, which count and append their own output; a number sets
            // it, and the code after the switch appends it.
            const char *text = nullptr;
            int textBytes = 0;
            long long size = 0;
            switch (conv) {
            case 'i':
                conv = 'd';
                /* fall through */
            case 'd':
            case 'o':
            case 'u':
            case 'x':
            case 'X': {
                long value;
                if (Kel_GetLongFromObj(interp, objv[objIndex], &value) != KEL_OK) {
                    goto error;
                }
                // Only the part of the value that fits an int is kept, and with h only the part
                // that fits a short: 70000 with "%hd" gives 70000 - 65536 = 4464.
                int intValue = static_cast<int>(value);
                if (useShort) {
                    intValue = static_cast<short>(intValue);
                }
                // The 40 characters beyond the precision hold the sign, the prefix and the digits
                // of an int, which needs at most 11 digits in octal.
                size = precision + 40;
                if (width > size) {
                    size = width;
                }
                spec += conv;
                textBytes = FormatNumber(&conversionBuffer, size, spec.c_str(), intValue, &text);
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G': {
                double value;
                if (Kel_GetDoubleFromObj(interp, objv[objIndex], &value) != KEL_OK) {
                    goto error;
                }
                // 320 characters hold the up to 309 digits a double has before the point with the
                // usual 6 decimals; a longer precision adds its own length. What still does not
                // fit is caught by the second try in FormatNumber.
                size = (precision > 10) ? precision + CONVERSION_SPACE : CONVERSION_SPACE;
                if (width > size) {
                    size = width;
                }
                spec += conv;
                textBytes = FormatNumber(&conversionBuffer, size, spec.c_str(), value, &text);
                break;
            }
            case 'c': {
                long value;
                if (Kel_GetLongFromObj(interp, objv[objIndex], &value) != KEL_OK) {
                    goto error;
                }
                char utf[KEL_UTF_MAX];
                int numBytes = Kel_UniCharToUtf(static_cast<int>(value), utf);
                resultLength += numBytes + (width > 1 ? width - 1 : 0);
                if (resultLength > INT_MAX) {
                    errorMsg = tooLargeMsg;
                    goto done;
                }
                AppendPadded(resultPtr, utf, numBytes, 1, width, leftJustify, zeroPad);
                break;
            }
            case 's': {
                int numBytes;
                const char *string = Kel_GetStringFromObj(objv[objIndex], &numBytes);
                int numChars = Kel_NumUtfChars(string, numBytes);
                // The precision cuts at characters, so a multi-byte character is not split. With
                // "%5.2s" and "abc", numChars and numBytes become 2, and 3 blanks are put before
                // "ab".
                if (gotPrecision && precision < numChars) {
                    numChars = static_cast<int>(precision);
                    numBytes = static_cast<int>(Kel_UtfAtIndex(string, numChars) - string);
                }
                resultLength += numBytes + (width > numChars ? width - numChars : 0);
                if (resultLength > INT_MAX) {
                    errorMsg = tooLargeMsg;
                    goto done;
                }
                AppendPadded(resultPtr, string, numBytes, numChars, width, leftJustify, zeroPad);
                break;
            }
            default: {
                char buf[40];
                std::snprintf(buf, sizeof(buf), "bad field specifier \"%c\"", conv);
                Kel_ResetResult(interp);
                Kel_AppendResult(interp, buf, static_cast<char *>(nullptr));
                goto error;
            }
            }
            if (text != nullptr) {
                // snprintf gives a negative length when the text would be longer than an int can
                // tell.
                if (textBytes < 0) {
                    errorMsg = tooLargeMsg;
                    goto done;
                }
                resultLength += textBytes;
                if (resultLength > INT_MAX) {
                    errorMsg = tooLargeMsg;
                    goto done;
                }
                Kel_AppendToObj(resultPtr, text, textBytes);
            }
            objIndex++;
            p++;
        }
    }

done:
    if (errorMsg != nullptr) {
        Kel_SetResult(interp, const_cast<char *>(errorMsg), KEL_STATIC);
        goto error;
    }
    // The result is handed to the interpreter before this function drops its own reference, or the
    // object could be freed while still needed.
    Kel_SetObjResult(interp, resultPtr);
    Kel_DecrRefCount(resultPtr);
    return KEL_OK;

error:
    Kel_DecrRefCount(resultPtr);
    return KEL_ERROR;
}
