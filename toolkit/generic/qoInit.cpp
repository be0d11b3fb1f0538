/* Loading the toolkit into an interpreter: the toolkit's arguments, the main window, the
 * built-in command table, the version variables, package "Qo" and the platform start-up. */
#include "qoInt.h"
#include "qoBind.h"
#include "qoButton.h"
#include "qoListbox.h"
#include "qoMenubutton.h"
#include "qoScale.h"
#include "qoScrollbar.h"

#include <cstring>

// Takes an interpreter from bare to running the toolkit. Both entry points go through one path: it
// takes the argument string from the argv variable or, for a safe interpreter, from a master,
// parses it into the process-wide option variables, builds the "." toplevel from them, then
// provides the package and ends in the platform's own start-up. The option variables are shared by
// all interpreters, so parsing and window creation happen under one lock. Separately, one command
// table drives both the registration of the commands for a main window and their replacement by an
// error stub once the application is gone.
extern "C" int Qo_TextCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);
extern "C" int Qo_EntryObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                              Kel_Obj *const objv[]);

namespace {

/* One row of the built-in command table. */
struct QoBuiltinCommand {
    // A NULL name ends the table; both loops over it stop there.
    const char *name;
    // Each row sets either this or objProc. The choice decides whether the command receives plain
    // strings or objects.
    Kel_CmdProc *cmdProc;
    Kel_ObjCmdProc *objProc;
    // 0 means the command is still created in a safe interpreter but then hidden there.
    int isSafe;
    // 1 hands the main window to the command as its client data; 0 hands it NULL.
    int passMainWindow;
};

/* The commands join this table, in their fixed order, as their modules are built. */
const QoBuiltinCommand commands[] = {
    {"bell", NULL, Qo_BellObjCmd, 0, 1},
    {"bind", Qo_BindCmd, NULL, 1, 1},
    {"bindtags", Qo_BindtagsCmd, NULL, 1, 1},
    {"canvas", NULL, Qo_CanvasObjCmd, 1, 1},
    {"clipboard", Qo_ClipboardCmd, NULL, 0, 1},
    {"destroy", NULL, Qo_DestroyObjCmd, 1, 1},
    {"event", NULL, Qo_EventObjCmd, 1, 1},
    {"focus", NULL, Qo_FocusObjCmd, 1, 1},
    {"font", NULL, Qo_FontObjCmd, 1, 1},
    {"grab", Qo_GrabCmd, NULL, 0, 1},
    {"grid", Qo_GridCmd, NULL, 1, 1},
    {"image", NULL, Qo_ImageObjCmd, 1, 1},
    {"lower", NULL, Qo_LowerObjCmd, 1, 1},
    {"option", NULL, Qo_OptionObjCmd, 1, 1},
    {"pack", Qo_PackCmd, NULL, 1, 1},
    {"place", Qo_PlaceCmd, NULL, 1, 1},
    {"raise", NULL, Qo_RaiseObjCmd, 1, 1},
    {"selection", Qo_SelectionCmd, NULL, 0, 1},
    {"qo", NULL, Qo_QoObjCmd, 0, 1},
    {"qowait", Qo_QowaitCmd, NULL, 1, 1},
    {"qo_chooseColor", NULL, Qo_ChooseColorObjCmd, 0, 1},
    {"qo_getOpenFile", NULL, Qo_GetOpenFileObjCmd, 0, 1},
    {"qo_getSaveFile", NULL, Qo_GetSaveFileObjCmd, 0, 1},
    {"qo_messageBox", NULL, Qo_MessageBoxObjCmd, 0, 1},
    {"update", NULL, Qo_UpdateObjCmd, 1, 1},
    {"winfo", NULL, Qo_WinfoObjCmd, 1, 1},
    {"wm", Qo_WmCmd, NULL, 0, 1},
    {"button", NULL, Qo_ButtonObjCmd, 1, 0},
    {"checkbutton", NULL, Qo_CheckbuttonObjCmd, 1, 0},
    {"entry", NULL, Qo_EntryObjCmd, 1, 0},
    {"frame", NULL, Qo_FrameObjCmd, 1, 1},
    {"label", NULL, Qo_LabelObjCmd, 1, 0},
    {"listbox", NULL, Qo_ListboxObjCmd, 1, 0},
    {"menubutton", NULL, Qo_MenubuttonObjCmd, 1, 0},
    {"message", Qo_MessageCmd, NULL, 1, 1},
    {"radiobutton", NULL, Qo_RadiobuttonObjCmd, 1, 0},
    {"scale", NULL, Qo_ScaleObjCmd, 1, 0},
    {"scrollbar", Qo_ScrollbarCmd, NULL, 1, 1},
    {"text", Qo_TextCmd, NULL, 1, 1},
    {"toplevel", NULL, Qo_ToplevelObjCmd, 0, 1},
    {NULL, NULL, NULL, 0, 0},
};

/* The toolkit's own arguments; process-wide, read and written under the start-up lock. */
Kel_Mutex startupMutex;
// Tested only as a flag, although it is declared as a pointer.
char *synchronize = NULL;
char *name = NULL;
char *display = NULL;
char *geometry = NULL;
char *colormap = NULL;
char *use = NULL;
char *visual = NULL;
int rest = 0;

// Each row's fourth column is the address of the variable that receives the option, so an option
// absent from the arguments leaves its variable at the value InitLocked set.
Qo_ArgvInfo argTable[] = {
    {"-colormap", QO_ARGV_STRING, NULL, (char *)&colormap, "Colormap for main window"},
    {"-display", QO_ARGV_STRING, NULL, (char *)&display, "Display to use"},
    {"-geometry", QO_ARGV_STRING, NULL, (char *)&geometry, "Initial geometry for window"},
    {"-name", QO_ARGV_STRING, NULL, (char *)&name, "Name to use for application"},
    {"-sync", QO_ARGV_CONSTANT, (char *)1, (char *)&synchronize,
     "Use synchronous mode for display server"},
    {"-visual", QO_ARGV_STRING, NULL, (char *)&visual, "Visual for main window"},
    {"-use", QO_ARGV_STRING, NULL, (char *)&use, "Id of window in which to embed application"},
    {"--", QO_ARGV_REST, (char *)1, (char *)&rest,
     "Pass all remaining arguments through to script"},
    {NULL, QO_ARGV_END, NULL, NULL, NULL},
};

// One procedure serves every dead command, because the name in the message comes from argv[0]:
// calling wm reports can't invoke "wm" command.
int DeadAppCmd(ClientData, Kel_Interp *interp, int, const char **argv) {
    Kel_AppendResult(interp, "can't invoke \"", argv[0],
                     "\" command:  application has been destroyed", (char *)NULL);
    return KEL_ERROR;
}

/* The body of the work done under the start-up lock; the caller releases the lock. */
int InitLocked(Kel_Interp *interp, int *argcPtr, const char ***argvPtr, Kel_DString *argsPtr) {
    // Strings from an earlier start-up belonged to an argument list that Initialize has since
    // freed, so the variables must be cleared before anything reads them.
    synchronize = name = display = geometry = colormap = use = visual = NULL;
    rest = 0;
    Kel_ResetResult(interp);
    const char *p;
    if (Kel_IsSafe(interp)) {
        Kel_Interp *master = interp;
        // Climbs to the nearest ancestor that is not safe. If c is a safe child of b, and b a safe
        // child of the ordinary interpreter a, the loop stops at a.
        while (master != NULL && Kel_IsSafe(master)) {
            master = Kel_GetMaster(master);
        }
        if (master == NULL) {
            Kel_SetResult(interp, (char *)"NULL master", KEL_STATIC);
            return KEL_ERROR;
        }
        /* The path is appended to the master's result, which must start empty. */
        Kel_ResetResult(master);
        if (Kel_GetInterpPath(master, interp) != KEL_OK) {
            Kel_SetResult(interp, (char *)"error in Kel_GetInterpPath", KEL_STATIC);
            return KEL_ERROR;
        }
        Kel_DString ds;
        Kel_DStringInit(&ds);
        // Built as a list, so a path of several names stays one argument: for the path "b c" the
        // master evaluates ::safe::QoInit {b c}.
        Kel_DStringAppendElement(&ds, "::safe::QoInit");
        Kel_DStringAppendElement(&ds, Kel_GetStringResult(master));
        int code = Kel_Eval(master, Kel_DStringValue(&ds));
        Kel_DStringFree(&ds);
        if (code != KEL_OK) {
            // The master's own error text is dropped; the safe interpreter sees only the fixed
            // message.
            Kel_ResetResult(master);
            Kel_SetResult(interp, (char *)"not allowed to start Qo by master's safe::QoInit",
                          KEL_STATIC);
            return KEL_ERROR;
        }
        /* The master's result is the argument string; the master keeps an empty one. */
        p = Kel_DStringAppend(argsPtr, Kel_GetStringResult(master), -1);
        Kel_ResetResult(master);
    } else {
        // NULL when the variable is not set; parsing is then skipped and argv and argc are left
        // alone.
        p = Kel_GetVar2(interp, "argv", (char *)NULL, KEL_GLOBAL_ONLY);
    }
    if (p != NULL) {
        if (Kel_SplitList(interp, p, argcPtr, (char ***)argvPtr) != KEL_OK) {
        argError:
            Kel_AddErrorInfo(interp, "\n    (processing arguments in argv variable)");
            return KEL_ERROR;
        }
        // The argv variable holds no program name, so the first element must be parsed like the
        // others.
        if (Qo_ParseArgv(interp, NULL, argcPtr, *argvPtr, argTable,
                         QO_ARGV_DONT_SKIP_FIRST_ARG | QO_ARGV_NO_DEFAULTS) != KEL_OK) {
            goto argError;
        }
        // Writes back the list as the parse left it, with argc to match, so scripts see the same
        // arguments in both variables.
        char *merged = Kel_Merge(*argcPtr, *argvPtr);
        Kel_SetVar2(interp, "argv", (char *)NULL, merged, KEL_GLOBAL_ONLY);
        Kel_Free(merged);
        char buffer[32];
        snprintf(buffer, sizeof(buffer), "%d", *argcPtr);
        Kel_SetVar2(interp, "argc", (char *)NULL, buffer, KEL_GLOBAL_ONLY);
    }

    Kel_DString appName, className;
    Kel_DStringInit(&appName);
    Kel_DStringInit(&className);
    if (name == NULL) {
        QopGetAppName(interp, &appName);
    } else {
        Kel_DStringAppend(&appName, name, -1);
    }
    Kel_DStringAppend(&className, Kel_DStringValue(&appName), Kel_DStringLength(&appName));
    if (Kel_DStringLength(&className) > 0) {
        // Title-casing works in place and may change the byte length, so the string is cut to the
        // length returned. An application named "demo" gets the class "Demo".
        Kel_DStringSetLength(&className, Kel_UtfToTitle(Kel_DStringValue(&className)));
    }
    // Four fixed entries plus at most four option pairs make 12, and the closing NULL 13, within
    // the 20 slots. A new option pair must keep to this limit.
    const char *args[20];
    int argc = 0;
    args[argc++] = "toplevel";
    args[argc++] = ".";
    args[argc++] = "-class";
    args[argc++] = Kel_DStringValue(&className);
    if (display != NULL) {
        args[argc++] = "-screen";
        args[argc++] = display;
        // Only the first application sets env(DISPLAY); later ones leave it unchanged.
        if (Qo_GetNumMainWindows() == 0) {
            Kel_SetVar2(interp, "env", "DISPLAY", display, KEL_GLOBAL_ONLY);
        }
    }
    if (colormap != NULL) {
        args[argc++] = "-colormap";
        args[argc++] = colormap;
        colormap = NULL;
    }
    if (use != NULL) {
        args[argc++] = "-use";
        args[argc++] = use;
        use = NULL;
    }
    if (visual != NULL) {
        args[argc++] = "-visual";
        args[argc++] = visual;
        visual = NULL;
    }
    args[argc] = NULL;
    // The arguments point into appName and className, so both strings are freed only after this
    // call.
    int code = QoCreateFrame(NULL, interp, argc, args, 1, Kel_DStringValue(&appName));
    Kel_DStringFree(&appName);
    Kel_DStringFree(&className);
    if (code != KEL_OK) {
        return code;
    }
    Kel_ResetResult(interp);
    // The flag's one effect here is to advance the display's request serial by one.
    if (synchronize) {
        QoNextRequest(Qo_Display(Qo_MainWindow(interp)));
    }
    if (geometry != NULL) {
        Kel_SetVar(interp, "geometry", geometry, KEL_GLOBAL_ONLY);
        /* The value goes in as one list element, so text in it never runs as commands. */
        Kel_DString script;
        Kel_DStringInit(&script);
        // For the geometry 200x100+5+5 the script becomes: wm geometry . 200x100+5+5
        Kel_DStringAppend(&script, "wm geometry .", -1);
        Kel_DStringAppendElement(&script, geometry);
        code = Kel_Eval(interp, Kel_DStringValue(&script));
        Kel_DStringFree(&script);
        if (code != KEL_OK) {
            return code;
        }
    }
    return KEL_OK;
}

int Initialize(Kel_Interp *interp) {
    if (Kel_InitStubs(interp, "8.3", 1) == NULL) {
        return KEL_ERROR;
    }
    QoGetThreadData();
    int argc = 0;
    const char **argv = NULL;
    Kel_DString args;
    Kel_DStringInit(&args);
    Kel_MutexLock(&startupMutex);
    // The option variables point into argv's strings, so argv must outlive this call.
    int code = InitLocked(interp, &argc, &argv, &args);
    Kel_MutexUnlock(&startupMutex);
    Kel_DStringFree(&args);
    // Still NULL if no argument list was split. Freed before the result is checked, so a failed
    // start releases it too.
    if (argv != NULL) {
        Kel_Free((char *)argv);
    }
    if (code != KEL_OK) {
        return code;
    }
    if (Kel_PkgRequire(interp, "Kel", "8.3", 1) == NULL) {
        return KEL_ERROR;
    }
    // Reached only once the main window exists, so a failed start never announces the package. The
    // stub table goes along as the package's client data.
    code = Kel_PkgProvideEx(interp, "Qo", "8.3", (ClientData)&qoStubs);
    if (code != KEL_OK) {
        return code;
    }
    Kel_SetMainLoop(Qo_MainLoop);
    Qo_InitStubs(interp, "8.3", 1);
    return QopInit(interp);
}

} // namespace

