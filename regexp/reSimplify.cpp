/* Optimisation of an automaton: clean-up of useless states, removal of empty arcs, resolution
 * of anchors and look-behind/look-ahead constraints, analysis, and the search automaton. */
#include "reInt.h"

#include <algorithm>
#include <string.h>

namespace {

/* A snapshot of the state list, so that passes may free and create states as they go. */
struct StateList {
    // The array belongs to the list and is freed with it, but the states in it still belong to the
    // automaton.
    ReNfaState **items = nullptr;
    size_t count = 0;
    ~StateList() { ReFree(items); }
    // May be called again on the same list: the old array is released first, so each pass can take
    // a fresh snapshot. On false the list is empty.
    bool Take(ReNfa *nfa) {
        ReFree(items);
        items = nullptr;
        count = 0;
        size_t n = (size_t)nfa->liveStates;
        // The extra slot keeps the request above zero bytes when no state is live, so null can be
        // read as a failure.
        items = (ReNfaState **)ReAlloc((n + 1) * sizeof(ReNfaState *));
        if (items == nullptr) {
            return false;
        }
        // The bound on count keeps the copy within the array even if the linked list and
        // liveStates disagree.
        for (ReNfaState *s = nfa->states; s != nullptr && count < n; s = s->next) {
            items[count++] = s;
        }
        return true;
    }
};

// A growing stack for the graph walks below. An explicit stack keeps long chains of states from
// using up the call stack, as recursion would.
struct Stack {
    ReNfaState **items = nullptr;
    size_t count = 0, alloc = 0;
    ~Stack() { ReFree(items); }
    bool Push(ReNfaState *s) {
        if (count == alloc) {
            size_t n = alloc == 0 ? 64 : alloc * 2;
            // The result goes to a separate pointer, because a failed reallocation leaves the old
            // block in place and the destructor still has to free it. Capacity runs 64, 128, 256
            // and so on.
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

void SetError(ReNfa *nfa, int code) {
    // The first error is kept, so a later failure that follows from it cannot hide the cause.
    if (*nfa->errPtr == 0) {
        *nfa->errPtr = code;
    }
}

/* Drops every ordinary state that is not on a path from pre to post, then renumbers. */
void Cleanup(ReNfa *nfa) {
    if (ReNfaFailed(nfa)) {
        return;
    }
    // Marks are shared scratch space between the passes, so they are cleared before use. In this
    // pass 0 means not reached, 1 reached from pre, and 2 also leading to post.
    for (ReNfaState *s = nfa->states; s != nullptr; s = s->next) {
        s->mark = 0;
    }
    Stack work;
    nfa->pre->mark = 1;
    if (!work.Push(nfa->pre)) {
        SetError(nfa, REG_ESPACE);
        return;
    }
    while (work.count > 0) {
        ReNfaState *s = work.items[--work.count];
        for (ReNfaArc *a = s->outs; a != nullptr; a = a->outNext) {
            if (a->to->mark == 0) {
                // Marking at the push rather than at the pop means a state enters the stack once,
                // however many arcs lead to it.
                a->to->mark = 1;
                if (!work.Push(a->to)) {
                    SetError(nfa, REG_ESPACE);
                    return;
                }
            }
        }
    }
    // If post was not reached, the backward walk is skipped, no state gets mark 2, and the loop
    // below drops all the ordinary states.
    if (nfa->post->mark == 1) {
        nfa->post->mark = 2;
        if (!work.Push(nfa->post)) {
            SetError(nfa, REG_ESPACE);
            return;
        }
    }
    while (work.count > 0) {
        ReNfaState *s = work.items[--work.count];
        for (ReNfaArc *a = s->ins; a != nullptr; a = a->inNext) {
            // Testing for 1 rather than for non-zero keeps the backward walk to states that the
            // forward walk reached, and also stops it from visiting a state twice.
            if (a->from->mark == 1) {
                a->from->mark = 2;
                if (!work.Push(a->from)) {
                    SetError(nfa, REG_ESPACE);
                    return;
                }
            }
        }
    }
    ReNfaState *next;
    for (ReNfaState *s = nfa->states; s != nullptr; s = next) {
        // The successor is read first because dropping s takes it out of the list.
        next = s->next;
        if (s->flag == 0 && s->mark != 2) {
            ReNfaDropState(nfa, s);
        }
    }
    // Numbers become dense again, from 0 to n - 1 in list order, and the marks are left clear for
    // the next pass.
    int n = 0;
    for (ReNfaState *s = nfa->states; s != nullptr; s = s->next) {
        s->number = n++;
        s->mark = 0;
    }
    nfa->stateCount = n;
}

/* Removes one empty arc; returns true when its from-state was freed. */
bool Unempty(ReNfa *nfa, ReNfaArc *a) {
    ReNfaState *from = a->from;
    ReNfaState *to = a->to;
    // Chooses which end of the arc to give up. With one arc out of from and three into to, from
    // goes: once the arc is freed it has no out-arcs, so its in-arcs can simply be moved. With the
    // counts the other way round, to goes.
    bool useFrom = true;
    if (from->outCount > to->inCount) {
        // On a tie the side with fewer arcs to move or copy is chosen.
        useFrom = false;
    } else if (from->outCount == to->inCount && from->inCount > to->outCount) {
        useFrom = false;
    }
    // Flagged states have to survive, so when just one end is flagged the other is given up,
    // whatever the counts say.
    if (from->flag != 0) {
        useFrom = false;
    } else if (to->flag != 0) {
        useFrom = true;
    }
    // Freed before the counts are tested below, so that zero there means the empty arc was the
    // last one. An empty arc from a state to itself needs nothing more.
    ReNfaFreeArc(nfa, a);
    if (from == to) {
        return false;
    }
    if (useFrom) {
        if (from->outCount == 0) {
            ReNfaMoveIns(nfa, from, to);
            if (!ReNfaFailed(nfa)) {
                ReNfaFreeState(nfa, from);
                return true;
            }
        } else {
            // The from-state still has other ways out and must stay. Copying its in-arcs to the
            // far end gives the paths that used the empty arc a direct route.
            ReNfaCopyIns(nfa, from, to);
        }
    } else {
        if (to->inCount == 0) {
            ReNfaMoveOuts(nfa, to, from);
            if (!ReNfaFailed(nfa)) {
                ReNfaFreeState(nfa, to);
            }
        } else {
            ReNfaCopyOuts(nfa, to, from);
        }
    }
    return false;
}

void FixEmpties(ReNfa *nfa) {
    StateList list;
    bool progress = true;
    // Moved or copied arcs may themselves be empty and may land on states this pass has already
    // gone by, so passes repeat until one finds no empty arc.
    while (progress && !ReNfaFailed(nfa)) {
        progress = false;
        if (!list.Take(nfa)) {
            SetError(nfa, REG_ESPACE);
            return;
        }
        for (size_t i = 0; i < list.count && !ReNfaFailed(nfa); i++) {
            ReNfaState *s = list.items[i];
            // An earlier step of the same pass may have freed this state. The snapshot still holds
            // its pointer, and the freed flag is what tells.
            if (s->freed) {
                continue;
            }
            ReNfaArc *next;
            for (ReNfaArc *a = s->outs; a != nullptr && !ReNfaFailed(nfa); a = next) {
                next = a->outNext;
                if (a->type == RE_ARC_EMPTY) {
                    progress = true;
                    // When s itself is gone, its arc list is gone too, and the saved next must not
                    // be followed.
                    if (Unempty(nfa, a)) {
                        break;
                    }
                }
            }
        }
    }
}

// These arcs test a position without consuming a character. An empty arc is not counted, so the
// callers rely on FixEmpties having run.
bool IsConstraint(int type) {
    return type == RE_ARC_BOS || type == RE_ARC_EOS || type == RE_ARC_BEHIND ||
           type == RE_ARC_AHEAD || type == RE_ARC_LACON;
}

/* A state on a loop of constraint arcs alone, or null. Such a loop is traversed at a single
 * text position, so going round it adds nothing; left alone, the constraint passes would chase
 * its constraints round it for ever. Loops of one arc are simply deleted. */
ReNfaState *FindConstraintLoop(ReNfa *nfa) {
    for (ReNfaState *s = nfa->states; s != nullptr; s = s->next) {
        ReNfaArc *next;
        for (ReNfaArc *a = s->outs; a != nullptr; a = next) {
            next = a->outNext;
            // One-arc loops are removed here, so any component of two or more states found below
            // is a real loop, and a component of one state is not.
            if (a->to == s && IsConstraint(a->type)) {
                ReNfaFreeArc(nfa, a);
            }
        }
        s->mark = 0;
        s->low = 0;
        s->onStack = false;
    }
    // One level of a depth-first search for strongly connected components, done without recursion:
    // the state and the next out-arc to try.
    struct Frame {
        ReNfaState *s;
        ReNfaArc *next;
    };
    Frame *frames = nullptr;
    size_t frameCount = 0, frameAlloc = 0;
    // Visited states not yet assigned to a component, in visiting order. It is separate from
    // frames, as a state can stay here after its own frame is finished.
    Stack scc;
    int index = 0;
    ReNfaState *found = nullptr;
    bool failed = false;
    auto visit = [&](ReNfaState *s) {
        if (frameCount == frameAlloc) {
            size_t n = frameAlloc == 0 ? 64 : frameAlloc * 2;
            Frame *grown = (Frame *)ReRealloc(frames, n * sizeof(Frame));
            if (grown == nullptr) {
                return false;
            }
            frames = grown;
            frameAlloc = n;
        }
        // The mark is the visiting order from 1, so 0 still means unvisited. The low value is the
        // smallest mark the state is known to reach among states still on the stack.
        s->mark = s->low = ++index;
        s->onStack = true;
        frames[frameCount].s = s;
        frames[frameCount].next = s->outs;
        frameCount++;
        return scc.Push(s);
    };
    for (ReNfaState *root = nfa->states; root != nullptr && found == nullptr && !failed;
         root = root->next) {
        if (root->mark != 0) {
            continue;
        }
        if (!visit(root)) {
            failed = true;
            break;
        }
        while (frameCount > 0 && found == nullptr) {
            Frame &f = frames[frameCount - 1];
            ReNfaArc *a = f.next;
            while (a != nullptr && !IsConstraint(a->type)) {
                a = a->outNext;
            }
            if (a != nullptr) {
                // The position is saved before visit is called, because visit may reallocate
                // frames and leave the reference f dangling.
                f.next = a->outNext;
                ReNfaState *w = a->to;
                if (w->mark == 0) {
                    if (!visit(w)) {
                        failed = true;
                        break;
                    }
                } else if (w->onStack && w->mark < f.s->low) {
                    f.s->low = w->mark;
                }
                continue;
            }
            ReNfaState *v = f.s;
            frameCount--;
            // What a finished state can reach, its parent can reach too.
            if (frameCount > 0 && v->low < frames[frameCount - 1].s->low) {
                frames[frameCount - 1].s->low = v->low;
            }
            // A state whose low value is still its own mark is the root of its component, and its
            // members lie above it on the stack. For A to B and back to A the marks are 1 and 2;
            // B's low becomes 1 and passes to A. A then pops both states, and two members make a
            // loop.
            if (v->low == v->mark) {
                size_t members = 0;
                ReNfaState *w;
                do {
                    w = scc.items[--scc.count];
                    w->onStack = false;
                    members++;
                } while (w != v);
                if (members > 1) {
                    found = v;
                }
            }
        }
    }
    ReFree(frames);
    if (failed) {
        SetError(nfa, REG_ESPACE);
        return nullptr;
    }
    return found;
}

/* Breaks every constraint loop through r: the states of r's loops get clones that r's
 * constraint arcs lead to instead, and from the clones no constraint arc returns to r. */
void BreakConstraintLoop(ReNfa *nfa, ReNfaState *r) {
    for (ReNfaState *s = nfa->states; s != nullptr; s = s->next) {
        s->mark = 0;
    }
    /* mark 1: reached from r by constraint arcs; 3: also reaching r */
    Stack work;
    r->mark = 1;
    bool ok = work.Push(r);
    while (ok && work.count > 0) {
        ReNfaState *s = work.items[--work.count];
        for (ReNfaArc *a = s->outs; a != nullptr; a = a->outNext) {
            if (IsConstraint(a->type) && a->to->mark == 0) {
                a->to->mark = 1;
                ok = work.Push(a->to);
                if (!ok) {
                    break;
                }
            }
        }
    }
    // The second walk goes backward from r and accepts only states with mark 1. Those that end
    // with 3 can be reached from r and can reach it by constraint arcs, so they are the states of
    // its loops.
    r->mark = 3;
    ok = ok && work.Push(r);
    while (ok && work.count > 0) {
        ReNfaState *s = work.items[--work.count];
        for (ReNfaArc *a = s->ins; a != nullptr; a = a->inNext) {
            if (IsConstraint(a->type) && a->from->mark == 1) {
                a->from->mark = 3;
                ok = work.Push(a->from);
                if (!ok) {
                    break;
                }
            }
        }
    }
    Stack loop;
    // The loop states are collected before any clone exists, since new states would change the
    // list being walked.
    for (ReNfaState *s = nfa->states; s != nullptr && ok; s = s->next) {
        if (s->mark == 3 && s != r) {
            ok = loop.Push(s);
        }
    }
    if (!ok) {
        SetError(nfa, REG_ESPACE);
        return;
    }
    for (size_t i = 0; i < loop.count; i++) {
        // During the cloning, tmp of a loop state points to its clone. All the clones are made
        // before any arc is copied, so an arc between two loop states finds its target ready.
        loop.items[i]->tmp = ReNfaNewState(nfa);
        if (loop.items[i]->tmp == nullptr) {
            // The tmp links are cleared on this path too, because ReNfaMakeSearch takes a non-null
            // tmp to mean something else.
            for (size_t j = 0; j <= i; j++) {
                loop.items[j]->tmp = nullptr;
            }
            return;
        }
    }
    auto inLoop = [&](const ReNfaState *s) { return s->mark == 3 && s != r && s->tmp != nullptr; };
    for (size_t i = 0; i < loop.count; i++) {
        ReNfaState *d = loop.items[i];
        for (ReNfaArc *a = d->outs; a != nullptr; a = a->outNext) {
            bool constraint = IsConstraint(a->type);
            // This arc would close the loop again at the same text position, so the clone goes
            // without it.
            if (constraint && a->to == r) {
                continue;
            }
            // Constraint arcs inside the loop stay among the clones, while arcs that consume a
            // character lead back to the original states, since going round again is legitimate at
            // a new position. If r leads to d by a constraint, and d has a constraint arc to r and
            // a plain arc to e, the clone of d gets just the plain arc to e.
            ReNfaState *target = constraint && inLoop(a->to) ? a->to->tmp : a->to;
            ReNfaNewArc(nfa, a->type, a->colour, d->tmp, target);
        }
    }
    ReNfaArc *next;
    for (ReNfaArc *a = r->outs; a != nullptr; a = next) {
        next = a->outNext;
        if (IsConstraint(a->type) && inLoop(a->to)) {
            // The new arc is made before the old one is freed, because its type, colour and target
            // are read from the old one.
            ReNfaNewArc(nfa, a->type, a->colour, r, a->to->tmp);
            ReNfaFreeArc(nfa, a);
        }
    }
    for (size_t i = 0; i < loop.count; i++) {
        loop.items[i]->tmp = nullptr;
    }
    for (ReNfaState *s = nfa->states; s != nullptr; s = s->next) {
        s->mark = 0;
    }
}

void BreakConstraintLoops(ReNfa *nfa) {
    ReNfaState *r;
    // One call deals with the loops through a single state and others may remain, so the search
    // starts afresh until it finds none or an error is set.
    while (!ReNfaFailed(nfa) && (r = FindConstraintLoop(nfa)) != nullptr) {
        BreakConstraintLoop(nfa, r);
    }
}

/* Merges states that have the same out-arcs (forward) or the same in-arcs (backward): such
 * states are interchangeable, so one of them may take the other's arcs of the other side.
 * Keeps the constraint passes from multiplying states. */
bool MergeEquivalentOnce(ReNfa *nfa, bool forward) {
    // One candidate state with its slice of the shared keys array, given by offset and count, and
    // a hash of that slice.
    struct Entry {
        uint64_t hash;
        ReNfaState *s;
        size_t offset, count;
    };
    // A first walk adds up the arcs, so that both arrays can be allocated at full size and need no
    // growth checks while being filled.
    size_t states = 0, arcs = 0;
    for (ReNfaState *s = nfa->states; s != nullptr; s = s->next) {
        states++;
        arcs += (size_t)(forward ? s->outCount : s->inCount);
    }
    Entry *entries = (Entry *)ReAlloc((states + 1) * sizeof(Entry));
    uint64_t *keys = (uint64_t *)ReAlloc((arcs + 1) * sizeof(uint64_t));
    if (entries == nullptr || keys == nullptr) {
        ReFree(entries);
        ReFree(keys);
        SetError(nfa, REG_ESPACE);
        return false;
    }
    size_t n = 0, k = 0;
    for (ReNfaState *s = nfa->states; s != nullptr; s = s->next) {
        // Flagged states have a role of their own and are not merged. States without arcs on the
        // compared side are left out as well.
        if (s->flag != 0 || (forward ? s->outCount : s->inCount) == 0) {
            continue;
        }
        Entry &e = entries[n++];
        e.s = s;
        e.offset = k;
        for (ReNfaArc *a = forward ? s->outs : s->ins; a != nullptr;
             a = forward ? a->outNext : a->inNext) {
            ReNfaState *other = forward ? a->to : a->from;
            // Packs an arc into one integer: type in the top 8 bits, colour in the next 24, number
            // of the other end in the low 32. Type 2, colour 5 and state 7 give
            // 0x0200000500000007. States count as equal by these keys, so state numbers must be
            // unique.
            keys[k++] = ((uint64_t)(a->type & 0xFF) << 56) |
                        ((uint64_t)(a->colour & 0xFFFFFF) << 32) | (uint32_t)other->number;
        }
        e.count = k - e.offset;
        // Sorting makes the comparison independent of the order in which the arcs are linked.
        std::sort(keys + e.offset, keys + k);
        uint64_t h = 1469598103934665603ull;
        for (size_t i = e.offset; i < k; i++) {
            h = (h ^ keys[i]) * 1099511628211ull;
        }
        e.hash = h;
    }
    // Equal hashes become neighbours. Ordering ties by state number rather than by address keeps
    // the choice of surviving state the same from run to run.
    std::sort(entries, entries + n, [](const Entry &x, const Entry &y) {
        return x.hash != y.hash ? x.hash < y.hash : x.s->number < y.s->number;
    });
    bool merged = false;
    for (size_t i = 0; i < n && !ReNfaFailed(nfa);) {
        size_t j = i + 1;
        while (j < n && entries[j].hash == entries[i].hash) {
            j++;
        }
        for (size_t a = i; a < j; a++) {
            if (entries[a].s == nullptr) {
                continue;
            }
            for (size_t b = a + 1; b < j; b++) {
                // Equal hashes merely suggest equal arcs, and the full comparison decides. The
                // keys are not updated after a merge, yet stay comparable: two states that both
                // listed the dropped state now both lead to the kept one.
                if (entries[b].s == nullptr || entries[b].count != entries[a].count ||
                    memcmp(keys + entries[a].offset, keys + entries[b].offset,
                           entries[a].count * sizeof(uint64_t)) != 0) {
                    continue;
                }
                ReNfaState *keep = entries[a].s;
                ReNfaState *drop = entries[b].s;
                // Equal keys mean that keep has the same arcs as drop. If one of them leads to
                // drop, removing drop would take that arc from keep as well, so pairs linked to
                // themselves or to each other are left alone.
                bool loops = false;
                for (ReNfaArc *x = forward ? drop->outs : drop->ins; x != nullptr;
                     x = forward ? x->outNext : x->inNext) {
                    ReNfaState *other = forward ? x->to : x->from;
                    loops = loops || other == drop || other == keep;
                }
                if (loops) {
                    continue;
                }
                if (forward) {
                    ReNfaMoveIns(nfa, drop, keep);
                } else {
                    ReNfaMoveOuts(nfa, drop, keep);
                }
                ReNfaDropState(nfa, drop);
                // A null state marks the entry as used up, so neither loop picks the freed state
                // again.
                entries[b].s = nullptr;
                merged = true;
            }
        }
        i = j;
    }
    ReFree(entries);
    ReFree(keys);
    return merged;
}

void MergeEquivalent(ReNfa *nfa) {
    // Merging on one side can make states equal on the other, hence the repetition. Stopping after
    // eight rounds is harmless, as a missed merge costs size and not correctness.
    for (int round = 0; round < 8 && !ReNfaFailed(nfa); round++) {
        bool a = MergeEquivalentOnce(nfa, true);
        bool b = MergeEquivalentOnce(nfa, false);
        if (!a && !b) {
            break;
        }
    }
}

// The outcomes for a path through both arcs: it cannot match, the arc already guarantees the
// constraint, or both conditions must be kept and change places.
enum { INCOMPATIBLE = 1, SATISFIED, COMPATIBLE };

/* How a constraint meets an adjacent arc. */
int Combine(const ReNfaArc *con, const ReNfaArc *a) {
    int ct = con->type;
    int at = a->type;
    switch (ct) {
    // A character consumed or required just before this position rules out a start, so plain and
    // behind arcs are incompatible. Two start anchors agree only when they are of the same kind,
    // which the colour field tells.
    case RE_ARC_BOS:
        if (at == RE_ARC_BOS) {
            return con->colour == a->colour ? SATISFIED : INCOMPATIBLE;
        }
        if (at == RE_ARC_EOS || at == RE_ARC_AHEAD || at == RE_ARC_LACON) {
            return COMPATIBLE;
        }
        return INCOMPATIBLE;
    case RE_ARC_EOS:
        if (at == RE_ARC_EOS) {
            return con->colour == a->colour ? SATISFIED : INCOMPATIBLE;
        }
        if (at == RE_ARC_BOS || at == RE_ARC_BEHIND || at == RE_ARC_LACON) {
            return COMPATIBLE;
        }
        return INCOMPATIBLE;
    // An ahead constraint on colour 5 that meets a plain arc of colour 5 is satisfied, because
    // that arc consumes the very character asked for. Colour 6 is incompatible, and so is an end
    // anchor, after which no character follows.
    case RE_ARC_AHEAD:
        if (at == RE_ARC_AHEAD || at == RE_ARC_PLAIN) {
            return con->colour == a->colour ? SATISFIED : INCOMPATIBLE;
        }
        if (at == RE_ARC_BOS || at == RE_ARC_BEHIND || at == RE_ARC_LACON) {
            return COMPATIBLE;
        }
        return INCOMPATIBLE;
    case RE_ARC_BEHIND:
        if (at == RE_ARC_BEHIND || at == RE_ARC_PLAIN) {
            return con->colour == a->colour ? SATISFIED : INCOMPATIBLE;
        }
        if (at == RE_ARC_EOS || at == RE_ARC_AHEAD || at == RE_ARC_LACON) {
            return COMPATIBLE;
        }
        return INCOMPATIBLE;
    // PullBack and PushForward move just the four types above, so look-around constraints do not
    // get here as the moving arc.
    default:
        return INCOMPATIBLE;
    }
}

/* Pulling a constraint back and pushing it forward are one walk seen from either end of it.
   The near state is the one the constraint moves past (its from-state when pulling), the
   far state its other end, and the walk visits the near state's arcs on the side away from
   the constraint (its in-arcs when pulling). */
struct ConstraintMove {
    ReNfaState *ReNfaArc::*nearEnd;  /* of the constraint: from (pull) or to (push) */
    ReNfaState *ReNfaArc::*farEnd;
    ReNfaArc *ReNfaState::*arcs;     /* the near state's arcs to walk: ins or outs */
    ReNfaArc *ReNfaArc::*arcNext;
    ReNfaArc *ReNfaState::*ownArcs;  /* the near state's arcs on the constraint's side */
    int ReNfaState::*arcCount;
    int ReNfaState::*ownCount;
    void (*copyArcs)(ReNfa *, ReNfaState *, ReNfaState *);
    void (*moveArcs)(ReNfa *, ReNfaState *, ReNfaState *);
    bool pulling;

    /* Copies an arc between two states given in the walk's direction. */
    void Link(ReNfa *nfa, ReNfaArc *arc, ReNfaState *nearSide, ReNfaState *farSide) const {
        // ReNfaCopyArc takes the from-state first. The near state is the from end when pulling and
        // the to end when pushing, so the arguments swap.
        if (pulling) {
            ReNfaCopyArc(nfa, arc, nearSide, farSide);
        } else {
            ReNfaCopyArc(nfa, arc, farSide, nearSide);
        }
    }
};

const ConstraintMove kPull = {&ReNfaArc::from,   &ReNfaArc::to,       &ReNfaState::ins,
                              &ReNfaArc::inNext, &ReNfaState::outs,   &ReNfaState::inCount,
                              &ReNfaState::outCount, ReNfaCopyIns,    ReNfaMoveIns,
                              true};
const ConstraintMove kPush = {&ReNfaArc::to,      &ReNfaArc::from,     &ReNfaState::outs,
                              &ReNfaArc::outNext, &ReNfaState::ins,    &ReNfaState::outCount,
                              &ReNfaState::inCount, ReNfaCopyOuts,     ReNfaMoveOuts,
                              false};

bool MoveConstraint(ReNfa *nfa, ReNfaArc *con, const ConstraintMove &m) {
    ReNfaState *nearState = con->*m.nearEnd;
    ReNfaState *farState = con->*m.farEnd;
    // A constraint from a state to itself adds nothing to a path, and deleting it counts as
    // progress.
    if (nearState == farState) {
        ReNfaFreeArc(nfa, con);
        return true;
    }
    // The constraint has come as far as it can, to a flagged state. Reporting no move is what lets
    // the passes come to an end.
    if (nearState->flag != 0) {
        return false;
    }
    // No path runs through the constraint from this side, so it can go.
    if (nearState->*m.arcCount == 0) {
        ReNfaFreeArc(nfa, con);
        return true;
    }
    // The other arcs on this side must not come under the constraint. A new state takes copies of
    // the walked arcs and the constraint alone, and the original keeps the rest.
    if (nearState->*m.ownCount > 1) {
        /* The near state has other arcs on the constraint's side: split it. */
        ReNfaState *s = ReNfaNewState(nfa);
        if (s == nullptr) {
            return false;
        }
        m.copyArcs(nfa, nearState, s);
        m.Link(nfa, con, s, farState);
        ReNfaFreeArc(nfa, con);
        if (ReNfaFailed(nfa)) {
            return false;
        }
        nearState = s;
        // The new state has a single arc on this side, so the head of that list is the copied
        // constraint.
        con = nearState->*m.ownArcs;
    }
    ReNfaArc *next;
    for (ReNfaArc *a = nearState->*m.arcs; a != nullptr && !ReNfaFailed(nfa); a = next) {
        next = a->*m.arcNext;
        switch (Combine(con, a)) {
        case INCOMPATIBLE:
            ReNfaFreeArc(nfa, a);
            break;
        case SATISFIED:
            break;
        // The two arcs change places around a new state. When pulling, x -$-> n -^-> f becomes x
        // -^-> s -$-> f, and a later pass can take the "^" further back past x.
        case COMPATIBLE: {
            ReNfaState *s = ReNfaNewState(nfa);
            if (s == nullptr) {
                return false;
            }
            m.Link(nfa, a, s, farState);
            /* a's own near-end member names its end away from the near state */
            m.Link(nfa, con, a->*m.nearEnd, s);
            ReNfaFreeArc(nfa, a);
            break;
        }
        }
    }
    if (ReNfaFailed(nfa)) {
        return false;
    }
    // The arcs still on the near state are those that satisfy the constraint. They now lead
    // directly to the far state, and the constraint disappears together with the near state.
    m.moveArcs(nfa, nearState, farState);
    ReNfaDropState(nfa, nearState);
    return true;
}

/* Moves a "^" or behind constraint back past its from-state's in-arcs. */
bool Pull(ReNfa *nfa, ReNfaArc *con) {
    return MoveConstraint(nfa, con, kPull);
}

/* Moves a "$" or ahead constraint forward past its to-state's out-arcs. */
bool Push(ReNfa *nfa, ReNfaArc *con) {
    return MoveConstraint(nfa, con, kPush);
}

/* Passes allowed to the constraint passes: enough for any chain of constraints in an automaton
 * without constraint loops; a guard that only a fault would exhaust. */
long PassBudget(const ReNfa *nfa) {
    long arcs = 0;
    for (const ReNfaState *s = nfa->states; s != nullptr; s = s->next) {
        arcs += s->outCount;
    }
    // For 10 states and 15 arcs this allows 2 * 25 + 16 = 66 passes.
    return 2 * ((long)nfa->liveStates + arcs) + 16;
}

/* States the constraint passes may grow the automaton to. Constraints that meet in many
 * combinations (stacked repetitions of anchors and word constraints) multiply states; beyond
 * this the pattern is reported as too large (REG_ESPACE) rather than worked on for long. */
int GrowthLimit(const ReNfa *nfa) {
    // An automaton of 100 states may grow to 16 * 100 + 4096 = 5696. The constant leaves small
    // patterns ample room.
    long limit = 16L * nfa->liveStates + 4096;
    return limit > RE_MAX_NFA_STATES ? RE_MAX_NFA_STATES : (int)limit;
}

/* Runs one constraint pass over every state until nothing moves: moveState moves the
 * constraints of one state and tells whether it did. Stops with an error when the passes
 * run too long or the automaton grows past its limit. */
template <typename MoveState>
bool RunConstraintPasses(ReNfa *nfa, MoveState moveState) {
    StateList list;
    bool progress = true;
    // Both limits are computed from the size on entry, so growth during the passes does not raise
    // them.
    long passes = PassBudget(nfa);
    int limit = GrowthLimit(nfa);
    while (progress && !ReNfaFailed(nfa)) {
        progress = false;
        if (--passes < 0) {
            SetError(nfa, REG_ASSERT);
            return false;
        }
        if (!list.Take(nfa)) {
            SetError(nfa, REG_ESPACE);
            return false;
        }
        // States created during this pass are not in the snapshot. The moves that create them
        // count as progress, so the next pass meets them.
        for (size_t i = 0; i < list.count && !ReNfaFailed(nfa); i++) {
            ReNfaState *s = list.items[i];
            if (s->freed) {
                continue;
            }
            // Tested before each state and not once a pass, since a single pass over many states
            // can multiply the automaton.
            if (nfa->liveStates > limit) {
                SetError(nfa, REG_ESPACE);
                return false;
            }
            if (moveState(s)) {
                progress = true;
            }
        }
        MergeEquivalent(nfa);
    }
    return !ReNfaFailed(nfa);
}

void PullBack(ReNfa *nfa) {
    bool done = RunConstraintPasses(nfa, [nfa](ReNfaState *s) {
        bool moved = false;
        ReNfaArc *next;
        for (ReNfaArc *a = s->outs; a != nullptr && !ReNfaFailed(nfa); a = next) {
            next = a->outNext;
            if (a->type == RE_ARC_BOS || a->type == RE_ARC_BEHIND) {
                // Read before the move, because Pull drops s itself when the constraint is its one
                // out-arc. With more out-arcs Pull splits off a new state, s survives, and the
                // walk can go on.
                bool single = s->outCount == 1;
                if (Pull(nfa, a)) {
                    moved = true;
                }
                if (single) {
                    break;
                }
            }
        }
        return moved;
    });
    if (!done) {
        return;
    }
    ReNfaArc *next;
    // The start anchors that are left on pre become plain arcs on the special start colours. The
    // anchor's colour field serves as the index into startColour.
    for (ReNfaArc *a = nfa->pre->outs; a != nullptr; a = next) {
        next = a->outNext;
        if (a->type == RE_ARC_BOS) {
            ReNfaNewArc(nfa, RE_ARC_PLAIN, nfa->startColour[a->colour], a->from, a->to);
            ReNfaFreeArc(nfa, a);
        }
    }
}

void PushForward(ReNfa *nfa) {
    bool done = RunConstraintPasses(nfa, [nfa](ReNfaState *s) {
        bool moved = false;
        ReNfaArc *next;
        for (ReNfaArc *a = s->ins; a != nullptr && !ReNfaFailed(nfa); a = next) {
            next = a->inNext;
            if (a->type == RE_ARC_EOS || a->type == RE_ARC_AHEAD) {
                // The same precaution as in PullBack, seen from the other end: Push drops s when
                // the constraint is its one in-arc.
                bool single = s->inCount == 1;
                if (Push(nfa, a)) {
                    moved = true;
                }
                if (single) {
                    break;
                }
            }
        }
        return moved;
    });
    if (!done) {
        return;
    }
    ReNfaArc *next;
    // End anchors that have arrived at post become plain arcs on the special end colours, in the
    // same way.
    for (ReNfaArc *a = nfa->post->ins; a != nullptr; a = next) {
        next = a->inNext;
        if (a->type == RE_ARC_EOS) {
            ReNfaNewArc(nfa, RE_ARC_PLAIN, nfa->endColour[a->colour], a->from, a->to);
            ReNfaFreeArc(nfa, a);
        }
    }
}

int Analyse(ReNfa *nfa) {
    // This relies on the Cleanup just before: with dead states gone, a pre without out-arcs means
    // that no path leads to post.
    if (nfa->pre->outs == nullptr) {
        return REG_UIMPOSSIBLE;
    }
    // The arc out of pre and the arc into post stand for the context around a match. A path of
    // just these two arcs has nothing between them, so the match can be empty. A pattern for one
    // character needs a third arc.
    for (ReNfaArc *a = nfa->pre->outs; a != nullptr; a = a->outNext) {
        for (ReNfaArc *b = a->to->outs; b != nullptr; b = b->outNext) {
            if (b->to == nfa->post) {
                return REG_UEMPTYMATCH;
            }
        }
    }
    return 0;
}

} // namespace

// The order matters. Combine calls an empty arc incompatible, so empty arcs left in place would
// make the constraint passes delete valid paths, and constraint loops must be broken before
// anything is moved. The middle Cleanup also shrinks the size from which the pass limits are
// computed. The last one removes the dead ends left by deleted arcs, as Analyse requires.
int ReNfaSimplify(ReNfa *nfa) {
    Cleanup(nfa);
    FixEmpties(nfa);
    BreakConstraintLoops(nfa);
    Cleanup(nfa);
    PullBack(nfa);
    PushForward(nfa);
    Cleanup(nfa);
    if (ReNfaFailed(nfa)) {
        // Zero here does not mean success: the failure is recorded in the automaton's error code,
        // which the caller has to check.
        return 0;
    }
    return Analyse(nfa);
}

// Turns the automaton into one that can find where a match begins anywhere in the text. The result
// tells whether each way out of pre requires a start colour; false is also returned when the
// automaton had already failed.
bool ReNfaMakeSearch(ReNfa *nfa) {
    if (ReNfaFailed(nfa)) {
        return false;
    }
    ReNfaState *pre = nfa->pre;
    bool anchored = true;
    for (ReNfaArc *a = pre->outs; a != nullptr; a = a->outNext) {
        if (a->colour != nfa->startColour[0] && a->colour != nfa->startColour[1]) {
            anchored = false;
            break;
        }
    }
    if (!anchored) {
        // Loops on pre over the ordinary colours and both start colours let the search skip any
        // amount of text before a match. An anchored pattern can begin at the start alone and does
        // without them.
        ReNfaAddAllColourArcs(nfa, nfa->cm, RE_ARC_PLAIN, RE_NO_COLOUR, pre, pre);
        ReNfaNewArc(nfa, RE_ARC_PLAIN, nfa->startColour[0], pre, pre);
        ReNfaNewArc(nfa, RE_ARC_PLAIN, nfa->startColour[1], pre, pre);
    }
    /* states entered from pre must be entered only from pre */
    Stack split;
    for (ReNfaArc *a = pre->outs; a != nullptr; a = a->outNext) {
        ReNfaState *s = a->to;
        // The loops just added lead back to pre and are skipped. A non-null tmp means the state is
        // already queued, as happens when pre reaches it by several colours.
        if (s == pre || s->tmp != nullptr) {
            continue;
        }
        bool other = false;
        for (ReNfaArc *b = s->ins; b != nullptr; b = b->inNext) {
            if (b->from != pre) {
                other = true;
                break;
            }
        }
        if (other) {
            s->tmp = s;
            if (!split.Push(s)) {
                SetError(nfa, REG_ESPACE);
                break;
            }
        }
    }
    // The loop runs to its end even after a failure, so that tmp is cleared on the queued states.
    for (size_t i = 0; i < split.count; i++) {
        ReNfaState *s = split.items[i];
        s->tmp = nullptr;
        if (ReNfaFailed(nfa)) {
            continue;
        }
        ReNfaState *s2 = ReNfaNewState(nfa);
        if (s2 == nullptr) {
            continue;
        }
        // The copy s2 has the same ways out and takes over the in-arcs that do not come from pre,
        // so s is left with those from pre. If s had an arc to itself, the copy first gives s2 an
        // arc to s; the walk below then redirects both arcs to s2.
        ReNfaCopyOuts(nfa, s, s2);
        ReNfaArc *next;
        for (ReNfaArc *a = s->ins; a != nullptr; a = next) {
            next = a->inNext;
            if (a->from != pre) {
                ReNfaCopyArc(nfa, a, a->from, s2);
                ReNfaFreeArc(nfa, a);
            }
        }
    }
    return anchored;
}
