/* The public function table of the toolkit library and, for code built with QO_USE_STUBS,
 * the macros that route every public call through it. */
#ifndef QO_DECLS_H
#define QO_DECLS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Lets a separately built library call the toolkit through a table of function pointers instead of
   linking to its symbols. The toolkit has one constant table, qoStubs; Qo_InitStubs fills pointer
   cells in the calling library with the way to it and to the four tables behind its hooks. After
   that, code built with QO_USE_STUBS writes ordinary calls, which macros turn into calls through
   qoStubsPtr, so the cells must be filled before the first such call. Slots are found by offset,
   so toolkit and caller have to agree on the order of the fields. */
#define QO_STUB_MAGIC 0xFCA3BACFU

/* Named but not defined here, since this header needs only pointers to them; code that calls into
   one of these tables needs the definition of its struct as well. */
struct QoPlatStubs;
struct QoIntStubs;
struct QoIntPlatStubs;
struct QoIntXlibStubs;

typedef struct QoStubHooks {
    /* Each of the four pointers has a matching cell declared after the table, such as
       qoPlatStubsPtr for this one, which saves callers the way through qoStubsPtr->hooks on every
       use. */
    const struct QoPlatStubs *qoPlatStubs;
    const struct QoIntStubs *qoIntStubs;
    const struct QoIntPlatStubs *qoIntPlatStubs;
    const struct QoIntXlibStubs *qoIntXlibStubs;
} QoStubHooks;

