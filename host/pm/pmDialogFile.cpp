// The file dialog: its checks of the caller's record, the headless answer a test scripted (or
// Cancel, said on standard error), and the real dialog of host controls (name field, directory
// and file lists filtered by the patterns, OK, Cancel) when one is wanted.
#include "os2fs.h"
#include "os2pmdlg.h"
#include "os2pmtest.h"
#include "pmDialogs.h"
#include "pmModal.h"
#include "pmWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// A scripted answer: a chosen name, Cancel (no name, code 0) or an FDS_ERR_* code.
struct Answer {
    // Unset means Cancel. An empty string is still a chosen name, so test the optional and not its
    // length.
    std::optional<std::string> path;
    // WinFileDlg looks at this before path, so a nonzero code wins over a name.
    LONG error = 0;
};

// Guards both Script() and Last(). It is not recursive, so no function may take it again while
// holding it.
std::mutex scriptLock;
// The queue of scripted answers, oldest first. It is made on first use and not deleted, so it can
// still be used while other statics are being destroyed at exit. Callers hold scriptLock.
std::deque<Answer> &Script() {
    static auto *script = new std::deque<Answer>();
    return *script;
}

// What the latest dialog was given.
struct LastDialog {
    // The caller's szFullFile as it came in, copied before an answer overwrites it.
    std::string field;
    std::string title;
    ULONG fl = 0;
    // Counts calls whose record passed the checks; a refused record leaves it and the other fields
    // as they were.
    ULONG count = 0;
};
// Made once and kept like Script(), and read or written under the same lock.
LastDialog &Last() {
    static auto *last = new LastDialog();
    return *last;
}

// Puts a chosen name into the record; FDS_ERR_PATH_TOO_LONG when it does not fit.
void Choose(PFILEDLG pfild, const std::string &path) {
    // The NUL needs a byte too: with room for 260, a name of 259 bytes fits and one of 260 is
    // refused. On refusal szFullFile keeps its old content.
    if (path.size() >= CCHMAXPATH) {
        pfild->lReturn = 0;
        pfild->lSRC = FDS_ERR_PATH_TOO_LONG;
        return;
    }
    std::memcpy(pfild->szFullFile, path.c_str(), path.size() + 1);
    pfild->lReturn = DID_OK;
    pfild->ulFQFCount = 1;
}

} // namespace

namespace host {
namespace pm {

// Gives Choose a name outside this unit. The real dialog stores its answers through it, so
// scripted and typed names meet the same length check.
void FileDialogChose(PFILEDLG pfild, const std::string &path) { Choose(pfild, path); }

} // namespace pm
} // namespace host

