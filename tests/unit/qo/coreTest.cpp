// The toolkit's atoms, error-handler ranges, published tables, display and screen, the
// application name, and loading into a safe interpreter from C.
#include "qoFixture.h"
#include "qoOS2Int.h"

#include <os2module.h>

#include <X11/Xatom.h>

namespace {

// Checks the toolkit's core services from C against the main window that the fixture supplies.
// Some tests read or change the display's request counter, because both the caching of atoms and
// the range of an error handler are measured by it. Others compare addresses in the published
// function tables, read the display's screen and visual, or load the toolkit into interpreters
// they create themselves. Those interpreters are deleted at the end of their tests, and commands
// replaced in the fixture's interpreter are put back.
class CoreTest : public QoTest {};

// Predefined atoms keep the numbers fixed by the X protocol; 68 is the last of them, which is why
// new atoms are expected above XA_LAST_PREDEFINED.
TEST_F(CoreTest, PredefinedAtomsHaveTheirNumbersAndNames) {
    Qo_Window w = mainWindow();
    EXPECT_EQ((Atom)XA_STRING, Qo_InternAtom(w, "STRING"));
    EXPECT_EQ((Atom)XA_PRIMARY, Qo_InternAtom(w, "PRIMARY"));
    EXPECT_STREQ("WM_TRANSIENT_FOR", Qo_GetAtomName(w, 68));
    EXPECT_STREQ("CUT_BUFFER7", Qo_GetAtomName(w, XA_CUT_BUFFER7));
}

// Interning the same name twice must give the same number, a different name must give another one,
// and the number must lead back to its name.
TEST_F(CoreTest, NewAtomsAreAskedOnceAndMapBothWays) {
    Qo_Window w = mainWindow();
    Atom a = Qo_InternAtom(w, "QO_TEST_ATOM");
    EXPECT_GT(a, (Atom)XA_LAST_PREDEFINED);
    EXPECT_EQ(a, Qo_InternAtom(w, "QO_TEST_ATOM"));
    EXPECT_STREQ("QO_TEST_ATOM", Qo_GetAtomName(w, a));
    EXPECT_NE(a, Qo_InternAtom(w, "QO_OTHER_ATOM"));
}

// The display's request counter shows whether the server was asked: the first lookup raises it,
// the second leaves it alone.
TEST_F(CoreTest, UnknownAtomNameIsBadAndCached) {
    Qo_Window w = mainWindow();
    unsigned long before = Qo_Display(w)->request;
    const char *name = Qo_GetAtomName(w, 99999);
    EXPECT_STREQ("?bad atom?", name);
    unsigned long asked = Qo_Display(w)->request;
    EXPECT_GT(asked, before);
    // This compares addresses, not text, so it holds only if the second lookup returns the very
    // string stored by the first.
    EXPECT_EQ(name, Qo_GetAtomName(w, 99999));
    EXPECT_EQ(asked, Qo_Display(w)->request);
}

// Shared by the handler tests; each sets it to 0 before counting.
int errorCalls;
// Returns its client data as the answer: NULL gives 0, which ends the search for a handler, and a
// non-zero value passes the error on to an older one.
int CountError(ClientData answer, XErrorEvent *) {
    errorCalls++;
    return (int)(intptr_t)answer;
}

// Delivers an invented error straight to the installed dispatcher, so no faulty request is needed.
// XSetErrorHandler returns the previous handler, so setting NULL and then putting the result back
// is a way to read the current one.
void SendError(Display *display, unsigned long serial, int code, XID resource = 0) {
    XErrorHandler dispatch = XSetErrorHandler(NULL);
    XSetErrorHandler(dispatch);
    ASSERT_NE(nullptr, dispatch);
    XErrorEvent event = {};
    event.type = 0;
    event.display = display;
    event.serial = serial;
    event.error_code = (unsigned char)code;
    event.resourceid = resource;
    dispatch(display, &event);
}

// A handler covers the requests issued between its creation and its deletion. Deleting it closes
// the range but keeps answering for requests inside it, since their errors can arrive later.
TEST_F(CoreTest, ErrorHandlersCoverTheirRequestRange) {
    Display *display = Qo_Display(mainWindow());
    errorCalls = 0;
    // With the counter at R, the range starts at R + 1. Adding 5 below acts as five requests
    // without sending any, so R is outside, R + 3 is inside, and after deletion R + 5 is still
    // covered while R + 6 is not.
    unsigned long first = display->request + 1;
    Qo_ErrorHandler h = Qo_CreateErrorHandler(display, BadValue, -1, -1, CountError, NULL);
    display->request += 5;
    SendError(display, first - 1, BadValue);
    EXPECT_EQ(0, errorCalls) << "before the handler's first request";
    SendError(display, first + 2, BadValue);
    EXPECT_EQ(1, errorCalls);
    SendError(display, first + 2, BadAtom);
    EXPECT_EQ(1, errorCalls) << "another error code";
    Qo_DeleteErrorHandler(h);
    unsigned long last = display->request;
    SendError(display, last, BadValue);
    EXPECT_EQ(2, errorCalls) << "the last request is still covered";
    SendError(display, last + 1, BadValue);
    EXPECT_EQ(2, errorCalls) << "after the handler closed";
}

TEST_F(CoreTest, NewerHandlersComeFirstAndPassOnWithNonZero) {
    Display *display = Qo_Display(mainWindow());
    errorCalls = 0;
    // Passing -1 for the error code, request and minor code matches any error. This handler
    // answers 0 and would end the search; the newer one answers 1.
    Qo_ErrorHandler older = Qo_CreateErrorHandler(display, -1, -1, -1, CountError, NULL);
    Qo_ErrorHandler newer =
        Qo_CreateErrorHandler(display, -1, -1, -1, CountError, (ClientData)1);
    SendError(display, display->request + 1, BadMatch);
    EXPECT_EQ(2, errorCalls) << "the newer answers non-zero, so the older one is asked";
    Qo_DeleteErrorHandler(newer);
    Qo_DeleteErrorHandler(older);
    /* Ten deletions free the closed records without disturbing open ones. */
    Qo_ErrorHandler open = Qo_CreateErrorHandler(display, -1, -1, -1, CountError, NULL);
    // These handlers have no procedure and cover no request, as the counter does not move between
    // creation and deletion.
    for (int i = 0; i < 10; i++) {
        Qo_DeleteErrorHandler(Qo_CreateErrorHandler(display, -1, -1, -1, NULL, NULL));
    }
    errorCalls = 0;
    // The serial lies beyond every closed range, so exactly one call shows that the open handler
    // survived the clean-up.
    SendError(display, display->request + 1, BadMatch);
    EXPECT_EQ(1, errorCalls);
    Qo_DeleteErrorHandler(open);
}

// Requiring the package at exactly 8.3 hands out the address of the public table; the other tables
// hang from its hooks.
TEST_F(CoreTest, PackageGivesThePublicTable) {
    ClientData data = NULL;
    ASSERT_STREQ("8.3", Kel_PkgRequireEx(interp(), "Qo", "8.3", 1, &data));
    const QoStubs *stubs = (const QoStubs *)data;
    ASSERT_EQ(&qoStubs, stubs);
    EXPECT_EQ(QO_STUB_MAGIC, stubs->magic);
    // Comparing a slot with its function's address checks the table's order too: an entry added or
    // lost ahead of it would shift the slot and break the match.
    EXPECT_EQ(&Qo_MainLoop, stubs->qo_MainLoop);
    EXPECT_EQ(&Qo_DeleteClientMessageHandler, stubs->qo_DeleteClientMessageHandler);
    ASSERT_NE(nullptr, stubs->hooks);
    EXPECT_EQ(&qoPlatStubs, stubs->hooks->qoPlatStubs);
    EXPECT_EQ(&qoIntStubs, stubs->hooks->qoIntStubs);
    EXPECT_EQ(&qoIntPlatStubs, stubs->hooks->qoIntPlatStubs);
    EXPECT_EQ(&qoIntXlibStubs, stubs->hooks->qoIntXlibStubs);
    // Only the public table leads on to others; the four tables below it end the chain.
    for (const void *hooks : {qoPlatStubs.hooks, qoIntStubs.hooks, qoIntPlatStubs.hooks,
                              qoIntXlibStubs.hooks}) {
        EXPECT_EQ(nullptr, hooks);
    }
    EXPECT_EQ(QO_STUB_MAGIC, qoPlatStubs.magic);
    EXPECT_EQ(&Qo_AttachHWND, qoPlatStubs.qo_AttachHWND);
    EXPECT_EQ(&Qo_TranslateOS2Event, qoPlatStubs.qo_TranslateOS2Event);
    EXPECT_EQ(&QoOS2XInit, qoIntPlatStubs.qoOS2XInit);
    EXPECT_EQ(&Qo_CreateBinding, qoStubs.qo_CreateBinding);
    EXPECT_EQ(&QoBindEventProc, qoIntStubs.qoBindEventProc);
    EXPECT_EQ(&XQueryPointer, qoIntXlibStubs.xQueryPointer);
    EXPECT_EQ(&XMapWindow, qoIntXlibStubs.xMapWindow);
}

// The system is asked which module contains the address of a toolkit function, and the toolkit's
// own handle must be the same one.
TEST_F(CoreTest, ModuleHandleIsTheToolkitLibrarys) {
    HMODULE hmod = 0;
    ULONG objectNumber, offset;
    char name[260];
    ASSERT_EQ(NO_ERROR, DosQueryModFromEIP(&hmod, &objectNumber, sizeof(name), name, &offset,
                                           reinterpret_cast<ULONG>(&Qo_GetHMODULE)));
    EXPECT_NE(0ul, Qo_GetHMODULE());
    EXPECT_EQ(hmod, Qo_GetHMODULE()) << name;
}

// The expected numbers describe a 1024 by 768 screen with 24-bit colour, so the test depends on
// the machine it runs on.
TEST_F(CoreTest, DisplayScreenAndVisual) {
    Qo_Window w = mainWindow();
    Display *display = Qo_Display(w);
    Screen *screen = DefaultScreenOfDisplay(display);
    EXPECT_STREQ("PM:0", display->display_name);
    EXPECT_EQ(1, ScreenCount(display));
    EXPECT_EQ(1024, screen->width);
    EXPECT_EQ(768, screen->height);
    EXPECT_EQ(260, screen->mwidth) << "1024 pels at 3937 pels a metre";
    // 768 pels at 3937 pels a metre are 195.07 mm, cut to 195.
    EXPECT_EQ(195, screen->mheight);
    EXPECT_EQ(24, screen->root_depth);
    EXPECT_EQ(0xffffffUL, screen->white_pixel);
    Visual *visual = screen->root_visual;
    EXPECT_EQ(TrueColor, visual->c_class);
    // Red sits in the lowest byte and blue in the highest, so pure red is the pixel 0x0000ff.
    EXPECT_EQ(0xffUL, visual->red_mask);
    EXPECT_EQ(0xff00UL, visual->green_mask);
    EXPECT_EQ(0xff0000UL, visual->blue_mask);
    EXPECT_EQ(256, visual->map_entries);
    EXPECT_EQ(24, visual->bits_per_rgb);
    // Opening "PM:0" again returns the record already in use, while another display name is
    // refused with NULL.
    EXPECT_EQ(((QoWindow *)w)->dispPtr, QopOpenDisplay("PM:0"));
    EXPECT_EQ(nullptr, QopOpenDisplay(":0"));
    EXPECT_STREQ("PM:0", Qo_DisplayName(w));
}

// The name is the last path part without its final extension. Only the last dot counts, so "a.b.c"
// gives "a.b". For "/x/.profile" nothing is left before the dot, and the name falls back to "qo",
// as it does for an empty or unset argv0.
TEST_F(CoreTest, ApplicationNameFromArgv0) {
    const struct {
        const char *argv0;
        const char *name;
    } cases[] = {
        {"C:/apps/demo.kel", "demo"}, {"/x/.profile", "qo"}, {NULL, "qo"}, {"a.b.c", "a.b"},
        {"", "qo"},
    };
    // A separate interpreter leaves the argv0 of the fixture's interpreter alone.
    Kel_Interp *other = Kel_CreateInterp();
    for (const auto &c : cases) {
        if (c.argv0 != NULL) {
            Kel_SetVar(other, "argv0", c.argv0, KEL_GLOBAL_ONLY);
        } else {
            Kel_UnsetVar(other, "argv0", KEL_GLOBAL_ONLY);
        }
        Kel_DString ds;
        Kel_DStringInit(&ds);
        QopGetAppName(other, &ds);
        EXPECT_STREQ(c.name, Kel_DStringValue(&ds)) << (c.argv0 ? c.argv0 : "(unset)");
        Kel_DStringFree(&ds);
    }
    Kel_DeleteInterp(other);
}

TEST_F(CoreTest, ServerInfoAndIds) {
    ASSERT_EQ(KEL_OK, QoGetServerInfo(interp(), mainWindow()));
    // Only the fixed eight-character start is compared; what follows it is left open.
    EXPECT_EQ(0, strncmp("OS/2 PM ", Kel_GetStringResult(interp()), 8));
    char buf[32];
    QopPrintWindowId(buf, None);
    EXPECT_STREQ("0x0", buf);
    // A window has no id until it is created, so this has to come before the round trip through
    // text and back.
    Qo_MakeWindowExist(mainWindow());
    QopPrintWindowId(buf, Qo_WindowId(mainWindow()));
    Window back;
    ASSERT_EQ(KEL_OK, QopScanWindowId(interp(), buf, &back));
    EXPECT_EQ(Qo_WindowId(mainWindow()), back);
    EXPECT_EQ(KEL_ERROR, QopScanWindowId(interp(), "zz", &back));
}

// A safe interpreter starts the toolkit only with its master's consent, asked for through
// ::safe::QoInit. The first slave is allowed and the second refused.
TEST_F(CoreTest, SafeInterpreterThroughQoSafeInit) {
    Kel_Interp *safe = Kel_CreateSlave(interp(), "cSafe", 1);
    ASSERT_NE(nullptr, safe);
    ASSERT_TRUE(Kel_IsSafe(safe));
    // Defined before the start, so the slave already has a qoInit command when Qo_SafeInit runs.
    ASSERT_EQ(KEL_OK, Kel_Eval(safe, "proc qoInit {} {}"));
    // The arguments for a slave are stored in the master under the slave's name, so this must be
    // set before Qo_SafeInit. "-name inner" then gives the window its name and, with a capital,
    // its class.
    ASSERT_EQ(KEL_OK, Eval("set ::safe::qoInitArgs(cSafe) {-name inner}") == "-name inner"
                          ? KEL_OK : KEL_ERROR);
    ASSERT_EQ(KEL_OK, Qo_SafeInit(safe)) << Kel_GetStringResult(safe);
    Qo_Window w = Qo_MainWindow(safe);
    ASSERT_NE(nullptr, w);
    EXPECT_STREQ("inner", Qo_Name(w));
    EXPECT_STREQ("Inner", Qo_Class(w));
    EXPECT_EQ("", std::string(Kel_GetStringResult(interp()))) << "the master's result";

    Kel_Interp *refused = Kel_CreateSlave(interp(), "cRefused", 1);
    // The real procedure is moved aside and replaced by one that fails. The slave gets a general
    // refusal and not the text "no" raised in the master.
    Eval("rename ::safe::QoInit ::safe::keptQoInit; proc ::safe::QoInit args {error no}");
    EXPECT_EQ(KEL_ERROR, Qo_SafeInit(refused));
    EXPECT_STREQ("not allowed to start Qo by master's safe::QoInit",
                 Kel_GetStringResult(refused));
    // The replacement is deleted first, because rename fails when the new name is already taken.
    Eval("rename ::safe::QoInit {}; rename ::safe::keptQoInit ::safe::QoInit");
    Eval("interp delete cSafe; interp delete cRefused");
}

// An interpreter that never loaded the toolkit gives NULL with a message in its own result. The
// fixture's main window still keeps the count at one or more.
TEST_F(CoreTest, MainWindowOfAnotherInterpreter) {
    Kel_Interp *other = Kel_CreateInterp();
    EXPECT_EQ(nullptr, Qo_MainWindow(other));
    EXPECT_STREQ("this isn't a Qo application", Kel_GetStringResult(other));
    Kel_DeleteInterp(other);
    EXPECT_GE(Qo_GetNumMainWindows(), 1);
}

} // namespace

