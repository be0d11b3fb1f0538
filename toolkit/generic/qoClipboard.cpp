/* The clipboard command and its two operations: a display's clipboard targets with their
 * appended pieces, served through a hidden window that owns the CLIPBOARD selection. */
#include "qoSelect.h"

#include <cstdio>
#include <cstring>

namespace {

// Copies the part of a target's joined pieces that starts at offset, at most maxBytes of it, and
// returns the number of bytes copied. With pieces "abc" and "defg", offset 4 and maxBytes 2, the
// first loop skips "abc" and leaves start at 1, so "ef" is copied and 2 returned. An offset at or
// past the end gives 0. No terminator is written.
int ClipboardHandler(ClientData clientData, int offset, char *buffer, int maxBytes) {
    ClipTarget *targetPtr = (ClipTarget *)clientData;
    ClipBuffer *cbPtr = targetPtr->firstBufferPtr;
    long start = offset;
    while (cbPtr != NULL && start >= cbPtr->length) {
        start -= cbPtr->length;
        cbPtr = cbPtr->nextPtr;
    }
    int count = 0;
    // Only the first piece copied can begin part way in; start goes back to 0 for those after it.
    for (; cbPtr != NULL && count < maxBytes; cbPtr = cbPtr->nextPtr, start = 0) {
        long piece = cbPtr->length - start;
        if (piece > maxBytes - count) {
            piece = maxBytes - count;
        }
        memcpy(buffer + count, cbPtr->buffer + start, (size_t)piece);
        count += (int)piece;
    }
    return count;
}

/* The name of the application that last cleared the clipboard. */
int ClipboardAppHandler(ClientData clientData, int offset, char *buffer, int maxBytes) {
    QoDisplay *dispPtr = (QoDisplay *)clientData;
    // The name belongs to the application's main window, so without an application or that window
    // the handler returns -1, unlike the 0 given once the name has been read to its end.
    if (dispPtr->clipboardAppPtr == NULL || dispPtr->clipboardAppPtr->winPtr == NULL) {
        return -1;
    }
    const char *name = dispPtr->clipboardAppPtr->winPtr->nameUid;
    int length = (int)strlen(name);
    if (offset >= length) {
        return 0;
    }
    length -= offset;
    if (length > maxBytes) {
        length = maxBytes;
    }
    memcpy(buffer, name + offset, (size_t)length);
    return length;
}

// Answers with the path of a main window, which is always a single dot. The terminator is written
// too but left out of the returned count.
int ClipboardWindowHandler(ClientData, int, char *buffer, int) {
    buffer[0] = '.';
    buffer[1] = '\0';
    return 1;
}

// Losing the selection only drops the flag. The targets stay in memory, so a later append by the
// same application takes the selection back and adds to them, while a clear frees them.
void ClipboardLostSel(ClientData clientData) { ((QoDisplay *)clientData)->clipboardActive = 0; }

void TakeClipboard(QoDisplay *dispPtr) {
    Qo_OwnSelection((Qo_Window)dispPtr->clipWindow, dispPtr->clipboardAtom, ClipboardLostSel,
                    (ClientData)dispPtr);
    dispPtr->clipboardActive = 1;
}

/* Frees every target with its pieces and drops the clipboard window's handler for it. */
void FreeTargets(QoDisplay *dispPtr) {
    while (dispPtr->clipTargetPtr != NULL) {
        ClipTarget *targetPtr = dispPtr->clipTargetPtr;
        // The target is unlinked first, so the list head never points at memory being freed.
        dispPtr->clipTargetPtr = targetPtr->nextPtr;
        while (targetPtr->firstBufferPtr != NULL) {
            ClipBuffer *cbPtr = targetPtr->firstBufferPtr;
            targetPtr->firstBufferPtr = cbPtr->nextPtr;
            Kel_Free(cbPtr->buffer);
            Kel_Free((char *)cbPtr);
        }
        // The handler holds this target as its client data and is looked up by the target's type,
        // so it has to go before the target is freed.
        if (dispPtr->clipWindow != NULL) {
            Qo_DeleteSelHandler((Qo_Window)dispPtr->clipWindow, dispPtr->clipboardAtom,
                                targetPtr->type);
        }
        Kel_Free((char *)targetPtr);
    }
}

// Parses the append options, each of which may be shortened, and passes the data on to
// Qo_ClipboardAppend. Type and format both default to STRING.
int AppendCmd(Kel_Interp *interp, Qo_Window mainWin, int argc, const char **argv) {
    const char *path = NULL;
    const char *typeName = NULL;
    const char *formatName = NULL;
    int i = 2;
    // The last word is never read as an option, so data such as "-5" needs no "--" before it when
    // it stands alone.
    for (; argc - i > 1 && argv[i][0] == '-'; i += 2) {
        const char *word = argv[i];
        size_t length = strlen(word);
        if (strcmp(word, "--") == 0) {
            // The "--" has no value, so step over one word rather than two.
            i++;
            break;
        }
        if (word[1] == 'd' && strncmp(word, "-displayof", length) == 0) {
            path = argv[i + 1];
        } else if (word[1] == 'f' && strncmp(word, "-format", length) == 0) {
            formatName = argv[i + 1];
        } else if (word[1] == 't' && strncmp(word, "-type", length) == 0) {
            typeName = argv[i + 1];
        } else {
            Kel_AppendResult(interp, "unknown option \"", word, "\"", (char *)NULL);
            return KEL_ERROR;
        }
    }
    if (argc - i != 1) {
        QoSelWrongArgs(interp, argv[0], "append ?options? data");
        return KEL_ERROR;
    }
    Qo_Window qowin = path == NULL ? mainWin : Qo_NameToWindow(interp, path, mainWin);
    if (qowin == NULL) {
        return KEL_ERROR;
    }
    Atom type = typeName == NULL ? XA_STRING : Qo_InternAtom(qowin, typeName);
    Atom format = formatName == NULL ? XA_STRING : Qo_InternAtom(qowin, formatName);
    return Qo_ClipboardAppend(interp, qowin, type, format, (char *)argv[i]);
}

// Takes only -displayof, which picks the display to clear through a window on it; if repeated, the
// last one counts.
int ClearCmd(Kel_Interp *interp, Qo_Window mainWin, int argc, const char **argv) {
    const char *path = NULL;
    int i = 2;
    for (; i < argc && argv[i][0] == '-'; i += 2) {
        const char *word = argv[i];
        if (i + 1 >= argc) {
            Kel_AppendResult(interp, "value for \"", word, "\" missing", (char *)NULL);
            return KEL_ERROR;
        }
        if (word[1] != 'd' || strncmp(word, "-displayof", strlen(word)) != 0) {
            Kel_AppendResult(interp, "unknown option \"", word, "\"", (char *)NULL);
            return KEL_ERROR;
        }
        path = argv[i + 1];
    }
    if (i < argc) {
        QoSelWrongArgs(interp, argv[0], "clear ?options?");
        return KEL_ERROR;
    }
    Qo_Window qowin = path == NULL ? mainWin : Qo_NameToWindow(interp, path, mainWin);
    if (qowin == NULL) {
        return KEL_ERROR;
    }
    return Qo_ClipboardClear(interp, qowin);
}

} // namespace

