// Configuration specs: row lookup with synonyms, depth and class bits, defaults from the
// option database, continuation rows, no rollback, and the four custom option kinds.
#include "qoFixture.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Drives the widget option engine with one plain record and several row tables, and compares each
// outcome as a single string. Every test starts from a fresh ".cfg" window and a record filled
// with the defaults of its table; it then applies option and value pairs, looks at the fields
// directly and reads them back as text. The fields are reached only through the offsets in the
// rows, so a row's type has to agree with the field it points at. Strings written into a record
// belong to it until Qo_FreeOptions releases them, which is why extra records made inside a test
// are released there.
struct Widget {
    int width;
    int height;
    char *text;
    Qo_Uid uid;
    double mm;
    int relief;
    int anchor;
    int justify;
    int cap;
    int join;
    int pixelsCopy;
    Qo_Window window;
    char *background;
    int state;
    int orient;
    Qo_TSOffset offset;
    Qo_TSOffset lineOffset;
    double distance;
    double anyDistance;
    int defaultState;
    char *dbText;
};

// Gives a field's byte offset as the int a row holds; the engine adds it to the record pointer
// passed as char *.
#define F(f) (int)offsetof(Widget, f)

// The client data picks which state words the shared parser takes. With 2, "hidden" is accepted
// and "active" refused; with 5 in the next entry it is the other way round, and the error speaks
// of a "-default value" instead of a "state value".
Qo_CustomOption stateOption = {QoStateParseProc, QoStatePrintProc, (ClientData)2};
Qo_CustomOption defaultOption = {QoStateParseProc, QoStatePrintProc, (ClientData)5};
Qo_CustomOption orientOption = {QoOrientParseProc, QoOrientPrintProc, NULL};
// With client data 2 a bare index such as "4" is refused. The next entry passes 3, which also
// admits an index or "end" and adds "<index>" to the list in the error text.
Qo_CustomOption offsetOption = {QoOffsetParseProc, QoOffsetPrintProc, (ClientData)2};
Qo_CustomOption lineOffsetOption = {QoOffsetParseProc, QoOffsetPrintProc, (ClientData)3};
Qo_CustomOption pixelOption = {QoPixelParseProc, QoPixelPrintProc, NULL};
// Client data 1 lets negative distances through: "-1.5" is stored here, while the entry above,
// with NULL, refuses "-1".
Qo_CustomOption anyPixelOption = {QoPixelParseProc, QoPixelPrintProc, (ClientData)1};

// Row order and pairing matter. The two "-background" rows share one field and the window's depth
// selects between them. A synonym's third column is the database name of its target, so "-bd"
// finds "-borderwidth" through "borderWidth". The row without a name continues the one above it
// and must stay directly below: it stores the same value in a second field. The QO_CONFIG_END row
// closes the table.
Qo_ConfigSpec specs[] = {
    {QO_CONFIG_STRING, "-background", "background", "Background", "SystemButtonFace",
     F(background), QO_CONFIG_COLOR_ONLY, NULL},
    {QO_CONFIG_STRING, "-background", "background", "Background", "White", F(background),
     QO_CONFIG_MONO_ONLY, NULL},
    {QO_CONFIG_SYNONYM, "-bg", "background", NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_PIXELS, "-borderwidth", "borderWidth", "BorderWidth", "2", F(width), 0, NULL},
    {QO_CONFIG_INT, NULL, NULL, NULL, NULL, F(pixelsCopy), 0, NULL},
    {QO_CONFIG_SYNONYM, "-bd", "borderWidth", NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_PIXELS, "-height", "height", "Height", "0", F(height), 0, NULL},
    {QO_CONFIG_STRING, "-text", "text", "Text", "", F(text), QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_STRING, "-textvariable", "textVariable", "Variable", "", F(dbText), 0, NULL},
    {QO_CONFIG_UID, "-tag", "tag", "Tag", "", F(uid), QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_MM, "-mm", "mm", "MM", "1", F(mm), 0, NULL},
    {QO_CONFIG_RELIEF, "-relief", "relief", "Relief", "flat", F(relief), 0, NULL},
    {QO_CONFIG_ANCHOR, "-anchor", "anchor", "Anchor", "center", F(anchor), 0, NULL},
    {QO_CONFIG_JUSTIFY, "-justify", "justify", "Justify", "left", F(justify), 0, NULL},
    {QO_CONFIG_CAP_STYLE, "-capstyle", "capStyle", "CapStyle", "butt", F(cap), 0, NULL},
    {QO_CONFIG_JOIN_STYLE, "-joinstyle", "joinStyle", "JoinStyle", "miter", F(join), 0, NULL},
    {QO_CONFIG_WINDOW, "-window", "window", "Window", "", F(window), QO_CONFIG_NULL_OK, NULL},
    {QO_CONFIG_CUSTOM, "-state", "state", "State", "normal", F(state), 0, &stateOption},
    {QO_CONFIG_CUSTOM, "-default", "default", "Default", "normal", F(defaultState), 0,
     &defaultOption},
    {QO_CONFIG_CUSTOM, "-orient", "orient", "Orient", "horizontal", F(orient), 0, &orientOption},
    {QO_CONFIG_CUSTOM, "-offset", "offset", "Offset", "", F(offset), 0, &offsetOption},
    {QO_CONFIG_CUSTOM, "-lineoffset", "lineOffset", "Offset", "nw", F(lineOffset), 0,
     &lineOffsetOption},
    {QO_CONFIG_CUSTOM, "-distance", "distance", "Distance", "0", F(distance), 0, &pixelOption},
    {QO_CONFIG_CUSTOM, "-anydistance", "anyDistance", "Distance", "0", F(anyDistance), 0,
     &anyPixelOption},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL},
};

