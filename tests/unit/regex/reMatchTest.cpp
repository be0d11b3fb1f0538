/* Tables of patterns, flags and texts with the match each must give: preferences, anchors,
 * constraints, lookahead, bounds, back-references, escapes, syntaxes, options and brackets. */
#include "reTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Gives patterns, compile flags, texts and run flags to MatchResult and compares its one-line
// answer. An answer lists half-open character ranges, the whole match first and then the groups in
// order, with (-1,-1) for a group that took no part; otherwise it is nomatch or the name of an
// error code. Table rows pass through RunTable, while tests that need embedded NULs, generated
// texts or partial comparison call MatchResult themselves. The closing test instead keeps one
// compiled pattern over many runs and uses MatchResult as the reference.
const int ARE = REG_EXTENDED_SYNTAX | REG_ADVANCED_FEATURES;
const int ERE = REG_EXTENDED_SYNTAX;
// Basic syntax is the absence of both syntax flags, so a row passing BRE passes no flags at all.
const int BRE = 0;
const int LIT = REG_LITERAL;
const int ICASE = REG_NOCASE;
const int NLSTOP = REG_NEWLINE_STOP;
const int NLANCH = REG_NEWLINE_ANCHOR;
const int XPND = REG_EXPANDED_FORM;

// flags go to the compile step and eflags to the match. Both texts end at their first NUL, so a
// row cannot hold one inside; NulCharacters uses counted strings for that. The struct stores bare
// pointers, so any string a row points into must outlive the RunTable call.
struct Case {
    const char16_t *pattern;
    int flags;
    const char16_t *text;
    int eflags;
    const char *expect;
};

std::string Narrow(const UStr &s) {
    std::string r;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            r += (char)c;
        } else {
            char buffer[16];
            snprintf(buffer, sizeof(buffer), "\\u%04x", (unsigned)c);
            r += buffer;
        }
    }
    return r;
}

void RunTable(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        std::string got = MatchResult(c.pattern, c.flags, c.text, c.eflags);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The message
        // repeats the row's inputs because rows carry no names.
        EXPECT_EQ(got, c.expect) << "pattern \"" << Narrow(c.pattern) << "\" flags " << c.flags
                                 << " text \"" << Narrow(c.text) << "\" eflags " << c.eflags;
    }
}

} // namespace

// The earliest start wins, and length is decided after that. Alternation takes the longest overall
// match, so a|ab on abc gives (0,2) although a is listed first. With mixed quantifiers the first
// one sets the preference for the whole: (a+?)(a*) on aaa stops at (0,1), while (a*)(a+?) runs to
// (0,3).
TEST(RegexMatch, PreferencesAndSubmatches) {
    // A group inside a loop reports its last pass, and groups nested in it are cleared when that
    // pass skips them. In (a(b)?)+ on aba the first pass takes ab and the second takes just a, so
    // the outer group is (2,3) and the inner one (-1,-1). An empty match is still a match: the
    // empty pattern gives (0,0), not nomatch.
    RunTable({
        {u"b+", ARE, u"aabbbcc", 0, "(2,5)"},
        {u"b+?", ARE, u"aabbbcc", 0, "(2,3)"},
        {u"(a|ab)(c|bcd)", ARE, u"abcd", 0, "(0,4)(0,1)(1,4)"},
        {u"(ab|a)(c|bcd)(d*)", ARE, u"abcd", 0, "(0,4)(0,2)(2,3)(3,4)"},
        {u"a|ab", ARE, u"abc", 0, "(0,2)"},
        {u"(a)*", ARE, u"aaa", 0, "(0,3)(2,3)"},
        {u"(a|b)*c", ARE, u"abac", 0, "(0,4)(2,3)"},
        {u"(a(b)?)+", ARE, u"aba", 0, "(0,3)(2,3)(-1,-1)"},
        {u"(a*)*", ARE, u"b", 0, "(0,0)(0,0)"},
        {u"(a)|b", ARE, u"b", 0, "(0,1)(-1,-1)"},
        {u"(a+?)(a*)", ARE, u"aaa", 0, "(0,1)(0,1)(1,1)"},
        {u"(a*)(a+?)", ARE, u"aaa", 0, "(0,3)(0,2)(2,3)"},
        {u"(.*?)x", ARE, u"axbx", 0, "(0,2)(0,1)"},
        {u"(.*)x", ARE, u"axbx", 0, "(0,4)(0,3)"},
        {u"x*?y", ARE, u"xxy", 0, "(0,3)"},
        {u"(a|ab)(bc|c)", ARE, u"abc", 0, "(0,3)(0,2)(2,3)"},
        {u"((a)|b)+", ARE, u"ab", 0, "(0,2)(1,2)(-1,-1)"},
        {u"(a)(b)?", ARE, u"a", 0, "(0,1)(0,1)(-1,-1)"},
        {u"", ARE, u"abc", 0, "(0,0)"},
        {u"()", ARE, u"abc", 0, "(0,0)(0,0)"},
        {u"a*", ARE, u"", 0, "(0,0)"},
        {u"b", ARE, u"", 0, "nomatch"},
    });
}

/* Captures of concatenations: where no character that extends the left side can begin the
 * right one, the split is the left side's longest match; where one can, a shorter left match
 * may be the one that lets the right side match. */
