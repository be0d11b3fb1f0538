/* Compile errors and their precedence, information bits, the argument checks of the entry
 * points, the range vector and details record, and the messages of KelReError. */
#include "reTestSupport.h"

#include <gtest/gtest.h>

#include <string.h>
#include <thread>

namespace {

// Both bits are needed: REG_ADVANCED_FEATURES without REG_EXTENDED_SYNTAX is an invalid argument,
// as ArgumentChecks shows. With neither bit, groups and bounds are written with backslashes and a
// plain parenthesis is an ordinary character.
const int ARE = REG_EXTENDED_SYNTAX | REG_ADVANCED_FEATURES;
const int ERE = REG_EXTENDED_SYNTAX;
const int BRE = 0;

struct ErrorCase {
    const char16_t *pattern;
    int flags;
    int code;
};

// Returns just the code. The handle is local and is freed after REG_OKAY alone, so the bits have
// to be copied out before KelReFree. On an error *infoBits keeps what the caller stored there.
int Compile(const UStr &pattern, int flags, int *infoBits = nullptr) {
    ReRegex re;
    int rc = KelReComp(&re, Chars(pattern), pattern.size(), flags);
    if (rc == REG_OKAY) {
        if (infoBits != nullptr) {
            *infoBits = re.infoBits;
        }
        KelReFree(&re);
    }
    return rc;
}

// Spells the bits out in ascending order, so an expected string must list its names in that order,
// one space apart. For example 129 is bit 0 plus bit 7 and gives "REG_UBACKREF REG_UNONPOSIX";
// zero gives an empty string.
std::string InfoNames(int bits) {
    static const char *const names[] = {
        "REG_UBACKREF", "REG_ULOOKAHEAD", "REG_UBOUNDS",   "REG_UBRACES",     "REG_UBSALNUM",
        "REG_UPBOTCH",  "REG_UBBS",       "REG_UNONPOSIX", "REG_UUNSPEC",     "REG_UUNPORT",
        "REG_ULOCALE",  "REG_UEMPTYMATCH", "REG_UIMPOSSIBLE", "REG_USHORTEST"};
    std::string r;
    // The position in names is the bit number, so the array must keep the order of the flag
    // values, and this bound must equal its length. Bits from 14 up are not shown.
    for (int i = 0; i < 14; i++) {
        if (bits & (1 << i)) {
            r += r.empty() ? "" : " ";
            r += names[i];
        }
    }
    return r;
}

} // namespace

