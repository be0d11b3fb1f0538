/* The list commands that build and inspect lists: list, llength, lindex, lrange, linsert,
 * lreplace, lsearch, join and split. */
#include "kelInt.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

/* The elements of a list value again when parsing an index changed its internal form (the
 * same value given as list and index). */
int RefetchElements(Kel_Interp *interp, Kel_Obj *listPtr, int *objcPtr, Kel_Obj ***objvPtr) {
    // Once the value has lost its list type, the array fetched earlier has been freed and the
    // caller's pointers are stale. In "lindex $x $x" both words can be one value, and reading it
    // as an index may replace its list form. While the type is still list, the pointers hold and
    // nothing is done.
    if (listPtr->typePtr != &kelListType) {
        return Kel_ListObjGetElements(interp, listPtr, objcPtr, objvPtr);
    }
    return KEL_OK;
}

/* Pattern matching for "lsearch -regexp": 1, 0, or -1 with a message. */
int RegExpMatch(Kel_Interp *interp, Kel_Obj *stringPtr, Kel_Obj *patternPtr) {
    return Kel_RegExpMatchObj(interp, stringPtr, patternPtr);
}

} // namespace

extern "C" {

int Kel_ListObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    // Without arguments the result is left as it is.
    if (objc > 1) {
        Kel_SetObjResult(interp, Kel_NewListObj(objc - 1, &objv[1]));
    }
    return KEL_OK;
}

int Kel_LlengthObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc != 2) {
        Kel_WrongNumArgs(interp, 1, objv, "list");
        return KEL_ERROR;
    }
    int length;
    // This converts the argument to a list in place, so later list commands on the same value need
    // not parse it again.
    if (Kel_ListObjLength(interp, objv[1], &length) != KEL_OK) {
        return KEL_ERROR;
    }
    Kel_SetObjResult(interp, Kel_NewIntObj(length));
    return KEL_OK;
}

int Kel_LindexObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 1, objv, "list index");
        return KEL_ERROR;
    }
    int listLen;
    Kel_Obj **elemPtrs;
    // elemPtrs points into the list's own array and carries no references, so it is good for as
    // long as the value keeps its list form.
    if (Kel_ListObjGetElements(interp, objv[1], &listLen, &elemPtrs) != KEL_OK) {
        return KEL_ERROR;
    }
    int index;
    // The third argument is what "end" stands for: 2 for a list of three elements, -1 for an empty
    // one.
    if (KelGetIntForIndex(interp, objv[2], listLen - 1, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    // An index outside the list is not an error; the command succeeds without setting a result.
    if (index < 0 || index >= listLen) {
        return KEL_OK;
    }
    if (RefetchElements(interp, objv[1], &listLen, &elemPtrs) != KEL_OK) {
        return KEL_ERROR;
    }
    // The element value itself becomes the result, without a copy of its text.
    Kel_SetObjResult(interp, elemPtrs[index]);
    return KEL_OK;
}

int Kel_LrangeObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc != 4) {
        Kel_WrongNumArgs(interp, 1, objv, "list first last");
        return KEL_ERROR;
    }
    int listLen;
    Kel_Obj **elemPtrs;
    if (Kel_ListObjGetElements(interp, objv[1], &listLen, &elemPtrs) != KEL_OK) {
        return KEL_ERROR;
    }
    int first, last;
    // Either index may be the list value itself, so both are parsed before the elements are
    // fetched again.
    if (KelGetIntForIndex(interp, objv[2], listLen - 1, &first) != KEL_OK ||
        KelGetIntForIndex(interp, objv[3], listLen - 1, &last) != KEL_OK) {
        return KEL_ERROR;
    }
    // Both ends are cut to the list. With five elements, -2 to 9 becomes 0 to 4 and yields five
    // elements; an empty list gives last = -1, which is below first and ends the command without a
    // result.
    if (first < 0) {
        first = 0;
    }
    if (last >= listLen) {
        last = listLen - 1;
    }
    if (last < first) {
        return KEL_OK;
    }
    if (RefetchElements(interp, objv[1], &listLen, &elemPtrs) != KEL_OK) {
        return KEL_ERROR;
    }
    // The new list has its own array but shares the element values, each gaining a reference.
    Kel_SetObjResult(interp, Kel_NewListObj(last - first + 1, &elemPtrs[first]));
    return KEL_OK;
}

