/* The internal function tables of the toolkit library (core, platform and Xlib emulation)
 * and, for code built with QO_USE_STUBS, the macros that route those calls through them. */
#ifndef QO_INT_DECLS_H
#define QO_INT_DECLS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Lays out three tables of function pointers and, under QO_USE_STUBS, turns ordinary calls by
   function name into calls through them. A call to a redirected name becomes a load of a table
   pointer, a load of one slot and an indirect call, so the caller needs no link-time reference to
   the function itself. Both sides agree only on slot positions, so the order of the members is a
   binary contract. Prototypes of the listed functions must come before this header, and the table
   pointers must be set before the first redirected call. */
typedef struct QoIntStubs {
    /* Sits first, so it can be read at offset 0 without knowing how many slots follow. It is not
       counted in the slot numbers, and moving it or changing its size could shift the slots behind
       it. */
    unsigned int magic;
    /* Untyped pointer to constant data, so a reader must cast it to a concrete type before use.
       Like magic it lies ahead of slot 0 and has no slot number. With 4-byte ints and pointers
       these two fields take 8 bytes, which puts slot n at offset 8 + 4 * n. */
    const void *hooks;
    /* __typeof__ copies the pointer type from the function's own prototype, so a changed signature
       reaches the slot without an edit here, and a table initializer with a mismatched function is
       diagnosed. The operand is not evaluated, so this line makes no reference to the function at
       link time. The prototype must already be visible, and the name must not yet be a macro. That
       is why the redirecting macros stand after the structs: expanded here, the operand would name
       a table member instead of the function. */
    __typeof__(&QoAllocWindow) qoAllocWindow; /* 0 */
    __typeof__(&QoBezierPoints) qoBezierPoints; /* 1 */
    __typeof__(&QoBezierScreenPoints) qoBezierScreenPoints; /* 2 */
    __typeof__(&QoBindDeadWindow) qoBindDeadWindow; /* 3 */
    __typeof__(&QoBindEventProc) qoBindEventProc; /* 4 */
    __typeof__(&QoBindFree) qoBindFree; /* 5 */
    __typeof__(&QoBindInit) qoBindInit; /* 6 */
    __typeof__(&QoChangeEventWindow) qoChangeEventWindow; /* 7 */
    __typeof__(&QoClipInit) qoClipInit; /* 8 */
    __typeof__(&QoComputeAnchor) qoComputeAnchor; /* 9 */
    __typeof__(&QoCopyAndGlobalEval) qoCopyAndGlobalEval; /* 10 */
    __typeof__(&QoCreateBindingProcedure) qoCreateBindingProcedure; /* 11 */
    __typeof__(&QoCreateCursorFromData) qoCreateCursorFromData; /* 12 */
    __typeof__(&QoCreateFrame) qoCreateFrame; /* 13 */
    __typeof__(&QoCreateMainWindow) qoCreateMainWindow; /* 14 */
    __typeof__(&QoCurrentTime) qoCurrentTime; /* 15 */
    __typeof__(&QoDeleteAllImages) qoDeleteAllImages; /* 16 */
    __typeof__(&QoDoConfigureNotify) qoDoConfigureNotify; /* 17 */
    __typeof__(&QoDrawInsetFocusHighlight) qoDrawInsetFocusHighlight; /* 18 */
    __typeof__(&QoEventDeadWindow) qoEventDeadWindow; /* 19 */
    __typeof__(&QoFillPolygon) qoFillPolygon; /* 20 */
    __typeof__(&QoFindStateNum) qoFindStateNum; /* 21 */
    __typeof__(&QoFindStateString) qoFindStateString; /* 22 */
    __typeof__(&QoFocusDeadWindow) qoFocusDeadWindow; /* 23 */
    __typeof__(&QoFocusFilterEvent) qoFocusFilterEvent; /* 24 */
    __typeof__(&QoFocusKeyEvent) qoFocusKeyEvent; /* 25 */
    __typeof__(&QoFontPkgInit) qoFontPkgInit; /* 26 */
    __typeof__(&QoFontPkgFree) qoFontPkgFree; /* 27 */
    __typeof__(&QoFreeBindingTags) qoFreeBindingTags; /* 28 */
    /* Member names are the function names with the first letter in lower case, so QopFreeCursor
       becomes qopFreeCursor. Since C names are case-sensitive, the member is a different token
       from the macro of the same spelling and is left alone when that macro expands. */
    __typeof__(&QopFreeCursor) qopFreeCursor; /* 29 */
    __typeof__(&QoGetBitmapData) qoGetBitmapData; /* 30 */
    __typeof__(&QoGetButtPoints) qoGetButtPoints; /* 31 */
    __typeof__(&QoGetCursorByName) qoGetCursorByName; /* 32 */
    __typeof__(&QoGetDefaultScreenName) qoGetDefaultScreenName; /* 33 */
    __typeof__(&QoGetDisplay) qoGetDisplay; /* 34 */
    __typeof__(&QoGetDisplayOf) qoGetDisplayOf; /* 35 */
    __typeof__(&QoGetFocusWin) qoGetFocusWin; /* 36 */
    __typeof__(&QoGetInterpNames) qoGetInterpNames; /* 37 */
    __typeof__(&QoGetMiterPoints) qoGetMiterPoints; /* 38 */
    __typeof__(&QoGetPointerCoords) qoGetPointerCoords; /* 39 */
    __typeof__(&QoGetServerInfo) qoGetServerInfo; /* 40 */
    __typeof__(&QoGrabDeadWindow) qoGrabDeadWindow; /* 41 */
    __typeof__(&QoGrabState) qoGrabState; /* 42 */
    __typeof__(&QoIncludePoint) qoIncludePoint; /* 43 */
    __typeof__(&QoInOutEvents) qoInOutEvents; /* 44 */
    __typeof__(&QoInstallFrameMenu) qoInstallFrameMenu; /* 45 */
    __typeof__(&QoKeysymToString) qoKeysymToString; /* 46 */
    __typeof__(&QoLineToArea) qoLineToArea; /* 47 */
    __typeof__(&QoLineToPoint) qoLineToPoint; /* 48 */
    __typeof__(&QoMakeBezierCurve) qoMakeBezierCurve; /* 49 */
    __typeof__(&QoMakeBezierPostscript) qoMakeBezierPostscript; /* 50 */
    __typeof__(&QoOptionClassChanged) qoOptionClassChanged; /* 51 */
    __typeof__(&QoOptionDeadWindow) qoOptionDeadWindow; /* 52 */
    __typeof__(&QoOvalToArea) qoOvalToArea; /* 53 */
    __typeof__(&QoOvalToPoint) qoOvalToPoint; /* 54 */
    __typeof__(&QopChangeFocus) qopChangeFocus; /* 55 */
    __typeof__(&QopCloseDisplay) qopCloseDisplay; /* 56 */
    __typeof__(&QopClaimFocus) qopClaimFocus; /* 57 */
    __typeof__(&QopDisplayWarning) qopDisplayWarning; /* 58 */
    __typeof__(&QopGetAppName) qopGetAppName; /* 59 */
    __typeof__(&QopGetOtherWindow) qopGetOtherWindow; /* 60 */
    __typeof__(&QopGetWrapperWindow) qopGetWrapperWindow; /* 61 */
    __typeof__(&QopInit) qopInit; /* 62 */
    __typeof__(&QopInitializeMenuBindings) qopInitializeMenuBindings; /* 63 */
    __typeof__(&QopMakeContainer) qopMakeContainer; /* 64 */
    __typeof__(&QopMakeMenuWindow) qopMakeMenuWindow; /* 65 */
    __typeof__(&QopMakeWindow) qopMakeWindow; /* 66 */
    __typeof__(&QopMenuNotifyToplevelCreate) qopMenuNotifyToplevelCreate; /* 67 */
    __typeof__(&QopOpenDisplay) qopOpenDisplay; /* 68 */
    __typeof__(&QoPointerEvent) qoPointerEvent; /* 69 */
    __typeof__(&QoPolygonToArea) qoPolygonToArea; /* 70 */
    __typeof__(&QoPolygonToPoint) qoPolygonToPoint; /* 71 */
    __typeof__(&QoPositionInTree) qoPositionInTree; /* 72 */
    __typeof__(&QopRedirectKeyEvent) qopRedirectKeyEvent; /* 73 */
    __typeof__(&QopSetMainMenubar) qopSetMainMenubar; /* 74 */
    __typeof__(&QopUseWindow) qopUseWindow; /* 75 */
    __typeof__(&QopWindowWasRecentlyDeleted) qopWindowWasRecentlyDeleted; /* 76 */
    __typeof__(&QoQueueEventForAllChildren) qoQueueEventForAllChildren; /* 77 */
    __typeof__(&QoReadBitmapFile) qoReadBitmapFile; /* 78 */
    __typeof__(&QoScrollWindow) qoScrollWindow; /* 79 */
    __typeof__(&QoSelDeadWindow) qoSelDeadWindow; /* 80 */
    __typeof__(&QoSelEventProc) qoSelEventProc; /* 81 */
    __typeof__(&QoSelInit) qoSelInit; /* 82 */
    __typeof__(&QoSelPropProc) qoSelPropProc; /* 83 */
    __typeof__(&QoSetClassProcs) qoSetClassProcs; /* 84 */
    __typeof__(&QoSetWindowMenuBar) qoSetWindowMenuBar; /* 85 */
    __typeof__(&QoStringToKeysym) qoStringToKeysym; /* 86 */
    __typeof__(&QoThickPolyLineToArea) qoThickPolyLineToArea; /* 87 */
    __typeof__(&QoWmAddToColormapWindows) qoWmAddToColormapWindows; /* 88 */
    __typeof__(&QoWmDeadWindow) qoWmDeadWindow; /* 89 */
    __typeof__(&QoWmFocusToplevel) qoWmFocusToplevel; /* 90 */
    __typeof__(&QoWmMapWindow) qoWmMapWindow; /* 91 */
    __typeof__(&QoWmNewWindow) qoWmNewWindow; /* 92 */
    __typeof__(&QoWmProtocolEventProc) qoWmProtocolEventProc; /* 93 */
    __typeof__(&QoWmRemoveFromColormapWindows) qoWmRemoveFromColormapWindows; /* 94 */
    __typeof__(&QoWmRestackToplevel) qoWmRestackToplevel; /* 95 */
    __typeof__(&QoWmSetClass) qoWmSetClass; /* 96 */
    __typeof__(&QoWmUnmapWindow) qoWmUnmapWindow; /* 97 */
    /* The roughly alphabetical order starts again here. Callers find a slot by its compiled-in
       position, so a function added to this table belongs after the last slot even when its name
       would sort earlier. Inserting one at its alphabetical place would shift all the slots behind
       it, and callers built against the old layout would reach the wrong functions. */
    __typeof__(&QoDebugBitmap) qoDebugBitmap; /* 98 */
    __typeof__(&QoDebugBorder) qoDebugBorder; /* 99 */
    __typeof__(&QoDebugCursor) qoDebugCursor; /* 100 */
    __typeof__(&QoDebugColor) qoDebugColor; /* 101 */
    __typeof__(&QoDebugConfig) qoDebugConfig; /* 102 */
    __typeof__(&QoDebugFont) qoDebugFont; /* 103 */
    /* A separate slot from qoFindStateNum at 21. C has no overloading, so a variant with another
       name needs its own entry, and the two may differ in signature because each type is taken
       from its own prototype. */
    __typeof__(&QoFindStateNumObj) qoFindStateNumObj; /* 104 */
    __typeof__(&QoGetBitmapPredefTable) qoGetBitmapPredefTable; /* 105 */
    __typeof__(&QoGetDisplayList) qoGetDisplayList; /* 106 */
    __typeof__(&QoGetMainInfoList) qoGetMainInfoList; /* 107 */
    __typeof__(&QoGetWindowFromObj) qoGetWindowFromObj; /* 108 */
    __typeof__(&QopGetString) qopGetString; /* 109 */
    __typeof__(&QopGetSubFonts) qopGetSubFonts; /* 110 */
    __typeof__(&QopGetSystemDefault) qopGetSystemDefault; /* 111 */
    /* Last slot, at offset 8 + 4 * 112 = 456 with 4-byte pointers, which makes the struct 460
       bytes long. A function appended after it would take number 113 and leave the existing
       offsets as they are. */
    __typeof__(&QopMenuThreadInit) qopMenuThreadInit; /* 112 */
} QoIntStubs;