extern "C" {

// Builds the hidden clipboard window on first use. The target list is reset without being freed,
// so it must already be empty. If the window can't be created, clipWindow is left as it was and
// the next clear tries again.
int QoClipInit(Kel_Interp *interp, QoDisplay *dispPtr) {
    dispPtr->clipTargetPtr = NULL;
    dispPtr->clipboardActive = 0;
    dispPtr->clipboardAppPtr = NULL;
    Qo_Window clipWin = Qo_CreateWindow(interp, NULL, "_clip", dispPtr->name);
    if (clipWin == NULL) {
        return KEL_ERROR;
    }
    dispPtr->clipWindow = (QoWindow *)clipWin;
    XSetWindowAttributes atts;
    // Keeps the window manager from handling this window; it is set before the window is made to
    // exist.
    atts.override_redirect = True;
    Qo_ChangeWindowAttributes(clipWin, CWOverrideRedirect, &atts);
    Qo_MakeWindowExist(clipWin);
    // A multipleAtom of None is taken to mean that selection setup hasn't run for this display.
    // This comes before the handlers below, which use the display's atoms.
    if (dispPtr->multipleAtom == None) {
        QoSelInit(clipWin);
    }
    Qo_CreateSelHandler(clipWin, dispPtr->clipboardAtom, dispPtr->applicationAtom,
                        ClipboardAppHandler, (ClientData)dispPtr, XA_STRING);
    Qo_CreateSelHandler(clipWin, dispPtr->clipboardAtom, dispPtr->windowAtom,
                        ClipboardWindowHandler, (ClientData)dispPtr, XA_STRING);
    return KEL_OK;
}

// Empties the clipboard and makes the application of qowin its owner in clipboardAppPtr, which
// Qo_ClipboardAppend compares against. The selection is claimed only if it isn't already held.
int Qo_ClipboardClear(Kel_Interp *interp, Qo_Window qowin) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoDisplay *dispPtr = winPtr->dispPtr;
    if (dispPtr->clipWindow == NULL) {
        int result = QoClipInit(interp, dispPtr);
        if (result != KEL_OK) {
            return result;
        }
    }
    FreeTargets(dispPtr);
    if (!dispPtr->clipboardActive) {
        TakeClipboard(dispPtr);
    }
    dispPtr->clipboardAppPtr = winPtr->mainPtr;
    return KEL_OK;
}

