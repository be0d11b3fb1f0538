// Option tables: name lookup with synonyms and prefixes, values by type, rollback over two
// saved blocks with slots of mixed sizes, defaults, chained tables and their lifetime.
#include "optionFixture.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

/* A widget record whose int, double and pointer slots sit next to each other, so that a copy
 * of the wrong size on restore lands in a neighbour. */
struct Record {
    // With 8-byte pointers the members pack without gaps: two ints at 0 and 4, a pointer at 8, two
    // ints at 16 and 20, and so on up to objs at 64. An 8-byte restore into intValue would
    // therefore overwrite half of stringValue.
    int boolValue;
    int intValue;
    char *stringValue;
    int tableIndex;
    int relief;
    Qo_Window window;
    int justify;
    int anchor;
    double doubleValue;
    int pixels;
    int pixels2;
    char *string2;
    Kel_Obj *objs[12];
};

// The null entry ends the list. The internal slot receives the index, so "medium" gives 1, and the
// abbreviation "l" gives 2.
const char *sizes[] = {"small", "medium", "large", NULL};

// OBJ gives the offset of one object slot. INT is used for the pointer and double members as well:
// it yields only an offset, and the row's type decides how many bytes are read or written there.
#define OBJ(i) (int)(offsetof(Record, objs) + (i) * sizeof(Kel_Obj *))
#define INT(f) (int)offsetof(Record, f)

// Defined ahead of the main table because the end row of that table points here through its client
// data. The option has no internal slot, so its value lives only in objs[11].
Qo_OptionSpec chainedSpecs[] = {
    {QO_OPTION_INT, "-extra", "extra", "Extra", "7", OBJ(11), -1, 0, NULL, 0x100},
    {QO_OPTION_END, NULL, NULL, NULL, NULL, -1, -1, 0, NULL, 0},
};

// The last number of a row is its bit in the change mask. The names are chosen to collide: -height
// with -highlightcolor, and -width with -widthx. The synonym row has no slots or default of its
// own; its client data names the option that stands behind it.
Qo_OptionSpec specs[] = {
    {QO_OPTION_BOOLEAN, "-bool", "bool", "Bool", "1", OBJ(0), INT(boolValue), 0, NULL, 1},
    {QO_OPTION_INT, "-height", "height", "Height", "10", OBJ(1), INT(intValue), 0, NULL, 2},
    {QO_OPTION_STRING, "-highlightcolor", "highlightColor", "HighlightColor", "red", OBJ(2),
     INT(stringValue), QO_OPTION_NULL_OK, NULL, 4},
    {QO_OPTION_STRING_TABLE, "-size", "size", "Size", "medium", OBJ(3), INT(tableIndex), 0,
     (ClientData)sizes, 8},
    {QO_OPTION_RELIEF, "-relief", "relief", "Relief", "raised", -1, INT(relief), 0, NULL, 16},
    {QO_OPTION_WINDOW, "-window", "window", "Window", "", OBJ(4), INT(window), QO_OPTION_NULL_OK,
     NULL, 32},
    {QO_OPTION_JUSTIFY, "-justify", "justify", "Justify", "left", OBJ(5), INT(justify), 0, NULL,
     64},
    {QO_OPTION_ANCHOR, "-anchor", "anchor", "Anchor", "center", -1, INT(anchor), 0, NULL, 128},
    {QO_OPTION_DOUBLE, "-double", "double", "Double", "2.5", OBJ(6), INT(doubleValue), 0, NULL,
     256},
    {QO_OPTION_PIXELS, "-borderwidth", "borderWidth", "BorderWidth", "2", OBJ(7), INT(pixels), 0,
     NULL, 512},
    {QO_OPTION_SYNONYM, "-bd", NULL, NULL, NULL, -1, -1, 0, (ClientData) "-borderwidth", 0},
    {QO_OPTION_PIXELS, "-width", "width", "Width", "3", -1, INT(pixels2), 0, NULL, 1024},
    {QO_OPTION_PIXELS, "-widthx", "widthx", "Widthx", "0", OBJ(8), -1, 0, NULL, 0},
    {QO_OPTION_STRING, "-text", "text", "Text", "", -1, INT(string2), 0, NULL, 2048},
    {QO_OPTION_END, NULL, NULL, NULL, NULL, -1, -1, 0, (ClientData)chainedSpecs, 0},
};

