// The four function tables the interpreter library publishes, with the hooks record that links
// them; extensions and the toolkit reach every interpreter function through these slots.
#include "kelCompile.h"
#include "kelOS2.h"
#include "kelOS2Int.h"

#include <stddef.h>

// ---- Functions not in the library yet: their slots hold NULL until they exist.
#define KelGetAndDetachPids NULL
// These macros come after the includes on purpose. The headers have already declared the real
// functions by then, so only the initializers below see NULL. Moved above the includes, a macro
// would rewrite the declaration itself into one of NULL and break the build. To publish a function
// once it exists, delete its macro: the name in the table then resolves to the function's address
// and the slot number stays the same. While the macro remains, the slot stays null even if the
// function is linked in. This one empties slot 51 of kelIntStubs.
#define KelInterpInit NULL
// The six KelOS2 macros from here empty slots 27 to 32, the tail of kelIntPlatStubs. Their entries
// are still written out in the table, so each one keeps its number and fills in when its macro
// goes.
#define KelOS2FlushDirtyChannels NULL
#define KelOS2MakeFile NULL
#define KelOS2OpenConsoleChannel NULL
#define KelOS2OpenFileChannel NULL
#define KelOS2OpenSerialChannel NULL
#define KelOS2WaitForFile NULL
// Empties slot 89 of kelIntStubs. The entry after it, slot 90, is also null, but as a literal
// NULL, so deleting macros never fills that one.
#define KelPreventAliasLoop NULL
// The preprocessor replaces whole identifiers only, so this macro leaves Kel_CreateAliasObj alone
// and that name needs its own line. The same holds for Kel_GetAlias and Kel_GetAliasObj. The two
// pairs empty slots 86, 87, 148 and 149 of kelStubs.
#define Kel_CreateAlias NULL
#define Kel_CreateAliasObj NULL
// Empties slot 97 of kelStubs, while Kel_GetSlave in slot 172 has no macro and keeps its real
// address. A caller therefore cannot judge a group of related names by one of them and has to test
// the very slot it means to call.
#define Kel_CreateSlave NULL
#define Kel_GetAlias NULL
#define Kel_GetAliasObj NULL
#define Kel_GetInterpPath NULL
#define Kel_GetMaster NULL
// Empties slot 189 only. Kel_OpenFileChannel in slot 198 and KelpOpenFileChannel in slot 80 of
// kelIntStubs are different identifiers and stay filled.
#define Kel_MakeFileChannel NULL
#define Kel_MakeSafe NULL
// This macro and the two after it empty slots 191, 199 and 200 of kelStubs. KelSockGetPort in slot
// 103 of kelIntStubs is not among them and keeps its address.
#define Kel_MakeTcpClientChannel NULL
#define Kel_OpenTcpClient NULL
#define Kel_OpenTcpServer NULL
#define Kel_WaitPid NULL
// The Kelp macros from here on feed kelIntPlatStubs, with KelpHasSockets the one exception. Their
// slots there are 12 to 15, 22, 8, 18 and 19, so the alphabetical order of this list says nothing
// about slot order; look a name up in the table before relying on its number.
#define KelpCloseFile NULL
#define KelpCreateCommandChannel NULL
#define KelpCreatePipe NULL
#define KelpCreateProcess NULL
#define KelpCreateTempFile NULL
#define KelpGetPid NULL
// Empties slot 132 of kelIntStubs, not a slot of the platform table that its neighbours here
// belong to.
#define KelpHasSockets NULL
#define KelpMakeFile NULL
#define KelpOpenFile NULL
// ---- end of the functions not in the library yet.

