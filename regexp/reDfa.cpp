/* The lazy DFA: sets of automaton states built on demand and kept from run to run, their
 * transitions, the cache's victim rule, lookahead evaluation and the two scans. */
#include "reInt.h"

#include <string.h>

namespace {

/* The transition into no state at all: kept in a set's transitions once found, like any
 * other, but never a set of the cache (nothing links back to it, it is never a victim). */
ReStateSet deadEnd;

inline bool IsDeadEnd(const ReStateSet *ss) { return ss == &deadEnd; }

inline ReStateSet *SetAt(const ReDfa *d, int i) {
    if (d->small) {
        return (ReStateSet *)(d->sets + (size_t)i * d->setStride);
    }
    return d->setPtrs[i];
}

/* Where a set was last entered in the current scan, or -1. */
inline long SeenAt(const ReDfa *d, const ReStateSet *ss) {
    return (uint32_t)(ss->seen >> 32) == d->scan ? (long)(uint32_t)ss->seen : -1;
}

inline void MarkSeen(const ReDfa *d, ReStateSet *ss, long cp) {
    ss->seen = ((uint64_t)d->scan << 32) | (uint32_t)cp;
}

inline bool TestBit(const uint32_t *bits, int i) { return (bits[i >> 5] >> (i & 31)) & 1u; }
inline void SetBit(uint32_t *bits, int i) { bits[i >> 5] |= 1u << (i & 31); }

uint32_t Hash(const uint32_t *bits, int words) {
    if (words == 1) {
        return bits[0];
    }
    uint32_t h = 0;
    for (int i = 0; i < words; i++) {
        h ^= bits[i];
    }
    return h;
}

/* Blocks of one size class start at the same place within a page, so the first sets of
 * DFAs used together in one match would share cache lines of the same associativity set
 * and evict each other. Each block puts its sets a different number of lines in, within
 * the room the allocator's power-of-two rounding leaves (no block grows a class). */
size_t BlockSkew(size_t bytes) {
    static unsigned next;
    unsigned k = __atomic_fetch_add(&next, 1u, __ATOMIC_RELAXED);
    size_t rounded = 16;
    while (rounded < bytes + 16) {
        rounded *= 2;
    }
    size_t room = rounded - 16 - bytes;
    size_t skew = (size_t)(k * 7u % 64u) * 64u;
    if (skew > room) {
        skew = room == 0 ? 0 : skew % room;
    }
    return skew & ~(size_t)63;
}

/* Storage for more sets of a large DFA: one block holding the sets with their bits, next
 * sets and back-links, each block as large as all before it. */
bool GrowSets(ReDfa *d) {
    int count = d->setsReady < 8 ? 8 : d->setsReady;
    if (count > 4096) {
        count = 4096;
    }
    if (count > d->cacheSize - d->setsReady) {
        count = d->cacheSize - d->setsReady;
    }
    if (d->setsReady + count > d->setPtrsAlloc) {
        /* room for pointers to the whole cache at once: the array is small, regrowing costly */
        int n = d->cacheSize;
        ReStateSet **grown = (ReStateSet **)ReRealloc(d->setPtrs, (size_t)n * sizeof(ReStateSet *));
        if (grown == nullptr) {
            return false;
        }
        d->setPtrs = grown;
        d->setPtrsAlloc = n;
    }
    size_t header = (sizeof(void *) + alignof(ReStateSet) - 1) & ~(alignof(ReStateSet) - 1);
    size_t setBytes = (size_t)count * d->setStride;
    size_t chainBytes = (size_t)count * (size_t)d->colourCount * sizeof(ReSetLink);
    size_t bitsBytes = (size_t)count * (size_t)d->wordsPerSet * sizeof(uint32_t);
    header += BlockSkew(header + setBytes + chainBytes + bitsBytes);
    char *block = (char *)ReAlloc(header + setBytes + chainBytes + bitsBytes);
    if (block == nullptr) {
        return false;
    }
    *(void **)block = d->blocks;
    d->blocks = block;
    char *sets = block + header;
    ReSetLink *chains = (ReSetLink *)(block + header + setBytes);
    uint32_t *bits = (uint32_t *)(block + header + setBytes + chainBytes);
    for (int k = 0; k < count; k++) {
        ReStateSet *ss = (ReStateSet *)(sets + (size_t)k * d->setStride);
        memset(ss, 0, sizeof(*ss));
        ss->outs = ReOutsOf(ss);
        ss->inChain = chains + (size_t)k * d->colourCount;
        ss->bits = bits + (size_t)k * d->wordsPerSet;
        d->setPtrs[d->setsReady + k] = ss;
    }
    d->setsReady += count;
    return true;
}

/* A set to reuse, or a fresh one (*fresh set) whose transitions are all empty. */
ReStateSet *PickSet(ReDfa *d, long cp, long start, bool *fresh) {
    *fresh = false;
    if (d->setsInUse < d->cacheSize) {
        int i = d->setsInUse;
        ReStateSet *ss;
        if (d->small) {
            ss = SetAt(d, i);
            ss->bits = &d->area->bits[i];
            ss->outs = ReOutsOf(ss);
            ss->inChain = &d->area->inChain[i * d->colourCount];
        } else {
            if (i >= d->setsReady && !GrowSets(d)) {
                ReMatchError(d->m, REG_ESPACE);
                return nullptr;
            }
            ss = SetAt(d, i);
        }
        d->setsInUse++;
        ss->flags = 0;
        ss->seen = 0;
        ss->ins.set = nullptr;
        ss->ins.colour = 0;
        /* a back-link is written with its transition and read only while that is set */
        memset(ss->outs, 0, (size_t)d->colourCount * sizeof(ss->outs[0]));
        *fresh = true;
        return ss;
    }
    /* the oldest third of the cache may go */
    long span = (long)d->cacheSize * 2 / 3;
    long ancient = cp - start > span ? cp - span : start;
    for (int pass = 0; pass < 2; pass++) {
        int from = pass == 0 ? d->nextVictim : 0;
        int to = pass == 0 ? d->cacheSize : d->nextVictim;
        for (int i = from; i < to; i++) {
            ReStateSet *ss = SetAt(d, i);
            long seen = SeenAt(d, ss);
            if ((seen < 0 || seen < ancient) && !(ss->flags & RE_SS_LOCKED)) {
                d->nextVictim = i + 1;
                return ss;
            }
        }
    }
    ReMatchError(d->m, REG_ASSERT);
    return nullptr;
}

ReStateSet *GetVacant(ReDfa *d, long cp, long start) {
    bool fresh;
    ReStateSet *ss = PickSet(d, cp, start, &fresh);
    if (ss == nullptr || fresh) {
        return ss;
    }
    /* remove the transitions into it, its own loops included */
    ReSetLink ap = ss->ins;
    while (ap.set != nullptr) {
        ReStateSet *p = ap.set;
        int co = ap.colour;
        p->outs[co] = nullptr;
        ap = p->inChain[co];
        p->inChain[co].set = nullptr;
    }
    ss->ins.set = nullptr;
    /* and its transitions out of it from the back-link chains of their targets */
    for (int co = 0; co < d->colourCount; co++) {
        ReStateSet *p = ss->outs[co];
        if (p == nullptr) {
            continue;
        }
        if (IsDeadEnd(p)) {
            ss->outs[co] = nullptr;
            continue;
        }
        if (p->ins.set == ss && p->ins.colour == co) {
            p->ins = ss->inChain[co];
        } else {
            ReSetLink last = p->ins;
            ReSetLink cur = last.set != nullptr ? last.set->inChain[last.colour] : last;
            while (cur.set != nullptr && !(cur.set == ss && cur.colour == co)) {
                last = cur;
                cur = cur.set->inChain[cur.colour];
            }
            if (cur.set != nullptr && last.set != nullptr) {
                last.set->inChain[last.colour] = ss->inChain[co];
            }
        }
        ss->outs[co] = nullptr;
        ss->inChain[co].set = nullptr;
    }
    long seen = SeenAt(d, ss);
    if ((ss->flags & RE_SS_POST) && seen > d->lastPostSeen) {
        d->lastPostSeen = seen;
    }
    if ((ss->flags & RE_SS_NOPROGRESS) && seen > d->lastNoProgressSeen) {
        d->lastNoProgressSeen = seen;
    }
    return ss;
}

ReStateSet *Initialize(ReDfa *d, long start) {
    ReStateSet *ss;
    if (d->setsInUse > 0 && (SetAt(d, 0)->flags & RE_SS_STARTER)) {
        ss = SetAt(d, 0);
    } else {
        ss = GetVacant(d, start, start);
        if (ss == nullptr) {
            return nullptr;
        }
        for (int i = 0; i < d->wordsPerSet; i++) {
            ss->bits[i] = 0;
        }
        SetBit(ss->bits, d->cnfa->pre);
        ss->hash = Hash(ss->bits, d->wordsPerSet);
        ss->flags = RE_SS_STARTER | RE_SS_LOCKED | RE_SS_NOPROGRESS;
    }
    /* a new scan number leaves every set unseen; when the numbers wrap, the marks go */
    if (++d->scan == 0) {
        for (int i = 0; i < d->setsInUse; i++) {
            SetAt(d, i)->seen = 0;
        }
        d->scan = 1;
    }
    MarkSeen(d, ss, start);
    d->lastPostSeen = -1;
    d->lastNoProgressSeen = -1;
    return ss;
}

/* Whether lookahead constraint colour (colourCount + n) holds at position cp. */
bool Lookahead(ReDfa *d, long cp, uint32_t colour) {
    ReMatcher *m = d->m;
    int n = (int)(colour - (uint32_t)d->colourCount);
    if (n <= 0 || n >= m->g->lookaheadCount) {
        ReMatchError(m, REG_ASSERT);
        return false;
    }
    const ReLookahead *la = &m->g->lookaheads[n];
    ReDfa local;
    ReDfa *sub = ReDfaAcquire(m, &la->compactNfa, &local);
    if (sub == nullptr) {
        return false;
    }
    long end = ReDfaLongest(sub, cp, m->stop, nullptr);
    ReDfaDone(m, &la->compactNfa, sub);
    if (m->err != 0) {
        return false;
    }
    return la->positive ? end >= 0 : end < 0;
}

/* The set reached from css on colour co, arriving at position cp; null when dead. */
ReStateSet *Miss(ReDfa *d, ReStateSet *css, int co, long cp, long start) {
    if (css->outs[co] != nullptr) {
        return IsDeadEnd(css->outs[co]) ? nullptr : css->outs[co];
    }
    const ReCompactNfa *cnfa = d->cnfa;
    uint32_t *work = d->work;
    for (int i = 0; i < d->wordsPerSet; i++) {
        work[i] = 0;
    }
    bool isPost = false;
    bool noProgress = true;
    bool gotState = false;
    for (int w = 0; w < d->wordsPerSet; w++) {
      for (uint32_t word = css->bits[w]; word != 0; word &= word - 1) {
        int i = w * 32 + __builtin_ctz(word);
        for (const ReCompactArc *ca = cnfa->states[i] + 1; ca->colour != RE_CARC_END; ca++) {
            if (ca->colour < (uint32_t)co) {
                continue;
            }
            if (ca->colour > (uint32_t)co) {
                break;
            }
            SetBit(work, ca->target);
            gotState = true;
            if (ca->target == cnfa->post) {
                isPost = true;
            }
            if (cnfa->states[ca->target][0].colour == 0) {
                noProgress = false;
            }
        }
      }
    }
    bool doLookaheads = gotState && (cnfa->flags & RE_CNFA_HASLACONS);
    bool sawLookaheads = false;
    while (doLookaheads) {
        doLookaheads = false;
        for (int i = 0; i < d->stateCount; i++) {
            if (!TestBit(work, i)) {
                continue;
            }
            for (const ReCompactArc *ca = cnfa->states[i] + 1; ca->colour != RE_CARC_END; ca++) {
                if (ca->colour < (uint32_t)d->colourCount) {
                    continue;
                }
                sawLookaheads = true;
                if (TestBit(work, ca->target)) {
                    continue;
                }
                if (!Lookahead(d, cp, ca->colour)) {
                    if (d->m->err != 0) {
                        return nullptr;
                    }
                    continue;
                }
                SetBit(work, ca->target);
                doLookaheads = true;
                if (ca->target == cnfa->post) {
                    isPost = true;
                }
                if (cnfa->states[ca->target][0].colour == 0) {
                    noProgress = false;
                }
            }
        }
    }
    if (!gotState) {
        /* No lookahead was looked at: the answer holds at every position. */
        css->outs[co] = &deadEnd;
        return nullptr;
    }
    uint32_t h = Hash(work, d->wordsPerSet);
    ReStateSet *p = nullptr;
    for (int i = 0; i < d->setsInUse; i++) {
        ReStateSet *ss = SetAt(d, i);
        if (ss->hash == h &&
            memcmp(ss->bits, work, (size_t)d->wordsPerSet * sizeof(uint32_t)) == 0) {
            p = ss;
            break;
        }
    }
    if (p == nullptr) {
        p = GetVacant(d, cp, start);
        if (p == nullptr) {
            return nullptr;
        }
        if (p == css) {
            ReMatchError(d->m, REG_ASSERT);
            return nullptr;
        }
        memcpy(p->bits, work, (size_t)d->wordsPerSet * sizeof(uint32_t));
        p->hash = h;
        p->flags = (isPost ? RE_SS_POST : 0) | (noProgress ? RE_SS_NOPROGRESS : 0);
    }
    if (!sawLookaheads) {
        /* results that depend on the position are never cached */
        css->outs[co] = p;
        css->inChain[co] = p->ins;
        p->ins.set = css;
        p->ins.colour = co;
    }
    return p;
}

long LastCold(const ReDfa *d) {
    long nopr = d->lastNoProgressSeen >= 0 ? d->lastNoProgressSeen : 0;
    for (int i = 0; i < d->setsInUse; i++) {
        const ReStateSet *ss = SetAt(d, i);
        long seen = SeenAt(d, ss);
        if ((ss->flags & RE_SS_NOPROGRESS) && seen > nopr) {
            nopr = seen;
        }
    }
    return nopr;
}

inline int StartColour(const ReDfa *d) {
    return d->cnfa->startColour[(d->m->eflags & REG_NOT_BOL) ? 0 : 1];
}

inline int EndColour(const ReDfa *d) {
    return d->cnfa->endColour[(d->m->eflags & REG_NOT_EOL) ? 0 : 1];
}

} // namespace