/* Slots not yet filled on this platform are typed void (*)(void) and hold NULL. */
typedef struct QoStubs {
    /* Stays first, at offset 0, so it can be compared with QO_STUB_MAGIC before anything else in
       the table is relied on. It is unsigned because 0xFCA3BACF is above 0x7FFFFFFF and would not
       fit a 32-bit int. */
    unsigned int magic;
    /* A single pointer to the other tables keeps them out of the slot numbering, so they can grow
       without moving a slot. */
    const QoStubHooks *hooks;
    /* The type is taken from the function's own prototype, so slot and function cannot drift
       apart, and a missing prototype stops the build. __typeof__ does not evaluate its operand
       here, so no link reference to the function arises. With 8-byte pointers slot n lies at 16 +
       8 * n: 4 bytes of magic, 4 of padding and 8 of hooks come before slot 0. */
    __typeof__(&Qo_MainLoop) qo_MainLoop; /* 0 */
    __typeof__(&Qo_3DBorderColor) qo_3DBorderColor; /* 1 */
    __typeof__(&Qo_3DBorderGC) qo_3DBorderGC; /* 2 */
    /* Neighbouring names do not mean equal arguments: this one has leftIn and rightIn, which the
       vertical bevel lacks, so exchanging the entries for slots 3 and 4 draws a compiler
       diagnostic. */
    __typeof__(&Qo_3DHorizontalBevel) qo_3DHorizontalBevel; /* 3 */
    __typeof__(&Qo_3DVerticalBevel) qo_3DVerticalBevel; /* 4 */
    __typeof__(&Qo_AddOption) qo_AddOption; /* 5 */
    __typeof__(&Qo_BindEvent) qo_BindEvent; /* 6 */
    /* Has the same type as slot 21, Qo_CanvasWindowCoords. Where two slots share a type, an
       exchange in the table's definition compiles without a word and shows only as wrong results
       at run time. */
    __typeof__(&Qo_CanvasDrawableCoords) qo_CanvasDrawableCoords; /* 7 */
    __typeof__(&Qo_CanvasEventuallyRedraw) qo_CanvasEventuallyRedraw; /* 8 */
    __typeof__(&Qo_CanvasGetCoord) qo_CanvasGetCoord; /* 9 */
    __typeof__(&Qo_CanvasGetTextInfo) qo_CanvasGetTextInfo; /* 10 */
    __typeof__(&Qo_CanvasPsBitmap) qo_CanvasPsBitmap; /* 11 */
    __typeof__(&Qo_CanvasPsColor) qo_CanvasPsColor; /* 12 */
    __typeof__(&Qo_CanvasPsFont) qo_CanvasPsFont; /* 13 */
    __typeof__(&Qo_CanvasPsPath) qo_CanvasPsPath; /* 14 */
    __typeof__(&Qo_CanvasPsStipple) qo_CanvasPsStipple; /* 15 */
    /* Returns a double, and the slot's type says so. Calling a function through a pointer of an
       incompatible type is undefined behaviour, so the slots cannot simply be called through one
       generic type. */
    __typeof__(&Qo_CanvasPsY) qo_CanvasPsY; /* 16 */
    __typeof__(&Qo_CanvasSetStippleOrigin) qo_CanvasSetStippleOrigin; /* 17 */
    __typeof__(&Qo_CanvasTagsParseProc) qo_CanvasTagsParseProc; /* 18 */
    __typeof__(&Qo_CanvasTagsPrintProc) qo_CanvasTagsPrintProc; /* 19 */
    __typeof__(&Qo_CanvasQowin) qo_CanvasQowin; /* 20 */
    __typeof__(&Qo_CanvasWindowCoords) qo_CanvasWindowCoords; /* 21 */
    __typeof__(&Qo_ChangeWindowAttributes) qo_ChangeWindowAttributes; /* 22 */
    __typeof__(&Qo_CharBbox) qo_CharBbox; /* 23 */
    __typeof__(&Qo_ClearSelection) qo_ClearSelection; /* 24 */
    __typeof__(&Qo_ClipboardAppend) qo_ClipboardAppend; /* 25 */
    __typeof__(&Qo_ClipboardClear) qo_ClipboardClear; /* 26 */
    /* Slots 27 and 28 have the same type: both take a spec table, a record, an option name and
       flags. The compiler cannot tell them apart, so their order needs care in the table's
       definition. */
    __typeof__(&Qo_ConfigureInfo) qo_ConfigureInfo; /* 27 */
    __typeof__(&Qo_ConfigureValue) qo_ConfigureValue; /* 28 */
    __typeof__(&Qo_ConfigureWidget) qo_ConfigureWidget; /* 29 */
    __typeof__(&Qo_ConfigureWindow) qo_ConfigureWindow; /* 30 */
    __typeof__(&Qo_ComputeTextLayout) qo_ComputeTextLayout; /* 31 */
    __typeof__(&Qo_CoordsToWindow) qo_CoordsToWindow; /* 32 */
    __typeof__(&Qo_CreateBinding) qo_CreateBinding; /* 33 */
    __typeof__(&Qo_CreateBindingTable) qo_CreateBindingTable; /* 34 */
    __typeof__(&Qo_CreateErrorHandler) qo_CreateErrorHandler; /* 35 */
    __typeof__(&Qo_CreateEventHandler) qo_CreateEventHandler; /* 36 */
    __typeof__(&Qo_CreateGenericHandler) qo_CreateGenericHandler; /* 37 */
    __typeof__(&Qo_CreateImageType) qo_CreateImageType; /* 38 */
    /* The canvas uses the record it is handed in place, so a library that registers an item type
       through this slot must keep both the record and the code of its procedures loaded. */
    __typeof__(&Qo_CreateItemType) qo_CreateItemType; /* 39 */
    __typeof__(&Qo_CreatePhotoImageFormat) qo_CreatePhotoImageFormat; /* 40 */
    __typeof__(&Qo_CreateSelHandler) qo_CreateSelHandler; /* 41 */
    __typeof__(&Qo_CreateWindow) qo_CreateWindow; /* 42 */
    __typeof__(&Qo_CreateWindowFromPath) qo_CreateWindowFromPath; /* 43 */
    __typeof__(&Qo_DefineBitmap) qo_DefineBitmap; /* 44 */
    __typeof__(&Qo_DefineCursor) qo_DefineCursor; /* 45 */
    __typeof__(&Qo_DeleteAllBindings) qo_DeleteAllBindings; /* 46 */
    __typeof__(&Qo_DeleteBinding) qo_DeleteBinding; /* 47 */
    __typeof__(&Qo_DeleteBindingTable) qo_DeleteBindingTable; /* 48 */
    __typeof__(&Qo_DeleteErrorHandler) qo_DeleteErrorHandler; /* 49 */
    __typeof__(&Qo_DeleteEventHandler) qo_DeleteEventHandler; /* 50 */
    __typeof__(&Qo_DeleteGenericHandler) qo_DeleteGenericHandler; /* 51 */
    __typeof__(&Qo_DeleteImage) qo_DeleteImage; /* 52 */
    __typeof__(&Qo_DeleteSelHandler) qo_DeleteSelHandler; /* 53 */
    __typeof__(&Qo_DestroyWindow) qo_DestroyWindow; /* 54 */
    __typeof__(&Qo_DisplayName) qo_DisplayName; /* 55 */
    __typeof__(&Qo_DistanceToTextLayout) qo_DistanceToTextLayout; /* 56 */
    __typeof__(&Qo_Draw3DPolygon) qo_Draw3DPolygon; /* 57 */
    __typeof__(&Qo_Draw3DRectangle) qo_Draw3DRectangle; /* 58 */
    __typeof__(&Qo_DrawChars) qo_DrawChars; /* 59 */
    __typeof__(&Qo_DrawFocusHighlight) qo_DrawFocusHighlight; /* 60 */
    __typeof__(&Qo_DrawTextLayout) qo_DrawTextLayout; /* 61 */
    __typeof__(&Qo_Fill3DPolygon) qo_Fill3DPolygon; /* 62 */
    __typeof__(&Qo_Fill3DRectangle) qo_Fill3DRectangle; /* 63 */
    __typeof__(&Qo_FindPhoto) qo_FindPhoto; /* 64 */
    __typeof__(&Qo_FontId) qo_FontId; /* 65 */
    __typeof__(&Qo_Free3DBorder) qo_Free3DBorder; /* 66 */
    __typeof__(&Qo_FreeBitmap) qo_FreeBitmap; /* 67 */
    __typeof__(&Qo_FreeColor) qo_FreeColor; /* 68 */
    /* Same type as slot 153, Qo_PreserveColormap, though the two do different jobs, so the
       compiler would accept either in the other's place. */
    __typeof__(&Qo_FreeColormap) qo_FreeColormap; /* 69 */
    __typeof__(&Qo_FreeCursor) qo_FreeCursor; /* 70 */
    __typeof__(&Qo_FreeFont) qo_FreeFont; /* 71 */
    __typeof__(&Qo_FreeGC) qo_FreeGC; /* 72 */
    __typeof__(&Qo_FreeImage) qo_FreeImage; /* 73 */
    __typeof__(&Qo_FreeOptions) qo_FreeOptions; /* 74 */
    __typeof__(&Qo_FreePixmap) qo_FreePixmap; /* 75 */
    __typeof__(&Qo_FreeTextLayout) qo_FreeTextLayout; /* 76 */
    __typeof__(&Qo_FreeXId) qo_FreeXId; /* 77 */
    __typeof__(&Qo_GCForColor) qo_GCForColor; /* 78 */
    __typeof__(&Qo_GeometryRequest) qo_GeometryRequest; /* 79 */
    __typeof__(&Qo_Get3DBorder) qo_Get3DBorder; /* 80 */
    __typeof__(&Qo_GetAllBindings) qo_GetAllBindings; /* 81 */
    __typeof__(&Qo_GetAnchor) qo_GetAnchor; /* 82 */
    __typeof__(&Qo_GetAtomName) qo_GetAtomName; /* 83 */
    __typeof__(&Qo_GetBinding) qo_GetBinding; /* 84 */
    __typeof__(&Qo_GetBitmap) qo_GetBitmap; /* 85 */
    __typeof__(&Qo_GetBitmapFromData) qo_GetBitmapFromData; /* 86 */
    __typeof__(&Qo_GetCapStyle) qo_GetCapStyle; /* 87 */
    __typeof__(&Qo_GetColor) qo_GetColor; /* 88 */
    __typeof__(&Qo_GetColorByValue) qo_GetColorByValue; /* 89 */
    __typeof__(&Qo_GetColormap) qo_GetColormap; /* 90 */
    __typeof__(&Qo_GetCursor) qo_GetCursor; /* 91 */
    __typeof__(&Qo_GetCursorFromData) qo_GetCursorFromData; /* 92 */
    __typeof__(&Qo_GetFont) qo_GetFont; /* 93 */
    __typeof__(&Qo_GetFontFromObj) qo_GetFontFromObj; /* 94 */
    __typeof__(&Qo_GetFontMetrics) qo_GetFontMetrics; /* 95 */
    __typeof__(&Qo_GetGC) qo_GetGC; /* 96 */
    __typeof__(&Qo_GetImage) qo_GetImage; /* 97 */
    __typeof__(&Qo_GetImageMasterData) qo_GetImageMasterData; /* 98 */
    __typeof__(&Qo_GetItemTypes) qo_GetItemTypes; /* 99 */
    /* Slot 100 lies at 16 + 800 = 816 with 8-byte pointers; the same sum matches an offset seen in
       a debugger to its function. */
    __typeof__(&Qo_GetJoinStyle) qo_GetJoinStyle; /* 100 */
    __typeof__(&Qo_GetJustify) qo_GetJustify; /* 101 */
    __typeof__(&Qo_GetNumMainWindows) qo_GetNumMainWindows; /* 102 */
    __typeof__(&Qo_GetOption) qo_GetOption; /* 103 */
    __typeof__(&Qo_GetPixels) qo_GetPixels; /* 104 */
    __typeof__(&Qo_GetPixmap) qo_GetPixmap; /* 105 */
    __typeof__(&Qo_GetRelief) qo_GetRelief; /* 106 */
    __typeof__(&Qo_GetRootCoords) qo_GetRootCoords; /* 107 */
    __typeof__(&Qo_GetScrollInfo) qo_GetScrollInfo; /* 108 */
    __typeof__(&Qo_GetScreenMM) qo_GetScreenMM; /* 109 */
    __typeof__(&Qo_GetSelection) qo_GetSelection; /* 110 */
    __typeof__(&Qo_GetUid) qo_GetUid; /* 111 */
    __typeof__(&Qo_GetVisual) qo_GetVisual; /* 112 */
    __typeof__(&Qo_GetVRootGeometry) qo_GetVRootGeometry; /* 113 */
    __typeof__(&Qo_Grab) qo_Grab; /* 114 */
    __typeof__(&Qo_HandleEvent) qo_HandleEvent; /* 115 */
    __typeof__(&Qo_IdToWindow) qo_IdToWindow; /* 116 */
    __typeof__(&Qo_ImageChanged) qo_ImageChanged; /* 117 */
    __typeof__(&Qo_Init) qo_Init; /* 118 */
    __typeof__(&Qo_InternAtom) qo_InternAtom; /* 119 */
    __typeof__(&Qo_IntersectTextLayout) qo_IntersectTextLayout; /* 120 */
    __typeof__(&Qo_MaintainGeometry) qo_MaintainGeometry; /* 121 */
    __typeof__(&Qo_MainWindow) qo_MainWindow; /* 122 */
    __typeof__(&Qo_MakeWindowExist) qo_MakeWindowExist; /* 123 */
    __typeof__(&Qo_ManageGeometry) qo_ManageGeometry; /* 124 */
    __typeof__(&Qo_MapWindow) qo_MapWindow; /* 125 */
    __typeof__(&Qo_MeasureChars) qo_MeasureChars; /* 126 */
    __typeof__(&Qo_MoveResizeWindow) qo_MoveResizeWindow; /* 127 */
    __typeof__(&Qo_MoveWindow) qo_MoveWindow; /* 128 */
    __typeof__(&Qo_MoveToplevelWindow) qo_MoveToplevelWindow; /* 129 */
    __typeof__(&Qo_NameOf3DBorder) qo_NameOf3DBorder; /* 130 */
    __typeof__(&Qo_NameOfAnchor) qo_NameOfAnchor; /* 131 */
    __typeof__(&Qo_NameOfBitmap) qo_NameOfBitmap; /* 132 */
    __typeof__(&Qo_NameOfCapStyle) qo_NameOfCapStyle; /* 133 */
    __typeof__(&Qo_NameOfColor) qo_NameOfColor; /* 134 */
    __typeof__(&Qo_NameOfCursor) qo_NameOfCursor; /* 135 */
    __typeof__(&Qo_NameOfFont) qo_NameOfFont; /* 136 */
    __typeof__(&Qo_NameOfImage) qo_NameOfImage; /* 137 */
    __typeof__(&Qo_NameOfJoinStyle) qo_NameOfJoinStyle; /* 138 */
    __typeof__(&Qo_NameOfJustify) qo_NameOfJustify; /* 139 */
    __typeof__(&Qo_NameOfRelief) qo_NameOfRelief; /* 140 */
    __typeof__(&Qo_NameToWindow) qo_NameToWindow; /* 141 */
    __typeof__(&Qo_OwnSelection) qo_OwnSelection; /* 142 */
    __typeof__(&Qo_ParseArgv) qo_ParseArgv; /* 143 */
    __typeof__(&Qo_PhotoPutBlock) qo_PhotoPutBlock; /* 144 */
    __typeof__(&Qo_PhotoPutZoomedBlock) qo_PhotoPutZoomedBlock; /* 145 */
    __typeof__(&Qo_PhotoGetImage) qo_PhotoGetImage; /* 146 */
    __typeof__(&Qo_PhotoBlank) qo_PhotoBlank; /* 147 */
    __typeof__(&Qo_PhotoExpand) qo_PhotoExpand; /* 148 */
    __typeof__(&Qo_PhotoGetSize) qo_PhotoGetSize; /* 149 */
    __typeof__(&Qo_PhotoSetSize) qo_PhotoSetSize; /* 150 */
    __typeof__(&Qo_PointToChar) qo_PointToChar; /* 151 */
    __typeof__(&Qo_PostscriptFontName) qo_PostscriptFontName; /* 152 */
    __typeof__(&Qo_PreserveColormap) qo_PreserveColormap; /* 153 */
    __typeof__(&Qo_QueueWindowEvent) qo_QueueWindowEvent; /* 154 */
    __typeof__(&Qo_RedrawImage) qo_RedrawImage; /* 155 */
    __typeof__(&Qo_ResizeWindow) qo_ResizeWindow; /* 156 */
    __typeof__(&Qo_RestackWindow) qo_RestackWindow; /* 157 */
    __typeof__(&Qo_RestrictEvents) qo_RestrictEvents; /* 158 */
    __typeof__(&Qo_SafeInit) qo_SafeInit; /* 159 */
    __typeof__(&Qo_SetAppName) qo_SetAppName; /* 160 */
    __typeof__(&Qo_SetBackgroundFromBorder) qo_SetBackgroundFromBorder; /* 161 */
    __typeof__(&Qo_SetClass) qo_SetClass; /* 162 */
    __typeof__(&Qo_SetGrid) qo_SetGrid; /* 163 */
    __typeof__(&Qo_SetInternalBorder) qo_SetInternalBorder; /* 164 */
    __typeof__(&Qo_SetWindowBackground) qo_SetWindowBackground; /* 165 */
    __typeof__(&Qo_SetWindowBackgroundPixmap) qo_SetWindowBackgroundPixmap; /* 166 */
    __typeof__(&Qo_SetWindowBorder) qo_SetWindowBorder; /* 167 */
    __typeof__(&Qo_SetWindowBorderWidth) qo_SetWindowBorderWidth; /* 168 */
    __typeof__(&Qo_SetWindowBorderPixmap) qo_SetWindowBorderPixmap; /* 169 */
    __typeof__(&Qo_SetWindowColormap) qo_SetWindowColormap; /* 170 */
    __typeof__(&Qo_SetWindowVisual) qo_SetWindowVisual; /* 171 */
    __typeof__(&Qo_SizeOfBitmap) qo_SizeOfBitmap; /* 172 */
    __typeof__(&Qo_SizeOfImage) qo_SizeOfImage; /* 173 */
    __typeof__(&Qo_StrictMotif) qo_StrictMotif; /* 174 */
    __typeof__(&Qo_TextLayoutToPostscript) qo_TextLayoutToPostscript; /* 175 */
    __typeof__(&Qo_TextWidth) qo_TextWidth; /* 176 */
    __typeof__(&Qo_UndefineCursor) qo_UndefineCursor; /* 177 */
    __typeof__(&Qo_UnderlineChars) qo_UnderlineChars; /* 178 */
    __typeof__(&Qo_UnderlineTextLayout) qo_UnderlineTextLayout; /* 179 */
    __typeof__(&Qo_Ungrab) qo_Ungrab; /* 180 */
    __typeof__(&Qo_UnmaintainGeometry) qo_UnmaintainGeometry; /* 181 */
    __typeof__(&Qo_UnmapWindow) qo_UnmapWindow; /* 182 */
    __typeof__(&Qo_UnsetGrid) qo_UnsetGrid; /* 183 */
    __typeof__(&Qo_UpdatePointer) qo_UpdatePointer; /* 184 */
    /* The rough name order starts over here: position counts, not name. A new function goes after
       the last slot; put among its relatives it would push the later slots on by one, and a
       library already built would call the wrong functions. */
    __typeof__(&Qo_AllocBitmapFromObj) qo_AllocBitmapFromObj; /* 185 */
    __typeof__(&Qo_Alloc3DBorderFromObj) qo_Alloc3DBorderFromObj; /* 186 */
    __typeof__(&Qo_AllocColorFromObj) qo_AllocColorFromObj; /* 187 */
    __typeof__(&Qo_AllocCursorFromObj) qo_AllocCursorFromObj; /* 188 */
    __typeof__(&Qo_AllocFontFromObj) qo_AllocFontFromObj; /* 189 */
    /* Slot order is not call order. A widget makes its table here, sets defaults through 211,
       applies changes through 214, ends each saved change with 213 or 196, and cleans up with 195
       and 191. */
    __typeof__(&Qo_CreateOptionTable) qo_CreateOptionTable; /* 190 */
    __typeof__(&Qo_DeleteOptionTable) qo_DeleteOptionTable; /* 191 */
    __typeof__(&Qo_Free3DBorderFromObj) qo_Free3DBorderFromObj; /* 192 */
    __typeof__(&Qo_FreeBitmapFromObj) qo_FreeBitmapFromObj; /* 193 */
    __typeof__(&Qo_FreeColorFromObj) qo_FreeColorFromObj; /* 194 */
    __typeof__(&Qo_FreeConfigOptions) qo_FreeConfigOptions; /* 195 */
    /* Shares its type with slot 213, Qo_RestoreSavedOptions, yet one gives up the old values and
       the other brings them back; exchanged, they would undo accepted changes and keep rejected
       ones. */
    __typeof__(&Qo_FreeSavedOptions) qo_FreeSavedOptions; /* 196 */
    __typeof__(&Qo_FreeCursorFromObj) qo_FreeCursorFromObj; /* 197 */
    __typeof__(&Qo_FreeFontFromObj) qo_FreeFontFromObj; /* 198 */
    __typeof__(&Qo_Get3DBorderFromObj) qo_Get3DBorderFromObj; /* 199 */
    __typeof__(&Qo_GetAnchorFromObj) qo_GetAnchorFromObj; /* 200 */
    __typeof__(&Qo_GetBitmapFromObj) qo_GetBitmapFromObj; /* 201 */
    __typeof__(&Qo_GetColorFromObj) qo_GetColorFromObj; /* 202 */
    __typeof__(&Qo_GetCursorFromObj) qo_GetCursorFromObj; /* 203 */
    /* Slots 204 and 205 take the same arguments and both return a value object, so nothing but the
       name tells them apart. */
    __typeof__(&Qo_GetOptionInfo) qo_GetOptionInfo; /* 204 */
    __typeof__(&Qo_GetOptionValue) qo_GetOptionValue; /* 205 */
    __typeof__(&Qo_GetJustifyFromObj) qo_GetJustifyFromObj; /* 206 */
    __typeof__(&Qo_GetMMFromObj) qo_GetMMFromObj; /* 207 */
    __typeof__(&Qo_GetPixelsFromObj) qo_GetPixelsFromObj; /* 208 */
    __typeof__(&Qo_GetReliefFromObj) qo_GetReliefFromObj; /* 209 */
    __typeof__(&Qo_GetScrollInfoObj) qo_GetScrollInfoObj; /* 210 */
    __typeof__(&Qo_InitOptions) qo_InitOptions; /* 211 */
    __typeof__(&Qo_MainEx) qo_MainEx; /* 212 */
    __typeof__(&Qo_RestoreSavedOptions) qo_RestoreSavedOptions; /* 213 */
    __typeof__(&Qo_SetOptions) qo_SetOptions; /* 214 */
    __typeof__(&Qo_InitConsoleChannels) qo_InitConsoleChannels; /* 215 */
    __typeof__(&Qo_CreateConsoleWindow) qo_CreateConsoleWindow; /* 216 */
    __typeof__(&Qo_CreateSmoothMethod) qo_CreateSmoothMethod; /* 217 */
    /* Holds the place of slot 218, so that Qo_GetDash stays slot 220, at 16 + 8 * 220 = 1776 with
       8-byte pointers. Taking the two reserved fields out would shift the 21 slots behind them by
       two. */
    void (*reserved218)(void);
    void (*reserved219)(void);
    __typeof__(&Qo_GetDash) qo_GetDash; /* 220 */
    __typeof__(&Qo_CreateOutline) qo_CreateOutline; /* 221 */
    __typeof__(&Qo_DeleteOutline) qo_DeleteOutline; /* 222 */
    __typeof__(&Qo_ConfigOutlineGC) qo_ConfigOutlineGC; /* 223 */
    /* Slots 224 and 225 are neighbours with one type, so exchanged entries would compile, and the
       reset would then run before drawing and the change after it. */
    __typeof__(&Qo_ChangeOutlineGC) qo_ChangeOutlineGC; /* 224 */
    __typeof__(&Qo_ResetOutlineGC) qo_ResetOutlineGC; /* 225 */
    __typeof__(&Qo_CanvasPsOutline) qo_CanvasPsOutline; /* 226 */
    __typeof__(&Qo_SetTSOrigin) qo_SetTSOrigin; /* 227 */
    /* The object form of slot 9. The two differ in the third argument, a string there and a
       Kel_Obj here, so a caller cannot pass one kind of value to the other. */
    __typeof__(&Qo_CanvasGetCoordFromObj) qo_CanvasGetCoordFromObj; /* 228 */
    __typeof__(&Qo_CanvasSetOffset) qo_CanvasSetOffset; /* 229 */
    __typeof__(&Qo_DitherPhoto) qo_DitherPhoto; /* 230 */
    /* The bitmap, color, font, path, stipple and y functions of this group take a
       Qo_PostscriptInfo where their relatives in slots 11 to 16 take a canvas; the argument lists
       differ, so neither set can stand in for the other. */
    __typeof__(&Qo_PostscriptBitmap) qo_PostscriptBitmap; /* 231 */
    __typeof__(&Qo_PostscriptColor) qo_PostscriptColor; /* 232 */
    __typeof__(&Qo_PostscriptFont) qo_PostscriptFont; /* 233 */
    __typeof__(&Qo_PostscriptImage) qo_PostscriptImage; /* 234 */
    __typeof__(&Qo_PostscriptPath) qo_PostscriptPath; /* 235 */
    __typeof__(&Qo_PostscriptStipple) qo_PostscriptStipple; /* 236 */
    __typeof__(&Qo_PostscriptY) qo_PostscriptY; /* 237 */
    __typeof__(&Qo_PostscriptPhoto) qo_PostscriptPhoto; /* 238 */
    __typeof__(&Qo_CreateClientMessageHandler) qo_CreateClientMessageHandler; /* 239 */
    /* The last slot: its number is one less than QOSTUBS_SLOTS, and the next function added would
       be 241. */
    __typeof__(&Qo_DeleteClientMessageHandler) qo_DeleteClientMessageHandler; /* 240 */
} QoStubs;

