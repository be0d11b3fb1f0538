/* The colour map: a two-level table giving every 16-bit character its colour, the colour
 * descriptors, sub-colours that keep a pattern's characters apart, and arcs over all colours. */
#include "reInt.h"

#include <string.h>

// The first error is kept, so a later failure that follows from it does not hide the cause.
static void ColourError(ReColourMap *cm, int code) {
    if (*cm->errPtr == 0) {
        *cm->errPtr = code;
    }
}

// Flags of 0 mean a colour in use. Code that prepares spare descriptors must set RE_COLOUR_FREE
// afterwards.
static void InitDescriptor(ReColour *cd) {
    cd->members = 0;
    cd->subColour = RE_NO_COLOUR;
    cd->arcChain = nullptr;
    cd->flags = 0;
    cd->solidBlock = nullptr;
    cd->nextFree = RE_NO_COLOUR;
}

// Starts with all 65536 characters in one colour. Later calls split that colour as the pattern
// needs to tell characters apart.
ReColourMap *ReColourMapCreate(int *errPtr) {
    ReColourMap *cm = (ReColourMap *)ReAlloc(sizeof(ReColourMap));
    if (cm == nullptr) {
        if (*errPtr == 0) {
            *errPtr = REG_ESPACE;
        }
        return nullptr;
    }
    cm->magic = RE_CM_MAGIC;
    // The error cell belongs to the caller and must outlive the map, since later operations read
    // it and stop once it is set.
    cm->errPtr = errPtr;
    cm->maxColour = 0;
    cm->freeHead = RE_NO_COLOUR;
    cm->descCount = 10;
    cm->desc = cm->inlineDesc;
    for (int i = 0; i < cm->descCount; i++) {
        InitDescriptor(&cm->desc[i]);
        cm->desc[i].flags = RE_COLOUR_FREE;
    }
    memset(cm->fillBlock, 0, sizeof(cm->fillBlock));
    cm->desc[RE_WHITE].flags = 0;
    cm->desc[RE_WHITE].members = 65536;
    cm->desc[RE_WHITE].solidBlock = cm->fillBlock;
    for (int i = 0; i < 256; i++) {
        // All 256 blocks share one leaf at first. A false topPrivate means the leaf may serve
        // other blocks too and must not be written in place.
        cm->top[i] = cm->fillBlock;
        cm->topPrivate[i] = false;
    }
    return cm;
}

void ReColourMapFree(ReColourMap *cm) {
    if (cm == nullptr) {
        return;
    }
    for (int i = 0; i < 256; i++) {
        // Only private leaves are freed through the table. A solid block can stand in many
        // entries, so it is freed once, through its colour's descriptor; fillBlock is part of the
        // map itself.
        if (cm->topPrivate[i]) {
            ReFree(cm->top[i]);
        }
    }
    for (int co = 0; co <= cm->maxColour; co++) {
        uint16_t *block = cm->desc[co].solidBlock;
        if (block != nullptr && block != cm->fillBlock) {
            ReFree(block);
        }
    }
    cm->magic = 0;
    if (cm->desc != cm->inlineDesc) {
        ReFree(cm->desc);
    }
    ReFree(cm);
}

// The high byte picks the leaf and the low byte the slot: 0x0141 is slot 0x41 of leaf 1. Member
// counts are not adjusted here, so the caller must do that.
int ReColourMapSet(ReColourMap *cm, Kel_UniChar c, int colour) {
    int hi = c >> 8;
    uint16_t *leaf = cm->top[hi];
    int old = leaf[c & 0xFF];
    if (old == colour) {
        return old;
    }
    // The leaf may be shared, so the block gets its own copy before one slot changes. Writing in
    // place would recolour the same slot in the other blocks using it.
    if (!cm->topPrivate[hi]) {
        uint16_t *copy = (uint16_t *)ReAlloc(256 * sizeof(uint16_t));
        if (copy == nullptr) {
            ColourError(cm, REG_ESPACE);
            return old;
        }
        memcpy(copy, leaf, 256 * sizeof(uint16_t));
        cm->top[hi] = copy;
        cm->topPrivate[hi] = true;
        leaf = copy;
    }
    leaf[c & 0xFF] = (uint16_t)colour;
    return old;
}

