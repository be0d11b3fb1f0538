/* Differential test of the engine against a small set-of-positions matcher written here:
 * random patterns and texts from a fixed seed, comparing the overall match and checking captures. */
#include "reTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// BOL to LOOKAHEAD consume no text: Ends answers them with the starting position or with nothing,
// and Quantifiable refuses them. A new kind needs a case in both Ends and Print, and a place in
// the list of Quantifiable if a quantifier may follow it.
enum Kind {
    CHAR,
    DOT,
    SET,
    CAT,
    ALT,
    REPEAT,
    GROUP,
    BOL,
    EOL,
    SBEGIN,
    SEND,
    WORDSTART,
    WORDEND,
    WORDBOUND,
    NOTWORDBOUND,
    LOOKAHEAD
};

// A pattern as a tree that owns its children. CHAR uses ch; SET uses set and negated; REPEAT uses
// min, max and greedy; GROUP uses capturing and group; LOOKAHEAD uses positive. CAT and ALT have
// two or more children, and REPEAT, GROUP and LOOKAHEAD have exactly one. kind has no default, so
// whoever makes a node must set it.
struct Node {
    Kind kind;
    char16_t ch = 0;
    std::u16string set;
    bool negated = false;
    bool capturing = false;
    bool positive = true;
    bool greedy = true;
    int min = 0, max = 0; /* max -1: unbounded */
    // Stays 0 for a capturing group inside a lookahead too, since the engine doesn't count those.
    int group = 0;        /* number of a capturing group */
    std::vector<std::unique_ptr<Node>> kids;
};

// The text length itself is a position, so a text of n characters needs n + 1 bits. RandomText
// stops at 10 characters, which uses bits 0 to 10; much longer texts would need a wider type.
typedef unsigned Mask; /* end positions, bit i = position i */

// What a match depends on besides the tree. flags are the compile flags, needed here because case
// folding and newline handling are applied while matching. eflags holds just the two anchor flags
// that can change a result.
struct Context {
    UStr text;
    int flags;
    int eflags;
};