TEST(RegexMatch, ConcatenationSplits) {
    // In (a+)(b*)(a+) on aabaa the b fixes the splits at 2 and 3. On aaaa nothing does, so the
    // first a+ takes all but the one character the last needs: (0,3)(3,3)(3,4). (\w+)(\d+) on ab12
    // leaves one digit to the right for the same reason. For (a|ab)(bc|c)x both a with bc and ab
    // with c fit, and the longer left side wins.
    RunTable({
        {u"^(\\w+) logged in at (\\d+):(\\d+) from ([0-9.]+)$", ARE,
         u"user7 logged in at 12:05 from 10.1.2.1", 0, "(0,38)(0,5)(19,21)(22,24)(30,38)"},
        {u"(\\d+)-(\\d+)", ARE, u"x12-345y", 0, "(1,7)(1,3)(4,7)"},
        {u"([a-c]+)x([a-c]*)", ARE, u"abxcab", 0, "(0,6)(0,2)(3,6)"},
        {u"(a*)(ab)", ARE, u"aaab", 0, "(0,4)(0,2)(2,4)"},
        {u"(\\d+)(\\d)", ARE, u"1234", 0, "(0,4)(0,3)(3,4)"},
        {u"(\\w+)(\\d+)", ARE, u"ab12", 0, "(0,4)(0,3)(3,4)"},
        {u"(a|ab)(bc|c)x", ARE, u"abcx", 0, "(0,4)(0,2)(2,3)"},
        {u"(a+)(b*)(a+)", ARE, u"aabaa", 0, "(0,5)(0,2)(2,3)(3,5)"},
        {u"(a+)(b*)(a+)", ARE, u"aaaa", 0, "(0,4)(0,3)(3,3)(3,4)"},
        {u"(x*)(\\s)(y+)", ARE, u"xx yy", 0, "(0,5)(0,2)(2,3)(3,5)"},
        {u"(x*) (y?)z", ARE, u" z", 0, "(0,2)(0,0)(1,1)"},
        {u"(.*)(.*)", ARE, u"abc", 0, "(0,3)(0,3)(3,3)"},
        {u"(ab)(c)\\y", ARE, u"abc d", 0, "(0,3)(0,2)(2,3)"},
    });
}

/* Concatenations with a side whose matches all have one length split at that distance from
 * its end, and patterns anchored at the start are matched from there alone: the same captures
 * as the scans give, where the other side varies, lookaheads or constraints sit at the split,
 * the pieces are empty, and where anchoring is only apparent. */
TEST(RegexMatch, FixedLengthSidesAndAnchoredStarts) {
    // ^(a{1,2})(a) on aaa has a right side of length 1, so the split is at 3 - 1 = 2. In
    // (a(?=b))(b) the lookahead must see the b beyond its own piece. ^(a)|(b) is anchored in one
    // branch alone, so the search on cb still has to reach offset 1. With NLANCH, ^ also holds
    // after a newline, which puts ^(b) at 2 in a\nb.
    RunTable({
        {u"^(ab)(c*)", ARE, u"abccd", 0, "(0,4)(0,2)(2,4)"},
        {u"^(a*)(bc)$", ARE, u"aabc", 0, "(0,4)(0,2)(2,4)"},
        {u"^(a|bc)(c*)", ARE, u"bccc", 0, "(0,4)(0,2)(2,4)"},
        {u"^(ab|cd)(x*)", ARE, u"cdxx", 0, "(0,4)(0,2)(2,4)"},
        {u"^(a(?=b))(b)", ARE, u"ab", 0, "(0,2)(0,1)(1,2)"},
        {u"(\\m\\w)(\\w*)", ARE, u" xyz", 0, "(1,4)(1,2)(2,4)"},
        {u"^()(a)", ARE, u"a", 0, "(0,1)(0,0)(0,1)"},
        {u"^(a{1,2})(a)", ARE, u"aaa", 0, "(0,3)(0,2)(2,3)"},
        {u"^((ab){2})(c)", ARE, u"ababc", 0, "(0,5)(0,4)(2,4)(4,5)"},
        {u"^(\\d+)(\\.\\d)$", ARE, u"12.5", 0, "(0,4)(0,2)(2,4)"},
        {u"^(\u00e9+)(x)", ARE, u"\u00e9\u00e9x", 0, "(0,3)(0,2)(2,3)"},
        {u"^(a+?)(a*)", ARE, u"aaa", 0, "(0,1)(0,1)(1,1)"},
        {u"^(a+)\\1", ARE, u"aaaa", 0, "(0,4)(0,2)"},
        {u"^(x*)", ARE, u"", 0, "(0,0)(0,0)"},
        {u"^(a)", ARE, u"ba", 0, "nomatch"},
        {u"^(a)", ARE, u"a", REG_NOT_BOL, "nomatch"},
        {u"\\A(a+)(b)", ARE, u"aab", REG_NOT_BOL, "(0,3)(0,2)(2,3)"},
        {u"^(a)|(b)", ARE, u"cb", 0, "(1,2)(-1,-1)(1,2)"},
        {u"^(b)", ARE | NLANCH, u"a\nb", 0, "(2,3)(2,3)"},
        {u"(?:^|x)(a)(b*)", ARE, u"xabb", 0, "(0,4)(1,2)(2,4)"},
    });
}

