/* Checkpoints along the text B-tree's long lines, so that walks to a byte or character
 * offset start near it; changes of the tree mend them around the bytes they touch. */
#include "qoText.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <vector>

extern "C" {
int qoTextSegIndexSpacing = 32;
}

namespace {

/* Lines with checkpoints at one time; the one used least recently makes room. */
const int NUM_SLOTS = 4;

/* A segment of non-zero size, where it starts and ends in bytes, where it starts in
 * characters and ends in them (-1: not counted yet; long runs are counted only when asked),
 * the segment before it, the tags with an odd number of toggles on the line before it
 * (sorted by address), and how many marks and embedded items there are from it up to the
 * next checkpoint (or the line's end). */
struct Checkpoint {
    QoTextSegment *prevPtr;
    QoTextSegment *segPtr;
    int byteIndex, endByte;
    int charIndex, endChar;
    std::vector<QoTextTag *> odd;
    int bound;
};

/* Segments -> places in a line's checkpoints: open addressing with linear probing, so that
 * making it again after a change costs no allocation. */
class SegMap {
  public:
    void Clear() {
        cells_.clear();
        count_ = 0;
    }
    /* Empty, with room for n segments. */
    void Reset(size_t n) {
        size_t cap = 16;
        while (cap < 2 * n + 2) {
            cap *= 2;
        }
        cells_.assign(cap, Cell{NULL, 0});
        count_ = 0;
    }
    size_t Size() const { return count_; }
    void Put(const QoTextSegment *segPtr, size_t place) {
        if (2 * (count_ + 1) > cells_.size()) {
            Grow();
        }
        size_t i = Home(segPtr);
        while (cells_[i].segPtr != NULL && cells_[i].segPtr != segPtr) {
            i = (i + 1) & (cells_.size() - 1);
        }
        count_ += cells_[i].segPtr == NULL;
        cells_[i] = Cell{segPtr, place};
    }
    /* The place of the segment; -1 when it has none. */
    long Find(const QoTextSegment *segPtr) const {
        if (cells_.empty()) {
            return -1;
        }
        for (size_t i = Home(segPtr); cells_[i].segPtr != NULL; i = (i + 1) & (cells_.size() - 1)) {
            if (cells_[i].segPtr == segPtr) {
                return (long)cells_[i].place;
            }
        }
        return -1;
    }
    /* Takes the segment out; the cells after it that probed past it move back. */
    void Erase(const QoTextSegment *segPtr) {
        if (cells_.empty()) {
            return;
        }
        size_t mask = cells_.size() - 1, i = Home(segPtr);
        while (cells_[i].segPtr != segPtr) {
            if (cells_[i].segPtr == NULL) {
                return;
            }
            i = (i + 1) & mask;
        }
        for (size_t j = (i + 1) & mask; cells_[j].segPtr != NULL; j = (j + 1) & mask) {
            size_t home = Home(cells_[j].segPtr);
            /* The cell at j may fill the hole at i unless its home lies after i, up to j. */
            if (((j - home) & mask) >= ((j - i) & mask)) {
                cells_[i] = cells_[j];
                i = j;
            }
        }
        cells_[i] = Cell{NULL, 0};
        count_--;
    }

