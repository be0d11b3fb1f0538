/* The five function tables that the toolkit publishes with package "Qo": slot order and
 * counts are the binary interface with extensions and are checked at compile time. */
#include "qoInt.h"
#include "qoOS2Int.h"

#include <cstddef>

extern "C" {

// Entries fill the structure by position: the magic number, the hooks pointer, then function slot
// 0. Hooks is NULL here and in the other three secondary tables, since qoStubs is the one that
// leads on to further tables. Being constexpr lets the assertions further down read the entries
// during compilation. A constexpr object has internal linkage unless an extern declaration came
// before it, so a table that other sources name has to be declared in a header first.
constexpr QoPlatStubs qoPlatStubs = {
    QO_STUB_MAGIC,
    NULL,
    Qo_AttachHWND, /* 0 */
    Qo_GetHMODULE, /* 1 */
    Qo_GetHWND, /* 2 */
    Qo_HWNDToWindow, /* 3 */
    Qo_PointerEvent, /* 4 */
    Qo_TranslateOS2Event, /* 5 */
};

// A new function belongs at the end, as slot 113. Inserting or removing an entry would move each
// later function to another number, and a caller that goes by position would then reach a
// different function. The order is not fully alphabetical: QoFontPkgInit stands before
// QoFontPkgFree, and the names start over at QoDebugBitmap in slot 98. The list must therefore not
// be sorted.
constexpr QoIntStubs qoIntStubs = {
    QO_STUB_MAGIC,
    NULL,
    QoAllocWindow, /* 0 */
    QoBezierPoints, /* 1 */
    QoBezierScreenPoints, /* 2 */
    QoBindDeadWindow, /* 3 */
    QoBindEventProc, /* 4 */
    QoBindFree, /* 5 */
    QoBindInit, /* 6 */
    QoChangeEventWindow, /* 7 */
    QoClipInit, /* 8 */
    QoComputeAnchor, /* 9 */
    QoCopyAndGlobalEval, /* 10 */
    QoCreateBindingProcedure, /* 11 */
    QoCreateCursorFromData, /* 12 */
    QoCreateFrame, /* 13 */
    QoCreateMainWindow, /* 14 */
    QoCurrentTime, /* 15 */
    QoDeleteAllImages, /* 16 */
    QoDoConfigureNotify, /* 17 */
    QoDrawInsetFocusHighlight, /* 18 */
    QoEventDeadWindow, /* 19 */
    QoFillPolygon, /* 20 */
    QoFindStateNum, /* 21 */
    QoFindStateString, /* 22 */
    QoFocusDeadWindow, /* 23 */
    QoFocusFilterEvent, /* 24 */
    QoFocusKeyEvent, /* 25 */
    QoFontPkgInit, /* 26 */
    QoFontPkgFree, /* 27 */
    QoFreeBindingTags, /* 28 */
    QopFreeCursor, /* 29 */
    QoGetBitmapData, /* 30 */
    QoGetButtPoints, /* 31 */
    QoGetCursorByName, /* 32 */
    QoGetDefaultScreenName, /* 33 */
    QoGetDisplay, /* 34 */
    QoGetDisplayOf, /* 35 */
    QoGetFocusWin, /* 36 */
    QoGetInterpNames, /* 37 */
    QoGetMiterPoints, /* 38 */
    QoGetPointerCoords, /* 39 */
    QoGetServerInfo, /* 40 */
    QoGrabDeadWindow, /* 41 */
    QoGrabState, /* 42 */
    QoIncludePoint, /* 43 */
    QoInOutEvents, /* 44 */
    QoInstallFrameMenu, /* 45 */
    QoKeysymToString, /* 46 */
    QoLineToArea, /* 47 */
    QoLineToPoint, /* 48 */
    QoMakeBezierCurve, /* 49 */
    QoMakeBezierPostscript, /* 50 */
    QoOptionClassChanged, /* 51 */
    QoOptionDeadWindow, /* 52 */
    QoOvalToArea, /* 53 */
    QoOvalToPoint, /* 54 */
    QopChangeFocus, /* 55 */
    QopCloseDisplay, /* 56 */
    QopClaimFocus, /* 57 */
    QopDisplayWarning, /* 58 */
    QopGetAppName, /* 59 */
    QopGetOtherWindow, /* 60 */
    QopGetWrapperWindow, /* 61 */
    QopInit, /* 62 */
    QopInitializeMenuBindings, /* 63 */
    QopMakeContainer, /* 64 */
    QopMakeMenuWindow, /* 65 */
    QopMakeWindow, /* 66 */
    QopMenuNotifyToplevelCreate, /* 67 */
    QopOpenDisplay, /* 68 */
    QoPointerEvent, /* 69 */
    QoPolygonToArea, /* 70 */
    QoPolygonToPoint, /* 71 */
    QoPositionInTree, /* 72 */
    QopRedirectKeyEvent, /* 73 */
    QopSetMainMenubar, /* 74 */
    QopUseWindow, /* 75 */
    QopWindowWasRecentlyDeleted, /* 76 */
    QoQueueEventForAllChildren, /* 77 */
    QoReadBitmapFile, /* 78 */
    QoScrollWindow, /* 79 */
    QoSelDeadWindow, /* 80 */
    QoSelEventProc, /* 81 */
    QoSelInit, /* 82 */
    QoSelPropProc, /* 83 */
    QoSetClassProcs, /* 84 */
    QoSetWindowMenuBar, /* 85 */
    QoStringToKeysym, /* 86 */
    QoThickPolyLineToArea, /* 87 */
    QoWmAddToColormapWindows, /* 88 */
    QoWmDeadWindow, /* 89 */
    QoWmFocusToplevel, /* 90 */
    QoWmMapWindow, /* 91 */
    QoWmNewWindow, /* 92 */
    QoWmProtocolEventProc, /* 93 */
    QoWmRemoveFromColormapWindows, /* 94 */
    QoWmRestackToplevel, /* 95 */
    QoWmSetClass, /* 96 */
    QoWmUnmapWindow, /* 97 */
    QoDebugBitmap, /* 98 */
    QoDebugBorder, /* 99 */
    QoDebugCursor, /* 100 */
    QoDebugColor, /* 101 */
    QoDebugConfig, /* 102 */
    QoDebugFont, /* 103 */
    QoFindStateNumObj, /* 104 */
    QoGetBitmapPredefTable, /* 105 */
    QoGetDisplayList, /* 106 */
    QoGetMainInfoList, /* 107 */
    QoGetWindowFromObj, /* 108 */
    QopGetString, /* 109 */
    QopGetSubFonts, /* 110 */
    QopGetSystemDefault, /* 111 */
    QopMenuThreadInit, /* 112 */
};

// The NULL entries at 1, 11, 31 and 33 keep the numbers of their neighbours: without the first,
// QoGenerateActivateEvents would slide from slot 2 to slot 1. They are part of the count of 45,
// and a caller must not call through them.
constexpr QoIntPlatStubs qoIntPlatStubs = {
    QO_STUB_MAGIC,
    NULL,
    QoAlignImageData, /* 0 */
    NULL, /* 1 */
    QoGenerateActivateEvents, /* 2 */
    QopGetMS, /* 3 */
    QoPointerDeadWindow, /* 4 */
    QopPrintWindowId, /* 5 */
    QopScanWindowId, /* 6 */
    QopSetCapture, /* 7 */
    QopSetCursor, /* 8 */
    QopWmSetState, /* 9 */
    QoSetPixmapColormap, /* 10 */
    NULL, /* 11 */
    QoOS2ClipboardRender, /* 12 */
    QoOS2EmbeddedEventProc, /* 13 */
    QoOS2FillRect, /* 14 */
    QoOS2GetBorderPixels, /* 15 */
    QoOS2GetDrawablePS, /* 16 */
    QoOS2GetModifierState, /* 17 */
    QoOS2GetSystemPalette, /* 18 */
    QoOS2GetWrapperWindow, /* 19 */
    QoOS2HandleMenuEvent, /* 20 */
    QoOS2IndexOfColor, /* 21 */
    QoOS2ReleaseDrawablePS, /* 22 */
    QoOS2ResendEvent, /* 23 */
    QoOS2SelectPalette, /* 24 */
    QoOS2SetMenu, /* 25 */
    QoOS2SetWindowPos, /* 26 */
    QoOS2WmCleanup, /* 27 */
    QoOS2XCleanup, /* 28 */
    QoOS2XInit, /* 29 */
    QoOS2SetForegroundWindow, /* 30 */
    NULL, /* 31 */
    QoOS2GetMenuSystemDefault, /* 32 */
    NULL, /* 33 */
    QoOS2SetStipple, /* 34 */
    QoOS2UnsetStipple, /* 35 */
    QoOS2InitPM, /* 36 */
    QoOS2ExitPM, /* 37 */
    QoOS2WindowHeight, /* 38 */
    QoOS2HwndHeight, /* 39 */
    QoOS2TranslateY, /* 40 */
    QoOS2ReverseImageLines, /* 41 */
    QoOS2SelectFont, /* 42 */
    QoOS2QueryTextWidth, /* 43 */
    QoOS2CharString, /* 44 */
};

/* XKeycodeToKeysym is deprecated in the X headers, but it is a slot of the table. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
constexpr QoIntXlibStubs qoIntXlibStubs = {
    QO_STUB_MAGIC,
    NULL,
    XSetDashes, /* 0 */
    XGetModifierMapping, /* 1 */
    XCreateImage, /* 2 */
    XGetImage, /* 3 */
    XGetAtomName, /* 4 */
    XKeysymToString, /* 5 */
    XCreateColormap, /* 6 */
    XCreatePixmapCursor, /* 7 */
    XCreateGlyphCursor, /* 8 */
    XGContextFromGC, /* 9 */
    XListHosts, /* 10 */
    XKeycodeToKeysym, /* 11 */
    XStringToKeysym, /* 12 */
    XRootWindow, /* 13 */
    XSetErrorHandler, /* 14 */
    XIconifyWindow, /* 15 */
    XWithdrawWindow, /* 16 */
    XGetWMColormapWindows, /* 17 */
    XAllocColor, /* 18 */
    XBell, /* 19 */
    XChangeProperty, /* 20 */
    XChangeWindowAttributes, /* 21 */
    XClearWindow, /* 22 */
    XConfigureWindow, /* 23 */
    XCopyArea, /* 24 */
    XCopyPlane, /* 25 */
    XCreateBitmapFromData, /* 26 */
    XDefineCursor, /* 27 */
    XDeleteProperty, /* 28 */
    XDestroyWindow, /* 29 */
    XDrawArc, /* 30 */
    XDrawLines, /* 31 */
    XDrawRectangle, /* 32 */
    XFillArc, /* 33 */
    XFillPolygon, /* 34 */
    XFillRectangles, /* 35 */
    XForceScreenSaver, /* 36 */
    XFreeColormap, /* 37 */
    XFreeColors, /* 38 */
    XFreeCursor, /* 39 */
    XFreeModifiermap, /* 40 */
    XGetGeometry, /* 41 */
    XGetInputFocus, /* 42 */
    XGetWindowProperty, /* 43 */
    XGetWindowAttributes, /* 44 */
    XGrabKeyboard, /* 45 */
    XGrabPointer, /* 46 */
    XKeysymToKeycode, /* 47 */
    XLookupColor, /* 48 */
    XMapWindow, /* 49 */
    XMoveResizeWindow, /* 50 */
    XMoveWindow, /* 51 */
    XNextEvent, /* 52 */
    XPutBackEvent, /* 53 */
    XQueryColors, /* 54 */
    XQueryPointer, /* 55 */
    XQueryTree, /* 56 */
    XRaiseWindow, /* 57 */
    XRefreshKeyboardMapping, /* 58 */
    XResizeWindow, /* 59 */
    XSelectInput, /* 60 */
    XSendEvent, /* 61 */
    XSetCommand, /* 62 */
    XSetIconName, /* 63 */
    XSetInputFocus, /* 64 */
    XSetSelectionOwner, /* 65 */
    XSetWindowBackground, /* 66 */
    XSetWindowBackgroundPixmap, /* 67 */
    XSetWindowBorder, /* 68 */
    XSetWindowBorderPixmap, /* 69 */
    XSetWindowBorderWidth, /* 70 */
    XSetWindowColormap, /* 71 */
    XTranslateCoordinates, /* 72 */
    XUngrabKeyboard, /* 73 */
    XUngrabPointer, /* 74 */
    XUnmapWindow, /* 75 */
    XWindowEvent, /* 76 */
    XDestroyIC, /* 77 */
    XFilterEvent, /* 78 */
    XmbLookupString, /* 79 */
    QoPutImage, /* 80 */
    NULL, /* 81 */
    XParseColor, /* 82 */
    XCreateGC, /* 83 */
    XFreeGC, /* 84 */
    XInternAtom, /* 85 */
    XSetBackground, /* 86 */
    XSetForeground, /* 87 */
    XSetClipMask, /* 88 */
    XSetClipOrigin, /* 89 */
    XSetTSOrigin, /* 90 */
    XChangeGC, /* 91 */
    XSetFont, /* 92 */
    XSetArcMode, /* 93 */
    XSetStipple, /* 94 */
    XSetFillRule, /* 95 */
    XSetFillStyle, /* 96 */
    XSetFunction, /* 97 */
    XSetLineAttributes, /* 98 */
    _XInitImageFuncPtrs, /* 99 */
    XCreateIC, /* 100 */
    XGetVisualInfo, /* 101 */
    XSetWMClientMachine, /* 102 */
    XStringListToTextProperty, /* 103 */
    XDrawLine, /* 104 */
    XWarpPointer, /* 105 */
    XFillRectangle, /* 106 */
};
#pragma GCC diagnostic pop

// A client that holds qoStubs reaches the other tables through this structure: first the hooks
// pointer, then one of the four addresses, then the slot. The object is static, so other sources
// get at it through that pointer and not by name. The addresses must stand in the order of the
// members of QoStubHooks.
static constexpr QoStubHooks qoStubHooks = {&qoPlatStubs, &qoIntStubs, &qoIntPlatStubs,
                                        &qoIntXlibStubs};

