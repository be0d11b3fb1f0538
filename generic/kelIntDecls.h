/* The internal function table of the interpreter library and, for libraries built with
 * KEL_USE_STUBS, the macros that route those internal calls through it. */
#ifndef KEL_INT_DECLS_H
#define KEL_INT_DECLS_H

#include "kelInt.h"

/* Lays out the interpreter library's internal functions as one table of pointers and, in builds
   that define KEL_USE_STUBS, turns each listed function name into a call through that table. The
   path of such a call is name, macro, kelIntStubsPtr, slot, function, so kelIntStubsPtr must be
   declared and set before the first one. A field's position in the table is its binary contract,
   and each macro only has to name the right field. CompileEnv is declared here at file scope
   because C would otherwise give the tag in a parameter list its own prototype scope, making it a
   different, incompatible type. */
struct CompileEnv;
/* A forward declaration is enough, as the table only passes pointers to this type. Code that looks
   inside the structure needs its full definition. */
struct AuxDataType;
struct InstructionInfo;

#ifdef __cplusplus
extern "C" {
#endif

/* Callers compiled against this layout hold fixed offsets, so a slot must not be moved, removed or
   given another signature; a new function goes at the end. The number after each entry counts from
   kelAccess and leaves out the two header fields. With 8-byte pointers and a 4-byte unsigned int,
   magic is at 0, hooks at 8 after padding, and slot n at 16 + 8n, which puts kelCleanupCommand,
   slot 6, at byte 64. */
typedef struct KelIntStubs {
    /* Being the first member, it lies at offset 0 whatever follows, so it can be read before
       anything else about the table is relied on. */
    unsigned int magic;
    /* Untyped, so a reader has to convert it to the right type first. It takes up space before
       slot 0, and removing it would shift every function in the table. */
    const void *hooks;

    /* Has the same signature as kelpAccess in slot 68, yet is a separate entry. Mixing the two up
       compiles without a warning, so check the name as well as the types when filling the table. */
    int (*kelAccess)(const char *path, int mode); /* 0 */
    int (*kelAccessDeleteProc)(KelAccessProc *proc); /* 1 */
    int (*kelAccessInsertProc)(KelAccessProc *proc); /* 2 */
    void (*kelAllocateFreeObjects)(void); /* 3 */
    /* Reserved entries keep the later slots at their numbers: without this one and the next,
       kelCleanupCommand would slide from 6 to 4. This relies on void * being as large as a
       function pointer. A void * cannot be called, so use of a reserved slot as a function is
       stopped at compile time. */
    void *reserved4;
    void *reserved5;
    void (*kelCleanupCommand)(Command *cmdPtr); /* 6 */
    int (*kelCopyAndCollapse)(int count, const char *src, char *dst); /* 7 */
    int (*kelCopyChannel)(Kel_Interp *interp, Kel_Channel inChan, Kel_Channel outChan, int toRead,
        Kel_Obj *cmdPtr); /* 8 */
    void *reserved9;
    int (*kelCreateProc)(Kel_Interp *interp, Namespace *nsPtr, const char *procName,
        Kel_Obj *argsPtr, Kel_Obj *bodyPtr, Proc **procPtrPtr); /* 10 */
    void (*kelDeleteCompiledLocalVars)(Interp *iPtr, CallFrame *framePtr); /* 11 */
    void (*kelDeleteVars)(Interp *iPtr, Kel_HashTable *tablePtr); /* 12 */
    /* The separators and tail strings are not const, so the signature does not promise to leave
       them unchanged. Pass writable buffers rather than string literals. */
    int (*kelDoGlob)(Kel_Interp *interp, char *separators, Kel_DString *headPtr, char *tail,
        GlobTypeData *types); /* 13 */
    void (*kelDumpMemoryInfo)(FILE *outFile); /* 14 */
    void *reserved15;
    void (*kelExprFloatError)(Kel_Interp *interp, double value); /* 16 */
    int (*kelFileAttrsCmd)(Kel_Interp *interp, int objc, Kel_Obj *const objv[]); /* 17 */
    /* This and the next three entries take argc and a plain char **, while kelFileAttrsCmd just
       above takes an array of Kel_Obj pointers. The function types differ, so a cast that forces
       one into the other's place would make the callee misread its arguments. */
    int (*kelFileCopyCmd)(Kel_Interp *interp, int argc, char **argv); /* 18 */
    int (*kelFileDeleteCmd)(Kel_Interp *interp, int argc, char **argv); /* 19 */
    int (*kelFileMakeDirsCmd)(Kel_Interp *interp, int argc, char **argv); /* 20 */
    int (*kelFileRenameCmd)(Kel_Interp *interp, int argc, char **argv); /* 21 */
    /* Besides the int result, four pointer parameters are there to carry results back: the
       element, the next position, the size and the brace indicator. The list comes with an
       explicit length. */
    int (*kelFindElement)(Kel_Interp *interp, const char *list, int listLength,
        const char **elementPtr, const char **nextPtr, int *sizePtr, int *bracePtr); /* 22 */
    Proc *(*kelFindProc)(Interp *iPtr, const char *procName); /* 23 */
    int (*kelFormatInt)(char *buffer, long n); /* 24 */
    void (*kelFreePackageInfo)(Interp *iPtr); /* 25 */
    void *reserved26;
    /* The times are long, which has 32 bits on 64-bit Windows and 64 bits on 64-bit Linux.
       Changing them to a fixed-width type would alter the call for existing callers on one
       platform or the other. */
    int (*kelGetDate)(const char *p, long now, long zone, long *timePtr); /* 27 */
    Kel_Channel (*kelpGetDefaultStdChannel)(int type); /* 28 */
    Kel_Obj *(*kelGetElementOfIndexedArray)(Kel_Interp *interp, int localIndex, Kel_Obj *elemPtr,
        int leaveErrorMsg); /* 29 */
    void *reserved30;
    char *(*kelGetExtension)(const char *name); /* 31 */
    int (*kelGetFrame)(Kel_Interp *interp, const char *string, CallFrame **framePtrPtr); /* 32 */
    /* Calling this slot yields a pointer to a Kel_CmdProc, not the result of a command; the
       returned function has to be called in a second step. Slot 39 has the same shape for
       Kel_ObjCmdProc. */
    Kel_CmdProc *(*kelGetInterpProc)(void); /* 33 */
    int (*kelGetIntForIndex)(Kel_Interp *interp, Kel_Obj *objPtr, int endValue,
        int *indexPtr); /* 34 */
    Kel_Obj *(*kelGetIndexedScalar)(Kel_Interp *interp, int localIndex, int leaveErrorMsg); /* 35 */
    int (*kelGetLong)(Kel_Interp *interp, const char *string, long *longPtr); /* 36 */
    int (*kelGetLoadedPackages)(Kel_Interp *interp, const char *targetName); /* 37 */
    /* Four results come back through pointers, three of them of type Namespace **. Swapping those
       three compiles silently, so keep their order when writing a call. */
    int (*kelGetNamespaceForQualName)(Kel_Interp *interp, const char *qualName, Namespace *cxtNsPtr,
        int flags, Namespace **nsPtrPtr, Namespace **altNsPtrPtr, Namespace **actualCxtPtrPtr,
        const char **simpleNamePtr); /* 38 */
    Kel_ObjCmdProc *(*kelGetObjInterpProc)(void); /* 39 */
    int (*kelGetOpenMode)(Kel_Interp *interp, const char *string, int *seekFlagPtr); /* 40 */
    Kel_Command (*kelGetOriginalCommand)(Kel_Command command); /* 41 */
    char *(*kelpGetUserHome)(const char *name, Kel_DString *bufferPtr); /* 42 */
    /* A char ** does not convert implicitly to the const char ** wanted here, in C or in C++. An
       argument vector built for slots 18 to 21 therefore needs a cast or a const copy. */
    int (*kelGlobalInvoke)(Kel_Interp *interp, int argc, const char *argv[], int flags); /* 43 */
    int (*kelGuessPackageName)(const char *fileName, Kel_DString *bufPtr); /* 44 */
    int (*kelHideUnsafeCommands)(Kel_Interp *interp); /* 45 */
    int (*kelInExit)(void); /* 46 */
    Kel_Obj *(*kelIncrElementOfIndexedArray)(Kel_Interp *interp, int localIndex, Kel_Obj *elemPtr,
        long incrAmount); /* 47 */
    Kel_Obj *(*kelIncrIndexedScalar)(Kel_Interp *interp, int localIndex, long incrAmount); /* 48 */
    Kel_Obj *(*kelIncrVar2)(Kel_Interp *interp, Kel_Obj *part1Ptr, Kel_Obj *part2Ptr,
        long incrAmount, int flags); /* 49 */
    void (*kelInitCompiledLocals)(Kel_Interp *interp, CallFrame *framePtr,
        Namespace *nsPtr); /* 50 */
    int (*kelInterpInit)(Kel_Interp *interp); /* 51 */
    int (*kelInvoke)(Kel_Interp *interp, int argc, const char *argv[], int flags); /* 52 */
    int (*kelInvokeObjectCommand)(ClientData clientData, Kel_Interp *interp, int argc,
        const char *argv[]); /* 53 */
    int (*kelInvokeStringCommand)(ClientData clientData, Kel_Interp *interp, int objc,
        Kel_Obj *const objv[]); /* 54 */
    Proc *(*kelIsProc)(Command *cmdPtr); /* 55 */
    void *reserved56;
    void *reserved57;
    Var *(*kelLookupVar)(Kel_Interp *interp, const char *part1, const char *part2, int flags,
        const char *msg, int createPart1, int createPart2, Var **arrayPtrPtr); /* 58 */
    /* Slot 160 has this parameter list with a GlobTypeData pointer added at the end. An extra
       parameter needs a slot of its own like that, since callers compiled for this one pass only
       five arguments. */
    int (*kelpMatchFiles)(Kel_Interp *interp, char *separators, Kel_DString *dirPtr, char *pattern,
        char *tail); /* 59 */
    int (*kelNeedSpace)(const char *start, const char *end); /* 60 */
    Kel_Obj *(*kelNewProcBodyObj)(Proc *procPtr); /* 61 */
    int (*kelObjCommandComplete)(Kel_Obj *cmdObjPtr); /* 62 */
    int (*kelObjInterpProc)(ClientData clientData, Kel_Interp *interp, int objc,
        Kel_Obj *const objv[]); /* 63 */
    int (*kelObjInvoke)(Kel_Interp *interp, int objc, Kel_Obj *const objv[], int flags); /* 64 */
    int (*kelObjInvokeGlobal)(Kel_Interp *interp, int objc, Kel_Obj *const objv[],
        int flags); /* 65 */
    int (*kelOpenFileChannelDeleteProc)(KelOpenFileChannelProc *proc); /* 66 */
    int (*kelOpenFileChannelInsertProc)(KelOpenFileChannelProc *proc); /* 67 */
    int (*kelpAccess)(const char *path, int mode); /* 68 */
    /* The size is an unsigned int, so with a 64-bit size_t a larger request is cut down silently:
       4294967312 bytes (2^32 + 16) would arrive as 16. Check the range before calling, and
       likewise for kelpRealloc in slot 81. */
    char *(*kelpAlloc)(unsigned int size); /* 69 */
    int (*kelpCopyFile)(const char *source, const char *dest); /* 70 */
    int (*kelpCopyDirectory)(const char *source, const char *dest, Kel_DString *errorPtr); /* 71 */
    int (*kelpCreateDirectory)(const char *path); /* 72 */
    int (*kelpDeleteFile)(const char *path); /* 73 */
    void (*kelpFree)(char *ptr); /* 74 */
    unsigned long (*kelpGetClicks)(void); /* 75 */
    unsigned long (*kelpGetSeconds)(void); /* 76 */
    void (*kelpGetTime)(Kel_Time *timePtr); /* 77 */
    /* Takes the unsigned long type that kelpGetSeconds returns, so its result can be passed on
       without a conversion. */
    int (*kelpGetTimeZone)(unsigned long currentTime); /* 78 */
    int (*kelpListVolumes)(Kel_Interp *interp); /* 79 */
    Kel_Channel (*kelpOpenFileChannel)(Kel_Interp *interp, const char *fileName,
        const char *modeString, int permissions); /* 80 */
    char *(*kelpRealloc)(char *ptr, unsigned int size); /* 81 */
    int (*kelpRemoveDirectory)(const char *path, int recursive, Kel_DString *errorPtr); /* 82 */
    int (*kelpRenameFile)(const char *source, const char *dest); /* 83 */
    void *reserved84;
    void *reserved85;
    void *reserved86;
    void *reserved87;
    const char *(*kelPrecTraceProc)(ClientData clientData, Kel_Interp *interp, const char *name1,
        const char *name2, int flags); /* 88 */
    int (*kelPreventAliasLoop)(Kel_Interp *interp, Kel_Interp *cmdInterp, Kel_Command cmd); /* 89 */
    void *reserved90;
    void (*kelProcCleanupProc)(Proc *procPtr); /* 91 */
    int (*kelProcCompileProc)(Kel_Interp *interp, Proc *procPtr, Kel_Obj *bodyPtr, Namespace *nsPtr,
        const char *description, const char *procName); /* 92 */
    void (*kelProcDeleteProc)(ClientData clientData); /* 93 */
    int (*kelProcInterpProc)(ClientData clientData, Kel_Interp *interp, int argc,
        const char *argv[]); /* 94 */
    /* The layout of struct stat can depend on build settings, such as _FILE_OFFSET_BITS on 32-bit
       Linux. Caller and library must agree on them, or the callee fills a structure of another
       size. The same holds for kelStat in slot 105. */
    int (*kelpStat)(const char *path, struct stat *buf); /* 95 */
    int (*kelRenameCommand)(Kel_Interp *interp, const char *oldName, const char *newName); /* 96 */
    void (*kelResetShadowedCmdRefs)(Kel_Interp *interp, Command *newCmdPtr); /* 97 */
    int (*kelServiceIdle)(void); /* 98 */
    Kel_Obj *(*kelSetElementOfIndexedArray)(Kel_Interp *interp, int localIndex, Kel_Obj *elemPtr,
        Kel_Obj *objPtr, int leaveErrorMsg); /* 99 */
    Kel_Obj *(*kelSetIndexedScalar)(Kel_Interp *interp, int localIndex, Kel_Obj *objPtr,
        int leaveErrorMsg); /* 100 */
    void *reserved101;
    void (*kelSetupEnv)(Kel_Interp *interp); /* 102 */
    int (*kelSockGetPort)(Kel_Interp *interp, const char *string, const char *proto,
        int *portPtr); /* 103 */
    void *reserved104;
    int (*kelStat)(const char *path, struct stat *buf); /* 105 */
    int (*kelStatDeleteProc)(KelStatProc *proc); /* 106 */
    int (*kelStatInsertProc)(KelStatProc *proc); /* 107 */
    void (*kelTeardownNamespace)(Namespace *nsPtr); /* 108 */
    int (*kelUpdateReturnInfo)(Interp *iPtr); /* 109 */
    void *reserved110;
    /* Registers the three resolver callbacks under a name, and slots 118 and 130 take a name to
       look up or remove resolvers. The namespace variant in slot 131 has the same three callback
       types but no name. */
    void (*kel_AddInterpResolvers)(Kel_Interp *interp, const char *name,
        Kel_ResolveCmdProc *cmdProc, Kel_ResolveVarProc *varProc,
        Kel_ResolveCompiledVarProc *compiledVarProc); /* 111 */
    int (*kel_AppendExportList)(Kel_Interp *interp, Kel_Namespace *namespacePtr,
        Kel_Obj *objPtr); /* 112 */
    Kel_Namespace *(*kel_CreateNamespace)(Kel_Interp *interp, const char *name,
        ClientData clientData, Kel_NamespaceDeleteProc *deleteProc); /* 113 */
    void (*kel_DeleteNamespace)(Kel_Namespace *namespacePtr); /* 114 */
    int (*kel_Export)(Kel_Interp *interp, Kel_Namespace *namespacePtr, const char *pattern,
        int resetListFirst); /* 115 */
    Kel_Command (*kel_FindCommand)(Kel_Interp *interp, const char *name,
        Kel_Namespace *contextNsPtr, int flags); /* 116 */
    Kel_Namespace *(*kel_FindNamespace)(Kel_Interp *interp, const char *name,
        Kel_Namespace *contextNsPtr, int flags); /* 117 */
    int (*kel_GetInterpResolvers)(Kel_Interp *interp, const char *name,
        Kel_ResolverInfo *resInfoPtr); /* 118 */
    int (*kel_GetNamespaceResolvers)(Kel_Namespace *namespacePtr,
        Kel_ResolverInfo *resInfoPtr); /* 119 */
    Kel_Var (*kel_FindNamespaceVar)(Kel_Interp *interp, const char *name,
        Kel_Namespace *contextNsPtr, int flags); /* 120 */
    int (*kel_ForgetImport)(Kel_Interp *interp, Kel_Namespace *namespacePtr,
        const char *pattern); /* 121 */
    Kel_Command (*kel_GetCommandFromObj)(Kel_Interp *interp, Kel_Obj *objPtr); /* 122 */
    void (*kel_GetCommandFullName)(Kel_Interp *interp, Kel_Command command,
        Kel_Obj *objPtr); /* 123 */
    Kel_Namespace *(*kel_GetCurrentNamespace)(Kel_Interp *interp); /* 124 */
    Kel_Namespace *(*kel_GetGlobalNamespace)(Kel_Interp *interp); /* 125 */
    void (*kel_GetVariableFullName)(Kel_Interp *interp, Kel_Var variable,
        Kel_Obj *objPtr); /* 126 */
    int (*kel_Import)(Kel_Interp *interp, Kel_Namespace *namespacePtr, const char *pattern,
        int allowOverwrite); /* 127 */
    /* Takes only the interpreter, so a caller cannot choose which frame is popped. Each pop has to
       be matched with its kel_PushCallFrame, also on error paths. */
    void (*kel_PopCallFrame)(Kel_Interp *interp); /* 128 */
    int (*kel_PushCallFrame)(Kel_Interp *interp, Kel_CallFrame *framePtr,
        Kel_Namespace *namespacePtr, int isProcCallFrame); /* 129 */
    int (*kel_RemoveInterpResolvers)(Kel_Interp *interp, const char *name); /* 130 */
    void (*kel_SetNamespaceResolvers)(Kel_Namespace *namespacePtr, Kel_ResolveCmdProc *cmdProc,
        Kel_ResolveVarProc *varProc, Kel_ResolveCompiledVarProc *compiledVarProc); /* 131 */
    int (*kelpHasSockets)(Kel_Interp *interp); /* 132 */
    /* The time is passed by address, so caller and library must use a time_t of the same width;
       with a mismatch the callee would read too many or too few bytes. */
    struct tm *(*kelpGetDate)(const time_t *timePtr, int useGMT); /* 133 */
    size_t (*kelpStrftime)(char *s, size_t maxsize, const char *format, const struct tm *t,
        int useGMT); /* 134 */
    int (*kelpCheckStackSpace)(void); /* 135 */
    void *reserved136;
    int (*kelpChdir)(const char *dirName); /* 137 */
    char *(*kelGetEnv)(const char *name, Kel_DString *valuePtr); /* 138 */
    int (*kelpLoadFile)(Kel_Interp *interp, const char *fileName, const char *sym1,
        const char *sym2, Kel_PackageInitProc **proc1Ptr, Kel_PackageInitProc **proc2Ptr,
        Kel_LoadHandle *handlePtr); /* 139 */
    int (*kelLooksLikeInt)(const char *bytes, int length); /* 140 */
    char *(*kelpGetCwd)(Kel_Interp *interp, Kel_DString *bufferPtr); /* 141 */
    /* The third parameter is itself a function pointer, whose type mentions struct CompileEnv and
       so depends on the declaration at the top. The last parameter has the same ClientData type as
       the callback's own last argument. */
    int (*kelSetByteCodeFromAny)(Kel_Interp *interp, Kel_Obj *objPtr,
        int (*hookProc)(Kel_Interp *interp, struct CompileEnv *envPtr,
            ClientData clientData), ClientData clientData); /* 142 */
    int (*kelAddLiteralObj)(struct CompileEnv *envPtr, Kel_Obj *objPtr,
        LiteralEntry **litPtrPtr); /* 143 */
    void (*kelHideLiteral)(Kel_Interp *interp, struct CompileEnv *envPtr, int index); /* 144 */
    struct AuxDataType *(*kelGetAuxDataType)(const char *typeName); /* 145 */
    /* Handles travel by value through slots 146 to 149, and only this entry takes the raw pointer.
       Keep the returned KelHandle, since it is what the other three expect. */
    KelHandle (*kelHandleCreate)(void *ptr); /* 146 */
    void (*kelHandleFree)(KelHandle handle); /* 147 */
    KelHandle (*kelHandlePreserve)(KelHandle handle); /* 148 */
    void (*kelHandleRelease)(KelHandle handle); /* 149 */
    int (*kelRegAbout)(Kel_Interp *interp, Kel_RegExp regexp); /* 150 */
    void (*kelRegExpRangeUniChar)(Kel_RegExp regexp, int index, int *startPtr,
        int *endPtr); /* 151 */
    void (*kelSetLibraryPath)(Kel_Obj *pathPtr); /* 152 */
    Kel_Obj *(*kelGetLibraryPath)(void); /* 153 */
    void *reserved154;
    void *reserved155;
    void (*kelRegError)(Kel_Interp *interp, const char *msg, int status); /* 156 */
    Var *(*kelVarTraceExists)(Kel_Interp *interp, const char *varName); /* 157 */
    void (*kelSetStartupScriptFileName)(const char *fileName); /* 158 */
    const char *(*kelGetStartupScriptFileName)(void); /* 159 */
    int (*kelpMatchFilesTypes)(Kel_Interp *interp, char *separators, Kel_DString *dirPtr,
        char *pattern, char *tail, GlobTypeData *types); /* 160 */
    int (*kelChannelTransform)(Kel_Interp *interp, Kel_Channel chan, Kel_Obj *cmdObjPtr); /* 161 */
    void (*kelChannelEventScriptInvoker)(ClientData clientData, int mask); /* 162 */
    struct InstructionInfo *(*kelGetInstructionTable)(void); /* 163 */
    /* The last slot, so the table holds 165 entries numbered 0 to 164 and a new one would become
       165. With 8-byte pointers the structure ends at 16 + 165 * 8 = 1336 bytes; a caller built
       with a longer table would read past the end of this one. */
    void (*kelExpandCodeArray)(struct CompileEnv *envPtr); /* 164 */
} KelIntStubs;

/* The macros below do not use this object but reach a table through kelIntStubsPtr. In C++ a const
   object at namespace scope has internal linkage by default, so a C++ source defining the table
   must see this declaration first to export it. */
extern const KelIntStubs kelIntStubs;

#ifdef __cplusplus
}
#endif