  private:
    struct Cell {
        const QoTextSegment *segPtr;
        size_t place;
    };
    size_t Home(const QoTextSegment *segPtr) const {
        uint64_t h = (uint64_t)(uintptr_t)segPtr * 0x9E3779B97F4A7C15ULL;
        return (size_t)(h ^ (h >> 29)) & (cells_.size() - 1);
    }
    void Grow() {
        std::vector<Cell> old;
        old.swap(cells_);
        Reset(old.size() < 8 ? 8 : old.size());
        for (const Cell &cell : old) {
            if (cell.segPtr != NULL) {
                Put(cell.segPtr, cell.place);
            }
        }
    }
    std::vector<Cell> cells_;
    size_t count_ = 0;
};

struct Slot {
    QoTextLine *linePtr = NULL;
    unsigned long lastUse = 0;
    /* During a change: the bytes of the line it may touch (lo > hi: none). */
    int dirtyLo = INT_MAX, dirtyHi = -1;
    /* During a change: checkpoints after the bytes it touches moved to their new bytes, but
     * their characters (and odd sets) may be off by one amount (one set) for all of them. */
    bool charsMoved = false;
    std::vector<Checkpoint> points;
    /* Which checkpoint a segment has, made when first asked after the points last changed
     * (moving them by a link keeps it). */
    SegMap where;
    bool whereValid = false;
};

int Spacing() { return qoTextSegIndexSpacing < 1 ? 1 : qoTextSegIndexSpacing; }

int SegChars(const QoTextSegment *segPtr) {
    if (segPtr->typePtr == &qoTextCharType) {
        return QoTextCountChars(segPtr->body.chars, segPtr->size);
    }
    return segPtr->size;
}

int IsToggle(const QoTextSegment *segPtr) {
    return segPtr->typePtr == &qoTextToggleOnType || segPtr->typePtr == &qoTextToggleOffType;
}

/* Marks and embedded items: the segments that record their line. */
int IsBound(const QoTextSegment *segPtr) {
    return segPtr->typePtr != &qoTextCharType && !IsToggle(segPtr);
}

/* Character offsets known at byte offsets from checkpoints of before a change that moved
 * no byte (so that every byte keeps its character offset): -1 when none is known there. */
struct Known {
    const std::vector<Checkpoint> *points = NULL;
    size_t count = 0; /* the first count of them are known to be right */
    int At(int byteIndex) const {
        if (points == NULL) {
            return -1;
        }
        auto end = points->begin() + (long)count;
        auto it = std::lower_bound(
            points->begin(), end, byteIndex,
            [](const Checkpoint &cp, int b) { return cp.byteIndex < b; });
        if (it != end && it->byteIndex == byteIndex) {
            return it->charIndex;
        }
        if (it != points->begin() && (it - 1)->endByte == byteIndex) {
            return (it - 1)->endChar;
        }
        return -1;
    }
};

/* A walk along a line that knows where it is in bytes and which tags it has seen toggled
 * an odd number of times. Characters are counted only when a checkpoint needs them: up to
 * countedPtr (at byte countedByte) they are charIndex. The marks and embedded items passed
 * since the last checkpoint are bound; ownerPtr is that checkpoint's count of them. */
struct Walk {
    QoTextSegment *prevPtr;
    QoTextSegment *segPtr;
    int byteIndex;
    std::vector<QoTextTag *> odd;
    int since;
    QoTextSegment *countedPtr;
    int countedByte, charIndex;
    int bound;
    int *ownerPtr;

    void FromHead(QoTextLine *linePtr) {
        prevPtr = NULL;
        segPtr = countedPtr = linePtr->segPtr;
        byteIndex = countedByte = charIndex = 0;
        odd.clear();
        since = 0;
        bound = 0;
        ownerPtr = NULL;
    }
    /* From a checkpoint, past its segment. */
    void After(Checkpoint &cp) {
        prevPtr = cp.segPtr;
        segPtr = countedPtr = cp.segPtr->nextPtr;
        byteIndex = countedByte = cp.endByte;
        odd = cp.odd;
        since = 1;
        bound = IsBound(cp.segPtr);
        ownerPtr = &cp.bound;
        if (cp.endChar < 0) {
            cp.endChar = cp.charIndex + SegChars(cp.segPtr);
        }
        charIndex = cp.endChar;
    }
    void Step() {
        QoTextSegment *s = segPtr;
        if (IsToggle(s)) {
            QoTextTag *tagPtr = s->body.toggle.tagPtr;
            auto it = std::lower_bound(odd.begin(), odd.end(), tagPtr);
            if (it != odd.end() && *it == tagPtr) {
                odd.erase(it);
            } else {
                odd.insert(it, tagPtr);
            }
        }
        bound += IsBound(s);
        byteIndex += s->size;
        prevPtr = s;
        segPtr = s->nextPtr;
        since++;
    }
    /* The character offset of the segment reached. */
    int Chars(const Known &known) {
        if (countedByte != byteIndex) {
            int k = known.At(byteIndex);
            if (k >= 0) {
                charIndex = k;
            } else {
                for (; countedPtr != segPtr; countedPtr = countedPtr->nextPtr) {
                    charIndex += SegChars(countedPtr);
                }
            }
            countedPtr = segPtr;
            countedByte = byteIndex;
        }
        return charIndex;
    }
    /* Walks on, making checkpoints where they are due, until stop says to end (before the
     * segment reached) or the line ends. */
    template <typename F> void Mark(std::vector<Checkpoint> &points, const Known &known, F stop) {
        while (segPtr != NULL && !stop()) {
            if (segPtr->size > 0 && since >= Spacing()) {
                int chars = Chars(known);
                int endChar = known.At(byteIndex + segPtr->size);
                if (ownerPtr != NULL) {
                    *ownerPtr = bound;
                }
                points.push_back(Checkpoint{prevPtr, segPtr, byteIndex, byteIndex + segPtr->size,
                                            chars, endChar, odd, 0});
                ownerPtr = &points.back().bound;
                bound = 0;
                since = 0;
            }
            Step();
        }
        if (ownerPtr != NULL) {
            *ownerPtr = bound;
        }
    }
};

} // namespace