/* Number of function slots, without magic and hooks: the last index plus one, 112 + 1 = 113. It is
   a plain literal that the compiler does not compare with the struct, so appending a slot means
   raising it by hand in the same edit. */
#define QOINTSTUBS_SLOTS 113

/* Same shape as the core table, with two leading fields and then numbered slots, but reached
   through its own pointer and numbered from 0 again. A slot number therefore means nothing without
   its table: slot 3 is QopGetMS here and QoBindDeadWindow in the core table. */
typedef struct QoIntPlatStubs {
    unsigned int magic;
    const void *hooks;
    __typeof__(&QoAlignImageData) qoAlignImageData; /* 0 */
    /* Holds position 1 open so that the later slots keep their numbers. If it were removed,
       QopGetMS would move from slot 3 to slot 2, and a caller built to find
       QoGenerateActivateEvents at slot 2 would call QopGetMS with the wrong arguments. */
    void (*reserved1)(void);
    __typeof__(&QoGenerateActivateEvents) qoGenerateActivateEvents; /* 2 */
    __typeof__(&QopGetMS) qopGetMS; /* 3 */
    __typeof__(&QoPointerDeadWindow) qoPointerDeadWindow; /* 4 */
    __typeof__(&QopPrintWindowId) qopPrintWindowId; /* 5 */
    __typeof__(&QopScanWindowId) qopScanWindowId; /* 6 */
    __typeof__(&QopSetCapture) qopSetCapture; /* 7 */
    __typeof__(&QopSetCursor) qopSetCursor; /* 8 */
    __typeof__(&QopWmSetState) qopWmSetState; /* 9 */
    __typeof__(&QoSetPixmapColormap) qoSetPixmapColormap; /* 10 */
    /* The type void (*)(void) only gives the slot the size of a function pointer and does not
       describe a callable function. Putting a function here means replacing the whole member with
       a __typeof__ line. The slot count stays at 45, because reserved places are already counted. */
    void (*reserved11)(void);
    /* From here on, most slots take their types from functions with QoOS2 names. The struct has no
       platform condition around it, so any source that includes this header needs those prototypes
       in scope, even if it uses just the core table. */
    __typeof__(&QoOS2ClipboardRender) qoOS2ClipboardRender; /* 12 */
    __typeof__(&QoOS2EmbeddedEventProc) qoOS2EmbeddedEventProc; /* 13 */
    __typeof__(&QoOS2FillRect) qoOS2FillRect; /* 14 */
    __typeof__(&QoOS2GetBorderPixels) qoOS2GetBorderPixels; /* 15 */
    __typeof__(&QoOS2GetDrawablePS) qoOS2GetDrawablePS; /* 16 */
    __typeof__(&QoOS2GetModifierState) qoOS2GetModifierState; /* 17 */
    __typeof__(&QoOS2GetSystemPalette) qoOS2GetSystemPalette; /* 18 */
    __typeof__(&QoOS2GetWrapperWindow) qoOS2GetWrapperWindow; /* 19 */
    __typeof__(&QoOS2HandleMenuEvent) qoOS2HandleMenuEvent; /* 20 */
    __typeof__(&QoOS2IndexOfColor) qoOS2IndexOfColor; /* 21 */
    __typeof__(&QoOS2ReleaseDrawablePS) qoOS2ReleaseDrawablePS; /* 22 */
    __typeof__(&QoOS2ResendEvent) qoOS2ResendEvent; /* 23 */
    __typeof__(&QoOS2SelectPalette) qoOS2SelectPalette; /* 24 */
    __typeof__(&QoOS2SetMenu) qoOS2SetMenu; /* 25 */
    __typeof__(&QoOS2SetWindowPos) qoOS2SetWindowPos; /* 26 */
    __typeof__(&QoOS2WmCleanup) qoOS2WmCleanup; /* 27 */
    __typeof__(&QoOS2XCleanup) qoOS2XCleanup; /* 28 */
    __typeof__(&QoOS2XInit) qoOS2XInit; /* 29 */
    __typeof__(&QoOS2SetForegroundWindow) qoOS2SetForegroundWindow; /* 30 */
    /* Together with reserved33 this brackets QoOS2GetMenuSystemDefault and pins it at slot 32.
       Neither placeholder can be dropped on its own: losing this one alone would move the slots
       from 32 onwards down by one place. */
    void (*reserved31)(void);
    __typeof__(&QoOS2GetMenuSystemDefault) qoOS2GetMenuSystemDefault; /* 32 */
    void (*reserved33)(void);
    __typeof__(&QoOS2SetStipple) qoOS2SetStipple; /* 34 */
    __typeof__(&QoOS2UnsetStipple) qoOS2UnsetStipple; /* 35 */
    __typeof__(&QoOS2InitPM) qoOS2InitPM; /* 36 */
    __typeof__(&QoOS2ExitPM) qoOS2ExitPM; /* 37 */
    __typeof__(&QoOS2WindowHeight) qoOS2WindowHeight; /* 38 */
    __typeof__(&QoOS2HwndHeight) qoOS2HwndHeight; /* 39 */
    __typeof__(&QoOS2TranslateY) qoOS2TranslateY; /* 40 */
    __typeof__(&QoOS2ReverseImageLines) qoOS2ReverseImageLines; /* 41 */
    __typeof__(&QoOS2SelectFont) qoOS2SelectFont; /* 42 */
    __typeof__(&QoOS2QueryTextWidth) qoOS2QueryTextWidth; /* 43 */
    __typeof__(&QoOS2CharString) qoOS2CharString; /* 44 */
} QoIntPlatStubs;