/* Counts slots 0 to 240 with the two reserved ones, but not magic and hooks. With 8-byte pointers
   the whole struct takes 16 + 8 * 241 = 1944 bytes, which gives a check that count and fields
   agree. Adding a function means a prototype, a slot at the end, this count, an entry in the
   definition of qoStubs and a macro below. */
#define QOSTUBS_SLOTS 241

/* Const, so callers cannot assign to a slot in it. Code built for stubs uses qoStubsPtr instead of
   this symbol, since naming it would bring back the link dependence that the table removes. */
extern const QoStubs qoStubs;

/* The cells that Qo_InitStubs fills in the library that calls it. */
extern const QoStubs *qoStubsPtr;
/* This cell and the three after it hold what the main table's hooks point to, so they depend on
   that table being found first and belong with it. */
extern const struct QoPlatStubs *qoPlatStubsPtr;
extern const struct QoIntStubs *qoIntStubsPtr;
extern const struct QoIntPlatStubs *qoIntPlatStubsPtr;
extern const struct QoIntXlibStubs *qoIntXlibStubsPtr;

#ifdef __cplusplus
}
#endif

#ifdef QO_USE_STUBS
/* The macros have to follow the struct and the prototypes. Defined earlier, they would rewrite the
   names in those declarations, and a prototype such as void Qo_FreeColor(XColor *colorPtr) would
   no longer parse. For the same reason a header with toolkit prototypes cannot be included for the
   first time after this one. */
