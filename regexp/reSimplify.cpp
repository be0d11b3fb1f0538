/* Optimisation of an automaton: clean-up of useless states, removal of empty arcs, resolution
 * of anchors and look-behind/look-ahead constraints, analysis, and the search automaton. */
#include "reInt.h"

namespace {

/* A snapshot of the state list, so that passes may free and create states as they go. */
struct StateList {
    ReNfaState **items = nullptr;
    size_t count = 0;
    ~StateList() { ReFree(items); }
    bool Take(ReNfa *nfa) {
        ReFree(items);
        items = nullptr;
        count = 0;
        size_t n = (size_t)nfa->liveStates;
        items = (ReNfaState **)ReAlloc((n + 1) * sizeof(ReNfaState *));
        if (items == nullptr) {
            return false;
        }
        for (ReNfaState *s = nfa->states; s != nullptr && count < n; s = s->next) {
            items[count++] = s;
        }
        return true;
    }
};

struct Stack {
    ReNfaState **items = nullptr;
    size_t count = 0, alloc = 0;
    ~Stack() { ReFree(items); }
    bool Push(ReNfaState *s) {
        if (count == alloc) {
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

void SetError(ReNfa *nfa, int code) {
    if (*nfa->errPtr == 0) {
        *nfa->errPtr = code;
    }
}

/* Drops every ordinary state that is not on a path from pre to post, then renumbers. */
void Cleanup(ReNfa *nfa) {
    if (ReNfaFailed(nfa)) {
        return;
    }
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
                a->to->mark = 1;
                if (!work.Push(a->to)) {
                    SetError(nfa, REG_ESPACE);
                    return;
                }
            }
        }
    }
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
        next = s->next;
        if (s->flag == 0 && s->mark != 2) {
            ReNfaDropState(nfa, s);
        }
    }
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
    bool useFrom = true;
    if (from->outCount > to->inCount) {
        useFrom = false;
    } else if (from->outCount == to->inCount && from->inCount > to->outCount) {
        useFrom = false;
    }
    if (from->flag != 0) {
        useFrom = false;
    } else if (to->flag != 0) {
        useFrom = true;
    }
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
    while (progress && !ReNfaFailed(nfa)) {
        progress = false;
        if (!list.Take(nfa)) {
            SetError(nfa, REG_ESPACE);
            return;
        }
        for (size_t i = 0; i < list.count && !ReNfaFailed(nfa); i++) {
            ReNfaState *s = list.items[i];
            if (s->freed) {
                continue;
            }
            ReNfaArc *next;
            for (ReNfaArc *a = s->outs; a != nullptr && !ReNfaFailed(nfa); a = next) {
                next = a->outNext;
                if (a->type == RE_ARC_EMPTY) {
                    progress = true;
                    if (Unempty(nfa, a)) {
                        break;
                    }
                }
            }
        }
    }
}

enum { INCOMPATIBLE = 1, SATISFIED, COMPATIBLE };

/* How a constraint meets an adjacent arc. */
int Combine(const ReNfaArc *con, const ReNfaArc *a) {
    int ct = con->type;
    int at = a->type;
    switch (ct) {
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
    default:
        return INCOMPATIBLE;
    }
}

/* Moves a "^" or behind constraint back past its from-state's in-arcs. */
bool Pull(ReNfa *nfa, ReNfaArc *con) {
    ReNfaState *from = con->from;
    ReNfaState *to = con->to;
    if (from == to) {
        ReNfaFreeArc(nfa, con);
        return true;
    }
    if (from->flag != 0) {
        return false;
    }
    if (from->inCount == 0) {
        ReNfaFreeArc(nfa, con);
        return true;
    }
    if (from->outCount > 1) {
        ReNfaState *s = ReNfaNewState(nfa);
        if (s == nullptr) {
            return false;
        }
        ReNfaCopyIns(nfa, from, s);
        ReNfaCopyArc(nfa, con, s, to);
        ReNfaFreeArc(nfa, con);
        if (ReNfaFailed(nfa)) {
            return false;
        }
        from = s;
        con = from->outs;
    }
    ReNfaArc *next;
    for (ReNfaArc *a = from->ins; a != nullptr && !ReNfaFailed(nfa); a = next) {
        next = a->inNext;
        switch (Combine(con, a)) {
        case INCOMPATIBLE:
            ReNfaFreeArc(nfa, a);
            break;
        case SATISFIED:
            break;
        case COMPATIBLE: {
            ReNfaState *s = ReNfaNewState(nfa);
            if (s == nullptr) {
                return false;
            }
            ReNfaCopyArc(nfa, a, s, to);
            ReNfaCopyArc(nfa, con, a->from, s);
            ReNfaFreeArc(nfa, a);
            break;
        }
        }
    }
    if (ReNfaFailed(nfa)) {
        return false;
    }
    ReNfaMoveIns(nfa, from, to);
    ReNfaDropState(nfa, from);
    return true;
}

