// Tests of the X11 presenter's translations, without a server: keysyms to WM_CHAR fields,
// damage merging and row comparison, the pointer glyph map, clipboard text both ways.
#include "../../../host/x11/x11Present.h"

#include <os2pmtest.h>

#include <gtest/gtest.h>

#define XK_MISCELLANY
#define XK_LATIN1
#define XK_XKB_KEYS
#include <X11/keysymdef.h>

#include <string>
#include <vector>

using namespace host::x11;

namespace {

// Literal inputs run through the presenter's translation functions and the results are compared
// with literal answers, with no X connection open. Key, pointer and clipboard rows stand alone,
// while the damage tests carry one rectangle list from call to call, so the order of additions is
// part of what they check. The second key test goes a step further: it feeds translated fields to
// HostPmKey and reads the resulting WM_CHAR messages back, which is why it builds a real queue and
// a focused window first.
TEST(X11Keys, KeysymsBecomeVirtualKeysAndCharactersOfTheCodePage) {
    struct Case {
        uint32_t keysym;
        uint8_t keycode;
        ULONG cp;
        // When false, TranslateKey must refuse the key, and the row's remaining values are not
        // looked at.
        bool taken;
        USHORT vk, chr;
        // In these rows the scan code is the X keycode less 8: 38 gives 30 and 9 gives 1. Keycode
        // 0 stays 0 instead of wrapping round.
        UCHAR scan;
    };
    // The keysym decides the meaning, not the keycode: both keypad 7 rows have keycode 79 and scan
    // 71, yet one is VK_HOME without a character and the other the character '7' without a virtual
    // key.
    const Case cases[] = {
        {'a', 38, 850, true, 0, 'a', 30},
        {'A', 38, 850, true, 0, 'A', 30},
        {'1', 10, 850, true, 0, '1', 2},
        {XK_Return, 36, 850, true, VK_NEWLINE, 13, 28},
        {XK_KP_Enter, 104, 850, true, VK_ENTER, 13, 96},
        {XK_Tab, 23, 850, true, VK_TAB, 9, 15},
        {XK_ISO_Left_Tab, 23, 850, true, VK_TAB, 9, 15},
        {XK_BackSpace, 22, 850, true, VK_BACKSPACE, 8, 14},
        {XK_Escape, 9, 850, true, VK_ESC, 27, 1},
        {XK_space, 65, 850, true, VK_SPACE, ' ', 57},
        {XK_F1, 67, 850, true, VK_F1, 0, 59},
        {XK_F10, 76, 850, true, VK_F10, 0, 68},
        {XK_F24, 0, 850, true, VK_F24, 0, 0},
        {XK_Left, 113, 850, true, VK_LEFT, 0, 105},
        {XK_Prior, 112, 850, true, VK_PAGEUP, 0, 104},
        {XK_Delete, 119, 850, true, VK_DELETE, 0, 111},
        {XK_Shift_L, 50, 850, true, VK_SHIFT, 0, 42},
        {XK_Control_R, 105, 850, true, VK_CTRL, 0, 97},
        {XK_Alt_L, 64, 850, true, VK_ALT, 0, 56},
        {XK_ISO_Level3_Shift, 108, 850, true, VK_ALTGRAF, 0, 100},
        {XK_Caps_Lock, 66, 850, true, VK_CAPSLOCK, 0, 58},
        {XK_KP_Home, 79, 850, true, VK_HOME, 0, 71},
        {XK_KP_7, 79, 850, true, 0, '7', 71},
        {XK_KP_Add, 86, 850, true, 0, '+', 78},
        // Latin-1 letters in the code page's own numbering.
        {XK_eacute, 0, 850, true, 0, 0x82, 0},
        {XK_eacute, 0, 1252, true, 0, 0xE9, 0},
        {XK_eacute, 0, 819, true, 0, 0xE9, 0},
        {XK_udiaeresis, 0, 437, true, 0, 0x81, 0},
        {0x1000000 + 0x20AC, 0, 1252, true, 0, 0x80, 0}, // the euro sign
        // What the code page lacks, and keysyms without a character, are dropped.
        {0x1000000 + 0x20AC, 0, 850, false, 0, 0, 0},
        {0x1000000 + 0x3042, 0, 1252, false, 0, 0, 0},
        {XK_Hyper_L, 0, 850, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        KeyFields f;
        // The stream stays in hex once set, so the code page needs its own std::dec.
        SCOPED_TRACE(testing::Message() << "keysym 0x" << std::hex << c.keysym << " cp " << std::dec << c.cp);
        ASSERT_EQ(TranslateKey(c.keysym, 0, c.keycode, c.cp, &f), c.taken);
        if (c.taken) {
            EXPECT_EQ(f.vk, c.vk);
            EXPECT_EQ(f.chr, c.chr);
            EXPECT_EQ(f.scan, c.scan);
        }
    }
}

// Through the system queue the fields become the WM_CHAR a keyboard makes: modifiers held add
// their KC_ flags, Ctrl+letter is the letter on the press and the control code on release.
TEST(X11Keys, TranslatedKeysMakeTheCharMessagesOfTheSystemQueue) {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HWND w = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "", WS_VISIBLE, 0, 0, 100, 100, NULLHANDLE, HWND_TOP, 1,
                             nullptr, nullptr);
    // PM sends keyboard input to the focus window, so the focus must be set before the first key.
    WinSetFocus(HWND_DESKTOP, w);
    struct Press {
        uint32_t keysym;
        uint8_t keycode;
        bool up;
    };
    // Each modifier goes up after its letter, so both the letter's press and its release happen
    // with the modifier held.
    const Press presses[] = {{XK_Control_L, 37, false}, {'c', 54, false}, {'c', 54, true}, {XK_Control_L, 37, true},
                             {XK_Shift_L, 50, false},   {'A', 38, false}, {'A', 38, true}, {XK_Shift_L, 50, true}};
    for (const Press &p : presses) {
        KeyFields f;
        ASSERT_TRUE(TranslateKey(p.keysym, 0, p.keycode, 850, &f));
        // The test passes nothing but KC_KEYUP; the modifier and KC_PREVDOWN flags expected below
        // must come from the queue.
        HostPmKey(f.vk, f.chr, f.scan, p.up ? KC_KEYUP : 0);
    }
    struct Want {
        USHORT fs;
        USHORT chr, vk;
    };
    const USHORT S = KC_SCANCODE, V = KC_VIRTUALKEY, UP = KC_KEYUP | KC_PREVDOWN;
    // A modifier's own press already carries its flag, and its release no longer does. Ctrl+c has
    // no KC_CHAR on the press, and its release gives 3, which is 'c' (0x63) with just the low five
    // bits kept. Shift+A has KC_CHAR on the press alone.
    const Want want[] = {{V | S | KC_CTRL, 0, VK_CTRL}, {S | KC_CTRL, 'c', 0}, {UP | S | KC_CTRL, 3, 0},
                         {UP | V | S, 0, VK_CTRL},      {V | S | KC_SHIFT, 0, VK_SHIFT}, {KC_CHAR | S | KC_SHIFT, 'A', 0},
                         {UP | S | KC_SHIFT, 'A', 0},   {UP | V | S, 0, VK_SHIFT}};
    QMSG q;
    size_t n = 0;
    // The filter takes WM_CHAR alone, so other messages queued for the new window do not upset the
    // count.
    while (WinPeekMsg(hab, &q, NULLHANDLE, WM_CHAR, WM_CHAR, PM_REMOVE)) {
        // This must stop the test, since a surplus message would index past the end of want.
        ASSERT_LT(n, std::size(want));
        // KC_TOGGLE depends on how often a key was pressed before, so it is masked out of the
        // comparison.
        EXPECT_EQ(SHORT1FROMMP(q.mp1) & ~KC_TOGGLE, want[n].fs) << n;
        EXPECT_EQ(SHORT1FROMMP(q.mp2), want[n].chr) << n;
        EXPECT_EQ(SHORT2FROMMP(q.mp2), want[n].vk) << n;
        n++;
    }
    // Catches missing messages, which the loop alone would let through.
    EXPECT_EQ(n, std::size(want));
    WinDestroyWindow(w);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

TEST(X11Damage, RectanglesMergeWhenJoiningCostsLittle) {
    struct Case {
        const char *what;
        std::vector<Rect> added;
        std::vector<Rect> want;
    };
    // Compare the joined box with the separate areas: side by side it is 200 pels for 200, and
    // overlapping 225 for 200, so both join. Diagonal corners would need 400 for 200 and stay
    // apart. In the bridge case the first two stay apart until the third touches both, so a
    // rectangle that has grown must be tried against the others again.
    const Case cases[] = {
        {"empty ones are dropped", {{0, 0, 0, 5}, {3, 3, 4, 0}}, {}},
        {"overlapping", {{0, 0, 10, 10}, {5, 5, 10, 10}}, {{0, 0, 15, 15}}},
        {"side by side", {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 20, 10}}},
        {"one above the other", {{0, 0, 10, 10}, {0, 10, 10, 4}}, {{0, 0, 10, 14}}},
        {"contained", {{0, 0, 50, 50}, {10, 10, 5, 5}}, {{0, 0, 50, 50}}},
        {"far apart stay apart", {{0, 0, 10, 10}, {500, 500, 10, 10}}, {{0, 0, 10, 10}, {500, 500, 10, 10}}},
        {"diagonal corners stay apart", {{0, 0, 10, 10}, {10, 10, 10, 10}}, {{0, 0, 10, 10}, {10, 10, 10, 10}}},
        {"a bridge joins all three",
         {{0, 0, 10, 10}, {30, 0, 10, 10}, {5, 0, 30, 10}},
         {{0, 0, 40, 10}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Rect> damage;
        for (const Rect &r : c.added) {
            AddDamage(damage, r);
        }
        // The sizes must agree before the loop below indexes both lists; the order of the
        // rectangles is checked too.
        ASSERT_EQ(damage.size(), c.want.size());
        for (size_t i = 0; i < damage.size(); i++) {
            EXPECT_TRUE(damage[i] == c.want[i]) << i << ": " << damage[i].x << "," << damage[i].y << " "
                                                << damage[i].w << "x" << damage[i].h;
        }
    }
    // Too many rectangles collapse into their bounding box.
    std::vector<Rect> damage;
    // The limit here is 4. The squares lie too far apart to merge on cost, so the fifth, at
    // 400,400 and 2 wide, forces one box ending at 402.
    for (int i = 0; i < 5; i++) {
        AddDamage(damage, Rect{i * 100, i * 100, 2, 2}, 4);
    }
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_TRUE(damage[0] == (Rect{0, 0, 402, 402}));
}

TEST(X11Damage, RowsThatDifferAreCopiedAndReportedTopDown) {
    const int32_t w = 8, h = 6;
    std::vector<uint32_t> surface(w * h, 0x112233), shown(w * h, 0x112233);
    std::vector<Rect> damage;
    // Both buffers hold one uniform value, so nothing may be reported whichever way up the rows
    // are read.
    DiffRows(surface.data(), shown.data(), w, h, damage);
    EXPECT_TRUE(damage.empty());
    // Surface rows are bottom-up: row 0 is the display's last row.
    surface[0 * w + 2] = 1;     // display row 5, column 2
    surface[1 * w + 5] = 2;     // display row 4, column 5
    surface[5 * w + 7] = 3;     // display row 0, column 7
    DiffRows(surface.data(), shown.data(), w, h, damage);
    ASSERT_EQ(damage.size(), 2u);
    EXPECT_TRUE(damage[0] == (Rect{7, 0, 1, 1}));
    // Display rows 4 and 5 adjoin and become one rectangle, spanning columns 2 to 5: x 2, y 4,
    // width 4, height 2. Row 0 is separated by equal rows and comes first.
    EXPECT_TRUE(damage[1] == (Rect{2, 4, 4, 2}));
    // The copy is top-down, so surface row 0 lands in row 5 of shown, and row 5 in row 0.
    EXPECT_EQ(shown[5 * w + 2], 1u);
    EXPECT_EQ(shown[4 * w + 5], 2u);
    EXPECT_EQ(shown[0 * w + 7], 3u);
    damage.clear();
    DiffRows(surface.data(), shown.data(), w, h, damage);
    EXPECT_TRUE(damage.empty()) << "the copy now equals the surface";
    // With an alpha byte the copy holds opaque pels and still compares equal afterwards.
    std::vector<uint32_t> opaque(w * h, 0);
    // The last argument is ORed into each copied pel: 0x00112233 becomes 0xFF112233. The copy
    // starts as zeros, so the whole area differs.
    DiffRows(surface.data(), opaque.data(), w, h, damage, 0xFF000000u);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_TRUE(damage[0] == (Rect{0, 0, w, h}));
    EXPECT_EQ(opaque[0], 0xFF112233u);
    damage.clear();
    // The alpha byte has to count in the comparison as well; otherwise every pel would differ on
    // each call and the whole window would be sent again.
    DiffRows(surface.data(), opaque.data(), w, h, damage, 0xFF000000u);
    EXPECT_TRUE(damage.empty());
}

TEST(X11Pointers, SystemPointersAndFontResourcesHaveTheirGlyphs) {
    struct Case {
        LONG sptr;
        int glyph;
    };
    const Case cases[] = {{SPTR_ARROW, 68},    {SPTR_TEXT, 152},     {SPTR_WAIT, 150},   {SPTR_MOVE, 52},
                          {SPTR_SIZEWE, 108},  {SPTR_SIZENS, 116},   {SPTR_SIZENWSE, 134}, {SPTR_SIZENESW, 136},
                          {SPTR_ILLEGAL, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(PointerGlyph(SystemPointerHandle(c.sptr)), c.glyph) << c.sptr;
    }
    // A handle obtained through the PM call must map like the one from SystemPointerHandle.
    EXPECT_EQ(PointerGlyph(WinQuerySysPointer(HWND_DESKTOP, SPTR_TEXT, FALSE)), 152);
    // The cursor font's names in order: 12289 "X_cursor" is glyph 0, "arrow" 2, ... "xterm" 152.
    EXPECT_EQ(ResourceGlyph(12289), 0);
    // Glyph numbers go up in twos, because the cursor font keeps each shape's mask at the odd
    // number after it. The glyph is twice the distance from 12289: 12365 is 76 further on and
    // gives 152.
    EXPECT_EQ(ResourceGlyph(12290), 2);
    EXPECT_EQ(ResourceGlyph(12354), 130); // tcross
    EXPECT_EQ(ResourceGlyph(12364), 150); // watch
    EXPECT_EQ(ResourceGlyph(12365), 152); // xterm
    EXPECT_EQ(ResourceGlyph(12366), -1);
    EXPECT_EQ(ResourceGlyph(1), -1) << "resource 1 has its own picture";
    // "No glyph" is -1 because 0 is a real glyph, the one SPTR_ILLEGAL maps to.
    EXPECT_EQ(PointerGlyph(NULLHANDLE), -1);
}

TEST(X11Clipboard, TextCrossesBetweenUtf8AndTheCodePage) {
    struct Case {
        std::string utf8;
        ULONG cp;
        std::string pm;
    };
    // A bare newline gains a carriage return, but an existing pair is not doubled. Code page 1208
    // is UTF-8, so good bytes pass unchanged while a broken sequence still becomes '?'. The nul
    // row passes its length of 8 explicitly, as the string would otherwise end at the nul.
    const Case in[] = {
        {"plain", 850, "plain"},
        {"two\nlines\n", 850, "two\r\nlines\r\n"},
        {"kept\r\nends", 850, "kept\r\nends"},
        {"caf\xC3\xA9", 850, "caf\x82"},
        {"caf\xC3\xA9", 1252, "caf\xE9"},
        {"caf\xC3\xA9", 1208, "caf\xC3\xA9"},
        {"\xE2\x82\xAC", 850, "?"},                  // no euro sign in 850
        {"bad \xFF\xC3 end", 850, "bad ?? end"},     // invalid UTF-8 replaced
        {"cut\xE2\x82", 1208, "cut?"},               // a sequence cut short
        {std::string("nul\0gone", 8), 850, "nulgone"},
    };
    for (const Case &c : in) {
        EXPECT_EQ(Utf8ToClipboardText(c.utf8, c.cp), c.pm) << c.utf8;
    }
    // On the way back a CR LF pair becomes one newline, while a CR on its own is kept.
    EXPECT_EQ(ClipboardTextToUtf8("a\r\nb\x82", 850), "a\nb\xC3\xA9");
    EXPECT_EQ(ClipboardTextToUtf8("lone\rcr", 1252), "lone\rcr");
}

} // namespace