// Two independent switches are at work: NLANCH lets ^ and $ hold beside a newline, and NLSTOP
// keeps the dot and negated brackets from matching one. The embedded n turns on both, p the stop
// alone and w the anchors alone, while s undoes anchors set by the caller's flags. A bracket that
// names the newline still matches it under NLSTOP.
TEST(RegexMatch, AnchorsAndNewlines) {
    // REG_NOT_BOL and REG_NOT_EOL affect ^ and $ at the ends of the text but not \A and \Z. With
    // NLANCH, ^b still matches after an inner newline despite REG_NOT_BOL. REG_BOS_ONLY stops the
    // start from moving, so b is not found in ab. In advanced syntax ^ and $ are anchors even in
    // mid-pattern, so a^b cannot match its own text.
    RunTable({
        {u"^a", ARE, u"a", REG_NOT_BOL, "nomatch"},
        {u"\\Aa", ARE, u"a", REG_NOT_BOL, "(0,1)"},
        {u"a$", ARE, u"a\nb", 0, "nomatch"},
        {u"a$", ARE | NLANCH, u"a\nb", 0, "(0,1)"},
        {u"^b", ARE, u"a\nb", 0, "nomatch"},
        {u"^b", ARE | NLANCH, u"a\nb", 0, "(2,3)"},
        {u"^b", ARE | NLANCH, u"a\nb", REG_NOT_BOL, "(2,3)"},
        {u"\\Ab", ARE | NLANCH, u"a\nb", 0, "nomatch"},
        {u"a\\Z", ARE | NLANCH, u"a\nb", 0, "nomatch"},
        {u"a$", ARE, u"a", REG_NOT_EOL, "nomatch"},
        {u"a\\Z", ARE, u"a", REG_NOT_EOL, "(0,1)"},
        {u"^$", ARE | NLANCH, u"a\n\nb", 0, "(2,2)"},
        {u"a.b", ARE, u"a\nb", 0, "(0,3)"},
        {u"a.b", ARE | NLSTOP, u"a\nb", 0, "nomatch"},
        {u"a[^x]b", ARE, u"a\nb", 0, "(0,3)"},
        {u"a[^x]b", ARE | NLSTOP, u"a\nb", 0, "nomatch"},
        {u"a[\\n]b", ARE | NLSTOP, u"a\nb", 0, "(0,3)"},
        {u"(?n)^b", ARE, u"a\nb", 0, "(2,3)"},
        {u"(?n)a.b", ARE, u"a\nb", 0, "nomatch"},
        {u"(?p)a.b", ARE, u"a\nb", 0, "nomatch"},
        {u"(?p)^b", ARE, u"a\nb", 0, "nomatch"},
        {u"(?w)^b", ARE, u"a\nb", 0, "(2,3)"},
        {u"(?w)a.b", ARE, u"a\nb", 0, "(0,3)"},
        {u"(?s)^b", ARE | NLSTOP | NLANCH, u"a\nb", 0, "nomatch"},
        {u"b", ARE | REG_BOS_ONLY, u"ab", 0, "nomatch"},
        {u"a", ARE | REG_BOS_ONLY, u"ab", 0, "(0,1)"},
        {u"a^b", ARE, u"a^b", 0, "nomatch"},
        {u"a$b", ARE, u"a$b", 0, "nomatch"},
    });
}

// The ends of the text count as word edges when a word character touches them, whatever
// REG_NOT_BOL or REG_NOT_EOL say. \y needs a word on one side, so two spaces contain no such
// place. \Y is the opposite: it holds at 1 in foo but not at 0. The underscore is a word
// character, so \w\M on "ab_ c" first holds at 2.
TEST(RegexMatch, WordConstraints) {
    RunTable({
        {u"\\mfoo", ARE, u"a foo", 0, "(2,5)"},
        {u"\\mfoo", ARE, u"afoo", 0, "nomatch"},
        {u"\\mfoo", ARE, u"foo", REG_NOT_BOL, "(0,3)"},
        {u"foo\\M", ARE, u"foo bar", 0, "(0,3)"},
        {u"foo\\M", ARE, u"foobar", 0, "nomatch"},
        {u"foo\\M", ARE, u"foo", REG_NOT_EOL, "(0,3)"},
        {u"\\yfoo\\y", ARE, u"(foo)", 0, "(1,4)"},
        {u"\\Yoo", ARE, u"foo", 0, "(1,3)"},
        {u"\\Yfoo", ARE, u"foo", 0, "nomatch"},
        {u"\\y", ARE, u"  ", 0, "nomatch"},
        {u"\\w\\M", ARE, u"ab_ c", 0, "(2,3)"},
        {u"[[:<:]]foo[[:>:]]", ARE, u"x foo y", 0, "(2,5)"},
        {u"[[:<:]]foo[[:>:]]", ERE, u"x foo y", 0, "(2,5)"},
        {u"\\<foo\\>", BRE, u"x foo y", 0, "(2,5)"},
        {u"\\<foo\\>", BRE, u"xfoo y", 0, "nomatch"},
    });
}

