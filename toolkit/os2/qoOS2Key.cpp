/* The keyboard mapping of the PM layer: virtual keys and characters to key codes and keysyms,
 * the modifier map, the keymap information of a display and the characters of key events. */
#include "qoBind.h"
#include "qoOS2Int.h"

#include <cstring>

namespace {

/* PM's virtual keys 0 to 65 and their keysyms; 0 where a key has none. */
const KeySym vkToKeysym[66] = {
    0,      0,      0,      0,      0xff69, 0xff08, 0xff09, 0,      /* 0-7: buttons, BREAK..BACKTAB */
    0xff0d, 0xffe1, 0xffe3, 0xffe9, 0xffea, 0xff13, 0xffe5, 0xff1b, /* NEWLINE..ESC */
    0x20,   0xff55, 0xff56, 0xff57, 0xff50, 0xff51, 0xff52, 0xff53, /* SPACE..RIGHT */
    0xff54, 0xff61, 0xff63, 0xffff, 0xff14, 0xff7f, 0xff0d, 0xff62, /* DOWN..SYSRQ */
    0xffbe, 0xffbf, 0xffc0, 0xffc1, 0xffc2, 0xffc3, 0xffc4, 0xffc5, /* F1-F8 */
    0xffc6, 0xffc7, 0xffc8, 0xffc9, 0xffca, 0xffcb, 0xffcc, 0xffcd, /* F9-F16 */
    0xffce, 0xffcf, 0xffd0, 0xffd1, 0xffd2, 0xffd3, 0xffd4, 0xffd5, /* F17-F24 */
    0,      0,      0,      0,      0,      0,      0,      0,      /* ENDDRAG..COPY */
    0,      0,                                                      /* BLK1, BLK2 */
};

// These codes are indices into vkToKeysym: 0x09 holds 0xffe1, 0x0B holds 0xffe9 and 0x29 (41)
// holds 0xffc7. Changing the order of the table means changing them too.
const int VK_SHIFT_CODE = 0x09, VK_CTRL_CODE = 0x0A, VK_ALT_CODE = 0x0B, VK_CAPS_CODE = 0x0E;
const int VK_SCRL_CODE = 0x1C, VK_NUML_CODE = 0x1D, VK_F10_CODE = 0x29;

/* One key per modifier, in the order Shift, Lock, Control, Mod1 to Mod5. */
const KeyCode modifierKeys[8] = {VK_SHIFT_CODE, VK_CAPS_CODE, VK_CTRL_CODE, VK_NUML_CODE,
                                 VK_F10_CODE,   VK_SCRL_CODE, VK_ALT_CODE,  0};

// Two ranges of key codes share one number space: 0 to 65 index the table, and 289 to 511 are
// characters moved up by 256, so 353 gives 97, the letter a. Code 288 is left out because space
// has its own virtual key, 16. Codes outside both ranges give NoSymbol.
KeySym KeycodeToKeysym(unsigned int keycode) {
    if (keycode >= 289 && keycode <= 511) {
        return keycode - 256;
    }
    if (keycode <= 65) {
        return vkToKeysym[keycode];
    }
    return NoSymbol;
}

} // namespace

