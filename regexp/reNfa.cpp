/* Non-deterministic automata over colours: states and arcs, their pooled storage, and the
 * building operations the parser uses (move, copy, duplicate and delete pieces). */
#include "reInt.h"

#include <string.h>

// Header of one allocation made by NewBlock, with the pooled states or arcs behind it. Items go
// back to the free lists one by one, but their memory is released only by ReNfaFree.
struct ReNfaBlock {
    ReNfaBlock *next;
};

#define STATES_PER_BLOCK 32
#define ARCS_PER_BLOCK 64

// Keeps the first error code. errPtr is supplied by the caller of ReNfaCreate, and once it is
// nonzero the building operations stop adding anything.
static void NfaError(ReNfa *nfa, int code) {
    if (*nfa->errPtr == 0) {
        *nfa->errPtr = code;
    }
}

bool ReNfaFailed(const ReNfa *nfa) { return *nfa->errPtr != 0; }

static void *NewBlock(ReNfa *nfa, size_t itemSize, int count) {
    // Rounds the header up to the strictest alignment so that the items behind it are aligned too:
    // an 8-byte header with alignment 16 gives (8 + 15) & ~15 = 16.
    size_t header = (sizeof(ReNfaBlock) + alignof(max_align_t) - 1) & ~(alignof(max_align_t) - 1);
    ReNfaBlock *block = (ReNfaBlock *)ReAlloc(header + itemSize * (size_t)count);
    if (block == nullptr) {
        NfaError(nfa, REG_ESPACE);
        return nullptr;
    }
    block->next = nfa->blocks;
    nfa->blocks = block;
    return (char *)block + header;
}

ReNfa *ReNfaCreate(int *errPtr, ReColourMap *cm, ReNfa *parent) {
    if (*errPtr != 0) {
        return nullptr;
    }
    ReNfa *nfa = (ReNfa *)ReAlloc(sizeof(ReNfa));
    if (nfa == nullptr) {
        *errPtr = REG_ESPACE;
        return nullptr;
    }
    memset(nfa, 0, sizeof(*nfa));
    nfa->errPtr = errPtr;
    nfa->cm = cm;
    nfa->parent = parent;
    for (int i = 0; i < 2; i++) {
        nfa->startColour[i] = parent != nullptr ? parent->startColour[i] : RE_NO_COLOUR;
        nfa->endColour[i] = parent != nullptr ? parent->endColour[i] : RE_NO_COLOUR;
    }
    // Creation order fixes the numbers: post 0, pre 1, init 2, final 3. After one failure the
    // later calls return null as well, so a single check after the four is enough.
    nfa->post = ReNfaNewState(nfa);
    nfa->pre = ReNfaNewState(nfa);
    nfa->init = ReNfaNewState(nfa);
    nfa->final = ReNfaNewState(nfa);
    if (ReNfaFailed(nfa)) {
        ReNfaFree(nfa);
        return nullptr;
    }
    nfa->post->flag = '@';
    nfa->pre->flag = '>';
    // The arcs from pre to init stand for what precedes the match, a character or a beginning of
    // the string; the arcs from final to post do the same for what follows it.
    ReNfaAddAllColourArcs(nfa, cm, RE_ARC_PLAIN, RE_NO_COLOUR, nfa->pre, nfa->init);
    ReNfaNewArc(nfa, RE_ARC_BOS, 1, nfa->pre, nfa->init);
    ReNfaNewArc(nfa, RE_ARC_BOS, 0, nfa->pre, nfa->init);
    ReNfaAddAllColourArcs(nfa, cm, RE_ARC_PLAIN, RE_NO_COLOUR, nfa->final, nfa->post);
    ReNfaNewArc(nfa, RE_ARC_EOS, 1, nfa->final, nfa->post);
    ReNfaNewArc(nfa, RE_ARC_EOS, 0, nfa->final, nfa->post);
    if (ReNfaFailed(nfa)) {
        ReNfaFree(nfa);
        return nullptr;
    }
    return nfa;
}

void ReNfaFree(ReNfa *nfa) {
    if (nfa == nullptr) {
        return;
    }
    // The colour map chains point at arcs stored in the blocks released below, so they are cleared
    // first. An automaton with a parent chains no arcs and must leave the map alone.
    if (nfa->parent == nullptr && nfa->cm != nullptr) {
        ReColourMapClearChains(nfa->cm);
    }
    ReNfaBlock *block = nfa->blocks;
    while (block != nullptr) {
        ReNfaBlock *next = block->next;
        ReFree(block);
        block = next;
    }
    ReFree(nfa);
}

