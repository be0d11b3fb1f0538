// The encoding registry: the built-in identity, utf-8 and unicode encodings, the system
// encoding, conversion between external forms and UTF-8, and the list of encoding names.
#include "kelAsciiRun.h"
#include "kelInt.h"

#include <stdint.h>
#include <string.h>

#include <atomic>
#include <set>
#include <string>

extern "C" {
// Keeps a reference-counted table of encodings by name and converts bytes between an encoding and
// UTF-8. A conversion resolves its handle, where null stands for the system encoding, and runs
// that encoding's toUtfProc or fromUtfProc, either once into the caller's buffer or repeatedly
// into a growing Kel_DString. A name that is not in the table is looked for in the encoding files.
// encodingMutex guards the table, the reference counts and the default and system slots. The
// registry has to be set up before any of them is used, which the lookup and creation calls see to
// through EnsureRegistry.
char *kelExecutableName = nullptr;
}

namespace {

// Must allow the same thread to lock it again. KelInitEncodingSubsystem holds it while
// Kel_CreateEncoding locks it, and FreeEncodingLocked runs an encoding's freeProc under it, which
// for an escape encoding calls Kel_FreeEncoding.
Kel_Mutex encodingMutex;

/* Guarded by encodingMutex. */
Kel_HashTable encodingTable;
Encoding *defaultEncoding = nullptr; /* "identity", referenced for the life of the process */
// Owns a reference of its own, separate from the one behind defaultEncoding, so whoever replaces
// the pointer must drop the old encoding's reference.
Encoding *systemEncoding = nullptr;
char *defaultEncodingDir = nullptr;

// Becomes 1 before the built-in encodings are registered, so it says that the table exists. A
// reader still has to take encodingMutex to be sure of finding the built-ins in it.
std::atomic<int> registryReady{0};
// Tells a freeProc that the teardown loop is running and that it must leave other encodings alone.
// It stays 1 after teardown until the registry is set up again.
std::atomic<int> registryFinalizing{0};
/* Set once the library path and the initial system encoding have been worked out. */
std::atomic<int> encodingsFound{0};

int StringLengthProc(const char *src) { return (int)strlen(src); }

/* Bytes up to a 16-bit zero. */
int UnicodeLengthProc(const char *src) {
    // The scan moves in pairs and stops at a pair of two zero bytes, so one zero byte is no end.
    // For 41 00 42 00 00 00 the pairs at 0 and 2 each hold a non-zero byte and the result is 4.
    int length = 0;
    while (src[length] != '\0' || src[length + 1] != '\0') {
        length += 2;
    }
    return length;
}

// Once the registry is up this costs one atomic load. The flag is already 1 while the built-ins
// are being registered, so the Kel_CreateEncoding calls made there do not start the set-up a
// second time.
void EnsureRegistry() {
    if (!registryReady.load()) {
        KelInitSubsystems();
    }
}

/* Drops one reference; the caller holds encodingMutex. */
void FreeEncodingLocked(Encoding *encodingPtr) {
    if (encodingPtr == nullptr) {
        return;
    }
    if (--encodingPtr->refCount > 0) {
        return;
    }
    // Runs while encodingMutex is held and before the record goes away. An escape encoding
    // releases its sub-table encodings here, which comes back into this function for each of them.
    if (encodingPtr->freeProc != nullptr) {
        encodingPtr->freeProc(encodingPtr->clientData);
    }
    // A null hPtr means that a newer encoding of the same name has taken over the table entry.
    // Deleting the entry in that case would remove the newer encoding.
    if (encodingPtr->hPtr != nullptr) {
        Kel_DeleteHashEntry(encodingPtr->hPtr);
    }
    Kel_Free(encodingPtr->name);
    Kel_Free(reinterpret_cast<char *>(encodingPtr));
}

/* The encoding to convert with and one reference to it, released by ~HeldEncoding. */
class HeldEncoding {
  public:
    explicit HeldEncoding(Kel_Encoding encoding) {
        if (encoding != nullptr) {
            // No reference is taken for a handle passed in, so the caller must keep its own until
            // the conversion has returned.
            ptr_ = reinterpret_cast<Encoding *>(encoding);
            return;
        }
        EnsureRegistry();
        Kel_MutexLock(&encodingMutex);
        ptr_ = systemEncoding;
        // The count goes up under the mutex, so a Kel_SetSystemEncoding in another thread cannot
        // free this encoding in the middle of the conversion.
        ptr_->refCount++;
        held_ = true;
        Kel_MutexUnlock(&encodingMutex);
    }
    ~HeldEncoding() {
        if (held_) {
            Kel_FreeEncoding(reinterpret_cast<Kel_Encoding>(ptr_));
        }
    }
    // A copy would carry the same held_ flag and release the one reference twice.
    HeldEncoding(const HeldEncoding &) = delete;
    HeldEncoding &operator=(const HeldEncoding &) = delete;
    Encoding *operator->() const { return ptr_; }

