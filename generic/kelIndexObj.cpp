/* Keyword tables: the "index" object type that caches a keyword match, matching by
 * exact word or unique prefix with its error message, and Kel_WrongNumArgs. */
#include "kelInt.h"

#include <atomic>
#include <cstddef>
#include <cstring>

// Looks a word up in a NULL-terminated keyword table and remembers the answer in the value itself.
// Kel_GetIndexFromObj serves plain string arrays and, on a cache miss, hands over to
// Kel_GetIndexFromObjStruct, which works with entries of a given size. A match is kept as the
// table's address and the entry's byte offset; later lookups test these first, and
// Kel_WrongNumArgs prints the full keyword from them. A table must therefore stay unchanged at its
// address while values refer to it.
static int SetIndexFromAny(Kel_Interp *interp, Kel_Obj *objPtr);

Kel_ObjType kelIndexType = {"index", NULL, NULL, NULL, SetIndexFromAny};

static std::atomic<bool> indexTypeRegistered{false};

/* The keyword of the table entry at a byte offset. */
static const char *KeywordAt(const void *tablePtr, size_t offset)
{
    return *(const char *const *)((const char *)tablePtr + offset);
}

int Kel_GetIndexFromObj(Kel_Interp *interp, Kel_Obj *objPtr, const char **tablePtr,
                        const char *msg, int flags, int *indexPtr)
{
    // The cache holds a byte offset, so dividing by the entry size gives the index: with 8-byte
    // pointers, offset 24 is index 3. A match cached for another table fails the address test and
    // is looked up anew.
    if (objPtr->typePtr == &kelIndexType && objPtr->internalRep.twoPtrValue.ptr1 == tablePtr) {
        *indexPtr = (int)((size_t)objPtr->internalRep.twoPtrValue.ptr2 / sizeof(char *));
        return KEL_OK;
    }
    return Kel_GetIndexFromObjStruct(interp, objPtr, tablePtr, (int)sizeof(char *), msg, flags,
                                     indexPtr);
}

int Kel_GetIndexFromObjStruct(Kel_Interp *interp, Kel_Obj *objPtr, const void *tablePtr,
                              int offset, const char *msg, int flags, int *indexPtr)
{
    size_t stride = (size_t)offset;
    if (objPtr->typePtr == &kelIndexType && objPtr->internalRep.twoPtrValue.ptr1 == tablePtr) {
        *indexPtr = (int)((size_t)objPtr->internalRep.twoPtrValue.ptr2 / stride);
        return KEL_OK;
    }

    // The acquire load pairs with the release store: a thread that reads true also sees the
    // registration as done.
    if (!indexTypeRegistered.load(std::memory_order_acquire)) {
        Kel_RegisterObjType(&kelIndexType);
        indexTypeRegistered.store(true, std::memory_order_release);
    }

    const char *key = Kel_GetString(objPtr);
    int index = -1;
    int numAbbrev = 0;
    // An empty key would be a prefix of every keyword, so it skips the search and reaches the
    // error with no abbreviations counted.
    if (*key != '\0') {
        for (int i = 0;; i++) {
            const char *keyword = KeywordAt(tablePtr, (size_t)i * stride);
            if (keyword == NULL) {
                break;
            }
            const char *p1 = key;
            const char *p2 = keyword;
            for (; *p1 == *p2; p1++, p2++) {
                if (*p1 == '\0') {
                    break;
                }
            }
            // The key is used up, so it is this keyword or a prefix of it. A whole match wins at
            // once, even after prefix matches: with "set" and "setup" in the table, "set" is found
            // in either order, while "se" counts 2 abbreviations and is refused.
            if (*p1 == '\0') {
                if (*p2 == '\0') {
                    index = i;
                    numAbbrev = 0;
                    goto done;
                }
                numAbbrev++;
                index = i;
            }
        }
    }
    if ((flags & KEL_EXACT) || numAbbrev != 1) {
        goto error;
    }

done:
    if (objPtr->typePtr != NULL && objPtr->typePtr->freeIntRepProc != NULL) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->internalRep.twoPtrValue.ptr1 = (void *)tablePtr;
    objPtr->internalRep.twoPtrValue.ptr2 = (void *)((size_t)index * stride);
    objPtr->typePtr = &kelIndexType;
    *indexPtr = index;
    return KEL_OK;

error:
    if (interp != NULL) {
        Kel_AppendResult(interp, (numAbbrev > 1) ? "ambiguous " : "bad ", msg, " \"", key,
                         "\": must be ", (char *)NULL);
        const char *first = KeywordAt(tablePtr, 0);
        if (first != NULL) {
            Kel_AppendResult(interp, first, (char *)NULL);
            for (int i = 1;; i++) {
                const char *keyword = KeywordAt(tablePtr, (size_t)i * stride);
                if (keyword == NULL) {
                    break;
                }
                // Looking one entry ahead finds the last keyword: two read "a or b", three read
                // "a, b, or c".
                const char *separator = ", ";
                if (KeywordAt(tablePtr, (size_t)(i + 1) * stride) == NULL) {
                    separator = (i == 1) ? " or " : ", or ";
                }
                Kel_AppendResult(interp, separator, keyword, (char *)NULL);
            }
        }
    }
    return KEL_ERROR;
}

static int SetIndexFromAny(Kel_Interp *interp, Kel_Obj *objPtr)
{
    (void)objPtr;
    if (interp != NULL) {
        Kel_AppendResult(interp, "can't convert value to index except via Kel_GetIndexFromObj API",
                         (char *)NULL);
    }
    return KEL_ERROR;
}

void Kel_WrongNumArgs(Kel_Interp *interp, int objc, Kel_Obj *const objv[], const char *message)
{
    Kel_AppendResult(interp, "wrong # args: should be \"", (char *)NULL);
    for (int i = 0; i < objc; i++) {
        Kel_Obj *objPtr = objv[i];
        const char *word;
        // An abbreviated word is spelled out from its table entry, so "info ar" is reported as
        // "info args".
        if (objPtr->typePtr == &kelIndexType) {
            word = KeywordAt(objPtr->internalRep.twoPtrValue.ptr1,
                             (size_t)objPtr->internalRep.twoPtrValue.ptr2);
        } else {
            word = Kel_GetString(objPtr);
        }
        Kel_AppendResult(interp, word, (char *)NULL);
        if (i < objc - 1 || message != NULL) {
            Kel_AppendResult(interp, " ", (char *)NULL);
        }
    }
    if (message != NULL) {
        Kel_AppendResult(interp, message, (char *)NULL);
    }
    Kel_AppendResult(interp, "\"", (char *)NULL);
}