/* Rows of two classes: a call sees the rows that carry every class bit it gives. */
Qo_ConfigSpec classSpecs[] = {
    {QO_CONFIG_INT, "-common", NULL, NULL, "1", 0, 0x300, NULL},
    {QO_CONFIG_INT, "-frameonly", NULL, NULL, "2", 4, 0x100, NULL},
    {QO_CONFIG_INT, "-toponly", NULL, NULL, "3", 8, 0x200, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL},
};

/* Two rows that "-wi" prefixes, listed before the row it names exactly. */
Qo_ConfigSpec prefixSpecs[] = {
    {QO_CONFIG_INT, "-wide", NULL, NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_INT, "-wider", NULL, NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_INT, "-wi", NULL, NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_SYNONYM, "-lost", "nothing", NULL, NULL, 0, 0, NULL},
    {50, "-odd", NULL, NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL},
};
// The same three names with the exact one first. The scan stops at an exact match, so the two
// longer names below no longer make "-wi" ambiguous.
Qo_ConfigSpec exactFirstSpecs[] = {
    {QO_CONFIG_INT, "-wi", NULL, NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_INT, "-wide", NULL, NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_INT, "-wider", NULL, NULL, NULL, 0, 0, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL},
};

// Holds the window and record that the helpers use by default. The helpers turn a return code and
// the interpreter's result into one string, so a test can check both with a single comparison.
class ConfigTest : public QoTest {
  protected:
    // Zeroing comes before the first Configure, because string and window fields are pointers and
    // must not hold garbage when the engine or TearDown looks at them. The empty argument list
    // then makes the call fill each field from its row's default.
    void SetUp() override {
        Kel_ResetResult(interp());
        win_ = Qo_CreateWindowFromPath(interp(), mainWindow(), ".cfg", NULL);
        ASSERT_NE(nullptr, win_) << Kel_GetStringResult(interp());
        memset(&w_, 0, sizeof(w_));
        ASSERT_EQ("", Configure({}));
    }
    // The options go first, since releasing them needs the display taken from the window that is
    // destroyed next. Clearing the option database drops entries a test has added, which would
    // otherwise override defaults in later tests.
    void TearDown() override {
        Qo_FreeOptions(specs, (char *)&w_, Qo_Display(win_), 0);
        Qo_DestroyWindow(win_);
        Kel_Eval(interp(), "option clear");
    }
    // A success gives the bare result, so "" means success with nothing to report; a failure gives
    // "error: " and the message. The callers that expect "" reset the result first, because text
    // left from an earlier call would look like output.
    std::string Outcome(int code) {
        std::string r = Kel_GetStringResult(interp());
        return code == KEL_OK ? r : "error: " + r;
    }
    // A NULL record means w_. The flags carry both mode bits, such as QO_CONFIG_ARGV_ONLY, and
    // class bits, such as 0x100. Without QO_CONFIG_ARGV_ONLY the call also applies database
    // entries and defaults for options that are not in args.
    std::string Configure(std::vector<const char *> args, int flags = 0,
                          Qo_ConfigSpec *table = specs, char *rec = NULL) {
        Kel_ResetResult(interp());
        return Outcome(Qo_ConfigureWidget(interp(), win_, table, (int)args.size(), args.data(),
                                          rec != NULL ? rec : (char *)&w_, flags));
    }
    // Works on the main table and w_ only; a test that needs another record or the full list calls
    // Qo_ConfigureInfo itself.
    std::string Info(const char *name, int flags = 0) {
        return Outcome(Qo_ConfigureInfo(interp(), win_, specs, (char *)&w_, name, flags));
    }
    // Takes the same table, record and class bits as Configure, so a value can be read back under
    // the conditions it was written with.
    std::string Value(const char *name, int flags = 0, Qo_ConfigSpec *table = specs,
                      char *rec = NULL) {
        Kel_ResetResult(interp());
        return Outcome(Qo_ConfigureValue(interp(), win_, table, rec != NULL ? rec : (char *)&w_,
                                         name, flags));
    }
    Qo_Window win_ = NULL;
    // Uninitialized until SetUp clears it; TearDown releases the strings it holds.
    Widget w_;
};