  private:
    Encoding *ptr_ = nullptr;
    bool held_ = false;
};

/* ---------------------------------------------------------------- built-in conversions */

int IdentityProc(ClientData, const char *src, int srcLen, int, Kel_EncodingState *, char *dst,
                 int dstLen, int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr) {
    int result = KEL_OK;
    // Copying stops KEL_UTF_MAX - 1 bytes short of dstLen. Convert subtracts the terminator first
    // and can pass a negative dstLen for a tiny buffer; the clamp to 0 turns that into an empty
    // copy.
    int room = dstLen - (KEL_UTF_MAX - 1);
    if (room < 0) {
        room = 0;
    }
    if (srcLen > room) {
        srcLen = room;
        // The part that fits is still copied and reported through srcReadPtr, so the caller can go
        // on from there with more room.
        result = KEL_CONVERT_NOSPACE;
    }
    if (srcLen > 0) {
        memcpy(dst, src, (size_t)srcLen);
    }
    *srcReadPtr = srcLen;
    *dstWrotePtr = srcLen;
    *dstCharsPtr = srcLen;
    return result;
}

/* UTF-8 to UTF-8, character by character, so that malformed bytes come out well formed. */
int Utf8Proc(ClientData, const char *src, int srcLen, int flags, Kel_EncodingState *, char *dst,
             int dstLen, int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr) {
    const char *srcStart = src;
    const char *srcEnd = src + srcLen;
    char *dstStart = dst;
    int result = KEL_OK;
    int numChars = 0;
    while (src < srcEnd) {
        if (IsPlainAscii(*src)) {
            // The source byte is known to be plain ASCII here, so a run of length 0 is taken to
            // mean that the buffer is full.
            int copied = CopyAsciiRun(src, srcEnd, dst, dstLen - (int)(dst - dstStart));
            if (copied == 0) {
                result = KEL_CONVERT_NOSPACE;
                break;
            }
            src += copied;
            dst += copied;
            numChars += copied;
            continue;
        }
        // A character cut off at the end of src is left unread for the next call to complete. With
        // KEL_ENCODING_END there is no next call, and KelUtfToUniCharCounted decodes whatever
        // bytes are left.
        if (!(flags & KEL_ENCODING_END) && !Kel_UtfCharComplete(src, (int)(srcEnd - src))) {
            result = KEL_CONVERT_MULTIBYTE;
            break;
        }
        // The length of the output character is not known until it has been decoded, so room for
        // the longest one is required first. A short character can therefore be refused with a
        // byte or two still free.
        if (dstLen - (dst - dstStart) < KEL_UTF_MAX) {
            result = KEL_CONVERT_NOSPACE;
            break;
        }
        Kel_UniChar ch;
        src += KelUtfToUniCharCounted(src, srcEnd, &ch);
        dst += Kel_UniCharToUtf(ch, dst);
        numChars++;
    }
    *srcReadPtr = (int)(src - srcStart);
    *dstWrotePtr = (int)(dst - dstStart);
    *dstCharsPtr = numChars;
    return result;
}

/* 16-bit characters in the machine's byte order to UTF-8. */
int UnicodeToUtfProc(ClientData, const char *src, int srcLen, int, Kel_EncodingState *,
                     char *dst, int dstLen, int *srcReadPtr, int *dstWrotePtr,
                     int *dstCharsPtr) {
    int result = KEL_OK;
    // A single byte left over at the end stays unread: with srcLen 5, four bytes are converted and
    // KEL_CONVERT_MULTIBYTE is returned. If the buffer fills up first, KEL_CONVERT_NOSPACE takes
    // its place.
    if (srcLen % 2 != 0) {
        result = KEL_CONVERT_MULTIBYTE;
        srcLen -= 1;
    }
    char *dstStart = dst;
    int read = 0;
    int numChars = 0;
    while (read < srcLen) {
        if (dstLen - (dst - dstStart) < KEL_UTF_MAX) {
            result = KEL_CONVERT_NOSPACE;
            break;
        }
        Kel_UniChar ch;
        // Copied byte by byte because src need not be aligned for a 16-bit read.
        memcpy(&ch, src + read, sizeof(ch));
        dst += Kel_UniCharToUtf(ch, dst);
        read += 2;
        numChars++;
    }
    *srcReadPtr = read;
    *dstWrotePtr = (int)(dst - dstStart);
    *dstCharsPtr = numChars;
    return result;
}

// The counterpart of UnicodeToUtfProc: each decoded character is stored as one Kel_UniChar in the
// machine's byte order. The output size per character is fixed, so the room check asks for exactly
// that many bytes.
int UtfToUnicodeProc(ClientData, const char *src, int srcLen, int flags, Kel_EncodingState *,
                     char *dst, int dstLen, int *srcReadPtr, int *dstWrotePtr,
                     int *dstCharsPtr) {
    const char *srcStart = src;
    const char *srcEnd = src + srcLen;
    char *dstStart = dst;
    int result = KEL_OK;
    int numChars = 0;
    while (src < srcEnd) {
        if (!(flags & KEL_ENCODING_END) && !Kel_UtfCharComplete(src, (int)(srcEnd - src))) {
            result = KEL_CONVERT_MULTIBYTE;
            break;
        }
        if (dstLen - (dst - dstStart) < (int)sizeof(Kel_UniChar)) {
            result = KEL_CONVERT_NOSPACE;
            break;
        }
        Kel_UniChar ch;
        src += KelUtfToUniCharCounted(src, srcEnd, &ch);
        memcpy(dst, &ch, sizeof(ch));
        dst += sizeof(ch);
        numChars++;
    }
    *srcReadPtr = (int)(src - srcStart);
    *dstWrotePtr = (int)(dst - dstStart);
    *dstCharsPtr = numChars;
    return result;
}

/* ---------------------------------------------------------------- conversions */

enum class Direction { ToUtf, FromUtf };

// Converts once into a buffer of fixed size and leaves it to the caller to continue after
// KEL_CONVERT_NOSPACE or KEL_CONVERT_MULTIBYTE, using the read and written counts and the state.
int Convert(Direction direction, Kel_Encoding encoding, const char *src, int srcLen, int flags,
            Kel_EncodingState *statePtr, char *dst, int dstLen, int *srcReadPtr,
            int *dstWrotePtr, int *dstCharsPtr) {
    HeldEncoding encodingPtr(encoding);
    if (src == nullptr) {
        srcLen = 0;
        src = "";
    } else if (srcLen < 0) {
        // External text ends with the terminator of its encoding, two zero bytes for "unicode", so
        // the encoding measures it. In the other direction the source is UTF-8 and strlen is
        // enough.
        srcLen = direction == Direction::ToUtf ? encodingPtr->lengthProc(src) : (int)strlen(src);
    }
    Kel_EncodingState state = nullptr;
    if (statePtr == nullptr) {
        // Without a state to carry over, this call has to be the whole conversion. Both flags are
        // forced, so an escape encoding writes its opening and closing sequences and a cut
        // character at the end is not held back.
        flags |= KEL_ENCODING_START | KEL_ENCODING_END;
        statePtr = &state;
    }
    int srcRead, dstWrote, dstChars;
    // The conversion procedures store their counts without testing the pointers, and the
    // terminator below is placed by *dstWrotePtr, so locals stand in for the ones the caller left
    // out.
    if (srcReadPtr == nullptr) {
        srcReadPtr = &srcRead;
    }
    if (dstWrotePtr == nullptr) {
        dstWrotePtr = &dstWrote;
    }
    if (dstCharsPtr == nullptr) {
        dstCharsPtr = &dstChars;
    }
    /* Room for the terminator is kept back; with no room at all nothing is stored. */
    int nullSize = direction == Direction::ToUtf ? 1 : encodingPtr->nullSize;
    Kel_EncodingConvertProc *proc =
        direction == Direction::ToUtf ? encodingPtr->toUtfProc : encodingPtr->fromUtfProc;
    // The procedure is told of a smaller buffer: for "unicode" and a dstLen of 10 it may fill 8
    // bytes, and the two zero bytes still fit behind them.
    int result = proc(encodingPtr->clientData, src, srcLen, flags, statePtr, dst,
                      dstLen - nullSize, srcReadPtr, dstWrotePtr, dstCharsPtr);
    if (dstLen >= nullSize) {
        memset(dst + *dstWrotePtr, 0, (size_t)nullSize);
    }
    return result;
}

// Initialises dsPtr without freeing earlier contents, and the caller frees it afterwards. A result
// other than KEL_CONVERT_NOSPACE ends the loop, so after a conversion that stopped early the
// string holds what was converted up to that point.
char *ConvertDString(Direction direction, Kel_Encoding encoding, const char *src, int srcLen,
                     Kel_DString *dsPtr) {
    Kel_DStringInit(dsPtr);
    HeldEncoding encodingPtr(encoding);
    if (src == nullptr) {
        srcLen = 0;
        src = "";
    } else if (srcLen < 0) {
        srcLen = direction == Direction::ToUtf ? encodingPtr->lengthProc(src) : (int)strlen(src);
    }
    Kel_EncodingConvertProc *proc =
        direction == Direction::ToUtf ? encodingPtr->toUtfProc : encodingPtr->fromUtfProc;
    int flags = KEL_ENCODING_START | KEL_ENCODING_END;
    Kel_EncodingState state = nullptr;
    char *dst = Kel_DStringValue(dsPtr);
    int dstLen = dsPtr->spaceAvl - 1;
    for (;;) {
        int srcRead, dstWrote, dstChars;
        int result = proc(encodingPtr->clientData, src, srcLen, flags, &state, dst, dstLen,
                          &srcRead, &dstWrote, &dstChars);
        int soFar = (int)(dst + dstWrote - Kel_DStringValue(dsPtr));
        if (result != KEL_CONVERT_NOSPACE) {
            if (direction == Direction::FromUtf && encodingPtr->nullSize == 2) {
                // Setting the length to soFar + 1 and then to soFar relies on each call writing a
                // zero byte at the new end. With soFar 6 that zeroes bytes 7 and 6, the two-byte
                // terminator.
                Kel_DStringSetLength(dsPtr, soFar + 1);
            }
            Kel_DStringSetLength(dsPtr, soFar);
            return Kel_DStringValue(dsPtr);
        }
        // Later rounds continue the same conversion through state. With the start flag left on, an
        // escape encoding would write its opening sequence again in the middle of the output.
        flags &= ~KEL_ENCODING_START;
        src += srcRead;
        srcLen -= srcRead;
        // The procedure wrote straight into the buffer, so after the first round the string's
        // length is still 0. Setting it to dstLen makes those bytes count as contents to keep when
        // the buffer grows. From a dstLen of 199 the length goes to 199 and then to 399; with
        // soFar 198 the next round has 399 - 198 - 1 = 200 bytes.
        if (Kel_DStringLength(dsPtr) == 0) {
            Kel_DStringSetLength(dsPtr, dstLen);
        }
        Kel_DStringSetLength(dsPtr, 2 * Kel_DStringLength(dsPtr) + 1);
        // Growing may have moved the buffer, so the write position is worked out again from the
        // new start.
        dst = Kel_DStringValue(dsPtr) + soFar;
        dstLen = Kel_DStringLength(dsPtr) - soFar - 1;
    }
}

// The reference returned is the one Kel_CreateEncoding starts with. For "utf-8" and "unicode" it
// is deliberately not released, which keeps them in the table.
Encoding *RegisterBuiltin(const char *name, Kel_EncodingConvertProc *toUtfProc,
                          Kel_EncodingConvertProc *fromUtfProc, int nullSize) {
    Kel_EncodingType type = {name, toUtfProc, fromUtfProc, nullptr, nullptr, nullSize};
    return reinterpret_cast<Encoding *>(Kel_CreateEncoding(&type));
}

/* Names usable as one file-name element: a name with a separator or a drive is no encoding. */
bool IsPlainName(const char *name) {
    return name[0] != '\0' && strpbrk(name, "/\\:") == nullptr;
}

/* Adds the names of the "*.enc" files in the "encoding" directory below dir. */
void AddEncodingFileNames(const char *dir, int dirLength, std::set<std::string> &names) {
    std::string path(dir, (size_t)dirLength);
    // An empty directory name gets no separator, which leaves the relative path "encoding".
    if (!path.empty() && path.back() != '/' && path.back() != '\\') {
        path += '/';
    }
    path += "encoding";
    Kel_Obj *filesPtr = Kel_NewListObj(0, nullptr);
    Kel_IncrRefCount(filesPtr);
    KelpListFiles(path.c_str(), "*.enc", filesPtr);
    int objc;
    Kel_Obj **objv;
    Kel_ListObjGetElements(nullptr, filesPtr, &objc, &objv);
    for (int i = 0; i < objc; i++) {
        int length;
        const char *fileName = Kel_GetStringFromObj(objv[i], &length);
        /* Nothing in front of ".enc" is no name. */
        if (length > 4) {
            // Cuts off the four characters of ".enc": "cp1252.enc" has length 10 and gives
            // "cp1252".
            names.insert(std::string(fileName, (size_t)(length - 4)));
        }
    }
    Kel_DecrRefCount(filesPtr);
}

} // namespace

