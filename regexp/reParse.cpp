/* The pattern parser: recursive descent over the tokens that builds the automaton between
 * pairs of states as it goes, and the subexpression tree where captures and preferences need it. */
#include "reInt.h"

#include <string.h>

namespace {

inline bool See(const ReCompiler *v, int type) { return v->nextType == type; }
inline bool Next(ReCompiler *v) { return ReLexNext(v); }
// Consumes the token only if it has the given type. False can also mean that reading the next
// token failed, so callers still check for an error.
inline bool Eat(ReCompiler *v, int type) { return See(v, type) && Next(v); }

// Flags as an enclosing node sees them: local preferences go, and RE_MIXED is set when both bits
// just below it are set. Were RE_MIXED 4, f = 3 would give 12 & 6 & 4 = 4. The flag layout must
// keep those neighbours.
inline int Up(int f) { return (f & ~RE_LOCAL) | (((f << 2) & (f << 1)) & RE_MIXED); }
// A nonzero result means that the automaton alone cannot settle the match and a tree node is
// needed.
inline int Messy(int f) { return f & (RE_MIXED | RE_CAP | RE_BACKR); }
inline int Pref(int f) { return f & RE_LOCAL; }
inline int Pref2(int f1, int f2) { return Pref(f1) != 0 ? Pref(f1) : Pref(f2); }
// Joins the flags of two pieces; the first one's preference wins and the second counts only if the
// first has none.
inline int Combine(int f1, int f2) { return Up(f1 | f2) | Pref2(f1, f2); }

inline ReNfaState *NewState(ReCompiler *v) { return ReNfaNewState(v->nfa); }
inline void Arc(ReCompiler *v, int type, int colour, ReNfaState *from, ReNfaState *to) {
    ReNfaNewArc(v->nfa, type, colour, from, to);
}
inline void EmptyArc(ReCompiler *v, ReNfaState *from, ReNfaState *to) {
    ReNfaNewArc(v->nfa, RE_ARC_EMPTY, 0, from, to);
}

void Commit(ReCompiler *v) { ReColourMapCommitSubColours(v->nfa, v->cm); }

/* Arcs for the characters and ranges of the scratch vector. */
void DoVec(ReCompiler *v, ReCharVec *cv, ReNfaState *lp, ReNfaState *rp) {
    // Each character gets its subcolour before its arc is added, while ranges add their arcs
    // through the colour map. Ranges lie in the vector as pairs, so range 1 is at indexes 2 and 3.
    for (int i = 0; i < cv->charCount && !ReIsErr(v); i++) {
        Arc(v, RE_ARC_PLAIN, ReColourMapSubColour(v->cm, cv->chars[i]), lp, rp);
    }
    for (int i = 0; i < cv->rangeCount && !ReIsErr(v); i++) {
        ReColourMapRangeArcs(v->nfa, v->cm, cv->ranges[2 * i], cv->ranges[2 * i + 1], lp, rp);
    }
}

// Without REG_NOCASE this is one arc. Otherwise the case variants are gathered in v->cv, whose
// former contents are lost. The caller has to call Commit once its atom is complete.
void OneChar(ReCompiler *v, Kel_UniChar c, ReNfaState *lp, ReNfaState *rp) {
    if (!(v->cflags & REG_NOCASE)) {
        Arc(v, RE_ARC_PLAIN, ReColourMapSubColour(v->cm, c), lp, rp);
        return;
    }
    ReCharVecClear(&v->cv);
    ReAddCases(v, &v->cv, c);
    DoVec(v, &v->cv, lp, rp);
}

/* One part of a bracket expression: a character, range, class or equivalence class. */
void BracketPart(ReCompiler *v, ReNfaState *lp, ReNfaState *rp) {
    bool cases = (v->cflags & REG_NOCASE) != 0;
    Kel_UniChar startc = 0, endc;
    switch (v->nextType) {
    case RE_T_RANGE:
        ReSetError(v, REG_ERANGE);
        return;
    case RE_T_PLAIN:
        // Saved before Next, which replaces the token's value.
        startc = (Kel_UniChar)v->nextValue;
        Next(v);
        if (!See(v, RE_T_RANGE)) {
            OneChar(v, startc, lp, rp);
            return;
        }
        break;
    case RE_T_COLLEL:
        // The name belongs to the current token, so it is looked up before Next moves on.
        if (!ReLookupElement(v, v->nameStart, v->nameLength, &startc)) {
            return;
        }
        Next(v);
        break;
    case RE_T_ECLASS: {
        Kel_UniChar c;
        if (!ReLookupElement(v, v->nameStart, v->nameLength, &c)) {
            return;
        }
        Next(v);
        ReCharVecClear(&v->cv);
        ReAddEquivalence(v, &v->cv, c, cases);
        DoVec(v, &v->cv, lp, rp);
        return;
    }
    case RE_T_CCLASS:
        ReCharVecClear(&v->cv);
        if (!ReAddClass(v, &v->cv, v->nameStart, v->nameLength, cases)) {
            return;
        }
        Next(v);
        DoVec(v, &v->cv, lp, rp);
        return;
    default:
        ReSetError(v, REG_ASSERT);
        return;
    }
    if (ReIsErr(v)) {
        return;
    }
    if (See(v, RE_T_RANGE)) {
        Next(v);
        switch (v->nextType) {
        case RE_T_PLAIN:
        // A second range token in this place is taken as its own character and ends the range.
        case RE_T_RANGE:
            endc = (Kel_UniChar)v->nextValue;
            Next(v);
            break;
        case RE_T_COLLEL:
            if (!ReLookupElement(v, v->nameStart, v->nameLength, &endc)) {
                return;
            }
            Next(v);
            break;
        default:
            ReSetError(v, REG_ERANGE);
            return;
        }
    } else {
        // Reached by a collating element that no range token follows: it becomes a range of one
        // character.
        endc = startc;
    }
    if (ReIsErr(v)) {
        return;
    }
    if (startc != endc) {
        ReNote(v, REG_UUNPORT);
    }
    // A reversed range such as z-a is an error, while a-a passes and adds a single character.
    if (startc > endc) {
        ReSetError(v, REG_ERANGE);
        return;
    }
    ReCharVecClear(&v->cv);
    ReAddRange(v, &v->cv, startc, endc, cases);
    DoVec(v, &v->cv, lp, rp);
}

/* A bracket expression, the current token being its "["; ends on its "]". */
void Bracket(ReCompiler *v, ReNfaState *lp, ReNfaState *rp) {
    Next(v);
    while (!See(v, ']') && !See(v, RE_T_EOS) && !ReIsErr(v)) {
        BracketPart(v, lp, rp);
    }
    if (!ReIsErr(v)) {
        // One commit for the whole bracket, after all its parts; ComplementBracket needs this done
        // before it takes the complement.
        Commit(v);
    }
}

// Parses the set between two scratch states, adds arcs from lp to rp for the colours it lacks,
// then drops the scratch states. On an error they stay behind and are released with the automaton.
void ComplementBracket(ReCompiler *v, ReNfaState *lp, ReNfaState *rp) {
    ReNfaState *left = NewState(v);
    ReNfaState *right = NewState(v);
    if (ReIsErr(v)) {
        return;
    }
    Bracket(v, left, right);
    if (v->cflags & REG_NEWLINE_STOP) {
        // Putting the newline into the set keeps it out of the complement, so [^a] does not match
        // a newline under REG_NEWLINE_STOP.
        Arc(v, RE_ARC_PLAIN, v->nlColour, left, right);
    }
    if (ReIsErr(v)) {
        return;
    }
    ReNfaAddComplementArcs(v->nfa, v->cm, RE_ARC_PLAIN, left, lp, rp);
    ReNfaDropState(v->nfa, left);
    ReNfaDropState(v->nfa, right);
}

/* The set of word characters, built once on first use; the current token is consumed. */
void WordChars(ReCompiler *v) {
    if (v->wordChars != nullptr) {
        Next(v);
        return;
    }
    ReNfaState *left = NewState(v);
    ReNfaState *right = NewState(v);
    if (ReIsErr(v)) {
        return;
    }
    // The set is obtained by having the lexer deliver a bracket expression, which the ordinary
    // bracket code then parses.
    ReLexWordChars(v);
    Next(v);
    if (!See(v, '[')) {
        ReSetError(v, REG_ASSERT);
        return;
    }
    Bracket(v, left, right);
    if (ReIsErr(v)) {
        return;
    }
    Next(v);
    // Stored only after complete success. The arcs leaving this state are the list of word colours
    // that Word and NonWord read; nothing links it to the pattern, so it must not be dropped while
    // parsing goes on.
    v->wordChars = left;
}

void Word(ReCompiler *v, int dir, ReNfaState *lp, ReNfaState *rp) {
    ReNfaCloneOuts(v->nfa, v->wordChars, lp, rp, dir);
}

// A position also counts as next to a non-word character at the edge of the string, hence the two
// anchor arcs beside the complement. Like Word, it needs WordChars to have succeeded.
void NonWord(ReCompiler *v, int dir, ReNfaState *lp, ReNfaState *rp) {
    int anchor = dir == RE_ARC_AHEAD ? RE_ARC_EOS : RE_ARC_BOS;
    Arc(v, anchor, 1, lp, rp);
    Arc(v, anchor, 0, lp, rp);
    ReNfaAddComplementArcs(v->nfa, v->cm, dir, v->wordChars, lp, rp);
}

// Records a constraint and returns its index, which becomes the colour of a RE_ARC_LACON arc.
// Calls return 1, 2 and 3 from the first array of 4; the fourth finds count 4, grows it to 8 and
// returns 4. On failure the result is 0 and the error is set.
int NewLookahead(ReCompiler *v, ReNfaState *begin, ReNfaState *end, int positive) {
    if (v->lookaheadCount == v->lookaheadAlloc) {
        int n = v->lookaheadAlloc == 0 ? 4 : v->lookaheadAlloc * 2;
        ReLookahead *grown = (ReLookahead *)ReRealloc(v->lookaheads, (size_t)n * sizeof(ReLookahead));
        if (grown == nullptr) {
            ReSetError(v, REG_ESPACE);
            return 0;
        }
        memset(grown + v->lookaheadAlloc, 0, (size_t)(n - v->lookaheadAlloc) * sizeof(ReLookahead));
        v->lookaheads = grown;
        v->lookaheadAlloc = n;
        if (v->lookaheadCount == 0) {
            v->lookaheadCount = 1; /* constraint 0 is unused */
        }
    }
    int n = v->lookaheadCount++;
    v->lookaheads[n].beginState = begin;
    v->lookaheads[n].endState = end;
    v->lookaheads[n].positive = positive;
    return n;
}

// Reads a bound from digit tokens, giving 0 if there are none. The loop stops at RE_DUPMAX, so n
// cannot run away on a long number. Were the limit 255, "255" would pass, "256" would fail as too
// large and "2550" would fail on the digit left over.
int ScanNumber(ReCompiler *v) {
    int n = 0;
    while (See(v, RE_T_DIGIT) && n < RE_DUPMAX) {
        n = n * 10 + v->nextValue;
        Next(v);
    }
    if (See(v, RE_T_DIGIT) || n > RE_DUPMAX) {
        ReSetError(v, REG_BADBR);
        return 0;
    }
    return n;
}

// Sorts a bound into 0, 1, 2 for several or 3 for no limit, so a pair fits one switch value: {2,5}
// gives 2 * 4 + 2 = 10.
inline int Reduce(int x) { return x == RE_INFINITY ? 3 : (x > 1 ? 2 : x); }

/* Builds {m,n} repetitions of the piece between lp and rp in the automaton. */
void Repeat(ReCompiler *v, ReNfaState *lp, ReNfaState *rp, int m, int n) {
    // Whatever leaves lp or enters rp is treated as part of the piece. Bounded cases recurse,
    // keeping one copy and asking for one less: {2,4} goes through {1,3} and {1,2} to {1,1}, four
    // copies in all.
    if (ReIsErr(v)) {
        return;
    }
    ReNfaState *s, *s2;
    switch (Reduce(m) * 4 + Reduce(n)) {
    case 0 * 4 + 0: /* the empty string */
        ReNfaDeleteSub(v->nfa, lp, rp);
        EmptyArc(v, lp, rp);
        break;
    case 0 * 4 + 1: /* x| */
        EmptyArc(v, lp, rp);
        break;
    case 0 * 4 + 2: /* x{1,n}| */
        Repeat(v, lp, rp, 1, n);
        EmptyArc(v, lp, rp);
        break;
    case 0 * 4 + 3: /* a loop round x */
        s = NewState(v);
        if (s == nullptr) {
            return;
        }
        // Both ends of x are folded onto s, so each pass returns to s and no pass is needed. If x
        // is only an empty arc it would become a loop on s, which ReNfaNewArc drops.
        ReNfaMoveOuts(v->nfa, lp, s);
        ReNfaMoveIns(v->nfa, rp, s);
        EmptyArc(v, lp, s);
        EmptyArc(v, s, rp);
        break;
    case 1 * 4 + 1:
        break;
    case 1 * 4 + 2: /* x{0,n-1}x */
        s = NewState(v);
        if (s == nullptr) {
            return;
        }
        ReNfaMoveOuts(v->nfa, lp, s);
        // s now begins the original x, which becomes the last repetition; the copy fills the gap
        // from lp to s, and the recursion repeats that copy.
        ReNfaDuplicate(v->nfa, s, rp, lp, s);
        Repeat(v, lp, s, 1, n - 1);
        // Makes the earlier repetitions optional: for {1,3} the part before the last x is {1,2} or
        // nothing, which is {0,2}.
        EmptyArc(v, lp, s);
        break;
    case 1 * 4 + 3: /* x with a loop back */
        s = NewState(v);
        s2 = NewState(v);
        // Testing s2 covers both, since a failed first call makes the second fail too.
        if (s2 == nullptr) {
            return;
        }
        ReNfaMoveOuts(v->nfa, lp, s);
        ReNfaMoveIns(v->nfa, rp, s2);
        EmptyArc(v, lp, s);
        EmptyArc(v, s2, rp);
        // The loop goes back only after x has been passed, so at least one pass is required; s and
        // s2 stay apart for that reason.
        EmptyArc(v, s2, s);
        break;
    case 2 * 4 + 2: /* x{m-1,n-1}x */
        s = NewState(v);
        if (s == nullptr) {
            return;
        }
        ReNfaMoveOuts(v->nfa, lp, s);
        ReNfaDuplicate(v->nfa, s, rp, lp, s);
        Repeat(v, lp, s, m - 1, n - 1);
        break;
    case 2 * 4 + 3: /* x{m-1,}x */
        s = NewState(v);
        if (s == nullptr) {
            return;
        }
        ReNfaMoveOuts(v->nfa, lp, s);
        ReNfaDuplicate(v->nfa, s, rp, lp, s);
        // The lower bound counts down while the upper stays unlimited: {3,} goes to {2,} and then
        // to {1,}, which is the loop above, with three copies.
        Repeat(v, lp, s, m - 1, n);
        break;
    default:
        ReSetError(v, REG_ASSERT);
        break;
    }
}

// Makes index n valid in subs, so that subscript 10 gives room for 10 * 3 / 2 + 1 = 16 entries.
// New entries are null, which the back-reference check reads as a group that cannot be referred
// to.
bool GrowSubs(ReCompiler *v, int n) {
    if (n < v->subsCount) {
        return true;
    }
    int count = n * 3 / 2 + 1;
    ReTreeNode **subs = (ReTreeNode **)ReAlloc((size_t)count * sizeof(ReTreeNode *));
    if (subs == nullptr) {
        ReSetError(v, REG_ESPACE);
        return false;
    }
    memcpy(subs, v->subs, (size_t)v->subsCount * sizeof(ReTreeNode *));
    for (int i = v->subsCount; i < count; i++) {
        subs[i] = nullptr;
    }
    // The first array is part of the compiler itself and must not be freed; this is also why the
    // growth copies instead of reallocating.
    if (v->subs != v->subsInline) {
        ReFree(v->subs);
    }
    v->subs = subs;
    v->subsCount = count;
    return true;
}

/* A constraint that ends the atom at once: it takes no quantifier. */
void Constraint(ReCompiler *v, int type, ReNfaState *lp, ReNfaState *rp) {
    ReNfaState *s, *s2;
    switch (type) {
    case '^':
        Arc(v, RE_ARC_BOS, 1, lp, rp);
        // Besides the start of the string, a position just behind a newline is accepted; '$' does
        // the same with a newline ahead.
        if (v->cflags & REG_NEWLINE_ANCHOR) {
            Arc(v, RE_ARC_BEHIND, v->nlColour, lp, rp);
        }
        Next(v);
        break;
    case '$':
        Arc(v, RE_ARC_EOS, 1, lp, rp);
        if (v->cflags & REG_NEWLINE_ANCHOR) {
            Arc(v, RE_ARC_AHEAD, v->nlColour, lp, rp);
        }
        Next(v);
        break;
    case RE_T_SBEGIN:
        Arc(v, RE_ARC_BOS, 1, lp, rp);
        Arc(v, RE_ARC_BOS, 0, lp, rp);
        Next(v);
        break;
    case RE_T_SEND:
        Arc(v, RE_ARC_EOS, 1, lp, rp);
        Arc(v, RE_ARC_EOS, 0, lp, rp);
        Next(v);
        break;
    case '<':
        // No Next is needed in the word cases, because WordChars already consumes the token.
        WordChars(v);
        s = NewState(v);
        if (ReIsErr(v)) {
            return;
        }
        // The two conditions stand in series through s, so both must hold at one position: a
        // non-word character or the edge behind, a word character ahead.
        NonWord(v, RE_ARC_BEHIND, lp, s);
        Word(v, RE_ARC_AHEAD, s, rp);
        break;
    case '>':
        WordChars(v);
        s = NewState(v);
        if (ReIsErr(v)) {
            return;
        }
        Word(v, RE_ARC_BEHIND, lp, s);
        NonWord(v, RE_ARC_AHEAD, s, rp);
        break;
    case RE_T_WBDRY:
        WordChars(v);
        s = NewState(v);
        // Two parallel paths, through s for the beginning of a word and through s2 for its end;
        // either one is enough.
        s2 = NewState(v);
        if (ReIsErr(v)) {
            return;
        }
        NonWord(v, RE_ARC_BEHIND, lp, s);
        Word(v, RE_ARC_AHEAD, s, rp);
        Word(v, RE_ARC_BEHIND, lp, s2);
        NonWord(v, RE_ARC_AHEAD, s2, rp);
        break;
    case RE_T_NWBDRY:
        WordChars(v);
        s = NewState(v);
        s2 = NewState(v);
        if (ReIsErr(v)) {
            return;
        }
        // The same two paths as for a boundary, but with both neighbours alike: word on both
        // sides, or non-word on both.
        Word(v, RE_ARC_BEHIND, lp, s);
        Word(v, RE_ARC_AHEAD, s, rp);
        NonWord(v, RE_ARC_BEHIND, lp, s2);
        NonWord(v, RE_ARC_AHEAD, s2, rp);
        break;
    default:
        ReSetError(v, REG_ASSERT);
        break;
    }
}

/* One quantified atom between lp and rp of the branch whose node is top. When the atom
 * restructures the branch, returns the concatenation node whose right child must receive
 * the rest of the branch, which begins at *restStart; otherwise returns null. */
ReTreeNode *QuantifiedAtom(ReCompiler *v, int stopper, int type, ReNfaState *lp, ReNfaState *rp,
                           ReTreeNode *top, ReNfaState **restStart) {
    (void)stopper;
    ReTreeNode *atom = nullptr;
    // Kept because parsing the atom moves the lexer on, and the quantifier code below still
    // depends on what kind of atom it was.
    int atomType = v->nextType;
    int subno = 0;
    int groupsBefore = v->subexprOpened;

    switch (v->nextType) {
    case '^':
    case '$':
    case RE_T_SBEGIN:
    case RE_T_SEND:
    case '<':
    case '>':
    case RE_T_WBDRY:
    case RE_T_NWBDRY:
        // Returning here skips the quantifier, so a '*' right after a constraint is met as the
        // next atom and gives REG_BADRPT.
        Constraint(v, v->nextType, lp, rp);
        return nullptr;
    case RE_T_LACON: {
        int positive = v->nextValue;
        Next(v);
        ReNfaState *s = NewState(v);
        ReNfaState *s2 = NewState(v);
        if (ReIsErr(v)) {
            return nullptr;
        }
        // The constraint is built between states of its own, not joined to lp and rp; the pattern
        // refers to it only by the index on its arc. Type RE_T_LACON keeps groups inside it from
        // capturing and refuses back-references.
        ReParse(v, ')', RE_T_LACON, s, s2);
        if (ReIsErr(v)) {
            return nullptr;
        }
        Next(v);
        int n = NewLookahead(v, s, s2, positive);
        if (ReIsErr(v)) {
            return nullptr;
        }
        Arc(v, RE_ARC_LACON, n, lp, rp);
        return nullptr;
    }
    case '*':
    case '+':
    case '?':
    case '{':
        ReSetError(v, REG_BADRPT);
        return nullptr;
    case ')':
        if ((v->cflags & RE_ADVANCED_SYNTAX) != REG_EXTENDED_SYNTAX) {
            ReSetError(v, REG_EPAREN);
            return nullptr;
        }
        ReNote(v, REG_UPBOTCH);
        /* a literal parenthesis */
        [[fallthrough]];
    case RE_T_PLAIN:
        OneChar(v, (Kel_UniChar)v->nextValue, lp, rp);
        // Commits this atom's colours before Next reads further.
        Commit(v);
        Next(v);
        break;
    case '[':
        if (v->nextValue == 1) {
            Bracket(v, lp, rp);
        } else {
            ComplementBracket(v, lp, rp);
        }
        if (ReIsErr(v)) {
            return nullptr;
        }
        Next(v);
        break;
    case '.':
        ReNfaAddAllColourArcs(v->nfa, v->cm, RE_ARC_PLAIN,
                              (v->cflags & REG_NEWLINE_STOP) ? v->nlColour : RE_NO_COLOUR, lp, rp);
        Next(v);
        break;
    case '(': {
        int cap = type == RE_T_LACON ? 0 : v->nextValue;
        if (cap) {
            // Numbered before the contents are parsed, so groups count by their opening
            // parenthesis: in ((a)b) the outer one is 1 and the inner one 2.
            subno = ++v->subexprOpened;
            if (!GrowSubs(v, subno)) {
                return nullptr;
            }
            // Stays null while the group is open, so a reference to a group from inside itself, as
            // in (a\1), gives REG_ESUBREG.
            v->subs[subno] = nullptr;
        }
        Next(v);
        ReNfaState *s = NewState(v);
        ReNfaState *s2 = NewState(v);
        if (ReIsErr(v)) {
            return nullptr;
        }
        EmptyArc(v, lp, s);
        EmptyArc(v, s2, rp);
        atom = ReParse(v, ')', type, s, s2);
        if (ReIsErr(v)) {
            return nullptr;
        }
        Next(v);
        if (cap) {
            // subs holds the tree of the contents, not the capture node around it; a later
            // back-reference copies the automaton between that tree's two states.
            v->subs[subno] = atom;
            ReTreeNode *t = ReNewTreeNode(v, '(', atom->flags | RE_CAP, lp, rp);
            if (t == nullptr) {
                return nullptr;
            }
            t->groupNumber = subno;
            t->left = atom;
            atom = t;
        }
        break;
    }
    case RE_T_BACKREF: {
        int n = v->nextValue;
        if (type == RE_T_LACON || n <= 0 || n > v->subexprOpened || v->subs[n] == nullptr) {
            ReSetError(v, REG_ESUBREG);
            return nullptr;
        }
        atom = ReNewTreeNode(v, 'b', RE_BACKR, lp, rp);
        if (atom == nullptr) {
            return nullptr;
        }
        subno = n;
        atom->groupNumber = n;
        // Only a placeholder that links lp to rp; the hard case below replaces it with a copy of
        // the group's automaton.
        EmptyArc(v, lp, rp);
        Next(v);
        break;
    }
    default:
        ReSetError(v, REG_ASSERT);
        return nullptr;
    }
    if (ReIsErr(v)) {
        return nullptr;
    }

    /* the quantifier, if any */
    int m, n, qprefer;
    switch (v->nextType) {
    case '*':
        m = 0;
        n = RE_INFINITY;
        qprefer = v->nextValue ? RE_LONGER : RE_SHORTER;
        Next(v);
        break;
    case '+':
        m = 1;
        n = RE_INFINITY;
        // A nonzero token value asks for the longer match, zero for the shorter.
        qprefer = v->nextValue ? RE_LONGER : RE_SHORTER;
        Next(v);
        break;
    case '?':
        m = 0;
        n = 1;
        qprefer = v->nextValue ? RE_LONGER : RE_SHORTER;
        Next(v);
        break;
    case '{':
        Next(v);
        m = ScanNumber(v);
        if (ReIsErr(v)) {
            return nullptr;
        }
        if (Eat(v, ',')) {
            // Without a second number, as in {2,}, there is no upper limit.
            n = See(v, RE_T_DIGIT) ? ScanNumber(v) : RE_INFINITY;
            if (ReIsErr(v)) {
                return nullptr;
            }
            if (m > n) {
                ReSetError(v, REG_BADBR);
                return nullptr;
            }
            // The preference is carried by the closing brace, so it is read before Next passes it.
            // An exact count such as {3} leaves no choice and gets preference 0.
            qprefer = v->nextValue ? RE_LONGER : RE_SHORTER;
        } else {
            n = m;
            qprefer = 0;
        }
        if (!See(v, '}')) {
            ReSetError(v, REG_BADBR);
            return nullptr;
        }
        Next(v);
        break;
    default:
        m = n = 1;
        qprefer = 0;
        break;
    }
    if (ReIsErr(v)) {
        return nullptr;
    }

    /* {0} and {0,0} cancel the atom */
    if (m == 0 && n == 0) {
        if (atomType == '(') {
            for (int i = groupsBefore + 1; i <= v->subexprOpened; i++) {
                // The groups opened inside a cancelled atom no longer exist for the pattern, so a
                // later reference to one gives REG_ESUBREG.
                v->subs[i] = nullptr;
            }
        }
        ReNfaDeleteSub(v->nfa, lp, rp);
        EmptyArc(v, lp, rp);
        return nullptr;
    }

    /* the easy case: repetition in the automaton alone */
    int f = top->flags | qprefer | (atom != nullptr ? atom->flags : 0);
    // Up shows whether this quantifier's preference clashes with those already met in the branch.
    // In a*b+? the first atom stays easy, and the second brings RE_SHORTER beside RE_LONGER and
    // takes the hard path.
    if (atomType != '(' && atomType != RE_T_BACKREF && !Messy(Up(f))) {
        if (!(m == 1 && n == 1)) {
            Repeat(v, lp, rp, m, n);
        }
        // Keeps the preferences for the next atom's test.
        top->flags = f;
        return nullptr;
    }

    /* the hard case: captures, back-references or mixed preferences */
    if (atom == nullptr) {
        atom = ReNewTreeNode(v, '=', 0, lp, rp);
        if (atom == nullptr) {
            return nullptr;
        }
    }
    ReNfaState *s = NewState(v);
    ReNfaState *s2 = NewState(v);
    if (ReIsErr(v)) {
        return nullptr;
    }
    // Moves the atom onto two states of its own, leaving lp free for the prefix and the bypass.
    // The tree node must follow, hence the new beginState and endState.
    ReNfaMoveOuts(v->nfa, lp, s);
    ReNfaMoveIns(v->nfa, rp, s2);
    atom->beginState = s;
    atom->endState = s2;
    s = NewState(v);
    s2 = NewState(v);
    if (ReIsErr(v)) {
        return nullptr;
    }
    /* s begins the prefix of repetitions, s2 the bypass of a zero minimum */
    EmptyArc(v, lp, s);
    EmptyArc(v, lp, s2);

    ReTreeNode *t = ReNewTreeNode(v, '.', Combine(qprefer, atom->flags), lp, rp);
    if (t == nullptr) {
        return nullptr;
    }
    t->left = atom;
    // Points at the slot that holds the atom, so the alternation and concatenation made below can
    // take its place without losing the link from t.
    ReTreeNode **atomp = &t->left;

    // The branch node turns into a concatenation: on the left a plain node for all that came
    // before the atom, on the right t with the atom and, later, the rest of the branch.
    top->left = ReNewTreeNode(v, '=', top->flags, top->beginState, lp);
    if (top->left == nullptr) {
        return nullptr;
    }
    top->op = '.';
    top->right = t;

    if (atomType == RE_T_BACKREF) {
        // Swaps the placeholder for a copy of the group's automaton. The copy accepts whatever the
        // group could match, not just the text it did match, so the 'b' node has to stay in the
        // tree.
        ReNfaDeleteSub(v->nfa, atom->beginState, atom->endState);
        ReNfaDuplicate(v->nfa, v->subs[subno]->beginState, v->subs[subno]->endState,
                       atom->beginState, atom->endState);
        if (ReIsErr(v)) {
            return nullptr;
        }
    }

    /* x{0,...} becomes x{1,...}|empty */
    if (m == 0) {
        // The bypass reaches the end of the atom without passing through it. The left alternative
        // then needs at least one repetition, so {0,3} goes on as {1,3} and '*' as {1,}.
        EmptyArc(v, s2, atom->endState);
        f = Combine(qprefer, atom->flags);
        ReTreeNode *alt = ReNewTreeNode(v, '|', f, lp, atom->endState);
        if (alt == nullptr) {
            return nullptr;
        }
        alt->left = atom;
        alt->right = ReNewTreeNode(v, '|', Pref(f), s2, atom->endState);
        if (alt->right == nullptr) {
            return nullptr;
        }
        alt->right->left = ReNewTreeNode(v, '=', 0, s2, atom->endState);
        if (alt->right->left == nullptr) {
            return nullptr;
        }
        *atomp = alt;
        atomp = &alt->left;
        m = 1;
    }

    if (atomType == RE_T_BACKREF) {
        /* a back-reference keeps its bounds for the matcher */
        EmptyArc(v, s, atom->beginState);
        Repeat(v, atom->beginState, atom->endState, m, n);
        // Set after the rewrite of a zero minimum, so the node holds at least 1 here; no
        // repetitions at all is the other alternative's case.
        atom->minCount = m;
        atom->maxCount = n;
        atom->flags |= Combine(qprefer, atom->flags);
    } else if (m == 1 && n == 1) {
        // A single repetition needs no prefix, only a link into the atom.
        EmptyArc(v, s, atom->beginState);
    } else {
        /* x{m,n} becomes x{m-1,n-1}x, capturing only in the last x */
        ReNfaDuplicate(v->nfa, atom->beginState, atom->endState, s, atom->beginState);
        // Repeats the copy just made between s and the atom, never the atom itself, whose states
        // the tree refers to. For (ab){2,4} the prefix is {1,3} copies of ab, followed by the
        // capturing one.
        Repeat(v, s, atom->beginState, m - 1, n == RE_INFINITY ? n : n - 1);
        f = Combine(qprefer, atom->flags);
        ReTreeNode *cat = ReNewTreeNode(v, '.', f, s, atom->endState);
        if (cat == nullptr) {
            return nullptr;
        }
        cat->left = ReNewTreeNode(v, '=', Pref(f), s, atom->beginState);
        if (cat->left == nullptr) {
            return nullptr;
        }
        cat->right = atom;
        *atomp = cat;
    }
    if (ReIsErr(v)) {
        return nullptr;
    }
    *restStart = atom->endState;
    // t->right is still null; Branch has to fill it before it merges the flags.
    return t;
}

// One restructured atom: the branch node that was split and the concatenation put to its right.
// Branch keeps them until the right-hand parts are complete and their flags known.
struct Restructure {
    ReTreeNode *top;
    ReTreeNode *t;
};

/* A branch: atoms up to an alternation bar, the stopper or the end. */
ReTreeNode *Branch(ReCompiler *v, int stopper, int type, ReNfaState *left, ReNfaState *right) {
    ReTreeNode *first = ReNewTreeNode(v, '=', 0, left, right);
    if (first == nullptr) {
        return nullptr;
    }
    ReTreeNode *top = first;
    bool partial = false;
    bool seen = false;
    ReNfaState *lp = left;
    Restructure *stack = nullptr;
    size_t stackCount = 0, stackAlloc = 0;

    while (!See(v, '|') && !See(v, stopper) && !See(v, RE_T_EOS) && !ReIsErr(v)) {
        if (seen) {
            /* an implicit concatenation */
            lp = NewState(v);
            if (lp == nullptr) {
                break;
            }
            // The atoms so far end at right. Moving those arcs to the new lp leaves right without
            // incoming arcs, so a quantifier on the next atom repeats that atom alone.
            ReNfaMoveIns(v->nfa, right, lp);
        }
        seen = true;
        ReNfaState *restStart = nullptr;
        ReTreeNode *t = QuantifiedAtom(v, stopper, type, lp, right, top, &restStart);
        // Null is also the normal result of an easy atom; an error ends the loop through its
        // condition.
        if (t == nullptr || ReIsErr(v)) {
            continue;
        }
        if (stackCount == stackAlloc) {
            size_t n2 = stackAlloc == 0 ? 8 : stackAlloc * 2;
            Restructure *grown = (Restructure *)ReRealloc(stack, n2 * sizeof(Restructure));
            if (grown == nullptr) {
                ReSetError(v, REG_ESPACE);
                break;
            }
            stack = grown;
            stackAlloc = n2;
        }
        stack[stackCount].top = top;
        stack[stackCount].t = t;
        stackCount++;
        if (See(v, '|') || See(v, stopper) || See(v, RE_T_EOS)) {
            // Nothing follows, so the rest is an empty piece. It still gets a node, because the
            // flag merge below reads t->right.
            EmptyArc(v, restStart, right);
            t->right = ReNewTreeNode(v, '=', 0, restStart, right);
            break;
        }
        /* the rest of the branch goes into a node of its own */
        top = ReNewTreeNode(v, '=', 0, restStart, right);
        if (top == nullptr) {
            break;
        }
        t->right = top;
        // The next atom starts right at restStart; clearing seen keeps the loop from making
        // another state and moving arcs for it.
        lp = restStart;
        seen = false;
        partial = true;
    }
    if (!ReIsErr(v) && !seen) {
        if (!partial) {
            ReNote(v, REG_UUNSPEC);
        }
        // An empty branch, as after the bar in "a|", matches the empty string.
        EmptyArc(v, lp, right);
    }
    if (!ReIsErr(v)) {
        // Runs from the last restructure to the first, since each t->right is the top of the next
        // entry and needs its final flags before they are passed up.
        for (size_t i = stackCount; i-- > 0;) {
            ReTreeNode *t = stack[i].t;
            ReTreeNode *tp = stack[i].top;
            t->flags |= Combine(t->flags, t->right->flags);
            tp->flags |= Combine(tp->flags, t->flags);
        }
    }
    // This array is not in the node pool, so every way out of the loop above has to come through
    // here.
    ReFree(stack);
    return ReIsErr(v) ? nullptr : first;
}

} // namespace