class OptionTableTest : public OptionFixture {
  protected:
    void SetUp() override {
        Kel_ResetResult(interp());
        win_ = Qo_CreateWindowFromPath(interp(), mainWindow(), ".opt", NULL);
        ASSERT_NE(nullptr, win_) << Kel_GetStringResult(interp());
        table_ = Qo_CreateOptionTable(interp(), specs);
        // The record is zeroed because Qo_InitOptions fills slots that must not look as if they
        // held older values.
        rec_ = (Record *)calloc(1, sizeof(Record));
        ASSERT_EQ(KEL_OK, Qo_InitOptions(interp(), (char *)rec_, table_, win_))
            << Kel_GetStringResult(interp());
    }
    void TearDown() override {
        // Values go first: releasing them needs the table's rows to find the slots and the window
        // they were made for. The memory, the table and the window follow.
        Qo_FreeConfigOptions((char *)rec_, table_, win_);
        free(rec_);
        Qo_DeleteOptionTable(table_);
        Qo_DestroyWindow(win_);
    }
    std::string Set(std::vector<const char *> words, Qo_SavedOptions *savePtr = NULL,
                    int *maskPtr = NULL) {
        return SetWords(table_, rec_, win_, words, savePtr, maskPtr);
    }
    // A null name asks for the description of every option at once; otherwise the answer describes
    // the one named.
    std::string Info(const char *name) {
        Kel_Obj *n = name != NULL ? Kel_NewStringObj(name, -1) : NULL;
        if (n != NULL) {
            Kel_IncrRefCount(n);
        }
        Kel_ResetResult(interp());
        Kel_Obj *r = Qo_GetOptionInfo(interp(), (char *)rec_, table_, n, win_);
        // The text is copied into a std::string before the result object is released below, since
        // its characters belong to that object.
        std::string s = r != NULL ? Kel_GetString(r) : "error: " + std::string(Kel_GetStringResult(interp()));
        if (r != NULL) {
            Kel_IncrRefCount(r);
            Kel_DecrRefCount(r);
        }
        if (n != NULL) {
            Kel_DecrRefCount(n);
        }
        return s;
    }
    std::string Get(const char *name) { return ValueOf(table_, rec_, win_, name); }
    Qo_Window win_ = NULL;
    Qo_OptionTable table_ = NULL;
    Record *rec_ = NULL;
};

// The expected values are the default strings of the rows after conversion: "1" becomes 1,
// "medium" index 1, and "2.5" a double. Rows without an object slot are checked through the
// internal slot alone.
TEST_F(OptionTableTest, DefaultsFillEveryKindOfSlot) {
    EXPECT_EQ(1, rec_->boolValue);
    EXPECT_EQ(10, rec_->intValue);
    EXPECT_STREQ("red", rec_->stringValue);
    EXPECT_EQ(1, rec_->tableIndex);
    EXPECT_EQ(QO_RELIEF_RAISED, rec_->relief);
    EXPECT_EQ(nullptr, rec_->window);
    EXPECT_EQ(nullptr, rec_->objs[4]); // empty window value: no object at all
    EXPECT_EQ(QO_JUSTIFY_LEFT, rec_->justify);
    EXPECT_EQ(QO_ANCHOR_CENTER, rec_->anchor);
    EXPECT_EQ(2.5, rec_->doubleValue);
    EXPECT_EQ(2, rec_->pixels);
    EXPECT_EQ(3, rec_->pixels2);
    EXPECT_STREQ("", rec_->string2);
    EXPECT_STREQ("7", Kel_GetString(rec_->objs[11])); // from the chained table
}