extern "C" {

int KelUtfToUniCharCounted(const char *src, const char *srcEnd, Kel_UniChar *chPtr) {
    long left = srcEnd - src;
    // Decodes in place when the sequence announced by the first byte lies within the source. A
    // first byte 0xE2 announces three bytes, so with two left the padded copy is used. The first
    // byte is read in any case, so src must be below srcEnd.
    if (left >= KEL_UTF_MAX || left >= totalBytes[(unsigned char)*src]) {
        return Kel_UtfToUniChar(src, chPtr);
    }
    /* A cut sequence is decoded from a padded copy, so no byte past the end is read. */
    char buffer[KEL_UTF_MAX + 1] = {0, 0, 0, 0};
    memcpy(buffer, src, (size_t)left);
    return Kel_UtfToUniChar(buffer, chPtr);
}

void KelInitEncodingSubsystem(void) {
    /* The mutex is held throughout, so that no other thread sees a registry without its
     * built-in encodings; registering re-enters it. */
    Kel_MutexLock(&encodingMutex);
    Kel_InitHashTable(&encodingTable, KEL_STRING_KEYS);
    registryFinalizing = 0;
    // Has to precede the RegisterBuiltin calls, whose EnsureRegistry would otherwise ask for the
    // set-up that is in progress.
    registryReady = 1;

    /* The registry's reference and the default slot share one count; the system encoding
     * slot takes a second. */
    defaultEncoding = RegisterBuiltin("identity", IdentityProc, IdentityProc, 1);
    defaultEncoding->refCount++;
    systemEncoding = defaultEncoding;
    RegisterBuiltin("utf-8", Utf8Proc, Utf8Proc, 1);
    RegisterBuiltin("unicode", UnicodeToUtfProc, UtfToUnicodeProc, 2);
    Kel_MutexUnlock(&encodingMutex);
}

// Frees every encoding still in the table whatever its reference count, so handles must not be
// used after this. A later set-up starts again from an empty table.
void KelFinalizeEncodingSubsystem(void) {
    Kel_MutexLock(&encodingMutex);
    encodingsFound = 0;
    if (!registryReady.load()) {
        /* Never set up, or already torn down. */
        Kel_MutexUnlock(&encodingMutex);
        return;
    }
    registryReady = 0;
    // Must be set before the loop: an escape encoding's freeProc would otherwise release sub-table
    // encodings that the loop may already have freed.
    registryFinalizing = 1;
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&encodingTable, &search); hPtr != nullptr;
         hPtr = Kel_NextHashEntry(&search)) {
        auto *encodingPtr = static_cast<Encoding *>(Kel_GetHashValue(hPtr));
        if (encodingPtr->freeProc != nullptr) {
            encodingPtr->freeProc(encodingPtr->clientData);
        }
        // The records are freed here and not through FreeEncodingLocked, which would delete table
        // entries while the search is walking them.
        Kel_Free(encodingPtr->name);
        Kel_Free(reinterpret_cast<char *>(encodingPtr));
    }
    Kel_DeleteHashTable(&encodingTable);
    defaultEncoding = nullptr;
    systemEncoding = nullptr;
    Kel_MutexUnlock(&encodingMutex);
}

