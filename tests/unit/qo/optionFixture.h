/* The configuration tests' shared calls: option words applied to a record through a table,
 * and one option's value read back, both answered as text the tests compare. */
#ifndef OPTION_FIXTURE_H
#define OPTION_FIXTURE_H

#include "qoFixture.h"

#include <vector>

class OptionFixture : public QoTest {
  protected:
    // Applies "name value ..." words; answers the result, prefixed "error: " on failure.
    std::string SetWords(Qo_OptionTable table, void *rec, Qo_Window qowin,
                         std::vector<const char *> words, Qo_SavedOptions *savePtr = NULL,
                         int *maskPtr = NULL) {
        std::vector<Kel_Obj *> objs;
        for (const char *w : words) {
            objs.push_back(Kel_NewStringObj(w, -1));
            Kel_IncrRefCount(objs.back());
        }
        Kel_ResetResult(interp());
        int code = Qo_SetOptions(interp(), (char *)rec, table, (int)objs.size(), objs.data(),
                                 qowin, savePtr, maskPtr);
        for (Kel_Obj *o : objs) {
            Kel_DecrRefCount(o);
        }
        std::string r = Kel_GetStringResult(interp());
        return code == KEL_OK ? r : "error: " + r;
    }
    // The value of one option, or "error: " and the message.
    std::string ValueOf(Qo_OptionTable table, void *rec, Qo_Window qowin, const char *name) {
        Kel_Obj *n = Kel_NewStringObj(name, -1);
        Kel_IncrRefCount(n);
        Kel_ResetResult(interp());
        Kel_Obj *r = Qo_GetOptionValue(interp(), (char *)rec, table, n, qowin);
        std::string s =
            r != NULL ? Kel_GetString(r) : "error: " + std::string(Kel_GetStringResult(interp()));
        if (r != NULL && r->refCount == 0) {
            Kel_IncrRefCount(r);
            Kel_DecrRefCount(r);
        }
        Kel_DecrRefCount(n);
        return s;
    }
};

// A window and an option table made from the test's specs, freed after each test; the cache
// counts of resources read back through the toolkit's debug procedures.
class OptionWindowFixture : public OptionFixture {
  protected:
    using DebugProc = Kel_Obj *(*)(Qo_Window, const char *);

    void Open(const char *path, const Qo_OptionSpec *specs) {
        Kel_ResetResult(interp());
        win_ = Qo_CreateWindowFromPath(interp(), mainWindow(), path, NULL);
        ASSERT_NE(nullptr, win_);
        table_ = Qo_CreateOptionTable(interp(), specs);
    }
    void TearDown() override {
        Qo_DeleteOptionTable(table_);
        Qo_DestroyWindow(win_);
    }
    std::string Set(void *rec, std::vector<const char *> words, Qo_SavedOptions *savePtr) {
        return SetWords(table_, rec, win_, words, savePtr);
    }
    std::string Value(void *rec, const char *name) { return ValueOf(table_, rec, win_, name); }
    // "name=a/b " for every name, a and b being the procedures' answers.
    std::string DebugCounts(std::vector<const char *> names, std::vector<DebugProc> procs) {
        std::string out;
        for (const char *name : names) {
            out += std::string(name) + "=";
            for (size_t i = 0; i < procs.size(); i++) {
                Kel_Obj *counts = procs[i](win_, name);
                Kel_IncrRefCount(counts);
                out += (i > 0 ? "/" : "") + std::string(Kel_GetString(counts));
                Kel_DecrRefCount(counts);
            }
            out += " ";
        }
        return out;
    }
    Qo_Window win_ = NULL;
    Qo_OptionTable table_ = NULL;
};

#endif /* OPTION_FIXTURE_H */
