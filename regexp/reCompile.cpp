/* Compilation of a pattern (KelReComp): the stages from the colour map to the compact search
 * automaton, the automata of the subexpression tree, and freeing a compiled expression. */
#include "reInt.h"

#include <algorithm>
#include <vector>

#include <stdio.h>
#include <string.h>

namespace {

void FreeCompiledHandle(ReRegex *re) { ReFreeCompiled(re); }

const ReFunctionTable functionTable = {FreeCompiledHandle};

int CompareExact(const Kel_UniChar *a, const Kel_UniChar *b, size_t length) {
    for (size_t i = 0; i < length; i++) {
        if (a[i] != b[i]) {
            return 1;
        }
    }
    return 0;
}

int CompareNoCase(const Kel_UniChar *a, const Kel_UniChar *b, size_t length) {
    for (size_t i = 0; i < length; i++) {
        if (a[i] != b[i] && Kel_UniCharToLower(a[i]) != Kel_UniCharToLower(b[i])) {
            return 1;
        }
    }
    return 0;
}

/* A stack of tree nodes for the walks, which never recurse. */
struct NodeStack {
    ReTreeNode **items = nullptr;
    bool *flags = nullptr;
    size_t count = 0, alloc = 0;
    ~NodeStack() {
        ReFree(items);
        ReFree(flags);
    }
    bool Push(ReTreeNode *t, bool flag = false) {
        if (t == nullptr) {
            return true;
        }
        if (count == alloc) {
            size_t n = alloc == 0 ? 32 : alloc * 2;
            ReTreeNode **grown = (ReTreeNode **)ReRealloc(items, n * sizeof(ReTreeNode *));
            if (grown == nullptr) {
                return false;
            }
            items = grown;
            bool *grownFlags = (bool *)ReRealloc(flags, n * sizeof(bool));
            if (grownFlags == nullptr) {
                return false;
            }
            flags = grownFlags;
            alloc = n;
        }
        items[count] = t;
        flags[count] = flag;
        count++;
        return true;
    }
};

void FreeNode(ReTreeNode *t) {
    ReCompactNfaFree(&t->compactNfa);
    ReFree(t);
}

void FreePool(ReCompiler *v) {
    ReTreeNode *t = v->pool;
    while (t != nullptr) {
        ReTreeNode *next = t->poolNext;
        FreeNode(t);
        t = next;
    }
    v->pool = nullptr;
}

/* Numbers the tree in preorder from 1, marks its nodes in use and frees every other node. */
int NumberTree(ReCompiler *v, ReTreeNode *root) {
    NodeStack stack;
    int next = 1;
    if (!stack.Push(root)) {
        ReSetError(v, REG_ESPACE);
        return 0;
    }
    while (stack.count > 0) {
        ReTreeNode *t = stack.items[--stack.count];
        t->retryIndex = next++;
        t->flags |= RE_INUSE;
        if (!stack.Push(t->right) || !stack.Push(t->left)) {
            ReSetError(v, REG_ESPACE);
            return 0;
        }
    }
    ReTreeNode **link = &v->pool;
    while (*link != nullptr) {
        ReTreeNode *t = *link;
        if (t->flags & RE_INUSE) {
            link = &t->poolNext;
        } else {
            *link = t->poolNext;
            FreeNode(t);
        }
    }
    return next;
}

/* The compact automaton of the piece between begin and end of the top automaton. */
int PieceAutomaton(ReCompiler *v, ReNfaState *begin, ReNfaState *end, ReCompactNfa *cnfa) {
    ReNfa *child = ReNfaCreate(&v->err, v->cm, v->nfa);
    if (child == nullptr) {
        return 0;
    }
    ReNfaDuplicate(child, begin, end, child->init, child->final);
    int result = 0;
    if (!ReIsErr(v)) {
        ReNfaSpecialColours(child);
        result = ReNfaSimplify(child);
    }
    if (!ReIsErr(v)) {
        ReNfaBuildCompact(child, cnfa);
    }
    ReNfaFree(child);
    return result;
}

/* Compiles the automata the matcher runs: the root's, and those of the children of
 * concatenations and of the alternatives. A capture runs its child's dissection directly, and
 * the later links of an alternation chain only lead to their alternatives, so those nodes
 * need none. */
void TreeAutomata(ReCompiler *v, ReTreeNode *root) {
    NodeStack stack;
    if (!stack.Push(root, true)) {
        ReSetError(v, REG_ESPACE);
        return;
    }
    while (stack.count > 0 && !ReIsErr(v)) {
        stack.count--;
        ReTreeNode *t = stack.items[stack.count];
        bool needed = stack.flags[stack.count];
        if (needed) {
            int result = PieceAutomaton(v, t->beginState, t->endState, &t->compactNfa);
            if (t == root) {
                v->infoBits |= result;
            }
        }
        if (!stack.Push(t->left, t->op == '.' || t->op == '|') ||
            !stack.Push(t->right, t->op == '.')) {
            ReSetError(v, REG_ESPACE);
        }
    }
}

/* Marks in colours[] (one entry per colour) the colours that some arc of the automaton
 * consumes as a character of the match: every arc that leaves a state other than the pre state
 * and ends in a state other than the post state, or with firstOnly, only those that leave the
 * states the pre state leads to. */
void ConsumedColours(const ReCompactNfa *cnfa, bool firstOnly, std::vector<unsigned char> &colours) {
    auto markArcs = [&](int state) {
        for (const ReCompactArc *ca = cnfa->states[state] + 1; ca->colour != RE_CARC_END; ca++) {
            if (ca->target != cnfa->post && ca->colour < colours.size()) {
                colours[ca->colour] = 1;
            }
        }
    };
    if (!firstOnly) {
        for (int state = 0; state < cnfa->stateCount; state++) {
            if (state != cnfa->pre) {
                markArcs(state);
            }
        }
        return;
    }
    for (const ReCompactArc *ca = cnfa->states[cnfa->pre] + 1; ca->colour != RE_CARC_END; ca++) {
        if (ca->target != cnfa->post) {
            markArcs(ca->target);
        }
    }
}

/* Whether a concatenation over a span that it matches always splits where the longest match
 * of its left side ends. Were there an earlier split m, the left side would match up to m and
 * further, so the character at m would both extend a left match and begin the right match;
 * when no colour can do both, the longest left match is the only split. */
bool SplitsAtLongest(const ReTreeNode *t) {
    const ReCompactNfa *left = &t->left->compactNfa;
    const ReCompactNfa *right = &t->right->compactNfa;
    if ((t->left->flags & RE_SHORTER) || left->stateCount == 0 || right->stateCount == 0 ||
        (left->flags & RE_CNFA_HASLACONS) || (right->flags & RE_CNFA_HASLACONS)) {
        return false;
    }
    size_t colourCount = (size_t)std::max(left->colourCount, right->colourCount);
    std::vector<unsigned char> extending(colourCount, 0), beginning(colourCount, 0);
    ConsumedColours(left, false, extending);
    ConsumedColours(right, true, beginning);
    for (size_t c = 0; c < colourCount; c++) {
        if (extending[c] && beginning[c]) {
            return false;
        }
    }
    return true;
}

/* The number of characters every match of the automaton has, or -1 when matches can differ in
 * length (lookahead constraints, which take no character, count as differing). Every path from
 * pre to post starts with the arc out of pre (on the character before the match) and ends with
 * the arc into post (on the one after it); the arcs between are the match's characters. So the
 * length is fixed when the states that lead to post lie in layers by their distance from pre. */
int FixedLength(const ReCompactNfa *cnfa) {
    if (cnfa->stateCount == 0 || (cnfa->flags & RE_CNFA_HASLACONS)) {
        return -1;
    }
    int n = cnfa->stateCount;
    /* the arcs reversed, to find the states that lead to post */
    std::vector<int> inCount(n + 1, 0);
    for (int s = 0; s < n; s++) {
        for (const ReCompactArc *ca = cnfa->states[s] + 1; ca->colour != RE_CARC_END; ca++) {
            inCount[ca->target + 1]++;
        }
    }
    for (int s = 0; s < n; s++) {
        inCount[s + 1] += inCount[s];
    }
    std::vector<int> from(inCount[n]);
    std::vector<int> fill(inCount.begin(), inCount.end() - 1);
    for (int s = 0; s < n; s++) {
        for (const ReCompactArc *ca = cnfa->states[s] + 1; ca->colour != RE_CARC_END; ca++) {
            from[fill[ca->target]++] = s;
        }
    }
    std::vector<char> live(n, 0);
    std::vector<int> queue;
    live[cnfa->post] = 1;
    queue.push_back(cnfa->post);
    for (size_t i = 0; i < queue.size(); i++) {
        int s = queue[i];
        for (int k = inCount[s]; k < inCount[s + 1]; k++) {
            if (!live[from[k]]) {
                live[from[k]] = 1;
                queue.push_back(from[k]);
            }
        }
    }
    if (!live[cnfa->pre]) {
        return -1;
    }
    std::vector<int> dist(n, -1);
    queue.clear();
    dist[cnfa->pre] = 0;
    queue.push_back(cnfa->pre);
    for (size_t i = 0; i < queue.size(); i++) {
        int s = queue[i];
        for (const ReCompactArc *ca = cnfa->states[s] + 1; ca->colour != RE_CARC_END; ca++) {
            int t = ca->target;
            if (!live[t]) {
                continue;
            }
            if (dist[t] < 0) {
                dist[t] = dist[s] + 1;
                queue.push_back(t);
            } else if (dist[t] != dist[s] + 1) {
                return -1;
            }
        }
    }
    return dist[cnfa->post] >= 2 ? dist[cnfa->post] - 2 : -1;
}

/* Marks the concatenations that split at the longest match of their left side, and the match
 * length of every node whose matches all have one. */
void MarkLongestSplits(ReCompiler *v, ReTreeNode *root) {
    NodeStack stack;
    if (!stack.Push(root)) {
        ReSetError(v, REG_ESPACE);
        return;
    }
    while (stack.count > 0) {
        ReTreeNode *t = stack.items[--stack.count];
        if (t->op == '.') {
            t->splitAtLongest = SplitsAtLongest(t);
        }
        t->fixedLength = FixedLength(&t->compactNfa);
        if (!stack.Push(t->left) || !stack.Push(t->right)) {
            ReSetError(v, REG_ESPACE);
            return;
        }
    }
}

void DumpTree(const ReTreeNode *root) {
    NodeStack stack;
    struct Level {
        const ReTreeNode *t;
        int depth;
    };
    Level *levels = nullptr;
    size_t count = 0, alloc = 0;
    auto push = [&](const ReTreeNode *t, int depth) {
        if (t == nullptr) {
            return true;
        }
        if (count == alloc) {
            size_t n = alloc == 0 ? 32 : alloc * 2;
            Level *grown = (Level *)ReRealloc(levels, n * sizeof(Level));
            if (grown == nullptr) {
                return false;
            }
            levels = grown;
            alloc = n;
        }
        levels[count].t = t;
        levels[count].depth = depth;
        count++;
        return true;
    };
    push(root, 0);
    while (count > 0) {
        Level l = levels[--count];
        const ReTreeNode *t = l.t;
        printf("%*s%c", 2 * l.depth, "", t->op);
        if (t->flags & RE_LONGER) {
            printf(" longest");
        }
        if (t->flags & RE_SHORTER) {
            printf(" shortest");
        }
        if (t->flags & RE_MIXED) {
            printf(" hasmixed");
        }
        if (t->flags & RE_CAP) {
            printf(" hascapture");
        }
        if (t->flags & RE_BACKR) {
            printf(" hasbackref");
        }
        if (t->op == '(' || t->op == 'b') {
            printf(" (#%d)", t->groupNumber);
        }
        if (t->op == 'b') {
            printf(" {%d,%d}", t->minCount, t->maxCount);
        }
        printf(" [%d]\n", t->retryIndex);
        if (!push(t->right, l.depth + 1) || !push(t->left, l.depth + 1)) {
            break;
        }
    }
    ReFree(levels);
    fflush(stdout);
}

void Trace(const ReCompiler *v, const char *title) {
    if (v->cflags & REG_TRACE_COMPILE) {
        printf("\n--- %s ---\n", title);
        fflush(stdout);
    }
}

} // namespace

