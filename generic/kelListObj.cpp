/* The "list" value type: an array of element values, parsed from and printed to text with
 * the list syntax, and the operations that read, append to and replace parts of lists. */
#include "kelInt.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Valid only while typePtr is &kelListType; callers test or convert the type first.
ListRep *GetListRep(Kel_Obj *objPtr) {
    return static_cast<ListRep *>(objPtr->internalRep.otherValuePtr);
}

/* The bytes of an element array of count elements; a count beyond the limit panics. */
unsigned int ElementBytes(long long count) {
    // The product is formed in a wide type and checked before it is narrowed, since the allocator
    // takes an unsigned int. With pointers of 8 bytes the limit is 536870911 elements.
    long long size = count * static_cast<long long>(sizeof(Kel_Obj *));
    if (count < 0 || size > static_cast<long long>(UINT_MAX)) {
        Kel_Panic("max length of a list (%d elements) exceeded",
                  static_cast<int>(UINT_MAX / sizeof(Kel_Obj *)));
    }
    return static_cast<unsigned int>(size);
}

Kel_Obj **AllocElements(long long count) {
    return reinterpret_cast<Kel_Obj **>(Kel_Alloc(ElementBytes(count)));
}

// Takes one reference to each value and copies none of them. The array is exactly full, so the
// first append to the list has to grow it.
ListRep *NewListRep(int objc, Kel_Obj *const objv[]) {
    Kel_Obj **elements = AllocElements(objc);
    for (int i = 0; i < objc; i++) {
        elements[i] = objv[i];
        Kel_IncrRefCount(objv[i]);
    }
    ListRep *listRepPtr = reinterpret_cast<ListRep *>(Kel_Alloc(sizeof(ListRep)));
    listRepPtr->maxElemCount = objc;
    listRepPtr->elemCount = objc;
    listRepPtr->elements = elements;
    return listRepPtr;
}

// Releases the internal form but leaves typePtr and the pointer as they were, so the caller must
// overwrite them before the value is used again.
void FreeIntRep(Kel_Obj *objPtr) {
    if (objPtr->typePtr != nullptr && objPtr->typePtr->freeIntRepProc != nullptr) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
}

bool IsListSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void ListFreeIntRepProc(Kel_Obj *listPtr) {
    ListRep *listRepPtr = GetListRep(listPtr);
    // Slots from elemCount up to maxElemCount are spare and never initialised, so no loop may go
    // beyond elemCount.
    for (int i = 0; i < listRepPtr->elemCount; i++) {
        Kel_DecrRefCount(listRepPtr->elements[i]);
    }
    Kel_Free(reinterpret_cast<char *>(listRepPtr->elements));
    Kel_Free(reinterpret_cast<char *>(listRepPtr));
}

// The copy gets its own array with the same capacity but shares the elements, each gaining a
// reference. Changing the copy's array therefore leaves the source list alone.
void ListDupIntRepProc(Kel_Obj *srcPtr, Kel_Obj *copyPtr) {
    ListRep *srcRep = GetListRep(srcPtr);
    Kel_Obj **elements = AllocElements(srcRep->maxElemCount);
    for (int i = 0; i < srcRep->elemCount; i++) {
        elements[i] = srcRep->elements[i];
        Kel_IncrRefCount(elements[i]);
    }
    ListRep *copyRep = reinterpret_cast<ListRep *>(Kel_Alloc(sizeof(ListRep)));
    copyRep->maxElemCount = srcRep->maxElemCount;
    copyRep->elemCount = srcRep->elemCount;
    copyRep->elements = elements;
    copyPtr->internalRep.otherValuePtr = copyRep;
    copyPtr->typePtr = &kelListType;
}

bool IsListWithoutString(const Kel_Obj *objPtr) {
    return objPtr->bytes == nullptr && objPtr->typePtr == &kelListType;
}

void UpdateStringOfOneList(Kel_Obj *listPtr);

/* Gives every list nested in listPtr that has no string form its string form, deepest first,
 * with a stack of its own rather than by recursion, however deep the lists nest. */