// Takes a state from the free list, refilling it with a block of 32 when empty, and appends it to
// the live list. Numbers come from stateCount and are not reused, so after deletions they can
// exceed liveStates.
ReNfaState *ReNfaNewState(ReNfa *nfa) {
    if (ReNfaFailed(nfa)) {
        return nullptr;
    }
    if (nfa->liveStates >= RE_MAX_NFA_STATES) {
        NfaError(nfa, REG_ESPACE);
        return nullptr;
    }
    if (nfa->freeStates == nullptr) {
        ReNfaState *batch = (ReNfaState *)NewBlock(nfa, sizeof(ReNfaState), STATES_PER_BLOCK);
        if (batch == nullptr) {
            return nullptr;
        }
        for (int i = 0; i < STATES_PER_BLOCK; i++) {
            batch[i].next = nfa->freeStates;
            nfa->freeStates = &batch[i];
        }
    }
    ReNfaState *s = nfa->freeStates;
    nfa->freeStates = s->next;
    // Also clears the freed mark and the tmp left from an earlier use; the traversals rely on tmp
    // being null.
    memset(s, 0, sizeof(*s));
    s->number = nfa->stateCount++;
    s->prev = nfa->lastState;
    if (nfa->lastState != nullptr) {
        nfa->lastState->next = s;
    } else {
        nfa->states = s;
    }
    nfa->lastState = s;
    nfa->liveStates++;
    return s;
}

// Unlinks the state and puts it on the free list without touching its arcs, so they must be gone
// already; ReNfaDropState removes them first. A second call for the same state does nothing while
// it stays on the free list.
void ReNfaFreeState(ReNfa *nfa, ReNfaState *s) {
    if (s == nullptr || s->freed) {
        return;
    }
    if (s->prev != nullptr) {
        s->prev->next = s->next;
    } else {
        nfa->states = s->next;
    }
    if (s->next != nullptr) {
        s->next->prev = s->prev;
    } else {
        nfa->lastState = s->prev;
    }
    s->freed = true;
    s->prev = nullptr;
    // next now links the free list, so a caller walking the live states must read it before
    // freeing.
    s->next = nfa->freeStates;
    nfa->freeStates = s;
    nfa->liveStates--;
}

void ReNfaDropState(ReNfa *nfa, ReNfaState *s) {
    while (s->ins != nullptr) {
        ReNfaFreeArc(nfa, s->ins);
    }
    while (s->outs != nullptr) {
        ReNfaFreeArc(nfa, s->outs);
    }
    ReNfaFreeState(nfa, s);
}

// Only the top automaton's colour-bearing arcs are chained. For the other types the colour field
// holds something else, such as 0 or 1 for RE_ARC_BOS or a constraint index for RE_ARC_LACON.
static bool ChainsOnColour(const ReNfa *nfa, int type) {
    return nfa->parent == nullptr && nfa->cm != nullptr &&
           (type == RE_ARC_PLAIN || type == RE_ARC_AHEAD || type == RE_ARC_BEHIND);
}

// Returns the new arc or an equal one that already exists. Null means an earlier failure, a
// missing end, a negative colour, an empty loop or no memory, so null alone is no proof of an
// error.
ReNfaArc *ReNfaNewArc(ReNfa *nfa, int type, int colour, ReNfaState *from, ReNfaState *to) {
    if (ReNfaFailed(nfa) || from == nullptr || to == nullptr || colour < 0) {
        return nullptr;
    }
    if (type == RE_ARC_EMPTY && from == to) {
        /* an empty loop does nothing, and removing empty arcs would make it again and again */
        return nullptr;
    }
    /* never two arcs of the same type, colour and ends */
    if (from->outCount <= to->inCount) {
        // An equal arc would be in both lists, so searching the shorter one is enough: with 2 outs
        // and 50 ins only the 2 outs are looked at.
        for (ReNfaArc *a = from->outs; a != nullptr; a = a->outNext) {
            if (a->to == to && a->colour == colour && a->type == type) {
                return a;
            }
        }
    } else {
        for (ReNfaArc *a = to->ins; a != nullptr; a = a->inNext) {
            if (a->from == from && a->colour == colour && a->type == type) {
                return a;
            }
        }
    }
    if (nfa->freeArcs == nullptr) {
        ReNfaArc *batch = (ReNfaArc *)NewBlock(nfa, sizeof(ReNfaArc), ARCS_PER_BLOCK);
        if (batch == nullptr) {
            return nullptr;
        }
        for (int i = 0; i < ARCS_PER_BLOCK; i++) {
            batch[i].outNext = nfa->freeArcs;
            nfa->freeArcs = &batch[i];
        }
    }
    ReNfaArc *a = nfa->freeArcs;
    nfa->freeArcs = a->outNext;
    memset(a, 0, sizeof(*a));
    a->type = type;
    a->colour = colour;
    a->from = from;
    a->to = to;
    a->outNext = from->outs;
    if (from->outs != nullptr) {
        from->outs->outPrev = a;
    }
    from->outs = a;
    from->outCount++;
    a->inNext = to->ins;
    if (to->ins != nullptr) {
        to->ins->inPrev = a;
    }
    to->ins = a;
    to->inCount++;
    if (ChainsOnColour(nfa, type)) {
        ReColourMapChainArc(nfa->cm, a);
    }
    return a;
}

