/* Selections and the clipboard from C: the clipboard's handler at chosen offsets, ownership
 * taken once, the text kept on the host clipboard after the display closes, and the file
 * dialogs' filter lists. */
#include "qoFixture.h"
#include "qoFileFilter.h"
#include "qoSelect.h"

#include "os2pmtest.h"
#include "os2pmsvc.h"

#include <string>
#include <vector>

namespace {

// Drives the toolkit's selection code from scripts and from C and compares its records with what
// the host clipboard reports. The tests share one interpreter, and so one display, through the
// fixture, so handlers and ownership left by one test can still be there in the next. ClipHandler
// and Info walk the display's linked lists to reach the handler procedure and the ownership record
// that the tests check. The cases that end a process run in children of their own. The filter
// tests need just the interpreter: they parse a value, turn the list into a string with Describe
// and compare it with the expected one.
class SelectionTest : public QoTest {
  protected:
    QoDisplay *Display() { return ((QoWindow *)mainWindow())->dispPtr; }
    // Handlers hang on the clipboard window, not the main window, so the search starts there. NULL
    // means that no handler serves the target.
    QoSelHandler *ClipHandler(Atom target) {
        for (QoSelHandler *selPtr = Display()->clipWindow->selHandlerList; selPtr != NULL;
             selPtr = selPtr->nextPtr) {
            if (selPtr->target == target) {
                return selPtr;
            }
        }
        return NULL;
    }
    // A record exists only while the toolkit owns the selection, so the tests read NULL as "not
    // owned here".
    QoSelectionInfo *Info(Atom selection) {
        for (QoSelectionInfo *infoPtr = Display()->selectionInfoPtr; infoPtr != NULL;
             infoPtr = infoPtr->nextPtr) {
            if (infoPtr->selection == selection) {
                return infoPtr;
            }
        }
        return NULL;
    }
    static std::string HostText() {
        LONG length = HostPmClipboardText(NULL, 0);
        if (length < 0) {
            return "<none>";
        }
        std::vector<char> text((size_t)length + 1);
        HostPmClipboardText(text.data(), length + 1);
        return std::string(text.data(), (size_t)length);
    }
};

// The two appends leave two separate pieces, abc and def, which the handler must serve as one text
// of six bytes.
TEST_F(SelectionTest, ClipboardHandlerServesThePiecesFromAnyOffset) {
    ASSERT_EQ("", Eval("clipboard clear; clipboard append abc; clipboard append def"));
    QoSelHandler *selPtr = ClipHandler(XA_STRING);
    ASSERT_NE(nullptr, selPtr);
    struct Case {
        int offset, maxBytes;
        const char *expected;
    };
    // From offset 2, three bytes take c from the first piece and de from the second. Offset 6 is
    // exactly the end and 9 lies past it; both must give a count of 0, not an error.
    const Case cases[] = {
        {2, 3, "cde"}, {6, 3, ""}, {0, 100, "abcdef"}, {3, 3, "def"}, {1, 1, "b"},
        {4, 4000, "ef"}, {9, 10, ""},
    };
    for (const Case &c : cases) {
        char buffer[QO_SEL_CHUNK + 1];
        // The filler makes a byte that was counted but not written show up in the comparison.
        memset(buffer, '#', sizeof(buffer));
        int count = selPtr->proc(selPtr->clientData, c.offset, buffer, c.maxBytes);
        EXPECT_EQ(std::string(c.expected), std::string(buffer, count > 0 ? count : 0))
            << c.offset << " " << c.maxBytes;
        EXPECT_EQ((int)strlen(c.expected), count);
    }
}

TEST_F(SelectionTest, ClearingTwiceTakesTheClipboardOnce) {
    ASSERT_EQ("", Eval("clipboard clear"));
    QoSelectionInfo *infoPtr = Info(Display()->clipboardAtom);
    ASSERT_NE(nullptr, infoPtr);
    // A fresh claim of the selection would change the serial or the record, so both staying the
    // same shows that the second clear did not claim it again.
    unsigned long serial = infoPtr->serial;
    ASSERT_EQ("", Eval("clipboard clear"));
    ASSERT_EQ(infoPtr, Info(Display()->clipboardAtom));
    EXPECT_EQ(serial, infoPtr->serial);
    HWND clipHwnd = (HWND)Qo_GetHWND(Display()->clipWindow->window);
    EXPECT_EQ(clipHwnd, WinQueryClipbrdOwner(NULLHANDLE));
    // Runs the pending events first, so that a delayed request to show the window would have taken
    // effect before the check.
    ASSERT_EQ("", Eval("update"));
    EXPECT_FALSE(WinIsWindowVisible(clipHwnd)) << "the clipboard window is never shown";
}

TEST_F(SelectionTest, TextOfOtherProgramsArrivesInOneCall) {
    ASSERT_TRUE(HostPmClipboardSetText("one\r\ntwo\r\n"));
    // The toolkit learns of the new owner through a message, so events have to run before its own
    // record is gone. Without a record, the get below has to fetch the text from the host.
    ASSERT_EQ("", Eval("update"));
    EXPECT_EQ(nullptr, Info(Display()->clipboardAtom));
    EXPECT_EQ("one\ntwo\n", Eval("selection get -selection CLIPBOARD"));
}

TEST_F(SelectionTest, CopiedTextGoesOutWithCrLfAndOneNul) {
    ASSERT_EQ("", Eval("clipboard clear; clipboard append a\\nb"));
    char buffer[16];
    memset(buffer, '#', sizeof(buffer));
    // The newline grows to two bytes, so three characters become a length of 4. The length leaves
    // out the NUL, which the comparison of five bytes then finds at index 4.
    ASSERT_EQ(4, HostPmClipboardText(buffer, sizeof(buffer)));
    EXPECT_EQ(0, memcmp(buffer, "a\r\nb\0", 5));
}

// Exists only to put a target in the list; the test never asks for its data.
int NoBytes(ClientData, int, char *, int) { return 0; }

// The built-in targets are answered without a handler, so owning the selection is enough to ask
// for them.
TEST_F(SelectionTest, BuiltInTargetsNeedRoomForTheirTextAndItsNul) {
    Qo_Window qowin = mainWindow();
    Atom selection = Qo_InternAtom(qowin, "QO_TEST_SELECTION");
    Qo_OwnSelection(qowin, selection, NULL, NULL);
    QoSelectionInfo *infoPtr = Info(selection);
    ASSERT_NE(nullptr, infoPtr);
    std::string app = Qo_Name(qowin);
    std::string longName(60, 'L');
    struct Case {
        const char *target;
        int maxBytes;
        int count;
        Atom type;
    };
    const int appLength = (int)app.size();
    // Each target is tried one byte short and then with just enough room. The five names of
    // TARGETS take 47 bytes and four blanks, 51 in all, so 52 are needed with the NUL. TIMESTAMP
    // wants 20 bytes of room although its text here is 3 long. STRING is not built in and fails
    // whatever the room.
    const Case cases[] = {
        {"TIMESTAMP", 19, -1, None},           {"TIMESTAMP", 20, 3, XA_INTEGER},
        {"TARGETS", 51, -1, None},             {"TARGETS", 52, 51, XA_ATOM},
        {"QO_WINDOW", 1, -1, None},            {"QO_WINDOW", 2, 1, XA_STRING},
        {"QO_APPLICATION", appLength, -1, None}, {"QO_APPLICATION", appLength + 1, appLength, XA_STRING},
        {"STRING", 4000, -1, None},
    };
    for (const Case &c : cases) {
        char buffer[QO_SEL_CHUNK + 1];
        Atom type = None;
        int count = QoSelDefaultSelection(infoPtr, Qo_InternAtom(qowin, c.target), buffer,
                                          c.maxBytes, &type);
        EXPECT_EQ(c.count, count) << c.target << " " << c.maxBytes;
        EXPECT_EQ(c.type, type) << c.target << " " << c.maxBytes;
    }
    /* A handler's target that does not fit makes the whole list fail. */
    Qo_CreateSelHandler(qowin, selection, Qo_InternAtom(qowin, longName.c_str()), NoBytes, NULL,
                        XA_STRING);
    char buffer[QO_SEL_CHUNK + 1];
    Atom type;
    Atom targets = Qo_InternAtom(qowin, "TARGETS");
    // The list is now the 51 bytes from before, a blank and the 60 of the long name: 112, or 113
    // with the NUL.
    EXPECT_EQ(-1, QoSelDefaultSelection(infoPtr, targets, buffer, 112, &type));
    EXPECT_EQ(112, QoSelDefaultSelection(infoPtr, targets, buffer, 113, &type));
    EXPECT_EQ("MULTIPLE TARGETS TIMESTAMP QO_APPLICATION QO_WINDOW " + longName,
              std::string(buffer));
    // The main window is shared with later tests, so the handler and the ownership are taken away
    // again.
    Qo_DeleteSelHandler(qowin, selection, Qo_InternAtom(qowin, longName.c_str()));
    Qo_ClearSelection(qowin, selection);
    EXPECT_EQ(nullptr, Info(selection));
}

// Claims one byte more than it was allowed but writes nothing, so it is the returned count alone
// that trips the check.
int TooManyBytes(ClientData, int, char *, int maxBytes) { return maxBytes + 1; }

TEST_F(SelectionTest, AHandlerGivingMoreThanAChunkEndsTheProcess) {
    // In this style the child starts the test binary afresh and runs this test up to the
    // statement, instead of going on from a fork of a process with the toolkit already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Qo_Window qowin = mainWindow();
            Atom selection = Qo_InternAtom(qowin, "QO_TEST_TOO_MANY");
            Qo_CreateSelHandler(qowin, selection, XA_STRING, TooManyBytes, NULL, XA_STRING);
            Qo_OwnSelection(qowin, selection, NULL, NULL);
            Kel_DString ds;
            Kel_DStringInit(&ds);
            Qo_GetSelection(interp(), qowin, selection, XA_STRING, NULL, &ds);
        },
        "selection handler returned too many bytes");
}

