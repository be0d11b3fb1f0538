/* Matching (KelReExec): the earliest end with the search automaton, the leftmost start with
 * the top automaton, dissection into sub-matches, and the retrying path for back-references. */
#include "reInt.h"

#include <string.h>

namespace {

// Sizes of the stack arrays in KelReExec for patterns with back-references. Entry 0 is the whole
// match, so 20 ranges serve up to 19 groups before the heap is used.
#define LOCAL_RANGES 20
#define LOCAL_RETRY 40

// States of an alternation branch in the retry memory. UNTRIED has to be 0, because the memory is
// reset by plain zeroing.
enum { UNTRIED = 0, TRYING = 1, TRIED = 2 };

/* The DFA of an automaton for the time of one scope: the one it keeps when free, else a
 * local one. */
struct ScopedDfa {
    // Must live as long as dfa, which may point to it.
    ReDfa local;
    ReDfa *dfa;
    ReMatcher *m;
    const ReCompactNfa *cnfa;
    bool ok;
    ScopedDfa(ReMatcher *matcher, const ReCompactNfa *automaton)
        : m(matcher), cnfa(automaton) {
        dfa = ReDfaAcquire(m, cnfa, &local);
        ok = dfa != nullptr;
    }
    // Releases only what was acquired; when ok is false, callers return m->err instead of using
    // dfa.
    ~ScopedDfa() {
        if (ok) {
            ReDfaDone(m, cnfa, dfa);
        }
    }
    // A copy would release the same DFA twice, and its dfa could point into the other object's
    // local.
    ScopedDfa(const ScopedDfa &) = delete;
    ScopedDfa &operator=(const ScopedDfa &) = delete;
};

// Starts at 1 because entry 0, the whole match, is set by the callers. Groups that take no part in
// the match keep -1.
void ClearRanges(ReMatcher *m) {
    for (size_t i = 1; i < m->rangesWanted; i++) {
        m->ranges[i].start = -1;
        m->ranges[i].end = -1;
    }
}

void SetRange(ReMatcher *m, const ReTreeNode *t, long begin, long end) {
    size_t n = (size_t)t->groupNumber;
    // Groups beyond those the caller asked for are dropped. With back-references rangesWanted
    // covers every group, so none is lost there.
    if (n >= m->rangesWanted) {
        return;
    }
    m->ranges[n].start = (int32_t)begin;
    m->ranges[n].end = (int32_t)end;
}

int Dissect(ReMatcher *m, const ReTreeNode *t, long begin, long end);

/* The split point of a concatenation over a span that is known to match. */
int SplitPoint(ReMatcher *m, const ReTreeNode *t, long begin, long end, long *midPtr) {
    /* A side whose matches all have one length leaves one split, whatever the other side's
     * scans would try first: no scan needed. */
    if (t->left->fixedLength >= 0 || t->right->fixedLength >= 0) {
        // For a span 10 to 17, a left side of fixed length 3 gives 13, and a right side of fixed
        // length 3 gives 14. If both are fixed, the left one decides.
        long mid = t->left->fixedLength >= 0 ? begin + t->left->fixedLength
                                             : end - t->right->fixedLength;
        if (mid < begin || mid > end) {
            return REG_ASSERT;
        }
        *midPtr = mid;
        return REG_OKAY;
    }
    // The left side's preference sets the order of trial: shortest first and growing, or longest
    // first and shrinking. The first split that also suits the right side wins, and stop is the
    // last one possible.
    bool shorter = (t->left->flags & RE_SHORTER) != 0;
    long stop = shorter ? end : begin;
    ScopedDfa left(m, &t->left->compactNfa);
    if (!left.ok) {
        return m->err;
    }
    long mid = shorter ? ReDfaShortest(left.dfa, begin, begin, end, nullptr, nullptr)
                       : ReDfaLongest(left.dfa, begin, end, nullptr);
    if (m->err != 0) {
        return m->err;
    }
    if (mid < 0) {
        return REG_ASSERT;
    }
    if (t->splitAtLongest) {
        /* The only split there is: the right side needs no look. */
        *midPtr = mid;
        return REG_OKAY;
    }
    ScopedDfa right(m, &t->right->compactNfa);
    if (!right.ok) {
        return m->err;
    }
    // A split is good when the right side can reach exactly end. For (a*)(ab*) on "aab" the left
    // side first takes 2 characters, but the right side cannot match "b"; with the limit lowered
    // to 1, the right side matches "ab" and the split is 1.
    for (;;) {
        long e = ReDfaLongest(right.dfa, mid, end, nullptr);
        if (m->err != 0) {
            return m->err;
        }
        if (e == end) {
            break;
        }
        // Checked before moving on, so the next scan's limit never leaves the span. Running out of
        // splits contradicts the known match, hence REG_ASSERT.
        if (mid == stop) {
            return REG_ASSERT;
        }
        mid = shorter ? ReDfaShortest(left.dfa, begin, mid + 1, end, nullptr, nullptr)
                      : ReDfaLongest(left.dfa, begin, mid - 1, nullptr);
        if (m->err != 0) {
            return m->err;
        }
        if (mid < 0) {
            return REG_ASSERT;
        }
    }
    *midPtr = mid;
    return REG_OKAY;
}

// Requires that begin to end is already known to match t, so nothing here backtracks and a failure
// to fit is REG_ASSERT, not REG_NOMATCH. The last child is handled by looping, so only left pieces
// of concatenations use recursion.
int Dissect(ReMatcher *m, const ReTreeNode *t, long begin, long end) {
    for (;;) {
        switch (t->op) {
        case '=':
            return REG_OKAY;
        case '(':
            SetRange(m, t, begin, end);
            t = t->left;
            continue;
        case '.': {
            long mid = 0;
            int r = SplitPoint(m, t, begin, end, &mid);
            if (r != REG_OKAY) {
                return r;
            }
            /* a plain piece, or a capture of one, needs no call of its own */
            const ReTreeNode *left = t->left;
            if (left->op == '(' && left->left->op == '=') {
                SetRange(m, left, begin, mid);
            } else if (left->op != '=') {
                r = Dissect(m, left, begin, mid);
                if (r != REG_OKAY) {
                    return r;
                }
            }
            t = t->right;
            begin = mid;
            continue;
        }
        // Branches are chained through right, each with its own expression in left. The first one
        // able to end exactly at end is taken, so pattern order decides: for a|ab over a span of
        // "ab", the first branch reaches only 1 and the second is chosen.
        case '|': {
            const ReTreeNode *chosen = nullptr;
            for (const ReTreeNode *alt = t; alt != nullptr && chosen == nullptr; alt = alt->right) {
                ScopedDfa d(m, &alt->left->compactNfa);
                if (!d.ok) {
                    return m->err;
                }
                long e = ReDfaLongest(d.dfa, begin, end, nullptr);
                if (m->err != 0) {
                    return m->err;
                }
                if (e == end) {
                    chosen = alt->left;
                }
            }
            if (chosen == nullptr) {
                return REG_ASSERT;
            }
            t = chosen;
            continue;
        }
        // Back-reference nodes also land here; patterns that have them go through CheckDissect
        // instead.
        default:
            return REG_ASSERT;
        }
    }
}

/* Clears the retry memory and the captures of a subtree. */
void ZapMemory(ReMatcher *m, const ReTreeNode *t) {
    while (t != nullptr) {
        // Zero means a fresh start for each kind of node: no split chosen, branch untried,
        // back-reference not yet checked.
        m->retry[t->retryIndex] = 0;
        if (t->op == '(') {
            // Written without a bounds check, which relies on the ranges array holding every
            // group, as KelReExec arranges for patterns with back-references.
            m->ranges[t->groupNumber].start = -1;
            m->ranges[t->groupNumber].end = -1;
        }
        ZapMemory(m, t->left);
        t = t->right;
    }
}

int CheckDissect(ReMatcher *m, const ReTreeNode *t, long begin, long end);

// Compares the span with repeats of the group's current text, so the group must have been captured
// earlier in the same check.
int CheckBackref(ReMatcher *m, const ReTreeNode *t, long begin, long end) {
    int n = t->groupNumber;
    if (m->ranges[n].start < 0) {
        return REG_NOMATCH;
    }
    long paren = m->ranges[n].start;
    long length = m->ranges[n].end - m->ranges[n].start;
    // A given span can fit in only one way, so a second visit without a reset in between has
    // nothing new to offer.
    if (m->retry[t->retryIndex] != 0) {
        return REG_NOMATCH;
    }
    m->retry[t->retryIndex] = 1;
    // Repeats of an empty capture are empty too. The counting loop cannot handle this case, since
    // p would never advance.
    if (length == 0) {
        return begin == end ? REG_OKAY : REG_NOMATCH;
    }
    if (end - begin < length) {
        return REG_NOMATCH;
    }
    long stop = end - length;
    int min = t->minCount;
    int max = t->maxCount;
    int i = 0;
    long p;
    // With "ab" captured and a span "ababab" from 0 to 6, stop is 4, p visits 0, 2 and 4, and i
    // ends at 3 with p at 6. The span must be used up exactly and the count must lie within min
    // and max.
    for (p = begin; p <= stop && (i < max || max == RE_INFINITY); p += length) {
        if (m->g->compare(m->text + paren, m->text + p, (size_t)length) != 0) {
            break;
        }
        i++;
    }
    if (p != end) {
        return REG_NOMATCH;
    }
    if (min <= i && (i <= max || max == RE_INFINITY)) {
        return REG_OKAY;
    }
    return REG_NOMATCH;
}

// Tries the splits in the left side's order of preference until both halves pass the full check.
// Unlike in SplitPoint, a split the automata accept can still fail, because back-references are
// compared only in CheckDissect.
int CheckConcat(ReMatcher *m, const ReTreeNode *t, long begin, long end) {
    bool shorter = (t->left->flags & RE_SHORTER) != 0;
    ScopedDfa left(m, &t->left->compactNfa);
    if (!left.ok) {
        return m->err;
    }
    ScopedDfa right(m, &t->right->compactNfa);
    if (!right.ok) {
        return m->err;
    }
    int &memory = m->retry[t->retryIndex];
    long mid;
    if (memory == 0) {
        mid = shorter ? ReDfaShortest(left.dfa, begin, begin, end, nullptr, nullptr)
                      : ReDfaLongest(left.dfa, begin, end, nullptr);
        if (m->err != 0) {
            return m->err;
        }
        if (mid < 0) {
            return REG_NOMATCH;
        }
        // Stored as offset plus one, so that 0 can mean no split yet: begin 5 and mid 8 store 4,
        // and a later visit resumes at 5 + 3. The offset stays valid because a change of the
        // enclosing split zeroes this memory.
        memory = (int)(mid - begin + 1);
    } else {
        mid = begin + (memory - 1);
    }
    for (;;) {
        // The left half must come first, since it sets the captures that back-references in the
        // right half read.
        int er = CheckDissect(m, t->left, begin, mid);
        if (er == REG_OKAY) {
            // A plain scan rules out splits the right half cannot fill before the costlier check
            // is made.
            long e = ReDfaLongest(right.dfa, mid, end, nullptr);
            if (m->err != 0) {
                return m->err;
            }
            if (e == end) {
                er = CheckDissect(m, t->right, mid, end);
                if (er == REG_OKAY) {
                    return REG_OKAY;
                }
            }
        }
        // er is still REG_OKAY here when the left half passed but the right scan fell short; that
        // is an ordinary miss, and the next split is tried.
        if (er != REG_OKAY && er != REG_NOMATCH) {
            return er;
        }
        if (shorter ? mid == end : mid == begin) {
            return REG_NOMATCH;
        }
        mid = shorter ? ReDfaShortest(left.dfa, begin, mid + 1, end, nullptr, nullptr)
                      : ReDfaLongest(left.dfa, begin, mid - 1, nullptr);
        if (m->err != 0) {
            return m->err;
        }
        if (mid < 0) {
            return REG_NOMATCH;
        }
        memory = (int)(mid - begin + 1);
        // Captures and retry states below belong to the old split and would mislead the check of
        // the new one.
        ZapMemory(m, t->left);
        ZapMemory(m, t->right);
    }
}

// Takes the branches in order and remembers each one's state, so a repeated visit skips exhausted
// branches and re-enters the one in progress without scanning it again.
int CheckAlternation(ReMatcher *m, const ReTreeNode *t, long begin, long end) {
    for (; t != nullptr; t = t->right) {
        int &memory = m->retry[t->retryIndex];
        if (memory == TRIED) {
            continue;
        }
        if (memory == UNTRIED) {
            // The DFA is held only for this block and is released before the nested check asks for
            // its own.
            ScopedDfa d(m, &t->left->compactNfa);
            if (!d.ok) {
                return m->err;
            }
            long e = ReDfaLongest(d.dfa, begin, end, nullptr);
            if (m->err != 0) {
                return m->err;
            }
            if (e != end) {
                memory = TRIED;
                continue;
            }
            memory = TRYING;
        }
        int er = CheckDissect(m, t->left, begin, end);
        // Success and real errors both leave at once. After success the state stays TRYING, so a
        // retry continues within this branch.
        if (er != REG_NOMATCH) {
            return er;
        }
        memory = TRIED;
    }
    return REG_NOMATCH;
}

int CheckDissect(ReMatcher *m, const ReTreeNode *t, long begin, long end) {
    switch (t->op) {
    case '=':
        return REG_OKAY;
    case '|':
        return CheckAlternation(m, t, begin, end);
    case 'b':
        return CheckBackref(m, t, begin, end);
    case '.':
        return CheckConcat(m, t, begin, end);
    case '(': {
        // The range is recorded only after the inside has passed, so a failed attempt does not
        // overwrite it.
        int er = CheckDissect(m, t->left, begin, end);
        if (er == REG_OKAY) {
            SetRange(m, t, begin, end);
        }
        return er;
    }
    default:
        return REG_ASSERT;
    }
}

// Reports the part of the text that further input could affect, from cold to the end. With a text
// of 10, cold 7 gives 7 to 10, and -1 (none) gives the empty range 10 to 10.
void SetExtension(ReMatcher *m, long cold) {
    if ((m->g->compileFlags & REG_DETAILS) && m->details != nullptr) {
        m->details->extension.start = (int32_t)(cold >= 0 ? cold : m->stop);
        m->details->extension.end = (int32_t)m->stop;
    }
}

/* A match of an anchored pattern, sub-matches wanted and no details: it can start only at
 * the start of the text, where the top automaton alone finds it (or finds there is none). */
int FindAnchored(ReMatcher *m) {
    const ReCompiled *g = m->g;
    long end;
    {
        // The inner block gives the DFA back before Dissect starts acquiring others.
        ScopedDfa d(m, &g->tree->compactNfa);
        if (!d.ok) {
            return m->err;
        }
        end = (g->tree->flags & RE_SHORTER) ? ReDfaShortest(d.dfa, 0, 0, m->stop, nullptr, nullptr)
                                            : ReDfaLongest(d.dfa, 0, m->stop, nullptr);
    }
    if (m->err != 0) {
        return m->err;
    }
    if (end < 0) {
        return REG_NOMATCH;
    }
    m->ranges[0].start = 0;
    m->ranges[0].end = (int32_t)end;
    if (m->rangesWanted == 1) {
        return REG_OKAY;
    }
    ClearRanges(m);
    return Dissect(m, g->tree, 0, end);
}

/* A match without back-references. */
int Find(ReMatcher *m) {
    const ReCompiled *g = m->g;
    // The shortcut writes entry 0 and never sets the extension, so it needs at least one wanted
    // range and no details.
    if (g->anchored && m->rangesWanted > 0 && !(g->compileFlags & REG_DETAILS)) {
        return FindAnchored(m);
    }
    long cold = -1;
    long close;
    {
        ScopedDfa search(m, &g->searchNfa);
        if (!search.ok) {
            return m->err;
        }
        // close is the earliest point at which some match ends, and cold becomes the lower bound
        // for its start.
        close = ReDfaShortest(search.dfa, 0, 0, m->stop, &cold, nullptr);
    }
    if (m->err != 0) {
        return m->err;
    }
    // Done before the no-match return, so that a failed search reports its extension too.
    SetExtension(m, cold);
    if (close < 0) {
        return REG_NOMATCH;
    }
    if (m->rangesWanted == 0) {
        return REG_OKAY;
    }
    long open = cold;
    // From here cold has a second use: the first start whose scan ran into the end of the text.
    cold = -1;
    bool shorter = (g->tree->flags & RE_SHORTER) != 0;
    long begin, end = -1;
    {
        ScopedDfa d(m, &g->tree->compactNfa);
        if (!d.ok) {
            return m->err;
        }
        // Going upwards, the first start that matches is the leftmost. None needs trying beyond
        // close, as the match found by the search ends there.
        for (begin = open; begin <= close; begin++) {
            int hitEnd = 0;
            end = shorter ? ReDfaShortest(d.dfa, begin, begin, m->stop, nullptr, &hitEnd)
                          : ReDfaLongest(d.dfa, begin, m->stop, &hitEnd);
            if (m->err != 0) {
                return m->err;
            }
            if (hitEnd && cold < 0) {
                cold = begin;
            }
            if (end >= 0) {
                break;
            }
        }
    }
    // The search saw a match, so some start had to succeed; otherwise the two automata disagree.
    if (end < 0) {
        return REG_ASSERT;
    }
    m->ranges[0].start = (int32_t)begin;
    m->ranges[0].end = (int32_t)end;
    SetExtension(m, cold);
    if (m->rangesWanted == 1) {
        return REG_OKAY;
    }
    ClearRanges(m);
    return Dissect(m, g->tree, begin, end);
}

/* A match with back-references: candidate spans are checked and retried. */
int FindWithBackrefs(ReMatcher *m) {
    const ReCompiled *g = m->g;
    // Both DFAs are held for the whole search, because the loop returns to each of them
    // repeatedly.
    ScopedDfa search(m, &g->searchNfa);
    if (!search.ok) {
        return m->err;
    }
    ScopedDfa d(m, &g->tree->compactNfa);
    if (!d.ok) {
        return m->err;
    }
    bool shorter = (g->tree->flags & RE_SHORTER) != 0;
    long cold = -1;
    long from = 0;
    long close;
    do {
        close = ReDfaShortest(search.dfa, from, from, m->stop, &cold, nullptr);
        if (m->err != 0) {
            return m->err;
        }
        if (close < 0) {
            break;
        }
        long open = cold;
        cold = -1;
        for (long begin = open; begin <= close; begin++) {
            // Bounds for the end of the candidate. Each rejected end narrows them from one side,
            // so every possible end for this start is tried in order of preference.
            long lowest = begin;
            long highest = m->stop;
            for (;;) {
                int hitEnd = 0;
                long end = shorter ? ReDfaShortest(d.dfa, begin, lowest, highest, nullptr, &hitEnd)
                                   : ReDfaLongest(d.dfa, begin, highest, &hitEnd);
                if (m->err != 0) {
                    return m->err;
                }
                if (hitEnd && cold < 0) {
                    cold = begin;
                }
                if (end < 0) {
                    break;
                }
                // Each candidate span starts with clean captures and retry memory; leftovers would
                // make branches and back-references look already tried.
                ClearRanges(m);
                memset(m->retry, 0, (size_t)g->treeNodeCount * sizeof(int));
                int er = CheckDissect(m, g->tree, begin, end);
                if (er == REG_OKAY) {
                    m->ranges[0].start = (int32_t)begin;
                    m->ranges[0].end = (int32_t)end;
                    SetExtension(m, cold);
                    return REG_OKAY;
                }
                if (er != REG_NOMATCH) {
                    return er;
                }
                /* when the end cannot move, later starts may still match */
                if (shorter ? end == highest : end == begin) {
                    break;
                }
                if (shorter) {
                    lowest = end + 1;
                } else {
                    highest = end - 1;
                }
            }
        }
        /* every start up to close has been tried */
        from = close + 1;
    } while (close < m->stop);
    SetExtension(m, cold);
    return REG_NOMATCH;
}

} // namespace

