// Interpreter initialisation: the pre-initialisation script, Kel_Init with its built-in script
// that finds and sources the script library's init.kel, and the user's start-up file.
#include "kelOS2Int.h"

#include <os2pmmsgbox.h>

namespace {

/* Evaluated by Kel_Init before anything else; none by default. */
const char *preInitScript = nullptr;

/* Tries kel_library alone when it is set, else env(KEL_LIBRARY), kelDefaultLibrary and the
 * library path, and sources init.kel from the first directory where it works. */
const char initScript[] =
    "if {[info procs kelInit] == \"\"} {\n"
    "  proc kelInit {} {\n"
    "    global kel_libPath kel_library errorInfo env kelDefaultLibrary\n"
    "    rename kelInit {}\n"
    "    set errors {}\n"
    "    set dirs {}\n"
    "    if {[info exists kel_library]} {\n"
    "      lappend dirs $kel_library\n"
    "    } else {\n"
    "      if {[info exists env(KEL_LIBRARY)]} {\n"
    "        lappend dirs $env(KEL_LIBRARY)\n"
    "      }\n"
    "      if {[info exists kelDefaultLibrary]} {\n"
    "        lappend dirs $kelDefaultLibrary\n"
    "        unset kelDefaultLibrary\n"
    "      }\n"
    "      foreach i $kel_libPath {\n"
    "        lappend dirs $i\n"
    "      }\n"
    "    }\n"
    "    foreach i $dirs {\n"
    "      set kel_library $i\n"
    "      set kelfile [file join $i init.kel]\n"
    "      if {[file exists $kelfile]} {\n"
    "        if {![catch {uplevel #0 [list source $kelfile]} msg]} {\n"
    "          return\n"
    "        } else {\n"
    "          append errors \"$kelfile: $msg\\n$errorInfo\\n\"\n"
    "        }\n"
    "      }\n"
    "    }\n"
    "    set msg \"Can't find a usable init.kel in the following directories: \\n\"\n"
    "    append msg \"    $dirs\\n\\n\"\n"
    "    append msg \"$errors\\n\\n\"\n"
    "    append msg \"This probably means that Kel wasn't installed properly.\\n\"\n"
    "    error $msg\n"
    "  }\n"
    "}\n"
    "kelInit";

} // namespace

extern "C" {

const char *KelSetPreInitScript(const char *string) {
    const char *prevString = preInitScript;
    preInitScript = string;
    return prevString;
}

int Kel_Init(Kel_Interp *interp) {
    if (preInitScript != nullptr && Kel_Eval(interp, preInitScript) == KEL_ERROR) {
        return KEL_ERROR;
    }
    Kel_Obj *pathPtr = KelGetLibraryPath();
    if (pathPtr == nullptr) {
        pathPtr = Kel_NewObj();
    }
    Kel_IncrRefCount(pathPtr);
    Kel_SetVar2Ex(interp, "kel_libPath", nullptr, pathPtr, KEL_GLOBAL_ONLY);
    Kel_DecrRefCount(pathPtr);
    return Kel_Eval(interp, initScript);
}

void Kel_SourceRCFile(Kel_Interp *interp) {
    const char *fileName = Kel_GetVar(interp, "kel_rcFileName", KEL_GLOBAL_ONLY);
    if (fileName == nullptr) {
        return;
    }
    Kel_DString temp;
    const char *fullName = Kel_TranslateFileName(interp, fileName, &temp);
    if (fullName == nullptr) {
        /* A name that cannot be expanded names no file that could be read. */
        Kel_ResetResult(interp);
    } else {
        Kel_Channel chan = Kel_OpenFileChannel(nullptr, fullName, "r", 0);
        if (chan != nullptr) {
            Kel_Close(nullptr, chan);
            if (Kel_EvalFile(interp, fullName) != KEL_OK) {
                Kel_DString message;
                Kel_DStringInit(&message);
                Kel_DStringAppend(&message, Kel_GetStringResult(interp), -1);
                Kel_DStringAppend(&message, "\n", 1);
                WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, Kel_DStringValue(&message), "Kelsh", 0,
                              MB_OK | MB_WARNING);
                Kel_DStringFree(&message);
            }
        }
    }
    Kel_DStringFree(&temp);
}

} // extern "C"