int KelEncodingsFinalizing(void) { return registryFinalizing.load(); }

void KelFreeDefaultEncodingDir(void) {
    Kel_MutexLock(&encodingMutex);
    if (defaultEncodingDir != nullptr) {
        Kel_Free(defaultEncodingDir);
        defaultEncodingDir = nullptr;
    }
    Kel_MutexUnlock(&encodingMutex);
}

// The name is copied, while clientData passes to the new encoding and is released by freeProc. The
// handle returned carries the single initial reference, and the encoding leaves the table when
// that and later references are gone.
Kel_Encoding Kel_CreateEncoding(const Kel_EncodingType *typePtr) {
    EnsureRegistry();
    auto *encodingPtr = reinterpret_cast<Encoding *>(Kel_Alloc(sizeof(Encoding)));
    size_t nameLength = strlen(typePtr->encodingName);
    encodingPtr->name = Kel_Alloc((unsigned int)nameLength + 1);
    memcpy(encodingPtr->name, typePtr->encodingName, nameLength + 1);
    encodingPtr->toUtfProc = typePtr->toUtfProc;
    encodingPtr->fromUtfProc = typePtr->fromUtfProc;
    encodingPtr->freeProc = typePtr->freeProc;
    encodingPtr->nullSize = typePtr->nullSize == 2 ? 2 : 1;
    encodingPtr->clientData = typePtr->clientData;
    encodingPtr->lengthProc = encodingPtr->nullSize == 2 ? UnicodeLengthProc : StringLengthProc;
    encodingPtr->refCount = 1;

    Kel_MutexLock(&encodingMutex);
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&encodingTable, typePtr->encodingName, &isNew);
    if (!isNew) {
        /* The older encoding lives on for its holders, outside the registry. */
        static_cast<Encoding *>(Kel_GetHashValue(hPtr))->hPtr = nullptr;
    }
    encodingPtr->hPtr = hPtr;
    Kel_SetHashValue(hPtr, encodingPtr);
    Kel_MutexUnlock(&encodingMutex);
    return reinterpret_cast<Kel_Encoding>(encodingPtr);
}

