/* Tag-or-id arguments of the canvas: ids, tags and tag expressions, their compilation and
 * evaluation without recursion, and the walk over the matching items. */
#include "qoCanvInt.h"

#include <cstdlib>
#include <cstring>

namespace {

// Turns a tag-or-id string into a search and finds the display-list items that fit it.
// QoTagSearchScan sorts the string into an id, a tag, "all" or an expression, which ScanExpr
// flattens into an array of uids. QoTagSearchFirst and then QoTagSearchNext walk the list, running
// QoTagSearchEvalExpr on one item at a time for an expression; a successful scan must come first.
// Tags and operators are compared by address, so the operators have uids too, kept in this shared
// table that QoCanvUids fills once under uidMutex.
QoCanvasUids *uids = NULL;
Kel_Mutex uidMutex;

inline bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Compares addresses, not characters, so both the item's tags and the tag looked for must come
// from Qo_GetUid.
bool HasTag(Qo_Item *itemPtr, Qo_Uid tag) {
    for (int i = itemPtr->numTags - 1; i >= 0; i--) {
        if (itemPtr->tagPtr[i] == tag) {
            return true;
        }
    }
    return false;
}

// The first call makes the array, since ExprNew leaves uids NULL; capacity then goes 15, 30, 60,
// 120. The array may move, so no pointer into it can be kept across a call.
void ExprAppend(TagSearchExpr *expr, Qo_Uid uid) {
    if (expr->length >= expr->allocated) {
        /* Doubling rather than steps of 15: a long expression must not cost quadratic time. */
        expr->allocated += expr->allocated > 15 ? expr->allocated : 15;
        expr->uids = (Qo_Uid *)ckrealloc(expr->uids, (unsigned)(expr->allocated * sizeof(Qo_Uid)));
    }
    expr->uids[expr->length++] = uid;
}

// A NULL interp means that only the status code is wanted. KEL_STATIC passes the pointer on
// without a copy, so message must be a string literal or live as long.
void SetError(Kel_Interp *interp, const char *message) {
    if (interp != NULL) {
        Kel_SetResult(interp, (char *)message, KEL_STATIC);
    }
}

/* Compiles string into expr; buffer holds at least the string's length plus one. Parentheses
 * nest only as a depth: every enclosing level is between an operand and its operator. */
int ScanExpr(Kel_Interp *interp, const QoCanvasUids *u, const char *string, int length,
             char *buffer, TagSearchExpr *expr) {
    // Each tag becomes a marker followed by the tag, and a '!' is folded into the next marker: "a
    // && !(b || c)" gives !!, a, &&, !(, !!, b, ||, !!, c, ). The marker tells a quoted tag such
    // as "&&" from the operator, which has the same uid.
    int depth = 0;
    bool looking = true, found = false, negate = false;
    int i = 0;
    while (i < length) {
        char c = string[i];
        if (looking) {
            if (IsSpace(c)) {
                i++;
                continue;
            }
            if (c == '!') {
                if (negate) {
                    SetError(interp, "Too many '!' in tag search expression");
                    return KEL_ERROR;
                }
                negate = true;
                i++;
                continue;
            }
            if (c == '(') {
                // An operand is still due after '(', so looking stays true and "()" fails as an
                // unexpected operator.
                ExprAppend(expr, negate ? u->negparenUid : u->parenUid);
                negate = false;
                depth++;
                found = false;
                i++;
                continue;
            }
            if (c == '&' || c == '|' || c == '^' || c == ')') {
                SetError(interp, "Unexpected operator in tag search expression");
                return KEL_ERROR;
            }
            ExprAppend(expr, negate ? u->negtagvalUid : u->tagvalUid);
            negate = false;
            char *b = buffer;
            if (c == '"') {
                i++;
                bool closed = false;
                while (i < length) {
                    if (string[i] == '\\') {
                        i++;
                        if (i >= length) {
                            break;
                        }
                        *b++ = string[i++];
                        continue;
                    }
                    if (string[i] == '"') {
                        closed = true;
                        i++;
                        break;
                    }
                    *b++ = string[i++];
                }
                if (!closed) {
                    SetError(interp, "Missing endquote in tag search expression");
                    return KEL_ERROR;
                }
                if (b == buffer) {
                    SetError(interp, "Null quoted tag string in tag search expression");
                    return KEL_ERROR;
                }
            } else {
                // Blanks inside an unquoted tag are kept and only trailing ones cut: "big box &&
                // red" starts with the tag "big box". At least one character is stored, as c is
                // neither a blank nor a stop character.
                while (i < length) {
                    char d = string[i];
                    if (d == '!' || d == '&' || d == '|' || d == '^' || d == '(' || d == ')' ||
                        d == '"') {
                        break;
                    }
                    *b++ = d;
                    i++;
                }
                while (b > buffer && IsSpace(b[-1])) {
                    b--;
                }
            }
            *b = '\0';
            ExprAppend(expr, Qo_GetUid(buffer));
            looking = false;
            found = true;
            continue;
        }
        if (IsSpace(c)) {
            i++;
            continue;
        }
        if (c == '&' || c == '|') {
            if (i + 1 >= length || string[i + 1] != c) {
                SetError(interp, c == '&' ? "Singleton '&' in tag search expression"
                                          : "Singleton '|' in tag search expression");
                return KEL_ERROR;
            }
            ExprAppend(expr, c == '&' ? u->andUid : u->orUid);
            i += 2;
            looking = true;
            continue;
        }
        if (c == '^') {
            ExprAppend(expr, u->xorUid);
            i++;
            looking = true;
            continue;
        }
        if (c == ')') {
            ExprAppend(expr, u->endparenUid);
            i++;
            if (depth == 0) {
                return KEL_OK;
            }
            depth--;
            found = true;
            continue;
        }
        SetError(interp, "Invalid boolean operator in tag search expression");
        return KEL_ERROR;
    }
    // An operand was still due at the end, as in "a &&" or "!", or the string was blank.
    if (!found || looking) {
        SetError(interp, "Missing tag in tag search expression");
        return KEL_ERROR;
    }
    return KEL_OK;
}

/* Makes sure the search's scratch buffer holds length + 1 bytes. */
void GrowRewrite(TagSearch *searchPtr, int length) {
    // Equality is too small already: 100 characters and their terminating zero need 101 bytes. The
    // 100 bytes to spare save reallocation for slightly longer arguments.
    if (searchPtr->rewriteBufferAllocated <= (unsigned)length) {
        searchPtr->rewriteBufferAllocated = (unsigned)length + 100;
        searchPtr->rewriteBuffer =
            (char *)ckrealloc(searchPtr->rewriteBuffer, searchPtr->rewriteBufferAllocated);
    }
}

void ExprReset(TagSearchExpr *expr) {
    expr->length = 0;
    expr->index = 0;
    expr->match = 0;
}

TagSearchExpr *ExprNew(void) {
    TagSearchExpr *expr = (TagSearchExpr *)ckalloc(sizeof(TagSearchExpr));
    memset(expr, 0, sizeof(*expr));
    return expr;
}

} // namespace

