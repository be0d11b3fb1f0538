/* The PM console window: its class and creation, the client's window procedure, the MLE
 * subclass that turns Enter into a command, output at the input anchor, and its puts. */
#include "kelOS2Terminal.h"

#include <os2gpi.h>
#include <os2pmmle.h>
#include <os2pmmsgbox.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs a command shell inside a multi-line edit control. CreateTerminal builds the frame and
// client window, whose WM_CREATE makes the edit control and subclasses it; Enter then reaches the
// client as a WM_CONTROL notice, and EnterLine collects the line, evaluates complete commands and
// prints the result. Input and output share one text and are told apart by term.anchor, which
// reading and writing both move forward. RegisterTerminalClass has to run before CreateTerminal,
// because the window is created by class name.
const char kClassName[] = "Terminal";
const char kTitle[] = "KelPM 8.3";
const char kWelcome[] = "Welcome to the Kel shell 8.3 for OS/2 Presentation Manager";
const char kFont[] = "8.Courier";

constexpr ULONG kFrameFlags = 0x0C3B;
constexpr ULONG kMleStyle = 0x8000000F;
constexpr ULONG kMleId = 1;
constexpr ULONG kTextLimit = 0x100000;
// Travels in the same field as the MLN_ codes, so it must differ from those handled in Control.
constexpr USHORT kEnterNotice = 0xFF; /* sent by the subclass for Enter */
// Trimming in blocks keeps a full window from overflowing again with each short line.
constexpr LONG kMinTrim = 1024;

/* One terminal per process. */
struct Terminal {
    HWND hwndMle = NULLHANDLE;
    PFNWP oldMleProc = nullptr;
    IPT anchor = 0; /* where output goes and where typed input begins */
    // Holds the lines of a command still incomplete, across several Enter presses.
    Kel_DString command;
    LONG cxSizeBorder = 0;
    LONG cySizeBorder = 0;
    LONG cyTitleBar = 0;
    LONG cxVScroll = 0;
};
Terminal term;

MRESULT EXPENTRY TerminalEditSubclassProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

MRESULT Mle(ULONG msg, MPARAM mp1 = MPVOID, MPARAM mp2 = MPVOID) {
    return WinSendMsg(term.hwndMle, msg, mp1, mp2);
}

LONG MleLong(ULONG msg, MPARAM mp1 = MPVOID, MPARAM mp2 = MPVOID) {
    return static_cast<LONG>(LONGFROMMR(Mle(msg, mp1, mp2)));
}

/* Takes the typed input, from the anchor to the end of its line, and moves the anchor past
 * it. The whole line is taken, however long. */