/* Counts the four reserved places as well: slots 0 to 44 make 45, of which 41 name a function.
   Code that walks the table by this number also meets slots 1, 11, 31 and 33, which have no
   declared signature. */
#define QOINTPLATSTUBS_SLOTS 45

/* Table for functions that carry Xlib names, plus QoPutImage. The slot types come from whatever
   prototypes are in scope under those names, so the Xlib declarations have to be included first,
   and they should be the same ones for the code that fills the table and the code that calls
   through it. */
typedef struct QoIntXlibStubs {
    unsigned int magic;
    const void *hooks;
    __typeof__(&XSetDashes) xSetDashes; /* 0 */
    __typeof__(&XGetModifierMapping) xGetModifierMapping; /* 1 */
    __typeof__(&XCreateImage) xCreateImage; /* 2 */
    __typeof__(&XGetImage) xGetImage; /* 3 */
    __typeof__(&XGetAtomName) xGetAtomName; /* 4 */
    __typeof__(&XKeysymToString) xKeysymToString; /* 5 */
    __typeof__(&XCreateColormap) xCreateColormap; /* 6 */
    __typeof__(&XCreatePixmapCursor) xCreatePixmapCursor; /* 7 */
    __typeof__(&XCreateGlyphCursor) xCreateGlyphCursor; /* 8 */
    __typeof__(&XGContextFromGC) xGContextFromGC; /* 9 */
    __typeof__(&XListHosts) xListHosts; /* 10 */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    /* Newer Xlib headers mark XKeycodeToKeysym as deprecated, and just naming it inside __typeof__
       is enough to raise the warning, which would stop a build that treats warnings as errors. The
       push and pop around this member limit the suppression to it, so other deprecated uses are
       still reported. */
    __typeof__(&XKeycodeToKeysym) xKeycodeToKeysym; /* 11 */
#pragma GCC diagnostic pop
    __typeof__(&XStringToKeysym) xStringToKeysym; /* 12 */
    __typeof__(&XRootWindow) xRootWindow; /* 13 */
    /* Shows what __typeof__ saves: XSetErrorHandler takes a pointer to a handler function and
       returns one too, so the slot is a pointer to a function that returns a function pointer.
       Written out by hand, that type would be easy to get wrong. */
    __typeof__(&XSetErrorHandler) xSetErrorHandler; /* 14 */
    __typeof__(&XIconifyWindow) xIconifyWindow; /* 15 */
    __typeof__(&XWithdrawWindow) xWithdrawWindow; /* 16 */
    __typeof__(&XGetWMColormapWindows) xGetWMColormapWindows; /* 17 */
    __typeof__(&XAllocColor) xAllocColor; /* 18 */
    __typeof__(&XBell) xBell; /* 19 */
    __typeof__(&XChangeProperty) xChangeProperty; /* 20 */
    __typeof__(&XChangeWindowAttributes) xChangeWindowAttributes; /* 21 */
    __typeof__(&XClearWindow) xClearWindow; /* 22 */
    __typeof__(&XConfigureWindow) xConfigureWindow; /* 23 */
    __typeof__(&XCopyArea) xCopyArea; /* 24 */
    __typeof__(&XCopyPlane) xCopyPlane; /* 25 */
    __typeof__(&XCreateBitmapFromData) xCreateBitmapFromData; /* 26 */
    __typeof__(&XDefineCursor) xDefineCursor; /* 27 */
    __typeof__(&XDeleteProperty) xDeleteProperty; /* 28 */
    __typeof__(&XDestroyWindow) xDestroyWindow; /* 29 */
    __typeof__(&XDrawArc) xDrawArc; /* 30 */
    __typeof__(&XDrawLines) xDrawLines; /* 31 */
    __typeof__(&XDrawRectangle) xDrawRectangle; /* 32 */
    __typeof__(&XFillArc) xFillArc; /* 33 */
    __typeof__(&XFillPolygon) xFillPolygon; /* 34 */
    __typeof__(&XFillRectangles) xFillRectangles; /* 35 */
    __typeof__(&XForceScreenSaver) xForceScreenSaver; /* 36 */
    __typeof__(&XFreeColormap) xFreeColormap; /* 37 */
    __typeof__(&XFreeColors) xFreeColors; /* 38 */
    __typeof__(&XFreeCursor) xFreeCursor; /* 39 */
    __typeof__(&XFreeModifiermap) xFreeModifiermap; /* 40 */
    __typeof__(&XGetGeometry) xGetGeometry; /* 41 */
    __typeof__(&XGetInputFocus) xGetInputFocus; /* 42 */
    __typeof__(&XGetWindowProperty) xGetWindowProperty; /* 43 */
    __typeof__(&XGetWindowAttributes) xGetWindowAttributes; /* 44 */
    __typeof__(&XGrabKeyboard) xGrabKeyboard; /* 45 */
    __typeof__(&XGrabPointer) xGrabPointer; /* 46 */
    __typeof__(&XKeysymToKeycode) xKeysymToKeycode; /* 47 */
    __typeof__(&XLookupColor) xLookupColor; /* 48 */
    __typeof__(&XMapWindow) xMapWindow; /* 49 */
    __typeof__(&XMoveResizeWindow) xMoveResizeWindow; /* 50 */
    __typeof__(&XMoveWindow) xMoveWindow; /* 51 */
    __typeof__(&XNextEvent) xNextEvent; /* 52 */
    __typeof__(&XPutBackEvent) xPutBackEvent; /* 53 */
    __typeof__(&XQueryColors) xQueryColors; /* 54 */
    __typeof__(&XQueryPointer) xQueryPointer; /* 55 */
    __typeof__(&XQueryTree) xQueryTree; /* 56 */
    __typeof__(&XRaiseWindow) xRaiseWindow; /* 57 */
    __typeof__(&XRefreshKeyboardMapping) xRefreshKeyboardMapping; /* 58 */
    __typeof__(&XResizeWindow) xResizeWindow; /* 59 */
    __typeof__(&XSelectInput) xSelectInput; /* 60 */
    __typeof__(&XSendEvent) xSendEvent; /* 61 */
    __typeof__(&XSetCommand) xSetCommand; /* 62 */
    __typeof__(&XSetIconName) xSetIconName; /* 63 */
    __typeof__(&XSetInputFocus) xSetInputFocus; /* 64 */
    __typeof__(&XSetSelectionOwner) xSetSelectionOwner; /* 65 */
    __typeof__(&XSetWindowBackground) xSetWindowBackground; /* 66 */
    __typeof__(&XSetWindowBackgroundPixmap) xSetWindowBackgroundPixmap; /* 67 */
    __typeof__(&XSetWindowBorder) xSetWindowBorder; /* 68 */
    __typeof__(&XSetWindowBorderPixmap) xSetWindowBorderPixmap; /* 69 */
    __typeof__(&XSetWindowBorderWidth) xSetWindowBorderWidth; /* 70 */
    __typeof__(&XSetWindowColormap) xSetWindowColormap; /* 71 */
    __typeof__(&XTranslateCoordinates) xTranslateCoordinates; /* 72 */
    __typeof__(&XUngrabKeyboard) xUngrabKeyboard; /* 73 */
    __typeof__(&XUngrabPointer) xUngrabPointer; /* 74 */
    __typeof__(&XUnmapWindow) xUnmapWindow; /* 75 */
    __typeof__(&XWindowEvent) xWindowEvent; /* 76 */
    __typeof__(&XDestroyIC) xDestroyIC; /* 77 */
    __typeof__(&XFilterEvent) xFilterEvent; /* 78 */
    __typeof__(&XmbLookupString) xmbLookupString; /* 79 */
    /* Belongs to this table in spite of its Qo prefix, so calls to it need the Xlib table pointer
       to be set, not the core one. The prefix of a name does not tell which table holds it. */
    __typeof__(&QoPutImage) qoPutImage; /* 80 */
    /* Keeps XParseColor at slot 82 and the slots after it in place. It is the one position in this
       table without a declared function, and it still counts towards the total of 107. */
    void (*reserved81)(void);
    __typeof__(&XParseColor) xParseColor; /* 82 */
    __typeof__(&XCreateGC) xCreateGC; /* 83 */
    __typeof__(&XFreeGC) xFreeGC; /* 84 */
    __typeof__(&XInternAtom) xInternAtom; /* 85 */
    __typeof__(&XSetBackground) xSetBackground; /* 86 */
    __typeof__(&XSetForeground) xSetForeground; /* 87 */
    __typeof__(&XSetClipMask) xSetClipMask; /* 88 */
    __typeof__(&XSetClipOrigin) xSetClipOrigin; /* 89 */
    __typeof__(&XSetTSOrigin) xSetTSOrigin; /* 90 */
    __typeof__(&XChangeGC) xChangeGC; /* 91 */
    __typeof__(&XSetFont) xSetFont; /* 92 */
    __typeof__(&XSetArcMode) xSetArcMode; /* 93 */
    __typeof__(&XSetStipple) xSetStipple; /* 94 */
    __typeof__(&XSetFillRule) xSetFillRule; /* 95 */
    __typeof__(&XSetFillStyle) xSetFillStyle; /* 96 */
    __typeof__(&XSetFunction) xSetFunction; /* 97 */
    __typeof__(&XSetLineAttributes) xSetLineAttributes; /* 98 */
    /* The lower-case rule applies to the first letter after the underscore, giving
       _xInitImageFuncPtrs. The underscore stays in both the member and the macro. */
    __typeof__(&_XInitImageFuncPtrs) _xInitImageFuncPtrs; /* 99 */
    __typeof__(&XCreateIC) xCreateIC; /* 100 */
    __typeof__(&XGetVisualInfo) xGetVisualInfo; /* 101 */
    __typeof__(&XSetWMClientMachine) xSetWMClientMachine; /* 102 */
    __typeof__(&XStringListToTextProperty) xStringListToTextProperty; /* 103 */
    __typeof__(&XDrawLine) xDrawLine; /* 104 */
    __typeof__(&XWarpPointer) xWarpPointer; /* 105 */
    /* Easily confused with xFillRectangles at slot 35. In Xlib the singular call takes x, y, width
       and height, while the plural takes an array of rectangles and a count. The same kind of pair
       exists for xDrawLine at 104 and xDrawLines at 31, so check the final letter when wiring
       either one. */
    __typeof__(&XFillRectangle) xFillRectangle; /* 106 */
} QoIntXlibStubs;

