/* The text B-tree: nodes of lines with line counts and tag summaries, insertion, deletion,
 * rebalancing, tagging, tag lookups and searches, and the full consistency check. */
#include "qoText.h"

#include <climits>
#include <cstring>

extern "C" {
// When this is non-zero, insertion, deletion, linking of a segment and tagging end with
// QoBTreeCheck, which walks the whole tree and panics at the first broken rule. A small change
// then costs time in proportion to the whole text.
int qoBTreeDebug = 0;
}

namespace {

// Between changes, a node below the root has from MIN_CHILDREN to MAX_CHILDREN children. The
// maximum is twice the minimum so that either repair in Rebalance works: 13 children split into 6
// and 7, and two siblings with more than 12 between them divide into parts of at least 6.
const int MAX_CHILDREN = 12;
const int MIN_CHILDREN = 6;

void Rebalance(QoBTree tree, QoBTreeNode *nodePtr);
void RecomputeNodeCounts(QoBTreeNode *nodePtr);

// Steps the widget's editCount for any change of the tree, marks and tags included; a tree made
// without a widget has none to step. The tree's own contentCount is separate: callers step it when
// bytes come or go, and it guards the remembered last line.
void Bump(QoBTree tree) {
    if (tree->textPtr != NULL) {
        tree->textPtr->editCount++;
    }
}

// The bytes need no NUL after them, so callers can pass a piece out of the middle of a string. The
// run gets its own NUL, which size leaves out. The segment is not linked anywhere yet.
QoTextSegment *NewCharSeg(const char *bytes, int length) {
    QoTextSegment *segPtr = (QoTextSegment *)Kel_Alloc((unsigned)(QO_TEXT_SEG_HEADER + length + 1));
    segPtr->typePtr = &qoTextCharType;
    segPtr->nextPtr = NULL;
    segPtr->size = length;
    memcpy(segPtr->body.chars, bytes, (size_t)length);
    segPtr->body.chars[length] = '\0';
    return segPtr;
}

// The line comes back without segments and outside its parent's list. The caller links it, adds it
// to numChildren of the node and to numLines of the node and its ancestors, and gives it segments
// that end in a newline run, as the consistency check demands.
QoTextLine *NewLine(QoBTreeNode *parentPtr) {
    QoTextLine *linePtr = (QoTextLine *)Kel_Alloc(sizeof(QoTextLine));
    linePtr->parentPtr = parentPtr;
    linePtr->nextPtr = NULL;
    linePtr->segPtr = NULL;
    return linePtr;
}

// Clearing the block gives a node without parent, siblings, children, summaries or counts, so
// Rebalance has to fill in just the links it knows and can leave the rest to RecomputeNodeCounts.
// Level 0 nodes hold lines, higher ones hold nodes.
QoBTreeNode *NewNode(int level) {
    QoBTreeNode *nodePtr = (QoBTreeNode *)Kel_Alloc(sizeof(QoBTreeNode));
    memset(nodePtr, 0, sizeof(QoBTreeNode));
    nodePtr->level = level;
    return nodePtr;
}

// The head moves on before each record is freed, so the node ends with an empty list. Tag totals
// and tag roots are not touched; they must already be right without this node.
void FreeSummaries(QoBTreeNode *nodePtr) {
    while (nodePtr->summaryPtr != NULL) {
        QoTextSummary *summaryPtr = nodePtr->summaryPtr;
        nodePtr->summaryPtr = summaryPtr->nextPtr;
        Kel_Free((char *)summaryPtr);
    }
}

// NULL does not prove that the tag has no toggles below the node: the tag's root and the nodes
// above it carry no summary for it either. Code that needs to know must compare the node with
// tagRootPtr as well.
QoTextSummary *FindSummary(QoBTreeNode *nodePtr, QoTextTag *tagPtr) {
    for (QoTextSummary *s = nodePtr->summaryPtr; s != NULL; s = s->nextPtr) {
        if (s->tagPtr == tagPtr) {
            return s;
        }
    }
    return NULL;
}

// Frees the subtree from the bottom up. Each segment is unlinked before its deleteProc runs with
// treeGone set, and the result is ignored, so a segment cannot refuse here as it can in
// QoBTreeDeleteChars. Toggles then skip the count updates, which would climb through nodes that
// are about to go.
void DestroyNode(QoBTreeNode *nodePtr) {
    if (nodePtr->level == 0) {
        while (nodePtr->children.linePtr != NULL) {
            QoTextLine *linePtr = nodePtr->children.linePtr;
            nodePtr->children.linePtr = linePtr->nextPtr;
            while (linePtr->segPtr != NULL) {
                QoTextSegment *segPtr = linePtr->segPtr;
                linePtr->segPtr = segPtr->nextPtr;
                segPtr->typePtr->deleteProc(segPtr, linePtr, 1);
            }
            Kel_Free((char *)linePtr);
        }
    } else {
        while (nodePtr->children.nodePtr != NULL) {
            QoBTreeNode *childPtr = nodePtr->children.nodePtr;
            nodePtr->children.nodePtr = childPtr->nextPtr;
            DestroyNode(childPtr);
        }
    }
    FreeSummaries(nodePtr);
    Kel_Free((char *)nodePtr);
}

/* The segment after which new segments go at the index (NULL: the line's head); a segment
 * that holds the index inside it is split there. With anchorPtr, also the link to the last
 * segment of non-zero size before that place (NULL: there is none). */
QoTextSegment *SplitSeg(QoTextIndex *indexPtr, QoTextSegment ***anchorPtr = NULL) {
    QoTextSegPos pos;
    QoTextSegSeek(indexPtr->tree, indexPtr->linePtr, QO_TEXT_SEEK_BYTE, indexPtr->byteIndex, &pos);
    QoTextSegment *prevPtr = pos.prevPtr;
    // linkPtr is the address of the pointer that leads to segPtr, be it the line's head or the
    // nextPtr of the segment before. A split can so be written back the same way in both cases.
    QoTextSegment **linkPtr = prevPtr != NULL ? &prevPtr->nextPtr : &indexPtr->linePtr->segPtr;
    QoTextSegment **anchorLinkPtr = NULL;
    QoTextSegment *segPtr = pos.segPtr;
    // What is left of the byte offset once the walk starts at pos. For index byte 7 and a start at
    // byte 4 it is 3, and a run of 5 bytes there is split after its third byte.
    int count = indexPtr->byteIndex - pos.byteIndex;
    while (segPtr != NULL) {
        if (segPtr->size > count) {
            if (count == 0) {
                break;
            }
            // splitProc may hand back a fresh block as the first half, so the link is rewritten at
            // once. The first half ends exactly at the index, which also makes it the segment the
            // anchor has to lead to.
            segPtr = segPtr->typePtr->splitProc(segPtr, count);
            *linkPtr = segPtr;
            if (anchorPtr != NULL) {
                *anchorPtr = linkPtr;
            }
            return segPtr;
        } else if (segPtr->size == 0 && count == 0 && !segPtr->typePtr->leftGravity) {
            // At the exact place, segments with left gravity are passed and the first one without
            // it ends the walk. New text at the end of a tagged range therefore lands after the
            // toggleOff, and new text at its start before the toggleOn, so in neither case does it
            // take on the tag.
            break;
        }
        if (segPtr->size > 0) {
            // The link is kept rather than the segment, because a merge during cleanup may move
            // the run to another block while the pointer field that leads to it stays where it is.
            anchorLinkPtr = linkPtr;
        }
        count -= segPtr->size;
        prevPtr = segPtr;
        linkPtr = &segPtr->nextPtr;
        segPtr = segPtr->nextPtr;
    }
    // The index has to lie before the end of the line. In a line "ab\n" bytes 0 to 2 are valid
    // places; byte 3 uses up the run, leaves no segment to stop at and panics.
    if (segPtr == NULL) {
        Kel_Panic("SplitSeg reached end of line!");
    }
    if (anchorPtr != NULL) {
        *anchorPtr = anchorLinkPtr;
    }
    return prevPtr;
}

/* Gives segments their cleanup until nothing changes, from the segment that *startPtr links
 * to; with limit > 0 it stops after passing that many segments of non-zero size. With
 * endByte, the segment linked to starting at startByte, it stops after passing the first
 * segment of non-zero size that starts at or after endByte. One walk does it: a replaced
 * segment is looked at again at once, and when a character run comes to follow another
 * one, the walk steps back to merge them. */
void CleanupFrom(QoTextLine *linePtr, QoTextSegment **startPtr, int limit, int startByte = 0,
                 int endByte = INT_MAX) {
    // Both links are addresses of pointer fields, so a segment replaced by its cleanup is
    // exchanged in one store. prevLinkPtr is NULL while no earlier segment is known to step back
    // to.
    QoTextSegment **linkPtr = startPtr;
    QoTextSegment **prevLinkPtr = NULL;
    int passed = 0, offset = startByte, prevOffset = startByte;
    while (*linkPtr != NULL && (limit == 0 || passed < limit)) {
        QoTextSegment *segPtr = *linkPtr;
        if (segPtr->typePtr->cleanupProc != NULL) {
            // The cleanup may free the segment or merge it with its followers. When it returns
            // another pointer, segPtr must not be read again; the loop goes round and starts from
            // the link.
            QoTextSegment *newPtr = segPtr->typePtr->cleanupProc(segPtr, linePtr);
            if (newPtr != segPtr) {
                *linkPtr = newPtr;
                // Take run "ab", toggleOff, toggleOn, run "cd" with both toggles of one tag. The
                // toggles cancel, the link now leads to "cd" right after "ab", and the walk
                // returns to "ab", whose cleanup merges the two. The merged run counts as passed
                // once more, which matches the two runs it was made of, so a limit of 2 still ends
                // in the right place.
                if (prevLinkPtr != NULL && newPtr != NULL && newPtr->typePtr == &qoTextCharType &&
                    (*prevLinkPtr)->typePtr == &qoTextCharType) {
                    linkPtr = prevLinkPtr;
                    offset = prevOffset;
                    prevLinkPtr = NULL;
                }
                continue;
            }
        }
        // Segments of size zero are not counted, so the marks and toggles that stand between two
        // counted segments are cleaned as well. The endByte test comes after the segment's own
        // cleanup, so the segment that ends the walk is clean too.
        if (segPtr->size > 0) {
            passed++;
            if (offset >= endByte) {
                return;
            }
        }
        prevLinkPtr = linkPtr;
        prevOffset = offset;
        offset += segPtr->size;
        linkPtr = &segPtr->nextPtr;
    }
}

// The slow form for changes that may have left work anywhere in the line: a limit of 0 turns the
// count off and the walk goes to the end.
void CleanupLine(QoTextLine *linePtr) { CleanupFrom(linePtr, &linePtr->segPtr, 0); }

/* Cleans the line around one new segment, the line being clean elsewhere: from the last
 * segment of non-zero size before it (anchorPtr links to it; NULL: the line's start)
 * through the first one of non-zero size after it (sized: the new one has a size). */
void CleanupNear(QoTextLine *linePtr, QoTextSegment **anchorPtr, int sized = 0) {
    if (anchorPtr == NULL) {
        // The limit counts the sized segments to pass. Without an anchor that is the one after the
        // new segment, plus the new one if it has a size. With an anchor the anchor comes first:
        // for a new run between two others it is 3.
        CleanupFrom(linePtr, &linePtr->segPtr, 1 + sized);
    } else {
        CleanupFrom(linePtr, anchorPtr, 2 + sized);
    }
}

/* A mark or embedded item came to the line from another one: its cleanup records the line
 * (and keeps the segment as it is). */
void RehomeOne(QoTextSegment *segPtr, QoTextLine *linePtr) {
    if (segPtr->typePtr->cleanupProc != NULL &&
        segPtr->typePtr->cleanupProc(segPtr, linePtr) != segPtr) {
        // No link to the segment is at hand here, so a replacement could not be put into the line.
        // Toggles are not meant for this path, as their cleanup may free them and return the next
        // segment.
        Kel_Panic("RehomeOne: %s segment replaced by its cleanup", segPtr->typePtr->name);
    }
}

/* The segments from segPtr on came to the line from another one in the same node (those at
 * or after fromByte with the checkpoints they had): its marks and embedded items learn their
 * line; toggles stay counted in the node. */
void Rehome(QoBTree tree, QoTextLine *linePtr, int fromByte, QoTextSegment *segPtr) {
    QoTextSegIndexEachBound(tree, linePtr, fromByte, segPtr, RehomeOne);
}

/* Takes a line out of its node, fixing the counts above it; nodes left empty go too. The
 * result is the lowest node that still exists on the way up (NULL when none). */
QoBTreeNode *RemoveLine(QoTextLine *linePtr) {
    // Neither the line nor its segments are freed, and the node may be left with too few children:
    // the caller frees the line and calls Rebalance. Toggles of the line that are still counted in
    // the node would stay in its summaries, so they must be uncounted or have moved to another
    // line of the same node first.
    QoBTreeNode *nodePtr = linePtr->parentPtr;
    if (nodePtr->children.linePtr == linePtr) {
        nodePtr->children.linePtr = linePtr->nextPtr;
    } else {
        QoTextLine *prevPtr = nodePtr->children.linePtr;
        while (prevPtr->nextPtr != linePtr) {
            prevPtr = prevPtr->nextPtr;
        }
        prevPtr->nextPtr = linePtr->nextPtr;
    }
    nodePtr->numChildren--;
    // The line counts of all ancestors drop by one, while numChildren changes just in the node
    // that held the line.
    for (QoBTreeNode *n = nodePtr; n != NULL; n = n->parentPtr) {
        n->numLines--;
    }
    // An emptied node is unlinked and freed, which may empty its parent in turn, so the loop
    // climbs. The root stays even without children. A search for the next or previous line goes
    // straight down to a first or last line and counts on there being no empty nodes.
    while (nodePtr->numChildren == 0 && nodePtr->parentPtr != NULL) {
        QoBTreeNode *parentPtr = nodePtr->parentPtr;
        if (parentPtr->children.nodePtr == nodePtr) {
            parentPtr->children.nodePtr = nodePtr->nextPtr;
        } else {
            QoBTreeNode *prevPtr = parentPtr->children.nodePtr;
            while (prevPtr->nextPtr != nodePtr) {
                prevPtr = prevPtr->nextPtr;
            }
            prevPtr->nextPtr = nodePtr->nextPtr;
        }
        parentPtr->numChildren--;
        FreeSummaries(nodePtr);
        Kel_Free((char *)nodePtr);
        nodePtr = parentPtr;
    }
    return nodePtr;
}

// Brings the sums of a tag up to date when toggles under a lowest-level node start or stop being
// counted. tagRootPtr is the lowest node above all counted toggles. Nodes below it with some of
// them have a summary; the root and the nodes above it have none. The climb therefore ends at the
// root. The total changes first because the tests below compare with the new one.
void ChangeNodeToggleCount(QoBTreeNode *nodePtr, QoTextTag *tagPtr, int delta) {
    tagPtr->toggleCount += delta;
    QoBTreeNode *rootPtr = tagPtr->tagRootPtr;
    // The first toggle of a tag needs no summary: its own node holds all of them and becomes the
    // root.
    if (rootPtr == NULL) {
        tagPtr->tagRootPtr = nodePtr;
        return;
    }
    for (; nodePtr != rootPtr; nodePtr = nodePtr->parentPtr) {
        QoTextSummary *prevPtr = NULL;
        QoTextSummary *summaryPtr = nodePtr->summaryPtr;
        while (summaryPtr != NULL && summaryPtr->tagPtr != tagPtr) {
            prevPtr = summaryPtr;
            summaryPtr = summaryPtr->nextPtr;
        }
        if (summaryPtr != NULL) {
            summaryPtr->toggleCount += delta;
            // A summary is valid while its count lies strictly between zero and the tag's total.
            // Zero means the record must go, and a count equal to the total would mean that this
            // node should have been the root, which is a broken tree.
            if (summaryPtr->toggleCount > 0 && summaryPtr->toggleCount < tagPtr->toggleCount) {
                continue;
            }
            if (summaryPtr->toggleCount != 0) {
                Kel_Panic("ChangeNodeToggleCount: bad toggle count (%d) max (%d)",
                          summaryPtr->toggleCount, tagPtr->toggleCount);
            }
            if (prevPtr == NULL) {
                nodePtr->summaryPtr = summaryPtr->nextPtr;
            } else {
                prevPtr->nextPtr = summaryPtr->nextPtr;
            }
            Kel_Free((char *)summaryPtr);
        } else {
            if (rootPtr->level == nodePtr->level) {
                /* The root is a sibling: it gets the old total and the root moves up. */
                QoTextSummary *rootSum = (QoTextSummary *)Kel_Alloc(sizeof(QoTextSummary));
                // Say the root is a leaf A with 2 toggles and one is added in leaf B, making the
                // total 3. A gets a summary of 3 - 1 = 2, the root moves to A's parent and B gets
                // a summary of 1. If B has another parent, the next turn finds root and node on
                // one level again and moves the root up once more.
                rootSum->tagPtr = tagPtr;
                rootSum->toggleCount = tagPtr->toggleCount - delta;
                rootSum->nextPtr = rootPtr->summaryPtr;
                rootPtr->summaryPtr = rootSum;
                rootPtr = rootPtr->parentPtr;
                tagPtr->tagRootPtr = rootPtr;
            }
            summaryPtr = (QoTextSummary *)Kel_Alloc(sizeof(QoTextSummary));
            summaryPtr->tagPtr = tagPtr;
            summaryPtr->toggleCount = delta;
            summaryPtr->nextPtr = nodePtr->summaryPtr;
            nodePtr->summaryPtr = summaryPtr;
        }
    }
    // Adding toggles can push the root up but not down, so the rest is for removals.
    if (delta >= 0) {
        return;
    }
    if (tagPtr->toggleCount == 0) {
        tagPtr->tagRootPtr = NULL;
        return;
    }
    // After a removal all that is left may lie below one child, and the root then moves down to
    // it. With 2 toggles in A and 1 in B, removing B's leaves a total of 2, equal to A's summary;
    // that record is dropped and A becomes the root. Looking at the first child with a summary is
    // enough: if it does not hold the total, another child has the rest.
    nodePtr = tagPtr->tagRootPtr;
    while (nodePtr->level > 0) {
        QoBTreeNode *childPtr;
        QoTextSummary *summaryPtr = NULL;
        QoTextSummary *prevPtr = NULL;
        for (childPtr = nodePtr->children.nodePtr; childPtr != NULL; childPtr = childPtr->nextPtr) {
            prevPtr = NULL;
            for (summaryPtr = childPtr->summaryPtr; summaryPtr != NULL;
                 prevPtr = summaryPtr, summaryPtr = summaryPtr->nextPtr) {
                if (summaryPtr->tagPtr == tagPtr) {
                    break;
                }
            }
            if (summaryPtr != NULL) {
                break;
            }
        }
        if (childPtr == NULL || summaryPtr->toggleCount != tagPtr->toggleCount) {
            break;
        }
        if (prevPtr == NULL) {
            childPtr->summaryPtr = summaryPtr->nextPtr;
        } else {
            prevPtr->nextPtr = summaryPtr->nextPtr;
        }
        Kel_Free((char *)summaryPtr);
        tagPtr->tagRootPtr = childPtr;
        nodePtr = childPtr;
    }
}

// Adds to the node's record for the tag, making one that starts at zero when there is none.
// Records that end at zero or at the tag's total are left for RecomputeNodeCounts to remove at its
// end.
void AddSummary(QoBTreeNode *nodePtr, QoTextTag *tagPtr, int count) {
    QoTextSummary *s = FindSummary(nodePtr, tagPtr);
    if (s == NULL) {
        s = (QoTextSummary *)Kel_Alloc(sizeof(QoTextSummary));
        s->tagPtr = tagPtr;
        s->toggleCount = 0;
        s->nextPtr = nodePtr->summaryPtr;
        nodePtr->summaryPtr = s;
    }
    s->toggleCount += count;
}

// Rebuilds a node's counts and summaries from its direct children alone, so the children's own
// figures must be right beforehand; after a split or merge it is called on the nodes whose lists
// changed. It also points each child back at this node, which mends the parent links of children
// that were moved over.
void RecomputeNodeCounts(QoBTreeNode *nodePtr) {
    for (QoTextSummary *s = nodePtr->summaryPtr; s != NULL; s = s->nextPtr) {
        s->toggleCount = 0;
    }
    nodePtr->numChildren = 0;
    nodePtr->numLines = 0;
    if (nodePtr->level == 0) {
        for (QoTextLine *linePtr = nodePtr->children.linePtr; linePtr != NULL;
             linePtr = linePtr->nextPtr) {
            nodePtr->numChildren++;
            nodePtr->numLines++;
            linePtr->parentPtr = nodePtr;
            for (QoTextSegment *segPtr = linePtr->segPtr; segPtr != NULL; segPtr = segPtr->nextPtr) {
                // A toggle not yet counted is passed over. Its cleanup will add it to the
                // summaries and to the tag's total later, and counting it here as well would put
                // it in twice.
                if ((segPtr->typePtr == &qoTextToggleOnType ||
                     segPtr->typePtr == &qoTextToggleOffType) &&
                    segPtr->body.toggle.inNodeCounts) {
                    AddSummary(nodePtr, segPtr->body.toggle.tagPtr, 1);
                }
            }
        }
    } else {
        for (QoBTreeNode *childPtr = nodePtr->children.nodePtr; childPtr != NULL;
             childPtr = childPtr->nextPtr) {
            nodePtr->numChildren++;
            nodePtr->numLines += childPtr->numLines;
            childPtr->parentPtr = nodePtr;
            for (QoTextSummary *s = childPtr->summaryPtr; s != NULL; s = s->nextPtr) {
                AddSummary(nodePtr, s->tagPtr, s->toggleCount);
            }
        }
    }
    QoTextSummary **prevPtrPtr = &nodePtr->summaryPtr;
    while (*prevPtrPtr != NULL) {
        QoTextSummary *s = *prevPtrPtr;
        QoTextTag *tagPtr = s->tagPtr;
        // The node holds every counted toggle of the tag, as can happen when a merge brings them
        // together: it becomes the root, and its record is dropped since a root has none.
        if (s->toggleCount != 0 && s->toggleCount == tagPtr->toggleCount) {
            tagPtr->tagRootPtr = nodePtr;
        } else if (s->toggleCount != 0) {
            // The root was on this level but this node has just a part of the toggles, so the root
            // goes up to the parent. If a leaf root with 4 toggles is split and 1 stays, the first
            // half keeps a summary of 1, the root moves up, and the second half gets a summary of
            // 3 when its turn comes.
            if (tagPtr->tagRootPtr != NULL && tagPtr->tagRootPtr->level == nodePtr->level) {
                tagPtr->tagRootPtr = nodePtr->parentPtr;
            }
            prevPtrPtr = &s->nextPtr;
            continue;
        }
        *prevPtrPtr = s->nextPtr;
        Kel_Free((char *)s);
    }
}

/* Cuts a node's child list after its first `keep` children (at least 1); the rest becomes
 * the child list of destPtr. Counts are left to the caller. */
void MoveChildrenAfter(QoBTreeNode *nodePtr, int keep, QoBTreeNode *destPtr) {
    // The child list destPtr had before is overwritten, so those children must already hang in
    // nodePtr's list, as they do when Rebalance divides two siblings. To keep 6 children the loop
    // takes 5 steps and cuts behind the sixth.
    if (nodePtr->level == 0) {
        QoTextLine *linePtr = nodePtr->children.linePtr;
        for (int i = keep - 1; i > 0; i--) {
            linePtr = linePtr->nextPtr;
        }
        destPtr->children.linePtr = linePtr->nextPtr;
        linePtr->nextPtr = NULL;
    } else {
        QoBTreeNode *childPtr = nodePtr->children.nodePtr;
        for (int i = keep - 1; i > 0; i--) {
            childPtr = childPtr->nextPtr;
        }
        destPtr->children.nodePtr = childPtr->nextPtr;
        childPtr->nextPtr = NULL;
    }
}

// Repairs child counts from the node up to the root. Cutting up a large node or merging a small
// one changes the number of children of the parent, so the climb has to go on. numChildren must be
// right on entry for the node and its ancestors; line counts and summaries of the changed nodes
// are recomputed on the way.
void Rebalance(QoBTree tree, QoBTreeNode *nodePtr) {
    for (; nodePtr != NULL; nodePtr = nodePtr->parentPtr) {
        if (nodePtr->numChildren > MAX_CHILDREN) {
            while (1) {
                // A root that is too large first gets a new root above it, since its halves need a
                // common parent. This is the one place where the tree grows in height.
                if (nodePtr->parentPtr == NULL) {
                    QoBTreeNode *newRoot = NewNode(nodePtr->level + 1);
                    newRoot->children.nodePtr = nodePtr;
                    newRoot->numChildren = 1;
                    newRoot->numLines = nodePtr->numLines;
                    nodePtr->parentPtr = newRoot;
                    tree->rootPtr = newRoot;
                }
                QoBTreeNode *newPtr = NewNode(nodePtr->level);
                newPtr->parentPtr = nodePtr->parentPtr;
                newPtr->nextPtr = nodePtr->nextPtr;
                nodePtr->nextPtr = newPtr;
                // The first 6 children stay and the rest go to a new right sibling. With 20
                // children, 14 move over, which is still too many, so the sibling is cut in turn
                // and the result is 6, 6 and 8.
                int rest = nodePtr->numChildren - MIN_CHILDREN;
                MoveChildrenAfter(nodePtr, MIN_CHILDREN, newPtr);
                RecomputeNodeCounts(nodePtr);
                nodePtr->parentPtr->numChildren++;
                // Set by hand because the next turn of the loop reads it before any recount of the
                // new node.
                newPtr->numChildren = rest;
                if (rest <= MAX_CHILDREN) {
                    RecomputeNodeCounts(newPtr);
                    break;
                }
                nodePtr = newPtr;
            }
            continue;
        }
        while (nodePtr->numChildren < MIN_CHILDREN) {
            if (nodePtr->parentPtr == NULL) {
                // A root may have fewer than 6 children, but above level 0 a single child makes it
                // useless: the child becomes the root and the tree loses a level. The loop then
                // looks at the child under the same rules.
                if (nodePtr->numChildren == 1 && nodePtr->level > 0) {
                    QoBTreeNode *childPtr = nodePtr->children.nodePtr;
                    tree->rootPtr = childPtr;
                    childPtr->parentPtr = NULL;
                    /* Tags rooted at the old root have all their toggles in the child. */
                    QoTextSummary **sPtrPtr = &childPtr->summaryPtr;
                    while (*sPtrPtr != NULL) {
                        QoTextSummary *s = *sPtrPtr;
                        if (s->tagPtr->tagRootPtr == nodePtr) {
                            s->tagPtr->tagRootPtr = childPtr;
                            *sPtrPtr = s->nextPtr;
                            Kel_Free((char *)s);
                        } else {
                            sPtrPtr = &s->nextPtr;
                        }
                    }
                    FreeSummaries(nodePtr);
                    Kel_Free((char *)nodePtr);
                    nodePtr = childPtr;
                    continue;
                }
                return;
            }
            QoBTreeNode *parentPtr = nodePtr->parentPtr;
            // Without a sibling there is nothing to join with. Balancing the parent first either
            // brings it more children or, when it is the root, removes it, so the parent link is
            // read afresh on the next turn.
            if (parentPtr->numChildren < 2) {
                Rebalance(tree, parentPtr);
                continue;
            }
            QoBTreeNode *otherPtr;
            if (nodePtr->nextPtr == NULL) {
                // The last child is joined with the one before it. The names are exchanged so that
                // nodePtr is the left node of the pair, which keeps the lines in order when the
                // second list is hung behind the first.
                for (otherPtr = parentPtr->children.nodePtr; otherPtr->nextPtr != nodePtr;
                     otherPtr = otherPtr->nextPtr) {
                }
                QoBTreeNode *tmp = otherPtr;
                otherPtr = nodePtr;
                nodePtr = tmp;
            } else {
                otherPtr = nodePtr->nextPtr;
            }
            /* Join the two child lists, then merge or divide them. */
            int total = nodePtr->numChildren + otherPtr->numChildren;
            if (nodePtr->level == 0) {
                QoTextLine *linePtr = nodePtr->children.linePtr;
                if (linePtr == NULL) {
                    nodePtr->children.linePtr = otherPtr->children.linePtr;
                } else {
                    while (linePtr->nextPtr != NULL) {
                        linePtr = linePtr->nextPtr;
                    }
                    linePtr->nextPtr = otherPtr->children.linePtr;
                }
            } else {
                QoBTreeNode *childPtr = nodePtr->children.nodePtr;
                if (childPtr == NULL) {
                    nodePtr->children.nodePtr = otherPtr->children.nodePtr;
                } else {
                    while (childPtr->nextPtr != NULL) {
                        childPtr = childPtr->nextPtr;
                    }
                    childPtr->nextPtr = otherPtr->children.nodePtr;
                }
            }
            // Children of 5 and 7 make 12 and fit into one node. Of 5 and 8, 13 in all, the left
            // node keeps 6 and the right one gets 7. A merge can leave the parent too small, which
            // the next step of the climb sees to.
            if (total <= MAX_CHILDREN) {
                nodePtr->nextPtr = otherPtr->nextPtr;
                parentPtr->numChildren--;
                for (QoTextSummary *s = otherPtr->summaryPtr; s != NULL; s = s->nextPtr) {
                    if (s->tagPtr->tagRootPtr == otherPtr) {
                        s->tagPtr->tagRootPtr = nodePtr;
                    }
                }
                FreeSummaries(otherPtr);
                RecomputeNodeCounts(nodePtr);
                Kel_Free((char *)otherPtr);
            } else {
                int keep = total / 2;
                MoveChildrenAfter(nodePtr, keep, otherPtr);
                // Both nodes are recounted because lines may have crossed in either direction. The
                // parent's figures do not change: it has the same children and lines as before.
                RecomputeNodeCounts(nodePtr);
                RecomputeNodeCounts(otherPtr);
            }
        }
    }
}

/* ---------------------------------------------------------------- segment types */
/* Splits a run in two. The longer half keeps the old block (the bytes of a second half
 * move down in place), so that cutting a long line costs no fresh block of its size. */
QoTextSegment *CharSplitProc(QoTextSegment *segPtr, int index) {
    // The index must lie strictly inside the run, as SplitSeg makes sure, or one part would be
    // empty and break the rule that runs have a size. A run of 10 cut at 4 puts 4 bytes in a new
    // block and keeps 6 in the old one; cut at 7 it keeps 7 and copies out 3.
    int size = segPtr->size;
    if (index <= size - index) {
        QoTextSegment *newPtr1 = NewCharSeg(segPtr->body.chars, index);
        memmove(segPtr->body.chars, segPtr->body.chars + index, (size_t)(size - index));
        segPtr->size = size - index;
        segPtr->body.chars[segPtr->size] = '\0';
        // Here the first half is the new block and the old block comes second, so the link that
        // led to the run must be set to the result. The old block keeps its own nextPtr.
        newPtr1->nextPtr = segPtr;
        return newPtr1;
    }
    QoTextSegment *newPtr2 = NewCharSeg(segPtr->body.chars + index, size - index);
    newPtr2->nextPtr = segPtr->nextPtr;
    segPtr->size = index;
    segPtr->body.chars[index] = '\0';
    segPtr->nextPtr = newPtr2;
    return segPtr;
}

/* Merges the run with every character run that directly follows it. */
QoTextSegment *CharCleanupProc(QoTextSegment *segPtr, QoTextLine *) {
    QoTextSegment *segPtr2 = segPtr->nextPtr;
    if (segPtr2 == NULL || segPtr2->typePtr != &qoTextCharType) {
        return segPtr;
    }
    // The sizes of the whole chain are added up first so that the block grows once. "ab", "c" and
    // "def" become one run of 6 bytes with a single reallocation.
    int total = 0;
    QoTextSegment *endPtr = segPtr;
    while (endPtr != NULL && endPtr->typePtr == &qoTextCharType) {
        total += endPtr->size;
        endPtr = endPtr->nextPtr;
    }
    /* The first run grows where it stands when it can; the others are copied after it. */
    int offset = segPtr->size;
    // Read before the reallocation, after which segPtr may no longer be valid.
    QoTextSegment *p = segPtr->nextPtr;
    QoTextSegment *newPtr =
        (QoTextSegment *)Kel_Realloc((char *)segPtr, (unsigned)(QO_TEXT_SEG_HEADER + total + 1));
    newPtr->nextPtr = endPtr;
    newPtr->size = total;
    while (p != endPtr) {
        QoTextSegment *nextPtr = p->nextPtr;
        memcpy(newPtr->body.chars + offset, p->body.chars, (size_t)p->size);
        offset += p->size;
        Kel_Free((char *)p);
        p = nextPtr;
    }
    newPtr->body.chars[total] = '\0';
    return newPtr;
}

int CharDeleteProc(QoTextSegment *segPtr, QoTextLine *, int) {
    // Zero tells the caller that the segment is gone; QoBTreeDeleteChars puts any segment that
    // answers otherwise back into the line.
    Kel_Free((char *)segPtr);
    return 0;
}

void CharCheckProc(QoTextSegment *segPtr, QoTextLine *) {
    // The rules for a run: it is not empty, it has no NUL among its bytes (strlen must agree with
    // size), it ends in a newline if it is the last segment of the line, and it is not directly
    // followed by another run.
    if (segPtr->size <= 0) {
        Kel_Panic("CharCheckProc: segment has size <= 0");
    }
    if (strlen(segPtr->body.chars) != (size_t)segPtr->size) {
        Kel_Panic("CharCheckProc: segment has wrong size");
    }
    if (segPtr->nextPtr == NULL) {
        if (segPtr->body.chars[segPtr->size - 1] != '\n') {
            Kel_Panic("CharCheckProc: line doesn't end with newline");
        }
    } else if (segPtr->nextPtr->typePtr == &qoTextCharType) {
        Kel_Panic("CharCheckProc: adjacent character segments weren't merged");
    }
}

// A toggle survives the deletion of the text around it, because removing one alone would turn the
// tag over for everything after it. It is taken out of the node counts first, since it may end up
// on a line in another node; the later cleanup counts it where it then stands. With treeGone there
// is nothing to keep and it is freed.
int ToggleDeleteProc(QoTextSegment *segPtr, QoTextLine *linePtr, int treeGone) {
    if (treeGone) {
        Kel_Free((char *)segPtr);
        return 0;
    }
    if (segPtr->body.toggle.inNodeCounts) {
        ChangeNodeToggleCount(linePtr->parentPtr, segPtr->body.toggle.tagPtr, -1);
        segPtr->body.toggle.inNodeCounts = 0;
    }
    return 1;
}

// Does two jobs: a toggleOff with a toggleOn of the same tag at the same place cancels out, and a
// toggle that stays is entered in the node counts. It may free segPtr, so callers must go on from
// the result.
QoTextSegment *ToggleCleanupProc(QoTextSegment *segPtr, QoTextLine *linePtr) {
    if (segPtr->typePtr == &qoTextToggleOffType) {
        QoTextSegment *prevPtr = segPtr;
        // The search runs over segments of size zero alone, so no character lies between the two
        // toggles and the tag was off for nothing. Marks and toggles of other tags in between are
        // stepped over and stay.
        for (QoTextSegment *segPtr2 = segPtr->nextPtr; segPtr2 != NULL && segPtr2->size == 0;
             prevPtr = segPtr2, segPtr2 = prevPtr->nextPtr) {
            if (segPtr2->typePtr != &qoTextToggleOnType ||
                segPtr2->body.toggle.tagPtr != segPtr->body.toggle.tagPtr) {
                continue;
            }
            // Either toggle may be still uncounted, so the sum is 0, 1 or 2. Just that many are
            // taken from the nodes, or the tag's total would end too low.
            int counts = segPtr->body.toggle.inNodeCounts + segPtr2->body.toggle.inNodeCounts;
            if (counts != 0) {
                ChangeNodeToggleCount(linePtr->parentPtr, segPtr->body.toggle.tagPtr, -counts);
            }
            prevPtr->nextPtr = segPtr2->nextPtr;
            Kel_Free((char *)segPtr2);
            // Read after the toggleOn is unlinked: if it stood directly behind segPtr, this is now
            // the segment after the pair and not the freed one.
            segPtr2 = segPtr->nextPtr;
            Kel_Free((char *)segPtr);
            return segPtr2;
        }
    }
    // New toggles and toggles that changed lines get counted here. Code that links a toggle must
    // therefore see that the line is cleaned, or summaries and total stay short by one.
    if (!segPtr->body.toggle.inNodeCounts) {
        ChangeNodeToggleCount(linePtr->parentPtr, segPtr->body.toggle.tagPtr, 1);
        segPtr->body.toggle.inNodeCounts = 1;
    }
    return segPtr;
}

// Takes the toggle out of the counts of the line it is leaving, so linePtr must be the old line,
// still in its node. The cleanup on the new line counts it again.
void ToggleLineChangeProc(QoTextSegment *segPtr, QoTextLine *linePtr) {
    if (segPtr->body.toggle.inNodeCounts) {
        ChangeNodeToggleCount(linePtr->parentPtr, segPtr->body.toggle.tagPtr, -1);
        segPtr->body.toggle.inNodeCounts = 0;
    }
}

void ToggleCheckProc(QoTextSegment *segPtr, QoTextLine *linePtr) {
    if (segPtr->size != 0) {
        Kel_Panic("ToggleCheckProc: segment had non-zero size");
    }
    if (!segPtr->body.toggle.inNodeCounts) {
        Kel_Panic("ToggleCheckProc: toggle counts not updated in nodes");
    }
    QoTextTag *tagPtr = segPtr->body.toggle.tagPtr;
    // A tag whose root is this very leaf must have no summary here; with the root anywhere else
    // the leaf needs one, since it holds at least this toggle.
    int needSummary = (tagPtr->tagRootPtr != linePtr->parentPtr);
    QoTextSummary *s = FindSummary(linePtr->parentPtr, tagPtr);
    if (s != NULL && !needSummary) {
        Kel_Panic("ToggleCheckProc: tag present in root node summary");
    }
    if (s == NULL && needSummary) {
        Kel_Panic("ToggleCheckProc: tag not present in node");
    }
}

int IsToggleOf(const QoTextSegment *segPtr, const QoTextTag *tagPtr) {
    return (segPtr->typePtr == &qoTextToggleOnType || segPtr->typePtr == &qoTextToggleOffType) &&
           segPtr->body.toggle.tagPtr == tagPtr;
}

/* The first (last) toggle of the tag in the tree, with its line and byte. */
QoTextSegment *FindTagStart(QoBTree tree, QoTextTag *tagPtr, QoTextIndex *indexPtr) {
    // Goes down from the tag's root by the first child with a summary, then scans the lines of
    // that leaf. A tag with no counted toggle has no root and gives NULL, even if a toggle was
    // linked a moment ago and awaits its cleanup.
    QoBTreeNode *nodePtr = tagPtr->tagRootPtr;
    if (nodePtr == NULL) {
        return NULL;
    }
    while (nodePtr->level > 0) {
        for (nodePtr = nodePtr->children.nodePtr; nodePtr != NULL; nodePtr = nodePtr->nextPtr) {
            if (FindSummary(nodePtr, tagPtr) != NULL) {
                break;
            }
        }
        if (nodePtr == NULL) {
            return NULL;
        }
    }
    for (QoTextLine *linePtr = nodePtr->children.linePtr; linePtr != NULL;
         linePtr = linePtr->nextPtr) {
        int offset = 0;
        for (QoTextSegment *segPtr = linePtr->segPtr; segPtr != NULL; segPtr = segPtr->nextPtr) {
            if (IsToggleOf(segPtr, tagPtr)) {
                indexPtr->tree = tree;
                indexPtr->linePtr = linePtr;
                indexPtr->byteIndex = offset;
                return segPtr;
            }
            offset += segPtr->size;
        }
    }
    return NULL;
}

QoTextSegment *FindTagEnd(QoBTree tree, QoTextTag *tagPtr, QoTextIndex *indexPtr) {
    QoBTreeNode *nodePtr = tagPtr->tagRootPtr;
    if (nodePtr == NULL) {
        return NULL;
    }
    while (nodePtr->level > 0) {
        // The lists can be read forwards only, so each level is scanned to its end for the last
        // child with a summary. In the leaf every hit overwrites the index, which leaves it at the
        // last toggle; on failure the index is not set.
        QoBTreeNode *lastPtr = NULL;
        for (QoBTreeNode *childPtr = nodePtr->children.nodePtr; childPtr != NULL;
             childPtr = childPtr->nextPtr) {
            if (FindSummary(childPtr, tagPtr) != NULL) {
                lastPtr = childPtr;
            }
        }
        if (lastPtr == NULL) {
            return NULL;
        }
        nodePtr = lastPtr;
    }
    QoTextSegment *lastSegPtr = NULL;
    for (QoTextLine *linePtr = nodePtr->children.linePtr; linePtr != NULL;
         linePtr = linePtr->nextPtr) {
        int offset = 0;
        for (QoTextSegment *segPtr = linePtr->segPtr; segPtr != NULL; segPtr = segPtr->nextPtr) {
            if (IsToggleOf(segPtr, tagPtr)) {
                lastSegPtr = segPtr;
                indexPtr->tree = tree;
                indexPtr->linePtr = linePtr;
                indexPtr->byteIndex = offset;
            }
            offset += segPtr->size;
        }
    }
    return lastSegPtr;
}

/* The line's number, at once for the last line when it is remembered. */
int LineNumber(QoBTree tree, QoTextLine *linePtr) {
    // Saves the climb through the tree for ranges that end on the last line. The count comparison
    // matters because the remembered line may have been freed by a later change.
    if (linePtr == tree->lastLinePtr && tree->lastLineCount == tree->contentCount) {
        return tree->rootPtr->numLines - 1;
    }
    return QoBTreeLineIndex(linePtr);
}

/* Whether toggles of the tag lie below the node: it has a summary for it or is its root
 * (which a search that removes toggles can see move down into a later sibling). */
int HoldsTag(QoBTreeNode *nodePtr, QoTextTag *tagPtr) {
    return nodePtr == tagPtr->tagRootPtr || FindSummary(nodePtr, tagPtr) != NULL;
}

void CheckNodeConsistency(QoBTreeNode *nodePtr);

} // namespace