/* A DFA an automaton keeps, and whether the run owning the kept DFAs uses it now. */
struct ReDfaKeep {
    int busy;
    bool ready;
    ReDfa dfa;
};

namespace {

/* Sets up a DFA; a kept one (no matcher areas) has its small area allocated. */
bool DfaSetUp(ReDfa *d, ReMatcher *m, const ReCompactNfa *cnfa, bool kept);

} // namespace

bool ReDfaKeepMake(ReCompactNfa *cnfa) {
    cnfa->keep = (ReDfaKeep *)ReAlloc(sizeof(ReDfaKeep));
    if (cnfa->keep == nullptr) {
        return false;
    }
    memset(cnfa->keep, 0, sizeof(ReDfaKeep));
    return true;
}

void ReDfaKeepFree(ReCompactNfa *cnfa) {
    if (cnfa->keep == nullptr) {
        return;
    }
    if (cnfa->keep->ready) {
        ReDfaRelease(&cnfa->keep->dfa);
    }
    ReFree(cnfa->keep);
    cnfa->keep = nullptr;
}

bool ReDfaTakeKeeps(ReCompiled *g) {
    return __atomic_exchange_n(&g->keepsBusy, 1, __ATOMIC_ACQUIRE) == 0;
}

void ReDfaGiveKeeps(ReCompiled *g) {
    __atomic_store_n(&g->keepsBusy, 0, __ATOMIC_RELEASE);
}

