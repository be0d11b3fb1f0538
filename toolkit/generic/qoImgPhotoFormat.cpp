/* The photo format registry: the thread's two format lists (object and string interface),
 * the size limit of photo pictures, and the per-interpreter registered photo sub-commands. */
#include "qoInt.h"

#include <cctype>
#include <cstring>

namespace {

// LinkCopy pushes private copies onto one of these lists, and the two list getters hand out the
// heads themselves, so a caller must not free or relink what it gets. The fields are read before
// anything here sets them, so the record has to start out zeroed in a new thread.
struct ThreadData {
    Qo_PhotoImageFormat *formatList;    /* object interface, newest first */
    Qo_PhotoImageFormat *oldFormatList; /* string interface, newest first */
    int exitHandler;
};
Kel_ThreadDataKey dataKey;

ThreadData *GetThreadData() {
    return (ThreadData *)Kel_GetThreadData(&dataKey, (int)sizeof(ThreadData));
}

// Frees both blocks that LinkCopy allocates for a format, the name and the record; the next
// pointer is read before its record goes. A NULL list is a no-op.
void FreeList(Qo_PhotoImageFormat *formatPtr) {
    while (formatPtr != NULL) {
        Qo_PhotoImageFormat *next = formatPtr->nextPtr;
        Kel_Free((char *)formatPtr->name);
        Kel_Free((char *)formatPtr);
        formatPtr = next;
    }
}

/* The copies live as long as the thread. */
void FormatThreadExitProc(ClientData) {
    ThreadData *tsdPtr = GetThreadData();
    FreeList(tsdPtr->formatList);
    FreeList(tsdPtr->oldFormatList);
    // With the heads and the flag cleared, a later registration in this thread starts new lists
    // and installs the handler again instead of linking to freed records.
    tsdPtr->formatList = tsdPtr->oldFormatList = NULL;
    tsdPtr->exitHandler = 0;
}

void LinkCopy(Qo_PhotoImageFormat *formatPtr, int old) {
    ThreadData *tsdPtr = GetThreadData();
    if (!tsdPtr->exitHandler) {
        tsdPtr->exitHandler = 1;
        Kel_CreateThreadExitHandler(FormatThreadExitProc, NULL);
    }
    Qo_PhotoImageFormat *copyPtr = (Qo_PhotoImageFormat *)Kel_Alloc(sizeof(*copyPtr));
    *copyPtr = *formatPtr;
    // The structure copy took over the caller's name pointer. The copy needs a string of its own
    // because FreeList frees it, and a NULL name becomes an empty one.
    const char *name = formatPtr->name != NULL ? formatPtr->name : "";
    char *nameCopy = Kel_Alloc((unsigned int)strlen(name) + 1);
    strcpy(nameCopy, name);
    copyPtr->name = nameCopy;
    Qo_PhotoImageFormat **headPtr = old ? &tsdPtr->oldFormatList : &tsdPtr->formatList;
    copyPtr->nextPtr = *headPtr;
    *headPtr = copyPtr;
}

/* Registered photo sub-commands of one interpreter, under the key "photoOption". */
struct OptionAssocData {
    OptionAssocData *nextPtr;
    Kel_ObjCmdProc *command;
    char name[1]; /* allocated as long as needed */
};

void PhotoOptionCleanupProc(ClientData clientData, Kel_Interp *) {
    OptionAssocData *list = (OptionAssocData *)clientData;
    while (list != NULL) {
        OptionAssocData *next = list->nextPtr;
        Kel_Free((char *)list);
        list = next;
    }
}

} // namespace

