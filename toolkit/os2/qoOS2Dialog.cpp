/* The native dialogs: the message box, the open and save file dialogs, and the colour dialog,
 * which on this host is always the script dialog of the script library. */
#include "qoOS2Int.h"

#include "os2fs.h"
#include "os2pmdlg.h"
#include "qoColor.h"
#include "qoFileFilter.h"
#include "qoValuesInt.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

/* Looks up the option word objv[i] (flags KEL_EXACT: no abbreviation), which must have a
 * value after it. */
int GetOption(Kel_Interp *interp, int objc, Kel_Obj *const objv[], int i, const char **options,
              int flags, int *indexPtr) {
    // The word is looked up before the missing value is checked, so a misspelt last option is
    // reported as a bad option rather than as one without a value.
    if (Kel_GetIndexFromObj(interp, objv[i], options, "option", flags, indexPtr) != KEL_OK) {
        return KEL_ERROR;
    }
    // Options come in pairs, so the last word of the command cannot be an option. Callers read
    // objv[i + 1] straight after KEL_OK and depend on this test.
    if (i + 1 == objc) {
        Kel_AppendResult(interp, "value for \"", Kel_GetString(objv[i]), "\" missing",
                         (char *)NULL);
        return KEL_ERROR;
    }
    return KEL_OK;
}

/* Text converted between UTF-8 and the system encoding. */
std::string Converted(const char *text,
                      char *(*convert)(Kel_Encoding, const char *, int, Kel_DString *)) {
    // The text is copied into the std::string before the DString is freed, because the value
    // pointer belongs to the DString. The length is passed explicitly, so the copy does not stop
    // at a zero byte.
    Kel_DString ds;
    convert(NULL, text, -1, &ds);
    std::string s(Kel_DStringValue(&ds), (size_t)Kel_DStringLength(&ds));
    Kel_DStringFree(&ds);
    return s;
}

// Text handed to PM and Dos calls in this file goes through External, and names coming back go
// through Internal. Mixing up the two directions garbles anything outside ASCII.
std::string External(const char *utf) { return Converted(utf, Kel_UtfToExternalDString); }
std::string Internal(const char *external) {
    return Converted(external, Kel_ExternalToUtfDString);
}

/* The PM window that owns a dialog of the parent: its top-level frame. */
HWND OwnerOf(Qo_Window parent) {
    // The window id is read after this call because a window that has not been realised yet still
    // has the id None. If it is None even then, the desktop becomes the owner.
    Qo_MakeWindowExist(parent);
    if (Qo_WindowId(parent) == None) {
        return HWND_DESKTOP;
    }
    HWND hwnd = (HWND)Qo_GetHWND(Qo_WindowId(parent));
    HWND desktop = WinQueryDesktopWindow((HAB)qoOS2PM.hab, NULLHANDLE);
    // Climbs the parent chain and stops at the window whose parent is the desktop. For widget,
    // client, frame, desktop the loop ends with the frame, which is the window PM has to disable
    // while the dialog is up.
    while (hwnd != NULLHANDLE) {
        HWND up = WinQueryWindow(hwnd, QW_PARENT);
        if (up == NULLHANDLE || up == desktop || up == HWND_DESKTOP) {
            break;
        }
        hwnd = up;
    }
    return hwnd != NULLHANDLE ? hwnd : HWND_DESKTOP;
}

/* Runs a modal dialog with every event of the interpreter served meanwhile, enables the
 * owner again afterwards (PM disables it while the dialog is up) and resets the result,
 * which scripts run meanwhile may have left. */
template <typename F> auto RunModal(Kel_Interp *interp, HWND owner, F run) -> decltype(run()) {
    // Without KEL_SERVICE_ALL, the interpreter's timers and events would stand still inside PM's
    // own modal loop. The old mode is put back as soon as run returns. Callers set their own
    // result after RunModal, since the reset at the end would wipe an earlier one.
    int oldMode = Kel_SetServiceMode(KEL_SERVICE_ALL);
    auto result = run();
    Kel_SetServiceMode(oldMode);
    if (owner != HWND_DESKTOP) {
        WinEnableWindow(owner, TRUE);
    }
    Kel_ResetResult(interp);
    return result;
}

/* ---------------------------------------------------------------- message box */

const QoStateMap iconMap[] = {
    {MB_ERROR, "error"}, {MB_INFORMATION, "info"}, {MB_QUERY, "question"},
    {MB_WARNING, "warning"}, {-1, NULL}};
