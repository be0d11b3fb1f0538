/* The text widget's model against a plain one: a seeded random walk of edits, tags and marks
 * with the full tree check after each step, and the selection handler fetched in parts. */
#include <gtest/gtest.h>

#include "qoText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Drives a text widget through scripts in one interpreter and compares its answers with values
// computed independently. The walks choose a random operation, turn it into a script using the
// model's indices from before the change, apply it to the model and then compare text, tags and
// marks. Model covers plain characters with three tags and mark gravity, while EmbedModel adds
// images and windows but keeps a single tag. The remaining tests run fixed scripts and also call
// the widget's C functions and read its record directly. All tests share the interpreter, so each
// destroys its widgets at its end.
class TextModelTest : public ::testing::Test {
  public:
    static void SetUpTestSuite() {
        // The interpreter outlives the suite's set-up, so a repeated set-up in the same process
        // keeps the first one instead of initialising everything again.
        if (interp_ != NULL) {
            return;
        }
        setenv("KEL_LIBRARY", KEL_SOURCE_LIBRARY, 1);
        unsetenv("DISPLAY");
        interp_ = Kel_CreateInterp();
        Qo_InitConsoleChannels(interp_);
        QoOS2XInit();
        ASSERT_EQ(KEL_OK, Kel_Init(interp_)) << Kel_GetStringResult(interp_);
        ASSERT_EQ(KEL_OK, Qo_Init(interp_)) << Kel_GetStringResult(interp_);
    }
    // Failures come back as text with a prefix, so a comparison with an expected result, even an
    // empty one, also fails when the script fails, and prints the message. The result is copied
    // into a string because the interpreter's own result changes with the next script.
    std::string Eval(const std::string &script) {
        int code = Kel_Eval(interp_, script.c_str());
        std::string result = Kel_GetStringResult(interp_);
        return code == KEL_OK ? result : "error: " + result;
    }
    // The cast holds only when path names a text widget, since any command's client data would be
    // taken as a QoText. A path without a command gives NULL. The pointer is good only until the
    // widget is destroyed.
    QoText *Widget(const char *path) {
        Kel_CommandInfo info;
        if (!Kel_GetCommandInfo(interp_, path, &info)) {
            return NULL;
        }
        return (QoText *)info.clientData;
    }
    static Kel_Interp *interp_;
};

Kel_Interp *TextModelTest::interp_ = NULL;

/* The line.column index of position pos of a model whose position i holds a newline when
 * newline(i). */
template <typename F> std::string LineCol(int pos, F newline) {
    int line = 1, col = 0;
    for (int i = 0; i < pos; i++) {
        if (newline(i)) {
            line++;
            col = 0;
        } else {
            col++;
        }
    }
    return std::to_string(line) + "." + std::to_string(col);
}

/* The plain model: characters, a tag mask per character, marks with gravity. */
struct Model {
    // One string per character, so that a position counts characters and not UTF-8 bytes. The
    // final newline is there from the start and has to stay: the walks insert at or before it and
    // end their deletes no later than it.
    std::vector<std::string> chars{"\n"};
    std::vector<int> tags{0};
    struct Mark {
        int pos;
        bool left;
    };
    std::map<std::string, Mark> marks;

    int size() const { return (int)chars.size(); }
    std::string Index(int pos) const {
        return LineCol(pos, [&](int i) { return chars[i] == "\n"; });
    }
    std::string Text() const {
        std::string s;
        for (const std::string &c : chars) {
            s += c;
        }
        return s;
    }
    // Lists each position where the tag switches on or off. With the bit on positions 1 and 2 of
    // "abc\n", the switches are at 1 and 3, giving "1.1 1.3". A range that reaches the last
    // character has no switch inside the loop, so its end is added afterwards as the position past
    // the text.
    std::string Ranges(int bit) const {
        std::string out;
        for (int i = 0; i < size(); i++) {
            bool on = tags[i] & bit, before = i > 0 && (tags[i - 1] & bit);
            if (on != before) {
                out += (out.empty() ? "" : " ") + Index(i);
            }
        }
        if (size() > 0 && (tags[size() - 1] & bit)) {
            out += " " + Index(size());
        }
        return out;
    }
    void Insert(int pos, const std::vector<std::string> &text) {
        // New characters take a tag only if the characters on both sides have it, so text typed
        // inside a range joins it and text at its edge does not. The mask must be read before the
        // insertion shifts the neighbours, and pos must be below size().
        int mask = 0;
        if (pos > 0) {
            mask = tags[pos - 1] & tags[pos];
        }
        chars.insert(chars.begin() + pos, text.begin(), text.end());
        tags.insert(tags.begin() + pos, text.size(), mask);
        for (auto &m : marks) {
            // Gravity matters only for a mark exactly at pos. Inserting two characters at 3 moves
            // a right-gravity mark from 3 to 5 and leaves a left-gravity one at 3.
            if (m.second.pos > pos || (m.second.pos == pos && !m.second.left)) {
                m.second.pos += (int)text.size();
            }
        }
    }
    void Delete(int a, int b) {
        chars.erase(chars.begin() + a, chars.begin() + b);
        tags.erase(tags.begin() + a, tags.begin() + b);
        for (auto &m : marks) {
            // The deleted range excludes b. With a = 2 and b = 5, a mark at 7 moves to 4, marks at
            // 3 to 5 land on 2, and marks at 2 or before stay.
            if (m.second.pos > b) {
                m.second.pos -= b - a;
            } else if (m.second.pos > a) {
                m.second.pos = a;
            }
        }
    }
};

