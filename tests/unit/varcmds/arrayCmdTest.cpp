// Script cases of the array command: every option on arrays, scalars and missing variables,
// patterns, searches and their identifiers, and the traces of whole-array operations.
#include "scriptCase.h"

namespace {

using varcmds_test::RunCases;
using varcmds_test::ScriptCase;
using varcmds_test::ScriptInterp;

TEST(ArrayCmd, OptionsAndArguments) {
    static const ScriptCase cases[] = {
        {"array", KEL_ERROR, "wrong # args: should be \"array option arrayName ?arg ...?\""},
        {"array names", KEL_ERROR,
         "wrong # args: should be \"array option arrayName ?arg ...?\""},
        {"array foo a", KEL_ERROR,
         "bad option \"foo\": must be anymore, donesearch, exists, get, names, nextelement, "
         "set, size, startsearch, or unset"},
        {"array n a", KEL_ERROR,
         "ambiguous option \"n\": must be anymore, donesearch, exists, get, names, "
         "nextelement, set, size, startsearch, or unset"},
        {"array na a", KEL_OK, ""},
        {"array anymore a", KEL_ERROR,
         "wrong # args: should be \"array anymore arrayName searchId\""},
        {"array donesearch a b c", KEL_ERROR,
         "wrong # args: should be \"array donesearch arrayName searchId\""},
        {"array exists a b", KEL_ERROR, "wrong # args: should be \"array exists arrayName\""},
        {"array get a b c", KEL_ERROR,
         "wrong # args: should be \"array get arrayName ?pattern?\""},
        {"array names a b c", KEL_ERROR,
         "wrong # args: should be \"array names arrayName ?pattern?\""},
        {"array nextelement a", KEL_ERROR,
         "wrong # args: should be \"array nextelement arrayName searchId\""},
        {"array set a", KEL_ERROR, "wrong # args: should be \"array set arrayName list\""},
        {"array size a b", KEL_ERROR, "wrong # args: should be \"array size arrayName\""},
        {"array startsearch a b", KEL_ERROR,
         "wrong # args: should be \"array startsearch arrayName\""},
        {"array unset a b c", KEL_ERROR,
         "wrong # args: should be \"array unset arrayName ?pattern?\""},
        {"array st a", KEL_ERROR, "\"a\" isn't an array"},
        {"array s a", KEL_ERROR,
         "ambiguous option \"s\": must be anymore, donesearch, exists, get, names, "
         "nextelement, set, size, startsearch, or unset"},
    };
    RunCases(cases);
}

TEST(ArrayCmd, NotAnArray) {
    // Missing variables, scalars and elements are not arrays.
    for (const char *setup : {"", "set x 1", "set x(1) 1; upvar 0 x(1) y"}) {
        std::string name = (std::string(setup).find("upvar") != std::string::npos) ? "y" : "x";
        std::string notArray = "\"" + name + "\" isn't an array";
        const struct {
            std::string script;
            int code;
            std::string result;
        } cases[] = {
            {"array names " + name, KEL_OK, ""},
            {"array get " + name, KEL_OK, ""},
            {"array size " + name, KEL_OK, "0"},
            {"array exists " + name, KEL_OK, "0"},
            {"array unset " + name, KEL_OK, ""},
            {"array startsearch " + name, KEL_ERROR, notArray},
            {"array anymore " + name + " s-1-" + name, KEL_ERROR, notArray},
            {"array nextelement " + name + " s-1-" + name, KEL_ERROR, notArray},
            {"array donesearch " + name + " s-1-" + name, KEL_ERROR, notArray},
        };
        for (auto &c : cases) {
            ScriptInterp interp;
            ASSERT_EQ(interp.Eval(setup), KEL_OK);
            EXPECT_EQ(interp.Eval(c.script), c.code) << setup << "; " << c.script;
            EXPECT_EQ(interp.Result(), c.result) << setup << "; " << c.script;
        }
    }
}

TEST(ArrayCmd, GetNamesSizeUnset) {
    static const ScriptCase cases[] = {
        {"set a(1) x; array exists a", KEL_OK, "1"},
        {"array set a {1 x 2 y}; array size a", KEL_OK, "2"},
        {"array set a {1 x 2 y}; test_sorted [array names a]", KEL_OK, "1 2"},
        {"array set a {a 1 b 2}; array get a a", KEL_OK, "a 1"},
        {"array set a {a 1 b 2 ab 3}; test_sorted [array names a a*]", KEL_OK, "a ab"},
        {"array set a {a 1 b 2 ab 3}; array names a x*", KEL_OK, ""},
        {"array set a {{a b} {c d}}; array get a", KEL_OK, "{a b} {c d}"},
        {"array set a {x 1}; upvar 0 a(y) e; array size a", KEL_OK, "1"},
        {"array set a {x 1}; upvar 0 a(y) e; array names a", KEL_OK, "x"},
        {"array set a {x 1}; upvar 0 a(y) e; array get a", KEL_OK, "x 1"},
        {"array set a {x 1 y 2 xy 3}; array unset a x*; array names a", KEL_OK, "y"},
        {"array set a {x 1 y 2}; array unset a; array exists a", KEL_OK, "0"},
        {"array set a {x 1 y 2}; array unset a; set a", KEL_ERROR,
         "can't read \"a\": no such variable"},
        {"array unset nosuch", KEL_OK, ""},
        {"array unset nosuch *", KEL_OK, ""},
        {"array set a {x 1}; array unset a nomatch; array get a", KEL_OK, "x 1"},
        {"set a(x) 1; array size a", KEL_OK, "1"},
        {"namespace eval n {variable a; array set a {k v}}; array get n::a", KEL_OK, "k v"},
        {"set a(1) x; test_proc {upvar a b; array get b}", KEL_OK, "1 x"},
    };
    RunCases(cases);
}

TEST(ArrayCmd, Set) {
    static const ScriptCase cases[] = {
        {"array set a {1 2 3}", KEL_ERROR, "list must have an even number of elements"},
        {"array set a {1}", KEL_ERROR, "list must have an even number of elements"},
        {"array set a {}; array exists a", KEL_OK, "1"},
        {"array set a {}; array size a", KEL_OK, "0"},
        {"array set a {x 1}; array set a {}; array get a", KEL_OK, "x 1"},
        {"array set a {x 1}; array set a {x 2 y 3}; test_sorted [array get a]", KEL_OK,
         "2 3 x y"},
        {"set x 1; array set x {}", KEL_ERROR, "can't array set \"x\": variable isn't array"},
        {"set x 1; array set x {a b}", KEL_ERROR, "can't set \"x(a)\": variable isn't array"},
        {"array set a(b) {}", KEL_ERROR, "can't set \"a(b)\": variable isn't array"},
        {"array set a(b) {c d}", KEL_ERROR, "can't set \"a(b)\": variable isn't array"},
        {"array set a \"\\{\"", KEL_ERROR, "unmatched open brace in list"},
        {"set a(1) x; upvar 0 a(1) e; array set e {}", KEL_ERROR,
         "can't array set \"e\": variable isn't array"},
        {"array set ::nons::a {}", KEL_ERROR,
         "can't set \"::nons::a\": parent namespace doesn't exist"},
        {"array set ::nons::a {x y}", KEL_ERROR,
         "can't set \"::nons::a(x)\": parent namespace doesn't exist"},
        {"test_proc {array set a {x 1}; array get a}", KEL_OK, "x 1"},
        {"test_proc {array set a {x 1}}; array exists a", KEL_OK, "0"},
        {"namespace eval n {variable v 1}; upvar 0 n::v lv; namespace delete n; "
         "array set lv {}",
         KEL_ERROR, "can't set \"lv\": upvar refers to variable in deleted namespace"},
        {"namespace eval n {variable v}; upvar 0 n::v lv; namespace delete n; "
         "array set lv {a b}",
         KEL_ERROR, "can't set \"lv(a)\": upvar refers to variable in deleted namespace"},
    };
    RunCases(cases);
}

TEST(ArrayCmd, Searches) {
    static const ScriptCase cases[] = {
        {"array set a {x 1}; array startsearch a", KEL_OK, "s-1-a"},
        {"array set a {x 1}; array startsearch a; array startsearch a", KEL_OK, "s-2-a"},
        {"array set a {x 1}; array startsearch a; array startsearch a; "
         "array donesearch a s-2-a; array startsearch a",
         KEL_OK, "s-2-a"},
        {"array set a {x 1}; array startsearch a; array startsearch a; "
         "array donesearch a s-1-a; array startsearch a",
         KEL_OK, "s-3-a"},
        {"array set a {x 1}; set s [array startsearch a]; "
         "test_list [array anymore a $s] [array nextelement a $s] [array anymore a $s] "
         "[array nextelement a $s] [array donesearch a $s]",
         KEL_OK, "1 x 0 {} {}"},
        {"array set a {x 1}; set s [array startsearch a]; "
         "test_list [array nextelement a $s] [array nextelement a $s]",
         KEL_OK, "x {}"},
        {"array set a {x 1 y 2 z 3}; set s [array startsearch a]; "
         "set l {}; lappend l [array nextelement a $s]; lappend l [array nextelement a $s]; "
         "lappend l [array nextelement a $s]; test_list [test_sorted $l] "
         "[array anymore a $s] [array nextelement a $s]",
         KEL_OK, "{x y z} 0 {}"},
        {"array set a {}; set s [array startsearch a]; test_list [array anymore a $s] "
         "[array nextelement a $s]",
         KEL_OK, "0 {}"},
        // Undefined elements (kept by a link) are skipped.
        {"array set a {x 1}; upvar 0 a(y) e; set s [array startsearch a]; "
         "test_list [array nextelement a $s] [array anymore a $s] [array nextelement a $s]",
         KEL_OK, "x 0 {}"},
        {"array set a {x 1}; array anymore a foo", KEL_ERROR,
         "illegal search identifier \"foo\""},
        {"array set a {x 1}; array anymore a s-", KEL_ERROR, "illegal search identifier \"s-\""},
        {"array set a {x 1}; array anymore a s--a", KEL_ERROR,
         "illegal search identifier \"s--a\""},
        {"array set a {x 1}; array anymore a s-1", KEL_ERROR,
         "illegal search identifier \"s-1\""},
        {"array set a {x 1}; array anymore a {s- 1-a}", KEL_ERROR,
         "illegal search identifier \"s- 1-a\""},
        {"array set a {x 1}; array anymore a s-1-b", KEL_ERROR,
         "search identifier \"s-1-b\" isn't for variable \"a\""},
        {"array set a {x 1}; array nextelement a s-9-a", KEL_ERROR,
         "couldn't find search \"s-9-a\""},
        {"array set a {x 1}; array donesearch a s-99999999999999999999-a", KEL_ERROR,
         "couldn't find search \"s-99999999999999999999-a\""},
        {"array set a {x 1}; array startsearch a; array donesearch a s-1-a; "
         "array donesearch a s-1-a",
         KEL_ERROR, "couldn't find search \"s-1-a\""},
        // Creating or unsetting an element ends the searches of the array.
        {"array set a {x 1}; set s [array startsearch a]; set a(new) 1; array anymore a $s",
         KEL_ERROR, "couldn't find search \"s-1-a\""},
        {"array set a {x 1 y 2}; set s [array startsearch a]; unset a(x); "
         "array nextelement a $s",
         KEL_ERROR, "couldn't find search \"s-1-a\""},
        {"array set a {x 1}; set s [array startsearch a]; set a(x) 2; array anymore a $s",
         KEL_OK, "1"},
        {"array set a {x 1}; array startsearch a; array unset a; array set a {y 1}; "
         "array startsearch a",
         KEL_OK, "s-1-a"},
    };
    RunCases(cases);
}

// Array-wide traces run before each whole-array operation; other traces do not.
const char *TraceArray(ClientData clientData, Kel_Interp *interp, const char *part1,
                       const char *part2, int flags)
{
    std::string *log = static_cast<std::string *>(clientData);
    *log += std::string(part1) + (part2 ? std::string("(") + part2 + ")" : "") + " " +
            std::to_string(flags) + ";";
    const char *fail = Kel_GetVar(interp, "fail", KEL_GLOBAL_ONLY);
    return (fail != nullptr && *fail != '\0') ? fail : nullptr;
}

TEST(ArrayCmd, ArrayTraces) {
    ScriptInterp interp;
    std::string arrayLog, readLog;
    ASSERT_EQ(interp.Eval("array set a {x 1}"), KEL_OK);
    ASSERT_EQ(Kel_TraceVar(interp, "a", KEL_TRACE_ARRAY, TraceArray, &arrayLog), KEL_OK);
    ASSERT_EQ(Kel_TraceVar(interp, "a", KEL_TRACE_READS, TraceArray, &readLog), KEL_OK);

    const int flags = KEL_LEAVE_ERR_MSG | KEL_NAMESPACE_ONLY | KEL_GLOBAL_ONLY | KEL_TRACE_ARRAY;
    for (const char *script : {"array names a", "array size a", "array exists a",
                               "array get a", "array startsearch a"}) {
        arrayLog.clear();
        EXPECT_EQ(interp.Eval(script), KEL_OK) << script;
        EXPECT_EQ(arrayLog, "a " + std::to_string(flags) + ";") << script;
    }
    // Element reads of get run the read traces of the array.
    EXPECT_NE(readLog.find("a(x)"), std::string::npos) << readLog;

    ASSERT_EQ(interp.Eval("set fail {not now}"), KEL_OK);
    EXPECT_EQ(interp.Eval("array names a"), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "can't trace array \"a\": not now");
    EXPECT_EQ(interp.Eval("array set a {y 2}"), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "can't trace array \"a\": not now");
}

// A whole-array trace may create the array that the operation then sees.
const char *MakeArray(ClientData, Kel_Interp *interp, const char *part1, const char *, int)
{
    Kel_SetVar2(interp, part1, "made", "yes", 0);
    return nullptr;
}

const char *RemoveArray(ClientData, Kel_Interp *interp, const char *part1, const char *, int)
{
    Kel_UnsetVar2(interp, part1, nullptr, 0);
    return nullptr;
}

TEST(ArrayCmd, TraceChangesTheArray) {
    {
        ScriptInterp interp;
        ASSERT_EQ(Kel_TraceVar(interp, "lazy", KEL_TRACE_ARRAY, MakeArray, nullptr), KEL_OK);
        EXPECT_EQ(interp.Eval("array get lazy"), KEL_OK);
        EXPECT_EQ(interp.Result(), "made yes");
    }
    {
        ScriptInterp interp;
        ASSERT_EQ(interp.Eval("array set gone {x 1}"), KEL_OK);
        ASSERT_EQ(Kel_TraceVar(interp, "gone", KEL_TRACE_ARRAY, RemoveArray, nullptr), KEL_OK);
        EXPECT_EQ(interp.Eval("array names gone"), KEL_OK);
        EXPECT_EQ(interp.Result(), "");
        EXPECT_EQ(interp.Eval("array exists gone"), KEL_OK);
        EXPECT_EQ(interp.Result(), "0");
    }
}

// Element read traces that fail make get fail with their message.
const char *RefuseRead(ClientData, Kel_Interp *, const char *, const char *part2, int)
{
    return (part2 != nullptr && std::string(part2) == "bad") ? "refused" : nullptr;
}

TEST(ArrayCmd, GetRunsElementReadTraces) {
    ScriptInterp interp;
    ASSERT_EQ(interp.Eval("array set a {bad 1}"), KEL_OK);
    ASSERT_EQ(Kel_TraceVar(interp, "a", KEL_TRACE_READS, RefuseRead, nullptr), KEL_OK);
    EXPECT_EQ(interp.Eval("array get a"), KEL_ERROR);
    EXPECT_EQ(interp.Result(), "can't read \"a(bad)\": refused");
    EXPECT_EQ(interp.Eval("array names a"), KEL_OK);
    EXPECT_EQ(interp.Result(), "bad");
}

// Unset traces that remove the other elements do not upset array unset with a pattern.
const char *UnsetOthers(ClientData, Kel_Interp *interp, const char *part1, const char *, int)
{
    Kel_UnsetVar2(interp, part1, "p2", 0);
    Kel_UnsetVar2(interp, part1, "p3", 0);
    return nullptr;
}

TEST(ArrayCmd, UnsetWithPatternWhileTracesUnset) {
    ScriptInterp interp;
    ASSERT_EQ(interp.Eval("array set a {p1 1 p2 2 p3 3 q 4}"), KEL_OK);
    for (const char *elem : {"p1", "p2", "p3"}) {
        ASSERT_EQ(Kel_TraceVar2(interp, "a", elem, KEL_TRACE_UNSETS, UnsetOthers, nullptr),
                  KEL_OK);
    }
    EXPECT_EQ(interp.Eval("array unset a p*"), KEL_OK) << interp.Result();
    EXPECT_EQ(interp.Eval("array names a"), KEL_OK);
    EXPECT_EQ(interp.Result(), "q");
}

TEST(ArraySet, CInterface) {
    ScriptInterp interp;
    Kel_Obj *namePtr = Kel_NewStringObj("env2", -1);
    Kel_IncrRefCount(namePtr);
    // No list: an empty array.
    EXPECT_EQ(KelArraySet(interp, namePtr, nullptr), KEL_OK);
    EXPECT_EQ(interp.Eval("test_list [array exists env2] [array size env2]"), KEL_OK);
    EXPECT_EQ(interp.Result(), "1 0");
    Kel_Obj *listPtr = Kel_NewStringObj("k v", -1);
    Kel_IncrRefCount(listPtr);
    EXPECT_EQ(KelArraySet(interp, namePtr, listPtr), KEL_OK);
    EXPECT_EQ(interp.Eval("array get env2"), KEL_OK);
    EXPECT_EQ(interp.Result(), "k v");
    Kel_DecrRefCount(listPtr);
    Kel_DecrRefCount(namePtr);
}

} // namespace