// Checks the stored fields first and the printed text second, so a parser and printer that are
// wrong in matching ways cannot hide each other for the fields read directly.
TEST_F(ConfigTest, DefaultsAndValuesOfEveryBuiltInType) {
    EXPECT_STREQ("SystemButtonFace", w_.background);
    EXPECT_EQ(2, w_.width);
    EXPECT_EQ(2, w_.pixelsCopy); // continuation row
    EXPECT_EQ(nullptr, w_.text);  // empty default on a NULL_OK row
    EXPECT_EQ(nullptr, w_.uid);
    // The default is empty here too, but the row lacks QO_CONFIG_NULL_OK, so the field gets a real
    // empty string and not NULL.
    EXPECT_STREQ("", w_.dbText);
    EXPECT_EQ(QO_STATE_NORMAL, w_.state);
    // One call sets ten options. "-bd" goes through its synonym and must reach both width and
    // pixelsCopy, and ".cfg" is the test's own window, a path known to exist.
    EXPECT_EQ("", Configure({"-bd", "7", "-text", "hi", "-tag", "t1", "-relief", "sunken",
                             "-anchor", "sw", "-justify", "right", "-capstyle", "round",
                             "-joinstyle", "bevel", "-window", ".cfg", "-mm", "2.5m"}));
    EXPECT_EQ(7, w_.width);
    EXPECT_EQ(7, w_.pixelsCopy);
    EXPECT_STREQ("hi", w_.text);
    // This compares addresses, which works because Qo_GetUid returns one pointer for equal
    // strings.
    EXPECT_EQ(Qo_GetUid("t1"), w_.uid);
    EXPECT_EQ(win_, w_.window);
    // Options the call above left out show their defaults: "-offset" has an empty default that
    // reads back as "center", and "-distance" turns "0" into "0.0". Millimetres print without the
    // unit, so "2.5m" comes back as "2.5".
    struct {
        const char *name;
        const char *value;
    } values[] = {{"-bd", "7"},         {"-borderwidth", "7"}, {"-text", "hi"},
                  {"-tag", "t1"},       {"-relief", "sunken"}, {"-anchor", "sw"},
                  {"-justify", "right"}, {"-capstyle", "round"}, {"-joinstyle", "bevel"},
                  {"-window", ".cfg"},  {"-mm", "2.5"},        {"-state", "normal"},
                  {"-orient", "horizontal"}, {"-offset", "center"}, {"-lineoffset", "nw"},
                  {"-distance", "0.0"}};
    for (auto &v : values) {
        EXPECT_EQ(v.value, Value(v.name)) << v.name;
    }
    // An empty argument on a QO_CONFIG_NULL_OK row stores NULL, and the printer turns that NULL
    // back into an empty string.
    EXPECT_EQ("", Configure({"-text", "", "-window", ""}));
    EXPECT_EQ(nullptr, w_.text);
    EXPECT_EQ("", Value("-text"));
    EXPECT_EQ("", Value("-window"));
}