// Unlinks the arc from both ends and from its colour chain, then recycles it. outNext becomes the
// free-list link, so a loop that frees arcs must restart from the list head or save the next
// pointer.
void ReNfaFreeArc(ReNfa *nfa, ReNfaArc *a) {
    ReNfaState *from = a->from;
    ReNfaState *to = a->to;
    if (a->outPrev != nullptr) {
        a->outPrev->outNext = a->outNext;
    } else {
        from->outs = a->outNext;
    }
    if (a->outNext != nullptr) {
        a->outNext->outPrev = a->outPrev;
    }
    from->outCount--;
    if (a->inPrev != nullptr) {
        a->inPrev->inNext = a->inNext;
    } else {
        to->ins = a->inNext;
    }
    if (a->inNext != nullptr) {
        a->inNext->inPrev = a->inPrev;
    }
    to->inCount--;
    if (a->chained) {
        ReColourMapUnchainArc(nfa->cm, a);
    }
    a->type = 0;
    a->from = a->to = nullptr;
    a->outNext = nfa->freeArcs;
    nfa->freeArcs = a;
}

ReNfaArc *ReNfaFindArc(ReNfaState *s, int type, int colour) {
    for (ReNfaArc *a = s->outs; a != nullptr; a = a->outNext) {
        if (a->type == type && a->colour == colour) {
            return a;
        }
    }
    return nullptr;
}

void ReNfaCopyArc(ReNfa *nfa, ReNfaArc *arc, ReNfaState *from, ReNfaState *to) {
    ReNfaNewArc(nfa, arc->type, arc->colour, from, to);
}

// Redirects every arc entering oldState. The states must differ: with equal ones ReNfaCopyArc
// would find the arc itself and the next step would free it. After a failure the arcs not yet
// moved stay where they are.
void ReNfaMoveIns(ReNfa *nfa, ReNfaState *oldState, ReNfaState *newState) {
    ReNfaArc *a;
    while ((a = oldState->ins) != nullptr && !ReNfaFailed(nfa)) {
        ReNfaCopyArc(nfa, a, a->from, newState);
        ReNfaFreeArc(nfa, a);
    }
}

void ReNfaCopyIns(ReNfa *nfa, ReNfaState *oldState, ReNfaState *newState) {
    for (ReNfaArc *a = oldState->ins; a != nullptr && !ReNfaFailed(nfa); a = a->inNext) {
        ReNfaCopyArc(nfa, a, a->from, newState);
    }
}

void ReNfaMoveOuts(ReNfa *nfa, ReNfaState *oldState, ReNfaState *newState) {
    ReNfaArc *a;
    while ((a = oldState->outs) != nullptr && !ReNfaFailed(nfa)) {
        ReNfaCopyArc(nfa, a, newState, a->to);
        ReNfaFreeArc(nfa, a);
    }
}

void ReNfaCopyOuts(ReNfa *nfa, ReNfaState *oldState, ReNfaState *newState) {
    for (ReNfaArc *a = oldState->outs; a != nullptr && !ReNfaFailed(nfa); a = a->outNext) {
        ReNfaCopyArc(nfa, a, newState, a->to);
    }
}

// Copies only the colours of the outgoing arcs of the first state; the ends and the type are the
// caller's, which turns a set of characters into constraints on a neighbouring character.
void ReNfaCloneOuts(ReNfa *nfa, ReNfaState *of, ReNfaState *from, ReNfaState *to, int type) {
    for (ReNfaArc *a = of->outs; a != nullptr && !ReNfaFailed(nfa); a = a->outNext) {
        ReNfaNewArc(nfa, type, a->colour, from, to);
    }
}

/* A growable stack of states for the traversals. */
struct StateStack {
    ReNfaState **items = nullptr;
    size_t count = 0;
    size_t alloc = 0;
    ~StateStack() { ReFree(items); }
    bool Push(ReNfaState *s) {
        if (count == alloc) {
            // Capacity goes 64, 128, 256 and so on. If growing fails, items keeps the old array,
            // which the destructor still frees.
            size_t n = alloc == 0 ? 64 : alloc * 2;
            ReNfaState **grown = (ReNfaState **)ReRealloc(items, n * sizeof(ReNfaState *));
            if (grown == nullptr) {
                return false;
            }
            items = grown;
            alloc = n;
        }
        items[count++] = s;
        return true;
    }
};