extern "C" {

// Lets a client that holds only the address of kelStubs reach the other three tables: kelStubs
// points here, and this record points to them. The entries are matched to the members of
// KelStubHooks by position, so their order must follow that type. The three tables are defined
// further down, so taking their addresses here relies on the headers having declared them first.
// Those earlier declarations also matter for linkage, since a const object at namespace scope is
// otherwise private to its source file in C++, even inside an extern "C" block.
const KelStubHooks kelStubHooks = {
    &kelPlatStubs,
    &kelIntStubs,
    &kelIntPlatStubs,
};

// The main table, and the only one of the four whose second field links to the hooks record.
// Entries are matched to members by position, so a client compiled against slot 94 calls whatever
// stands there. Never remove or reorder a line: dropping the NULL at 111 would move every later
// function down by one. Retired or unassigned numbers must keep their NULL. Twenty slots are null,
// seven written as NULL and thirteen through the macros above, and calling one means calling a
// null pointer. The numbers in the trailing comments are not checked by the compiler.
const KelStubs kelStubs = {
    KEL_STUB_MAGIC,
    &kelStubHooks,
    Kel_PkgProvideEx, /* 0 */
    Kel_PkgRequireEx, /* 1 */
    Kel_Panic, /* 2 */
    Kel_Alloc, /* 3 */
    Kel_Free, /* 4 */
    Kel_Realloc, /* 5 */
    Kel_DbCkalloc, /* 6 */
    Kel_DbCkfree, /* 7 */
    Kel_DbCkrealloc, /* 8 */
    Kel_CreateFileHandler, /* 9 */
    Kel_DeleteFileHandler, /* 10 */
    Kel_SetTimer, /* 11 */
    Kel_Sleep, /* 12 */
    Kel_WaitForEvent, /* 13 */
    Kel_AppendAllObjTypes, /* 14 */
    Kel_AppendStringsToObj, /* 15 */
    Kel_AppendToObj, /* 16 */
    Kel_ConcatObj, /* 17 */
    Kel_ConvertToType, /* 18 */
    Kel_DbDecrRefCount, /* 19 */
    Kel_DbIncrRefCount, /* 20 */
    Kel_DbIsShared, /* 21 */
    Kel_DbNewBooleanObj, /* 22 */
    Kel_DbNewByteArrayObj, /* 23 */
    Kel_DbNewDoubleObj, /* 24 */
    Kel_DbNewListObj, /* 25 */
    Kel_DbNewLongObj, /* 26 */
    Kel_DbNewObj, /* 27 */
    Kel_DbNewStringObj, /* 28 */
    Kel_DuplicateObj, /* 29 */
    KelFreeObj, /* 30 */
    Kel_GetBoolean, /* 31 */
    Kel_GetBooleanFromObj, /* 32 */
    Kel_GetByteArrayFromObj, /* 33 */
    Kel_GetDouble, /* 34 */
    Kel_GetDoubleFromObj, /* 35 */
    Kel_GetIndexFromObj, /* 36 */
    Kel_GetInt, /* 37 */
    Kel_GetIntFromObj, /* 38 */
    Kel_GetLongFromObj, /* 39 */
    Kel_GetObjType, /* 40 */
    Kel_GetStringFromObj, /* 41 */
    Kel_InvalidateStringRep, /* 42 */
    Kel_ListObjAppendList, /* 43 */
    Kel_ListObjAppendElement, /* 44 */
    Kel_ListObjGetElements, /* 45 */
    Kel_ListObjIndex, /* 46 */
    Kel_ListObjLength, /* 47 */
    Kel_ListObjReplace, /* 48 */
    Kel_NewBooleanObj, /* 49 */
    Kel_NewByteArrayObj, /* 50 */
    Kel_NewDoubleObj, /* 51 */
    Kel_NewIntObj, /* 52 */
    Kel_NewListObj, /* 53 */
    Kel_NewLongObj, /* 54 */
    Kel_NewObj, /* 55 */
    Kel_NewStringObj, /* 56 */
    Kel_SetBooleanObj, /* 57 */
    Kel_SetByteArrayLength, /* 58 */
    Kel_SetByteArrayObj, /* 59 */
    Kel_SetDoubleObj, /* 60 */
    Kel_SetIntObj, /* 61 */
    Kel_SetListObj, /* 62 */
    Kel_SetLongObj, /* 63 */
    Kel_SetObjLength, /* 64 */
    Kel_SetStringObj, /* 65 */
    Kel_AddErrorInfo, /* 66 */
    Kel_AddObjErrorInfo, /* 67 */
    Kel_AllowExceptions, /* 68 */
    Kel_AppendElement, /* 69 */
    Kel_AppendResult, /* 70 */
    Kel_AsyncCreate, /* 71 */
    Kel_AsyncDelete, /* 72 */
    Kel_AsyncInvoke, /* 73 */
    Kel_AsyncMark, /* 74 */
    Kel_AsyncReady, /* 75 */
    Kel_BackgroundError, /* 76 */
    Kel_Backslash, /* 77 */
    Kel_BadChannelOption, /* 78 */
    Kel_CallWhenDeleted, /* 79 */
    Kel_CancelIdleCall, /* 80 */
    Kel_Close, /* 81 */
    Kel_CommandComplete, /* 82 */
    Kel_Concat, /* 83 */
    Kel_ConvertElement, /* 84 */
    Kel_ConvertCountedElement, /* 85 */
    Kel_CreateAlias, /* 86 */
    Kel_CreateAliasObj, /* 87 */
    Kel_CreateChannel, /* 88 */
    Kel_CreateChannelHandler, /* 89 */
    Kel_CreateCloseHandler, /* 90 */
    Kel_CreateCommand, /* 91 */
    Kel_CreateEventSource, /* 92 */
    Kel_CreateExitHandler, /* 93 */
    Kel_CreateInterp, /* 94 */
    Kel_CreateMathFunc, /* 95 */
    Kel_CreateObjCommand, /* 96 */
    Kel_CreateSlave, /* 97 */
    Kel_CreateTimerHandler, /* 98 */
    Kel_CreateTrace, /* 99 */
    Kel_DeleteAssocData, /* 100 */
    Kel_DeleteChannelHandler, /* 101 */
    Kel_DeleteCloseHandler, /* 102 */
    Kel_DeleteCommand, /* 103 */
    Kel_DeleteCommandFromToken, /* 104 */
    Kel_DeleteEvents, /* 105 */
    Kel_DeleteEventSource, /* 106 */
    Kel_DeleteExitHandler, /* 107 */
    Kel_DeleteHashEntry, /* 108 */
    Kel_DeleteHashTable, /* 109 */
    Kel_DeleteInterp, /* 110 */
    NULL, /* 111 */
    Kel_DeleteTimerHandler, /* 112 */
    Kel_DeleteTrace, /* 113 */
    Kel_DontCallWhenDeleted, /* 114 */
    Kel_DoOneEvent, /* 115 */
    Kel_DoWhenIdle, /* 116 */
    Kel_DStringAppend, /* 117 */
    Kel_DStringAppendElement, /* 118 */
    Kel_DStringEndSublist, /* 119 */
    Kel_DStringFree, /* 120 */
    Kel_DStringGetResult, /* 121 */
    Kel_DStringInit, /* 122 */
    Kel_DStringResult, /* 123 */
    Kel_DStringSetLength, /* 124 */
    Kel_DStringStartSublist, /* 125 */
    Kel_Eof, /* 126 */
    Kel_ErrnoId, /* 127 */
    Kel_ErrnoMsg, /* 128 */
    Kel_Eval, /* 129 */
    Kel_EvalFile, /* 130 */
    Kel_EvalObj, /* 131 */
    Kel_EventuallyFree, /* 132 */
    Kel_Exit, /* 133 */
    Kel_ExposeCommand, /* 134 */
    Kel_ExprBoolean, /* 135 */
    Kel_ExprBooleanObj, /* 136 */
    Kel_ExprDouble, /* 137 */
    Kel_ExprDoubleObj, /* 138 */
    Kel_ExprLong, /* 139 */
    Kel_ExprLongObj, /* 140 */
    Kel_ExprObj, /* 141 */
    Kel_ExprString, /* 142 */
    Kel_Finalize, /* 143 */
    Kel_FindExecutable, /* 144 */
    Kel_FirstHashEntry, /* 145 */
    Kel_Flush, /* 146 */
    Kel_FreeResult, /* 147 */
    Kel_GetAlias, /* 148 */
    Kel_GetAliasObj, /* 149 */
    Kel_GetAssocData, /* 150 */
    Kel_GetChannel, /* 151 */
    Kel_GetChannelBufferSize, /* 152 */
    Kel_GetChannelHandle, /* 153 */
    Kel_GetChannelInstanceData, /* 154 */
    Kel_GetChannelMode, /* 155 */
    Kel_GetChannelName, /* 156 */
    Kel_GetChannelOption, /* 157 */
    Kel_GetChannelType, /* 158 */
    Kel_GetCommandInfo, /* 159 */
    Kel_GetCommandName, /* 160 */
    Kel_GetErrno, /* 161 */
    Kel_GetHostName, /* 162 */
    Kel_GetInterpPath, /* 163 */
    Kel_GetMaster, /* 164 */
    Kel_GetNameOfExecutable, /* 165 */
    Kel_GetObjResult, /* 166 */
    NULL, /* 167 */
    Kel_GetPathType, /* 168 */
    Kel_Gets, /* 169 */
    Kel_GetsObj, /* 170 */
    Kel_GetServiceMode, /* 171 */
    Kel_GetSlave, /* 172 */
    Kel_GetStdChannel, /* 173 */
    Kel_GetStringResult, /* 174 */
    Kel_GetVar, /* 175 */
    Kel_GetVar2, /* 176 */
    Kel_GlobalEval, /* 177 */
    Kel_GlobalEvalObj, /* 178 */
    Kel_HideCommand, /* 179 */
    Kel_Init, /* 180 */
    Kel_InitHashTable, /* 181 */
    Kel_InputBlocked, /* 182 */
    Kel_InputBuffered, /* 183 */
    Kel_InterpDeleted, /* 184 */
    Kel_IsSafe, /* 185 */
    Kel_JoinPath, /* 186 */
    Kel_LinkVar, /* 187 */
    NULL, /* 188 */
    Kel_MakeFileChannel, /* 189 */
    Kel_MakeSafe, /* 190 */
    Kel_MakeTcpClientChannel, /* 191 */
    Kel_Merge, /* 192 */
    Kel_NextHashEntry, /* 193 */
    Kel_NotifyChannel, /* 194 */
    Kel_ObjGetVar2, /* 195 */
    Kel_ObjSetVar2, /* 196 */
    NULL, /* 197 */
    Kel_OpenFileChannel, /* 198 */
    Kel_OpenTcpClient, /* 199 */
    Kel_OpenTcpServer, /* 200 */
    Kel_Preserve, /* 201 */
    Kel_PrintDouble, /* 202 */
    Kel_PutEnv, /* 203 */
    Kel_PosixError, /* 204 */
    Kel_QueueEvent, /* 205 */
    Kel_Read, /* 206 */
    NULL, /* 207 */
    Kel_RecordAndEval, /* 208 */
    Kel_RecordAndEvalObj, /* 209 */
    Kel_RegisterChannel, /* 210 */
    Kel_RegisterObjType, /* 211 */
    Kel_RegExpCompile, /* 212 */
    Kel_RegExpExec, /* 213 */
    Kel_RegExpMatch, /* 214 */
    Kel_RegExpRange, /* 215 */
    Kel_Release, /* 216 */
    Kel_ResetResult, /* 217 */
    Kel_ScanElement, /* 218 */
    Kel_ScanCountedElement, /* 219 */
    Kel_Seek, /* 220 */
    Kel_ServiceAll, /* 221 */
    Kel_ServiceEvent, /* 222 */
    Kel_SetAssocData, /* 223 */
    Kel_SetChannelBufferSize, /* 224 */
    Kel_SetChannelOption, /* 225 */
    Kel_SetCommandInfo, /* 226 */
    Kel_SetErrno, /* 227 */
    Kel_SetErrorCode, /* 228 */
    Kel_SetMaxBlockTime, /* 229 */
    Kel_SetPanicProc, /* 230 */
    Kel_SetRecursionLimit, /* 231 */
    Kel_SetResult, /* 232 */
    Kel_SetServiceMode, /* 233 */
    Kel_SetObjErrorCode, /* 234 */
    Kel_SetObjResult, /* 235 */
    Kel_SetStdChannel, /* 236 */
    Kel_SetVar, /* 237 */
    Kel_SetVar2, /* 238 */
    Kel_SignalId, /* 239 */
    Kel_SignalMsg, /* 240 */
    Kel_SourceRCFile, /* 241 */
    Kel_SplitList, /* 242 */
    Kel_SplitPath, /* 243 */
    Kel_StaticPackage, /* 244 */
    Kel_StringMatch, /* 245 */
    Kel_Tell, /* 246 */
    Kel_TraceVar, /* 247 */
    Kel_TraceVar2, /* 248 */
    Kel_TranslateFileName, /* 249 */
    Kel_Ungets, /* 250 */
    Kel_UnlinkVar, /* 251 */
    Kel_UnregisterChannel, /* 252 */
    Kel_UnsetVar, /* 253 */
    Kel_UnsetVar2, /* 254 */
    Kel_UntraceVar, /* 255 */
    Kel_UntraceVar2, /* 256 */
    Kel_UpdateLinkedVar, /* 257 */
    Kel_UpVar, /* 258 */
    Kel_UpVar2, /* 259 */
    Kel_VarEval, /* 260 */
    Kel_VarTraceInfo, /* 261 */
    Kel_VarTraceInfo2, /* 262 */
    Kel_Write, /* 263 */
    Kel_WrongNumArgs, /* 264 */
    Kel_DumpActiveMemory, /* 265 */
    Kel_ValidateAllMemory, /* 266 */
    Kel_AppendResultVA, /* 267 */
    Kel_AppendStringsToObjVA, /* 268 */
    Kel_HashStats, /* 269 */
    Kel_ParseVar, /* 270 */
    Kel_PkgPresent, /* 271 */
    Kel_PkgPresentEx, /* 272 */
    Kel_PkgProvide, /* 273 */
    Kel_PkgRequire, /* 274 */
    Kel_SetErrorCodeVA, /* 275 */
    Kel_VarEvalVA, /* 276 */
    Kel_WaitPid, /* 277 */
    NULL, /* 278 */
    Kel_GetVersion, /* 279 */
    Kel_InitMemory, /* 280 */
    Kel_StackChannel, /* 281 */
    Kel_UnstackChannel, /* 282 */
    Kel_GetStackedChannel, /* 283 */
    Kel_SetMainLoop, /* 284 */
    NULL, /* 285 */
    Kel_AppendObjToObj, /* 286 */
    Kel_CreateEncoding, /* 287 */
    Kel_CreateThreadExitHandler, /* 288 */
    Kel_DeleteThreadExitHandler, /* 289 */
    Kel_DiscardResult, /* 290 */
    Kel_EvalEx, /* 291 */
    Kel_EvalObjv, /* 292 */
    Kel_EvalObjEx, /* 293 */
    Kel_ExitThread, /* 294 */
    Kel_ExternalToUtf, /* 295 */
    Kel_ExternalToUtfDString, /* 296 */
    Kel_FinalizeThread, /* 297 */
    Kel_FinalizeNotifier, /* 298 */
    Kel_FreeEncoding, /* 299 */
    Kel_GetCurrentThread, /* 300 */
    Kel_GetEncoding, /* 301 */
    Kel_GetEncodingName, /* 302 */
    Kel_GetEncodingNames, /* 303 */
    Kel_GetIndexFromObjStruct, /* 304 */
    Kel_GetThreadData, /* 305 */
    Kel_GetVar2Ex, /* 306 */
    Kel_InitNotifier, /* 307 */
    Kel_MutexLock, /* 308 */
    Kel_MutexUnlock, /* 309 */
    Kel_ConditionNotify, /* 310 */
    Kel_ConditionWait, /* 311 */
    Kel_NumUtfChars, /* 312 */
    Kel_ReadChars, /* 313 */
    Kel_RestoreResult, /* 314 */
    Kel_SaveResult, /* 315 */
    Kel_SetSystemEncoding, /* 316 */
    Kel_SetVar2Ex, /* 317 */
    Kel_ThreadAlert, /* 318 */
    Kel_ThreadQueueEvent, /* 319 */
    Kel_UniCharAtIndex, /* 320 */
    Kel_UniCharToLower, /* 321 */
    Kel_UniCharToTitle, /* 322 */
    Kel_UniCharToUpper, /* 323 */
    Kel_UniCharToUtf, /* 324 */
    Kel_UtfAtIndex, /* 325 */
    Kel_UtfCharComplete, /* 326 */
    Kel_UtfBackslash, /* 327 */
    Kel_UtfFindFirst, /* 328 */
    Kel_UtfFindLast, /* 329 */
    Kel_UtfNext, /* 330 */
    Kel_UtfPrev, /* 331 */
    Kel_UtfToExternal, /* 332 */
    Kel_UtfToExternalDString, /* 333 */
    Kel_UtfToLower, /* 334 */
    Kel_UtfToTitle, /* 335 */
    Kel_UtfToUniChar, /* 336 */
    Kel_UtfToUpper, /* 337 */
    Kel_WriteChars, /* 338 */
    Kel_WriteObj, /* 339 */
    Kel_GetString, /* 340 */
    Kel_GetDefaultEncodingDir, /* 341 */
    Kel_SetDefaultEncodingDir, /* 342 */
    Kel_AlertNotifier, /* 343 */
    Kel_ServiceModeHook, /* 344 */
    Kel_UniCharIsAlnum, /* 345 */
    Kel_UniCharIsAlpha, /* 346 */
    Kel_UniCharIsDigit, /* 347 */
    Kel_UniCharIsLower, /* 348 */
    Kel_UniCharIsSpace, /* 349 */
    Kel_UniCharIsUpper, /* 350 */
    Kel_UniCharIsWordChar, /* 351 */
    Kel_UniCharLen, /* 352 */
    Kel_UniCharNcmp, /* 353 */
    Kel_UniCharToUtfDString, /* 354 */
    Kel_UtfToUniCharDString, /* 355 */
    Kel_GetRegExpFromObj, /* 356 */
    Kel_EvalTokens, /* 357 */
    Kel_FreeParse, /* 358 */
    Kel_LogCommandInfo, /* 359 */
    Kel_ParseBraces, /* 360 */
    Kel_ParseCommand, /* 361 */
    Kel_ParseExpr, /* 362 */
    Kel_ParseQuotedString, /* 363 */
    Kel_ParseVarName, /* 364 */
    Kel_GetCwd, /* 365 */
    Kel_Chdir, /* 366 */
    Kel_Access, /* 367 */
    Kel_Stat, /* 368 */
    Kel_UtfNcmp, /* 369 */
    Kel_UtfNcasecmp, /* 370 */
    Kel_StringCaseMatch, /* 371 */
    Kel_UniCharIsControl, /* 372 */
    Kel_UniCharIsGraph, /* 373 */
    Kel_UniCharIsPrint, /* 374 */
    Kel_UniCharIsPunct, /* 375 */
    Kel_RegExpExecObj, /* 376 */
    Kel_RegExpGetInfo, /* 377 */
    Kel_NewUnicodeObj, /* 378 */
    Kel_SetUnicodeObj, /* 379 */
    Kel_GetCharLength, /* 380 */
    Kel_GetUniChar, /* 381 */
    Kel_GetUnicode, /* 382 */
    Kel_GetRange, /* 383 */
    Kel_AppendUnicodeToObj, /* 384 */
    Kel_RegExpMatchObj, /* 385 */
    Kel_SetNotifier, /* 386 */
    Kel_GetAllocMutex, /* 387 */
    Kel_GetChannelNames, /* 388 */
    Kel_GetChannelNamesEx, /* 389 */
    Kel_ProcObjCmd, /* 390 */
    Kel_ConditionFinalize, /* 391 */
    Kel_MutexFinalize, /* 392 */
    Kel_CreateThread, /* 393 */
    Kel_ReadRaw, /* 394 */
    Kel_WriteRaw, /* 395 */
    Kel_GetTopChannel, /* 396 */
    Kel_ChannelBuffered, /* 397 */
    Kel_ChannelName, /* 398 */
    Kel_ChannelVersion, /* 399 */
    Kel_ChannelBlockModeProc, /* 400 */
    Kel_ChannelCloseProc, /* 401 */
    Kel_ChannelClose2Proc, /* 402 */
    Kel_ChannelInputProc, /* 403 */
    Kel_ChannelOutputProc, /* 404 */
    Kel_ChannelSeekProc, /* 405 */
    Kel_ChannelSetOptionProc, /* 406 */
    Kel_ChannelGetOptionProc, /* 407 */
    Kel_ChannelWatchProc, /* 408 */
    Kel_ChannelGetHandleProc, /* 409 */
    Kel_ChannelFlushProc, /* 410 */
    Kel_ChannelHandlerProc, /* 411 */
};

// Works like kelStubs, with slots 0 to 164, but its hooks field is NULL because the links start
// from kelStubs alone. The prefix of a name does not decide its table: slots 111 to 131 hold Kel_
// functions, while KelFreeObj sits in slot 30 of kelStubs. Twenty-two slots are null here,
// nineteen literally and three through macros, namely 51, 89 and 132. Type checking catches a
// misplaced entry only when the signatures differ; two neighbours with the same signature can be
// swapped without any error, so check each edit against the member order of KelIntStubs.
const KelIntStubs kelIntStubs = {
    KEL_STUB_MAGIC,
    NULL,
    KelAccess, /* 0 */
    KelAccessDeleteProc, /* 1 */
    KelAccessInsertProc, /* 2 */
    KelAllocateFreeObjects, /* 3 */
    NULL, /* 4 */
    NULL, /* 5 */
    KelCleanupCommand, /* 6 */
    KelCopyAndCollapse, /* 7 */
    KelCopyChannel, /* 8 */
    NULL, /* 9 */
    KelCreateProc, /* 10 */
    KelDeleteCompiledLocalVars, /* 11 */
    KelDeleteVars, /* 12 */
    KelDoGlob, /* 13 */
    KelDumpMemoryInfo, /* 14 */
    NULL, /* 15 */
    KelExprFloatError, /* 16 */
    KelFileAttrsCmd, /* 17 */
    KelFileCopyCmd, /* 18 */
    KelFileDeleteCmd, /* 19 */
    KelFileMakeDirsCmd, /* 20 */
    KelFileRenameCmd, /* 21 */
    KelFindElement, /* 22 */
    KelFindProc, /* 23 */
    KelFormatInt, /* 24 */
    KelFreePackageInfo, /* 25 */
    NULL, /* 26 */
    KelGetDate, /* 27 */
    KelpGetDefaultStdChannel, /* 28 */
    KelGetElementOfIndexedArray, /* 29 */
    NULL, /* 30 */
    KelGetExtension, /* 31 */
    KelGetFrame, /* 32 */
    KelGetInterpProc, /* 33 */
    KelGetIntForIndex, /* 34 */
    KelGetIndexedScalar, /* 35 */
    KelGetLong, /* 36 */
    KelGetLoadedPackages, /* 37 */
    KelGetNamespaceForQualName, /* 38 */
    KelGetObjInterpProc, /* 39 */
    KelGetOpenMode, /* 40 */
    KelGetOriginalCommand, /* 41 */
    KelpGetUserHome, /* 42 */
    KelGlobalInvoke, /* 43 */
    KelGuessPackageName, /* 44 */
    KelHideUnsafeCommands, /* 45 */
    KelInExit, /* 46 */
    KelIncrElementOfIndexedArray, /* 47 */
    KelIncrIndexedScalar, /* 48 */
    KelIncrVar2, /* 49 */
    KelInitCompiledLocals, /* 50 */
    KelInterpInit, /* 51 */
    KelInvoke, /* 52 */
    KelInvokeObjectCommand, /* 53 */
    KelInvokeStringCommand, /* 54 */
    KelIsProc, /* 55 */
    NULL, /* 56 */
    NULL, /* 57 */
    KelLookupVar, /* 58 */
    KelpMatchFiles, /* 59 */
    KelNeedSpace, /* 60 */
    KelNewProcBodyObj, /* 61 */
    KelObjCommandComplete, /* 62 */
    KelObjInterpProc, /* 63 */
    KelObjInvoke, /* 64 */
    KelObjInvokeGlobal, /* 65 */
    KelOpenFileChannelDeleteProc, /* 66 */
    KelOpenFileChannelInsertProc, /* 67 */
    KelpAccess, /* 68 */
    KelpAlloc, /* 69 */
    KelpCopyFile, /* 70 */
    KelpCopyDirectory, /* 71 */
    KelpCreateDirectory, /* 72 */
    KelpDeleteFile, /* 73 */
    KelpFree, /* 74 */
    KelpGetClicks, /* 75 */
    KelpGetSeconds, /* 76 */
    KelpGetTime, /* 77 */
    KelpGetTimeZone, /* 78 */
    KelpListVolumes, /* 79 */
    KelpOpenFileChannel, /* 80 */
    KelpRealloc, /* 81 */
    KelpRemoveDirectory, /* 82 */
    KelpRenameFile, /* 83 */
    NULL, /* 84 */
    NULL, /* 85 */
    NULL, /* 86 */
    NULL, /* 87 */
    KelPrecTraceProc, /* 88 */
    KelPreventAliasLoop, /* 89 */
    NULL, /* 90 */
    KelProcCleanupProc, /* 91 */
    KelProcCompileProc, /* 92 */
    KelProcDeleteProc, /* 93 */
    KelProcInterpProc, /* 94 */
    KelpStat, /* 95 */
    KelRenameCommand, /* 96 */
    KelResetShadowedCmdRefs, /* 97 */
    KelServiceIdle, /* 98 */
    KelSetElementOfIndexedArray, /* 99 */
    KelSetIndexedScalar, /* 100 */
    NULL, /* 101 */
    KelSetupEnv, /* 102 */
    KelSockGetPort, /* 103 */
    NULL, /* 104 */
    KelStat, /* 105 */
    KelStatDeleteProc, /* 106 */
    KelStatInsertProc, /* 107 */
    KelTeardownNamespace, /* 108 */
    KelUpdateReturnInfo, /* 109 */
    NULL, /* 110 */
    Kel_AddInterpResolvers, /* 111 */
    Kel_AppendExportList, /* 112 */
    Kel_CreateNamespace, /* 113 */
    Kel_DeleteNamespace, /* 114 */
    Kel_Export, /* 115 */
    Kel_FindCommand, /* 116 */
    Kel_FindNamespace, /* 117 */
    Kel_GetInterpResolvers, /* 118 */
    Kel_GetNamespaceResolvers, /* 119 */
    Kel_FindNamespaceVar, /* 120 */
    Kel_ForgetImport, /* 121 */
    Kel_GetCommandFromObj, /* 122 */
    Kel_GetCommandFullName, /* 123 */
    Kel_GetCurrentNamespace, /* 124 */
    Kel_GetGlobalNamespace, /* 125 */
    Kel_GetVariableFullName, /* 126 */
    Kel_Import, /* 127 */
    Kel_PopCallFrame, /* 128 */
    Kel_PushCallFrame, /* 129 */
    Kel_RemoveInterpResolvers, /* 130 */
    Kel_SetNamespaceResolvers, /* 131 */
    KelpHasSockets, /* 132 */
    KelpGetDate, /* 133 */
    KelpStrftime, /* 134 */
    KelpCheckStackSpace, /* 135 */
    NULL, /* 136 */
    KelpChdir, /* 137 */
    KelGetEnv, /* 138 */
    KelpLoadFile, /* 139 */
    KelLooksLikeInt, /* 140 */
    KelpGetCwd, /* 141 */
    KelSetByteCodeFromAny, /* 142 */
    KelAddLiteralObj, /* 143 */
    KelHideLiteral, /* 144 */
    KelGetAuxDataType, /* 145 */
    KelHandleCreate, /* 146 */
    KelHandleFree, /* 147 */
    KelHandlePreserve, /* 148 */
    KelHandleRelease, /* 149 */
    KelRegAbout, /* 150 */
    KelRegExpRangeUniChar, /* 151 */
    KelSetLibraryPath, /* 152 */
    KelGetLibraryPath, /* 153 */
    NULL, /* 154 */
    NULL, /* 155 */
    KelRegError, /* 156 */
    KelVarTraceExists, /* 157 */
    KelSetStartupScriptFileName, /* 158 */
    KelGetStartupScriptFileName, /* 159 */
    KelpMatchFilesTypes, /* 160 */
    KelChannelTransform, /* 161 */
    KelChannelEventScriptInvoker, /* 162 */
    KelGetInstructionTable, /* 163 */
    KelExpandCodeArray, /* 164 */
};

// The two NULLs in a row have different roles: the first is the hooks field and the second is slot
// 0. Removing either would shift KelOS2GetHAB out of slot 1. Slot 0 is held open by a member
// called reserved0, which the size check below uses as the first slot.
const KelPlatStubs kelPlatStubs = {
    KEL_STUB_MAGIC,
    NULL,
    NULL, /* 0 */
    KelOS2GetHAB, /* 1 */
    KelOS2GetHMQ, /* 2 */
    KelOS2GetUsePm, /* 3 */
    KelOS2SetUsePm, /* 4 */
    KelOS2PMInitialize, /* 5 */
    KelOS2PMShutdown, /* 6 */
};

// Only five of the 33 slots hold a function: 0, 4, 23, 24 and 25. Thirteen are literal NULLs that
// keep the numbering in place, and fifteen are null through the macros above. A named entry in
// this table is therefore no sign that the slot can be called; look for a macro of the same name
// first.
const KelIntPlatStubs kelIntPlatStubs = {
    KEL_STUB_MAGIC,
    NULL,
    KelOS2ConvertError, /* 0 */
    NULL, /* 1 */
    NULL, /* 2 */
    NULL, /* 3 */
    KelOS2GetKelInstance, /* 4 */
    NULL, /* 5 */
    NULL, /* 6 */
    NULL, /* 7 */
    KelpGetPid, /* 8 */
    NULL, /* 9 */
    NULL, /* 10 */
    KelGetAndDetachPids, /* 11 */
    KelpCloseFile, /* 12 */
    KelpCreateCommandChannel, /* 13 */
    KelpCreatePipe, /* 14 */
    KelpCreateProcess, /* 15 */
    NULL, /* 16 */
    NULL, /* 17 */
    KelpMakeFile, /* 18 */
    KelpOpenFile, /* 19 */
    NULL, /* 20 */
    NULL, /* 21 */
    KelpCreateTempFile, /* 22 */
    KelpGetTZName, /* 23 */
    KelOS2NoBackslash, /* 24 */
    KelOS2GetPlatform, /* 25 */
    NULL, /* 26 */
    KelOS2FlushDirtyChannels, /* 27 */
    KelOS2MakeFile, /* 28 */
    KelOS2OpenConsoleChannel, /* 29 */
    KelOS2OpenFileChannel, /* 30 */
    KelOS2OpenSerialChannel, /* 31 */
    KelOS2WaitForFile, /* 32 */
};

} // extern "C"

