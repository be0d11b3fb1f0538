/* The public function table of the interpreter library and, for extensions built with
 * KEL_USE_STUBS, the macros that route every public call through it. */
#ifndef KEL_DECLS_H
#define KEL_DECLS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The word each of the four tables begins with. */
#define KEL_STUB_MAGIC 0xFCA3BACFu

/* Lets an extension call an interpreter library it was not linked against by reaching every public
   function through a table of pointers instead of by symbol name. An interpreter leads to
   kelStubs, Kel_InitStubs stores that table and the three reached through its hooks in the
   extension's own cells, and from then on each Kel_ macro reads a slot through kelStubsPtr.
   Kel_InitStubs therefore has to succeed before any macro is used. The slot order is a binary
   contract between separately compiled libraries, so entries keep their positions. No headers are
   included here, so Kel_Interp, ClientData, va_list and the other types must already be declared. */
struct KelPlatStubs;
struct KelIntStubs;
struct KelIntPlatStubs;

/* The public table's way to the three other tables. */
typedef struct KelStubHooks {
    /* The three table types stay incomplete in this header, which is enough to store and copy
       their addresses. Code that wants to call through one of them needs the full struct
       definition from elsewhere. */
    const struct KelPlatStubs *kelPlatStubs;
    const struct KelIntStubs *kelIntStubs;
    const struct KelIntPlatStubs *kelIntPlatStubs;
} KelStubHooks;

/* Callers compile each slot's byte offset into their code, so this layout may only grow at the
   end. With 8-byte pointers the two leading fields take 16 bytes and slot n sits at 16 + 8n: slot
   0 at 16, slot 129 (kel_Eval) at 1048, slot 411 at 3304, 3312 bytes in total. Inserting, removing
   or reordering an entry would make extensions that are already built call the wrong function
   without any compile or link error. The trailing number in each comment is the slot index and has
   to match the position. */