#define Qo_MainLoop (qoStubsPtr->qo_MainLoop)
/* The macros have no parameter list, so the bare name works as a value too: Qo_FreeColor can be
   stored in a function pointer. &Qo_FreeColor cannot, because here it gives the address of the
   slot, a pointer to a pointer. */
#define Qo_ChangeWindowAttributes (qoStubsPtr->qo_ChangeWindowAttributes)
/* Member names begin with a small qo_, which the macros leave alone; code that names a slot
   directly writes qoStubsPtr->qo_ConfigureWindow. */
#define Qo_ConfigureWindow (qoStubsPtr->qo_ConfigureWindow)
/* Order among the macros is free, unlike that of the slots: the compiler finds the offset from the
   member's name. */
#define Qo_CoordsToWindow (qoStubsPtr->qo_CoordsToWindow)
#define Qo_CreateErrorHandler (qoStubsPtr->qo_CreateErrorHandler)
/* Each use reads qoStubsPtr and then the slot without testing either, so a call made before
   Qo_InitStubs has filled the cell goes through an unset pointer. */
#define Qo_CreateEventHandler (qoStubsPtr->qo_CreateEventHandler)
#define Qo_CreateGenericHandler (qoStubsPtr->qo_CreateGenericHandler)
#define Qo_CreateWindow (qoStubsPtr->qo_CreateWindow)
#define Qo_CreateWindowFromPath (qoStubsPtr->qo_CreateWindowFromPath)
#define Qo_DefineCursor (qoStubsPtr->qo_DefineCursor)
#define Qo_DeleteErrorHandler (qoStubsPtr->qo_DeleteErrorHandler)
#define Qo_DeleteEventHandler (qoStubsPtr->qo_DeleteEventHandler)
#define Qo_DeleteGenericHandler (qoStubsPtr->qo_DeleteGenericHandler)
#define Qo_DestroyWindow (qoStubsPtr->qo_DestroyWindow)
#define Qo_DisplayName (qoStubsPtr->qo_DisplayName)
#define Qo_GeometryRequest (qoStubsPtr->qo_GeometryRequest)
#define Qo_GetAtomName (qoStubsPtr->qo_GetAtomName)
#define Qo_GetNumMainWindows (qoStubsPtr->qo_GetNumMainWindows)
#define Qo_GetRootCoords (qoStubsPtr->qo_GetRootCoords)
#define Qo_GetUid (qoStubsPtr->qo_GetUid)
#define Qo_HandleEvent (qoStubsPtr->qo_HandleEvent)
#define Qo_IdToWindow (qoStubsPtr->qo_IdToWindow)
/* Even this goes through the table, so the cells have to be filled before the toolkit itself is
   initialised by this call. Qo_InitStubs has no slot and no macro, as it must be callable while
   the cells are still empty. */
