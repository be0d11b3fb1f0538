/* The string command: comparing, searching, slicing, mapping and converting strings by
 * character, with byte arrays counted by bytes; the classes of "string is" live apart. */
#include "kelInt.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Implements the subcommands of one command: the dispatcher at the end matches the second word
// against a table and hands the whole argument vector to a handler, which checks its own word
// count. Handlers leave their answer in the interpreter's result; several return KEL_OK without
// setting one when the answer is empty. Indices count characters, or bytes for a byte array in
// some handlers, and are parsed relative to the length minus 1. Parsing an index may change the
// form of an operand that is the same object, so text needed afterwards is fetched after it.
void SetIntResult(Kel_Interp *interp, long value) { KelSetIntResult(interp, value); }

/* The byte length of the character at p, never reading at or past end. */
int CharBytes(const char *p, const char *end) {
    Kel_UniChar ch;
    return KelUtfToUniCharCounted(p, end, &ch);
}

/* A word that is a prefix, at least two bytes long, of the option. */
bool IsOptionPrefix(const char *word, int length, const char *option) {
    // Two bytes are the dash and one letter, so "-n" passes and a lone "-" does not. A word longer
    // than the option fails because strncmp meets the option's terminator.
    return length > 1 && std::strncmp(word, option, static_cast<size_t>(length)) == 0;
}

/* The -nocase word of map and match when five words were given. */
int NocaseOption(Kel_Interp *interp, int objc, Kel_Obj *const objv[], int *nocasePtr) {
    *nocasePtr = 0;
    // Five words mean that one sits between the subcommand and its two operands, and that one must
    // be the option; with four words there is nothing to check.
    if (objc == 5) {
        int length;
        const char *word = Kel_GetStringFromObj(objv[2], &length);
        if (!IsOptionPrefix(word, length, "-nocase")) {
            Kel_AppendResult(interp, "bad option \"", word, "\": must be -nocase",
                             static_cast<char *>(nullptr));
            return KEL_ERROR;
        }
        *nocasePtr = 1;
    }
    return KEL_OK;
}

// Backs both compare and equal; the flag affects only how match is reported at the end. Three
// routes lead to match: a zero length is a tie at once, a character comparison handles -nocase and
// lengths that can cut the strings, and a plain byte comparison handles the rest.
int CompareCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[], bool equal) {
    if (objc < 4 || objc > 7) {
        Kel_WrongNumArgs(interp, 2, objv, "?-nocase? ?-length int? string1 string2");
        return KEL_ERROR;
    }
    int nocase = 0;
    int reqLength = -1;
    // Only the words before the last two are options, so a string such as "-nocase" in an operand
    // position is compared, not interpreted.
    for (int i = 2; i < objc - 2; i++) {
        int length;
        const char *word = Kel_GetStringFromObj(objv[i], &length);
        if (IsOptionPrefix(word, length, "-nocase")) {
            nocase = 1;
        } else if (IsOptionPrefix(word, length, "-length")) {
            if (i + 1 >= objc - 2) {
                Kel_WrongNumArgs(interp, 2, objv, "?-nocase? ?-length int? string1 string2");
                return KEL_ERROR;
            }
            if (Kel_GetIntFromObj(interp, objv[++i], &reqLength) != KEL_OK) {
                return KEL_ERROR;
            }
        } else {
            Kel_AppendResult(interp, "bad option \"", word, "\": must be -nocase or -length",
                             static_cast<char *>(nullptr));
            return KEL_ERROR;
        }
    }

    int length1, length2;
    const char *string1 = Kel_GetStringFromObj(objv[objc - 2], &length1);
    const char *string2 = Kel_GetStringFromObj(objv[objc - 1], &length2);
    int shorter = length1 < length2 ? length1 : length2;
    long match;
    if (reqLength == 0) {
        match = 0;
    } else if (nocase || (reqLength > 0 && reqLength <= shorter)) {
        // The limit is in characters, so both lengths are recounted from bytes. A limit above the
        // shorter byte length cannot cut that string, which has no more characters than bytes;
        // without -nocase that case goes to the byte route.
        length1 = Kel_NumUtfChars(string1, length1);
        length2 = Kel_NumUtfChars(string2, length2);
        int count = length1 < length2 ? length1 : length2;
        if (reqLength > 0 && reqLength < count) {
            count = reqLength;
        } else if (reqLength < 0) {
            /* No length: the longer string decides once the shorter one is used up. */
            reqLength = length1 > length2 ? length1 : length2;
        }
        match = nocase ? Kel_UtfNcasecmp(string1, string2, static_cast<unsigned long>(count))
                       : Kel_UtfNcmp(string1, string2, static_cast<unsigned long>(count));
        // With "abc" and "abcde", a limit of 3 gives count 3 and a tie, while -nocase with no
        // limit makes reqLength 5, so the difference 3 - 5 decides.
        if (match == 0 && reqLength > count) {
            match = length1 - length2;
        }
    } else {
        match = std::memcmp(string1, string2, static_cast<size_t>(shorter));
        if (match == 0) {
            match = length1 - length2;
        }
    }
    if (equal) {
        Kel_SetObjResult(interp, Kel_NewBooleanObj(match == 0));
    } else {
        SetIntResult(interp, match > 0 ? 1 : (match < 0 ? -1 : 0));
    }
    return KEL_OK;
}

