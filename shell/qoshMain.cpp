// The windowing shell qosh83: an interpreter with the toolkit and its console window, run by
// the toolkit's main program on a script file or standard input.
#include "kelShellStart.h"
#include "qo.h"

#include <os2pm.h>
#include <os2pmmsgbox.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

extern "C" void QoOS2XInit(void);

namespace {

int consoleFlag = 0;

/* Shows an error box after releasing the mouse and sounding the error alarm. */
void ErrorBox(const char *text, const char *title) {
    WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    WinMessageBox(HWND_DESKTOP, NULLHANDLE, text, title, 0, MB_OK | MB_ERROR);
}

void QoshPanicProc(const char *format, va_list argList) {
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, argList);
    ErrorBox(buffer, "Fatal Error in QOSH");
    exit(1);
}

int QoshAppInit(Kel_Interp *interp) {
    QoOS2XInit();
    if (Kel_Init(interp) == KEL_ERROR) {
        return KEL_ERROR;
    }
    if (Qo_Init(interp) == KEL_ERROR) {
        return KEL_ERROR;
    }
    Kel_StaticPackage(interp, "Qo", Qo_Init, NULL);
    if (consoleFlag) {
        if (Qo_CreateConsoleWindow(interp) == KEL_ERROR) {
            ErrorBox(Kel_GetStringResult(interp), "Error in QOSH");
            exit(1);
        }
    }
    Kel_SetVar(interp, "kel_rcFileName", "~/qoshrc.kel", KEL_GLOBAL_ONLY);
    return KEL_OK;
}

} // namespace

int main(int argc, char **argv) {
    Kel_SetPanicProc(QoshPanicProc);
    consoleFlag = 1;
    setlocale(LC_ALL, "C");
    KelShellUseModuleName(argv);
    Kel_Interp *interp = Kel_CreateInterp();
    Qo_MainEx(argc, argv, QoshAppInit, interp);
    return 0;
}