#define Qo_Init (qoStubsPtr->qo_Init)
#define Qo_InternAtom (qoStubsPtr->qo_InternAtom)
#define Qo_MaintainGeometry (qoStubsPtr->qo_MaintainGeometry)
#define Qo_MainWindow (qoStubsPtr->qo_MainWindow)
#define Qo_MakeWindowExist (qoStubsPtr->qo_MakeWindowExist)
#define Qo_ManageGeometry (qoStubsPtr->qo_ManageGeometry)
#define Qo_MapWindow (qoStubsPtr->qo_MapWindow)
#define Qo_MoveResizeWindow (qoStubsPtr->qo_MoveResizeWindow)
#define Qo_MoveWindow (qoStubsPtr->qo_MoveWindow)
#define Qo_NameToWindow (qoStubsPtr->qo_NameToWindow)
#define Qo_ParseArgv (qoStubsPtr->qo_ParseArgv)
#define Qo_QueueWindowEvent (qoStubsPtr->qo_QueueWindowEvent)
#define Qo_ResizeWindow (qoStubsPtr->qo_ResizeWindow)
#define Qo_RestackWindow (qoStubsPtr->qo_RestackWindow)
#define Qo_RestrictEvents (qoStubsPtr->qo_RestrictEvents)
#define Qo_SafeInit (qoStubsPtr->qo_SafeInit)
#define Qo_SetAppName (qoStubsPtr->qo_SetAppName)
#define Qo_SetClass (qoStubsPtr->qo_SetClass)
#define Qo_SetInternalBorder (qoStubsPtr->qo_SetInternalBorder)
#define Qo_MoveToplevelWindow (qoStubsPtr->qo_MoveToplevelWindow)
#define Qo_SetGrid (qoStubsPtr->qo_SetGrid)
#define Qo_UnsetGrid (qoStubsPtr->qo_UnsetGrid)
#define Qo_SetWindowBackground (qoStubsPtr->qo_SetWindowBackground)
#define Qo_SetWindowBackgroundPixmap (qoStubsPtr->qo_SetWindowBackgroundPixmap)
#define Qo_SetWindowBorder (qoStubsPtr->qo_SetWindowBorder)
#define Qo_SetWindowBorderWidth (qoStubsPtr->qo_SetWindowBorderWidth)
#define Qo_SetWindowBorderPixmap (qoStubsPtr->qo_SetWindowBorderPixmap)
#define Qo_SetWindowColormap (qoStubsPtr->qo_SetWindowColormap)
#define Qo_SetWindowVisual (qoStubsPtr->qo_SetWindowVisual)
#define Qo_StrictMotif (qoStubsPtr->qo_StrictMotif)
#define Qo_UndefineCursor (qoStubsPtr->qo_UndefineCursor)
#define Qo_UnmaintainGeometry (qoStubsPtr->qo_UnmaintainGeometry)
#define Qo_UpdatePointer (qoStubsPtr->qo_UpdatePointer)
#define Qo_BindEvent (qoStubsPtr->qo_BindEvent)
#define Qo_CreateBinding (qoStubsPtr->qo_CreateBinding)
#define Qo_CreateBindingTable (qoStubsPtr->qo_CreateBindingTable)
#define Qo_DeleteAllBindings (qoStubsPtr->qo_DeleteAllBindings)
#define Qo_DeleteBinding (qoStubsPtr->qo_DeleteBinding)
#define Qo_DeleteBindingTable (qoStubsPtr->qo_DeleteBindingTable)
#define Qo_FreeXId (qoStubsPtr->qo_FreeXId)
#define Qo_GetAllBindings (qoStubsPtr->qo_GetAllBindings)
#define Qo_GetBinding (qoStubsPtr->qo_GetBinding)
#define Qo_GetVRootGeometry (qoStubsPtr->qo_GetVRootGeometry)
#define Qo_UnmapWindow (qoStubsPtr->qo_UnmapWindow)
#define Qo_MainEx (qoStubsPtr->qo_MainEx)
#define Qo_InitConsoleChannels (qoStubsPtr->qo_InitConsoleChannels)
#define Qo_CreateConsoleWindow (qoStubsPtr->qo_CreateConsoleWindow)
#define Qo_CreateClientMessageHandler (qoStubsPtr->qo_CreateClientMessageHandler)
#define Qo_DeleteClientMessageHandler (qoStubsPtr->qo_DeleteClientMessageHandler)
#define Qo_GetAnchor (qoStubsPtr->qo_GetAnchor)
#define Qo_GetAnchorFromObj (qoStubsPtr->qo_GetAnchorFromObj)
#define Qo_NameOfAnchor (qoStubsPtr->qo_NameOfAnchor)
#define Qo_GetJustify (qoStubsPtr->qo_GetJustify)
#define Qo_GetJustifyFromObj (qoStubsPtr->qo_GetJustifyFromObj)
#define Qo_NameOfJustify (qoStubsPtr->qo_NameOfJustify)
#define Qo_GetJoinStyle (qoStubsPtr->qo_GetJoinStyle)
#define Qo_NameOfJoinStyle (qoStubsPtr->qo_NameOfJoinStyle)
#define Qo_GetCapStyle (qoStubsPtr->qo_GetCapStyle)
#define Qo_NameOfCapStyle (qoStubsPtr->qo_NameOfCapStyle)
#define Qo_GetScreenMM (qoStubsPtr->qo_GetScreenMM)
#define Qo_GetPixels (qoStubsPtr->qo_GetPixels)
#define Qo_GetPixelsFromObj (qoStubsPtr->qo_GetPixelsFromObj)
#define Qo_GetMMFromObj (qoStubsPtr->qo_GetMMFromObj)
#define Qo_GetScrollInfo (qoStubsPtr->qo_GetScrollInfo)
#define Qo_GetScrollInfoObj (qoStubsPtr->qo_GetScrollInfoObj)
#define Qo_GetRelief (qoStubsPtr->qo_GetRelief)
#define Qo_GetReliefFromObj (qoStubsPtr->qo_GetReliefFromObj)
#define Qo_NameOfRelief (qoStubsPtr->qo_NameOfRelief)
#define Qo_AddOption (qoStubsPtr->qo_AddOption)
#define Qo_GetOption (qoStubsPtr->qo_GetOption)
#define Qo_DefineBitmap (qoStubsPtr->qo_DefineBitmap)
#define Qo_3DBorderColor (qoStubsPtr->qo_3DBorderColor)
#define Qo_3DBorderGC (qoStubsPtr->qo_3DBorderGC)
#define Qo_3DHorizontalBevel (qoStubsPtr->qo_3DHorizontalBevel)
#define Qo_3DVerticalBevel (qoStubsPtr->qo_3DVerticalBevel)
#define Qo_Draw3DPolygon (qoStubsPtr->qo_Draw3DPolygon)
#define Qo_Draw3DRectangle (qoStubsPtr->qo_Draw3DRectangle)
#define Qo_DrawFocusHighlight (qoStubsPtr->qo_DrawFocusHighlight)
#define Qo_Fill3DPolygon (qoStubsPtr->qo_Fill3DPolygon)
#define Qo_Fill3DRectangle (qoStubsPtr->qo_Fill3DRectangle)
/* The way back depends on the way in: a border from Qo_Get3DBorder is released through this, one
   from Qo_Alloc3DBorderFromObj through Qo_Free3DBorderFromObj, which is given the window and the
   object. */