TEST(RegexCompile, ErrorCodes) {
    // The syntax decides some rows: "a)" fails here as ARE but compiles as ERE with REG_UPBOTCH. A
    // brace opens a bound when a digit follows, so "a{3" is unbalanced while a lone "a{" compiles.
    // A back-reference needs a group that is closed, outside a lookahead and not removed by {0},
    // which is why "(a){0}\1" fails although the group still counts in subexprCount.
    const ErrorCase cases[] = {
        {u"***?", ARE, REG_BADPAT},
        {u"[[.ab.]]", ARE, REG_ECOLLATE},
        {u"[[..]]", ARE, REG_ECOLLATE},
        {u"[[==]]", ARE, REG_ECOLLATE},
        {u"[[=ab=]]", ARE, REG_ECOLLATE},
        {u"[[.nonesuch.]]", ARE, REG_ECOLLATE},
        {u"[[:foo:]]", ARE, REG_ECTYPE},
        {u"[[::]]", ARE, REG_ECTYPE},
        {u"[[:ALPHA:]]", ARE, REG_ECTYPE},
        {u"a\\", ARE, REG_EESCAPE},
        {u"a\\", ERE, REG_EESCAPE},
        {u"a\\", BRE, REG_EESCAPE},
        {u"\\q", ARE, REG_EESCAPE},
        {u"\\u00e", ARE, REG_EESCAPE},
        {u"\\U0000004", ARE, REG_EESCAPE},
        {u"\\x", ARE, REG_EESCAPE},
        {u"\\xg", ARE, REG_EESCAPE},
        {u"\\c", ARE, REG_EESCAPE},
        {u"[\\D]", ARE, REG_EESCAPE},
        {u"[\\y]", ARE, REG_EESCAPE},
        {u"[\\A]", ARE, REG_EESCAPE},
        {u"[\\1]", ARE, REG_EESCAPE},
        {u"\\8", ARE, REG_ESUBREG},
        {u"\\1", ARE, REG_ESUBREG},
        {u"\\1(a)", ARE, REG_ESUBREG},
        {u"(a\\1)", ARE, REG_ESUBREG},
        {u"(a)(?=\\1)", ARE, REG_ESUBREG},
        {u"(a){0}\\1", ARE, REG_ESUBREG},
        {u"((a)){0}\\2", ARE, REG_ESUBREG},
        {u"\\(a\\)\\2", BRE, REG_ESUBREG},
        {u"[a", ARE, REG_EBRACK},
        {u"[a-", ARE, REG_EBRACK},
        {u"[[:alpha:]", ARE, REG_EBRACK},
        {u"[[:alpha", ARE, REG_EBRACK},
        {u"[[.a", ARE, REG_EBRACK},
        {u"[^", ARE, REG_EBRACK},
        {u"(a", ARE, REG_EPAREN},
        {u"a)", ARE, REG_EPAREN},
        {u"(a", ERE, REG_EPAREN},
        {u"\\(a", BRE, REG_EPAREN},
        {u"(?:a", ARE, REG_EPAREN},
        {u"(?=a", ARE, REG_EPAREN},
        {u"a{3", ARE, REG_EBRACE},
        {u"a{3,", ARE, REG_EBRACE},
        {u"a{3,4", ARE, REG_EBRACE},
        {u"a\\{3", BRE, REG_EBRACE},
        {u"a{256}", ARE, REG_BADBR},
        {u"a{2,1}", ARE, REG_BADBR},
        {u"a{1,256}", ARE, REG_BADBR},
        {u"a{1x}", ARE, REG_BADBR},
        {u"a{1,2,3}", ARE, REG_BADBR},
        {u"a\\{1}", BRE, REG_BADBR},
        {u"a{2555}", ARE, REG_BADBR},
        {u"[z-a]", ARE, REG_ERANGE},
        {u"[a-b-c]", ARE, REG_ERANGE},
        {u"[[:alpha:]-z]", ARE, REG_ERANGE},
        {u"[a-[:alpha:]]", ARE, REG_ERANGE},
        {u"[a-[=b=]]", ARE, REG_ERANGE},
        {u"*a", ARE, REG_BADRPT},
        {u"a**", ARE, REG_BADRPT},
        {u"a*+", ARE, REG_BADRPT},
        {u"(*a)", ARE, REG_BADRPT},
        {u"a|*b", ARE, REG_BADRPT},
        {u"^*", ARE, REG_BADRPT},
        {u"$*", ARE, REG_BADRPT},
        {u"\\A+", ARE, REG_BADRPT},
        {u"\\y?", ARE, REG_BADRPT},
        {u"\\m{2}", ARE, REG_BADRPT},
        {u"(?=a)+", ARE, REG_BADRPT},
        {u"{1}", ARE, REG_BADRPT},
        {u"(?<a)", ARE, REG_BADRPT},
        {u"a(?", ARE, REG_BADRPT},
        {u"***a", ARE, REG_BADRPT},
        {u"(?z)", ARE, REG_BADOPT},
        {u"(?i", ARE, REG_BADOPT},
        {u"(?ix", ARE, REG_BADOPT},
        {u"(?\u00e9)", ARE, REG_BADOPT},
        /* the first error wins */
        {u"(a{2,1}", ARE, REG_BADBR},
        {u"[z-a](", ARE, REG_ERANGE},
        {u"[z-a", ARE, REG_EBRACK},
        {u"(\\q", ARE, REG_EESCAPE},
        {u"a**(", ARE, REG_BADRPT},
        {u"[[:foo:]", ARE, REG_ECTYPE},
        {u"\\1(", ARE, REG_ESUBREG},
    };
    // The loop variable must stay a reference: the index in the message is its distance from the
    // start of the array, which a copy would not have. Codes are compared by name, so a failure is
    // readable, and EXPECT lets the remaining rows run.
    for (const ErrorCase &c : cases) {
        EXPECT_EQ(CodeName(Compile(c.pattern, c.flags)), CodeName(c.code))
            << "pattern index " << (&c - cases) << " flags " << c.flags;
    }
}