extern "C" {

// The index argument is ignored, so shift levels make no difference.
KeySym XKeycodeToKeysym(Display *, KeyCode keycode, int) { return KeycodeToKeysym(keycode); }

// The table is searched before the character range, and the first hit wins: 0xff0d stands at 8 and
// at 30 and gives 8, and space gives 16 rather than 288. Other characters up to 255 get 256 added,
// so 97 becomes 353. The result 0 means that no key produces the keysym.
unsigned int QoOS2KeysymToKeycode(KeySym keySym) {
    if (keySym == NoSymbol) {
        return 0;
    }
    for (unsigned int i = 0; i < 66; i++) {
        if (vkToKeysym[i] == keySym) {
            return i;
        }
    }
    if (keySym >= 32 && keySym <= 255) {
        return (unsigned int)keySym + 256;
    }
    return 0;
}

/* The key code type of the X headers holds one byte; character keys come out truncated here,
 * so the toolkit itself uses QoOS2KeysymToKeycode. */
KeyCode XKeysymToKeycode(Display *, KeySym keySym) { return (KeyCode)QoOS2KeysymToKeycode(keySym); }

// Only the key code is written; the state field stays as the caller left it.
void QopSetKeycodeAndState(Qo_Window, KeySym keySym, XEvent *eventPtr) {
    eventPtr->xkey.keycode = QoOS2KeysymToKeycode(keySym);
}

// Both blocks belong to the caller, who releases them with XFreeModifiermap. With one key per
// modifier, the index in modifiermap is also the modifier's bit number.
XModifierKeymap *XGetModifierMapping(Display *) {
    XModifierKeymap *map = (XModifierKeymap *)Kel_Alloc(sizeof(XModifierKeymap));
    map->max_keypermod = 1;
    map->modifiermap = (KeyCode *)Kel_Alloc(8 * sizeof(KeyCode));
    memcpy(map->modifiermap, modifierKeys, sizeof(modifierKeys));
    return map;
}

int XFreeModifiermap(XModifierKeymap *modmap) {
    Kel_Free((char *)modmap->modifiermap);
    Kel_Free((char *)modmap);
    return 0;
}

KeySym XStringToKeysym(const char *) { return NoSymbol; }

char *XKeysymToString(KeySym) { return NULL; }

// Rebuilds the modifier masks and the list of distinct modifier keys from the map. With
// modifierKeys as it stands, only Alt matches a tested keysym: it sits at index 6, so altModMask
// becomes 1 << 6 = 64, while the mode and meta masks stay 0.
void QopInitKeymapInfo(QoDisplay *dispPtr) {
    dispPtr->bindInfoStale = 0;
    XModifierKeymap *modMapPtr = XGetModifierMapping(dispPtr->display);
    dispPtr->modeModMask = 0;
    dispPtr->metaModMask = 0;
    dispPtr->altModMask = 0;
    int max = 8 * modMapPtr->max_keypermod;
    for (int i = 0; i < max; i++) {
        KeyCode code = modMapPtr->modifiermap[i];
        if (code == 0) {
            continue;
        }
        KeySym keysym = KeycodeToKeysym(code);
        unsigned int mask = 1u << (i / modMapPtr->max_keypermod);
        if (keysym == 0xff7e) { /* Mode_switch */
            dispPtr->modeModMask |= mask;
        } else if (keysym == 0xffe7 || keysym == 0xffe8) { /* Meta_L, Meta_R */
            dispPtr->metaModMask |= mask;
        } else if (keysym == 0xffe9 || keysym == 0xffea) { /* Alt_L, Alt_R */
            dispPtr->altModMask |= mask;
        }
    }
    // A rebuild replaces the list of the previous run, so modKeyCodes must be NULL or a block from
    // Kel_Alloc.
    if (dispPtr->modKeyCodes != NULL) {
        Kel_Free((char *)dispPtr->modKeyCodes);
    }
    dispPtr->numModKeyCodes = 0;
    int arraySize = 20;
    dispPtr->modKeyCodes = (KeyCode *)Kel_Alloc((unsigned)(arraySize * sizeof(KeyCode)));
    for (int i = 0; i < max; i++) {
        KeyCode code = modMapPtr->modifiermap[i];
        if (code == 0) {
            continue;
        }
        // A key listed under several modifiers is stored once; zero slots were skipped above, so 0
        // does not enter the list.
        bool seen = false;
        for (int j = 0; j < dispPtr->numModKeyCodes; j++) {
            if (dispPtr->modKeyCodes[j] == code) {
                seen = true;
            }
        }
        if (seen) {
            continue;
        }
        if (dispPtr->numModKeyCodes >= arraySize) {
            arraySize *= 2;
            dispPtr->modKeyCodes = (KeyCode *)Kel_Realloc(
                (char *)dispPtr->modKeyCodes, (unsigned)(arraySize * sizeof(KeyCode)));
        }
        dispPtr->modKeyCodes[dispPtr->numModKeyCodes++] = code;
    }
    XFreeModifiermap(modMapPtr);
}

// The keymap data is set up lazily here, on first use or after it was marked stale. The keysym
// depends on the key code alone, not on the event's modifier state.
KeySym QopGetKeySym(QoDisplay *dispPtr, XKeyEvent *eventPtr) {
    if (dispPtr->bindInfoStale || dispPtr->modKeyCodes == NULL) {
        QopInitKeymapInfo(dispPtr);
    }
    return KeycodeToKeysym(eventPtr->keycode);
}

// The caller must free dsPtr, which is initialized on each path; the returned pointer points into
// it and lasts only as long as its contents. The value of send_event selects where the characters
// come from: -1 bytes in the system encoding, -2 one 16-bit character, otherwise the key code.
const char *QopGetString(Qo_Window, XEvent *eventPtr, Kel_DString *dsPtr) {
    Kel_DStringInit(dsPtr);
    QoKeyEvent *keyPtr = (QoKeyEvent *)eventPtr;
    if (eventPtr->xkey.send_event == -1) {
        int count = keyPtr->numTransChars;
        if (count < 0) {
            count = 0;
        } else if (count > 4) {
            count = 4;
        }
        Kel_ExternalToUtfDString(NULL, keyPtr->transChars, count, dsPtr);
    } else if (eventPtr->xkey.send_event == -2) {
        // The low byte comes first: 0xAC, 0x20 gives 0x20AC. Without the unsigned casts a byte
        // from 0x80 up could be sign-extended and set the upper bits.
        int ch = (unsigned char)keyPtr->transChars[0] | ((unsigned char)keyPtr->transChars[1] << 8);
        char buf[8];
        int length = Kel_UniCharToUtf(ch, buf);
        Kel_DStringAppend(dsPtr, buf, length);
    } else {
        KeySym keysym = KeycodeToKeysym(eventPtr->xkey.keycode);
        // Return and Tab are the function keysyms that yield text: masking with 0xff turns 0xff0d
        // into 0x0d and 0xff09 into 0x09. Other keysyms above 255 leave the string empty.
        if ((keysym >= 1 && keysym <= 255) || keysym == 0xff0d || keysym == 0xff09) {
            char buf[8];
            int length = Kel_UniCharToUtf((int)(keysym & 0xff), buf);
            Kel_DStringAppend(dsPtr, buf, length);
        }
    }
    return Kel_DStringValue(dsPtr);
}

void Qo_GetVRootGeometry(Qo_Window, int *xPtr, int *yPtr, int *widthPtr, int *heightPtr) {
    *xPtr = 0;
    *yPtr = 0;
    *widthPtr = (int)qoOS2PM.screenWidth;
    *heightPtr = (int)qoOS2PM.screenHeight;
}

} // extern "C"