// A lookahead takes no characters, so x(?=y) on xy ends at 1. For (?=.*b)a on cab the lookahead
// already holds at 0, but a does not match c, so the match is at 1. Parentheses inside a lookahead
// create no group: (a)(?=(b)) reports two ranges, not three. The empty pattern matches everywhere,
// so its negation (?!) matches nowhere.
TEST(RegexMatch, Lookahead) {
    RunTable({
        {u"x(?=y)", ARE, u"xy", 0, "(0,1)"},
        {u"x(?=y)", ARE, u"xz", 0, "nomatch"},
        {u"x(?!y)", ARE, u"xyxz", 0, "(2,3)"},
        {u"(?=.*b)a", ARE, u"cab", 0, "(1,2)"},
        {u"a(?=b(?=c))", ARE, u"abd abc", 0, "(4,5)"},
        {u"a(?!b)", ARE, u"ab", 0, "nomatch"},
        {u"a(?!b)", ARE, u"a", 0, "(0,1)"},
        {u"(a)(?=(b))", ARE, u"ab", 0, "(0,1)(0,1)"},
        {u"a(?=$)", ARE, u"ba", 0, "(1,2)"},
        {u"a(?=$)", ARE, u"ba", REG_NOT_EOL, "nomatch"},
        {u"(?!)", ARE, u"a", 0, "nomatch"},
        {u"(?=a)*", ARE, u"a", 0, "REG_BADRPT"},
    });
}

TEST(RegexMatch, Bounds) {
    // 300 characters exceed the largest bound used, 255, so those rows must stop by count and not
    // by the end of the text. The string is a local variable because the rows keep pointers from
    // as.c_str().
    std::u16string as(300, u'a');
    // A count of zero drops the atom but keeps its group number, so (a){0}b still reports (-1,-1)
    // for it. Without a minimum, as in a{,3}, the braces are ordinary characters. A bounded group
    // reports its last copy: (ab){2} gives (2,4). Nested bounds multiply, so (?:a{2}){3} takes 6.
    RunTable({
        {u"a{2}", ARE, u"aaa", 0, "(0,2)"},
        {u"a{2,}", ARE, u"aaaa", 0, "(0,4)"},
        {u"a{1,2}", ARE, u"aaa", 0, "(0,2)"},
        {u"a{0}b", ARE, u"ab", 0, "(1,2)"},
        {u"(a){0}b", ARE, u"ab", 0, "(1,2)(-1,-1)"},
        {u"a{0,0}", ARE, u"a", 0, "(0,0)"},
        {u"a{1,2}?", ARE, u"aa", 0, "(0,1)"},
        {u"a{1,3}?", ARE, u"aaa", 0, "(0,1)"},
        {u"(ab){2}", ARE, u"ababab", 0, "(0,4)(2,4)"},
        {u"(a){2,3}", ARE, u"aaaa", 0, "(0,3)(2,3)"},
        {u"a{,3}", ARE, u"a{,3}", 0, "(0,5)"},
        {u"a{2}", ERE, u"aaa", 0, "(0,2)"},
        {u"a\\{2\\}", BRE, u"aaa", 0, "(0,2)"},
        {u"a\\{1,\\}", BRE, u"aaa", 0, "(0,3)"},
        {u"a{2}", BRE, u"a{2}", 0, "(0,4)"},
        {u"a{ 2 }", ARE | XPND, u"aaa", 0, "(0,2)"},
        {u"a{255}", ARE, as.c_str(), 0, "(0,255)"},
        {u"a{0,255}", ARE, as.c_str(), 0, "(0,255)"},
        {u"(?:a{2}){3}", ARE, as.c_str(), 0, "(0,6)"},
    });
}

// A reference repeats the text its group took, not the group's pattern, so (a|b)\1 on "ab ba bb"
// first fits at 6. The group gives way until the copy fits: (a*)\1 on aaaa splits into 2 and 2.
// For (a*)b\1 on aaba, start 0 forces the group to be aa, but one a follows the b, so the match
// begins at 1.
TEST(RegexMatch, BackReferences) {
    // \12 is a reference when twelve groups exist; after a single group it is octal 12, the
    // newline. In \19 the 9 is no octal digit, so it means character 1 followed by a literal 9. A
    // reference to a group that took no part fails, so (a)|\1 finds nothing in x.
    RunTable({
        {u"(a*)\\1", ARE, u"aaaa", 0, "(0,4)(0,2)"},
        {u"(a)\\1", ARE, u"aa", 0, "(0,2)(0,1)"},
        {u"(a|b)\\1", ARE, u"ab ba bb", 0, "(6,8)(6,7)"},
        {u"(a)\\1{2}", ARE, u"aaaa", 0, "(0,3)(0,1)"},
        {u"(a)\\1*", ARE, u"aaab", 0, "(0,3)(0,1)"},
        {u"(a)\\1", ARE | ICASE, u"aA", 0, "(0,2)(0,1)"},
        {u"(a)\\1", ARE, u"aA", 0, "nomatch"},
        {u"\\(a\\)\\1", BRE, u"aa", 0, "(0,2)(0,1)"},
        {u"(.)(.)\\2\\1", ARE, u"xabbay", 0, "(1,5)(1,2)(2,3)"},
        {u"(a*)b\\1", ARE, u"aaba", 0, "(1,4)(1,2)"},
        {u"(a*)b\\1", ARE, u"aabaa", 0, "(0,5)(0,2)"},
        {u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)\\12", ARE, u"abcdefghijkll", 0,
         "(0,13)(0,1)(1,2)(2,3)(3,4)(4,5)(5,6)(6,7)(7,8)(8,9)(9,10)(10,11)(11,12)"},
        {u"(a)\\12", ARE, u"a\n", 0, "(0,2)(0,1)"},
        {u"(a)\\19", ARE, u"a\0019", 0, "(0,3)(0,1)"},
        {u"([ab])\\1+", ARE, u"abbba", 0, "(1,4)(1,2)"},
        {u"(a)|\\1", ARE, u"x", 0, "nomatch"},
        /* a start that cannot match does not end the search for later ones */
        {u"(?:(a*)|(b*))\\1\\2|c", ARE, u"xc", 0, "(1,2)(-1,-1)(-1,-1)"},
        {u"(a)\\1|b", ARE, u"ab", 0, "(1,2)(-1,-1)"},
    });
}