#define Qo_Free3DBorder (qoStubsPtr->qo_Free3DBorder)
#define Qo_FreeColor (qoStubsPtr->qo_FreeColor)
#define Qo_FreeColormap (qoStubsPtr->qo_FreeColormap)
#define Qo_GCForColor (qoStubsPtr->qo_GCForColor)
#define Qo_Get3DBorder (qoStubsPtr->qo_Get3DBorder)
#define Qo_GetColor (qoStubsPtr->qo_GetColor)
#define Qo_GetColorByValue (qoStubsPtr->qo_GetColorByValue)
#define Qo_GetColormap (qoStubsPtr->qo_GetColormap)
#define Qo_GetVisual (qoStubsPtr->qo_GetVisual)
#define Qo_NameOf3DBorder (qoStubsPtr->qo_NameOf3DBorder)
#define Qo_NameOfColor (qoStubsPtr->qo_NameOfColor)
#define Qo_PreserveColormap (qoStubsPtr->qo_PreserveColormap)
#define Qo_SetBackgroundFromBorder (qoStubsPtr->qo_SetBackgroundFromBorder)
#define Qo_Alloc3DBorderFromObj (qoStubsPtr->qo_Alloc3DBorderFromObj)
#define Qo_AllocColorFromObj (qoStubsPtr->qo_AllocColorFromObj)
#define Qo_Free3DBorderFromObj (qoStubsPtr->qo_Free3DBorderFromObj)
#define Qo_FreeColorFromObj (qoStubsPtr->qo_FreeColorFromObj)
#define Qo_Get3DBorderFromObj (qoStubsPtr->qo_Get3DBorderFromObj)
#define Qo_GetColorFromObj (qoStubsPtr->qo_GetColorFromObj)
#define Qo_CharBbox (qoStubsPtr->qo_CharBbox)
#define Qo_ComputeTextLayout (qoStubsPtr->qo_ComputeTextLayout)
#define Qo_DistanceToTextLayout (qoStubsPtr->qo_DistanceToTextLayout)
#define Qo_FontId (qoStubsPtr->qo_FontId)
#define Qo_FreeFont (qoStubsPtr->qo_FreeFont)
#define Qo_FreeTextLayout (qoStubsPtr->qo_FreeTextLayout)
#define Qo_GetFont (qoStubsPtr->qo_GetFont)
#define Qo_GetFontFromObj (qoStubsPtr->qo_GetFontFromObj)
#define Qo_GetFontMetrics (qoStubsPtr->qo_GetFontMetrics)
#define Qo_IntersectTextLayout (qoStubsPtr->qo_IntersectTextLayout)
#define Qo_MeasureChars (qoStubsPtr->qo_MeasureChars)
#define Qo_NameOfFont (qoStubsPtr->qo_NameOfFont)
#define Qo_PointToChar (qoStubsPtr->qo_PointToChar)
#define Qo_PostscriptFontName (qoStubsPtr->qo_PostscriptFontName)
#define Qo_TextLayoutToPostscript (qoStubsPtr->qo_TextLayoutToPostscript)
#define Qo_TextWidth (qoStubsPtr->qo_TextWidth)
#define Qo_AllocFontFromObj (qoStubsPtr->qo_AllocFontFromObj)
#define Qo_FreeFontFromObj (qoStubsPtr->qo_FreeFontFromObj)
/* The string-based group. Its spec tables are in the caller's memory and are read by the toolkit,
   so both sides must be built with the same layout of Qo_ConfigSpec and the same numbers for the
   option kinds. */