/* The arguments of first and last: the optional start index is relative to the character
 * count of string2 minus 1. */
int SearchArguments(Kel_Interp *interp, int objc, Kel_Obj *const objv[], int *startPtr,
                    int *countPtr) {
    if (objc < 4 || objc > 5) {
        Kel_WrongNumArgs(interp, 2, objv, "string1 string2 ?startIndex?");
        return KEL_ERROR;
    }
    *countPtr = Kel_GetCharLength(objv[3]);
    // *startPtr is left alone when there is no index, so callers must initialise it.
    if (objc == 5) {
        return KelGetIntForIndex(interp, objv[4], *countPtr - 1, startPtr);
    }
    return KEL_OK;
}

int FirstCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    int start = 0, count;
    if (SearchArguments(interp, objc, objv, &start, &count) != KEL_OK) {
        return KEL_ERROR;
    }
    int length1, length2;
    const char *needle = Kel_GetStringFromObj(objv[2], &length1);
    const char *haystack = Kel_GetStringFromObj(objv[3], &length2);
    long match = -1;
    if (objc == 5 && start >= count) {
        SetIntResult(interp, -1);
        return KEL_OK;
    }
    /* In one-byte text a character index is a byte offset. */
    bool oneByte = count == length2;
    if (start < 0) {
        start = 0;
    }
    const char *from = haystack;
    if (start > 0) {
        from = oneByte ? haystack + start : Kel_UtfAtIndex(haystack, start);
    }
    int remaining = length2 - static_cast<int>(from - haystack);
    // An empty needle leaves match at -1.
    if (length1 > 0 && length1 <= remaining) {
        const void *found = memmem(from, static_cast<size_t>(remaining), needle,
                                   static_cast<size_t>(length1));
        if (found != nullptr) {
            int offset = static_cast<int>(static_cast<const char *>(found) - from);
            // The byte offset is turned back into characters and made absolute again. In text
            // whose first two characters take two bytes each, a start of 1 and a hit 2 bytes later
            // give 1 + 1 = 2.
            match = start + (oneByte ? offset : Kel_NumUtfChars(from, offset));
        }
    }
    SetIntResult(interp, match);
    return KEL_OK;
}

int LastCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    int start = 0, count;
    if (SearchArguments(interp, objc, objv, &start, &count) != KEL_OK) {
        return KEL_ERROR;
    }
    int length1, length2;
    const char *needle = Kel_GetStringFromObj(objv[2], &length1);
    const char *haystack = Kel_GetStringFromObj(objv[3], &length2);
    // The highest byte offset at which the needle still fits; it is negative when the needle is
    // longer, and the loop below then does not run.
    long offset = static_cast<long>(length2) - length1;
    if (objc == 5) {
        if (start < 0) {
            SetIntResult(interp, -1);
            return KEL_OK;
        }
        if (start < count) {
            // The match must end no later than character start. For "bc" in "abcabc" with start 4,
            // the first five characters end at byte 5, so offset begins at 3 and the hit is 1, not
            // 4.
            offset = static_cast<long>(Kel_UtfAtIndex(haystack, start + 1) - haystack) - length1;
        }
    }
    long match = -1;
    if (length1 > 0) {
        for (; offset >= 0; offset--) {
            // Stepping back by bytes is enough: in UTF-8 the first byte of a character never
            // equals a continuation byte, so a hit falls on a character boundary.
            if (haystack[offset] == needle[0] &&
                std::memcmp(haystack + offset, needle, static_cast<size_t>(length1)) == 0) {
                match = Kel_NumUtfChars(haystack, static_cast<int>(offset));
                break;
            }
        }
    }
    SetIntResult(interp, match);
    return KEL_OK;
}

int IndexCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc != 4) {
        Kel_WrongNumArgs(interp, 2, objv, "string charIndex");
        return KEL_ERROR;
    }
    int index;
    if (objv[2]->typePtr == &kelByteArrayType) {
        int length;
        Kel_GetByteArrayFromObj(objv[2], &length);
        if (KelGetIntForIndex(interp, objv[3], length - 1, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        if (index >= 0 && index < length) {
            /* The index may have been the same value: fetch the bytes after parsing it. */
            unsigned char *bytes = Kel_GetByteArrayFromObj(objv[2], &length);
            Kel_SetObjResult(interp, Kel_NewByteArrayObj(bytes + index, 1));
        }
        return KEL_OK;
    }
    int length = Kel_GetCharLength(objv[2]);
    if (KelGetIntForIndex(interp, objv[3], length - 1, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    // Out of range is not an error: the result is simply left unset.
    if (index >= 0 && index < length) {
        char buf[KEL_UTF_MAX];
        Kel_UniChar ch = Kel_GetUniChar(objv[2], index);
        int numBytes = Kel_UniCharToUtf(ch, buf);
        Kel_SetObjResult(interp, Kel_NewStringObj(buf, numBytes));
    }
    return KEL_OK;
}

/* Bytes of text short enough to count again each time rather than keep a count for. */
const int SHORT_TEXT = 64;

// Serves both bytelength and length. With bytes set, the size of the string form counts, even for
// a byte array; otherwise a byte array gives its own byte count and other values their characters.
int LengthCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[], bool bytes) {
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 2, objv, "string");
        return KEL_ERROR;
    }
    int length;
    if (bytes) {
        Kel_GetStringFromObj(objv[2], &length);
    } else if (objv[2]->typePtr == &kelByteArrayType) {
        Kel_GetByteArrayFromObj(objv[2], &length);
    } else if (objv[2]->typePtr == NULL && objv[2]->bytes != NULL &&
               objv[2]->length <= SHORT_TEXT) {
        /* Short text without an internal form is counted without one. */
        length = Kel_NumUtfChars(objv[2]->bytes, objv[2]->length);
    } else {
        length = Kel_GetCharLength(objv[2]);
    }
    SetIntResult(interp, length);
    return KEL_OK;
}