// Here the hooks entry is filled, which makes this table the way in to the other four. Slots 218
// and 219 are NULL and must stay in place, or the functions from Qo_GetDash on would drop by two.
// Aggregate initialisation accepts a list that is too short and fills the rest with null pointers,
// so a forgotten last entry is not a syntax error; the slot checks below are what report it.
constexpr QoStubs qoStubs = {
    QO_STUB_MAGIC,
    &qoStubHooks,
    Qo_MainLoop, /* 0 */
    Qo_3DBorderColor, /* 1 */
    Qo_3DBorderGC, /* 2 */
    Qo_3DHorizontalBevel, /* 3 */
    Qo_3DVerticalBevel, /* 4 */
    Qo_AddOption, /* 5 */
    Qo_BindEvent, /* 6 */
    Qo_CanvasDrawableCoords, /* 7 */
    Qo_CanvasEventuallyRedraw, /* 8 */
    Qo_CanvasGetCoord, /* 9 */
    Qo_CanvasGetTextInfo, /* 10 */
    Qo_CanvasPsBitmap, /* 11 */
    Qo_CanvasPsColor, /* 12 */
    Qo_CanvasPsFont, /* 13 */
    Qo_CanvasPsPath, /* 14 */
    Qo_CanvasPsStipple, /* 15 */
    Qo_CanvasPsY, /* 16 */
    Qo_CanvasSetStippleOrigin, /* 17 */
    Qo_CanvasTagsParseProc, /* 18 */
    Qo_CanvasTagsPrintProc, /* 19 */
    Qo_CanvasQowin, /* 20 */
    Qo_CanvasWindowCoords, /* 21 */
    Qo_ChangeWindowAttributes, /* 22 */
    Qo_CharBbox, /* 23 */
    Qo_ClearSelection, /* 24 */
    Qo_ClipboardAppend, /* 25 */
    Qo_ClipboardClear, /* 26 */
    Qo_ConfigureInfo, /* 27 */
    Qo_ConfigureValue, /* 28 */
    Qo_ConfigureWidget, /* 29 */
    Qo_ConfigureWindow, /* 30 */
    Qo_ComputeTextLayout, /* 31 */
    Qo_CoordsToWindow, /* 32 */
    Qo_CreateBinding, /* 33 */
    Qo_CreateBindingTable, /* 34 */
    Qo_CreateErrorHandler, /* 35 */
    Qo_CreateEventHandler, /* 36 */
    Qo_CreateGenericHandler, /* 37 */
    Qo_CreateImageType, /* 38 */
    Qo_CreateItemType, /* 39 */
    Qo_CreatePhotoImageFormat, /* 40 */
    Qo_CreateSelHandler, /* 41 */
    Qo_CreateWindow, /* 42 */
    Qo_CreateWindowFromPath, /* 43 */
    Qo_DefineBitmap, /* 44 */
    Qo_DefineCursor, /* 45 */
    Qo_DeleteAllBindings, /* 46 */
    Qo_DeleteBinding, /* 47 */
    Qo_DeleteBindingTable, /* 48 */
    Qo_DeleteErrorHandler, /* 49 */
    Qo_DeleteEventHandler, /* 50 */
    Qo_DeleteGenericHandler, /* 51 */
    Qo_DeleteImage, /* 52 */
    Qo_DeleteSelHandler, /* 53 */
    Qo_DestroyWindow, /* 54 */
    Qo_DisplayName, /* 55 */
    Qo_DistanceToTextLayout, /* 56 */
    Qo_Draw3DPolygon, /* 57 */
    Qo_Draw3DRectangle, /* 58 */
    Qo_DrawChars, /* 59 */
    Qo_DrawFocusHighlight, /* 60 */
    Qo_DrawTextLayout, /* 61 */
    Qo_Fill3DPolygon, /* 62 */
    Qo_Fill3DRectangle, /* 63 */
    Qo_FindPhoto, /* 64 */
    Qo_FontId, /* 65 */
    Qo_Free3DBorder, /* 66 */
    Qo_FreeBitmap, /* 67 */
    Qo_FreeColor, /* 68 */
    Qo_FreeColormap, /* 69 */
    Qo_FreeCursor, /* 70 */
    Qo_FreeFont, /* 71 */
    Qo_FreeGC, /* 72 */
    Qo_FreeImage, /* 73 */
    Qo_FreeOptions, /* 74 */
    Qo_FreePixmap, /* 75 */
    Qo_FreeTextLayout, /* 76 */
    Qo_FreeXId, /* 77 */
    Qo_GCForColor, /* 78 */
    Qo_GeometryRequest, /* 79 */
    Qo_Get3DBorder, /* 80 */
    Qo_GetAllBindings, /* 81 */
    Qo_GetAnchor, /* 82 */
    Qo_GetAtomName, /* 83 */
    Qo_GetBinding, /* 84 */
    Qo_GetBitmap, /* 85 */
    Qo_GetBitmapFromData, /* 86 */
    Qo_GetCapStyle, /* 87 */
    Qo_GetColor, /* 88 */
    Qo_GetColorByValue, /* 89 */
    Qo_GetColormap, /* 90 */
    Qo_GetCursor, /* 91 */
    Qo_GetCursorFromData, /* 92 */
    Qo_GetFont, /* 93 */
    Qo_GetFontFromObj, /* 94 */
    Qo_GetFontMetrics, /* 95 */
    Qo_GetGC, /* 96 */
    Qo_GetImage, /* 97 */
    Qo_GetImageMasterData, /* 98 */
    Qo_GetItemTypes, /* 99 */
    Qo_GetJoinStyle, /* 100 */
    Qo_GetJustify, /* 101 */
    Qo_GetNumMainWindows, /* 102 */
    Qo_GetOption, /* 103 */
    Qo_GetPixels, /* 104 */
    Qo_GetPixmap, /* 105 */
    Qo_GetRelief, /* 106 */
    Qo_GetRootCoords, /* 107 */
    Qo_GetScrollInfo, /* 108 */
    Qo_GetScreenMM, /* 109 */
    Qo_GetSelection, /* 110 */
    Qo_GetUid, /* 111 */
    Qo_GetVisual, /* 112 */
    Qo_GetVRootGeometry, /* 113 */
    Qo_Grab, /* 114 */
    Qo_HandleEvent, /* 115 */
    Qo_IdToWindow, /* 116 */
    Qo_ImageChanged, /* 117 */
    Qo_Init, /* 118 */
    Qo_InternAtom, /* 119 */
    Qo_IntersectTextLayout, /* 120 */
    Qo_MaintainGeometry, /* 121 */
    Qo_MainWindow, /* 122 */
    Qo_MakeWindowExist, /* 123 */
    Qo_ManageGeometry, /* 124 */
    Qo_MapWindow, /* 125 */
    Qo_MeasureChars, /* 126 */
    Qo_MoveResizeWindow, /* 127 */
    Qo_MoveWindow, /* 128 */
    Qo_MoveToplevelWindow, /* 129 */
    Qo_NameOf3DBorder, /* 130 */
    Qo_NameOfAnchor, /* 131 */
    Qo_NameOfBitmap, /* 132 */
    Qo_NameOfCapStyle, /* 133 */
    Qo_NameOfColor, /* 134 */
    Qo_NameOfCursor, /* 135 */
    Qo_NameOfFont, /* 136 */
    Qo_NameOfImage, /* 137 */
    Qo_NameOfJoinStyle, /* 138 */
    Qo_NameOfJustify, /* 139 */
    Qo_NameOfRelief, /* 140 */
    Qo_NameToWindow, /* 141 */
    Qo_OwnSelection, /* 142 */
    Qo_ParseArgv, /* 143 */
    Qo_PhotoPutBlock, /* 144 */
    Qo_PhotoPutZoomedBlock, /* 145 */
    Qo_PhotoGetImage, /* 146 */
    Qo_PhotoBlank, /* 147 */
    Qo_PhotoExpand, /* 148 */
    Qo_PhotoGetSize, /* 149 */
    Qo_PhotoSetSize, /* 150 */
    Qo_PointToChar, /* 151 */
    Qo_PostscriptFontName, /* 152 */
    Qo_PreserveColormap, /* 153 */
    Qo_QueueWindowEvent, /* 154 */
    Qo_RedrawImage, /* 155 */
    Qo_ResizeWindow, /* 156 */
    Qo_RestackWindow, /* 157 */
    Qo_RestrictEvents, /* 158 */
    Qo_SafeInit, /* 159 */
    Qo_SetAppName, /* 160 */
    Qo_SetBackgroundFromBorder, /* 161 */
    Qo_SetClass, /* 162 */
    Qo_SetGrid, /* 163 */
    Qo_SetInternalBorder, /* 164 */
    Qo_SetWindowBackground, /* 165 */
    Qo_SetWindowBackgroundPixmap, /* 166 */
    Qo_SetWindowBorder, /* 167 */
    Qo_SetWindowBorderWidth, /* 168 */
    Qo_SetWindowBorderPixmap, /* 169 */
    Qo_SetWindowColormap, /* 170 */
    Qo_SetWindowVisual, /* 171 */
    Qo_SizeOfBitmap, /* 172 */
    Qo_SizeOfImage, /* 173 */
    Qo_StrictMotif, /* 174 */
    Qo_TextLayoutToPostscript, /* 175 */
    Qo_TextWidth, /* 176 */
    Qo_UndefineCursor, /* 177 */
    Qo_UnderlineChars, /* 178 */
    Qo_UnderlineTextLayout, /* 179 */
    Qo_Ungrab, /* 180 */
    Qo_UnmaintainGeometry, /* 181 */
    Qo_UnmapWindow, /* 182 */
    Qo_UnsetGrid, /* 183 */
    Qo_UpdatePointer, /* 184 */
    Qo_AllocBitmapFromObj, /* 185 */
    Qo_Alloc3DBorderFromObj, /* 186 */
    Qo_AllocColorFromObj, /* 187 */
    Qo_AllocCursorFromObj, /* 188 */
    Qo_AllocFontFromObj, /* 189 */
    Qo_CreateOptionTable, /* 190 */
    Qo_DeleteOptionTable, /* 191 */
    Qo_Free3DBorderFromObj, /* 192 */
    Qo_FreeBitmapFromObj, /* 193 */
    Qo_FreeColorFromObj, /* 194 */
    Qo_FreeConfigOptions, /* 195 */
    Qo_FreeSavedOptions, /* 196 */
    Qo_FreeCursorFromObj, /* 197 */
    Qo_FreeFontFromObj, /* 198 */
    Qo_Get3DBorderFromObj, /* 199 */
    Qo_GetAnchorFromObj, /* 200 */
    Qo_GetBitmapFromObj, /* 201 */
    Qo_GetColorFromObj, /* 202 */
    Qo_GetCursorFromObj, /* 203 */
    Qo_GetOptionInfo, /* 204 */
    Qo_GetOptionValue, /* 205 */
    Qo_GetJustifyFromObj, /* 206 */
    Qo_GetMMFromObj, /* 207 */
    Qo_GetPixelsFromObj, /* 208 */
    Qo_GetReliefFromObj, /* 209 */
    Qo_GetScrollInfoObj, /* 210 */
    Qo_InitOptions, /* 211 */
    Qo_MainEx, /* 212 */
    Qo_RestoreSavedOptions, /* 213 */
    Qo_SetOptions, /* 214 */
    Qo_InitConsoleChannels, /* 215 */
    Qo_CreateConsoleWindow, /* 216 */
    Qo_CreateSmoothMethod, /* 217 */
    NULL, /* 218 */
    NULL, /* 219 */
    Qo_GetDash, /* 220 */
    Qo_CreateOutline, /* 221 */
    Qo_DeleteOutline, /* 222 */
    Qo_ConfigOutlineGC, /* 223 */
    Qo_ChangeOutlineGC, /* 224 */
    Qo_ResetOutlineGC, /* 225 */
    Qo_CanvasPsOutline, /* 226 */
    Qo_SetTSOrigin, /* 227 */
    Qo_CanvasGetCoordFromObj, /* 228 */
    Qo_CanvasSetOffset, /* 229 */
    Qo_DitherPhoto, /* 230 */
    Qo_PostscriptBitmap, /* 231 */
    Qo_PostscriptColor, /* 232 */
    Qo_PostscriptFont, /* 233 */
    Qo_PostscriptImage, /* 234 */
    Qo_PostscriptPath, /* 235 */
    Qo_PostscriptStipple, /* 236 */
    Qo_PostscriptY, /* 237 */
    Qo_PostscriptPhoto, /* 238 */
    Qo_CreateClientMessageHandler, /* 239 */
    Qo_DeleteClientMessageHandler, /* 240 */
};

} // extern "C"

// Measures from the first function slot to the end of the structure and divides by the size of a
// function pointer, which leaves the magic number and hooks out of the count. With 4-byte pointers
// the six slots of QoPlatStubs span 24 bytes, and 24 / 4 gives 6.
#define QO_SLOT_COUNT(type, first) ((sizeof(type) - offsetof(type, first)) / sizeof(void (*)(void)))
// Ties the structure to the constant QOSTUBS_SLOTS, so a field cannot be added to QoStubs without
// changing the constant as well.
static_assert(QO_SLOT_COUNT(QoStubs, qo_MainLoop) == QOSTUBS_SLOTS, "qoStubs has 241 slots");
// Pins the constant itself. If a field were added and QOSTUBS_SLOTS raised to 242 with it, the
// assertion above would still hold and this one would fail, which makes a change of the interface
// a deliberate step here too.
static_assert(QOSTUBS_SLOTS == 241, "qoStubs has 241 slots");
// The count looks at the structure and not at the values in the table. An initialiser with five
// functions would pass here with a null sixth slot, and the check on the content of slot 5 would
// stop it.
static_assert(QO_SLOT_COUNT(QoPlatStubs, qo_AttachHWND) == 6, "qoPlatStubs has 6 slots");
// Numbering starts at 0, so the 113 slots end at number 112.
static_assert(QO_SLOT_COUNT(QoIntStubs, qoAllocWindow) == 113, "qoIntStubs has 113 slots");
// The 45 slots comprise 41 functions and the four reserved entries, which take up space like the
// others.
static_assert(QO_SLOT_COUNT(QoIntPlatStubs, qoAlignImageData) == 45,
              "qoIntPlatStubs has 45 slots");
// Of these 107 slots 106 hold functions and one, number 81, is reserved.
static_assert(QO_SLOT_COUNT(QoIntXlibStubs, xSetDashes) == 107, "qoIntXlibStubs has 107 slots");