typedef struct KelStubs {
    /* Stands at offset 0 so that a table can be recognised by KEL_STUB_MAGIC before any later
       field is relied on. The type is unsigned because the constant is larger than a 32-bit int
       can hold. With 8-byte pointers, 4 bytes of padding follow it. */
    unsigned int magic;
    /* One pointer here makes the other three tables reachable from the public one, so a library
       needs to find only a single address to bind all four cells. It comes before slot 0 and so
       counts in every slot's offset. */
    const struct KelStubHooks *hooks;

    /* Slot 0, the first function pointer. The Ex form adds clientData to the arguments of slot
       273, so a package can publish a pointer, for example to a table of its own, along with its
       name and version. */
    int (*kel_PkgProvideEx)(Kel_Interp *interp, const char *name, const char *version,
        ClientData clientData); /* 0 */
    /* The counterpart of slot 0: clientDataPtr is an out parameter for the pointer that was
       provided with the package. The return value is a version string rather than a status code,
       so failure shows as a null pointer. Slot 274 takes the same arguments without clientDataPtr. */
    const char *(*kel_PkgRequireEx)(Kel_Interp *interp, const char *name, const char *version,
        int exact, ClientData *clientDataPtr); /* 1 */
    /* Variadic, so the compiler checks only the format argument against this type. The arguments
       after it must match the conversions in the format, as with printf. */
    void (*kel_Panic)(const char *format, ...); /* 2 */
    /* Sizes are unsigned int, not size_t. On a 64-bit build a larger value is reduced modulo
       4294967296 at the call, so 4294967312 would arrive as 16. Callers must do the range check
       before they convert. */
    char *(*kel_Alloc)(unsigned int size); /* 3 */
    /* Takes back blocks from slots 3 and 5. Memory from the interpreter's allocator should return
       through this table and not through the extension's own free, because the two libraries need
       not share an allocator. */
    void (*kel_Free)(char *ptr); /* 4 */
    char *(*kel_Realloc)(char *ptr, unsigned int size); /* 5 */
    /* Slots 6 to 8 mirror the allocator in slots 3 to 5 with a source file and line added. The
       caller has to pass its own position, normally __FILE__ and __LINE__, since the function
       cannot find it out. Blocks from one family should go back through the same family. */
    char *(*kel_DbCkalloc)(unsigned int size, const char *file, int line); /* 6 */
    /* Returns int where kel_Free returns void, so the two pointers have different types and one
       cannot stand in for the other as a callback. */
    int (*kel_DbCkfree)(char *ptr, const char *file, int line); /* 7 */
    char *(*kel_DbCkrealloc)(char *ptr, unsigned int size, const char *file, int line); /* 8 */
    /* Takes a plain int descriptor, which ties this slot and the next to platforms with Unix-style
       file descriptors. Slot 10 removes by fd alone, without proc or clientData, so a descriptor
       is the whole identity of a handler. */
    void (*kel_CreateFileHandler)(int fd, int mask, Kel_FileProc *proc,
        ClientData clientData); /* 9 */
    void (*kel_DeleteFileHandler)(int fd); /* 10 */
    void (*kel_SetTimer)(Kel_Time *timePtr); /* 11 */
    void (*kel_Sleep)(int milliseconds); /* 12 */
    int (*kel_WaitForEvent)(Kel_Time *timePtr); /* 13 */
    int (*kel_AppendAllObjTypes)(Kel_Interp *interp, Kel_Obj *objPtr); /* 14 */
    /* The argument list has no count, so its end must be marked by the arguments themselves. A
       null end marker should be cast to a pointer type: a bare 0 is passed as an int, which is 4
       bytes where a 64-bit callee fetches 8. Slot 268 is the form for callers that already hold a
       va_list. */
    void (*kel_AppendStringsToObj)(Kel_Obj *objPtr, ...); /* 15 */
    void (*kel_AppendToObj)(Kel_Obj *objPtr, const char *bytes, int length); /* 16 */
    /* The const in objv covers the array elements, not what they point to. The callee may not
       replace a pointer in the caller's array but can still change the objects, including their
       reference counts. */
    Kel_Obj *(*kel_ConcatObj)(int objc, Kel_Obj *const objv[]); /* 17 */
    int (*kel_ConvertToType)(Kel_Interp *interp, Kel_Obj *objPtr, Kel_ObjType *typePtr); /* 18 */
    /* Slots 19 to 21 are the reference-count operations with the caller's file and line added. As
       real functions they evaluate objPtr once, at the call. */
    void (*kel_DbDecrRefCount)(Kel_Obj *objPtr, const char *file, int line); /* 19 */
    void (*kel_DbIncrRefCount)(Kel_Obj *objPtr, const char *file, int line); /* 20 */
    int (*kel_DbIsShared)(Kel_Obj *objPtr, const char *file, int line); /* 21 */
    /* Slots 22 to 28 take the same arguments as the plain creators in slots 49 to 56 plus a file
       and line, so a caller can switch between the two sets by adding or dropping the last two
       arguments. The int creator in slot 52 has no such twin. */
    Kel_Obj *(*kel_DbNewBooleanObj)(int boolValue, const char *file, int line); /* 22 */
    Kel_Obj *(*kel_DbNewByteArrayObj)(const unsigned char *bytes, int length, const char *file,
        int line); /* 23 */
    Kel_Obj *(*kel_DbNewDoubleObj)(double doubleValue, const char *file, int line); /* 24 */
    Kel_Obj *(*kel_DbNewListObj)(int objc, Kel_Obj *const objv[], const char *file,
        int line); /* 25 */
    Kel_Obj *(*kel_DbNewLongObj)(long longValue, const char *file, int line); /* 26 */
    Kel_Obj *(*kel_DbNewObj)(const char *file, int line); /* 27 */
    Kel_Obj *(*kel_DbNewStringObj)(const char *bytes, int length, const char *file,
        int line); /* 28 */
    Kel_Obj *(*kel_DuplicateObj)(Kel_Obj *objPtr); /* 29 */
    void (*kelFreeObj)(Kel_Obj *objPtr); /* 30 */
    /* Conversions hand the value back through the last pointer and keep the int return free for a
       status, so a converted 0 can be told from a failure. Look at the status before reading the
       output variable. The interp argument gives the function a place for an error message. */
    int (*kel_GetBoolean)(Kel_Interp *interp, const char *string, int *boolPtr); /* 31 */
    int (*kel_GetBooleanFromObj)(Kel_Interp *interp, Kel_Obj *objPtr, int *boolPtr); /* 32 */
    /* Returns the byte pointer directly and the count through lengthPtr. The count is needed
       because a byte array may contain zero bytes, so its end cannot be found by scanning. */
    unsigned char *(*kel_GetByteArrayFromObj)(Kel_Obj *objPtr, int *lengthPtr); /* 33 */
    int (*kel_GetDouble)(Kel_Interp *interp, const char *string, double *doublePtr); /* 34 */
    int (*kel_GetDoubleFromObj)(Kel_Interp *interp, Kel_Obj *objPtr, double *doublePtr); /* 35 */
    /* No entry count is passed, so tablePtr must carry its own end marker, a null pointer after
       the last string. Entries are bare string pointers, 8 bytes apart on a 64-bit build. Slot 304
       handles strings embedded in larger records. */
    int (*kel_GetIndexFromObj)(Kel_Interp *interp, Kel_Obj *objPtr, const char **tablePtr,
        const char *msg, int flags, int *indexPtr); /* 36 */
    int (*kel_GetInt)(Kel_Interp *interp, const char *string, int *intPtr); /* 37 */
    int (*kel_GetIntFromObj)(Kel_Interp *interp, Kel_Obj *objPtr, int *intPtr); /* 38 */
    int (*kel_GetLongFromObj)(Kel_Interp *interp, Kel_Obj *objPtr, long *longPtr); /* 39 */
    Kel_ObjType *(*kel_GetObjType)(const char *typeName); /* 40 */
    /* Gives the length along with the text, which matters for strings with embedded zero bytes.
       Slot 340 is the shorter form without the length. */
    char *(*kel_GetStringFromObj)(Kel_Obj *objPtr, int *lengthPtr); /* 41 */
    void (*kel_InvalidateStringRep)(Kel_Obj *objPtr); /* 42 */
    int (*kel_ListObjAppendList)(Kel_Interp *interp, Kel_Obj *listPtr,
        Kel_Obj *elemListPtr); /* 43 */
    int (*kel_ListObjAppendElement)(Kel_Interp *interp, Kel_Obj *listPtr, Kel_Obj *objPtr); /* 44 */
    /* The three stars mean that the caller passes the address of a Kel_Obj ** variable, which is
       set to point at an element array of *objcPtr entries. Nothing in the signature hands over
       ownership of that array, so treat it as belonging to the list. */
    int (*kel_ListObjGetElements)(Kel_Interp *interp, Kel_Obj *listPtr, int *objcPtr,
        Kel_Obj ***objvPtr); /* 45 */
    int (*kel_ListObjIndex)(Kel_Interp *interp, Kel_Obj *listPtr, int index,
        Kel_Obj **objPtrPtr); /* 46 */
    int (*kel_ListObjLength)(Kel_Interp *interp, Kel_Obj *listPtr, int *intPtr); /* 47 */
    /* One call covers replacement, insertion and deletion. For a list of four elements, first 1,
       count 2 and objc 1 leave 4 - 2 + 1 = 3 elements. A count of 0 only inserts and an objc of 0
       only deletes. */
    int (*kel_ListObjReplace)(Kel_Interp *interp, Kel_Obj *listPtr, int first, int count, int objc,
        Kel_Obj *const objv[]); /* 48 */
    Kel_Obj *(*kel_NewBooleanObj)(int boolValue); /* 49 */
    Kel_Obj *(*kel_NewByteArrayObj)(const unsigned char *bytes, int length); /* 50 */
    Kel_Obj *(*kel_NewDoubleObj)(double doubleValue); /* 51 */
    Kel_Obj *(*kel_NewIntObj)(int intValue); /* 52 */
    Kel_Obj *(*kel_NewListObj)(int objc, Kel_Obj *const objv[]); /* 53 */
    Kel_Obj *(*kel_NewLongObj)(long longValue); /* 54 */
    Kel_Obj *(*kel_NewObj)(void); /* 55 */
    Kel_Obj *(*kel_NewStringObj)(const char *bytes, int length); /* 56 */
    void (*kel_SetBooleanObj)(Kel_Obj *objPtr, int boolValue); /* 57 */
    unsigned char *(*kel_SetByteArrayLength)(Kel_Obj *objPtr, int length); /* 58 */
    void (*kel_SetByteArrayObj)(Kel_Obj *objPtr, const unsigned char *bytes, int length); /* 59 */
    void (*kel_SetDoubleObj)(Kel_Obj *objPtr, double doubleValue); /* 60 */
    void (*kel_SetIntObj)(Kel_Obj *objPtr, int intValue); /* 61 */
    void (*kel_SetListObj)(Kel_Obj *objPtr, int objc, Kel_Obj *const objv[]); /* 62 */
    void (*kel_SetLongObj)(Kel_Obj *objPtr, long longValue); /* 63 */
    void (*kel_SetObjLength)(Kel_Obj *objPtr, int length); /* 64 */
    void (*kel_SetStringObj)(Kel_Obj *objPtr, const char *bytes, int length); /* 65 */
    void (*kel_AddErrorInfo)(Kel_Interp *interp, const char *message); /* 66 */
    void (*kel_AddObjErrorInfo)(Kel_Interp *interp, const char *message, int length); /* 67 */
    void (*kel_AllowExceptions)(Kel_Interp *interp); /* 68 */
    void (*kel_AppendElement)(Kel_Interp *interp, const char *string); /* 69 */
    void (*kel_AppendResult)(Kel_Interp *interp, ...); /* 70 */
    /* The returned handler is the only handle on the registration: slots 72 and 74 accept it
       instead of the proc and clientData pair. The creator has to keep it for as long as it wants
       to mark or delete the handler. */
    Kel_AsyncHandler (*kel_AsyncCreate)(Kel_AsyncProc *proc, ClientData clientData); /* 71 */
    void (*kel_AsyncDelete)(Kel_AsyncHandler async); /* 72 */
    int (*kel_AsyncInvoke)(Kel_Interp *interp, int code); /* 73 */
    void (*kel_AsyncMark)(Kel_AsyncHandler async); /* 74 */
    int (*kel_AsyncReady)(void); /* 75 */
    void (*kel_BackgroundError)(Kel_Interp *interp); /* 76 */
    char (*kel_Backslash)(const char *src, int *readPtr); /* 77 */
    int (*kel_BadChannelOption)(Kel_Interp *interp, const char *optionName,
        const char *optionList); /* 78 */
    /* No token is returned. Slot 114 takes the same interp, proc and clientData to withdraw the
       callback, so the registrant must still have the exact pair it used here. */
    void (*kel_CallWhenDeleted)(Kel_Interp *interp, Kel_InterpDeleteProc *proc,
        ClientData clientData); /* 79 */
    /* Undoes slot 116 and identifies the pending call by its proc and clientData. Both functions
       take no interpreter, so idle calls are not tied to one. */
    void (*kel_CancelIdleCall)(Kel_IdleProc *proc, ClientData clientData); /* 80 */
    int (*kel_Close)(Kel_Interp *interp, Kel_Channel chan); /* 81 */
    int (*kel_CommandComplete)(const char *cmd); /* 82 */
    char *(*kel_Concat)(int argc, const char *const *argv); /* 83 */
    /* dst has no size argument, so the caller must supply enough room. The intended order is slot
       218 first, which yields a size and a flag word for the same source text, then this slot with
       those flags. Slots 219 and 85 are the same pair for text with an explicit length. */
    int (*kel_ConvertElement)(const char *src, char *dst, int flags); /* 84 */
    int (*kel_ConvertCountedElement)(const char *src, int length, char *dst, int flags); /* 85 */
    /* Slots 86 and 87 differ only in how the extra leading arguments are given, as C strings or as
       objects. The matching queries in slots 148 and 149 return them in the same two forms. */
    int (*kel_CreateAlias)(Kel_Interp *slaveInterp, const char *slaveCmd, Kel_Interp *targetInterp,
        const char *targetCmd, int argc, const char *const *argv); /* 86 */
    int (*kel_CreateAliasObj)(Kel_Interp *slaveInterp, const char *slaveCmd,
        Kel_Interp *targetInterp, const char *targetCmd, int objc, Kel_Obj *const objv[]); /* 87 */
    Kel_Channel (*kel_CreateChannel)(Kel_ChannelType *typePtr, const char *chanName,
        ClientData instanceData, int mask); /* 88 */
    void (*kel_CreateChannelHandler)(Kel_Channel chan, int mask, Kel_ChannelProc *proc,
        ClientData clientData); /* 89 */
    void (*kel_CreateCloseHandler)(Kel_Channel chan, Kel_CloseProc *proc,
        ClientData clientData); /* 90 */
    /* Kel_CmdProc and the Kel_ObjCmdProc of slot 96 are different function types, so the command
       procedure decides which of the two slots to use. Both return a Kel_Command token, which
       slots 104 and 160 accept in place of a name. */
    Kel_Command (*kel_CreateCommand)(Kel_Interp *interp, const char *cmdName, Kel_CmdProc *proc,
        ClientData clientData, Kel_CmdDeleteProc *deleteProc); /* 91 */
    /* An event source is a pair of callbacks, and slot 106 needs the same setupProc, checkProc and
       clientData to remove it. */
    void (*kel_CreateEventSource)(Kel_EventSetupProc *setupProc, Kel_EventCheckProc *checkProc,
        ClientData clientData); /* 92 */
    void (*kel_CreateExitHandler)(Kel_ExitProc *proc, ClientData clientData); /* 93 */
    Kel_Interp *(*kel_CreateInterp)(void); /* 94 */
    /* argTypes must hold at least numArgs entries, since the array's length is passed nowhere
       else. */
    void (*kel_CreateMathFunc)(Kel_Interp *interp, const char *name, int numArgs,
        Kel_ValueType *argTypes, Kel_MathProc *proc, ClientData clientData); /* 95 */
    Kel_Command (*kel_CreateObjCommand)(Kel_Interp *interp, const char *cmdName,
        Kel_ObjCmdProc *proc, ClientData clientData, Kel_CmdDeleteProc *deleteProc); /* 96 */
    Kel_Interp *(*kel_CreateSlave)(Kel_Interp *interp, const char *slavePath, int isSafe); /* 97 */
    /* Returns a token, unlike the idle calls of slot 116. Slot 112 cancels by that token alone, so
       two timers with the same proc and clientData can still be told apart. */
    Kel_TimerToken (*kel_CreateTimerHandler)(int milliseconds, Kel_TimerProc *proc,
        ClientData clientData); /* 98 */
    Kel_Trace (*kel_CreateTrace)(Kel_Interp *interp, int level, Kel_CmdTraceProc *proc,
        ClientData clientData); /* 99 */
    void (*kel_DeleteAssocData)(Kel_Interp *interp, const char *name); /* 100 */
    void (*kel_DeleteChannelHandler)(Kel_Channel chan, Kel_ChannelProc *proc,
        ClientData clientData); /* 101 */
    void (*kel_DeleteCloseHandler)(Kel_Channel chan, Kel_CloseProc *proc,
        ClientData clientData); /* 102 */
    int (*kel_DeleteCommand)(Kel_Interp *interp, const char *cmdName); /* 103 */
    int (*kel_DeleteCommandFromToken)(Kel_Interp *interp, Kel_Command command); /* 104 */
    void (*kel_DeleteEvents)(Kel_EventDeleteProc *proc, ClientData clientData); /* 105 */
    void (*kel_DeleteEventSource)(Kel_EventSetupProc *setupProc, Kel_EventCheckProc *checkProc,
        ClientData clientData); /* 106 */
    void (*kel_DeleteExitHandler)(Kel_ExitProc *proc, ClientData clientData); /* 107 */
    void (*kel_DeleteHashEntry)(Kel_HashEntry *entryPtr); /* 108 */
    void (*kel_DeleteHashTable)(Kel_HashTable *tablePtr); /* 109 */
    void (*kel_DeleteInterp)(Kel_Interp *interp); /* 110 */
    /* Keeps position 111 occupied. The slot is at byte 904 with 8-byte pointers and holds slot 112
       at 912; without it every later function would move down by 8 bytes and existing extensions
       would call its neighbour. It has no macro in the list below, so extension code cannot reach
       it by a public name. */
    void *reserved111;
    void (*kel_DeleteTimerHandler)(Kel_TimerToken token); /* 112 */
    void (*kel_DeleteTrace)(Kel_Interp *interp, Kel_Trace trace); /* 113 */
    void (*kel_DontCallWhenDeleted)(Kel_Interp *interp, Kel_InterpDeleteProc *proc,
        ClientData clientData); /* 114 */
    int (*kel_DoOneEvent)(int flags); /* 115 */
    void (*kel_DoWhenIdle)(Kel_IdleProc *proc, ClientData clientData); /* 116 */
    /* The dynamic-string functions work on a Kel_DString that the caller provides. The order of
       use differs from the table's order: slot 122 initialises it, the append and sublist calls
       fill it, and slot 120 releases whatever it holds. The length argument lets a part of a
       longer string be appended. */
    char *(*kel_DStringAppend)(Kel_DString *dsPtr, const char *string, int length); /* 117 */
    char *(*kel_DStringAppendElement)(Kel_DString *dsPtr, const char *element); /* 118 */
    void (*kel_DStringEndSublist)(Kel_DString *dsPtr); /* 119 */
    void (*kel_DStringFree)(Kel_DString *dsPtr); /* 120 */
    void (*kel_DStringGetResult)(Kel_Interp *interp, Kel_DString *dsPtr); /* 121 */
    void (*kel_DStringInit)(Kel_DString *dsPtr); /* 122 */
    void (*kel_DStringResult)(Kel_Interp *interp, Kel_DString *dsPtr); /* 123 */
    void (*kel_DStringSetLength)(Kel_DString *dsPtr, int length); /* 124 */
    void (*kel_DStringStartSublist)(Kel_DString *dsPtr); /* 125 */
    int (*kel_Eof)(Kel_Channel chan); /* 126 */
    const char *(*kel_ErrnoId)(void); /* 127 */
    const char *(*kel_ErrnoMsg)(int err); /* 128 */
    int (*kel_Eval)(Kel_Interp *interp, const char *script); /* 129 */
    int (*kel_EvalFile)(Kel_Interp *interp, const char *fileName); /* 130 */
    int (*kel_EvalObj)(Kel_Interp *interp, Kel_Obj *objPtr); /* 131 */
    /* Belongs with slots 201 and 216. Code that is using a block brackets the use with Preserve
       and Release, and the owner disposes of it here, so freeProc runs only when no user is left.
       The same data pointer must be passed to all three. */
    void (*kel_EventuallyFree)(ClientData data, Kel_FreeProc *freeProc); /* 132 */
    void (*kel_Exit)(int status); /* 133 */
    int (*kel_ExposeCommand)(Kel_Interp *interp, const char *hiddenCmdToken,
        const char *cmdName); /* 134 */
    /* Slots 135 to 141 come in string and object forms, and the type of the last pointer fixes the
       result type: int, double, long or Kel_Obj *. Slot 142 has no output pointer, so its value
       can only come back through the interpreter's result. */
    int (*kel_ExprBoolean)(Kel_Interp *interp, const char *string, int *ptr); /* 135 */
    int (*kel_ExprBooleanObj)(Kel_Interp *interp, Kel_Obj *objPtr, int *ptr); /* 136 */
    int (*kel_ExprDouble)(Kel_Interp *interp, const char *string, double *ptr); /* 137 */
    int (*kel_ExprDoubleObj)(Kel_Interp *interp, Kel_Obj *objPtr, double *ptr); /* 138 */
    int (*kel_ExprLong)(Kel_Interp *interp, const char *string, long *ptr); /* 139 */
    int (*kel_ExprLongObj)(Kel_Interp *interp, Kel_Obj *objPtr, long *ptr); /* 140 */
    int (*kel_ExprObj)(Kel_Interp *interp, Kel_Obj *objPtr, Kel_Obj **resultPtrPtr); /* 141 */
    int (*kel_ExprString)(Kel_Interp *interp, const char *string); /* 142 */
    void (*kel_Finalize)(void); /* 143 */
    void (*kel_FindExecutable)(const char *argv0); /* 144 */
    /* Starts an iteration whose position lives in the caller's Kel_HashSearch. Slot 193 then takes
       only searchPtr, so that variable must stay alive and unshared for the whole walk. */
    Kel_HashEntry *(*kel_FirstHashEntry)(Kel_HashTable *tablePtr,
        Kel_HashSearch *searchPtr); /* 145 */
    int (*kel_Flush)(Kel_Channel chan); /* 146 */
    void (*kel_FreeResult)(Kel_Interp *interp); /* 147 */
    /* The int return is left for status because five values come back through pointers. argvPtr
       takes the address of a const char ** variable and is meaningful together with *argcPtr. */
    int (*kel_GetAlias)(Kel_Interp *interp, const char *aliasName, Kel_Interp **targetInterpPtr,
        const char **targetCmdPtr, int *argcPtr, const char ***argvPtr); /* 148 */
    int (*kel_GetAliasObj)(Kel_Interp *interp, const char *aliasName, Kel_Interp **targetInterpPtr,
        const char **targetCmdPtr, int *objcPtr, Kel_Obj ***objvPtr); /* 149 */
    /* Returns the stored pointer itself, with the deletion procedure as a second result. The key
       is the name given to slot 223, so unrelated extensions need distinct names within one
       interpreter. */
    ClientData (*kel_GetAssocData)(Kel_Interp *interp, const char *name,
        Kel_InterpDeleteProc **procPtr); /* 150 */
    Kel_Channel (*kel_GetChannel)(Kel_Interp *interp, const char *chanName, int *modePtr); /* 151 */
    int (*kel_GetChannelBufferSize)(Kel_Channel chan); /* 152 */
    int (*kel_GetChannelHandle)(Kel_Channel chan, int direction, ClientData *handlePtr); /* 153 */
    ClientData (*kel_GetChannelInstanceData)(Kel_Channel chan); /* 154 */
    int (*kel_GetChannelMode)(Kel_Channel chan); /* 155 */
    const char *(*kel_GetChannelName)(Kel_Channel chan); /* 156 */
    int (*kel_GetChannelOption)(Kel_Interp *interp, Kel_Channel chan, const char *optionName,
        Kel_DString *dsPtr); /* 157 */
    Kel_ChannelType *(*kel_GetChannelType)(Kel_Channel chan); /* 158 */
    int (*kel_GetCommandInfo)(Kel_Interp *interp, const char *cmdName,
        Kel_CommandInfo *infoPtr); /* 159 */
    const char *(*kel_GetCommandName)(Kel_Interp *interp, Kel_Command command); /* 160 */
    int (*kel_GetErrno)(void); /* 161 */
    const char *(*kel_GetHostName)(void); /* 162 */
    int (*kel_GetInterpPath)(Kel_Interp *askingInterp, Kel_Interp *slaveInterp); /* 163 */
    Kel_Interp *(*kel_GetMaster)(Kel_Interp *interp); /* 164 */
    const char *(*kel_GetNameOfExecutable)(void); /* 165 */
    Kel_Obj *(*kel_GetObjResult)(Kel_Interp *interp); /* 166 */
    /* A placeholder at byte 1352 that keeps kel_GetPathType at slot 168. Giving the position to a
       function would leave the layout unchanged; deleting the field would not. */
    void *reserved167;
    Kel_PathType (*kel_GetPathType)(const char *path); /* 168 */
    int (*kel_Gets)(Kel_Channel chan, Kel_DString *dsPtr); /* 169 */
    int (*kel_GetsObj)(Kel_Channel chan, Kel_Obj *objPtr); /* 170 */
    int (*kel_GetServiceMode)(void); /* 171 */
    Kel_Interp *(*kel_GetSlave)(Kel_Interp *interp, const char *slavePath); /* 172 */
    Kel_Channel (*kel_GetStdChannel)(int type); /* 173 */
    const char *(*kel_GetStringResult)(Kel_Interp *interp); /* 174 */
    const char *(*kel_GetVar)(Kel_Interp *interp, const char *varName, int flags); /* 175 */
    const char *(*kel_GetVar2)(Kel_Interp *interp, const char *part1, const char *part2,
        int flags); /* 176 */
    int (*kel_GlobalEval)(Kel_Interp *interp, const char *script); /* 177 */
    int (*kel_GlobalEvalObj)(Kel_Interp *interp, Kel_Obj *objPtr); /* 178 */
    int (*kel_HideCommand)(Kel_Interp *interp, const char *cmdName,
        const char *hiddenCmdToken); /* 179 */
    int (*kel_Init)(Kel_Interp *interp); /* 180 */
    void (*kel_InitHashTable)(Kel_HashTable *tablePtr, int keyType); /* 181 */
    int (*kel_InputBlocked)(Kel_Channel chan); /* 182 */
    int (*kel_InputBuffered)(Kel_Channel chan); /* 183 */
    int (*kel_InterpDeleted)(Kel_Interp *interp); /* 184 */
    int (*kel_IsSafe)(Kel_Interp *interp); /* 185 */
    char *(*kel_JoinPath)(int argc, char **argv, Kel_DString *resultPtr); /* 186 */
    /* addr is declared char * whatever the variable's real type is, so callers cast and the type
       code alone says how the memory is read and written. A wrong code is not caught by the
       compiler. The address is remembered, so the variable must outlive the link, which slot 251
       ends. */
    int (*kel_LinkVar)(Kel_Interp *interp, const char *varName, char *addr, int type); /* 187 */
    /* A placeholder at byte 1520 between slots 187 and 189, with no macro of its own. */
    void *reserved188;
    Kel_Channel (*kel_MakeFileChannel)(ClientData handle, int mode); /* 189 */
    int (*kel_MakeSafe)(Kel_Interp *interp); /* 190 */
    Kel_Channel (*kel_MakeTcpClientChannel)(ClientData sock); /* 191 */
    char *(*kel_Merge)(int argc, const char *const *argv); /* 192 */
    Kel_HashEntry *(*kel_NextHashEntry)(Kel_HashSearch *searchPtr); /* 193 */
    void (*kel_NotifyChannel)(Kel_Channel channel, int mask); /* 194 */
    /* The two parts name a variable and, for an array, an element in it. Slots 176, 238, 248, 254
       and 256 use the same two-part form with C strings. */
    Kel_Obj *(*kel_ObjGetVar2)(Kel_Interp *interp, Kel_Obj *part1Ptr, Kel_Obj *part2Ptr,
        int flags); /* 195 */
    Kel_Obj *(*kel_ObjSetVar2)(Kel_Interp *interp, Kel_Obj *part1Ptr, Kel_Obj *part2Ptr,
        Kel_Obj *newValuePtr, int flags); /* 196 */
    /* A placeholder at byte 1592 that keeps slot 198 where callers expect it. */
    void *reserved197;
    Kel_Channel (*kel_OpenFileChannel)(Kel_Interp *interp, const char *fileName,
        const char *modeString, int permissions); /* 198 */
    Kel_Channel (*kel_OpenTcpClient)(Kel_Interp *interp, int port, const char *host,
        const char *myaddr, int myport, int async); /* 199 */
    /* acceptProc and callbackData are stored with the listening channel and used later for
       incoming connections, so whatever callbackData points at must live as long as that channel
       can accept. */
    Kel_Channel (*kel_OpenTcpServer)(Kel_Interp *interp, int port, const char *host,
        Kel_TcpAcceptProc *acceptProc, ClientData callbackData); /* 200 */
    void (*kel_Preserve)(ClientData data); /* 201 */
    /* Writes text to dst without being told how large it is, so the caller must size the buffer
       for the longest form of a double, with sign, exponent and terminating zero. */
    void (*kel_PrintDouble)(Kel_Interp *interp, double value, char *dst); /* 202 */
    int (*kel_PutEnv)(const char *string); /* 203 */
    const char *(*kel_PosixError)(Kel_Interp *interp); /* 204 */
    void (*kel_QueueEvent)(Kel_Event *evPtr, Kel_QueuePosition position); /* 205 */
    int (*kel_Read)(Kel_Channel chan, char *bufPtr, int toRead); /* 206 */
    /* A placeholder at byte 1672 between slots 206 and 208. */
    void *reserved207;
    int (*kel_RecordAndEval)(Kel_Interp *interp, const char *cmd, int flags); /* 208 */
    int (*kel_RecordAndEvalObj)(Kel_Interp *interp, Kel_Obj *cmdPtr, int flags); /* 209 */
    void (*kel_RegisterChannel)(Kel_Interp *interp, Kel_Channel chan); /* 210 */
    void (*kel_RegisterObjType)(Kel_ObjType *typePtr); /* 211 */
    /* Begins a three-step sequence: compile here, match with slot 213, then ask slot 215 for the
       bounds of each range. The bounds are pointers into the matched text, not copies, so that
       text has to stay in place while they are used. */
    Kel_RegExp (*kel_RegExpCompile)(Kel_Interp *interp, const char *string); /* 212 */
    int (*kel_RegExpExec)(Kel_Interp *interp, Kel_RegExp regexp, const char *string,
        const char *start); /* 213 */
    int (*kel_RegExpMatch)(Kel_Interp *interp, const char *string, const char *pattern); /* 214 */
    void (*kel_RegExpRange)(Kel_RegExp regexp, int index, const char **startPtr,
        const char **endPtr); /* 215 */
    void (*kel_Release)(ClientData data); /* 216 */
    void (*kel_ResetResult)(Kel_Interp *interp); /* 217 */
    int (*kel_ScanElement)(const char *string, int *flagPtr); /* 218 */
    int (*kel_ScanCountedElement)(const char *string, int length, int *flagPtr); /* 219 */
    /* Both this offset and the position returned by slot 246 are int, so with a 32-bit int they
       cannot express positions above 2147483647. */
    int (*kel_Seek)(Kel_Channel chan, int offset, int mode); /* 220 */
    int (*kel_ServiceAll)(void); /* 221 */
    int (*kel_ServiceEvent)(int flags); /* 222 */
    void (*kel_SetAssocData)(Kel_Interp *interp, const char *name, Kel_InterpDeleteProc *proc,
        ClientData clientData); /* 223 */
    void (*kel_SetChannelBufferSize)(Kel_Channel chan, int sz); /* 224 */
    int (*kel_SetChannelOption)(Kel_Interp *interp, Kel_Channel chan, const char *optionName,
        const char *newValue); /* 225 */
    int (*kel_SetCommandInfo)(Kel_Interp *interp, const char *cmdName,
        const Kel_CommandInfo *infoPtr); /* 226 */
    void (*kel_SetErrno)(int err); /* 227 */
    void (*kel_SetErrorCode)(Kel_Interp *interp, ...); /* 228 */
    void (*kel_SetMaxBlockTime)(Kel_Time *timePtr); /* 229 */
    void (*kel_SetPanicProc)(Kel_PanicProc *proc); /* 230 */
    int (*kel_SetRecursionLimit)(Kel_Interp *interp, int depth); /* 231 */
    /* freeProc tells the interpreter how to dispose of string later, which is why the parameter is
       not const. The caller must choose a value that fits how the text was allocated, because the
       function cannot tell from the pointer. */
    void (*kel_SetResult)(Kel_Interp *interp, char *string, Kel_FreeProc *freeProc); /* 232 */
    int (*kel_SetServiceMode)(int mode); /* 233 */
    void (*kel_SetObjErrorCode)(Kel_Interp *interp, Kel_Obj *errorObjPtr); /* 234 */
    void (*kel_SetObjResult)(Kel_Interp *interp, Kel_Obj *resultObjPtr); /* 235 */
    void (*kel_SetStdChannel)(Kel_Channel channel, int type); /* 236 */
    const char *(*kel_SetVar)(Kel_Interp *interp, const char *varName, const char *newValue,
        int flags); /* 237 */
    const char *(*kel_SetVar2)(Kel_Interp *interp, const char *part1, const char *part2,
        const char *newValue, int flags); /* 238 */
    const char *(*kel_SignalId)(int sig); /* 239 */
    const char *(*kel_SignalMsg)(int sig); /* 240 */
    void (*kel_SourceRCFile)(Kel_Interp *interp); /* 241 */
    /* argvPtr is the address of a char ** variable that receives an array of *argcPtr strings.
       Slot 243 has the same outputs but returns void and takes no interpreter, so it has no way to
       report an error. */
    int (*kel_SplitList)(Kel_Interp *interp, const char *list, int *argcPtr,
        char ***argvPtr); /* 242 */
    void (*kel_SplitPath)(const char *path, int *argcPtr, char ***argvPtr); /* 243 */
    void (*kel_StaticPackage)(Kel_Interp *interp, const char *pkgName,
        Kel_PackageInitProc *initProc, Kel_PackageInitProc *safeInitProc); /* 244 */
    int (*kel_StringMatch)(const char *string, const char *pattern); /* 245 */
    int (*kel_Tell)(Kel_Channel chan); /* 246 */
    /* A trace is identified by its variable, flags, proc and clientData. Slot 255 asks for the
       same values, so the code that sets a trace has to keep them in order to remove it. */
    int (*kel_TraceVar)(Kel_Interp *interp, const char *varName, int flags, Kel_VarTraceProc *proc,
        ClientData clientData); /* 247 */
    int (*kel_TraceVar2)(Kel_Interp *interp, const char *part1, const char *part2, int flags,
        Kel_VarTraceProc *proc, ClientData clientData); /* 248 */
    char *(*kel_TranslateFileName)(Kel_Interp *interp, const char *name,
        Kel_DString *bufferPtr); /* 249 */
    int (*kel_Ungets)(Kel_Channel chan, const char *str, int len, int atEnd); /* 250 */
    void (*kel_UnlinkVar)(Kel_Interp *interp, const char *varName); /* 251 */
    int (*kel_UnregisterChannel)(Kel_Interp *interp, Kel_Channel chan); /* 252 */
    int (*kel_UnsetVar)(Kel_Interp *interp, const char *varName, int flags); /* 253 */
    int (*kel_UnsetVar2)(Kel_Interp *interp, const char *part1, const char *part2,
        int flags); /* 254 */
    void (*kel_UntraceVar)(Kel_Interp *interp, const char *varName, int flags,
        Kel_VarTraceProc *proc, ClientData clientData); /* 255 */
    void (*kel_UntraceVar2)(Kel_Interp *interp, const char *part1, const char *part2, int flags,
        Kel_VarTraceProc *proc, ClientData clientData); /* 256 */
    void (*kel_UpdateLinkedVar)(Kel_Interp *interp, const char *varName); /* 257 */
    int (*kel_UpVar)(Kel_Interp *interp, const char *frameName, const char *varName,
        const char *localName, int flags); /* 258 */
    int (*kel_UpVar2)(Kel_Interp *interp, const char *frameName, const char *part1,
        const char *part2, const char *localName, int flags); /* 259 */
    int (*kel_VarEval)(Kel_Interp *interp, ...); /* 260 */
    /* prevClientData makes this a stepping query: start with null, then pass the last result back
       to reach the next trace with the same proc. A null result ends the walk, so a trace
       registered with null clientData looks the same as no trace. */
    ClientData (*kel_VarTraceInfo)(Kel_Interp *interp, const char *varName, int flags,
        Kel_VarTraceProc *proc, ClientData prevClientData); /* 261 */
    ClientData (*kel_VarTraceInfo2)(Kel_Interp *interp, const char *part1, const char *part2,
        int flags, Kel_VarTraceProc *proc, ClientData prevClientData); /* 262 */
    int (*kel_Write)(Kel_Channel chan, const char *src, int srcLen); /* 263 */
    void (*kel_WrongNumArgs)(Kel_Interp *interp, int objc, Kel_Obj *const objv[],
        const char *message); /* 264 */
    int (*kel_DumpActiveMemory)(const char *fileName); /* 265 */
    void (*kel_ValidateAllMemory)(const char *file, int line); /* 266 */
    /* Slots 267, 268, 275 and 276 are the va_list forms of slots 70, 15, 228 and 260. A variadic
       function cannot forward its own arguments to another one, so a wrapper calls va_start and
       uses these. */
    void (*kel_AppendResultVA)(Kel_Interp *interp, va_list argList); /* 267 */
    void (*kel_AppendStringsToObjVA)(Kel_Obj *objPtr, va_list argList); /* 268 */
    char *(*kel_HashStats)(Kel_HashTable *tablePtr); /* 269 */
    const char *(*kel_ParseVar)(Kel_Interp *interp, const char *string,
        const char **termPtr); /* 270 */
    const char *(*kel_PkgPresent)(Kel_Interp *interp, const char *name, const char *version,
        int exact); /* 271 */
    const char *(*kel_PkgPresentEx)(Kel_Interp *interp, const char *name, const char *version,
        int exact, ClientData *clientDataPtr); /* 272 */
    int (*kel_PkgProvide)(Kel_Interp *interp, const char *name, const char *version); /* 273 */
    const char *(*kel_PkgRequire)(Kel_Interp *interp, const char *name, const char *version,
        int exact); /* 274 */
    void (*kel_SetErrorCodeVA)(Kel_Interp *interp, va_list argList); /* 275 */
    /* As with every function that consumes a va_list, the caller's argList is indeterminate after
       the call. It may only be passed to va_end, and a second pass over the arguments needs a
       va_copy made beforehand. */
    int (*kel_VarEvalVA)(Kel_Interp *interp, va_list argList); /* 276 */
    Kel_Pid (*kel_WaitPid)(Kel_Pid pid, int *statPtr, int options); /* 277 */
    /* A placeholder at byte 2240 that keeps kel_GetVersion at slot 279. */
    void *reserved278;
    /* Returns nothing directly: the four numbers come back through the pointers. They describe the
       interpreter that is loaded, which may differ from the one whose headers the extension was
       compiled with. */
    void (*kel_GetVersion)(int *majorV, int *minorV, int *patchLevelV, int *type); /* 279 */
    void (*kel_InitMemory)(Kel_Interp *interp); /* 280 */
    /* Puts a new driver on top of prevChan and returns a channel for the combined stack. Slot 282
       undoes one layer, slot 283 looks one layer down and slot 396 goes to the top. */
    Kel_Channel (*kel_StackChannel)(Kel_Interp *interp, Kel_ChannelType *typePtr,
        ClientData instanceData, int mask, Kel_Channel prevChan); /* 281 */
    int (*kel_UnstackChannel)(Kel_Interp *interp, Kel_Channel chan); /* 282 */
    Kel_Channel (*kel_GetStackedChannel)(Kel_Channel chan); /* 283 */
    void (*kel_SetMainLoop)(Kel_MainLoopProc *proc); /* 284 */
    /* The last of the seven placeholders, at byte 2296. All other positions from 0 to 411 hold a
       function pointer and have a matching macro. */
    void *reserved285;
    void (*kel_AppendObjToObj)(Kel_Obj *objPtr, Kel_Obj *appendObjPtr); /* 286 */
    Kel_Encoding (*kel_CreateEncoding)(const Kel_EncodingType *typePtr); /* 287 */
    void (*kel_CreateThreadExitHandler)(Kel_ExitProc *proc, ClientData clientData); /* 288 */
    void (*kel_DeleteThreadExitHandler)(Kel_ExitProc *proc, ClientData clientData); /* 289 */
    /* One of three calls on a caller-provided Kel_SavedResult. Slot 315 fills it first, then
       exactly one of slot 314, to put the result back, or this slot, to drop it, finishes with it.
       Skipping both would leave the saved result unreleased. */
    void (*kel_DiscardResult)(Kel_SavedResult *statePtr); /* 290 */
    int (*kel_EvalEx)(Kel_Interp *interp, const char *script, int numBytes, int flags); /* 291 */
    int (*kel_EvalObjv)(Kel_Interp *interp, int objc, Kel_Obj *const objv[], int flags); /* 292 */
    int (*kel_EvalObjEx)(Kel_Interp *interp, Kel_Obj *objPtr, int flags); /* 293 */
    void (*kel_ExitThread)(int status); /* 294 */
    /* The three output counts are separate because one character can differ in size on each side.
       For a single é in ISO 8859-1, 1 source byte is read, 2 UTF-8 bytes are written and 1
       character is counted. dst is bounded by dstLen, so long input is converted in pieces:
       statePtr carries the encoding state between calls and *srcReadPtr says where to resume. */
    int (*kel_ExternalToUtf)(Kel_Interp *interp, Kel_Encoding encoding, const char *src, int srcLen,
        int flags, Kel_EncodingState *statePtr, char *dst, int dstLen, int *srcReadPtr,
        int *dstWrotePtr, int *dstCharsPtr); /* 295 */
    /* The whole-string form of slot 295. The Kel_DString grows as needed, so there is no output
       size, state or resume position to manage, and the caller frees dsPtr afterwards. */
    char *(*kel_ExternalToUtfDString)(Kel_Encoding encoding, const char *src, int srcLen,
        Kel_DString *dsPtr); /* 296 */
    void (*kel_FinalizeThread)(void); /* 297 */
    void (*kel_FinalizeNotifier)(ClientData clientData); /* 298 */
    void (*kel_FreeEncoding)(Kel_Encoding encoding); /* 299 */
    Kel_ThreadId (*kel_GetCurrentThread)(void); /* 300 */
    Kel_Encoding (*kel_GetEncoding)(Kel_Interp *interp, const char *name); /* 301 */
    const char *(*kel_GetEncodingName)(Kel_Encoding encoding); /* 302 */
    void (*kel_GetEncodingNames)(Kel_Interp *interp); /* 303 */
    /* tablePtr is untyped and offset is the distance in bytes from one string pointer to the next,
       so the names can be the first field of larger records. For a struct of one pointer and one
       int on a 64-bit build that is sizeof = 16, padding included. As in slot 36, a null name must
       end the table. */
    int (*kel_GetIndexFromObjStruct)(Kel_Interp *interp, Kel_Obj *objPtr, const void *tablePtr,
        int offset, const char *msg, int flags, int *indexPtr); /* 304 */
    /* Gives each thread its own block of size bytes for the key. keyPtr is shared by all threads
       and acts as the identity of the data, so it should be a static variable and be used with the
       same size everywhere. */
    void *(*kel_GetThreadData)(Kel_ThreadDataKey *keyPtr, int size); /* 305 */
    Kel_Obj *(*kel_GetVar2Ex)(Kel_Interp *interp, const char *part1, const char *part2,
        int flags); /* 306 */
    ClientData (*kel_InitNotifier)(void); /* 307 */
    void (*kel_MutexLock)(Kel_Mutex *mutexPtr); /* 308 */
    void (*kel_MutexUnlock)(Kel_Mutex *mutexPtr); /* 309 */
    void (*kel_ConditionNotify)(Kel_Condition *condPtr); /* 310 */
    /* The mutex must be held by the caller. Waiting gives it up and takes it again before
       returning, so the shared condition has to be tested again in a loop afterwards. timePtr
       limits the wait. */
    void (*kel_ConditionWait)(Kel_Condition *condPtr, Kel_Mutex *mutexPtr,
        Kel_Time *timePtr); /* 311 */
    /* length counts bytes while the result counts characters. The 3 bytes of "aé" in UTF-8 give 2,
       so the result must not be used to size a byte buffer. */
    int (*kel_NumUtfChars)(const char *src, int length); /* 312 */
    int (*kel_ReadChars)(Kel_Channel chan, Kel_Obj *objPtr, int toRead, int appendFlag); /* 313 */
    void (*kel_RestoreResult)(Kel_Interp *interp, Kel_SavedResult *statePtr); /* 314 */
    void (*kel_SaveResult)(Kel_Interp *interp, Kel_SavedResult *statePtr); /* 315 */
    int (*kel_SetSystemEncoding)(Kel_Interp *interp, const char *name); /* 316 */
    Kel_Obj *(*kel_SetVar2Ex)(Kel_Interp *interp, const char *part1, const char *part2,
        Kel_Obj *newValuePtr, int flags); /* 317 */
    void (*kel_ThreadAlert)(Kel_ThreadId threadId); /* 318 */
    void (*kel_ThreadQueueEvent)(Kel_ThreadId threadId, Kel_Event *evPtr,
        Kel_QueuePosition position); /* 319 */
    /* index counts characters, and UTF-8 characters vary in width, so the position has to be found
       by walking from src. Repeated calls in a loop over a long string cost quadratic time;
       stepping with slot 330 avoids that. */
    Kel_UniChar (*kel_UniCharAtIndex)(const char *src, int index); /* 320 */
    Kel_UniChar (*kel_UniCharToLower)(int ch); /* 321 */
    Kel_UniChar (*kel_UniCharToTitle)(int ch); /* 322 */
    Kel_UniChar (*kel_UniCharToUpper)(int ch); /* 323 */
    /* Encodes one character into buf and returns the number of bytes. There is no size argument
       and no promise of a terminating zero in the signature, so the caller reserves room for the
       longest sequence and adds the terminator itself. */
    int (*kel_UniCharToUtf)(int ch, char *buf); /* 324 */
    char *(*kel_UtfAtIndex)(const char *src, int index); /* 325 */
    int (*kel_UtfCharComplete)(const char *src, int length); /* 326 */
    int (*kel_UtfBackslash)(const char *src, int *readPtr, char *dst); /* 327 */
    char *(*kel_UtfFindFirst)(const char *string, int ch); /* 328 */
    char *(*kel_UtfFindLast)(const char *string, int ch); /* 329 */
    char *(*kel_UtfNext)(const char *src); /* 330 */
    /* start is the lower bound that stops the backward step from leaving the string. UTF-8
       continuation bytes have the form 10xxxxxx, so stepping back means passing over them to the
       byte that leads the character. */
    char *(*kel_UtfPrev)(const char *src, const char *start); /* 331 */
    int (*kel_UtfToExternal)(Kel_Interp *interp, Kel_Encoding encoding, const char *src, int srcLen,
        int flags, Kel_EncodingState *statePtr, char *dst, int dstLen, int *srcReadPtr,
        int *dstWrotePtr, int *dstCharsPtr); /* 332 */
    char *(*kel_UtfToExternalDString)(Kel_Encoding encoding, const char *src, int srcLen,
        Kel_DString *dsPtr); /* 333 */
    /* str is not const because slots 334, 335 and 337 convert in place. They cannot be given
       string literals, and the returned length can differ from the original one when the new
       letter has a shorter encoding. */
    int (*kel_UtfToLower)(char *str); /* 334 */
    int (*kel_UtfToTitle)(char *str); /* 335 */
    /* Decodes one character into *chPtr and returns how many bytes it took, so a loop advances src
       by the return value. When input arrives in pieces, slot 326 should first confirm that a
       whole character is there. */
    int (*kel_UtfToUniChar)(const char *src, Kel_UniChar *chPtr); /* 336 */
    int (*kel_UtfToUpper)(char *str); /* 337 */
    int (*kel_WriteChars)(Kel_Channel chan, const char *src, int srcLen); /* 338 */
    int (*kel_WriteObj)(Kel_Channel chan, Kel_Obj *objPtr); /* 339 */
    char *(*kel_GetString)(Kel_Obj *objPtr); /* 340 */
    const char *(*kel_GetDefaultEncodingDir)(void); /* 341 */
    void (*kel_SetDefaultEncodingDir)(const char *path); /* 342 */
    void (*kel_AlertNotifier)(ClientData clientData); /* 343 */
    void (*kel_ServiceModeHook)(int mode); /* 344 */
    int (*kel_UniCharIsAlnum)(int ch); /* 345 */
    int (*kel_UniCharIsAlpha)(int ch); /* 346 */
    int (*kel_UniCharIsDigit)(int ch); /* 347 */
    int (*kel_UniCharIsLower)(int ch); /* 348 */
    int (*kel_UniCharIsSpace)(int ch); /* 349 */
    int (*kel_UniCharIsUpper)(int ch); /* 350 */
    int (*kel_UniCharIsWordChar)(int ch); /* 351 */
    int (*kel_UniCharLen)(const Kel_UniChar *str); /* 352 */
    /* n counts Kel_UniChar units here, not bytes. The UTF-8 comparison in slot 369 has the same
       shape with char pointers. */
    int (*kel_UniCharNcmp)(const Kel_UniChar *cs, const Kel_UniChar *ct, unsigned long n); /* 353 */
    char *(*kel_UniCharToUtfDString)(const Kel_UniChar *wString, int numChars,
        Kel_DString *dsPtr); /* 354 */
    Kel_UniChar *(*kel_UtfToUniCharDString)(const char *string, int length,
        Kel_DString *dsPtr); /* 355 */
    Kel_RegExp (*kel_GetRegExpFromObj)(Kel_Interp *interp, Kel_Obj *objPtr, int flags); /* 356 */
    Kel_Obj *(*kel_EvalTokens)(Kel_Interp *interp, Kel_Token *tokenPtr, int count); /* 357 */
    /* Releases what the parse functions in slots 360 to 364 have stored for a Kel_Parse. The
       caller owns the structure itself, which is often a local variable, so only its contents are
       freed. */
    void (*kel_FreeParse)(Kel_Parse *parsePtr); /* 358 */
    void (*kel_LogCommandInfo)(Kel_Interp *interp, const char *script, const char *command,
        int length); /* 359 */
    /* With append set, new tokens are added to those already in parsePtr, so the structure must
       have been initialised by an earlier parse; with 0 it is started afresh. termPtr returns the
       place where the construct ended, so the caller can go on from there. numBytes bounds the
       input. */
    int (*kel_ParseBraces)(Kel_Interp *interp, const char *string, int numBytes,
        Kel_Parse *parsePtr, int append, const char **termPtr); /* 360 */
    int (*kel_ParseCommand)(Kel_Interp *interp, const char *string, int numBytes, int nested,
        Kel_Parse *parsePtr); /* 361 */
    int (*kel_ParseExpr)(Kel_Interp *interp, const char *string, int numBytes,
        Kel_Parse *parsePtr); /* 362 */
    int (*kel_ParseQuotedString)(Kel_Interp *interp, const char *string, int numBytes,
        Kel_Parse *parsePtr, int append, const char **termPtr); /* 363 */
    int (*kel_ParseVarName)(Kel_Interp *interp, const char *string, int numBytes,
        Kel_Parse *parsePtr, int append); /* 364 */
    char *(*kel_GetCwd)(Kel_Interp *interp, Kel_DString *cwdPtr); /* 365 */
    int (*kel_Chdir)(const char *dirName); /* 366 */
    int (*kel_Access)(const char *path, int mode); /* 367 */
    /* struct stat has to be declared before this header is read; otherwise C limits the name to
       this parameter list and callers get an incompatible pointer type. The extension and the
       interpreter must also be built with the same struct stat layout, since the callee fills the
       caller's buffer. */
    int (*kel_Stat)(const char *path, struct stat *bufPtr); /* 368 */
    int (*kel_UtfNcmp)(const char *cs, const char *ct, unsigned long n); /* 369 */
    int (*kel_UtfNcasecmp)(const char *cs, const char *ct, unsigned long n); /* 370 */
    /* Slot 245 with one more argument: nocase chooses between exact and case-insensitive matching,
       so a call with 0 takes the place of the older two-argument form. */
    int (*kel_StringCaseMatch)(const char *string, const char *pattern, int nocase); /* 371 */
    int (*kel_UniCharIsControl)(int ch); /* 372 */
    int (*kel_UniCharIsGraph)(int ch); /* 373 */
    int (*kel_UniCharIsPrint)(int ch); /* 374 */
    int (*kel_UniCharIsPunct)(int ch); /* 375 */
    /* The object form of slot 213. It matches from a character offset, not from a pointer into the
       text, and nmatches limits how many ranges are recorded. Slot 377 reads the outcome back from
       regexp. */
    int (*kel_RegExpExecObj)(Kel_Interp *interp, Kel_RegExp regexp, Kel_Obj *objPtr, int offset,
        int nmatches, int flags); /* 376 */
    void (*kel_RegExpGetInfo)(Kel_RegExp regexp, RegExpInfoRecord *infoPtr); /* 377 */
    Kel_Obj *(*kel_NewUnicodeObj)(const Kel_UniChar *unicode, int numChars); /* 378 */
    void (*kel_SetUnicodeObj)(Kel_Obj *objPtr, const Kel_UniChar *unicode, int numChars); /* 379 */
    int (*kel_GetCharLength)(Kel_Obj *objPtr); /* 380 */
    Kel_UniChar (*kel_GetUniChar)(Kel_Obj *objPtr, int index); /* 381 */
    Kel_UniChar *(*kel_GetUnicode)(Kel_Obj *objPtr); /* 382 */
    Kel_Obj *(*kel_GetRange)(Kel_Obj *objPtr, int first, int last); /* 383 */
    /* length counts Kel_UniChar units, not bytes, in line with numChars in slots 378 and 379. */
    void (*kel_AppendUnicodeToObj)(Kel_Obj *objPtr, const Kel_UniChar *unicode,
        int length); /* 384 */
    int (*kel_RegExpMatchObj)(Kel_Interp *interp, Kel_Obj *stringObj,
        Kel_Obj *patternObj); /* 385 */
    void (*kel_SetNotifier)(Kel_NotifierProcs *notifierProcPtr); /* 386 */
    Kel_Mutex *(*kel_GetAllocMutex)(void); /* 387 */
    int (*kel_GetChannelNames)(Kel_Interp *interp); /* 388 */
    int (*kel_GetChannelNamesEx)(Kel_Interp *interp, const char *pattern); /* 389 */
    int (*kel_ProcObjCmd)(ClientData clientData, Kel_Interp *interp, int objc,
        Kel_Obj *const objv[]); /* 390 */
    void (*kel_ConditionFinalize)(Kel_Condition *condPtr); /* 391 */
    void (*kel_MutexFinalize)(Kel_Mutex *mutexPtr); /* 392 */
    /* The new thread's identity comes back through idPtr, leaving the int return for status.
       clientData is read by the new thread at a time the creator does not control, so it must not
       point at a local variable of a function that may return first. */
    int (*kel_CreateThread)(Kel_ThreadId *idPtr, Kel_ThreadCreateProc *proc, ClientData clientData,
        int stackSize, int flags); /* 393 */
    int (*kel_ReadRaw)(Kel_Channel chan, char *bufPtr, int toRead); /* 394 */
    int (*kel_WriteRaw)(Kel_Channel chan, const char *src, int srcLen); /* 395 */
    Kel_Channel (*kel_GetTopChannel)(Kel_Channel chan); /* 396 */
    int (*kel_ChannelBuffered)(Kel_Channel chan); /* 397 */
    const char *(*kel_ChannelName)(Kel_ChannelType *chanTypePtr); /* 398 */
    Kel_ChannelTypeVersion (*kel_ChannelVersion)(Kel_ChannelType *chanTypePtr); /* 399 */
    /* Slots 400 to 411 each take a channel type and return one of its driver procedures, so the
       declaration reads as a pointer to a function that returns a function pointer. Going through
       them spares an extension from depending on the field layout of Kel_ChannelType. A driver may
       leave a procedure out, so check for null before calling one. */
    Kel_DriverBlockModeProc *(*kel_ChannelBlockModeProc)(Kel_ChannelType *chanTypePtr); /* 400 */
    Kel_DriverCloseProc *(*kel_ChannelCloseProc)(Kel_ChannelType *chanTypePtr); /* 401 */
    Kel_DriverClose2Proc *(*kel_ChannelClose2Proc)(Kel_ChannelType *chanTypePtr); /* 402 */
    Kel_DriverInputProc *(*kel_ChannelInputProc)(Kel_ChannelType *chanTypePtr); /* 403 */
    Kel_DriverOutputProc *(*kel_ChannelOutputProc)(Kel_ChannelType *chanTypePtr); /* 404 */
    Kel_DriverSeekProc *(*kel_ChannelSeekProc)(Kel_ChannelType *chanTypePtr); /* 405 */
    Kel_DriverSetOptionProc *(*kel_ChannelSetOptionProc)(Kel_ChannelType *chanTypePtr); /* 406 */
    Kel_DriverGetOptionProc *(*kel_ChannelGetOptionProc)(Kel_ChannelType *chanTypePtr); /* 407 */
    Kel_DriverWatchProc *(*kel_ChannelWatchProc)(Kel_ChannelType *chanTypePtr); /* 408 */
    Kel_DriverGetHandleProc *(*kel_ChannelGetHandleProc)(Kel_ChannelType *chanTypePtr); /* 409 */
    Kel_DriverFlushProc *(*kel_ChannelFlushProc)(Kel_ChannelType *chanTypePtr); /* 410 */
    /* The highest slot, ending the table at byte 3312 on a 64-bit build. A new function goes after
       it as slot 412, together with a macro below. The table carries no length field, so an
       extension that uses a new slot must ask Kel_InitStubs for a version that has it; with a
       shorter table the macro would read past the end. */
    Kel_DriverHandlerProc *(*kel_ChannelHandlerProc)(Kel_ChannelType *chanTypePtr); /* 411 */
} KelStubs;

