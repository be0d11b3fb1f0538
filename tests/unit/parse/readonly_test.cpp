/* Tests that the parsers only read a counted text up to its count and never write into it,
 * and that deep nesting fails with a message instead of exhausting the C stack. */
#include <gtest/gtest.h>

#include "kelInt.h"
#include "kelTestInterp.h"

#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

/* A read-only copy of a text that ends exactly where an inaccessible page begins, so that
 * any write into the text, or any read past its count, stops the test with a fault. */
class GuardedText {
  public:
    // Maps whole data pages plus one guard page and puts the text at the end of the data pages.
    // Because no NUL follows the text, a parser that looks for a terminator instead of honouring
    // the count runs into the guard.
    explicit GuardedText(const std::string &text) {
        pageSize_ = (size_t)sysconf(_SC_PAGESIZE);
        // Rounds up to whole pages and adds one, so that even an empty text has a data page before
        // the guard. With 4096-byte pages, 10 bytes give (10 + 4095) / 4096 + 1 = 2 data pages,
        // and 0 bytes give 1.
        size_t dataPages = (text.size() + pageSize_ - 1) / pageSize_ + 1;
        size_ = (dataPages + 1) * pageSize_;
        base_ = (char *)mmap(NULL, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                             -1, 0);
        // mmap reports failure as MAP_FAILED, not NULL. Storing NULL lets ok() and the destructor
        // test one value.
        if (base_ == MAP_FAILED) {
            base_ = NULL;
            return;
        }
        char *guard = base_ + dataPages * pageSize_;
        start_ = guard - text.size();
        // The copy has to come before the mprotect calls, which take write access away from these
        // pages.
        memcpy(start_, text.data(), text.size());
        mprotect(base_, dataPages * pageSize_, PROT_READ);
        mprotect(guard, pageSize_, PROT_NONE);
    }
    ~GuardedText() {
        if (base_ != NULL) {
            munmap(base_, size_);
        }
    }
    // A copy would hold the same mapping and unmap it a second time.
    GuardedText(const GuardedText &) = delete;
    GuardedText &operator=(const GuardedText &) = delete;

    // Valid only while this object lives, and only for the count the caller keeps, since the text
    // has no terminator.
    const char *start() const { return start_; }
    bool ok() const { return base_ != NULL; }

  private:
    size_t pageSize_ = 0;
    size_t size_ = 0;
    char *base_ = NULL;
    char *start_ = NULL;
};

// Nested braces, brackets and quotes, backslash-newlines, unfinished escapes and bytes above 0x7F,
// so that the prefixes end in the middle of many different constructs.
const char *trickyScripts[] = {
    "set a {b {c} \\} d}\nputs \"x $y(z[w]) \\x41\"; # c \\\n d\n",
    "a [b [c \"d]\" {e]}] f] ${g h}$i::j(k\\\n) \\u00e9\\\n  l",
    "proc p {x} {\n  # {\n  return [expr {$x+1}]\n}\n",
    "\xc5\x81$\xc5\x81(\xe4\xb8\xad)\\\xe4\xb8\xad {\xe4\xb8\xad}\\u12",
    "$\xe4\xb8\xad $a\xe4 \\x4 \\07 \\u00e",
};

// The last two entries stop inside a number even at full length.
const char *trickyExprs[] = {
    "1+2*3 - 0x1F % 017 <= 4.5e3 && !$a(1) || [f x] ? {s} : \"q$b\"",
    "sin(1.5e+3) + nan(12) * 0x1p4 - .5 - 1.e5 >> 2 != 3 == 4",
    "\xe4\xb8\xad\xe5(1) + 2147483648 - 09 + 4294967296",
    "$x::y(z) & ~5 | 7 ^ 8 << 1 >= 2 > 1 < 0",
    "1e",
    "0x",
};

// Parse results are not compared: an error is as good as a success here, and the test fails by a
// fault on the guard page.
TEST(ReadOnlyText, EveryPrefixOfScriptsParsesInsideItsCount) {
    for (const char *script : trickyScripts) {
        std::string text(script);
        for (size_t n = 0; n <= text.size(); n++) {
            GuardedText guarded(text.substr(0, n));
            ASSERT_TRUE(guarded.ok());
            TestInterp ti;
            const char *p = guarded.start();
            const char *end = p + n;
            Kel_Parse parse;
            // Parses command after command, each from the end of the last with the count that is
            // left. The empty prefix skips the loop.
            while (p < end) {
                if (Kel_ParseCommand(ti.interp(), p, (int)(end - p), 0, &parse) != KEL_OK) {
                    break;
                }
                // The end is counted from commandStart, not from p, and is read before the parse
                // record is freed.
                p = parse.commandStart + parse.commandSize;
                Kel_FreeParse(&parse);
            }
            // This call takes no count and needs a terminated string, so it gets an ordinary copy
            // rather than the guarded text.
            Kel_CommandComplete(text.substr(0, n).c_str());
        }
    }
}

TEST(ReadOnlyText, EveryPrefixOfExpressionsParsesInsideItsCount) {
    for (const char *expr : trickyExprs) {
        std::string text(expr);
        for (size_t n = 0; n <= text.size(); n++) {
            GuardedText guarded(text.substr(0, n));
            ASSERT_TRUE(guarded.ok());
            TestInterp ti;
            Kel_Parse parse;
            // Many prefixes, such as "1+", are not whole expressions. The record is freed only
            // after a successful parse.
            if (Kel_ParseExpr(ti.interp(), guarded.start(), (int)n, &parse) == KEL_OK) {
                Kel_FreeParse(&parse);
            }
        }
    }
}