// Covers how a name is matched to a row: unique prefixes, ambiguity, class bits, row order and
// broken rows.
TEST_F(ConfigTest, LookupErrorsAndPrefixRules) {
    // "-b" fits several names, such as "-background" and "-borderwidth", while "-bo" fits one.
    // "-te" fails because "-text" and "-textvariable" both begin with it. The "-window" case has
    // to stay last, since the check after the loop reads the trace of the latest failure.
    struct {
        std::vector<const char *> args;
        const char *result;
    } cases[] = {
        {{"-b", "1"}, "error: ambiguous option \"-b\""},
        {{"-bo", "1"}, ""},
        {{"-te", "x"}, "error: ambiguous option \"-te\""},
        {{"-nosuch", "1"}, "error: unknown option \"-nosuch\""},
        {{"", "1"}, "error: unknown option \"\""},
        {{"-", "1"}, "error: unknown option \"-\""},
        {{"-height"}, "error: value for \"-height\" missing"},
        {{"-height", "x"}, "error: bad screen distance \"x\""},
        {{"-relief", "odd"},
         "error: bad relief type \"odd\": must be flat, groove, raised, ridge, solid, or sunken"},
        {{"-window", ".none"}, "error: bad window path name \".none\""},
    };
    for (auto &c : cases) {
        EXPECT_EQ(c.result, Configure(c.args)) << c.args[0];
    }
    // The message alone does not say which option was being handled; the engine adds that to
    // errorInfo.
    std::string info = Kel_GetVar(interp(), "errorInfo", KEL_GLOBAL_ONLY);
    EXPECT_NE(std::string::npos, info.find("\n    (processing \"-window\" option)")) << info;
    // Class bits: a frame call sees the common and frame rows only.
    int classRec[3] = {0, 0, 0};
    // 0x300 and 0x100 both contain the bit 0x100, so the first two ints become 1 and 2. The
    // "-toponly" row carries 0x200 alone, is skipped, and leaves the third int at 0.
    EXPECT_EQ("", Configure({}, 0x100, classSpecs, (char *)classRec));
    EXPECT_EQ(1, classRec[0]);
    EXPECT_EQ(2, classRec[1]);
    EXPECT_EQ(0, classRec[2]);
    // A row hidden by its class bits counts as unknown even when its full name is given.
    EXPECT_EQ("error: unknown option \"-toponly\"",
              Configure({"-toponly", "9"}, 0x100, classSpecs, (char *)classRec));
    EXPECT_EQ("", Configure({"-toponly", "9"}, 0x200, classSpecs, (char *)classRec));
    EXPECT_EQ(9, classRec[2]);
    EXPECT_EQ("9", Value("-toponly", 0x200, classSpecs, (char *)classRec));
    // A prefix of two rows before the exact row fails; with the exact row first it wins.
    int rec[1] = {0};
    EXPECT_EQ("error: ambiguous option \"-wi\"",
              Configure({"-wi", "3"}, QO_CONFIG_ARGV_ONLY, prefixSpecs, (char *)rec));
    // QO_CONFIG_ARGV_ONLY limits the call to the given argument, so rec[0] holds 3 from "-wi"
    // itself; every row in this table writes to offset 0.
    EXPECT_EQ("", Configure({"-wi", "3"}, QO_CONFIG_ARGV_ONLY, exactFirstSpecs, (char *)rec));
    EXPECT_EQ(3, rec[0]);
    // The synonym names "nothing" as its target, and no row has that database name.
    EXPECT_EQ("error: couldn't find synonym for option \"-lost\"",
              Configure({"-lost", "3"}, QO_CONFIG_ARGV_ONLY, prefixSpecs, (char *)rec));
    // Writing through a row of unknown type is an error, but reading it is not: the next check
    // gets placeholder text without the "error: " prefix.
    EXPECT_EQ("error: bad config table: unknown type 50",
              Configure({"-odd", "3"}, QO_CONFIG_ARGV_ONLY, prefixSpecs, (char *)rec));
    EXPECT_EQ("?? unknown type ??", Value("-odd", 0, prefixSpecs, (char *)rec));
    Kel_ResetResult(interp());
    EXPECT_EQ("error: NULL main window",
              Outcome(Qo_ConfigureWidget(interp(), NULL, specs, 0, NULL, (char *)&w_, 0)));
}

