// Host-internal interface of the X11 presenter: the pure translations it is built from (keys,
// damage, pointer glyphs, text conversions) and what the display tests ask of it.
#ifndef HOST_X11_PRESENT_H
#define HOST_X11_PRESENT_H

#include "os2pm.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {
namespace x11 {

// ---------------------------------------------------------------- keys
// X modifier bits of a key event's state.
constexpr uint16_t kStateShift = 0x0001;
constexpr uint16_t kStateLock = 0x0002;
constexpr uint16_t kStateControl = 0x0004;
constexpr uint16_t kStateMod1 = 0x0008; // Alt

// What a key makes at the system queue: the PM virtual key (0 for a character key), the
// character in the process code page (0 for none) and the scan code.
struct KeyFields {
    USHORT vk = 0;
    USHORT chr = 0;
    UCHAR scan = 0;
};
// The fields of a keysym pressed with the X state (modifier bits) on keycode; false for a
// keysym the host does not take (it is dropped). codePage is the process code page.
bool TranslateKey(uint32_t keysym, uint16_t state, uint8_t keycode, ULONG codePage, KeyFields *out);
// The Unicode character of a keysym, 0 for none.
uint32_t KeysymToUnicode(uint32_t keysym);
// The byte of a Unicode character in a code page (437, 850, 819, 1004, 1252, 1208); 0 when the
// code page has none.
USHORT UnicodeToCodePage(uint32_t code, ULONG codePage);
// The process code page.
ULONG ProcessCodePage();

// ---------------------------------------------------------------- damage
// A rectangle of a surface: x, y from the top-left (X's orientation), width and height.
struct Rect {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
// Adds a rectangle to a damage list, merging it with the rectangles it overlaps or touches (or
// that it would cost little to join): the list stays short and covers at least what was added.
// More than maxRects rectangles collapse into their bounding box.
void AddDamage(std::vector<Rect> &damage, const Rect &r, size_t maxRects = 16);
// Compares a surface's pels (rows bottom-up, as surfaces keep them) with the copy of what the
// display shows (rows top-down, each pel or'ed with `alpha`), copies what changed into the copy
// and adds it to damage (top-down coordinates).
void DiffRows(const uint32_t *now, uint32_t *shown, int32_t width, int32_t height,
              std::vector<Rect> &damage, uint32_t alpha = 0);

// ---------------------------------------------------------------- pointers
// The glyph of the X cursor font that a PM pointer shows: system pointers (SPTR_*) by their
// map, pointer resources 12289 + k as glyph 2k; -1 for a pointer without a glyph (resource 1
// has its own picture; no pointer hides it).
int PointerGlyph(HPOINTER hptr);
// The glyph of pointer resource idres: 12289 + k is glyph 2k (the font's names in order); -1
// for other resources.
int ResourceGlyph(ULONG idres);
// The handle a system pointer has (the window layer's numbering).
HPOINTER SystemPointerHandle(LONG sptr);

// ---------------------------------------------------------------- clipboard text
// Text from another client (UTF-8, possibly invalid) in the process code page with CR LF line
// ends; invalid sequences become '?'.
std::string Utf8ToClipboardText(const std::string &utf8, ULONG codePage);
// CF_TEXT in the process code page as UTF-8 with LF line ends.
std::string ClipboardTextToUtf8(const std::string &text, ULONG codePage);

// ---------------------------------------------------------------- display tests
// True while the presenter runs on a display.
bool Running();
// The X window that shows a top-level window, 0 for none.
uint32_t WindowOf(HWND topLevel);
// Whether the server took MIT-SHM uploads; the test switch turns them off.
bool UsingShm();
void DisableShm(bool off);

} // namespace x11
} // namespace host

#endif
