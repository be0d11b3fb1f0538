/* "string is": whether a string belongs to a character class or reads as a boolean,
 * integer or double, with -strict for empty strings and -failindex for the failing index. */
#include "kelInt.h"

#include <cstring>

#include "kelParseNum.h"

namespace {

// Decides whether a word belongs to a named class and can store where the test failed.
// KelStringIsCmd reads the class and options, fetches the text once and hands it to a test of
// decoded characters, raw bytes, boolean words or numbers. The character, byte and number tests
// write an index through failPtr when they fail and leave it alone when they pass. The boolean
// test reports no index, so the command's starting value of 0 stands for it. A negative answer is
// still a successful command; errors are kept for bad arguments and a failed variable store.
const char *const usage = "?-strict? ?-failindex var? str";

// A lone "-" is refused because it would fit both options, while "-s" or "-fail" is enough to pick
// one. A word longer than the option fails too, as the comparison then meets the option's
// terminating zero.
bool IsOptionPrefix(const char *word, int length, const char *option) {
    return length > 1 && std::strncmp(word, option, static_cast<size_t>(length)) == 0;
}

/* Every character passes the test; *failPtr is the index of the first that does not. */
bool AllChars(const char *string, int numBytes, int (*test)(int), int *failPtr) {
    const char *end = string + numBytes;
    int index = 0;
    // p moves by bytes and index by characters, so for "é1" tested as letters the reported index
    // is 1 although the digit sits at byte 2.
    for (const char *p = string; p < end; index++) {
        Kel_UniChar ch;
        p += KelUtfToUniCharCounted(p, end, &ch);
        if (!test(ch)) {
            *failPtr = index;
            return false;
        }
    }
    return true;
}

bool IsAsciiByte(unsigned char c) { return c < 0x80; }

bool IsHexByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/* Every byte passes the test; *failPtr is the index of the first that does not (the bytes
 * before it are ASCII, so it is also a character index). */
bool AllBytes(const char *string, int numBytes, bool (*test)(unsigned char), int *failPtr) {
    // No decoding is needed: the bytes of a multi-byte character are all 0x80 or above, and both
    // tests used here refuse such a byte.
    for (int i = 0; i < numBytes; i++) {
        if (!test(static_cast<unsigned char>(string[i]))) {
            *failPtr = i;
            return false;
        }
    }
    return true;
}

// *valuePtr may be relied on only after a true return. A value already held as a boolean answers
// from its internal form without parsing its text.
bool IsBoolean(Kel_Obj *objPtr, const char *string, int *valuePtr) {
    if (objPtr->typePtr == &kelBooleanType) {
        *valuePtr = static_cast<int>(objPtr->internalRep.longValue);
        return true;
    }
    return Kel_GetBoolean(nullptr, string, valuePtr) == KEL_OK;
}

// Acceptance is decided first; the second scan below runs only for a refused string and serves to
// find the index.
bool IsInteger(Kel_Obj *objPtr, const char *string, int *failPtr) {
    int value;
    if (objPtr->typePtr == &kelIntType || Kel_GetInt(nullptr, string, &value) == KEL_OK) {
        return true;
    }
    const char *stop;
    int overflow;
    KelStrToUL32(string, &stop, 0, &overflow);
    // An overflow has no single offending character, so it is reported as -1, which no real index
    // can equal.
    if (overflow) {
        *failPtr = -1;
    } else if (stop == string) {
        *failPtr = 0;
    } else {
        // Blanks after the number are allowed, so the failure lies at the first character past
        // them: if the scan of "12 ab" stops at 2, the index becomes 3.
        while (KelIsParseSpace(*stop)) {
            stop++;
        }
        *failPtr = static_cast<int>(stop - string);
    }
    return false;
}

// Tries the text as an integer first and as a floating-point number second. An integer or double
// internal form is accepted at once.
bool IsDouble(Kel_Obj *objPtr, const char *string, int numBytes, int *failPtr) {
    if (objPtr->typePtr == &kelIntType || objPtr->typePtr == &kelDoubleType) {
        return true;
    }
    const char *stop;
    if (KelLooksLikeInt(string, numBytes)) {
        int overflow;
        KelStrToUL32(string, &stop, 0, &overflow);
        // The integer scan settles the matter only if it used the whole string. Otherwise, as with
        // "12 " or "1.5", the floating-point scan decides.
        if (stop == string + numBytes) {
            if (overflow) {
                *failPtr = -1;
                return false;
            }
            return true;
        }
    }
    int rangeError;
    KelStrToD(string, &stop, &rangeError);
    if (rangeError) {
        *failPtr = -1;
        return false;
    }
    if (stop == string) {
        *failPtr = 0;
        return false;
    }
    while (KelIsParseSpace(*stop)) {
        stop++;
    }
    // Comparing with the counted end, not with a zero byte, also refuses text that goes on after
    // an embedded zero. The byte offset is turned into a character index for the caller.
    if (stop != string + numBytes) {
        *failPtr = Kel_NumUtfChars(string, static_cast<int>(stop - string));
        return false;
    }
    return true;
}

} // namespace