ReDfa *ReDfaAcquire(ReMatcher *m, const ReCompactNfa *cnfa, ReDfa *local) {
    ReDfaKeep *keep = cnfa->keep;
    /* only the run that owns the kept DFAs reads or writes the busy marks */
    if (keep != nullptr && m->ownsKeeps && !keep->busy) {
        keep->busy = 1;
        int cacheSize = (m->eflags & REG_SMALL_CACHE) ? 7 : 2 * cnfa->stateCount;
        if (keep->ready && keep->dfa.cacheSize != cacheSize) {
            ReDfaRelease(&keep->dfa);
            keep->ready = false;
        }
        if (!keep->ready) {
            if (!DfaSetUp(&keep->dfa, m, cnfa, true)) {
                keep->busy = 0;
                return nullptr;
            }
            keep->ready = true;
        }
        keep->dfa.m = m;
        return &keep->dfa;
    }
    return ReDfaInit(local, m, cnfa) ? local : nullptr;
}

void ReDfaDone(ReMatcher *m, const ReCompactNfa *cnfa, ReDfa *d) {
    ReDfaKeep *keep = cnfa->keep;
    if (keep == nullptr || d != &keep->dfa) {
        ReDfaRelease(d);
        return;
    }
    /* a run that failed may have left the cache half changed: start the next one afresh */
    if (m->err != 0) {
        ReDfaRelease(d);
        keep->ready = false;
    }
    d->m = nullptr;
    keep->busy = 0;
}