// A handle returned from here carries a reference that the caller gives back with
// Kel_FreeEncoding; this holds for the system encoding too.
Kel_Encoding Kel_GetEncoding(Kel_Interp *interp, const char *name) {
    EnsureRegistry();
    Kel_MutexLock(&encodingMutex);
    if (name == nullptr) {
        systemEncoding->refCount++;
        Encoding *encodingPtr = systemEncoding;
        Kel_MutexUnlock(&encodingMutex);
        return reinterpret_cast<Kel_Encoding>(encodingPtr);
    }
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&encodingTable, name);
    if (hPtr != nullptr) {
        auto *encodingPtr = static_cast<Encoding *>(Kel_GetHashValue(hPtr));
        encodingPtr->refCount++;
        Kel_MutexUnlock(&encodingMutex);
        return reinterpret_cast<Kel_Encoding>(encodingPtr);
    }
    // The file is read without the lock, so other threads are not held up. Two threads may then
    // load the same name at once; Kel_CreateEncoding gives the table entry to the later one and
    // the earlier stays valid for its holder.
    Kel_MutexUnlock(&encodingMutex);
    if (!IsPlainName(name)) {
        if (interp != nullptr) {
            Kel_AppendResult(interp, "unknown encoding \"", name, "\"", (char *)nullptr);
        }
        return nullptr;
    }
    Kel_Encoding loaded = KelLoadEncodingFile(interp, name);
    if (loaded != nullptr) {
        KelpEncodingLoaded(loaded);
    }
    return loaded;
}

