// The screen profile: size, depth, the colours the screen shows and its hardware palette,
// chosen once per process from the host's screen setting.
#include "gpiState.h"

#include <cstdlib>
#include <cstring>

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

Profile ReadProfile() {
    Profile p;
    const char *setting = std::getenv("OS2PM_SCREEN");
    if (setting == nullptr || *setting == '\0') {
        return p;
    }
    // "rgb16", "vga4", "pal8" or "rgb24", optionally followed by ":WIDTHxHEIGHT".
    if (std::strncmp(setting, "rgb16", 5) == 0) {
        p.bitCount = 16;
        p.quantise = Rgb16;
    } else if (std::strncmp(setting, "vga4", 4) == 0) {
        p.bitCount = 4;
        p.quantise = Vga4;
    } else if (std::strncmp(setting, "pal8", 4) == 0) {
        p.bitCount = 8;
        p.paletteManager = true;
        p.quantise = Pal8;
    }
    const char *size = std::strchr(setting, ':');
    if (size != nullptr) {
        char *end = nullptr;
        long w = std::strtol(size + 1, &end, 10);
        if (end != nullptr && *end == 'x') {
            long h = std::strtol(end + 1, &end, 10);
            if (w >= 64 && w <= 8192 && h >= 64 && h <= 8192) {
                p.width = w;
                p.height = h;
            }
        }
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