// Letters do not always mean what other regex dialects give them: \b is a backspace and \B a
// backslash, while word edges are written with \y and \Y. Class escapes and numeric escapes also
// work inside brackets, so [\x41-\x43]+ takes ABC out of xABCD.
TEST(RegexMatch, AdvancedEscapes) {
    // Values wider than 16 bits keep their low 16: \x1F600 matches U+F600 and \U00010041 matches
    // A. \101 is octal 65, A, since the pattern has no groups to refer to. \0101 stops after \010,
    // a backspace, and leaves a literal 1. \c[ reduces 0x5b to 0x1b, the escape character.
    RunTable({
        {u"\\d+", ARE, u"ab123", 0, "(2,5)"},
        {u"\\D", ARE, u"1a", 0, "(1,2)"},
        {u"\\s", ARE, u"a b", 0, "(1,2)"},
        {u"\\S+", ARE, u" ab ", 0, "(1,3)"},
        {u"\\w+", ARE, u"!ab_1!", 0, "(1,5)"},
        {u"\\W", ARE, u"ab!", 0, "(2,3)"},
        {u"[\\d]", ARE, u"x5", 0, "(1,2)"},
        {u"[\\w-]+", ARE, u"!a-b!", 0, "(1,4)"},
        {u"[\\s]", ARE, u"a\tb", 0, "(1,2)"},
        {u"\\t", ARE, u"a\tb", 0, "(1,2)"},
        {u"\\n", ARE, u"a\nb", 0, "(1,2)"},
        {u"\\r\\f\\v", ARE, u"\r\f\v", 0, "(0,3)"},
        {u"\\a\\b", ARE, u"\a\b", 0, "(0,2)"},
        {u"\\e", ARE, u"\x1b", 0, "(0,1)"},
        {u"\\cA\\c[", ARE, u"\x01\x1b", 0, "(0,2)"},
        {u"\\u0041", ARE, u"A", 0, "(0,1)"},
        {u"\\u00e9", ARE, u"x\u00e9", 0, "(1,2)"},
        {u"\\U00010041", ARE, u"A", 0, "(0,1)"},
        {u"\\x41", ARE, u"A", 0, "(0,1)"},
        {u"\\x0000041", ARE, u"A", 0, "(0,1)"},
        {u"\\x1F600", ARE, u"\uF600", 0, "(0,1)"},
        {u"\\101", ARE, u"A", 0, "(0,1)"},
        {u"\\0101", ARE, u"\b1", 0, "(0,2)"},
        {u"\\B", ARE, u"a\\b", 0, "(1,2)"},
        {u"\\.", ARE, u"a.", 0, "(1,2)"},
        {u"\\[\\]", ARE, u"x[]", 0, "(1,3)"},
        {u"[\\]]", ARE, u"]", 0, "(0,1)"},
        {u"[\\x41-\\x43]+", ARE, u"xABCD", 0, "(1,4)"},
    });
}

// In basic syntax +, ? and | are ordinary and groups are written \( \). A star with nothing to
// repeat is ordinary at the start, after \( and after ^, whereas advanced syntax rejects *a. There
// ^ and $ are anchors at the edges of the pattern or a group, so a^b matches itself.
TEST(RegexMatch, BasicAndExtendedSyntax) {
    // Extended syntax has no class escapes, so \d is a plain d. A backslash in its brackets is
    // ordinary too: [\]] is a set holding a backslash followed by a literal ], hence (0,2). It
    // accepts an unmatched ), which advanced syntax reports as REG_EPAREN.
    RunTable({
        {u"a+", BRE, u"aa+", 0, "(1,3)"},
        {u"a+", ERE, u"aa+", 0, "(0,2)"},
        {u"a?", BRE, u"a?", 0, "(0,2)"},
        {u"a|b", BRE, u"a|b", 0, "(0,3)"},
        {u"a|b", ERE, u"b", 0, "(0,1)"},
        {u"\\(a\\)b", BRE, u"ab", 0, "(0,2)(0,1)"},
        {u"(a)", BRE, u"(a)", 0, "(0,3)"},
        {u"*a", BRE, u"*a", 0, "(0,2)"},
        {u"\\(*a\\)", BRE, u"*a", 0, "(0,2)(0,2)"},
        {u"^*a", BRE, u"*a", 0, "(0,2)"},
        {u"a^b", BRE, u"a^b", 0, "(0,3)"},
        {u"a$b", BRE, u"a$b", 0, "(0,3)"},
        {u"\\(^a\\)", BRE, u"a", 0, "(0,1)(0,1)"},
        {u"\\(a$\\)", BRE, u"a", 0, "(0,1)(0,1)"},
        {u"a*", BRE, u"aaa", 0, "(0,3)"},
        {u"\\d", ERE, u"d", 0, "(0,1)"},
        {u"\\.", ERE, u"x.", 0, "(1,2)"},
        {u"a)", ERE, u"a)", 0, "(0,2)"},
        {u"a)", ARE, u"a)", 0, "REG_EPAREN"},
        {u"a\\)", BRE, u"a)", 0, "REG_EPAREN"},
        {u"a+?", ERE, u"aa", 0, "REG_BADRPT"},
        {u"(?:a)", ERE, u"a", 0, "REG_BADRPT"},
        {u"a**", BRE, u"a", 0, "REG_BADRPT"},
        {u"[\\]]", ERE, u"\\]", 0, "(0,2)"},
        {u"*a", ARE, u"*a", 0, "REG_BADRPT"},
    });
}