std::string TakeInput() {
    LONG line = MleLong(MLM_LINEFROMCHAR, MPFROMLONG(term.anchor));
    IPT lineStart = MleLong(MLM_CHARFROMLINE, MPFROMLONG(line));
    LONG count = lineStart + MleLong(MLM_QUERYLINELENGTH, MPFROMLONG(term.anchor)) - term.anchor;
    // Nothing was typed after the anchor, so there is nothing to export and the anchor stays put.
    if (count <= 0) {
        return std::string();
    }
    // Twice the count leaves room for characters that are exported as two bytes.
    std::vector<char> buffer(static_cast<size_t>(count) * 2 + 1);
    Mle(MLM_SETIMPORTEXPORT, MPFROMP(buffer.data()), MPFROMLONG(buffer.size()));
    ULONG left = static_cast<ULONG>(count);
    // The anchor is passed by address and the control advances it past the exported text, so the
    // same input is not taken twice.
    LONG copied = MleLong(MLM_EXPORT, MPFROMP(&term.anchor), MPFROMP(&left));
    return std::string(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

/* Deletes at least kMinTrim characters from the start; the anchor moves with the text. */
void TrimStart(LONG count) {
    LONG deleted = MleLong(MLM_DELETE, MPFROMLONG(0), MPFROMLONG(count < kMinTrim ? kMinTrim : count));
    // The anchor is an offset from the start of the text and must shrink by what was really
    // deleted: after a cut of 1024, 5000 becomes 3976. If the cut went past it, it rests at 0.
    term.anchor = term.anchor > deleted ? term.anchor - deleted : 0;
}

// Gives null until CreateTerminal has stored the pointer, which happens after WM_CREATE, so
// callers test the result.
Kel_Interp *InterpOf(HWND hwnd) { return static_cast<Kel_Interp *>(WinQueryWindowPtr(hwnd, 0)); }

/* Enter: the typed line joins the command; a complete command is evaluated. */
void EnterLine(HWND hwnd) {
    std::string line = TakeInput() + "\n";
    size_t skip = 0;
    // A prompt that was typed or pasted with the line is dropped: "% set a 1" is run as "set a 1".
    // The added newline makes line[0] valid even for empty input.
    if (line[0] == '%' || line[0] == '>') {
        skip = line[1] == ' ' ? 2 : 1;
    }
    Kel_DStringAppend(&term.command, line.c_str() + skip, -1);
    // The subclass swallows Enter, so the line break on screen has to be written here.
    TerminalWriteText("", 1);
    // An unfinished command, such as one with an open brace, stays in term.command and the next
    // Enter adds to it.
    if (!Kel_CommandComplete(Kel_DStringValue(&term.command))) {
        TerminalWriteText("> ", 0);
        return;
    }
    /* Taken out before it runs, so that a nested event loop starts a new command. */
    std::string cmd(Kel_DStringValue(&term.command), Kel_DStringLength(&term.command));
    Kel_DStringFree(&term.command);
    Kel_Interp *interp = InterpOf(hwnd);
    if (interp != nullptr) {
        Kel_RecordAndEval(interp, cmd.c_str(), 0);
        // The return code is not looked at: error messages and ordinary results are printed alike,
        // and an empty result prints no blank line.
        const char *result = Kel_GetStringResult(interp);
        if (result[0] != '\0') {
            TerminalWriteText(result, 1);
        }
    }
    TerminalWriteText("% ", 0);
}

MRESULT Control(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    switch (SHORT2FROMMP(mp1)) {
    case MLN_TEXTOVERFLOW:
        TrimStart(static_cast<LONG>(LONGFROMMP(mp2)));
        // TRUE tells the control that room was made and that it can go on with the insertion.
        return MRFROMLONG(TRUE);
    case MLN_OVERFLOW: {
        auto *overflow = static_cast<POVERFLOW>(PVOIDFROMMP(mp2));
        if (overflow == nullptr || (overflow->afErrInd & MLFETL_TEXTBYTES) == 0) {
            return MRFROMLONG(FALSE);
        }
        LONG limit = MleLong(MLM_QUERYTEXTLIMIT);
        // If the excess is larger than the whole limit, deleting text could not make enough room,
        // so the limit grows first: 1000 with 3000 over becomes 4000.
        if (limit < overflow->nBytesOver) {
            Mle(MLM_SETTEXTLIMIT, MPFROMLONG(limit + overflow->nBytesOver));
        }
        TrimStart(overflow->nBytesOver);
        return MRFROMLONG(TRUE);
    }
    case MLN_MEMERROR:
        WinMessageBox(HWND_DESKTOP, hwnd, "MLE says \"MLN_MEMERROR\"", kTitle, 0, MB_OK | MB_ERROR);
        return MRFROMLONG(0);
    case kEnterNotice:
        EnterLine(hwnd);
        return MRFROMLONG(0);
    default:
        return WinDefWindowProc(hwnd, WM_CONTROL, mp1, mp2);
    }
}

MRESULT Create(HWND hwnd) {
    MLECTLDATA data{};
    data.cbCtlData = sizeof data;
    data.afIEFormat = MLFIE_CFTEXT;
    data.cchText = kTextLimit;
    data.afFormatFlags = MLFFMTRECT_MATCHWINDOW;
    // The client is parent and owner alike; as owner it receives the control's WM_CONTROL notices.
    // The size starts at zero and is set by WM_SIZE.
    term.hwndMle = WinCreateWindow(hwnd, WC_MLE, "", kMleStyle, 0, 0, 0, 0, hwnd, HWND_TOP, kMleId,
                                   &data, nullptr);
    if (term.hwndMle == NULLHANDLE) {
        // TRUE from WM_CREATE stops the creation of the window, and CreateTerminal then sees no
        // client.
        return MRFROMLONG(TRUE);
    }
    term.oldMleProc = WinSubclassWindow(term.hwndMle, TerminalEditSubclassProc);
    term.anchor = MleLong(MLM_QUERYFIRSTCHAR);
    TerminalWriteText(kWelcome, 1);
    TerminalWriteText("% ", 0);
    // Scrolls back to the top so that the welcome line is in view.
    Mle(MLM_SETFIRSTCHAR, MPFROMLONG(0));
    return MRFROMLONG(0);
}

MRESULT EXPENTRY TerminalWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE:
        return Create(hwnd);
    case WM_SIZE:
        WinSetWindowPos(term.hwndMle, NULLHANDLE, 0, 0, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2),
                        SWP_MOVE | SWP_SIZE);
        return MRFROMLONG(0);
    case WM_SETFOCUS:
        if (LONGFROMMP(mp2) != FALSE) {
            WinSetFocus(HWND_DESKTOP, term.hwndMle);
        }
        return MRFROMLONG(0);
    case WM_CLOSE:
        if (WinMessageBox(HWND_DESKTOP, hwnd, "Do you really want to exit?", kTitle, 0,
                          MB_YESNO | MB_QUERY) == MBID_YES) {
            if (Kel_Interp *interp = InterpOf(hwnd)) {
                Kel_Eval(interp, "exit 0");
            }
        }
        // WM_CLOSE does not go on to the default procedure, so answering No leaves the window
        // open; Yes ends the program through the interpreter's exit command.
        return MRFROMLONG(0);
    case WM_CHAR: {
        USHORT fs = SHORT1FROMMP(mp1);
        if ((fs & KC_CTRL) != 0 && (fs & KC_KEYUP) == 0 && SHORT1FROMMP(mp2) == 'c') {
            // Called for its side effect: the anchor moves past the abandoned text, and clearing
            // term.command then drops earlier lines of an unfinished command.
            TakeInput(); /* discarded */
            Kel_DStringFree(&term.command);
            if (Kel_Interp *interp = InterpOf(hwnd)) {
                Kel_Eval(interp, "break");
            }
            TerminalWriteText("", 1);
            TerminalWriteText("% ", 0);
        }
        break;
    }
    case WM_CONTROL:
        if (SHORT1FROMMP(mp1) == kMleId) {
            return Control(hwnd, mp1, mp2);
        }
        break;
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

/* Enter (a character 13 or 10) becomes the terminal's notice to the MLE's owner. */
MRESULT EXPENTRY TerminalEditSubclassProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CHAR) {
        USHORT fs = SHORT1FROMMP(mp1);
        USHORT chr = SHORT1FROMMP(mp2);
        // The character field counts only when KC_CHAR is set, and key releases are ignored so
        // that one press sends one notice.
        if ((fs & KC_CHAR) != 0 && (fs & KC_KEYUP) == 0 && (chr == '\r' || chr == '\n')) {
            WinSendMsg(WinQueryWindow(hwnd, QW_OWNER), WM_CONTROL,
                       MPFROM2SHORT(kMleId, kEnterNotice), MPVOID);
            // Reported as handled and kept from the control, which would otherwise insert a line
            // break of its own.
            return MRFROMLONG(TRUE);
        }
    }
    return term.oldMleProc(hwnd, msg, mp1, mp2);
}

} // namespace

