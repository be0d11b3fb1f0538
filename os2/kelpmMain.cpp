// The PM console-window shell kelpm83: a Kel script file with its arguments, or commands typed
// into the interpreter library's PM console window.
#include "kelOS2.h"
#include "kelShellStart.h"

#include <os2pmmsgbox.h>

#include <clocale>
#include <cstdio>

int main(int argc, char **argv) {
    if (setlocale(LC_ALL, "C") == nullptr) {
        fprintf(stderr, "setlocale failed\n");
    }
    KelShellUseModuleName(argv);
    KelOS2SetUsePm(1);
    if (!KelOS2PMInitialize()) {
        return 1;
    }
    if (!RegisterTerminalClass(KelOS2GetHAB())) {
        WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Cannot register Terminal", "Kelsh", 0,
                      MB_OK | MB_ERROR);
        KelOS2PMShutdown();
        return 1;
    }
    Kel_Main(argc, argv, KelShellAppInit);
    return 0;
}
