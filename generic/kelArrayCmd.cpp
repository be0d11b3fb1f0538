/* The array command: whole-array operations, element searches with their identifiers, and
 * KelArraySet, which fills an array from a list of names and values. */
#include "kelInt.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Passed to ReportVarError as the reason when a name cannot serve as a whole array, either because
// it is written as an element or because the variable already holds something else.
static const char needArray[] = "variable isn't array";
static const char danglingVar[] = "upvar refers to variable in deleted namespace";

// NULL is accepted, so the result of a failed lookup can be passed straight in. VAR_ARRAY alone is
// not enough: a record can carry it together with VAR_UNDEFINED, and then it does not count as an
// array.
static inline bool IsDefinedArray(const Var *varPtr)
{
    return varPtr != NULL && (varPtr->flags & VAR_ARRAY) && !(varPtr->flags & VAR_UNDEFINED);
}

// Reads the flags without a NULL check, so callers must test the pointer first.
static inline bool IsUndefined(const Var *varPtr) { return (varPtr->flags & VAR_UNDEFINED) != 0; }

/* True for a name of the form a(b): an opening parenthesis and a closing one last. */
static bool IsElementName(const char *name)
{
    // The length test keeps an empty name from being indexed at -1. "a(b)" passes, while "a(b)c"
    // fails on its last character and "b)" fails because it has no opening parenthesis.
    size_t length = strlen(name);
    return length > 0 && name[length - 1] == ')' && strchr(name, '(') != NULL;
}

/* The names of the defined elements of an array, all or those matching a pattern, in
 * hash-table order. Taken before anything runs that may change the table. */
static std::vector<std::string> ElementNames(Var *arrayPtr, const char *pattern)
{
    std::vector<std::string> names;
    Kel_HashTable *tablePtr = arrayPtr->value.tablePtr;
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(tablePtr, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        Var *elemPtr = (Var *)Kel_GetHashValue(hPtr);
        // An entry can stay in the table while its variable is undefined. Such entries are not
        // elements for a script, so every walk over the table in this command has to skip them.
        if (IsUndefined(elemPtr)) {
            continue;
        }
        const char *name = Kel_GetHashKey(tablePtr, hPtr);
        if (pattern != NULL && !Kel_StringMatch(name, pattern)) {
            continue;
        }
        // The name is copied, so the list stays usable even if the entry that owns the key is
        // removed while the caller works through it.
        names.emplace_back(name);
    }
    return names;
}

static void NotArrayError(Kel_Interp *interp, const char *varName)
{
    Kel_AppendResult(interp, "\"", varName, "\" isn't an array", (char *)NULL);
}

/* Finds the search that an identifier s-N-NAME names on the array, or leaves a message. */
static ArraySearch *ParseSearchId(Kel_Interp *interp, Var *varPtr, const char *varName,
                                  const char *handle)
{
    // The identifier is read by hand as "s-", at least one digit, "-" and then the array name. For
    // "s-2-arr", id becomes 2 and p stops at the dash before "arr".
    const char *p = handle;
    bool wellFormed = (p[0] == 's' && p[1] == '-');
    long long id = 0;
    if (wellFormed) {
        p += 2;
        const char *digits = p;
        while (*p >= '0' && *p <= '9') {
            // Digits stop being added once id exceeds the largest 32-bit int, but they are still
            // consumed. The value therefore peaks at 21474836479, which fits a long long. An
            // overlong number such as 99999999999 stays too large to equal an id handed out by
            // startsearch, instead of wrapping round to one.
            if (id <= 0x7fffffffLL) {
                id = id * 10 + (*p - '0');
            }
            p++;
        }
        // Rejects "s--arr", which has no digits, and "s-4", which has no second dash.
        wellFormed = (p != digits && *p == '-');
    }
    if (!wellFormed) {
        Kel_AppendResult(interp, "illegal search identifier \"", handle, "\"", (char *)NULL);
        return NULL;
    }
    // All the text after the second dash is the name, so an array called "x-y" works with
    // "s-1-x-y". The comparison is with the name used in this call: an identifier obtained under
    // one name is refused under another, even if both lead to the same variable.
    if (strcmp(p + 1, varName) != 0) {
        Kel_AppendResult(interp, "search identifier \"", handle, "\" isn't for variable \"",
                         varName, "\"", (char *)NULL);
        return NULL;
    }
    for (ArraySearch *searchPtr = varPtr->searchPtr; searchPtr != NULL;
         searchPtr = searchPtr->nextPtr) {
        if (searchPtr->id == id) {
            return searchPtr;
        }
    }
    Kel_AppendResult(interp, "couldn't find search \"", handle, "\"", (char *)NULL);
    return NULL;
}