void UpdateStringsOfNestedLists(Kel_Obj *listPtr) {
    ListRep *listRepPtr = GetListRep(listPtr);
    int i = 0;
    // Most of the work can be skipped when no element is a list lacking its text; this scan finds
    // that out before a stack is set up.
    while (i < listRepPtr->elemCount && !IsListWithoutString(listRepPtr->elements[i])) {
        i++;
    }
    if (i == listRepPtr->elemCount) {
        return;
    }
    struct Frame {
        Kel_Obj *listPtr;
        int next; /* the element to look at next */
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{listPtr, i});
    while (!stack.empty()) {
        // This reference points into the vector and is dead after a push or pop, which is why next
        // is advanced before the push and the list pointer copied before the pop.
        Frame &top = stack.back();
        ListRep *repPtr = GetListRep(top.listPtr);
        // The test is made afresh on each return to a frame. A nested list that occurs twice has
        // its text by the second time and is passed over.
        while (top.next < repPtr->elemCount && !IsListWithoutString(repPtr->elements[top.next])) {
            top.next++;
        }
        if (top.next < repPtr->elemCount) {
            Kel_Obj *elemPtr = repPtr->elements[top.next++];
            stack.push_back(Frame{elemPtr, 0});
            continue;
        }
        Kel_Obj *donePtr = top.listPtr;
        stack.pop_back();
        // For L holding M holding N, the stack grows to L, M, N; then N and M get their text in
        // that order. L itself is left to ListUpdateStringProc.
        if (donePtr != listPtr) {
            UpdateStringOfOneList(donePtr);
        }
    }
}

// The order matters: once the nested lists have their text, the second call finds it ready instead
// of re-entering this procedure for each level.
void ListUpdateStringProc(Kel_Obj *listPtr) {
    UpdateStringsOfNestedLists(listPtr);
    UpdateStringOfOneList(listPtr);
}

/* The string form of a list whose nested lists all have theirs. */
void UpdateStringOfOneList(Kel_Obj *listPtr) {
    // Up to this many elements need no heap allocation for their flags.
    enum { LOCAL_SIZE = 20 };
    int localFlags[LOCAL_SIZE];
    ListRep *listRepPtr = GetListRep(listPtr);
    int numElems = listRepPtr->elemCount;
    int *flagPtr = localFlags;
    if (numElems > LOCAL_SIZE) {
        flagPtr = reinterpret_cast<int *>(
            Kel_Alloc(static_cast<unsigned int>(numElems) * sizeof(int)));
    }

    // Starts at 1 for the closing null; each element adds the size reported by the scan and one
    // byte for a space. Sizes of 1 and 2 give 1 + 2 + 3 = 6. The wide type keeps the sum from
    // wrapping before the check below.
    long long length = 1;
    for (int i = 0; i < numElems; i++) {
        int elemLength;
        const char *elem = Kel_GetStringFromObj(listRepPtr->elements[i], &elemLength);
        length += Kel_ScanCountedElement(elem, elemLength, &flagPtr[i]) + 1LL;
    }
    if (length > INT_MAX) {
        Kel_Panic("max size for a string (%d bytes) exceeded", INT_MAX - 1);
    }

    char *dst = Kel_Alloc(static_cast<unsigned int>(length));
    listPtr->bytes = dst;
    for (int i = 0; i < numElems; i++) {
        int elemLength;
        const char *elem = Kel_GetStringFromObj(listRepPtr->elements[i], &elemLength);
        // The conversion must get the flags that the scan chose for this same element, as the
        // space was reckoned from them.
        dst += Kel_ConvertCountedElement(elem, elemLength, dst, flagPtr[i]);
        *dst++ = ' ';
    }
    // The space after the last element is stepped back over and becomes the closing null. An empty
    // list has written nothing, so there is no space to remove.
    if (dst != listPtr->bytes) {
        dst--;
    }
    *dst = '\0';
    listPtr->length = static_cast<int>(dst - listPtr->bytes);

    if (flagPtr != localFlags) {
        Kel_Free(reinterpret_cast<char *>(flagPtr));
    }
}

/* A new string value holding one element's text; braced text is copied as it is,
 * other text with its backslash sequences replaced. */
Kel_Obj *NewElementObj(const char *elemStart, int elemSize, int hasBrace) {
    Kel_Obj *elemPtr = Kel_NewObj();
    // An element of size zero, such as {}, keeps the value that Kel_NewObj hands out.
    if (elemSize > 0) {
        char *s = Kel_Alloc(static_cast<unsigned int>(elemSize) + 1);
        if (hasBrace) {
            std::memcpy(s, elemStart, static_cast<size_t>(elemSize));
            s[elemSize] = '\0';
        } else {
            elemSize = KelCopyAndCollapse(elemSize, elemStart, s);
        }
        elemPtr->bytes = s;
        elemPtr->length = elemSize;
    }
    return elemPtr;
}

