/* The interpreter's regular-expression interface: the per-thread cache, the "regexp" object
 * type, matching strings and objects, ranges, -about and the error result and errorCode. */
#include "kelRegexpInt.h"
#include "kelTestInterp.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <thread>

namespace {

// Calls the interpreter-level regular-expression functions and checks what comes back: return
// values, the interpreter's result and errorCode, and state inside the compiled handle. Patterns
// arrive as plain strings, looked up in the cache, or as objects that hold a handle in their
// internal form. A match writes its ranges into the handle, so a range check has to follow its own
// exec call and precede the next one on that handle. Where public calls do not show enough, the
// handle is cast to CompiledRegexp to read its reference count, flags or ranges.
const int ARE = REG_EXTENDED_SYNTAX | REG_ADVANCED_FEATURES;

// An unset errorCode becomes an empty string, so the comparison fails normally instead of building
// a std::string from null.
std::string ErrorCode(Kel_Interp *interp) {
    const char *code = Kel_GetVar(interp, "errorCode", KEL_GLOBAL_ONLY);
    return code != nullptr ? code : "";
}

// A null start must come with a null end and reads as "none"; "bad" marks a half-cleared pair,
// which matches no expected value.
std::string Range(Kel_RegExp re, int index) {
    const char *start, *end;
    Kel_RegExpRange(re, index, &start, &end);
    if (start == nullptr) {
        return end == nullptr ? "none" : "bad";
    }
    return std::string(start, end);
}

// Holds one reference for the scope. The tests declare it after TestInterp, so it is released
// before the interpreter is destroyed.
struct ObjRef {
    Kel_Obj *obj;
    explicit ObjRef(const char *text) : obj(Kel_NewStringObj(text, -1)) { Kel_IncrRefCount(obj); }
    ~ObjRef() { Kel_DecrRefCount(obj); }
};

} // namespace

TEST(RegexInterface, CacheKeysOnTextAndFlags) {
    TestInterp t;
    Kel_RegExp first = Kel_RegExpCompile(t.interp(), "ab+c");
    ASSERT_NE(first, nullptr);
    ObjRef obj("ab+c");
    // Same text with one more flag must give a second handle and leave the first one in the cache.
    Kel_RegExp nocase = Kel_GetRegExpFromObj(t.interp(), obj.obj, ARE | REG_NOCASE);
    ASSERT_NE(nocase, nullptr);
    EXPECT_NE(nocase, first);
    EXPECT_EQ(Kel_RegExpCompile(t.interp(), "ab+c"), first);
    /* the object now holds the flags 0x0003 handle, the same one the cache holds */
    EXPECT_EQ(Kel_GetRegExpFromObj(t.interp(), obj.obj, ARE), first);
    EXPECT_EQ(obj.obj->typePtr, &kelRegexpType);
    // The two owners are the cache and obj; the raw handles returned to the test are not counted.
    EXPECT_EQ(((CompiledRegexp *)first)->refCount, 2);
    // The type is not registered by name, though kelRegexpType can be used directly.
    EXPECT_EQ(Kel_GetObjType("regexp"), nullptr);
}

TEST(RegexInterface, ThirtyPatternsPushOutTheOldest) {
    TestInterp t;
    ObjRef obj("x(y)z");
    Kel_RegExp held = Kel_GetRegExpFromObj(t.interp(), obj.obj, ARE);
    ASSERT_NE(held, nullptr);
    // pattern0 to pattern29 are thirty distinct texts, enough to displace x(y)z from the cache.
    for (int i = 0; i < 30; i++) {
        std::string p = "pattern" + std::to_string(i);
        ASSERT_NE(Kel_RegExpCompile(t.interp(), p.c_str()), nullptr);
    }
    /* the cache let go; the object's reference keeps it */
    EXPECT_EQ(((CompiledRegexp *)held)->refCount, 1);
    ObjRef text("axyzb");
    EXPECT_EQ(Kel_RegExpExecObj(t.interp(), held, text.obj, 0, -1, 0), 1);
    EXPECT_EQ(Range(held, 1), "y");
    Kel_RegExp again = Kel_GetRegExpFromObj(t.interp(), obj.obj, ARE);
    EXPECT_EQ(again, held);
    // The string call has just the cache to look in, so it compiles again. held is still alive
    // inside obj, so the new handle cannot share its address and the inequality is meaningful.
    Kel_RegExp fresh = Kel_RegExpCompile(t.interp(), "x(y)z");
    EXPECT_NE(fresh, held);
}

