// Fatal errors: the panic procedure cell and the panic entry points, which either hand the
// message to the installed procedure or print it and abort the process.
#include "kelInt.h"

#include <cstdio>
#include <cstdlib>

extern "C" {

Kel_PanicProc *panicProc = nullptr;

void Kel_SetPanicProc(Kel_PanicProc *proc) { panicProc = proc; }

void Kel_PanicVA(const char *format, va_list argList) {
    if (panicProc != nullptr) {
        va_list copy;
        va_copy(copy, argList);
        panicProc(format, copy);
        va_end(copy);
        return;
    }
    vfprintf(stderr, format, argList);
    fprintf(stderr, "\n");
    fflush(stderr);
    abort();
}

void Kel_Panic(const char *format, ...) {
    va_list argList;
    va_start(argList, format);
    Kel_PanicVA(format, argList);
    va_end(argList);
}

} // extern "C"