TEST_F(OptionTableTest, NamesSynonymsAndPrefixes) {
    struct {
        std::vector<const char *> words;
        const char *result;
    } cases[] = {
        {{"-bd", "5"}, ""},
        {{"-h", "1"}, "error: unknown option \"-h\""},       // -height and -highlightcolor
        {{"-he", "11"}, ""},                                  // only -height
        {{"-width", "4"}, ""},                                // exact beats the longer -widthx
        {{"-widthx", "6"}, ""},
        {{"-wi", "1"}, "error: unknown option \"-wi\""},
        {{"-nosuch", "1"}, "error: unknown option \"-nosuch\""},
        {{"-ex", "8"}, ""},                                   // chained table
        {{"-size", "l"}, ""},
        {{"-size", "huge"}, "error: bad size \"huge\": must be small, medium, or large"},
        {{"-height"}, "error: value for \"-height\" missing"},
        {{"-relief", "bumpy"},
         "error: bad relief \"bumpy\": must be flat, groove, raised, ridge, solid, or sunken"},
        {{"-window", ".nowhere"}, "error: bad window path name \".nowhere\""},
    };
    // The cases run in order on one record, so each success stays in force and each refusal must
    // leave it alone. The values checked after the loop are the sum of them all.
    for (auto &c : cases) {
        EXPECT_EQ(c.result, Set(c.words)) << c.words[0];
    }
    EXPECT_EQ(5, rec_->pixels);
    EXPECT_EQ(11, rec_->intValue);
    EXPECT_EQ(4, rec_->pixels2);
    EXPECT_EQ("6", Get("-widthx"));
    EXPECT_EQ("8", Get("-extra"));
    EXPECT_EQ(2, rec_->tableIndex);
    EXPECT_EQ("l", Get("-size")); // the object as given
    // Asking about the synonym by name describes its target, with default 2 and the 5 set through
    // -bd. In the list of all options, below, the synonym shows up instead as a pair of names.
    EXPECT_EQ("-borderwidth borderWidth BorderWidth 2 5", Info("-bd"));
    EXPECT_EQ("error: unknown option \"-h\"", Info("-h"));
    EXPECT_EQ("5", Get("-bd"));
    // Values rebuilt from the internal slot when there is no object slot.
    EXPECT_EQ("raised", Get("-relief"));
    EXPECT_EQ("center", Get("-anchor"));
    EXPECT_EQ("4", Get("-width"));
    std::string all = Info(NULL);
    EXPECT_NE(std::string::npos, all.find("{-bd -borderwidth}")) << all;
    EXPECT_NE(std::string::npos, all.find("{-extra extra Extra 7 8}")) << all;
}

TEST_F(OptionTableTest, EmptyValuesAndTheChangeMask) {
    // Starts at -1, with every bit set, so the check below fails unless the call stores a fresh
    // mask and does not merely add bits.
    int mask = -1;
    EXPECT_EQ("", Set({"-highlightcolor", "", "-window", ".opt", "-text", "", "-bool", "no"},
                      NULL, &mask));
    // The sum is 2085. The bit for -text is in it although that string was already empty: the mask
    // tells which options were given, not which values differ.
    EXPECT_EQ(4 | 32 | 2048 | 1, mask);
    EXPECT_EQ(nullptr, rec_->stringValue);
    EXPECT_EQ(nullptr, rec_->objs[2]);
    EXPECT_EQ("", Get("-highlightcolor"));
    EXPECT_EQ(win_, rec_->window);
    EXPECT_EQ(".opt", Get("-window"));
    EXPECT_STREQ("", rec_->string2); // no NULL_OK: an empty copy
    EXPECT_EQ(0, rec_->boolValue);
    EXPECT_EQ("", Set({"-window", ""}));
    EXPECT_EQ(nullptr, rec_->window);
}

TEST_F(OptionTableTest, TwentyOnePairsWithTheLastBadRestoreEveryValue) {
    Record before;
    // A flat copy of the record, pointers included. The later memcmp thus demands the very same
    // objects and strings back, not equal copies of them.
    memcpy(&before, rec_, sizeof(before));
    Qo_Window other = Qo_CreateWindowFromPath(interp(), mainWindow(), ".opt2", NULL);
    ASSERT_NE(nullptr, other);
    // Several options occur twice, which makes the order of the restore matter. The height goes
    // 10, 99, 5, so 10 is saved first and 99 second; undoing from the last change back ends at 10,
    // while going forwards would end at 99. The pair -bd 1 does the same to the 9 set through
    // -borderwidth, and the chained -extra is included too.
    std::vector<const char *> words = {
        "-bool", "0", "-height", "99", "-highlightcolor", "blue", "-size", "small",
        "-relief", "sunken", "-window", ".opt2", "-justify", "right", "-anchor", "nw",
        "-double", "7.25", "-borderwidth", "9", "-width", "8", "-widthx", "12",
        "-text", "hello", "-extra", "1", "-highlightcolor", "", "-height", "5",
        "-text", "again", "-window", "", "-bd", "1", "-double", "0.5",
        "-anchor", "bogus"};
    // 42 words are 21 pairs: twenty good ones to undo and a last one that fails.
    ASSERT_EQ(42u, words.size());
    Qo_SavedOptions saved;
    std::string r = Set(words, &saved);
    EXPECT_EQ("error: bad anchor \"bogus\": must be n, ne, e, se, s, sw, w, nw, or center", r);
    std::string info = Kel_GetVar(interp(), "errorInfo", KEL_GLOBAL_ONLY);
    EXPECT_NE(std::string::npos, info.find("\n    (processing \"-anchor\" option)")) << info;
    EXPECT_EQ(0, memcmp(&before, rec_, sizeof(before))) << "record differs after rollback";
    EXPECT_STREQ("red", rec_->stringValue);
    // After the failed call the saved block is already empty, so the caller has nothing to free
    // and can pass the same variable again.
    EXPECT_EQ(nullptr, saved.nextPtr);
    EXPECT_EQ(0, saved.numItems);
    EXPECT_EQ("10", Get("-height"));
    EXPECT_EQ("7", Get("-extra"));

    // The same pairs with a good last value commit; then a restore by the caller's choice.
    words.back() = "sw";
    EXPECT_EQ("", Set(words, &saved));
    EXPECT_NE(nullptr, saved.nextPtr); // 21 items: two blocks
    EXPECT_EQ(QO_ANCHOR_SW, rec_->anchor);
    EXPECT_STREQ("again", rec_->string2);
    // The call succeeded, yet the caller may still take it back as long as the saved block has not
    // been freed. The record must match the first copy byte for byte, across both blocks.
    Qo_RestoreSavedOptions(&saved);
    EXPECT_EQ(0, memcmp(&before, rec_, sizeof(before)));
    EXPECT_EQ("", Set(words, &saved));
    // Gives up the old values for good. What remains is the later of each repeated pair: height 5,
    // no window, and a border width of 1 from -bd.
    Qo_FreeSavedOptions(&saved);
    EXPECT_EQ(5, rec_->intValue);
    EXPECT_EQ(nullptr, rec_->window);
    EXPECT_EQ(1, rec_->pixels);
    // The other window is destroyed only after the record has stopped referring to it.
    Qo_DestroyWindow(other);
}