// Keeps the first error and makes the current token RE_T_EOS, which ends the parsing loops even
// where the caller does not look at the error at once.
void ReSetError(ReCompiler *v, int code) {
    if (v->err == 0) {
        v->err = code;
    }
    v->nextType = RE_T_EOS;
}

// Every node is linked into v->pool as it is made, whatever tree it ends up in. Nodes cut out of a
// tree or left by a failed parse remain owned by the pool and must not be freed singly.
ReTreeNode *ReNewTreeNode(ReCompiler *v, int op, int flags, ReNfaState *begin, ReNfaState *end) {
    ReTreeNode *t = (ReTreeNode *)ReAlloc(sizeof(ReTreeNode));
    if (t == nullptr) {
        ReSetError(v, REG_ESPACE);
        return nullptr;
    }
    memset(t, 0, sizeof(*t));
    t->op = op;
    t->flags = flags;
    t->beginState = begin;
    t->endState = end;
    t->poolNext = v->pool;
    v->pool = t;
    return t;
}

// Parses alternatives up to the stopper, which stays current for the caller to consume. The result
// is null only on an error. Groups and lookaheads re-enter through QuantifiedAtom, which is why
// the depth is counted and restored on each way out.
ReTreeNode *ReParse(ReCompiler *v, int stopper, int type, ReNfaState *init, ReNfaState *final) {
    if (++v->depth > RE_MAX_DEPTH) {
        /* nesting deeper than the compiler's stack allows */
        ReSetError(v, REG_ESPACE);
        v->depth--;
        return nullptr;
    }
    ReTreeNode *branches = ReNewTreeNode(v, '|', RE_LONGER, init, final);
    ReTreeNode *branch = branches;
    bool first = true;
    while (branches != nullptr && !ReIsErr(v)) {
        if (!first) {
            branch->right = ReNewTreeNode(v, '|', RE_LONGER, init, final);
            if (branch->right == nullptr) {
                break;
            }
            branch = branch->right;
        }
        first = false;
        ReNfaState *left = NewState(v);
        ReNfaState *right = NewState(v);
        if (ReIsErr(v)) {
            break;
        }
        // Each alternative gets end states of its own, tied to the shared ones by empty arcs, so
        // that moving arcs inside one branch cannot catch those of another.
        EmptyArc(v, init, left);
        EmptyArc(v, right, final);
        branch->left = Branch(v, stopper, type, left, right);
        if (ReIsErr(v)) {
            break;
        }
        // The node itself prefers longer, so a branch preferring shorter, such as a*?, makes Up
        // report RE_MIXED and the alternation keeps its tree.
        branch->flags |= Up(branch->flags | branch->left->flags);
        if ((branch->flags & ~branches->flags) != 0) {
            // Passes new flags back to the earlier alternatives, so the first node ends up with
            // those of all of them; the test for dropping the tree looks at that node alone.
            for (ReTreeNode *t = branches; t != branch; t = t->right) {
                t->flags |= branch->flags;
            }
        }
        if (!Eat(v, '|')) {
            break;
        }
    }
    v->depth--;
    if (ReIsErr(v)) {
        return nullptr;
    }
    if (!See(v, stopper)) {
        ReSetError(v, REG_EPAREN);
        return nullptr;
    }
    if (branch == branches) {
        // A single branch needs no alternation node, so its own tree is returned.
        return branch->left;
    }
    if (!Messy(branches->flags)) {
        // No captures, back-references or mixed preferences: the automaton decides on its own, and
        // the alternation becomes one plain node over the same two states. The nodes cut off stay
        // in the pool.
        branches->left = nullptr;
        branches->right = nullptr;
        branches->op = '=';
    }
    return branches;
}