// Scans the string once from left to right; at each position the keys are tried in list order and
// the first that matches wins. Replacement text goes to the result and is not scanned again. The
// map {a 1 ab 2} turns "abc" into "1bc": the key ab is not used because a matches first.
int MapCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 4 || objc > 5) {
        Kel_WrongNumArgs(interp, 2, objv, "?-nocase? charMap string");
        return KEL_ERROR;
    }
    int nocase;
    if (NocaseOption(interp, objc, objv, &nocase) != KEL_OK) {
        return KEL_ERROR;
    }
    /* Work on a copy of the map when it is the string itself, so that reading the string
     * cannot disturb the elements. */
    Kel_Obj *mapPtr = objv[objc - 2];
    if (mapPtr == objv[objc - 1]) {
        mapPtr = Kel_DuplicateObj(mapPtr);
    }
    // mapv and the key pointers below point into this list, so the reference is held until the
    // result is built; every return after this point has to drop it.
    Kel_IncrRefCount(mapPtr);
    int mapc;
    Kel_Obj **mapv;
    if (Kel_ListObjGetElements(interp, mapPtr, &mapc, &mapv) != KEL_OK) {
        Kel_DecrRefCount(mapPtr);
        return KEL_ERROR;
    }
    if (mapc == 0) {
        Kel_SetObjResult(interp, objv[objc - 1]);
        Kel_DecrRefCount(mapPtr);
        return KEL_OK;
    }
    if (mapc & 1) {
        Kel_SetResult(interp, const_cast<char *>("char map list unbalanced"), KEL_STATIC);
        Kel_DecrRefCount(mapPtr);
        return KEL_ERROR;
    }
    int numBytes;
    const char *string = Kel_GetStringFromObj(objv[objc - 1], &numBytes);
    if (numBytes == 0) {
        Kel_DecrRefCount(mapPtr);
        return KEL_OK;
    }

    /* Key lengths in the unit of the walk: characters with -nocase, bytes otherwise. */
    int numKeys = mapc / 2;
    std::vector<int> keyBytes(static_cast<size_t>(numKeys));
    std::vector<int> keyUnits(static_cast<size_t>(numKeys));
    std::vector<const char *> keys(static_cast<size_t>(numKeys));
    for (int k = 0; k < numKeys; k++) {
        keys[k] = Kel_GetStringFromObj(mapv[2 * k], &keyBytes[k]);
        keyUnits[k] = nocase ? Kel_NumUtfChars(keys[k], keyBytes[k]) : keyBytes[k];
    }

    /* The result is built in one buffer; text between matches is copied a run at a time. */
    Kel_DString result;
    Kel_DStringInit(&result);
    const char *run = string;
    const char *p = string;
    const char *end = string + numBytes;
    // left counts down in the same unit as keyUnits and keeps a comparison from reading past the
    // string's end.
    int left = nocase ? Kel_NumUtfChars(string, numBytes) : numBytes;
    while (p < end && left > 0) {
        int k = 0;
        for (; k < numKeys; k++) {
            int units = keyUnits[k];
            // An empty key would match everywhere without moving p, so it is passed over.
            if (units < 1 || units > left) {
                continue;
            }
            bool matched;
            if (nocase) {
                matched = Kel_UtfNcasecmp(keys[k], p, static_cast<unsigned long>(units)) == 0;
            } else {
                matched = keys[k][0] == p[0] &&
                          std::memcmp(keys[k], p, static_cast<size_t>(units)) == 0;
            }
            if (matched) {
                break;
            }
        }
        if (k < numKeys) {
            Kel_DStringAppend(&result, run, static_cast<int>(p - run));
            int valueBytes;
            const char *value = Kel_GetStringFromObj(mapv[2 * k + 1], &valueBytes);
            Kel_DStringAppend(&result, value, valueBytes);
            if (nocase) {
                /* The key's characters, measured in the string's own bytes. */
                for (int n = 0; n < keyUnits[k] && p < end; n++) {
                    p += CharBytes(p, end);
                }
            } else {
                p += keyBytes[k];
            }
            left -= keyUnits[k];
            run = p;
        } else {
            // An unmatched character is stepped over whole, so the next comparison starts on a
            // character boundary; nothing is copied yet, since run still marks where the pending
            // text begins.
            int charBytes = CharBytes(p, end);
            p += charBytes;
            left -= nocase ? 1 : charBytes;
        }
    }
    Kel_DStringAppend(&result, run, static_cast<int>(p - run));
    Kel_Obj *resultPtr = Kel_NewStringObj(Kel_DStringValue(&result), Kel_DStringLength(&result));
    Kel_DStringFree(&result);
    Kel_SetObjResult(interp, resultPtr);
    Kel_DecrRefCount(mapPtr);
    return KEL_OK;
}

int MatchCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 4 || objc > 5) {
        Kel_WrongNumArgs(interp, 2, objv, "?-nocase? pattern string");
        return KEL_ERROR;
    }
    int nocase;
    if (NocaseOption(interp, objc, objv, &nocase) != KEL_OK) {
        return KEL_ERROR;
    }
    const char *pattern = Kel_GetString(objv[objc - 2]);
    const char *string = Kel_GetString(objv[objc - 1]);
    Kel_SetObjResult(interp, Kel_NewBooleanObj(Kel_StringCaseMatch(string, pattern, nocase)));
    return KEL_OK;
}

int RangeCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc != 5) {
        Kel_WrongNumArgs(interp, 2, objv, "string first last");
        return KEL_ERROR;
    }
    bool byteArray = objv[2]->typePtr == &kelByteArrayType;
    int length;
    if (byteArray) {
        Kel_GetByteArrayFromObj(objv[2], &length);
    } else {
        length = Kel_GetCharLength(objv[2]);
    }
    int first, last;
    if (KelGetIntForIndex(interp, objv[3], length - 1, &first) != KEL_OK ||
        KelGetIntForIndex(interp, objv[4], length - 1, &last) != KEL_OK) {
        return KEL_ERROR;
    }
    // Both ends are clipped: for "abcdef", -2 and 9 become 0 and 5. A first index past the end
    // leaves last below first, and the result then stays unset.
    if (first < 0) {
        first = 0;
    }
    if (last >= length) {
        last = length - 1;
    }
    if (last >= first) {
        if (byteArray) {
            unsigned char *bytes = Kel_GetByteArrayFromObj(objv[2], &length);
            Kel_SetObjResult(interp, Kel_NewByteArrayObj(bytes + first, last - first + 1));
        } else {
            Kel_SetObjResult(interp, Kel_GetRange(objv[2], first, last));
        }
    }
    return KEL_OK;
}

int RepeatCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc != 4) {
        Kel_WrongNumArgs(interp, 2, objv, "string count");
        return KEL_ERROR;
    }
    int count;
    if (Kel_GetIntFromObj(interp, objv[3], &count) != KEL_OK) {
        return KEL_ERROR;
    }
    if (count == 1) {
        Kel_SetObjResult(interp, objv[2]);
        return KEL_OK;
    }
    int length;
    const char *string = Kel_GetStringFromObj(objv[2], &length);
    if (count < 1 || length == 0) {
        return KEL_OK;
    }
    // Multiplied in 64 bits because the product of two ints can exceed an int: 70000 copies of
    // 70000 bytes would be 4900000000, which is refused.
    long long total = static_cast<long long>(count) * length;
    if (total > INT_MAX) {
        Kel_SetResult(interp, const_cast<char *>("result of string repeat is too large"),
                      KEL_STATIC);
        return KEL_ERROR;
    }
    Kel_Obj *resultPtr = Kel_NewObj();
    Kel_SetObjLength(resultPtr, static_cast<int>(total));
    char *dst = resultPtr->bytes;
    for (int i = 0; i < count; i++) {
        std::memcpy(dst + static_cast<long long>(i) * length, string, static_cast<size_t>(length));
    }
    Kel_SetObjResult(interp, resultPtr);
    return KEL_OK;
}

