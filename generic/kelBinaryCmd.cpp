/* The binary command: packing values into byte arrays under a format of field specifiers
 * (binary format) and unpacking byte arrays into variables (binary scan). */
#include "kelInt.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

/* Counts besides a number: "*" and nothing. */
const long long BINARY_ALL = -1;
// Kept apart from a count of 1, because the two differ for numbers: "c" takes its argument as the
// value itself, while "c1" takes a list. Parsed counts are never negative, so they cannot collide
// with either constant.
const long long BINARY_NOCOUNT = -2;

/* Counts saturate here, far above the largest string, so that sizes cannot wrap. */
const long long COUNT_LIMIT = 1LL << 40;

// Both messages are shared by format and scan, and go to SetError, which needs static text.
const char *const notEnoughMsg = "not enough arguments for all format specifiers";
const char *const missingAtMsg = "missing count for \"@\" field specifier";

/* Reads the next field specifier: false at the end of the format. */
bool GetFormatSpec(const char **formatPtr, const char **cmdPtr, long long *countPtr) {
    // Only spaces are skipped, and only before a field letter. In "a 3" the "a" therefore has no
    // count and "3" is read as the next field letter, which the callers reject.
    const char *p = *formatPtr;
    while (*p == ' ') {
        p++;
    }
    if (*p == '\0') {
        *formatPtr = p;
        return false;
    }
    *cmdPtr = p++;
    if (*p == '*') {
        p++;
        *countPtr = BINARY_ALL;
    } else if (*p >= '0' && *p <= '9') {
        long long count = 0;
        while (*p >= '0' && *p <= '9') {
            // The test comes before the multiplication, so a count can end up to about ten times
            // the limit, near 1.1e13. Even times 8 bytes that is far below the 64-bit maximum.
            // Further digits are consumed without changing the count.
            if (count < COUNT_LIMIT) {
                count = count * 10 + (*p - '0');
            }
            p++;
        }
        *countPtr = count;
    } else {
        *countPtr = BINARY_NOCOUNT;
    }
    *formatPtr = p;
    return true;
}

// The text is handed over as KEL_STATIC, without a copy, so it must be a literal or otherwise live
// as long as the result.
void SetError(Kel_Interp *interp, const char *message) {
    Kel_ResetResult(interp);
    Kel_SetResult(interp, const_cast<char *>(message), KEL_STATIC);
}

/* "bad field specifier" with the whole UTF-8 character at cmd. */
void BadField(Kel_Interp *interp, const char *cmd) {
    std::string ch(cmd, static_cast<size_t>(Kel_UtfNext(cmd) - cmd));
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "bad field specifier \"", ch.c_str(), "\"",
                     static_cast<char *>(nullptr));
}

// The default is the 8 bytes of "d". The callers pass numeric field letters only, so no other
// letter ends up there.
int NumericSize(char cmd) {
    switch (cmd) {
    case 'c':
        return 1;
    case 's':
    case 'S':
        return 2;
    case 'i':
    case 'I':
    case 'f':
        return 4;
    default:
        return 8;
    }
}

/* The message of a bit or digit string with a character outside its alphabet. */
void BadDigits(Kel_Interp *interp, const char *kind, Kel_Obj *objPtr) {
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "expected ", kind, " string but got \"", Kel_GetString(objPtr),
                     "\" instead", static_cast<char *>(nullptr));
}