int Kel_LinsertObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 4) {
        Kel_WrongNumArgs(interp, 1, objv, "list index element ?element ...?");
        return KEL_ERROR;
    }
    int len;
    // The length is all that is needed here. Should parsing the index take away the list form, the
    // list operations below convert the value again, so there are no element pointers to refresh.
    if (Kel_ListObjLength(interp, objv[1], &len) != KEL_OK) {
        return KEL_ERROR;
    }
    /* "end" here means after the last element. */
    int index;
    if (KelGetIntForIndex(interp, objv[2], len, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    // An index beyond the end appends. A negative one is passed on and raised to 0 by
    // Kel_ListObjReplace, so it inserts at the front.
    if (index > len) {
        index = len;
    }
    Kel_Obj *listPtr = objv[1];
    bool isDuplicate = false;
    // The list operations below panic on a shared value, so such a value is copied first. An
    // unshared one is changed in place and becomes the result, which spares copying the whole
    // array.
    if (Kel_IsShared(listPtr)) {
        listPtr = Kel_DuplicateObj(listPtr);
        isDuplicate = true;
    }
    int result;
    // One element at the end goes through the append call, which can use spare room in the array
    // and has no tail to move.
    if (index == len && objc == 4) {
        result = Kel_ListObjAppendElement(interp, listPtr, objv[3]);
    } else {
        result = Kel_ListObjReplace(interp, listPtr, index, 0, objc - 3, &objv[3]);
    }
    if (result != KEL_OK) {
        // A copy made here has no other owner and must be dropped; the argument itself belongs to
        // the caller.
        if (isDuplicate) {
            Kel_DecrRefCount(listPtr);
        }
        return result;
    }
    Kel_SetObjResult(interp, listPtr);
    return KEL_OK;
}

int Kel_LreplaceObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 4) {
        Kel_WrongNumArgs(interp, 1, objv, "list first last ?element element ...?");
        return KEL_ERROR;
    }
    int numElems;
    if (Kel_ListObjLength(interp, objv[1], &numElems) != KEL_OK) {
        return KEL_ERROR;
    }
    int first, last;
    if (KelGetIntForIndex(interp, objv[2], numElems - 1, &first) != KEL_OK ||
        KelGetIntForIndex(interp, objv[3], numElems - 1, &last) != KEL_OK) {
        return KEL_ERROR;
    }
    if (first < 0) {
        first = 0;
    }
    // For three elements, a first index of 3 is an error, although last may lie beyond the end. An
    // empty list is exempt, so elements can be put into it with any first index.
    if (first >= numElems && numElems > 0) {
        Kel_AppendResult(interp, "list doesn't contain element ", Kel_GetString(objv[2]),
                         static_cast<char *>(nullptr));
        return KEL_ERROR;
    }
    if (last >= numElems) {
        last = numElems - 1;
    }
    // With first 1 and last 3 this is 3. When last lies before first nothing is removed, and the
    // new elements are inserted in front of first.
    int numToDelete = (first <= last) ? last - first + 1 : 0;

    Kel_Obj *listPtr = objv[1];
    bool isDuplicate = false;
    if (Kel_IsShared(listPtr)) {
        listPtr = Kel_DuplicateObj(listPtr);
        isDuplicate = true;
    }
    // Without replacement words the element count is 0 and this is a plain deletion.
    int result = Kel_ListObjReplace(interp, listPtr, first, numToDelete, objc - 4, &objv[4]);
    if (result != KEL_OK) {
        if (isDuplicate) {
            Kel_DecrRefCount(listPtr);
        }
        return result;
    }
    Kel_SetObjResult(interp, listPtr);
    return KEL_OK;
}