TEST(RegexCompile, InformationBits) {
    struct InfoCase {
        const char16_t *pattern;
        int flags;
        const char *names;
    };
    // Neighbouring rows mark where a bit starts to apply: "[a-z]" is unportable but "[a-a]" is
    // not. For REG_USHORTEST the first quantifier of a concatenation decides, so "a+?b*" has it
    // and "a+b*?" does not, and the alternation "a+?|b" does not have it either.
    const InfoCase cases[] = {
        {u"a", ARE, ""},
        {u"a{2}", ARE, "REG_UBOUNDS"},
        {u"(a)\\1", ARE, "REG_UBACKREF REG_UNONPOSIX"},
        {u"\\(a\\)\\1", BRE, "REG_UBACKREF"},
        {u"x(?=y)", ARE, "REG_ULOOKAHEAD REG_UNONPOSIX"},
        {u"a{", ARE, "REG_UBRACES REG_UUNSPEC"},
        {u"\\d", ERE, "REG_UBSALNUM REG_UUNSPEC"},
        {u"a)", ERE, "REG_UPBOTCH"},
        {u"[\\]]", ERE, "REG_UBBS"},
        {u"[\\d]", ARE, "REG_UBBS REG_UNONPOSIX REG_ULOCALE"},
        {u"\\d", ARE, "REG_UNONPOSIX REG_ULOCALE"},
        {u"(?:a)", ARE, "REG_UNONPOSIX"},
        {u"(?i)a", ARE, "REG_UNONPOSIX"},
        {u"***:a", BRE, "REG_UNONPOSIX"},
        {u"***=a", ARE, "REG_UNONPOSIX"},
        {u"a b", ARE | REG_EXPANDED_FORM, "REG_UNONPOSIX"},
        {u"ab", ARE | REG_EXPANDED_FORM, ""},
        {u"[[:<:]]a", ARE, "REG_UNONPOSIX REG_ULOCALE"},
        {u"\\<a", BRE, "REG_UNONPOSIX REG_ULOCALE"},
        {u"a|", ARE, "REG_UUNSPEC REG_UEMPTYMATCH"},
        {u"()", ARE, "REG_UUNSPEC REG_UEMPTYMATCH"},
        {u"\\(^a\\)", BRE, "REG_UUNSPEC"},
        {u"\\(a$\\)", BRE, "REG_UUNSPEC"},
        {u"\\x41", ARE, "REG_UNONPOSIX REG_UUNPORT"},
        {u"\\cA", ARE, "REG_UNONPOSIX REG_UUNPORT"},
        {u"\\e", ARE, "REG_UNONPOSIX REG_UUNPORT"},
        {u"\\0", ARE, "REG_UNONPOSIX REG_UUNPORT"},
        {u"\\u0041", ARE, "REG_UNONPOSIX"},
        {u"[a-z]", ARE, "REG_UUNPORT"},
        {u"[a-a]", ARE, ""},
        {u"[[:alpha:]]", ARE, "REG_ULOCALE"},
        {u"[[=a=]]", ARE, "REG_ULOCALE"},
        {u"[[.a.]]", ARE, ""},
        {u"[[.space.]]", ARE, "REG_ULOCALE"},
        {u"\\y", ARE, "REG_UNONPOSIX REG_ULOCALE REG_UEMPTYMATCH"},
        {u"a*", ARE, "REG_UEMPTYMATCH"},
        {u"a^b", ARE, "REG_UIMPOSSIBLE"},
        {u"a*?", ARE, "REG_UNONPOSIX REG_UEMPTYMATCH REG_USHORTEST"},
        {u"a+?b*", ARE, "REG_UNONPOSIX REG_USHORTEST"},
        {u"a+b*?", ARE, "REG_UNONPOSIX"},
        {u"a+?|b", ARE, "REG_UNONPOSIX"},
    };
    for (const InfoCase &c : cases) {
        // All bits set would print fourteen names, which no row expects, so a value that was never
        // written can't pass.
        int bits = -1;
        // ASSERT, because after a failed compile bits would still be -1 and the comparison below
        // would mean nothing.
        ASSERT_EQ(Compile(c.pattern, c.flags, &bits), REG_OKAY) << (&c - cases);
        EXPECT_EQ(InfoNames(bits), c.names) << "pattern index " << (&c - cases);
    }
}