/* Run in a process of its own: the toolkit ends there. */
void CopyThenEnd() {
    // Repeats the fixture's start, because the calling test is a plain TEST and has no
    // interpreter. The calls keep the fixture's order.
    setenv("KEL_LIBRARY", KEL_SOURCE_LIBRARY, 1);
    unsetenv("DISPLAY");
    Kel_Interp *interp = Kel_CreateInterp();
    Qo_InitConsoleChannels(interp);
    QoOS2XInit();
    if (Kel_Init(interp) != KEL_OK || Qo_Init(interp) != KEL_OK ||
        Kel_Eval(interp, "clipboard clear; clipboard append kept\\nafter") != KEL_OK) {
        // Status 2 tells a failed start or copy from status 1, where the text or the owner was
        // wrong.
        _exit(2);
    }
    // Closes the display, so what is read next can come only from the host clipboard.
    Kel_Finalize();
    char buffer[64];
    LONG length = HostPmClipboardText(buffer, sizeof(buffer));
    // The copied text has 10 characters, and the added carriage return makes 11. A clipboard
    // without an owner shows that no window of the toolkit is still needed to supply the text.
    bool kept = length == 11 && std::string(buffer) == "kept\r\nafter";
    _exit(kept && WinQueryClipbrdOwner(NULLHANDLE) == NULLHANDLE ? 0 : 1);
}