/* Slots 0 to 106 give 107 entries, 106 of them named functions and one reserved. As with the other
   two counts, this literal has to be kept in step with the struct by hand. */
#define QOINTXLIBSTUBS_SLOTS 107

/* Declared whether or not QO_USE_STUBS is set, so the code that defines the tables sees the same
   types as the code that calls through them. The objects are const: slots are fixed by the
   initializer, a pointer to a table must point to const, and replacing a function at run time by
   writing to a slot is not allowed. In C++, the explicit extern matters because a namespace-scope
   const object would otherwise have internal linkage. */
extern const QoIntStubs qoIntStubs;
extern const QoIntPlatStubs qoIntPlatStubs;
extern const QoIntXlibStubs qoIntXlibStubs;

#ifdef __cplusplus
}
#endif

#ifdef QO_USE_STUBS
/* These macros take no parameters, so they replace the bare name wherever it appears as a token,
   not just in calls. A prototype or definition of QoAllocWindow read after this point would be
   rewritten into a member access and fail to compile. Headers that declare these functions must
   therefore be included earlier, and a source that defines one of them must be built without
   QO_USE_STUBS. The expansion reads qoIntStubsPtr afresh at each use, so that pointer must be
   declared and valid whenever such a call runs. */
#define QoAllocWindow (qoIntStubsPtr->qoAllocWindow)
#define QoCreateFrame (qoIntStubsPtr->qoCreateFrame)
#define QoCreateMainWindow (qoIntStubsPtr->qoCreateMainWindow)
#define QoCurrentTime (qoIntStubsPtr->qoCurrentTime)
#define QoDoConfigureNotify (qoIntStubsPtr->qoDoConfigureNotify)
#define QoEventDeadWindow (qoIntStubsPtr->qoEventDeadWindow)
#define QoGetDefaultScreenName (qoIntStubsPtr->qoGetDefaultScreenName)
/* The preprocessor matches whole identifiers, so this does not affect QoGetDisplayOf or
   QoGetDisplayList, which have macros of their own. The order of the three definitions does not
   matter either. */