bool ReDfaInit(ReDfa *d, ReMatcher *m, const ReCompactNfa *cnfa) {
    return DfaSetUp(d, m, cnfa, false);
}

namespace {

bool DfaSetUp(ReDfa *d, ReMatcher *m, const ReCompactNfa *cnfa, bool kept) {
    memset(d, 0, sizeof(*d));
    d->m = m;
    d->cnfa = cnfa;
    d->cm = m->g->colourMap;
    d->stateCount = cnfa->stateCount;
    d->colourCount = cnfa->colourCount;
    d->wordsPerSet = (cnfa->stateCount + 31) / 32;
    d->setStride = sizeof(ReStateSet) + (size_t)cnfa->colourCount * sizeof(ReStateSet *);
    d->lastPostSeen = -1;
    d->lastNoProgressSeen = -1;
    if (cnfa->stateCount <= 0) {
        ReMatchError(m, REG_ASSERT);
        return false;
    }
    long sets = 2L * cnfa->stateCount;
    d->cacheSize = (m->eflags & REG_SMALL_CACHE) ? 7 : (int)sets;
    d->small = sets <= RE_FEW_STATES && cnfa->colourCount <= RE_FEW_COLOURS;
    if (d->small) {
        if (kept) {
            d->area = (ReSmallDfaArea *)ReAlloc(sizeof(ReSmallDfaArea));
            if (d->area == nullptr) {
                ReMatchError(m, REG_ESPACE);
                return false;
            }
            d->areaOwner = 0;
        } else if (!m->area1Busy) {
            m->area1Busy = true;
            d->area = &m->dfaArea1;
            d->areaOwner = 1;
        } else if (!m->area2Busy) {
            m->area2Busy = true;
            d->area = &m->dfaArea2;
            d->areaOwner = 2;
        } else {
            d->area = (ReSmallDfaArea *)ReAlloc(sizeof(ReSmallDfaArea));
            if (d->area == nullptr) {
                ReMatchError(m, REG_ESPACE);
                return false;
            }
            d->areaOwner = 0;
        }
        d->sets = d->area->sets;
        d->work = &d->area->bits[RE_FEW_STATES];
        return true;
    }
    d->work = (uint32_t *)ReAlloc((size_t)d->wordsPerSet * sizeof(uint32_t));
    if (d->work == nullptr) {
        ReMatchError(m, REG_ESPACE);
        return false;
    }
    return true;
}

} // namespace

