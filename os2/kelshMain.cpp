// The console shell kelsh83: a Kel script file with its arguments, or commands read from
// standard input with prompts, on the interpreter library's main program.
#include "kelOS2.h"
#include "kelShellStart.h"

#include <clocale>
#include <cstdio>

int main(int argc, char **argv) {
    if (setlocale(LC_ALL, "C") == nullptr) {
        fprintf(stderr, "setlocale failed\n");
    }
    KelShellUseModuleName(argv);
    KelOS2SetUsePm(0);
    KelOS2PMInitialize();
    Kel_Main(argc, argv, KelShellAppInit);
    return 0;
}