extern "C" {

// Queues one answer, used up by one headless WinFileDlg call. NULL leaves path unset, which is
// Cancel.
VOID HostPmScriptFileDialog(PCSZ pszPath) {
    std::lock_guard<std::mutex> guard(scriptLock);
    Answer answer;
    if (pszPath != nullptr) {
        answer.path = std::string(pszPath);
    }
    Script().push_back(answer);
}

// A code of 0 queues the same thing as Cancel, since neither an error nor a name is then set.
VOID HostPmScriptFileDialogError(LONG lSRC) {
    std::lock_guard<std::mutex> guard(scriptLock);
    Answer answer;
    answer.error = lSRC;
    Script().push_back(answer);
}

// Reports the latest accepted call and returns how many there were. All parts are copied under one
// lock, so they belong to the same call.
ULONG HostPmQueryFileDialog(PSZ pszFullFile, ULONG cbFullFile, PSZ pszTitle, ULONG cbTitle,
                            PULONG pfl) {
    std::lock_guard<std::mutex> guard(scriptLock);
    const LastDialog &last = Last();
    host::pm::CopyOut(last.field, pszFullFile, cbFullFile);
    host::pm::CopyOut(last.title, pszTitle, cbTitle);
    if (pfl != nullptr) {
        *pfl = last.fl;
    }
    return last.count;
}

// Returns TRUE for OK and for Cancel alike; the caller tells them apart by lReturn. NULLHANDLE
// means failure, with the reason in lSRC, except for a record refused by the first check, which is
// not written to at all.
HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild) {
    if (pfild == nullptr || pfild->cbSize != sizeof(FILEDLG)) {
        return NULLHANDLE;
    }
    // The results are reset first because later steps, RunFileDialog among them, take lSRC still
    // being FDS_SUCCESSFUL to mean that nothing has failed yet.
    pfild->lReturn = 0;
    pfild->lSRC = FDS_SUCCESSFUL;
    pfild->ulFQFCount = 0;
    // The field holds the filter; one that fills all 260 bytes has no end to read up to.
    if (strnlen(pfild->szFullFile, CCHMAXPATH) == CCHMAXPATH) {
        pfild->lSRC = FDS_ERR_PATH_TOO_LONG;
        return NULLHANDLE;
    }
    {
        // Locked in a block of its own: the lock must be free again before the dialog loop runs
        // and before the script is read below, which takes the same mutex.
        std::lock_guard<std::mutex> guard(scriptLock);
        LastDialog &last = Last();
        last.field = pfild->szFullFile;
        // A std::string cannot be assigned from NULL, so a missing title is noted as an empty one.
        last.title = pfild->pszTitle != nullptr ? pfild->pszTitle : "";
        last.fl = pfild->fl;
        last.count++;
    }
    // With real dialogs on, queued answers stay in the queue untouched.
    if (host::pm::RealDialogs()) {
        if (!host::pm::RunFileDialog(hwndParent, hwndOwner, pfild)) {
            return NULLHANDLE;
        }
        return pfild->lSRC == FDS_SUCCESSFUL ? static_cast<HWND>(TRUE) : NULLHANDLE;
    }
    // A default Answer has no error and no name, so an empty script ends in the Cancel branch
    // below.
    Answer answer;
    bool scripted = false;
    {
        std::lock_guard<std::mutex> guard(scriptLock);
        if (!Script().empty()) {
            answer = Script().front();
            Script().pop_front();
            scripted = true;
        }
    }
    if (!scripted) {
        std::string line = "file dialog";
        if (pfild->pszTitle != nullptr && pfild->pszTitle[0] != '\0') {
            line += " \"" + std::string(pfild->pszTitle) + "\"";
        }
        line += ": no answer without a display, cancelled\n";
        fwrite(line.data(), 1, line.size(), stderr);
        fflush(stderr);
    }
    if (answer.error != 0) {
        pfild->lSRC = answer.error;
        return NULLHANDLE;
    }
    if (!answer.path) {
        pfild->lReturn = DID_CANCEL;
        return static_cast<HWND>(TRUE);
    }
    // Choose can still refuse the name for its length, so the result is taken from lSRC and not
    // assumed to be success.
    Choose(pfild, *answer.path);
    return pfild->lSRC == FDS_SUCCESSFUL ? static_cast<HWND>(TRUE) : NULLHANDLE;
}

} // extern "C"