#define QoGetDisplay (qoIntStubsPtr->qoGetDisplay)
#define QoGetServerInfo (qoIntStubsPtr->qoGetServerInfo)
#define QopCloseDisplay (qoIntStubsPtr->qopCloseDisplay)
#define QopDisplayWarning (qoIntStubsPtr->qopDisplayWarning)
#define QopGetAppName (qoIntStubsPtr->qopGetAppName)
/* The initialization call is itself redirected. Stub-built code therefore cannot rely on QopInit
   to set qoIntStubsPtr, because the pointer is read to find QopInit in the first place. */
#define QopInit (qoIntStubsPtr->qopInit)
#define QopMakeWindow (qoIntStubsPtr->qopMakeWindow)
#define QopOpenDisplay (qoIntStubsPtr->qopOpenDisplay)
#define QopWindowWasRecentlyDeleted (qoIntStubsPtr->qopWindowWasRecentlyDeleted)
#define QoInstallFrameMenu (qoIntStubsPtr->qoInstallFrameMenu)
#define QopGetOtherWindow (qoIntStubsPtr->qopGetOtherWindow)
#define QopMakeContainer (qoIntStubsPtr->qopMakeContainer)
#define QopMakeMenuWindow (qoIntStubsPtr->qopMakeMenuWindow)
#define QopInitializeMenuBindings (qoIntStubsPtr->qopInitializeMenuBindings)
#define QopMenuThreadInit (qoIntStubsPtr->qopMenuThreadInit)
#define QopUseWindow (qoIntStubsPtr->qopUseWindow)
/* Used without parentheses, the name yields the function pointer stored in the slot, so it can be
   passed as a callback just like the plain function name. Writing &QoWmProtocolEventProc is
   different under these macros: it gives the address of the slot, a pointer to a function pointer,
   which does not match a callback parameter. */
#define QoWmProtocolEventProc (qoIntStubsPtr->qoWmProtocolEventProc)
#define QoSetWindowMenuBar (qoIntStubsPtr->qoSetWindowMenuBar)
#define QopSetMainMenubar (qoIntStubsPtr->qopSetMainMenubar)
#define QopMenuNotifyToplevelCreate (qoIntStubsPtr->qopMenuNotifyToplevelCreate)
#define QoQueueEventForAllChildren (qoIntStubsPtr->qoQueueEventForAllChildren)
#define QoSetClassProcs (qoIntStubsPtr->qoSetClassProcs)
#define QoWmAddToColormapWindows (qoIntStubsPtr->qoWmAddToColormapWindows)
#define QoWmDeadWindow (qoIntStubsPtr->qoWmDeadWindow)
#define QoWmMapWindow (qoIntStubsPtr->qoWmMapWindow)
#define QoWmNewWindow (qoIntStubsPtr->qoWmNewWindow)
#define QoWmRemoveFromColormapWindows (qoIntStubsPtr->qoWmRemoveFromColormapWindows)
#define QoWmRestackToplevel (qoIntStubsPtr->qoWmRestackToplevel)
#define QoWmSetClass (qoIntStubsPtr->qoWmSetClass)
#define QoWmUnmapWindow (qoIntStubsPtr->qoWmUnmapWindow)
#define QoGetDisplayList (qoIntStubsPtr->qoGetDisplayList)
#define QoGetMainInfoList (qoIntStubsPtr->qoGetMainInfoList)
#define QoComputeAnchor (qoIntStubsPtr->qoComputeAnchor)
#define QoFindStateNum (qoIntStubsPtr->qoFindStateNum)
#define QoFindStateString (qoIntStubsPtr->qoFindStateString)
#define QoFindStateNumObj (qoIntStubsPtr->qoFindStateNumObj)
#define QoDebugConfig (qoIntStubsPtr->qoDebugConfig)
#define QoGetWindowFromObj (qoIntStubsPtr->qoGetWindowFromObj)
#define QoOptionDeadWindow (qoIntStubsPtr->qoOptionDeadWindow)
#define QoOptionClassChanged (qoIntStubsPtr->qoOptionClassChanged)
#define QoGetBitmapData (qoIntStubsPtr->qoGetBitmapData)
#define QoGetBitmapPredefTable (qoIntStubsPtr->qoGetBitmapPredefTable)
/* First name routed through the platform table. Its pointer is separate from the core one, so a
   source that mixes both kinds of call needs both set. A valid qoIntStubsPtr does nothing for
   QopGetMS, which is read from slot 3 of the other table. */