extern "C" {

// The one type here with a splitProc: toggles have size zero, so no index falls inside them. A run
// does not depend on the line it is in, so it has no lineChangeProc either.
const QoTextSegType qoTextCharType = {"character", 0,
                                      CharSplitProc, CharDeleteProc,
                                      CharCleanupProc, NULL,
                                      QoTextCharLayoutProc, CharCheckProc};
// No left gravity: text inserted at the start of a tagged range goes in front of this toggle.
const QoTextSegType qoTextToggleOnType = {"toggleOn", 0, NULL,
                                          ToggleDeleteProc, ToggleCleanupProc,
                                          ToggleLineChangeProc, NULL,
                                          ToggleCheckProc};
// Left gravity: text inserted at the end of a tagged range goes behind this toggle. It also puts a
// toggleOff before a toggleOn at one place when deleted text leaves both, which is the order in
// which their cleanup cancels them.
const QoTextSegType qoTextToggleOffType = {"toggleOff", 1, NULL,
                                           ToggleDeleteProc, ToggleCleanupProc,
                                           ToggleLineChangeProc, NULL,
                                           ToggleCheckProc};

// A new tree is a single leaf with two lines, each just a newline. The second is the closing line
// that QoBTreeCheck insists on and QoBTreeNumLines leaves out. Clearing the record leaves
// lastLinePtr NULL, which keeps the remembered last line from being used although both counts
// start equal.
QoBTree QoBTreeCreate(QoText *textPtr) {
    QoBTreeNode *rootPtr = NewNode(0);
    QoTextLine *linePtr = NewLine(rootPtr);
    QoTextLine *linePtr2 = NewLine(rootPtr);
    rootPtr->children.linePtr = linePtr;
    rootPtr->numChildren = 2;
    rootPtr->numLines = 2;
    linePtr->nextPtr = linePtr2;
    linePtr->segPtr = NewCharSeg("\n", 1);
    linePtr2->segPtr = NewCharSeg("\n", 1);
    QoBTree tree = (QoBTree)Kel_Alloc(sizeof(struct QoBTree_));
    memset(tree, 0, sizeof(struct QoBTree_));
    tree->rootPtr = rootPtr;
    tree->textPtr = textPtr;
    return tree;
}

void QoBTreeDestroy(QoBTree tree) {
    // The checkpoints belong to lines of this tree and are released while those lines still exist.
    QoTextSegIndexFree(tree);
    DestroyNode(tree->rootPtr);
    Kel_Free((char *)tree);
}

// Puts the string in at the index, starting a new line after each newline in it. Inserting
// "ab\ncd" at byte 3 of "xyzw\n" splits the run into "xyz" and "w\n", gives "xyzab\n" on the old
// line and "cdw\n" on a new one. The caller's index is not moved: it still names the old line and
// the place where the new text starts.
void QoBTreeInsertChars(QoTextIndex *indexPtr, const char *string) {
    QoBTree tree = indexPtr->tree;
    Bump(tree);
    tree->contentCount++;
    /* The line's checkpoints after the place move with the bytes after it, to the last new
     * line when the string has newlines; the lines are cleaned around the new characters
     * only (new lines are made in the line's node, so moved toggles stay counted there). */
    QoTextSegIndexBegin(tree, 1);
    QoTextSegIndexDirty(tree, indexPtr->linePtr, indexPtr->byteIndex, indexPtr->byteIndex);
    QoTextSegment **anchorPtr = NULL;
    // The checkpoints must hear of the place before the split changes any segment there.
    QoTextSegment *prevPtr = SplitSeg(indexPtr, &anchorPtr);
    QoTextLine *linePtr = indexPtr->linePtr;
    QoTextLine *firstLinePtr = linePtr;
    int newLines = 0, lastBytes = 0;
    const char *p = string;
    while (*p != '\0') {
        const char *eol = strchr(p, '\n');
        // A chunk runs through its newline or, for the last one, to the end of the string. An
        // empty string gives no chunk at all, and the cleanup below joins a run that was split for
        // it.
        int chunkSize = eol == NULL ? (int)strlen(p) : (int)(eol - p) + 1;
        QoTextSegment *segPtr = NewCharSeg(p, chunkSize);
        if (prevPtr == NULL) {
            segPtr->nextPtr = linePtr->segPtr;
            linePtr->segPtr = segPtr;
        } else {
            segPtr->nextPtr = prevPtr->nextPtr;
            prevPtr->nextPtr = segPtr;
        }
        p += chunkSize;
        if (p[-1] != '\n') {
            // Linked is told just when all the new text stays on one line. With newlines the bytes
            // after the place go to another line, which Split reports further down.
            if (newLines == 0) {
                QoTextSegIndexLinked(tree, linePtr, indexPtr->byteIndex, segPtr);
            }
            lastBytes = chunkSize;
            break;
        }
        // The new line goes right behind the current one in the same node, which may for now
        // exceed the maximum. It takes over all that followed the chunk, and the old line is cut
        // off after its newline.
        QoTextLine *newLinePtr = NewLine(linePtr->parentPtr);
        newLinePtr->nextPtr = linePtr->nextPtr;
        linePtr->nextPtr = newLinePtr;
        newLinePtr->segPtr = segPtr->nextPtr;
        segPtr->nextPtr = NULL;
        linePtr = newLinePtr;
        prevPtr = NULL;
        newLines++;
    }
    // Lines made in between hold a single fresh run and need no cleaning. The first line is
    // cleaned around the place of insertion and the last one from its start, where the new
    // characters meet the old rest.
    CleanupNear(firstLinePtr, anchorPtr, 1);
    if (linePtr != firstLinePtr) {
        QoTextSegIndexSplit(tree, firstLinePtr, indexPtr->byteIndex, linePtr, lastBytes);
        Rehome(tree, linePtr, 0, lastBytes > 0 ? linePtr->segPtr->nextPtr : linePtr->segPtr);
        // Two sized segments are enough: the last chunk, if any, and the first old segment behind
        // it, which it may have to merge with.
        CleanupFrom(linePtr, &linePtr->segPtr, 2);
    }
    if (newLines != 0) {
        QoBTreeNode *nodePtr = linePtr->parentPtr;
        // The node gains the lines as children; it and every ancestor gain them in numLines. An
        // insertion takes no children away, so only an overfull node calls for balancing.
        nodePtr->numChildren += newLines;
        for (; nodePtr != NULL; nodePtr = nodePtr->parentPtr) {
            nodePtr->numLines += newLines;
        }
        nodePtr = linePtr->parentPtr;
        if (nodePtr->numChildren > MAX_CHILDREN) {
            Rebalance(tree, nodePtr);
        }
    }
    QoTextSegIndexEnd(tree);
    if (qoBTreeDebug) {
        QoBTreeCheck(tree);
    }
}

// Deletes from index1 up to but not including index2, which must not lie before it. Of "one\n",
// "two\n", "three\n", deleting from byte 1 of the first line to byte 3 of the third leaves
// "oee\n": the rest of the third line is joined to the first and both later lines go. What refuses
// deletion, such as toggles, is gathered at the start of the range.
void QoBTreeDeleteChars(QoTextIndex *index1Ptr, QoTextIndex *index2Ptr) {
    QoBTree tree = index1Ptr->tree;
    Bump(tree);
    tree->contentCount++;
    QoTextLine *line1Ptr = index1Ptr->linePtr;
    QoTextLine *line2Ptr = index2Ptr->linePtr;
    int byte1 = index1Ptr->byteIndex, byte2 = index2Ptr->byteIndex;
    /* The checkpoints outside the range stay, those after it move with their bytes (onto
     * the first line when the range ends on another); lines in between lose theirs. */
    QoTextSegIndexBegin(tree, 1);
    QoTextSegIndexDirty(tree, line1Ptr, byte1, line1Ptr == line2Ptr ? byte2 : INT_MAX);
    if (line2Ptr != line1Ptr) {
        QoTextSegIndexDirty(tree, line2Ptr, 0, byte2);
    }
    // The far end is split first so that lastPtr is settled; the split at index1 then cuts
    // something before it, even when both ends lie in the same run.
    QoTextSegment *lastPtr = SplitSeg(index2Ptr);
    lastPtr = lastPtr != NULL ? lastPtr->nextPtr : line2Ptr->segPtr;
    QoTextSegment **anchorPtr = NULL;
    QoTextSegment *prevPtr = SplitSeg(index1Ptr, &anchorPtr);
    QoTextSegment *segPtr;
    if (prevPtr == NULL) {
        segPtr = line1Ptr->segPtr;
        line1Ptr->segPtr = lastPtr;
    } else {
        segPtr = prevPtr->nextPtr;
        // The range now hangs loose as a chain from segPtr, while the first line is already joined
        // to what follows the range. On one line the chain ends at lastPtr; otherwise it ends at
        // NULL and goes on with the next line.
        prevPtr->nextPtr = lastPtr;
    }
    /* Segments that refuse to go stay at the start of the range, in their order, the
     * left-gravity ones first. */
    QoTextSegment *rightTailPtr = NULL;
    QoTextLine *curLinePtr = line1Ptr;
    while (segPtr != lastPtr) {
        if (segPtr == NULL) {
            // Fetched before the current line is taken out, since the way to the next line leads
            // through its node. The first line is kept, because the remaining text goes there;
            // each line strictly inside the range is removed once its segments are gone.
            QoTextLine *nextLinePtr = QoBTreeNextLine(curLinePtr);
            if (curLinePtr != line1Ptr) {
                QoTextSegIndexDropLine(tree, curLinePtr);
                RemoveLine(curLinePtr);
                Kel_Free((char *)curLinePtr);
            }
            curLinePtr = nextLinePtr;
            segPtr = curLinePtr->segPtr;
            continue;
        }
        QoTextSegment *nextPtr = segPtr->nextPtr;
        // If a whole tagged range goes, its toggleOn and toggleOff both answer non-zero and stay.
        // The toggleOff goes to the left group, hence before the toggleOn although it came later,
        // and the cleanup then frees the pair.
        if (segPtr->typePtr->deleteProc(segPtr, curLinePtr, 0) != 0) {
            QoTextSegment *afterPtr = segPtr->typePtr->leftGravity ? prevPtr
                                      : (rightTailPtr != NULL ? rightTailPtr : prevPtr);
            if (afterPtr == NULL) {
                segPtr->nextPtr = line1Ptr->segPtr;
                line1Ptr->segPtr = segPtr;
            } else {
                segPtr->nextPtr = afterPtr->nextPtr;
                afterPtr->nextPtr = segPtr;
            }
            // prevPtr ends the left group and rightTailPtr the right one behind it. Adding each
            // segment at the end of its group keeps the order within the group.
            if (segPtr->typePtr->leftGravity) {
                prevPtr = segPtr;
            } else {
                rightTailPtr = segPtr;
            }
        }
        segPtr = nextPtr;
    }
    QoTextSegIndexJoined(tree, line1Ptr, byte1, line2Ptr, byte2);
    /* The segments that came from the last line to the first learn their line; toggles from
     * another node are counted again by the cleanup of the whole rest of the line. */
    int wholeRest = 0;
    if (line1Ptr != line2Ptr) {
        if (line1Ptr->parentPtr == line2Ptr->parentPtr) {
            Rehome(tree, line1Ptr, byte1, prevPtr == NULL ? line1Ptr->segPtr : prevPtr->nextPtr);
        } else {
            wholeRest = 1;
            // These toggles are still counted in the last line's node, so they are uncounted
            // against line2Ptr before it goes. Until the cleanup on the first line, recounts
            // during balancing pass over them.
            for (segPtr = lastPtr; segPtr != NULL; segPtr = segPtr->nextPtr) {
                if (segPtr->typePtr->lineChangeProc != NULL) {
                    segPtr->typePtr->lineChangeProc(segPtr, line2Ptr);
                }
            }
        }
        QoBTreeNode *nodePtr = RemoveLine(line2Ptr);
        Kel_Free((char *)line2Ptr);
        if (nodePtr != NULL) {
            // Done before the cleanup so that the toggles joining the first line are counted in a
            // node that has its place in the tree again.
            Rebalance(tree, nodePtr);
        }
    }
    if (wholeRest) {
        // The whole rest has to be walked because each toggle taken out of the counts must be
        // entered again. In the other cases the segments behind the range were clean and counted
        // already.
        CleanupFrom(line1Ptr, anchorPtr == NULL ? &line1Ptr->segPtr : anchorPtr, 0);
    } else {
        CleanupNear(line1Ptr, anchorPtr);
    }
    // The first line's node may have lost lines too, and it is not an ancestor of the node
    // balanced above.
    Rebalance(tree, line1Ptr->parentPtr);
    QoTextSegIndexEnd(tree);
    if (qoBTreeDebug) {
        QoBTreeCheck(tree);
    }
}

// Lines are numbered from 0, and the closing line can be asked for: its number is what
// QoBTreeNumLines returns. Any other number outside the tree gives NULL.
QoTextLine *QoBTreeFindLine(QoBTree tree, int line) {
    QoBTreeNode *nodePtr = tree->rootPtr;
    if (line < 0 || line >= nodePtr->numLines) {
        return NULL;
    }
    int last = line == nodePtr->numLines - 1;
    // The last line is remembered across calls while contentCount stands still, because marks and
    // tags do not add or remove lines.
    if (last && tree->lastLinePtr != NULL && tree->lastLineCount == tree->contentCount) {
        return tree->lastLinePtr;
    }
    int linesLeft = line;
    while (nodePtr->level != 0) {
        for (nodePtr = nodePtr->children.nodePtr; nodePtr->numLines <= linesLeft;
             nodePtr = nodePtr->nextPtr) {
            if (nodePtr->nextPtr == NULL) {
                Kel_Panic("QoBTreeFindLine ran out of nodes");
            }
            linesLeft -= nodePtr->numLines;
        }
    }
    QoTextLine *linePtr = nodePtr->children.linePtr;
    for (; linesLeft > 0; linesLeft--) {
        linePtr = linePtr->nextPtr;
        if (linePtr == NULL) {
            Kel_Panic("QoBTreeFindLine ran out of lines");
        }
    }
    if (last) {
        tree->lastLinePtr = linePtr;
        tree->lastLineCount = tree->contentCount;
    }
    return linePtr;
}

// Within a node this is the next link. At the end of a node it climbs to the first ancestor with a
// right sibling and goes down that sibling's left edge. NULL comes back for the last line of the
// tree.
QoTextLine *QoBTreeNextLine(QoTextLine *linePtr) {
    if (linePtr->nextPtr != NULL) {
        return linePtr->nextPtr;
    }
    QoBTreeNode *nodePtr = linePtr->parentPtr;
    while (nodePtr != NULL && nodePtr->nextPtr == NULL) {
        nodePtr = nodePtr->parentPtr;
    }
    if (nodePtr == NULL) {
        return NULL;
    }
    nodePtr = nodePtr->nextPtr;
    while (nodePtr->level > 0) {
        nodePtr = nodePtr->children.nodePtr;
    }
    return nodePtr->children.linePtr;
}

// Lines have no link backwards, so the node is scanned from its first line. For the first line of
// a node it climbs until there is an earlier sibling, then goes down its right edge. NULL comes
// back for the first line of the tree.
QoTextLine *QoBTreePreviousLine(QoTextLine *linePtr) {
    QoBTreeNode *nodePtr = linePtr->parentPtr;
    QoTextLine *prevPtr = NULL;
    for (QoTextLine *l = nodePtr->children.linePtr; l != linePtr; l = l->nextPtr) {
        if (l == NULL) {
            Kel_Panic("QoBTreePreviousLine ran out of lines");
        }
        prevPtr = l;
    }
    if (prevPtr != NULL) {
        return prevPtr;
    }
    while (1) {
        QoBTreeNode *parentPtr = nodePtr->parentPtr;
        if (parentPtr == NULL) {
            return NULL;
        }
        // The node is not the first child, so its left neighbour holds the lines just before; it
        // too has to be found by scanning from the first child.
        if (parentPtr->children.nodePtr != nodePtr) {
            QoBTreeNode *prevNode = parentPtr->children.nodePtr;
            while (prevNode->nextPtr != nodePtr) {
                prevNode = prevNode->nextPtr;
            }
            nodePtr = prevNode;
            break;
        }
        nodePtr = parentPtr;
    }
    while (nodePtr->level > 0) {
        QoBTreeNode *childPtr = nodePtr->children.nodePtr;
        while (childPtr->nextPtr != NULL) {
            childPtr = childPtr->nextPtr;
        }
        nodePtr = childPtr;
    }
    QoTextLine *l = nodePtr->children.linePtr;
    while (l->nextPtr != NULL) {
        l = l->nextPtr;
    }
    return l;
}

// The reverse of QoBTreeFindLine: the lines before this one in its node, plus numLines of every
// earlier sibling on each level up to the root. With 3 lines before it and earlier siblings of 8
// and 7 lines, the line is number 18.
int QoBTreeLineIndex(QoTextLine *linePtr) {
    QoBTreeNode *nodePtr = linePtr->parentPtr;
    int index = 0;
    QoTextLine *l;
    for (l = nodePtr->children.linePtr; l != linePtr; l = l->nextPtr) {
        if (l == NULL) {
            Kel_Panic("QoBTreeLineIndex couldn't find line");
        }
        index++;
    }
    for (QoBTreeNode *parentPtr = nodePtr->parentPtr; parentPtr != NULL;
         nodePtr = parentPtr, parentPtr = parentPtr->parentPtr) {
        for (QoBTreeNode *n = parentPtr->children.nodePtr; n != nodePtr; n = n->nextPtr) {
            if (n == NULL) {
                Kel_Panic("QoBTreeLineIndex couldn't find node");
            }
            index += n->numLines;
        }
    }
    return index;
}

// The closing line that every tree ends with is left out, so a new tree of two lines reports 1.
int QoBTreeNumLines(QoBTree tree) { return tree->rootPtr->numLines - 1; }

int QoBTreeCharsInLine(QoBTree tree, QoTextLine *linePtr) { return QoTextLineChars(tree, linePtr); }

int QoBTreeBytesInLine(QoBTree tree, QoTextLine *linePtr) { return QoTextLineBytes(tree, linePtr); }

// The caller fills in type, size and body; this sets the link and cleans around the segment, which
// enters a mark's line through its cleanup. Segments at one place are ordered by gravity, as
// SplitSeg stops between the two groups.
void QoBTreeLinkSegment(QoTextSegment *segPtr, QoTextIndex *indexPtr) {
    QoBTree tree = indexPtr->tree;
    Bump(tree);
    // A mark adds no byte, so the remembered last line and other things guarded by this count stay
    // valid.
    tree->contentCount += segPtr->size != 0;
    /* A mark moves no byte, an embedded segment moves the bytes after it: either way the
     * line's checkpoints are mended around it, and the line is cleaned there only. */
    QoTextSegIndexBegin(tree, 1);
    QoTextSegIndexDirty(tree, indexPtr->linePtr, indexPtr->byteIndex, indexPtr->byteIndex);
    QoTextSegment **anchorPtr = NULL;
    QoTextSegment *prevPtr = SplitSeg(indexPtr, &anchorPtr);
    if (prevPtr == NULL) {
        segPtr->nextPtr = indexPtr->linePtr->segPtr;
        indexPtr->linePtr->segPtr = segPtr;
    } else {
        segPtr->nextPtr = prevPtr->nextPtr;
        prevPtr->nextPtr = segPtr;
    }
    if (segPtr->size != 0) {
        QoTextSegIndexLinked(tree, indexPtr->linePtr, indexPtr->byteIndex, segPtr);
    }
    CleanupNear(indexPtr->linePtr, anchorPtr, segPtr->size != 0);
    QoTextSegIndexEnd(tree);
    if (qoBTreeDebug) {
        QoBTreeCheck(tree);
    }
}

// Takes the segment out without freeing it. It must be on the given line, since the walk below has
// no other end. The runs that stood on either side of it are merged by the cleanup.
void QoBTreeUnlinkSegment(QoBTree tree, QoTextSegment *segPtr, QoTextLine *linePtr) {
    Bump(tree);
    tree->contentCount += segPtr->size != 0;
    int zeroSize = segPtr->size == 0;
    /* The walk to the segment starts at the checkpoint before it. */
    QoTextSegPos pos;
    pos.prevPtr = NULL;
    pos.byteIndex = 0;
    int known = QoTextSegIndexOffset(tree, linePtr, segPtr);
    if (known > 0) {
        QoTextSegSeek(tree, linePtr, QO_TEXT_SEEK_BYTE, known, &pos);
    }
    // Taking out a segment of some size moves the bytes behind it, and here all checkpoints are
    // dropped rather than moved. For a mark they are kept and mended at its byte.
    QoTextSegIndexBegin(tree, zeroSize);
    QoTextSegment **linkPtr = pos.prevPtr != NULL ? &pos.prevPtr->nextPtr : &linePtr->segPtr;
    QoTextSegment **anchorPtr = NULL;
    int offset = pos.prevPtr != NULL ? pos.byteIndex : 0;
    // Walks by links to find the one that leads to the segment, remembering the last sized segment
    // before it as anchor and adding up the byte offset that Dirty needs.
    while (*linkPtr != segPtr) {
        if ((*linkPtr)->size > 0) {
            anchorPtr = linkPtr;
        }
        offset += (*linkPtr)->size;
        linkPtr = &(*linkPtr)->nextPtr;
    }
    QoTextSegIndexDirty(tree, linePtr, offset, offset);
    *linkPtr = segPtr->nextPtr;
    if (zeroSize) {
        CleanupNear(linePtr, anchorPtr);
    } else {
        CleanupLine(linePtr);
    }
    QoTextSegIndexEnd(tree);
}

/* Links a new toggle of the tag at the index; anchorPtr as for SplitSeg. */
void LinkToggle(QoTextIndex *indexPtr, QoTextTag *tagPtr, int on, QoTextSegment ***anchorPtr) {
    QoTextSegment *segPtr = (QoTextSegment *)Kel_Alloc(QO_TEXT_SEG_SIZE(QoTextToggle));
    segPtr->typePtr = on ? &qoTextToggleOnType : &qoTextToggleOffType;
    QoTextSegment *prevPtr = SplitSeg(indexPtr, anchorPtr);
    if (prevPtr == NULL) {
        segPtr->nextPtr = indexPtr->linePtr->segPtr;
        indexPtr->linePtr->segPtr = segPtr;
    } else {
        segPtr->nextPtr = prevPtr->nextPtr;
        prevPtr->nextPtr = segPtr;
    }
    segPtr->size = 0;
    segPtr->body.toggle.tagPtr = tagPtr;
    // The toggle starts uncounted and the tag's total does not know it yet. The cleanup of the
    // line that QoBTreeTag runs later counts it or cancels it against a neighbour.
    segPtr->body.toggle.inNodeCounts = 0;
}

// Sets or clears the tag from index1 to index2 by putting a toggle at each end where one is needed
// and removing those between. Adding a tag to bytes 2 to 8 that already covers 5 to 10: it is off
// at 2, so a toggleOn goes there; the old toggleOn at 5 is removed; the tag is then on at 8, as
// wanted, so no second toggle is linked. The result covers 2 to 10.
void QoBTreeTag(QoTextIndex *index1Ptr, QoTextIndex *index2Ptr, QoTextTag *tagPtr, int add) {
    QoBTree tree = index1Ptr->tree;
    Bump(tree);
    int oldState = QoBTreeCharTagged(index1Ptr, tagPtr);
    QoTextLine *line1Ptr = index1Ptr->linePtr;
    QoTextLine *line2Ptr = index2Ptr->linePtr;
    /* Tagging moves no byte: the checkpoints of the first and last lines are mended, those
     * of lines between that lose toggles dropped. */
    QoTextSegIndexBegin(tree, 1);
    QoTextSegIndexDirty(tree, line1Ptr, index1Ptr->byteIndex,
                        line1Ptr == line2Ptr ? index2Ptr->byteIndex : INT_MAX);
    if (line2Ptr != line1Ptr) {
        QoTextSegIndexDirty(tree, line2Ptr, 0, index2Ptr->byteIndex);
    }
    QoTextSegment **anchor1Ptr = NULL, **anchor2Ptr = NULL;
    int linked1 = 0, linked2 = 0, removed = 0;
    // A toggle is needed at the start only if the state there differs from the wanted one.
    // oldState is 0 or 1, which the exclusive-or relies on.
    if ((add != 0) ^ oldState) {
        LinkToggle(index1Ptr, tagPtr, add, &anchor1Ptr);
        linked1 = 1;
    }
    /* The first line is cleaned from the segment before the new toggle, lines between whole,
     * the last line from its start through the new toggle. */
    auto cleanUp = [&](QoTextLine *linePtr) {
        int endByte = linePtr == line2Ptr ? index2Ptr->byteIndex : INT_MAX;
        if (linePtr == line1Ptr && anchor1Ptr != NULL) {
            CleanupFrom(linePtr, anchor1Ptr, 0, index1Ptr->byteIndex - (*anchor1Ptr)->size,
                        endByte);
        } else if (linePtr == line1Ptr) {
            QoTextSegPos pos;
            QoTextSegSeek(tree, linePtr, QO_TEXT_SEEK_BYTE, index1Ptr->byteIndex, &pos);
            CleanupFrom(linePtr, pos.prevPtr == NULL ? &linePtr->segPtr : &pos.prevPtr->nextPtr,
                        0, pos.byteIndex, endByte);
        } else {
            CleanupFrom(linePtr, &linePtr->segPtr, 0, 0, endByte);
        }
    };
    /* Every toggle inside the range goes. The one before each (scanPtr; NULL: the line's
     * head) is looked for from the one before the last removed. */
    QoTextSearch search;
    QoTextLine *cleanupLinePtr = line1Ptr;
    QoTextLine *scanLinePtr = NULL;
    QoTextSegment *scanPtr = NULL;
    // The search does not return a toggle standing at index1 itself, so the one just linked is not
    // removed again. If it is the tag's first toggle, it is uncounted, the tag has no root, and
    // the search ends at once.
    QoBTreeStartSearch(index1Ptr, index2Ptr, tagPtr, &search);
    while (QoBTreeNextTag(&search)) {
        QoTextSegment *segPtr = search.segPtr;
        // Tracks what the state after this toggle was before the change. At the end of the loop it
        // is the old state at index2, which the text behind the range has to keep.
        oldState ^= 1;
        removed = 1;
        QoTextLine *linePtr = search.curIndex.linePtr;
        if (linePtr != cleanupLinePtr) {
            // A line is cleaned once the search has left it. Earlier, a merge or a cancelled pair
            // could free the segment the search is to read next.
            cleanUp(cleanupLinePtr);
            cleanupLinePtr = linePtr;
        }
        if (linePtr != scanLinePtr) {
            if (linePtr != line1Ptr && linePtr != line2Ptr) {
                QoTextSegIndexDropLine(tree, linePtr);
            }
            QoTextSegPos pos;
            QoTextSegSeek(tree, linePtr, QO_TEXT_SEEK_BYTE, search.curIndex.byteIndex, &pos);
            scanLinePtr = linePtr;
            scanPtr = pos.prevPtr == NULL ? NULL : pos.segPtr;
        }
        QoTextSegment **linkPtr = scanPtr == NULL ? &linePtr->segPtr : &scanPtr->nextPtr;
        while (*linkPtr != segPtr) {
            scanPtr = *linkPtr;
            linkPtr = &scanPtr->nextPtr;
        }
        *linkPtr = segPtr->nextPtr;
        /* The search goes on from the removed toggle's place: it reads the tag's root
         * afresh whenever it climbs and enters the root like a node with a summary, so a
         * root that moves does not disturb it; the segment that ends it is never a toggle. */
        if (segPtr->body.toggle.inNodeCounts) {
            ChangeNodeToggleCount(linePtr->parentPtr, tagPtr, -1);
            segPtr->body.toggle.inNodeCounts = 0;
        }
        Kel_Free((char *)segPtr);
    }
    // If the text from index2 on was not in the state now given to the range, a toggle back is
    // needed there, of the opposite kind to the one that sets the range.
    if ((add != 0) ^ oldState) {
        LinkToggle(index2Ptr, tagPtr, !add, removed ? NULL : &anchor2Ptr);
        linked2 = 1;
    }
    if (!removed) {
        /* Only the new toggles changed the lines: clean around them, the later one first so
         * that the earlier one's anchor still stands. */
        if (linked2) {
            CleanupNear(line2Ptr, anchor2Ptr);
        }
        if (linked1) {
            CleanupNear(line1Ptr, anchor1Ptr);
        }
    } else {
        cleanUp(cleanupLinePtr);
        // The search may have ended on an earlier line, yet the toggle linked at index2 must still
        // be counted, so the last line gets its cleanup in any case.
        if (cleanupLinePtr != line2Ptr) {
            cleanUp(line2Ptr);
        }
    }
    QoTextSegIndexEnd(tree);
    if (qoBTreeDebug) {
        QoBTreeCheck(tree);
    }
}

// Tells whether the tag is on for the character at the index. The nearest toggle before it
// decides. It is looked for on the line, then on earlier lines of the node; failing both, the
// toggles in earlier siblings are counted, since an odd number before a place means that the tag
// is on.
int QoBTreeCharTagged(QoTextIndex *indexPtr, QoTextTag *tagPtr) {
    QoTextSegment *toggleSegPtr = NULL;
    QoTextSegPos pos;
    QoTextSegSeek(indexPtr->tree, indexPtr->linePtr, QO_TEXT_SEEK_BYTE, indexPtr->byteIndex, &pos);
    int offset = pos.byteIndex;
    // Toggles standing exactly at the index count, since they come before its character. The walk
    // stops once a sized segment has carried the offset beyond the index.
    for (QoTextSegment *segPtr = pos.segPtr; segPtr != NULL && offset <= indexPtr->byteIndex;
         segPtr = segPtr->nextPtr) {
        if (IsToggleOf(segPtr, tagPtr)) {
            toggleSegPtr = segPtr;
        }
        offset += segPtr->size;
    }
    if (toggleSegPtr != NULL) {
        return toggleSegPtr->typePtr == &qoTextToggleOnType;
    }
    /* No toggle of the tag between the checkpoint and the index: the state at the line's
     * start, flipped when the line toggles it an odd number of times before the checkpoint. */
    int odd = QoTextSegPosOdd(&pos, tagPtr);
    QoBTreeNode *nodePtr = indexPtr->linePtr->parentPtr;
    // The last toggle on the earlier lines gives the state at the start of this line. If it is a
    // toggleOn and the checkpoint reports an odd number of toggles on the line, the tag is off at
    // the index.
    for (QoTextLine *linePtr = nodePtr->children.linePtr; linePtr != indexPtr->linePtr;
         linePtr = linePtr->nextPtr) {
        for (QoTextSegment *segPtr = linePtr->segPtr; segPtr != NULL; segPtr = segPtr->nextPtr) {
            if (IsToggleOf(segPtr, tagPtr)) {
                toggleSegPtr = segPtr;
            }
        }
    }
    if (toggleSegPtr != NULL) {
        return (toggleSegPtr->typePtr == &qoTextToggleOnType) ^ odd;
    }
    if (tagPtr->tagRootPtr == NULL) {
        return odd;
    }
    int toggles = 0;
    // Adds up the toggles in earlier siblings from the leaf up to the tag's root. If the root lies
    // wholly to the left, it has no summary and adds nothing, which is right as well: toggles come
    // in pairs, so its total is even.
    for (nodePtr = indexPtr->linePtr->parentPtr;
         nodePtr != tagPtr->tagRootPtr && nodePtr->parentPtr != NULL;
         nodePtr = nodePtr->parentPtr) {
        for (QoBTreeNode *siblingPtr = nodePtr->parentPtr->children.nodePtr;
             siblingPtr != nodePtr; siblingPtr = siblingPtr->nextPtr) {
            QoTextSummary *s = FindSummary(siblingPtr, tagPtr);
            if (s != NULL) {
                toggles += s->toggleCount;
            }
        }
    }
    return (toggles & 1) ^ odd;
}

} // extern "C"