// As in the other maps here, the numbers are not negative, because callers take a negative result
// of the lookup as a failure. The -1 and NULL pair ends the table.
const QoStateMap typeMap[] = {
    {MB_ABORTRETRYIGNORE, "abortretryignore"}, {MB_OK, "ok"}, {MB_OKCANCEL, "okcancel"},
    {MB_RETRYCANCEL, "retrycancel"}, {MB_YESNO, "yesno"}, {MB_YESNOCANCEL, "yesnocancel"},
    {-1, NULL}};
// Read in both directions: from name to number for -default, and from number to name for the
// answer of the finished message box.
const QoStateMap buttonMap[] = {
    {MBID_ABORT, "abort"}, {MBID_RETRY, "retry"}, {MBID_IGNORE, "ignore"}, {MBID_OK, "ok"},
    {MBID_CANCEL, "cancel"}, {MBID_NO, "no"}, {MBID_YES, "yes"}, {-1, NULL}};

/* The buttons of each type, first to third. */
struct TypeButtons {
    // The order within buttons matters: an index of 0, 1 or 2 becomes MB_DEFBUTTON1, 2 or 3, which
    // count the buttons as PM shows them.
    int type;
    int buttons[3];
};
// Unused places hold 0, which is not the number of a button in buttonMap, so a default button
// cannot match one. A type added to typeMap needs a row here too, or -default is refused for it.
const TypeButtons typeButtons[] = {
    {MB_ABORTRETRYIGNORE, {MBID_ABORT, MBID_RETRY, MBID_IGNORE}},
    {MB_OK, {MBID_OK, 0, 0}},
    {MB_OKCANCEL, {MBID_OK, MBID_CANCEL, 0}},
    {MB_RETRYCANCEL, {MBID_RETRY, MBID_CANCEL, 0}},
    {MB_YESNO, {MBID_YES, MBID_NO, 0}},
    {MB_YESNOCANCEL, {MBID_YES, MBID_NO, MBID_CANCEL}},
};

} // namespace

