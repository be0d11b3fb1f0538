// Script cases of set, unset, append and lappend on scalars, arrays and elements, with
// their argument errors and the variable layer's messages.
#include "scriptCase.h"

namespace {

using varcmds_test::RunCases;
using varcmds_test::ScriptCase;

// An element name runs from the first parenthesis to one that ends the name: "a(b)(c)" is element
// "b)(c" of a, "a()" is the element with an empty name, and "a(b" is a scalar.
TEST(SetCmd, Cases) {
    // Inside a namespace, set looks for an existing variable there, then for a global one, and
    // creates its own if neither exists. So "set v 1" in ns makes ns::v, but with a global v it
    // changes that one and ns::v stays absent.
    static const ScriptCase cases[] = {
        {"set a 1", KEL_OK, "1"},
        {"set a 1; set a", KEL_OK, "1"},
        {"set a", KEL_ERROR, "can't read \"a\": no such variable"},
        {"set", KEL_ERROR, "wrong # args: should be \"set varName ?newValue?\""},
        {"set a b c", KEL_ERROR, "wrong # args: should be \"set varName ?newValue?\""},
        {"set a(x) 1; set a(x)", KEL_OK, "1"},
        {"set a(x) 1; set a", KEL_ERROR, "can't read \"a\": variable is array"},
        {"set a(x) 1; set a(y)", KEL_ERROR, "can't read \"a(y)\": no such element in array"},
        {"set a 1; set a(x) 2", KEL_ERROR, "can't set \"a(x)\": variable isn't array"},
        {"set a 1; set a(x)", KEL_ERROR, "can't read \"a(x)\": variable isn't array"},
        {"set a(x) 1; set a 2", KEL_ERROR, "can't set \"a\": variable is array"},
        {"set ::x 5; set x", KEL_OK, "5"},
        {"set ::nons::x 1", KEL_ERROR,
         "can't set \"::nons::x\": parent namespace doesn't exist"},
        {"set :: 1", KEL_ERROR, "can't set \"::\": missing variable name"},
        {"set a(b)(c) 1; array names a", KEL_OK, "b)(c"},
        {"set {a(b} 1; set {a(b}", KEL_OK, "1"},
        {"set a() empty; set a()", KEL_OK, "empty"},
        {"namespace eval ns {set v 1}; set ns::v", KEL_OK, "1"},
        {"set v 0; namespace eval ns {set v 1}; test_list $v [namespace which -variable ns::v]",
         KEL_OK, "1 {}"},
        {"test_proc {set loc 1}; set loc", KEL_ERROR, "can't read \"loc\": no such variable"},
    };
    RunCases(cases);
}

// Names are unset from left to right up to the first failure: in "unset a c b" the missing c stops
// the command after a is gone, and b keeps its 2.
TEST(UnsetCmd, Cases) {
    // The message tells a missing element from a missing array: a(3) fails with "no such element"
    // when a exists, a(1) with "no such variable" when it doesn't.
    static const ScriptCase cases[] = {
        {"set a 1; unset a; set a", KEL_ERROR, "can't read \"a\": no such variable"},
        {"set a 1; unset a", KEL_OK, ""},
        {"unset a", KEL_ERROR, "can't unset \"a\": no such variable"},
        {"unset", KEL_ERROR, "wrong # args: should be \"unset varName ?varName ...?\""},
        {"set a 1; set b 2; test_catch {unset a c b}", KEL_OK,
         "1 {can't unset \"c\": no such variable}"},
        {"set a 1; set b 2; test_catch {unset a c b}; test_list [test_catch {set a}] $b",
         KEL_OK, "{1 {can't read \"a\": no such variable}} 2"},
        {"set a(1) x; set a(2) y; unset a(1); array names a", KEL_OK, "2"},
        {"set a(1) x; unset a(3)", KEL_ERROR, "can't unset \"a(3)\": no such element in array"},
        {"set a(1) x; unset a; array exists a", KEL_OK, "0"},
        {"set a 1; unset a(1)", KEL_ERROR, "can't unset \"a(1)\": variable isn't array"},
        {"unset a(1)", KEL_ERROR, "can't unset \"a(1)\": no such variable"},
    };
    RunCases(cases);
}

// Without values append just reads the variable, so it fails if x is missing. One empty value is
// enough to create x.
TEST(AppendCmd, Cases) {
    // After "set x $y" both variables may hold the same value; the append must not work on a
    // shared copy, or y would change too.
    static const ScriptCase cases[] = {
        {"append x", KEL_ERROR, "can't read \"x\": no such variable"},
        {"append x a b c", KEL_OK, "abc"},
        {"set x 1; append x 2 3", KEL_OK, "123"},
        {"set x 1; append x", KEL_OK, "1"},
        {"append", KEL_ERROR, "wrong # args: should be \"append varName ?value value ...?\""},
        {"append a(x) foo; append a(x) bar", KEL_OK, "foobar"},
        {"set a(x) 1; append a q", KEL_ERROR, "can't set \"a\": variable is array"},
        {"set y abc; set x $y; append x d; test_list $x $y", KEL_OK, "abcd abc"},
        {"append x {}; set x", KEL_OK, ""},
    };
    RunCases(cases);
}

// Unlike append, lappend without values creates a missing variable as an empty list, which is why
// "lappend ::nons::x" reports that it can't set the name.
TEST(LappendCmd, Cases) {
    // The old value has to parse as a list before anything is added: "a {b" has an open brace, so
    // the command fails and x keeps its text.
    static const ScriptCase cases[] = {
        {"lappend x", KEL_OK, ""},
        {"lappend x; set x", KEL_OK, ""},
        {"set x {a b}; lappend x", KEL_OK, "a b"},
        {"lappend x a b", KEL_OK, "a b"},
        {"lappend x {a b} c", KEL_OK, "{a b} c"},
        {"set x {a b}; lappend x c", KEL_OK, "a b c"},
        {"set x {a b}; lappend x c d e f g h i j k l m n o p; lappend x q", KEL_OK,
         "a b c d e f g h i j k l m n o p q"},
        {"set x \"a {b\"; lappend x c", KEL_ERROR, "unmatched open brace in list"},
        {"set x \"a {b\"; test_catch {lappend x c}; set x", KEL_OK, "a {b"},
        {"lappend a(x) 1 2", KEL_OK, "1 2"},
        {"lappend a(x) 1 2; array names a", KEL_OK, "x"},
        {"set a(x) 1; lappend a 2", KEL_ERROR, "can't set \"a\": variable is array"},
        {"lappend", KEL_ERROR, "wrong # args: should be \"lappend varName ?value value ...?\""},
        {"set y {a b}; set x $y; lappend x c; test_list $x $y", KEL_OK, "{a b c} {a b}"},
        {"lappend ::nons::x 1", KEL_ERROR,
         "can't set \"::nons::x\": parent namespace doesn't exist"},
        {"lappend ::nons::x", KEL_ERROR,
         "can't set \"::nons::x\": parent namespace doesn't exist"},
    };
    RunCases(cases);
}

} // namespace
