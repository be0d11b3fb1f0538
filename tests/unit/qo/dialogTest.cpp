// The native dialogs: message box styles and answers, file dialog answers, filters, initial
// directory and file, and the colour dialog's options and its script dialog.
#include "qoFixture.h"

#include "os2fs.h"
#include "os2pmdlg.h"
#include "os2pmmsgbox.h"
#include "os2pmtest.h"

#include <string>
#include <vector>

namespace {

// The tests evaluate the qo_ dialog commands in the interpreter against an emulated Presentation
// Manager, then compare the string the script gets with what the native dialog was given. A test
// that needs a certain answer queues it with a HostPmScript call before the Eval; BoxStyle and
// Field then read back what the latest box or file dialog received. One test shows the real file
// dialog instead and acts inside its modal loop through a callback. The scripted answers, the
// modal hook and the dialog switch live in the emulator and not in the fixture, so they are reset
// around a test.
class DialogTest : public QoTest {
  protected:
    void SetUp() override {
        Pump();
        // An answer left queued by an earlier test would otherwise be taken by this test's first
        // box.
        HostPmClearMessageBoxScript();
    }
    void TearDown() override {
        // The hook goes before the windows do, so that nothing run by their destruction or by the
        // last Pump can call into a finished test.
        HostPmOnModal(NULL);
        HostPmUseDialogs(FALSE);
        HostPmClearMessageBoxScript();
        Eval("foreach w [winfo children .] {destroy $w}");
        Pump();
    }
    /* The style, title and text of the latest message box. */
    static ULONG BoxStyle(std::string *title = NULL, std::string *text = NULL) {
        // Strings longer than 255 characters could not be compared in full through these buffers;
        // the tests use short ones.
        char textBuf[256], titleBuf[256];
        ULONG style = 0;
        HostPmQueryMessageBox(textBuf, sizeof textBuf, titleBuf, sizeof titleBuf, &style);
        if (title != NULL) {
            *title = titleBuf;
        }
        if (text != NULL) {
            *text = textBuf;
        }
        return style;
    }
    /* The full-file field and flags the latest file dialog was given. */
    static std::string Field(ULONG *flPtr = NULL, std::string *title = NULL) {
        char field[CCHMAXPATH + 1], titleBuf[256];
        ULONG fl = 0;
        HostPmQueryFileDialog(field, sizeof field, titleBuf, sizeof titleBuf, &fl);
        if (flPtr != NULL) {
            *flPtr = fl;
        }
        if (title != NULL) {
            *title = titleBuf;
        }
        return field;
    }
};

// No answer is scripted here, so the box answers with its default button, and the answer column
// checks the default-button bits a second time. The number follows the button's place: cancel is
// third in yesnocancel, hence MB_DEFBUTTON3, while a first button such as abort needs no bit.
TEST_F(DialogTest, MessageBoxStylesFollowIconTypeAndDefault) {
    struct Row {
        const char *options;
        // Compared as a whole word, so a stray extra flag fails as well as a missing one.
        ULONG style;
        const char *answer;
    } rows[] = {
        {"", MB_INFORMATION | MB_OK, "ok"},
        {"-icon error -type okcancel", MB_ERROR | MB_OKCANCEL, "ok"},
        {"-icon question -type yesno -default no", MB_QUERY | MB_YESNO | MB_DEFBUTTON2, "no"},
        {"-icon warning -type yesnocancel -default cancel",
         MB_WARNING | MB_YESNOCANCEL | MB_DEFBUTTON3, "cancel"},
        {"-type abortretryignore -default ignore", MB_INFORMATION | MB_ABORTRETRYIGNORE | MB_DEFBUTTON3,
         "ignore"},
        {"-type abortretryignore -default abort", MB_INFORMATION | MB_ABORTRETRYIGNORE, "abort"},
        {"-type retrycancel -default cancel", MB_INFORMATION | MB_RETRYCANCEL | MB_DEFBUTTON2,
         "cancel"},
        {"-default yes -type yesno", MB_INFORMATION | MB_YESNO, "yes"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.options);
        EXPECT_EQ(row.answer, Eval((std::string("qo_messageBox ") + row.options).c_str()));
        EXPECT_EQ(row.style, BoxStyle());
    }
    EXPECT_EQ("ok", Eval("qo_messageBox -message {Disk full} -title Saving"));
    std::string title, text;
    BoxStyle(&title, &text);
    EXPECT_EQ("Saving", title);
    EXPECT_EQ("Disk full", text);
}

// The scripted id comes back whatever buttons the box has: the type stays yesnocancel, yet
// MBID_ABORT must still give abort. MBID_ERROR has no button name and gives an empty string, not a
// script error.
TEST_F(DialogTest, MessageBoxGivesThePressedButtonsName) {
    struct Answer {
        ULONG id;
        const char *name;
    } answers[] = {{MBID_ABORT, "abort"}, {MBID_RETRY, "retry"}, {MBID_IGNORE, "ignore"},
                   {MBID_OK, "ok"},       {MBID_CANCEL, "cancel"}, {MBID_NO, "no"},
                   {MBID_YES, "yes"},     {MBID_ERROR, ""}};
    for (const Answer &a : answers) {
        HostPmScriptMessageBox(a.id);
        EXPECT_EQ(a.name, Eval("qo_messageBox -type yesnocancel")) << a.id;
    }
}

TEST_F(DialogTest, MessageBoxOptionErrors) {
    // With no buffers to fill, the query serves as a count of the boxes shown so far; the same
    // count at the end proves that the options are checked before a box opens.
    ULONG before = HostPmQueryMessageBox(NULL, 0, NULL, 0, NULL);
    struct Row {
        // Two checks guard -default: "Ok" is no known name, as case matters, while "cancel" is
        // known but is not a button of a yesno box. Option names must be given in full here, so
        // -mess is refused.
        const char *script;
        const char *error;
    } rows[] = {
        {"qo_messageBox -type yesno -default cancel", "invalid default button \"cancel\""},
        {"qo_messageBox -type ok -default Ok",
         "bad -default value \"Ok\": must be abort, retry, ignore, ok, cancel, no, or yes"},
        {"qo_messageBox -mess x",
         "bad option \"-mess\": must be -default, -icon, -message, -parent, -title, or -type"},
        {"qo_messageBox -icon stop",
         "bad -icon value \"stop\": must be error, info, question, or warning"},
        {"qo_messageBox -type maybe",
         "bad -type value \"maybe\": must be abortretryignore, ok, okcancel, retrycancel, "
         "yesno, or yesnocancel"},
        {"qo_messageBox -message", "value for \"-message\" missing"},
        {"qo_messageBox -parent .nowhere", "bad window path name \".nowhere\""},
    };
    for (const Row &row : rows) {
        // Eval marks a failed script by putting "error: " before its message.
        EXPECT_EQ(std::string("error: ") + row.error, Eval(row.script));
    }
    EXPECT_EQ(before, HostPmQueryMessageBox(NULL, 0, NULL, 0, NULL)) << "no box on an error";
}

TEST_F(DialogTest, FileDialogAnswers) {
    HostPmScriptFileDialog("C:\\work\\notes\\plan.txt");
    EXPECT_EQ("C:/work/notes/plan.txt", Eval("qo_getOpenFile -title Open"));
    ULONG fl = 0;
    std::string title;
    // With neither file types nor an initial file given, the field falls back to the pattern for
    // all files.
    EXPECT_EQ("*.*", Field(&fl, &title));
    EXPECT_EQ("Open", title);
    EXPECT_EQ(FDS_CENTER | FDS_FILTERUNION | FDS_PRELOAD_VOLINFO | FDS_ENABLEFILELB |
                  FDS_OPEN_DIALOG,
              fl);
    // NULL scripts a cancelled dialog, which gives the script an empty string and no error.
    HostPmScriptFileDialog(NULL);
    EXPECT_EQ("", Eval("qo_getSaveFile"));
    Field(&fl);
    EXPECT_EQ(FDS_CENTER | FDS_FILTERUNION | FDS_PRELOAD_VOLINFO | FDS_ENABLEFILELB |
                  FDS_SAVEAS_DIALOG,
              fl);
    /* A default extension joins a chosen name without one, when saving. */
    HostPmScriptFileDialog("C:\\a.b\\report");
    // The dot in the directory a.b must not pass for an extension; only the last component,
    // report, decides, so .txt is added.
    EXPECT_EQ("C:/a.b/report.txt", Eval("qo_getSaveFile -defaultextension .txt"));
    HostPmScriptFileDialog("C:\\a\\report.doc");
    // The shortened -defaultext is accepted, and the name's own .doc wins over the default.
    EXPECT_EQ("C:/a/report.doc", Eval("qo_getSaveFile -defaultext txt"));
    HostPmScriptFileDialog("C:\\a\\report");
    EXPECT_EQ("C:/a/report", Eval("qo_getOpenFile -defaultextension txt"));
}

TEST_F(DialogTest, FileDialogFailuresGiveTheirMessages) {
    // These types give the names {} Text Source, with an empty one first, and the patterns
    // *.txt;*.c;*.h, so a message shows which of the two lists it quotes. Running out of memory is
    // the silent case: its result looks like a cancel.
    const char *types = "-filetypes {{Text .txt} {Source {.c .h}}}";
    struct Row {
        LONG code;
        const char *result;
    } rows[] = {
        {FDS_ERR_INVALID_DRIVE, "error: invalid drive \"\""},
        {FDS_ERR_INVALID_FILTER, "error: invalid filter(s) \"{} Text Source\""},
        {FDS_ERR_TOO_MANY_FILE_TYPES, "error: too many filetypes \"{} Text Source\""},
        {FDS_ERR_INVALID_PATHFILE, "error: invalid path / filename \"*.txt;*.c;*.h\""},
        {FDS_ERR_PATH_TOO_LONG, "error: invalid filename \"\""},
        {FDS_ERR_DRIVE_ERROR, "error: drive error \"\""},
        {FDS_ERR_OUT_OF_MEMORY, ""},
    };
    for (const Row &row : rows) {
        HostPmScriptFileDialogError(row.code);
        EXPECT_EQ(row.result, Eval((std::string("qo_getOpenFile ") + types).c_str())) << row.code;
    }
}

TEST_F(DialogTest, FilterTextJoinsPatternsOnceAndKeepsWholeOnesThatFit) {
    HostPmScriptFileDialog(NULL);
    // Notes repeats .txt, which Text has already added, so it adds nothing; a bare * becomes *.*.
    Eval("qo_getOpenFile -filetypes {{Text {.txt .doc}} {Notes .txt} {All *}}");
    EXPECT_EQ("*.txt;*.doc;*.*", Field());
    HostPmScriptFileDialog(NULL);
    EXPECT_EQ("error: bad file type \"x\", should be \"typeName {extension ?extensions ...?} "
              "?{macType ?macTypes ...?}?\"",
              Eval("qo_getOpenFile -filetypes x"));
    /* 40 patterns of 9 characters: 26 fill 259 with their separators. */
    std::string list = "-filetypes {{Many {";
    // Counting from 1000 keeps the patterns equally long, so n of them take 10n - 1 characters. 26
    // take 259, which with the final zero fills CCHMAXPATH; a 27th would need 269.
    for (int i = 0; i < 40; i++) {
        list += " .ext" + std::to_string(1000 + i);
    }
    list += "}}}";
    HostPmScriptFileDialog(NULL);
    EXPECT_EQ("", Eval(("qo_getOpenFile " + list).c_str()));
    std::string field = Field();
    EXPECT_EQ(26u * 10 - 1, field.size());
    EXPECT_EQ("*.ext1000;", field.substr(0, 10));
    // The last pattern is number 1000 + 25, whole: the list is cut between patterns, not inside
    // one.
    EXPECT_EQ(";*.ext1025", field.substr(field.size() - 10));
}

BOOL CancelAfterTimers(ULONG kind, HWND hwnd, PVOID data);
// The callback's signature is fixed, so it returns the directory text through this global and
// takes its target from toolkitWindow, which must be set before the hook is installed.
std::string dialogDirectory;
HWND toolkitWindow;

/* Inside the dialog's modal loop: a message reaches a toolkit window, whose handling serves
 * the interpreter's timers; the dialog shows its directory; then it is cancelled. */
BOOL CancelAfterTimers(ULONG kind, HWND hwnd, PVOID data) {
    if (kind != HOSTPM_MODAL_DIALOG) {
        return FALSE;
    }
    WinPostMsg(toolkitWindow, WM_NULL, MPVOID, MPVOID);
    // Posting alone runs nothing. The pump dispatches the message while the dialog is still up, so
    // it has to come before the cancel.
    HostPmPumpUntilIdle();
    char buf[CCHMAXPATH];
    WinQueryDlgItemText(hwnd, DID_DIRECTORY_TXT, sizeof buf, buf);
    dialogDirectory = buf;
    *(PULONG)data = DID_CANCEL;
    return TRUE;
}

TEST_F(DialogTest, InitialDirectoryReachesTheDialogAndTheProcessStaysWhereItWas) {
    std::string dir = ::testing::TempDir() + "dialogTestDir";
    Eval(("file mkdir {" + dir + "}").c_str());
    char full[CCHMAXPATH];
    ASSERT_EQ((APIRET)NO_ERROR,
              DosQueryPathInfo(dir.c_str(), FIL_QUERYFULLNAME, full, sizeof full));
    std::string pwd = Eval("pwd");

    HostPmScriptFileDialog(NULL);
    // Passed as a variable, the path's backslashes and blanks are not parsed as script.
    Kel_SetVar(interp(), "dir", dir.c_str(), KEL_GLOBAL_ONLY);
    // The field joins directory and filter; in the next call the initial file takes the filter's
    // place.
    EXPECT_EQ("", Eval("qo_getOpenFile -initiald $dir -filetypes {{Text .txt}}"));
    EXPECT_EQ(std::string(full) + "\\*.txt", Field());
    HostPmScriptFileDialog(NULL);
    EXPECT_EQ("", Eval("qo_getSaveFile -initialdir $dir -initialfile notes.txt"));
    EXPECT_EQ(std::string(full) + "\\notes.txt", Field());
    HostPmScriptFileDialog(NULL);
    EXPECT_EQ("", Eval("qo_getSaveFile -initialfile notes.txt"));
    EXPECT_EQ("notes.txt", Field());

    /* The real dialog, with a timer that looks at the directory while it is up. */
    Qo_MakeWindowExist(mainWindow());
    toolkitWindow = (HWND)Qo_GetHWND(Qo_WindowId(mainWindow()));
    HostPmUseDialogs(TRUE);
    HostPmOnModal(CancelAfterTimers);
    dialogDirectory.clear();
    // The timer is due at once but runs only when events are served, which happens inside the
    // dialog. If it never ran, seen would stay empty and the comparison with pwd would fail.
    EXPECT_EQ("", Eval("set seen {}; after 0 {set seen [pwd]}; qo_getOpenFile -initialdir $dir"));
    EXPECT_EQ(pwd, Eval("set seen"));
    EXPECT_EQ(full, dialogDirectory);
    EXPECT_EQ(pwd, Eval("pwd"));
    Eval(("file delete {" + dir + "}").c_str());
}

TEST_F(DialogTest, ColourDialogChecksItsOptionsAndRunsTheScriptDialog) {
    /* The script dialog stands aside for one that tells what it was given. */
    Eval("rename qoColorDialog qoColorDialogSaved;"
         "proc qoColorDialog args {return [concat qoColorDialog $args]}");
    // The replacement returns its arguments, so the result shows exactly which options were passed
    // on and in what order.
    EXPECT_EQ("qoColorDialog -title x", Eval("qo_chooseColor -title x"));
    EXPECT_EQ("qoColorDialog -initialcolor red -parent .", Eval("qo_chooseColor -initialcolor red -parent ."));
    EXPECT_EQ("error: bad option \"-tit\": must be -initialcolor, -parent, or -title",
              Eval("qo_chooseColor -tit x"));
    EXPECT_EQ("error: value for \"-title\" missing", Eval("qo_chooseColor -title"));
    // The replacement proc never fails, so these errors come from checks made before the script
    // dialog is called.
    EXPECT_EQ("error: unknown color name \"reddish\"", Eval("qo_chooseColor -initialcolor reddish"));
    EXPECT_EQ("error: bad window path name \".none\"", Eval("qo_chooseColor -parent .none"));
    // The replacement is deleted first to free the name. Failed EXPECTs do not end the test, so
    // this line is reached even after a mismatch.
    Eval("rename qoColorDialog {}; rename qoColorDialogSaved qoColorDialog");
}

} // namespace
