/* Compaction of an optimised automaton into the read-only form the matcher walks: per state a
 * flag entry, its arcs sorted by colour then target, and a terminator. */
#include "reInt.h"

#include <algorithm>
#include <string.h>

// Packs every state's entries into one array in two passes, the first numbering and counting, the
// second writing, with states[n] pointing at state n's flag entry. Any failure leaves the result
// all zero, a stateCount of 0 that FixedLength and SplitsAtLongest take as no automaton.
void ReNfaBuildCompact(ReNfa *nfa, ReCompactNfa *cnfa) {
    memset(cnfa, 0, sizeof(*cnfa));
    if (ReNfaFailed(nfa)) {
        return;
    }
    size_t stateCount = 0;
    size_t arcCount = 0;
    // Numbers must all be set before arcs are written, since an arc may lead to a state later in
    // the list.
    for (ReNfaState *s = nfa->states; s != nullptr; s = s->next) {
        s->number = (int)stateCount++;
        // The two extra entries are the flag entry and the terminator, so a state with 3 arcs
        // takes 5.
        arcCount += (size_t)s->outCount + 2;
    }
    nfa->stateCount = (int)stateCount;
    int maxColour = ReColourMapMaxColour(nfa->cm);
    if (maxColour < 0) {
        return;
    }
    uint32_t colourCount = (uint32_t)maxColour + 1;
    cnfa->states = (ReCompactArc **)ReAlloc(stateCount * sizeof(ReCompactArc *));
    cnfa->arcs = (ReCompactArc *)ReAlloc(arcCount * sizeof(ReCompactArc));
    if (cnfa->states == nullptr || cnfa->arcs == nullptr) {
        ReFree(cnfa->states);
        ReFree(cnfa->arcs);
        memset(cnfa, 0, sizeof(*cnfa));
        if (*nfa->errPtr == 0) {
            *nfa->errPtr = REG_ESPACE;
        }
        return;
    }
    bool hasLookahead = false;
    size_t pos = 0;
    for (ReNfaState *s = nfa->states; s != nullptr; s = s->next) {
        ReCompactArc *entry = &cnfa->arcs[pos];
        cnfa->states[s->number] = entry;
        entry->colour = 0;
        entry->target = 0;
        pos++;
        size_t first = pos;
        for (ReNfaArc *a = s->outs; a != nullptr; a = a->outNext) {
            switch (a->type) {
            case RE_ARC_PLAIN:
                cnfa->arcs[pos].colour = (uint32_t)a->colour;
                cnfa->arcs[pos].target = a->to->number;
                pos++;
                break;
            case RE_ARC_LACON:
                // Constraints are numbered above the plain colours: with maxColour 6, colourCount
                // is 7 and constraint 2 becomes 9. Lookahead subtracts colourCount to get it back.
                cnfa->arcs[pos].colour = colourCount + (uint32_t)a->colour;
                cnfa->arcs[pos].target = a->to->number;
                pos++;
                hasLookahead = true;
                break;
            default:
                /* every other kind of arc is gone after optimisation */
                if (*nfa->errPtr == 0) {
                    *nfa->errPtr = REG_ASSERT;
                }
                break;
            }
        }
        // Miss stops at the first colour above the one it wants, so unsorted arcs would be missed.
        // The flag entry, before first, stays in place.
        std::sort(&cnfa->arcs[first], &cnfa->arcs[pos],
                  [](const ReCompactArc &x, const ReCompactArc &y) {
                      return x.colour != y.colour ? x.colour < y.colour : x.target < y.target;
                  });
        cnfa->arcs[pos].colour = RE_CARC_END;
        cnfa->arcs[pos].target = 0;
        pos++;
    }
    // Flag 1 marks pre and the states its arcs reach; Miss clears noProgress on reaching a state
    // with flag 0.
    cnfa->states[nfa->pre->number][0].colour = 1;
    for (ReNfaArc *a = nfa->pre->outs; a != nullptr; a = a->outNext) {
        cnfa->states[a->to->number][0].colour = 1;
    }
    cnfa->stateCount = (int)stateCount;
    cnfa->colourCount = (int)colourCount;
    cnfa->flags = hasLookahead ? RE_CNFA_HASLACONS : 0;
    cnfa->pre = nfa->pre->number;
    cnfa->post = nfa->post->number;
    for (int i = 0; i < 2; i++) {
        cnfa->startColour[i] = nfa->startColour[i];
        cnfa->endColour[i] = nfa->endColour[i];
    }
    // An unexpected arc kind only records its error in the loop, so the filled arrays are released
    // here.
    if (*nfa->errPtr != 0) {
        ReCompactNfaFree(cnfa);
        return;
    }
    /* without room for a kept DFA every run builds its own */
    ReDfaKeepMake(cnfa);
}

void ReCompactNfaFree(ReCompactNfa *cnfa) {
    if (cnfa == nullptr) {
        return;
    }
    // The kept DFA is reached through cnfa->keep, so it goes before the memset clears that
    // pointer.
    ReDfaKeepFree(cnfa);
    ReFree(cnfa->states);
    ReFree(cnfa->arcs);
    memset(cnfa, 0, sizeof(*cnfa));
}