extern "C" {

unsigned long RegisterTerminalClass(unsigned long hab) {
    // The extra bytes per window hold the interpreter pointer that InterpOf reads.
    return WinRegisterClass(hab, kClassName, TerminalWindowProc, CS_SIZEREDRAW, sizeof(PVOID));
}

LHANDLE CreateTerminal(LHANDLE hab, Kel_Interp *interp) {
    (void)hab;
    // Must come before the window exists, since its messages may append to or free this string.
    Kel_DStringInit(&term.command);
    term.cxSizeBorder = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    term.cySizeBorder = WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);
    term.cyTitleBar = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    term.cxVScroll = WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);

    ULONG flags = kFrameFlags;
    HWND client = NULLHANDLE;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kClassName, kTitle, 0, NULLHANDLE, 1,
                                    &client);
    if (client == NULLHANDLE) {
        return NULLHANDLE;
    }
    WinSetPresParam(client, PP_FONTNAMESIZE, sizeof kFont, const_cast<char *>(kFont));
    WinSetWindowPtr(client, 0, interp);

    HPS hps = WinGetPS(HWND_DESKTOP);
    FONTMETRICS fm;
    if (GpiQueryFontMetrics(hps, sizeof fm, &fm)) {
        // Sized for 80 columns and 25 lines plus the frame parts: with a character width of 8,
        // borders of 4 and a scroll bar of 16, the width is 8 + 640 + 16 = 664.
        LONG cx = 2 * term.cxSizeBorder + 80 * fm.lAveCharWidth + term.cxVScroll;
        LONG cy = 2 * term.cySizeBorder + 25 * fm.lMaxBaselineExt + term.cyTitleBar;
        WinSetWindowPos(frame, HWND_TOP, 0, 0, cx, cy,
                        SWP_SIZE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
        // Replaces the interpreter's puts, so that script output can reach the window.
        Kel_CreateCommand(interp, "puts", TerminalPutsCmd, nullptr, nullptr);
    }
    WinReleasePS(hps);
    return client;
}