TEST(ClipboardAtExit, TheTextStaysOnTheHostClipboardAfterTheDisplayCloses) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CopyThenEnd(), testing::ExitedWithCode(0), "");
}

/* ---------------------------------------------------------------- file filters */

/* A filter list written as "name: clause | clause; name: ..." with patterns separated by
 * spaces and Macintosh types after "/". */
std::string Describe(const FileFilterList &list) {
    std::string out;
    for (FileFilter *f = list.filters; f != NULL; f = f->next) {
        if (!out.empty()) {
            out += "; ";
        }
        out += f->name;
        out += ":";
        for (FilterClause *c = f->clauses; c != NULL; c = c->next) {
            // The blank comes with the first clause, so a filter without clauses ends in ":" and
            // one with an empty clause in ": ". The expected strings rely on that difference.
            out += c == f->clauses ? " " : " | ";
            std::string clause;
            for (FilterPattern *p = c->patterns; p != NULL; p = p->next) {
                clause += (clause.empty() ? "" : " ") + std::string("[") + p->pattern + "]";
            }
            // The type is four characters packed into a number and shown in memory order; there is
            // no NUL, hence the explicit length.
            for (FilterMacType *m = c->macTypes; m != NULL; m = m->next) {
                clause += "/" + std::string((const char *)&m->type, 4);
            }
            out += clause;
        }
    }
    return out;
}

class FileFilterTest : public QoTest {};