void ReDfaRelease(ReDfa *d) {
    if (d->small) {
        if (d->areaOwner == 1) {
            d->m->area1Busy = false;
        } else if (d->areaOwner == 2) {
            d->m->area2Busy = false;
        } else {
            ReFree(d->area);
        }
        d->area = nullptr;
        return;
    }
    while (d->blocks != nullptr) {
        void *next = *(void **)d->blocks;
        ReFree(d->blocks);
        d->blocks = next;
    }
    ReFree(d->setPtrs);
    ReFree(d->work);
    d->setPtrs = nullptr;
    d->work = nullptr;
}

long ReDfaLongest(ReDfa *d, long start, long stop, int *hitStop) {
    ReMatcher *m = d->m;
    long realStop = stop == m->stop ? stop : stop + 1;
    if (hitStop != nullptr) {
        *hitStop = 0;
    }
    ReStateSet *css = Initialize(d, start);
    if (css == nullptr) {
        return -1;
    }
    long cp = start;
    int co = cp == 0 ? StartColour(d) : ReColourOf(d->cm, m->text[cp - 1]);
    css = css->outs[co] != nullptr && !IsDeadEnd(css->outs[co]) ? css->outs[co]
                                                                : Miss(d, css, co, cp, start);
    if (css == nullptr) {
        return -1;
    }
    MarkSeen(d, css, cp);
    /* The last position at which a set holding the final state was entered. */
    long post = (css->flags & RE_SS_POST) ? cp : -1;
    const Kel_UniChar *text = m->text;
    const ReColourMap *cm = d->cm;
    const uint64_t scanTag = (uint64_t)d->scan << 32; /* MarkSeen's, kept in a register */
    while (cp < realStop) {
        co = ReColourOf(cm, text[cp]);
        ReStateSet *ss = ReOutsOf(css)[co];
        if (ss == nullptr || IsDeadEnd(ss)) {
            if (ss != nullptr) {
                break;
            }
            ss = Miss(d, css, co, cp + 1, start);
            if (ss == nullptr) {
                break;
            }
        }
        cp++;
        ss->seen = scanTag | (uint32_t)cp;
        css = ss;
        if (ss->flags & RE_SS_POST) {
            post = cp;
        }
    }
    if (m->err != 0) {
        return -1;
    }
    if (cp == m->stop && stop == m->stop) {
        if (hitStop != nullptr) {
            *hitStop = 1;
        }
        ReStateSet *ss = Miss(d, css, EndColour(d), cp, start);
        if (m->err != 0) {
            return -1;
        }
        if (ss != nullptr && (ss->flags & RE_SS_POST)) {
            return cp;
        }
        if (ss != nullptr) {
            MarkSeen(d, ss, cp);
        }
    }
    /* Sets that went out of the cache during the scan were entered no later than that. */
    if (d->lastPostSeen > post) {
        post = d->lastPostSeen;
    }
    return post >= 0 ? post - 1 : -1;
}

