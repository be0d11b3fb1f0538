// Tests of "nsName" values: resolution relative to the current namespace, the cached answer
// and when it is resolved again, copies, deleted namespaces kept for their values.
#include "kelTestLiveInterp.h"

#include <gtest/gtest.h>

namespace {

// The pointer starts as a value that no lookup returns, so a call that forgets to store its answer
// is noticed. An unknown name is no error here: the call still returns KEL_OK and stores null.
Kel_Namespace *FromName(Kel_Interp *interp, Kel_Obj *objPtr) {
    Kel_Namespace *nsPtr = reinterpret_cast<Kel_Namespace *>(0x1);
    EXPECT_EQ(GetNamespaceFromNameObj(interp, objPtr, &nsPtr), KEL_OK);
    return nsPtr;
}

// Holds one counted reference for its lifetime, so the value is released even when a failed
// assertion leaves the test early. Copying is ruled out because two holders would give back the
// same reference twice.
struct NameObj {
    explicit NameObj(const char *name) : obj(Kel_NewStringObj(name, -1)) { Kel_IncrRefCount(obj); }
    ~NameObj() { Kel_DecrRefCount(obj); }
    NameObj(const NameObj &) = delete;
    NameObj &operator=(const NameObj &) = delete;
    Kel_Obj *obj;
};

TEST(NsName, TypeIsRegistered) {
    LiveInterp interp;
    EXPECT_EQ(Kel_GetObjType("nsName"), &kelNsNameType);
}

// The table has two answers for each name, one from the global namespace and one from within ::a.
// "b" is ::b at the top but ::a::b inside ::a. "a" is null inside ::a, so unlike commands, these
// names don't fall back to the global namespace.
TEST(NsName, ResolvesNamesInTheCurrentContext) {
    LiveInterp interp;
    Kel_Namespace *aPtr = Kel_CreateNamespace(interp, "::a", nullptr, nullptr);
    Kel_Namespace *abPtr = Kel_CreateNamespace(interp, "::a::b", nullptr, nullptr);
    Kel_Namespace *bPtr = Kel_CreateNamespace(interp, "::b", nullptr, nullptr);
    struct {
        const char *name;
        Kel_Namespace *atGlobal;
        Kel_Namespace *inA;
    } cases[] = {
        {"::", Kel_GetGlobalNamespace(interp), Kel_GetGlobalNamespace(interp)},
        {"::::", Kel_GetGlobalNamespace(interp), Kel_GetGlobalNamespace(interp)},
        {"a", aPtr, nullptr},
        {"::a", aPtr, aPtr},
        {"b", bPtr, abPtr},
        {"a::b", abPtr, nullptr},
        {"a:::b", abPtr, nullptr},
        {"::a::b::", abPtr, abPtr},
        {"nothere", nullptr, nullptr},
        {"", Kel_GetGlobalNamespace(interp), nullptr},
    };
    for (auto &c : cases) {
        // One value is looked up three times: globally, in ::a, and globally again. A cached
        // answer used outside the context it was made in would fail the second or third check.
        NameObj name(c.name);
        EXPECT_EQ(FromName(interp, name.obj), c.atGlobal) << c.name;
        // The type changes even for names that lead nowhere, such as "nothere", so the lack of a
        // namespace is held in the value as well.
        EXPECT_EQ(name.obj->typePtr, &kelNsNameType) << c.name;
        Kel_CallFrame frame;
        Kel_PushCallFrame(interp, &frame, aPtr, 0);
        // The same value in another context is resolved again.
        EXPECT_EQ(FromName(interp, name.obj), c.inA) << c.name;
        Kel_PopCallFrame(interp);
        EXPECT_EQ(FromName(interp, name.obj), c.atGlobal) << c.name;
    }
}

// The reference to the namespace belongs to the cached record, not to each value that uses it.
// Copies share the record, so the namespace's count stays at 1 however many values there are.
TEST(NsName, CacheHoldsAReferenceAndCopiesShareIt) {
    LiveInterp interp;
    Namespace *nsPtr =
        reinterpret_cast<Namespace *>(Kel_CreateNamespace(interp, "::n", nullptr, nullptr));
    {
        NameObj name("::n");
        EXPECT_EQ(FromName(interp, name.obj), reinterpret_cast<Kel_Namespace *>(nsPtr));
        EXPECT_EQ(nsPtr->refCount, 1);
        Kel_Obj *copyPtr = Kel_DuplicateObj(name.obj);
        Kel_IncrRefCount(copyPtr);
        EXPECT_EQ(copyPtr->typePtr, &kelNsNameType);
        // The same pointer in both values shows that the copy took over the record instead of
        // resolving the name anew.
        EXPECT_EQ(copyPtr->internalRep.otherValuePtr, name.obj->internalRep.otherValuePtr);
        EXPECT_EQ(nsPtr->refCount, 1);
        EXPECT_EQ(FromName(interp, copyPtr), reinterpret_cast<Kel_Namespace *>(nsPtr));
        // Dropping the copy must not release the namespace, as the first value still uses the
        // record.
        Kel_DecrRefCount(copyPtr);
        EXPECT_EQ(nsPtr->refCount, 1);
    }
    // The block has ended and with it the last value, so the reference is gone while the namespace
    // itself lives on.
    EXPECT_EQ(nsPtr->refCount, 0);
}

TEST(NsName, DeletedAndRecreatedNamespaceResolvesAfresh) {
    LiveInterp interp;
    NameObj name("::x");
    Kel_Namespace *firstPtr = Kel_CreateNamespace(interp, "::x", nullptr, nullptr);
    EXPECT_EQ(FromName(interp, name.obj), firstPtr);

    // The namespace is torn down but kept while the value refers to it.
    Kel_DeleteNamespace(firstPtr);
    Namespace *deadPtr = reinterpret_cast<Namespace *>(firstPtr);
    EXPECT_TRUE(deadPtr->flags & NS_DEAD);
    // The one reference left is the value's cached answer, which keeps the dead record readable.
    EXPECT_EQ(deadPtr->refCount, 1);
    // A dead namespace must not be given out, so the name is resolved again and finds nothing.
    // deadPtr is not read after this, since the value may have dropped its reference.
    EXPECT_EQ(FromName(interp, name.obj), nullptr);

    Kel_Namespace *secondPtr = Kel_CreateNamespace(interp, "::x", nullptr, nullptr);
    // The earlier null answer must not stick either: the same value now finds the new namespace
    // and holds a reference to that one.
    EXPECT_EQ(FromName(interp, name.obj), secondPtr);
    EXPECT_EQ(reinterpret_cast<Namespace *>(secondPtr)->refCount, 1);
}

// After the deletion the value is the last holder of the record, so releasing the value has to
// release the namespace record as well.
TEST(NsName, DeadNamespaceRecordFreedWithTheLastValue) {
    LiveInterp interp;
    Kel_Namespace *nsPtr = Kel_CreateNamespace(interp, "::gone", nullptr, nullptr);
    Kel_Obj *namePtr = Kel_NewStringObj("::gone", -1);
    Kel_IncrRefCount(namePtr);
    EXPECT_EQ(FromName(interp, namePtr), nsPtr);
    Kel_DeleteNamespace(nsPtr);

    // The string of a value whose namespace is gone is empty once regenerated.
    Kel_InvalidateStringRep(namePtr);
    EXPECT_STREQ(Kel_GetString(namePtr), "");
    Kel_DecrRefCount(namePtr); // frees the dead record too (checked by the leak builds)
}

// Converting loses the spelling: the value was made from the relative "p::q", but its string is
// rebuilt from the namespace and comes out as "::p::q".
TEST(NsName, StringOfALiveNamespaceIsItsFullName) {
    LiveInterp interp;
    Kel_CreateNamespace(interp, "::p::q", nullptr, nullptr);
    NameObj name("p::q");
    // Called for its side effect, the cached namespace. Without it there would be nothing to
    // rebuild the string from.
    FromName(interp, name.obj);
    Kel_InvalidateStringRep(name.obj);
    EXPECT_STREQ(Kel_GetString(name.obj), "::p::q");
}

// The value is made before the interpreter and released after it. Its cached reference then points
// to a namespace whose interpreter is gone, so the release must not need the interpreter.
TEST(NsName, ValueOutlivesItsInterpreter) {
    Kel_Obj *namePtr = Kel_NewStringObj("::", -1);
    Kel_IncrRefCount(namePtr);
    {
        LiveInterp interp;
        EXPECT_EQ(FromName(interp, namePtr), Kel_GetGlobalNamespace(interp));
    }
    Kel_DecrRefCount(namePtr);
}

// A name has meaning only relative to a current namespace, which an interpreter supplies. Without
// one, even "::" is refused and the value doesn't become an nsName.
TEST(NsName, ConversionWithoutInterpreterFails) {
    NameObj name("::");
    EXPECT_EQ(Kel_ConvertToType(nullptr, name.obj, &kelNsNameType), KEL_ERROR);
    EXPECT_NE(name.obj->typePtr, &kelNsNameType);
}

} // namespace