// Arguments are applied from left to right and stay applied when a later one fails, so a caller
// must expect a partly changed record after an error.
TEST_F(ConfigTest, NoRollbackAndObjectArguments) {
    EXPECT_EQ("error: bad screen distance \"bad\"",
              Configure({"-height", "12", "-text", "kept", "-bd", "bad"}));
    EXPECT_EQ(12, w_.height);
    EXPECT_STREQ("kept", w_.text);
    // With QO_CONFIG_OBJS the argument array holds Kel_Obj pointers, for names as well as values,
    // passed through a cast to the string array type. New objects start with no references, so the
    // test takes one on each to keep them alive over the call and drops it afterwards.
    Kel_Obj *objs[2] = {Kel_NewStringObj("-height", -1), Kel_NewIntObj(30)};
    for (Kel_Obj *o : objs) {
        Kel_IncrRefCount(o);
    }
    Kel_ResetResult(interp());
    EXPECT_EQ(KEL_OK, Qo_ConfigureWidget(interp(), win_, specs, 2, (const char **)objs,
                                         (char *)&w_, QO_CONFIG_OBJS | QO_CONFIG_ARGV_ONLY));
    EXPECT_EQ(30, w_.height);
    for (Kel_Obj *o : objs) {
        Kel_DecrRefCount(o);
    }
}

// A description has five parts: option, database name, class, default and current value. Only the
// row that fits the window's depth may appear.
TEST_F(ConfigTest, DescriptionsHideTheOtherDepthsRow) {
    EXPECT_EQ("-background background Background SystemButtonFace SystemButtonFace",
              Info("-background"));
    // Asking for a synonym by name gives its target's description; in the full list below, the
    // synonym appears as a pair of names instead.
    EXPECT_EQ("-background background Background SystemButtonFace SystemButtonFace",
              Info("-bg"));
    EXPECT_EQ("-borderwidth borderWidth BorderWidth 2 2", Info("-bd"));
    Kel_ResetResult(interp());
    // A NULL name asks for the descriptions of all visible rows as one list.
    ASSERT_EQ(KEL_OK, Qo_ConfigureInfo(interp(), win_, specs, (char *)&w_, NULL, 0));
    std::string all = Kel_GetStringResult(interp());
    // Position 0 shows that the list begins with the colour row, and "-bg" coming straight after
    // it shows that the monochrome twin was left out.
    EXPECT_EQ(0u, all.find("{-background background Background SystemButtonFace "
                           "SystemButtonFace} {-bg background} {-borderwidth"))
        << all;
    EXPECT_EQ(std::string::npos, all.find("White"));
    EXPECT_NE(std::string::npos, all.find("{-bd borderWidth}"));
    EXPECT_NE(std::string::npos, all.find("{-text text Text {} {}}"));
    // On a depth-1 window the twins trade places.
    int savedDepth = Qo_Depth(win_);
    ((QoWindow *)win_)->depth = 1;
    // A second record keeps the monochrome strings apart from w_. The depth is changed directly in
    // the window structure and has to be put back before the test ends.
    Widget mono;
    memset(&mono, 0, sizeof(mono));
    EXPECT_EQ("", Configure({}, 0, specs, (char *)&mono));
    EXPECT_STREQ("White", mono.background);
    Kel_ResetResult(interp());
    ASSERT_EQ(KEL_OK, Qo_ConfigureInfo(interp(), win_, specs, (char *)&mono, "-bg", 0));
    EXPECT_STREQ("-background background Background White White", Kel_GetStringResult(interp()));
    ((QoWindow *)win_)->depth = savedDepth;
    // TearDown releases w_ only, so this record's strings are released here.
    Qo_FreeOptions(specs, (char *)&mono, Qo_Display(win_), 0);
}

// An option missing from the arguments is looked up in the option database before its default is
// used. The entry must therefore be added before the record is configured, and it goes by the
// database name "textVariable", not by "-textvariable".
TEST_F(ConfigTest, DatabaseEntriesWinOverDefaultsAndReportTheirSource) {
    Qo_AddOption(win_, "*cfg.textVariable", "fromdb", QO_INTERACTIVE_PRIO);
    Widget other;
    memset(&other, 0, sizeof(other));
    EXPECT_EQ("", Configure({}, 0, specs, (char *)&other));
    EXPECT_STREQ("fromdb", other.dbText);
    Qo_AddOption(win_, "*cfg.height", "tall", QO_INTERACTIVE_PRIO);
    // The record is already filled, yet a call without QO_CONFIG_ARGV_ONLY consults the database
    // again and meets the bad height. The message is the same as for a bad argument; only
    // errorInfo shows that the value came from the database.
    EXPECT_EQ("error: bad screen distance \"tall\"", Configure({}, 0, specs, (char *)&other));
    std::string info = Kel_GetVar(interp(), "errorInfo", KEL_GLOBAL_ONLY);
    EXPECT_NE(std::string::npos,
              info.find("\n    (database entry for \"height\" in widget \".cfg\")"))
        << info;
    Qo_FreeOptions(specs, (char *)&other, Qo_Display(win_), 0);
}

