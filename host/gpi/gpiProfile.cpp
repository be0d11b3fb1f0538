// The screen profile of the window layer as the drawing layer uses it: size, depth, what the
// screen shows of a colour, and the hardware palette of a palette screen.
#include "gpiState.h"

#include <cstdlib>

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

uint32_t Static8(uint32_t rgb) {
    static const std::vector<uint32_t> table = DefaultTable(8);
    return table[NearestIndex(table, rgb)];
}

uint32_t Pal8(uint32_t rgb) {
    const std::vector<uint32_t> &hw = HardwarePalette();
    return hw[NearestIndex(hw, rgb)];
}

Profile ReadProfile() {
    pm::ScreenProfile sp;
    pm::QueryScreenProfile(&sp);
    Profile p;
    p.width = sp.width;
    p.height = sp.height;
    // The display's resolution stays 3780 pels a metre (what the toolkit's screen sizes are
    // computed from) unless the setting names another.
    p.resolution = std::getenv("OS2PM_RESOLUTION") != nullptr ? sp.resolution : 3780;
    p.planes = sp.planes;
    p.bitCount = static_cast<int>(sp.bitCount);
    p.colors = sp.colors;
    p.colorIndex = sp.colorIndex;
    p.colorTable = sp.colorTable;
    p.paletteManager = sp.paletteManager;
    switch (sp.kind) {
    case pm::ScreenKind::Rgb24: p.quantise = nullptr; break;
    case pm::ScreenKind::Rgb16: p.quantise = Rgb16; break;
    case pm::ScreenKind::Static8: p.quantise = Static8; break;
    case pm::ScreenKind::Vga4: p.quantise = Vga4; break;
    case pm::ScreenKind::Pal8: p.quantise = Pal8; break;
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
