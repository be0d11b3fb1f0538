// Test helpers for tests on real interpreters: an interpreter deleted at the end of the
// test, and a way to enter a command record in a namespace as interpreter creation does.
#ifndef KEL_TEST_LIVE_INTERP_H
#define KEL_TEST_LIVE_INTERP_H

#include "kelInt.h"

#include <cstring>
#include <string>

class LiveInterp {
  public:
    LiveInterp() : interp_(Kel_CreateInterp()) {}
    ~LiveInterp() {
        if (interp_ != nullptr) {
            Kel_DeleteInterp(interp_);
        }
    }
    LiveInterp(const LiveInterp &) = delete;
    LiveInterp &operator=(const LiveInterp &) = delete;

    operator Kel_Interp *() const { return interp_; }
    Kel_Interp *get() const { return interp_; }
    Interp *iPtr() const { return reinterpret_cast<Interp *>(interp_); }
    std::string Result() const { return Kel_GetStringResult(interp_); }

    // Deletes the interpreter now (for tests of what deletion does).
    void Delete() {
        Kel_DeleteInterp(interp_);
        interp_ = nullptr;
    }

  private:
    Kel_Interp *interp_;
};

// Reads a global (or any) variable as a string; "<none>" when it cannot be read.
inline std::string VarText(Kel_Interp *interp, const char *part1, const char *part2 = nullptr,
                           int flags = 0) {
    const char *value = Kel_GetVar2(interp, part1, part2, flags);
    return value != nullptr ? value : "<none>";
}

// Enters a command directly in a namespace's command table.
inline Command *AddTestCommand(Kel_Namespace *namespacePtr, const char *name,
                               Kel_ObjCmdProc *objProc, ClientData clientData,
                               Kel_CmdDeleteProc *deleteProc, CompileProc *compileProc = nullptr) {
    Namespace *nsPtr = reinterpret_cast<Namespace *>(namespacePtr);
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&nsPtr->cmdTable, name, &isNew);
    Command *cmdPtr = reinterpret_cast<Command *>(Kel_Alloc(sizeof(Command)));
    std::memset(cmdPtr, 0, sizeof(Command));
    cmdPtr->hPtr = hPtr;
    cmdPtr->nsPtr = nsPtr;
    cmdPtr->refCount = 1;
    cmdPtr->compileProc = compileProc;
    cmdPtr->objProc = objProc;
    cmdPtr->objClientData = clientData;
    cmdPtr->proc = KelInvokeObjectCommand;
    cmdPtr->clientData = cmdPtr;
    cmdPtr->deleteProc = deleteProc;
    cmdPtr->deleteData = clientData;
    Kel_SetHashValue(hPtr, cmdPtr);
    return cmdPtr;
}

// A test name made of the letters and digits of a description.
inline std::string CaseName(const char *description, size_t index) {
    std::string name;
    for (const char *p = description; *p != '\0'; p++) {
        char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    return name + "_" + std::to_string(index);
}

#endif