extern "C" {

int Qo_Init(Kel_Interp *interp) { return Initialize(interp); }

// Needs no code of its own: InitLocked asks the interpreter itself whether it is safe.
int Qo_SafeInit(Kel_Interp *interp) { return Initialize(interp); }

// Ignores the window and returns the caller's own pointer, not a copy.
const char *Qo_SetAppName(Qo_Window, const char *name) { return name; }

// Registers every table row in the interpreter. The string procedure is preferred if a row has
// both, and a row with neither panics.
void QoCreateBuiltinCommands(Kel_Interp *interp, Qo_Window mainWin) {
    int isSafe = Kel_IsSafe(interp);
    for (const QoBuiltinCommand *cmdPtr = commands; cmdPtr->name != NULL; cmdPtr++) {
        if (cmdPtr->cmdProc == NULL && cmdPtr->objProc == NULL) {
            Kel_Panic("QoCreateMainWindow: builtin command with NULL string and object procs");
        }
        ClientData clientData = cmdPtr->passMainWindow ? (ClientData)mainWin : NULL;
        if (cmdPtr->cmdProc != NULL) {
            Kel_CreateCommand(interp, cmdPtr->name, cmdPtr->cmdProc, clientData, NULL);
        } else {
            Kel_CreateObjCommand(interp, cmdPtr->name, cmdPtr->objProc, clientData, NULL);
        }
        // Hiding needs an existing command, so it follows creation. In a safe interpreter bell is
        // hidden under its own name, while bind stays callable.
        if (isSafe && !cmdPtr->isSafe) {
            Kel_HideCommand(interp, cmdPtr->name, cmdPtr->name);
        }
    }
}

// Overwrites each built-in name with the error stub, so scripts that outlive the application get a
// clear message. The interpreter in mainPtr must still exist.
void QoDeadAppCmdsInstall(QoMainInfo *mainPtr) {
    for (const QoBuiltinCommand *cmdPtr = commands; cmdPtr->name != NULL; cmdPtr++) {
        Kel_CreateCommand(mainPtr->interp, cmdPtr->name, DeadAppCmd, NULL, NULL);
    }
    // send is not in the table, so it is replaced separately.
    Kel_CreateCommand(mainPtr->interp, "send", DeadAppCmd, NULL, NULL);
}

} // extern "C"