TEST_F(OptionTableTest, DatabaseEntriesAndDefaultErrors) {
    // The pattern matches the height option of the window .opt. The entry takes precedence over
    // the row's default, so a newly set up record gets 42 instead of 10, while rec_, filled
    // earlier in SetUp, is not touched.
    Qo_AddOption(win_, "*opt.height", "42", QO_INTERACTIVE_PRIO);
    Record *rec2 = (Record *)calloc(1, sizeof(Record));
    ASSERT_EQ(KEL_OK, Qo_InitOptions(interp(), (char *)rec2, table_, win_));
    EXPECT_EQ(42, rec2->intValue);
    Qo_FreeConfigOptions((char *)rec2, table_, win_);
    Qo_AddOption(win_, "*opt.height", "tall", QO_INTERACTIVE_PRIO);
    // The first round's values have been freed, so the record is zeroed before it is set up again.
    memset(rec2, 0, sizeof(Record));
    Kel_ResetResult(interp());
    EXPECT_EQ(KEL_ERROR, Qo_InitOptions(interp(), (char *)rec2, table_, win_));
    EXPECT_STREQ("expected integer but got \"tall\"", Kel_GetStringResult(interp()));
    std::string info = Kel_GetVar(interp(), "errorInfo", KEL_GLOBAL_ONLY);
    EXPECT_NE(std::string::npos,
              info.find("\n    (database entry for \"-height\" in widget \".opt\")"))
        << info;
    // A failed set-up may have filled some slots before it reached the bad value, so the record is
    // released just as after a success.
    Qo_FreeConfigOptions((char *)rec2, table_, win_);
    free(rec2);
    // Clears the entries just added. SetUp creates .opt again for each test, and a leftover "tall"
    // would make its Qo_InitOptions fail.
    Kel_Eval(interp(), "option clear");
}

Qo_OptionSpec badTypeSpecs[] = {
    {40, "-odd", NULL, NULL, "1", -1, 0, 0, NULL, 0},
    {QO_OPTION_END, NULL, NULL, NULL, NULL, -1, -1, 0, NULL, 0},
};

TEST_F(OptionTableTest, UnknownTypeIsATableError) {
    // Creating the table does not reject the type; the error appears when a record is first set up
    // from it.
    Qo_OptionTable t = Qo_CreateOptionTable(interp(), badTypeSpecs);
    // This int is the whole record: the row's internal slot has offset 0 and there is no object
    // slot.
    int slot = 0;
    Kel_ResetResult(interp());
    // The row has no database name, so its value can come only from the default and no window is
    // needed. The errorInfo text accordingly blames the default value and not a database entry.
    EXPECT_EQ(KEL_ERROR, Qo_InitOptions(interp(), (char *)&slot, t, NULL));
    EXPECT_STREQ("bad config table: unknown type 40", Kel_GetStringResult(interp()));
    std::string info = Kel_GetVar(interp(), "errorInfo", KEL_GLOBAL_ONLY);
    EXPECT_NE(std::string::npos, info.find("\n    (default value for \"-odd\")")) << info;
    Qo_DeleteOptionTable(t);
}