// Takes a colour from the free list, then the next unused descriptor, and enlarges the array only
// when both run out. The new colour has no members yet.
int ReColourMapNewColour(ReColourMap *cm) {
    if (*cm->errPtr != 0) {
        return RE_NO_COLOUR;
    }
    int co;
    if (cm->freeHead != RE_NO_COLOUR) {
        co = cm->freeHead;
        cm->freeHead = cm->desc[co].nextFree;
    } else if (cm->maxColour + 1 < cm->descCount) {
        co = cm->maxColour + 1;
    } else {
        if (cm->descCount > RE_MAX_COLOURS) {
            ColourError(cm, REG_ESPACE);
            return RE_NO_COLOUR;
        }
        // Sizes go 10, 20, 40 and so on, cut off at RE_MAX_COLOURS + 1, the count that allows
        // RE_MAX_COLOURS as the highest number.
        int count = cm->descCount * 2;
        if (count > RE_MAX_COLOURS + 1) {
            count = RE_MAX_COLOURS + 1;
        }
        ReColour *desc = (ReColour *)ReAlloc((size_t)count * sizeof(ReColour));
        if (desc == nullptr) {
            ColourError(cm, REG_ESPACE);
            return RE_NO_COLOUR;
        }
        // The descriptors move to a new address, so a ReColour pointer taken before this call may
        // be stale afterwards. Colour numbers stay valid, which is why NewSub indexes desc again.
        memcpy(desc, cm->desc, (size_t)cm->descCount * sizeof(ReColour));
        for (int i = cm->descCount; i < count; i++) {
            InitDescriptor(&desc[i]);
            desc[i].flags = RE_COLOUR_FREE;
        }
        if (cm->desc != cm->inlineDesc) {
            ReFree(cm->desc);
        }
        cm->desc = desc;
        cm->descCount = count;
        co = cm->maxColour + 1;
    }
    // Also clears RE_COLOUR_FREE and the stale link of a colour reused from the free list.
    InitDescriptor(&cm->desc[co]);
    if (co > cm->maxColour) {
        cm->maxColour = co;
    }
    return co;
}

// The colour must have no characters left in the map, because its solid block is freed and a table
// entry still pointing there would dangle. RE_WHITE is kept for good.
void ReColourMapFreeColour(ReColourMap *cm, int co) {
    if (co == RE_WHITE || co > cm->maxColour) {
        return;
    }
    ReColour *cd = &cm->desc[co];
    if (cd->solidBlock != nullptr && cd->solidBlock != cm->fillBlock) {
        ReFree(cd->solidBlock);
    }
    cd->solidBlock = nullptr;
    cd->flags = RE_COLOUR_FREE;
    cd->members = 0;
    cd->subColour = RE_NO_COLOUR;
    if (co == cm->maxColour) {
        // Lowers the maximum past neighbours that were freed earlier. With 5 the highest and 4
        // already free, freeing 5 brings it down to 3.
        while (cm->maxColour > RE_WHITE && (cm->desc[cm->maxColour].flags & RE_COLOUR_FREE)) {
            cm->maxColour--;
        }
        /* prune the free list of colours above the new highest colour */
        int *link = &cm->freeHead;
        // Numbers above the maximum are handed out again as maxColour + 1. Left on the free list
        // as well, such a number could be given out twice. The link pointer lets the head be
        // removed like any other entry.
        while (*link != RE_NO_COLOUR) {
            if (*link > cm->maxColour) {
                *link = cm->desc[*link].nextFree;
            } else {
                link = &cm->desc[*link].nextFree;
            }
        }
    } else {
        cd->nextFree = cm->freeHead;
        cm->freeHead = co;
    }
}

int ReColourMapPseudoColour(ReColourMap *cm) {
    int co = ReColourMapNewColour(cm);
    if (co == RE_NO_COLOUR) {
        return RE_NO_COLOUR;
    }
    // One member keeps NewSub from splitting it, though no character in the map has this colour.
    // The flag keeps it out of arcs over all colours.
    cm->desc[co].members = 1;
    cm->desc[co].flags = RE_COLOUR_PSEUDO;
    return co;
}

int ReColourMapMaxColour(const ReColourMap *cm) {
    if (*cm->errPtr != 0) {
        return -1;
    }
    return cm->maxColour;
}

// A pending sub-colour means the colour is still being split, so its count is not final and the
// answer is false.
bool ReColourMapSingleton(const ReColourMap *cm, Kel_UniChar c) {
    int co = ReColourOf(cm, c);
    return cm->desc[co].members == 1 && cm->desc[co].subColour == RE_NO_COLOUR;
}

/* The pending sub-colour of colour co, made when needed; co itself when it has one member. */
static int NewSub(ReColourMap *cm, int co) {
    int sco = cm->desc[co].subColour;
    if (sco == RE_NO_COLOUR) {
        // A colour with one character cannot be split further, so it serves as its own sub-colour.
        if (cm->desc[co].members == 1) {
            return co;
        }
        sco = ReColourMapNewColour(cm);
        if (sco == RE_NO_COLOUR) {
            return RE_NO_COLOUR;
        }
        cm->desc[co].subColour = sco;
        // Pointing to itself marks the sub-colour as open. A character already moved in this round
        // then gets the same colour back instead of being split off again.
        cm->desc[sco].subColour = sco;
    }
    return sco;
}