namespace {

/* Counts of toggles by tag, for QoBTreeGetTags: two parallel arrays that double when full. */
struct TagInfo {
    int numTags;
    int arraySize;
    // Both pointers start at the fixed arrays below, so up to ten different tags need no
    // allocation. They move to allocated arrays together.
    QoTextTag **tagPtrs;
    int *counts;
    QoTextTag *fixedTags[10];
    int fixedCounts[10];
};

// Adds to the count of the tag, appending it on first sight. Tags therefore stand in the order in
// which the walk first met them, which QoBTreeGetTags passes on. The search is linear in the
// number of different tags.
void IncCount(QoTextTag *tagPtr, int inc, TagInfo *infoPtr) {
    for (int i = 0; i < infoPtr->numTags; i++) {
        if (infoPtr->tagPtrs[i] == tagPtr) {
            infoPtr->counts[i] += inc;
            return;
        }
    }
    if (infoPtr->numTags == infoPtr->arraySize) {
        int newSize = 2 * infoPtr->arraySize;
        QoTextTag **newTags = (QoTextTag **)Kel_Alloc((unsigned)(newSize * sizeof(QoTextTag *)));
        int *newCounts = (int *)Kel_Alloc((unsigned)(newSize * sizeof(int)));
        memcpy(newTags, infoPtr->tagPtrs, infoPtr->numTags * sizeof(QoTextTag *));
        memcpy(newCounts, infoPtr->counts, infoPtr->numTags * sizeof(int));
        // The first pair of arrays is part of the record itself and must not be freed; later pairs
        // are. Sizes go from 10 to 20, 40 and so on.
        if (infoPtr->tagPtrs != infoPtr->fixedTags) {
            Kel_Free((char *)infoPtr->tagPtrs);
            Kel_Free((char *)infoPtr->counts);
        }
        infoPtr->tagPtrs = newTags;
        infoPtr->counts = newCounts;
        infoPtr->arraySize = newSize;
    }
    infoPtr->tagPtrs[infoPtr->numTags] = tagPtr;
    infoPtr->counts[infoPtr->numTags] = inc;
    infoPtr->numTags++;
}

int IsToggle(const QoTextSegment *segPtr) {
    return segPtr->typePtr == &qoTextToggleOnType || segPtr->typePtr == &qoTextToggleOffType;
}

/* Calls visit for every toggle at or before the index on its line and its node's earlier
 * lines, and visitSummary for the summaries of the earlier siblings up the tree. With
 * skip, the toggles of the line before a checkpoint are visited once for each tag toggled
 * there an odd number of times (which is the same to a count of toggles modulo 2), then
 * those after it in order. */
template <typename V, typename S>
void WalkTogglesBefore(QoTextIndex *indexPtr, V visit, S visitSummary, int skip = 0) {
    QoTextSegPos pos;
    if (skip) {
        QoTextSegSeek(indexPtr->tree, indexPtr->linePtr, QO_TEXT_SEEK_BYTE, indexPtr->byteIndex,
                      &pos);
        QoTextTag *const *oddPtr;
        for (int i = QoTextSegPosOddTags(&pos, &oddPtr) - 1; i >= 0; i--) {
            visit(oddPtr[i]);
        }
    } else {
        // Without skip the line is read from its head, so that each toggle is visited in its place
        // and the order of the tags means something.
        pos.segPtr = indexPtr->linePtr->segPtr;
        pos.byteIndex = 0;
    }
    int offset = pos.byteIndex;
    for (QoTextSegment *segPtr = pos.segPtr;
         segPtr != NULL && offset <= indexPtr->byteIndex; segPtr = segPtr->nextPtr) {
        if (IsToggle(segPtr)) {
            visit(segPtr->body.toggle.tagPtr);
        }
        offset += segPtr->size;
    }
    QoBTreeNode *nodePtr = indexPtr->linePtr->parentPtr;
    for (QoTextLine *linePtr = nodePtr->children.linePtr; linePtr != indexPtr->linePtr;
         linePtr = linePtr->nextPtr) {
        for (QoTextSegment *segPtr = linePtr->segPtr; segPtr != NULL; segPtr = segPtr->nextPtr) {
            if (IsToggle(segPtr)) {
                visit(segPtr->body.toggle.tagPtr);
            }
        }
    }
    for (; nodePtr->parentPtr != NULL; nodePtr = nodePtr->parentPtr) {
        for (QoBTreeNode *siblingPtr = nodePtr->parentPtr->children.nodePtr;
             siblingPtr != nodePtr; siblingPtr = siblingPtr->nextPtr) {
            for (QoTextSummary *s = siblingPtr->summaryPtr; s != NULL; s = s->nextPtr) {
                // An even number of toggles leaves a tag as it was, so those summaries are passed
                // over. That also covers a tag whose root is an earlier sibling: it has no summary
                // here, and its total is even.
                if (s->toggleCount & 1) {
                    visitSummary(s->tagPtr, s->toggleCount);
                }
            }
        }
    }
}

} // namespace