/* The tags on the character at pos, as `tag names` lists them (by priority: t0 t1 t2). */
std::string NamesAt(const Model &model, int pos) {
    std::string out;
    if (pos < model.size()) {
        for (int t = 0; t < 3; t++) {
            if (model.tags[pos] & (1 << t)) {
                out += (out.empty() ? "t" : " t") + std::to_string(t);
            }
        }
    }
    return out;
}

/* The range of the tag that `tag nextrange` gives from pos: the one starting at pos, else
 * the first one starting after it. */
std::string NextRange(const Model &model, int bit, int pos) {
    int i = pos, n = model.size();
    // Only a pos strictly inside a range, with the character before it tagged too, skips the rest
    // of that range. With positions 2 to 4 tagged, pos 2 reports that range, while pos 3 moves on
    // to 5 and searches from there.
    if (i < n && (model.tags[i] & bit) && i > 0 && (model.tags[i - 1] & bit)) {
        while (i < n && (model.tags[i] & bit)) {
            i++;
        }
    }
    while (i < n && !(model.tags[i] & bit)) {
        i++;
    }
    if (i >= n) {
        return "";
    }
    int j = i;
    while (j < n && (model.tags[j] & bit)) {
        j++;
    }
    return model.Index(i) + " " + model.Index(j);
}

/* What a walk starts from: its random numbers and the checkpoint spacing it runs at (put
 * back when it ends, also by a failure). */
struct WalkStart {
    int oldSpacing;
    std::mt19937 rng;
    // The old spacing is read in the initialiser list, before the body overwrites the global. The
    // destructor puts it back on any return from the walk, including the early return of a failed
    // ASSERT, so one walk's spacing cannot leak into later tests.
    WalkStart(unsigned seed, int spacing) : oldSpacing(qoTextSegIndexSpacing), rng(seed) {
        qoTextSegIndexSpacing = spacing;
    }
    ~WalkStart() { qoTextSegIndexSpacing = oldSpacing; }
    // Gives 0 to n - 1; n must be above zero. The generator's output is fixed by the C++ standard,
    // and a plain remainder keeps the sequence for a seed the same with every standard library,
    // which a library distribution would not promise.
    int Pick(int n) { return (int)(rng() % (unsigned)n); }
};

/* A seeded random walk of edits, tags and marks on .w against the plain model. With
 * longLines, newlines are rare, so that lines gather many segments; spacing sets how
 * far apart the lines' checkpoints are (and so how soon a line gets them). */