#define QopGetMS (qoIntPlatStubsPtr->qopGetMS)
#define QopPrintWindowId (qoIntPlatStubsPtr->qopPrintWindowId)
#define QopScanWindowId (qoIntPlatStubsPtr->qopScanWindowId)
#define QopWmSetState (qoIntPlatStubsPtr->qopWmSetState)
#define QoOS2EmbeddedEventProc (qoIntPlatStubsPtr->qoOS2EmbeddedEventProc)
#define QoOS2GetSystemPalette (qoIntPlatStubsPtr->qoOS2GetSystemPalette)
#define QoOS2GetWrapperWindow (qoIntPlatStubsPtr->qoOS2GetWrapperWindow)
#define QoOS2SetMenu (qoIntPlatStubsPtr->qoOS2SetMenu)
#define QoOS2HandleMenuEvent (qoIntPlatStubsPtr->qoOS2HandleMenuEvent)
#define QoOS2GetMenuSystemDefault (qoIntPlatStubsPtr->qoOS2GetMenuSystemDefault)
#define QoOS2WmCleanup (qoIntPlatStubsPtr->qoOS2WmCleanup)
#define QoOS2SetForegroundWindow (qoIntPlatStubsPtr->qoOS2SetForegroundWindow)
#define QoOS2SetWindowPos (qoIntPlatStubsPtr->qoOS2SetWindowPos)
#define QoOS2XCleanup (qoIntPlatStubsPtr->qoOS2XCleanup)
#define QoOS2XInit (qoIntPlatStubsPtr->qoOS2XInit)
#define QoOS2InitPM (qoIntPlatStubsPtr->qoOS2InitPM)
#define QoOS2ExitPM (qoIntPlatStubsPtr->qoOS2ExitPM)
#define QoOS2WindowHeight (qoIntPlatStubsPtr->qoOS2WindowHeight)
#define QoOS2HwndHeight (qoIntPlatStubsPtr->qoOS2HwndHeight)
#define QoOS2TranslateY (qoIntPlatStubsPtr->qoOS2TranslateY)
/* From here names that look like plain Xlib calls are redirected too. The calling source stays
   unchanged, but the call goes to the function in slot 4 of the Xlib table, not to a symbol bound
   by the linker. */
#define XGetAtomName (qoIntXlibStubsPtr->xGetAtomName)
#define XRootWindow (qoIntXlibStubsPtr->xRootWindow)
/* pointer and keyboard input */
#define QoChangeEventWindow (qoIntStubsPtr->qoChangeEventWindow)
#define QoInOutEvents (qoIntStubsPtr->qoInOutEvents)
#define QopChangeFocus (qoIntStubsPtr->qopChangeFocus)
#define QoPositionInTree (qoIntStubsPtr->qoPositionInTree)
/* The tables alternate within this group, so the pointer in each expansion has to be chosen by
   where the slot was declared, not by the neighbouring macro. QopChangeFocus just above uses the
   core table, while this one uses slot 2 of the platform table. */
#define QoGenerateActivateEvents (qoIntPlatStubsPtr->qoGenerateActivateEvents)
/* Goes through the platform table although QoPointerEvent, with a similar name, is slot 69 of the
   core table. Naming the wrong table pointer in such a macro gives a compile error about an
   unknown member, but only in a source that uses the name. */
#define QoPointerDeadWindow (qoIntPlatStubsPtr->qoPointerDeadWindow)
#define QopSetCapture (qoIntPlatStubsPtr->qopSetCapture)
#define QoOS2GetModifierState (qoIntPlatStubsPtr->qoOS2GetModifierState)
#define QoOS2ResendEvent (qoIntPlatStubsPtr->qoOS2ResendEvent)
#define QoBindDeadWindow (qoIntStubsPtr->qoBindDeadWindow)
#define QoCreateBindingProcedure (qoIntStubsPtr->qoCreateBindingProcedure)
#define QoBindEventProc (qoIntStubsPtr->qoBindEventProc)
#define QoBindFree (qoIntStubsPtr->qoBindFree)
#define QoBindInit (qoIntStubsPtr->qoBindInit)
#define QoCopyAndGlobalEval (qoIntStubsPtr->qoCopyAndGlobalEval)
#define QoFreeBindingTags (qoIntStubsPtr->qoFreeBindingTags)
#define QoGetDisplayOf (qoIntStubsPtr->qoGetDisplayOf)
#define QoGetPointerCoords (qoIntStubsPtr->qoGetPointerCoords)
/* Distinct from XKeysymToString a few lines below: this is core slot 46, the other is Xlib slot 5.
   Swapping one name for the other also changes which table the call depends on. */
#define QoKeysymToString (qoIntStubsPtr->qoKeysymToString)
#define QoStringToKeysym (qoIntStubsPtr->qoStringToKeysym)
#define QopGetString (qoIntStubsPtr->qopGetString)
#define XGetModifierMapping (qoIntXlibStubsPtr->xGetModifierMapping)
#define XKeysymToString (qoIntXlibStubsPtr->xKeysymToString)
#define XKeycodeToKeysym (qoIntXlibStubsPtr->xKeycodeToKeysym)
#define XStringToKeysym (qoIntXlibStubsPtr->xStringToKeysym)
#define XFreeModifiermap (qoIntXlibStubsPtr->xFreeModifiermap)
#define XGetInputFocus (qoIntXlibStubsPtr->xGetInputFocus)
#define XGrabKeyboard (qoIntXlibStubsPtr->xGrabKeyboard)
#define XGrabPointer (qoIntXlibStubsPtr->xGrabPointer)
#define XKeysymToKeycode (qoIntXlibStubsPtr->xKeysymToKeycode)
#define XQueryPointer (qoIntXlibStubsPtr->xQueryPointer)
#define XSetInputFocus (qoIntXlibStubsPtr->xSetInputFocus)
#define XUngrabKeyboard (qoIntXlibStubsPtr->xUngrabKeyboard)
#define XUngrabPointer (qoIntXlibStubsPtr->xUngrabPointer)
#define XWarpPointer (qoIntXlibStubsPtr->xWarpPointer)
#define XSetErrorHandler (qoIntXlibStubsPtr->xSetErrorHandler)
/* In C++ a redirected name cannot be qualified: ::XBell would expand to :: followed by a
   parenthesised expression, which is a syntax error. Putting the name in parentheses does not
   avoid the expansion either, since the macro has no parameters; only #undef does. */