// Option letters are applied from left to right and the last one wins: (?ic) ends case-sensitive
// and (?ci) insensitive. They also override the caller's flags, as (?c) does with ICASE and (?t)
// with XPND. A second option group is not read as options, so its ? has nothing to repeat and
// gives REG_BADRPT.
TEST(RegexMatch, EmbeddedOptionsAndDirectives) {
    // ***= makes the rest literal, so a following (?i) is just five characters to find. ***:
    // selects advanced syntax whatever flags were passed, which lets \d work from ERE and (?i)
    // from BRE. In expanded form blanks and # comments up to the newline disappear, but an escaped
    // blank or one inside brackets stays.
    RunTable({
        {u"(?i)abc", ARE, u"xABC", 0, "(1,4)"},
        {u"(?x) a b # c\n c", ARE, u"abc", 0, "(0,3)"},
        {u"(?q)a.b", ARE, u"a.b", 0, "(0,3)"},
        {u"(?q)a.b", ARE, u"axb", 0, "nomatch"},
        {u"(?b)a\\{2\\}", ARE, u"aa", 0, "(0,2)"},
        {u"(?e)a\\d", ARE, u"ad", 0, "(0,2)"},
        {u"(?c)a", ARE | ICASE, u"A", 0, "nomatch"},
        {u"(?ic)a", ARE, u"A", 0, "nomatch"},
        {u"(?ci)a", ARE, u"A", 0, "(0,1)"},
        {u"(?t)a b", ARE | XPND, u"a b", 0, "(0,3)"},
        {u"(?i)(?x)a", ARE, u"a", 0, "REG_BADRPT"},
        {u"(?z)abc", ARE, u"a", 0, "REG_BADOPT"},
        {u"(?i", ARE, u"a", 0, "REG_BADOPT"},
        {u"(?i)a", ERE, u"a", 0, "REG_BADRPT"},
        {u"***=a.b", ARE, u"xa.by", 0, "(1,4)"},
        {u"***=a.b", ARE, u"axb", 0, "nomatch"},
        {u"***=(?i)a", ARE, u"(?i)a", 0, "(0,5)"},
        {u"***:\\d", ERE, u"5", 0, "(0,1)"},
        {u"***:(?i)a", BRE, u"A", 0, "(0,1)"},
        {u"***?", ARE, u"a", 0, "REG_BADPAT"},
        {u"***x", ARE, u"a", 0, "REG_BADRPT"},
        {u"***", ARE, u"***", 0, "REG_BADRPT"},
        {u"a b", ARE | XPND, u"ab", 0, "(0,2)"},
        {u"a\\ b", ARE | XPND, u"a b", 0, "(0,3)"},
        {u"[ ]", ARE | XPND, u"a b", 0, "(1,2)"},
        {u"a#x\nb", ARE | XPND, u"ab", 0, "(0,2)"},
    });
}

// Even the *** prefix, which advanced syntax reads as a directive, is plain text here, so ***?
// matches its own four characters. Ignoring case still applies to literal patterns.
TEST(RegexMatch, LiteralSyntax) {
    RunTable({
        {u"a.b*", LIT, u"xa.b*", 0, "(1,5)"},
        {u"a.b", LIT, u"axb", 0, "nomatch"},
        {u"(", LIT, u"(", 0, "(0,1)"},
        {u"\\", LIT, u"a\\", 0, "(1,2)"},
        {u"***?", LIT, u"***?", 0, "(0,4)"},
        {u"AbC", LIT | ICASE, u"abc", 0, "(0,3)"},
    });
}