extern "C" {

} // extern "C"

namespace {

/* The tags on the character at the index, in the order their toggles come (with skip: in
 * no particular order, walked from the line's checkpoint before the index). */
QoTextTag **GetTags(QoTextIndex *indexPtr, int *numTagsPtr, int skip) {
    TagInfo info;
    info.numTags = 0;
    info.arraySize = 10;
    info.tagPtrs = info.fixedTags;
    info.counts = info.fixedCounts;
    WalkTogglesBefore(
        indexPtr, [&](QoTextTag *tagPtr) { IncCount(tagPtr, 1, &info); },
        [&](QoTextTag *tagPtr, int count) { IncCount(tagPtr, count, &info); }, skip);
    // Tags with an odd count are on at the index. They are moved to the front of the same array,
    // which works in place because dst does not overtake src.
    int dst = 0;
    for (int src = 0; src < info.numTags; src++) {
        if (info.counts[src] & 1) {
            info.tagPtrs[dst++] = info.tagPtrs[src];
        }
    }
    *numTagsPtr = dst;
    // The caller gets an array of its own, made with Kel_Alloc, to free when done. With no tag on
    // the character it is NULL and the count is 0.
    QoTextTag **result = NULL;
    if (dst > 0) {
        result = (QoTextTag **)Kel_Alloc((unsigned)(dst * sizeof(QoTextTag *)));
        memcpy(result, info.tagPtrs, dst * sizeof(QoTextTag *));
    }
    if (info.tagPtrs != info.fixedTags) {
        Kel_Free((char *)info.tagPtrs);
        Kel_Free((char *)info.counts);
    }
    return result;
}

} // namespace