// Both option kinds share one parser, so each case also names the option, and with it the set of
// words allowed.
TEST_F(ConfigTest, StateKind) {
    struct {
        const char *option;
        const char *value;
        int state;
        const char *result;
    } cases[] = {
        {"-state", "n", QO_STATE_NORMAL, ""},
        {"-state", "dis", QO_STATE_DISABLED, ""},
        {"-state", "hidden", QO_STATE_HIDDEN, ""},
        {"-state", "", QO_STATE_NULL, ""},
        {"-state", "active", QO_STATE_NORMAL,
         "error: bad state value \"active\": must be normal, hidden, or disabled"},
        {"-default", "active", QO_STATE_ACTIVE, ""},
        {"-default", "hidden", QO_STATE_NORMAL,
         "error: bad -default value \"hidden\": must be normal, active, or disabled"},
    };
    // The field is set to 99 first, a value no case expects. This shows that a refused word still
    // writes to the field: "active" for "-state" leaves QO_STATE_NORMAL, not 99.
    for (auto &c : cases) {
        int *statePtr = strcmp(c.option, "-state") == 0 ? &w_.state : &w_.defaultState;
        *statePtr = 99;
        EXPECT_EQ(c.result, Configure({c.option, c.value}, QO_CONFIG_ARGV_ONLY)) << c.value;
        EXPECT_EQ(c.state, *statePtr) << c.value;
    }
    // Indexed by the state number, so the order must follow the constants. Printing is wider than
    // parsing: "active" is printed for "-state" although its parser refuses that word.
    const char *names[] = {"active", "disabled", "normal", "hidden"};
    for (int s = 0; s < 4; s++) {
        w_.state = s;
        EXPECT_EQ(names[s], Value("-state"));
    }
    // A number outside the named states prints as an empty string.
    w_.state = -1;
    EXPECT_EQ("", Value("-state"));
}

// Orientation is 1 for vertical and 0 for horizontal. Prefixes such as "v" are accepted, but
// "verticals", longer than the word, is not.
TEST_F(ConfigTest, OrientationKind) {
    struct {
        const char *value;
        int orient;
        const char *result;
    } cases[] = {
        {"v", 1, ""},
        {"horizontal", 0, ""},
        {"vertical", 1, ""},
        {"", 0, ""},
        {"diagonal", 0, "error: bad orientation \"diagonal\": must be vertical or horizontal"},
        {"verticals", 0, "error: bad orientation \"verticals\": must be vertical or horizontal"},
    };
    // Starting from 5 shows that every case writes the field: empty and refused values both reset
    // it to 0.
    for (auto &c : cases) {
        w_.orient = 5;
        EXPECT_EQ(c.result, Configure({"-orient", c.value}, QO_CONFIG_ARGV_ONLY)) << c.value;
        EXPECT_EQ(c.orient, w_.orient) << c.value;
    }
    w_.orient = 1;
    EXPECT_EQ("vertical", Value("-orient"));
    // Only 1 prints as vertical; another non-zero number such as 7 prints as horizontal.
    w_.orient = 7;
    EXPECT_EQ("horizontal", Value("-orient"));
}