/* The search id argument of anymore, nextelement and donesearch; NULL with an error. */
static ArraySearch *SearchArgument(Kel_Interp *interp, int objc, Kel_Obj *const objv[],
                                   Var *varPtr, const char *varName, bool notArray)
{
    // The checks run in a fixed order: argument count, then array, then identifier. The array
    // check must come before ParseSearchId, which dereferences varPtr, because varPtr may be NULL
    // when notArray is true.
    if (objc != 4) {
        Kel_WrongNumArgs(interp, 2, objv, "arrayName searchId");
        return NULL;
    }
    if (notArray) {
        NotArrayError(interp, varName);
        return NULL;
    }
    return ParseSearchId(interp, varPtr, varName, Kel_GetString(objv[3]));
}

// With a non-empty list, each name and value pair is stored through Kel_ObjSetVar2, in list order.
// With an empty list or a NULL arrayElemObj, the variable record itself is turned into an empty
// array. Returns KEL_OK or KEL_ERROR.
int KelArraySet(Kel_Interp *interp, Kel_Obj *arrayNameObj, Kel_Obj *arrayElemObj)
{
    const char *varName = Kel_GetString(arrayNameObj);
    // A name such as a(b) denotes a single element, which cannot itself be an array, so it is
    // refused before any lookup.
    if (IsElementName(varName)) {
        ReportVarError(interp, varName, NULL, "set", needArray);
        return KEL_ERROR;
    }
    Var *arrayPtr;
    // This lookup passes no message flag and does not ask for creation, so NULL here merely means
    // there is no such variable yet. The result is used only on the empty-list path.
    Var *varPtr = KelLookupVar(interp, varName, NULL, 0, "set", 0, 0, &arrayPtr);

    if (arrayElemObj != NULL) {
        int elemLen;
        Kel_Obj **elemPtrs;
        if (Kel_ListObjGetElements(interp, arrayElemObj, &elemLen, &elemPtrs) != KEL_OK) {
            return KEL_ERROR;
        }
        // Checked before the first assignment, so a list such as {a 1 b} changes nothing. The
        // result is reset first because Kel_AppendResult adds to what is already there.
        if (elemLen & 1) {
            Kel_ResetResult(interp);
            Kel_AppendResult(interp, "list must have an even number of elements", (char *)NULL);
            return KEL_ERROR;
        }
        if (elemLen > 0) {
            /* The words are held apart from the list: write traces may change its form. */
            std::vector<Kel_Obj *> words(elemPtrs, elemPtrs + elemLen);
            // Each word gets its own reference for the whole loop, since a trace run by one
            // assignment could otherwise release words that are still to be stored.
            for (Kel_Obj *wordPtr : words) {
                Kel_IncrRefCount(wordPtr);
            }
            int result = KEL_OK;
            for (int i = 0; i < elemLen; i += 2) {
                // The first failure ends the loop, and pairs stored before it stay in place. With
                // {a 1 b 2}, a failure on b leaves a set to 1. Control still passes through the
                // release loop below, so the word references are balanced on both outcomes.
                if (Kel_ObjSetVar2(interp, arrayNameObj, words[i], words[i + 1],
                                   KEL_LEAVE_ERR_MSG) == NULL) {
                    result = KEL_ERROR;
                    break;
                }
            }
            for (Kel_Obj *wordPtr : words) {
                Kel_DecrRefCount(wordPtr);
            }
            return result;
        }
    }

    /* An empty list: the variable becomes an empty array unless it is one already. */
    if (varPtr != NULL) {
        if (IsDefinedArray(varPtr)) {
            return KEL_OK;
        }
        // Only an undefined variable that is not itself an array element may be converted. A
        // defined scalar is refused rather than overwritten.
        if ((varPtr->flags & VAR_ARRAY_ELEMENT) || !IsUndefined(varPtr)) {
            ReportVarError(interp, varName, NULL, "array set", needArray);
            return KEL_ERROR;
        }
        if ((varPtr->flags & VAR_IN_HASHTABLE) && varPtr->hPtr == NULL) {
            /* A link's target whose namespace is gone: nothing can hold the array. */
            ReportVarError(interp, varName, NULL, "set", danglingVar);
            return KEL_ERROR;
        }
    } else {
        // This second lookup may create the variable, and it leaves the error message itself if it
        // cannot.
        varPtr = KelLookupVar(interp, varName, NULL, KEL_LEAVE_ERR_MSG, "set", 1, 0, &arrayPtr);
        if (varPtr == NULL) {
            return KEL_ERROR;
        }
    }
    // The old value's reference has to be dropped while the flags still mark the record as a
    // scalar. Once it becomes an array, the value is reached through tablePtr and the object would
    // be lost.
    if ((varPtr->flags & VAR_SCALAR) && varPtr->value.objPtr != NULL) {
        Kel_DecrRefCount(varPtr->value.objPtr);
        varPtr->value.objPtr = NULL;
    }
    // A table is allocated unless the record is already marked as an array and has one, in which
    // case the existing table is kept.
    if (!(varPtr->flags & VAR_ARRAY) || varPtr->value.tablePtr == NULL) {
        Kel_HashTable *tablePtr = (Kel_HashTable *)Kel_Alloc(sizeof(Kel_HashTable));
        Kel_InitHashTable(tablePtr, KEL_STRING_KEYS);
        varPtr->value.tablePtr = tablePtr;
    }
    // The flags change last, when a valid table is in place. Only the scalar, link and undefined
    // bits are cleared, so others, such as VAR_IN_HASHTABLE, survive.
    varPtr->flags = (varPtr->flags & ~(VAR_SCALAR | VAR_LINK | VAR_UNDEFINED)) | VAR_ARRAY;
    return KEL_OK;
}