// Accepts both letter cases. The value -1 marks any other character, which the alphabet check in
// BinaryFormat relies on.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/* Stores one number at the cursor and advances it. */
int FormatNumber(Kel_Interp *interp, char cmd, Kel_Obj *src, unsigned char **cursorPtr) {
    // The caller must have NumericSize(cmd) bytes free at the cursor; nothing is checked here.
    // When the conversion fails, the cursor stays where it was and the message is in the result.
    unsigned char *cursor = *cursorPtr;
    if (cmd == 'd') {
        double value;
        if (Kel_GetDoubleFromObj(interp, src, &value) != KEL_OK) {
            return KEL_ERROR;
        }
        // Floating-point values are stored in the machine's own byte order, unlike the integers
        // below, whose order is fixed by the field letter.
        std::memcpy(cursor, &value, sizeof(double));
        *cursorPtr = cursor + sizeof(double);
        return KEL_OK;
    }
    if (cmd == 'f') {
        double value;
        if (Kel_GetDoubleFromObj(interp, src, &value) != KEL_OK) {
            return KEL_ERROR;
        }
        float single;
        if (std::isnan(value)) {
            single = NAN;
        } else if (std::fabs(value) > FLT_MAX) {
            /* Beyond the single range (infinities too): the largest single of that sign. */
            single = value < 0 ? -FLT_MAX : FLT_MAX;
        } else {
            // The range test has to come before this cast, since C++ leaves the conversion of a
            // double outside the range of float undefined.
            single = static_cast<float>(value);
        }
        std::memcpy(cursor, &single, sizeof(float));
        *cursorPtr = cursor + sizeof(float);
        return KEL_OK;
    }
    int intValue;
    if (Kel_GetIntFromObj(interp, src, &intValue) != KEL_OK) {
        return KEL_ERROR;
    }
    // Working unsigned makes the shifts well defined for negative values. Narrow fields keep just
    // the low bits: "c" stores 258 as 2 and -1 as 0xFF.
    uint32_t value = static_cast<uint32_t>(intValue);
    switch (cmd) {
    case 'c':
        *cursor++ = static_cast<unsigned char>(value);
        break;
    // Lower case means low byte first and upper case high byte first: 0x1234 becomes 34 12 under
    // "s" and 12 34 under "S". The pair "i" and "I" follows the same rule with four bytes.
    case 's':
        *cursor++ = static_cast<unsigned char>(value);
        *cursor++ = static_cast<unsigned char>(value >> 8);
        break;
    case 'S':
        *cursor++ = static_cast<unsigned char>(value >> 8);
        *cursor++ = static_cast<unsigned char>(value);
        break;
    case 'i':
        for (int shift = 0; shift < 32; shift += 8) {
            *cursor++ = static_cast<unsigned char>(value >> shift);
        }
        break;
    case 'I':
    default:
        for (int shift = 24; shift >= 0; shift -= 8) {
            *cursor++ = static_cast<unsigned char>(value >> shift);
        }
        break;
    }
    *cursorPtr = cursor;
    return KEL_OK;
}