TEST(RegexCompile, SubexpressionCounts) {
    struct CountCase {
        const char16_t *pattern;
        int flags;
        unsigned count;
    };
    // Groups inside a lookahead are not counted, so "(a)(?=(b))" gives 1. A group repeated {0}
    // times still is, so "(a){0}(b)" gives 2. REG_NOSUBEXPR brings the count to 0, and so do plain
    // parentheses in a BRE, where they are literals.
    const CountCase cases[] = {
        {u"a", ARE, 0},          {u"(a)(b)", ARE, 2},         {u"(?:a)(b)", ARE, 1},
        {u"(a)(?=(b))", ARE, 1}, {u"(a)", ARE | REG_NOSUBEXPR, 0},
        {u"\\(a\\)", BRE, 1},   {u"(a)", BRE, 0},            {u"((a)(b))", ARE, 3},
        {u"(a){0}(b)", ARE, 2},
    };
    for (const CountCase &c : cases) {
        ReRegex re;
        UStr p(c.pattern);
        ASSERT_EQ(KelReComp(&re, Chars(p), p.size(), c.flags), REG_OKAY);
        EXPECT_EQ(re.subexprCount, c.count) << (&c - cases);
        EXPECT_EQ(re.magic, (uint32_t)RE_HANDLE_MAGIC);
        // The size of a char16_t in bytes. KelReExec answers REG_MIXED when this field holds
        // another width.
        EXPECT_EQ(re.charSize, 2);
        EXPECT_EQ(re.endPointer, nullptr);
        KelReFree(&re);
        // The handle lives on the stack, so its fields may still be read after the free. The
        // cleared magic marks it as no longer compiled.
        EXPECT_EQ(re.magic, 0u);
    }
}

TEST(RegexCompile, ArgumentChecks) {
    ReRegex re;
    UStr p = u"a";
    EXPECT_EQ(KelReComp(nullptr, Chars(p), 1, ARE), REG_INVARG);
    EXPECT_EQ(KelReComp(&re, nullptr, 1, ARE), REG_INVARG);
    // REG_LITERAL excludes both syntax bits, the expanded form and both newline flags. The last
    // entry is the advanced bit without the extended one. Each is refused before it could yield a
    // handle, so nothing is freed in the loop.
    for (int bad : {REG_LITERAL | REG_EXTENDED_SYNTAX, REG_LITERAL | REG_ADVANCED_FEATURES,
                    REG_LITERAL | REG_EXPANDED_FORM, REG_LITERAL | REG_NEWLINE_STOP,
                    REG_LITERAL | REG_NEWLINE_ANCHOR, REG_ADVANCED_FEATURES}) {
        EXPECT_EQ(KelReComp(&re, Chars(p), 1, bad), REG_INVARG) << bad;
    }
    // Case folding and suppressed subexpressions are the flags that may accompany a literal
    // pattern.
    EXPECT_EQ(KelReComp(&re, Chars(p), 1, REG_LITERAL | REG_NOCASE | REG_NOSUBEXPR), REG_OKAY);
    KelReFree(&re);
    KelReFree(&re); /* a freed handle is ignored */
    // KelReFree has no result to compare; getting past this call is the check.
    KelReFree(nullptr);
    /* an empty pattern compiles */
    EXPECT_EQ(KelReComp(&re, Chars(p), 0, ARE), REG_OKAY);
    KelReFree(&re);
}