// Inserts text at the anchor, ahead of anything typed but not yet entered. Line feeds become CR
// LF: "a\nb" with newline set is imported as the six bytes "a\r\nb\r\n". Without a window it does
// nothing.
void TerminalWriteText(const char *text, int newline) {
    if (term.hwndMle == NULLHANDLE) {
        return;
    }
    std::string copy;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '\n') {
            copy += '\r';
        }
        copy += *p;
    }
    if (newline) {
        copy += "\r\n";
    }
    Mle(MLM_DISABLEREFRESH);
    Mle(MLM_SETIMPORTEXPORT, MPFROMP(&copy[0]), MPFROMLONG(copy.size()));
    // The control moves the anchor to the end of the inserted text, and the next call puts the
    // cursor there. Refresh is off meanwhile, so the steps appear as one change.
    Mle(MLM_IMPORT, MPFROMP(&term.anchor), MPFROMLONG(copy.size()));
    Mle(MLM_SETSEL, MPFROMLONG(term.anchor), MPFROMLONG(term.anchor));
    Mle(MLM_ENABLEREFRESH);
}

int TerminalPutsCmd(ClientData, Kel_Interp *interp, int argc, const char *argv[]) {
    int newline = 1;
    int i = 1;
    if (i < argc && strcmp(argv[i], "-nonewline") == 0) {
        newline = 0;
        i++;
    }
    // One argument is the string, two are channel and string, and three add the trailing
    // "nonewline" word.
    int remaining = argc - i;
    if (remaining < 1 || remaining > 3) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0],
                         " ?-nonewline? ?channelId? string\"", (char *)NULL);
        return KEL_ERROR;
    }
    if (remaining == 3) {
        const char *arg = argv[i + 2];
        // Comparing over the length of arg accepts abbreviations, so "nonew" passes while
        // "newline" is rejected.
        if (strncmp(arg, "nonewline", strlen(arg)) != 0) {
            Kel_AppendResult(interp, "bad argument \"", arg, "\": should be \"nonewline\"",
                             (char *)NULL);
            return KEL_ERROR;
        }
        newline = 0;
    }
    if (remaining == 1) {
        TerminalWriteText(argv[i], newline);
        return KEL_OK;
    }
    const char *channelId = argv[i];
    const char *string = argv[i + 1];
    const char *interactive = Kel_GetVar(interp, "kel_interactive", KEL_GLOBAL_ONLY);
    // Standard output and error go to the window only when kel_interactive is exactly "1";
    // otherwise they are written as ordinary channels below.
    bool toWindow = interactive != nullptr && strcmp(interactive, "1") == 0 &&
                    (strcmp(channelId, "stdout") == 0 || strcmp(channelId, "stderr") == 0);
    if (toWindow) {
        TerminalWriteText(string, newline);
        return KEL_OK;
    }
    int mode;
    Kel_Channel chan = Kel_GetChannel(interp, channelId, &mode);
    if (chan == nullptr) {
        return KEL_ERROR;
    }
    if ((mode & KEL_WRITABLE) == 0) {
        Kel_AppendResult(interp, "channel \"", channelId, "\" wasn't opened for writing",
                         (char *)NULL);
        return KEL_ERROR;
    }
    if (Kel_WriteChars(chan, string, -1) < 0 || (newline && Kel_WriteChars(chan, "\n", 1) < 0)) {
        Kel_AppendResult(interp, "error writing \"", channelId, "\": ", Kel_PosixError(interp),
                         (char *)NULL);
        return KEL_ERROR;
    }
    return KEL_OK;
}

} // extern "C"