// Works in Unicode characters: the part before first, the optional new text, then the part after
// last. Replacing 1 to 3 of "abcdef" with "X" keeps 1 character, appends X and then 6 - 3 - 1 = 2
// characters from position 4, giving "aXef".
int ReplaceCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 5 || objc > 6) {
        Kel_WrongNumArgs(interp, 2, objv, "string first last ?string?");
        return KEL_ERROR;
    }
    int length = Kel_GetCharLength(objv[2]);
    int first, last;
    if (KelGetIntForIndex(interp, objv[3], length - 1, &first) != KEL_OK ||
        KelGetIntForIndex(interp, objv[4], length - 1, &last) != KEL_OK) {
        return KEL_ERROR;
    }
    // A range that misses the string leaves it unchanged and also ignores the new text. This is
    // tested before clipping, so that a range wholly before or after the string is not pulled
    // inside it.
    if (last < first || first >= length || last < 0) {
        Kel_SetObjResult(interp, objv[2]);
        return KEL_OK;
    }
    if (first < 0) {
        first = 0;
    }
    if (last >= length) {
        last = length - 1;
    }
    length = Kel_GetCharLength(objv[2]);
    Kel_Obj *resultPtr = Kel_NewUnicodeObj(Kel_GetUnicode(objv[2]), first);
    if (objc == 6) {
        Kel_AppendObjToObj(resultPtr, objv[5]);
    }
    /* Appending the new text may have touched the value when it is the same object. */
    length = Kel_GetCharLength(objv[2]);
    if (last + 1 < length) {
        Kel_AppendUnicodeToObj(resultPtr, Kel_GetUnicode(objv[2]) + last + 1, length - last - 1);
    }
    Kel_SetObjResult(interp, resultPtr);
    return KEL_OK;
}

// Indexed by the number the dispatcher passes: 0 lower, 1 upper, 2 title; the order here and there
// must agree.
int (*const caseProcs[3])(char *) = {Kel_UtfToLower, Kel_UtfToUpper, Kel_UtfToTitle};

/* Converts length bytes of text in place and appends what they became. */
void AppendConverted(Kel_Obj *resultPtr, const char *text, int length, int (*convert)(char *)) {
    // The converters write over their argument, so they get a private, NUL-terminated copy instead
    // of the value's own bytes.
    std::vector<char> copy(text, text + length);
    copy.push_back('\0');
    int newLength = convert(copy.data());
    Kel_AppendToObj(resultPtr, copy.data(), newLength);
}

int CaseCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[], int which) {
    if (objc < 3 || objc > 5) {
        Kel_WrongNumArgs(interp, 2, objv, "string ?first? ?last?");
        return KEL_ERROR;
    }
    int (*convert)(char *) = caseProcs[which];
    int numBytes;
    const char *string = Kel_GetStringFromObj(objv[2], &numBytes);
    if (objc == 3) {
        Kel_Obj *resultPtr = Kel_NewObj();
        AppendConverted(resultPtr, string, numBytes, convert);
        Kel_SetObjResult(interp, resultPtr);
        return KEL_OK;
    }
    int length = Kel_NumUtfChars(string, numBytes);
    int first, last;
    if (KelGetIntForIndex(interp, objv[3], length - 1, &first) != KEL_OK) {
        return KEL_ERROR;
    }
    if (first < 0) {
        first = 0;
    }
    last = first;
    if (objc == 5 && KelGetIntForIndex(interp, objv[4], length - 1, &last) != KEL_OK) {
        return KEL_ERROR;
    }
    if (last >= length) {
        last = length - 1;
    }
    // first is not clipped at the top, so a start past the end arrives here with last below first
    // and returns the value unchanged.
    if (last < first) {
        Kel_SetObjResult(interp, objv[2]);
        return KEL_OK;
    }
    // The index may be the same object as the string, so the pointer and byte count are taken
    // again before use.
    string = Kel_GetStringFromObj(objv[2], &numBytes);
    const char *start = Kel_UtfAtIndex(string, first);
    // end is counted on from start, not from the beginning. For characters 2 to 3 of "abcdef",
    // start is at c and end at e; with toupper the pieces "ab", "CD" and "ef" are joined.
    const char *end = Kel_UtfAtIndex(start, last - first + 1);
    Kel_Obj *resultPtr = Kel_NewStringObj(string, static_cast<int>(start - string));
    AppendConverted(resultPtr, start, static_cast<int>(end - start), convert);
    Kel_AppendToObj(resultPtr, end, numBytes - static_cast<int>(end - string));
    Kel_SetObjResult(interp, resultPtr);
    return KEL_OK;
}