// A ] placed first, also right after ^, belongs to the set, and so does a hyphen at either end.
// [!--] is a range from ! (0x21) to - (0x2d), which is why + (0x2b) matches. Named elements such
// as [.a.] may serve as range endpoints.
TEST(RegexMatch, BracketExpressions) {
    // Ignoring case widens a set before it is negated, so [^a] on Ab skips the A and matches at 1.
    // REG_TEST_EQUIV puts x and y in one equivalence class; without it [[=x=]] does not match y.
    // The row with units 00ff, 0100, 02ff and 0300 gives (1,3): both endpoints belong to the range
    // and their neighbours do not.
    RunTable({
        {u"[a-]", ARE, u"-", 0, "(0,1)"},
        {u"[-a]", ARE, u"-", 0, "(0,1)"},
        {u"[]a]", ARE, u"]", 0, "(0,1)"},
        {u"[^]a]", ARE, u"]ab", 0, "(2,3)"},
        {u"[^-a]", ARE, u"-ab", 0, "(2,3)"},
        {u"[!--]", ARE, u"+", 0, "(0,1)"},
        {u"[[.space.]]", ARE, u" ", 0, "(0,1)"},
        {u"[[.hyphen.]a]+", ARE, u"x-a", 0, "(1,3)"},
        {u"[[.a.]-c]", ARE, u"b", 0, "(0,1)"},
        {u"[a-[.c.]]", ARE, u"b", 0, "(0,1)"},
        {u"[[.left-square-bracket.]]", ARE, u"[", 0, "(0,1)"},
        {u"[[:print:]]", ARE, u"!", 0, "(0,1)"},
        {u"[[:print:]]", ARE, u" ", 0, "(0,1)"},
        {u"[[:graph:]]", ARE, u"!", 0, "(0,1)"},
        {u"[[:graph:]]", ARE, u"\u0120", 0, "(0,1)"},
        {u"[[:graph:]]", ARE, u" ", 0, "nomatch"},
        {u"[[:lower:]]", ARE | ICASE, u"A", 0, "(0,1)"},
        {u"[[:upper:]]", ARE | ICASE, u"a", 0, "(0,1)"},
        {u"[[:upper:]]", ARE, u"a", 0, "nomatch"},
        {u"[[:alpha:]]+", ARE, u"1ab2", 0, "(1,3)"},
        {u"[[:alnum:]]+", ARE, u"-a1-", 0, "(1,3)"},
        {u"[[:digit:]]", ARE, u"a7", 0, "(1,2)"},
        {u"[[:xdigit:]]+", ARE, u"g0fA", 0, "(1,4)"},
        {u"[[:blank:]]", ARE, u"a\tb", 0, "(1,2)"},
        {u"[[:cntrl:]]", ARE, u"a\u0085", 0, "(1,2)"},
        {u"[[:ascii:]]", ARE, u"\u00e9a", 0, "(1,2)"},
        {u"[[:punct:]]", ARE, u"a,", 0, "(1,2)"},
        {u"[[:space:]]", ARE, u"a\u3000", 0, "(1,2)"},
        {u"[[=a=]]", ARE, u"ba", 0, "(1,2)"},
        {u"[[=x=]]", ARE, u"y", 0, "nomatch"},
        {u"[[=x=]]", ARE | REG_TEST_EQUIV, u"y", 0, "(0,1)"},
        {u"[[=x=]]", ARE | REG_TEST_EQUIV | ICASE, u"Y", 0, "(0,1)"},
        {u"[[=x=]]", ARE | REG_TEST_EQUIV, u"Y", 0, "nomatch"},
        {u"[[=space=]]", ARE, u" ", 0, "(0,1)"},
        {u"[\u0100-\u02ff]", ARE, u"a\u0200", 0, "(1,2)"},
        {u"[\u0100-\u02ff]+", ARE, u"\u00ff\u0100\u02ff\u0300", 0, "(1,3)"},
        {u"[\\u0000-\\uffff]", ARE, u"\uffff", 0, "(0,1)"},
        {u"[a-z]", ARE, u"Q", 0, "nomatch"},
        {u"[a-z]", ARE | ICASE, u"Q", 0, "(0,1)"},
        {u"[^a]", ARE, u"ab", 0, "(1,2)"},
        {u"[^a]", ARE | ICASE, u"Ab", 0, "(1,2)"},
        {u"[^ab]+", ARE, u"abcdab", 0, "(2,4)"},
    });
}

// U+01C4, U+01C5 and U+01C6 are the upper, title and lower case forms of one letter. Swapping
// between two cases would miss one of them, so a character, a set and a one-character range each
// have to accept all three.
TEST(RegexMatch, CaseInsensitiveVariants) {
    RunTable({
        {u"\u01c5", ARE | ICASE, u"\u01c4", 0, "(0,1)"},
        {u"\u01c5", ARE | ICASE, u"x\u01c6", 0, "(1,2)"},
        {u"\u01c6", ARE | ICASE, u"x\u01c5", 0, "(1,2)"},
        {u"[\u01c4]", ARE | ICASE, u"\u01c5", 0, "(0,1)"},
        {u"[\u01c4-\u01c4]", ARE | ICASE, u"\u01c6", 0, "(0,1)"},
        {u"\u01c5", ARE, u"\u01c4", 0, "nomatch"},
        {u"(?i)\u00e9", ARE, u"\u00c9", 0, "(0,1)"},
        {u"abc", ARE | ICASE, u"xAbC", 0, "(1,4)"},
        {u"[[:alpha:]]", ARE | ICASE, u"1A", 0, "(1,2)"},
    });
}

TEST(RegexMatch, NulCharacters) {
    const char16_t pattern[] = {u'a', 0, u'b'};
    const char16_t text[] = {u'x', u'a', 0, u'b'};
    EXPECT_EQ(MatchResult(UStr(pattern, 3), ARE, UStr(text, 4)), "(1,4)");
    // Had the pattern been cut at its NUL, the remaining a would match here at 1; nomatch shows
    // that the full three units are used.
    EXPECT_EQ(MatchResult(UStr(pattern, 3), ARE, UStr(u"xab")), "nomatch");
    const char16_t dot[] = {u'.', u'.'};
    const char16_t nuls[] = {0, 0};
    EXPECT_EQ(MatchResult(UStr(dot, 2), ARE, UStr(nuls, 2)), "(0,2)");
    EXPECT_EQ(MatchResult(u"[[.NUL.]]", ARE, UStr(nuls, 2)), "(0,1)");
    EXPECT_EQ(MatchResult(u"\\0", ARE, UStr(nuls, 2)), "(0,1)");
}