TEST_F(OptionTableTest, OptionNamesCacheTheirLookupAndRefuseOtherConversions) {
    Kel_Obj *name = Kel_NewStringObj("-he", -1);
    Kel_IncrRefCount(name);
    Kel_Obj *value = Kel_NewIntObj(3);
    Kel_IncrRefCount(value);
    Kel_Obj *objv[] = {name, value};
    // The lookup resolves the prefix -he to -height and leaves its result in the name object,
    // whose type then reads "option". The second call passes the same object and must reach the
    // same slot.
    EXPECT_EQ(KEL_OK, Qo_SetOptions(interp(), (char *)rec_, table_, 2, objv, win_, NULL, NULL));
    ASSERT_NE(nullptr, name->typePtr);
    EXPECT_STREQ("option", name->typePtr->name);
    EXPECT_EQ(KEL_OK, Qo_SetOptions(interp(), (char *)rec_, table_, 2, objv, win_, NULL, NULL));
    EXPECT_EQ(3, rec_->intValue);
    // An option name means something only in relation to a table, which a general type conversion
    // has no way to supply. The type therefore refuses it with a message.
    Kel_Obj *other = Kel_NewStringObj("-x", -1);
    Kel_ResetResult(interp());
    EXPECT_EQ(KEL_ERROR, Kel_ConvertToType(interp(), other, name->typePtr));
    EXPECT_STREQ("can't convert value to option except via GetOptionFromObj API",
                 Kel_GetStringResult(interp()));
    // The object was created with no reference, so taking one and dropping it is what frees it.
    Kel_IncrRefCount(other);
    Kel_DecrRefCount(other);
    Kel_DecrRefCount(name);
    Kel_DecrRefCount(value);
}

/* The toolkit reaches the interpreter through its tables, bound by the fixture's start-up. */
class OptionTableLifetime : public QoTest {};

TEST_F(OptionTableLifetime, SharedAndChainedTablesAreCountedAndFreedOnce) {
    // Tables are kept per interpreter, so a fresh one makes the counts below start from nothing,
    // whatever the other tests did with the same specs.
    Kel_Interp *interp = Kel_CreateInterp();
    Qo_OptionTable t1 = Qo_CreateOptionTable(interp, specs);
    Qo_OptionTable t2 = Qo_CreateOptionTable(interp, specs);
    EXPECT_EQ(t1, t2);
    Kel_Obj *debug = QoDebugConfig(interp, t1);
    Kel_IncrRefCount(debug);
    // Each table in the chain gives three words: reference count, number of options and first
    // option name. The main table has count 2 from the two calls and 14 rows without the end row;
    // the chained one has count 1, as the second call shared the whole chain.
    EXPECT_STREQ("2 14 -bool 1 1 -extra", Kel_GetString(debug));
    Kel_DecrRefCount(debug);
    // Asking for the chained specs directly finds the table already made for the chain and raises
    // its count to 2.
    Qo_OptionTable chained = Qo_CreateOptionTable(interp, chainedSpecs);
    debug = QoDebugConfig(interp, chained);
    Kel_IncrRefCount(debug);
    EXPECT_STREQ("2 1 -extra", Kel_GetString(debug));
    Kel_DecrRefCount(debug);
    Qo_DeleteOptionTable(t2); // only counts down
    debug = QoDebugConfig(interp, t1);
    Kel_IncrRefCount(debug);
    // The main table is down to 1, while the chained one stays at 2: it is released only when the
    // table in front of it goes away, not at each delete of that table.
    EXPECT_STREQ("1 14 -bool 2 1 -extra", Kel_GetString(debug));
    Kel_DecrRefCount(debug);
    // A table of another interpreter is not listed.
    Kel_Interp *other = Kel_CreateInterp();
    debug = QoDebugConfig(other, t1);
    Kel_IncrRefCount(debug);
    EXPECT_STREQ("", Kel_GetString(debug));
    Kel_DecrRefCount(debug);
    // The first interpreter still has counts of 1 and 2 outstanding at this point, and no further
    // delete calls are made for them.
    Kel_DeleteInterp(other);
    // Deleting the interpreter frees both tables once each (the sanitizers watch).
    Kel_DeleteInterp(interp);
}

} // namespace
