// Helpers of the toolkit's display tests: a script evaluated with its error marked, and the
// toolkit, the window layer and the presenter brought to rest.
#ifndef X11_TOOLKIT_SUPPORT_H
#define X11_TOOLKIT_SUPPORT_H

#include "kel.h"

#include <os2pmtest.h>

#include <string>

namespace x11toolkit {

inline std::string Eval(Kel_Interp *interp, const std::string &script) {
    int code = Kel_Eval(interp, script.c_str());
    std::string result = Kel_GetStringResult(interp);
    return code == KEL_OK ? result : "error: " + result;
}

inline void Settle(Kel_Interp *interp) {
    for (int i = 0; i < 3; i++) {
        Eval(interp, "update");
        HostPmPumpUntilIdle();
        HostPmPresenterSync();
    }
}

} // namespace x11toolkit

#endif