extern "C" int KelStringIsCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *classes[] = {"alnum",   "alpha", "ascii",   "control",  "boolean",
                                    "digit",   "double", "false",  "graph",    "integer",
                                    "lower",   "print", "punct",   "space",    "true",
                                    "upper",   "wordchar", "xdigit", nullptr};
    // The order must match the classes table, because the table position found by the lookup is
    // used directly as the switch value: "digit" is entry 5 and so is IS_DIGIT.
    enum {
        IS_ALNUM, IS_ALPHA, IS_ASCII, IS_CONTROL, IS_BOOLEAN, IS_DIGIT, IS_DOUBLE, IS_FALSE,
        IS_GRAPH, IS_INTEGER, IS_LOWER, IS_PRINT, IS_PUNCT, IS_SPACE, IS_TRUE, IS_UPPER,
        IS_WORDCHAR, IS_XDIGIT
    };

    // Four words are the bare form with class and string; -strict adds one and -failindex with its
    // variable adds two, which gives seven at most.
    if (objc < 4 || objc > 7) {
        Kel_WrongNumArgs(interp, 2, objv, "class ?-strict? ?-failindex var? str");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[2], classes, "class", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    bool strict = false;
    Kel_Obj *failVarPtr = nullptr;
    // The loop stops before the last word, which is the string to test even if it reads "-strict".
    for (int i = 3; i < objc - 1; i++) {
        int length;
        const char *word = Kel_GetStringFromObj(objv[i], &length);
        if (IsOptionPrefix(word, length, "-strict")) {
            strict = true;
        } else if (IsOptionPrefix(word, length, "-failindex")) {
            // The variable name may not be the last word: with five words and -failindex at
            // position 3, position 4 is the string and no name is left.
            if (i + 1 >= objc - 1) {
                Kel_WrongNumArgs(interp, 3, objv, usage);
                return KEL_ERROR;
            }
            failVarPtr = objv[++i];
        } else {
            Kel_AppendResult(interp, "bad option \"", word, "\": must be -strict or -failindex",
                             static_cast<char *>(nullptr));
            return KEL_ERROR;
        }
    }

    Kel_Obj *objPtr = objv[objc - 1];
    int numBytes;
    const char *string = Kel_GetStringFromObj(objPtr, &numBytes);
    int failAt = 0;
    bool result;
    if (numBytes == 0) {
        // Empty text passes every class unless -strict is given, and then fails with index 0.
        result = !strict;
    } else {
        int value;
        switch (index) {
        case IS_ALNUM:
            result = AllChars(string, numBytes, Kel_UniCharIsAlnum, &failAt);
            break;
        case IS_ALPHA:
            result = AllChars(string, numBytes, Kel_UniCharIsAlpha, &failAt);
            break;
        case IS_ASCII:
            result = AllBytes(string, numBytes, IsAsciiByte, &failAt);
            break;
        case IS_CONTROL:
            result = AllChars(string, numBytes, Kel_UniCharIsControl, &failAt);
            break;
        case IS_BOOLEAN:
            result = IsBoolean(objPtr, string, &value);
            break;
        case IS_DIGIT:
            result = AllChars(string, numBytes, Kel_UniCharIsDigit, &failAt);
            break;
        case IS_DOUBLE:
            result = IsDouble(objPtr, string, numBytes, &failAt);
            break;
        case IS_FALSE:
            // The order of the operands matters, since value is set only when IsBoolean succeeds.
            result = IsBoolean(objPtr, string, &value) && !value;
            break;
        case IS_GRAPH:
            result = AllChars(string, numBytes, Kel_UniCharIsGraph, &failAt);
            break;
        case IS_INTEGER:
            result = IsInteger(objPtr, string, &failAt);
            break;
        case IS_LOWER:
            result = AllChars(string, numBytes, Kel_UniCharIsLower, &failAt);
            break;
        case IS_PRINT:
            result = AllChars(string, numBytes, Kel_UniCharIsPrint, &failAt);
            break;
        case IS_PUNCT:
            result = AllChars(string, numBytes, Kel_UniCharIsPunct, &failAt);
            break;
        case IS_SPACE:
            result = AllChars(string, numBytes, Kel_UniCharIsSpace, &failAt);
            break;
        case IS_TRUE:
            result = IsBoolean(objPtr, string, &value) && value;
            break;
        case IS_UPPER:
            result = AllChars(string, numBytes, Kel_UniCharIsUpper, &failAt);
            break;
        case IS_WORDCHAR:
            result = AllChars(string, numBytes, Kel_UniCharIsWordChar, &failAt);
            break;
        case IS_XDIGIT:
        default:
            result = AllBytes(string, numBytes, IsHexByte, &failAt);
            break;
        }
    }

    // The variable is written only on failure; after a success it keeps its former value.
    if (!result && failVarPtr != nullptr) {
        Kel_Obj *failAtPtr = Kel_NewIntObj(failAt);
        // This reference keeps the index object alive through the store, whether or not the
        // variable takes it, and the release below then balances it.
        Kel_IncrRefCount(failAtPtr);
        bool stored = Kel_ObjSetVar2(interp, failVarPtr, nullptr, failAtPtr, KEL_LEAVE_ERR_MSG) != nullptr;
        Kel_DecrRefCount(failAtPtr);
        if (!stored) {
            return KEL_ERROR;
        }
    }
    // The result is set after the store, so that a failed store leaves its own message in the
    // interpreter.
    Kel_SetObjResult(interp, Kel_NewBooleanObj(result));
    return KEL_OK;
}