TEST(RegexCompile, ExecArgumentChecksAndRanges) {
    ReRegex re;
    // In "xab" the match is 1 to 3, group 1 is 1 to 2 and the optional group 2 is 2 to 3. With the
    // whole match that makes three meaningful ranges, one fewer than the vector holds.
    UStr p = u"(a)(b)?";
    UStr t = u"xab";
    ASSERT_EQ(KelReComp(&re, Chars(p), p.size(), ARE), REG_OKAY);
    ReMatch ranges[4];
    // The three argument errors: no handle, no text (refused even with length 0), and a count of 4
    // without a vector to fill.
    EXPECT_EQ(KelReExec(nullptr, Chars(t), t.size(), nullptr, 4, ranges, 0), REG_INVARG);
    EXPECT_EQ(KelReExec(&re, nullptr, 0, nullptr, 4, ranges, 0), REG_INVARG);
    EXPECT_EQ(KelReExec(&re, Chars(t), t.size(), nullptr, 4, nullptr, 0), REG_INVARG);
    /* no ranges wanted: the vector is not touched */
    ranges[0] = {-5, -5};
    EXPECT_EQ(KelReExec(&re, Chars(t), t.size(), nullptr, 0, ranges, 0), REG_OKAY);
    EXPECT_EQ(ranges[0].start, -5);
    /* one: only the whole match */
    ranges[1] = {-5, -5};
    EXPECT_EQ(KelReExec(&re, Chars(t), t.size(), nullptr, 1, ranges, 0), REG_OKAY);
    EXPECT_EQ(ranges[0].start, 1);
    EXPECT_EQ(ranges[0].end, 3);
    EXPECT_EQ(ranges[1].start, -5);
    /* more than the subexpressions: the rest become -1 */
    ranges[3] = {-5, -5};
    EXPECT_EQ(KelReExec(&re, Chars(t), t.size(), nullptr, 4, ranges, 0), REG_OKAY);
    EXPECT_EQ(ranges[1].start, 1);
    EXPECT_EQ(ranges[2].start, 2);
    EXPECT_EQ(ranges[3].start, -1);
    EXPECT_EQ(ranges[3].end, -1);
    /* no match leaves the vector alone */
    UStr other = u"bbb";
    ranges[0] = {-5, -5};
    EXPECT_EQ(KelReExec(&re, Chars(other), other.size(), nullptr, 4, ranges, 0), REG_NOMATCH);
    EXPECT_EQ(ranges[0].start, -5);
    /* wrong character size, wrong magic */
    re.charSize = 1;
    EXPECT_EQ(KelReExec(&re, Chars(t), t.size(), nullptr, 4, ranges, 0), REG_MIXED);
    // Each damaged field is put back before the next one is changed, so every failure below has a
    // single cause.
    re.charSize = 2;
    re.magic = 0x1234;
    EXPECT_EQ(KelReExec(&re, Chars(t), t.size(), nullptr, 4, ranges, 0), REG_INVARG);
    // The real magic returns before the free, so that KelReFree gets the handle as KelReComp
    // filled it.
    re.magic = RE_HANDLE_MAGIC;
    KelReFree(&re);
    // Use after free is reported as an invalid argument, relying on the cleared magic that
    // SubexpressionCounts checks.
    EXPECT_EQ(KelReExec(&re, Chars(t), t.size(), nullptr, 4, ranges, 0), REG_INVARG);
}

