// Tests of compiled locals: access by slot index as the execution engine does it, lookup of
// compiled locals by name, and their deletion when the frame is popped.
#include "kelTestLiveInterp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A procedure frame with compiled locals named as given (a name starting with '%' is a
// temporary of the compiler, unnamed for lookups).
class LocalsFrame {
  public:
    LocalsFrame(Kel_Interp *interp, std::vector<std::string> names)
        : interp_(interp), names_(std::move(names)), vars_(names_.size()) {
        // The frame is pushed empty; the procedure and the slots are attached at the end, once
        // both are fully built.
        Kel_PushCallFrame(interp, &frame_, nullptr, 1);
        CallFrame *framePtr = reinterpret_cast<CallFrame *>(&frame_);
        // Points at the link to be filled next: first the list head in proc_, then the nextPtr of
        // the entry just added. The list thus follows slot order, and the zeroed last entry ends
        // it.
        CompiledLocal **lastPtr = &proc_.firstLocalPtr;
        for (size_t i = 0; i < names_.size(); i++) {
            bool temporary = names_[i][0] == '%';
            Var &v = vars_[i];
            std::memset(&v, 0, sizeof(Var));
            v.flags = VAR_SCALAR | VAR_UNDEFINED;
            // The slot borrows the string's buffer. This holds because names_ is not changed after
            // construction.
            v.name = temporary ? nullptr : names_[i].data();
            // Separate allocations keep the entries at fixed addresses while locals_ grows; the
            // list and lastPtr point into them.
            locals_.emplace_back(new CompiledLocal());
            CompiledLocal *localPtr = locals_.back().get();
            std::memset(localPtr, 0, sizeof(CompiledLocal));
            localPtr->nameLength = temporary ? 0 : (int)names_[i].size();
            localPtr->frameIndex = (int)i;
            localPtr->flags = VAR_SCALAR | (temporary ? VAR_TEMPORARY : 0);
            *lastPtr = localPtr;
            lastPtr = &localPtr->nextPtr;
        }
        // Both counts have to equal the size of vars_, as the slots are reached by index from the
        // frame.
        proc_.numCompiledLocals = (int)names_.size();
        framePtr->procPtr = &proc_;
        framePtr->numCompiledLocals = (int)names_.size();
        framePtr->compiledLocals = vars_.data();
    }
    // The pop happens in the destructor body, while the slots, names and procedure that the frame
    // points to still exist. The flag prevents a second pop after Pop().
    ~LocalsFrame() {
        if (pushed_) {
            Kel_PopCallFrame(interp_);
        }
    }
    void Pop() {
        Kel_PopCallFrame(interp_);
        pushed_ = false;
    }
    // Usable after Pop() too, since the slots belong to this object and not to the frame.
    Var &Local(int i) { return vars_[(size_t)i]; }

  private:
    Kel_Interp *interp_;
    // Must stay ahead of vars_: members are initialised in declaration order, and vars_ takes its
    // size from names_.
    std::vector<std::string> names_;
    std::vector<Var> vars_;
    std::vector<std::unique_ptr<CompiledLocal>> locals_;
    Proc proc_{};
    Kel_CallFrame frame_;
    bool pushed_ = true;
};

// Returns the object without taking a reference. A test that uses it beyond one call takes its
// own.
Kel_Obj *Str(const char *text) { return Kel_NewStringObj(text, -1); }