long ReDfaShortest(ReDfa *d, long start, long min, long max, long *coldPtr, int *hitStop) {
    ReMatcher *m = d->m;
    long realMin = min == m->stop ? min : min + 1;
    long realMax = max == m->stop ? max : max + 1;
    if (hitStop != nullptr) {
        *hitStop = 0;
    }
    ReStateSet *css = Initialize(d, start);
    if (css == nullptr) {
        return -1;
    }
    long cp = start;
    int co = cp == 0 ? StartColour(d) : ReColourOf(d->cm, m->text[cp - 1]);
    css = css->outs[co] != nullptr && !IsDeadEnd(css->outs[co]) ? css->outs[co]
                                                                : Miss(d, css, co, cp, start);
    if (css == nullptr) {
        return -1;
    }
    MarkSeen(d, css, cp);
    ReStateSet *ss = css;
    const Kel_UniChar *text = m->text;
    const ReColourMap *cm = d->cm;
    const uint64_t scanTag = (uint64_t)d->scan << 32;
    while (cp < realMax) {
        co = ReColourOf(cm, text[cp]);
        ss = ReOutsOf(css)[co];
        if (ss == nullptr || IsDeadEnd(ss)) {
            ss = IsDeadEnd(ss) ? nullptr : Miss(d, css, co, cp + 1, start);
            if (ss == nullptr) {
                break;
            }
        }
        cp++;
        ss->seen = scanTag | (uint32_t)cp;
        css = ss;
        if ((ss->flags & RE_SS_POST) && cp >= realMin) {
            break;
        }
    }
    if (ss == nullptr || m->err != 0) {
        return -1;
    }
    if (coldPtr != nullptr) {
        *coldPtr = LastCold(d);
    }
    if ((ss->flags & RE_SS_POST) && cp > min) {
        cp--;
    } else if (cp == m->stop && max == m->stop) {
        ss = Miss(d, css, EndColour(d), cp, start);
        if (m->err != 0) {
            return -1;
        }
        if ((ss == nullptr || !(ss->flags & RE_SS_POST)) && hitStop != nullptr) {
            *hitStop = 1;
        }
    }
    if (ss == nullptr || !(ss->flags & RE_SS_POST)) {
        return -1;
    }
    return cp;
}