void Kel_FreeEncoding(Kel_Encoding encoding) {
    if (encoding == nullptr) {
        return;
    }
    Kel_MutexLock(&encodingMutex);
    FreeEncodingLocked(reinterpret_cast<Encoding *>(encoding));
    Kel_MutexUnlock(&encodingMutex);
}

// Goes by the conversion procedure and not by the name. A null handle gives 0 even when the system
// encoding is utf-8.
int KelEncodingIsUtf8(Kel_Encoding encoding) {
    return encoding != nullptr && reinterpret_cast<Encoding *>(encoding)->toUtfProc == Utf8Proc;
}

const char *Kel_GetEncodingName(Kel_Encoding encoding) {
    if (encoding != nullptr) {
        return reinterpret_cast<Encoding *>(encoding)->name;
    }
    EnsureRegistry();
    Kel_MutexLock(&encodingMutex);
    const char *name = systemEncoding->name;
    Kel_MutexUnlock(&encodingMutex);
    return name;
}

void Kel_GetEncodingNames(Kel_Interp *interp) {
    EnsureRegistry();
    // The set sorts the names and merges duplicates, so an encoding that is both loaded and
    // present as a file is listed once.
    std::set<std::string> names;
    Kel_MutexLock(&encodingMutex);
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&encodingTable, &search); hPtr != nullptr;
         hPtr = Kel_NextHashEntry(&search)) {
        names.insert(static_cast<Encoding *>(Kel_GetHashValue(hPtr))->name);
    }
    Kel_MutexUnlock(&encodingMutex);

    Kel_Obj *pathPtr = KelGetLibraryPath();
    int dirCount = 0;
    Kel_Obj **dirv = nullptr;
    if (pathPtr != nullptr && Kel_ListObjGetElements(nullptr, pathPtr, &dirCount, &dirv) == KEL_OK) {
        for (int i = 0; i < dirCount; i++) {
            int length;
            const char *dir = Kel_GetStringFromObj(dirv[i], &length);
            AddEncodingFileNames(dir, length, names);
        }
    }

    Kel_Obj *resultPtr = Kel_NewListObj(0, nullptr);
    for (const std::string &name : names) {
        Kel_ListObjAppendElement(nullptr, resultPtr, Kel_NewStringObj(name.data(), (int)name.size()));
    }
    Kel_SetObjResult(interp, resultPtr);
}