// Works in two passes over the same format. The first checks arguments and finds the size; the
// second writes without bounds checks, so each field must move the position and use up arguments
// alike in both. A change to one switch needs its counterpart in the other.
int BinaryFormat(Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 3) {
        Kel_WrongNumArgs(interp, 2, objv, "formatString ?arg arg ...?");
        return KEL_ERROR;
    }
    const char *formatStart = Kel_GetString(objv[2]);

    /* Pass 1: check the arguments and find the size, in 64 bits so that nothing wraps. */
    long long length = 0, offset = 0;
    // Arguments follow "binary", "format" and the format string. Here offset is the current
    // position and length the farthest one recorded before a jump, so backward moves do not shrink
    // the result.
    int arg = 3;
    const char *format = formatStart;
    const char *cmd;
    long long count;
    while (GetFormatSpec(&format, &cmd, &count)) {
        switch (*cmd) {
        case '@':
            // The position is recorded before the jump, as the new one may lie further back. "@*"
            // then goes to the farthest position reached so far.
            if (offset > length) {
                length = offset;
            }
            if (count == BINARY_ALL) {
                offset = length;
            } else if (count == BINARY_NOCOUNT) {
                SetError(interp, missingAtMsg);
                return KEL_ERROR;
            } else {
                offset = count;
            }
            break;
        case 'a':
        case 'A':
        case 'b':
        case 'B':
        case 'h':
        case 'H':
            if (arg >= objc) {
                SetError(interp, notEnoughMsg);
                return KEL_ERROR;
            }
            // For "*" the argument's own length becomes the count: bytes for "a" and "A", digits
            // for the other letters.
            if (count == BINARY_ALL) {
                int n;
                Kel_GetByteArrayFromObj(objv[arg], &n);
                count = n;
            } else if (count == BINARY_NOCOUNT) {
                count = 1;
            }
            arg++;
            if (*cmd == 'a' || *cmd == 'A') {
                offset += count;
            } else if (*cmd == 'b' || *cmd == 'B') {
                // A part of a byte takes a whole one: "b9" needs (9+7)/8 = 2 bytes, and "h3" below
                // needs (3+1)/2 = 2.
                offset += (count + 7) / 8;
            } else {
                offset += (count + 1) / 2;
            }
            break;
        case 'c':
        case 's':
        case 'S':
        case 'i':
        case 'I':
        case 'f':
        case 'd': {
            if (arg >= objc) {
                SetError(interp, notEnoughMsg);
                return KEL_ERROR;
            }
            // Without a count the argument is one number, and it is converted only in the second
            // pass. With a count, even 1, it has to be a list.
            if (count == BINARY_NOCOUNT) {
                count = 1;
            } else {
                int listc;
                Kel_Obj **listv;
                if (Kel_ListObjGetElements(interp, objv[arg], &listc, &listv) != KEL_OK) {
                    return KEL_ERROR;
                }
                if (count == BINARY_ALL) {
                    count = listc;
                } else if (listc < count) {
                    SetError(interp, "number of elements in list does not match count");
                    return KEL_ERROR;
                }
            }
            arg++;
            offset += count * NumericSize(*cmd);
            break;
        }
        case 'x':
            if (count == BINARY_ALL) {
                SetError(interp, "cannot use \"*\" in format string with \"x\"");
                return KEL_ERROR;
            }
            if (count == BINARY_NOCOUNT) {
                count = 1;
            }
            offset += count;
            break;
        case 'X':
            if (count == BINARY_NOCOUNT) {
                count = 1;
            }
            // Moving back stops at the start of the result, so neither "X*" nor a large count can
            // make the position negative.
            if (count > offset || count == BINARY_ALL) {
                count = offset;
            }
            if (offset > length) {
                length = offset;
            }
            offset -= count;
            break;
        default:
            BadField(interp, cmd);
            return KEL_ERROR;
        }
        /* Every position reached ends up inside the result, so a position beyond the
         * largest string cannot be met. */
        if (offset > INT_MAX) {
            // The limit is INT_MAX because the byte array's length is passed as an int. Testing
            // after each field also keeps the sum from growing over a long format.
            SetError(interp, "result of binary format is too large");
            return KEL_ERROR;
        }
    }
    // For "a4X2a1" the position goes 4, 2, 3. The "X" recorded 4 in length, so the result has 4
    // bytes and not 3.
    if (offset > length) {
        length = offset;
    }
    if (length == 0) {
        Kel_ResetResult(interp);
        return KEL_OK;
    }

    /* Pass 2: write the fields into a zero-filled byte array. */
    Kel_Obj *resultPtr = Kel_NewByteArrayObj(nullptr, 0);
    // Holding a reference lets the error returns below free the half-written array with one
    // Kel_DecrRefCount.
    Kel_IncrRefCount(resultPtr);
    unsigned char *buffer = Kel_SetByteArrayLength(resultPtr, static_cast<int>(length));
    // Bytes that no field writes, such as a gap left by "@", must read as zero.
    std::memset(buffer, 0, static_cast<size_t>(length));
    unsigned char *cursor = buffer;
    unsigned char *maxPos = cursor;
    arg = 3;
    format = formatStart;
    while (GetFormatSpec(&format, &cmd, &count)) {
        // A zero count writes nothing but still uses up its argument, as in the first pass. The
        // three position letters are excluded because they take no argument, and "@0" has to reach
        // the switch to move to the start.
        if (count == 0 && *cmd != '@' && *cmd != 'x' && *cmd != 'X') {
            arg++;
            continue;
        }
        switch (*cmd) {
        case '@':
            if (cursor > maxPos) {
                maxPos = cursor;
            }
            // The target may be past everything written so far; the first pass has counted it in
            // the size.
            cursor = (count == BINARY_ALL) ? maxPos : buffer + count;
            break;
        case 'a':
        case 'A': {
            int n;
            unsigned char *bytes = Kel_GetByteArrayFromObj(objv[arg++], &n);
            if (count == BINARY_ALL) {
                count = n;
            } else if (count == BINARY_NOCOUNT) {
                count = 1;
            }
            // A longer value is cut to count bytes. A shorter one is padded with NUL for "a" and
            // with spaces for "A": "A5" turns "abc" into "abc" and two spaces.
            if (n >= count) {
                std::memcpy(cursor, bytes, static_cast<size_t>(count));
            } else {
                std::memcpy(cursor, bytes, static_cast<size_t>(n));
                std::memset(cursor + n, (*cmd == 'a') ? '\0' : ' ', static_cast<size_t>(count - n));
            }
            cursor += count;
            break;
        }
        case 'b':
        case 'B':
        case 'h':
        case 'H': {
            Kel_Obj *srcPtr = objv[arg++];
            int n;
            const char *str = Kel_GetStringFromObj(srcPtr, &n);
            if (count == BINARY_ALL) {
                count = n;
            } else if (count == BINARY_NOCOUNT) {
                count = 1;
            }
            bool bits = (*cmd == 'b' || *cmd == 'B');
            // The end of the field comes from the count asked for, before the count is cut to the
            // digits present. The loop at the end of this case fills the difference with zeros.
            unsigned char *last = cursor + (bits ? (count + 7) / 8 : (count + 1) / 2);
            if (count > n) {
                count = n;
            }
            /* Check every character before anything is written. */
            for (long long i = 0; i < count; i++) {
                if (bits ? (str[i] != '0' && str[i] != '1') : HexValue(str[i]) < 0) {
                    BadDigits(interp, bits ? "binary" : "hexadecimal", srcPtr);
                    Kel_DecrRefCount(resultPtr);
                    return KEL_ERROR;
                }
            }
            unsigned int value = 0;
            long long i = 0;
            if (bits) {
                for (; i < count; i++) {
                    // "B" shifts to the left, so the first character becomes the highest bit; "b"
                    // lets bits in at the top and shifts right, so the first becomes the lowest.
                    // "10000000" gives 0x80 under "B" and 0x01 under "b".
                    if (*cmd == 'B') {
                        value = (value << 1) | (str[i] == '1' ? 1u : 0u);
                    } else {
                        value = (value >> 1) | (str[i] == '1' ? 0x80u : 0u);
                    }
                    if ((i + 1) % 8 == 0) {
                        *cursor++ = static_cast<unsigned char>(value);
                        value = 0;
                    }
                }
                // Fewer than eight bits remain and must be moved to the end of the byte where that
                // order begins. For "101" rest is 5: "B" turns 0x05 into 0xA0, and "b" turns 0xA0
                // into 0x05.
                if (i % 8 != 0) {
                    int rest = 8 - static_cast<int>(i % 8);
                    value = (*cmd == 'B') ? value << rest : value >> rest;
                    *cursor++ = static_cast<unsigned char>(value);
                }
            } else {
                for (; i < count; i++) {
                    unsigned int digit = static_cast<unsigned int>(HexValue(str[i]));
                    // The same scheme with four bits per digit: "1f" gives 0x1F under "H" and 0xF1
                    // under "h".
                    if (*cmd == 'H') {
                        value = (value << 4) | digit;
                    } else {
                        value = (value >> 4) | (digit << 4);
                    }
                    if ((i + 1) % 2 == 0) {
                        *cursor++ = static_cast<unsigned char>(value);
                        value = 0;
                    }
                }
                // A lone last digit is moved to the half where its order begins: "a" gives 0xA0
                // under "H" and 0x0A under "h".
                if (i % 2 != 0) {
                    value = (*cmd == 'H') ? value << 4 : value >> 4;
                    *cursor++ = static_cast<unsigned char>(value);
                }
            }
            // With "b16" and the argument "1", one byte has been written and last is two bytes on,
            // so one zero byte is added here.
            while (cursor < last) {
                *cursor++ = '\0';
            }
            break;
        }
        case 'c':
        case 's':
        case 'S':
        case 'i':
        case 'I':
        case 'f':
        case 'd': {
            Kel_Obj *const *listv;
            Kel_Obj **elements;
            int listc;
            // The argument itself is treated as an array of one element, so the loop below serves
            // both forms.
            if (count == BINARY_NOCOUNT) {
                listv = &objv[arg];
                count = 1;
            } else {
                // The first pass has already converted this argument to a list and checked its
                // length, so no interpreter is given for a message.
                Kel_ListObjGetElements(nullptr, objv[arg], &listc, &elements);
                listv = elements;
                if (count == BINARY_ALL) {
                    count = listc;
                }
            }
            arg++;
            for (long long i = 0; i < count; i++) {
                // Elements that are not numbers are first noticed here, after earlier fields were
                // written, so the unfinished array is dropped.
                if (FormatNumber(interp, *cmd, listv[i], &cursor) != KEL_OK) {
                    Kel_DecrRefCount(resultPtr);
                    return KEL_ERROR;
                }
            }
            break;
        }
        case 'x':
            if (count == BINARY_NOCOUNT) {
                count = 1;
            }
            // The zeros are written even though the array began zero-filled, because "X" may have
            // moved back over data: "a3X2x1" with "abc" leaves a, NUL, c.
            std::memset(cursor, 0, static_cast<size_t>(count));
            cursor += count;
            break;
        case 'X':
        default:
            // The farthest position is recorded before moving back, since a later "@*" returns to
            // it.
            if (cursor > maxPos) {
                maxPos = cursor;
            }
            if (count == BINARY_NOCOUNT) {
                count = 1;
            }
            if (count == BINARY_ALL || count > cursor - buffer) {
                cursor = buffer;
            } else {
                cursor -= count;
            }
            break;
        }
    }
    // The result takes its own reference, so the one held since creation can then be released.
    Kel_SetObjResult(interp, resultPtr);
    Kel_DecrRefCount(resultPtr);
    return KEL_OK;
}

