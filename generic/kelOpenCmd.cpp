/* The open command: a file or device through the file-opening hooks, or a command pipeline
 * when the name begins with "|". */
#include "kelInt.h"

#include <cstring>

// Both branches end in one channel pointer. It is registered in the interpreter before its name
// becomes the command result, and a null pointer turns into KEL_ERROR.
int Kel_OpenObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 2 || objc > 4) {
        Kel_WrongNumArgs(interp, 1, objv, "fileName ?access? ?permissions?");
        return KEL_ERROR;
    }
    // Only the file branch uses the permissions; for a pipeline the argument must still be an
    // integer but has no effect.
    int prot = 0666;
    const char *modeString = objc == 2 ? "r" : Kel_GetString(objv[2]);
    if (objc == 4 && Kel_GetIntFromObj(interp, objv[3], &prot) != KEL_OK) {
        return KEL_ERROR;
    }
    const char *what = Kel_GetString(objv[1]);
    Kel_Channel chan;
    if (what[0] != '|') {
        chan = Kel_OpenFileChannel(interp, what, modeString, prot);
    } else {
        int cmdArgc;
        char **cmdArgv;
        // The bar is skipped, so "|sort -u" splits into the two words sort and -u.
        if (Kel_SplitList(interp, what + 1, &cmdArgc, &cmdArgv) != KEL_OK) {
            return KEL_ERROR;
        }
        int seekFlag;
        int mode = KelGetOpenMode(interp, modeString, &seekFlag);
        if (mode == -1) {
            // No early return here: the word array still has to be freed below.
            chan = nullptr;
        } else {
            // The flags name the pipeline's own ends: a channel opened for reading takes its
            // standard output, one opened for writing feeds its standard input.
            int flags = KEL_STDERR | KEL_ENFORCE_MODE;
            switch (mode & (KEL_O_RDONLY | KEL_O_WRONLY | KEL_O_RDWR)) {
            case KEL_O_RDONLY:
                flags |= KEL_STDOUT;
                break;
            case KEL_O_WRONLY:
                flags |= KEL_STDIN;
                break;
            case KEL_O_RDWR:
                flags |= KEL_STDIN | KEL_STDOUT;
                break;
            default:
                Kel_Panic("Kel_OpenCmd: invalid mode value");
                break;
            }
            chan = Kel_OpenCommandChannel(interp, cmdArgc, cmdArgv, flags);
        }
        Kel_Free(reinterpret_cast<char *>(cmdArgv));
    }
    if (chan == nullptr) {
        return KEL_ERROR;
    }
    Kel_RegisterChannel(interp, chan);
    Kel_AppendResult(interp, Kel_GetChannelName(chan), (char *)NULL);
    return KEL_OK;
}