/* 1 when the character is one of the trim characters. */
bool InSet(Kel_UniChar ch, const std::vector<Kel_UniChar> &set) {
    for (Kel_UniChar member : set) {
        if (member == ch) {
            return true;
        }
    }
    return false;
}

int TrimCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[], bool left, bool right) {
    if (objc < 3 || objc > 4) {
        Kel_WrongNumArgs(interp, 2, objv, "string ?chars?");
        return KEL_ERROR;
    }
    const char *chars = " \t\n\r";
    int numChars = 4;
    if (objc == 4) {
        chars = Kel_GetStringFromObj(objv[3], &numChars);
    }
    // The set is decoded to characters first, so a multi-byte trim character is compared whole and
    // not byte by byte. An empty chars argument gives an empty set, and nothing is trimmed.
    std::vector<Kel_UniChar> set;
    for (const char *p = chars, *e = chars + numChars; p < e;) {
        Kel_UniChar ch;
        p += KelUtfToUniCharCounted(p, e, &ch);
        set.push_back(ch);
    }

    int numBytes;
    const char *string = Kel_GetStringFromObj(objv[2], &numBytes);
    const char *end = string + numBytes;
    const char *p = string;
    if (left) {
        while (p < end) {
            Kel_UniChar ch;
            int n = KelUtfToUniCharCounted(p, end, &ch);
            if (!InSet(ch, set)) {
                break;
            }
            p += n;
        }
    }
    const char *stop = end;
    if (right) {
        /* The end of the last character outside the set, found walking forwards. */
        stop = p;
        // Each character outside the set moves stop to just after itself. For "xaxbx" trimmed of x
        // on both sides, p is at the a, and stop goes to 2 and then 4, leaving "axb". If all
        // characters are in the set, stop stays at p and the result is empty.
        for (const char *q = p; q < end;) {
            Kel_UniChar ch;
            q += KelUtfToUniCharCounted(q, end, &ch);
            if (!InSet(ch, set)) {
                stop = q;
            }
        }
    }
    Kel_SetObjResult(interp, Kel_NewStringObj(p, static_cast<int>(stop - p)));
    return KEL_OK;
}