/* Sets the next variable; false with the message in the result when that fails. */
/* Stores a new value; the value is freed when the variable cannot be set. */
bool SetScanVar(Kel_Interp *interp, Kel_Obj *varNamePtr, Kel_Obj *valuePtr) {
    Kel_IncrRefCount(valuePtr);
    bool stored = Kel_ObjSetVar2(interp, varNamePtr, nullptr, valuePtr, KEL_LEAVE_ERR_MSG) != nullptr;
    Kel_DecrRefCount(valuePtr);
    return stored;
}

// The caller must have checked that NumericSize(cmd) bytes are available at p. The new object is
// returned without a reference of its own.
Kel_Obj *ScanNumber(const unsigned char *p, char cmd) {
    switch (cmd) {
    case 'c':
        return Kel_NewLongObj(static_cast<signed char>(p[0]));
    case 's':
        // Narrowing to 16 signed bits restores the sign: the bytes FE FF combine to 0xFFFE, which
        // becomes -2.
        return Kel_NewLongObj(static_cast<int16_t>(p[0] | (p[1] << 8)));
    case 'S':
        return Kel_NewLongObj(static_cast<int16_t>((p[0] << 8) | p[1]));
    case 'i':
        // Each byte is widened to 32 unsigned bits before shifting, since a top byte of 0x80 or
        // more would not fit a signed int when shifted by 24.
        return Kel_NewLongObj(static_cast<int32_t>(static_cast<uint32_t>(p[0]) |
                                                   (static_cast<uint32_t>(p[1]) << 8) |
                                                   (static_cast<uint32_t>(p[2]) << 16) |
                                                   (static_cast<uint32_t>(p[3]) << 24)));
    case 'I':
        return Kel_NewLongObj(static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) |
                                                   (static_cast<uint32_t>(p[1]) << 16) |
                                                   (static_cast<uint32_t>(p[2]) << 8) |
                                                   static_cast<uint32_t>(p[3])));
    case 'f': {
        float value;
        // The field can start at any address, so the bytes are copied instead of being read
        // through a float pointer. They are taken in the machine's order, matching FormatNumber.
        std::memcpy(&value, p, sizeof(float));
        return Kel_NewDoubleObj(static_cast<double>(value));
    }
    case 'd':
    default: {
        double value;
        std::memcpy(&value, p, sizeof(double));
        return Kel_NewDoubleObj(value);
    }
    }
}