void RandomWalk(TextModelTest *test, unsigned seed, int steps, int maxSize, bool longLines,
                int spacing) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (set TEXT_WALK_SEED to repeat)");
    // Set up before the widget is created, so that the whole life of .w runs at this spacing.
    WalkStart start(seed, spacing);
    auto pick = [&](int n) { return start.Pick(n); };
    ASSERT_EQ(".w", test->Eval("text .w"));
    ASSERT_EQ("", test->Eval(".w debug 1"));
    /* Priorities in the order `tag names` lists them. */
    test->Eval(".w tag configure t0; .w tag configure t1; .w tag configure t2");
    Model model;
    // The two-byte and three-byte characters make byte offsets differ from columns, so a mix-up of
    // the two shows up as a wrong index.
    const char *alphabet[] = {"a", "b", "\n", "\xc3\xa9", "\xe4\xb8\xad", "x", "\n"};
    const char *tagNames[] = {"t0", "t1", "t2"};
    for (int step = 0; step < steps; step++) {
        int op = pick(10);
        std::string script;
        // A text of fewer than five characters always grows. This also guarantees the branches
        // below a size of at least five, so their calls of pick(model.size() - 1) never get zero.
        if (op < 3 || model.size() < 5) {
            int pos = pick(model.size());
            std::vector<std::string> text;
            std::string s;
            for (int k = 1 + pick(5); k > 0; k--) {
                int c = pick(7);
                // Seven of eight newlines become "a" here. The extra number is drawn only in this
                // case, so the same seed gives different walks with and without longLines.
                if (longLines && alphabet[c][0] == '\n' && pick(8) != 0) {
                    c = 0;
                }
                text.push_back(alphabet[c]);
                s += text.back();
            }
            // The script has to be built before the model changes, because the widget reads the
            // index against the text as it still is. The braces need no escaping, as the alphabet
            // holds no brace or backslash.
            script = ".w insert " + model.Index(pos) + " {" + s + "}";
            model.Insert(pos, text);
        } else if (op < 5 || model.size() > maxSize) {
            int a = pick(model.size() - 1);
            // At least one and at most 20 characters go, and b stops at size - 1, which spares the
            // final newline. With size 30 and a = 25, pick gets min(20, 4), so b lies between 26
            // and 29.
            int b = a + 1 + pick(std::min(20, model.size() - 1 - a));
            script = ".w delete " + model.Index(a) + " " + model.Index(b);
            model.Delete(a, b);
        } else if (op < 8) {
            int t = pick(3);
            int a = pick(model.size());
            // Unlike a delete, a tag range may take in the final newline: the largest b is size
            // itself.
            int b = a + 1 + pick(longLines ? std::min(8, model.size() - a) : model.size() - a);
            bool add = pick(3) != 0;
            script = std::string(".w tag ") + (add ? "add " : "remove ") + tagNames[t] + " " +
                     model.Index(a) + " " + model.Index(b);
            for (int i = a; i < b; i++) {
                model.tags[i] = add ? (model.tags[i] | (1 << t)) : (model.tags[i] & ~(1 << t));
            }
        } else if (op < 9) {
            std::string name = "m" + std::to_string(pick(5));
            // A mark may also be set past the final newline, hence one more choice than there are
            // characters.
            int pos = pick(model.size() + 1);
            script = ".w mark set " + name + " " + model.Index(pos);
            auto it = model.marks.find(name);
            // Moving an existing mark keeps its gravity, while a new one, or one set again after
            // an unset, starts with right gravity. Half of the steps then set the gravity
            // explicitly, sometimes to what it already was.
            bool left = it != model.marks.end() && it->second.left;
            if (pick(2)) {
                left = pick(2) != 0;
                script += "; .w mark gravity " + name + (left ? " left" : " right");
            }
            model.marks[name] = {pos, left};
        } else {
            // The mark may not exist; unsetting it must then still succeed with an empty result.
            std::string name = "m" + std::to_string(pick(5));
            script = ".w mark unset " + name;
            model.marks.erase(name);
        }
        ASSERT_EQ("", test->Eval(script)) << "step " << step << ": " << script;
        ASSERT_EQ(model.Text(), test->Eval(".w get 1.0 end")) << "step " << step << ": " << script;
        for (int t = 0; t < 3; t++) {
            ASSERT_EQ(model.Ranges(1 << t),
                      test->Eval(std::string(".w tag ranges ") + tagNames[t]))
                << "step " << step << ": " << script << " tag " << tagNames[t];
        }
        for (int m = 0; m < 5; m++) {
            std::string name = "m" + std::to_string(m);
            auto it = model.marks.find(name);
            std::string expect = it == model.marks.end() ? "absent" : model.Index(it->second.pos);
            // Asking for the index of a missing mark would be an error, so the script looks in the
            // list of names first and reports absence with the same word as the model.
            std::string got = test->Eval("if {[lsearch [.w mark names] " + name +
                                         "] < 0} {set x absent} else {.w index " + name + "}");
            ASSERT_EQ(expect, got) << "step " << step << ": " << script << " mark " << name;
        }
        // These picks come from the same generator as the edits, so adding or removing a check
        // here changes every later step of the walk for a given seed.
        int pos = pick(model.size());
        int t = pick(3);
        ASSERT_EQ(NamesAt(model, pos), test->Eval(".w tag names " + model.Index(pos)))
            << "step " << step << ": " << script << " at " << model.Index(pos);
        ASSERT_EQ(NextRange(model, 1 << t, pos),
                  test->Eval(std::string(".w tag nextrange ") + tagNames[t] + " " +
                             model.Index(pos)))
            << "step " << step << ": " << script << " from " << model.Index(pos);
    }
    test->Eval("destroy .w");
}