#define Qo_ConfigureInfo (qoStubsPtr->qo_ConfigureInfo)
#define Qo_ConfigureValue (qoStubsPtr->qo_ConfigureValue)
#define Qo_ConfigureWidget (qoStubsPtr->qo_ConfigureWidget)
#define Qo_FreeOptions (qoStubsPtr->qo_FreeOptions)
#define Qo_CreateOptionTable (qoStubsPtr->qo_CreateOptionTable)
#define Qo_DeleteOptionTable (qoStubsPtr->qo_DeleteOptionTable)
#define Qo_FreeConfigOptions (qoStubsPtr->qo_FreeConfigOptions)
#define Qo_FreeSavedOptions (qoStubsPtr->qo_FreeSavedOptions)
#define Qo_GetOptionInfo (qoStubsPtr->qo_GetOptionInfo)
#define Qo_GetOptionValue (qoStubsPtr->qo_GetOptionValue)
#define Qo_InitOptions (qoStubsPtr->qo_InitOptions)
#define Qo_RestoreSavedOptions (qoStubsPtr->qo_RestoreSavedOptions)
/* A Qo_SavedOptions is supplied by the caller and filled by the toolkit, so its size, with
   QO_NUM_SAVED_OPTIONS items, is part of the agreement between the two just as the slot order is. */
#define Qo_SetOptions (qoStubsPtr->qo_SetOptions)
#define Qo_FreeBitmap (qoStubsPtr->qo_FreeBitmap)
#define Qo_FreeCursor (qoStubsPtr->qo_FreeCursor)
#define Qo_FreeGC (qoStubsPtr->qo_FreeGC)
#define Qo_FreePixmap (qoStubsPtr->qo_FreePixmap)
#define Qo_GetBitmap (qoStubsPtr->qo_GetBitmap)
#define Qo_GetBitmapFromData (qoStubsPtr->qo_GetBitmapFromData)
#define Qo_GetCursor (qoStubsPtr->qo_GetCursor)
#define Qo_GetCursorFromData (qoStubsPtr->qo_GetCursorFromData)
#define Qo_GetGC (qoStubsPtr->qo_GetGC)
#define Qo_GetPixmap (qoStubsPtr->qo_GetPixmap)
#define Qo_NameOfBitmap (qoStubsPtr->qo_NameOfBitmap)
#define Qo_NameOfCursor (qoStubsPtr->qo_NameOfCursor)
#define Qo_SizeOfBitmap (qoStubsPtr->qo_SizeOfBitmap)
#define Qo_AllocBitmapFromObj (qoStubsPtr->qo_AllocBitmapFromObj)
#define Qo_AllocCursorFromObj (qoStubsPtr->qo_AllocCursorFromObj)
#define Qo_FreeBitmapFromObj (qoStubsPtr->qo_FreeBitmapFromObj)
#define Qo_FreeCursorFromObj (qoStubsPtr->qo_FreeCursorFromObj)
#define Qo_GetBitmapFromObj (qoStubsPtr->qo_GetBitmapFromObj)
#define Qo_GetCursorFromObj (qoStubsPtr->qo_GetCursorFromObj)
#define Qo_DrawChars (qoStubsPtr->qo_DrawChars)
#define Qo_DrawTextLayout (qoStubsPtr->qo_DrawTextLayout)
#define Qo_UnderlineChars (qoStubsPtr->qo_UnderlineChars)
#define Qo_UnderlineTextLayout (qoStubsPtr->qo_UnderlineTextLayout)
#define Qo_Grab (qoStubsPtr->qo_Grab)
#define Qo_Ungrab (qoStubsPtr->qo_Ungrab)
/* images */
#define Qo_CreateImageType (qoStubsPtr->qo_CreateImageType)
#define Qo_CreatePhotoImageFormat (qoStubsPtr->qo_CreatePhotoImageFormat)
#define Qo_DeleteImage (qoStubsPtr->qo_DeleteImage)
#define Qo_FindPhoto (qoStubsPtr->qo_FindPhoto)
#define Qo_FreeImage (qoStubsPtr->qo_FreeImage)
#define Qo_GetImage (qoStubsPtr->qo_GetImage)
#define Qo_GetImageMasterData (qoStubsPtr->qo_GetImageMasterData)
#define Qo_ImageChanged (qoStubsPtr->qo_ImageChanged)
#define Qo_NameOfImage (qoStubsPtr->qo_NameOfImage)
#define Qo_PhotoPutBlock (qoStubsPtr->qo_PhotoPutBlock)
#define Qo_PhotoPutZoomedBlock (qoStubsPtr->qo_PhotoPutZoomedBlock)
#define Qo_PhotoGetImage (qoStubsPtr->qo_PhotoGetImage)
#define Qo_PhotoBlank (qoStubsPtr->qo_PhotoBlank)
#define Qo_PhotoExpand (qoStubsPtr->qo_PhotoExpand)
#define Qo_PhotoGetSize (qoStubsPtr->qo_PhotoGetSize)
#define Qo_PhotoSetSize (qoStubsPtr->qo_PhotoSetSize)
#define Qo_RedrawImage (qoStubsPtr->qo_RedrawImage)
#define Qo_SizeOfImage (qoStubsPtr->qo_SizeOfImage)
/* The grouping of the macros is for readers only: in the table this function is slot 227, in the
   midst of the canvas functions. */
