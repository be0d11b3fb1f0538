// Tests of qualified-name resolution: absolute, relative and trailing-qualifier names, runs
// of colons, the global alternative path and the flags that change the context.
#include "kelTestLiveInterp.h"

#include <gtest/gtest.h>

namespace {

// Gives an absent namespace a printable form, so the table can state the expected outcome as text
// and a failure shows a name instead of an address.
const char *Name(Namespace *nsPtr) { return nsPtr != nullptr ? nsPtr->fullName : "<null>"; }

// One name to resolve with its context and flags, followed by the three expected answers.
struct QualCase {
    const char *name;
    const char *context; // full name of the context namespace; nullptr for the current one
    int flags;
    // Full name of the namespace reached from the context, or "<null>" if the path doesn't exist
    // there.
    const char *ns;
    // Second candidate, reached by the same path from the global namespace; "<null>" where there
    // is none.
    const char *alt;
    const char *simple; // nullptr for an absent simple name
};

class QualNameTest : public ::testing::TestWithParam<QualCase> {};

// Each row gets its own interpreter with ::a, ::a::b and ::b. Having a "b" both below ::a and at
// the top is what makes the primary and the alternative answer differ.
TEST_P(QualNameTest, Resolves) {
    const QualCase &c = GetParam();
    LiveInterp interp;
    Kel_CreateNamespace(interp, "::a::b", nullptr, nullptr);
    Kel_CreateNamespace(interp, "::b", nullptr, nullptr);
    Namespace *cxtPtr = nullptr;
    // The context is given by name because the table is built before this interpreter and its
    // namespaces exist.
    if (c.context != nullptr) {
        cxtPtr = reinterpret_cast<Namespace *>(Kel_FindNamespace(interp, c.context, nullptr, 0));
        ASSERT_NE(cxtPtr, nullptr);
    }
    Namespace *nsPtr, *altPtr, *actualPtr;
    const char *simple;
    EXPECT_EQ(KelGetNamespaceForQualName(interp, c.name, cxtPtr, c.flags, &nsPtr, &altPtr,
                                         &actualPtr, &simple),
              KEL_OK);
    EXPECT_STREQ(Name(nsPtr), c.ns) << c.name;
    EXPECT_STREQ(Name(altPtr), c.alt) << c.name;
    // Null and "" are different answers. "" means the name ended in a qualifier, as in "a::",
    // while null means there is no simple name at all, as when the whole name was taken as a
    // namespace.
    if (c.simple == nullptr) {
        EXPECT_EQ(simple, nullptr) << c.name;
    } else {
        ASSERT_NE(simple, nullptr) << c.name;
        EXPECT_STREQ(simple, c.simple) << c.name;
    }
}

// Two rows to compare: "b::x" seen from ::a gives ::a::b with ::b as alternative; seen from ::b
// there is no ::b::b, so the primary is null and only the alternative ::b is left. Absolute names
// and a global context have no alternative. Two or more colons separate, a single one is part of
// the name. Names such as "x" occur more than once, so the row index goes into the test name too.
INSTANTIATE_TEST_SUITE_P(
    Names, QualNameTest,
    ::testing::Values(
        QualCase{"x", nullptr, 0, "::", "<null>", "x"},
        QualCase{"::", nullptr, 0, "::", "<null>", ""},
        QualCase{":::::", nullptr, 0, "::", "<null>", ""},
        QualCase{"::a::b::x", nullptr, 0, "::a::b", "<null>", "x"},
        QualCase{"a::b::x", nullptr, 0, "::a::b", "<null>", "x"},
        QualCase{"a:::b::::x", nullptr, 0, "::a::b", "<null>", "x"},
        QualCase{"a::", nullptr, 0, "::a", "<null>", ""},
        QualCase{"a:b", nullptr, 0, "::", "<null>", "a:b"},
        QualCase{"nons::x", nullptr, 0, "<null>", "<null>", nullptr},
        // Relative to ::a: the name is looked up there and in the global namespace.
        QualCase{"x", "::a", 0, "::a", "::", "x"},
        QualCase{"b::x", "::a", 0, "::a::b", "::b", "x"},
        QualCase{"b::x", "::b", 0, "<null>", "::b", "x"},
        QualCase{"::b::x", "::a", 0, "::b", "<null>", "x"},
        QualCase{"x", "::a", KEL_GLOBAL_ONLY, "::", "<null>", "x"},
        // Whole names of namespaces.
        QualCase{"a::b", nullptr, FIND_ONLY_NS, "::a::b", "<null>", nullptr},
        QualCase{"a::b::", nullptr, FIND_ONLY_NS, "::a::b", "<null>", nullptr},
        QualCase{"", nullptr, FIND_ONLY_NS, "::", "<null>", nullptr},
        QualCase{"::", nullptr, FIND_ONLY_NS, "::", "<null>", ""}),
    [](const ::testing::TestParamInfo<QualCase> &info) { return CaseName(info.param.name[0] ? info.param.name : "empty", info.index); });

// "c" exists only below ::a, the current namespace, while ::b is passed as context. Finding ::a::c
// therefore proves that the passed context was not used.
TEST(QualName, ContextFlagsUseTheCurrentNamespace) {
    LiveInterp interp;
    Kel_Namespace *aPtr = Kel_CreateNamespace(interp, "::a", nullptr, nullptr);
    Kel_CreateNamespace(interp, "::a::c", nullptr, nullptr);
    Kel_Namespace *bPtr = Kel_CreateNamespace(interp, "::b", nullptr, nullptr);
    Kel_CallFrame frame;
    Kel_PushCallFrame(interp, &frame, aPtr, 0);
    Namespace *nsPtr, *altPtr, *actualPtr;
    const char *simple;
    // The given context is ignored with the namespace-only flag.
    KelGetNamespaceForQualName(interp, "c::x", reinterpret_cast<Namespace *>(bPtr),
                               KEL_NAMESPACE_ONLY, &nsPtr, &altPtr, &actualPtr, &simple);
    EXPECT_STREQ(Name(nsPtr), "::a::c");
    // With KEL_NAMESPACE_ONLY there is no second search from the global namespace.
    EXPECT_EQ(altPtr, nullptr);
    // Reports the namespace in which the search really started, here the frame's and not the one
    // passed in.
    EXPECT_EQ(actualPtr, reinterpret_cast<Namespace *>(aPtr));
    // An empty name names only the global namespace.
    KelGetNamespaceForQualName(interp, "", nullptr, FIND_ONLY_NS, &nsPtr, &altPtr, &actualPtr,
                               &simple);
    // With ::a current, the empty name names nothing. The table above has the same lookup from the
    // global namespace, where it gives "::".
    EXPECT_EQ(nsPtr, nullptr);
    Kel_PopCallFrame(interp);
}

// Only the qualifiers are created, ::p and then ::p::q. The last part, "cmd", is returned as the
// simple name and does not become a namespace.
TEST(QualName, CreateMissingNamespaces) {
    LiveInterp interp;
    Namespace *nsPtr, *altPtr, *actualPtr;
    const char *simple;
    KelGetNamespaceForQualName(interp, "::p::q::cmd", nullptr, CREATE_NS_IF_UNKNOWN, &nsPtr,
                               &altPtr, &actualPtr, &simple);
    EXPECT_STREQ(Name(nsPtr), "::p::q");
    EXPECT_STREQ(simple, "cmd");
    EXPECT_NE(Kel_FindNamespace(interp, "::p", nullptr, 0), nullptr);
    // No call frame may be left behind by the creation of the missing levels.
    EXPECT_EQ(interp.iPtr()->framePtr, nullptr);
}

// The message quotes the name as it was given. "::" alone is not an error but the global namespace
// itself.
TEST(QualName, FindNamespaceMessages) {
    LiveInterp interp;
    EXPECT_EQ(Kel_FindNamespace(interp, "::nope", nullptr, KEL_LEAVE_ERR_MSG), nullptr);
    EXPECT_EQ(interp.Result(), "unknown namespace \"::nope\"");
    EXPECT_EQ(Kel_FindNamespace(interp, "::", nullptr, 0), Kel_GetGlobalNamespace(interp));
}

} // namespace