// Base 0 lets the variable be decimal, hexadecimal with 0x, or octal with a leading 0. It replaces
// the seed of every walk, so the walks that normally add the spacing to their seed then all use
// the same one.
unsigned WalkSeed(unsigned seed) {
    if (const char *s = getenv("TEXT_WALK_SEED")) {
        return (unsigned)strtoul(s, NULL, 0);
    }
    return seed;
}

// Text that is not a number counts as 0, which for the step count means a walk without steps.
// Callers that divide the step count by 5 get none for values below 5 either.
int WalkEnv(const char *name, int value) {
    if (const char *s = getenv(name)) {
        return atoi(s);
    }
    return value;
}

TEST_F(TextModelTest, RandomWalkMatchesPlainModel) {
    RandomWalk(this, WalkSeed(20261227), WalkEnv("TEXT_WALK_STEPS", 10000),
               WalkEnv("TEXT_WALK_MAX", 400), false, qoTextSegIndexSpacing);
}

/* Long lines with checkpoints every segment or two: tags and marks mend them, edits drop
 * them, and every lookup on the line starts from one. */
TEST_F(TextModelTest, RandomWalkOnLongLinesWithCheckpoints) {
    for (int spacing : {1, 2, 5}) {
        SCOPED_TRACE("spacing " + std::to_string(spacing));
        RandomWalk(this, WalkSeed(20261228 + (unsigned)spacing),
                   WalkEnv("TEXT_WALK_STEPS", 10000) / 5, WalkEnv("TEXT_WALK_MAX", 400), true,
                   spacing);
        // An ASSERT that fails inside the walk returns only from the walk. Without this check the
        // loop would go on to the next spacing and fail again at creating .w, which the broken-off
        // walk did not destroy.
        if (HasFatalFailure()) {
            return;
        }
    }
}

/* The plain model of one text with embedded items: per position a character ("" for an
 * image or window), what is embedded there ("image NAME", "window NAME") and a tag mask. */
struct EmbedModel {
    // An embedded item takes up one position and one column, although its ch adds nothing to the
    // text. The value "window " with nothing after the space stands for a window that has been
    // destroyed.
    struct Item {
        std::string ch, emb;
        int tags;
    };
    std::vector<Item> items{{"\n", "", 0}};
    std::map<std::string, int> marks;

    int size() const { return (int)items.size(); }
    std::string Index(int pos) const {
        return LineCol(pos, [&](int i) { return items[i].ch == "\n"; });
    }
    std::string Text() const {
        std::string s;
        for (const Item &item : items) {
            s += item.ch;
        }
        return s;
    }
    /* What `dump -image -window 1.0 end` lists. */
    std::string Dump(int from = 0) const {
        std::string out;
        for (int i = from; i < size(); i++) {
            if (!items[i].emb.empty()) {
                std::string emb = items[i].emb;
                if (emb.back() == ' ') {
                    emb += "{}";
                }
                out += (out.empty() ? "" : " ") + emb + " " + Index(i);
            }
        }
        return out;
    }
    /* What `tag ranges t` lists. */
    std::string Ranges() const {
        std::string out;
        // Running one step past the last item closes a range that reaches the end of the text:
        // there on is false without reading an item, while before may still be true.
        for (int i = 0; i <= size(); i++) {
            bool on = i < size() && items[i].tags, before = i > 0 && items[i - 1].tags;
            if (on != before) {
                out += (out.empty() ? "" : " ") + Index(i);
            }
        }
        return out;
    }
    /* The positions of the newlines. */
    std::vector<int> Newlines() const {
        std::vector<int> out;
        for (int i = 0; i < size(); i++) {
            if (items[i].ch == "\n") {
                out.push_back(i);
            }
        }
        return out;
    }
    int Find(const std::string &emb) const {
        for (int i = 0; i < size(); i++) {
            if (items[i].emb == emb) {
                return i;
            }
        }
        return -1;
    }
    // The tags passed in with the new items are ignored and replaced by what both neighbours
    // share. The marks of this model all have right gravity, so a mark at pos itself moves as
    // well.
    void Insert(int pos, const std::vector<Item> &add) {
        int mask = pos > 0 ? items[pos - 1].tags & items[pos].tags : 0;
        items.insert(items.begin() + pos, add.begin(), add.end());
        for (int i = pos; i < pos + (int)add.size(); i++) {
            items[i].tags = mask;
        }
        for (auto &m : marks) {
            if (m.second >= pos) {
                m.second += (int)add.size();
            }
        }
    }
    void Delete(int a, int b) {
        items.erase(items.begin() + a, items.begin() + b);
        for (auto &m : marks) {
            // With a = 2 and b = 5, a mark at 7 goes to 4, one at 4 drops to 2 and one at 1 stays.
            m.second = m.second > b ? m.second - (b - a) : std::min(m.second, a);
        }
    }
};