bool IsWord(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Upper and lower case ASCII letters lie 32 apart. The generated patterns and texts hold no
// others.
char16_t Lower(char16_t c) { return (c >= 'A' && c <= 'Z') ? (char16_t)(c + 32) : c; }

bool SameChar(const Context &cx, char16_t p, char16_t t) {
    if (p == t) {
        return true;
    }
    return (cx.flags & REG_NOCASE) && Lower(p) == Lower(t);
}

Mask Ends(const Node *n, const Context &cx, int pos);

// Runs n from each position in the set and unites the ends. With the character a on "aba", the set
// {0, 2} becomes {1, 3}. An empty set stays empty, so a failure carries through a concatenation
// without a special test.
Mask Step(const Node *n, const Context &cx, Mask from) {
    Mask out = 0;
    for (int p = 0; p <= (int)cx.text.size(); p++) {
        if (from & (1u << p)) {
            out |= Ends(n, cx, p);
        }
    }
    return out;
}

// Gives the set of all positions where n can end when it starts at pos, or 0 if it can't match;
// pos must lie between 0 and the text length. Following sets instead of trying alternatives in
// order makes the answer independent of greediness and captures, which are judged elsewhere.
Mask Ends(const Node *n, const Context &cx, int pos) {
    const UStr &t = cx.text;
    int len = (int)t.size();
    Mask here = 1u << pos;
    // Beyond either end of the text there is no word character, so a word at the very start or end
    // still has its boundary there.
    bool wordBefore = pos > 0 && IsWord(t[pos - 1]);
    bool wordAfter = pos < len && IsWord(t[pos]);
    switch (n->kind) {
    case CHAR:
        return pos < len && SameChar(cx, n->ch, t[pos]) ? 1u << (pos + 1) : 0;
    case DOT:
        if (pos >= len || ((cx.flags & REG_NEWLINE_STOP) && t[pos] == '\n')) {
            return 0;
        }
        return 1u << (pos + 1);
    case SET: {
        if (pos >= len) {
            return 0;
        }
        bool in = false;
        for (char16_t c : n->set) {
            in = in || SameChar(cx, c, t[pos]);
        }
        // Under REG_NEWLINE_STOP a negated set doesn't take a newline, even though the newline is
        // not among its members. A plain set that lists the newline still takes it.
        if (n->negated) {
            in = !in && !((cx.flags & REG_NEWLINE_STOP) && t[pos] == '\n');
        }
        return in ? 1u << (pos + 1) : 0;
    }
    case CAT: {
        // The set is passed from child to child: for "ab" on the text "ab" it goes from {0} to {1}
        // to {2}.
        Mask m = here;
        for (const auto &k : n->kids) {
            m = Step(k.get(), cx, m);
        }
        return m;
    }
    case ALT: {
        Mask m = 0;
        for (const auto &k : n->kids) {
            m |= Ends(k.get(), cx, pos);
        }
        return m;
    }
    case REPEAT: {
        const Node *x = n->kids[0].get();
        Mask cur = here;
        // The mandatory rounds come first and their intermediate ends are dropped. With min 0 the
        // set is still the start itself, which is how an empty match gets in.
        for (int i = 0; i < n->min; i++) {
            cur = Step(x, cx, cur);
        }
        Mask result = cur;
        if (n->max < 0) {
            // Repeats until no new position turns up. The set can only grow and has at most length
            // + 1 members, so this ends even when the operand matches nothing. For a* on "aab" it
            // goes {0}, {0, 1}, {0, 1, 2} and then stays.
            for (;;) {
                Mask next = result | Step(x, cx, result);
                if (next == result) {
                    break;
                }
                result = next;
            }
        } else {
            // cur holds the ends after exactly i + 1 rounds, and result collects them. For a{1,2}
            // on "aaa" cur is {1} and then {2}, so the result is {1, 2}.
            for (int i = n->min; i < n->max; i++) {
                cur = Step(x, cx, cur);
                result |= cur;
            }
        }
        return result;
    }
    case GROUP:
        return Ends(n->kids[0].get(), cx, pos);
    case BOL:
        // REG_NOT_BOL cancels the match at the start of the text alone; a position after a newline
        // still counts under REG_NEWLINE_ANCHOR.
        return ((pos == 0 && !(cx.eflags & REG_NOT_BOL)) ||
                ((cx.flags & REG_NEWLINE_ANCHOR) && pos > 0 && t[pos - 1] == '\n'))
                   ? here
                   : 0;
    case EOL:
        return ((pos == len && !(cx.eflags & REG_NOT_EOL)) ||
                ((cx.flags & REG_NEWLINE_ANCHOR) && pos < len && t[pos] == '\n'))
                   ? here
                   : 0;
    // Unlike ^ and $, the two string anchors heed neither the execution flags nor the newline
    // flags.
    case SBEGIN:
        return pos == 0 ? here : 0;
    case SEND:
        return pos == len ? here : 0;
    case WORDSTART:
        return !wordBefore && wordAfter ? here : 0;
    case WORDEND:
        return wordBefore && !wordAfter ? here : 0;
    case WORDBOUND:
        return wordBefore != wordAfter ? here : 0;
    case NOTWORDBOUND:
        return wordBefore == wordAfter ? here : 0;
    case LOOKAHEAD: {
        // Any end at all will do, and the position doesn't move. A negative lookahead holds when
        // there is none.
        bool found = Ends(n->kids[0].get(), cx, pos) != 0;
        return found == n->positive ? here : 0;
    }
    }
    return 0;
}

/* ---------------------------------------------------------------- generation and printing */

struct Generator {
    std::mt19937 rng;
    // Highest group number given out so far. It must be set back to 0 before each new pattern.
    int groups = 0;
    explicit Generator(unsigned seed) : rng(seed) {}
    // The C++ standard fixes the output of mt19937 for a given seed but not that of its
    // distributions, so taking a remainder gives the same draws with every library. n must be
    // positive.
    int Pick(int n) { return (int)(rng() % (unsigned)n); }

    char16_t Letter() {
        static const char16_t letters[] = {'a', 'a', 'b', 'b', ' ', '\n', '_'};
        return letters[Pick(7)];
    }

    std::unique_ptr<Node> Leaf() {
        auto n = std::make_unique<Node>();
        // Out of 20 draws, 10 make a character, 2 a dot, 3 a set and 5 a constraint.
        int r = Pick(20);
        if (r < 10) {
            n->kind = CHAR;
            n->ch = Letter();
        } else if (r < 12) {
            n->kind = DOT;
        } else if (r < 15) {
            n->kind = SET;
            n->negated = Pick(3) == 0;
            int count = 1 + Pick(2);
            for (int i = 0; i < count; i++) {
                n->set.push_back(Letter());
            }
        } else {
            static const Kind constraints[] = {BOL,      EOL,       SBEGIN,    SEND,
                                               WORDSTART, WORDEND, WORDBOUND, NOTWORDBOUND};
            n->kind = constraints[Pick(8)];
        }
        return n;
    }

    // Each level lowers depth and depth 0 yields a leaf, so the recursion ends; three draws in ten
    // give a leaf earlier. Once inLookahead is true it stays so for everything below.
    std::unique_ptr<Node> Make(int depth, bool inLookahead) {
        if (depth <= 0 || Pick(10) < 3) {
            return Leaf();
        }
        auto n = std::make_unique<Node>();
        int r = Pick(12);
        if (r < 4) {
            n->kind = CAT;
            int count = 2 + Pick(3);
            for (int i = 0; i < count; i++) {
                n->kids.push_back(Make(depth - 1, inLookahead));
            }
        } else if (r < 6) {
            n->kind = ALT;
            int count = 2 + Pick(2);
            for (int i = 0; i < count; i++) {
                n->kids.push_back(Make(depth - 1, inLookahead));
            }
        } else if (r < 9) {
            n->kind = REPEAT;
            n->greedy = Pick(4) != 0;
            switch (Pick(5)) {
            case 0:
                n->min = 0, n->max = -1;
                break;
            case 1:
                n->min = 1, n->max = -1;
                break;
            case 2:
                n->min = 0, n->max = 1;
                break;
            case 3:
                // min must be drawn first because max is built on it: min is 0 to 2 and max at
                // most two more.
                n->min = Pick(3), n->max = n->min + Pick(3);
                break;
            default:
                n->min = Pick(3), n->max = -1;
                break;
            }
            // Only the fourth case can draw 0 and 0. An operand repeated zero times would vanish
            // from the match, so it becomes optional instead.
            if (n->min == 0 && n->max == 0) {
                n->max = 1;
            }
            n->kids.push_back(Quantifiable(depth - 1, inLookahead));
        } else if (r < 11) {
            n->kind = GROUP;
            n->capturing = Pick(3) != 0;
            if (n->capturing && !inLookahead) {
                // Numbered before the children are made, because groups count by their opening
                // parenthesis: in "((a)(b))" the outer one is 1. Numbering afterwards would give
                // the inner ones the lower numbers.
                n->group = ++groups;
            }
            n->kids.push_back(Make(depth - 1, inLookahead));
        } else {
            n->kind = LOOKAHEAD;
            n->positive = Pick(2) == 0;
            n->kids.push_back(Make(depth - 1, true));
        }
        return n;
    }

    /* An operand that a quantifier may follow: never a constraint. */
    std::unique_ptr<Node> Quantifiable(int depth, bool inLookahead) {
        // Draws again until the kind fits. The discarded nodes are constraints and lookaheads,
        // neither of which ever takes a group number, so the numbering keeps no gaps.
        for (;;) {
            auto n = Make(depth, inLookahead);
            if (n->kind == CHAR || n->kind == DOT || n->kind == SET || n->kind == GROUP ||
                n->kind == CAT || n->kind == ALT || n->kind == REPEAT) {
                return n;
            }
        }
    }
};

std::u16string Literal(char16_t c, bool inBracket) {
    if (c == '\n') {
        // Written as a backslash and an n, an escape that also works inside brackets.
        return u"\\n";
    }
    if (!inBracket && (c == '_' || c == ' ' || (c >= 'a' && c <= 'z'))) {
        return std::u16string(1, c);
    }
    return std::u16string(1, c);
}

std::u16string Print(const Node *n);

// A quantifier binds just to the item before it, so longer operands get parentheses: without them
// "ab" repeated would print as "ab*". A nested repetition needs them as well, since "a**" is a
// compile error. They don't capture, so the group numbers stay as they are.
std::u16string PrintOperand(const Node *n) {
    switch (n->kind) {
    case CHAR:
    case DOT:
    case SET:
    case GROUP:
        return Print(n);
    default:
        return u"(?:" + Print(n) + u")";
    }
}

std::u16string Print(const Node *n) {
    switch (n->kind) {
    case CHAR:
        return Literal(n->ch, false);
    case DOT:
        return u".";
    case SET: {
        std::u16string s = n->negated ? u"[^" : u"[";
        for (char16_t c : n->set) {
            // None of the letters Letter returns is special in brackets, so no other escape is
            // needed.
            s += Literal(c, true);
        }
        return s + u"]";
    }
    case CAT: {
        std::u16string s;
        for (const auto &k : n->kids) {
            // An alternative binds more weakly than concatenation and would otherwise split the
            // whole sequence. A nested concatenation means the same without parentheses.
            s += k->kind == ALT ? u"(?:" + Print(k.get()) + u")" : Print(k.get());
        }
        return s;
    }
    case ALT: {
        std::u16string s;
        for (size_t i = 0; i < n->kids.size(); i++) {
            if (i > 0) {
                s += u"|";
            }
            s += Print(n->kids[i].get());
        }
        return s;
    }
    case REPEAT: {
        std::u16string s = PrintOperand(n->kids[0].get());
        if (n->min == 0 && n->max < 0) {
            s += u"*";
        } else if (n->min == 1 && n->max < 0) {
            s += u"+";
        } else if (n->min == 0 && n->max == 1) {
            s += u"?";
        } else {
            // The bounds 2 and -1 print as {2,}, 2 and 2 as {2}, and 1 and 3 as {1,3}.
            std::string b = "{" + std::to_string(n->min) +
                             (n->max < 0 ? std::string(",")
                                         : (n->max == n->min ? std::string("")
                                                             : "," + std::to_string(n->max))) +
                             "}";
            s += Latin1(b);
        }
        if (!n->greedy) {
            s += u"?";
        }
        return s;
    }
    case GROUP:
        // A capturing group in a lookahead prints a plain parenthesis too, although its number is
        // 0.
        return (n->capturing ? u"(" : u"(?:") + Print(n->kids[0].get()) + u")";
    case BOL:
        return u"^";
    case EOL:
        return u"$";
    case SBEGIN:
        return u"\\A";
    case SEND:
        return u"\\Z";
    case WORDSTART:
        return u"\\m";
    case WORDEND:
        return u"\\M";
    case WORDBOUND:
        return u"\\y";
    case NOTWORDBOUND:
        return u"\\Y";
    case LOOKAHEAD:
        return (n->positive ? u"(?=" : u"(?!") + Print(n->kids[0].get()) + u")";
    }
    return u"";
}

// Files the numbered groups under their own numbers, leaving slot 0 null. Without any such group
// the vector stays empty.
void CollectGroups(const Node *n, std::vector<const Node *> &groups) {
    if (n->kind == GROUP && n->group > 0) {
        if ((size_t)n->group >= groups.size()) {
            groups.resize(n->group + 1);
        }
        groups[n->group] = n;
    }
    for (const auto &k : n->kids) {
        CollectGroups(k.get(), groups);
    }
}

std::string Show(const UStr &s) {
    std::string r;
    for (char16_t c : s) {
        r += c == '\n' ? std::string("\\n") : std::string(1, (char)c);
    }
    return r;
}

UStr RandomText(Generator &g) {
    // The capital A occurs here but not in the patterns, so REG_NOCASE makes a real difference.
    static const char16_t letters[] = {'a', 'b', 'a', 'b', ' ', '\n', '_', 'A'};
    int len = g.Pick(11);
    UStr t;
    for (int i = 0; i < len; i++) {
        t.push_back(letters[g.Pick(8)]);
    }
    return t;
}

struct Outcome {
    int start = -1, end = -1;
};

// The leftmost start with any end wins, and only then does the length count. With the ends {1, 3}
// the result is 1 when shortest is set and 3 otherwise.
Outcome Expected(const Node *root, const Context &cx, bool shortest) {
    Outcome o;
    // The position after the last character is tried too, as an empty match may be found there.
    for (int s = 0; s <= (int)cx.text.size(); s++) {
        Mask e = Ends(root, cx, s);
        if (e != 0) {
            o.start = s;
            for (int p = 0; p <= (int)cx.text.size(); p++) {
                if (e & (1u << p)) {
                    if (shortest) {
                        o.end = p;
                        break;
                    }
                    o.end = p;
                }
            }
            return o;
        }
    }
    return o;
}

} // namespace