// Adds one piece of data under the given type, creating the target on first use. The data is
// copied, so the caller keeps its buffer.
int Qo_ClipboardAppend(Kel_Interp *interp, Qo_Window qowin, Atom type, Atom format,
                       char *buffer) {
    QoWindow *winPtr = (QoWindow *)qowin;
    QoDisplay *dispPtr = winPtr->dispPtr;
    // An append from another application clears first, so pieces from two applications never mix.
    if (dispPtr->clipboardAppPtr != winPtr->mainPtr || dispPtr->clipWindow == NULL) {
        int result = Qo_ClipboardClear(interp, qowin);
        if (result != KEL_OK) {
            return result;
        }
    } else if (!dispPtr->clipboardActive) {
        TakeClipboard(dispPtr);
    }
    ClipTarget *targetPtr;
    for (targetPtr = dispPtr->clipTargetPtr; targetPtr != NULL; targetPtr = targetPtr->nextPtr) {
        if (targetPtr->type == type) {
            break;
        }
    }
    // All pieces of a type share one format, because the handler was registered with it. A
    // mismatch leaves the stored pieces as they are.
    if (targetPtr != NULL && targetPtr->format != format) {
        Kel_AppendResult(interp, "format \"", Qo_GetAtomName(qowin, format),
                         "\" does not match current format \"",
                         Qo_GetAtomName(qowin, targetPtr->format), "\" for ",
                         Qo_GetAtomName(qowin, type), (char *)NULL);
        return KEL_ERROR;
    }
    if (targetPtr == NULL) {
        targetPtr = (ClipTarget *)Kel_Alloc(sizeof(ClipTarget));
        targetPtr->type = type;
        targetPtr->format = format;
        targetPtr->firstBufferPtr = targetPtr->lastBufferPtr = NULL;
        targetPtr->nextPtr = dispPtr->clipTargetPtr;
        dispPtr->clipTargetPtr = targetPtr;
        // One handler serves the target for its whole life; later pieces are found through the
        // target pointer.
        Qo_CreateSelHandler((Qo_Window)dispPtr->clipWindow, dispPtr->clipboardAtom, type,
                            ClipboardHandler, (ClientData)targetPtr, format);
    }
    ClipBuffer *cbPtr = (ClipBuffer *)Kel_Alloc(sizeof(ClipBuffer));
    cbPtr->length = (long)strlen(buffer);
    // Room for the terminator, which length leaves out: "hello" has length 5 and takes 6 bytes.
    cbPtr->buffer = Kel_Alloc((int)cbPtr->length + 1);
    memcpy(cbPtr->buffer, buffer, (size_t)cbPtr->length + 1);
    cbPtr->nextPtr = NULL;
    // Pieces join at the tail so that they read back in the order they were appended.
    if (targetPtr->lastBufferPtr == NULL) {
        targetPtr->firstBufferPtr = cbPtr;
    } else {
        targetPtr->lastBufferPtr->nextPtr = cbPtr;
    }
    targetPtr->lastBufferPtr = cbPtr;
    QoSelUpdateClipboard((Qo_Window)dispPtr->clipWindow, targetPtr);
    return KEL_OK;
}

// Order matters here: QoOS2ClipboardKeep runs while the targets still exist, and FreeTargets needs
// clipWindow to delete their handlers. The field is cleared before the window is destroyed, so it
// never names a dead window.
void QoClipDisplayFree(QoDisplay *dispPtr) {
    if (dispPtr->clipWindow == NULL) {
        return;
    }
    QoOS2ClipboardKeep(dispPtr);
    FreeTargets(dispPtr);
    QoWindow *clipPtr = dispPtr->clipWindow;
    dispPtr->clipWindow = NULL;
    dispPtr->clipboardActive = 0;
    Qo_DestroyWindow((Qo_Window)clipPtr);
}

int Qo_ClipboardCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv) {
    Qo_Window mainWin = (Qo_Window)clientData;
    if (argc < 2) {
        QoSelWrongArgs(interp, argv[0], "option ?arg arg ...?");
        return KEL_ERROR;
    }
    const char *sub = argv[1];
    size_t length = strlen(sub);
    // Any leading part of the word will do, such as "app". Testing the first letter keeps out an
    // empty word, which strncmp with length 0 would match.
    if (sub[0] == 'a' && strncmp(sub, "append", length) == 0) {
        return AppendCmd(interp, mainWin, argc, argv);
    }
    if (sub[0] == 'c' && strncmp(sub, "clear", length) == 0) {
        return ClearCmd(interp, mainWin, argc, argv);
    }
    // At most 50 characters of the bad word go into the message.
    char cut[51];
    snprintf(cut, sizeof(cut), "%s", sub);
    Kel_AppendResult(interp, "bad option \"", cut, "\": must be clear or append", (char *)NULL);
    return KEL_ERROR;
}

} // extern "C"