int Kel_ArrayObjCmd(ClientData /*clientData*/, Kel_Interp *interp, int objc,
                    Kel_Obj *const objv[])
{
    // The position of each word is cast to ArrayOption below, so this table and the enum must keep
    // the same order. A new option has to be added at the same place in both, before the closing
    // NULL.
    static const char *arrayOptions[] = {"anymore", "donesearch",  "exists", "get",
                                         "names",   "nextelement", "set",    "size",
                                         "startsearch", "unset",   (char *)NULL};
    enum ArrayOption {
        ARRAY_ANYMORE,
        ARRAY_DONESEARCH,
        ARRAY_EXISTS,
        ARRAY_GET,
        ARRAY_NAMES,
        ARRAY_NEXTELEMENT,
        ARRAY_SET,
        ARRAY_SIZE,
        ARRAY_STARTSEARCH,
        ARRAY_UNSET
    };
    Interp *iPtr = (Interp *)interp;

    if (objc < 3) {
        Kel_WrongNumArgs(interp, 1, objv, "option arrayName ?arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], arrayOptions, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }

    const char *varName = Kel_GetString(objv[2]);
    Var *arrayPtr;
    // A missing variable is not an error at this point. Each option decides for itself: exists and
    // size answer 0, get, names and unset succeed without doing anything, and the search options
    // report an error.
    Var *varPtr = KelLookupVar(interp, varName, NULL, 0, "array", 0, 0, &arrayPtr);

    /* Only traces registered for whole-array operations run here. */
    if (varPtr != NULL && varPtr->tracePtr != NULL) {
        const char *msg = RunVarTraces(iPtr, NULL, varPtr, varName, NULL,
                                       KEL_LEAVE_ERR_MSG | KEL_NAMESPACE_ONLY | KEL_GLOBAL_ONLY |
                                           KEL_TRACE_ARRAY);
        if (msg != NULL) {
            ReportVarError(interp, varName, NULL, "trace array", msg);
            return KEL_ERROR;
        }
        /* A trace may have changed or removed the variable: let go of a record it left
         * unused and look again. */
        if (IsUndefined(varPtr)) {
            ReleaseUnusedVar(varPtr, NULL);
        }
        // The old pointer must not be used after the traces, which may also have created or filled
        // the array. The options below see the state the traces left behind.
        varPtr = KelLookupVar(interp, varName, NULL, 0, "array", 0, 0, &arrayPtr);
    }
    // Computed once, after the traces. When it is false, varPtr is non-NULL and its table may be
    // read, which the cases below rely on.
    bool notArray = !IsDefinedArray(varPtr);

    switch ((enum ArrayOption)index) {
    case ARRAY_ANYMORE: {
        ArraySearch *searchPtr = SearchArgument(interp, objc, objv, varPtr, varName, notArray);
        if (searchPtr == NULL) {
            return KEL_ERROR;
        }
        // Looks ahead without losing an element: the entry found stays in nextEntry, and
        // nextelement takes it from there. An entry that has become undefined since it was fetched
        // is passed over.
        for (;;) {
            if (searchPtr->nextEntry != NULL &&
                !IsUndefined((Var *)Kel_GetHashValue(searchPtr->nextEntry))) {
                break;
            }
            searchPtr->nextEntry = Kel_NextHashEntry(&searchPtr->search);
            if (searchPtr->nextEntry == NULL) {
                Kel_SetObjResult(interp, Kel_NewIntObj(0));
                return KEL_OK;
            }
        }
        Kel_SetObjResult(interp, Kel_NewIntObj(1));
        return KEL_OK;
    }
    case ARRAY_DONESEARCH: {
        ArraySearch *searchPtr = SearchArgument(interp, objc, objv, varPtr, varName, notArray);
        if (searchPtr == NULL) {
            return KEL_ERROR;
        }
        // Walks the links rather than the records, so removing the first search updates
        // varPtr->searchPtr in the same way as removing a later one. The record must be unlinked
        // before it is freed.
        for (ArraySearch **linkPtr = &varPtr->searchPtr; *linkPtr != NULL;
             linkPtr = &(*linkPtr)->nextPtr) {
            if (*linkPtr == searchPtr) {
                *linkPtr = searchPtr->nextPtr;
                break;
            }
        }
        Kel_Free((char *)searchPtr);
        return KEL_OK;
    }
    case ARRAY_EXISTS:
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "arrayName");
            return KEL_ERROR;
        }
        Kel_SetObjResult(interp, Kel_NewIntObj(notArray ? 0 : 1));
        return KEL_OK;
    case ARRAY_GET: {
        if (objc != 3 && objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "arrayName ?pattern?");
            return KEL_ERROR;
        }
        if (notArray) {
            return KEL_OK;
        }
        const char *pattern = (objc == 4) ? Kel_GetString(objv[3]) : NULL;
        std::vector<std::string> names = ElementNames(varPtr, pattern);

        /* Each value is read by name, so element read traces run. */
        Kel_Obj *resultPtr = Kel_NewObj();
        // The list is held because the reads below can run scripts while it is still being built.
        Kel_IncrRefCount(resultPtr);
        for (const std::string &name : names) {
            Kel_Obj *namePtr = Kel_NewStringObj(name.data(), (int)name.size());
            Kel_IncrRefCount(namePtr);
            Kel_Obj *valuePtr = Kel_ObjGetVar2(interp, objv[2], namePtr, KEL_LEAVE_ERR_MSG);
            // A failed read, for instance of an element that an earlier trace has unset, abandons
            // the whole result. Both references taken here are dropped before returning.
            if (valuePtr == NULL) {
                Kel_DecrRefCount(namePtr);
                Kel_DecrRefCount(resultPtr);
                return KEL_ERROR;
            }
            Kel_ListObjAppendElement(NULL, resultPtr, namePtr);
            Kel_ListObjAppendElement(NULL, resultPtr, valuePtr);
            Kel_DecrRefCount(namePtr);
        }
        Kel_SetObjResult(interp, resultPtr);
        Kel_DecrRefCount(resultPtr);
        return KEL_OK;
    }
    case ARRAY_NAMES: {
        if (objc != 3 && objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "arrayName ?pattern?");
            return KEL_ERROR;
        }
        if (notArray) {
            return KEL_OK;
        }
        const char *pattern = (objc == 4) ? Kel_GetString(objv[3]) : NULL;
        // No reference is needed here, unlike in get, because no variable is read and so no trace
        // runs while the list is built.
        Kel_Obj *resultPtr = Kel_NewObj();
        for (const std::string &name : ElementNames(varPtr, pattern)) {
            Kel_ListObjAppendElement(NULL, resultPtr,
                                     Kel_NewStringObj(name.data(), (int)name.size()));
        }
        Kel_SetObjResult(interp, resultPtr);
        return KEL_OK;
    }
    case ARRAY_NEXTELEMENT: {
        ArraySearch *searchPtr = SearchArgument(interp, objc, objv, varPtr, varName, notArray);
        if (searchPtr == NULL) {
            return KEL_ERROR;
        }
        for (;;) {
            // An entry already fetched by startsearch or anymore is used first and cleared, so
            // that it is not returned twice. Otherwise the hash search advances.
            Kel_HashEntry *hPtr = searchPtr->nextEntry;
            if (hPtr == NULL) {
                hPtr = Kel_NextHashEntry(&searchPtr->search);
                if (hPtr == NULL) {
                    // At the end the command succeeds without setting a result. An element whose
                    // name is empty would look the same, so anymore is the way to tell them apart.
                    return KEL_OK;
                }
            } else {
                searchPtr->nextEntry = NULL;
            }
            if (!IsUndefined((Var *)Kel_GetHashValue(hPtr))) {
                Kel_SetObjResult(interp, Kel_NewStringObj(
                                             Kel_GetHashKey(varPtr->value.tablePtr, hPtr), -1));
                return KEL_OK;
            }
        }
    }
    case ARRAY_SET:
        if (objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "arrayName list");
            return KEL_ERROR;
        }
        return KelArraySet(interp, objv[2], objv[3]);
    case ARRAY_SIZE: {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "arrayName");
            return KEL_ERROR;
        }
        // Counted by walking the table, as its entries may include undefined elements that must
        // not be counted.
        int size = 0;
        if (!notArray) {
            Kel_HashSearch search;
            for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(varPtr->value.tablePtr, &search);
                 hPtr != NULL; hPtr = Kel_NextHashEntry(&search)) {
                if (!IsUndefined((Var *)Kel_GetHashValue(hPtr))) {
                    size++;
                }
            }
        }
        Kel_SetObjResult(interp, Kel_NewIntObj(size));
        return KEL_OK;
    }
    case ARRAY_STARTSEARCH: {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "arrayName");
            return KEL_ERROR;
        }
        if (notArray) {
            NotArrayError(interp, varName);
            return KEL_ERROR;
        }
        ArraySearch *searchPtr = (ArraySearch *)Kel_Alloc(sizeof(ArraySearch));
        // New searches go to the front of the list, so the head has the highest id and adding one
        // cannot clash with a live search. With 1, 2 and 3 open, closing 2 makes the next id 4,
        // while closing 3 makes it 3 again.
        searchPtr->id = (varPtr->searchPtr == NULL) ? 1 : varPtr->searchPtr->id + 1;
        searchPtr->varPtr = varPtr;
        // Starting the hash search already yields its first entry, so it is parked in nextEntry
        // for the first nextelement. For an empty table it is NULL.
        searchPtr->nextEntry = Kel_FirstHashEntry(varPtr->value.tablePtr, &searchPtr->search);
        searchPtr->nextPtr = varPtr->searchPtr;
        varPtr->searchPtr = searchPtr;

        // Three bytes cover "s-" and the end of the string, and the rest covers the number and
        // second dash. With a 4-byte int that makes 15, while "s-2147483647-" needs 14. The name
        // is appended separately, so its length does not matter here.
        char idText[3 + 3 * sizeof(int)];
        snprintf(idText, sizeof(idText), "s-%d-", searchPtr->id);
        Kel_AppendResult(interp, idText, varName, (char *)NULL);
        return KEL_OK;
    }
    case ARRAY_UNSET: {
        if (objc != 3 && objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "arrayName ?pattern?");
            return KEL_ERROR;
        }
        if (notArray) {
            return KEL_OK;
        }
        // Without a pattern the variable is unset as a whole, not element by element.
        if (objc == 3) {
            return Kel_UnsetVar2(interp, varName, NULL, 0);
        }
        /* Unset traces may change the array: each name is looked up again in its turn. */
        for (const std::string &name : ElementNames(varPtr, Kel_GetString(objv[3]))) {
            Var *elemArrayPtr;
            Var *elemPtr = KelLookupVar(interp, varName, name.c_str(), 0, "unset", 0, 0,
                                        &elemArrayPtr);
            // An earlier unset trace may already have removed this element, which is not an error.
            if (elemPtr == NULL || IsUndefined(elemPtr)) {
                continue;
            }
            // The first failure stops the loop, and elements unset before it stay unset.
            if (Kel_UnsetVar2(interp, varName, name.c_str(), 0) != KEL_OK) {
                return KEL_ERROR;
            }
        }
        return KEL_OK;
    }
    }
    // Each case above returns by itself, so this line only gives the function a value after the
    // switch.
    return KEL_OK;
}
