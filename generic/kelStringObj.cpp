/* The "string" value type: the byte form with a cached character count and, for text with
 * multi-byte characters, a 16-bit form; appends grow their storage geometrically. */
#include "kelInt.h"

#include <cassert>
#include <climits>
#include <cstddef>
#include <cstring>

namespace {

// Keeps text in two forms, bytes in the object and 16-bit characters in its StringRep, and builds
// one from the other on demand. A charCount of -1 means not yet counted, and a non-zero
// unicodeCapacity means the 16-bit form is present. A known count without that form means one byte
// per character, so the bytes can be indexed directly. Appends choose their path by
// unicodeCapacity: the 16-bit path discards the bytes, while the byte path works without 16-bit
// characters. Growing the 16-bit form may move the StringRep, so it must be fetched again
// afterwards.
size_t StringSize(size_t unicodeCapacity) {
    // unicodeCapacity is in bytes, not characters, and the extra Kel_UniChar leaves room for the
    // terminator: five characters need a capacity of 10 and get 12 bytes after the header.
    return offsetof(StringRep, characters) + unicodeCapacity + sizeof(Kel_UniChar);
}

StringRep *GetStringRep(Kel_Obj *objPtr) {
    return static_cast<StringRep *>(objPtr->internalRep.otherValuePtr);
}

void SetStringRep(Kel_Obj *objPtr, StringRep *repPtr) {
    objPtr->internalRep.otherValuePtr = repPtr;
}

StringRep *AllocStringRep(size_t unicodeCapacity) {
    size_t size = StringSize(unicodeCapacity);
    // The allocator takes an unsigned int, so a larger size would be cut down by the cast and
    // yield too small a block.
    if (size > UINT_MAX) {
        Kel_Panic("unable to alloc %lu bytes", static_cast<unsigned long>(size));
    }
    return reinterpret_cast<StringRep *>(Kel_Alloc(static_cast<unsigned int>(size)));
}

// The block may move, so the caller has to store the returned pointer in the object and drop the
// old one.
StringRep *ReallocStringRep(StringRep *repPtr, size_t unicodeCapacity) {
    size_t size = StringSize(unicodeCapacity);
    if (size > UINT_MAX) {
        Kel_Panic("unable to realloc %lu bytes", static_cast<unsigned long>(size));
    }
    return reinterpret_cast<StringRep *>(
        Kel_Realloc(reinterpret_cast<char *>(repPtr), static_cast<unsigned int>(size)));
}

/* Byte lengths stay within the signed 32-bit length field of an object. */
int CheckedLength(long long length) {
    // The limit is one below INT_MAX so that the length plus its terminating zero still fits an
    // int. Callers add in 64 bits before calling, or the sum could wrap before it is checked.
    if (length > INT_MAX - 1) {
        Kel_Panic("max size for a string (%d bytes) exceeded", INT_MAX - 1);
    }
    return static_cast<int>(length);
}

// Requires a zero-terminated array; CharCount comes here only when it is given a negative length.
int UniCharCount(const Kel_UniChar *unicode) {
    int n = 0;
    while (unicode[n] != 0) {
        n++;
    }
    return n;
}

void FreeStringInternalRep(Kel_Obj *objPtr);
void DupStringInternalRep(Kel_Obj *srcPtr, Kel_Obj *copyPtr);
void UpdateStringOfString(Kel_Obj *objPtr);
int SetStringFromAny(Kel_Interp *interp, Kel_Obj *objPtr);

/* Leaves the object of type "string"; it never fails. */
StringRep *ToStringRep(Kel_Obj *objPtr) {
    // The interpreter can be null and the status ignored because SetStringFromAny returns only
    // KEL_OK.
    SetStringFromAny(nullptr, objPtr);
    return GetStringRep(objPtr);
}

/* Counts the characters once and builds the 16-bit form only for multi-byte text. */
void CountChars(Kel_Obj *objPtr, StringRep *repPtr) {
    // Only the count is set here; a zero capacity marks the 16-bit form as absent, and callers
    // that want it go on to fill it.
    repPtr->charCount = Kel_NumUtfChars(objPtr->bytes, objPtr->length);
    repPtr->unicodeCapacity = 0;
}

/* Builds the 16-bit form from the byte form. */
void FillUnicodeRep(Kel_Obj *objPtr) {
    StringRep *repPtr = GetStringRep(objPtr);
    // Counting has to come first, as the space needed is derived from the count.
    if (repPtr->charCount == -1) {
        CountChars(objPtr, repPtr);
    }
    size_t needed = 2 * static_cast<size_t>(repPtr->charCount);
    if (repPtr->unicodeCapacity < needed) {
        size_t capacity = needed;
        // A first build gets just the space it needs, while an existing form that must grow gets
        // twice that. If doubling would approach the unsigned limit, the plain need is used.
        if (repPtr->unicodeCapacity != 0) {
            capacity *= 2;
        }
        if (capacity > UINT_MAX - 64) {
            capacity = needed;
        }
        repPtr = ReallocStringRep(repPtr, capacity);
        repPtr->unicodeCapacity = static_cast<uint32_t>(capacity);
        // The object must point at the new block before anything else reads its representation,
        // since the old one may be gone.
        SetStringRep(objPtr, repPtr);
    }
    const char *src = objPtr->bytes;
    const char *end = src + objPtr->length;
    Kel_UniChar *dst = repPtr->characters;
    Kel_UniChar *dstEnd = dst + repPtr->charCount;
    // The second bound stops the writing after charCount characters, which leaves the terminator
    // inside the block.
    while (src < end && dst < dstEnd) {
        src += Kel_UtfToUniChar(src, dst);
        dst++;
    }
    *dst = 0;
}

/* Characters appended to an object that holds a 16-bit form; the byte form goes away. */
void AppendUnicodeToUnicodeRep(Kel_Obj *objPtr, const Kel_UniChar *unicode, int numChars) {
    if (numChars == 0) {
        return;
    }
    StringRep *repPtr = GetStringRep(objPtr);
    /* The characters may be the object's own (a value appended to itself). */
    ptrdiff_t selfOffset = -1;
    // The offset is taken before the reallocation, because a pointer into the old block would be
    // useless afterwards.
    if (unicode >= repPtr->characters && unicode <= repPtr->characters + repPtr->charCount) {
        selfOffset = unicode - repPtr->characters;
    }
    size_t total = static_cast<size_t>(repPtr->charCount) + static_cast<size_t>(numChars);
    // At a quarter of INT_MAX characters the doubled byte capacity computed below still fits 32
    // bits.
    if (total > static_cast<size_t>(INT_MAX / 4)) {
        Kel_Panic("max size for a string (%d characters) exceeded", INT_MAX / 4);
    }
    // Two bytes per character plus the terminator. Taking 3 characters to 5 needs 12 bytes and
    // reserves 24, so that repeated appends seldom reallocate.
    size_t needed = 2 * total + 2;
    if (repPtr->unicodeCapacity < needed) {
        repPtr = ReallocStringRep(repPtr, 2 * needed);
        repPtr->unicodeCapacity = static_cast<uint32_t>(2 * needed);
        SetStringRep(objPtr, repPtr);
        if (selfOffset >= 0) {
            unicode = repPtr->characters + selfOffset;
        }
    }
    std::memmove(repPtr->characters + repPtr->charCount, unicode,
                 static_cast<size_t>(numChars) * sizeof(Kel_UniChar));
    repPtr->characters[total] = 0;
    repPtr->charCount = static_cast<int32_t>(total);
    // The bytes no longer match the characters. They go only now, after the source has been read,
    // and UpdateStringOfString rebuilds them when they are asked for.
    Kel_InvalidateStringRep(objPtr);
}

void AppendUtfToUnicodeRep(Kel_Obj *objPtr, const char *bytes, int numBytes) {
    if (numBytes == 0) {
        return;
    }
    Kel_DString ds;
    Kel_DStringInit(&ds);
    // The text is converted into a separate buffer first, so the source may even be the object's
    // own bytes, which the append discards. The buffer length is in bytes, hence the division by
    // two.
    Kel_UniChar *unicode = Kel_UtfToUniCharDString(bytes, numBytes, &ds);
    AppendUnicodeToUnicodeRep(objPtr, unicode, Kel_DStringLength(&ds) / 2);
    Kel_DStringFree(&ds);
}

/* True when the bytes lie inside the object's own byte form. */
bool InOwnBytes(Kel_Obj *objPtr, const char *bytes) {
    return objPtr->bytes != nullptr && bytes >= objPtr->bytes &&
           bytes <= objPtr->bytes + objPtr->length;
}

/* True when every byte is a one-byte character. */
bool AllOneByte(const char *bytes, int numBytes) {
    unsigned char any = 0;
    for (int i = 0; i < numBytes; i++) {
        // ORing the bytes together keeps the top bit if any byte had it, so one comparison at the
        // end is enough.
        any |= static_cast<unsigned char>(bytes[i]);
    }
    return any < 0x80;
}

/* Bytes appended to an object without a 16-bit form; the storage doubles past the need. A
 * known character count stays known across appends of one-byte characters. */
void AppendUtfToUtfRep(Kel_Obj *objPtr, const char *bytes, int numBytes) {
    if (numBytes == 0) {
        return;
    }
    StringRep *repPtr0 = GetStringRep(objPtr);
    int oldCount = repPtr0->charCount;
    if (repPtr0->byteCapacity >= static_cast<uint32_t>(objPtr->length) + numBytes &&
        static_cast<long long>(objPtr->length) + numBytes <= INT_MAX - 1) {
        /* The bytes fit: nothing moves, so the source (even one in the object's own bytes)
         * stays where it is. */
        int oldLength = objPtr->length;
        // The count must be worked out from the old state: 5 known characters plus 3 one-byte ones
        // give 8, and anything wider makes the count unknown.
        repPtr0->charCount =
            oldCount >= 0 && AllOneByte(bytes, numBytes) ? oldCount + numBytes : -1;
        repPtr0->unicodeCapacity = 0;
        // The source may be part of the object's own text, but it ends where the destination
        // starts, so the two don't overlap.
        std::memcpy(objPtr->bytes + oldLength, bytes, static_cast<size_t>(numBytes));
        objPtr->length = oldLength + numBytes;
        objPtr->bytes[objPtr->length] = '\0';
        return;
    }
    // Computed before growing, because Kel_SetObjLength resets the count and may free the bytes
    // that are being examined.
    int newCount = oldCount >= 0 && AllOneByte(bytes, numBytes) ? oldCount + numBytes : -1;
    Kel_DString copy;
    Kel_DStringInit(&copy);
    if (InOwnBytes(objPtr, bytes)) {
        /* Growth would free the source: append from a copy. */
        Kel_DStringAppend(&copy, bytes, numBytes);
        bytes = Kel_DStringValue(&copy);
    }
    int oldLength = objPtr->length;
    int newLength = CheckedLength(static_cast<long long>(oldLength) + numBytes);
    StringRep *repPtr = GetStringRep(objPtr);
    if (repPtr->byteCapacity < static_cast<uint32_t>(newLength)) {
        // Growing 10 bytes by 6 reserves 32. Near the limit the exact length is used instead, so
        // the doubled value never exceeds what an int length can hold.
        long long grown = 2LL * newLength;
        Kel_SetObjLength(objPtr, grown > INT_MAX - 1 ? newLength : static_cast<int>(grown));
    } else {
        repPtr->charCount = -1;
        repPtr->unicodeCapacity = 0;
    }
    std::memcpy(objPtr->bytes + oldLength, bytes, static_cast<size_t>(numBytes));
    objPtr->bytes[newLength] = '\0';
    // Kel_SetObjLength left the length at the enlarged size; this brings it back to the real text,
    // while byteCapacity remembers the spare room.
    objPtr->length = newLength;
    GetStringRep(objPtr)->charCount = newCount;
    Kel_DStringFree(&copy);
}

void FreeStringInternalRep(Kel_Obj *objPtr) {
    // Frees the StringRep only. The byte form stays with the object, and callers replace or clear
    // the type themselves.
    Kel_Free(reinterpret_cast<char *>(GetStringRep(objPtr)));
}

void DupStringInternalRep(Kel_Obj *srcPtr, Kel_Obj *copyPtr) {
    StringRep *srcRep = GetStringRep(srcPtr);
    StringRep *copyRep;
    if (srcRep->unicodeCapacity == 0) {
        copyRep = AllocStringRep(0);
        copyRep->unicodeCapacity = 0;
    } else {
        copyRep = AllocStringRep(srcRep->unicodeCapacity);
        copyRep->unicodeCapacity = srcRep->unicodeCapacity;
        // The characters are copied with their terminator, hence the plus one; capacity beyond
        // them is reserved but not filled.
        std::memcpy(copyRep->characters, srcRep->characters,
                    (static_cast<size_t>(srcRep->charCount) + 1) * sizeof(Kel_UniChar));
    }
    copyRep->charCount = srcRep->charCount;
    // The capacity is taken from the copy's own bytes, which may be a tighter block than the
    // source's, so spare room in the source is not claimed here.
    copyRep->byteCapacity =
        copyPtr->bytes != nullptr ? static_cast<uint32_t>(copyPtr->length) : 0;
    SetStringRep(copyPtr, copyRep);
    copyPtr->typePtr = &kelStringType;
}

void UpdateStringOfString(Kel_Obj *objPtr) {
    StringRep *repPtr = GetStringRep(objPtr);
    // The shared empty string has no storage of its own to append to, so its capacity is 0 and the
    // first append has to allocate.
    if (repPtr->charCount <= 0) {
        objPtr->bytes = kelEmptyStringRep;
        objPtr->length = 0;
        repPtr->byteCapacity = 0;
        return;
    }
    char buf[KEL_UTF_MAX];
    long long size = 0;
    // The first pass only measures, using a scratch buffer, so that the second can write straight
    // into a block of the right size.
    for (int i = 0; i < repPtr->charCount; i++) {
        size += Kel_UniCharToUtf(repPtr->characters[i], buf);
    }
    int length = CheckedLength(size);
    char *dst = Kel_Alloc(static_cast<unsigned int>(length) + 1);
    objPtr->bytes = dst;
    for (int i = 0; i < repPtr->charCount; i++) {
        dst += Kel_UniCharToUtf(repPtr->characters[i], dst);
    }
    *dst = '\0';
    objPtr->length = length;
    repPtr->byteCapacity = static_cast<uint32_t>(length);
}

int SetStringFromAny(Kel_Interp *, Kel_Obj *objPtr) {
    if (objPtr->typePtr == &kelStringType) {
        return KEL_OK;
    }
    if (objPtr->typePtr != nullptr) {
        // The bytes must be produced before the old internal form is freed, because that form may
        // be the only source of the text.
        if (objPtr->bytes == nullptr) {
            Kel_GetString(objPtr);
        }
        if (objPtr->typePtr->freeIntRepProc != nullptr) {
            objPtr->typePtr->freeIntRepProc(objPtr);
        }
    }
    StringRep *repPtr = AllocStringRep(0);
    repPtr->charCount = -1;
    repPtr->unicodeCapacity = 0;
    // Only the current length is known to be available, so any slack in the block is not counted
    // on.
    repPtr->byteCapacity = static_cast<uint32_t>(objPtr->length);
    // The empty string is shared between objects and must not be written to, even with a zero.
    if (objPtr->bytes != kelEmptyStringRep) {
        objPtr->bytes[objPtr->length] = '\0';
    }
    SetStringRep(objPtr, repPtr);
    objPtr->typePtr = &kelStringType;
    return KEL_OK;
}

/* Gives the object a copy of the bytes as its byte form (the shared empty string for none). */
void StoreBytes(Kel_Obj *objPtr, const char *bytes, int length) {
    // Overwrites the bytes pointer without freeing it, so the object must not own a block at this
    // point.
    if (length <= 0 || bytes == nullptr) {
        objPtr->bytes = kelEmptyStringRep;
        objPtr->length = 0;
        return;
    }
    char *copy = Kel_Alloc(static_cast<unsigned int>(length) + 1);
    std::memcpy(copy, bytes, static_cast<size_t>(length));
    copy[length] = '\0';
    objPtr->bytes = copy;
    objPtr->length = length;
}

int ByteCount(const char *bytes, int length) {
    // A null pointer counts as empty whatever length comes with it; otherwise a negative length
    // asks for a measurement up to the zero byte.
    if (bytes == nullptr) {
        return 0;
    }
    return length < 0 ? CheckedLength(static_cast<long long>(std::strlen(bytes))) : length;
}

int CharCount(const Kel_UniChar *unicode, int numChars) {
    if (unicode == nullptr) {
        return 0;
    }
    return numChars < 0 ? UniCharCount(unicode) : numChars;
}

/* Makes a "string" rep holding only the given characters. */
StringRep *NewUnicodeRep(const Kel_UniChar *unicode, int numChars) {
    // Room for the terminator is included, so the capacity is non-zero even for no characters, and
    // that is what marks the 16-bit form as present. Three characters give 8.
    size_t capacity = 2 * (static_cast<size_t>(numChars) + 1);
    StringRep *repPtr = AllocStringRep(capacity);
    if (numChars > 0) {
        std::memcpy(repPtr->characters, unicode, static_cast<size_t>(numChars) * sizeof(Kel_UniChar));
    }
    repPtr->characters[numChars] = 0;
    repPtr->charCount = numChars;
    repPtr->unicodeCapacity = static_cast<uint32_t>(capacity);
    repPtr->byteCapacity = 0;
    return repPtr;
}

} // namespace