extern "C" {

// A name that starts with a capital letter puts the format on the string interface list; a NULL or
// empty name goes to the object interface. The cast keeps isupper defined for bytes above 127.
void Qo_CreatePhotoImageFormat(Qo_PhotoImageFormat *formatPtr) {
    int old = formatPtr->name != NULL && isupper((unsigned char)formatPtr->name[0]);
    LinkCopy(formatPtr, old);
}

void Qo_CreateOldPhotoImageFormat(Qo_PhotoImageFormat *formatPtr) { LinkCopy(formatPtr, 1); }

Qo_PhotoImageFormat *QoPhotoFormatList(void) { return GetThreadData()->formatList; }

Qo_PhotoImageFormat *QoPhotoOldFormatList(void) { return GetThreadData()->oldFormatList; }

// Bounds both sides before multiplying them, and holds the pixel count to a quarter of the byte
// limit because a pixel takes four bytes. Zero sides pass.
int QoPhotoSizeOk(long long width, long long height) {
    return width >= 0 && height >= 0 && width <= QO_PHOTO_MAX_BYTES &&
           height <= QO_PHOTO_MAX_BYTES && width * height <= QO_PHOTO_MAX_BYTES / 4;
}

int QoPhotoCheckSize(Kel_Interp *interp, long long width, long long height) {
    if (QoPhotoSizeOk(width, height)) {
        return KEL_OK;
    }
    if (interp != NULL) {
        char buf[100];
        snprintf(buf, sizeof(buf), "image of %lld x %lld pixels is too large", width, height);
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, buf, (char *)NULL);
    }
    return KEL_ERROR;
}

// An entry of the same name is unlinked and freed first, so a name occurs at most once. The new
// entry becomes the head, which is why the association is stored again.
void Qo_CreatePhotoOption(Kel_Interp *interp, const char *name, Kel_ObjCmdProc *proc) {
    OptionAssocData *list = (OptionAssocData *)Kel_GetAssocData(interp, "photoOption", NULL);
    OptionAssocData *prevPtr = NULL;
    for (OptionAssocData *ptr = list; ptr != NULL; prevPtr = ptr, ptr = ptr->nextPtr) {
        if (strcmp(ptr->name, name) == 0) {
            if (prevPtr == NULL) {
                list = ptr->nextPtr;
            } else {
                prevPtr->nextPtr = ptr->nextPtr;
            }
            Kel_Free((char *)ptr);
            // Leaving here also keeps the loop step from reading the entry just freed.
            break;
        }
    }
    // The structure already counts one character of the name, which is the room for the
    // terminating zero.
    OptionAssocData *newPtr =
        (OptionAssocData *)Kel_Alloc((unsigned int)(sizeof(OptionAssocData) + strlen(name)));
    strcpy(newPtr->name, name);
    newPtr->command = proc;
    newPtr->nextPtr = list;
    Kel_SetAssocData(interp, "photoOption", PhotoOptionCleanupProc, (ClientData)newPtr);
}

/* The registered sub-command whose name begins with the word, or NULL: none leaves the result
 * alone, several leave an "ambiguous option" error listing them. */
Kel_ObjCmdProc *QoFindPhotoOption(Kel_Interp *interp, const char *word) {
    OptionAssocData *list = (OptionAssocData *)Kel_GetAssocData(interp, "photoOption", NULL);
    size_t length = strlen(word);
    OptionAssocData *found = NULL;
    int count = 0;
    for (OptionAssocData *ptr = list; ptr != NULL; ptr = ptr->nextPtr) {
        // Compares as many characters as the word has, so an empty word matches each name.
        if (strncmp(ptr->name, word, length) == 0) {
            found = ptr;
            count++;
        }
    }
    if (count == 1) {
        Kel_ResetResult(interp);
        return found->command;
    }
    if (count > 1) {
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "ambiguous option \"", word, "\": must be ", (char *)NULL);
        int seen = 0;
        for (OptionAssocData *ptr = list; ptr != NULL; ptr = ptr->nextPtr) {
            if (strncmp(ptr->name, word, length) == 0) {
                seen++;
                // Three matches a, b and c come out as "a, b or c".
                Kel_AppendResult(interp, seen == 1 ? "" : (seen == count ? " or " : ", "),
                                 ptr->name, (char *)NULL);
            }
        }
    }
    return NULL;
}

} // extern "C"