int SetListFromAny(Kel_Interp *interp, Kel_Obj *objPtr) {
    int length;
    // The text is obtained before anything is released, since a value of another type may have to
    // produce it from its internal form.
    const char *string = Kel_GetStringFromObj(objPtr, &length);
    const char *limit = string + length;

    // Each further element needs white space before it, so one more than the number of space
    // characters is enough. For "a b  c" the estimate is 4 and three elements are found.
    long long estimate = 1;
    for (const char *p = string; p < limit; p++) {
        if (IsListSpace(static_cast<unsigned char>(*p))) {
            estimate++;
        }
    }
    Kel_Obj **elements = AllocElements(estimate);

    int numElems = 0;
    for (const char *p = string; p < limit;) {
        const char *elemStart;
        const char *nextElem;
        int elemSize;
        int hasBrace;
        int result = KelFindElement(interp, p, static_cast<int>(limit - p), &elemStart, &nextElem,
                                    &elemSize, &hasBrace);
        // The elements made so far are released and the value keeps its old type and internal
        // form, so a failed conversion leaves it usable as before.
        if (result != KEL_OK) {
            for (int i = 0; i < numElems; i++) {
                Kel_DecrRefCount(elements[i]);
            }
            Kel_Free(reinterpret_cast<char *>(elements));
            return result;
        }
        // Nothing but white space was left, so no element is added for it.
        if (elemStart >= limit) {
            break;
        }
        if (numElems >= estimate) {
            Kel_Panic("SetListFromAny: bad size estimate for list");
        }
        Kel_Obj *elemPtr = NewElementObj(elemStart, elemSize, hasBrace);
        Kel_IncrRefCount(elemPtr);
        elements[numElems++] = elemPtr;
        p = nextElem;
    }

    ListRep *listRepPtr = reinterpret_cast<ListRep *>(Kel_Alloc(sizeof(ListRep)));
    // Slots the estimate left over, such as those for repeated spaces, remain as room for later
    // appends.
    listRepPtr->maxElemCount = static_cast<int>(estimate);
    listRepPtr->elemCount = numElems;
    listRepPtr->elements = elements;
    // The old form goes only now that parsing has succeeded. The text stays, because conversion
    // does not change what the value says.
    FreeIntRep(objPtr);
    objPtr->internalRep.otherValuePtr = listRepPtr;
    objPtr->typePtr = &kelListType;
    return KEL_OK;
}

/* Converts the value to a list when it is not one yet. */
int ToList(Kel_Interp *interp, Kel_Obj *listPtr) {
    if (listPtr->typePtr == &kelListType) {
        return KEL_OK;
    }
    return SetListFromAny(interp, listPtr);
}

} // namespace