void ReTreeFree(ReTreeNode *root) {
    /* rotate left children up so that the tree becomes a list, freeing as it goes */
    ReTreeNode *t = root;
    while (t != nullptr) {
        if (t->left != nullptr) {
            ReTreeNode *l = t->left;
            t->left = l->right;
            l->right = t;
            t = l;
        } else {
            ReTreeNode *next = t->right;
            FreeNode(t);
            t = next;
        }
    }
}

void ReFreeCompiled(ReRegex *re) {
    if (re == nullptr || re->magic != RE_HANDLE_MAGIC) {
        return;
    }
    re->magic = 0;
    ReCompiled *g = re->compiled;
    re->compiled = nullptr;
    if (g == nullptr) {
        return;
    }
    g->magic = 0;
    ReColourMapFree(g->colourMap);
    ReTreeFree(g->tree);
    for (int i = 0; i < g->lookaheadCount; i++) {
        ReCompactNfaFree(&g->lookaheads[i].compactNfa);
    }
    ReFree(g->lookaheads);
    ReCompactNfaFree(&g->searchNfa);
    ReFree(g);
}

extern "C" void KelReFree(ReRegex *re) {
    if (re == nullptr || re->magic != RE_HANDLE_MAGIC || re->functionTable == nullptr) {
        return;
    }
    re->functionTable->freeProc(re);
}

