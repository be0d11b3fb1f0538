// Key translation of the presenter: X keysyms (with the event's modifier state and keycode) as
// PM virtual keys, characters of the process code page and scan codes.
#include "x11Present.h"

#include "os2cp.h"

#include "../gpi/fontText.h"

#define XK_MISCELLANY
#define XK_LATIN1
#define XK_XKB_KEYS
#include <X11/keysymdef.h>

namespace host {
namespace x11 {

namespace {

// A row of the table that TranslateKey searches from the top; chr is 0 for a key that makes no
// character.
struct VirtualKey {
    uint32_t keysym;
    USHORT vk;
    USHORT chr;
};

// Keys that are PM virtual keys, with the character some of them also make.
const VirtualKey kVirtualKeys[] = {
    {XK_BackSpace, VK_BACKSPACE, 8}, {XK_Tab, VK_TAB, 9}, {XK_ISO_Left_Tab, VK_TAB, 9},
    {XK_Return, VK_NEWLINE, 13}, {XK_KP_Enter, VK_ENTER, 13}, {XK_Escape, VK_ESC, 27},
    {XK_space, VK_SPACE, ' '}, {XK_Prior, VK_PAGEUP, 0}, {XK_Next, VK_PAGEDOWN, 0},
    {XK_End, VK_END, 0}, {XK_Home, VK_HOME, 0}, {XK_Left, VK_LEFT, 0}, {XK_Up, VK_UP, 0},
    {XK_Right, VK_RIGHT, 0}, {XK_Down, VK_DOWN, 0}, {XK_Print, VK_PRINTSCRN, 0},
    {XK_Insert, VK_INSERT, 0}, {XK_Delete, VK_DELETE, 0}, {XK_Scroll_Lock, VK_SCRLLOCK, 0},
    {XK_Num_Lock, VK_NUMLOCK, 0}, {XK_Pause, VK_PAUSE, 0}, {XK_Break, VK_BREAK, 0},
    {XK_Sys_Req, VK_SYSRQ, 0}, {XK_Caps_Lock, VK_CAPSLOCK, 0}, {XK_Shift_L, VK_SHIFT, 0},
    {XK_Shift_R, VK_SHIFT, 0}, {XK_Control_L, VK_CTRL, 0}, {XK_Control_R, VK_CTRL, 0},
    {XK_Alt_L, VK_ALT, 0}, {XK_Alt_R, VK_ALT, 0}, {XK_Meta_L, VK_ALT, 0}, {XK_Meta_R, VK_ALT, 0},
    {XK_ISO_Level3_Shift, VK_ALTGRAF, 0}, {XK_Mode_switch, VK_ALTGRAF, 0},
    {XK_Clear, VK_CLEAR, 0},
    // The keypad without Num Lock.
    {XK_KP_Home, VK_HOME, 0}, {XK_KP_End, VK_END, 0}, {XK_KP_Prior, VK_PAGEUP, 0},
    {XK_KP_Next, VK_PAGEDOWN, 0}, {XK_KP_Left, VK_LEFT, 0}, {XK_KP_Up, VK_UP, 0},
    {XK_KP_Right, VK_RIGHT, 0}, {XK_KP_Down, VK_DOWN, 0}, {XK_KP_Insert, VK_INSERT, 0},
    {XK_KP_Delete, VK_DELETE, 0}, {XK_KP_Begin, VK_CLEAR, 0},
};

} // namespace

uint32_t KeysymToUnicode(uint32_t keysym) {
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        return keysym; // Latin-1 keysyms are their characters
    }
    // These keysyms are the code point plus 0x1000000: 0x10020AC gives 0x20AC. The range starts at
    // code 0x100 because Latin-1 has keysyms of its own.
    if (keysym >= 0x1000100 && keysym <= 0x110FFFF) {
        return keysym - 0x1000000;
    }
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
        return '0' + (keysym - XK_KP_0);
    }
    switch (keysym) {
    case XK_KP_Space:
        return ' ';
    case XK_KP_Multiply:
        return '*';
    case XK_KP_Add:
        return '+';
    case XK_KP_Separator:
        return ',';
    case XK_KP_Subtract:
        return '-';
    case XK_KP_Decimal:
        return '.';
    case XK_KP_Divide:
        return '/';
    case XK_KP_Equal:
        return '=';
    case 0x20AC: // the euro sign's keysym
        return 0x20AC;
    // Other keysyms have no character here, and TranslateKey then drops the key.
    default:
        return 0;
    }
}

USHORT UnicodeToCodePage(uint32_t code, ULONG codePage) {
    // 0 stands for no character both going in and coming out.
    if (code == 0) {
        return 0;
    }
    if (code < 0x80) {
        return static_cast<USHORT>(code);
    }
    // Code page 819 is Latin-1, so its upper half maps to itself. 1208 is treated alike: 0xE9
    // comes back as 0xE9, the code point and not a UTF-8 sequence.
    if (codePage == 819 || codePage == 1208) {
        return code <= 0xFF ? static_cast<USHORT>(code) : 0;
    }
    // Searches the upper half of the code page for the index that stands for this character; the
    // lowest match wins. In code page 850, 0xE9 is found at 0x82.
    for (LONG i = 0x80; i <= 0xFF; i++) {
        if (gpi::font::CodeOfIndex(static_cast<USHORT>(codePage), false, i) == code) {
            return static_cast<USHORT>(i);
        }
    }
    return 0;
}

ULONG ProcessCodePage() {
    ULONG pages[8] = {0};
    ULONG got = 0;
    DosQueryCp(sizeof pages, pages, &got);
    // got counts bytes and starts at 0, so a query that fills in nothing falls back to 850, as
    // does a page the font layer does not know.
    return got >= sizeof(ULONG) && gpi::font::CodePageKnown(pages[0]) ? pages[0] : 850;
}

// Tries function keys, then the table, then characters. *out is written only on success, so it
// keeps its old content when the key is refused.
bool TranslateKey(uint32_t keysym, uint16_t state, uint8_t keycode, ULONG codePage, KeyFields *out) {
    (void)state;
    KeyFields f;
    // X keycodes are taken as scan code plus 8: keycode 38 gives scan code 30. Keycodes 9 to 135
    // give 1 to 127; others give 0 but the key is still taken.
    f.scan = keycode >= 9 && keycode < 8 + 0x80 ? static_cast<UCHAR>(keycode - 8) : 0;
    if (keysym >= XK_F1 && keysym <= XK_F24) {
        // Both sets of function keys are consecutive, so XK_F3 becomes VK_F1 + 2.
        f.vk = static_cast<USHORT>(VK_F1 + (keysym - XK_F1));
        *out = f;
        return true;
    }
    // The table comes before the characters: space would otherwise arrive as a plain character,
    // without VK_SPACE.
    for (const VirtualKey &v : kVirtualKeys) {
        if (v.keysym == keysym) {
            f.vk = v.vk;
            f.chr = v.chr;
            *out = f;
            return true;
        }
    }
    uint32_t code = KeysymToUnicode(keysym);
    if (code == 0) {
        return false;
    }
    // A character key leaves vk at 0.
    f.chr = UnicodeToCodePage(code, codePage);
    if (f.chr == 0) {
        return false; // the code page has no such character
    }
    *out = f;
    return true;
}

} // namespace x11
} // namespace host