TEST_F(FileFilterTest, ParsesEntriesIntoMergedNamedFilters) {
    struct Case {
        const char *value;
        int isWindows;
        int code;
        const char *expected; /* the list, or the error message */
        int count;
    };
    // {None {{}}} holds one empty extension, which becomes a pattern, while {Empty {}} holds no
    // extension and gives a clause without patterns. Entries of the same name add clauses to one
    // filter, and names that differ in case stay apart. Macintosh types must have four characters,
    // so both TXT and TEXTS fail.
    const Case cases[] = {
        {"{Text .txt} {Text .doc}", 1, KEL_OK, "Text: [*.txt] | [*.doc]", 1},
        {"{All *}", 1, KEL_OK, "All: [*.*]", 1},
        {"{All *}", 0, KEL_OK, "All: [*]", 1},
        {"{None {{}}}", 1, KEL_OK, "None: [*.]", 1},
        {"{None {{}}}", 0, KEL_OK, "None: []", 1},
        {"{Bare txt} {Glob *.c} {Dot .h}", 0, KEL_OK, "Bare: [*txt]; Glob: [*.c]; Dot: [*.h]", 3},
        {"{Empty {}}", 1, KEL_OK, "Empty: ", 1},
        {"{Text .txt} {text .TXT}", 1, KEL_OK, "Text: [*.txt]; text: [*.TXT]", 2},
        {"{Mac {.a .b} {TEXT ttro}}", 1, KEL_OK, "Mac: [*.a] [*.b]/TEXT/ttro", 1},
        {"{One}", 1, KEL_ERROR,
         "bad file type \"One\", should be \"typeName {extension ?extensions ...?} "
         "?{macType ?macTypes ...?}?\"",
         0},
        {"{A .a b c}", 1, KEL_ERROR,
         "bad file type \"A .a b c\", should be \"typeName {extension ?extensions ...?} "
         "?{macType ?macTypes ...?}?\"",
         0},
        {"{Mac .a TXT}", 1, KEL_ERROR, "bad Macintosh file type \"TXT\"", 0},
        {"{Mac .a TEXTS}", 1, KEL_ERROR, "bad Macintosh file type \"TEXTS\"", 0},
        {"{Split {a b}", 1, KEL_ERROR, "unmatched open brace in list", 0},
        {"{Inner {\"x}}", 1, KEL_ERROR, "unmatched open quote in list", 0},
    };
    for (const Case &c : cases) {
        FileFilterList list;
        QoInitFileFilters(&list);
        // Clears the message of the case before, so an error text compared below belongs to this
        // call.
        Kel_ResetResult(interp());
        int code = QoGetFileFilters(interp(), &list, c.value, c.isWindows);
        EXPECT_EQ(c.code, code) << c.value;
        if (c.code == KEL_OK) {
            EXPECT_EQ(std::string(c.expected), Describe(list)) << c.value;
            EXPECT_EQ(c.count, list.numFilters) << c.value;
        } else {
            EXPECT_EQ(std::string(c.expected), Kel_GetStringResult(interp())) << c.value;
        }
        QoFreeFileFilters(&list);
        EXPECT_EQ(nullptr, list.filters);
    }
}

TEST_F(FileFilterTest, AnErrorKeepsTheFiltersBeforeItAndAddsNoClause) {
    FileFilterList list;
    QoInitFileFilters(&list);
    EXPECT_EQ(KEL_ERROR, QoGetFileFilters(interp(), &list, "{A .a} {B .b XYZ} {C .c}", 1));
    // B is entered in the list before its type of three characters is refused, so its name stays
    // without a clause. Parsing stops there and C is not reached.
    EXPECT_EQ("A: [*.a]; B:", Describe(list));
    QoFreeFileFilters(&list);
}

TEST_F(FileFilterTest, AnEmptyValueLeavesAParsedListIntact) {
    FileFilterList list;
    QoInitFileFilters(&list);
    ASSERT_EQ(KEL_OK, QoGetFileFilters(interp(), &list, "{Text .txt}", 1));
    EXPECT_EQ(KEL_OK, QoGetFileFilters(interp(), &list, "", 1));
    EXPECT_EQ("Text: [*.txt]", Describe(list));
    /* A list that cannot be split leaves it intact too; a new value replaces it. */
    EXPECT_EQ(KEL_ERROR, QoGetFileFilters(interp(), &list, "{", 1));
    EXPECT_EQ("Text: [*.txt]", Describe(list));
    EXPECT_EQ(KEL_OK, QoGetFileFilters(interp(), &list, "{Code .c}", 1));
    EXPECT_EQ("Code: [*.c]", Describe(list));
    EXPECT_EQ(2, list.numFilters);
    QoFreeFileFilters(&list);
}

} // namespace