/* The interpreter library's tables; each interpreter record points at kelStubs. */
extern const KelStubs kelStubs;
/* The definition behind kelStubs.hooks. Both objects are const and shared by all extensions in the
   process, so a function cannot be replaced for one extension by writing to a slot. */
extern const KelStubHooks kelStubHooks;

/* Each library that reaches the interpreter through the tables has its own four cells,
 * filled by its first successful Kel_InitStubs. */
#define KEL_STUB_LOCAL __attribute__((visibility("hidden")))
/* The cell that all the macros below read. Hidden visibility keeps references inside the library
   that contains them. With default visibility the dynamic linker could merge the equally named
   cells of several libraries, and one library's binding would then act on all of them. This is
   only a declaration: every library must link in its own definition. */
extern KEL_STUB_LOCAL const KelStubs *kelStubsPtr;
/* This cell and the next two are filled from the hooks of the public table. Their types are
   incomplete here, so the pointers can be tested or copied but not used for calls without the
   internal declarations. */
extern KEL_STUB_LOCAL const struct KelIntStubs *kelIntStubsPtr;
extern KEL_STUB_LOCAL const struct KelPlatStubs *kelPlatStubsPtr;
extern KEL_STUB_LOCAL const struct KelIntPlatStubs *kelIntPlatStubsPtr;