extern "C" {

QoTextTag **QoBTreeGetTags(QoTextIndex *indexPtr, int *numTagsPtr) {
    return GetTags(indexPtr, numTagsPtr, 0);
}

QoTextTag **QoBTreeGetTagSet(QoTextIndex *indexPtr, int *numTagsPtr) {
    return GetTags(indexPtr, numTagsPtr, 1);
}

// Decides whether the character at the index is hidden: among the tags on it that have an elide
// value, the one with the highest priority gives the answer. With elide 1 at priority 3 and elide
// 0 at priority 7 both on, the character is shown.
int QoTextIsElided(QoText *textPtr, QoTextIndex *indexPtr) {
    if (textPtr->numElideTags == 0) {
        return 0;
    }
    // The arrays are indexed by tag priority, so they need room for as many entries as there are
    // tags. Growing to at least 1000, or to twice the number of tags, keeps this from happening at
    // each new tag. The fresh counts are cleared to meet the rule that they are zero between
    // calls.
    if (textPtr->elideSpace < textPtr->numTags) {
        int newSpace = textPtr->numTags < 1000 ? 1000 : textPtr->numTags * 2;
        Kel_Free((char *)textPtr->elideCounts);
        Kel_Free((char *)textPtr->elideTouched);
        Kel_Free((char *)textPtr->elideTags);
        textPtr->elideCounts = (int *)Kel_Alloc((unsigned)(newSpace * sizeof(int)));
        memset(textPtr->elideCounts, 0, newSpace * sizeof(int));
        textPtr->elideTouched = (int *)Kel_Alloc((unsigned)(newSpace * sizeof(int)));
        textPtr->elideTags = (QoTextTag **)Kel_Alloc((unsigned)(newSpace * sizeof(QoTextTag *)));
        textPtr->elideSpace = newSpace;
    }
    int *counts = textPtr->elideCounts;
    int numTouched = 0;
    auto count = [&](QoTextTag *tagPtr, int inc) {
        if (tagPtr->elideString == NULL) {
            return;
        }
        int p = tagPtr->priority;
        // A zero count means that the priority was not met before in this call. Increments are
        // positive, so each priority enters the touched list once and the list cannot outgrow the
        // number of tags.
        if (counts[p] == 0) {
            textPtr->elideTouched[numTouched++] = p;
            textPtr->elideTags[p] = tagPtr;
        }
        counts[p] += inc;
    };
    WalkTogglesBefore(
        indexPtr, [&](QoTextTag *tagPtr) { count(tagPtr, 1); },
        [&](QoTextTag *tagPtr, int c) { count(tagPtr, c); }, 1);
    int best = -1;
    for (int i = 0; i < numTouched; i++) {
        int p = textPtr->elideTouched[i];
        if ((counts[p] & 1) && p > best) {
            QoTextTag *tagPtr = textPtr->elideTags[p];
            // The selection tag hides text only while the widget has the focus; without it the
            // next lower priority decides.
            if (tagPtr != textPtr->selTagPtr || (textPtr->flags & QO_TEXT_GOT_FOCUS)) {
                best = p;
            }
        }
        // Clearing just the touched entries restores the zeros for the next call without going
        // over the whole array.
        counts[p] = 0;
    }
    return best < 0 ? 0 : textPtr->elideTags[best]->elide;
}

void QoBTreeStartSearch(QoTextIndex *index1Ptr, QoTextIndex *index2Ptr, QoTextTag *tagPtr,
                        QoTextSearch *searchPtr) {
    searchPtr->tagPtr = tagPtr;
    searchPtr->segPtr = NULL;
    searchPtr->curIndex = *index1Ptr;
    searchPtr->linesLeft = 0;
    QoTextIndex index0;
    QoTextSegment *seg0Ptr = FindTagStart(index1Ptr->tree, tagPtr, &index0);
    if (seg0Ptr == NULL) {
        return;
    }
    int moved = 0;
    // When the first toggle of the tag lies behind index1, the search starts right at it and saves
    // the walk through the text before it.
    if (QoTextIndexCmp(index1Ptr, &index0) < 0) {
        searchPtr->curIndex = index0;
        searchPtr->nextPtr = seg0Ptr;
        moved = 1;
    } else {
        int offset;
        searchPtr->nextPtr = QoTextIndexToSeg(index1Ptr, &offset);
        // Set back to the start of the segment, because QoBTreeNextTag adds whole segment sizes to
        // find the byte of a toggle.
        searchPtr->curIndex.byteIndex -= offset;
    }
    searchPtr->lastPtr = QoTextIndexToSeg(index2Ptr, NULL);
    searchPtr->linesLeft = LineNumber(index2Ptr->tree, index2Ptr->linePtr) + 1 -
                           QoBTreeLineIndex(searchPtr->curIndex.linePtr);
    if (searchPtr->linesLeft == 1) {
        int startByte = moved ? searchPtr->curIndex.byteIndex : index1Ptr->byteIndex;
        // An empty range on one line finds nothing. After a jump to the first toggle the test is
        // strict, so that a toggle exactly at index2 is still returned.
        if (moved ? index2Ptr->byteIndex < startByte : index2Ptr->byteIndex <= startByte) {
            searchPtr->linesLeft = 0;
        }
    }
}

// On success segPtr is the toggle and curIndex its place. nextPtr has already moved past it, so
// the caller may unlink and free the toggle before the next call, as QoBTreeTag does.
int QoBTreeNextTag(QoTextSearch *searchPtr) {
    if (searchPtr->linesLeft <= 0) {
        goto searchOver;
    }
    while (1) {
        while (searchPtr->nextPtr != NULL) {
            QoTextSegment *segPtr = searchPtr->nextPtr;
            if (segPtr == searchPtr->lastPtr) {
                goto searchOver;
            }
            searchPtr->nextPtr = segPtr->nextPtr;
            if (IsToggleOf(segPtr, searchPtr->tagPtr)) {
                searchPtr->segPtr = segPtr;
                return 1;
            }
            searchPtr->curIndex.byteIndex += segPtr->size;
        }
        QoTextLine *linePtr = searchPtr->curIndex.linePtr;
        searchPtr->linesLeft--;
        if (searchPtr->linesLeft <= 0) {
            goto searchOver;
        }
        // Lines within a node are taken one by one. Whole nodes are skipped when moving to another
        // leaf, where summaries tell which of them hold the tag.
        if (linePtr->nextPtr != NULL) {
            linePtr = linePtr->nextPtr;
        } else {
            QoBTreeNode *rootPtr = searchPtr->tagPtr->tagRootPtr;
            QoBTreeNode *nodePtr = linePtr->parentPtr;
            while (1) {
                // No counted toggle lies outside the tag's root, so once the climb reaches it
                // there is nothing further to find.
                if (nodePtr == rootPtr) {
                    goto searchOver;
                }
                while (nodePtr->nextPtr == NULL) {
                    nodePtr = nodePtr->parentPtr;
                    if (nodePtr == NULL || nodePtr == rootPtr) {
                        goto searchOver;
                    }
                }
                nodePtr = nodePtr->nextPtr;
                if (HoldsTag(nodePtr, searchPtr->tagPtr)) {
                    break;
                }
                // Lines of skipped nodes are taken off as well; otherwise the search could run on
                // beyond the line of index2.
                searchPtr->linesLeft -= nodePtr->numLines;
                if (searchPtr->linesLeft <= 0) {
                    goto searchOver;
                }
            }
            while (nodePtr->level > 0) {
                for (nodePtr = nodePtr->children.nodePtr;; nodePtr = nodePtr->nextPtr) {
                    if (nodePtr == NULL) {
                        // The node above claims toggles of the tag, so one of its children must
                        // hold some; running out of children means that the summaries are wrong.
                        Kel_Panic("QoBTreeNextTag found incorrect tag summary info.");
                    }
                    if (HoldsTag(nodePtr, searchPtr->tagPtr)) {
                        break;
                    }
                    searchPtr->linesLeft -= nodePtr->numLines;
                }
            }
            if (searchPtr->linesLeft <= 0) {
                goto searchOver;
            }
            linePtr = nodePtr->children.linePtr;
        }
        searchPtr->curIndex.linePtr = linePtr;
        searchPtr->curIndex.byteIndex = 0;
        searchPtr->nextPtr = linePtr->segPtr;
    }
searchOver:
    // Leaves the record in a state in which further calls return 0 as well.
    searchPtr->linesLeft = 0;
    searchPtr->segPtr = NULL;
    return 0;
}

// Prepares a search towards the start of the text, from index1 back to index2, read with
// QoBTreePrevTag. A toggle at index2 is returned. One at index1 is returned if it is the last
// toggle of the tag, but not otherwise.
void QoBTreeStartSearchBack(QoTextIndex *index1Ptr, QoTextIndex *index2Ptr, QoTextTag *tagPtr,
                            QoTextSearch *searchPtr) {
    searchPtr->tagPtr = tagPtr;
    searchPtr->segPtr = NULL;
    searchPtr->nextPtr = NULL;
    searchPtr->lastPtr = NULL;
    searchPtr->curIndex = *index1Ptr;
    searchPtr->linesLeft = 0;
    QoTextIndex index0;
    QoTextSegment *seg0Ptr = FindTagEnd(index1Ptr->tree, tagPtr, &index0);
    if (seg0Ptr == NULL) {
        return;
    }
    if (QoTextIndexCmp(index1Ptr, &index0) >= 0) {
        /* Start just after the last toggle: it is returned first, even when it stands at
         * index1 itself (a range that ends at the end of the text). */
        searchPtr->curIndex = index0;
        // The boundary is the segment behind the last toggle, which exists because a line ends in
        // a character run. With a firstByte of -1 the byte limit is off and the boundary alone
        // decides.
        searchPtr->nextPtr = seg0Ptr->nextPtr;
        searchPtr->firstByte = -1;
    } else {
        searchPtr->nextPtr = NULL;
        // Toggles at or behind index1 on its line are left out by byte offset, as there is no
        // boundary segment yet.
        searchPtr->firstByte = index1Ptr->byteIndex;
    }
    QoTextIndex start;
    QoTextMakeByteIndex(index2Ptr->tree, 0, 0, &start);
    searchPtr->stopLinePtr = index2Ptr->linePtr;
    searchPtr->stopByte = index2Ptr->byteIndex;
    if (QoTextIndexCmp(index2Ptr, &start) == 0) {
        searchPtr->stopByte = 0;
    }
    int line1 = QoBTreeLineIndex(searchPtr->curIndex.linePtr);
    int line2 = QoBTreeLineIndex(index2Ptr->linePtr);
    searchPtr->linesLeft = line1 - line2 + 1;
    // With both ends on one line and index1 not behind index2, the range is empty.
    if (searchPtr->linesLeft == 1 && searchPtr->firstByte >= 0 &&
        searchPtr->firstByte <= searchPtr->stopByte) {
        searchPtr->linesLeft = 0;
    }
}

// Returns the toggle before the last one returned. As segments cannot be followed backwards, the
// line is read from its head on each call and the last hit before the boundary taken. The toggle
// returned becomes the next boundary, so it must stay linked until the following call, unlike in a
// forward search.
int QoBTreePrevTag(QoTextSearch *searchPtr) {
    while (searchPtr->linesLeft > 0) {
        QoTextLine *linePtr = searchPtr->curIndex.linePtr;
        /* The last toggle of the tag on this line before the boundary segment (or before
         * firstByte on the first line), at or after the stop byte on the last line. */
        QoTextSegment *foundPtr = NULL;
        int foundByte = 0, offset = 0;
        int minByte = linePtr == searchPtr->stopLinePtr ? searchPtr->stopByte : 0;
        for (QoTextSegment *segPtr = linePtr->segPtr; segPtr != NULL; segPtr = segPtr->nextPtr) {
            if (segPtr == searchPtr->nextPtr) {
                break;
            }
            if (searchPtr->nextPtr == NULL && searchPtr->firstByte >= 0 &&
                offset >= searchPtr->firstByte) {
                break;
            }
            if (offset >= minByte && IsToggleOf(segPtr, searchPtr->tagPtr)) {
                foundPtr = segPtr;
                foundByte = offset;
            }
            offset += segPtr->size;
        }
        if (foundPtr != NULL) {
            searchPtr->segPtr = foundPtr;
            searchPtr->nextPtr = foundPtr;
            searchPtr->curIndex.byteIndex = foundByte;
            return 1;
        }
        // Nothing more on this line: one line is used up, and the search goes to the line before.
        searchPtr->linesLeft--;
        if (searchPtr->linesLeft <= 0) {
            break;
        }
        /* The previous line that may hold toggles of the tag, skipping whole nodes. */
        QoTextLine *prevPtr = NULL;
        QoBTreeNode *nodePtr = linePtr->parentPtr;
        for (QoTextLine *l = nodePtr->children.linePtr; l != linePtr; l = l->nextPtr) {
            prevPtr = l;
        }
        if (prevPtr == NULL) {
            QoBTreeNode *rootPtr = searchPtr->tagPtr->tagRootPtr;
            while (1) {
                // Above the tag's root, or at the top of the tree, no earlier toggle can be found.
                if (nodePtr == rootPtr || nodePtr->parentPtr == NULL) {
                    goto searchOver;
                }
                QoBTreeNode *parentPtr = nodePtr->parentPtr;
                QoBTreeNode *prevNode = NULL;
                for (QoBTreeNode *n = parentPtr->children.nodePtr; n != nodePtr; n = n->nextPtr) {
                    prevNode = n;
                }
                if (prevNode == NULL) {
                    nodePtr = parentPtr;
                    continue;
                }
                nodePtr = prevNode;
                // A node without a summary is skipped whole, with its lines taken off linesLeft.
                if (FindSummary(nodePtr, searchPtr->tagPtr) != NULL) {
                    break;
                }
                searchPtr->linesLeft -= nodePtr->numLines;
                if (searchPtr->linesLeft <= 0) {
                    goto searchOver;
                }
            }
            while (nodePtr->level > 0) {
                QoBTreeNode *lastPtr = NULL;
                int linesAfter = 0;
                // Going down, the last child that holds the tag is wanted. linesAfter gathers the
                // lines of the children behind it, which the search passes over: with children of
                // 8, 7 and 9 lines and the tag in the first alone, 16 are taken off.
                for (QoBTreeNode *n = nodePtr->children.nodePtr; n != NULL; n = n->nextPtr) {
                    if (FindSummary(n, searchPtr->tagPtr) != NULL) {
                        lastPtr = n;
                        linesAfter = 0;
                    } else {
                        linesAfter += n->numLines;
                    }
                }
                if (lastPtr == NULL) {
                    Kel_Panic("QoBTreePrevTag found incorrect tag summary info.");
                }
                searchPtr->linesLeft -= linesAfter;
                nodePtr = lastPtr;
            }
            if (searchPtr->linesLeft <= 0) {
                goto searchOver;
            }
            prevPtr = nodePtr->children.linePtr;
            while (prevPtr->nextPtr != NULL) {
                prevPtr = prevPtr->nextPtr;
            }
        }
        searchPtr->curIndex.linePtr = prevPtr;
        searchPtr->curIndex.byteIndex = 0;
        // On a line reached from behind, all of it is open to the search, so neither boundary
        // applies.
        searchPtr->nextPtr = NULL;
        searchPtr->firstByte = -1;
    }
searchOver:
    searchPtr->linesLeft = 0;
    searchPtr->segPtr = NULL;
    return 0;
}

} // extern "C"