extern "C" {

const QoCanvasUids *QoCanvUids(void) {
    Kel_MutexLock(&uidMutex);
    if (uids == NULL) {
        QoCanvasUids *u = (QoCanvasUids *)ckalloc(sizeof(QoCanvasUids));
        u->allUid = Qo_GetUid("all");
        u->currentUid = Qo_GetUid("current");
        u->andUid = Qo_GetUid("&&");
        u->orUid = Qo_GetUid("||");
        u->xorUid = Qo_GetUid("^");
        u->parenUid = Qo_GetUid("(");
        u->endparenUid = Qo_GetUid(")");
        u->negparenUid = Qo_GetUid("!(");
        u->tagvalUid = Qo_GetUid("!!");
        u->negtagvalUid = Qo_GetUid("!");
        uids = u;
    }
    Kel_MutexUnlock(&uidMutex);
    return uids;
}

void QoTagSearchExprDestroy(TagSearchExpr *expr) {
    if (expr != NULL) {
        if (expr->uids != NULL) {
            ckfree(expr->uids);
        }
        ckfree(expr);
    }
}

// On success the caller owns *exprPtr and frees it with QoTagSearchExprDestroy; on failure it is
// NULL. Ids and "all" get no special treatment here, unlike in QoTagSearchScan: both compile to
// ordinary tags.
int QoTagExprCompile(Kel_Interp *interp, const char *string, TagSearchExpr **exprPtr) {
    int length = (int)strlen(string);
    char *buffer = ckalloc((unsigned)length + 1);
    TagSearchExpr *expr = ExprNew();
    expr->uid = Qo_GetUid(string);
    int code = ScanExpr(interp, QoCanvUids(), string, length, buffer, expr);
    ckfree(buffer);
    if (code != KEL_OK) {
        QoTagSearchExprDestroy(expr);
        *exprPtr = NULL;
        return code;
    }
    *exprPtr = expr;
    return KEL_OK;
}

// Creates *searchPtrPtr when it is NULL and otherwise reuses its buffers. Even after KEL_ERROR the
// caller keeps the search and must free it with QoTagSearchDestroy, but it then holds a partial
// expression and needs a new scan before a walk.
int QoTagSearchScan(QoCanvas *canvasPtr, Kel_Obj *tagObj, TagSearch **searchPtrPtr) {
    int length;
    const char *tag = Kel_GetStringFromObj(tagObj, &length);
    TagSearch *searchPtr = *searchPtrPtr;
    if (searchPtr == NULL) {
        searchPtr = (TagSearch *)ckalloc(sizeof(TagSearch));
        memset(searchPtr, 0, sizeof(*searchPtr));
        searchPtr->rewriteBufferAllocated = 100;
        searchPtr->rewriteBuffer = ckalloc(100);
        *searchPtrPtr = searchPtr;
    }
    GrowRewrite(searchPtr, length);
    if (searchPtr->expr == NULL) {
        searchPtr->expr = ExprNew();
    } else {
        ExprReset(searchPtr->expr);
    }
    searchPtr->canvasPtr = canvasPtr;
    searchPtr->searchOver = 0;
    searchPtr->type = SEARCH_TYPE_EMPTY;
    searchPtr->currentPtr = NULL;
    searchPtr->lastPtr = NULL;
    searchPtr->string = tag;
    searchPtr->stringIndex = 0;
    searchPtr->stringLength = length;

    // Base 0 follows C: "0x10" is 16 and "010" is 8. The whole string must be used up, so "12a"
    // and "08" go on as tags. The digit test keeps out signs and leading blanks, which strtoul
    // would accept.
    if (length > 0 && tag[0] >= '0' && tag[0] <= '9') {
        char *end;
        unsigned long id = strtoul(tag, &end, 0);
        if (end == tag + length) {
            searchPtr->id = id;
            searchPtr->type = SEARCH_TYPE_ID;
            return KEL_OK;
        }
    }
    searchPtr->expr->uid = Qo_GetUid(tag);
    if (length == 0) {
        return KEL_OK;
    }
    bool isExpr = false;
    // Quoted stretches are skipped, so an operator inside them does not count. Neither does a
    // single '&' or '|' nor a parenthesis: "a&b" and "(a)" are plain tags.
    for (int i = 0; i < length && !isExpr; i++) {
        if (tag[i] == '"') {
            for (i++; i < length; i++) {
                if (tag[i] == '\\') {
                    i++;
                } else if (tag[i] == '"') {
                    break;
                }
            }
        } else if ((tag[i] == '&' && i + 1 < length && tag[i + 1] == '&') ||
                   (tag[i] == '|' && i + 1 < length && tag[i + 1] == '|') || tag[i] == '^' ||
                   tag[i] == '!') {
            isExpr = true;
        }
    }
    if (isExpr) {
        searchPtr->type = SEARCH_TYPE_EXPR;
        if (ScanExpr(canvasPtr->interp, QoCanvUids(), tag, length, searchPtr->rewriteBuffer,
                     searchPtr->expr) != KEL_OK) {
            return KEL_ERROR;
        }
        return KEL_OK;
    }
    if (searchPtr->expr->uid == QoCanvUids()->allUid) {
        searchPtr->type = SEARCH_TYPE_ALL;
    } else {
        searchPtr->type = SEARCH_TYPE_TAG;
    }
    return KEL_OK;
}

void QoTagSearchDestroy(TagSearch *searchPtr) {
    if (searchPtr != NULL) {
        QoTagSearchExprDestroy(searchPtr->expr);
        ckfree(searchPtr->rewriteBuffer);
        ckfree(searchPtr);
    }
}

// Reads from expr->index and moves it, so the caller sets it to 0 before each item. Operators have
// no precedence and go from left to right, with the value so far in result. When && meets false or
// || meets true, the rest of the level is skipped: with a false, "a && b || c" is 0 whatever c is,
// while "(a && b) || c" does look at c.
int QoTagSearchEvalExpr(TagSearchExpr *expr, Qo_Item *itemPtr) {
    const QoCanvasUids *u = QoCanvUids();
    /* One entry per open parenthesis: the negation waiting for the inner value. */
    char localStack[32];
    char *stack = localStack;
    int stackSpace = (int)sizeof(localStack), depth = 0;
    int result = 0;
    bool negate = false;
    bool looking = true;
    bool done = false;
    while (!done) {
        bool levelEnds = false;
        // Running out of tokens closes one level per pass until depth is 0; an empty expression
        // gives 0.
        if (expr->index >= expr->length) {
            levelEnds = true;
            done = depth == 0;
        } else {
            Qo_Uid uid = expr->uids[expr->index++];
            if (looking) {
                if (uid == u->tagvalUid || uid == u->negtagvalUid) {
                    if (uid == u->negtagvalUid) {
                        // Toggled, not set, because negate may already carry the left side of a
                        // '^'.
                        negate = !negate;
                    }
                    Qo_Uid tag = expr->index < expr->length ? expr->uids[expr->index++] : NULL;
                    result = tag != NULL && HasTag(itemPtr, tag);
                } else if (uid == u->parenUid || uid == u->negparenUid) {
                    if (uid == u->negparenUid) {
                        negate = !negate;
                    }
                    if (depth >= stackSpace) {
                        int newSpace = stackSpace * 2;
                        char *grown = ckalloc((unsigned)newSpace);
                        memcpy(grown, stack, (size_t)depth);
                        if (stack != localStack) {
                            ckfree(stack);
                        }
                        stack = grown;
                        stackSpace = newSpace;
                    }
                    // The negation is put aside so that it acts on the value of the whole
                    // parenthesis, not on its first operand.
                    stack[depth++] = negate;
                    negate = false;
                    result = 0;
                    continue;
                }
                if (negate) {
                    result = !result;
                    negate = false;
                }
                looking = false;
                continue;
            }
            if ((uid == u->andUid && !result) || (uid == u->orUid && result)) {
                int parens = 0;
                // Skips to the ')' of this level, counting inner pairs. A tag after a marker is
                // passed over unread, because a quoted tag may have the uid of a parenthesis.
                while (expr->index < expr->length) {
                    Qo_Uid v = expr->uids[expr->index++];
                    if (v == u->tagvalUid || v == u->negtagvalUid) {
                        expr->index++;
                    } else if (v == u->parenUid || v == u->negparenUid) {
                        parens++;
                    } else if (v == u->endparenUid) {
                        if (parens == 0) {
                            break;
                        }
                        parens--;
                    }
                }
                levelEnds = true;
                done = depth == 0;
            } else if (uid == u->xorUid) {
                // true ^ x is !x and false ^ x is x, so the left value becomes the negation for
                // the right operand.
                negate = result;
                looking = true;
                continue;
            } else if (uid == u->endparenUid) {
                levelEnds = true;
                done = depth == 0;
            } else {
                // true && x and false || x both equal x, so the next operand simply replaces
                // result.
                looking = true;
                continue;
            }
        }
        if (levelEnds && !done) {
            /* The inner value becomes the operand of the enclosing level. */
            negate = stack[--depth];
            if (negate) {
                result = !result;
                negate = false;
            }
            looking = false;
        }
    }
    if (stack != localStack) {
        ckfree(stack);
    }
    return result;
}

/* The item after lastPtr in the display list, passing over items deleted during the walk. */
static Qo_Item *Successor(QoCanvas *canvasPtr, Qo_Item *lastPtr) {
    Qo_Item *itemPtr = lastPtr == NULL ? canvasPtr->firstItemPtr : lastPtr->nextPtr;
    // A deleted item is still read for its nextPtr, so it must stay allocated while a walk can
    // reach it.
    while (itemPtr != NULL && (itemPtr->redraw_flags & ITEM_DELETED)) {
        itemPtr = itemPtr->nextPtr;
    }
    return itemPtr;
}

static bool Matches(TagSearch *searchPtr, Qo_Item *itemPtr) {
    switch (searchPtr->type) {
    case SEARCH_TYPE_ALL:
        return true;
    case SEARCH_TYPE_TAG:
        return HasTag(itemPtr, searchPtr->expr->uid);
    case SEARCH_TYPE_EXPR:
        searchPtr->expr->index = 0;
        return QoTagSearchEvalExpr(searchPtr->expr, itemPtr) != 0;
    default:
        return false;
    }
}

// lastPtr trails itemPtr by one step, over deleted items too, and is stored with each match so
// that QoTagSearchNext can resume from it.
static Qo_Item *ScanFrom(TagSearch *searchPtr, Qo_Item *lastPtr, Qo_Item *itemPtr) {
    for (; itemPtr != NULL; lastPtr = itemPtr, itemPtr = itemPtr->nextPtr) {
        if (itemPtr->redraw_flags & ITEM_DELETED) {
            continue;
        }
        if (Matches(searchPtr, itemPtr)) {
            searchPtr->lastPtr = lastPtr;
            searchPtr->currentPtr = itemPtr;
            return itemPtr;
        }
    }
    searchPtr->lastPtr = lastPtr;
    searchPtr->currentPtr = NULL;
    searchPtr->searchOver = 1;
    return NULL;
}

// A finished search returns NULL until QoTagSearchScan resets it. An id names at most one item, so
// such a search is over after this call.
Qo_Item *QoTagSearchFirst(TagSearch *searchPtr) {
    QoCanvas *canvasPtr = searchPtr->canvasPtr;
    if (searchPtr->searchOver || searchPtr->type == SEARCH_TYPE_EMPTY) {
        searchPtr->searchOver = 1;
        return NULL;
    }
    if (searchPtr->type == SEARCH_TYPE_ID) {
        Qo_Item *itemPtr = canvasPtr->hotPtr;
        Qo_Item *lastPtr = canvasPtr->hotPrevPtr;
        // Tries the item last found by id before the hash table, and accepts it only while its
        // predecessor still links to it. The head of the list has no predecessor and is looked up
        // each time. The cached pointers are read here, so they must not outlast their items.
        if (itemPtr == NULL || (unsigned long)(unsigned)itemPtr->id != searchPtr->id ||
            lastPtr == NULL || lastPtr->nextPtr != itemPtr) {
            itemPtr = NULL;
            // The keys are ints, and a larger value would be cut down to another id: 4294967297
            // would find item 1.
            if (searchPtr->id <= 0x7fffffffUL) {
                Kel_HashEntry *entryPtr = Kel_FindHashEntry(
                    &canvasPtr->idTable, (char *)(intptr_t)(int)searchPtr->id);
                if (entryPtr != NULL) {
                    itemPtr = (Qo_Item *)Kel_GetHashValue(entryPtr);
                }
            }
            lastPtr = itemPtr != NULL ? itemPtr->prevPtr : NULL;
        }
        searchPtr->searchOver = 1;
        if (itemPtr == NULL) {
            searchPtr->currentPtr = NULL;
            return NULL;
        }
        canvasPtr->hotPtr = itemPtr;
        canvasPtr->hotPrevPtr = lastPtr;
        searchPtr->lastPtr = lastPtr;
        searchPtr->currentPtr = itemPtr;
        return itemPtr;
    }
    return ScanFrom(searchPtr, NULL, Successor(canvasPtr, NULL));
}

Qo_Item *QoTagSearchNext(TagSearch *searchPtr) {
    if (searchPtr->searchOver) {
        return NULL;
    }
    Qo_Item *lastPtr = searchPtr->lastPtr;
    Qo_Item *itemPtr = Successor(searchPtr->canvasPtr, lastPtr);
    if (itemPtr == NULL) {
        searchPtr->searchOver = 1;
        return NULL;
    }
    // In A, B, C with B current, lastPtr is A. If B is still there it is stepped over and C is
    // tested next. If B was deleted, Successor has given C already, and C must not be skipped.
    if (itemPtr == searchPtr->currentPtr) {
        lastPtr = itemPtr;
        itemPtr = itemPtr->nextPtr;
    }
    return ScanFrom(searchPtr, lastPtr, itemPtr);
}

} // extern "C"
