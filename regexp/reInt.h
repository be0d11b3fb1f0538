/* Internal declarations of the regular-expression engine: colour map, automata, compact
 * automata, subexpression tree, compiler state, lazy DFA and matcher records. */
#ifndef KEL_RE_INT_H
#define KEL_RE_INT_H

#include "kel.h"
#include "reEngine.h"

#include <stddef.h>
#include <stdint.h>

/* The advanced syntax, and both newline flags. */
#define RE_ADVANCED_SYNTAX (REG_EXTENDED_SYNTAX | REG_ADVANCED_FEATURES)
#define RE_NEWLINE_FLAGS (REG_NEWLINE_STOP | REG_NEWLINE_ANCHOR)

/* ---------------------------------------------------------------- memory */

/* Allocation for the engine: null on failure (the caller reports REG_ESPACE). */
void *ReAlloc(size_t size);
void *ReRealloc(void *ptr, size_t size);
void ReFree(void *ptr);

/* ---------------------------------------------------------------- colours and arcs */

#define RE_NO_COLOUR (-1)
#define RE_WHITE 0
#define RE_MAX_COLOURS 65535 /* colours must fit the 16-bit leaf entries */

#define RE_COLOUR_FREE 1
#define RE_COLOUR_PSEUDO 2

/* Arc types. */
#define RE_ARC_PLAIN 'p'
#define RE_ARC_EMPTY 'n'
#define RE_ARC_BOS '^'
#define RE_ARC_EOS '$'
#define RE_ARC_BEHIND 'r'
#define RE_ARC_AHEAD 'a'
#define RE_ARC_LACON 'L'

struct ReNfaState;
struct ReNfa;

struct ReNfaArc {
    int type;
    int colour;
    ReNfaState *from;
    ReNfaState *to;
    ReNfaArc *outNext, *outPrev;       /* the from state's out-arcs */
    ReNfaArc *inNext, *inPrev;         /* the to state's in-arcs */
    ReNfaArc *colourNext, *colourPrev; /* chain of its colour (top automaton only) */
    bool chained;
};

struct ReColour {
    int members;         /* characters with this colour */
    int subColour;       /* pending sub-colour, RE_NO_COLOUR for none; itself for a sub-colour */
    ReNfaArc *arcChain;  /* top automaton's arcs of this colour */
    int flags;           /* RE_COLOUR_FREE, RE_COLOUR_PSEUDO */
    uint16_t *solidBlock; /* leaf block filled with this colour, or null */
    int nextFree;        /* free-list link */
};

#define RE_CM_MAGIC 0x876

struct ReColourMap {
    int magic;
    int *errPtr; /* the compilation's error code */
    int maxColour;
    int freeHead;
    int descCount;
    ReColour *desc;
    ReColour inlineDesc[10];
    uint16_t *top[256];
    bool topPrivate[256];
    uint16_t fillBlock[256];
};

static inline int ReColourOf(const ReColourMap *cm, Kel_UniChar c) {
    return cm->top[c >> 8][c & 0xFF];
}

ReColourMap *ReColourMapCreate(int *errPtr);
void ReColourMapFree(ReColourMap *cm);
int ReColourMapSet(ReColourMap *cm, Kel_UniChar c, int colour);
int ReColourMapNewColour(ReColourMap *cm);
void ReColourMapFreeColour(ReColourMap *cm, int colour);
int ReColourMapPseudoColour(ReColourMap *cm);
int ReColourMapMaxColour(const ReColourMap *cm);
bool ReColourMapSingleton(const ReColourMap *cm, Kel_UniChar c);
int ReColourMapSubColour(ReColourMap *cm, Kel_UniChar c);
void ReColourMapRangeArcs(ReNfa *nfa, ReColourMap *cm, Kel_UniChar a, Kel_UniChar b,
                          ReNfaState *from, ReNfaState *to);
void ReColourMapCommitSubColours(ReNfa *nfa, ReColourMap *cm);
void ReColourMapChainArc(ReColourMap *cm, ReNfaArc *arc);
void ReColourMapUnchainArc(ReColourMap *cm, ReNfaArc *arc);
void ReColourMapClearChains(ReColourMap *cm);
void ReNfaAddAllColourArcs(ReNfa *nfa, ReColourMap *cm, int type, int excluded, ReNfaState *from,
                           ReNfaState *to);
void ReNfaAddComplementArcs(ReNfa *nfa, ReColourMap *cm, int type, ReNfaState *of,
                            ReNfaState *from, ReNfaState *to);

/* ---------------------------------------------------------------- automata */