// Works in one pass and sets each variable as its field is read, so after an error the earlier
// variables keep their new values. Running out of data is no error: the scan stops and returns how
// many variables were set.
int BinaryScan(Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 4) {
        Kel_WrongNumArgs(interp, 2, objv, "value formatString ?varName varName ...?");
        return KEL_ERROR;
    }
    /* A private copy of the data: a variable trace may change the value's form. */
    int n;
    unsigned char *bytes = Kel_GetByteArrayFromObj(objv[2], &n);
    std::vector<unsigned char> data(bytes, bytes + n);
    const unsigned char *buffer = data.data();
    long long length = n;
    // The format is copied for the same reason as the data, since it is still being read after
    // variables have been set.
    std::string formatCopy = Kel_GetString(objv[3]);
    const char *format = formatCopy.c_str();
    // Stays between 0 and length throughout, because every move is checked or cut to that range.
    // The subtractions length - offset below therefore never go negative.
    long long offset = 0;
    int arg = 4;
    const char *cmd;
    long long count;

    while (GetFormatSpec(&format, &cmd, &count)) {
        switch (*cmd) {
        case '@':
            if (count == BINARY_NOCOUNT) {
                SetError(interp, missingAtMsg);
                return KEL_ERROR;
            }
            offset = (count == BINARY_ALL || count > length) ? length : count;
            break;
        case 'a':
        case 'A': {
            // The missing variable is noticed before the data is looked at, so it is an error even
            // when too few bytes are left.
            if (arg >= objc) {
                SetError(interp, notEnoughMsg);
                return KEL_ERROR;
            }
            if (count == BINARY_ALL) {
                count = length - offset;
            } else if (count == BINARY_NOCOUNT) {
                count = 1;
            }
            // Too little data ends the whole scan, not just this field, and the remaining
            // variables are untouched. A "*" count cannot fail here; at the end of the data it
            // stores an empty value.
            if (count > length - offset) {
                goto done;
            }
            const unsigned char *src = buffer + offset;
            long long size = count;
            if (*cmd == 'A') {
                // "A" drops trailing NULs and spaces from the stored value only. For "ab" and two
                // spaces under "A4" the variable gets "ab", while the position still moves by 4.
                while (size > 0 && (src[size - 1] == '\0' || src[size - 1] == ' ')) {
                    size--;
                }
            }
            Kel_Obj *valuePtr = Kel_NewByteArrayObj(src, static_cast<int>(size));
            if (!SetScanVar(interp, objv[arg++], valuePtr)) {
                return KEL_ERROR;
            }
            offset += count;
            break;
        }
        case 'b':
        case 'B':
        case 'h':
        case 'H': {
            if (arg >= objc) {
                SetError(interp, notEnoughMsg);
                return KEL_ERROR;
            }
            bool bits = (*cmd == 'b' || *cmd == 'B');
            int perByte = bits ? 8 : 2;
            if (count == BINARY_ALL) {
                // Here "*" means all remaining digits: two bytes give 16 characters for bits and 4
                // for hexadecimal.
                count = (length - offset) * perByte;
            } else if (count == BINARY_NOCOUNT) {
                count = 1;
            }
            if (count > (length - offset) * perByte) {
                goto done;
            }
            std::string text(static_cast<size_t>(count), '0');
            const unsigned char *src = buffer + offset;
            for (long long i = 0; i < count; i++) {
                unsigned int byte = src[i / perByte];
                if (bits) {
                    int bit = static_cast<int>(i % 8);
                    // Mirrors BinaryFormat: "b" starts at bit 0 and "B" at bit 7, so 0x01 reads as
                    // "10000000" under "b".
                    unsigned int v = (*cmd == 'b') ? (byte >> bit) & 1u : (byte >> (7 - bit)) & 1u;
                    text[static_cast<size_t>(i)] = v ? '1' : '0';
                } else {
                    bool first = (i % 2) == 0;
                    // The low half is taken for the first digit of "h" and the second of "H": 0x1F
                    // reads as "f1" under "h" and "1f" under "H".
                    unsigned int v = ((*cmd == 'h') == first) ? byte & 0xFu : byte >> 4;
                    text[static_cast<size_t>(i)] = "0123456789abcdef"[v];
                }
            }
            Kel_Obj *valuePtr = Kel_NewStringObj(text.data(), static_cast<int>(text.size()));
            if (!SetScanVar(interp, objv[arg++], valuePtr)) {
                return KEL_ERROR;
            }
            // A partly read byte counts as used: "b3" stores three bits and moves one byte,
            // skipping the other five.
            offset += bits ? (count + 7) / 8 : (count + 1) / 2;
            break;
        }
        case 'c':
        case 's':
        case 'S':
        case 'i':
        case 'I':
        case 'f':
        case 'd': {
            if (arg >= objc) {
                SetError(interp, notEnoughMsg);
                return KEL_ERROR;
            }
            int size = NumericSize(*cmd);
            Kel_Obj *valuePtr;
            // Without a count the variable gets a plain number. With one, even "c1", it gets a
            // list.
            if (count == BINARY_NOCOUNT) {
                if (length - offset < size) {
                    goto done;
                }
                valuePtr = ScanNumber(buffer + offset, *cmd);
                offset += size;
            } else {
                if (count == BINARY_ALL) {
                    // Only whole numbers are read: 7 bytes left under "s*" give 3 numbers, and one
                    // byte remains for the next field.
                    count = (length - offset) / size;
                }
                // Tested before the list is made, so stopping here leaves no object behind and no
                // partly filled variable.
                if (length - offset < count * size) {
                    goto done;
                }
                valuePtr = Kel_NewListObj(0, nullptr);
                for (long long i = 0; i < count; i++) {
                    Kel_ListObjAppendElement(nullptr, valuePtr, ScanNumber(buffer + offset, *cmd));
                    offset += size;
                }
            }
            if (!SetScanVar(interp, objv[arg++], valuePtr)) {
                return KEL_ERROR;
            }
            break;
        }
        case 'x':
            if (count == BINARY_NOCOUNT) {
                count = 1;
            }
            // Unlike in BinaryFormat, "*" is allowed here and moves to the end of the data. Too
            // large a count does the same instead of stopping the scan.
            if (count == BINARY_ALL || count > length - offset) {
                offset = length;
            } else {
                offset += count;
            }
            break;
        case 'X':
            if (count == BINARY_NOCOUNT) {
                count = 1;
            }
            // Moving back stops at the first byte, so a field can read the same data again but
            // never anything before it.
            if (count == BINARY_ALL || count > offset) {
                offset = 0;
            } else {
                offset -= count;
            }
            break;
        default:
            BadField(interp, cmd);
            return KEL_ERROR;
        }
    }

// Reached both at the end of the format and when the data runs out, so the two cases differ only
// in the number returned.
done:
    Kel_ResetResult(interp);
    // arg moves on only when a field stores a variable, so the difference is the number of
    // variables set. Three bytes under "c2a4" give 1: "c2" is stored and "a4" finds one byte left.
    // Names beyond those the format uses are ignored.
    Kel_SetObjResult(interp, Kel_NewIntObj(arg - 4));
    return KEL_OK;
}

} // namespace

extern "C" int Kel_BinaryObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *options[] = {"format", "scan", nullptr};
    // The order must match that of options, because the index found there is compared with these
    // constants.
    enum { BINARY_FORMAT, BINARY_SCAN };

    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return KEL_ERROR;
    }
    int index;
    // An unknown option leaves its message in the result, so the error is passed on as it is.
    if (Kel_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    if (index == BINARY_FORMAT) {
        return BinaryFormat(interp, objc, objv);
    }
    // The index can only be that of "scan" here, as the table has just two entries.
    return BinaryScan(interp, objc, objv);
}