int Kel_LsearchObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *options[] = {"-exact", "-glob", "-regexp", nullptr};
    enum { EXACT, GLOB, REGEXP };

    if (objc < 3 || objc > 4) {
        Kel_WrongNumArgs(interp, 1, objv, "?mode? list pattern");
        return KEL_ERROR;
    }
    // Kel_GetIndexFromObj writes a position in options into mode, so the enum must keep the order
    // of that table.
    int mode = GLOB;
    if (objc == 4 &&
        Kel_GetIndexFromObj(interp, objv[1], options, "search mode", 0, &mode) != KEL_OK) {
        return KEL_ERROR;
    }
    /* A pattern that is the list value itself must not take the elements' form away. */
    Kel_Obj *listPtr = objv[objc - 2];
    Kel_Obj *patternPtr = objv[objc - 1];
    if (listPtr == patternPtr) {
        listPtr = Kel_DuplicateObj(listPtr);
    }
    // This reference keeps the elements in place during the search and, for a duplicate, is the
    // one whose release at the end frees it.
    Kel_IncrRefCount(listPtr);
    int listLen;
    Kel_Obj **listv;
    if (Kel_ListObjGetElements(interp, listPtr, &listLen, &listv) != KEL_OK) {
        Kel_DecrRefCount(listPtr);
        return KEL_ERROR;
    }
    int patternLen;
    const char *pattern = Kel_GetStringFromObj(patternPtr, &patternLen);
    int index = -1;
    int result = KEL_OK;
    for (int i = 0; i < listLen; i++) {
        int match = 0;
        switch (mode) {
        case EXACT: {
            int elemLen;
            const char *bytes = Kel_GetStringFromObj(listv[i], &elemLen);
            // Comparing the lengths first keeps memcmp inside both strings, and counted bytes let
            // elements with embedded nulls match exactly.
            match = elemLen == patternLen &&
                    std::memcmp(bytes, pattern, static_cast<size_t>(elemLen)) == 0;
            break;
        }
        case GLOB:
            match = Kel_StringMatch(Kel_GetString(listv[i]), pattern);
            break;
        case REGEXP:
        default:
            match = RegExpMatch(interp, listv[i], patternPtr);
            // The matcher has left its message in the interpreter, so the search stops and the
            // index is not stored over it.
            if (match < 0) {
                result = KEL_ERROR;
            }
            break;
        }
        if (result != KEL_OK) {
            break;
        }
        if (match) {
            index = i;
            break;
        }
    }
    // Both the error and the normal way out pass here. The elements may be gone afterwards, but
    // the index is a plain number.
    Kel_DecrRefCount(listPtr);
    if (result == KEL_OK) {
        Kel_SetObjResult(interp, Kel_NewIntObj(index));
    }
    return result;
}

int Kel_JoinObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 2 || objc > 3) {
        Kel_WrongNumArgs(interp, 1, objv, "list ?joinString?");
        return KEL_ERROR;
    }
    int listLen;
    Kel_Obj **elemPtrs;
    if (Kel_ListObjGetElements(interp, objv[1], &listLen, &elemPtrs) != KEL_OK) {
        return KEL_ERROR;
    }
    const char *joinString = " ";
    int joinLength = 1;
    if (objc == 3) {
        joinString = Kel_GetStringFromObj(objv[2], &joinLength);
    }
    Kel_Obj *resultPtr = Kel_NewObj();
    for (int i = 0; i < listLen; i++) {
        // The separator goes in front of each element but the first, so three elements get two
        // separators, and a single element gets none.
        if (i > 0) {
            Kel_AppendToObj(resultPtr, joinString, joinLength);
        }
        int length;
        const char *bytes = Kel_GetStringFromObj(elemPtrs[i], &length);
        Kel_AppendToObj(resultPtr, bytes, length);
    }
    Kel_SetObjResult(interp, resultPtr);
    return KEL_OK;
}