/* Binds the calling library's cells to the interpreter's tables and requires package "Kel"
 * at the given version (exactly when exact is set). Returns the version found, or NULL with
 * the reason in the interpreter's result. */
KEL_STUB_LOCAL const char *Kel_InitStubs(Kel_Interp *interp, const char *version, int exact);

#ifdef __cplusplus
}
#endif

#ifdef KEL_USE_STUBS
/* Object-like macros: only the name is replaced and the argument list stays as written, so
   Kel_Eval(interp, s) becomes (kelStubsPtr->kel_Eval)(interp, s). KEL_USE_STUBS must be defined
   before this header is first included, because the include guard skips later inclusions.
   Prototypes of these functions must come earlier too, as a declaration written after this point
   would be expanded into a syntax error. Code that defines the functions has to be built without
   KEL_USE_STUBS. */
#define Kel_PkgProvideEx (kelStubsPtr->kel_PkgProvideEx)
#define Kel_PkgRequireEx (kelStubsPtr->kel_PkgRequireEx)
/* Since the macro takes no parameters, variadic functions need no special form: Kel_Panic("bad
   %d", 3) turns into (kelStubsPtr->kel_Panic)("bad %d", 3). */
#define Kel_Panic (kelStubsPtr->kel_Panic)
#define Kel_Alloc (kelStubsPtr->kel_Alloc)
/* The name also works without a call, for example to pass Kel_Free as a callback. It is then a
   value loaded from the table at run time, not a link-time address, so it cannot initialise a
   static variable in C and must not be evaluated before Kel_InitStubs has succeeded. */