TEST(RegexCompile, NoSubexpressionsAndBackrefVectors) {
    ReRegex re;
    UStr p = u"(a)(b)";
    UStr t = u"ab";
    ASSERT_EQ(KelReComp(&re, Chars(p), p.size(), ARE | REG_NOSUBEXPR), REG_OKAY);
    ReMatch ranges[3] = {{-5, -5}, {-5, -5}, {-5, -5}};
    EXPECT_EQ(KelReExec(&re, Chars(t), t.size(), nullptr, 3, ranges, 0), REG_OKAY);
    // Under REG_NOSUBEXPR even the whole match is not reported: the call succeeds, yet slot 0
    // keeps its marker.
    EXPECT_EQ(ranges[0].start, -5);
    KelReFree(&re);
    /* a back-reference pattern matches in its own vector and copies the part asked for */
    UStr b = u"(a)(b)\\2";
    UStr bt = u"xabb";
    ASSERT_EQ(KelReComp(&re, Chars(b), b.size(), ARE), REG_OKAY);
    ReMatch two[2] = {{-5, -5}, {-5, -5}};
    // In "xabb" group 1 takes offset 1, group 2 takes offset 2 and \2 repeats the b at 3, so the
    // whole match is 1 to 4. The caller's two slots can't hold group 2, although the
    // back-reference depends on it.
    EXPECT_EQ(KelReExec(&re, Chars(bt), bt.size(), nullptr, 2, two, 0), REG_OKAY);
    EXPECT_EQ(two[0].start, 1);
    EXPECT_EQ(two[0].end, 4);
    EXPECT_EQ(two[1].start, 1);
    EXPECT_EQ(two[1].end, 2);
    ReMatch five[5];
    // Now the vector is larger than needed: slots 0 to 2 are filled and slots 3 and 4 become -1.
    EXPECT_EQ(KelReExec(&re, Chars(bt), bt.size(), nullptr, 5, five, 0), REG_OKAY);
    EXPECT_EQ(five[2].start, 2);
    EXPECT_EQ(five[3].start, -1);
    EXPECT_EQ(five[4].end, -1);
    KelReFree(&re);
    /* many groups take an allocated vector and retry memory */
    UStr many;
    // Thirty groups plus the whole match need 31 ranges. Group n takes the single a at offset n -
    // 1, so group 30 starts at 29, and the final \1 takes the 31st character, which makes the
    // match end at 31.
    for (int i = 0; i < 30; i++) {
        many += u"(a)";
    }
    many += u"\\1";
    ASSERT_EQ(KelReComp(&re, Chars(many), many.size(), ARE), REG_OKAY);
    UStr as(31, u'a');
    ReMatch all[31];
    EXPECT_EQ(KelReExec(&re, Chars(as), as.size(), nullptr, 31, all, 0), REG_OKAY);
    EXPECT_EQ(all[0].end, 31);
    EXPECT_EQ(all[30].start, 29);
    KelReFree(&re);
}

