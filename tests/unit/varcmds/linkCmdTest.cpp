// Script cases of global, variable and upvar at global level, in namespaces and in
// procedure frames (made by test_proc), with their refusals.
#include "scriptCase.h"

namespace {

using varcmds_test::RunCases;
using varcmds_test::ScriptCase;
using varcmds_test::ScriptInterp;

// The rows assume that no variables remain from the rows before: the last one expects an empty
// array a, although an earlier row fills a variable of that name.
TEST(GlobalCmd, Cases) {
    // Outside a procedure the command does nothing, so in a namespace a following set creates n::x
    // and not the global x. In a procedure the link is named after the last part of a qualified
    // name, and extra colons count as one separator. Names are linked from left to right and stop
    // at the first failure: with y already local, z is never linked. Repeating a link is allowed.
    // Linking a(1) creates the array a, but its undefined element is not counted in the size.
    static const ScriptCase cases[] = {
        {"global", KEL_ERROR, "wrong # args: should be \"global varName ?varName ...?\""},
        {"global x", KEL_OK, ""},
        {"global x; set x", KEL_ERROR, "can't read \"x\": no such variable"},
        {"namespace eval n {global x; set x 1}; set n::x", KEL_OK, "1"},
        {"set x 5; test_proc {global x; set x}", KEL_OK, "5"},
        {"test_proc {global x; set x 3}; set x", KEL_OK, "3"},
        {"test_proc {global x y; set x 1; set y 2}; test_list $x $y", KEL_OK, "1 2"},
        {"test_proc {global a; set a(k) v}; array get a", KEL_OK, "k v"},
        {"namespace eval ns {}; test_proc {global ::ns::v; set v 7}; set ::ns::v", KEL_OK, "7"},
        {"namespace eval ns {}; test_proc {global ns:::w; set w 8}; set ::ns::w", KEL_OK, "8"},
        {"namespace eval ns {test_proc {global g; set g 9}}; set ::g", KEL_OK, "9"},
        {"test_proc {global ::nons::v}", KEL_ERROR,
         "can't access \"::nons::v\": parent namespace doesn't exist"},
        {"set x 1; test_proc {set x 2; global x}", KEL_ERROR, "variable \"x\" already exists"},
        {"test_proc {global x y; set y 1; global q x y}; set y", KEL_OK, "1"},
        {"test_proc {set y 1; global x y z}", KEL_ERROR, "variable \"y\" already exists"},
        {"test_proc {set y 1; test_catch {global x y z}; test_list [test_catch {set z}]}",
         KEL_OK, "{1 {can't read \"z\": no such variable}}"},
        {"test_proc {global a(1)}; test_list [array exists a] [array size a]", KEL_OK, "1 0"},
    };
    RunCases(cases);
}

// In contrast to global and upvar, a call without arguments is accepted and gives an empty result.
TEST(VariableCmd, Cases) {
    // Arguments are pairs of name and value, and the last value may be missing: "a b c" sets a to
    // b and only declares c. A declared variable without a value is found by namespace which, but
    // reading it fails. Names belong to the current namespace, so ns::g leaves the global g alone.
    // In a procedure the command also makes a local link, and without a value it keeps the one
    // already stored. Array elements are refused, with a different message when the base variable
    // is a scalar.
    static const ScriptCase cases[] = {
        {"variable", KEL_OK, ""},
        {"namespace eval ns {variable v 3}; set ::ns::v", KEL_OK, "3"},
        {"namespace eval ns {variable v 3}", KEL_OK, ""},
        {"namespace eval ns {variable v}; namespace which -variable ::ns::v", KEL_OK, "::ns::v"},
        {"namespace eval ns {variable v}; set ::ns::v", KEL_ERROR,
         "can't read \"::ns::v\": no such variable"},
        {"namespace eval ns {variable a b c d}; test_list $ns::a $ns::c", KEL_OK, "b d"},
        {"namespace eval ns {variable a b c}; test_list $ns::a "
         "[namespace which -variable ns::c]",
         KEL_OK, "b ::ns::c"},
        {"set x 1; variable x 2; set x", KEL_OK, "2"},
        {"set g 1; namespace eval ns {variable g 2}; test_list $g $ns::g", KEL_OK, "1 2"},
        {"set a(1) x; variable a(1)", KEL_ERROR,
         "can't define \"a(1)\": name refers to an element in an array"},
        {"set a(1) x; variable a(2) y", KEL_ERROR,
         "can't define \"a(2)\": name refers to an element in an array"},
        {"set a 1; variable a(1)", KEL_ERROR, "can't define \"a(1)\": variable isn't array"},
        {"variable ::nons::v", KEL_ERROR,
         "can't define \"::nons::v\": parent namespace doesn't exist"},
        {"set a(1) x; variable a 1", KEL_ERROR, "can't set \"a\": variable is array"},
        {"namespace eval ns {variable v 1}; namespace eval ns {test_proc {variable v; set v}}",
         KEL_OK, "1"},
        {"namespace eval ns {test_proc {variable v 5}}; set ::ns::v", KEL_OK, "5"},
        {"namespace eval ns {test_proc {variable v 5; set v 6}}; set ::ns::v", KEL_OK, "6"},
        {"namespace eval ns {}; test_proc {variable ::ns::w 9; set w}", KEL_OK, "9"},
        {"namespace eval ns {}; test_proc {variable ::ns:::w 9; set w}", KEL_OK, "9"},
        {"test_proc {variable x 4}; set x", KEL_OK, "4"},
        {"test_proc {set x 1; variable x}", KEL_ERROR, "variable \"x\" already exists"},
        // The mark keeps the undefined variable; unsetting it drops the mark.
        {"namespace eval ns {variable v 1; unset v}; namespace which -variable ns::v", KEL_OK,
         ""},
        {"namespace eval ns {variable v; variable v}; namespace which -variable ns::v", KEL_OK,
         "::ns::v"},
    };
    RunCases(cases);
}

// The level decides how the arguments are counted. In "upvar 0 a" the 0 is taken as the level,
// which leaves one name without a partner, hence the usage error.
TEST(UpvarCmd, Cases) {
    // A plain number counts frames outward from the current one and #n counts from the global
    // frame, so from a nested procedure both 1 and #1 reach the outer procedure, while 2 reaches
    // the global level. Without a level the caller's frame is meant; at global level there is
    // none, so "upvar a b" fails and quotes its first argument. A word starting with a digit or #
    // is parsed as a level, so "1x" is an integer error. A namespace variable may not link to a
    // procedure variable, which ends with its frame. A link into a deleted namespace stays but
    // refuses writes.
    static const ScriptCase cases[] = {
        {"upvar", KEL_ERROR,
         "wrong # args: should be \"upvar ?level? otherVar localVar ?otherVar localVar ...?\""},
        {"upvar a", KEL_ERROR,
         "wrong # args: should be \"upvar ?level? otherVar localVar ?otherVar localVar ...?\""},
        {"upvar 0 a b c", KEL_ERROR,
         "wrong # args: should be \"upvar ?level? otherVar localVar ?otherVar localVar ...?\""},
        {"upvar 0 a", KEL_ERROR,
         "wrong # args: should be \"upvar ?level? otherVar localVar ?otherVar localVar ...?\""},
        {"upvar a b", KEL_ERROR, "bad level \"a\""},
        {"set x 1; upvar 0 x y; set y", KEL_OK, "1"},
        {"upvar 0 x y; set y 2; set x", KEL_OK, "2"},
        {"upvar #0 x y; set y 2; set x", KEL_OK, "2"},
        {"upvar 0 x x", KEL_ERROR, "can't upvar from variable to itself"},
        {"upvar 0 x y; upvar 0 x y; set y 1; set x", KEL_OK, "1"},
        {"set y 1; upvar 0 x y", KEL_ERROR, "variable \"y\" already exists"},
        {"upvar 0 a(1) e; set e 5; set a(1)", KEL_OK, "5"},
        {"upvar 0 a(1) e; set e 5; array names a", KEL_OK, "1"},
        {"upvar 0 a b c d; set b 1; set d 2; test_list $a $c", KEL_OK, "1 2"},
        {"set x 5; test_proc {upvar x y; set y}", KEL_OK, "5"},
        {"set x 5; test_proc {upvar 1 x y; set y 6}; set x", KEL_OK, "6"},
        {"test_proc {upvar #0 x y; set y 3}; set x", KEL_OK, "3"},
        {"test_proc {upvar 2 x y}", KEL_ERROR, "bad level \"2\""},
        {"test_proc {upvar #2 x y}", KEL_ERROR, "bad level \"#2\""},
        {"test_proc {upvar #-1 x y}", KEL_ERROR, "bad level \"#-1\""},
        {"test_proc {upvar #a x y}", KEL_ERROR, "expected integer but got \"a\""},
        {"test_proc {upvar 1x x y}", KEL_ERROR, "expected integer but got \"1x\""},
        {"set x 1; test_proc {upvar 1 x y z}", KEL_ERROR,
         "wrong # args: should be \"upvar ?level? otherVar localVar ?otherVar localVar ...?\""},
        {"test_proc {set l 1; test_proc {upvar 1 l m; set m}}", KEL_OK, "1"},
        {"test_proc {set l 1; test_proc {upvar #1 l m; set m 2}; set l}", KEL_OK, "2"},
        {"test_proc {set l 1; test_proc {upvar 2 g m; set m 3}}; set g", KEL_OK, "3"},
        {"namespace eval n {variable v 1}; upvar 0 n::v lv; namespace delete n; set lv 2",
         KEL_ERROR, "can't set \"lv\": upvar refers to variable in deleted namespace"},
        {"test_proc {set loc 1; test_proc {upvar 1 loc ::g}}", KEL_ERROR,
         "bad variable name \"::g\": upvar won't create namespace variable that refers to "
         "procedure variable"},
        {"test_proc {upvar 1 x ::nons::y}", KEL_ERROR,
         "bad variable name \"::nons::y\": unknown namespace"},
        // An element of a missing array is created as an undefined element.
        {"upvar 0 arr(k) e; array exists arr", KEL_OK, "1"},
        {"set s 1; upvar 0 s(k) e", KEL_ERROR, "can't access \"s(k)\": variable isn't array"},
    };
    RunCases(cases);
}

} // namespace
