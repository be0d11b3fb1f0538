// The main program's panic procedure: the message in an error box on the desktop, then PM is
// shut down for the thread and the process ends with status 1.
#include "kelOS2Int.h"
#include "kelOS2.h"

#include <os2pmmsgbox.h>

#include <cstdio>
#include <cstdlib>

extern "C" void PanicMessageBox(const char *format, va_list argList) {
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, argList);
    WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, buffer, "Fatal Error in Kelsh", 0, MB_OK | MB_ERROR);
    KelOS2PMShutdown();
    exit(1);
}