#define Kel_Free (kelStubsPtr->kel_Free)
#define Kel_Realloc (kelStubsPtr->kel_Realloc)
#define Kel_DbCkalloc (kelStubsPtr->kel_DbCkalloc)
#define Kel_DbCkfree (kelStubsPtr->kel_DbCkfree)
#define Kel_DbCkrealloc (kelStubsPtr->kel_DbCkrealloc)
#define Kel_CreateFileHandler (kelStubsPtr->kel_CreateFileHandler)
#define Kel_DeleteFileHandler (kelStubsPtr->kel_DeleteFileHandler)
#define Kel_SetTimer (kelStubsPtr->kel_SetTimer)
#define Kel_Sleep (kelStubsPtr->kel_Sleep)
#define Kel_WaitForEvent (kelStubsPtr->kel_WaitForEvent)
#define Kel_AppendAllObjTypes (kelStubsPtr->kel_AppendAllObjTypes)
#define Kel_AppendStringsToObj (kelStubsPtr->kel_AppendStringsToObj)
#define Kel_AppendToObj (kelStubsPtr->kel_AppendToObj)
#define Kel_ConcatObj (kelStubsPtr->kel_ConcatObj)
#define Kel_ConvertToType (kelStubsPtr->kel_ConvertToType)
#define Kel_DbDecrRefCount (kelStubsPtr->kel_DbDecrRefCount)
#define Kel_DbIncrRefCount (kelStubsPtr->kel_DbIncrRefCount)
#define Kel_DbIsShared (kelStubsPtr->kel_DbIsShared)
#define Kel_DbNewBooleanObj (kelStubsPtr->kel_DbNewBooleanObj)
#define Kel_DbNewByteArrayObj (kelStubsPtr->kel_DbNewByteArrayObj)
#define Kel_DbNewDoubleObj (kelStubsPtr->kel_DbNewDoubleObj)
#define Kel_DbNewListObj (kelStubsPtr->kel_DbNewListObj)
#define Kel_DbNewLongObj (kelStubsPtr->kel_DbNewLongObj)
#define Kel_DbNewObj (kelStubsPtr->kel_DbNewObj)
#define Kel_DbNewStringObj (kelStubsPtr->kel_DbNewStringObj)
#define Kel_DuplicateObj (kelStubsPtr->kel_DuplicateObj)
/* The one public name here without an underscore, and its slot is spelled the same way with a
   small k. Every macro differs from its slot in that first letter, which keeps the slot name in
   the expansion from looking like the macro again. */