namespace {

void CheckNodeConsistency(QoBTreeNode *nodePtr) {
    // The root has looser limits than other nodes: two children are enough above level 0 and one
    // line is enough in a leaf, since it has no sibling to be filled up from.
    if (nodePtr->parentPtr != NULL) {
        if (nodePtr->numChildren < MIN_CHILDREN || nodePtr->numChildren > MAX_CHILDREN) {
            Kel_Panic("CheckNodeConsistency: bad child count (%d)", nodePtr->numChildren);
        }
    } else if (nodePtr->numChildren < (nodePtr->level > 0 ? 2 : 1) ||
               nodePtr->numChildren > MAX_CHILDREN) {
        Kel_Panic("CheckNodeConsistency: bad child count (%d)", nodePtr->numChildren);
    }
    int numChildren = 0, numLines = 0;
    if (nodePtr->level == 0) {
        for (QoTextLine *linePtr = nodePtr->children.linePtr; linePtr != NULL;
             linePtr = linePtr->nextPtr) {
            if (linePtr->parentPtr != nodePtr) {
                Kel_Panic("CheckNodeConsistency: line doesn't point to parent");
            }
            if (linePtr->segPtr == NULL) {
                Kel_Panic("CheckNodeConsistency: line has no segments");
            }
            QoTextSegment *segPtr;
            for (segPtr = linePtr->segPtr; segPtr->nextPtr != NULL; segPtr = segPtr->nextPtr) {
                if (segPtr->typePtr->checkProc != NULL) {
                    segPtr->typePtr->checkProc(segPtr, linePtr);
                }
                // At one place, segments with left gravity must come first. SplitSeg relies on
                // this order when it stops at the first segment without it.
                if (segPtr->size == 0 && !segPtr->typePtr->leftGravity &&
                    segPtr->nextPtr->size == 0 && segPtr->nextPtr->typePtr->leftGravity) {
                    Kel_Panic("CheckNodeConsistency: wrong segment order for gravity");
                }
            }
            // A line must end in a run, and CharCheckProc sees to it that this run ends in a
            // newline. The loop above stopped before the last segment, so it is checked here.
            if (segPtr->typePtr != &qoTextCharType) {
                Kel_Panic("CheckNodeConsistency: line ended with wrong type");
            }
            if (segPtr->typePtr->checkProc != NULL) {
                segPtr->typePtr->checkProc(segPtr, linePtr);
            }
            numChildren++;
            numLines++;
        }
    } else {
        for (QoBTreeNode *childPtr = nodePtr->children.nodePtr; childPtr != NULL;
             childPtr = childPtr->nextPtr) {
            if (childPtr->parentPtr != nodePtr) {
                Kel_Panic("CheckNodeConsistency: node doesn't point to parent");
            }
            if (childPtr->level != nodePtr->level - 1) {
                Kel_Panic("CheckNodeConsistency: level mismatch (%d %d)", nodePtr->level,
                          childPtr->level);
            }
            // The child is checked before its summaries are compared with this node's, so the sums
            // further down rest on figures already found right.
            CheckNodeConsistency(childPtr);
            for (QoTextSummary *s = childPtr->summaryPtr; s != NULL; s = s->nextPtr) {
                // At the tag's root the summaries stop: its children have them, the root itself
                // must not.
                if (s->tagPtr->tagRootPtr == nodePtr) {
                    continue;
                }
                if (FindSummary(nodePtr, s->tagPtr) == NULL) {
                    Kel_Panic("CheckNodeConsistency: node tag \"%s\" not %s", s->tagPtr->name,
                              "present in parent summaries");
                }
            }
            numChildren++;
            numLines += childPtr->numLines;
        }
    }
    if (numChildren != nodePtr->numChildren) {
        Kel_Panic("CheckNodeConsistency: mismatch in numChildren (%d %d)", numChildren,
                  nodePtr->numChildren);
    }
    if (numLines != nodePtr->numLines) {
        Kel_Panic("CheckNodeConsistency: mismatch in numLines (%d %d)", numLines,
                  nodePtr->numLines);
    }
    for (QoTextSummary *s = nodePtr->summaryPtr; s != NULL; s = s->nextPtr) {
        // A count equal to the tag's total means that this node holds all toggles and should be
        // the root, without a record.
        if (s->tagPtr->toggleCount == s->toggleCount) {
            Kel_Panic("CheckNodeConsistency: found unpruned root for \"%s\"", s->tagPtr->name);
        }
        // The count is worked out anew from the segments in a leaf and from the children's
        // summaries higher up, and must agree with the record.
        int toggleCount = 0;
        if (nodePtr->level == 0) {
            for (QoTextLine *linePtr = nodePtr->children.linePtr; linePtr != NULL;
                 linePtr = linePtr->nextPtr) {
                for (QoTextSegment *segPtr = linePtr->segPtr; segPtr != NULL;
                     segPtr = segPtr->nextPtr) {
                    if (IsToggleOf(segPtr, s->tagPtr)) {
                        toggleCount++;
                    }
                }
            }
        } else {
            for (QoBTreeNode *childPtr = nodePtr->children.nodePtr; childPtr != NULL;
                 childPtr = childPtr->nextPtr) {
                QoTextSummary *s2 = FindSummary(childPtr, s->tagPtr);
                if (s2 != NULL) {
                    toggleCount += s2->toggleCount;
                }
            }
        }
        if (toggleCount != s->toggleCount) {
            Kel_Panic("CheckNodeConsistency: mismatch in toggleCount (%d %d)", toggleCount,
                      s->toggleCount);
        }
        // Two records for one tag would split its count, as FindSummary stops at the first.
        for (QoTextSummary *s2 = s->nextPtr; s2 != NULL; s2 = s2->nextPtr) {
            if (s2->tagPtr == s->tagPtr) {
                Kel_Panic("CheckNodeConsistency: duplicated node tag: %s", s->tagPtr->name);
            }
        }
    }
}

// Counts the toggles directly in a leaf, but above that it adds up the summaries of the children.
// QoBTreeCheck calls it for a tag's root, whose own summary does not exist; whether the children's
// figures are right is settled later by CheckNodeConsistency.
int CountTogglesBelow(QoBTreeNode *nodePtr, QoTextTag *tagPtr) {
    int count = 0;
    if (nodePtr->level == 0) {
        for (QoTextLine *linePtr = nodePtr->children.linePtr; linePtr != NULL;
             linePtr = linePtr->nextPtr) {
            for (QoTextSegment *segPtr = linePtr->segPtr; segPtr != NULL; segPtr = segPtr->nextPtr) {
                if (IsToggleOf(segPtr, tagPtr)) {
                    count++;
                }
            }
        }
    } else {
        for (QoBTreeNode *childPtr = nodePtr->children.nodePtr; childPtr != NULL;
             childPtr = childPtr->nextPtr) {
            QoTextSummary *s = FindSummary(childPtr, tagPtr);
            if (s != NULL) {
                count += s->toggleCount;
            }
        }
    }
    return count;
}

} // namespace