TEST(RegexCompile, DetailsAndImpossiblePatterns) {
    ReRegex re;
    UStr p = u"abc";
    ASSERT_EQ(KelReComp(&re, Chars(p), p.size(), ARE | REG_DETAILS), REG_OKAY);
    ReMatch m[1];
    ReMatchDetails details;
    UStr partial = u"xxab";
    // A pattern compiled with REG_DETAILS needs a details record on each execution, so a null one
    // is an argument error even though the text is fine.
    EXPECT_EQ(KelReExec(&re, Chars(partial), partial.size(), nullptr, 1, m, 0), REG_INVARG);
    EXPECT_EQ(KelReExec(&re, Chars(partial), partial.size(), &details, 1, m, 0), REG_NOMATCH);
    // The "ab" at 2 could become a match if more text followed, so the extension runs from there
    // to the end of the text at 4.
    EXPECT_EQ(details.extension.start, 2);
    EXPECT_EQ(details.extension.end, 4);
    /* the match's scan reached the end of the text: it might go on from its start */
    UStr full = u"xabcx";
    EXPECT_EQ(KelReExec(&re, Chars(full), full.size(), &details, 1, m, 0), REG_OKAY);
    EXPECT_EQ(m[0].start, 1);
    EXPECT_EQ(details.extension.start, 1);
    EXPECT_EQ(details.extension.end, 5);
    /* here the scan ended before the end of the text */
    UStr longer = u"xabcxx";
    EXPECT_EQ(KelReExec(&re, Chars(longer), longer.size(), &details, 1, m, 0), REG_OKAY);
    // An empty span at the text's length, 6, says that no match in progress was left there to be
    // continued.
    EXPECT_EQ(details.extension.start, 6);
    EXPECT_EQ(details.extension.end, 6);
    KelReFree(&re);
    // Without REG_NEWLINE_ANCHOR the ^ holds only at the start of the text, which the a before it
    // has already passed. Such a pattern compiles and is flagged, then fails on any text, here
    // even on the very characters it is written with.
    UStr never = u"a^b";
    ASSERT_EQ(KelReComp(&re, Chars(never), never.size(), ARE), REG_OKAY);
    EXPECT_TRUE(re.infoBits & REG_UIMPOSSIBLE);
    UStr t = u"a^b";
    EXPECT_EQ(KelReExec(&re, Chars(t), t.size(), nullptr, 1, m, 0), REG_NOMATCH);
    KelReFree(&re);
}

TEST(RegexCompile, ErrorMessages) {
    struct MessageCase {
        int code;
        const char *text;
    };
    // An unassigned code is formatted as unsigned hexadecimal, so 14 shows as 0xe and -1 as
    // 0xffffffff.
    const MessageCase cases[] = {
        {REG_OKAY, "no errors detected"},
        {REG_NOMATCH, "failed to match"},
        {REG_BADPAT, "invalid regexp (reg version 0.8)"},
        {REG_ECOLLATE, "invalid collating element"},
        {REG_ECTYPE, "invalid character class"},
        {REG_EESCAPE, "invalid escape \\ sequence"},
        {REG_ESUBREG, "invalid backreference number"},
        {REG_EBRACK, "brackets [] not balanced"},
        {REG_EPAREN, "parentheses () not balanced"},
        {REG_EBRACE, "braces {} not balanced"},
        {REG_BADBR, "invalid repetition count(s)"},
        {REG_ERANGE, "invalid character range"},
        {REG_ESPACE, "out of memory"},
        {REG_BADRPT, "quantifier operand invalid"},
        {REG_ASSERT, "\"can't happen\" -- you found a bug"},
        {REG_INVARG, "invalid argument to regex function"},
        {REG_MIXED, "character widths of regex and string differ"},
        {REG_BADOPT, "invalid embedded option"},
        {14, "*** unknown regex error code 0xe ***"},
        {-1, "*** unknown regex error code 0xffffffff ***"},
    };
    char buffer[100];
    for (const MessageCase &c : cases) {
        size_t n = KelReError(c.code, nullptr, buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, c.text);
        // The result counts the terminating NUL, so it is the buffer size the full message needs.
        EXPECT_EQ(n, strlen(c.text) + 1);
    }
    // REG_ITOA uses the buffer for both input and output: the decimal number in it is replaced by
    // the code's name. A number without a name is put behind "REG_", giving six characters and the
    // NUL, hence 7.
    strcpy(buffer, "99");
    EXPECT_EQ(KelReError(REG_ITOA, nullptr, buffer, sizeof(buffer)), 7u);
    EXPECT_STREQ(buffer, "REG_99");
    strcpy(buffer, "8");
    KelReError(REG_ITOA, nullptr, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "REG_EPAREN");
    // REG_ATOI goes the other way, from name to decimal text. An unknown name becomes "-1".
    strcpy(buffer, "REG_BADOPT");
    EXPECT_EQ(KelReError(REG_ATOI, nullptr, buffer, sizeof(buffer)), 3u);
    EXPECT_STREQ(buffer, "18");
    strcpy(buffer, "REG_NONESUCH");
    KelReError(REG_ATOI, nullptr, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "-1");
    /* a buffer too small gets a cut copy; size 0 writes nothing */
    char small[8];
    // The message has 27 characters and the NUL makes 28, whatever room there is. Eight bytes hold
    // seven characters and a NUL, so the copy stays terminated.
    EXPECT_EQ(KelReError(REG_EPAREN, nullptr, small, sizeof(small)), 28u);
    EXPECT_STREQ(small, "parenth");
    small[0] = 'z';
    EXPECT_EQ(KelReError(REG_EPAREN, nullptr, small, 0), 28u);
    EXPECT_EQ(small[0], 'z');
}