// Works in three steps: the options are parsed, the default button is turned into a position for
// the chosen type, and the box runs under RunModal. The script gets the name of the pressed
// button.
extern "C" int Qo_MessageBoxObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                                   Kel_Obj *const objv[]) {
    static const char *options[] = {"-default", "-icon", "-message", "-parent",
                                    "-title", "-type", NULL};
    enum { DEFAULT, ICON, MESSAGE, PARENT, TITLE, TYPE };
    // The window in clientData is the parent unless -parent names another, and it is also the
    // window from which that name is resolved.
    Qo_Window parent = (Qo_Window)clientData;
    int icon = MB_INFORMATION, type = MB_OK, defaultButton = -1;
    const char *message = "", *title = "", *defaultName = NULL;
    // Later options overwrite earlier ones, so a repeated option takes its last value.
    for (int i = 1; i < objc; i += 2) {
        int index;
        if (GetOption(interp, objc, objv, i, options, KEL_EXACT, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        Kel_Obj *valuePtr = objv[i + 1];
        switch (index) {
        case DEFAULT:
            defaultButton = QoFindStateNumObj(interp, objv[i], buttonMap, valuePtr);
            if (defaultButton < 0) {
                return KEL_ERROR;
            }
            // The name is kept beside the number for the error message, since the check against
            // the type has to wait until the options are read.
            defaultName = Kel_GetString(valuePtr);
            break;
        case ICON:
            icon = QoFindStateNumObj(interp, objv[i], iconMap, valuePtr);
            if (icon < 0) {
                return KEL_ERROR;
            }
            break;
        case MESSAGE:
            message = Kel_GetString(valuePtr);
            break;
        case PARENT:
            parent = Qo_NameToWindow(interp, Kel_GetString(valuePtr), (Qo_Window)clientData);
            if (parent == NULL) {
                return KEL_ERROR;
            }
            break;
        case TITLE:
            title = Kel_GetString(valuePtr);
            break;
        case TYPE:
            type = QoFindStateNumObj(interp, objv[i], typeMap, valuePtr);
            if (type < 0) {
                return KEL_ERROR;
            }
            break;
        }
    }
    ULONG flags = 0;
    // Checked after the loop because -type may follow -default on the command line.
    if (defaultButton >= 0) {
        int position = -1;
        for (const TypeButtons &tb : typeButtons) {
            if (tb.type != type) {
                continue;
            }
            // With type yesnocancel and default "cancel" the match is at b = 2, giving
            // MB_DEFBUTTON3. With type okcancel and default "yes" nothing matches, position stays
            // -1 and the command fails.
            for (int b = 0; b < 3; b++) {
                if (tb.buttons[b] == defaultButton) {
                    position = b;
                }
            }
        }
        if (position < 0) {
            Kel_AppendResult(interp, "invalid default button \"", defaultName, "\"",
                             (char *)NULL);
            return KEL_ERROR;
        }
        flags = position == 0 ? MB_DEFBUTTON1 : position == 1 ? MB_DEFBUTTON2 : MB_DEFBUTTON3;
    }
    ULONG style = flags | (ULONG)icon | (ULONG)type;
    // Both strings are named variables because the lambda passes their c_str() pointers to PM,
    // which reads them while the box is up.
    std::string text = External(message), caption = External(title);
    HWND owner = OwnerOf(parent);
    ULONG answer = RunModal(interp, owner, [&] {
        return WinMessageBox(HWND_DESKTOP, owner, text.c_str(), caption.c_str(), 0, style);
    });
    // A box that could not be shown, or an answer that buttonMap does not hold, gives an empty
    // string as the result and no script error.
    const char *name = answer == MBID_ERROR ? "" : QoFindStateString(buttonMap, (int)answer);
    Kel_SetObjResult(interp, Kel_NewStringObj(name != NULL ? name : "", -1));
    return KEL_OK;
}

/* ---------------------------------------------------------------- file dialogs */

namespace {

/* The dialog's filter: every pattern of every type in order, joined with ";", each pattern
 * once; "*.*" without types. Whole patterns only, as many as fit in room characters. */
std::string FilterText(const FileFilterList &flist, size_t room) {
    if (flist.filters == NULL) {
        return "*.*";
    }
    std::string text;
    for (FileFilter *filterPtr = flist.filters; filterPtr != NULL; filterPtr = filterPtr->next) {
        for (FilterClause *clausePtr = filterPtr->clauses; clausePtr != NULL;
             clausePtr = clausePtr->next) {
            for (FilterPattern *patPtr = clausePtr->patterns; patPtr != NULL;
                 patPtr = patPtr->next) {
                std::string pattern = External(patPtr->pattern);
                // Separators on both sides make the search match whole patterns. With text
                // "*.cpp;*.h", the new pattern "*.c" is looked for as ";*.c;" and is not mistaken
                // for a part of "*.cpp".
                std::string bounded = ";" + text + ";";
                if (bounded.find(";" + pattern + ";") != std::string::npos) {
                    continue;
                }
                // Counts the separator that would precede the pattern. The first pattern that does
                // not fit ends the work, even if a shorter one follows, so the text is a prefix of
                // the full list.
                size_t length = text.size() + (text.empty() ? 0 : 1) + pattern.size();
                if (length > room) {
                    return text;
                }
                text += (text.empty() ? "" : ";") + pattern;
            }
        }
    }
    return text;
}

/* The name of a type and the names of the types as a list, for the filter errors. */
std::string TypeNames(PFILEDLG dlgPtr, const std::vector<std::string> &names) {
    // Built with list elements, so a type name with spaces stays one element in the message. The
    // first element is the type the dialog reports in pszIType, or an empty one if there is none.
    Kel_DString ds;
    Kel_DStringInit(&ds);
    Kel_DStringAppendElement(&ds, dlgPtr->pszIType != NULL ? dlgPtr->pszIType : "");
    for (const std::string &name : names) {
        Kel_DStringAppendElement(&ds, Internal(name.c_str()).c_str());
    }
    std::string s(Kel_DStringValue(&ds), (size_t)Kel_DStringLength(&ds));
    Kel_DStringFree(&ds);
    return s;
}

/* A name the dialog gave back, in the interpreter's form: UTF-8 with "/" separators. */
std::string ScriptName(const char *name) {
    // The conversion comes before the search for backslashes. In double-byte code pages the second
    // byte of a character can equal a backslash, while in UTF-8 a byte with that value is a real
    // one.
    std::string s = Internal(name);
    for (char &c : s) {
        if (c == '\\') {
            c = '/';
        }
    }
    return s;
}

// Shared by the open and save commands; open selects the dialog style and whether the default
// extension is applied. After the filter list is initialised, each way out passes through done,
// which frees it.
int GetFileName(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[],
                int open) {
    static const char *options[] = {"-defaultextension", "-filetypes", "-initialdir",
                                    "-initialfile", "-parent", "-title", NULL};
    enum { DEFAULTEXT, FILETYPES, INITIALDIR, INITIALFILE, PARENT, TITLE };
    Qo_Window parent = (Qo_Window)clientData;
    std::string defaultExt, initialDir, initialFile, title;
    bool haveTitle = false;
    FileFilterList flist;
    QoInitFileFilters(&flist);
    // Failure is the starting value, so an error path just jumps to done. The objects made after
    // the option loop sit in a block of their own because C++ forbids a goto into the scope of an
    // initialised variable.
    int code = KEL_ERROR;
    for (int i = 1; i < objc; i += 2) {
        int index;
        // Flags of 0 allow unique abbreviations, unlike in the message box: "-ti" is taken as
        // -title.
        if (GetOption(interp, objc, objv, i, options, 0, &index) != KEL_OK) {
            goto done;
        }
        const char *value = Kel_GetString(objv[i + 1]);
        switch (index) {
        case DEFAULTEXT:
            // One leading dot is dropped because a dot is added when the extension is applied, so
            // ".txt" and "txt" give the same name.
            defaultExt = value[0] == '.' ? value + 1 : value;
            break;
        case FILETYPES:
            // A repeated -filetypes replaces the earlier list, which has to be released before the
            // new one is parsed into the same variable.
            QoFreeFileFilters(&flist);
            if (QoGetFileFilters(interp, &flist, value, 1) != KEL_OK) {
                goto done;
            }
            break;
        case INITIALDIR:
        case INITIALFILE: {
            Kel_DString ds;
            if (Kel_TranslateFileName(interp, value, &ds) == NULL) {
                goto done;
            }
            (index == INITIALDIR ? initialDir : initialFile) = External(Kel_DStringValue(&ds));
            Kel_DStringFree(&ds);
            break;
        }
        case PARENT:
            parent = Qo_NameToWindow(interp, value, (Qo_Window)clientData);
            if (parent == NULL) {
                goto done;
            }
            break;
        case TITLE:
            title = External(value);
            haveTitle = true;
            break;
        }
    }
    {
        /* The process's directory is never changed (timers run during the dialog): the initial
         * directory, qualified, goes ahead of the filter or initial file in the field. */
        std::string prefix;
        // If the directory cannot be qualified, prefix stays empty and the dialog opens without
        // it; this is not reported as an error.
        if (!initialDir.empty()) {
            char full[CCHMAXPATH];
            if (DosQueryPathInfo(initialDir.c_str(), FIL_QUERYFULLNAME, full, sizeof full) ==
                NO_ERROR) {
                prefix = full;
                // A root such as "C:\" already ends in a backslash, while "C:\WORK" needs one
                // before a file name or filter can follow.
                if (prefix.back() != '\\') {
                    prefix += '\\';
                }
            }
        }
        // Leaves room for at least one character and the terminator. It also keeps the unsigned
        // subtraction for FilterText's room below from wrapping round to a huge number.
        if (prefix.size() >= CCHMAXPATH - 1) {
            Kel_AppendResult(interp, "invalid filename \"\"", (char *)NULL);
            goto done;
        }
        // An initial file takes the place of the filter text, since the dialog has one field for
        // both.
        std::string field = initialFile.empty()
                                ? prefix + FilterText(flist, CCHMAXPATH - 1 - prefix.size())
                                : prefix + initialFile;
        // The field is copied with its terminator into the fixed array szFullFile, so it must be
        // shorter than CCHMAXPATH. FilterText has kept to its room, so it is a long initial file
        // that ends up here.
        if (field.size() >= CCHMAXPATH) {
            Kel_AppendResult(interp, "invalid filename \"\"", (char *)NULL);
            goto done;
        }
        std::vector<std::string> typeNames;
        for (FileFilter *filterPtr = flist.filters; filterPtr != NULL;
             filterPtr = filterPtr->next) {
            typeNames.push_back(External(filterPtr->name));
        }
        // Pointers are taken after typeNames is complete, because a growing vector moves its
        // strings and would leave earlier pointers dangling. The NULL added last ends the array
        // for PM.
        std::vector<PSZ> typeList;
        for (std::string &name : typeNames) {
            typeList.push_back(&name[0]);
        }
        typeList.push_back(NULL);

        FILEDLG dlg;
        memset(&dlg, 0, sizeof dlg);
        dlg.cbSize = sizeof dlg;
        dlg.fl = FDS_CENTER | FDS_FILTERUNION | FDS_PRELOAD_VOLINFO | FDS_ENABLEFILELB |
                 (open ? FDS_OPEN_DIALOG : FDS_SAVEAS_DIALOG);
        // A NULL title lets PM use its default one; an explicitly empty -title is passed on as
        // empty, which is why haveTitle exists.
        dlg.pszTitle = haveTitle ? &title[0] : NULL;
        memcpy(dlg.szFullFile, field.c_str(), field.size() + 1);
        dlg.papszITypeList = (PAPSZ)typeList.data();

        HWND owner = OwnerOf(parent);
        // The outcome is read from dlg.lReturn, not from the call's return value. A cancelled
        // dialog leaves the result that RunModal reset, so the script receives an empty string and
        // KEL_OK.
        RunModal(interp, owner, [&] { return WinFileDlg(HWND_DESKTOP, owner, &dlg); });
        code = KEL_OK;
        if (dlg.lReturn == DID_OK) {
            std::string chosen = ScriptName(dlg.szFullFile);
            // A dot counts as an extension if it comes after the last slash. With the extension
            // "txt", "C:/a.b/file" becomes "C:/a.b/file.txt", while "C:/a.b/file.dat" stays as it
            // is.
            if (!open && !defaultExt.empty()) {
                size_t slash = chosen.find_last_of('/');
                size_t dot = chosen.find_last_of('.');
                if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
                    chosen += "." + defaultExt;
                }
            }
            Kel_SetObjResult(interp, Kel_NewStringObj(chosen.c_str(), -1));
        } else if (dlg.lReturn != DID_CANCEL) {
            // Codes without a case leave message empty, and the command then ends like a cancelled
            // one, with KEL_OK.
            std::string message;
            switch (dlg.lSRC) {
            case FDS_ERR_INVALID_DRIVE:
                message = "invalid drive \"\"";
                break;
            case FDS_ERR_INVALID_FILTER:
                message = "invalid filter(s) \"" + TypeNames(&dlg, typeNames) + "\"";
                break;
            case FDS_ERR_TOO_MANY_FILE_TYPES:
                message = "too many filetypes \"" + TypeNames(&dlg, typeNames) + "\"";
                break;
            case FDS_ERR_INVALID_PATHFILE:
                message = "invalid path / filename \"" + ScriptName(dlg.szFullFile) + "\"";
                break;
            case FDS_ERR_PATH_TOO_LONG:
                message = "invalid filename \"\"";
                break;
            case FDS_ERR_DRIVE_ERROR:
                message = "drive error \"\"";
                break;
            }
            if (!message.empty()) {
                Kel_SetObjResult(interp, Kel_NewStringObj(message.c_str(), -1));
                code = KEL_ERROR;
            }
        }
    }
done:
    QoFreeFileFilters(&flist);
    return code;
}

} // namespace

extern "C" int Qo_GetOpenFileObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                                    Kel_Obj *const objv[]) {
    return GetFileName(clientData, interp, objc, objv, 1);
}