/* A seeded walk that mixes images, windows, characters, tags, marks and deletes on one long
 * line (newlines are rare), with the tree and checkpoint check after every change. With
 * manyLines, multi-line text is also pasted into the lines and lines are joined again (by
 * deletes across a newline), keeping some 8 to 24 lines, so that lines with checkpoints are
 * split and joined, also across the tree's nodes. */
void EmbedWalk(TextModelTest *test, unsigned seed, int steps, int spacing, bool manyLines = false) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (set TEXT_WALK_SEED to repeat)");
    WalkStart start(seed, spacing);
    auto pick = [&](int n) { return start.Pick(n); };
    ASSERT_EQ(".w", test->Eval("text .w"));
    ASSERT_EQ("", test->Eval(".w debug 1"));
    test->Eval("image create photo pic -width 2 -height 2");
    EmbedModel model;
    const char *alphabet[] = {"a", "b", "\xc3\xa9", "\xe4\xb8\xad", "x"};
    int windows = 0;
    for (int step = 0; step < steps; step++) {
        // Operations 12 to 15 exist only with manyLines; they paste and join lines.
        int op = pick(manyLines ? 16 : 12);
        int pos = pick(model.size());
        std::string script, expect;
        std::vector<int> newlines = model.Newlines();
        int lines = (int)newlines.size();
        // With eight lines or fewer all four of these operations paste, with 24 or more all four
        // join, and in between they split evenly. A join therefore always finds at least nine
        // lines, so there is a newline to pick besides the last.
        if (op >= 12 && (lines <= 8 || (lines < 24 && op < 14))) {
            /* A paste of one to three newlines with short lines between. */
            std::vector<EmbedModel::Item> text;
            std::string s;
            // A k of 2 gives piece, newline, piece, newline, piece, each piece having up to five
            // characters. The last piece ends up in front of the text that followed pos.
            for (int k = 1 + pick(3); k >= 0; k--) {
                for (int c = pick(6); c > 0; c--) {
                    text.push_back({alphabet[pick(5)], "", 0});
                    s += text.back().ch;
                }
                if (k > 0) {
                    text.push_back({"\n", "", 0});
                    s += "\n";
                }
            }
            script = ".w insert " + model.Index(pos) + " {" + s + "}";
            model.Insert(pos, text);
        } else if (op >= 12) {
            /* A delete across a newline (not the last), joining its line with the next. */
            int nl = newlines[pick(lines - 1)];
            // The chosen newline always lies within a to b. As up to five characters before it and
            // after it go too, a delete can reach over short neighbouring lines and join more than
            // two, while the cap on b saves the final newline.
            int a = std::max(0, nl - pick(6));
            int b = std::min(model.size() - 1, nl + 1 + pick(6));
            script = ".w delete " + model.Index(a) + " " + model.Index(b);
            model.Delete(a, b);
        } else if (op < 3 || model.size() < 5) {
            std::vector<EmbedModel::Item> text;
            std::string s;
            for (int k = 1 + pick(4); k > 0; k--) {
                text.push_back({pick(30) == 0 ? "\n" : alphabet[pick(5)], "", 0});
                s += text.back().ch;
            }
            script = ".w insert " + model.Index(pos) + " {" + s + "}";
            model.Insert(pos, text);
        } else if (op < 6) {
            script = ".w image create " + model.Index(pos) + " -image pic";
            // The widget chooses the name of the image, so the create has to run here for the
            // model to learn it. The script is then replaced by a harmless one that returns the
            // name, because the shared check below would otherwise create a second image.
            expect = test->Eval(script);
            ASSERT_EQ("pic", expect.substr(0, 3)) << "step " << step << ": " << script;
            script = "set x " + expect;
            model.Insert(pos, {{"", "image " + expect, 0}});
        } else if (op < 8) {
            // The counter never goes back, so a name is not used again even after its window has
            // been deleted or destroyed.
            std::string name = ".w.f" + std::to_string(windows++);
            script = "frame " + name + " -width 3 -height 3; .w window create " +
                     model.Index(pos) + " -window " + name;
            model.Insert(pos, {{"", "window " + name, 0}});
        } else if (op < 10 || model.size() > 600) {
            int a = pick(model.size() - 1);
            int b = a + 1 + pick(std::min(12, model.size() - 1 - a));
            script = ".w delete " + model.Index(a) + " " + model.Index(b);
            model.Delete(a, b);
        } else if (op < 11) {
            int b = pos + 1 + pick(std::min(8, model.size() - pos));
            bool add = pick(3) != 0;
            script = std::string(".w tag ") + (add ? "add" : "remove") + " t " +
                     model.Index(pos) + " " + model.Index(b);
            for (int i = pos; i < b; i++) {
                model.items[i].tags = add;
            }
        } else {
            int which = pick(4);
            if (which == 0) {
                std::string name = "m" + std::to_string(pick(3));
                script = ".w mark set " + name + " " + model.Index(pos);
                model.marks[name] = pos;
            } else if (which == 1) {
                /* A window destroyed from outside leaves its segment, without a name. */
                script = "set w [lindex [.w window names] 0]; if {[string length $w]} {destroy $w}";
                // Asked before the script runs, because the script picks its window with the same
                // expression and destroys it, after which the name is gone.
                std::string first = test->Eval("lindex [.w window names] 0");
                int at = first.empty() ? -1 : model.Find("window " + first);
                if (at >= 0) {
                    model.items[at].emb = "window ";
                }
            } else {
                /* A failed create leaves nothing behind. */
                script = "catch {.w image create " + model.Index(pos) + " -image pic -bad 1}";
                // The catch returns 1 for the expected error. The model is left as it was, so the
                // comparisons below show whether the failed create left an item or changed the
                // text.
                expect = "1";
            }
        }
        ASSERT_EQ(expect, test->Eval(script)) << "step " << step << ": " << script;
        // The step may have shortened the text, so pos is pulled back to the last character before
        // it is used to look things up.
        pos = std::min(pos, model.size() - 1);
        ASSERT_EQ(model.Text(), test->Eval(".w get 1.0 end")) << "step " << step << ": " << script;
        ASSERT_EQ(model.Dump(), test->Eval(".w dump -image -window 1.0 end"))
            << "step " << step << ": " << script;
        ASSERT_EQ(model.Ranges(), test->Eval(".w tag ranges t")) << "step " << step << ": " << script;
        /* A random line's end, and a dump from its start through the end (the length of
         * every line it spans comes from their checkpoints). */
        newlines = model.Newlines();
        int line = pick((int)newlines.size());
        // With newlines at 3 and 7, the second line starts at 4 and ends at 7, so its end is 2.3.
        int lineStart = line == 0 ? 0 : newlines[line - 1] + 1;
        ASSERT_EQ(model.Index(newlines[line]),
                  test->Eval(".w index " + std::to_string(line + 1) + ".end"))
            << "step " << step << ": " << script << " line " << line + 1;
        ASSERT_EQ(model.Dump(lineStart), test->Eval(".w dump -image -window " +
                                                    std::to_string(line + 1) + ".0 end"))
            << "step " << step << ": " << script << " line " << line + 1;
        // Images and windows count as one char each in this arithmetic, matching the model's
        // positions.
        ASSERT_EQ(model.Index(pos), test->Eval(".w index {1.0 + " + std::to_string(pos) +
                                               " chars}"))
            << "step " << step << ": " << script;
        ASSERT_EQ(model.items[pos].tags ? "t" : "", test->Eval(".w tag names " + model.Index(pos)))
            << "step " << step << ": " << script << " at " << model.Index(pos);
        for (const auto &m : model.marks) {
            ASSERT_EQ(model.Index(m.second), test->Eval(".w index " + m.first))
                << "step " << step << ": " << script << " mark " << m.first;
        }
        // A destroyed window has no name left to look up. For the others the part after the first
        // space is the name, which the widget must accept as an index.
        if (!model.items[pos].emb.empty() && model.items[pos].emb.back() != ' ') {
            std::string name = model.items[pos].emb.substr(model.items[pos].emb.find(' ') + 1);
            ASSERT_EQ(model.Index(pos), test->Eval(".w index " + name))
                << "step " << step << ": " << script << " embedded " << name;
        }
    }
    test->Eval("destroy .w; image delete pic");
}