struct ReNfaState {
    int number;
    int flag; /* 0, '>' (pre) or '@' (post) */
    int inCount, outCount;
    ReNfaArc *ins;
    ReNfaArc *outs;
    ReNfaState *tmp;
    ReNfaState *next, *prev;
    int mark;
    int low;      /* scratch of the loop search */
    bool onStack; /* scratch of the loop search */
    bool freed;
};

struct ReNfaBlock;

struct ReNfa {
    ReNfaState *pre, *init, *final, *post;
    int stateCount; /* also the next state number */
    int liveStates;
    ReNfaState *states, *lastState;
    ReNfaState *freeStates;
    ReNfaArc *freeArcs;
    ReNfaBlock *blocks;
    ReColourMap *cm;
    int startColour[2], endColour[2];
    ReNfa *parent;
    int *errPtr;
};

/* Largest number of live states one automaton may have before REG_ESPACE. */
#define RE_MAX_NFA_STATES 250000

ReNfa *ReNfaCreate(int *errPtr, ReColourMap *cm, ReNfa *parent);
void ReNfaFree(ReNfa *nfa);
ReNfaState *ReNfaNewState(ReNfa *nfa);
void ReNfaFreeState(ReNfa *nfa, ReNfaState *s);
void ReNfaDropState(ReNfa *nfa, ReNfaState *s);
ReNfaArc *ReNfaNewArc(ReNfa *nfa, int type, int colour, ReNfaState *from, ReNfaState *to);
void ReNfaFreeArc(ReNfa *nfa, ReNfaArc *arc);
ReNfaArc *ReNfaFindArc(ReNfaState *s, int type, int colour);
void ReNfaCopyArc(ReNfa *nfa, ReNfaArc *arc, ReNfaState *from, ReNfaState *to);
void ReNfaMoveIns(ReNfa *nfa, ReNfaState *oldState, ReNfaState *newState);
void ReNfaCopyIns(ReNfa *nfa, ReNfaState *oldState, ReNfaState *newState);
void ReNfaMoveOuts(ReNfa *nfa, ReNfaState *oldState, ReNfaState *newState);
void ReNfaCopyOuts(ReNfa *nfa, ReNfaState *oldState, ReNfaState *newState);
void ReNfaCloneOuts(ReNfa *nfa, ReNfaState *of, ReNfaState *from, ReNfaState *to, int type);
void ReNfaDeleteSub(ReNfa *nfa, ReNfaState *left, ReNfaState *right);
void ReNfaDuplicate(ReNfa *dest, ReNfaState *start, ReNfaState *stop, ReNfaState *from,
                    ReNfaState *to);
void ReNfaSpecialColours(ReNfa *nfa);
bool ReNfaFailed(const ReNfa *nfa);

/* Optimisation and analysis; returns REG_UIMPOSSIBLE, REG_UEMPTYMATCH or 0. */
int ReNfaSimplify(ReNfa *nfa);
/* Makes the automaton a search (a match may start anywhere) unless every arc out of pre is
 * on a start colour; returns whether it was so anchored. */
bool ReNfaMakeSearch(ReNfa *nfa);

/* ---------------------------------------------------------------- compact automata */

#define RE_CARC_END 0xFFFFFFFFu

struct ReCompactArc {
    uint32_t colour;
    int32_t target;
};

#define RE_CNFA_HASLACONS 1

struct ReDfaKeep;

struct ReCompactNfa {
    int stateCount; /* 0 until built */
    int colourCount;
    int flags;
    int pre, post;
    int startColour[2];
    int endColour[2];
    ReCompactArc **states; /* each: flag entry, arcs sorted by colour then target, terminator */
    ReCompactArc *arcs;
    ReDfaKeep *keep; /* the DFA kept from run to run (made with the arcs) */
};

void ReNfaBuildCompact(ReNfa *nfa, ReCompactNfa *cnfa);
void ReCompactNfaFree(ReCompactNfa *cnfa);

/* ---------------------------------------------------------------- subexpression tree */

#define RE_LONGER 0x01
#define RE_SHORTER 0x02
#define RE_MIXED 0x04
#define RE_CAP 0x08
#define RE_BACKR 0x10
#define RE_INUSE 0x40
#define RE_LOCAL (RE_LONGER | RE_SHORTER)

#define RE_INFINITY 256 /* unbounded repetition */
#define RE_DUPMAX 255

struct ReTreeNode {
    int op; /* '|', '.', '(', 'b', '=' */
    int flags;
    int retryIndex;
    int groupNumber;
    int minCount, maxCount;
    ReTreeNode *left, *right;
    ReNfaState *beginState, *endState;
    ReCompactNfa compactNfa;
    ReTreeNode *poolNext; /* all nodes of a compilation, until the unused ones are released */
    /* A concatenation whose split is always where the longest match of its left side ends:
     * no character that extends a left match can begin a right match. */
    bool splitAtLongest;
    /* The number of characters of every match of the node, -1 when matches differ in length
     * (a concatenation with such a side splits at a known distance from one end). */
    int fixedLength;
};