TEST(RegexInterface, CompileErrorsSetResultAndErrorCode) {
    TestInterp t;
    EXPECT_EQ(Kel_RegExpCompile(t.interp(), "a(b"), nullptr);
    EXPECT_EQ(t.result(),
              "couldn't compile regular expression pattern: parentheses () not balanced");
    EXPECT_EQ(ErrorCode(t.interp()), "REGEXP REG_EPAREN {parentheses () not balanced}");
    // With a null interpreter there is nowhere to leave a message, and the failure shows in the
    // null return alone.
    EXPECT_EQ(Kel_RegExpCompile(nullptr, "[z-a]"), nullptr);
    ObjRef bad("a{2,1}");
    EXPECT_EQ(Kel_GetRegExpFromObj(t.interp(), bad.obj, ARE), nullptr);
    // A failed compile must not leave the object marked as holding a regexp.
    EXPECT_NE(bad.obj->typePtr, &kelRegexpType);
    EXPECT_EQ(ErrorCode(t.interp()), "REGEXP REG_BADBR {invalid repetition count(s)}");
    // -1 means the pattern did not compile, which keeps it apart from 0 for no match.
    EXPECT_EQ(Kel_RegExpMatch(t.interp(), "abc", "(?z)"), -1);
    EXPECT_EQ(t.result(), "couldn't compile regular expression pattern: invalid embedded option");
    KelRegError(t.interp(), "error while matching regular expression: ", REG_ESPACE);
    EXPECT_EQ(t.result(), "error while matching regular expression: out of memory");
    EXPECT_EQ(ErrorCode(t.interp()), "REGEXP REG_ESPACE {out of memory}");
    // A code without a name appears in hex in the message, 0xe, and in decimal in errorCode,
    // REG_14.
    KelRegError(t.interp(), "x: ", 14);
    EXPECT_EQ(t.result(), "x: *** unknown regex error code 0xe ***");
    EXPECT_EQ(ErrorCode(t.interp()), "REGEXP REG_14 {*** unknown regex error code 0xe ***}");
}