#define Qo_SetTSOrigin (qoStubsPtr->qo_SetTSOrigin)
#define Qo_DitherPhoto (qoStubsPtr->qo_DitherPhoto)
#define Qo_CreateSelHandler (qoStubsPtr->qo_CreateSelHandler)
#define Qo_DeleteSelHandler (qoStubsPtr->qo_DeleteSelHandler)
#define Qo_OwnSelection (qoStubsPtr->qo_OwnSelection)
#define Qo_ClearSelection (qoStubsPtr->qo_ClearSelection)
#define Qo_GetSelection (qoStubsPtr->qo_GetSelection)
#define Qo_ClipboardClear (qoStubsPtr->qo_ClipboardClear)
#define Qo_ClipboardAppend (qoStubsPtr->qo_ClipboardAppend)
/* canvas */
#define Qo_CanvasDrawableCoords (qoStubsPtr->qo_CanvasDrawableCoords)
#define Qo_CanvasEventuallyRedraw (qoStubsPtr->qo_CanvasEventuallyRedraw)
#define Qo_CanvasGetCoord (qoStubsPtr->qo_CanvasGetCoord)
#define Qo_CanvasGetTextInfo (qoStubsPtr->qo_CanvasGetTextInfo)
#define Qo_CanvasSetStippleOrigin (qoStubsPtr->qo_CanvasSetStippleOrigin)
/* Usable as the parseProc of a Qo_CustomOption, but in C not in a static initialiser: the macro
   reads memory through qoStubsPtr, which is no constant expression. The field has to be assigned
   at run time, after Qo_InitStubs; the same goes for Qo_CanvasTagsPrintProc. */
#define Qo_CanvasTagsParseProc (qoStubsPtr->qo_CanvasTagsParseProc)
#define Qo_CanvasTagsPrintProc (qoStubsPtr->qo_CanvasTagsPrintProc)
/* The canvas handle is opaque, so an item type in another library gets the window this way, for
   instance to pass it on to Qo_GetColor or Qo_ConfigureWidget, which both need one. */
#define Qo_CanvasQowin (qoStubsPtr->qo_CanvasQowin)
#define Qo_CanvasWindowCoords (qoStubsPtr->qo_CanvasWindowCoords)
#define Qo_CreateItemType (qoStubsPtr->qo_CreateItemType)
/* Built-in records such as qoLineType are data and have no slot of their own; a stubs caller can
   look for a type by walking the returned chain through nextPtr and comparing name. */
#define Qo_GetItemTypes (qoStubsPtr->qo_GetItemTypes)
#define Qo_CreateSmoothMethod (qoStubsPtr->qo_CreateSmoothMethod)
#define Qo_GetDash (qoStubsPtr->qo_GetDash)
#define Qo_CreateOutline (qoStubsPtr->qo_CreateOutline)
#define Qo_DeleteOutline (qoStubsPtr->qo_DeleteOutline)
#define Qo_ConfigOutlineGC (qoStubsPtr->qo_ConfigOutlineGC)
#define Qo_ChangeOutlineGC (qoStubsPtr->qo_ChangeOutlineGC)
/* Belongs after the drawing that followed Qo_ChangeOutlineGC, with the same item and outline, and
   before the GC is used for anything else. */
#define Qo_ResetOutlineGC (qoStubsPtr->qo_ResetOutlineGC)
#define Qo_CanvasGetCoordFromObj (qoStubsPtr->qo_CanvasGetCoordFromObj)
#define Qo_CanvasSetOffset (qoStubsPtr->qo_CanvasSetOffset)
/* canvas PostScript */
#define Qo_CanvasPsBitmap (qoStubsPtr->qo_CanvasPsBitmap)
#define Qo_CanvasPsColor (qoStubsPtr->qo_CanvasPsColor)
#define Qo_CanvasPsFont (qoStubsPtr->qo_CanvasPsFont)
#define Qo_CanvasPsPath (qoStubsPtr->qo_CanvasPsPath)
#define Qo_CanvasPsStipple (qoStubsPtr->qo_CanvasPsStipple)
/* Returns its result directly and takes no interpreter, so it can stand inside a larger
   expression, once for each y coordinate; there is no counterpart for x. */
#define Qo_CanvasPsY (qoStubsPtr->qo_CanvasPsY)
/* Besides Qo_CanvasPsY, the one function of the Qo_CanvasPs set that gets no interpreter argument;
   it is given the item and its outline instead. */
#define Qo_CanvasPsOutline (qoStubsPtr->qo_CanvasPsOutline)
#define Qo_PostscriptBitmap (qoStubsPtr->qo_PostscriptBitmap)
#define Qo_PostscriptColor (qoStubsPtr->qo_PostscriptColor)
#define Qo_PostscriptFont (qoStubsPtr->qo_PostscriptFont)
#define Qo_PostscriptPath (qoStubsPtr->qo_PostscriptPath)
#define Qo_PostscriptStipple (qoStubsPtr->qo_PostscriptStipple)
#define Qo_PostscriptY (qoStubsPtr->qo_PostscriptY)
#define Qo_PostscriptImage (qoStubsPtr->qo_PostscriptImage)
/* Macros and named slots match one to one: 239 macros for slots 0 to 240 without 218 and 219. If a
   function had a slot but no macro, stubs code naming it would refer to the toolkit's symbol
   directly and could not be linked without the toolkit library. */
#define Qo_PostscriptPhoto (qoStubsPtr->qo_PostscriptPhoto)
#endif /* QO_USE_STUBS */

#endif /* QO_DECLS_H */