struct ReLookahead {
    ReNfaState *beginState, *endState;
    int positive;
    ReCompactNfa compactNfa;
};

#define RE_COMPILED_MAGIC 0xFED9

typedef int(ReCompareProc)(const Kel_UniChar *a, const Kel_UniChar *b, size_t length);

struct ReCompiled {
    int magic;
    int compileFlags;
    int infoBits;
    int subexprCount;
    ReTreeNode *tree;
    ReCompactNfa searchNfa;
    int treeNodeCount;
    ReColourMap *colourMap;
    ReCompareProc *compare;
    ReLookahead *lookaheads; /* entry 0 unused */
    int lookaheadCount;
    int keepsBusy; /* a run owns the DFAs its automata keep (taken once a run) */
    bool anchored; /* every match starts where the text does */
};

void ReFreeCompiled(ReRegex *re);
void ReTreeFree(ReTreeNode *t);

/* ---------------------------------------------------------------- compiler state */

/* Lexer contexts. */
enum { RE_L_ERE = 1, RE_L_BRE, RE_L_Q, RE_L_EBND, RE_L_BBND, RE_L_BRACK };

/* Token types beyond the single characters used as their own token. */
enum {
    RE_T_EMPTY = 256,
    RE_T_EOS,
    RE_T_PLAIN,
    RE_T_DIGIT,
    RE_T_BACKREF,
    RE_T_COLLEL,
    RE_T_ECLASS,
    RE_T_CCLASS,
    RE_T_RANGE,
    RE_T_LACON,
    RE_T_WBDRY,
    RE_T_NWBDRY,
    RE_T_SBEGIN,
    RE_T_SEND,
    RE_T_CLASSESC /* internal: \d \s \w and complements, value the letter */
};

/* Characters and ranges of one bracket part (the scratch vector). */
struct ReCharVec {
    int charCount, charAlloc;
    Kel_UniChar *chars;
    int rangeCount, rangeAlloc;
    Kel_UniChar *ranges; /* pairs: first, last */
};

void ReCharVecInit(ReCharVec *cv);
void ReCharVecFree(ReCharVec *cv);
void ReCharVecClear(ReCharVec *cv);
bool ReCharVecAddChar(ReCharVec *cv, Kel_UniChar c);
bool ReCharVecAddRange(ReCharVec *cv, Kel_UniChar first, Kel_UniChar last);

struct ReCompiler {
    /* lexer */
    const Kel_UniChar *now, *stop;
    const Kel_UniChar *saveNow, *saveStop;
    int context;
    int lastType;
    int nextType;
    int nextValue;
    const Kel_UniChar *nameStart; /* name of a [: :], [= =] or [. .] token */
    size_t nameLength;
    int cflags;
    int err;
    int subexprOpened;
    int infoBits;
    /* parser */
    ReNfa *nfa;
    ReColourMap *cm;
    ReTreeNode **subs;
    int subsCount;
    ReTreeNode *subsInline[10];
    ReCharVec cv;
    int nlColour;
    ReNfaState *wordChars;
    ReLookahead *lookaheads;
    int lookaheadCount; /* including the unused entry 0 */
    int lookaheadAlloc;
    int depth;
    ReTreeNode *pool;
    ReCharVec classCache[13]; /* the sets of the character classes met so far */
};

/* Deepest nesting of groups, lookaheads and restructured quantifiers the compiler accepts. */
#define RE_MAX_DEPTH 1000

static inline bool ReIsErr(const ReCompiler *v) { return v->err != 0; }
void ReSetError(ReCompiler *v, int code);
static inline void ReNote(ReCompiler *v, int bit) { v->infoBits |= bit; }

/* Lexer. */
void ReLexStart(ReCompiler *v);
bool ReLexNext(ReCompiler *v);
void ReLexWordChars(ReCompiler *v);

/* Character sets. */
bool ReLookupElement(ReCompiler *v, const Kel_UniChar *name, size_t length, Kel_UniChar *out);
void ReAddCases(ReCompiler *v, ReCharVec *cv, Kel_UniChar c);
void ReAddRange(ReCompiler *v, ReCharVec *cv, Kel_UniChar first, Kel_UniChar last, bool cases);
void ReAddEquivalence(ReCompiler *v, ReCharVec *cv, Kel_UniChar c, bool cases);
bool ReAddClass(ReCompiler *v, ReCharVec *cv, const Kel_UniChar *name, size_t length, bool cases);