extern "C" {

Kel_ObjType kelListType = {
    "list",
    ListFreeIntRepProc,
    ListDupIntRepProc,
    ListUpdateStringProc,
    SetListFromAny,
};

Kel_Obj *Kel_NewListObj(int objc, Kel_Obj *const objv[]) {
    Kel_Obj *listPtr = Kel_NewObj();
    // With no elements the result is a plain empty value without the list type; the first list
    // operation on it converts it.
    if (objc > 0) {
        // The new value's own text has to go, or it would be taken for the text of the list.
        Kel_InvalidateStringRep(listPtr);
        listPtr->internalRep.otherValuePtr = NewListRep(objc, objv);
        listPtr->typePtr = &kelListType;
    }
    return listPtr;
}

Kel_Obj *Kel_DbNewListObj(int objc, Kel_Obj *const objv[], const char *, int) {
    // The last two arguments are ignored, so the value is made just as by Kel_NewListObj.
    return Kel_NewListObj(objc, objv);
}

void Kel_SetListObj(Kel_Obj *objPtr, int objc, Kel_Obj *const objv[]) {
    if (Kel_IsShared(objPtr)) {
        Kel_Panic("Kel_SetListObj called with shared object");
    }
    /* The new elements gain their references before the old ones are released,
     * so elements taken from the old list survive. */
    ListRep *newRep = objc > 0 ? NewListRep(objc, objv) : nullptr;
    FreeIntRep(objPtr);
    // The type is cleared along with the released form, so nothing refers to it even when the new
    // list is empty.
    objPtr->typePtr = nullptr;
    Kel_InvalidateStringRep(objPtr);
    if (newRep != nullptr) {
        objPtr->internalRep.otherValuePtr = newRep;
        objPtr->typePtr = &kelListType;
    } else {
        // A value with neither type nor text could not produce a string, so an empty list is
        // stored as the empty string.
        objPtr->bytes = kelEmptyStringRep;
        objPtr->length = 0;
    }
}

// Hands out the list's own array, without a copy and without references. The pointer goes stale
// when the list grows or loses its list form, so callers must not keep it across such calls.
int Kel_ListObjGetElements(Kel_Interp *interp, Kel_Obj *listPtr, int *objcPtr, Kel_Obj ***objvPtr) {
    int result = ToList(interp, listPtr);
    if (result != KEL_OK) {
        return result;
    }
    ListRep *listRepPtr = GetListRep(listPtr);
    *objcPtr = listRepPtr->elemCount;
    *objvPtr = listRepPtr->elements;
    return KEL_OK;
}

int Kel_ListObjLength(Kel_Interp *interp, Kel_Obj *listPtr, int *intPtr) {
    int result = ToList(interp, listPtr);
    if (result != KEL_OK) {
        return result;
    }
    *intPtr = GetListRep(listPtr)->elemCount;
    return KEL_OK;
}

int Kel_ListObjIndex(Kel_Interp *interp, Kel_Obj *listPtr, int index, Kel_Obj **objPtrPtr) {
    int result = ToList(interp, listPtr);
    if (result != KEL_OK) {
        return result;
    }
    ListRep *listRepPtr = GetListRep(listPtr);
    // An index outside the list is reported by a null pointer together with KEL_OK; an error
    // return means the value is not a list.
    if (index < 0 || index >= listRepPtr->elemCount) {
        *objPtrPtr = nullptr;
    } else {
        *objPtrPtr = listRepPtr->elements[index];
    }
    return KEL_OK;
}

int Kel_ListObjAppendElement(Kel_Interp *interp, Kel_Obj *listPtr, Kel_Obj *objPtr) {
    // A change to a shared value would show up for its other holders, so the caller must duplicate
    // it first.
    if (Kel_IsShared(listPtr)) {
        Kel_Panic("Kel_ListObjAppendElement called with shared object");
    }
    int result = ToList(interp, listPtr);
    if (result != KEL_OK) {
        return result;
    }
    ListRep *listRepPtr = GetListRep(listPtr);
    int numElems = listRepPtr->elemCount;
    // A full array of 4 grows to 2 * (4 + 1) = 10, so a run of appends seldom reallocates; the
    // added 1 makes the step work from zero as well.
    if (numElems >= listRepPtr->maxElemCount) {
        long long newMax = 2LL * (numElems + 1);
        if (newMax > INT_MAX) {
            newMax = INT_MAX;
        }
        if (numElems >= newMax) {
            Kel_Panic("max length of a list (%d elements) exceeded", INT_MAX);
        }
        /* Grown in place where the allocator can (a large array is never copied while both
         * copies are held). */
        listRepPtr->elements = reinterpret_cast<Kel_Obj **>(
            Kel_Realloc(reinterpret_cast<char *>(listRepPtr->elements), ElementBytes(newMax)));
        listRepPtr->maxElemCount = static_cast<int>(newMax);
    }
    // The array may have moved, so the slot is reached through the record rather than an earlier
    // pointer.
    listRepPtr->elements[numElems] = objPtr;
    Kel_IncrRefCount(objPtr);
    listRepPtr->elemCount = numElems + 1;
    // The old text lacks the new element; dropping it makes the next request for a string build it
    // anew.
    Kel_InvalidateStringRep(listPtr);
    return KEL_OK;
}

int Kel_ListObjAppendList(Kel_Interp *interp, Kel_Obj *listPtr, Kel_Obj *elemListPtr) {
    if (Kel_IsShared(listPtr)) {
        Kel_Panic("Kel_ListObjAppendList called with shared object");
    }
    // Converting the target first lets a failure in either value end the call before any element
    // has been added.
    int result = ToList(interp, listPtr);
    if (result != KEL_OK) {
        return result;
    }
    int objc;
    Kel_Obj **objv;
    result = Kel_ListObjGetElements(interp, elemListPtr, &objc, &objv);
    if (result != KEL_OK) {
        return result;
    }
    // Appending a list to itself works: objv is then the target's own array, but
    // Kel_ListObjReplace copies the pointers before it moves anything. Three elements become six.
    return Kel_ListObjReplace(interp, listPtr, GetListRep(listPtr)->elemCount, 0, objc, objv);
}

int Kel_ListObjReplace(Kel_Interp *interp, Kel_Obj *listPtr, int first, int count, int objc,
                       Kel_Obj *const objv[]) {
    if (Kel_IsShared(listPtr)) {
        Kel_Panic("Kel_ListObjReplace called with shared object");
    }
    int result = ToList(interp, listPtr);
    if (result != KEL_OK) {
        return result;
    }
    ListRep *listRepPtr = GetListRep(listPtr);
    Kel_Obj **elements = listRepPtr->elements;
    int numElems = listRepPtr->elemCount;

    // The range is cut to the list instead of being refused: with five elements, first 3 and count
    // 9 remove two. A first index beyond the end turns the call into an append.
    if (first < 0) {
        first = 0;
    }
    if (first >= numElems) {
        first = numElems;
    }
    if (count < 0) {
        count = 0;
    } else if (count > numElems - first) {
        count = numElems - first;
    }
    // A null array counts as no new elements, which leaves a plain deletion.
    if (objc < 0 || objv == nullptr) {
        objc = 0;
    }

    /* New elements may be taken from this very list: keep a copy of the pointers, and
     * give them their references before any replaced element loses one. */
    enum { LOCAL_SIZE = 16 };
    Kel_Obj *localElems[LOCAL_SIZE];
    // Up to 16 pointers are held on the stack; a longer run gets a temporary array that is freed
    // once they are stored.
    Kel_Obj **newElems = objc > LOCAL_SIZE ? AllocElements(objc) : localElems;
    for (int i = 0; i < objc; i++) {
        newElems[i] = objv[i];
        Kel_IncrRefCount(newElems[i]);
    }

    long long newCount = static_cast<long long>(numElems) - count + objc;
    // The limit is half of INT_MAX because growing doubles newCount, and the doubled number must
    // still fit an int.
    if (newCount > INT_MAX / 2) {
        Kel_Panic("max length of a list (%d elements) exceeded", INT_MAX / 2);
    }
    int numAfter = numElems - first - count;
    // The new array is filled in three parts: the head, a gap for the new elements, and the tail.
    // With five elements in a full array, first 1, count 1 and three new ones, newCount is 7 and
    // newMax 14; one element is copied as head and three as tail, from index 2 to index 4.
    if (newCount > listRepPtr->maxElemCount) {
        int newMax = static_cast<int>(2 * newCount);
        Kel_Obj **newElements = AllocElements(newMax);
        std::memcpy(newElements, elements, static_cast<size_t>(first) * sizeof(Kel_Obj *));
        for (int i = first; i < first + count; i++) {
            Kel_DecrRefCount(elements[i]);
        }
        // Kept elements move as bare pointers. Their references move with them, so no counts
        // change.
        std::memcpy(newElements + first + objc, elements + first + count,
                    static_cast<size_t>(numAfter) * sizeof(Kel_Obj *));
        Kel_Free(reinterpret_cast<char *>(elements));
        elements = newElements;
        listRepPtr->elements = elements;
        listRepPtr->maxElemCount = newMax;
    } else {
        for (int i = first; i < first + count; i++) {
            Kel_DecrRefCount(elements[i]);
        }
        // When as many elements come in as go out, the tail is already in place.
        if (numAfter > 0 && objc != count) {
            // Source and target may overlap within the one array, so memmove is needed here where
            // the other branch can use memcpy.
            std::memmove(elements + first + objc, elements + first + count,
                         static_cast<size_t>(numAfter) * sizeof(Kel_Obj *));
        }
    }
    // The references were taken when the pointers were copied, so storing them adds none.
    for (int i = 0; i < objc; i++) {
        elements[first + i] = newElems[i];
    }
    if (newElems != localElems) {
        Kel_Free(reinterpret_cast<char *>(newElems));
    }
    // The count is set after the array is complete, so it covers filled slots alone.
    listRepPtr->elemCount = static_cast<int>(newCount);
    Kel_InvalidateStringRep(listPtr);
    return KEL_OK;
}

} // extern "C"