#define KelFreeObj (kelStubsPtr->kelFreeObj)
#define Kel_GetBoolean (kelStubsPtr->kel_GetBoolean)
#define Kel_GetBooleanFromObj (kelStubsPtr->kel_GetBooleanFromObj)
#define Kel_GetByteArrayFromObj (kelStubsPtr->kel_GetByteArrayFromObj)
#define Kel_GetDouble (kelStubsPtr->kel_GetDouble)
#define Kel_GetDoubleFromObj (kelStubsPtr->kel_GetDoubleFromObj)
#define Kel_GetIndexFromObj (kelStubsPtr->kel_GetIndexFromObj)
#define Kel_GetInt (kelStubsPtr->kel_GetInt)
#define Kel_GetIntFromObj (kelStubsPtr->kel_GetIntFromObj)
#define Kel_GetLongFromObj (kelStubsPtr->kel_GetLongFromObj)
#define Kel_GetObjType (kelStubsPtr->kel_GetObjType)
#define Kel_GetStringFromObj (kelStubsPtr->kel_GetStringFromObj)
#define Kel_InvalidateStringRep (kelStubsPtr->kel_InvalidateStringRep)
#define Kel_ListObjAppendList (kelStubsPtr->kel_ListObjAppendList)
#define Kel_ListObjAppendElement (kelStubsPtr->kel_ListObjAppendElement)
#define Kel_ListObjGetElements (kelStubsPtr->kel_ListObjGetElements)
#define Kel_ListObjIndex (kelStubsPtr->kel_ListObjIndex)
#define Kel_ListObjLength (kelStubsPtr->kel_ListObjLength)
#define Kel_ListObjReplace (kelStubsPtr->kel_ListObjReplace)
#define Kel_NewBooleanObj (kelStubsPtr->kel_NewBooleanObj)
#define Kel_NewByteArrayObj (kelStubsPtr->kel_NewByteArrayObj)
#define Kel_NewDoubleObj (kelStubsPtr->kel_NewDoubleObj)
#define Kel_NewIntObj (kelStubsPtr->kel_NewIntObj)
#define Kel_NewListObj (kelStubsPtr->kel_NewListObj)
#define Kel_NewLongObj (kelStubsPtr->kel_NewLongObj)
#define Kel_NewObj (kelStubsPtr->kel_NewObj)
#define Kel_NewStringObj (kelStubsPtr->kel_NewStringObj)
#define Kel_SetBooleanObj (kelStubsPtr->kel_SetBooleanObj)
#define Kel_SetByteArrayLength (kelStubsPtr->kel_SetByteArrayLength)
#define Kel_SetByteArrayObj (kelStubsPtr->kel_SetByteArrayObj)
#define Kel_SetDoubleObj (kelStubsPtr->kel_SetDoubleObj)
#define Kel_SetIntObj (kelStubsPtr->kel_SetIntObj)
#define Kel_SetListObj (kelStubsPtr->kel_SetListObj)
#define Kel_SetLongObj (kelStubsPtr->kel_SetLongObj)
#define Kel_SetObjLength (kelStubsPtr->kel_SetObjLength)
#define Kel_SetStringObj (kelStubsPtr->kel_SetStringObj)
#define Kel_AddErrorInfo (kelStubsPtr->kel_AddErrorInfo)
#define Kel_AddObjErrorInfo (kelStubsPtr->kel_AddObjErrorInfo)
#define Kel_AllowExceptions (kelStubsPtr->kel_AllowExceptions)
#define Kel_AppendElement (kelStubsPtr->kel_AppendElement)
#define Kel_AppendResult (kelStubsPtr->kel_AppendResult)
#define Kel_AsyncCreate (kelStubsPtr->kel_AsyncCreate)
#define Kel_AsyncDelete (kelStubsPtr->kel_AsyncDelete)
#define Kel_AsyncInvoke (kelStubsPtr->kel_AsyncInvoke)
#define Kel_AsyncMark (kelStubsPtr->kel_AsyncMark)
#define Kel_AsyncReady (kelStubsPtr->kel_AsyncReady)
#define Kel_BackgroundError (kelStubsPtr->kel_BackgroundError)
#define Kel_Backslash (kelStubsPtr->kel_Backslash)
#define Kel_BadChannelOption (kelStubsPtr->kel_BadChannelOption)
#define Kel_CallWhenDeleted (kelStubsPtr->kel_CallWhenDeleted)
#define Kel_CancelIdleCall (kelStubsPtr->kel_CancelIdleCall)
#define Kel_Close (kelStubsPtr->kel_Close)
#define Kel_CommandComplete (kelStubsPtr->kel_CommandComplete)
#define Kel_Concat (kelStubsPtr->kel_Concat)
#define Kel_ConvertElement (kelStubsPtr->kel_ConvertElement)
#define Kel_ConvertCountedElement (kelStubsPtr->kel_ConvertCountedElement)
#define Kel_CreateAlias (kelStubsPtr->kel_CreateAlias)
#define Kel_CreateAliasObj (kelStubsPtr->kel_CreateAliasObj)
#define Kel_CreateChannel (kelStubsPtr->kel_CreateChannel)
#define Kel_CreateChannelHandler (kelStubsPtr->kel_CreateChannelHandler)
#define Kel_CreateCloseHandler (kelStubsPtr->kel_CreateCloseHandler)
#define Kel_CreateCommand (kelStubsPtr->kel_CreateCommand)
#define Kel_CreateEventSource (kelStubsPtr->kel_CreateEventSource)
#define Kel_CreateExitHandler (kelStubsPtr->kel_CreateExitHandler)
#define Kel_CreateInterp (kelStubsPtr->kel_CreateInterp)
#define Kel_CreateMathFunc (kelStubsPtr->kel_CreateMathFunc)
#define Kel_CreateObjCommand (kelStubsPtr->kel_CreateObjCommand)
#define Kel_CreateSlave (kelStubsPtr->kel_CreateSlave)
#define Kel_CreateTimerHandler (kelStubsPtr->kel_CreateTimerHandler)
#define Kel_CreateTrace (kelStubsPtr->kel_CreateTrace)
#define Kel_DeleteAssocData (kelStubsPtr->kel_DeleteAssocData)
#define Kel_DeleteChannelHandler (kelStubsPtr->kel_DeleteChannelHandler)
#define Kel_DeleteCloseHandler (kelStubsPtr->kel_DeleteCloseHandler)
#define Kel_DeleteCommand (kelStubsPtr->kel_DeleteCommand)
#define Kel_DeleteCommandFromToken (kelStubsPtr->kel_DeleteCommandFromToken)
#define Kel_DeleteEvents (kelStubsPtr->kel_DeleteEvents)
#define Kel_DeleteEventSource (kelStubsPtr->kel_DeleteEventSource)
#define Kel_DeleteExitHandler (kelStubsPtr->kel_DeleteExitHandler)
#define Kel_DeleteHashEntry (kelStubsPtr->kel_DeleteHashEntry)
#define Kel_DeleteHashTable (kelStubsPtr->kel_DeleteHashTable)
#define Kel_DeleteInterp (kelStubsPtr->kel_DeleteInterp)
/* Slot 112 directly follows slot 110 in this list because reserved111 has no macro. The macros use
   member names, not numbers, so their own order has no effect on which function is called. */
#define Kel_DeleteTimerHandler (kelStubsPtr->kel_DeleteTimerHandler)
#define Kel_DeleteTrace (kelStubsPtr->kel_DeleteTrace)
#define Kel_DontCallWhenDeleted (kelStubsPtr->kel_DontCallWhenDeleted)
#define Kel_DoOneEvent (kelStubsPtr->kel_DoOneEvent)
#define Kel_DoWhenIdle (kelStubsPtr->kel_DoWhenIdle)
#define Kel_DStringAppend (kelStubsPtr->kel_DStringAppend)
#define Kel_DStringAppendElement (kelStubsPtr->kel_DStringAppendElement)
#define Kel_DStringEndSublist (kelStubsPtr->kel_DStringEndSublist)
#define Kel_DStringFree (kelStubsPtr->kel_DStringFree)
#define Kel_DStringGetResult (kelStubsPtr->kel_DStringGetResult)
#define Kel_DStringInit (kelStubsPtr->kel_DStringInit)
#define Kel_DStringResult (kelStubsPtr->kel_DStringResult)
#define Kel_DStringSetLength (kelStubsPtr->kel_DStringSetLength)
#define Kel_DStringStartSublist (kelStubsPtr->kel_DStringStartSublist)
#define Kel_Eof (kelStubsPtr->kel_Eof)
#define Kel_ErrnoId (kelStubsPtr->kel_ErrnoId)
#define Kel_ErrnoMsg (kelStubsPtr->kel_ErrnoMsg)
/* The preprocessor replaces whole identifiers only, so this macro does not touch longer names such
   as Kel_EvalFile or Kel_EvalObjv, which have entries of their own. */
