// Headless message boxes, alarm and mouse capture: a box writes its title and text to standard
// error and answers with its first button; the windowing host's own versions take precedence.
#include "os2pmmsgbox.h"

#include <stdio.h>
#include <string.h>

extern "C" {

__attribute__((weak)) ULONG WinMessageBox(HWND, HWND, PCSZ pszText, PCSZ pszCaption, ULONG,
                                          ULONG flStyle) {
    const char *text = pszText != nullptr ? pszText : "";
    size_t length = strlen(text);
    if (pszCaption != nullptr && pszCaption[0] != '\0') {
        fprintf(stderr, "%s: ", pszCaption);
    }
    fputs(text, stderr);
    if (length == 0 || text[length - 1] != '\n') {
        fputc('\n', stderr);
    }
    fflush(stderr);
    switch (flStyle & 0x000F) {
    case MB_YESNO:
        return MBID_YES;
    default:
        return MBID_OK;
    }
}

__attribute__((weak)) BOOL WinAlarm(HWND, ULONG) { return TRUE; }

__attribute__((weak)) BOOL WinSetCapture(HWND, HWND) { return TRUE; }

} // extern "C"