// A null name selects the identity encoding. Either way the new encoding arrives with a reference,
// which the system slot takes over.
int Kel_SetSystemEncoding(Kel_Interp *interp, const char *name) {
    EnsureRegistry();
    Encoding *encodingPtr;
    if (name == nullptr) {
        Kel_MutexLock(&encodingMutex);
        encodingPtr = defaultEncoding;
        encodingPtr->refCount++;
        Kel_MutexUnlock(&encodingMutex);
    } else {
        encodingPtr = reinterpret_cast<Encoding *>(Kel_GetEncoding(interp, name));
        if (encodingPtr == nullptr) {
            return KEL_ERROR;
        }
    }
    Kel_MutexLock(&encodingMutex);
    // The new reference is already held, so choosing the encoding that is current cannot bring its
    // count to zero here.
    FreeEncodingLocked(systemEncoding);
    systemEncoding = encodingPtr;
    Kel_MutexUnlock(&encodingMutex);
    return KEL_OK;
}

void Kel_SetDefaultEncodingDir(const char *path) {
    char *copy = nullptr;
    if (path != nullptr) {
        size_t length = strlen(path);
        copy = Kel_Alloc((unsigned int)length + 1);
        memcpy(copy, path, length + 1);
    }
    // The copy is made before the lock is taken and the old string is freed after it is released,
    // so the lock covers just the exchange of pointers.
    Kel_MutexLock(&encodingMutex);
    char *old = defaultEncodingDir;
    defaultEncodingDir = copy;
    Kel_MutexUnlock(&encodingMutex);
    if (old != nullptr) {
        Kel_Free(old);
    }
}