#define Kel_Eval (kelStubsPtr->kel_Eval)
#define Kel_EvalFile (kelStubsPtr->kel_EvalFile)
#define Kel_EvalObj (kelStubsPtr->kel_EvalObj)
#define Kel_EventuallyFree (kelStubsPtr->kel_EventuallyFree)
#define Kel_Exit (kelStubsPtr->kel_Exit)
#define Kel_ExposeCommand (kelStubsPtr->kel_ExposeCommand)
#define Kel_ExprBoolean (kelStubsPtr->kel_ExprBoolean)
#define Kel_ExprBooleanObj (kelStubsPtr->kel_ExprBooleanObj)
#define Kel_ExprDouble (kelStubsPtr->kel_ExprDouble)
#define Kel_ExprDoubleObj (kelStubsPtr->kel_ExprDoubleObj)
#define Kel_ExprLong (kelStubsPtr->kel_ExprLong)
#define Kel_ExprLongObj (kelStubsPtr->kel_ExprLongObj)
#define Kel_ExprObj (kelStubsPtr->kel_ExprObj)
#define Kel_ExprString (kelStubsPtr->kel_ExprString)
#define Kel_Finalize (kelStubsPtr->kel_Finalize)
#define Kel_FindExecutable (kelStubsPtr->kel_FindExecutable)
#define Kel_FirstHashEntry (kelStubsPtr->kel_FirstHashEntry)
#define Kel_Flush (kelStubsPtr->kel_Flush)
#define Kel_FreeResult (kelStubsPtr->kel_FreeResult)
#define Kel_GetAlias (kelStubsPtr->kel_GetAlias)
#define Kel_GetAliasObj (kelStubsPtr->kel_GetAliasObj)
#define Kel_GetAssocData (kelStubsPtr->kel_GetAssocData)
#define Kel_GetChannel (kelStubsPtr->kel_GetChannel)
#define Kel_GetChannelBufferSize (kelStubsPtr->kel_GetChannelBufferSize)
#define Kel_GetChannelHandle (kelStubsPtr->kel_GetChannelHandle)
#define Kel_GetChannelInstanceData (kelStubsPtr->kel_GetChannelInstanceData)
#define Kel_GetChannelMode (kelStubsPtr->kel_GetChannelMode)
#define Kel_GetChannelName (kelStubsPtr->kel_GetChannelName)
#define Kel_GetChannelOption (kelStubsPtr->kel_GetChannelOption)
#define Kel_GetChannelType (kelStubsPtr->kel_GetChannelType)
#define Kel_GetCommandInfo (kelStubsPtr->kel_GetCommandInfo)
#define Kel_GetCommandName (kelStubsPtr->kel_GetCommandName)
#define Kel_GetErrno (kelStubsPtr->kel_GetErrno)
#define Kel_GetHostName (kelStubsPtr->kel_GetHostName)
#define Kel_GetInterpPath (kelStubsPtr->kel_GetInterpPath)
#define Kel_GetMaster (kelStubsPtr->kel_GetMaster)
#define Kel_GetNameOfExecutable (kelStubsPtr->kel_GetNameOfExecutable)
#define Kel_GetObjResult (kelStubsPtr->kel_GetObjResult)
#define Kel_GetPathType (kelStubsPtr->kel_GetPathType)
#define Kel_Gets (kelStubsPtr->kel_Gets)
#define Kel_GetsObj (kelStubsPtr->kel_GetsObj)
#define Kel_GetServiceMode (kelStubsPtr->kel_GetServiceMode)
#define Kel_GetSlave (kelStubsPtr->kel_GetSlave)
#define Kel_GetStdChannel (kelStubsPtr->kel_GetStdChannel)
#define Kel_GetStringResult (kelStubsPtr->kel_GetStringResult)
#define Kel_GetVar (kelStubsPtr->kel_GetVar)
#define Kel_GetVar2 (kelStubsPtr->kel_GetVar2)
#define Kel_GlobalEval (kelStubsPtr->kel_GlobalEval)
#define Kel_GlobalEvalObj (kelStubsPtr->kel_GlobalEvalObj)
#define Kel_HideCommand (kelStubsPtr->kel_HideCommand)
/* Not to be confused with Kel_InitStubs, which has no macro: that function fills kelStubsPtr and
   so cannot be called through it. It must be linked into the extension itself. */
#define Kel_Init (kelStubsPtr->kel_Init)
#define Kel_InitHashTable (kelStubsPtr->kel_InitHashTable)
#define Kel_InputBlocked (kelStubsPtr->kel_InputBlocked)
#define Kel_InputBuffered (kelStubsPtr->kel_InputBuffered)
#define Kel_InterpDeleted (kelStubsPtr->kel_InterpDeleted)
#define Kel_IsSafe (kelStubsPtr->kel_IsSafe)
#define Kel_JoinPath (kelStubsPtr->kel_JoinPath)
#define Kel_LinkVar (kelStubsPtr->kel_LinkVar)
/* The list passes from slot 187 to slot 189, leaving out reserved188. Extension code that needs a
   function with no entry here would need it as an ordinary linked symbol. */
#define Kel_MakeFileChannel (kelStubsPtr->kel_MakeFileChannel)
#define Kel_MakeSafe (kelStubsPtr->kel_MakeSafe)
#define Kel_MakeTcpClientChannel (kelStubsPtr->kel_MakeTcpClientChannel)
#define Kel_Merge (kelStubsPtr->kel_Merge)
#define Kel_NextHashEntry (kelStubsPtr->kel_NextHashEntry)
#define Kel_NotifyChannel (kelStubsPtr->kel_NotifyChannel)
#define Kel_ObjGetVar2 (kelStubsPtr->kel_ObjGetVar2)
#define Kel_ObjSetVar2 (kelStubsPtr->kel_ObjSetVar2)
#define Kel_OpenFileChannel (kelStubsPtr->kel_OpenFileChannel)
#define Kel_OpenTcpClient (kelStubsPtr->kel_OpenTcpClient)
#define Kel_OpenTcpServer (kelStubsPtr->kel_OpenTcpServer)
#define Kel_Preserve (kelStubsPtr->kel_Preserve)
#define Kel_PrintDouble (kelStubsPtr->kel_PrintDouble)
#define Kel_PutEnv (kelStubsPtr->kel_PutEnv)
#define Kel_PosixError (kelStubsPtr->kel_PosixError)
#define Kel_QueueEvent (kelStubsPtr->kel_QueueEvent)
#define Kel_Read (kelStubsPtr->kel_Read)
#define Kel_RecordAndEval (kelStubsPtr->kel_RecordAndEval)
#define Kel_RecordAndEvalObj (kelStubsPtr->kel_RecordAndEvalObj)
#define Kel_RegisterChannel (kelStubsPtr->kel_RegisterChannel)
#define Kel_RegisterObjType (kelStubsPtr->kel_RegisterObjType)
#define Kel_RegExpCompile (kelStubsPtr->kel_RegExpCompile)
#define Kel_RegExpExec (kelStubsPtr->kel_RegExpExec)
#define Kel_RegExpMatch (kelStubsPtr->kel_RegExpMatch)
#define Kel_RegExpRange (kelStubsPtr->kel_RegExpRange)
#define Kel_Release (kelStubsPtr->kel_Release)
#define Kel_ResetResult (kelStubsPtr->kel_ResetResult)
#define Kel_ScanElement (kelStubsPtr->kel_ScanElement)
#define Kel_ScanCountedElement (kelStubsPtr->kel_ScanCountedElement)
#define Kel_Seek (kelStubsPtr->kel_Seek)
#define Kel_ServiceAll (kelStubsPtr->kel_ServiceAll)
#define Kel_ServiceEvent (kelStubsPtr->kel_ServiceEvent)
#define Kel_SetAssocData (kelStubsPtr->kel_SetAssocData)
#define Kel_SetChannelBufferSize (kelStubsPtr->kel_SetChannelBufferSize)
#define Kel_SetChannelOption (kelStubsPtr->kel_SetChannelOption)
#define Kel_SetCommandInfo (kelStubsPtr->kel_SetCommandInfo)
#define Kel_SetErrno (kelStubsPtr->kel_SetErrno)
#define Kel_SetErrorCode (kelStubsPtr->kel_SetErrorCode)
#define Kel_SetMaxBlockTime (kelStubsPtr->kel_SetMaxBlockTime)
#define Kel_SetPanicProc (kelStubsPtr->kel_SetPanicProc)
#define Kel_SetRecursionLimit (kelStubsPtr->kel_SetRecursionLimit)
#define Kel_SetResult (kelStubsPtr->kel_SetResult)
#define Kel_SetServiceMode (kelStubsPtr->kel_SetServiceMode)
#define Kel_SetObjErrorCode (kelStubsPtr->kel_SetObjErrorCode)
#define Kel_SetObjResult (kelStubsPtr->kel_SetObjResult)
#define Kel_SetStdChannel (kelStubsPtr->kel_SetStdChannel)
#define Kel_SetVar (kelStubsPtr->kel_SetVar)
#define Kel_SetVar2 (kelStubsPtr->kel_SetVar2)
#define Kel_SignalId (kelStubsPtr->kel_SignalId)
#define Kel_SignalMsg (kelStubsPtr->kel_SignalMsg)
#define Kel_SourceRCFile (kelStubsPtr->kel_SourceRCFile)
#define Kel_SplitList (kelStubsPtr->kel_SplitList)
#define Kel_SplitPath (kelStubsPtr->kel_SplitPath)
#define Kel_StaticPackage (kelStubsPtr->kel_StaticPackage)
#define Kel_StringMatch (kelStubsPtr->kel_StringMatch)
#define Kel_Tell (kelStubsPtr->kel_Tell)
#define Kel_TraceVar (kelStubsPtr->kel_TraceVar)
#define Kel_TraceVar2 (kelStubsPtr->kel_TraceVar2)
#define Kel_TranslateFileName (kelStubsPtr->kel_TranslateFileName)
#define Kel_Ungets (kelStubsPtr->kel_Ungets)
#define Kel_UnlinkVar (kelStubsPtr->kel_UnlinkVar)
#define Kel_UnregisterChannel (kelStubsPtr->kel_UnregisterChannel)
#define Kel_UnsetVar (kelStubsPtr->kel_UnsetVar)
#define Kel_UnsetVar2 (kelStubsPtr->kel_UnsetVar2)
#define Kel_UntraceVar (kelStubsPtr->kel_UntraceVar)
#define Kel_UntraceVar2 (kelStubsPtr->kel_UntraceVar2)
#define Kel_UpdateLinkedVar (kelStubsPtr->kel_UpdateLinkedVar)
#define Kel_UpVar (kelStubsPtr->kel_UpVar)
#define Kel_UpVar2 (kelStubsPtr->kel_UpVar2)
#define Kel_VarEval (kelStubsPtr->kel_VarEval)
#define Kel_VarTraceInfo (kelStubsPtr->kel_VarTraceInfo)
#define Kel_VarTraceInfo2 (kelStubsPtr->kel_VarTraceInfo2)
#define Kel_Write (kelStubsPtr->kel_Write)
#define Kel_WrongNumArgs (kelStubsPtr->kel_WrongNumArgs)
#define Kel_DumpActiveMemory (kelStubsPtr->kel_DumpActiveMemory)
#define Kel_ValidateAllMemory (kelStubsPtr->kel_ValidateAllMemory)
#define Kel_AppendResultVA (kelStubsPtr->kel_AppendResultVA)
#define Kel_AppendStringsToObjVA (kelStubsPtr->kel_AppendStringsToObjVA)
#define Kel_HashStats (kelStubsPtr->kel_HashStats)
#define Kel_ParseVar (kelStubsPtr->kel_ParseVar)
#define Kel_PkgPresent (kelStubsPtr->kel_PkgPresent)
#define Kel_PkgPresentEx (kelStubsPtr->kel_PkgPresentEx)
#define Kel_PkgProvide (kelStubsPtr->kel_PkgProvide)
#define Kel_PkgRequire (kelStubsPtr->kel_PkgRequire)
#define Kel_SetErrorCodeVA (kelStubsPtr->kel_SetErrorCodeVA)
#define Kel_VarEvalVA (kelStubsPtr->kel_VarEvalVA)
#define Kel_WaitPid (kelStubsPtr->kel_WaitPid)
/* Slot 279, after the gap left by reserved278. Since it goes through the table, it cannot be used
   to find the interpreter's version before binding; the version argument of Kel_InitStubs serves
   that purpose. */