#define XBell (qoIntXlibStubsPtr->xBell)
#define XChangeWindowAttributes (qoIntXlibStubsPtr->xChangeWindowAttributes)
#define XClearWindow (qoIntXlibStubsPtr->xClearWindow)
#define XConfigureWindow (qoIntXlibStubsPtr->xConfigureWindow)
#define XDefineCursor (qoIntXlibStubsPtr->xDefineCursor)
#define XDestroyWindow (qoIntXlibStubsPtr->xDestroyWindow)
#define XGetGeometry (qoIntXlibStubsPtr->xGetGeometry)
#define XMapWindow (qoIntXlibStubsPtr->xMapWindow)
#define XMoveResizeWindow (qoIntXlibStubsPtr->xMoveResizeWindow)
#define XMoveWindow (qoIntXlibStubsPtr->xMoveWindow)
#define XRaiseWindow (qoIntXlibStubsPtr->xRaiseWindow)
#define XRefreshKeyboardMapping (qoIntXlibStubsPtr->xRefreshKeyboardMapping)
#define XResizeWindow (qoIntXlibStubsPtr->xResizeWindow)
#define XSetWindowBackground (qoIntXlibStubsPtr->xSetWindowBackground)
#define XSetWindowBackgroundPixmap (qoIntXlibStubsPtr->xSetWindowBackgroundPixmap)
#define XSetWindowBorder (qoIntXlibStubsPtr->xSetWindowBorder)
#define XSetWindowBorderPixmap (qoIntXlibStubsPtr->xSetWindowBorderPixmap)
#define XSetWindowBorderWidth (qoIntXlibStubsPtr->xSetWindowBorderWidth)
#define XSetWindowColormap (qoIntXlibStubsPtr->xSetWindowColormap)
#define XUnmapWindow (qoIntXlibStubsPtr->xUnmapWindow)
#define XInternAtom (qoIntXlibStubsPtr->xInternAtom)
#define QoBezierPoints (qoIntStubsPtr->qoBezierPoints)
#define QoBezierScreenPoints (qoIntStubsPtr->qoBezierScreenPoints)
#define QoGetButtPoints (qoIntStubsPtr->qoGetButtPoints)
#define QoGetMiterPoints (qoIntStubsPtr->qoGetMiterPoints)
#define QoIncludePoint (qoIntStubsPtr->qoIncludePoint)
#define QoLineToArea (qoIntStubsPtr->qoLineToArea)
#define QoLineToPoint (qoIntStubsPtr->qoLineToPoint)
#define QoMakeBezierCurve (qoIntStubsPtr->qoMakeBezierCurve)
#define QoMakeBezierPostscript (qoIntStubsPtr->qoMakeBezierPostscript)
/* Core slot 20, while XFillPolygon is slot 34 of the Xlib table. They are separate functions with
   separate signatures, so the first letters of the name decide which one is reached. */
#define QoFillPolygon (qoIntStubsPtr->qoFillPolygon)
#define QoOvalToArea (qoIntStubsPtr->qoOvalToArea)
#define QoOvalToPoint (qoIntStubsPtr->qoOvalToPoint)
#define QoPolygonToArea (qoIntStubsPtr->qoPolygonToArea)
#define QoPolygonToPoint (qoIntStubsPtr->qoPolygonToPoint)
#define QoThickPolyLineToArea (qoIntStubsPtr->qoThickPolyLineToArea)
#define QoDrawInsetFocusHighlight (qoIntStubsPtr->qoDrawInsetFocusHighlight)
#define QoDebugBorder (qoIntStubsPtr->qoDebugBorder)
#define QoDebugColor (qoIntStubsPtr->qoDebugColor)
#define QoOS2GetBorderPixels (qoIntPlatStubsPtr->qoOS2GetBorderPixels)
#define QoOS2IndexOfColor (qoIntPlatStubsPtr->qoOS2IndexOfColor)
#define QoOS2SelectPalette (qoIntPlatStubsPtr->qoOS2SelectPalette)
#define XCreateColormap (qoIntXlibStubsPtr->xCreateColormap)
#define XAllocColor (qoIntXlibStubsPtr->xAllocColor)
#define XFreeColormap (qoIntXlibStubsPtr->xFreeColormap)
#define XFreeColors (qoIntXlibStubsPtr->xFreeColors)
#define XGetVisualInfo (qoIntXlibStubsPtr->xGetVisualInfo)
#define QoFontPkgInit (qoIntStubsPtr->qoFontPkgInit)
#define QoFontPkgFree (qoIntStubsPtr->qoFontPkgFree)
#define QoDeleteAllImages (qoIntStubsPtr->qoDeleteAllImages)
#define QoDebugFont (qoIntStubsPtr->qoDebugFont)
#define QopGetSubFonts (qoIntStubsPtr->qopGetSubFonts)
#define QoOS2SelectFont (qoIntPlatStubsPtr->qoOS2SelectFont)
#define QoOS2QueryTextWidth (qoIntPlatStubsPtr->qoOS2QueryTextWidth)
#define QoOS2CharString (qoIntPlatStubsPtr->qoOS2CharString)
#define QoCreateCursorFromData (qoIntStubsPtr->qoCreateCursorFromData)
#define QopFreeCursor (qoIntStubsPtr->qopFreeCursor)
#define QoGetCursorByName (qoIntStubsPtr->qoGetCursorByName)
#define QoGetInterpNames (qoIntStubsPtr->qoGetInterpNames)
#define QoReadBitmapFile (qoIntStubsPtr->qoReadBitmapFile)
#define QoScrollWindow (qoIntStubsPtr->qoScrollWindow)
#define QoDebugBitmap (qoIntStubsPtr->qoDebugBitmap)
#define QoDebugCursor (qoIntStubsPtr->qoDebugCursor)
#define QopGetSystemDefault (qoIntStubsPtr->qopGetSystemDefault)
#define QoAlignImageData (qoIntPlatStubsPtr->qoAlignImageData)
/* Platform slot 8, unlike QopFreeCursor and QoGetCursorByName, which are in the core table. Code
   that handles cursors through these names depends on both pointers. */
#define QopSetCursor (qoIntPlatStubsPtr->qopSetCursor)
#define QoSetPixmapColormap (qoIntPlatStubsPtr->qoSetPixmapColormap)
#define QoOS2ReverseImageLines (qoIntPlatStubsPtr->qoOS2ReverseImageLines)
#define XSetDashes (qoIntXlibStubsPtr->xSetDashes)
/* Creating an image goes through the table, but in Xlib the matching XDestroyImage is a macro that
   calls a function pointer stored in the image itself. That is why releasing an image needs no
   slot of its own. */