const char *Kel_GetDefaultEncodingDir(void) { return defaultEncodingDir; }

int Kel_ExternalToUtf(Kel_Interp *, Kel_Encoding encoding, const char *src, int srcLen,
                      int flags, Kel_EncodingState *statePtr, char *dst, int dstLen,
                      int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr) {
    return Convert(Direction::ToUtf, encoding, src, srcLen, flags, statePtr, dst, dstLen,
                   srcReadPtr, dstWrotePtr, dstCharsPtr);
}

int Kel_UtfToExternal(Kel_Interp *, Kel_Encoding encoding, const char *src, int srcLen,
                      int flags, Kel_EncodingState *statePtr, char *dst, int dstLen,
                      int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr) {
    return Convert(Direction::FromUtf, encoding, src, srcLen, flags, statePtr, dst, dstLen,
                   srcReadPtr, dstWrotePtr, dstCharsPtr);
}

char *Kel_ExternalToUtfDString(Kel_Encoding encoding, const char *src, int srcLen,
                               Kel_DString *dsPtr) {
    return ConvertDString(Direction::ToUtf, encoding, src, srcLen, dsPtr);
}

char *Kel_UtfToExternalDString(Kel_Encoding encoding, const char *src, int srcLen,
                               Kel_DString *dsPtr) {
    return ConvertDString(Direction::FromUtf, encoding, src, srcLen, dsPtr);
}

void KelFindEncodings(const char *argv0) {
    if (encodingsFound.load()) {
        return;
    }
    KelpInitLock();
    // Tested again under the lock, because another thread may have done the work while this one
    // waited.
    if (!encodingsFound.load()) {
        encodingsFound = 1;
        KelpInitLibraryPath(argv0 != nullptr ? KelpFindExecutable(argv0) : nullptr);

        /* The path was made with the start-up encoding: carry its bytes over to the one the
         * platform chooses now. */
        Kel_Obj *pathPtr = KelGetLibraryPath();
        Kel_DString native;
        Kel_DStringInit(&native);
        if (pathPtr != nullptr) {
            int length;
            const char *text = Kel_GetStringFromObj(pathPtr, &length);
            Kel_UtfToExternalDString(nullptr, text, length, &native);
        }
        KelpSetInitialEncodings();
        if (pathPtr != nullptr) {
            Kel_DString utf;
            Kel_ExternalToUtfDString(nullptr, Kel_DStringValue(&native),
                                     Kel_DStringLength(&native), &utf);
            KelSetLibraryPath(Kel_NewStringObj(Kel_DStringValue(&utf), Kel_DStringLength(&utf)));
            Kel_DStringFree(&utf);
        }
        Kel_DStringFree(&native);
    }
    KelpInitUnlock();
}

void Kel_FindExecutable(const char *argv0) {
    KelInitSubsystems();
    if (argv0 == nullptr) {
        KelFindEncodings(nullptr);
        return;
    }
    if (kelExecutableName != nullptr) {
        Kel_Free(kelExecutableName);
        // Cleared at once, so the name stays null when the search below finds no executable.
        kelExecutableName = nullptr;
    }
    const char *name = KelpFindExecutable(argv0);
    if (name == nullptr) {
        KelFindEncodings(argv0);
        return;
    }
    Kel_DString native;
    // The name is turned into bytes with the system encoding in force now and decoded again after
    // KelFindEncodings, which may have changed it. The bytes stay the same and the text follows
    // the new encoding.
    Kel_UtfToExternalDString(nullptr, name, -1, &native);
    KelFindEncodings(argv0);
    Kel_DString utf;
    Kel_ExternalToUtfDString(nullptr, Kel_DStringValue(&native), Kel_DStringLength(&native), &utf);
    kelExecutableName = Kel_Alloc((unsigned int)Kel_DStringLength(&utf) + 1);
    memcpy(kelExecutableName, Kel_DStringValue(&utf), (size_t)Kel_DStringLength(&utf) + 1);
    Kel_DStringFree(&utf);
    Kel_DStringFree(&native);
}

} // extern "C"