TEST(RegexInterface, StringMatchingAndRanges) {
    TestInterp t;
    Kel_RegExp re = Kel_RegExpCompile(t.interp(), "(\\w+)@(\\w+)(x)?");
    ASSERT_NE(re, nullptr);
    const char *text = "mail: joe@example. done";
    EXPECT_EQ(Kel_RegExpExec(t.interp(), re, text, text), 1);
    EXPECT_EQ(Range(re, 0), "joe@example");
    EXPECT_EQ(Range(re, 1), "joe");
    EXPECT_EQ(Range(re, 2), "example");
    EXPECT_EQ(Range(re, 3), "none");
    // The pattern has groups 1 to 3, so 4 and -1 probe just outside both ends.
    EXPECT_EQ(Range(re, 4), "none");
    EXPECT_EQ(Range(re, -1), "none");
    int start, end;
    // "mail: " fills 0 to 5, joe 6 to 8 and @ 9, so example spans 10 to 17.
    KelRegExpRangeUniChar(re, 2, &start, &end);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(end, 17);
    KelRegExpRangeUniChar(re, 9, &start, &end);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    EXPECT_EQ(Kel_RegExpExec(t.interp(), re, "nothing", "nothing"), 0);
    /* offsets are characters; ranges convert them back into the UTF-8 text */
    const char *wide = "\xc3\xa9t\xc3\xa9@\xe4\xb8\x80x";
    EXPECT_EQ(Kel_RegExpExec(t.interp(), re, wide, wide), 1);
    EXPECT_EQ(Range(re, 1), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(Range(re, 2), "\xe4\xb8\x80x");
    EXPECT_EQ(Range(re, 3), "none");
    /* text after the start of the string is not at the start of a line */
    Kel_RegExp anchored = Kel_RegExpCompile(t.interp(), "^b");
    const char *s = "ab";
    // The last argument is where the whole string begins: given s, the b has an a before it and ^
    // fails; given s + 1, b is at the start.
    EXPECT_EQ(Kel_RegExpExec(t.interp(), anchored, s + 1, s), 0);
    EXPECT_EQ(Kel_RegExpExec(t.interp(), anchored, s + 1, s + 1), 1);
    EXPECT_EQ(Kel_RegExpMatch(t.interp(), "xyz", "y"), 1);
    EXPECT_EQ(Kel_RegExpMatch(t.interp(), "xyz", "q"), 0);
    RegExpInfoRecord info;
    Kel_RegExpGetInfo(re, &info);
    EXPECT_EQ(info.subexprCount, 3);
    // re still holds the match on wide, because the calls since then used other patterns. There @
    // is character 3, so group 2 starts at 4.
    EXPECT_EQ(info.ranges[2].start, 4);
    EXPECT_EQ(info.ranges[3].start, -1);
    EXPECT_EQ(info.extensionStart, -1);
}

TEST(RegexInterface, ObjectMatching) {
    TestInterp t;
    ObjRef pattern("b(c)");
    Kel_RegExp re = Kel_GetRegExpFromObj(t.interp(), pattern.obj, ARE);
    ASSERT_NE(re, nullptr);
    ObjRef text("abcabc");
    // Offset 2 leaves "cabc", in which bc lies at 2 to 4.
    EXPECT_EQ(Kel_RegExpExecObj(t.interp(), re, text.obj, 2, -1, 0), 1);
    int start, end;
    KelRegExpRangeUniChar(re, 0, &start, &end);
    EXPECT_EQ(start, 2); /* from the offset: the caller adds it back */
    EXPECT_EQ(end, 4);
    /* an offset past the end matches the empty text there */
    ObjRef empty("x*");
    Kel_RegExp any = Kel_GetRegExpFromObj(t.interp(), empty.obj, ARE);
    EXPECT_EQ(Kel_RegExpExecObj(t.interp(), any, text.obj, 100, -1, 0), 1);
    KelRegExpRangeUniChar(any, 0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(Kel_RegExpExecObj(t.interp(), re, text.obj, 100, -1, 0), 0);
    /* ranges asked for: 0 leaves the vector alone */
    CompiledRegexp *rp = (CompiledRegexp *)re;
    // -9 is a value no match writes, so finding it afterwards proves the vector was not touched.
    rp->ranges[0].start = -9;
    EXPECT_EQ(Kel_RegExpExecObj(t.interp(), re, text.obj, 0, 0, 0), 1);
    EXPECT_EQ(rp->ranges[0].start, -9);
    EXPECT_EQ(Kel_RegExpExecObj(t.interp(), re, text.obj, 0, 1, REG_NOT_BOL), 1);
    EXPECT_EQ(rp->ranges[0].start, 1);
    EXPECT_EQ(Range(re, 0), "bc");
    /* duplicates share the compiled pattern */
    Kel_Obj *copy = Kel_DuplicateObj(pattern.obj);
    // copy has no ObjRef, so its reference is taken and dropped by hand.
    Kel_IncrRefCount(copy);
    EXPECT_EQ(copy->typePtr, &kelRegexpType);
    EXPECT_EQ(Kel_GetRegExpFromObj(t.interp(), copy, ARE), re);
    Kel_DecrRefCount(copy);
    ObjRef subject("xABCx");
    ObjRef nocase("(?i)abc");
    EXPECT_EQ(Kel_RegExpMatchObj(t.interp(), subject.obj, nocase.obj), 1);
    ObjRef broken("(");
    EXPECT_EQ(Kel_RegExpMatchObj(t.interp(), subject.obj, broken.obj), -1);
    EXPECT_EQ(ErrorCode(t.interp()), "REGEXP REG_EPAREN {parentheses () not balanced}");
    /* the match-only form compiles without subexpressions */
    Kel_RegExp matchOnly =
        Kel_GetRegExpFromObj(t.interp(), nocase.obj, ARE | REG_NOSUBEXPR);
    // The whole flag word is compared: the (?i) in the pattern text does not show up in it.
    EXPECT_EQ(((CompiledRegexp *)matchOnly)->flags, ARE | REG_NOSUBEXPR);
    /* such a pattern never reports ranges: they read as not taking part, never as garbage */
    EXPECT_EQ(Kel_RegExpExecObj(t.interp(), matchOnly, subject.obj, 0, -1, 0), 1);
    EXPECT_EQ(Range(matchOnly, 0), "none");
    int start0, end0;
    KelRegExpRangeUniChar(matchOnly, 0, &start0, &end0);
    EXPECT_EQ(start0, -1);
    EXPECT_EQ(end0, -1);
}

TEST(RegexInterface, DetailsExtension) {
    TestInterp t;
    ObjRef pattern("abc");
    Kel_RegExp re = Kel_GetRegExpFromObj(t.interp(), pattern.obj, ARE | REG_DETAILS);
    ASSERT_NE(re, nullptr);
    ObjRef text("xxab");
    EXPECT_EQ(Kel_RegExpExecObj(t.interp(), re, text.obj, 0, -1, 0), 0);
    int start, end;
    // The match fails, but the closing "ab" could still begin abc if more text came, so index -1
    // reports 2 to 4.
    KelRegExpRangeUniChar(re, -1, &start, &end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 4);
    RegExpInfoRecord info;
    Kel_RegExpGetInfo(re, &info);
    EXPECT_EQ(info.extensionStart, 2);
    /* without REG_DETAILS index -1 names no range */
    Kel_RegExp plain = Kel_RegExpCompile(t.interp(), "abc");
    KelRegExpRangeUniChar(plain, -1, &start, &end);
    EXPECT_EQ(start, -1);
}

TEST(RegexInterface, About) {
    TestInterp t;
    struct AboutCase {
        const char *pattern;
        const char *about;
    };
    // The report is a two-element list: the group count, then the flag names. A single name stands
    // bare, while none or several need braces. z*? can match nothing, which is why the last row
    // includes REG_UEMPTYMATCH.
    const AboutCase cases[] = {
        {"a{2}", "0 REG_UBOUNDS"},
        {"a", "0 {}"},
        {"(a)\\1", "1 {REG_UBACKREF REG_UNONPOSIX}"},
        {"(a*)(b*)", "2 REG_UEMPTYMATCH"},
        {"x(?=y)|z*?", "0 {REG_ULOOKAHEAD REG_UNONPOSIX REG_UEMPTYMATCH}"},
    };
    for (const AboutCase &c : cases) {
        Kel_RegExp re = Kel_RegExpCompile(t.interp(), c.pattern);
        ASSERT_NE(re, nullptr) << c.pattern;
        EXPECT_EQ(KelRegAbout(t.interp(), re), KEL_OK);
        EXPECT_EQ(t.result(), c.about) << c.pattern;
    }
}

TEST(RegexInterface, SetFromAnyAndTypeConversion) {
    TestInterp t;
    ObjRef obj("[0-9]+");
    EXPECT_EQ(Kel_ConvertToType(t.interp(), obj.obj, &kelRegexpType), KEL_OK);
    EXPECT_EQ(obj.obj->typePtr, &kelRegexpType);
    ObjRef bad("[0-9");
    EXPECT_EQ(Kel_ConvertToType(t.interp(), bad.obj, &kelRegexpType), KEL_ERROR);
    EXPECT_EQ(t.result(), "couldn't compile regular expression pattern: brackets [] not balanced");
    /* the string form stays */
    EXPECT_STREQ(Kel_GetString(obj.obj), "[0-9]+");
}

TEST(RegexInterface, CachePerThread) {
    TestInterp t;
    Kel_RegExp mine = Kel_RegExpCompile(t.interp(), "thread(s)?");
    ASSERT_NE(mine, nullptr);
    Kel_RegExp theirs = nullptr;
    // -2 differs from the results 1, 0 and -1, so a worker that stored nothing would be noticed.
    int matched = -2;
    std::thread worker([&] {
        theirs = Kel_RegExpCompile(nullptr, "thread(s)?");
        matched = Kel_RegExpExec(nullptr, theirs, "threads", "threads");
        // This follows the worker's last use of the handle; afterwards theirs is compared as a
        // pointer but not dereferenced.
        Kel_FinalizeThread();
    });
    // The join makes the worker's writes to theirs and matched visible here, so the checks must
    // come after it.
    worker.join();
    EXPECT_EQ(matched, 1);
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(Kel_RegExpCompile(t.interp(), "thread(s)?"), mine);
}
