/* An interpreter with the toolkit started as the windowing shell starts it, headless, shared
 * by the toolkit's tests of one binary (the toolkit's displays live as long as the thread). */
#ifndef QO_FIXTURE_H
#define QO_FIXTURE_H

/* gtest first: the X headers define None and other plain names as macros. */
#include <gtest/gtest.h>

#include "qoInt.h"

#include "os2pmtest.h"

#include <cstdlib>
#include <string>

class QoTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (interp_ != NULL) {
            return;
        }
        setenv("KEL_LIBRARY", KEL_SOURCE_LIBRARY, 1);
        unsetenv("DISPLAY");
        interp_ = Kel_CreateInterp();
        Qo_InitConsoleChannels(interp_);
        QoOS2XInit();
        ASSERT_EQ(KEL_OK, Kel_Init(interp_)) << Kel_GetStringResult(interp_);
        ASSERT_EQ(KEL_OK, Qo_Init(interp_)) << Kel_GetStringResult(interp_);
    }
    Kel_Interp *interp() { return interp_; }
    Qo_Window mainWindow() { return Qo_MainWindow(interp_); }
    std::string Eval(const char *script) {
        int code = Kel_Eval(interp_, script);
        std::string result = Kel_GetStringResult(interp_);
        return code == KEL_OK ? result : "error: " + result;
    }
    /* Runs PM's messages and the interpreter's events until neither has any left. */
    static void Pump() {
        for (;;) {
            ULONG count = HostPmPump(NULL);
            while (Kel_DoOneEvent(KEL_DONT_WAIT | KEL_ALL_EVENTS)) {
                count++;
            }
            if (count == 0) {
                return;
            }
        }
    }
    static Kel_Interp *interp_;
};

#endif /* QO_FIXTURE_H */