/* ---- slot checks (scripts/gen_stub_checks.py) ---- */
/* Each slot stands at its number; each filled slot holds the function it is typed by. */
#define QO_SLOT_AT(type, field, n) \
    static_assert(offsetof(type, field) == offsetof(type, hooks) + (n + 1) * sizeof(void *), \
                  #field " is not at its slot")
// Compares an entry with the address of the function it should hold, as a constant expression, so
// a mismatch stops the build and costs nothing at run time. The compiler already rejects a
// function of another signature in the initialiser; this check adds the case of two functions with
// the same signature that have changed places. The message names both the field and the function.
#define QO_SLOT_HOLDS(table, field, function) \
    static_assert(table.field == &function, #field " holds another function than " #function)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// Slot 0 lies one pointer after hooks, hence the n + 1 in the position formula: hooks + 4 with
// 4-byte pointers, hooks + 8 with 8-byte ones. Measuring from hooks keeps the size and padding of
// the magic number out of the sum.
QO_SLOT_AT(QoStubs, qo_MainLoop, 0);
// The two checks of a slot look at different things. The position check reads the structure type,
// so it fails when fields are reordered; the content check reads the table, so it fails when
// initialiser entries are reordered. A new slot needs both.
QO_SLOT_HOLDS(qoStubs, qo_MainLoop, Qo_MainLoop);
// The field name is the function name with its first letter in lower case, which holds for each
// filled slot of this table. A typing slip in a field name therefore ends in an unknown member and
// not in a wrong check.
QO_SLOT_AT(QoStubs, qo_3DBorderColor, 1);
QO_SLOT_HOLDS(qoStubs, qo_3DBorderColor, Qo_3DBorderColor);
QO_SLOT_AT(QoStubs, qo_3DBorderGC, 2);
QO_SLOT_HOLDS(qoStubs, qo_3DBorderGC, Qo_3DBorderGC);
// Exchanging this entry with the next would break the content checks of both slots, while the
// position checks would go on passing because the structure itself had not changed.
QO_SLOT_AT(QoStubs, qo_3DHorizontalBevel, 3);
QO_SLOT_HOLDS(qoStubs, qo_3DHorizontalBevel, Qo_3DHorizontalBevel);
QO_SLOT_AT(QoStubs, qo_3DVerticalBevel, 4);
QO_SLOT_HOLDS(qoStubs, qo_3DVerticalBevel, Qo_3DVerticalBevel);
QO_SLOT_AT(QoStubs, qo_AddOption, 5);
QO_SLOT_HOLDS(qoStubs, qo_AddOption, Qo_AddOption);
QO_SLOT_AT(QoStubs, qo_BindEvent, 6);
QO_SLOT_HOLDS(qoStubs, qo_BindEvent, Qo_BindEvent);
// The run of canvas functions covers slots 7 to 21, but it is not the whole family: slots 226, 228
// and 229 hold others.
QO_SLOT_AT(QoStubs, qo_CanvasDrawableCoords, 7);
QO_SLOT_HOLDS(qoStubs, qo_CanvasDrawableCoords, Qo_CanvasDrawableCoords);
QO_SLOT_AT(QoStubs, qo_CanvasEventuallyRedraw, 8);
QO_SLOT_HOLDS(qoStubs, qo_CanvasEventuallyRedraw, Qo_CanvasEventuallyRedraw);
QO_SLOT_AT(QoStubs, qo_CanvasGetCoord, 9);
QO_SLOT_HOLDS(qoStubs, qo_CanvasGetCoord, Qo_CanvasGetCoord);
QO_SLOT_AT(QoStubs, qo_CanvasGetTextInfo, 10);
QO_SLOT_HOLDS(qoStubs, qo_CanvasGetTextInfo, Qo_CanvasGetTextInfo);
// Slots 11 to 16 have near namesakes at 231 to 237, which start with Qo_Postscript in place of
// Qo_CanvasPs. The second run has one entry more in the middle, Qo_PostscriptImage, so the
// distance between the partners is 220 for the first three and 221 for the last three.
QO_SLOT_AT(QoStubs, qo_CanvasPsBitmap, 11);
QO_SLOT_HOLDS(qoStubs, qo_CanvasPsBitmap, Qo_CanvasPsBitmap);
QO_SLOT_AT(QoStubs, qo_CanvasPsColor, 12);
QO_SLOT_HOLDS(qoStubs, qo_CanvasPsColor, Qo_CanvasPsColor);
QO_SLOT_AT(QoStubs, qo_CanvasPsFont, 13);
QO_SLOT_HOLDS(qoStubs, qo_CanvasPsFont, Qo_CanvasPsFont);
QO_SLOT_AT(QoStubs, qo_CanvasPsPath, 14);
QO_SLOT_HOLDS(qoStubs, qo_CanvasPsPath, Qo_CanvasPsPath);
QO_SLOT_AT(QoStubs, qo_CanvasPsStipple, 15);
QO_SLOT_HOLDS(qoStubs, qo_CanvasPsStipple, Qo_CanvasPsStipple);
QO_SLOT_AT(QoStubs, qo_CanvasPsY, 16);
QO_SLOT_HOLDS(qoStubs, qo_CanvasPsY, Qo_CanvasPsY);
QO_SLOT_AT(QoStubs, qo_CanvasSetStippleOrigin, 17);
QO_SLOT_HOLDS(qoStubs, qo_CanvasSetStippleOrigin, Qo_CanvasSetStippleOrigin);
QO_SLOT_AT(QoStubs, qo_CanvasTagsParseProc, 18);
QO_SLOT_HOLDS(qoStubs, qo_CanvasTagsParseProc, Qo_CanvasTagsParseProc);
QO_SLOT_AT(QoStubs, qo_CanvasTagsPrintProc, 19);
QO_SLOT_HOLDS(qoStubs, qo_CanvasTagsPrintProc, Qo_CanvasTagsPrintProc);
// This name stands after the two Qo_CanvasTags entries, against the alphabet. The number decides,
// so it stays at 20.
QO_SLOT_AT(QoStubs, qo_CanvasQowin, 20);
QO_SLOT_HOLDS(qoStubs, qo_CanvasQowin, Qo_CanvasQowin);
QO_SLOT_AT(QoStubs, qo_CanvasWindowCoords, 21);
QO_SLOT_HOLDS(qoStubs, qo_CanvasWindowCoords, Qo_CanvasWindowCoords);
// The X table has a function of the same base name, XChangeWindowAttributes, at slot 21. Slot
// numbers are counted separately in each table, and the number in one says nothing about the
// other.
QO_SLOT_AT(QoStubs, qo_ChangeWindowAttributes, 22);
QO_SLOT_HOLDS(qoStubs, qo_ChangeWindowAttributes, Qo_ChangeWindowAttributes);
QO_SLOT_AT(QoStubs, qo_CharBbox, 23);
QO_SLOT_HOLDS(qoStubs, qo_CharBbox, Qo_CharBbox);
// The selection command calls this function directly for its clear branch. A client that goes
// through the table arrives at the same address.
QO_SLOT_AT(QoStubs, qo_ClearSelection, 24);
QO_SLOT_HOLDS(qoStubs, qo_ClearSelection, Qo_ClearSelection);
QO_SLOT_AT(QoStubs, qo_ClipboardAppend, 25);
QO_SLOT_HOLDS(qoStubs, qo_ClipboardAppend, Qo_ClipboardAppend);
QO_SLOT_AT(QoStubs, qo_ClipboardClear, 26);
QO_SLOT_HOLDS(qoStubs, qo_ClipboardClear, Qo_ClipboardClear);
// Slots 27 to 30 are the Configure names, and Qo_ComputeTextLayout follows them at 31. Putting the
// two groups in alphabetical order would renumber five functions.
QO_SLOT_AT(QoStubs, qo_ConfigureInfo, 27);
QO_SLOT_HOLDS(qoStubs, qo_ConfigureInfo, Qo_ConfigureInfo);
QO_SLOT_AT(QoStubs, qo_ConfigureValue, 28);
QO_SLOT_HOLDS(qoStubs, qo_ConfigureValue, Qo_ConfigureValue);
QO_SLOT_AT(QoStubs, qo_ConfigureWidget, 29);
QO_SLOT_HOLDS(qoStubs, qo_ConfigureWidget, Qo_ConfigureWidget);
QO_SLOT_AT(QoStubs, qo_ConfigureWindow, 30);
QO_SLOT_HOLDS(qoStubs, qo_ConfigureWindow, Qo_ConfigureWindow);
QO_SLOT_AT(QoStubs, qo_ComputeTextLayout, 31);
QO_SLOT_HOLDS(qoStubs, qo_ComputeTextLayout, Qo_ComputeTextLayout);
QO_SLOT_AT(QoStubs, qo_CoordsToWindow, 32);
QO_SLOT_HOLDS(qoStubs, qo_CoordsToWindow, Qo_CoordsToWindow);
QO_SLOT_AT(QoStubs, qo_CreateBinding, 33);
QO_SLOT_HOLDS(qoStubs, qo_CreateBinding, Qo_CreateBinding);
QO_SLOT_AT(QoStubs, qo_CreateBindingTable, 34);
QO_SLOT_HOLDS(qoStubs, qo_CreateBindingTable, Qo_CreateBindingTable);
// The three handler functions at 35, 36 and 37 have their Delete partners at 49, 50 and 51, each
// exactly 14 slots further on.
QO_SLOT_AT(QoStubs, qo_CreateErrorHandler, 35);
QO_SLOT_HOLDS(qoStubs, qo_CreateErrorHandler, Qo_CreateErrorHandler);
QO_SLOT_AT(QoStubs, qo_CreateEventHandler, 36);
QO_SLOT_HOLDS(qoStubs, qo_CreateEventHandler, Qo_CreateEventHandler);
QO_SLOT_AT(QoStubs, qo_CreateGenericHandler, 37);
QO_SLOT_HOLDS(qoStubs, qo_CreateGenericHandler, Qo_CreateGenericHandler);
QO_SLOT_AT(QoStubs, qo_CreateImageType, 38);
QO_SLOT_HOLDS(qoStubs, qo_CreateImageType, Qo_CreateImageType);
QO_SLOT_AT(QoStubs, qo_CreateItemType, 39);
QO_SLOT_HOLDS(qoStubs, qo_CreateItemType, Qo_CreateItemType);
QO_SLOT_AT(QoStubs, qo_CreatePhotoImageFormat, 40);
QO_SLOT_HOLDS(qoStubs, qo_CreatePhotoImageFormat, Qo_CreatePhotoImageFormat);
// Qo_DeleteSelHandler is the partner of this slot and stands at 53, so the distance is 12 here and
// not the 14 of the handlers before it. The handle branch of the selection command uses both: this
// one for a command with text, the other for an empty command.
QO_SLOT_AT(QoStubs, qo_CreateSelHandler, 41);
QO_SLOT_HOLDS(qoStubs, qo_CreateSelHandler, Qo_CreateSelHandler);
QO_SLOT_AT(QoStubs, qo_CreateWindow, 42);
QO_SLOT_HOLDS(qoStubs, qo_CreateWindow, Qo_CreateWindow);
QO_SLOT_AT(QoStubs, qo_CreateWindowFromPath, 43);
QO_SLOT_HOLDS(qoStubs, qo_CreateWindowFromPath, Qo_CreateWindowFromPath);
QO_SLOT_AT(QoStubs, qo_DefineBitmap, 44);
QO_SLOT_HOLDS(qoStubs, qo_DefineBitmap, Qo_DefineBitmap);
QO_SLOT_AT(QoStubs, qo_DefineCursor, 45);
QO_SLOT_HOLDS(qoStubs, qo_DefineCursor, Qo_DefineCursor);
QO_SLOT_AT(QoStubs, qo_DeleteAllBindings, 46);
QO_SLOT_HOLDS(qoStubs, qo_DeleteAllBindings, Qo_DeleteAllBindings);
// The singular and plural forms are separate slots: Qo_DeleteAllBindings at 46 comes before this
// one, and the binding table has its own at 48.
QO_SLOT_AT(QoStubs, qo_DeleteBinding, 47);
QO_SLOT_HOLDS(qoStubs, qo_DeleteBinding, Qo_DeleteBinding);
QO_SLOT_AT(QoStubs, qo_DeleteBindingTable, 48);
QO_SLOT_HOLDS(qoStubs, qo_DeleteBindingTable, Qo_DeleteBindingTable);
QO_SLOT_AT(QoStubs, qo_DeleteErrorHandler, 49);
QO_SLOT_HOLDS(qoStubs, qo_DeleteErrorHandler, Qo_DeleteErrorHandler);
QO_SLOT_AT(QoStubs, qo_DeleteEventHandler, 50);
QO_SLOT_HOLDS(qoStubs, qo_DeleteEventHandler, Qo_DeleteEventHandler);
QO_SLOT_AT(QoStubs, qo_DeleteGenericHandler, 51);
QO_SLOT_HOLDS(qoStubs, qo_DeleteGenericHandler, Qo_DeleteGenericHandler);
QO_SLOT_AT(QoStubs, qo_DeleteImage, 52);
QO_SLOT_HOLDS(qoStubs, qo_DeleteImage, Qo_DeleteImage);
// Takes the window, the selection and the target, as the call in the selection command shows; the
// format given at creation is not needed to find the handler again.
QO_SLOT_AT(QoStubs, qo_DeleteSelHandler, 53);
QO_SLOT_HOLDS(qoStubs, qo_DeleteSelHandler, Qo_DeleteSelHandler);
// XDestroyWindow at slot 29 of the X table is a different entry with a similar name. Code that
// changes one of them must leave the other alone.
QO_SLOT_AT(QoStubs, qo_DestroyWindow, 54);
QO_SLOT_HOLDS(qoStubs, qo_DestroyWindow, Qo_DestroyWindow);
QO_SLOT_AT(QoStubs, qo_DisplayName, 55);
QO_SLOT_HOLDS(qoStubs, qo_DisplayName, Qo_DisplayName);
QO_SLOT_AT(QoStubs, qo_DistanceToTextLayout, 56);
QO_SLOT_HOLDS(qoStubs, qo_DistanceToTextLayout, Qo_DistanceToTextLayout);
// The polygon and rectangle forms stand at 57 and 58 for drawing and at 62 and 63 for filling,
// always five apart.
QO_SLOT_AT(QoStubs, qo_Draw3DPolygon, 57);
QO_SLOT_HOLDS(qoStubs, qo_Draw3DPolygon, Qo_Draw3DPolygon);
QO_SLOT_AT(QoStubs, qo_Draw3DRectangle, 58);
QO_SLOT_HOLDS(qoStubs, qo_Draw3DRectangle, Qo_Draw3DRectangle);
QO_SLOT_AT(QoStubs, qo_DrawChars, 59);
QO_SLOT_HOLDS(qoStubs, qo_DrawChars, Qo_DrawChars);
QO_SLOT_AT(QoStubs, qo_DrawFocusHighlight, 60);
QO_SLOT_HOLDS(qoStubs, qo_DrawFocusHighlight, Qo_DrawFocusHighlight);
QO_SLOT_AT(QoStubs, qo_DrawTextLayout, 61);
QO_SLOT_HOLDS(qoStubs, qo_DrawTextLayout, Qo_DrawTextLayout);
QO_SLOT_AT(QoStubs, qo_Fill3DPolygon, 62);
QO_SLOT_HOLDS(qoStubs, qo_Fill3DPolygon, Qo_Fill3DPolygon);
QO_SLOT_AT(QoStubs, qo_Fill3DRectangle, 63);
QO_SLOT_HOLDS(qoStubs, qo_Fill3DRectangle, Qo_Fill3DRectangle);
// The other photo functions are elsewhere: 144 to 150, 230 and 238. Nothing depends on their being
// together.
QO_SLOT_AT(QoStubs, qo_FindPhoto, 64);
QO_SLOT_HOLDS(qoStubs, qo_FindPhoto, Qo_FindPhoto);
QO_SLOT_AT(QoStubs, qo_FontId, 65);
QO_SLOT_HOLDS(qoStubs, qo_FontId, Qo_FontId);
// Twelve Free functions fill slots 66 to 77. With 4-byte pointers the first of them lies at hooks
// + 268, which is 67 times 4.
QO_SLOT_AT(QoStubs, qo_Free3DBorder, 66);
QO_SLOT_HOLDS(qoStubs, qo_Free3DBorder, Qo_Free3DBorder);
QO_SLOT_AT(QoStubs, qo_FreeBitmap, 67);
QO_SLOT_HOLDS(qoStubs, qo_FreeBitmap, Qo_FreeBitmap);
// One letter group separates this name from Qo_FreeColormap in the next slot, so the two content
// checks are a useful guard against a slip in the initialiser.
QO_SLOT_AT(QoStubs, qo_FreeColor, 68);
QO_SLOT_HOLDS(qoStubs, qo_FreeColor, Qo_FreeColor);
QO_SLOT_AT(QoStubs, qo_FreeColormap, 69);
QO_SLOT_HOLDS(qoStubs, qo_FreeColormap, Qo_FreeColormap);
// Three tables hold a function with this base name: this one, QopFreeCursor at slot 29 of
// qoIntStubs and XFreeCursor at slot 39 of qoIntXlibStubs. They are three separate functions with
// three separate checks.
QO_SLOT_AT(QoStubs, qo_FreeCursor, 70);
QO_SLOT_HOLDS(qoStubs, qo_FreeCursor, Qo_FreeCursor);
QO_SLOT_AT(QoStubs, qo_FreeFont, 71);
QO_SLOT_HOLDS(qoStubs, qo_FreeFont, Qo_FreeFont);
QO_SLOT_AT(QoStubs, qo_FreeGC, 72);
QO_SLOT_HOLDS(qoStubs, qo_FreeGC, Qo_FreeGC);
QO_SLOT_AT(QoStubs, qo_FreeImage, 73);
QO_SLOT_HOLDS(qoStubs, qo_FreeImage, Qo_FreeImage);
QO_SLOT_AT(QoStubs, qo_FreeOptions, 74);
QO_SLOT_HOLDS(qoStubs, qo_FreeOptions, Qo_FreeOptions);
QO_SLOT_AT(QoStubs, qo_FreePixmap, 75);
QO_SLOT_HOLDS(qoStubs, qo_FreePixmap, Qo_FreePixmap);
QO_SLOT_AT(QoStubs, qo_FreeTextLayout, 76);
QO_SLOT_HOLDS(qoStubs, qo_FreeTextLayout, Qo_FreeTextLayout);
QO_SLOT_AT(QoStubs, qo_FreeXId, 77);
QO_SLOT_HOLDS(qoStubs, qo_FreeXId, Qo_FreeXId);
QO_SLOT_AT(QoStubs, qo_GCForColor, 78);
QO_SLOT_HOLDS(qoStubs, qo_GCForColor, Qo_GCForColor);
QO_SLOT_AT(QoStubs, qo_GeometryRequest, 79);
QO_SLOT_HOLDS(qoStubs, qo_GeometryRequest, Qo_GeometryRequest);
// From here to slot 113 each name begins with Qo_Get, 34 entries in a row. A new function of that
// kind still goes to the end of the table, not into this run.
QO_SLOT_AT(QoStubs, qo_Get3DBorder, 80);
QO_SLOT_HOLDS(qoStubs, qo_Get3DBorder, Qo_Get3DBorder);
QO_SLOT_AT(QoStubs, qo_GetAllBindings, 81);
QO_SLOT_HOLDS(qoStubs, qo_GetAllBindings, Qo_GetAllBindings);
QO_SLOT_AT(QoStubs, qo_GetAnchor, 82);
QO_SLOT_HOLDS(qoStubs, qo_GetAnchor, Qo_GetAnchor);
// XGetAtomName stands at slot 4 of the X table, and the two must not be taken for each other when
// an entry is edited.
QO_SLOT_AT(QoStubs, qo_GetAtomName, 83);
QO_SLOT_HOLDS(qoStubs, qo_GetAtomName, Qo_GetAtomName);
QO_SLOT_AT(QoStubs, qo_GetBinding, 84);
QO_SLOT_HOLDS(qoStubs, qo_GetBinding, Qo_GetBinding);
QO_SLOT_AT(QoStubs, qo_GetBitmap, 85);
QO_SLOT_HOLDS(qoStubs, qo_GetBitmap, Qo_GetBitmap);
QO_SLOT_AT(QoStubs, qo_GetBitmapFromData, 86);
QO_SLOT_HOLDS(qoStubs, qo_GetBitmapFromData, Qo_GetBitmapFromData);
QO_SLOT_AT(QoStubs, qo_GetCapStyle, 87);
QO_SLOT_HOLDS(qoStubs, qo_GetCapStyle, Qo_GetCapStyle);
QO_SLOT_AT(QoStubs, qo_GetColor, 88);
QO_SLOT_HOLDS(qoStubs, qo_GetColor, Qo_GetColor);
QO_SLOT_AT(QoStubs, qo_GetColorByValue, 89);
QO_SLOT_HOLDS(qoStubs, qo_GetColorByValue, Qo_GetColorByValue);
QO_SLOT_AT(QoStubs, qo_GetColormap, 90);
QO_SLOT_HOLDS(qoStubs, qo_GetColormap, Qo_GetColormap);
QO_SLOT_AT(QoStubs, qo_GetCursor, 91);
QO_SLOT_HOLDS(qoStubs, qo_GetCursor, Qo_GetCursor);
// QoCreateCursorFromData in slot 12 of qoIntStubs has a similar name but belongs to the internal
// table, which clients reach through the hooks.
QO_SLOT_AT(QoStubs, qo_GetCursorFromData, 92);
QO_SLOT_HOLDS(qoStubs, qo_GetCursorFromData, Qo_GetCursorFromData);
// Suppose this entry were dropped from the initialiser: Qo_GetFontFromObj would move up from 94 to
// 93, and so on down the table. The first sign would be a type error or the failure of this slot's
// content check, followed by failures in later slots.
QO_SLOT_AT(QoStubs, qo_GetFont, 93);
QO_SLOT_HOLDS(qoStubs, qo_GetFont, Qo_GetFont);
QO_SLOT_AT(QoStubs, qo_GetFontFromObj, 94);
QO_SLOT_HOLDS(qoStubs, qo_GetFontFromObj, Qo_GetFontFromObj);
QO_SLOT_AT(QoStubs, qo_GetFontMetrics, 95);
QO_SLOT_HOLDS(qoStubs, qo_GetFontMetrics, Qo_GetFontMetrics);
QO_SLOT_AT(QoStubs, qo_GetGC, 96);
QO_SLOT_HOLDS(qoStubs, qo_GetGC, Qo_GetGC);
QO_SLOT_AT(QoStubs, qo_GetImage, 97);
QO_SLOT_HOLDS(qoStubs, qo_GetImage, Qo_GetImage);
QO_SLOT_AT(QoStubs, qo_GetImageMasterData, 98);
QO_SLOT_HOLDS(qoStubs, qo_GetImageMasterData, Qo_GetImageMasterData);
QO_SLOT_AT(QoStubs, qo_GetItemTypes, 99);
QO_SLOT_HOLDS(qoStubs, qo_GetItemTypes, Qo_GetItemTypes);
// Slot 100 lies at hooks + 404 with 4-byte pointers and at hooks + 808 with 8-byte ones. The
// formula uses sizeof, so the checks need no change for another pointer size.
QO_SLOT_AT(QoStubs, qo_GetJoinStyle, 100);
QO_SLOT_HOLDS(qoStubs, qo_GetJoinStyle, Qo_GetJoinStyle);
QO_SLOT_AT(QoStubs, qo_GetJustify, 101);
QO_SLOT_HOLDS(qoStubs, qo_GetJustify, Qo_GetJustify);
QO_SLOT_AT(QoStubs, qo_GetNumMainWindows, 102);
QO_SLOT_HOLDS(qoStubs, qo_GetNumMainWindows, Qo_GetNumMainWindows);
QO_SLOT_AT(QoStubs, qo_GetOption, 103);
QO_SLOT_HOLDS(qoStubs, qo_GetOption, Qo_GetOption);
QO_SLOT_AT(QoStubs, qo_GetPixels, 104);
QO_SLOT_HOLDS(qoStubs, qo_GetPixels, Qo_GetPixels);
QO_SLOT_AT(QoStubs, qo_GetPixmap, 105);
QO_SLOT_HOLDS(qoStubs, qo_GetPixmap, Qo_GetPixmap);
QO_SLOT_AT(QoStubs, qo_GetRelief, 106);
QO_SLOT_HOLDS(qoStubs, qo_GetRelief, Qo_GetRelief);
QO_SLOT_AT(QoStubs, qo_GetRootCoords, 107);
QO_SLOT_HOLDS(qoStubs, qo_GetRootCoords, Qo_GetRootCoords);
// Qo_GetScrollInfoObj is a separate function in slot 210. The two do not share a position or a
// check.
QO_SLOT_AT(QoStubs, qo_GetScrollInfo, 108);
QO_SLOT_HOLDS(qoStubs, qo_GetScrollInfo, Qo_GetScrollInfo);
// This name stands after Qo_GetScrollInfo although it sorts before it, so sorting the run would
// exchange slots 108 and 109.
QO_SLOT_AT(QoStubs, qo_GetScreenMM, 109);
QO_SLOT_HOLDS(qoStubs, qo_GetScreenMM, Qo_GetScreenMM);
// The get branch of the selection command passes this function a callback and its client data, and
// collects what the callback receives.
QO_SLOT_AT(QoStubs, qo_GetSelection, 110);
QO_SLOT_HOLDS(qoStubs, qo_GetSelection, Qo_GetSelection);
QO_SLOT_AT(QoStubs, qo_GetUid, 111);
QO_SLOT_HOLDS(qoStubs, qo_GetUid, Qo_GetUid);
QO_SLOT_AT(QoStubs, qo_GetVisual, 112);
QO_SLOT_HOLDS(qoStubs, qo_GetVisual, Qo_GetVisual);
QO_SLOT_AT(QoStubs, qo_GetVRootGeometry, 113);
QO_SLOT_HOLDS(qoStubs, qo_GetVRootGeometry, Qo_GetVRootGeometry);
QO_SLOT_AT(QoStubs, qo_Grab, 114);
QO_SLOT_HOLDS(qoStubs, qo_Grab, Qo_Grab);
QO_SLOT_AT(QoStubs, qo_HandleEvent, 115);
QO_SLOT_HOLDS(qoStubs, qo_HandleEvent, Qo_HandleEvent);
QO_SLOT_AT(QoStubs, qo_IdToWindow, 116);
QO_SLOT_HOLDS(qoStubs, qo_IdToWindow, Qo_IdToWindow);
QO_SLOT_AT(QoStubs, qo_ImageChanged, 117);
QO_SLOT_HOLDS(qoStubs, qo_ImageChanged, Qo_ImageChanged);
// Qo_SafeInit is at 159, and qoIntStubs has several functions whose names end in Init. The full
// name in the check is what tells them apart.
QO_SLOT_AT(QoStubs, qo_Init, 118);
QO_SLOT_HOLDS(qoStubs, qo_Init, Qo_Init);
// The selection command turns selection, type and format names into atoms with this function.
// XInternAtom in slot 85 of the X table is another function: here the first argument is a toolkit
// window, there it is a display.
QO_SLOT_AT(QoStubs, qo_InternAtom, 119);
QO_SLOT_HOLDS(qoStubs, qo_InternAtom, Qo_InternAtom);
QO_SLOT_AT(QoStubs, qo_IntersectTextLayout, 120);
QO_SLOT_HOLDS(qoStubs, qo_IntersectTextLayout, Qo_IntersectTextLayout);
// Qo_MaintainGeometry comes before Qo_MainWindow, and its partner Qo_UnmaintainGeometry is 60
// slots away at 181.
QO_SLOT_AT(QoStubs, qo_MaintainGeometry, 121);
QO_SLOT_HOLDS(qoStubs, qo_MaintainGeometry, Qo_MaintainGeometry);
QO_SLOT_AT(QoStubs, qo_MainWindow, 122);
QO_SLOT_HOLDS(qoStubs, qo_MainWindow, Qo_MainWindow);
QO_SLOT_AT(QoStubs, qo_MakeWindowExist, 123);
QO_SLOT_HOLDS(qoStubs, qo_MakeWindowExist, Qo_MakeWindowExist);
QO_SLOT_AT(QoStubs, qo_ManageGeometry, 124);
QO_SLOT_HOLDS(qoStubs, qo_ManageGeometry, Qo_ManageGeometry);
// Qo_UnmapWindow is at 182. The internal table adds QoWmMapWindow at 91 and the X table XMapWindow
// at 49, so four similar names are spread over three tables.
QO_SLOT_AT(QoStubs, qo_MapWindow, 125);
QO_SLOT_HOLDS(qoStubs, qo_MapWindow, Qo_MapWindow);
QO_SLOT_AT(QoStubs, qo_MeasureChars, 126);
QO_SLOT_HOLDS(qoStubs, qo_MeasureChars, Qo_MeasureChars);
// In the X table the same trio stands in slots 50, 51 and 59 as XMoveResizeWindow, XMoveWindow and
// XResizeWindow. Here the numbers are 127, 128 and 156.
QO_SLOT_AT(QoStubs, qo_MoveResizeWindow, 127);
QO_SLOT_HOLDS(qoStubs, qo_MoveResizeWindow, Qo_MoveResizeWindow);
QO_SLOT_AT(QoStubs, qo_MoveWindow, 128);
QO_SLOT_HOLDS(qoStubs, qo_MoveWindow, Qo_MoveWindow);
QO_SLOT_AT(QoStubs, qo_MoveToplevelWindow, 129);
QO_SLOT_HOLDS(qoStubs, qo_MoveToplevelWindow, Qo_MoveToplevelWindow);
// Eleven Qo_NameOf functions fill slots 130 to 140. Qo_NameToWindow comes right after them and is
// easily read as a twelfth, although it goes the other way, from a name to a window.
QO_SLOT_AT(QoStubs, qo_NameOf3DBorder, 130);
QO_SLOT_HOLDS(qoStubs, qo_NameOf3DBorder, Qo_NameOf3DBorder);
QO_SLOT_AT(QoStubs, qo_NameOfAnchor, 131);
QO_SLOT_HOLDS(qoStubs, qo_NameOfAnchor, Qo_NameOfAnchor);
QO_SLOT_AT(QoStubs, qo_NameOfBitmap, 132);
QO_SLOT_HOLDS(qoStubs, qo_NameOfBitmap, Qo_NameOfBitmap);
QO_SLOT_AT(QoStubs, qo_NameOfCapStyle, 133);
QO_SLOT_HOLDS(qoStubs, qo_NameOfCapStyle, Qo_NameOfCapStyle);
QO_SLOT_AT(QoStubs, qo_NameOfColor, 134);
QO_SLOT_HOLDS(qoStubs, qo_NameOfColor, Qo_NameOfColor);
QO_SLOT_AT(QoStubs, qo_NameOfCursor, 135);
QO_SLOT_HOLDS(qoStubs, qo_NameOfCursor, Qo_NameOfCursor);
QO_SLOT_AT(QoStubs, qo_NameOfFont, 136);
QO_SLOT_HOLDS(qoStubs, qo_NameOfFont, Qo_NameOfFont);
QO_SLOT_AT(QoStubs, qo_NameOfImage, 137);
QO_SLOT_HOLDS(qoStubs, qo_NameOfImage, Qo_NameOfImage);
QO_SLOT_AT(QoStubs, qo_NameOfJoinStyle, 138);
QO_SLOT_HOLDS(qoStubs, qo_NameOfJoinStyle, Qo_NameOfJoinStyle);
QO_SLOT_AT(QoStubs, qo_NameOfJustify, 139);
QO_SLOT_HOLDS(qoStubs, qo_NameOfJustify, Qo_NameOfJustify);
QO_SLOT_AT(QoStubs, qo_NameOfRelief, 140);
QO_SLOT_HOLDS(qoStubs, qo_NameOfRelief, Qo_NameOfRelief);
// A NULL result is the failure signal: the selection command returns KEL_ERROR on it and adds no
// message of its own.
QO_SLOT_AT(QoStubs, qo_NameToWindow, 141);
QO_SLOT_HOLDS(qoStubs, qo_NameToWindow, Qo_NameToWindow);
// The callback and client data may both be NULL, as in the selection command when no script is
// given for the loss of the selection.
QO_SLOT_AT(QoStubs, qo_OwnSelection, 142);
QO_SLOT_HOLDS(qoStubs, qo_OwnSelection, Qo_OwnSelection);
QO_SLOT_AT(QoStubs, qo_ParseArgv, 143);
QO_SLOT_HOLDS(qoStubs, qo_ParseArgv, Qo_ParseArgv);
// Seven photo functions run from here to slot 150, in an order that follows no alphabet: the two
// Put functions come before Get and Blank.
QO_SLOT_AT(QoStubs, qo_PhotoPutBlock, 144);
QO_SLOT_HOLDS(qoStubs, qo_PhotoPutBlock, Qo_PhotoPutBlock);
QO_SLOT_AT(QoStubs, qo_PhotoPutZoomedBlock, 145);
QO_SLOT_HOLDS(qoStubs, qo_PhotoPutZoomedBlock, Qo_PhotoPutZoomedBlock);
QO_SLOT_AT(QoStubs, qo_PhotoGetImage, 146);
QO_SLOT_HOLDS(qoStubs, qo_PhotoGetImage, Qo_PhotoGetImage);
QO_SLOT_AT(QoStubs, qo_PhotoBlank, 147);
QO_SLOT_HOLDS(qoStubs, qo_PhotoBlank, Qo_PhotoBlank);
QO_SLOT_AT(QoStubs, qo_PhotoExpand, 148);
QO_SLOT_HOLDS(qoStubs, qo_PhotoExpand, Qo_PhotoExpand);
QO_SLOT_AT(QoStubs, qo_PhotoGetSize, 149);
QO_SLOT_HOLDS(qoStubs, qo_PhotoGetSize, Qo_PhotoGetSize);
QO_SLOT_AT(QoStubs, qo_PhotoSetSize, 150);
QO_SLOT_HOLDS(qoStubs, qo_PhotoSetSize, Qo_PhotoSetSize);
QO_SLOT_AT(QoStubs, qo_PointToChar, 151);
QO_SLOT_HOLDS(qoStubs, qo_PointToChar, Qo_PointToChar);
QO_SLOT_AT(QoStubs, qo_PostscriptFontName, 152);
QO_SLOT_HOLDS(qoStubs, qo_PostscriptFontName, Qo_PostscriptFontName);
QO_SLOT_AT(QoStubs, qo_PreserveColormap, 153);
QO_SLOT_HOLDS(qoStubs, qo_PreserveColormap, Qo_PreserveColormap);
// The internal table has QoQueueEventForAllChildren at 77, which shares part of this name and
// nothing of its position.
QO_SLOT_AT(QoStubs, qo_QueueWindowEvent, 154);
QO_SLOT_HOLDS(qoStubs, qo_QueueWindowEvent, Qo_QueueWindowEvent);
QO_SLOT_AT(QoStubs, qo_RedrawImage, 155);
QO_SLOT_HOLDS(qoStubs, qo_RedrawImage, Qo_RedrawImage);
QO_SLOT_AT(QoStubs, qo_ResizeWindow, 156);
QO_SLOT_HOLDS(qoStubs, qo_ResizeWindow, Qo_ResizeWindow);
QO_SLOT_AT(QoStubs, qo_RestackWindow, 157);
QO_SLOT_HOLDS(qoStubs, qo_RestackWindow, Qo_RestackWindow);
QO_SLOT_AT(QoStubs, qo_RestrictEvents, 158);
QO_SLOT_HOLDS(qoStubs, qo_RestrictEvents, Qo_RestrictEvents);
// The last slot before the run of Set functions. With 4-byte pointers it lies at hooks + 640,
// which is 160 times 4.
QO_SLOT_AT(QoStubs, qo_SafeInit, 159);
QO_SLOT_HOLDS(qoStubs, qo_SafeInit, Qo_SafeInit);
// Twelve Set functions fill slots 160 to 171, and Qo_SetOptions and Qo_SetTSOrigin stand apart at
// 214 and 227.
QO_SLOT_AT(QoStubs, qo_SetAppName, 160);
QO_SLOT_HOLDS(qoStubs, qo_SetAppName, Qo_SetAppName);
QO_SLOT_AT(QoStubs, qo_SetBackgroundFromBorder, 161);
QO_SLOT_HOLDS(qoStubs, qo_SetBackgroundFromBorder, Qo_SetBackgroundFromBorder);
QO_SLOT_AT(QoStubs, qo_SetClass, 162);
QO_SLOT_HOLDS(qoStubs, qo_SetClass, Qo_SetClass);
QO_SLOT_AT(QoStubs, qo_SetGrid, 163);
QO_SLOT_HOLDS(qoStubs, qo_SetGrid, Qo_SetGrid);
QO_SLOT_AT(QoStubs, qo_SetInternalBorder, 164);
QO_SLOT_HOLDS(qoStubs, qo_SetInternalBorder, Qo_SetInternalBorder);
// Slots 165 to 170 resemble slots 66 to 71 of the X table, always 99 apart except for two that are
// in another order there.
QO_SLOT_AT(QoStubs, qo_SetWindowBackground, 165);
QO_SLOT_HOLDS(qoStubs, qo_SetWindowBackground, Qo_SetWindowBackground);
QO_SLOT_AT(QoStubs, qo_SetWindowBackgroundPixmap, 166);
QO_SLOT_HOLDS(qoStubs, qo_SetWindowBackgroundPixmap, Qo_SetWindowBackgroundPixmap);
QO_SLOT_AT(QoStubs, qo_SetWindowBorder, 167);
QO_SLOT_HOLDS(qoStubs, qo_SetWindowBorder, Qo_SetWindowBorder);
// Width comes before pixmap here, at 168 and 169. The X table has them the other way round, with
// XSetWindowBorderPixmap at 69 and XSetWindowBorderWidth at 70, so one list must not be copied
// from the other.
QO_SLOT_AT(QoStubs, qo_SetWindowBorderWidth, 168);
QO_SLOT_HOLDS(qoStubs, qo_SetWindowBorderWidth, Qo_SetWindowBorderWidth);
QO_SLOT_AT(QoStubs, qo_SetWindowBorderPixmap, 169);
QO_SLOT_HOLDS(qoStubs, qo_SetWindowBorderPixmap, Qo_SetWindowBorderPixmap);
QO_SLOT_AT(QoStubs, qo_SetWindowColormap, 170);
QO_SLOT_HOLDS(qoStubs, qo_SetWindowColormap, Qo_SetWindowColormap);
QO_SLOT_AT(QoStubs, qo_SetWindowVisual, 171);
QO_SLOT_HOLDS(qoStubs, qo_SetWindowVisual, Qo_SetWindowVisual);
QO_SLOT_AT(QoStubs, qo_SizeOfBitmap, 172);
QO_SLOT_HOLDS(qoStubs, qo_SizeOfBitmap, Qo_SizeOfBitmap);
QO_SLOT_AT(QoStubs, qo_SizeOfImage, 173);
QO_SLOT_HOLDS(qoStubs, qo_SizeOfImage, Qo_SizeOfImage);
QO_SLOT_AT(QoStubs, qo_StrictMotif, 174);
QO_SLOT_HOLDS(qoStubs, qo_StrictMotif, Qo_StrictMotif);
QO_SLOT_AT(QoStubs, qo_TextLayoutToPostscript, 175);
QO_SLOT_HOLDS(qoStubs, qo_TextLayoutToPostscript, Qo_TextLayoutToPostscript);
QO_SLOT_AT(QoStubs, qo_TextWidth, 176);
QO_SLOT_HOLDS(qoStubs, qo_TextWidth, Qo_TextWidth);
// The functions that undo or underline something lie between here and slot 183 in one alphabetical
// run, so the partner of a function is rarely its neighbour.
QO_SLOT_AT(QoStubs, qo_UndefineCursor, 177);
QO_SLOT_HOLDS(qoStubs, qo_UndefineCursor, Qo_UndefineCursor);
QO_SLOT_AT(QoStubs, qo_UnderlineChars, 178);
QO_SLOT_HOLDS(qoStubs, qo_UnderlineChars, Qo_UnderlineChars);
QO_SLOT_AT(QoStubs, qo_UnderlineTextLayout, 179);
QO_SLOT_HOLDS(qoStubs, qo_UnderlineTextLayout, Qo_UnderlineTextLayout);
QO_SLOT_AT(QoStubs, qo_Ungrab, 180);
QO_SLOT_HOLDS(qoStubs, qo_Ungrab, Qo_Ungrab);
QO_SLOT_AT(QoStubs, qo_UnmaintainGeometry, 181);
QO_SLOT_HOLDS(qoStubs, qo_UnmaintainGeometry, Qo_UnmaintainGeometry);
QO_SLOT_AT(QoStubs, qo_UnmapWindow, 182);
QO_SLOT_HOLDS(qoStubs, qo_UnmapWindow, Qo_UnmapWindow);
QO_SLOT_AT(QoStubs, qo_UnsetGrid, 183);
QO_SLOT_HOLDS(qoStubs, qo_UnsetGrid, Qo_UnsetGrid);
QO_SLOT_AT(QoStubs, qo_UpdatePointer, 184);
QO_SLOT_HOLDS(qoStubs, qo_UpdatePointer, Qo_UpdatePointer);
// The names start over at this slot, after the first run has ended with Qo_UpdatePointer at 184.
// Functions whose names end in FromObj are gathered from here on, with Qo_GetFontFromObj at 94 as
// an exception in the first run.
QO_SLOT_AT(QoStubs, qo_AllocBitmapFromObj, 185);
QO_SLOT_HOLDS(qoStubs, qo_AllocBitmapFromObj, Qo_AllocBitmapFromObj);
// Bitmap comes before 3DBorder here, while in the Free functions at 192 and 193 the order is the
// reverse. The pairs cannot be matched by counting.
QO_SLOT_AT(QoStubs, qo_Alloc3DBorderFromObj, 186);
QO_SLOT_HOLDS(qoStubs, qo_Alloc3DBorderFromObj, Qo_Alloc3DBorderFromObj);
QO_SLOT_AT(QoStubs, qo_AllocColorFromObj, 187);
QO_SLOT_HOLDS(qoStubs, qo_AllocColorFromObj, Qo_AllocColorFromObj);
QO_SLOT_AT(QoStubs, qo_AllocCursorFromObj, 188);
QO_SLOT_HOLDS(qoStubs, qo_AllocCursorFromObj, Qo_AllocCursorFromObj);
QO_SLOT_AT(QoStubs, qo_AllocFontFromObj, 189);
QO_SLOT_HOLDS(qoStubs, qo_AllocFontFromObj, Qo_AllocFontFromObj);
QO_SLOT_AT(QoStubs, qo_CreateOptionTable, 190);
QO_SLOT_HOLDS(qoStubs, qo_CreateOptionTable, Qo_CreateOptionTable);
QO_SLOT_AT(QoStubs, qo_DeleteOptionTable, 191);
QO_SLOT_HOLDS(qoStubs, qo_DeleteOptionTable, Qo_DeleteOptionTable);
// Each Alloc function in slots 185 to 189 has a Free function with the same ending between 192 and
// 198. The two option functions at 195 and 196 stand between them.
QO_SLOT_AT(QoStubs, qo_Free3DBorderFromObj, 192);
QO_SLOT_HOLDS(qoStubs, qo_Free3DBorderFromObj, Qo_Free3DBorderFromObj);
QO_SLOT_AT(QoStubs, qo_FreeBitmapFromObj, 193);
QO_SLOT_HOLDS(qoStubs, qo_FreeBitmapFromObj, Qo_FreeBitmapFromObj);
QO_SLOT_AT(QoStubs, qo_FreeColorFromObj, 194);
QO_SLOT_HOLDS(qoStubs, qo_FreeColorFromObj, Qo_FreeColorFromObj);
// Three functions free options of some kind: Qo_FreeOptions at 74, this one and
// Qo_FreeSavedOptions. They have separate slots, and the names alone do not make them
// interchangeable.
QO_SLOT_AT(QoStubs, qo_FreeConfigOptions, 195);
QO_SLOT_HOLDS(qoStubs, qo_FreeConfigOptions, Qo_FreeConfigOptions);
QO_SLOT_AT(QoStubs, qo_FreeSavedOptions, 196);
QO_SLOT_HOLDS(qoStubs, qo_FreeSavedOptions, Qo_FreeSavedOptions);
QO_SLOT_AT(QoStubs, qo_FreeCursorFromObj, 197);
QO_SLOT_HOLDS(qoStubs, qo_FreeCursorFromObj, Qo_FreeCursorFromObj);
QO_SLOT_AT(QoStubs, qo_FreeFontFromObj, 198);
QO_SLOT_HOLDS(qoStubs, qo_FreeFontFromObj, Qo_FreeFontFromObj);
QO_SLOT_AT(QoStubs, qo_Get3DBorderFromObj, 199);
QO_SLOT_HOLDS(qoStubs, qo_Get3DBorderFromObj, Qo_Get3DBorderFromObj);
QO_SLOT_AT(QoStubs, qo_GetAnchorFromObj, 200);
QO_SLOT_HOLDS(qoStubs, qo_GetAnchorFromObj, Qo_GetAnchorFromObj);
QO_SLOT_AT(QoStubs, qo_GetBitmapFromObj, 201);
QO_SLOT_HOLDS(qoStubs, qo_GetBitmapFromObj, Qo_GetBitmapFromObj);
QO_SLOT_AT(QoStubs, qo_GetColorFromObj, 202);
QO_SLOT_HOLDS(qoStubs, qo_GetColorFromObj, Qo_GetColorFromObj);
QO_SLOT_AT(QoStubs, qo_GetCursorFromObj, 203);
QO_SLOT_HOLDS(qoStubs, qo_GetCursorFromObj, Qo_GetCursorFromObj);
QO_SLOT_AT(QoStubs, qo_GetOptionInfo, 204);
QO_SLOT_HOLDS(qoStubs, qo_GetOptionInfo, Qo_GetOptionInfo);
QO_SLOT_AT(QoStubs, qo_GetOptionValue, 205);
QO_SLOT_HOLDS(qoStubs, qo_GetOptionValue, Qo_GetOptionValue);
QO_SLOT_AT(QoStubs, qo_GetJustifyFromObj, 206);
QO_SLOT_HOLDS(qoStubs, qo_GetJustifyFromObj, Qo_GetJustifyFromObj);
QO_SLOT_AT(QoStubs, qo_GetMMFromObj, 207);
QO_SLOT_HOLDS(qoStubs, qo_GetMMFromObj, Qo_GetMMFromObj);
QO_SLOT_AT(QoStubs, qo_GetPixelsFromObj, 208);
QO_SLOT_HOLDS(qoStubs, qo_GetPixelsFromObj, Qo_GetPixelsFromObj);
QO_SLOT_AT(QoStubs, qo_GetReliefFromObj, 209);
QO_SLOT_HOLDS(qoStubs, qo_GetReliefFromObj, Qo_GetReliefFromObj);
QO_SLOT_AT(QoStubs, qo_GetScrollInfoObj, 210);
QO_SLOT_HOLDS(qoStubs, qo_GetScrollInfoObj, Qo_GetScrollInfoObj);
QO_SLOT_AT(QoStubs, qo_InitOptions, 211);
QO_SLOT_HOLDS(qoStubs, qo_InitOptions, Qo_InitOptions);
// The short names Qo_MainLoop, Qo_MainWindow and Qo_MainEx lie far apart, at 0, 122 and 212.
QO_SLOT_AT(QoStubs, qo_MainEx, 212);
QO_SLOT_HOLDS(qoStubs, qo_MainEx, Qo_MainEx);
QO_SLOT_AT(QoStubs, qo_RestoreSavedOptions, 213);
QO_SLOT_HOLDS(qoStubs, qo_RestoreSavedOptions, Qo_RestoreSavedOptions);
QO_SLOT_AT(QoStubs, qo_SetOptions, 214);
QO_SLOT_HOLDS(qoStubs, qo_SetOptions, Qo_SetOptions);
QO_SLOT_AT(QoStubs, qo_InitConsoleChannels, 215);
QO_SLOT_HOLDS(qoStubs, qo_InitConsoleChannels, Qo_InitConsoleChannels);
QO_SLOT_AT(QoStubs, qo_CreateConsoleWindow, 216);
QO_SLOT_HOLDS(qoStubs, qo_CreateConsoleWindow, Qo_CreateConsoleWindow);
QO_SLOT_AT(QoStubs, qo_CreateSmoothMethod, 217);
QO_SLOT_HOLDS(qoStubs, qo_CreateSmoothMethod, Qo_CreateSmoothMethod);
// A reserved slot has a position check and no content check, because it names no function. The
// number in the field name repeats the slot number. Putting a function here would mean a typed
// field, an entry in place of NULL and a content check beside this line.
QO_SLOT_AT(QoStubs, reserved218, 218);
// The second gap in a row. Together they take two pointers, so Qo_GetDash lies at hooks + 884 with
// 4-byte pointers, which is 221 times 4.
QO_SLOT_AT(QoStubs, reserved219, 219);
// A third sequence of names begins after the gap. If both NULL entries were taken out of the
// initialiser, this function would land in slot 218 and the content checks from here to the end
// would fail.
QO_SLOT_AT(QoStubs, qo_GetDash, 220);
QO_SLOT_HOLDS(qoStubs, qo_GetDash, Qo_GetDash);
QO_SLOT_AT(QoStubs, qo_CreateOutline, 221);
QO_SLOT_HOLDS(qoStubs, qo_CreateOutline, Qo_CreateOutline);
QO_SLOT_AT(QoStubs, qo_DeleteOutline, 222);
QO_SLOT_HOLDS(qoStubs, qo_DeleteOutline, Qo_DeleteOutline);
QO_SLOT_AT(QoStubs, qo_ConfigOutlineGC, 223);
QO_SLOT_HOLDS(qoStubs, qo_ConfigOutlineGC, Qo_ConfigOutlineGC);
QO_SLOT_AT(QoStubs, qo_ChangeOutlineGC, 224);
QO_SLOT_HOLDS(qoStubs, qo_ChangeOutlineGC, Qo_ChangeOutlineGC);
QO_SLOT_AT(QoStubs, qo_ResetOutlineGC, 225);
QO_SLOT_HOLDS(qoStubs, qo_ResetOutlineGC, Qo_ResetOutlineGC);
// The seventh Qo_CanvasPs function, separated from the six at 11 to 16.
QO_SLOT_AT(QoStubs, qo_CanvasPsOutline, 226);
QO_SLOT_HOLDS(qoStubs, qo_CanvasPsOutline, Qo_CanvasPsOutline);
// XSetTSOrigin is at slot 90 of the X table. That one works on a display and a graphics context,
// and the two entries are not substitutes for each other.
QO_SLOT_AT(QoStubs, qo_SetTSOrigin, 227);
QO_SLOT_HOLDS(qoStubs, qo_SetTSOrigin, Qo_SetTSOrigin);
// The counterpart without the FromObj ending is slot 9.
QO_SLOT_AT(QoStubs, qo_CanvasGetCoordFromObj, 228);
QO_SLOT_HOLDS(qoStubs, qo_CanvasGetCoordFromObj, Qo_CanvasGetCoordFromObj);
QO_SLOT_AT(QoStubs, qo_CanvasSetOffset, 229);
QO_SLOT_HOLDS(qoStubs, qo_CanvasSetOffset, Qo_CanvasSetOffset);
QO_SLOT_AT(QoStubs, qo_DitherPhoto, 230);
QO_SLOT_HOLDS(qoStubs, qo_DitherPhoto, Qo_DitherPhoto);
// This run ends with Qo_PostscriptPhoto at 238, after Qo_PostscriptY, so its last entry is out of
// alphabetical order.
QO_SLOT_AT(QoStubs, qo_PostscriptBitmap, 231);
QO_SLOT_HOLDS(qoStubs, qo_PostscriptBitmap, Qo_PostscriptBitmap);
QO_SLOT_AT(QoStubs, qo_PostscriptColor, 232);
QO_SLOT_HOLDS(qoStubs, qo_PostscriptColor, Qo_PostscriptColor);
QO_SLOT_AT(QoStubs, qo_PostscriptFont, 233);
QO_SLOT_HOLDS(qoStubs, qo_PostscriptFont, Qo_PostscriptFont);
QO_SLOT_AT(QoStubs, qo_PostscriptImage, 234);
QO_SLOT_HOLDS(qoStubs, qo_PostscriptImage, Qo_PostscriptImage);
QO_SLOT_AT(QoStubs, qo_PostscriptPath, 235);
QO_SLOT_HOLDS(qoStubs, qo_PostscriptPath, Qo_PostscriptPath);
QO_SLOT_AT(QoStubs, qo_PostscriptStipple, 236);
QO_SLOT_HOLDS(qoStubs, qo_PostscriptStipple, Qo_PostscriptStipple);
QO_SLOT_AT(QoStubs, qo_PostscriptY, 237);
QO_SLOT_HOLDS(qoStubs, qo_PostscriptY, Qo_PostscriptY);
QO_SLOT_AT(QoStubs, qo_PostscriptPhoto, 238);
QO_SLOT_HOLDS(qoStubs, qo_PostscriptPhoto, Qo_PostscriptPhoto);
// Create and Delete are neighbours here, at 239 and 240, unlike the handler pairs in the first
// part of the table.
QO_SLOT_AT(QoStubs, qo_CreateClientMessageHandler, 239);
QO_SLOT_HOLDS(qoStubs, qo_CreateClientMessageHandler, Qo_CreateClientMessageHandler);
// The last slot, at hooks + 964 with 4-byte pointers. A further function would become slot 241 and
// would need a field, an entry, both checks and new values in the two counts near the top of the
// checks.
QO_SLOT_AT(QoStubs, qo_DeleteClientMessageHandler, 240);
QO_SLOT_HOLDS(qoStubs, qo_DeleteClientMessageHandler, Qo_DeleteClientMessageHandler);
// The numbering starts at 0 again, since each table has its own hooks pointer to measure from. The
// checks for this table cover the whole of it in six pairs.
QO_SLOT_AT(QoPlatStubs, qo_AttachHWND, 0);
QO_SLOT_HOLDS(qoPlatStubs, qo_AttachHWND, Qo_AttachHWND);
QO_SLOT_AT(QoPlatStubs, qo_GetHMODULE, 1);
QO_SLOT_HOLDS(qoPlatStubs, qo_GetHMODULE, Qo_GetHMODULE);
QO_SLOT_AT(QoPlatStubs, qo_GetHWND, 2);
QO_SLOT_HOLDS(qoPlatStubs, qo_GetHWND, Qo_GetHWND);
QO_SLOT_AT(QoPlatStubs, qo_HWNDToWindow, 3);
QO_SLOT_HOLDS(qoPlatStubs, qo_HWNDToWindow, Qo_HWNDToWindow);
// QoPointerEvent, without the underscore, is slot 69 of qoIntStubs. One underscore is the whole
// difference between the names, so a search should include it.
QO_SLOT_AT(QoPlatStubs, qo_PointerEvent, 4);
QO_SLOT_HOLDS(qoPlatStubs, qo_PointerEvent, Qo_PointerEvent);
// The last slot of the smallest table. Were the entry left out of the initialiser, the slot would
// be null, the count of six would still hold and the content check below would fail.
QO_SLOT_AT(QoPlatStubs, qo_TranslateOS2Event, 5);
QO_SLOT_HOLDS(qoPlatStubs, qo_TranslateOS2Event, Qo_TranslateOS2Event);
// Fields of this table have no underscore after the prefix, as the functions have none; the rule
// of the lower-case first letter is the same as in qoStubs.
QO_SLOT_AT(QoIntStubs, qoAllocWindow, 0);
QO_SLOT_HOLDS(qoIntStubs, qoAllocWindow, QoAllocWindow);
QO_SLOT_AT(QoIntStubs, qoBezierPoints, 1);
QO_SLOT_HOLDS(qoIntStubs, qoBezierPoints, QoBezierPoints);
QO_SLOT_AT(QoIntStubs, qoBezierScreenPoints, 2);
QO_SLOT_HOLDS(qoIntStubs, qoBezierScreenPoints, QoBezierScreenPoints);
// The first of seven names ending in DeadWindow in this table; the rest are at 19, 23, 41, 52, 80
// and 89. An eighth, QoPointerDeadWindow, is in the platform table at slot 4.
QO_SLOT_AT(QoIntStubs, qoBindDeadWindow, 3);
QO_SLOT_HOLDS(qoIntStubs, qoBindDeadWindow, QoBindDeadWindow);
QO_SLOT_AT(QoIntStubs, qoBindEventProc, 4);
QO_SLOT_HOLDS(qoIntStubs, qoBindEventProc, QoBindEventProc);
// Free comes before Init here, while the font package has Init at 26 and Free at 27. The order of
// the slots says nothing about the order of the calls.
QO_SLOT_AT(QoIntStubs, qoBindFree, 5);
QO_SLOT_HOLDS(qoIntStubs, qoBindFree, QoBindFree);
QO_SLOT_AT(QoIntStubs, qoBindInit, 6);
QO_SLOT_HOLDS(qoIntStubs, qoBindInit, QoBindInit);
QO_SLOT_AT(QoIntStubs, qoChangeEventWindow, 7);
QO_SLOT_HOLDS(qoIntStubs, qoChangeEventWindow, QoChangeEventWindow);
QO_SLOT_AT(QoIntStubs, qoClipInit, 8);
QO_SLOT_HOLDS(qoIntStubs, qoClipInit, QoClipInit);
QO_SLOT_AT(QoIntStubs, qoComputeAnchor, 9);
QO_SLOT_HOLDS(qoIntStubs, qoComputeAnchor, QoComputeAnchor);
// Both script callbacks of the selection command run their scripts through this function and
// compare its result with KEL_OK.
QO_SLOT_AT(QoIntStubs, qoCopyAndGlobalEval, 10);
QO_SLOT_HOLDS(qoIntStubs, qoCopyAndGlobalEval, QoCopyAndGlobalEval);
QO_SLOT_AT(QoIntStubs, qoCreateBindingProcedure, 11);
QO_SLOT_HOLDS(qoIntStubs, qoCreateBindingProcedure, QoCreateBindingProcedure);
// Qo_GetCursorFromData in the public table, slot 92, is the similar name to keep apart from this
// one.
QO_SLOT_AT(QoIntStubs, qoCreateCursorFromData, 12);
QO_SLOT_HOLDS(qoIntStubs, qoCreateCursorFromData, QoCreateCursorFromData);
QO_SLOT_AT(QoIntStubs, qoCreateFrame, 13);
QO_SLOT_HOLDS(qoIntStubs, qoCreateFrame, QoCreateFrame);
// The public table has Qo_MainWindow and Qo_CreateWindow; this name joins parts of both but is a
// separate internal entry.
QO_SLOT_AT(QoIntStubs, qoCreateMainWindow, 14);
QO_SLOT_HOLDS(qoIntStubs, qoCreateMainWindow, QoCreateMainWindow);
QO_SLOT_AT(QoIntStubs, qoCurrentTime, 15);
QO_SLOT_HOLDS(qoIntStubs, qoCurrentTime, QoCurrentTime);
QO_SLOT_AT(QoIntStubs, qoDeleteAllImages, 16);
QO_SLOT_HOLDS(qoIntStubs, qoDeleteAllImages, QoDeleteAllImages);
QO_SLOT_AT(QoIntStubs, qoDoConfigureNotify, 17);
QO_SLOT_HOLDS(qoIntStubs, qoDoConfigureNotify, QoDoConfigureNotify);
QO_SLOT_AT(QoIntStubs, qoDrawInsetFocusHighlight, 18);
QO_SLOT_HOLDS(qoIntStubs, qoDrawInsetFocusHighlight, QoDrawInsetFocusHighlight);
QO_SLOT_AT(QoIntStubs, qoEventDeadWindow, 19);
QO_SLOT_HOLDS(qoIntStubs, qoEventDeadWindow, QoEventDeadWindow);
// XFillPolygon at slot 34 of the X table and Qo_Fill3DPolygon at slot 62 of the public one have
// similar names, and each has a check in its own table.
QO_SLOT_AT(QoIntStubs, qoFillPolygon, 20);
QO_SLOT_HOLDS(qoIntStubs, qoFillPolygon, QoFillPolygon);
QO_SLOT_AT(QoIntStubs, qoFindStateNum, 21);
QO_SLOT_HOLDS(qoIntStubs, qoFindStateNum, QoFindStateNum);
QO_SLOT_AT(QoIntStubs, qoFindStateString, 22);
QO_SLOT_HOLDS(qoIntStubs, qoFindStateString, QoFindStateString);
QO_SLOT_AT(QoIntStubs, qoFocusDeadWindow, 23);
QO_SLOT_HOLDS(qoIntStubs, qoFocusDeadWindow, QoFocusDeadWindow);
QO_SLOT_AT(QoIntStubs, qoFocusFilterEvent, 24);
QO_SLOT_HOLDS(qoIntStubs, qoFocusFilterEvent, QoFocusFilterEvent);
QO_SLOT_AT(QoIntStubs, qoFocusKeyEvent, 25);
QO_SLOT_HOLDS(qoIntStubs, qoFocusKeyEvent, QoFocusKeyEvent);
// With 4-byte pointers this slot lies at hooks + 108, and with 8-byte ones at hooks + 216, since
// 26 + 1 pointers come before it counting hooks itself.
QO_SLOT_AT(QoIntStubs, qoFontPkgInit, 26);
QO_SLOT_HOLDS(qoIntStubs, qoFontPkgInit, QoFontPkgInit);
QO_SLOT_AT(QoIntStubs, qoFontPkgFree, 27);
QO_SLOT_HOLDS(qoIntStubs, qoFontPkgFree, QoFontPkgFree);
QO_SLOT_AT(QoIntStubs, qoFreeBindingTags, 28);
QO_SLOT_HOLDS(qoIntStubs, qoFreeBindingTags, QoFreeBindingTags);
// The prefix changes to Qop for this entry and for groups further on, and the field follows with
// qop. The name is placed as if the p were not there, between Free and Get.
QO_SLOT_AT(QoIntStubs, qopFreeCursor, 29);
QO_SLOT_HOLDS(qoIntStubs, qopFreeCursor, QopFreeCursor);
QO_SLOT_AT(QoIntStubs, qoGetBitmapData, 30);
QO_SLOT_HOLDS(qoIntStubs, qoGetBitmapData, QoGetBitmapData);
QO_SLOT_AT(QoIntStubs, qoGetButtPoints, 31);
QO_SLOT_HOLDS(qoIntStubs, qoGetButtPoints, QoGetButtPoints);
QO_SLOT_AT(QoIntStubs, qoGetCursorByName, 32);
QO_SLOT_HOLDS(qoIntStubs, qoGetCursorByName, QoGetCursorByName);
QO_SLOT_AT(QoIntStubs, qoGetDefaultScreenName, 33);
QO_SLOT_HOLDS(qoIntStubs, qoGetDefaultScreenName, QoGetDefaultScreenName);
// Three names begin alike: this one, QoGetDisplayOf in the next slot and QoGetDisplayList at 106.
// The message of a failed check prints the full names, which shows which of them is meant.
QO_SLOT_AT(QoIntStubs, qoGetDisplay, 34);
QO_SLOT_HOLDS(qoIntStubs, qoGetDisplay, QoGetDisplay);
QO_SLOT_AT(QoIntStubs, qoGetDisplayOf, 35);
QO_SLOT_HOLDS(qoIntStubs, qoGetDisplayOf, QoGetDisplayOf);
QO_SLOT_AT(QoIntStubs, qoGetFocusWin, 36);
QO_SLOT_HOLDS(qoIntStubs, qoGetFocusWin, QoGetFocusWin);
QO_SLOT_AT(QoIntStubs, qoGetInterpNames, 37);
QO_SLOT_HOLDS(qoIntStubs, qoGetInterpNames, QoGetInterpNames);
QO_SLOT_AT(QoIntStubs, qoGetMiterPoints, 38);
QO_SLOT_HOLDS(qoIntStubs, qoGetMiterPoints, QoGetMiterPoints);
QO_SLOT_AT(QoIntStubs, qoGetPointerCoords, 39);
QO_SLOT_HOLDS(qoIntStubs, qoGetPointerCoords, QoGetPointerCoords);
QO_SLOT_AT(QoIntStubs, qoGetServerInfo, 40);
QO_SLOT_HOLDS(qoIntStubs, qoGetServerInfo, QoGetServerInfo);
QO_SLOT_AT(QoIntStubs, qoGrabDeadWindow, 41);
QO_SLOT_HOLDS(qoIntStubs, qoGrabDeadWindow, QoGrabDeadWindow);
QO_SLOT_AT(QoIntStubs, qoGrabState, 42);
QO_SLOT_HOLDS(qoIntStubs, qoGrabState, QoGrabState);
QO_SLOT_AT(QoIntStubs, qoIncludePoint, 43);
QO_SLOT_HOLDS(qoIntStubs, qoIncludePoint, QoIncludePoint);
QO_SLOT_AT(QoIntStubs, qoInOutEvents, 44);
QO_SLOT_HOLDS(qoIntStubs, qoInOutEvents, QoInOutEvents);
QO_SLOT_AT(QoIntStubs, qoInstallFrameMenu, 45);
QO_SLOT_HOLDS(qoIntStubs, qoInstallFrameMenu, QoInstallFrameMenu);
// XKeysymToString is slot 5 of the X table and QoStringToKeysym, the opposite direction, is slot
// 86 here. The X table keeps its two directions at 5 and 12.
QO_SLOT_AT(QoIntStubs, qoKeysymToString, 46);
QO_SLOT_HOLDS(qoIntStubs, qoKeysymToString, QoKeysymToString);
QO_SLOT_AT(QoIntStubs, qoLineToArea, 47);
QO_SLOT_HOLDS(qoIntStubs, qoLineToArea, QoLineToArea);
QO_SLOT_AT(QoIntStubs, qoLineToPoint, 48);
QO_SLOT_HOLDS(qoIntStubs, qoLineToPoint, QoLineToPoint);
QO_SLOT_AT(QoIntStubs, qoMakeBezierCurve, 49);
QO_SLOT_HOLDS(qoIntStubs, qoMakeBezierCurve, QoMakeBezierCurve);
QO_SLOT_AT(QoIntStubs, qoMakeBezierPostscript, 50);
QO_SLOT_HOLDS(qoIntStubs, qoMakeBezierPostscript, QoMakeBezierPostscript);
QO_SLOT_AT(QoIntStubs, qoOptionClassChanged, 51);
QO_SLOT_HOLDS(qoIntStubs, qoOptionClassChanged, QoOptionClassChanged);
QO_SLOT_AT(QoIntStubs, qoOptionDeadWindow, 52);
QO_SLOT_HOLDS(qoIntStubs, qoOptionDeadWindow, QoOptionDeadWindow);
QO_SLOT_AT(QoIntStubs, qoOvalToArea, 53);
QO_SLOT_HOLDS(qoIntStubs, qoOvalToArea, QoOvalToArea);
QO_SLOT_AT(QoIntStubs, qoOvalToPoint, 54);
QO_SLOT_HOLDS(qoIntStubs, qoOvalToPoint, QoOvalToPoint);
// Slots 55 to 68 all carry the Qop prefix. Their order is not strict: QopCloseDisplay comes before
// QopClaimFocus.
QO_SLOT_AT(QoIntStubs, qopChangeFocus, 55);
QO_SLOT_HOLDS(qoIntStubs, qopChangeFocus, QopChangeFocus);
QO_SLOT_AT(QoIntStubs, qopCloseDisplay, 56);
QO_SLOT_HOLDS(qoIntStubs, qopCloseDisplay, QopCloseDisplay);
QO_SLOT_AT(QoIntStubs, qopClaimFocus, 57);
QO_SLOT_HOLDS(qoIntStubs, qopClaimFocus, QopClaimFocus);
QO_SLOT_AT(QoIntStubs, qopDisplayWarning, 58);
QO_SLOT_HOLDS(qoIntStubs, qopDisplayWarning, QopDisplayWarning);
QO_SLOT_AT(QoIntStubs, qopGetAppName, 59);
QO_SLOT_HOLDS(qoIntStubs, qopGetAppName, QopGetAppName);
QO_SLOT_AT(QoIntStubs, qopGetOtherWindow, 60);
QO_SLOT_HOLDS(qoIntStubs, qopGetOtherWindow, QopGetOtherWindow);
// The platform table has QoOS2GetWrapperWindow at slot 19. The two differ in prefix and table, and
// each is checked against its own name.
QO_SLOT_AT(QoIntStubs, qopGetWrapperWindow, 61);
QO_SLOT_HOLDS(qoIntStubs, qopGetWrapperWindow, QopGetWrapperWindow);
QO_SLOT_AT(QoIntStubs, qopInit, 62);
QO_SLOT_HOLDS(qoIntStubs, qopInit, QopInit);
QO_SLOT_AT(QoIntStubs, qopInitializeMenuBindings, 63);
QO_SLOT_HOLDS(qoIntStubs, qopInitializeMenuBindings, QopInitializeMenuBindings);
QO_SLOT_AT(QoIntStubs, qopMakeContainer, 64);
QO_SLOT_HOLDS(qoIntStubs, qopMakeContainer, QopMakeContainer);
QO_SLOT_AT(QoIntStubs, qopMakeMenuWindow, 65);
QO_SLOT_HOLDS(qoIntStubs, qopMakeMenuWindow, QopMakeMenuWindow);
QO_SLOT_AT(QoIntStubs, qopMakeWindow, 66);
QO_SLOT_HOLDS(qoIntStubs, qopMakeWindow, QopMakeWindow);
QO_SLOT_AT(QoIntStubs, qopMenuNotifyToplevelCreate, 67);
QO_SLOT_HOLDS(qoIntStubs, qopMenuNotifyToplevelCreate, QopMenuNotifyToplevelCreate);
QO_SLOT_AT(QoIntStubs, qopOpenDisplay, 68);
QO_SLOT_HOLDS(qoIntStubs, qopOpenDisplay, QopOpenDisplay);
// Qo_PointerEvent is in the table qoPlatStubs at slot 4. Taking one for the other in the
// initialiser would be caught here even if both had the same signature.
QO_SLOT_AT(QoIntStubs, qoPointerEvent, 69);
QO_SLOT_HOLDS(qoIntStubs, qoPointerEvent, QoPointerEvent);
QO_SLOT_AT(QoIntStubs, qoPolygonToArea, 70);
QO_SLOT_HOLDS(qoIntStubs, qoPolygonToArea, QoPolygonToArea);
QO_SLOT_AT(QoIntStubs, qoPolygonToPoint, 71);
QO_SLOT_HOLDS(qoIntStubs, qoPolygonToPoint, QoPolygonToPoint);
QO_SLOT_AT(QoIntStubs, qoPositionInTree, 72);
QO_SLOT_HOLDS(qoIntStubs, qoPositionInTree, QoPositionInTree);
QO_SLOT_AT(QoIntStubs, qopRedirectKeyEvent, 73);
QO_SLOT_HOLDS(qoIntStubs, qopRedirectKeyEvent, QopRedirectKeyEvent);
QO_SLOT_AT(QoIntStubs, qopSetMainMenubar, 74);
QO_SLOT_HOLDS(qoIntStubs, qopSetMainMenubar, QopSetMainMenubar);
QO_SLOT_AT(QoIntStubs, qopUseWindow, 75);
QO_SLOT_HOLDS(qoIntStubs, qopUseWindow, QopUseWindow);
QO_SLOT_AT(QoIntStubs, qopWindowWasRecentlyDeleted, 76);
QO_SLOT_HOLDS(qoIntStubs, qopWindowWasRecentlyDeleted, QopWindowWasRecentlyDeleted);
QO_SLOT_AT(QoIntStubs, qoQueueEventForAllChildren, 77);
QO_SLOT_HOLDS(qoIntStubs, qoQueueEventForAllChildren, QoQueueEventForAllChildren);
QO_SLOT_AT(QoIntStubs, qoReadBitmapFile, 78);
QO_SLOT_HOLDS(qoIntStubs, qoReadBitmapFile, QoReadBitmapFile);
QO_SLOT_AT(QoIntStubs, qoScrollWindow, 79);
QO_SLOT_HOLDS(qoIntStubs, qoScrollWindow, QoScrollWindow);
// Four selection functions fill slots 80 to 83. The script callbacks of the selection command are
// not among them; they are in none of the five tables.
QO_SLOT_AT(QoIntStubs, qoSelDeadWindow, 80);
QO_SLOT_HOLDS(qoIntStubs, qoSelDeadWindow, QoSelDeadWindow);
QO_SLOT_AT(QoIntStubs, qoSelEventProc, 81);
QO_SLOT_HOLDS(qoIntStubs, qoSelEventProc, QoSelEventProc);
QO_SLOT_AT(QoIntStubs, qoSelInit, 82);
QO_SLOT_HOLDS(qoIntStubs, qoSelInit, QoSelInit);
QO_SLOT_AT(QoIntStubs, qoSelPropProc, 83);
QO_SLOT_HOLDS(qoIntStubs, qoSelPropProc, QoSelPropProc);
QO_SLOT_AT(QoIntStubs, qoSetClassProcs, 84);
QO_SLOT_HOLDS(qoIntStubs, qoSetClassProcs, QoSetClassProcs);
QO_SLOT_AT(QoIntStubs, qoSetWindowMenuBar, 85);
QO_SLOT_HOLDS(qoIntStubs, qoSetWindowMenuBar, QoSetWindowMenuBar);
QO_SLOT_AT(QoIntStubs, qoStringToKeysym, 86);
QO_SLOT_HOLDS(qoIntStubs, qoStringToKeysym, QoStringToKeysym);
QO_SLOT_AT(QoIntStubs, qoThickPolyLineToArea, 87);
QO_SLOT_HOLDS(qoIntStubs, qoThickPolyLineToArea, QoThickPolyLineToArea);
// Ten QoWm functions fill slots 88 to 97, and QopWmSetState is outside the run, in slot 9 of the
// platform table.
QO_SLOT_AT(QoIntStubs, qoWmAddToColormapWindows, 88);
QO_SLOT_HOLDS(qoIntStubs, qoWmAddToColormapWindows, QoWmAddToColormapWindows);
QO_SLOT_AT(QoIntStubs, qoWmDeadWindow, 89);
QO_SLOT_HOLDS(qoIntStubs, qoWmDeadWindow, QoWmDeadWindow);
QO_SLOT_AT(QoIntStubs, qoWmFocusToplevel, 90);
QO_SLOT_HOLDS(qoIntStubs, qoWmFocusToplevel, QoWmFocusToplevel);
QO_SLOT_AT(QoIntStubs, qoWmMapWindow, 91);
QO_SLOT_HOLDS(qoIntStubs, qoWmMapWindow, QoWmMapWindow);
QO_SLOT_AT(QoIntStubs, qoWmNewWindow, 92);
QO_SLOT_HOLDS(qoIntStubs, qoWmNewWindow, QoWmNewWindow);
QO_SLOT_AT(QoIntStubs, qoWmProtocolEventProc, 93);
QO_SLOT_HOLDS(qoIntStubs, qoWmProtocolEventProc, QoWmProtocolEventProc);
QO_SLOT_AT(QoIntStubs, qoWmRemoveFromColormapWindows, 94);
QO_SLOT_HOLDS(qoIntStubs, qoWmRemoveFromColormapWindows, QoWmRemoveFromColormapWindows);
QO_SLOT_AT(QoIntStubs, qoWmRestackToplevel, 95);
QO_SLOT_HOLDS(qoIntStubs, qoWmRestackToplevel, QoWmRestackToplevel);
QO_SLOT_AT(QoIntStubs, qoWmSetClass, 96);
QO_SLOT_HOLDS(qoIntStubs, qoWmSetClass, QoWmSetClass);
QO_SLOT_AT(QoIntStubs, qoWmUnmapWindow, 97);
QO_SLOT_HOLDS(qoIntStubs, qoWmUnmapWindow, QoWmUnmapWindow);
// Six QoDebug functions follow the alphabetical part, in slots 98 to 103, with the cursor before
// the colour.
QO_SLOT_AT(QoIntStubs, qoDebugBitmap, 98);
QO_SLOT_HOLDS(qoIntStubs, qoDebugBitmap, QoDebugBitmap);
QO_SLOT_AT(QoIntStubs, qoDebugBorder, 99);
QO_SLOT_HOLDS(qoIntStubs, qoDebugBorder, QoDebugBorder);
QO_SLOT_AT(QoIntStubs, qoDebugCursor, 100);
QO_SLOT_HOLDS(qoIntStubs, qoDebugCursor, QoDebugCursor);
QO_SLOT_AT(QoIntStubs, qoDebugColor, 101);
QO_SLOT_HOLDS(qoIntStubs, qoDebugColor, QoDebugColor);
QO_SLOT_AT(QoIntStubs, qoDebugConfig, 102);
QO_SLOT_HOLDS(qoIntStubs, qoDebugConfig, QoDebugConfig);
QO_SLOT_AT(QoIntStubs, qoDebugFont, 103);
QO_SLOT_HOLDS(qoIntStubs, qoDebugFont, QoDebugFont);
// The form without the Obj ending is slot 21. This is the first of the nine slots that close the
// table, and the Qop names come last among them.
QO_SLOT_AT(QoIntStubs, qoFindStateNumObj, 104);
QO_SLOT_HOLDS(qoIntStubs, qoFindStateNumObj, QoFindStateNumObj);
QO_SLOT_AT(QoIntStubs, qoGetBitmapPredefTable, 105);
QO_SLOT_HOLDS(qoIntStubs, qoGetBitmapPredefTable, QoGetBitmapPredefTable);
QO_SLOT_AT(QoIntStubs, qoGetDisplayList, 106);
QO_SLOT_HOLDS(qoIntStubs, qoGetDisplayList, QoGetDisplayList);
QO_SLOT_AT(QoIntStubs, qoGetMainInfoList, 107);
QO_SLOT_HOLDS(qoIntStubs, qoGetMainInfoList, QoGetMainInfoList);
QO_SLOT_AT(QoIntStubs, qoGetWindowFromObj, 108);
QO_SLOT_HOLDS(qoIntStubs, qoGetWindowFromObj, QoGetWindowFromObj);
QO_SLOT_AT(QoIntStubs, qopGetString, 109);
QO_SLOT_HOLDS(qoIntStubs, qopGetString, QopGetString);
QO_SLOT_AT(QoIntStubs, qopGetSubFonts, 110);
QO_SLOT_HOLDS(qoIntStubs, qopGetSubFonts, QopGetSubFonts);
QO_SLOT_AT(QoIntStubs, qopGetSystemDefault, 111);
QO_SLOT_HOLDS(qoIntStubs, qopGetSystemDefault, QopGetSystemDefault);
// The end of the table, at hooks + 452 with 4-byte pointers, which is 113 times 4.
QO_SLOT_AT(QoIntStubs, qopMenuThreadInit, 112);
QO_SLOT_HOLDS(qoIntStubs, qopMenuThreadInit, QopMenuThreadInit);
// Platform functions of the internal interface have a table of their own, separate from the six
// entries of qoPlatStubs; the two structures are measured and counted independently.
QO_SLOT_AT(QoIntPlatStubs, qoAlignImageData, 0);
QO_SLOT_HOLDS(qoIntPlatStubs, qoAlignImageData, QoAlignImageData);
// This gap comes right after the first function. The position check makes sure the field is still
// there, since its removal would bring slot 2 down to 1.
QO_SLOT_AT(QoIntPlatStubs, reserved1, 1);
QO_SLOT_AT(QoIntPlatStubs, qoGenerateActivateEvents, 2);
QO_SLOT_HOLDS(qoIntPlatStubs, qoGenerateActivateEvents, QoGenerateActivateEvents);
QO_SLOT_AT(QoIntPlatStubs, qopGetMS, 3);
QO_SLOT_HOLDS(qoIntPlatStubs, qopGetMS, QopGetMS);
// Its seven namesakes ending in DeadWindow are all in qoIntStubs.
QO_SLOT_AT(QoIntPlatStubs, qoPointerDeadWindow, 4);
QO_SLOT_HOLDS(qoIntPlatStubs, qoPointerDeadWindow, QoPointerDeadWindow);
// Print and Scan stand side by side at 5 and 6, and an exchange of the two entries would trip both
// content checks or fail on the types.
QO_SLOT_AT(QoIntPlatStubs, qopPrintWindowId, 5);
QO_SLOT_HOLDS(qoIntPlatStubs, qopPrintWindowId, QopPrintWindowId);
QO_SLOT_AT(QoIntPlatStubs, qopScanWindowId, 6);
QO_SLOT_HOLDS(qoIntPlatStubs, qopScanWindowId, QopScanWindowId);
QO_SLOT_AT(QoIntPlatStubs, qopSetCapture, 7);
QO_SLOT_HOLDS(qoIntPlatStubs, qopSetCapture, QopSetCapture);
QO_SLOT_AT(QoIntPlatStubs, qopSetCursor, 8);
QO_SLOT_HOLDS(qoIntPlatStubs, qopSetCursor, QopSetCursor);
QO_SLOT_AT(QoIntPlatStubs, qopWmSetState, 9);
QO_SLOT_HOLDS(qoIntPlatStubs, qopWmSetState, QopWmSetState);
QO_SLOT_AT(QoIntPlatStubs, qoSetPixmapColormap, 10);
QO_SLOT_HOLDS(qoIntPlatStubs, qoSetPixmapColormap, QoSetPixmapColormap);
// The gap separates the first part of the table, with the prefixes Qo and Qop, from the QoOS2
// functions that begin at slot 12.
QO_SLOT_AT(QoIntPlatStubs, reserved11, 11);
QO_SLOT_AT(QoIntPlatStubs, qoOS2ClipboardRender, 12);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2ClipboardRender, QoOS2ClipboardRender);
QO_SLOT_AT(QoIntPlatStubs, qoOS2EmbeddedEventProc, 13);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2EmbeddedEventProc, QoOS2EmbeddedEventProc);
QO_SLOT_AT(QoIntPlatStubs, qoOS2FillRect, 14);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2FillRect, QoOS2FillRect);
QO_SLOT_AT(QoIntPlatStubs, qoOS2GetBorderPixels, 15);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2GetBorderPixels, QoOS2GetBorderPixels);
// Its counterpart QoOS2ReleaseDrawablePS is at slot 22, six places further on.
QO_SLOT_AT(QoIntPlatStubs, qoOS2GetDrawablePS, 16);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2GetDrawablePS, QoOS2GetDrawablePS);
QO_SLOT_AT(QoIntPlatStubs, qoOS2GetModifierState, 17);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2GetModifierState, QoOS2GetModifierState);
QO_SLOT_AT(QoIntPlatStubs, qoOS2GetSystemPalette, 18);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2GetSystemPalette, QoOS2GetSystemPalette);
QO_SLOT_AT(QoIntPlatStubs, qoOS2GetWrapperWindow, 19);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2GetWrapperWindow, QoOS2GetWrapperWindow);
QO_SLOT_AT(QoIntPlatStubs, qoOS2HandleMenuEvent, 20);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2HandleMenuEvent, QoOS2HandleMenuEvent);
QO_SLOT_AT(QoIntPlatStubs, qoOS2IndexOfColor, 21);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2IndexOfColor, QoOS2IndexOfColor);
QO_SLOT_AT(QoIntPlatStubs, qoOS2ReleaseDrawablePS, 22);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2ReleaseDrawablePS, QoOS2ReleaseDrawablePS);
QO_SLOT_AT(QoIntPlatStubs, qoOS2ResendEvent, 23);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2ResendEvent, QoOS2ResendEvent);
QO_SLOT_AT(QoIntPlatStubs, qoOS2SelectPalette, 24);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2SelectPalette, QoOS2SelectPalette);
QO_SLOT_AT(QoIntPlatStubs, qoOS2SetMenu, 25);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2SetMenu, QoOS2SetMenu);
QO_SLOT_AT(QoIntPlatStubs, qoOS2SetWindowPos, 26);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2SetWindowPos, QoOS2SetWindowPos);
// QoOS2XCleanup follows in slot 28 and is a separate function; the single letter group Wm or X
// distinguishes them.
QO_SLOT_AT(QoIntPlatStubs, qoOS2WmCleanup, 27);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2WmCleanup, QoOS2WmCleanup);
// Cleanup comes before Init in these two slots, and QoOS2InitPM and QoOS2ExitPM at 36 and 37 are
// the other way round.
QO_SLOT_AT(QoIntPlatStubs, qoOS2XCleanup, 28);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2XCleanup, QoOS2XCleanup);
QO_SLOT_AT(QoIntPlatStubs, qoOS2XInit, 29);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2XInit, QoOS2XInit);
QO_SLOT_AT(QoIntPlatStubs, qoOS2SetForegroundWindow, 30);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2SetForegroundWindow, QoOS2SetForegroundWindow);
// One of two gaps with a single function between them: 31 and 33 are reserved, and 32 is filled.
// Closing them up would move thirteen functions or more, counting from QoOS2GetMenuSystemDefault.
QO_SLOT_AT(QoIntPlatStubs, reserved31, 31);
QO_SLOT_AT(QoIntPlatStubs, qoOS2GetMenuSystemDefault, 32);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2GetMenuSystemDefault, QoOS2GetMenuSystemDefault);
// The last reserved slot of this table. The eleven slots after it, 34 to 44, are all filled.
QO_SLOT_AT(QoIntPlatStubs, reserved33, 33);
// Set and Unset are neighbours at 34 and 35, as the stipple pair was laid out together.
QO_SLOT_AT(QoIntPlatStubs, qoOS2SetStipple, 34);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2SetStipple, QoOS2SetStipple);
QO_SLOT_AT(QoIntPlatStubs, qoOS2UnsetStipple, 35);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2UnsetStipple, QoOS2UnsetStipple);
QO_SLOT_AT(QoIntPlatStubs, qoOS2InitPM, 36);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2InitPM, QoOS2InitPM);
QO_SLOT_AT(QoIntPlatStubs, qoOS2ExitPM, 37);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2ExitPM, QoOS2ExitPM);
// The next slot has a similar name with Hwnd in place of Window. Each is compared with its own
// function, so the two cannot be exchanged unnoticed.
QO_SLOT_AT(QoIntPlatStubs, qoOS2WindowHeight, 38);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2WindowHeight, QoOS2WindowHeight);
QO_SLOT_AT(QoIntPlatStubs, qoOS2HwndHeight, 39);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2HwndHeight, QoOS2HwndHeight);
QO_SLOT_AT(QoIntPlatStubs, qoOS2TranslateY, 40);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2TranslateY, QoOS2TranslateY);
QO_SLOT_AT(QoIntPlatStubs, qoOS2ReverseImageLines, 41);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2ReverseImageLines, QoOS2ReverseImageLines);
QO_SLOT_AT(QoIntPlatStubs, qoOS2SelectFont, 42);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2SelectFont, QoOS2SelectFont);
QO_SLOT_AT(QoIntPlatStubs, qoOS2QueryTextWidth, 43);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2QueryTextWidth, QoOS2QueryTextWidth);
// The highest slot is 44, at hooks + 180 with 4-byte pointers, and 44 + 1 agrees with the count of
// 45 asserted above.
QO_SLOT_AT(QoIntPlatStubs, qoOS2CharString, 44);
QO_SLOT_HOLDS(qoIntPlatStubs, qoOS2CharString, QoOS2CharString);
// The remaining checks concern X library functions. Many of these share a signature, so the types
// alone would let entries change places, and the content checks carry more weight here than in a
// table of unlike functions.
QO_SLOT_AT(QoIntXlibStubs, xSetDashes, 0);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetDashes, XSetDashes);
QO_SLOT_AT(QoIntXlibStubs, xGetModifierMapping, 1);
QO_SLOT_HOLDS(qoIntXlibStubs, xGetModifierMapping, XGetModifierMapping);
// Creating and reading images are slots 2 and 3, but the function for writing one is at 80 and is
// the toolkit's own QoPutImage.
QO_SLOT_AT(QoIntXlibStubs, xCreateImage, 2);
QO_SLOT_HOLDS(qoIntXlibStubs, xCreateImage, XCreateImage);
QO_SLOT_AT(QoIntXlibStubs, xGetImage, 3);
QO_SLOT_HOLDS(qoIntXlibStubs, xGetImage, XGetImage);
QO_SLOT_AT(QoIntXlibStubs, xGetAtomName, 4);
QO_SLOT_HOLDS(qoIntXlibStubs, xGetAtomName, XGetAtomName);
// The reverse conversion, XStringToKeysym, is at 12. The internal table has entries of its own for
// both directions, at 46 and 86.
QO_SLOT_AT(QoIntXlibStubs, xKeysymToString, 5);
QO_SLOT_HOLDS(qoIntXlibStubs, xKeysymToString, XKeysymToString);
QO_SLOT_AT(QoIntXlibStubs, xCreateColormap, 6);
QO_SLOT_HOLDS(qoIntXlibStubs, xCreateColormap, XCreateColormap);
// The two cursor constructors differ in their source arguments: this one takes pixmaps, the next
// one fonts and character numbers. Their signatures differ, so an exchange would already fail to
// compile.
QO_SLOT_AT(QoIntXlibStubs, xCreatePixmapCursor, 7);
QO_SLOT_HOLDS(qoIntXlibStubs, xCreatePixmapCursor, XCreatePixmapCursor);
QO_SLOT_AT(QoIntXlibStubs, xCreateGlyphCursor, 8);
QO_SLOT_HOLDS(qoIntXlibStubs, xCreateGlyphCursor, XCreateGlyphCursor);
QO_SLOT_AT(QoIntXlibStubs, xGContextFromGC, 9);
QO_SLOT_HOLDS(qoIntXlibStubs, xGContextFromGC, XGContextFromGC);
QO_SLOT_AT(QoIntXlibStubs, xListHosts, 10);
QO_SLOT_HOLDS(qoIntXlibStubs, xListHosts, XListHosts);
QO_SLOT_AT(QoIntXlibStubs, xKeycodeToKeysym, 11);
QO_SLOT_HOLDS(qoIntXlibStubs, xKeycodeToKeysym, XKeycodeToKeysym);
QO_SLOT_AT(QoIntXlibStubs, xStringToKeysym, 12);
QO_SLOT_HOLDS(qoIntXlibStubs, xStringToKeysym, XStringToKeysym);
// Here the function form is required. The X headers also offer a RootWindow macro, but a macro has
// no address to put into a slot.
QO_SLOT_AT(QoIntXlibStubs, xRootWindow, 13);
QO_SLOT_HOLDS(qoIntXlibStubs, xRootWindow, XRootWindow);
QO_SLOT_AT(QoIntXlibStubs, xSetErrorHandler, 14);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetErrorHandler, XSetErrorHandler);
// Iconifying and withdrawing take the same arguments in the X library, a display, a window and a
// screen number, and return the same type. The compiler would accept them in each other's slots.
QO_SLOT_AT(QoIntXlibStubs, xIconifyWindow, 15);
QO_SLOT_HOLDS(qoIntXlibStubs, xIconifyWindow, XIconifyWindow);
QO_SLOT_AT(QoIntXlibStubs, xWithdrawWindow, 16);
QO_SLOT_HOLDS(qoIntXlibStubs, xWithdrawWindow, XWithdrawWindow);
QO_SLOT_AT(QoIntXlibStubs, xGetWMColormapWindows, 17);
QO_SLOT_HOLDS(qoIntXlibStubs, xGetWMColormapWindows, XGetWMColormapWindows);
QO_SLOT_AT(QoIntXlibStubs, xAllocColor, 18);
QO_SLOT_HOLDS(qoIntXlibStubs, xAllocColor, XAllocColor);
// XBell and XForceScreenSaver at 36 both take a display and an integer, so they are a pair that
// the types cannot tell apart even though they are unrelated.
QO_SLOT_AT(QoIntXlibStubs, xBell, 19);
QO_SLOT_HOLDS(qoIntXlibStubs, xBell, XBell);
QO_SLOT_AT(QoIntXlibStubs, xChangeProperty, 20);
QO_SLOT_HOLDS(qoIntXlibStubs, xChangeProperty, XChangeProperty);
QO_SLOT_AT(QoIntXlibStubs, xChangeWindowAttributes, 21);
QO_SLOT_HOLDS(qoIntXlibStubs, xChangeWindowAttributes, XChangeWindowAttributes);
// Clear, destroy, map, raise and unmap, in slots 22, 29, 49, 57 and 75, all take just a display
// and a window. These five are interchangeable to the compiler, and a mix-up would be seen on the
// screen if it were not caught here.
QO_SLOT_AT(QoIntXlibStubs, xClearWindow, 22);
QO_SLOT_HOLDS(qoIntXlibStubs, xClearWindow, XClearWindow);
QO_SLOT_AT(QoIntXlibStubs, xConfigureWindow, 23);
QO_SLOT_HOLDS(qoIntXlibStubs, xConfigureWindow, XConfigureWindow);
// XCopyPlane in the next slot takes one argument more, the plane, so this pair is protected by its
// types as well.
QO_SLOT_AT(QoIntXlibStubs, xCopyArea, 24);
QO_SLOT_HOLDS(qoIntXlibStubs, xCopyArea, XCopyArea);
QO_SLOT_AT(QoIntXlibStubs, xCopyPlane, 25);
QO_SLOT_HOLDS(qoIntXlibStubs, xCopyPlane, XCopyPlane);
QO_SLOT_AT(QoIntXlibStubs, xCreateBitmapFromData, 26);
QO_SLOT_HOLDS(qoIntXlibStubs, xCreateBitmapFromData, XCreateBitmapFromData);
// X identifiers share one integer type, which gives this function the same signature as
// XDeleteProperty at 28 and XSetWindowColormap at 71: display, window and an identifier.
QO_SLOT_AT(QoIntXlibStubs, xDefineCursor, 27);
QO_SLOT_HOLDS(qoIntXlibStubs, xDefineCursor, XDefineCursor);
QO_SLOT_AT(QoIntXlibStubs, xDeleteProperty, 28);
QO_SLOT_HOLDS(qoIntXlibStubs, xDeleteProperty, XDeleteProperty);
QO_SLOT_AT(QoIntXlibStubs, xDestroyWindow, 29);
QO_SLOT_HOLDS(qoIntXlibStubs, xDestroyWindow, XDestroyWindow);
// XFillArc at 33 takes the same arguments as this function, so an exchange would draw outlines for
// filled arcs without any type error.
QO_SLOT_AT(QoIntXlibStubs, xDrawArc, 30);
QO_SLOT_HOLDS(qoIntXlibStubs, xDrawArc, XDrawArc);
// The plural form takes an array of points. The singular XDrawLine, with two end points, is at
// slot 104, far from this one.
QO_SLOT_AT(QoIntXlibStubs, xDrawLines, 31);
QO_SLOT_HOLDS(qoIntXlibStubs, xDrawLines, XDrawLines);
QO_SLOT_AT(QoIntXlibStubs, xDrawRectangle, 32);
QO_SLOT_HOLDS(qoIntXlibStubs, xDrawRectangle, XDrawRectangle);
QO_SLOT_AT(QoIntXlibStubs, xFillArc, 33);
QO_SLOT_HOLDS(qoIntXlibStubs, xFillArc, XFillArc);
QO_SLOT_AT(QoIntXlibStubs, xFillPolygon, 34);
QO_SLOT_HOLDS(qoIntXlibStubs, xFillPolygon, XFillPolygon);
// Another plural: it takes an array of rectangles, and XFillRectangle for a single one is the last
// slot of the table.
QO_SLOT_AT(QoIntXlibStubs, xFillRectangles, 35);
QO_SLOT_HOLDS(qoIntXlibStubs, xFillRectangles, XFillRectangles);
QO_SLOT_AT(QoIntXlibStubs, xForceScreenSaver, 36);
QO_SLOT_HOLDS(qoIntXlibStubs, xForceScreenSaver, XForceScreenSaver);
// A colormap and a cursor are both plain identifiers, so this function and XFreeCursor at 39 have
// the same signature.
QO_SLOT_AT(QoIntXlibStubs, xFreeColormap, 37);
QO_SLOT_HOLDS(qoIntXlibStubs, xFreeColormap, XFreeColormap);
QO_SLOT_AT(QoIntXlibStubs, xFreeColors, 38);
QO_SLOT_HOLDS(qoIntXlibStubs, xFreeColors, XFreeColors);
QO_SLOT_AT(QoIntXlibStubs, xFreeCursor, 39);
QO_SLOT_HOLDS(qoIntXlibStubs, xFreeCursor, XFreeCursor);
// Releases the map returned by XGetModifierMapping, which is slot 1. It takes the map alone and no
// display, unlike the other Free functions of this table.
QO_SLOT_AT(QoIntXlibStubs, xFreeModifiermap, 40);
QO_SLOT_HOLDS(qoIntXlibStubs, xFreeModifiermap, XFreeModifiermap);
QO_SLOT_AT(QoIntXlibStubs, xGetGeometry, 41);
QO_SLOT_HOLDS(qoIntXlibStubs, xGetGeometry, XGetGeometry);
QO_SLOT_AT(QoIntXlibStubs, xGetInputFocus, 42);
QO_SLOT_HOLDS(qoIntXlibStubs, xGetInputFocus, XGetInputFocus);
QO_SLOT_AT(QoIntXlibStubs, xGetWindowProperty, 43);
QO_SLOT_HOLDS(qoIntXlibStubs, xGetWindowProperty, XGetWindowProperty);
QO_SLOT_AT(QoIntXlibStubs, xGetWindowAttributes, 44);
QO_SLOT_HOLDS(qoIntXlibStubs, xGetWindowAttributes, XGetWindowAttributes);
// Keyboard and pointer grabs have different argument lists. Their Ungrab partners at 73 and 74 do
// not.
QO_SLOT_AT(QoIntXlibStubs, xGrabKeyboard, 45);
QO_SLOT_HOLDS(qoIntXlibStubs, xGrabKeyboard, XGrabKeyboard);
QO_SLOT_AT(QoIntXlibStubs, xGrabPointer, 46);
QO_SLOT_HOLDS(qoIntXlibStubs, xGrabPointer, XGrabPointer);
QO_SLOT_AT(QoIntXlibStubs, xKeysymToKeycode, 47);
QO_SLOT_HOLDS(qoIntXlibStubs, xKeysymToKeycode, XKeysymToKeycode);
QO_SLOT_AT(QoIntXlibStubs, xLookupColor, 48);
QO_SLOT_HOLDS(qoIntXlibStubs, xLookupColor, XLookupColor);
QO_SLOT_AT(QoIntXlibStubs, xMapWindow, 49);
QO_SLOT_HOLDS(qoIntXlibStubs, xMapWindow, XMapWindow);
QO_SLOT_AT(QoIntXlibStubs, xMoveResizeWindow, 50);
QO_SLOT_HOLDS(qoIntXlibStubs, xMoveResizeWindow, XMoveResizeWindow);
QO_SLOT_AT(QoIntXlibStubs, xMoveWindow, 51);
QO_SLOT_HOLDS(qoIntXlibStubs, xMoveWindow, XMoveWindow);
// XPutBackEvent in the next slot takes the same arguments, a display and an event pointer, and
// does the opposite: it puts an event on the queue where this one takes one off.
QO_SLOT_AT(QoIntXlibStubs, xNextEvent, 52);
QO_SLOT_HOLDS(qoIntXlibStubs, xNextEvent, XNextEvent);
QO_SLOT_AT(QoIntXlibStubs, xPutBackEvent, 53);
QO_SLOT_HOLDS(qoIntXlibStubs, xPutBackEvent, XPutBackEvent);
QO_SLOT_AT(QoIntXlibStubs, xQueryColors, 54);
QO_SLOT_HOLDS(qoIntXlibStubs, xQueryColors, XQueryColors);
QO_SLOT_AT(QoIntXlibStubs, xQueryPointer, 55);
QO_SLOT_HOLDS(qoIntXlibStubs, xQueryPointer, XQueryPointer);
QO_SLOT_AT(QoIntXlibStubs, xQueryTree, 56);
QO_SLOT_HOLDS(qoIntXlibStubs, xQueryTree, XQueryTree);
QO_SLOT_AT(QoIntXlibStubs, xRaiseWindow, 57);
QO_SLOT_HOLDS(qoIntXlibStubs, xRaiseWindow, XRaiseWindow);
QO_SLOT_AT(QoIntXlibStubs, xRefreshKeyboardMapping, 58);
QO_SLOT_HOLDS(qoIntXlibStubs, xRefreshKeyboardMapping, XRefreshKeyboardMapping);
QO_SLOT_AT(QoIntXlibStubs, xResizeWindow, 59);
QO_SLOT_HOLDS(qoIntXlibStubs, xResizeWindow, XResizeWindow);
QO_SLOT_AT(QoIntXlibStubs, xSelectInput, 60);
QO_SLOT_HOLDS(qoIntXlibStubs, xSelectInput, XSelectInput);
QO_SLOT_AT(QoIntXlibStubs, xSendEvent, 61);
QO_SLOT_HOLDS(qoIntXlibStubs, xSendEvent, XSendEvent);
QO_SLOT_AT(QoIntXlibStubs, xSetCommand, 62);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetCommand, XSetCommand);
QO_SLOT_AT(QoIntXlibStubs, xSetIconName, 63);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetIconName, XSetIconName);
QO_SLOT_AT(QoIntXlibStubs, xSetInputFocus, 64);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetInputFocus, XSetInputFocus);
QO_SLOT_AT(QoIntXlibStubs, xSetSelectionOwner, 65);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetSelectionOwner, XSetSelectionOwner);
// Slots 66 to 69 all take a display, a window and one unsigned long or identifier, which is the
// same type by default. The compiler sees four equal functions, and the number of each is settled
// by these checks.
QO_SLOT_AT(QoIntXlibStubs, xSetWindowBackground, 66);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetWindowBackground, XSetWindowBackground);
QO_SLOT_AT(QoIntXlibStubs, xSetWindowBackgroundPixmap, 67);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetWindowBackgroundPixmap, XSetWindowBackgroundPixmap);
QO_SLOT_AT(QoIntXlibStubs, xSetWindowBorder, 68);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetWindowBorder, XSetWindowBorder);
// Pixmap precedes width in this table; the public one has the width first, at 168.
QO_SLOT_AT(QoIntXlibStubs, xSetWindowBorderPixmap, 69);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetWindowBorderPixmap, XSetWindowBorderPixmap);
QO_SLOT_AT(QoIntXlibStubs, xSetWindowBorderWidth, 70);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetWindowBorderWidth, XSetWindowBorderWidth);
QO_SLOT_AT(QoIntXlibStubs, xSetWindowColormap, 71);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetWindowColormap, XSetWindowColormap);
QO_SLOT_AT(QoIntXlibStubs, xTranslateCoordinates, 72);
QO_SLOT_HOLDS(qoIntXlibStubs, xTranslateCoordinates, XTranslateCoordinates);
// Both Ungrab functions take a display and a time. Exchanged, they would leave the wrong device
// grabbed.
QO_SLOT_AT(QoIntXlibStubs, xUngrabKeyboard, 73);
QO_SLOT_HOLDS(qoIntXlibStubs, xUngrabKeyboard, XUngrabKeyboard);
QO_SLOT_AT(QoIntXlibStubs, xUngrabPointer, 74);
QO_SLOT_HOLDS(qoIntXlibStubs, xUngrabPointer, XUngrabPointer);
QO_SLOT_AT(QoIntXlibStubs, xUnmapWindow, 75);
QO_SLOT_HOLDS(qoIntXlibStubs, xUnmapWindow, XUnmapWindow);
QO_SLOT_AT(QoIntXlibStubs, xWindowEvent, 76);
QO_SLOT_HOLDS(qoIntXlibStubs, xWindowEvent, XWindowEvent);
QO_SLOT_AT(QoIntXlibStubs, xDestroyIC, 77);
QO_SLOT_HOLDS(qoIntXlibStubs, xDestroyIC, XDestroyIC);
QO_SLOT_AT(QoIntXlibStubs, xFilterEvent, 78);
QO_SLOT_HOLDS(qoIntXlibStubs, xFilterEvent, XFilterEvent);
// The field name follows the same rule as the others: the capital X becomes small and the rest
// stays, which gives xmb at the front.
QO_SLOT_AT(QoIntXlibStubs, xmbLookupString, 79);
QO_SLOT_HOLDS(qoIntXlibStubs, xmbLookupString, XmbLookupString);
// The one function of this table that is not from the X library. It stands where a client of the
// table would look for the X function that writes an image, and it is checked in the same way.
QO_SLOT_AT(QoIntXlibStubs, qoPutImage, 80);
QO_SLOT_HOLDS(qoIntXlibStubs, qoPutImage, QoPutImage);
// The single gap of this table. It keeps XParseColor at 82, and the 25 functions after it depend
// on its being there.
QO_SLOT_AT(QoIntXlibStubs, reserved81, 81);
QO_SLOT_AT(QoIntXlibStubs, xParseColor, 82);
QO_SLOT_HOLDS(qoIntXlibStubs, xParseColor, XParseColor);
// XChangeGC, which takes a similar mask and values for an existing context, is at 91. It needs the
// context as an argument, so the types keep the two apart.
QO_SLOT_AT(QoIntXlibStubs, xCreateGC, 83);
QO_SLOT_HOLDS(qoIntXlibStubs, xCreateGC, XCreateGC);
QO_SLOT_AT(QoIntXlibStubs, xFreeGC, 84);
QO_SLOT_HOLDS(qoIntXlibStubs, xFreeGC, XFreeGC);
QO_SLOT_AT(QoIntXlibStubs, xInternAtom, 85);
QO_SLOT_HOLDS(qoIntXlibStubs, xInternAtom, XInternAtom);
// Background and foreground have the same signature and neighbouring numbers, 86 and 87. Exchanged
// entries would compile and show up as inverted colours.
QO_SLOT_AT(QoIntXlibStubs, xSetBackground, 86);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetBackground, XSetBackground);
QO_SLOT_AT(QoIntXlibStubs, xSetForeground, 87);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetForeground, XSetForeground);
// A pixmap and a font are identifiers too, so this function, XSetFont at 92 and XSetStipple at 94
// look alike to the compiler, and also like the two colour setters before this slot.
QO_SLOT_AT(QoIntXlibStubs, xSetClipMask, 88);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetClipMask, XSetClipMask);
// This slot and XSetTSOrigin at 90 both take a display, a graphics context and two integers.
QO_SLOT_AT(QoIntXlibStubs, xSetClipOrigin, 89);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetClipOrigin, XSetClipOrigin);
QO_SLOT_AT(QoIntXlibStubs, xSetTSOrigin, 90);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetTSOrigin, XSetTSOrigin);
QO_SLOT_AT(QoIntXlibStubs, xChangeGC, 91);
QO_SLOT_HOLDS(qoIntXlibStubs, xChangeGC, XChangeGC);
QO_SLOT_AT(QoIntXlibStubs, xSetFont, 92);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetFont, XSetFont);
// Arc mode, fill rule, fill style and function, at 93, 95, 96 and 97, are each set with one
// integer. A wrong order among these four would pass the type check.
QO_SLOT_AT(QoIntXlibStubs, xSetArcMode, 93);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetArcMode, XSetArcMode);
QO_SLOT_AT(QoIntXlibStubs, xSetStipple, 94);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetStipple, XSetStipple);
QO_SLOT_AT(QoIntXlibStubs, xSetFillRule, 95);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetFillRule, XSetFillRule);
QO_SLOT_AT(QoIntXlibStubs, xSetFillStyle, 96);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetFillStyle, XSetFillStyle);
QO_SLOT_AT(QoIntXlibStubs, xSetFunction, 97);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetFunction, XSetFunction);
QO_SLOT_AT(QoIntXlibStubs, xSetLineAttributes, 98);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetLineAttributes, XSetLineAttributes);
// The leading underscore is kept and the X after it becomes small, which is the one place where
// the changed letter is not the first character of the name.
QO_SLOT_AT(QoIntXlibStubs, _xInitImageFuncPtrs, 99);
QO_SLOT_HOLDS(qoIntXlibStubs, _xInitImageFuncPtrs, _XInitImageFuncPtrs);
QO_SLOT_AT(QoIntXlibStubs, xCreateIC, 100);
QO_SLOT_HOLDS(qoIntXlibStubs, xCreateIC, XCreateIC);
QO_SLOT_AT(QoIntXlibStubs, xGetVisualInfo, 101);
QO_SLOT_HOLDS(qoIntXlibStubs, xGetVisualInfo, XGetVisualInfo);
QO_SLOT_AT(QoIntXlibStubs, xSetWMClientMachine, 102);
QO_SLOT_HOLDS(qoIntXlibStubs, xSetWMClientMachine, XSetWMClientMachine);
QO_SLOT_AT(QoIntXlibStubs, xStringListToTextProperty, 103);
QO_SLOT_HOLDS(qoIntXlibStubs, xStringListToTextProperty, XStringListToTextProperty);
// The single-line form of slot 31. It takes four coordinates in place of an array and a count, so
// the two cannot be confused by type.
QO_SLOT_AT(QoIntXlibStubs, xDrawLine, 104);
QO_SLOT_HOLDS(qoIntXlibStubs, xDrawLine, XDrawLine);
QO_SLOT_AT(QoIntXlibStubs, xWarpPointer, 105);
QO_SLOT_HOLDS(qoIntXlibStubs, xWarpPointer, XWarpPointer);
// The last slot, 106, at hooks + 428 with 4-byte pointers. XDrawRectangle at 32 has the same
// signature, so the content check is what distinguishes the filled form from the outline.
QO_SLOT_AT(QoIntXlibStubs, xFillRectangle, 106);
QO_SLOT_HOLDS(qoIntXlibStubs, xFillRectangle, XFillRectangle);
#pragma GCC diagnostic pop
/* ---- end of slot checks ---- */
