/* Start of the toolkit for the case runner of tests/cases/qo: as the windowing shell starts
 * it, headless, with a temporary HOME and no DISPLAY, and the test harness loaded. */
#ifndef QOCASE_SETUP_H
#define QOCASE_SETUP_H

#include "qo.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" void QoOS2XInit(void);

static int KelCaseSetup(Kel_Interp *interp) {
    static char home[] = "/tmp/qocaseXXXXXX";
    if (mkdtemp(home) != NULL) {
        setenv("HOME", home, 1);
    }
    unsetenv("DISPLAY");
    Qo_InitConsoleChannels(interp);
    QoOS2XInit();
    if (Kel_Init(interp) != KEL_OK || Qo_Init(interp) != KEL_OK) {
        return KEL_ERROR;
    }
    Kel_StaticPackage(interp, "Qo", Qo_Init, Qo_SafeInit);
    const char *qotest = getenv("QOTEST_DLL");
    if (qotest != NULL) {
        std::string script = std::string("load ") + qotest + " Qotest";
        if (Kel_Eval(interp, script.c_str()) != KEL_OK) {
            return KEL_ERROR;
        }
        Kel_SetVar(interp, "qotest_dll", qotest, KEL_GLOBAL_ONLY);
    }
    return KEL_OK;
}

#endif /* QOCASE_SETUP_H */