TEST_F(TextModelTest, EmbeddedItemsOnOneLongLineKeepTheCheckpoints) {
    for (int spacing : {1, 2, 5, 32}) {
        SCOPED_TRACE("spacing " + std::to_string(spacing));
        EmbedWalk(this, WalkSeed(20261240 + (unsigned)spacing), WalkEnv("TEXT_WALK_STEPS", 10000) / 5,
                  spacing);
        if (HasFatalFailure()) {
            return;
        }
    }
}

/* The same on several lines: pastes of multi-line text split lines with checkpoints (they
 * go with the bytes after the paste to its last line), deletes across newlines join them.
 * One test a spacing, each well inside the time a test may take under the sanitizers. */
void PasteWalk(TextModelTest *test, int spacing) {
    SCOPED_TRACE("spacing " + std::to_string(spacing));
    EmbedWalk(test, WalkSeed(20261250 + (unsigned)spacing), WalkEnv("TEXT_WALK_STEPS", 10000) / 5,
              spacing, true);
}

TEST_F(TextModelTest, MultiLinePastesAndJoinsKeepCheckpointsAtEverySegment) { PasteWalk(this, 1); }

TEST_F(TextModelTest, MultiLinePastesAndJoinsKeepCheckpointsAtEverySecond) { PasteWalk(this, 2); }