// If 'a' is the first character split from the initial colour, it gets a new colour with 1 member
// and 65535 stay behind. Asking for 'a' again returns that colour unchanged.
int ReColourMapSubColour(ReColourMap *cm, Kel_UniChar c) {
    int co = ReColourOf(cm, c);
    int sco = NewSub(cm, co);
    if (sco == RE_NO_COLOUR || *cm->errPtr != 0) {
        return RE_NO_COLOUR;
    }
    if (sco == co) {
        return co;
    }
    // The counts move together with the table entry. ReColourMapCommitSubColours relies on them to
    // see when a parent has become empty.
    cm->desc[co].members--;
    cm->desc[sco].members++;
    ReColourMapSet(cm, c, sco);
    return sco;
}

/* Sub-colours for one whole block of 256 characters starting at start. */
static void SubBlock(ReNfa *nfa, ReColourMap *cm, int start, ReNfaState *from, ReNfaState *to) {
    int hi = start >> 8;
    uint16_t *leaf = cm->top[hi];
    if (!cm->topPrivate[hi]) {
        // A leaf that is not private is fillBlock or a solid block, so it has one colour
        // throughout and its first slot speaks for all 256.
        int co = leaf[0];
        int sco = NewSub(cm, co);
        if (sco == RE_NO_COLOUR) {
            return;
        }
        if (sco != co) {
            // One solid leaf serves all whole blocks of the same sub-colour, so a wide range costs
            // table entries instead of 256 slots per block.
            uint16_t *solid = cm->desc[sco].solidBlock;
            if (solid == nullptr) {
                solid = (uint16_t *)ReAlloc(256 * sizeof(uint16_t));
                if (solid == nullptr) {
                    ColourError(cm, REG_ESPACE);
                    return;
                }
                for (int i = 0; i < 256; i++) {
                    solid[i] = (uint16_t)sco;
                }
                cm->desc[sco].solidBlock = solid;
            }
            // topPrivate stays false: the leaf belongs to the descriptor, and a later change of a
            // single character copies it first.
            cm->top[hi] = solid;
            cm->desc[co].members -= 256;
            cm->desc[sco].members += 256;
        }
        ReNfaNewArc(nfa, RE_ARC_PLAIN, sco, from, to);
        return;
    }
    int i = 0;
    while (i < 256) {
        int co = leaf[i];
        int sco = NewSub(cm, co);
        if (sco == RE_NO_COLOUR) {
            return;
        }
        ReNfaNewArc(nfa, RE_ARC_PLAIN, sco, from, to);
        // Recolours a run of equal colours at once, with one arc for the run. If the colour is its
        // own sub-colour, the two count changes below cancel out.
        int first = i;
        do {
            leaf[i++] = (uint16_t)sco;
        } while (i < 256 && leaf[i] == co);
        cm->desc[co].members -= i - first;
        cm->desc[sco].members += i - first;
    }
}

// Works in three stages: characters up to a block boundary, whole blocks, then the rest. From
// 0x00F0 to 0x0310 that is 16 characters, the blocks at 0x0100 and 0x0200, and 17 characters.
void ReColourMapRangeArcs(ReNfa *nfa, ReColourMap *cm, Kel_UniChar a, Kel_UniChar b,
                          ReNfaState *from, ReNfaState *to) {
    // An int, so that stepping past 0xFFFF gives 0x10000 and ends the loops instead of wrapping to
    // 0.
    int c = a;
    int last = b;
    while (c <= last && (c & 0xFF) != 0 && *cm->errPtr == 0) {
        ReNfaNewArc(nfa, RE_ARC_PLAIN, ReColourMapSubColour(cm, (Kel_UniChar)c), from, to);
        c++;
    }
    while (last - c >= 256 && *cm->errPtr == 0) {
        SubBlock(nfa, cm, c, from, to);
        c += 256;
    }
    while (c <= last && *cm->errPtr == 0) {
        ReNfaNewArc(nfa, RE_ARC_PLAIN, ReColourMapSubColour(cm, (Kel_UniChar)c), from, to);
        c++;
    }
}

// Puts the arc at the head of its colour's list. It must not be in a list already, because its old
// links are overwritten.
void ReColourMapChainArc(ReColourMap *cm, ReNfaArc *arc) {
    ReColour *cd = &cm->desc[arc->colour];
    arc->colourPrev = nullptr;
    arc->colourNext = cd->arcChain;
    if (cd->arcChain != nullptr) {
        cd->arcChain->colourPrev = arc;
    }
    cd->arcChain = arc;
    arc->chained = true;
}