extern "C" int KelReExec(ReRegex *re, const Kel_UniChar *text, size_t length,
                         ReMatchDetails *details, size_t rangesWanted, ReMatch ranges[],
                         int flags) {
    if (re == nullptr || text == nullptr || re->magic != RE_HANDLE_MAGIC) {
        return REG_INVARG;
    }
    if (re->charSize != 2) {
        return REG_MIXED;
    }
    ReCompiled *g = re->compiled;
    if (g == nullptr || g->magic != RE_COMPILED_MAGIC) {
        return REG_INVARG;
    }
    if ((g->compileFlags & REG_DETAILS) && details == nullptr) {
        return REG_INVARG;
    }
    // Offsets are stored as 32-bit values, and CheckConcat stores an offset plus one in an int.
    // The largest length accepted, INT32_MAX - 1, still leaves room for that.
    if (length > (size_t)INT32_MAX - 1) {
        return REG_INVARG;
    }
    if (g->infoBits & REG_UIMPOSSIBLE) {
        return REG_NOMATCH;
    }
    // Comes before the null check, so a pattern compiled this way accepts a null ranges.
    if (g->compileFlags & REG_NOSUBEXPR) {
        rangesWanted = 0;
    }
    if (rangesWanted > 0 && ranges == nullptr) {
        return REG_INVARG;
    }
    bool backref = (g->infoBits & REG_UBACKREF) != 0;

    ReMatcher m;
    m.re = re;
    m.g = g;
    m.eflags = flags;
    m.details = details;
    m.text = text;
    m.stop = (long)length;
    m.err = 0;
    m.retry = nullptr;
    m.area1Busy = m.area2Busy = false;
    m.ownsKeeps = false;

    ReMatch localRanges[LOCAL_RANGES];
    int localRetry[LOCAL_RETRY];
    // Back-references need every group's capture, however few the caller wants, so a private array
    // is filled and copied out at the end. Otherwise matching writes straight into the caller's
    // array.
    if (backref) {
        size_t n = (size_t)g->subexprCount + 1;
        m.ranges = n <= LOCAL_RANGES ? localRanges : (ReMatch *)ReAlloc(n * sizeof(ReMatch));
        if (m.ranges == nullptr) {
            return REG_ESPACE;
        }
        m.rangesWanted = n;
        size_t count = (size_t)g->treeNodeCount;
        m.retry = count <= LOCAL_RETRY ? localRetry : (int *)ReAlloc(count * sizeof(int));
        if (m.retry == nullptr) {
            if (m.ranges != localRanges) {
                ReFree(m.ranges);
            }
            return REG_ESPACE;
        }
        memset(m.retry, 0, count * sizeof(int));
    } else {
        m.ranges = ranges;
        m.rangesWanted = rangesWanted;
    }

    // If the keeps were obtained they must be given back, so no return may be placed between here
    // and ReDfaGiveKeeps.
    m.ownsKeeps = ReDfaTakeKeeps(g);
    int status = backref ? FindWithBackrefs(&m) : Find(&m);
    if (m.ownsKeeps) {
        ReDfaGiveKeeps(g);
    }

    // Only the private array needs copying, and only after a match. With 5 ranges wanted and 2
    // groups in the pattern, entries 0 to 2 are copied and 3 and 4 stay -1.
    if (status == REG_OKAY && m.ranges != ranges && rangesWanted > 0) {
        for (size_t i = 1; i < rangesWanted; i++) {
            ranges[i].start = -1;
            ranges[i].end = -1;
        }
        size_t n = rangesWanted < m.rangesWanted ? rangesWanted : m.rangesWanted;
        memcpy(ranges, m.ranges, n * sizeof(ReMatch));
    }
    if (backref) {
        // Comparing with the stack arrays tells whether the heap was used; the two arrays are
        // decided independently.
        if (m.ranges != localRanges) {
            ReFree(m.ranges);
        }
        if (m.retry != localRetry) {
            ReFree(m.retry);
        }
    }
    return status;
}
