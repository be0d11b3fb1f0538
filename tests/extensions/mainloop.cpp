/* Test extension whose command mainloop_install gives the shell's loop to a main-loop hook,
 * as a toolkit does: the hook services events until standard input has ended. */
#include "kel.h"

#include <stdio.h>

static Kel_Interp *hookInterp;

static void Loop(void)
{
    Kel_Channel in = Kel_GetStdChannel(KEL_STDIN);
    while (in != NULL && !Kel_Eof(in)) {
        Kel_DoOneEvent(0);
    }
    /* Input has ended: a standard-input handler that was left behind would still be called. */
    int events = 0;
    for (int i = 0; i < 20; i++) {
        events += Kel_DoOneEvent(KEL_FILE_EVENTS | KEL_DONT_WAIT);
    }
    char script[64];
    snprintf(script, sizeof(script), "puts {loop ended, %d events after}", events);
    Kel_Eval(hookInterp, script);
}

static int InstallCmd(ClientData, Kel_Interp *, int, Kel_Obj *const[])
{
    Kel_SetMainLoop(Loop);
    return KEL_OK;
}

extern "C" int Mainloop_Init(Kel_Interp *interp)
{
    hookInterp = interp;
    Kel_CreateObjCommand(interp, "mainloop_install", InstallCmd, NULL, NULL);
    return KEL_OK;
}