TEST_F(TextModelTest, MultiLinePastesAndJoinsKeepCheckpointsAtEveryFifth) { PasteWalk(this, 5); }

TEST_F(TextModelTest, SelectionFetchedInPartsAndAborted) {
    ASSERT_EQ(".s", Eval("text .s"));
    Eval("for {set i 0} {$i < 500} {incr i} {.s insert end \"line $i of the selection\\n\"}");
    Eval(".s tag add sel 2.3 end");
    QoText *textPtr = Widget(".s");
    ASSERT_NE((QoText *)NULL, textPtr);
    EXPECT_TRUE(textPtr->flags & QO_TEXT_GOT_SELECTION);
    std::string whole;
    char buffer[1001];
    int offset = 0;
    while (1) {
        // The fetch goes by byte offset, and only a part shorter than 1000 ends it; if the size
        // were a multiple of 1000, a last call would return 0. The check for a negative count must
        // come before the append, where it would turn into a huge size.
        int n = QoTextFetchSelection((ClientData)textPtr, offset, buffer, 1000);
        ASSERT_GE(n, 0);
        whole.append(buffer, (size_t)n);
        offset += n;
        if (n < 1000) {
            break;
        }
    }
    EXPECT_EQ(Eval(".s get sel.first sel.last"), whole);
    // More than 10000 bytes means the loop went through at least eleven parts.
    EXPECT_GT(whole.size(), 10000u);

    ASSERT_EQ(1000, QoTextFetchSelection((ClientData)textPtr, 0, buffer, 1000));
    Eval(".s insert 1.0 x");
    // Once the text has changed, continuing at 1000 gives 0 instead of mixing old and new text. A
    // fetch from offset 0 starts afresh and works again.
    EXPECT_EQ(0, QoTextFetchSelection((ClientData)textPtr, 1000, buffer, 1000));
    ASSERT_EQ(1000, QoTextFetchSelection((ClientData)textPtr, 0, buffer, 1000));
    // The first line was never selected, so this removal takes nothing away, yet it still ends the
    // fetch in progress.
    Eval(".s tag remove sel 1.0 1.1");
    EXPECT_EQ(0, QoTextFetchSelection((ClientData)textPtr, 1000, buffer, 1000));

    Eval(".s tag remove sel 1.0 end");
    // With nothing selected the result is -1, unlike the 0 of a fetch that was broken off. The
    // same -1 comes back below when characters are selected but exporting is off.
    EXPECT_EQ(-1, QoTextFetchSelection((ClientData)textPtr, 0, buffer, 1000));
    Eval(".s configure -exportselection 0");
    Eval(".s tag add sel 1.0 1.5");
    EXPECT_EQ(-1, QoTextFetchSelection((ClientData)textPtr, 0, buffer, 1000));
    Eval("destroy .s");

    ASSERT_EQ(".n", Eval("text .n -exportselection 0"));
    Eval(".n insert end abc; .n tag add sel 1.0 1.2");
    EXPECT_FALSE(Widget(".n")->flags & QO_TEXT_GOT_SELECTION);
    // Turning the option on while characters are already selected claims the selection at once,
    // without another tag command.
    Eval(".n configure -exportselection 1");
    EXPECT_TRUE(Widget(".n")->flags & QO_TEXT_GOT_SELECTION);
    Eval("destroy .n");
}