struct QoTextSegIndex {
    Slot slots[NUM_SLOTS];
    unsigned long useCount = 0;
    int changing = 0;
};

namespace {

Slot *FindSlot(QoTextSegIndex *indexPtr, const QoTextLine *linePtr) {
    for (Slot &slot : indexPtr->slots) {
        if (slot.linePtr == linePtr) {
            return &slot;
        }
    }
    return NULL;
}

void ClearSlot(Slot *slotPtr) {
    slotPtr->linePtr = NULL;
    slotPtr->dirtyLo = INT_MAX;
    slotPtr->dirtyHi = -1;
    slotPtr->charsMoved = false;
    std::vector<Checkpoint>().swap(slotPtr->points);
    slotPtr->where.Clear();
    slotPtr->whereValid = false;
}

/* An empty slot for the line: a free one, else the one used least recently (but not
 * spare). */
Slot *TakeSlot(QoTextSegIndex *indexPtr, QoTextLine *linePtr, const Slot *spare) {
    Slot *slotPtr = NULL;
    for (Slot &slot : indexPtr->slots) {
        if (&slot == spare) {
            continue;
        }
        if (slot.linePtr == NULL) {
            slotPtr = &slot;
            break;
        }
        if (slotPtr == NULL || slot.lastUse < slotPtr->lastUse) {
            slotPtr = &slot;
        }
    }
    ClearSlot(slotPtr);
    slotPtr->linePtr = linePtr;
    slotPtr->lastUse = ++indexPtr->useCount;
    return slotPtr;
}

/* Checkpoints for the line when it has many segments; NULL when it has few. */
Slot *Build(QoTextSegIndex *indexPtr, QoTextLine *linePtr) {
    int probe = 2 * Spacing();
    QoTextSegment *segPtr = linePtr->segPtr;
    for (int n = 0; segPtr != NULL && n < probe; n++) {
        segPtr = segPtr->nextPtr;
    }
    if (segPtr == NULL) {
        return NULL;
    }
    Slot *slotPtr = TakeSlot(indexPtr, linePtr, NULL);
    Walk walk;
    walk.FromHead(linePtr);
    walk.Mark(slotPtr->points, Known(), [] { return false; });
    return slotPtr;
}

/* Brings a slot up to date after a change that touched only the segments holding bytes
 * dirtyLo - 1 through dirtyHi and the zero-size ones between (the checkpoints after them
 * being at their new bytes): it walks from the last checkpoint before them to the first old
 * one after them that still stands. */
void Repair(Slot *slotPtr) {
    int lo = slotPtr->dirtyLo, hi = slotPtr->dirtyHi;
    bool moved = slotPtr->charsMoved;
    slotPtr->dirtyLo = INT_MAX;
    slotPtr->dirtyHi = -1;
    slotPtr->charsMoved = false;
    std::vector<Checkpoint> &points = slotPtr->points;
    size_t keep = std::lower_bound(points.begin(), points.end(), lo,
                                   [](const Checkpoint &cp, int b) { return cp.endByte < b; }) -
                  points.begin();
    Walk walk;
    if (keep > 0) {
        walk.After(points[keep - 1]);
    } else {
        walk.FromHead(slotPtr->linePtr);
    }
    /* Every old checkpoint still tells the character offsets of its bytes, unless the change
     * moved them: then only those before it do. */
    Known known;
    known.points = &points;
    known.count = moved ? keep : points.size();
    std::vector<Checkpoint> fresh;
    size_t j = keep, resume = points.size();
    walk.Mark(fresh, known, [&] {
        if (walk.segPtr->size == 0 || walk.byteIndex <= hi) {
            return false;
        }
        while (j < points.size() && points[j].byteIndex < walk.byteIndex) {
            j++;
        }
        if (j < points.size() && points[j].byteIndex == walk.byteIndex &&
            (uintptr_t)points[j].segPtr == (uintptr_t)walk.segPtr &&
            (uintptr_t)points[j].prevPtr == (uintptr_t)walk.prevPtr) {
            resume = j;
            return true;
        }
        return false;
    });
    /* Checkpoints that came with bytes from elsewhere on the line or from another line are
     * off by as many characters as the walk finds at the first of them. */
    if (moved && resume < points.size()) {
        int delta = walk.Chars(known) - points[resume].charIndex;
        for (size_t i = resume; delta != 0 && i < points.size(); i++) {
            points[i].charIndex += delta;
            if (points[i].endChar >= 0) {
                points[i].endChar += delta;
            }
        }
    }
    /* A change that ends on this line but began on one before it may have flipped the tags
     * at the line's start: the same tags flip in every checkpoint after the walk. */
    if (resume < points.size() && walk.odd != points[resume].odd) {
        std::vector<QoTextTag *> flip;
        std::set_symmetric_difference(walk.odd.begin(), walk.odd.end(),
                                      points[resume].odd.begin(), points[resume].odd.end(),
                                      std::back_inserter(flip));
        for (size_t i = resume; i < points.size(); i++) {
            std::vector<QoTextTag *> odd;
            std::set_symmetric_difference(points[i].odd.begin(), points[i].odd.end(),
                                          flip.begin(), flip.end(), std::back_inserter(odd));
            points[i].odd.swap(odd);
        }
    }
    /* As many fresh checkpoints as old ones replace them where they stand, so that those
     * after them keep their places (and the segment map stays good). */
    if (fresh.size() == resume - keep) {
        for (size_t i = keep; i < resume; i++) {
            if (slotPtr->whereValid && slotPtr->where.Find(points[i].segPtr) == (long)i) {
                slotPtr->where.Erase(points[i].segPtr);
            }
            points[i] = std::move(fresh[i - keep]);
        }
        for (size_t i = keep; slotPtr->whereValid && i < resume; i++) {
            slotPtr->where.Put(points[i].segPtr, i);
        }
        return;
    }
    slotPtr->whereValid = false;
    points.erase(points.begin() + (long)keep, points.begin() + (long)resume);
    points.insert(points.begin() + (long)keep, std::make_move_iterator(fresh.begin()),
                  std::make_move_iterator(fresh.end()));
}

/* The checkpoints a walk may start from: during a change, those before the bytes it may
 * touch. */
size_t Usable(const Slot *slotPtr) {
    const std::vector<Checkpoint> &points = slotPtr->points;
    if (slotPtr->dirtyLo > slotPtr->dirtyHi) {
        return points.size();
    }
    size_t lo = 0, hi = points.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (points[mid].endByte < slotPtr->dirtyLo) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

} // namespace

extern "C" {

void QoTextSegSeek(QoBTree tree, QoTextLine *linePtr, int kind, int value, QoTextSegPos *posPtr) {
    posPtr->prevPtr = NULL;
    posPtr->segPtr = linePtr->segPtr;
    posPtr->byteIndex = 0;
    posPtr->charIndex = 0;
    posPtr->endChar = -1;
    posPtr->odd = NULL;
    QoTextSegIndex *indexPtr = tree->segIndexPtr;
    if (indexPtr == NULL || value <= 0) {
        return;
    }
    Slot *slotPtr = FindSlot(indexPtr, linePtr);
    if (slotPtr == NULL) {
        if (indexPtr->changing || (slotPtr = Build(indexPtr, linePtr)) == NULL) {
            return;
        }
    }
    slotPtr->lastUse = ++indexPtr->useCount;
    const std::vector<Checkpoint> &points = slotPtr->points;
    /* The last checkpoint a walk to the place passes whole; for a character offset, the
     * last one that starts at or before it. */
    size_t lo = 0, hi = Usable(slotPtr);
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int end = kind == QO_TEXT_SEEK_CHAR ? points[mid].charIndex : points[mid].endByte;
        if (end <= value) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == 0) {
        return;
    }
    const Checkpoint &cp = points[lo - 1];
    posPtr->prevPtr = cp.prevPtr;
    posPtr->segPtr = cp.segPtr;
    posPtr->byteIndex = cp.byteIndex;
    posPtr->charIndex = cp.charIndex;
    posPtr->endChar = cp.endChar;
    posPtr->odd = &cp;
}

int QoTextSegPosEndChar(QoTextSegPos *posPtr) {
    if (posPtr->endChar < 0 && posPtr->odd != NULL) {
        Checkpoint *cpPtr = (Checkpoint *)posPtr->odd;
        cpPtr->endChar = cpPtr->charIndex + SegChars(cpPtr->segPtr);
        posPtr->endChar = cpPtr->endChar;
    }
    return posPtr->endChar;
}

int QoTextSegPosOdd(const QoTextSegPos *posPtr, QoTextTag *tagPtr) {
    if (posPtr->odd == NULL) {
        return 0;
    }
    const std::vector<QoTextTag *> &odd = ((const Checkpoint *)posPtr->odd)->odd;
    return std::binary_search(odd.begin(), odd.end(), tagPtr);
}

int QoTextSegPosOddTags(const QoTextSegPos *posPtr, QoTextTag *const **tagsPtr) {
    if (posPtr->odd == NULL) {
        *tagsPtr = NULL;
        return 0;
    }
    const std::vector<QoTextTag *> &odd = ((const Checkpoint *)posPtr->odd)->odd;
    *tagsPtr = odd.data();
    return (int)odd.size();
}

void QoTextSegIndexBegin(QoBTree tree, int keep) {
    QoTextSegIndex *indexPtr = tree->segIndexPtr;
    if (indexPtr == NULL) {
        indexPtr = tree->segIndexPtr = new QoTextSegIndex;
    }
    if (!keep) {
        for (Slot &slot : indexPtr->slots) {
            if (slot.linePtr != NULL) {
                ClearSlot(&slot);
            }
        }
    }
    indexPtr->changing = 1;
}

void QoTextSegIndexDirty(QoBTree tree, QoTextLine *linePtr, int fromByte, int toByte) {
    Slot *slotPtr = FindSlot(tree->segIndexPtr, linePtr);
    if (slotPtr != NULL) {
        slotPtr->dirtyLo = std::min(slotPtr->dirtyLo, fromByte);
        slotPtr->dirtyHi = std::max(slotPtr->dirtyHi, toByte);
    }
}

int QoTextSegIndexOffset(QoBTree tree, QoTextLine *linePtr, const QoTextSegment *segPtr) {
    QoTextSegIndex *indexPtr = tree->segIndexPtr;
    if (indexPtr == NULL || indexPtr->changing) {
        return -1;
    }
    Slot *slotPtr = FindSlot(indexPtr, linePtr);
    if (slotPtr == NULL && (slotPtr = Build(indexPtr, linePtr)) == NULL) {
        return -1;
    }
    slotPtr->lastUse = ++indexPtr->useCount;
    std::vector<Checkpoint> &points = slotPtr->points;
    if (points.empty()) {
        return -1;
    }
    if (!slotPtr->whereValid) {
        slotPtr->where.Reset(points.size());
        for (size_t i = 0; i < points.size(); i++) {
            slotPtr->where.Put(points[i].segPtr, i);
        }
        slotPtr->whereValid = true;
    }
    /* On to the next checkpoint, or to the line's end (the last checkpoint tells where). */
    int passed = 0;
    for (const QoTextSegment *s = segPtr; s != NULL; s = s->nextPtr) {
        if (s->size > 0) {
            long place = slotPtr->where.Find(s);
            if (place >= 0) {
                return points[(size_t)place].byteIndex - passed;
            }
        }
        passed += s->size;
    }
    const Checkpoint &last = points.back();
    int end = last.endByte;
    for (const QoTextSegment *s = last.segPtr->nextPtr; s != NULL; s = s->nextPtr) {
        end += s->size;
    }
    return end - passed;
}

void QoTextSegIndexLinked(QoBTree tree, QoTextLine *linePtr, int byteIndex,
                          const QoTextSegment *segPtr) {
    Slot *slotPtr = FindSlot(tree->segIndexPtr, linePtr);
    if (slotPtr == NULL) {
        return;
    }
    int bytes = segPtr->size, chars = SegChars(segPtr);
    std::vector<Checkpoint> &points = slotPtr->points;
    auto it = std::upper_bound(points.begin(), points.end(), byteIndex,
                               [](int b, const Checkpoint &cp) { return b < cp.endByte; });
    for (; it != points.end(); ++it) {
        if (it->byteIndex >= byteIndex) {
            it->byteIndex += bytes;
            it->charIndex += chars;
        }
        it->endByte += bytes;
        if (it->endChar >= 0) {
            it->endChar += chars;
        }
    }
    if (slotPtr->dirtyHi > byteIndex) {
        slotPtr->dirtyHi += bytes;
    }
    slotPtr->dirtyLo = std::min(slotPtr->dirtyLo, byteIndex);
    slotPtr->dirtyHi = std::max(slotPtr->dirtyHi, byteIndex + bytes);
}

void QoTextSegIndexJoined(QoBTree tree, QoTextLine *line1Ptr, int fromByte,
                          QoTextLine *line2Ptr, int toByte) {
    QoTextSegIndex *indexPtr = tree->segIndexPtr;
    Slot *slot1Ptr = FindSlot(indexPtr, line1Ptr);
    Slot *slot2Ptr = line2Ptr == line1Ptr ? slot1Ptr : FindSlot(indexPtr, line2Ptr);
    if (line2Ptr == line1Ptr && slot1Ptr != NULL) {
        /* On one line the checkpoints keep their places: those in the range are emptied at
         * fromByte (End's mending replaces them), those after it move down. */
        std::vector<Checkpoint> &points = slot1Ptr->points;
        auto it = std::upper_bound(points.begin(), points.end(), fromByte,
                                   [](int b, const Checkpoint &cp) { return b < cp.endByte; });
        for (; it != points.end() && it->byteIndex < toByte; ++it) {
            if (slot1Ptr->whereValid) {
                slot1Ptr->where.Erase(it->segPtr);
            }
            it->prevPtr = it->segPtr = NULL;
            it->byteIndex = it->endByte = fromByte;
            it->odd.clear();
        }
        for (; it != points.end(); ++it) {
            it->byteIndex -= toByte - fromByte;
            it->endByte -= toByte - fromByte;
        }
        int hi = slot1Ptr->dirtyHi;
        hi = hi >= toByte ? hi - (toByte - fromByte) : std::min(hi, fromByte);
        slot1Ptr->dirtyLo = std::min(slot1Ptr->dirtyLo, fromByte);
        slot1Ptr->dirtyHi = std::max(hi, fromByte);
        slot1Ptr->charsMoved = true;
        return;
    }
    std::vector<Checkpoint> tail;
    if (slot2Ptr != NULL) {
        std::vector<Checkpoint> &points = slot2Ptr->points;
        auto it = std::lower_bound(points.begin(), points.end(), toByte,
                                   [](const Checkpoint &cp, int b) { return cp.byteIndex < b; });
        for (; it != points.end(); ++it) {
            it->byteIndex += fromByte - toByte;
            it->endByte += fromByte - toByte;
            tail.push_back(std::move(*it));
        }
        if (slot2Ptr != slot1Ptr) {
            if (slot1Ptr == NULL) {
                slot1Ptr = slot2Ptr;
                slot1Ptr->linePtr = line1Ptr;
                slot1Ptr->points.clear();
                slot1Ptr->dirtyLo = INT_MAX;
                slot1Ptr->dirtyHi = -1;
            } else {
                ClearSlot(slot2Ptr);
            }
        }
    }
    if (slot1Ptr == NULL) {
        return;
    }
    std::vector<Checkpoint> &points = slot1Ptr->points;
    points.erase(std::upper_bound(points.begin(), points.end(), fromByte,
                                  [](int b, const Checkpoint &cp) { return b < cp.endByte; }),
                 points.end());
    points.insert(points.end(), std::make_move_iterator(tail.begin()),
                  std::make_move_iterator(tail.end()));
    slot1Ptr->dirtyLo = std::min(slot1Ptr->dirtyLo, fromByte);
    slot1Ptr->dirtyHi = fromByte;
    slot1Ptr->charsMoved = true;
    slot1Ptr->whereValid = false;
}

void QoTextSegIndexSplit(QoBTree tree, QoTextLine *linePtr, int byteIndex,
                         QoTextLine *newLinePtr, int newByte) {
    QoTextSegIndex *indexPtr = tree->segIndexPtr;
    Slot *slotPtr = FindSlot(indexPtr, linePtr);
    if (slotPtr == NULL) {
        return;
    }
    std::vector<Checkpoint> &points = slotPtr->points;
    auto it = std::lower_bound(points.begin(), points.end(), byteIndex,
                               [](const Checkpoint &cp, int b) { return cp.byteIndex < b; });
    std::vector<Checkpoint> tail;
    for (auto p = it; p != points.end(); ++p) {
        p->byteIndex += newByte - byteIndex;
        p->endByte += newByte - byteIndex;
        tail.push_back(std::move(*p));
    }
    /* A checkpoint whose segment held the byte goes with the segment's split. */
    if (it != points.begin() && (it - 1)->endByte > byteIndex) {
        --it;
    }
    points.erase(it, points.end());
    slotPtr->dirtyLo = std::min(slotPtr->dirtyLo, byteIndex);
    slotPtr->dirtyHi = std::max(slotPtr->dirtyHi, byteIndex);
    slotPtr->whereValid = false;
    if (!tail.empty()) {
        Slot *newPtr = TakeSlot(indexPtr, newLinePtr, slotPtr);
        newPtr->points.swap(tail);
        newPtr->dirtyLo = 0;
        newPtr->dirtyHi = newByte;
        newPtr->charsMoved = true;
    }
}

void QoTextSegIndexEachBound(QoBTree tree, QoTextLine *linePtr, int fromByte,
                             QoTextSegment *segPtr,
                             void (*proc)(QoTextSegment *segPtr, QoTextLine *linePtr)) {
    Slot *slotPtr = FindSlot(tree->segIndexPtr, linePtr);
    const std::vector<Checkpoint> *points = slotPtr != NULL ? &slotPtr->points : NULL;
    size_t k = 0, n = 0;
    if (points != NULL) {
        n = points->size();
        k = std::lower_bound(points->begin(), points->end(), fromByte,
                             [](const Checkpoint &cp, int b) { return cp.byteIndex < b; }) -
            points->begin();
    }
    while (segPtr != NULL) {
        if (k < n && segPtr == (*points)[k].segPtr) {
            k++;
            if ((*points)[k - 1].bound == 0) {
                segPtr = k < n ? (*points)[k].segPtr : NULL;
                continue;
            }
        }
        QoTextSegment *nextPtr = segPtr->nextPtr;
        if (IsBound(segPtr)) {
            proc(segPtr, linePtr);
        }
        segPtr = nextPtr;
    }
}

void QoTextSegIndexDropLine(QoBTree tree, QoTextLine *linePtr) {
    Slot *slotPtr = FindSlot(tree->segIndexPtr, linePtr);
    if (slotPtr != NULL) {
        ClearSlot(slotPtr);
    }
}

void QoTextSegIndexEnd(QoBTree tree) {
    QoTextSegIndex *indexPtr = tree->segIndexPtr;
    for (Slot &slot : indexPtr->slots) {
        if (slot.linePtr != NULL && slot.dirtyLo <= slot.dirtyHi) {
            Repair(&slot);
        }
    }
    indexPtr->changing = 0;
}

void QoTextSegIndexFree(QoBTree tree) {
    delete tree->segIndexPtr;
    tree->segIndexPtr = NULL;
}

void QoTextSegIndexCheck(QoBTree tree) {
    QoTextSegIndex *indexPtr = tree->segIndexPtr;
    if (indexPtr == NULL) {
        return;
    }
    if (indexPtr->changing) {
        Kel_Panic("QoTextSegIndexCheck: called during a change");
    }
    for (Slot &slot : indexPtr->slots) {
        if (slot.linePtr == NULL) {
            continue;
        }
        if (slot.dirtyLo <= slot.dirtyHi) {
            Kel_Panic("QoTextSegIndexCheck: checkpoints left dirty");
        }
        Walk walk;
        walk.FromHead(slot.linePtr);
        const Checkpoint *prevCpPtr = NULL;
        for (const Checkpoint &cp : slot.points) {
            while (walk.segPtr != NULL && walk.segPtr != cp.segPtr) {
                walk.Step();
            }
            if (walk.segPtr == NULL) {
                Kel_Panic("QoTextSegIndexCheck: checkpoint not on its line");
            }
            if (prevCpPtr != NULL && prevCpPtr->bound != walk.bound) {
                Kel_Panic("QoTextSegIndexCheck: checkpoint at byte %d has %d marks and items "
                          "after it, not %d", prevCpPtr->byteIndex, walk.bound, prevCpPtr->bound);
            }
            prevCpPtr = &cp;
            walk.bound = 0;
            int chars = walk.Chars(Known());
            const char *what = NULL;
            if (walk.prevPtr != cp.prevPtr) {
                what = "segment before";
            } else if (walk.byteIndex != cp.byteIndex ||
                       walk.byteIndex + cp.segPtr->size != cp.endByte) {
                what = "bytes";
            } else if (chars != cp.charIndex ||
                       (cp.endChar >= 0 && cp.endChar != chars + SegChars(cp.segPtr))) {
                what = "characters";
            } else if (walk.odd != cp.odd) {
                what = "tags";
            }
            if (what != NULL) {
                Kel_Panic("QoTextSegIndexCheck: checkpoint at byte %d has stale %s", cp.byteIndex,
                          what);
            }
            if (cp.segPtr->size == 0) {
                Kel_Panic("QoTextSegIndexCheck: checkpoint at a zero-size segment");
            }
        }
        while (walk.segPtr != NULL) {
            walk.Step();
        }
        if (prevCpPtr != NULL && prevCpPtr->bound != walk.bound) {
            Kel_Panic("QoTextSegIndexCheck: last checkpoint has %d marks and items after it, "
                      "not %d", walk.bound, prevCpPtr->bound);
        }
        if (slot.whereValid) {
            for (size_t i = 0; i < slot.points.size(); i++) {
                if (slot.where.Find(slot.points[i].segPtr) != (long)i) {
                    Kel_Panic("QoTextSegIndexCheck: segment map misses checkpoint %d", (int)i);
                }
            }
            if (slot.where.Size() != slot.points.size()) {
                Kel_Panic("QoTextSegIndexCheck: segment map has stale segments");
            }
        }
    }
}

} // extern "C"
