/* The CLIPBOARD selection as the PM clipboard: the toolkit offers its text for delayed
 * rendering, renders it with CR LF line ends, reads other programs' text, and keeps its own
 * text on the clipboard when the display closes. */
#include "qoOS2Int.h"
#include "qoSelect.h"

#include "os2cp.h"
#include "os2pmsvc.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

HAB Hab() { return (HAB)qoOS2PM.hab; }

HWND HandleOf(Window window) {
    return window != None ? (HWND)QoOS2DrawableOf(window)->handle : NULLHANDLE;
}

/* Empties the PM clipboard, offers CF_TEXT for delayed rendering and makes hwnd its owner. The
 * owner is set before the clipboard closes, so that a reader at the close (the display's other
 * programs) finds the window that renders. The toolkit's own window losing the clipboard here
 * is no loss of the selection. No signal handlers are installed: the host's clipboard lives in
 * this process and ends with it. */
void UpdateClipboard(HWND hwnd) {
    QoOS2UpdatingClipboard(1);
    HAB hab = Hab();
    if (WinOpenClipbrd(hab)) {
        WinEmptyClipbrd(hab);
        WinSetClipbrdData(hab, 0, CF_TEXT, CFI_POINTER);
        WinSetClipbrdOwner(hab, hwnd);
        WinCloseClipbrd(hab);
    } else {
        WinSetClipbrdOwner(hab, hwnd);
    }
    QoOS2UpdatingClipboard(0);
}

/* The text of the STRING target with CR before every LF. */
std::string ClipboardText(QoDisplay *dispPtr) {
    std::string text;
    for (ClipTarget *targetPtr = dispPtr->clipTargetPtr; targetPtr != NULL;
         targetPtr = targetPtr->nextPtr) {
        if (targetPtr->type != XA_STRING) {
            continue;
        }
        for (ClipBuffer *cbPtr = targetPtr->firstBufferPtr; cbPtr != NULL;
             cbPtr = cbPtr->nextPtr) {
            for (long i = 0; i < cbPtr->length; i++) {
                if (cbPtr->buffer[i] == '\n') {
                    text.push_back('\r');
                }
                text.push_back(cbPtr->buffer[i]);
            }
        }
        break;
    }
    return text;
}

/* The encoding of the process's first code page, else the system's. */
Kel_Encoding ClipboardEncoding() {
    ULONG codePages[4] = {0, 0, 0, 0};
    ULONG length = 0;
    if (DosQueryCp(sizeof(codePages), codePages, &length) == NO_ERROR && length >= sizeof(ULONG)) {
        char name[32];
        snprintf(name, sizeof(name), "cp%ld", (long)codePages[0]);
        Kel_Encoding encoding = Kel_GetEncoding(NULL, name);
        if (encoding != NULL) {
            return encoding;
        }
    }
    return Kel_GetEncoding(NULL, NULL);
}

} // namespace

extern "C" {

int XSetSelectionOwner(Display *display, Atom selection, Window owner, Time) {
    QoDisplay *dispPtr = QoGetDisplay(display);
    QoNextRequest(display);
    if (dispPtr == NULL || dispPtr->clipboardAtom == None || selection != dispPtr->clipboardAtom) {
        return 0;
    }
    HWND hwnd = HandleOf(owner);
    if (WinQueryClipbrdOwner(Hab()) != hwnd) {
        UpdateClipboard(hwnd);
    }
    return 0;
}

void QoSelUpdateClipboard(Qo_Window qowin, ClipTarget *) {
    UpdateClipboard(HandleOf(((QoWindow *)qowin)->window));
}

void QoOS2ClipboardRender(QoDisplay *dispPtr, unsigned long) {
    std::string text = ClipboardText(dispPtr);
    Kel_DString ds;
    Kel_UtfToExternalDString(NULL, text.data(), (int)text.size(), &ds);
    int length = Kel_DStringLength(&ds);
    PVOID memory = NULL;
    if (DosAllocSharedMem(&memory, NULL, (ULONG)length + 1,
                          PAG_COMMIT | OBJ_GIVEABLE | PAG_READ | PAG_WRITE) == NO_ERROR) {
        memcpy(memory, Kel_DStringValue(&ds), (size_t)length);
        ((char *)memory)[length] = '\0';
        /* The data is handed over as a pointer-sized address. */
        if (!WinSetClipbrdData(Hab(), (ULONG)(uintptr_t)memory, CF_TEXT, CFI_POINTER)) {
            DosFreeMem(memory);
        }
    }
    Kel_DStringFree(&ds);
}

void QoOS2ClipboardKeep(QoDisplay *dispPtr) {
    QoWindow *clipPtr = dispPtr->clipWindow;
    if (clipPtr == NULL || clipPtr->window == None) {
        return;
    }
    HAB hab = Hab();
    if (WinQueryClipbrdOwner(hab) != HandleOf(clipPtr->window)) {
        return;
    }
    QoOS2UpdatingClipboard(1);
    if (WinOpenClipbrd(hab)) {
        WinEmptyClipbrd(hab);
        QoOS2ClipboardRender(dispPtr, CF_TEXT);
        WinCloseClipbrd(hab);
    }
    QoOS2UpdatingClipboard(0);
}

int QoSelGetSelection(Kel_Interp *interp, Qo_Window qowin, Atom selection, Atom target,
                      Qo_GetSelProc *proc, ClientData clientData) {
    QoDisplay *dispPtr = ((QoWindow *)qowin)->dispPtr;
    HAB hab = Hab();
    bool haveText = false;
    Kel_DString ds;
    Kel_DStringInit(&ds);
    if (selection == dispPtr->clipboardAtom && target == XA_STRING && WinOpenClipbrd(hab)) {
        /* The data first: on a display another client's text arrives with it. */
        ULONG info = 0;
        ULONG data = WinQueryClipbrdData(hab, CF_TEXT);
        if (!WinQueryClipbrdFmtInfo(hab, CF_TEXT, &info)) {
            data = 0;
        }
        ULONG size = 0, flags = 0;
        const char *text = (const char *)(uintptr_t)data;
        if (data != 0 && DosQueryMem((PVOID)text, &size, &flags) == NO_ERROR) {
            Kel_Encoding encoding = ClipboardEncoding();
            Kel_ExternalToUtfDString(encoding, text, (int)strnlen(text, size), &ds);
            Kel_FreeEncoding(encoding);
            haveText = true;
        }
        /* Closed before the text is passed on, so that the receiver may use the clipboard. */
        WinCloseClipbrd(hab);
    }
    if (!haveText) {
        Kel_DStringFree(&ds);
        Kel_AppendResult(interp, Qo_GetAtomName(qowin, selection),
                         " selection doesn't exist or form \"", Qo_GetAtomName(qowin, target),
                         "\" not defined", (char *)NULL);
        return KEL_ERROR;
    }
    char *p = Kel_DStringValue(&ds);
    char *out = p;
    for (char *in = p; *in != '\0'; in++) {
        if (in[0] == '\r' && in[1] == '\n') {
            continue;
        }
        *out++ = *in;
    }
    *out = '\0';
    int code = proc(clientData, interp, p);
    Kel_DStringFree(&ds);
    return code;
}

void QoSelEventProc(Qo_Window qowin, XEvent *eventPtr) {
    if (eventPtr->type == SelectionClear) {
        QoSelClearSelection(qowin, eventPtr);
    }
}

void QoSelPropProc(XEvent *) {}

} // extern "C"