/* The instrumented build runs the first quarter of the same patterns: about eight times
 * slower, it still looks at every kind of construct, and the plain build compares them all. */
#if defined(__SANITIZE_ADDRESS__)
constexpr int kIterations = 1000;
#else
constexpr int kIterations = 4000;
#endif

TEST(RegexDifferential, RandomPatternsAgreeWithReferenceMatcher) {
    Generator g(20240611u);
    int compared = 0;
    int tooLarge = 0;
    for (int iteration = 0; iteration < kIterations; iteration++) {
        g.groups = 0;
        std::unique_ptr<Node> root = g.Make(4, false);
        UStr pattern = Print(root.get());
        int flags = (REG_EXTENDED_SYNTAX | REG_ADVANCED_FEATURES);
        if (g.Pick(4) == 0) {
            flags |= REG_NOCASE;
        }
        // A quarter of the patterns each get no newline flag, the stop, the anchor, or both.
        int nl = g.Pick(4);
        if (nl == 1) {
            flags |= REG_NEWLINE_STOP;
        } else if (nl == 2) {
            flags |= REG_NEWLINE_ANCHOR;
        } else if (nl == 3) {
            flags |= (REG_NEWLINE_STOP | REG_NEWLINE_ANCHOR);
        }
        ReRegex re;
        int rc = KelReComp(&re, Chars(pattern), pattern.size(), flags);
        if (rc == REG_ESPACE) {
            /* stacked repetitions of bare constraints can outgrow the automaton limit */
            tooLarge++;
            // No texts are drawn for this pattern, so a different set of skipped patterns would
            // change all later ones, even with the same seed. There is no compiled handle to free.
            continue;
        }
        ASSERT_EQ(rc, REG_OKAY) << Show(pattern);
        // Taken from the engine: this says whether the overall match should be the shortest or the
        // longest, which the reference matcher doesn't work out from the tree.
        bool shortest = (re.infoBits & REG_USHORTEST) != 0;
        std::vector<const Node *> groups;
        CollectGroups(root.get(), groups);
        // One slot for the whole match plus one per group. CollectGroups leaves the vector empty
        // for a pattern without groups, so 1 is the least.
        ASSERT_EQ(re.subexprCount + 1, std::max<size_t>(groups.size(), 1)) << Show(pattern);
        for (int k = 0; k < 4; k++) {
            Context cx{RandomText(g), flags, 0};
            if (g.Pick(5) == 0) {
                cx.eflags |= REG_NOT_BOL;
            }
            if (g.Pick(5) == 0) {
                cx.eflags |= REG_NOT_EOL;
            }
            // REG_SMALL_CACHE goes to the engine but not into cx, since it must not alter any
            // result.
            int eflags = cx.eflags | (g.Pick(2) ? REG_SMALL_CACHE : 0);
            Outcome want = Expected(root.get(), cx, shortest);
            // The marker -7 differs from the -1 of an unused group, so a slot the engine forgot to
            // write shows up.
            std::vector<ReMatch> ranges(re.subexprCount + 1, ReMatch{-7, -7});
            rc = KelReExec(&re, Chars(cx.text), cx.text.size(), nullptr, ranges.size(),
                           ranges.data(), eflags);
            std::string where = "pattern " + Show(pattern) + " flags " + std::to_string(flags) +
                                " text \"" + Show(cx.text) + "\" eflags " + std::to_string(eflags);
            if (want.start < 0) {
                EXPECT_EQ(rc, REG_NOMATCH) << where;
                continue;
            }
            ASSERT_EQ(rc, REG_OKAY) << where;
            EXPECT_EQ(ranges[0].start, want.start) << where;
            EXPECT_EQ(ranges[0].end, want.end) << where;
            compared++;
            /* every reported capture is a span its group matches, inside the whole match */
            for (size_t i = 1; i < ranges.size(); i++) {
                if (ranges[i].start == -1) {
                    EXPECT_EQ(ranges[i].end, -1) << where;
                    continue;
                }
                EXPECT_LE(ranges[0].start, ranges[i].start) << where << " group " << i;
                EXPECT_LE(ranges[i].end, ranges[0].end) << where << " group " << i;
                // Several spans may be right for one group, so this asks whether the span is
                // possible and not whether it is the preferred one. The group's child is run from
                // the reported start and the reported end must be among its ends.
                Mask ends = Ends(groups[i]->kids[0].get(), cx, ranges[i].start);
                // The sign is tested first, because shifting by a negative count is undefined.
                EXPECT_TRUE(ranges[i].end >= 0 && (ends & (1u << ranges[i].end)))
                    << where << " group " << i << " (" << ranges[i].start << ","
                    << ranges[i].end << ")";
            }
            /* asking for the whole match alone gives the same span */
            ReMatch whole{-7, -7};
            rc = KelReExec(&re, Chars(cx.text), cx.text.size(), nullptr, 1, &whole, eflags);
            EXPECT_EQ(rc, REG_OKAY) << where;
            EXPECT_EQ(whole.start, want.start) << where;
            EXPECT_EQ(whole.end, want.end) << where;
        }
        KelReFree(&re);
        // Stops after the first pattern that fails, so the output isn't flooded by the later ones.
        if (HasFailure()) {
            break;
        }
    }
    // Guards against a run that passes without comparing much: of 16000 pattern and text pairs
    // over 1000 must have matched, and fewer than 40 of the 4000 patterns may be skipped as too
    // large. With 1000 iterations the limits are 250 and 10.
    EXPECT_GT(compared, kIterations / 4);
    EXPECT_LT(tooLarge, kIterations / 100);
}