namespace {

// The presets take the ids 1 to 4, while faces counts from 0, hence faces[id - 1]. Id 1 is "System
// Monospaced" and id 4 is "WarpSans Bold".
TEST_F(CoreTest, PresetLogicalFontsFillTheirEntries) {
    QoOS2CreatePresetFonts();
    const char *faces[] = {"System Monospaced", "System Proportional", "WarpSans",
                           "WarpSans Bold"};
    for (int id = 1; id <= 4; id++) {
        const QoOS2LogFont &entry = qoOS2LogFonts[id];
        EXPECT_EQ(sizeof(FATTRS), entry.fattrs.usRecordLength) << id;
        EXPECT_STREQ(faces[id - 1], entry.fattrs.szFacename) << id;
        EXPECT_EQ(FATTR_FONTUSE_NOMIX, entry.fattrs.fsFontUse) << id;
        EXPECT_GT(entry.fattrs.lMaxBaselineExt, 0) << id;
        EXPECT_GT(entry.pointSize, 0) << id;
        EXPECT_EQ(1, entry.reserved[1]) << id;
    }
    // With 1 to 4 taken, the next font to be created gets 5.
    EXPECT_EQ(5, nextLogicalFont);
    EXPECT_NE(0UL, qoOS2PM.memPS);
}

} // namespace