extern "C" {

// The functions are given by position and are reached through an object's typePtr: free,
// duplicate, rebuild the bytes, convert to this type.
Kel_ObjType kelStringType = {
    "string",
    FreeStringInternalRep,
    DupStringInternalRep,
    UpdateStringOfString,
    SetStringFromAny,
};

Kel_Obj *Kel_NewStringObj(const char *bytes, int length) {
    length = ByteCount(bytes, length);
    Kel_Obj *objPtr = Kel_NewObj();
    // Empty text leaves the object just as Kel_NewObj made it. The new object stays untyped until
    // something asks for its characters.
    if (length > 0) {
        StoreBytes(objPtr, bytes, length);
    }
    return objPtr;
}

Kel_Obj *Kel_DbNewStringObj(const char *bytes, int length, const char *, int) {
    return Kel_NewStringObj(bytes, length);
}

Kel_Obj *Kel_NewUnicodeObj(const Kel_UniChar *unicode, int numChars) {
    numChars = CharCount(unicode, numChars);
    Kel_Obj *objPtr = Kel_NewObj();
    // The object starts with a byte form that would contradict the characters, so it is dropped
    // and the 16-bit form becomes the sole source of the text.
    Kel_InvalidateStringRep(objPtr);
    SetStringRep(objPtr, NewUnicodeRep(unicode, numChars));
    objPtr->typePtr = &kelStringType;
    return objPtr;
}

int Kel_GetCharLength(Kel_Obj *objPtr) {
    StringRep *repPtr = ToStringRep(objPtr);
    if (repPtr->charCount == -1) {
        CountChars(objPtr, repPtr);
        // "aé" has 2 characters in 3 bytes, so the 16-bit form is built for later indexing; "abc"
        // has 3 in 3 and needs none. The test relies on the bytes being present whenever the count
        // is unknown.
        if (repPtr->charCount != objPtr->length) {
            FillUnicodeRep(objPtr);
            repPtr = GetStringRep(objPtr);
        }
    }
    return repPtr->charCount;
}

Kel_UniChar Kel_GetUniChar(Kel_Obj *objPtr, int index) {
    int count = Kel_GetCharLength(objPtr);
    assert(index >= 0 && index < count);
    // Where assertions are compiled out, an index outside the text yields 0 and reads no memory.
    if (index < 0 || index >= count) {
        return 0;
    }
    StringRep *repPtr = GetStringRep(objPtr);
    if (repPtr->unicodeCapacity != 0) {
        return repPtr->characters[index];
    }
    // Without a 16-bit form each byte is a character, and Kel_GetCharLength above has made sure of
    // that. Going through unsigned char avoids sign extension.
    return static_cast<Kel_UniChar>(static_cast<unsigned char>(objPtr->bytes[index]));
}

// Reports only what is already known, without counting or converting. A 0 can also mean that the
// count is not yet known or that a 16-bit form exists, so it does not prove multi-byte text.
int KelIsOneByteText(Kel_Obj *objPtr) {
    if (objPtr->typePtr != &kelStringType || objPtr->bytes == nullptr) {
        return 0;
    }
    const StringRep *repPtr = GetStringRep(objPtr);
    return repPtr->charCount == objPtr->length && repPtr->unicodeCapacity == 0;
}

// Builds the 16-bit form even for one-byte text. The pointer leads into the StringRep, so an
// append, a new value or a conversion to another type can invalidate it.
Kel_UniChar *Kel_GetUnicode(Kel_Obj *objPtr) {
    StringRep *repPtr = ToStringRep(objPtr);
    if (repPtr->unicodeCapacity == 0 || repPtr->charCount == -1) {
        FillUnicodeRep(objPtr);
        repPtr = GetStringRep(objPtr);
    }
    return repPtr->characters;
}

Kel_Obj *Kel_GetRange(Kel_Obj *objPtr, int first, int last) {
    int count = Kel_GetCharLength(objPtr);
    assert(first >= 0 && first <= last && last < count);
    // Where assertions are compiled out, the range is clamped instead: 2 to 9 of a five-character
    // text becomes 2 to 4, and a range left with nothing gives an empty object.
    if (first < 0) {
        first = 0;
    }
    if (last >= count) {
        last = count - 1;
    }
    if (first > last) {
        return Kel_NewObj();
    }
    StringRep *repPtr = GetStringRep(objPtr);
    int numChars = last - first + 1;
    // Equal counts mean character and byte offsets coincide, so the bytes can be cut directly.
    if (objPtr->bytes != nullptr && repPtr->charCount == objPtr->length) {
        Kel_Obj *newObjPtr = Kel_NewStringObj(objPtr->bytes + first, numChars);
        // The count is recorded right away, which spares the new object a scan the first time its
        // length is asked for.
        ToStringRep(newObjPtr)->charCount = numChars;
        return newObjPtr;
    }
    if (repPtr->unicodeCapacity == 0) {
        FillUnicodeRep(objPtr);
        repPtr = GetStringRep(objPtr);
    }
    return Kel_NewUnicodeObj(repPtr->characters + first, numChars);
}

void Kel_SetStringObj(Kel_Obj *objPtr, const char *bytes, int length) {
    if (Kel_IsShared(objPtr)) {
        Kel_Panic("Kel_SetStringObj called with shared object");
    }
    length = ByteCount(bytes, length);
    /* The new bytes may come from the object's own string form: copy them first. */
    Kel_Obj scratch{};
    StoreBytes(&scratch, bytes, length);
    if (objPtr->typePtr != nullptr && objPtr->typePtr->freeIntRepProc != nullptr) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->typePtr = nullptr;
    // Done only after the copy above and the release of the internal form, neither of which may
    // find the old bytes already gone.
    Kel_InvalidateStringRep(objPtr);
    objPtr->bytes = scratch.bytes;
    objPtr->length = scratch.length;
}

// Reuses the object's byte block when the new text is no longer than the old, unlike
// Kel_SetStringObj, which allocates for any non-empty text. The length must be zero or more, since
// it is not measured here, and the object ends up untyped.
void KelSetUnsharedString(Kel_Obj *objPtr, const char *bytes, int length) {
    if (objPtr->typePtr != nullptr) {
        if (objPtr->typePtr->freeIntRepProc != nullptr) {
            objPtr->typePtr->freeIntRepProc(objPtr);
        }
        objPtr->typePtr = nullptr;
    }
    char *own = objPtr->bytes;
    if (own != nullptr && own != kelEmptyStringRep && objPtr->length >= length) {
        // The source may overlap the object's own bytes, for instance when a value is cut down to
        // its tail, so an overlapping copy is needed.
        std::memmove(own, bytes, static_cast<size_t>(length));
    } else {
        char *fresh = Kel_Alloc(static_cast<unsigned int>(length) + 1);
        // Copied before the old block is freed, because the source may lie in it.
        std::memcpy(fresh, bytes, static_cast<size_t>(length));
        if (own != nullptr && own != kelEmptyStringRep) {
            Kel_Free(own);
        }
        objPtr->bytes = fresh;
    }
    objPtr->bytes[length] = '\0';
    objPtr->length = length;
}

// Sets the length and keeps the existing text up to it. When the length increases, the bytes past
// the old text are undefined until the caller writes them, which the append functions do straight
// away.
void Kel_SetObjLength(Kel_Obj *objPtr, int length) {
    if (Kel_IsShared(objPtr)) {
        Kel_Panic("Kel_SetObjLength called with shared object");
    }
    if (length < 0) {
        length = 0;
    }
    StringRep *repPtr = ToStringRep(objPtr);
    if (objPtr->bytes == nullptr) {
        /* Only the 16-bit form exists: keep its characters in the byte form. */
        Kel_GetString(objPtr);
    }
    // This must follow the call above, since rebuilding the bytes reads charCount and the
    // characters.
    repPtr->charCount = -1;
    repPtr->unicodeCapacity = 0;
    // Shrinking or growing within the capacity keeps the block; a larger length gets a new one of
    // just that size, so any extra room is the caller's choice.
    if (repPtr->byteCapacity < static_cast<uint32_t>(length)) {
        char *newBytes = Kel_Alloc(static_cast<unsigned int>(length) + 1);
        if (objPtr->length > 0) {
            std::memcpy(newBytes, objPtr->bytes, static_cast<size_t>(objPtr->length));
        }
        Kel_InvalidateStringRep(objPtr);
        objPtr->bytes = newBytes;
        repPtr->byteCapacity = static_cast<uint32_t>(length);
    }
    objPtr->length = length;
    // A length of 0 can leave the shared empty string in place, and that one must not be written.
    if (objPtr->bytes != kelEmptyStringRep) {
        objPtr->bytes[length] = '\0';
    }
}

void Kel_SetUnicodeObj(Kel_Obj *objPtr, const Kel_UniChar *unicode, int numChars) {
    numChars = CharCount(unicode, numChars);
    /* The characters may be the object's own: copy them before the old form goes. */
    StringRep *repPtr = NewUnicodeRep(unicode, numChars);
    if (objPtr->typePtr != nullptr && objPtr->typePtr->freeIntRepProc != nullptr) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    SetStringRep(objPtr, repPtr);
    objPtr->typePtr = &kelStringType;
    // The old bytes go last, and from here on the text comes from the new characters alone.
    Kel_InvalidateStringRep(objPtr);
}

void Kel_AppendToObj(Kel_Obj *objPtr, const char *bytes, int length) {
    if (Kel_IsShared(objPtr)) {
        Kel_Panic("Kel_AppendToObj called with shared object");
    }
    // The type is tested first because the StringRep may be read only for this type. A negative
    // length fails the test and takes the general path, where it is measured.
    if (objPtr->typePtr == &kelStringType && bytes != nullptr && length > 0 && length <= 16) {
        /* A few bytes that fit the storage of a string without a 16-bit form: copied and
         * checked in one pass, the count kept as AppendUtfToUtfRep keeps it. */
        StringRep *repPtr = GetStringRep(objPtr);
        long long newLength = static_cast<long long>(objPtr->length) + length;
        // Capacity excludes the terminator, so 5 bytes with a capacity of 8 accept 3 more and the
        // zero still fits behind them.
        if (repPtr->unicodeCapacity == 0 && repPtr->byteCapacity >= newLength &&
            newLength <= INT_MAX - 1) {
            char *to = objPtr->bytes + objPtr->length;
            unsigned char any = 0;
            for (int i = 0; i < length; i++) {
                any |= static_cast<unsigned char>(bytes[i]);
                to[i] = bytes[i];
            }
            to[length] = '\0';
            objPtr->length = static_cast<int>(newLength);
            // An unknown count stays unknown, since nothing has been learnt about the earlier
            // bytes.
            if (repPtr->charCount >= 0) {
                repPtr->charCount = any < 0x80 ? repPtr->charCount + length : -1;
            }
            return;
        }
    }
    StringRep *repPtr = ToStringRep(objPtr);
    length = ByteCount(bytes, length);
    if (length == 0) {
        return;
    }
    // The present form decides the path, so text that already has 16-bit characters is not
    // converted back and forth on each append.
    if (repPtr->unicodeCapacity != 0) {
        AppendUtfToUnicodeRep(objPtr, bytes, length);
    } else {
        AppendUtfToUtfRep(objPtr, bytes, length);
    }
}

void Kel_AppendUnicodeToObj(Kel_Obj *objPtr, const Kel_UniChar *unicode, int length) {
    if (Kel_IsShared(objPtr)) {
        Kel_Panic("Kel_AppendUnicodeToObj called with shared object");
    }
    StringRep *repPtr = ToStringRep(objPtr);
    length = CharCount(unicode, length);
    if (length == 0) {
        return;
    }
    if (repPtr->unicodeCapacity != 0) {
        AppendUnicodeToUnicodeRep(objPtr, unicode, length);
    } else {
        // Without a 16-bit form the new characters are encoded as bytes, which keeps plain text in
        // its compact form. The buffer has to live until the append has copied from it.
        Kel_DString ds;
        Kel_DStringInit(&ds);
        Kel_UniCharToUtfDString(unicode, length, &ds);
        AppendUtfToUtfRep(objPtr, Kel_DStringValue(&ds), Kel_DStringLength(&ds));
        Kel_DStringFree(&ds);
    }
}

void Kel_AppendObjToObj(Kel_Obj *objPtr, Kel_Obj *appendObjPtr) {
    StringRep *repPtr = ToStringRep(objPtr);
    int length;
    if (repPtr->unicodeCapacity != 0) {
        if (appendObjPtr->typePtr == &kelStringType) {
            StringRep *appendRep = GetStringRep(appendObjPtr);
            // The source gets a 16-bit form of its own, which it keeps, so appending it again
            // needs no further conversion.
            if (appendRep->unicodeCapacity == 0 || appendRep->charCount == -1) {
                FillUnicodeRep(appendObjPtr);
                appendRep = GetStringRep(appendObjPtr);
            }
            // Both arguments may be the same object; AppendUnicodeToUnicodeRep then finds the
            // source again after a reallocation.
            AppendUnicodeToUnicodeRep(objPtr, appendRep->characters, appendRep->charCount);
        } else {
            const char *bytes = Kel_GetStringFromObj(appendObjPtr, &length);
            AppendUtfToUnicodeRep(objPtr, bytes, length);
        }
        return;
    }
    const char *bytes = Kel_GetStringFromObj(appendObjPtr, &length);
    // Saved before the append changes it, which also makes the sum right when an object is
    // appended to itself: 4 known characters become 8.
    int charCount = repPtr->charCount;
    bool allOneByte = false;
    if (charCount >= 0 && appendObjPtr->typePtr == &kelStringType) {
        StringRep *appendRep = GetStringRep(appendObjPtr);
        // A count equal to the byte length proves that the appended text has one byte per
        // character, so the two counts can simply be added.
        if (appendRep->charCount >= 0 && appendRep->charCount == length) {
            charCount += appendRep->charCount;
            allOneByte = true;
        }
    }
    AppendUtfToUtfRep(objPtr, bytes, length);
    if (allOneByte) {
        GetStringRep(objPtr)->charCount = charCount;
    }
}

void Kel_AppendStringsToObjVA(Kel_Obj *objPtr, va_list argList) {
    if (Kel_IsShared(objPtr)) {
        Kel_Panic("Kel_AppendStringsToObj called with shared object");
    }
    StringRep *repPtr = ToStringRep(objPtr);

    enum { STATIC_LIST_SIZE = 16 };
    const char *staticStrings[STATIC_LIST_SIZE];
    const char **strings = staticStrings;
    int maxStrings = STATIC_LIST_SIZE;
    int numStrings = 0;
    long long total = 0;
    // The list must end with a null pointer, as nothing else marks its end. All strings are
    // measured before the first is copied, so the object grows at most once on the byte path.
    for (;;) {
        const char *string = va_arg(argList, char *);
        if (string == nullptr) {
            break;
        }
        // The first 16 pointers live on the stack; the 17th moves them to an allocated array,
        // which grows by 16 each time. The stack array itself must not be freed.
        if (numStrings >= maxStrings) {
            int newMax = maxStrings + STATIC_LIST_SIZE;
            const char **newStrings = reinterpret_cast<const char **>(
                Kel_Alloc(static_cast<unsigned int>(newMax * sizeof(char *))));
            std::memcpy(newStrings, strings, static_cast<size_t>(numStrings) * sizeof(char *));
            if (strings != staticStrings) {
                Kel_Free(reinterpret_cast<char *>(strings));
            }
            strings = newStrings;
            maxStrings = newMax;
        }
        strings[numStrings++] = string;
        total += static_cast<long long>(std::strlen(string));
    }

    /* Strings taken from the object's own bytes would not survive its growth: use a copy. */
    Kel_DString copies;
    Kel_DStringInit(&copies);
    for (int i = 0; i < numStrings; i++) {
        if (InOwnBytes(objPtr, strings[i])) {
            // One such string is enough to join the whole list, in order, into a single copy, so
            // total stays correct. strings[0] then points into that buffer, which is why it is
            // freed only at the end.
            for (int j = 0; j < numStrings; j++) {
                Kel_DStringAppend(&copies, strings[j], -1);
            }
            strings[0] = Kel_DStringValue(&copies);
            numStrings = 1;
            break;
        }
    }

    // With nothing to append the text stays as it is, though the object has already taken the
    // "string" type.
    if (total > 0) {
        if (repPtr->unicodeCapacity != 0) {
            for (int i = 0; i < numStrings; i++) {
                AppendUtfToUnicodeRep(objPtr, strings[i], static_cast<int>(std::strlen(strings[i])));
            }
        } else {
            int oldLength = objPtr->length;
            int newLength = CheckedLength(oldLength + total);
            if (repPtr->byteCapacity < static_cast<uint32_t>(newLength)) {
                // Text put into an empty object gets its exact size, since it may never grow
                // again; 10 bytes extended by 6 reserve 32.
                long long grown = oldLength == 0 ? newLength : 2LL * newLength;
                Kel_SetObjLength(objPtr, grown > INT_MAX - 1 ? newLength : static_cast<int>(grown));
            }
            // Taken after the growth, which may have replaced the block.
            char *dst = objPtr->bytes + oldLength;
            for (int i = 0; i < numStrings; i++) {
                size_t n = std::strlen(strings[i]);
                std::memcpy(dst, strings[i], n);
                dst += n;
            }
            *dst = '\0';
            objPtr->length = newLength;
            repPtr = GetStringRep(objPtr);
            // The strings are not examined for wide characters here, so the count is left to be
            // worked out at the next request.
            repPtr->charCount = -1;
            repPtr->unicodeCapacity = 0;
        }
    }
    Kel_DStringFree(&copies);
    if (strings != staticStrings) {
        Kel_Free(reinterpret_cast<char *>(strings));
    }
}

void Kel_AppendStringsToObj(Kel_Obj *objPtr, ...) {
    va_list argList;
    va_start(argList, objPtr);
    Kel_AppendStringsToObjVA(objPtr, argList);
    va_end(argList);
}

} // extern "C"