#define XCreateImage (qoIntXlibStubsPtr->xCreateImage)
#define XGetImage (qoIntXlibStubsPtr->xGetImage)
#define XCreatePixmapCursor (qoIntXlibStubsPtr->xCreatePixmapCursor)
#define XCreateGlyphCursor (qoIntXlibStubsPtr->xCreateGlyphCursor)
#define XGContextFromGC (qoIntXlibStubsPtr->xGContextFromGC)
#define XListHosts (qoIntXlibStubsPtr->xListHosts)
#define XIconifyWindow (qoIntXlibStubsPtr->xIconifyWindow)
#define XWithdrawWindow (qoIntXlibStubsPtr->xWithdrawWindow)
#define XGetWMColormapWindows (qoIntXlibStubsPtr->xGetWMColormapWindows)
#define XChangeProperty (qoIntXlibStubsPtr->xChangeProperty)
#define XCopyArea (qoIntXlibStubsPtr->xCopyArea)
#define XCopyPlane (qoIntXlibStubsPtr->xCopyPlane)
#define XCreateBitmapFromData (qoIntXlibStubsPtr->xCreateBitmapFromData)
#define XDeleteProperty (qoIntXlibStubsPtr->xDeleteProperty)
#define XDrawArc (qoIntXlibStubsPtr->xDrawArc)
#define XDrawLines (qoIntXlibStubsPtr->xDrawLines)
#define XDrawRectangle (qoIntXlibStubsPtr->xDrawRectangle)
#define XFillArc (qoIntXlibStubsPtr->xFillArc)
#define XFillPolygon (qoIntXlibStubsPtr->xFillPolygon)
#define XFillRectangles (qoIntXlibStubsPtr->xFillRectangles)
#define XForceScreenSaver (qoIntXlibStubsPtr->xForceScreenSaver)
#define XFreeCursor (qoIntXlibStubsPtr->xFreeCursor)
#define XGetWindowProperty (qoIntXlibStubsPtr->xGetWindowProperty)
#define XGetWindowAttributes (qoIntXlibStubsPtr->xGetWindowAttributes)
#define XLookupColor (qoIntXlibStubsPtr->xLookupColor)
#define XNextEvent (qoIntXlibStubsPtr->xNextEvent)
#define XPutBackEvent (qoIntXlibStubsPtr->xPutBackEvent)
#define XQueryColors (qoIntXlibStubsPtr->xQueryColors)
#define XQueryTree (qoIntXlibStubsPtr->xQueryTree)
#define XSelectInput (qoIntXlibStubsPtr->xSelectInput)
#define XSendEvent (qoIntXlibStubsPtr->xSendEvent)
#define XSetCommand (qoIntXlibStubsPtr->xSetCommand)
#define XSetIconName (qoIntXlibStubsPtr->xSetIconName)
#define XTranslateCoordinates (qoIntXlibStubsPtr->xTranslateCoordinates)
#define XWindowEvent (qoIntXlibStubsPtr->xWindowEvent)
#define XDestroyIC (qoIntXlibStubsPtr->xDestroyIC)
#define XFilterEvent (qoIntXlibStubsPtr->xFilterEvent)
#define XmbLookupString (qoIntXlibStubsPtr->xmbLookupString)
#define QoPutImage (qoIntXlibStubsPtr->qoPutImage)
/* XCreateGC and XFreeGC, at slots 83 and 84, are read through the same pointer, so a graphics
   context is released by the same table that created it as long as qoIntXlibStubsPtr is not
   changed in between. */
#define XCreateGC (qoIntXlibStubsPtr->xCreateGC)
#define XFreeGC (qoIntXlibStubsPtr->xFreeGC)
#define XSetBackground (qoIntXlibStubsPtr->xSetBackground)
#define XSetForeground (qoIntXlibStubsPtr->xSetForeground)
#define XSetClipMask (qoIntXlibStubsPtr->xSetClipMask)
#define XSetClipOrigin (qoIntXlibStubsPtr->xSetClipOrigin)
#define XSetTSOrigin (qoIntXlibStubsPtr->xSetTSOrigin)
#define XChangeGC (qoIntXlibStubsPtr->xChangeGC)
#define XSetFont (qoIntXlibStubsPtr->xSetFont)
#define XSetArcMode (qoIntXlibStubsPtr->xSetArcMode)
#define XSetStipple (qoIntXlibStubsPtr->xSetStipple)
#define XSetFillRule (qoIntXlibStubsPtr->xSetFillRule)
#define XSetFillStyle (qoIntXlibStubsPtr->xSetFillStyle)
#define XSetFunction (qoIntXlibStubsPtr->xSetFunction)
#define XSetLineAttributes (qoIntXlibStubsPtr->xSetLineAttributes)
#define _XInitImageFuncPtrs (qoIntXlibStubsPtr->_xInitImageFuncPtrs)
#define XCreateIC (qoIntXlibStubsPtr->xCreateIC)
#define XSetWMClientMachine (qoIntXlibStubsPtr->xSetWMClientMachine)
#define XStringListToTextProperty (qoIntXlibStubsPtr->xStringListToTextProperty)
#define XDrawLine (qoIntXlibStubsPtr->xDrawLine)
#define XFillRectangle (qoIntXlibStubsPtr->xFillRectangle)
#define QoFocusDeadWindow (qoIntStubsPtr->qoFocusDeadWindow)
#define QoFocusFilterEvent (qoIntStubsPtr->qoFocusFilterEvent)
#define QoFocusKeyEvent (qoIntStubsPtr->qoFocusKeyEvent)
#define QoGetFocusWin (qoIntStubsPtr->qoGetFocusWin)
#define QoGrabDeadWindow (qoIntStubsPtr->qoGrabDeadWindow)
#define QoGrabState (qoIntStubsPtr->qoGrabState)
#define QopClaimFocus (qoIntStubsPtr->qopClaimFocus)
#define QopGetWrapperWindow (qoIntStubsPtr->qopGetWrapperWindow)
#define QoPointerEvent (qoIntStubsPtr->qoPointerEvent)
#define QopRedirectKeyEvent (qoIntStubsPtr->qopRedirectKeyEvent)
#define QoWmFocusToplevel (qoIntStubsPtr->qoWmFocusToplevel)
#define QoOS2FillRect (qoIntPlatStubsPtr->qoOS2FillRect)
/* The macro order is free and carries no meaning for the layout. This name and
   QoOS2ReleaseDrawablePS stand side by side here but are slots 16 and 22, at offsets 72 and 96
   with 4-byte pointers. */
#define QoOS2GetDrawablePS (qoIntPlatStubsPtr->qoOS2GetDrawablePS)
#define QoOS2ReleaseDrawablePS (qoIntPlatStubsPtr->qoOS2ReleaseDrawablePS)
#define QoOS2SetStipple (qoIntPlatStubsPtr->qoOS2SetStipple)
#define QoOS2UnsetStipple (qoIntPlatStubsPtr->qoOS2UnsetStipple)
#define QoClipInit (qoIntStubsPtr->qoClipInit)
#define QoSelDeadWindow (qoIntStubsPtr->qoSelDeadWindow)
#define QoSelEventProc (qoIntStubsPtr->qoSelEventProc)
#define QoSelInit (qoIntStubsPtr->qoSelInit)
#define QoSelPropProc (qoIntStubsPtr->qoSelPropProc)
#define QoOS2ClipboardRender (qoIntPlatStubsPtr->qoOS2ClipboardRender)
/* A macro body is checked only where the macro is used, so a misspelt member in a new definition
   can go unnoticed until some source calls that function. When adding a redirect, add the slot to
   its struct first, raise the matching count, and then build a caller that uses the name with
   QO_USE_STUBS set. */
#define XSetSelectionOwner (qoIntXlibStubsPtr->xSetSelectionOwner)
#endif /* QO_USE_STUBS */

#endif /* QO_INT_DECLS_H */