#ifdef KEL_USE_STUBS
/* The compiler's declarations come first, so that the macros below cannot reach them. */
#include "kelCompile.h"
/* These macros take no parameters, so they replace the name wherever it stands, not just in calls.
   A prototype for KelAccess read after this point would be rewritten into a broken declaration.
   The field starts with a lower-case k, so it is not itself replaced. Each use loads
   kelIntStubsPtr and the slot again, and a null pointer there would be dereferenced. */
#define KelAccess (kelIntStubsPtr->kelAccess)
#define KelAccessDeleteProc (kelIntStubsPtr->kelAccessDeleteProc)
#define KelAccessInsertProc (kelIntStubsPtr->kelAccessInsertProc)
#define KelAllocateFreeObjects (kelIntStubsPtr->kelAllocateFreeObjects)
#define KelCleanupCommand (kelIntStubsPtr->kelCleanupCommand)
#define KelCopyAndCollapse (kelIntStubsPtr->kelCopyAndCollapse)
#define KelCopyChannel (kelIntStubsPtr->kelCopyChannel)
#define KelCreateProc (kelIntStubsPtr->kelCreateProc)
#define KelDeleteCompiledLocalVars (kelIntStubsPtr->kelDeleteCompiledLocalVars)
#define KelDeleteVars (kelIntStubsPtr->kelDeleteVars)
#define KelDoGlob (kelIntStubsPtr->kelDoGlob)
#define KelDumpMemoryInfo (kelIntStubsPtr->kelDumpMemoryInfo)
#define KelExprFloatError (kelIntStubsPtr->kelExprFloatError)
#define KelFileAttrsCmd (kelIntStubsPtr->kelFileAttrsCmd)
#define KelFileCopyCmd (kelIntStubsPtr->kelFileCopyCmd)
#define KelFileDeleteCmd (kelIntStubsPtr->kelFileDeleteCmd)
#define KelFileMakeDirsCmd (kelIntStubsPtr->kelFileMakeDirsCmd)
#define KelFileRenameCmd (kelIntStubsPtr->kelFileRenameCmd)
#define KelFindElement (kelIntStubsPtr->kelFindElement)
#define KelFindProc (kelIntStubsPtr->kelFindProc)
#define KelFormatInt (kelIntStubsPtr->kelFormatInt)
#define KelFreePackageInfo (kelIntStubsPtr->kelFreePackageInfo)
#define KelGetDate (kelIntStubsPtr->kelGetDate)
#define KelpGetDefaultStdChannel (kelIntStubsPtr->kelpGetDefaultStdChannel)
#define KelGetElementOfIndexedArray (kelIntStubsPtr->kelGetElementOfIndexedArray)
#define KelGetExtension (kelIntStubsPtr->kelGetExtension)
#define KelGetFrame (kelIntStubsPtr->kelGetFrame)
#define KelGetInterpProc (kelIntStubsPtr->kelGetInterpProc)
#define KelGetIntForIndex (kelIntStubsPtr->kelGetIntForIndex)
#define KelGetIndexedScalar (kelIntStubsPtr->kelGetIndexedScalar)
#define KelGetLong (kelIntStubsPtr->kelGetLong)
#define KelGetLoadedPackages (kelIntStubsPtr->kelGetLoadedPackages)
#define KelGetNamespaceForQualName (kelIntStubsPtr->kelGetNamespaceForQualName)
#define KelGetObjInterpProc (kelIntStubsPtr->kelGetObjInterpProc)
#define KelGetOpenMode (kelIntStubsPtr->kelGetOpenMode)
#define KelGetOriginalCommand (kelIntStubsPtr->kelGetOriginalCommand)
#define KelpGetUserHome (kelIntStubsPtr->kelpGetUserHome)
#define KelGlobalInvoke (kelIntStubsPtr->kelGlobalInvoke)
#define KelGuessPackageName (kelIntStubsPtr->kelGuessPackageName)
#define KelHideUnsafeCommands (kelIntStubsPtr->kelHideUnsafeCommands)
#define KelInExit (kelIntStubsPtr->kelInExit)
#define KelIncrElementOfIndexedArray (kelIntStubsPtr->kelIncrElementOfIndexedArray)
#define KelIncrIndexedScalar (kelIntStubsPtr->kelIncrIndexedScalar)
#define KelIncrVar2 (kelIntStubsPtr->kelIncrVar2)
#define KelInitCompiledLocals (kelIntStubsPtr->kelInitCompiledLocals)
#define KelInterpInit (kelIntStubsPtr->kelInterpInit)
#define KelInvoke (kelIntStubsPtr->kelInvoke)
#define KelInvokeObjectCommand (kelIntStubsPtr->kelInvokeObjectCommand)
#define KelInvokeStringCommand (kelIntStubsPtr->kelInvokeStringCommand)
#define KelIsProc (kelIntStubsPtr->kelIsProc)
#define KelLookupVar (kelIntStubsPtr->kelLookupVar)
#define KelpMatchFiles (kelIntStubsPtr->kelpMatchFiles)
#define KelNeedSpace (kelIntStubsPtr->kelNeedSpace)
#define KelNewProcBodyObj (kelIntStubsPtr->kelNewProcBodyObj)
#define KelObjCommandComplete (kelIntStubsPtr->kelObjCommandComplete)
/* Without parentheses this gives the pointer stored in the slot, so it can be passed as a
   callback. The value is loaded at run time, however, so in C it cannot initialise a static
   object. */