/* Moves a "$" or ahead constraint forward past its to-state's out-arcs. */
bool Push(ReNfa *nfa, ReNfaArc *con) {
    ReNfaState *from = con->from;
    ReNfaState *to = con->to;
    if (from == to) {
        ReNfaFreeArc(nfa, con);
        return true;
    }
    if (to->flag != 0) {
        return false;
    }
    if (to->outCount == 0) {
        ReNfaFreeArc(nfa, con);
        return true;
    }
    if (to->inCount > 1) {
        ReNfaState *s = ReNfaNewState(nfa);
        if (s == nullptr) {
            return false;
        }
        ReNfaCopyOuts(nfa, to, s);
        ReNfaCopyArc(nfa, con, from, s);
        ReNfaFreeArc(nfa, con);
        if (ReNfaFailed(nfa)) {
            return false;
        }
        to = s;
        con = to->ins;
    }
    ReNfaArc *next;
    for (ReNfaArc *a = to->outs; a != nullptr && !ReNfaFailed(nfa); a = next) {
        next = a->outNext;
        switch (Combine(con, a)) {
        case INCOMPATIBLE:
            ReNfaFreeArc(nfa, a);
            break;
        case SATISFIED:
            break;
        case COMPATIBLE: {
            ReNfaState *s = ReNfaNewState(nfa);
            if (s == nullptr) {
                return false;
            }
            ReNfaCopyArc(nfa, con, s, a->to);
            ReNfaCopyArc(nfa, a, from, s);
            ReNfaFreeArc(nfa, a);
            break;
        }
        }
    }
    if (ReNfaFailed(nfa)) {
        return false;
    }
    ReNfaMoveOuts(nfa, to, from);
    ReNfaDropState(nfa, to);
    return true;
}

/* Passes allowed to the constraint passes: enough for any chain of constraints in the automaton
 * as built, so that only constraint loops, which would otherwise be pulled round forever,
 * exhaust it. */
long PassBudget(const ReNfa *nfa) {
    long arcs = 0;
    for (const ReNfaState *s = nfa->states; s != nullptr; s = s->next) {
        arcs += s->outCount;
    }
    return 2 * ((long)nfa->liveStates + arcs) + 16;
}

void PullBack(ReNfa *nfa) {
    StateList list;
    bool progress = true;
    long passes = PassBudget(nfa);
    while (progress && !ReNfaFailed(nfa)) {
        progress = false;
        if (--passes < 0) {
            /* constraints that only chase one another round a loop */
            SetError(nfa, REG_ESPACE);
            return;
        }
        if (!list.Take(nfa)) {
            SetError(nfa, REG_ESPACE);
            return;
        }
        for (size_t i = 0; i < list.count && !ReNfaFailed(nfa); i++) {
            ReNfaState *s = list.items[i];
            if (s->freed) {
                continue;
            }
            ReNfaArc *next;
            for (ReNfaArc *a = s->outs; a != nullptr && !ReNfaFailed(nfa); a = next) {
                next = a->outNext;
                if (a->type == RE_ARC_BOS || a->type == RE_ARC_BEHIND) {
                    bool single = s->outCount == 1;
                    if (Pull(nfa, a)) {
                        progress = true;
                    }
                    if (single) {
                        break;
                    }
                }
            }
        }
    }
    if (ReNfaFailed(nfa)) {
        return;
    }
    ReNfaArc *next;
    for (ReNfaArc *a = nfa->pre->outs; a != nullptr; a = next) {
        next = a->outNext;
        if (a->type == RE_ARC_BOS) {
            ReNfaNewArc(nfa, RE_ARC_PLAIN, nfa->startColour[a->colour], a->from, a->to);
            ReNfaFreeArc(nfa, a);
        }
    }
}

void PushForward(ReNfa *nfa) {
    StateList list;
    bool progress = true;
    long passes = PassBudget(nfa);
    while (progress && !ReNfaFailed(nfa)) {
        progress = false;
        if (--passes < 0) {
            /* constraints that only chase one another round a loop */
            SetError(nfa, REG_ESPACE);
            return;
        }
        if (!list.Take(nfa)) {
            SetError(nfa, REG_ESPACE);
            return;
        }
        for (size_t i = 0; i < list.count && !ReNfaFailed(nfa); i++) {
            ReNfaState *s = list.items[i];
            if (s->freed) {
                continue;
            }
            ReNfaArc *next;
            for (ReNfaArc *a = s->ins; a != nullptr && !ReNfaFailed(nfa); a = next) {
                next = a->inNext;
                if (a->type == RE_ARC_EOS || a->type == RE_ARC_AHEAD) {
                    bool single = s->inCount == 1;
                    if (Push(nfa, a)) {
                        progress = true;
                    }
                    if (single) {
                        break;
                    }
                }
            }
        }
    }
    if (ReNfaFailed(nfa)) {
        return;
    }
    ReNfaArc *next;
    for (ReNfaArc *a = nfa->post->ins; a != nullptr; a = next) {
        next = a->inNext;
        if (a->type == RE_ARC_EOS) {
            ReNfaNewArc(nfa, RE_ARC_PLAIN, nfa->endColour[a->colour], a->from, a->to);
            ReNfaFreeArc(nfa, a);
        }
    }
}

int Analyse(ReNfa *nfa) {
    if (nfa->pre->outs == nullptr) {
        return REG_UIMPOSSIBLE;
    }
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

int ReNfaSimplify(ReNfa *nfa) {
    Cleanup(nfa);
    FixEmpties(nfa);
    PullBack(nfa);
    PushForward(nfa);
    Cleanup(nfa);
    if (ReNfaFailed(nfa)) {
        return 0;
    }
    return Analyse(nfa);
}

void ReNfaMakeSearch(ReNfa *nfa) {
    if (ReNfaFailed(nfa)) {
        return;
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
        ReNfaAddAllColourArcs(nfa, nfa->cm, RE_ARC_PLAIN, RE_NO_COLOUR, pre, pre);
        ReNfaNewArc(nfa, RE_ARC_PLAIN, nfa->startColour[0], pre, pre);
        ReNfaNewArc(nfa, RE_ARC_PLAIN, nfa->startColour[1], pre, pre);
    }
    /* states entered from pre must be entered only from pre */
    Stack split;
    for (ReNfaArc *a = pre->outs; a != nullptr; a = a->outNext) {
        ReNfaState *s = a->to;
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
}