TEST_F(TextModelTest, ElidedSelectionIsLeftOut) {
    ASSERT_EQ(".e", Eval("text .e"));
    Eval(".e insert end abcdefgh; .e tag configure h -elide 1; .e tag add h 1.2 1.5");
    Eval(".e tag add sel 1.0 1.7");
    char buffer[100];
    int n = QoTextFetchSelection((ClientData)Widget(".e"), 0, buffer, 99);
    // The selection covers abcdefg and the elided tag covers cde, leaving abfg. Deleting the tag
    // makes cde part of the fetched text again.
    EXPECT_EQ("abfg", std::string(buffer, n > 0 ? (size_t)n : 0));
    Eval(".e tag delete h");
    n = QoTextFetchSelection((ClientData)Widget(".e"), 0, buffer, 99);
    EXPECT_EQ("abcdefg", std::string(buffer, n > 0 ? (size_t)n : 0));
    Eval("destroy .e");
}

TEST_F(TextModelTest, ManyTagsAndOneLongLine) {
    ASSERT_EQ(".l", Eval("text .l"));
    Eval(".l debug 0");
    Eval(".l insert end [string repeat abcdefghij 2000]");
    // Each round tags ten characters and skips ten: 1000 separate ranges on a line of 20000
    // characters, hence 2000 indices. Checking is switched on only after this build-up, so it
    // covers the removal and the tag deletes.
    Eval("for {set i 0} {$i < 1000} {incr i} {.l tag add t 1.[expr {$i*20}] 1.[expr {$i*20+10}]}");
    EXPECT_EQ("2000", Eval("llength [.l tag ranges t]"));
    Eval("for {set i 0} {$i < 300} {incr i} {.l tag add u$i 1.$i}");
    Eval(".l debug 1; .l tag remove t 1.0 end");
    EXPECT_EQ("", Eval(".l tag ranges t"));
    Eval("set all {}; for {set i 0} {$i < 300} {incr i} {lappend all u$i}; eval .l tag delete $all");
    // The tag t still exists although no character has it any more; removing a tag from the text
    // does not delete it.
    EXPECT_EQ("sel t", Eval(".l tag names"));
    EXPECT_EQ("1.5", Eval(".l search -count n fgh 1.0"));
    Eval(".l debug 0; destroy .l");
}

TEST_F(TextModelTest, DeletedTagLeavesTheCurrentTags) {
    ASSERT_EQ(".c", Eval("text .c"));
    Eval(".c insert end abc; .c tag add a 1.0 1.2; .c tag add b 1.0 1.3; .c tag add z 1.2");
    Eval(".c tag bind b <Enter> {lappend entered b}; set entered {}");
    QoText *textPtr = Widget(".c");
    XEvent event;
    memset(&event, 0, sizeof(event));
    event.type = MotionNotify;
    event.xmotion.x = 5;
    event.xmotion.y = 5;
    // Position 5,5 falls on the first character, which has tags a and b but not z, so two tags
    // become current and the Enter binding of b runs once.
    QoTextPickCurrent(textPtr, &event);
    ASSERT_EQ(2, textPtr->numCurTags);
    EXPECT_EQ("b", Eval("set entered"));
    EXPECT_EQ("1.0", Eval(".c index current"));
    Eval(".c tag delete a");
    ASSERT_EQ(1, textPtr->numCurTags);
    // The deleted tag must leave the array of current tags, with b moving into its place, or the
    // array would still point to a tag that is gone.
    EXPECT_STREQ("b", textPtr->curTagArrayPtr[0]->name);
    EXPECT_EQ("sel b z", Eval(".c tag names"));
    // The priorities close up after the delete: b drops from 2 to 1 and z from 3 to 2, leaving no
    // gap.
    EXPECT_EQ(0, QoTextFindTag(NULL, textPtr, "sel")->priority);
    EXPECT_EQ(1, QoTextFindTag(NULL, textPtr, "b")->priority);
    EXPECT_EQ(2, QoTextFindTag(NULL, textPtr, "z")->priority);
    EXPECT_EQ(3, textPtr->numTags);
    Eval("destroy .c");
}

} // namespace