// Empties the piece between left and right but keeps both end states. It first collects all that
// left reaches without passing through right, then removes the arcs, so a failed allocation leaves
// the piece whole.
void ReNfaDeleteSub(ReNfa *nfa, ReNfaState *left, ReNfaState *right) {
    if (ReNfaFailed(nfa) || left == right) {
        return;
    }
    StateStack reached, work;
    // tmp marks a state as reached. It must be null on entry in the whole piece and is reset below
    // even on failure.
    left->tmp = left;
    if (!reached.Push(left) || !work.Push(left)) {
        left->tmp = nullptr;
        NfaError(nfa, REG_ESPACE);
        return;
    }
    bool ok = true;
    while (work.count > 0 && ok) {
        ReNfaState *s = work.items[--work.count];
        for (ReNfaArc *a = s->outs; a != nullptr; a = a->outNext) {
            ReNfaState *t = a->to;
            if (t == right || t->tmp != nullptr) {
                continue;
            }
            t->tmp = t;
            if (!reached.Push(t) || !work.Push(t)) {
                ok = false;
                break;
            }
        }
    }
    for (size_t i = 0; i < reached.count; i++) {
        ReNfaState *s = reached.items[i];
        if (ok) {
            while (s->outs != nullptr) {
                ReNfaFreeArc(nfa, s->outs);
            }
        }
    }
    for (size_t i = 0; i < reached.count; i++) {
        ReNfaState *s = reached.items[i];
        s->tmp = nullptr;
        // Checked only after all outgoing arcs are gone, so loops inside the piece no longer hold
        // states back. A state still entered from outside the piece is kept.
        if (ok && s != left && s->inCount == 0 && s->outCount == 0) {
            ReNfaFreeState(nfa, s);
        }
    }
    if (!ok) {
        NfaError(nfa, REG_ESPACE);
    }
}

// Copies the piece from start to stop so that it runs from one given state to another. Each
// visited state's tmp points to its copy, so shared states and loops are copied once and keep
// their shape.
void ReNfaDuplicate(ReNfa *dest, ReNfaState *start, ReNfaState *stop, ReNfaState *from,
                    ReNfaState *to) {
    if (ReNfaFailed(dest)) {
        return;
    }
    if (start == stop) {
        // A piece without length is copied as an empty arc, which ReNfaNewArc drops if the two
        // ends are equal.
        ReNfaNewArc(dest, RE_ARC_EMPTY, 0, from, to);
        return;
    }
    StateStack visited, work;
    stop->tmp = to;
    start->tmp = from;
    // stop is recorded for cleanup but not put on the work list, so the arcs leaving it are not
    // followed.
    bool ok = visited.Push(stop) && visited.Push(start) && work.Push(start);
    while (ok && work.count > 0 && !ReNfaFailed(dest)) {
        ReNfaState *s = work.items[--work.count];
        for (ReNfaArc *a = s->outs; a != nullptr && ok; a = a->outNext) {
            ReNfaState *t = a->to;
            if (t->tmp == nullptr) {
                t->tmp = ReNfaNewState(dest);
                if (t->tmp == nullptr) {
                    ok = false;
                    break;
                }
                ok = visited.Push(t) && work.Push(t);
                if (!ok) {
                    break;
                }
            }
            ReNfaNewArc(dest, a->type, a->colour, s->tmp, t->tmp);
        }
    }
    for (size_t i = 0; i < visited.count; i++) {
        visited.items[i]->tmp = nullptr;
    }
    // A failed Push can leave either end out of visited, so both are reset by hand.
    stop->tmp = nullptr;
    start->tmp = nullptr;
    if (!ok) {
        NfaError(dest, REG_ESPACE);
    }
}

// The parent must have its pseudo-colours before this runs for a child, because the child copies
// the values instead of allocating its own.
void ReNfaSpecialColours(ReNfa *nfa) {
    if (nfa->parent == nullptr) {
        for (int i = 0; i < 2; i++) {
            nfa->startColour[i] = ReColourMapPseudoColour(nfa->cm);
        }
        for (int i = 0; i < 2; i++) {
            nfa->endColour[i] = ReColourMapPseudoColour(nfa->cm);
        }
    } else {
        for (int i = 0; i < 2; i++) {
            nfa->startColour[i] = nfa->parent->startColour[i];
            nfa->endColour[i] = nfa->parent->endColour[i];
        }
    }
}