// Every slot is one pointer wide, so a table's size fixes its slot count.
#define KEL_SLOT_COUNT(type, firstSlot)                                                            \
    ((sizeof(type) - offsetof(type, firstSlot)) / sizeof(void (*)(void)))
// Catches a member added to or removed from KelStubs without this file being revisited. With
// 4-byte pointers the slots start at offset 8 and the type takes 1656 bytes, so (1656 - 8) / 4 =
// 412, which matches slots 0 to 411. It measures the type and not the initializer list: C++
// rejects surplus entries, but fills members left without one with null and no error. When a slot
// is appended, add its entry to the table and raise both the number and the message here.
static_assert(KEL_SLOT_COUNT(KelStubs, kel_PkgProvideEx) == 412, "kelStubs has 412 slots");
// The last slot is 164 and numbering starts at 0, hence 165. Literal NULL slots count as well,
// because each is a full member of the type.
static_assert(KEL_SLOT_COUNT(KelIntStubs, kelAccess) == 165, "kelIntStubs has 165 slots");
// Counting starts at reserved0, so the empty slot 0 is included: slots 0 to 6 make 7. Starting
// from the member for slot 1 would give 6.
static_assert(KEL_SLOT_COUNT(KelPlatStubs, reserved0) == 7, "kelPlatStubs has 7 slots");
// Slots 0 to 32 make 33, however many of them are null, so deleting a macro above never changes
// this number.
static_assert(KEL_SLOT_COUNT(KelIntPlatStubs, kelOS2ConvertError) == 33,
              "kelIntPlatStubs has 33 slots");
// Fixes where slot 0 begins, which the counts above cannot do because they subtract that offset
// whatever it is. Clients find slot n at a fixed distance from the start, so a new field ahead of
// the slots would shift all of them while the count stayed 412. The figure holds for both pointer
// sizes: with a 4-byte magic word it is 4 + 4 = 8 on a 32-bit build, and on a 64-bit build 4
// bytes, 4 of padding and an 8-byte pointer make 16. Only KelStubs is checked; the other three
// types need the same two leading fields, as their initializers assume.
static_assert(offsetof(KelStubs, kel_PkgProvideEx) == 2 * sizeof(void *),
              "the slots follow the magic word and the hooks pointer");