// ---------------------------------------------------------------- the real dialog
namespace {

// The state of one open dialog. It lives on the stack of RunFileDialog, and the dialog window
// holds a pointer to it in QWL_USER, so the window must be destroyed before that function returns.
struct FileDialog {
    // The caller's own record, not a copy; answers are written straight into it.
    PFILEDLG record = nullptr;
    std::string dir;                    // OS/2 form, "C:\a\b" (no trailing backslash but at a root)
    std::vector<std::string> patterns;  // the filter's patterns
};

// Builds the full path from two calls, as DosQueryCurrentDir gives the path without drive and
// leading backslash. Drive 3 gives 'A' + 2, so "C:\", and "a\b" is added to make "C:\a\b". If the
// second call fails, the root of the drive remains.
std::string CurrentDirectory() {
    ULONG disk = 0, logical = 0;
    DosQueryCurrentDisk(&disk, &logical);
    BYTE buf[CCHMAXPATH];
    ULONG cb = sizeof buf;
    std::string dir = std::string(1, static_cast<char>('A' + disk - 1)) + ":\\";
    if (DosQueryCurrentDir(0, buf, &cb) == NO_ERROR) {
        dir += reinterpret_cast<char *>(buf);
    }
    return dir;
}

// Adds a backslash only where one is missing: "C:\" and "x" give "C:\x", "C:\a" and "x" give
// "C:\a\x".
std::string Join(const std::string &dir, const std::string &name) {
    return !dir.empty() && dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

// Lists one directory, sorted by byte value, either its subdirectories or its files. No match and
// a failed search both give an empty list.
std::vector<std::string> Names(const std::string &dir, const std::string &pattern, bool directories) {
    std::vector<std::string> names;
    // Asks for a search handle of its own, which has to be closed once DosFindFirst has succeeded.
    HDIR h = HDIR_CREATE;
    FILEFINDBUF3 found{};
    ULONG count = 1;
    // MUST_HAVE_DIRECTORY limits the result to directories; FILE_DIRECTORY alone would let plain
    // files through as well. With 0 only ordinary files match, without directories, hidden or
    // system files.
    ULONG attributes = directories ? MUST_HAVE_DIRECTORY | FILE_DIRECTORY : 0;
    std::string spec = Join(dir, pattern);
    if (DosFindFirst(spec.c_str(), &h, attributes, &found, sizeof found, &count, FIL_STANDARD) != NO_ERROR) {
        return names;
    }
    do {
        std::string name(found.achName, found.cchName);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
        // count is both the number wanted and the number found, so it is set again before each
        // DosFindNext. The buffer has room for one entry.
        count = 1;
    } while (DosFindNext(h, &found, sizeof found, &count) == NO_ERROR);
    DosFindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

// Rebuilds both lists and the directory line from fd. Enter calls it after each change of
// directory, and RunFileDialog once the controls exist.
void Fill(HWND dialog, const FileDialog &fd) {
    HWND dirs = WinWindowFromID(dialog, DID_DIRECTORY_LB);
    HWND files = WinWindowFromID(dialog, DID_FILES_LB);
    WinSendMsg(dirs, LM_DELETEALL, MPVOID, MPVOID);
    WinSendMsg(files, LM_DELETEALL, MPVOID, MPVOID);
    // A root such as "C:\" has 3 characters and no parent; anything longer gets the ".." entry,
    // placed ahead of the sorted names.
    if (fd.dir.size() > 3) {
        WinSendMsg(dirs, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(".."));
    }
    for (const std::string &d : Names(fd.dir, "*", true)) {
        WinSendMsg(dirs, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(d.c_str()));
    }
    std::vector<std::string> all;
    for (const std::string &p : fd.patterns) {
        for (const std::string &f : Names(fd.dir, p, false)) {
            // A file can match several patterns: "a.c" fits both parts of "*.c;a*" but is listed
            // once.
            if (std::find(all.begin(), all.end(), f) == all.end()) {
                all.push_back(f);
            }
        }
    }
    // Each pattern's names came sorted on their own; joined together they need sorting again.
    std::sort(all.begin(), all.end());
    for (const std::string &f : all) {
        WinSendMsg(files, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(f.c_str()));
    }
    WinSetDlgItemText(dialog, DID_DIRECTORY_TXT, fd.dir.c_str());
}

// NULL until RunFileDialog has stored the pointer.
FileDialog *DialogOf(HWND dialog) { return static_cast<FileDialog *>(WinQueryWindowPtr(dialog, QWL_USER)); }

// The reply is the length of the text; zero or a negative value gives an empty string, so the
// unset buffer is not read.
std::string ItemText(HWND list, LONG index) {
    char buf[CCHMAXPATH];
    LONG n = LONGFROMMR(WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(index, sizeof buf), MPFROMP(buf)));
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// Goes into a directory (".." up); false when it is none.
bool Enter(HWND dialog, FileDialog &fd, const std::string &name) {
    std::string target;
    if (name == "..") {
        // Cuts at the last backslash but keeps the one of the root: "C:\a\b" has it at 4 and gives
        // "C:\a", while "C:\a" has it at 2 and gives "C:\".
        size_t cut = fd.dir.find_last_of('\\');
        target = cut != std::string::npos && cut > 2 ? fd.dir.substr(0, cut) : fd.dir.substr(0, 3);
    } else {
        // A name with a drive stands by itself; others are taken from the directory shown.
        target = name.size() >= 2 && name[1] == ':' ? name : Join(fd.dir, name);
    }
    FILESTATUS3 st{};
    if (DosQueryPathInfo(target.c_str(), FIL_STANDARD, &st, sizeof st) != NO_ERROR ||
        (st.attrFile & FILE_DIRECTORY) == 0) {
        return false;
    }
    // Changed only after the check has passed, so a failed attempt leaves both the state and the
    // lists alone. Fill reads dir, so it comes after.
    fd.dir = target;
    Fill(dialog, fd);
    return true;
}

// OK: a directory named in the field is entered, a file is the answer.
void Accept(HWND dialog, FileDialog &fd) {
    // Larger than the record's field, so that a name just too long arrives uncut and
    // FileDialogChose can refuse it instead of a shortened name being taken.
    char buf[CCHMAXPATH * 2];
    WinQueryDlgItemText(dialog, DID_FILENAME_ED, sizeof buf, buf);
    std::string name = buf;
    // OK on an empty field does nothing and the dialog stays open.
    if (name.empty()) {
        return;
    }
    // The directory test comes first. After it succeeds the field is emptied, so that the next OK
    // does not look up the same name inside the new directory.
    if (Enter(dialog, fd, name)) {
        WinSetDlgItemText(dialog, DID_FILENAME_ED, "");
        return;
    }
    bool absolute = name.size() >= 2 && name[1] == ':';
    // The file need not exist, so a name for a new file can be given as well.
    host::pm::FileDialogChose(fd.record, absolute ? name : Join(fd.dir, name));
    // DID_ERROR ends the loop while lSRC keeps the reason for RunFileDialog's caller.
    WinDismissDlg(dialog, fd.record->lSRC == FDS_SUCCESSFUL ? DID_OK : DID_ERROR);
}

MRESULT EXPENTRY FileDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    FileDialog *fd = DialogOf(hwnd);
    if (fd != nullptr && msg == WM_COMMAND) {
        if (SHORT1FROMMP(mp1) == DID_OK) {
            Accept(hwnd, *fd);
            return nullptr;
        }
        // Every command other than OK counts as Cancel.
        WinDismissDlg(hwnd, DID_CANCEL);
        return nullptr;
    }
    if (fd != nullptr && msg == WM_CONTROL) {
        USHORT id = SHORT1FROMMP(mp1), code = SHORT2FROMMP(mp1);
        HWND list = HWNDFROMMP(mp2);
        // The cast matters: with no selection the list answers LIT_NONE, which is 0xFFFF in the
        // low word. As a SHORT that is -1 and fails the sel >= 0 tests; unsigned it would be index
        // 65535.
        LONG sel = static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)));
        // Selecting a file only copies its name to the field; LN_ENTER copies it and accepts at
        // once.
        if (id == DID_FILES_LB && code == LN_SELECT && sel >= 0) {
            WinSetDlgItemText(hwnd, DID_FILENAME_ED, ItemText(list, sel).c_str());
        } else if (id == DID_FILES_LB && code == LN_ENTER && sel >= 0) {
            WinSetDlgItemText(hwnd, DID_FILENAME_ED, ItemText(list, sel).c_str());
            Accept(hwnd, *fd);
        } else if (id == DID_DIRECTORY_LB && code == LN_ENTER && sel >= 0) {
            // The result is not needed: if the directory cannot be entered, the lists stay as they
            // are.
            Enter(hwnd, *fd, ItemText(list, sel));
        }
        return nullptr;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// Splits at semicolons and drops empty parts: "*.c;;*.h" gives "*.c" and "*.h". With nothing left
// it gives "*", so there is always at least one pattern.
std::vector<std::string> Patterns(const char *filter) {
    std::vector<std::string> out;
    std::string f = filter;
    size_t start = 0;
    // start may equal the size: after "*.c;" it is 4, the rest is empty, and the loop ends through
    // the npos test.
    while (start <= f.size()) {
        size_t end = f.find(';', start);
        std::string p = f.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!p.empty()) {
            out.push_back(p);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    if (out.empty()) {
        out.push_back("*");
    }
    return out;
}

// The dialog is both parent and owner, so the control's WM_CONTROL messages reach FileDialogProc.
// HWND_BOTTOM puts each control behind the earlier ones, which keeps them in the order of
// creation.
HWND Control(HWND dialog, PCSZ cls, PCSZ text, ULONG style, LONG x, LONG y, LONG cx, LONG cy, ULONG id) {
    return WinCreateWindow(dialog, cls, text, WS_VISIBLE | style, x, y, cx, cy, dialog, HWND_BOTTOM, id, nullptr,
                           nullptr);
}

} // namespace

namespace host {
namespace pm {

// Needs a record prepared by WinFileDlg: szFullFile ended by a NUL, lReturn 0 and lSRC
// FDS_SUCCESSFUL. True means only that the dialog ran; Cancel and a name that is too long also
// return true, so the caller reads lReturn and lSRC.
bool RunFileDialog(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild) {
    FileDialog fd;
    fd.record = pfild;
    fd.dir = CurrentDirectory();
    // A field that starts with a directory ("C:\dir\*.c;*.h") opens the dialog there; a name
    // without wildcards after it is the initial file name.
    std::string field = pfild->szFullFile, initialName;
    // Only the part before the first semicolon is searched. For "C:\dir\*.c;*.h" the cut is at 6,
    // leaving "C:\dir" as directory and "*.c;*.h" as filter.
    size_t cut = field.substr(0, field.find(';')).find_last_of('\\');
    if (cut != std::string::npos) {
        std::string dir = field.substr(0, cut);
        // "C:\*.c" is cut to "C:", which needs its backslash back to name the root. A directory
        // without a drive, as in "sub\*.c", is taken from the current one.
        if (dir.size() == 2 && dir[1] == ':') {
            dir += '\\';
        } else if (dir.size() < 2 || dir[1] != ':') {
            dir = Join(fd.dir, dir);
        }
        FILESTATUS3 st{};
        // A directory that does not exist is ignored and the dialog opens in the current one, but
        // its text is still removed from the field below.
        if (DosQueryPathInfo(dir.c_str(), FIL_STANDARD, &st, sizeof st) == NO_ERROR &&
            (st.attrFile & FILE_DIRECTORY) != 0) {
            fd.dir = dir;
        }
        field = field.substr(cut + 1);
    }
    // "a.txt" has no wildcard and no semicolon, so it goes into the name field; the emptied filter
    // then makes Patterns list every file.
    if (!field.empty() && field.find_first_of("*?;") == std::string::npos) {
        initialName = field;
        field.clear();
    }
    fd.patterns = Patterns(field.c_str());
    FRAMECDATA fcd{};
    fcd.cb = sizeof fcd;
    fcd.flCreateFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
    const char *title = pfild->pszTitle != nullptr ? pfild->pszTitle
                        : (pfild->fl & FDS_SAVEAS_DIALOG) != 0 ? "Save As"
                                                                : "Open";
    HWND parent = hwndParent != NULLHANDLE ? hwndParent : HWND_DESKTOP;
    constexpr LONG kW = 440, kH = 320;
    HWND dialog = WinCreateWindow(parent, WC_FRAME, title, 0, (ScreenWidth() - kW) / 2, (ScreenHeight() - kH) / 2, kW,
                                  kH, hwndOwner, HWND_TOP, DID_FILE_DIALOG, &fcd, nullptr);
    if (dialog == NULLHANDLE) {
        // No window was made, so there is nothing to destroy on this path.
        pfild->lSRC = FDS_ERR_DIALOG_LOAD_ERROR;
        return false;
    }
    // Stored before the procedure is installed, so FileDialogProc finds its state from the first
    // message it gets.
    WinSetWindowPtr(dialog, QWL_USER, &fd);
    WinSubclassWindow(dialog, FileDialogProc);
    RECTL in{0, 0, kW, kH};
    // TRUE turns the frame's rectangle into the client area inside its borders. The origin is at
    // the bottom left, so the controls are placed by subtracting from top.
    WinCalcFrameRect(dialog, &in, TRUE);
    LONG x0 = in.xLeft + 8, top = in.yTop - 8, w = in.xRight - in.xLeft - 16;
    Control(dialog, WC_STATIC, "File name:", 0x0001, x0, top - 16, w, 16, DID_FILENAME_TXT);
    HWND name = Control(dialog, WC_ENTRYFIELD, "", WS_TABSTOP | ES_MARGIN, x0, top - 40, w, 22, DID_FILENAME_ED);
    // An entry field starts with a limit of 32 characters; this allows the longest name that fits
    // the record with its NUL.
    WinSendMsg(name, EM_SETTEXTLIMIT, MPFROMSHORT(CCHMAXPATH - 1), MPVOID);
    WinSetWindowText(name, initialName.c_str());
    Control(dialog, WC_STATIC, fd.dir.c_str(), 0x0001, x0, top - 62, w, 16, DID_DIRECTORY_TXT);
    // The lists take the height between the directory line and the button row. Each gets half the
    // width less a gap of 8: a w of 420 gives two lists of 206.
    LONG listTop = top - 66, listBottom = in.yBottom + 44, half = (w - 8) / 2;
    Control(dialog, WC_LISTBOX, "", WS_TABSTOP, x0, listBottom, half, listTop - listBottom, DID_DIRECTORY_LB);
    Control(dialog, WC_LISTBOX, "", WS_TABSTOP, x0 + half + 8, listBottom, half, listTop - listBottom, DID_FILES_LB);
    Control(dialog, WC_BUTTON, pfild->pszOKButton != nullptr ? pfild->pszOKButton : "OK", WS_TABSTOP | 0x0400, x0,
            in.yBottom + 8, 80, 28, DID_OK);
    Control(dialog, WC_BUTTON, "Cancel", WS_TABSTOP, x0 + 88, in.yBottom + 8, 80, 28, DID_CANCEL);
    // Has to follow the creation of the list boxes, which it finds by their ids.
    Fill(dialog, fd);
    if (WindowPtr window = FindWindow(dialog)) {
        window->lastFocus = name;
    }
    // Runs until the dialog is dismissed; fd stays valid meanwhile because this function has not
    // returned.
    ULONG answer = WinProcessDlg(dialog);
    // lReturn is already DID_OK when Accept stored a name, and that answer must not be replaced.
    if (answer == DID_OK && pfild->lReturn != DID_OK && pfild->lSRC == FDS_SUCCESSFUL) {
        // Dismissed with OK from outside the dialog procedure: the field is the answer.
        char buf[CCHMAXPATH * 2];
        WinQueryDlgItemText(dialog, DID_FILENAME_ED, sizeof buf, buf);
        std::string chosen = buf;
        if (!chosen.empty()) {
            FileDialogChose(pfild, chosen.size() >= 2 && chosen[1] == ':' ? chosen : Join(fd.dir, chosen));
        } else {
            pfild->lReturn = DID_CANCEL;
        }
    } else if (answer != DID_OK && pfild->lSRC == FDS_SUCCESSFUL) {
        // Reached only without an error; after DID_ERROR lReturn stays 0 and lSRC tells why.
        pfild->lReturn = DID_CANCEL;
    }
    // Comes after the field has been read above and before fd goes out of scope.
    WinDestroyWindow(dialog);
    return true;
}

} // namespace pm
} // namespace host