TEST(RegexMatch, LargeAutomataAndSmallCache) {
    /* more than 10 states and more than 15 colours take the allocated DFA path */
    UStr text = Latin1(std::string(500, 'x') + "abcdefghijklmnopq" + std::string(20, 'y'));
    const char16_t *pattern = u"(a)bcdefghijklmn(o)pq";
    EXPECT_EQ(MatchResult(pattern, ARE, text), "(500,517)(500,501)(514,515)");
    // A smaller state cache may cost time but must not change the result, so the expected string
    // is the same as above.
    EXPECT_EQ(MatchResult(pattern, ARE, text, REG_SMALL_CACHE), "(500,517)(500,501)(514,515)");
    UStr mixed;
    // Cycling through abcxyz gives runs of three letters from [abc], short of the nine the pattern
    // needs, so the search keeps starting matches it cannot finish. The loop ends on ab at 1998
    // and 1999, but q must follow exactly nine letters, which puts the start at 2000.
    for (int i = 0; i < 2000; i++) {
        mixed += (char16_t)("abcxyz"[i % 6]);
    }
    mixed += u"abcabcabcq";
    const char16_t *repeated = u"(?:[abc]{3}){3}q";
    EXPECT_EQ(MatchResult(repeated, ARE, mixed), "(2000,2010)");
    EXPECT_EQ(MatchResult(repeated, ARE, mixed, REG_SMALL_CACHE), "(2000,2010)");
    EXPECT_EQ(MatchResult(u"(x|y)*z{20}", ARE, Latin1(std::string(300, 'x') + std::string(20, 'z')),
                  REG_SMALL_CACHE),
              "(0,320)(299,300)");
    // The 100 q characters split into two halves of 50. abcabc would fit as well, but a match with
    // an earlier start wins.
    EXPECT_EQ(MatchResult(u"([a-z]+)\\1", ARE, Latin1(std::string(100, 'q') + "abcabc")),
              "(0,100)(0,50)");
}

TEST(RegexMatch, DeepNestingAndLongPatterns) {
    std::u16string open(400, u'('), close(400, u')');
    // Each of the 400 nested groups covers the same single a. Ten characters hold the whole match
    // and the first group, which is all this compares.
    EXPECT_EQ(MatchResult(open + u"a" + close, ARE, u"a").substr(0, 10), "(0,1)(0,1)");
    std::u16string deep(3000, u'(');
    // Nesting of 3000 levels has to come back as an error code, not as a match.
    EXPECT_EQ(MatchResult(deep + u"a" + std::u16string(3000, u')'), ARE, u"a"), "REG_ESPACE");
    std::u16string many;
    for (int i = 0; i < 300; i++) {
        many += u"(a)?";
    }
    std::string got = MatchResult(many, ARE, u"aa");
    // The first two optional groups take one a each and the third finds none left. 17 characters
    // cover three ranges and the "(-" that opens the third group's unset range.
    EXPECT_EQ(got.substr(0, 17), "(0,2)(0,1)(1,2)(-");
}

// A pattern matched many times keeps what its automata learnt; every result must be the one a
// freshly compiled pattern gives.
TEST(RegexMatch, RepeatedRunsGiveTheResultsOfFreshPatterns) {
    const char16_t *patterns[] = {
        u"(\\w+)=(\\d+)(?=;)", u"(a+)b\\1",          u"(a+?)(b*)", u"(a|ab)(c|bcd)",
        u"([a-z]+[0-9]{2,5}|x{3,9}y)+z", u"^(\\w+) (\\d+):(\\d+)$", u"x(?!y)",
    };
    // The characters are those the patterns look for, plus a newline: with REG_NEWLINE_ANCHOR set,
    // ^ and $ can then hold in the middle of a text.
    const char alphabet[] = "ab;=19xyz \n";
    // A fixed seed makes the texts the same in each run of the test, so a failure can be repeated.
    // It is not reset between patterns, so the sequence simply continues.
    unsigned seed = 12345;
    for (const char16_t *p : patterns) {
        UStr pattern(p);
        // One compiled pattern serves all 300 runs; compiling it inside the loop would discard the
        // state whose effect is being tested.
        ReRegex re;
        ASSERT_EQ(KelReComp(&re, Chars(pattern), pattern.size(), ARE | REG_NEWLINE_ANCHOR),
                  REG_OKAY);
        for (int run = 0; run < 300; run++) {
            std::string text;
            seed = seed * 1103515245u + 12345u;
            // The shift uses the generator's upper bits, because its lowest ones repeat after very
            // short periods. Lengths run from 0 to 59, so empty texts can occur.
            int length = (int)((seed >> 16) % 60);
            for (int i = 0; i < length; i++) {
                seed = seed * 1103515245u + 12345u;
                // Subtracting 1 keeps the array's terminating NUL out of the choice.
                text += alphabet[(seed >> 16) % (sizeof(alphabet) - 1)];
            }
            // The periods 3 and 7 mix the flags on one compiled pattern: run 3 has the small cache
            // alone, run 7 REG_NOT_BOL alone, run 21 both and run 1 neither. State learnt under
            // one combination is thus present when another is used.
            int eflags = (run % 3 == 0 ? REG_SMALL_CACHE : 0) | (run % 7 == 0 ? REG_NOT_BOL : 0);
            UStr t = Latin1(text);
            EXPECT_EQ(MatchCompiled(&re, t, eflags),
                      MatchResult(pattern, ARE | REG_NEWLINE_ANCHOR, t, eflags))
                << "run " << run << " text \"" << text << "\"";
        }
        // Released after the last run, since each MatchCompiled call above still needs it.
        KelReFree(&re);
    }
}