TEST(RegexCompile, OnePatternMatchedInSeveralThreads) {
    ReRegex re;
    UStr p = u"(\\w+)=(\\d+)(?=;)";
    ASSERT_EQ(KelReComp(&re, Chars(p), p.size(), ARE), REG_OKAY);
    // Each worker writes just its own slot and the slots are read after the joins, so no lock is
    // needed. The gtest checks stay in the main thread.
    int failures[4] = {0, 0, 0, 0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; w++) {
        // The handle is shared by reference, which is the point of the test. w has to be copied,
        // since the loop changes it while the workers run.
        workers.emplace_back([&re, &failures, w] {
            for (int i = 0; i < 300; i++) {
                std::string key = "k" + std::to_string(w) + "x" + std::to_string(i);
                // For w = 2 and i = 10 this is "junk k2x10=70; tail". The key starts at 5, after
                // "junk ", and ends at 10. The digits end at 13, which is the length 19 less the
                // six characters of "; tail".
                UStr text = Latin1("junk " + key + "=" + std::to_string(i * 7) + "; tail");
                ReMatch m[3];
                int rc = KelReExec(&re, Chars(text), text.size(), nullptr, 3, m,
                                   (i & 1) ? REG_SMALL_CACHE : 0);
                // m is read only if rc is REG_OKAY, because a failed match leaves the vector
                // unset.
                if (rc != REG_OKAY || m[1].start != 5 || m[1].end != 5 + (int)key.size() ||
                    m[2].end != (int)text.size() - 6) {
                    failures[w]++;
                }
            }
        });
    }
    // The joins must come before the counts are read and before the shared handle is freed below.
    for (std::thread &t : workers) {
        t.join();
    }
    for (int f : failures) {
        EXPECT_EQ(f, 0);
    }
    KelReFree(&re);
}

TEST(RegexCompile, TraceAndDumpFlags) {
    // Capturing has to begin before the compile, as the dump is printed while KelReComp runs.
    testing::internal::CaptureStdout();
    ReRegex re;
    UStr p = u"(a|b)*c";
    ASSERT_EQ(KelReComp(&re, Chars(p), p.size(), ARE | REG_TRACE_COMPILE | REG_DUMP_HOOK),
              REG_OKAY);
    std::string out = testing::internal::GetCapturedStdout();
    // Both texts may stand anywhere in the output, so additional lines don't upset the test.
    EXPECT_NE(out.find("subexpression tree"), std::string::npos);
    EXPECT_NE(out.find("(#1)"), std::string::npos);
    UStr t = u"abc";
    ReMatch m[2];
    // A handle compiled with the tracing flags still has to match normally.
    EXPECT_EQ(KelReExec(&re, Chars(t), t.size(), nullptr, 2, m, 0), REG_OKAY);
    EXPECT_EQ(m[0].end, 3);
    KelReFree(&re);
}
