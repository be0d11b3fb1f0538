/* The "bytearray" value type: counted binary data whose string form maps each byte to the
 * character of the same value, and which keeps the low 8 bits of each character on the way back. */
#include "kelInt.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace {

// Negative capacities count as zero, so the result is never smaller than the header. A capacity of
// 5 gives the offset of the bytes field plus 5.
unsigned int ByteArraySize(int capacity) {
    return static_cast<unsigned int>(offsetof(ByteArray, bytes)) +
           static_cast<unsigned int>(capacity > 0 ? capacity : 0);
}

ByteArray *GetByteArray(Kel_Obj *objPtr) {
    return static_cast<ByteArray *>(objPtr->internalRep.otherValuePtr);
}

// With a null source the length is still recorded but the bytes stay unset, so the caller must
// fill them before anyone reads them.
ByteArray *NewByteArray(const unsigned char *bytes, int length) {
    ByteArray *arrayPtr = reinterpret_cast<ByteArray *>(Kel_Alloc(ByteArraySize(length)));
    arrayPtr->length = length;
    arrayPtr->capacity = length;
    if (length > 0 && bytes != nullptr) {
        std::memcpy(arrayPtr->bytes, bytes, static_cast<size_t>(length));
    }
    return arrayPtr;
}

// Releases the old representation through its own type's hook, but leaves typePtr as it was.
// Callers must therefore install a new type and pointer straight afterwards.
void FreeIntRep(Kel_Obj *objPtr) {
    if (objPtr->typePtr != nullptr && objPtr->typePtr->freeIntRepProc != nullptr) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
}

void FreeByteArrayInternalRep(Kel_Obj *objPtr) {
    Kel_Free(reinterpret_cast<char *>(GetByteArray(objPtr)));
}

void DupByteArrayInternalRep(Kel_Obj *srcPtr, Kel_Obj *copyPtr) {
    ByteArray *srcArray = GetByteArray(srcPtr);
    copyPtr->internalRep.otherValuePtr = NewByteArray(srcArray->bytes, srcArray->length);
    copyPtr->typePtr = &kelByteArrayType;
}

// Sizes the string in a first pass, then writes it in a second. The bytes 41 00 FF (hex) have
// length 3, and two of them need an extra byte, so size becomes 5.
void UpdateStringOfByteArray(Kel_Obj *objPtr) {
    ByteArray *arrayPtr = GetByteArray(objPtr);
    const unsigned char *src = arrayPtr->bytes;
    int length = arrayPtr->length;
    /* 0x00 and 0x80 and above take two bytes each. */
    long long size = length;
    for (int i = 0; i < length; i++) {
        if (src[i] == 0 || src[i] >= 0x80) {
            size++;
        }
    }
    // The limit leaves room for the terminating null, which the recorded length does not count.
    if (size > INT_MAX - 1) {
        Kel_Panic("max size for a string (%d bytes) exceeded", INT_MAX - 1);
    }
    char *dst = Kel_Alloc(static_cast<unsigned int>(size) + 1);
    objPtr->bytes = dst;
    objPtr->length = static_cast<int>(size);
    // Equal sizes mean that every byte lies between 0x01 and 0x7F, where a character is its own
    // single byte, so a plain copy is enough.
    if (size == length) {
        std::memcpy(dst, src, static_cast<size_t>(length));
        dst += length;
    } else {
        for (int i = 0; i < length; i++) {
            dst += Kel_UniCharToUtf(src[i], dst);
        }
    }
    *dst = '\0';
}

