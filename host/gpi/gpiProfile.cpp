// The screen profile: size, depth, the colours the screen shows and its hardware palette,
// chosen once per process from the window layer's screen profile.
#include "gpiState.h"
#include "../pm/pmVisRegion.h"


namespace host {
namespace gpi {

namespace {

uint32_t Rgb16(uint32_t rgb) {
    uint32_t r = (rgb >> 16) & 0xF8, g = (rgb >> 8) & 0xFC, b = rgb & 0xF8;
    r |= r >> 5;
    g |= g >> 6;
    b |= b >> 5;
    return r << 16 | g << 8 | b;
}

uint32_t Vga4(uint32_t rgb) { return DefaultColors()[NearestIndex(DefaultColors(), rgb)]; }

uint32_t Pal8(uint32_t rgb) {
    const std::vector<uint32_t> &hw = HardwarePalette();
    return hw[NearestIndex(hw, rgb)];
}

// Size and colours from the window layer's screen profile (OS2PM_SCREEN, OS2PM_CAPS).
Profile ReadProfile() {
    Profile p;
    host::pm::ScreenProfile screen;
    host::pm::QueryScreenProfile(&screen);
    p.width = screen.width;
    p.height = screen.height;
    switch (screen.kind) {
    case host::pm::ScreenKind::Rgb16:
        p.bitCount = 16;
        p.quantise = Rgb16;
        break;
    case host::pm::ScreenKind::Vga4:
        p.bitCount = 4;
        p.quantise = Vga4;
        break;
    case host::pm::ScreenKind::Pal8:
        p.bitCount = 8;
        p.paletteManager = true;
        p.quantise = Pal8;
        break;
    case host::pm::ScreenKind::Static8:
        p.bitCount = 8;
        p.quantise = Pal8;
        break;
    case host::pm::ScreenKind::Rgb24:
        break;
    }
    return p;
}

} // namespace

const Profile &ScreenProfile() {
    static const Profile profile = ReadProfile();
    return profile;
}

std::vector<uint32_t> &HardwarePalette() {
    static auto *palette = new std::vector<uint32_t>(DefaultTable(8));
    return *palette;
}

} // namespace gpi
} // namespace host
