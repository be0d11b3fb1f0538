// The screen profile: size (OS2PM_SCREEN=WxH), resolution (OS2PM_RESOLUTION, pels per metre)
// and colour capabilities (OS2PM_CAPS), read from the environment once.
#include "pmPresent.h"
#include "pmVisRegion.h"
#include "pmWindow.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// A positive decimal number up to limit that is the whole of text.
bool ParseCount(const char *text, long limit, long *out) {
    // Checking the first character by hand turns away what strtol would let through: an empty
    // string, a leading blank or a sign, so " 5" and "+5" both fail.
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // make a good number fail.
    errno = 0;
    char *end = nullptr;
    long value = strtol(text, &end, 10);
    // A non-zero *end means characters were left over, as in "640px". Zero passes the digit test
    // above and is refused here.
    if (errno != 0 || *end != '\0' || value <= 0 || value > limit) {
        return false;
    }
    *out = value;
    return true;
}

// Splits at the first x, so "1024x768" gives 1024 and 768, while "640x480x2" fails because "480x2"
// is not wholly a number. text must not be null. *width may already be written when the height
// fails, so callers use the results only on true.
bool ParseSize(const char *text, long *width, long *height) {
    const char *x = strchr(text, 'x');
    if (x == nullptr) {
        return false;
    }
    std::string first(text, x);
    return ParseCount(first.c_str(), 16384, width) && ParseCount(x + 1, 16384, height);
}

struct Parsed {
    host::pm::ScreenProfile profile;
    bool ok = true;
};

void Complain(const char *name, const char *value, const char *what) {
    fprintf(stderr, "%s=\"%s\": %s\n", name, value, what);
}

// Each variable is checked on its own and a bad one does not stop the others, so one run prints a
// complaint for each bad setting.
Parsed Parse() {
    Parsed parsed;
    host::pm::ScreenProfile &p = parsed.profile;
    LONG displayCx = 0, displayCy = 0;
    // The presenter is started even when OS2PM_SCREEN is set; only the use of its size depends on
    // that variable.
    bool onDisplay = host::pm::PresenterStart(&displayCx, &displayCy);
    if (onDisplay && getenv("OS2PM_SCREEN") == nullptr) {
        p.width = displayCx; // the display's screen, unless a size is asked for
        p.height = displayCy;
    }
    if (const char *screen = getenv("OS2PM_SCREEN")) {
        long w = 0, h = 0;
        if (ParseSize(screen, &w, &h)) {
            p.width = w;
            p.height = h;
        } else {
            Complain("OS2PM_SCREEN", screen, "expected WIDTHxHEIGHT, each 1 to 16384 pels");
            parsed.ok = false;
        }
    }
    if (const char *res = getenv("OS2PM_RESOLUTION")) {
        long r = 0;
        if (ParseCount(res, 1000000, &r)) {
            p.resolution = r;
        } else {
            Complain("OS2PM_RESOLUTION", res, "expected pels per metre, 1 to 1000000");
            parsed.ok = false;
        }
    }
    const char *caps = getenv("OS2PM_CAPS");
    std::string kind = caps != nullptr ? caps : "rgb24";
    if (kind == "rgb24") {
        p.kind = host::pm::ScreenKind::Rgb24;
    } else if (kind == "rgb16") {
        p.kind = host::pm::ScreenKind::Rgb16;
        p.bitCount = 16;
        p.colors = 65536;
    } else if (kind == "static8") {
        p.kind = host::pm::ScreenKind::Static8;
        p.bitCount = 8;
        p.colors = 256;
        p.colorTable = true;
    } else if (kind == "vga4") {
        // Four planes of one bit each give 2^4 = 16 colours, so planes, bitCount and colors must
        // be changed together.
        p.kind = host::pm::ScreenKind::Vga4;
        p.planes = 4;
        p.bitCount = 1;
        p.colors = 16;
        p.colorTable = true;
    } else if (kind == "pal8") {
        p.kind = host::pm::ScreenKind::Pal8;
        p.bitCount = 8;
        p.colors = 256;
        p.colorIndex = 255;
        p.paletteManager = true;
        p.colorTable = true;
    } else {
        Complain("OS2PM_CAPS", kind.c_str(), "expected rgb24, rgb16, static8, vga4 or pal8");
        parsed.ok = false;
        // Replaces the whole profile, so a size or resolution accepted above also goes back to its
        // default.
        p = host::pm::ScreenProfile{};
    }
    if (!parsed.ok) {
        host::pm::ScreenProfile defaults;
        if (p.width <= 0) {
            p.width = defaults.width;
        }
    }
    return parsed;
}

const Parsed &Profile() {
    // A function-local static is initialised once even when several threads arrive together. Later
    // changes to the environment have no effect, and complaints are printed once.
    static const Parsed parsed = Parse();
    return parsed;
}

} // namespace

namespace host {
namespace pm {

// out may be null when only the verdict is wanted. The profile is copied even when the result is
// false.
bool QueryScreenProfile(ScreenProfile *out) {
    const Parsed &parsed = Profile();
    if (out != nullptr) {
        *out = parsed.profile;
    }
    return parsed.ok;
}

LONG ScreenWidth() { return Profile().profile.width; }
LONG ScreenHeight() { return Profile().profile.height; }

} // namespace pm
} // namespace host
