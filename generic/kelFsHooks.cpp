/* The replaceable procedures behind every status test, access test and file open, each list
 * ending in the platform's own procedure, and the exported status, access and directory calls. */
#include "kelInt.h"

#include <cerrno>

namespace {

// Nodes come from Kel_Alloc and are freed in Delete, except the built-in ones below, which are
// static.
template <typename Proc> struct HookNode {
    Proc *proc;
    HookNode *nextPtr;
};

/* Guards the hook lists, also while a hook procedure runs. */
Kel_Mutex hookMutex;

HookNode<KelStatProc> builtinStat = {KelpStat, nullptr};
HookNode<KelAccessProc> builtinAccess = {KelpAccess, nullptr};
HookNode<KelStatProc> *statList = &builtinStat;
HookNode<KelAccessProc> *accessList = &builtinAccess;
HookNode<KelOpenFileChannelProc> builtinOpenFileChannel = {KelpOpenFileChannel, nullptr};
HookNode<KelOpenFileChannelProc> *openFileChannelList = &builtinOpenFileChannel;

// Asks each procedure in turn, newest first, until one returns something other than -1; a hook
// declines a path by returning -1. list is a reference so that its head is read after the lock is
// taken, not when the call is made.
template <typename Proc, typename... Args> int Ask(HookNode<Proc> *const &list, Args... args) {
    Kel_MutexLock(&hookMutex);
    int result = -1;
    for (HookNode<Proc> *node = list; node != nullptr && result == -1; node = node->nextPtr) {
        result = node->proc(args...);
    }
    // The unlock may change errno, so the value left by the last procedure asked is put back after
    // it.
    int err = errno;
    Kel_MutexUnlock(&hookMutex);
    errno = err;
    return result;
}

// The new node goes to the front, so it is asked before older hooks and the built-in procedure. A
// procedure inserted twice has two nodes and needs two deletions.
template <typename Proc> int Insert(HookNode<Proc> *&list, Proc *proc) {
    if (proc == nullptr) {
        return KEL_ERROR;
    }
    HookNode<Proc> *node = (HookNode<Proc> *)Kel_Alloc(sizeof(HookNode<Proc>));
    node->proc = proc;
    Kel_MutexLock(&hookMutex);
    node->nextPtr = list;
    list = node;
    Kel_MutexUnlock(&hookMutex);
    return KEL_OK;
}

// linkPtr points at the link to the current node, so removing the first node needs no special
// case. The walk stops at builtin, which is therefore neither unlinked nor freed; a procedure not
// found before it gives KEL_ERROR.
template <typename Proc> int Delete(HookNode<Proc> *&list, HookNode<Proc> *builtin, Proc *proc) {
    int result = KEL_ERROR;
    Kel_MutexLock(&hookMutex);
    for (HookNode<Proc> **linkPtr = &list; *linkPtr != builtin; linkPtr = &(*linkPtr)->nextPtr) {
        HookNode<Proc> *node = *linkPtr;
        if (node->proc == proc) {
            *linkPtr = node->nextPtr;
            Kel_Free((char *)node);
            result = KEL_OK;
            break;
        }
    }
    Kel_MutexUnlock(&hookMutex);
    return result;
}

} // namespace

int KelStat(const char *path, struct stat *buf) { return Ask(statList, path, buf); }

int KelAccess(const char *path, int mode) { return Ask(accessList, path, mode); }

int KelStatInsertProc(KelStatProc *proc) { return Insert(statList, proc); }

int KelStatDeleteProc(KelStatProc *proc) { return Delete(statList, &builtinStat, proc); }

int KelAccessInsertProc(KelAccessProc *proc) { return Insert(accessList, proc); }

int KelAccessDeleteProc(KelAccessProc *proc) { return Delete(accessList, &builtinAccess, proc); }

int KelOpenFileChannelInsertProc(KelOpenFileChannelProc *proc) {
    return Insert(openFileChannelList, proc);
}

int KelOpenFileChannelDeleteProc(KelOpenFileChannelProc *proc) {
    return Delete(openFileChannelList, &builtinOpenFileChannel, proc);
}

// Works as Ask does, but with a channel as the answer: a null channel passes the request to the
// next procedure.
Kel_Channel Kel_OpenFileChannel(Kel_Interp *interp, const char *fileName, const char *modeString,
                                int permissions) {
    Kel_MutexLock(&hookMutex);
    Kel_Channel chan = nullptr;
    for (HookNode<KelOpenFileChannelProc> *node = openFileChannelList;
         node != nullptr && chan == nullptr; node = node->nextPtr) {
        chan = node->proc(interp, fileName, modeString, permissions);
    }
    int err = errno;
    Kel_MutexUnlock(&hookMutex);
    errno = err;
    return chan;
}

int Kel_Stat(const char *path, struct stat *bufPtr) { return KelStat(path, bufPtr); }

int Kel_Access(const char *path, int mode) { return KelAccess(path, mode); }

// The directory calls go straight to the platform and have no hook list.
char *Kel_GetCwd(Kel_Interp *interp, Kel_DString *cwdPtr) { return KelpGetCwd(interp, cwdPtr); }

int Kel_Chdir(const char *dirName) { return KelpChdir(dirName); }