int Kel_SplitObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 2 || objc > 3) {
        Kel_WrongNumArgs(interp, 1, objv, "string ?splitChars?");
        return KEL_ERROR;
    }
    const char *splitChars = " \n\t\r";
    int splitCharLen = 4;
    if (objc == 3) {
        splitChars = Kel_GetStringFromObj(objv[2], &splitCharLen);
    }
    int stringLen;
    const char *string = Kel_GetStringFromObj(objv[1], &stringLen);
    const char *end = string + stringLen;
    Kel_Obj *listPtr = Kel_NewListObj(0, nullptr);

    if (stringLen == 0) {
        /* An empty string has no fields. */
    } else if (splitCharLen == 0) {
        /* One element per character; equal characters share one value. */
        Kel_HashTable charObjs;
        // The character code itself is the key, cast to a pointer that is never followed.
        Kel_InitHashTable(&charObjs, KEL_ONE_WORD_KEYS);
        for (const char *p = string; p < end;) {
            Kel_UniChar ch;
            int len = KelUtfToUniCharCounted(p, end, &ch);
            int isNew;
            Kel_HashEntry *hPtr = Kel_CreateHashEntry(
                &charObjs, reinterpret_cast<const char *>(static_cast<uintptr_t>(ch)), &isNew);
            Kel_Obj *objPtr;
            if (isNew) {
                // For "aba" two values are made and three elements appended, the first and third
                // being the same value.
                objPtr = Kel_NewStringObj(p, len);
                Kel_SetHashValue(hPtr, objPtr);
            } else {
                objPtr = static_cast<Kel_Obj *>(Kel_GetHashValue(hPtr));
            }
            Kel_ListObjAppendElement(nullptr, listPtr, objPtr);
            p += len;
        }
        // The table took no references of its own; the list holds one for each element, so the
        // values outlive the table.
        Kel_DeleteHashTable(&charObjs);
    } else {
        // The separators are decoded once here, so each may be a character of several bytes and is
        // still matched as a whole.
        std::vector<Kel_UniChar> separators;
        for (const char *p = splitChars, *e = splitChars + splitCharLen; p < e;) {
            Kel_UniChar ch;
            p += KelUtfToUniCharCounted(p, e, &ch);
            separators.push_back(ch);
        }
        /* One-byte characters are looked up in a table without decoding. */
        bool oneByteSeparator[0x80] = {};
        for (Kel_UniChar sep : separators) {
            if (sep < 0x80) {
                oneByteSeparator[sep] = true;
            }
        }
        // The field being collected runs from here up to p. Splitting "a,,b" at commas cuts off 0
        // to 1, then the empty 2 to 2, and leaves 3 to 4 for the end: "a", "" and "b".
        const char *elementStart = string;
        for (const char *p = string; p < end;) {
            unsigned char byte = static_cast<unsigned char>(*p);
            // In UTF-8 a byte below 0x80 is a complete character and never part of a longer one,
            // so it can be tested alone.
            if (byte < 0x80) {
                if (oneByteSeparator[byte]) {
                    Kel_ListObjAppendElement(
                        nullptr, listPtr,
                        Kel_NewStringObj(elementStart, static_cast<int>(p - elementStart)));
                    elementStart = p + 1;
                }
                p++;
                continue;
            }
            Kel_UniChar ch;
            int len = KelUtfToUniCharCounted(p, end, &ch);
            bool isSeparator = false;
            for (Kel_UniChar sep : separators) {
                if (sep == ch) {
                    isSeparator = true;
                    break;
                }
            }
            if (isSeparator) {
                Kel_ListObjAppendElement(
                    nullptr, listPtr,
                    Kel_NewStringObj(elementStart, static_cast<int>(p - elementStart)));
                // The whole separator is skipped, not just its first byte, or the next field would
                // start in the middle of a character.
                elementStart = p + len;
            }
            p += len;
        }
        // The text after the last separator is a field even when empty: "a," gives "a" and "". A
        // string without separators becomes one element.
        int lastLength = static_cast<int>(end - elementStart);
        Kel_ListObjAppendElement(nullptr, listPtr, Kel_NewStringObj(elementStart, lastLength));
    }
    Kel_SetObjResult(interp, listPtr);
    return KEL_OK;
}

} // extern "C"