#define KelObjInterpProc (kelIntStubsPtr->kelObjInterpProc)
#define KelObjInvoke (kelIntStubsPtr->kelObjInvoke)
#define KelObjInvokeGlobal (kelIntStubsPtr->kelObjInvokeGlobal)
#define KelOpenFileChannelDeleteProc (kelIntStubsPtr->kelOpenFileChannelDeleteProc)
#define KelOpenFileChannelInsertProc (kelIntStubsPtr->kelOpenFileChannelInsertProc)
#define KelpAccess (kelIntStubsPtr->kelpAccess)
#define KelpAlloc (kelIntStubsPtr->kelpAlloc)
#define KelpCopyFile (kelIntStubsPtr->kelpCopyFile)
#define KelpCopyDirectory (kelIntStubsPtr->kelpCopyDirectory)
#define KelpCreateDirectory (kelIntStubsPtr->kelpCreateDirectory)
#define KelpDeleteFile (kelIntStubsPtr->kelpDeleteFile)
/* Allocation, reallocation and freeing all go through the table, so a block returns to the library
   that supplied it, as long as kelIntStubsPtr is not changed in between. */
#define KelpFree (kelIntStubsPtr->kelpFree)
#define KelpGetClicks (kelIntStubsPtr->kelpGetClicks)
#define KelpGetSeconds (kelIntStubsPtr->kelpGetSeconds)
#define KelpGetTime (kelIntStubsPtr->kelpGetTime)
#define KelpGetTimeZone (kelIntStubsPtr->kelpGetTimeZone)
#define KelpListVolumes (kelIntStubsPtr->kelpListVolumes)
#define KelpOpenFileChannel (kelIntStubsPtr->kelpOpenFileChannel)
#define KelpRealloc (kelIntStubsPtr->kelpRealloc)
#define KelpRemoveDirectory (kelIntStubsPtr->kelpRemoveDirectory)
#define KelpRenameFile (kelIntStubsPtr->kelpRenameFile)
#define KelPrecTraceProc (kelIntStubsPtr->kelPrecTraceProc)
#define KelPreventAliasLoop (kelIntStubsPtr->kelPreventAliasLoop)
#define KelProcCleanupProc (kelIntStubsPtr->kelProcCleanupProc)
#define KelProcCompileProc (kelIntStubsPtr->kelProcCompileProc)
#define KelProcDeleteProc (kelIntStubsPtr->kelProcDeleteProc)
#define KelProcInterpProc (kelIntStubsPtr->kelProcInterpProc)
#define KelpStat (kelIntStubsPtr->kelpStat)
#define KelRenameCommand (kelIntStubsPtr->kelRenameCommand)
#define KelResetShadowedCmdRefs (kelIntStubsPtr->kelResetShadowedCmdRefs)
#define KelServiceIdle (kelIntStubsPtr->kelServiceIdle)
#define KelSetElementOfIndexedArray (kelIntStubsPtr->kelSetElementOfIndexedArray)
#define KelSetIndexedScalar (kelIntStubsPtr->kelSetIndexedScalar)
#define KelSetupEnv (kelIntStubsPtr->kelSetupEnv)
#define KelSockGetPort (kelIntStubsPtr->kelSockGetPort)
/* Macros match whole identifiers, so this one leaves KelStatDeleteProc and KelStatInsertProc alone
   and the order of the definitions does not matter. */