/* Parser: builds the whole pattern; returns the tree root. */
ReTreeNode *ReParse(ReCompiler *v, int stopper, int type, ReNfaState *init, ReNfaState *final);
ReTreeNode *ReNewTreeNode(ReCompiler *v, int op, int flags, ReNfaState *begin, ReNfaState *end);

/* ---------------------------------------------------------------- lazy DFA and matcher */

#define RE_SS_STARTER 0x1
#define RE_SS_POST 0x2
#define RE_SS_LOCKED 0x4
#define RE_SS_NOPROGRESS 0x8

struct ReStateSet;

struct ReSetLink {
    ReStateSet *set;
    int colour;
};

/* A set is followed in storage by its transitions (outs points there), so a scan finds the
 * next set with one load from the set itself. */
struct ReStateSet {
    uint32_t *bits;
    uint32_t hash;
    int flags;
    uint64_t seen; /* scan number (high half) and position after the character on which the
                    * set was last entered in that scan (low half); 0: never */
    ReStateSet **outs;
    ReSetLink *inChain;
    ReSetLink ins;
};

static inline ReStateSet **ReOutsOf(ReStateSet *ss) { return (ReStateSet **)(ss + 1); }

#define RE_FEW_STATES 20 /* sets of a small DFA */
#define RE_FEW_COLOURS 15

struct ReSmallDfaArea {
    /* each set with its transitions */
    alignas(ReStateSet) unsigned char sets[RE_FEW_STATES * (sizeof(ReStateSet) +
                                                            RE_FEW_COLOURS * sizeof(ReStateSet *))];
    uint32_t bits[RE_FEW_STATES + 1];
    ReSetLink inChain[RE_FEW_STATES * RE_FEW_COLOURS];
};

struct ReMatcher;

struct ReDfa {
    int cacheSize;
    int setsInUse;
    int stateCount;
    int colourCount;
    int wordsPerSet;
    uint32_t *work;
    unsigned char *sets;   /* small DFA: the sets of the area, setStride bytes apart */
    size_t setStride;      /* a set and its transitions */
    ReStateSet **setPtrs;  /* otherwise: the sets in use, in blocks made as the cache fills */
    int setPtrsAlloc;
    int setsReady;         /* sets whose storage exists */
    void *blocks;          /* the blocks, chained through their first word */
    long lastPostSeen;
    long lastNoProgressSeen;
    int nextVictim;
    uint32_t scan; /* number of the current scan, from 1 */
    const ReCompactNfa *cnfa;
    const ReColourMap *cm;
    ReMatcher *m;
    bool small;
    ReSmallDfaArea *area; /* in-place storage of a small DFA */
    int areaOwner;        /* 1 or 2: lent by the matcher; 0: allocated */
};


struct ReMatcher {
    ReRegex *re;
    ReCompiled *g;
    int eflags;
    size_t rangesWanted;
    ReMatch *ranges;
    ReMatchDetails *details;
    const Kel_UniChar *text;
    long stop; /* length of the text */
    int err;
    int *retry;
    bool ownsKeeps; /* this run took the compiled expression's kept DFAs */
    ReSmallDfaArea dfaArea1;
    ReSmallDfaArea dfaArea2;
    bool area1Busy, area2Busy;
};

bool ReDfaInit(ReDfa *d, ReMatcher *m, const ReCompactNfa *cnfa);
void ReDfaRelease(ReDfa *d);

/* The DFA an automaton keeps across runs: one run at a time owns the kept DFAs of a compiled
 * expression (ReDfaTakeKeeps), their sets and transitions stay. A run that finds them owned,
 * finds one in use by itself (nested), or needs another cache size, builds its own DFA in
 * local storage. Null (with the matcher's error set) when that fails. */
bool ReDfaTakeKeeps(ReCompiled *g);
void ReDfaGiveKeeps(ReCompiled *g);
ReDfa *ReDfaAcquire(ReMatcher *m, const ReCompactNfa *cnfa, ReDfa *local);
void ReDfaDone(ReMatcher *m, const ReCompactNfa *cnfa, ReDfa *d);
bool ReDfaKeepMake(ReCompactNfa *cnfa);
void ReDfaKeepFree(ReCompactNfa *cnfa);
long ReDfaLongest(ReDfa *d, long start, long stop, int *hitStop);
long ReDfaShortest(ReDfa *d, long start, long min, long max, long *coldPtr, int *hitStop);

static inline void ReMatchError(ReMatcher *m, int code) {
    if (m->err == 0) {
        m->err = code;
    }
}

#endif /* KEL_RE_INT_H */