TEST(ReadOnlyText, NumbersCutByTheCountReadAsTheirPrefix) {
    struct Case {
        const char *text;
        int count;
        const char *literal;
    };
    const Case cases[] = {
        {"1.5e3", 4, "1.5e"}, /* the count cuts the exponent: "1.5" then an unknown "e" */
        {"2.25x", 4, "2.25"},
        {"0x1F", 3, "0x1"},
        {"123", 2, "12"},
    };
    for (const Case &c : cases) {
        // Only the first count bytes are copied, so the digits cut off lie nowhere near the text.
        // For "123" with count 2 the parser can reach "12" and nothing more.
        GuardedText guarded(std::string(c.text, (size_t)c.count));
        TestInterp ti;
        Kel_Parse parse;
        int code = Kel_ParseExpr(ti.interp(), guarded.start(), c.count, &parse);
        // This row must fail, so there are no tokens to compare.
        if (std::string(c.literal) == "1.5e") {
            EXPECT_EQ(code, KEL_ERROR) << c.text;
            continue;
        }
        ASSERT_EQ(code, KEL_OK) << c.text << ": " << ti.result();
        // The literal is looked up in token 1, so there must be two tokens before it is indexed.
        ASSERT_GE(parse.numTokens, 2);
        EXPECT_EQ(std::string(parse.tokenPtr[1].start, (size_t)parse.tokenPtr[1].size),
                  c.literal);
        Kel_FreeParse(&parse);
    }
}

// The brackets are also never closed, yet the depth error must win, with incomplete at 0 because
// more input would not help.
TEST(DeepNesting, HundredThousandBracketsFailCleanly) {
    TestInterp ti;
    std::string script(100000, '[');
    Kel_Parse parse;
    ASSERT_EQ(Kel_ParseCommand(ti.interp(), script.c_str(), -1, 0, &parse), KEL_ERROR);
    EXPECT_EQ(parse.errorType, KEL_PARSE_TOO_DEEP);
    EXPECT_EQ(ti.result(), "too many nested substitutions");
    EXPECT_EQ(parse.incomplete, 0);
}

TEST(DeepNesting, LimitHoldsForBracketsIndicesAndQuotes) {
    struct Case {
        std::string open;
        std::string close;
        int levels; /* nesting levels that one repetition adds */
    };
    const Case cases[] = {
        {"[a ", "]", 1},
        {"$a(", ")", 1},
        {"[\"", "\"]", 1},
        {"[$a([", "])]", 3},
    };
    for (const Case &c : cases) {
        TestInterp ti;
        std::string within, beyond;
        // The division rounds down, so this text never exceeds the limit, while one repetition
        // more always does. With 3 levels per repetition and a limit of 100, 33 repetitions make
        // 99 levels and 34 make 102.
        for (int i = 0; i < KEL_MAX_PARSE_DEPTH / c.levels; i++) {
            within = c.open + within + c.close;
        }
        for (int i = 0; i < KEL_MAX_PARSE_DEPTH / c.levels + 1; i++) {
            beyond = c.open + beyond + c.close;
        }
        Kel_Parse parse;
        ASSERT_EQ(Kel_ParseCommand(ti.interp(), within.c_str(), -1, 0, &parse), KEL_OK)
            << c.open << ": " << ti.result();
        Kel_FreeParse(&parse);
        ASSERT_EQ(Kel_ParseCommand(ti.interp(), beyond.c_str(), -1, 0, &parse), KEL_ERROR)
            << c.open;
        EXPECT_EQ(parse.errorType, KEL_PARSE_TOO_DEEP) << c.open;
        // A script that is too deep counts as complete, so a caller that collects lines does not
        // go on asking for more.
        EXPECT_EQ(Kel_CommandComplete(beyond.c_str()), 1) << c.open;
    }
}

TEST(DeepNesting, ExpressionsFailCleanly) {
    // Each shape nests in its own way: parentheses, unary operators, the right-hand side of ?: and
    // function arguments. The last is never closed and still has to report the depth.
    const std::string cases[] = {
        std::string(100000, '(') + "1" + std::string(100000, ')'),
        std::string(100000, '-') + "1",
        std::string(100000, '!') + "1",
        [] {
            std::string s;
            for (int i = 0; i < 100000; i++) {
                s += "1?1:";
            }
            return s + "1";
        }(),
        [] {
            std::string s;
            for (int i = 0; i < 100000; i++) {
                s += "f(";
            }
            return s;
        }(),
    };
    for (const std::string &expr : cases) {
        TestInterp ti;
        Kel_Parse parse;
        ASSERT_EQ(Kel_ParseExpr(ti.interp(), expr.c_str(), -1, &parse), KEL_ERROR);
        // Ten characters are enough to tell the shapes apart; the full text can be 400001
        // characters long.
        EXPECT_EQ(parse.errorType, KEL_PARSE_TOO_DEEP) << expr.substr(0, 10);
        EXPECT_EQ(ti.result(), "expression nested too deeply");
    }
    TestInterp ti;
    // Half the limit must still parse, which shows that the check does not refuse moderate
    // nesting. The exact boundary is not tested for expressions.
    std::string fine = std::string(KEL_MAX_PARSE_DEPTH / 2, '(') + "1" +
                       std::string(KEL_MAX_PARSE_DEPTH / 2, ')');
    Kel_Parse parse;
    ASSERT_EQ(Kel_ParseExpr(ti.interp(), fine.c_str(), -1, &parse), KEL_OK) << ti.result();
    Kel_FreeParse(&parse);
}

} // namespace