// Checks the checkpoints, then each tag's total and root, then the nodes, and last the closing
// line. It changes nothing and panics at the first mismatch. It is meant for a tree at rest: in
// the middle of a change, uncounted toggles and small nodes are normal.
extern "C" void QoBTreeCheck(QoBTree tree) {
    QoTextSegIndexCheck(tree);
    QoText *textPtr = tree->textPtr;
    if (textPtr != NULL) {
        Kel_HashSearch search;
        for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&textPtr->tagTable, &search); hPtr != NULL;
             hPtr = Kel_NextHashEntry(&search)) {
            QoTextTag *tagPtr = (QoTextTag *)Kel_GetHashValue(hPtr);
            QoBTreeNode *nodePtr = tagPtr->tagRootPtr;
            if (nodePtr == NULL) {
                // Total and root go together: a tag without counted toggles has no root, and one
                // with a root has toggles.
                if (tagPtr->toggleCount != 0) {
                    Kel_Panic("QoBTreeCheck found \"%s\" with toggles (%d) but no root",
                              tagPtr->name, tagPtr->toggleCount);
                }
                continue;
            }
            if (tagPtr->toggleCount == 0) {
                Kel_Panic("QoBTreeCheck found root for \"%s\" with no toggles", tagPtr->name);
            }
            // Each toggleOn needs its toggleOff, so the total is even. The tag lookups depend on
            // this when a tag's root lies to the left of the index.
            if (tagPtr->toggleCount & 1) {
                Kel_Panic("QoBTreeCheck found odd toggle count for \"%s\" (%d)", tagPtr->name,
                          tagPtr->toggleCount);
            }
            if (FindSummary(nodePtr, tagPtr) != NULL) {
                Kel_Panic("QoBTreeCheck found root node with summary info");
            }
            int count = CountTogglesBelow(nodePtr, tagPtr);
            if (count != tagPtr->toggleCount) {
                Kel_Panic("QoBTreeCheck toggleCount (%d) wrong for \"%s\" should be (%d)",
                          tagPtr->toggleCount, tagPtr->name, count);
            }
        }
    }
    CheckNodeConsistency(tree->rootPtr);
    if (tree->rootPtr->numLines < 2) {
        Kel_Panic("QoBTreeCheck: less than 2 lines in tree");
    }
    QoBTreeNode *nodePtr = tree->rootPtr;
    // Goes down the right edge of the tree to the last line.
    while (nodePtr->level > 0) {
        nodePtr = nodePtr->children.nodePtr;
        while (nodePtr->nextPtr != NULL) {
            nodePtr = nodePtr->nextPtr;
        }
    }
    QoTextLine *linePtr = nodePtr->children.linePtr;
    while (linePtr->nextPtr != NULL) {
        linePtr = linePtr->nextPtr;
    }
    QoTextSegment *segPtr = linePtr->segPtr;
    // The closing line may begin with marks and with toggles that end a tag, but not with a
    // toggleOn, because no tag may start behind the last real text. After them comes a single run
    // of one newline and nothing else.
    while (segPtr->typePtr == &qoTextToggleOffType || segPtr->typePtr == &qoTextRightMarkType ||
           segPtr->typePtr == &qoTextLeftMarkType) {
        segPtr = segPtr->nextPtr;
    }
    if (segPtr->typePtr != &qoTextCharType) {
        Kel_Panic("QoBTreeCheck: last line has bogus segment type");
    }
    if (segPtr->nextPtr != NULL) {
        Kel_Panic("QoBTreeCheck: last line has too many segments");
    }
    if (segPtr->size != 1) {
        Kel_Panic("QoBTreeCheck: last line has wrong # characters: %d", segPtr->size);
    }
    if (strcmp(segPtr->body.chars, "\n") != 0) {
        Kel_Panic("QoBTreeCheck: last line had bad value: %s", segPtr->body.chars);
    }
}