TEST(CompiledLocals, ScalarByIndexAndByName) {
    LiveInterp interp;
    LocalsFrame frame(interp, {"a", "b"});
    // The slot exists but has no value. The message gets the name "a" from the slot, as the call
    // passes only an index.
    EXPECT_EQ(KelGetIndexedScalar(interp, 0, 1), nullptr);
    EXPECT_EQ(interp.Result(), "can't read \"a\": no such variable");

    Kel_Obj *v = Str("1");
    // The very same object comes back, so the value is stored without a copy.
    EXPECT_EQ(KelSetIndexedScalar(interp, 0, v, 1), v);
    EXPECT_EQ(VarText(interp, "a"), "1");
    // Writing by name must land in slot 1, because the read by index that follows looks there.
    Kel_SetVar(interp, "b", "by name", 0);
    Kel_Obj *b = KelGetIndexedScalar(interp, 1, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(Kel_GetString(b), "by name");
    // Names not among the compiled locals go to the frame's run-time table.
    Kel_SetVar(interp, "c", "runtime", 0);
    EXPECT_EQ(VarText(interp, "c"), "runtime");
}

TEST(CompiledLocals, TemporariesAreNotFoundByName) {
    LiveInterp interp;
    LocalsFrame frame(interp, {"%tmp", "x"});
    // The search for "x" has to pass over slot 0, whose name is null, and leave it undefined.
    Kel_SetVar(interp, "x", "1", 0);
    EXPECT_EQ(frame.Local(1).flags & VAR_UNDEFINED, 0);
    EXPECT_EQ(frame.Local(0).flags & VAR_UNDEFINED, VAR_UNDEFINED);
}

TEST(CompiledLocals, ArrayElementsByIndex) {
    LiveInterp interp;
    LocalsFrame frame(interp, {"arr", "s"});
    Kel_Obj *key = Str("k");
    Kel_IncrRefCount(key);

    // A missing local array reads as "no such variable" with the element named.
    EXPECT_EQ(KelGetElementOfIndexedArray(interp, 0, key, 1), nullptr);
    EXPECT_EQ(interp.Result(), "can't read \"arr(k)\": no such variable");

    Kel_Obj *v = Str("val");
    // The first element write turns the undefined slot into an array.
    EXPECT_EQ(KelSetElementOfIndexedArray(interp, 0, key, v, 1), v);
    EXPECT_EQ(VarText(interp, "arr(k)"), "val");
    Kel_Obj *got = KelGetElementOfIndexedArray(interp, 0, key, 1);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(Kel_GetString(got), "val");

    // A missing element of a compiled local array: "no such variable", unlike by name.
    Kel_Obj *other = Str("other");
    Kel_IncrRefCount(other);
    EXPECT_EQ(KelGetElementOfIndexedArray(interp, 0, other, 1), nullptr);
    EXPECT_EQ(interp.Result(), "can't read \"arr(other)\": no such variable");
    EXPECT_EQ(Kel_GetVar(interp, "arr(other)", KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "can't read \"arr(other)\": no such element in array");

    // Writing an element of a scalar, and the scalar of an array.
    KelSetIndexedScalar(interp, 1, Str("1"), 1);
    Kel_Obj *loose = Str("y");
    // Both stores of this object are refused, so the test holds a reference of its own and
    // releases it at the end.
    Kel_IncrRefCount(loose);
    EXPECT_EQ(KelSetElementOfIndexedArray(interp, 1, key, loose, 1), nullptr);
    EXPECT_EQ(interp.Result(), "can't set \"s(k)\": variable isn't array");
    EXPECT_EQ(KelSetIndexedScalar(interp, 0, loose, 1), nullptr);
    EXPECT_EQ(interp.Result(), "can't set \"arr\": variable is array");
    EXPECT_EQ(KelGetIndexedScalar(interp, 0, 1), nullptr);
    EXPECT_EQ(interp.Result(), "can't read \"arr\": variable is array");
    Kel_DecrRefCount(loose);
    Kel_DecrRefCount(key);
    Kel_DecrRefCount(other);
}

TEST(CompiledLocals, IncrementsByIndex) {
    LiveInterp interp;
    LocalsFrame frame(interp, {"i", "arr"});
    KelSetIndexedScalar(interp, 0, Str("41"), 1);
    // The last argument is the amount: 41 + 1 gives 42.
    Kel_Obj *r = KelIncrIndexedScalar(interp, 0, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(Kel_GetString(r), "42");
    Kel_Obj *key = Str("k");
    Kel_IncrRefCount(key);
    KelSetElementOfIndexedArray(interp, 1, key, Str("-1"), 1);
    // -1 plus -2147483647 is -2147483648, the lowest signed 32-bit value, reached without
    // overflow.
    r = KelIncrElementOfIndexedArray(interp, 1, key, -2147483647L);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(Kel_GetString(r), "-2147483648");
    KelSetIndexedScalar(interp, 0, Str("z"), 1);
    EXPECT_EQ(KelIncrIndexedScalar(interp, 0, 1), nullptr);
    EXPECT_EQ(interp.Result(), "expected integer but got \"z\"");
    Kel_DecrRefCount(key);
}

const char *RecordUnset(ClientData clientData, Kel_Interp *, const char *part1,
                        const char *part2, int flags) {
    // Entries look like "s destroyed" for a scalar and "arr(e) destroyed" for an element; part2 is
    // null for a scalar.
    auto *log = static_cast<std::vector<std::string> *>(clientData);
    std::string text = part1;
    if (part2 != nullptr) {
        text += std::string("(") + part2 + ")";
    }
    if (flags & KEL_TRACE_DESTROYED) {
        text += " destroyed";
    }
    log->push_back(text);
    return nullptr;
}

TEST(CompiledLocals, PoppingTheFrameDeletesThem) {
    LiveInterp interp;
    std::vector<std::string> log;
    Kel_SetVar(interp, "g", "global", 0);
    {
        LocalsFrame frame(interp, {"s", "arr", "lnk"});
        Kel_SetVar(interp, "s", "1", 0);
        Kel_SetVar(interp, "arr(e)", "1", 0);
        // Slot 2 becomes a link, which adds one reference to g.
        ASSERT_EQ(Kel_UpVar(interp, "#0", "g", "lnk", 0), KEL_OK);
        Kel_TraceVar(interp, "s", KEL_TRACE_UNSETS, RecordUnset, &log);
        Kel_TraceVar(interp, "arr(e)", KEL_TRACE_UNSETS, RecordUnset, &log);
        Var *g = reinterpret_cast<Var *>(Kel_FindNamespaceVar(interp, "::g", nullptr, 0));
        EXPECT_EQ(g->refCount, 1);
        // Popped by hand so that the slots can be examined while the frame object still owns them.
        frame.Pop();
        EXPECT_EQ(g->refCount, 0);
        // The array and the link must also end as undefined scalars with a null value, not just
        // the plain scalar.
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(frame.Local(i).flags & (VAR_UNDEFINED | VAR_SCALAR),
                      VAR_UNDEFINED | VAR_SCALAR);
            EXPECT_EQ(frame.Local(i).value.objPtr, nullptr);
        }
    }
    // The log follows slot order. The link adds no entry, and g keeps its value because only the
    // reference to it was dropped.
    EXPECT_EQ(log, (std::vector<std::string>{"s destroyed", "arr(e) destroyed"}));
    EXPECT_EQ(VarText(interp, "g"), "global");
}

} // namespace