extern "C" int KelReComp(ReRegex *re, const Kel_UniChar *pattern, size_t length, int flags) {
    if (re == nullptr || pattern == nullptr) {
        return REG_INVARG;
    }
    if ((flags & REG_LITERAL) &&
        (flags & (RE_ADVANCED_SYNTAX | REG_EXPANDED_FORM | REG_NEWLINE_STOP | REG_NEWLINE_ANCHOR))) {
        return REG_INVARG;
    }
    if (!(flags & REG_EXTENDED_SYNTAX) && (flags & REG_ADVANCED_FEATURES)) {
        return REG_INVARG;
    }
    re->magic = RE_HANDLE_MAGIC;
    re->subexprCount = 0;
    re->infoBits = 0;
    re->charSize = 2;
    re->endPointer = nullptr;
    re->compiled = nullptr;
    re->functionTable = &functionTable;

    ReCompiler v;
    memset(&v, 0, sizeof(v));
    v.now = pattern;
    v.stop = pattern + length;
    v.cflags = flags;
    v.subs = v.subsInline;
    v.subsCount = 10;
    v.nlColour = RE_NO_COLOUR;
    ReCharVecInit(&v.cv);

    ReCompiled *g = (ReCompiled *)ReAlloc(sizeof(ReCompiled));
    if (g == nullptr) {
        re->magic = 0;
        return REG_ESPACE;
    }
    memset(g, 0, sizeof(*g));
    re->compiled = g;

    Trace(&v, "colour map and automaton");
    v.cm = ReColourMapCreate(&v.err);
    if (v.cm != nullptr) {
        v.nfa = ReNfaCreate(&v.err, v.cm, nullptr);
    }
    ReTreeNode *tree = nullptr;
    if (!ReIsErr(&v)) {
        Trace(&v, "lexer");
        ReLexStart(&v);
    }
    if (!ReIsErr(&v) && (v.cflags & RE_NEWLINE_FLAGS)) {
        v.nlColour = ReColourMapSubColour(v.cm, '\n');
        ReColourMapCommitSubColours(v.nfa, v.cm);
    }
    if (!ReIsErr(&v)) {
        Trace(&v, "parse");
        tree = ReParse(&v, RE_T_EOS, RE_T_PLAIN, v.nfa->init, v.nfa->final);
        if (!ReIsErr(&v) && !(v.nextType == RE_T_EOS)) {
            ReSetError(&v, REG_ASSERT);
        }
    }
    if (!ReIsErr(&v)) {
        ReNfaSpecialColours(v.nfa);
    }
    int nodeCount = 0;
    if (!ReIsErr(&v)) {
        nodeCount = NumberTree(&v, tree);
    }
    if (!ReIsErr(&v) && (v.cflags & REG_TRACE_COMPILE)) {
        Trace(&v, "subexpression tree");
        DumpTree(tree);
    }
    if (!ReIsErr(&v)) {
        Trace(&v, "tree automata");
        TreeAutomata(&v, tree);
    }
    if (!ReIsErr(&v)) {
        MarkLongestSplits(&v, tree);
    }
    for (int i = 1; i < v.lookaheadCount && !ReIsErr(&v); i++) {
        ReLookahead *la = &v.lookaheads[i];
        PieceAutomaton(&v, la->beginState, la->endState, &la->compactNfa);
    }
    if (!ReIsErr(&v) && (tree->flags & RE_SHORTER)) {
        ReNote(&v, REG_USHORTEST);
    }
    if (!ReIsErr(&v)) {
        Trace(&v, "search automaton");
        ReNfaSimplify(v.nfa);
        g->anchored = ReNfaMakeSearch(v.nfa);
        ReNfaBuildCompact(v.nfa, &g->searchNfa);
    }

    ReNfaFree(v.nfa);
    v.nfa = nullptr;
    ReCharVecFree(&v.cv);
    for (ReCharVec &cached : v.classCache) {
        ReCharVecFree(&cached);
    }
    if (v.subs != v.subsInline) {
        ReFree(v.subs);
    }
    if (ReIsErr(&v)) {
        FreePool(&v);
        for (int i = 0; i < v.lookaheadCount; i++) {
            ReCompactNfaFree(&v.lookaheads[i].compactNfa);
        }
        ReFree(v.lookaheads);
        ReColourMapFree(v.cm);
        ReCompactNfaFree(&g->searchNfa);
        ReFree(g);
        re->compiled = nullptr;
        re->magic = 0;
        return v.err;
    }

    g->magic = RE_COMPILED_MAGIC;
    g->compileFlags = v.cflags;
    g->infoBits = v.infoBits;
    g->subexprCount = v.subexprOpened;
    g->tree = tree;
    g->treeNodeCount = nodeCount;
    g->colourMap = v.cm;
    g->compare = (v.cflags & REG_NOCASE) ? CompareNoCase : CompareExact;
    g->lookaheads = v.lookaheads;
    g->lookaheadCount = v.lookaheadCount;
    re->subexprCount = (uint32_t)v.subexprOpened;
    re->infoBits = v.infoBits;
    /* the dump hook has nothing to do */
    return REG_OKAY;
}