// Returns KEL_OK on every path, which is why the callers below ignore the result and pass no
// interpreter.
int SetByteArrayFromAny(Kel_Interp *, Kel_Obj *objPtr) {
    if (objPtr->typePtr == &kelByteArrayType) {
        return KEL_OK;
    }
    int length;
    const char *src = Kel_GetStringFromObj(objPtr, &length);
    const char *end = src + length;
    // Each character takes at least one byte of string, so the string length is a sufficient
    // capacity. A two-byte character such as U+00E9 ends up as length 1 with capacity 2.
    ByteArray *arrayPtr = reinterpret_cast<ByteArray *>(Kel_Alloc(ByteArraySize(length)));
    unsigned char *dst = arrayPtr->bytes;
    while (src < end) {
        Kel_UniChar ch;
        src += Kel_UtfToUniChar(src, &ch);
        *dst++ = static_cast<unsigned char>(ch & 0xFF);
    }
    arrayPtr->length = static_cast<int32_t>(dst - arrayPtr->bytes);
    arrayPtr->capacity = length;
    // The old representation may go only now, because fetching the string above may have had to
    // build it from that representation. The string form itself is kept.
    FreeIntRep(objPtr);
    objPtr->internalRep.otherValuePtr = arrayPtr;
    objPtr->typePtr = &kelByteArrayType;
    return KEL_OK;
}

} // namespace

extern "C" {

Kel_ObjType kelByteArrayType = {
    "bytearray",
    FreeByteArrayInternalRep,
    DupByteArrayInternalRep,
    UpdateStringOfByteArray,
    SetByteArrayFromAny,
};

Kel_Obj *Kel_NewByteArrayObj(const unsigned char *bytes, int length) {
    Kel_Obj *objPtr = Kel_NewObj();
    Kel_SetByteArrayObj(objPtr, bytes, length);
    return objPtr;
}

Kel_Obj *Kel_DbNewByteArrayObj(const unsigned char *bytes, int length, const char *, int) {
    return Kel_NewByteArrayObj(bytes, length);
}

// Replaces the whole value. A shared value panics, since the change would show through every other
// reference to it.
void Kel_SetByteArrayObj(Kel_Obj *objPtr, const unsigned char *bytes, int length) {
    if (Kel_IsShared(objPtr)) {
        Kel_Panic("Kel_SetByteArrayObj called with shared object");
    }
    if (length < 0) {
        length = 0;
    }
    /* Copy first: the bytes may be the object's own. */
    ByteArray *arrayPtr = NewByteArray(bytes, length);
    FreeIntRep(objPtr);
    Kel_InvalidateStringRep(objPtr);
    objPtr->internalRep.otherValuePtr = arrayPtr;
    objPtr->typePtr = &kelByteArrayType;
}

// Converts the value in place if needed and returns a pointer into its own storage, not a copy.
// The pointer stops being valid once the value changes type or its array is reallocated.
unsigned char *Kel_GetByteArrayFromObj(Kel_Obj *objPtr, int *lengthPtr) {
    SetByteArrayFromAny(nullptr, objPtr);
    ByteArray *arrayPtr = GetByteArray(objPtr);
    if (lengthPtr != nullptr) {
        *lengthPtr = arrayPtr->length;
    }
    return arrayPtr->bytes;
}

// Shrinking only lowers the length and keeps the allocation: going from capacity 10 to length 4
// and back to 8 allocates nothing. After growth, the bytes past the old length are not initialised
// here.
unsigned char *Kel_SetByteArrayLength(Kel_Obj *objPtr, int length) {
    if (Kel_IsShared(objPtr)) {
        Kel_Panic("Kel_SetObjLength called with shared object");
    }
    if (length < 0) {
        length = 0;
    }
    SetByteArrayFromAny(nullptr, objPtr);
    ByteArray *arrayPtr = GetByteArray(objPtr);
    if (arrayPtr->capacity < length) {
        ByteArray *newArray = reinterpret_cast<ByteArray *>(Kel_Alloc(ByteArraySize(length)));
        // Only the old length is copied. The new array's own length field is filled in by the
        // assignment that both paths share below.
        std::memcpy(newArray->bytes, arrayPtr->bytes, static_cast<size_t>(arrayPtr->length));
        newArray->capacity = length;
        Kel_Free(reinterpret_cast<char *>(arrayPtr));
        arrayPtr = newArray;
        objPtr->internalRep.otherValuePtr = arrayPtr;
    }
    // The string must be dropped after the conversion above, which may have needed it as its
    // source, and because it no longer matches the new length.
    Kel_InvalidateStringRep(objPtr);
    arrayPtr->length = length;
    return arrayPtr->bytes;
}

} // extern "C"
