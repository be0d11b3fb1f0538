/* The five function tables that the toolkit publishes with package "Qo": slot order and
 * counts are the binary interface with extensions and are checked at compile time. */
#include "qoInt.h"
#include "qoOS2Int.h"

#include <cstddef>

extern "C" {

const QoPlatStubs qoPlatStubs = {
    QO_STUB_MAGIC,
    NULL,
    Qo_AttachHWND, /* 0 */
    Qo_GetHMODULE, /* 1 */
    Qo_GetHWND, /* 2 */
    Qo_HWNDToWindow, /* 3 */
    Qo_PointerEvent, /* 4 */
    Qo_TranslateOS2Event, /* 5 */
};

const QoIntStubs qoIntStubs = {
    QO_STUB_MAGIC,
    NULL,
    QoAllocWindow, /* 0 */
    NULL, /* 1 QoBezierPoints */
    NULL, /* 2 QoBezierScreenPoints */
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
    NULL, /* 16 QoDeleteAllImages */
    QoDoConfigureNotify, /* 17 */
    QoDrawInsetFocusHighlight, /* 18 */
    QoEventDeadWindow, /* 19 */
    NULL, /* 20 QoFillPolygon */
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
    NULL, /* 31 QoGetButtPoints */
    QoGetCursorByName, /* 32 */
    QoGetDefaultScreenName, /* 33 */
    QoGetDisplay, /* 34 */
    QoGetDisplayOf, /* 35 */
    QoGetFocusWin, /* 36 */
    QoGetInterpNames, /* 37 */
    NULL, /* 38 QoGetMiterPoints */
    QoGetPointerCoords, /* 39 */
    QoGetServerInfo, /* 40 */
    QoGrabDeadWindow, /* 41 */
    QoGrabState, /* 42 */
    NULL, /* 43 QoIncludePoint */
    QoInOutEvents, /* 44 */
    NULL, /* 45 QoInstallFrameMenu */
    QoKeysymToString, /* 46 */
    NULL, /* 47 QoLineToArea */
    NULL, /* 48 QoLineToPoint */
    NULL, /* 49 QoMakeBezierCurve */
    NULL, /* 50 QoMakeBezierPostscript */
    QoOptionClassChanged, /* 51 */
    QoOptionDeadWindow, /* 52 */
    NULL, /* 53 QoOvalToArea */
    NULL, /* 54 QoOvalToPoint */
    QopChangeFocus, /* 55 */
    QopCloseDisplay, /* 56 */
    QopClaimFocus, /* 57 */
    QopDisplayWarning, /* 58 */
    QopGetAppName, /* 59 */
    NULL, /* 60 QopGetOtherWindow */
    QopGetWrapperWindow, /* 61 */
    QopInit, /* 62 */
    NULL, /* 63 QopInitializeMenuBindings */
    NULL, /* 64 QopMakeContainer */
    NULL, /* 65 QopMakeMenuWindow */
    QopMakeWindow, /* 66 */
    NULL, /* 67 QopMenuNotifyToplevelCreate */
    QopOpenDisplay, /* 68 */
    QoPointerEvent, /* 69 */
    NULL, /* 70 QoPolygonToArea */
    NULL, /* 71 QoPolygonToPoint */
    QoPositionInTree, /* 72 */
    QopRedirectKeyEvent, /* 73 */
    NULL, /* 74 QopSetMainMenubar */
    NULL, /* 75 QopUseWindow */
    QopWindowWasRecentlyDeleted, /* 76 */
    QoQueueEventForAllChildren, /* 77 */
    QoReadBitmapFile, /* 78 */
    QoScrollWindow, /* 79 */
    QoSelDeadWindow, /* 80 */
    QoSelEventProc, /* 81 */
    QoSelInit, /* 82 */
    QoSelPropProc, /* 83 */
    QoSetClassProcs, /* 84 */
    NULL, /* 85 QoSetWindowMenuBar */
    QoStringToKeysym, /* 86 */
    NULL, /* 87 QoThickPolyLineToArea */
    QoWmAddToColormapWindows, /* 88 */
    QoWmDeadWindow, /* 89 */
    QoWmFocusToplevel, /* 90 */
    QoWmMapWindow, /* 91 */
    QoWmNewWindow, /* 92 */
    NULL, /* 93 QoWmProtocolEventProc */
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
    NULL, /* 112 QopMenuThreadInit */
};

const QoIntPlatStubs qoIntPlatStubs = {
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
    NULL, /* 9 QopWmSetState */
    QoSetPixmapColormap, /* 10 */
    NULL, /* 11 */
    QoOS2ClipboardRender, /* 12 */
    NULL, /* 13 QoOS2EmbeddedEventProc */
    NULL, /* 14 QoOS2FillRect */
    QoOS2GetBorderPixels, /* 15 */
    NULL, /* 16 QoOS2GetDrawablePS */
    QoOS2GetModifierState, /* 17 */
    NULL, /* 18 QoOS2GetSystemPalette */
    NULL, /* 19 QoOS2GetWrapperWindow */
    NULL, /* 20 QoOS2HandleMenuEvent */
    QoOS2IndexOfColor, /* 21 */
    NULL, /* 22 QoOS2ReleaseDrawablePS */
    QoOS2ResendEvent, /* 23 */
    QoOS2SelectPalette, /* 24 */
    NULL, /* 25 QoOS2SetMenu */
    QoOS2SetWindowPos, /* 26 */
    NULL, /* 27 QoOS2WmCleanup */
    QoOS2XCleanup, /* 28 */
    QoOS2XInit, /* 29 */
    NULL, /* 30 QoOS2SetForegroundWindow */
    NULL, /* 31 */
    NULL, /* 32 QoOS2GetMenuSystemDefault */
    NULL, /* 33 */
    NULL, /* 34 QoOS2SetStipple */
    NULL, /* 35 QoOS2UnsetStipple */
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
const QoIntXlibStubs qoIntXlibStubs = {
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

static const QoStubHooks qoStubHooks = {&qoPlatStubs, &qoIntStubs, &qoIntPlatStubs,
                                        &qoIntXlibStubs};

const QoStubs qoStubs = {
    QO_STUB_MAGIC,
    &qoStubHooks,
    Qo_MainLoop, /* 0 */
    Qo_3DBorderColor, /* 1 */
    Qo_3DBorderGC, /* 2 */
    Qo_3DHorizontalBevel, /* 3 */
    Qo_3DVerticalBevel, /* 4 */
    Qo_AddOption, /* 5 */
    Qo_BindEvent, /* 6 */
    NULL, /* 7 Qo_CanvasDrawableCoords */
    NULL, /* 8 Qo_CanvasEventuallyRedraw */
    NULL, /* 9 Qo_CanvasGetCoord */
    NULL, /* 10 Qo_CanvasGetTextInfo */
    NULL, /* 11 Qo_CanvasPsBitmap */
    NULL, /* 12 Qo_CanvasPsColor */
    NULL, /* 13 Qo_CanvasPsFont */
    NULL, /* 14 Qo_CanvasPsPath */
    NULL, /* 15 Qo_CanvasPsStipple */
    NULL, /* 16 Qo_CanvasPsY */
    NULL, /* 17 Qo_CanvasSetStippleOrigin */
    NULL, /* 18 Qo_CanvasTagsParseProc */
    NULL, /* 19 Qo_CanvasTagsPrintProc */
    NULL, /* 20 Qo_CanvasQowin */
    NULL, /* 21 Qo_CanvasWindowCoords */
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
    NULL, /* 38 Qo_CreateImageType */
    NULL, /* 39 Qo_CreateItemType */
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
    NULL, /* 52 Qo_DeleteImage */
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
    NULL, /* 64 Qo_FindPhoto */
    Qo_FontId, /* 65 */
    Qo_Free3DBorder, /* 66 */
    Qo_FreeBitmap, /* 67 */
    Qo_FreeColor, /* 68 */
    Qo_FreeColormap, /* 69 */
    Qo_FreeCursor, /* 70 */
    Qo_FreeFont, /* 71 */
    Qo_FreeGC, /* 72 */
    NULL, /* 73 Qo_FreeImage */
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
    NULL, /* 97 Qo_GetImage */
    NULL, /* 98 Qo_GetImageMasterData */
    NULL, /* 99 Qo_GetItemTypes */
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
    NULL, /* 117 Qo_ImageChanged */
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
    NULL, /* 129 Qo_MoveToplevelWindow */
    Qo_NameOf3DBorder, /* 130 */
    Qo_NameOfAnchor, /* 131 */
    Qo_NameOfBitmap, /* 132 */
    Qo_NameOfCapStyle, /* 133 */
    Qo_NameOfColor, /* 134 */
    Qo_NameOfCursor, /* 135 */
    Qo_NameOfFont, /* 136 */
    NULL, /* 137 Qo_NameOfImage */
    Qo_NameOfJoinStyle, /* 138 */
    Qo_NameOfJustify, /* 139 */
    Qo_NameOfRelief, /* 140 */
    Qo_NameToWindow, /* 141 */
    Qo_OwnSelection, /* 142 */
    Qo_ParseArgv, /* 143 */
    NULL, /* 144 Qo_PhotoPutBlock */
    NULL, /* 145 Qo_PhotoPutZoomedBlock */
    NULL, /* 146 Qo_PhotoGetImage */
    NULL, /* 147 Qo_PhotoBlank */
    NULL, /* 148 Qo_PhotoExpand */
    NULL, /* 149 Qo_PhotoGetSize */
    NULL, /* 150 Qo_PhotoSetSize */
    Qo_PointToChar, /* 151 */
    Qo_PostscriptFontName, /* 152 */
    Qo_PreserveColormap, /* 153 */
    Qo_QueueWindowEvent, /* 154 */
    NULL, /* 155 Qo_RedrawImage */
    Qo_ResizeWindow, /* 156 */
    Qo_RestackWindow, /* 157 */
    Qo_RestrictEvents, /* 158 */
    Qo_SafeInit, /* 159 */
    Qo_SetAppName, /* 160 */
    Qo_SetBackgroundFromBorder, /* 161 */
    Qo_SetClass, /* 162 */
    NULL, /* 163 Qo_SetGrid */
    Qo_SetInternalBorder, /* 164 */
    Qo_SetWindowBackground, /* 165 */
    Qo_SetWindowBackgroundPixmap, /* 166 */
    Qo_SetWindowBorder, /* 167 */
    Qo_SetWindowBorderWidth, /* 168 */
    Qo_SetWindowBorderPixmap, /* 169 */
    Qo_SetWindowColormap, /* 170 */
    Qo_SetWindowVisual, /* 171 */
    Qo_SizeOfBitmap, /* 172 */
    NULL, /* 173 Qo_SizeOfImage */
    Qo_StrictMotif, /* 174 */
    Qo_TextLayoutToPostscript, /* 175 */
    Qo_TextWidth, /* 176 */
    Qo_UndefineCursor, /* 177 */
    Qo_UnderlineChars, /* 178 */
    Qo_UnderlineTextLayout, /* 179 */
    Qo_Ungrab, /* 180 */
    Qo_UnmaintainGeometry, /* 181 */
    Qo_UnmapWindow, /* 182 */
    NULL, /* 183 Qo_UnsetGrid */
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
    NULL, /* 217 Qo_CreateSmoothMethod */
    NULL, /* 218 */
    NULL, /* 219 */
    NULL, /* 220 Qo_GetDash */
    NULL, /* 221 Qo_CreateOutline */
    NULL, /* 222 Qo_DeleteOutline */
    NULL, /* 223 Qo_ConfigOutlineGC */
    NULL, /* 224 Qo_ChangeOutlineGC */
    NULL, /* 225 Qo_ResetOutlineGC */
    NULL, /* 226 Qo_CanvasPsOutline */
    NULL, /* 227 Qo_SetTSOrigin */
    NULL, /* 228 Qo_CanvasGetCoordFromObj */
    NULL, /* 229 Qo_CanvasSetOffset */
    NULL, /* 230 Qo_DitherPhoto */
    NULL, /* 231 Qo_PostscriptBitmap */
    NULL, /* 232 Qo_PostscriptColor */
    NULL, /* 233 Qo_PostscriptFont */
    NULL, /* 234 Qo_PostscriptImage */
    NULL, /* 235 Qo_PostscriptPath */
    NULL, /* 236 Qo_PostscriptStipple */
    NULL, /* 237 Qo_PostscriptY */
    NULL, /* 238 Qo_PostscriptPhoto */
    Qo_CreateClientMessageHandler, /* 239 */
    Qo_DeleteClientMessageHandler, /* 240 */
};

} // extern "C"

#define QO_SLOT_COUNT(type, first) ((sizeof(type) - offsetof(type, first)) / sizeof(void (*)(void)))
static_assert(QO_SLOT_COUNT(QoStubs, qo_MainLoop) == QOSTUBS_SLOTS, "qoStubs has 241 slots");
static_assert(QOSTUBS_SLOTS == 241, "qoStubs has 241 slots");
static_assert(QO_SLOT_COUNT(QoPlatStubs, qo_AttachHWND) == 6, "qoPlatStubs has 6 slots");
static_assert(QO_SLOT_COUNT(QoIntStubs, qoAllocWindow) == 113, "qoIntStubs has 113 slots");
static_assert(QO_SLOT_COUNT(QoIntPlatStubs, qoAlignImageData) == 45,
              "qoIntPlatStubs has 45 slots");
static_assert(QO_SLOT_COUNT(QoIntXlibStubs, xSetDashes) == 107, "qoIntXlibStubs has 107 slots");