// Finds the edge of the run of word characters around index. In "ab cd", wordend gives 2 for index
// 0, and wordstart gives 3 for index 4.
int WordCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[], bool wordEnd) {
    if (objc != 4) {
        Kel_WrongNumArgs(interp, 2, objv, "string index");
        return KEL_ERROR;
    }
    int length = Kel_GetCharLength(objv[2]);
    int index;
    if (KelGetIntForIndex(interp, objv[3], length - 1, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    length = Kel_GetCharLength(objv[2]);
    int cur;
    if (wordEnd) {
        if (index < 0) {
            index = 0;
        }
        if (index < length) {
            for (cur = index; cur < length; cur++) {
                if (!Kel_UniCharIsWordChar(Kel_GetUniChar(objv[2], cur))) {
                    break;
                }
            }
            // The character at index is not a word character and counts as a word of its own, so
            // the end is one past it: index 2 in "ab cd" gives 3.
            if (cur == index) {
                cur++;
            }
        } else {
            cur = length;
        }
    } else {
        if (index >= length) {
            index = length - 1;
        }
        // Zero is the answer for an index at or before the first character, and for an empty
        // string, where index has been clipped to -1.
        cur = 0;
        if (index > 0) {
            for (cur = index; cur >= 0; cur--) {
                if (!Kel_UniCharIsWordChar(Kel_GetUniChar(objv[2], cur))) {
                    break;
                }
            }
            // The loop stops one before the word, at -1 if the word opens the string, so one is
            // added back. When the character at index itself stopped the loop, cur stays there.
            if (cur != index) {
                cur++;
            }
        }
    }
    SetIntResult(interp, cur);
    return KEL_OK;
}

} // namespace

// Stores an integer result, reusing the interpreter's current result object when nobody else
// refers to it and making a new one otherwise. Changing a shared object in place would alter the
// value its other holders see.
void KelSetIntResult(Kel_Interp *interp, long value) {
    Interp *iPtr = reinterpret_cast<Interp *>(interp);
    Kel_Obj *resultPtr = iPtr->objResultPtr;
    if (resultPtr->refCount == 1 && iPtr->result == iPtr->resultSpace &&
        iPtr->resultSpace[0] == '\0' && iPtr->freeProc == KEL_STATIC) {
        /* Only the interpreter holds its result value and there is no string result: the
         * value takes the number itself (an empty reset value directly, as Kel_SetLongObj
         * leaves it). */
        if (resultPtr->typePtr == nullptr && resultPtr->bytes == kelEmptyStringRep) {
            // With no type and the shared empty string as text, there is nothing to free before
            // overwriting; a null bytes pointer means the text has yet to be generated from the
            // number.
            resultPtr->internalRep.longValue = KelWrap32(value);
            resultPtr->typePtr = &kelIntType;
            resultPtr->bytes = nullptr;
            return;
        }
        Kel_SetLongObj(resultPtr, value);
        return;
    }
    Kel_SetObjResult(interp, Kel_NewLongObj(value));
}

extern "C" int Kel_StringObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    // The index into this table is used directly as the enum value below, so both lists must keep
    // the same order; nullptr ends the table.
    static const char *options[] = {"bytelength", "compare",  "equal",    "first",    "index",
                                    "is",         "last",     "length",   "map",      "match",
                                    "range",      "repeat",   "replace",  "tolower",  "toupper",
                                    "totitle",    "trim",     "trimleft", "trimright", "wordend",
                                    "wordstart",  nullptr};
    enum {
        STR_BYTELENGTH, STR_COMPARE, STR_EQUAL, STR_FIRST, STR_INDEX, STR_IS, STR_LAST,
        STR_LENGTH, STR_MAP, STR_MATCH, STR_RANGE, STR_REPEAT, STR_REPLACE, STR_TOLOWER,
        STR_TOUPPER, STR_TOTITLE, STR_TRIM, STR_TRIMLEFT, STR_TRIMRIGHT, STR_WORDEND,
        STR_WORDSTART
    };

    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option arg ?arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    switch (index) {
    case STR_BYTELENGTH:
        return LengthCmd(interp, objc, objv, true);
    case STR_COMPARE:
        return CompareCmd(interp, objc, objv, false);
    case STR_EQUAL:
        return CompareCmd(interp, objc, objv, true);
    case STR_FIRST:
        return FirstCmd(interp, objc, objv);
    case STR_INDEX:
        return IndexCmd(interp, objc, objv);
    case STR_IS:
        return KelStringIsCmd(interp, objc, objv);
    case STR_LAST:
        return LastCmd(interp, objc, objv);
    case STR_LENGTH:
        return LengthCmd(interp, objc, objv, false);
    case STR_MAP:
        return MapCmd(interp, objc, objv);
    case STR_MATCH:
        return MatchCmd(interp, objc, objv);
    case STR_RANGE:
        return RangeCmd(interp, objc, objv);
    case STR_REPEAT:
        return RepeatCmd(interp, objc, objv);
    case STR_REPLACE:
        return ReplaceCmd(interp, objc, objv);
    case STR_TOLOWER:
        return CaseCmd(interp, objc, objv, 0);
    case STR_TOUPPER:
        return CaseCmd(interp, objc, objv, 1);
    case STR_TOTITLE:
        return CaseCmd(interp, objc, objv, 2);
    case STR_TRIM:
        return TrimCmd(interp, objc, objv, true, true);
    case STR_TRIMLEFT:
        return TrimCmd(interp, objc, objv, true, false);
    case STR_TRIMRIGHT:
        return TrimCmd(interp, objc, objv, false, true);
    case STR_WORDEND:
        return WordCmd(interp, objc, objv, true);
    case STR_WORDSTART:
        return WordCmd(interp, objc, objv, false);
    default:
        return KEL_ERROR;
    }
}