// Checks the packed flags, the coordinates and the printed form of an offset.
TEST_F(ConfigTest, OffsetKind) {
    // Each anchor is a sum of one horizontal part (4, 8 or 16) and one vertical part (32, 64 or
    // 128): "n" is 8 + 32 = 40 and "se" is 16 + 128 = 144. An index is stored with its lowest bit
    // set, so "4" and "5" both become 5, and the printer clears that bit again and gives "4". A
    // leading "#" sets 2.
    struct {
        const char *option;
        const char *value;
        int flags, x, y;
        const char *printed;
    } cases[] = {
        {"-offset", "#10,20", 2, 10, 20, "#10,20"},
        {"-offset", "3,4", 0, 3, 4, "3,4"},
        {"-offset", "se", 144, 0, 0, "se"},
        {"-offset", "n", 40, 0, 0, "n"},
        {"-offset", "ne", 48, 0, 0, "ne"},
        {"-offset", "nw", 36, 0, 0, "nw"},
        {"-offset", "e", 80, 0, 0, "e"},
        {"-offset", "w", 68, 0, 0, "w"},
        {"-offset", "s", 136, 0, 0, "s"},
        {"-offset", "sw", 132, 0, 0, "sw"},
        {"-offset", "c", 72, 0, 0, "center"},
        {"-offset", "cent", 72, 0, 0, "center"},
        {"-offset", "", 72, 0, 0, "center"},
        {"-lineoffset", "4", 5, 0, 0, "4"},
        {"-lineoffset", "5", 5, 0, 0, "4"},
        {"-lineoffset", "end", INT_MAX, 0, 0, "end"},
        {"-lineoffset", "#1,2", 2, 1, 2, "#1,2"},
    };
    // The cases share the record and run in order, so "se" after "3,4" also shows that an anchor
    // sets x and y back to 0.
    for (auto &c : cases) {
        Qo_TSOffset *o = strcmp(c.option, "-offset") == 0 ? &w_.offset : &w_.lineOffset;
        EXPECT_EQ("", Configure({c.option, c.value}, QO_CONFIG_ARGV_ONLY)) << c.value;
        EXPECT_EQ(c.flags, o->flags) << c.value;
        EXPECT_EQ(c.x, o->x) << c.value;
        EXPECT_EQ(c.y, o->y) << c.value;
        EXPECT_EQ(c.printed, Value(c.option)) << c.value;
    }
    const char *offsetTail = ", n, ne, e, se, s, sw, w, nw, or center";
    // A bare "4" is an error for "-offset" only, as that option takes no index. "cent" passes as a
    // prefix above, but "centre" departs from the word and fails. When a comma is present, the
    // message names just the half that could not be read.
    struct {
        const char *option;
        const char *value;
        std::string result;
    } errors[] = {
        {"-offset", "4", std::string("error: bad offset \"4\": expected \"x,y\", \"#x,y\"") +
                             offsetTail},
        {"-offset", "nee", std::string("error: bad offset \"nee\": expected \"x,y\", \"#x,y\"") +
                               offsetTail},
        {"-offset", "ex", std::string("error: bad offset \"ex\": expected \"x,y\", \"#x,y\"") +
                              offsetTail},
        {"-offset", "centre",
         std::string("error: bad offset \"centre\": expected \"x,y\", \"#x,y\"") + offsetTail},
        {"-lineoffset", "four",
         std::string("error: bad offset \"four\": expected \"x,y\", \"#x,y\", <index>") +
             offsetTail},
        {"-offset", "1,zz", "error: bad screen distance \"zz\""},
        {"-offset", "q,2", "error: bad screen distance \"q\""},
    };
    for (auto &e : errors) {
        EXPECT_EQ(e.result, Configure({e.option, e.value}, QO_CONFIG_ARGV_ONLY)) << e.value;
    }
}

// Distances are kept as doubles, so 2.5 is not rounded to a whole pixel.
TEST_F(ConfigTest, PixelKind) {
    EXPECT_EQ("", Configure({"-distance", "2.5"}, QO_CONFIG_ARGV_ONLY));
    EXPECT_EQ(2.5, w_.distance);
    EXPECT_EQ("2.5", Value("-distance"));
    EXPECT_EQ("error: bad screen distance \"-1\"",
              Configure({"-distance", "-1"}, QO_CONFIG_ARGV_ONLY));
    // A refused value leaves the old one in place, unlike the state and orientation kinds, which
    // reset their field.
    EXPECT_EQ(2.5, w_.distance);
    EXPECT_EQ("error: bad screen distance \"x\"", Configure({"-distance", "x"}, QO_CONFIG_ARGV_ONLY));
    EXPECT_EQ("", Configure({"-anydistance", "-1.5"}, QO_CONFIG_ARGV_ONLY));
    EXPECT_EQ(-1.5, w_.anyDistance);
    // The longest double text fits the printed value.
    Kel_Eval(interp(), "set kel_precision 17");
    // Seventeen significant digits with sign, point and a three-digit exponent make 24 characters,
    // plus the terminator. The last digit prints as 8 because the text shows the nearest double.
    // EXPECT does not end the test on failure, so the precision is still set back to 12.
    w_.distance = -1.2345678901234567e-300;
    EXPECT_EQ("-1.2345678901234568e-300", Value("-distance"));
    Kel_Eval(interp(), "set kel_precision 12");
}

} // namespace