#define Kel_GetVersion (kelStubsPtr->kel_GetVersion)
#define Kel_InitMemory (kelStubsPtr->kel_InitMemory)
#define Kel_StackChannel (kelStubsPtr->kel_StackChannel)
#define Kel_UnstackChannel (kelStubsPtr->kel_UnstackChannel)
#define Kel_GetStackedChannel (kelStubsPtr->kel_GetStackedChannel)
#define Kel_SetMainLoop (kelStubsPtr->kel_SetMainLoop)
#define Kel_AppendObjToObj (kelStubsPtr->kel_AppendObjToObj)
#define Kel_CreateEncoding (kelStubsPtr->kel_CreateEncoding)
#define Kel_CreateThreadExitHandler (kelStubsPtr->kel_CreateThreadExitHandler)
#define Kel_DeleteThreadExitHandler (kelStubsPtr->kel_DeleteThreadExitHandler)
#define Kel_DiscardResult (kelStubsPtr->kel_DiscardResult)
#define Kel_EvalEx (kelStubsPtr->kel_EvalEx)
#define Kel_EvalObjv (kelStubsPtr->kel_EvalObjv)
#define Kel_EvalObjEx (kelStubsPtr->kel_EvalObjEx)
#define Kel_ExitThread (kelStubsPtr->kel_ExitThread)
#define Kel_ExternalToUtf (kelStubsPtr->kel_ExternalToUtf)
#define Kel_ExternalToUtfDString (kelStubsPtr->kel_ExternalToUtfDString)
#define Kel_FinalizeThread (kelStubsPtr->kel_FinalizeThread)
#define Kel_FinalizeNotifier (kelStubsPtr->kel_FinalizeNotifier)
#define Kel_FreeEncoding (kelStubsPtr->kel_FreeEncoding)
#define Kel_GetCurrentThread (kelStubsPtr->kel_GetCurrentThread)
#define Kel_GetEncoding (kelStubsPtr->kel_GetEncoding)
#define Kel_GetEncodingName (kelStubsPtr->kel_GetEncodingName)
#define Kel_GetEncodingNames (kelStubsPtr->kel_GetEncodingNames)
#define Kel_GetIndexFromObjStruct (kelStubsPtr->kel_GetIndexFromObjStruct)
#define Kel_GetThreadData (kelStubsPtr->kel_GetThreadData)
#define Kel_GetVar2Ex (kelStubsPtr->kel_GetVar2Ex)
#define Kel_InitNotifier (kelStubsPtr->kel_InitNotifier)
/* Each lock and unlock loads kelStubsPtr and makes an indirect call into the interpreter library.
   All extensions therefore share one implementation of Kel_Mutex, which lets them lock mutexes
   that another library created. */
#define Kel_MutexLock (kelStubsPtr->kel_MutexLock)
#define Kel_MutexUnlock (kelStubsPtr->kel_MutexUnlock)
#define Kel_ConditionNotify (kelStubsPtr->kel_ConditionNotify)
#define Kel_ConditionWait (kelStubsPtr->kel_ConditionWait)
#define Kel_NumUtfChars (kelStubsPtr->kel_NumUtfChars)
#define Kel_ReadChars (kelStubsPtr->kel_ReadChars)
#define Kel_RestoreResult (kelStubsPtr->kel_RestoreResult)
#define Kel_SaveResult (kelStubsPtr->kel_SaveResult)
#define Kel_SetSystemEncoding (kelStubsPtr->kel_SetSystemEncoding)
#define Kel_SetVar2Ex (kelStubsPtr->kel_SetVar2Ex)
#define Kel_ThreadAlert (kelStubsPtr->kel_ThreadAlert)
#define Kel_ThreadQueueEvent (kelStubsPtr->kel_ThreadQueueEvent)
#define Kel_UniCharAtIndex (kelStubsPtr->kel_UniCharAtIndex)
#define Kel_UniCharToLower (kelStubsPtr->kel_UniCharToLower)
#define Kel_UniCharToTitle (kelStubsPtr->kel_UniCharToTitle)
#define Kel_UniCharToUpper (kelStubsPtr->kel_UniCharToUpper)
#define Kel_UniCharToUtf (kelStubsPtr->kel_UniCharToUtf)
#define Kel_UtfAtIndex (kelStubsPtr->kel_UtfAtIndex)
#define Kel_UtfCharComplete (kelStubsPtr->kel_UtfCharComplete)
#define Kel_UtfBackslash (kelStubsPtr->kel_UtfBackslash)
#define Kel_UtfFindFirst (kelStubsPtr->kel_UtfFindFirst)
#define Kel_UtfFindLast (kelStubsPtr->kel_UtfFindLast)
#define Kel_UtfNext (kelStubsPtr->kel_UtfNext)
#define Kel_UtfPrev (kelStubsPtr->kel_UtfPrev)
#define Kel_UtfToExternal (kelStubsPtr->kel_UtfToExternal)
#define Kel_UtfToExternalDString (kelStubsPtr->kel_UtfToExternalDString)
#define Kel_UtfToLower (kelStubsPtr->kel_UtfToLower)
#define Kel_UtfToTitle (kelStubsPtr->kel_UtfToTitle)
#define Kel_UtfToUniChar (kelStubsPtr->kel_UtfToUniChar)
#define Kel_UtfToUpper (kelStubsPtr->kel_UtfToUpper)
#define Kel_WriteChars (kelStubsPtr->kel_WriteChars)
#define Kel_WriteObj (kelStubsPtr->kel_WriteObj)
#define Kel_GetString (kelStubsPtr->kel_GetString)
#define Kel_GetDefaultEncodingDir (kelStubsPtr->kel_GetDefaultEncodingDir)
#define Kel_SetDefaultEncodingDir (kelStubsPtr->kel_SetDefaultEncodingDir)
#define Kel_AlertNotifier (kelStubsPtr->kel_AlertNotifier)
#define Kel_ServiceModeHook (kelStubsPtr->kel_ServiceModeHook)
#define Kel_UniCharIsAlnum (kelStubsPtr->kel_UniCharIsAlnum)
#define Kel_UniCharIsAlpha (kelStubsPtr->kel_UniCharIsAlpha)
#define Kel_UniCharIsDigit (kelStubsPtr->kel_UniCharIsDigit)
#define Kel_UniCharIsLower (kelStubsPtr->kel_UniCharIsLower)
#define Kel_UniCharIsSpace (kelStubsPtr->kel_UniCharIsSpace)
#define Kel_UniCharIsUpper (kelStubsPtr->kel_UniCharIsUpper)
#define Kel_UniCharIsWordChar (kelStubsPtr->kel_UniCharIsWordChar)
#define Kel_UniCharLen (kelStubsPtr->kel_UniCharLen)
#define Kel_UniCharNcmp (kelStubsPtr->kel_UniCharNcmp)
#define Kel_UniCharToUtfDString (kelStubsPtr->kel_UniCharToUtfDString)
#define Kel_UtfToUniCharDString (kelStubsPtr->kel_UtfToUniCharDString)
#define Kel_GetRegExpFromObj (kelStubsPtr->kel_GetRegExpFromObj)
#define Kel_EvalTokens (kelStubsPtr->kel_EvalTokens)
#define Kel_FreeParse (kelStubsPtr->kel_FreeParse)
#define Kel_LogCommandInfo (kelStubsPtr->kel_LogCommandInfo)
#define Kel_ParseBraces (kelStubsPtr->kel_ParseBraces)
#define Kel_ParseCommand (kelStubsPtr->kel_ParseCommand)
#define Kel_ParseExpr (kelStubsPtr->kel_ParseExpr)
#define Kel_ParseQuotedString (kelStubsPtr->kel_ParseQuotedString)
#define Kel_ParseVarName (kelStubsPtr->kel_ParseVarName)
#define Kel_GetCwd (kelStubsPtr->kel_GetCwd)
#define Kel_Chdir (kelStubsPtr->kel_Chdir)
#define Kel_Access (kelStubsPtr->kel_Access)
/* Only the function name is routed through the table; the struct stat type in the call still comes
   from the system headers the extension was compiled with. */
#define Kel_Stat (kelStubsPtr->kel_Stat)
#define Kel_UtfNcmp (kelStubsPtr->kel_UtfNcmp)
#define Kel_UtfNcasecmp (kelStubsPtr->kel_UtfNcasecmp)
#define Kel_StringCaseMatch (kelStubsPtr->kel_StringCaseMatch)
#define Kel_UniCharIsControl (kelStubsPtr->kel_UniCharIsControl)
#define Kel_UniCharIsGraph (kelStubsPtr->kel_UniCharIsGraph)
#define Kel_UniCharIsPrint (kelStubsPtr->kel_UniCharIsPrint)
#define Kel_UniCharIsPunct (kelStubsPtr->kel_UniCharIsPunct)
#define Kel_RegExpExecObj (kelStubsPtr->kel_RegExpExecObj)
#define Kel_RegExpGetInfo (kelStubsPtr->kel_RegExpGetInfo)
#define Kel_NewUnicodeObj (kelStubsPtr->kel_NewUnicodeObj)
#define Kel_SetUnicodeObj (kelStubsPtr->kel_SetUnicodeObj)
#define Kel_GetCharLength (kelStubsPtr->kel_GetCharLength)
#define Kel_GetUniChar (kelStubsPtr->kel_GetUniChar)
#define Kel_GetUnicode (kelStubsPtr->kel_GetUnicode)
#define Kel_GetRange (kelStubsPtr->kel_GetRange)
#define Kel_AppendUnicodeToObj (kelStubsPtr->kel_AppendUnicodeToObj)
#define Kel_RegExpMatchObj (kelStubsPtr->kel_RegExpMatchObj)
#define Kel_SetNotifier (kelStubsPtr->kel_SetNotifier)
#define Kel_GetAllocMutex (kelStubsPtr->kel_GetAllocMutex)
#define Kel_GetChannelNames (kelStubsPtr->kel_GetChannelNames)
#define Kel_GetChannelNamesEx (kelStubsPtr->kel_GetChannelNamesEx)
#define Kel_ProcObjCmd (kelStubsPtr->kel_ProcObjCmd)
#define Kel_ConditionFinalize (kelStubsPtr->kel_ConditionFinalize)
#define Kel_MutexFinalize (kelStubsPtr->kel_MutexFinalize)
#define Kel_CreateThread (kelStubsPtr->kel_CreateThread)
#define Kel_ReadRaw (kelStubsPtr->kel_ReadRaw)
#define Kel_WriteRaw (kelStubsPtr->kel_WriteRaw)
#define Kel_GetTopChannel (kelStubsPtr->kel_GetTopChannel)
#define Kel_ChannelBuffered (kelStubsPtr->kel_ChannelBuffered)
#define Kel_ChannelName (kelStubsPtr->kel_ChannelName)
#define Kel_ChannelVersion (kelStubsPtr->kel_ChannelVersion)
#define Kel_ChannelBlockModeProc (kelStubsPtr->kel_ChannelBlockModeProc)
#define Kel_ChannelCloseProc (kelStubsPtr->kel_ChannelCloseProc)
#define Kel_ChannelClose2Proc (kelStubsPtr->kel_ChannelClose2Proc)
#define Kel_ChannelInputProc (kelStubsPtr->kel_ChannelInputProc)
#define Kel_ChannelOutputProc (kelStubsPtr->kel_ChannelOutputProc)
#define Kel_ChannelSeekProc (kelStubsPtr->kel_ChannelSeekProc)
#define Kel_ChannelSetOptionProc (kelStubsPtr->kel_ChannelSetOptionProc)
#define Kel_ChannelGetOptionProc (kelStubsPtr->kel_ChannelGetOptionProc)
#define Kel_ChannelWatchProc (kelStubsPtr->kel_ChannelWatchProc)
#define Kel_ChannelGetHandleProc (kelStubsPtr->kel_ChannelGetHandleProc)
#define Kel_ChannelFlushProc (kelStubsPtr->kel_ChannelFlushProc)
/* The last of 405 macros, one for each of the 412 slots except the seven placeholders. A slot
   added to the table needs its line here as well; without it, a call in an extension would refer
   to the plain symbol and fail to link or load where the interpreter library is not linked in. */
#define Kel_ChannelHandlerProc (kelStubsPtr->kel_ChannelHandlerProc)
#endif /* KEL_USE_STUBS */

#endif /* KEL_DECLS_H */