// Must run before the arc's colour changes, since the list head is found through it. An arc that
// is not chained is left alone.
void ReColourMapUnchainArc(ReColourMap *cm, ReNfaArc *arc) {
    if (!arc->chained) {
        return;
    }
    ReColour *cd = &cm->desc[arc->colour];
    if (arc->colourPrev != nullptr) {
        arc->colourPrev->colourNext = arc->colourNext;
    } else {
        cd->arcChain = arc->colourNext;
    }
    if (arc->colourNext != nullptr) {
        arc->colourNext->colourPrev = arc->colourPrev;
    }
    arc->colourNext = arc->colourPrev = nullptr;
    arc->chained = false;
}

// Only the heads are dropped; the arcs keep their links and chained marks.
void ReColourMapClearChains(ReColourMap *cm) {
    for (int co = 0; co < cm->descCount; co++) {
        cm->desc[co].arcChain = nullptr;
    }
}

// Ends a round of splitting: sub-colours become ordinary colours, and existing arcs are adjusted
// so that they accept the same characters as before.
void ReColourMapCommitSubColours(ReNfa *nfa, ReColourMap *cm) {
    for (int co = 0; co <= cm->maxColour; co++) {
        ReColour *cd = &cm->desc[co];
        int sco = cd->subColour;
        // An open sub-colour points to itself and is skipped here, because it is settled when the
        // loop reaches its parent.
        if ((cd->flags & RE_COLOUR_FREE) || sco == RE_NO_COLOUR || sco == co) {
            continue;
        }
        ReColour *scd = &cm->desc[sco];
        cd->subColour = RE_NO_COLOUR;
        scd->subColour = RE_NO_COLOUR;
        if (cd->members == 0) {
            /* the parent is empty: its arcs take the sub-colour */
            ReNfaArc *a;
            // Reads the head anew each time, because every pass takes that arc off the list and
            // either frees it or chains it under the sub-colour.
            while ((a = cm->desc[co].arcChain) != nullptr) {
                ReColourMapUnchainArc(cm, a);
                bool duplicate = false;
                for (ReNfaArc *b = a->from->outs; b != nullptr; b = b->outNext) {
                    // Recolouring could produce a second arc equal to one the state already has,
                    // so such an arc is freed instead.
                    if (b != a && b->type == a->type && b->colour == sco && b->to == a->to) {
                        duplicate = true;
                        break;
                    }
                }
                if (duplicate) {
                    ReNfaFreeArc(nfa, a);
                    continue;
                }
                a->colour = sco;
                ReColourMapChainArc(cm, a);
            }
            ReColourMapFreeColour(cm, co);
        } else {
            /* what accepted the parent must accept the sub-colour too */
            for (ReNfaArc *a = cd->arcChain; a != nullptr; a = a->colourNext) {
                // If 'a' was split from a colour that still has members, an arc on that colour no
                // longer covers 'a' and needs a twin. The twin carries the sub-colour, so it does
                // not belong to the list being walked.
                ReNfaNewArc(nfa, a->type, sco, a->from, a->to);
            }
        }
    }
}

void ReNfaAddAllColourArcs(ReNfa *nfa, ReColourMap *cm, int type, int excluded, ReNfaState *from,
                           ReNfaState *to) {
    for (int co = 0; co <= cm->maxColour && *cm->errPtr == 0; co++) {
        const ReColour *cd = &cm->desc[co];
        // Open sub-colours are left out because the commit gives them arcs wherever their parent
        // has one. Pseudo-colours stand for no character in the map.
        if ((cd->flags & (RE_COLOUR_FREE | RE_COLOUR_PSEUDO)) || cd->subColour == co ||
            co == excluded) {
            continue;
        }
        ReNfaNewArc(nfa, type, co, from, to);
    }
}

// Adds an arc for each real colour on which the state of has no plain arc. With colours 0 to 3 and
// arcs on 1 and 2, the new arcs are for 0 and 3.
void ReNfaAddComplementArcs(ReNfa *nfa, ReColourMap *cm, int type, ReNfaState *of,
                            ReNfaState *from, ReNfaState *to) {
    for (int co = 0; co <= cm->maxColour && *cm->errPtr == 0; co++) {
        const ReColour *cd = &cm->desc[co];
        if (cd->flags & (RE_COLOUR_FREE | RE_COLOUR_PSEUDO)) {
            continue;
        }
        if (ReNfaFindArc(of, RE_ARC_PLAIN, co) == nullptr) {
            ReNfaNewArc(nfa, type, co, from, to);
        }
    }
}