extern "C" int Qo_GetSaveFileObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                                    Kel_Obj *const objv[]) {
    return GetFileName(clientData, interp, objc, objv, 0);
}

/* ---------------------------------------------------------------- colour dialog */

/* The host has no colour-wheel control, so the colour dialog is never available: after the
 * options are checked as the dialog would check them, the script dialog runs with the
 * command's own words. */
extern "C" int Qo_ChooseColorObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                                    Kel_Obj *const objv[]) {
    // The value of -title is not looked at here; it reaches the script dialog with the other
    // words.
    static const char *options[] = {"-initialcolor", "-parent", "-title", NULL};
    enum { INITIALCOLOR, PARENT, TITLE };
    Qo_Window parent = (Qo_Window)clientData;
    Kel_Obj *colorPtr = NULL;
    for (int i = 1; i < objc; i += 2) {
        int index;
        if (GetOption(interp, objc, objv, i, options, KEL_EXACT, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        if (index == INITIALCOLOR) {
            colorPtr = objv[i + 1];
        } else if (index == PARENT) {
            parent = Qo_NameToWindow(interp, Kel_GetString(objv[i + 1]), (Qo_Window)clientData);
            if (parent == NULL) {
                return KEL_ERROR;
            }
        }
    }
    // Done after the loop, so that a -parent given after -initialcolor still decides the window
    // the colour is looked up for. The colour is freed at once because the lookup serves just to
    // reject a bad name.
    if (colorPtr != NULL) {
        XColor *xcolor = Qo_GetColor(interp, parent, Qo_GetUid(Kel_GetString(colorPtr)));
        if (xcolor == NULL) {
            return KEL_ERROR;
        }
        Qo_FreeColor(xcolor);
    }
    // The caller's objv must stay unchanged, so the words are copied and the first is replaced by
    // the script command's name. That new object needs a reference of its own while the evaluation
    // uses it.
    std::vector<Kel_Obj *> words(objv, objv + objc);
    words[0] = Kel_NewStringObj("qoColorDialog", -1);
    Kel_IncrRefCount(words[0]);
    int code = Kel_EvalObjv(interp, objc, words.data(), 0);
    Kel_DecrRefCount(words[0]);
    return code;
}