#define KelStat (kelIntStubsPtr->kelStat)
#define KelStatDeleteProc (kelIntStubsPtr->kelStatDeleteProc)
#define KelStatInsertProc (kelIntStubsPtr->kelStatInsertProc)
#define KelTeardownNamespace (kelIntStubsPtr->kelTeardownNamespace)
#define KelUpdateReturnInfo (kelIntStubsPtr->kelUpdateReturnInfo)
/* From here to Kel_SetNamespaceResolvers the names carry an underscore, and so do their fields.
   KelFindProc and Kel_FindCommand thus follow the same rule of lowering only the first letter. */
#define Kel_AddInterpResolvers (kelIntStubsPtr->kel_AddInterpResolvers)
#define Kel_AppendExportList (kelIntStubsPtr->kel_AppendExportList)
#define Kel_CreateNamespace (kelIntStubsPtr->kel_CreateNamespace)
#define Kel_DeleteNamespace (kelIntStubsPtr->kel_DeleteNamespace)
#define Kel_Export (kelIntStubsPtr->kel_Export)
#define Kel_FindCommand (kelIntStubsPtr->kel_FindCommand)
#define Kel_FindNamespace (kelIntStubsPtr->kel_FindNamespace)
#define Kel_GetInterpResolvers (kelIntStubsPtr->kel_GetInterpResolvers)
#define Kel_GetNamespaceResolvers (kelIntStubsPtr->kel_GetNamespaceResolvers)
#define Kel_FindNamespaceVar (kelIntStubsPtr->kel_FindNamespaceVar)
#define Kel_ForgetImport (kelIntStubsPtr->kel_ForgetImport)
#define Kel_GetCommandFromObj (kelIntStubsPtr->kel_GetCommandFromObj)
#define Kel_GetCommandFullName (kelIntStubsPtr->kel_GetCommandFullName)
#define Kel_GetCurrentNamespace (kelIntStubsPtr->kel_GetCurrentNamespace)
#define Kel_GetGlobalNamespace (kelIntStubsPtr->kel_GetGlobalNamespace)
#define Kel_GetVariableFullName (kelIntStubsPtr->kel_GetVariableFullName)
#define Kel_Import (kelIntStubsPtr->kel_Import)
#define Kel_PopCallFrame (kelIntStubsPtr->kel_PopCallFrame)
#define Kel_PushCallFrame (kelIntStubsPtr->kel_PushCallFrame)
#define Kel_RemoveInterpResolvers (kelIntStubsPtr->kel_RemoveInterpResolvers)
#define Kel_SetNamespaceResolvers (kelIntStubsPtr->kel_SetNamespaceResolvers)
#define KelpHasSockets (kelIntStubsPtr->kelpHasSockets)
#define KelpGetDate (kelIntStubsPtr->kelpGetDate)
#define KelpStrftime (kelIntStubsPtr->kelpStrftime)
#define KelpCheckStackSpace (kelIntStubsPtr->kelpCheckStackSpace)
#define KelpChdir (kelIntStubsPtr->kelpChdir)
#define KelGetEnv (kelIntStubsPtr->kelGetEnv)
#define KelpLoadFile (kelIntStubsPtr->kelpLoadFile)
#define KelLooksLikeInt (kelIntStubsPtr->kelLooksLikeInt)
#define KelpGetCwd (kelIntStubsPtr->kelpGetCwd)
#define KelSetByteCodeFromAny (kelIntStubsPtr->kelSetByteCodeFromAny)
#define KelAddLiteralObj (kelIntStubsPtr->kelAddLiteralObj)
#define KelHideLiteral (kelIntStubsPtr->kelHideLiteral)
#define KelGetAuxDataType (kelIntStubsPtr->kelGetAuxDataType)
#define KelHandleCreate (kelIntStubsPtr->kelHandleCreate)
#define KelHandleFree (kelIntStubsPtr->kelHandleFree)
#define KelHandlePreserve (kelIntStubsPtr->kelHandlePreserve)
#define KelHandleRelease (kelIntStubsPtr->kelHandleRelease)
#define KelRegAbout (kelIntStubsPtr->kelRegAbout)
#define KelRegExpRangeUniChar (kelIntStubsPtr->kelRegExpRangeUniChar)
#define KelSetLibraryPath (kelIntStubsPtr->kelSetLibraryPath)
#define KelGetLibraryPath (kelIntStubsPtr->kelGetLibraryPath)
#define KelRegError (kelIntStubsPtr->kelRegError)
#define KelVarTraceExists (kelIntStubsPtr->kelVarTraceExists)
#define KelSetStartupScriptFileName (kelIntStubsPtr->kelSetStartupScriptFileName)
#define KelGetStartupScriptFileName (kelIntStubsPtr->kelGetStartupScriptFileName)
#define KelpMatchFilesTypes (kelIntStubsPtr->kelpMatchFilesTypes)
#define KelChannelTransform (kelIntStubsPtr->kelChannelTransform)
#define KelChannelEventScriptInvoker (kelIntStubsPtr->kelChannelEventScriptInvoker)
#define KelGetInstructionTable (kelIntStubsPtr->kelGetInstructionTable)
/* A function appended to the table also needs a macro here. Without it a stubs build still
   compiles against an ordinary declaration, but the name then refers directly to the library's
   symbol instead of going through the table. */
#define KelExpandCodeArray (kelIntStubsPtr->kelExpandCodeArray)
#endif /* KEL_USE_STUBS */

#endif /* KEL_INT_DECLS_H */
