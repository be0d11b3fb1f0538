// What the font code asks of the presentation-space records: the window a space draws for,
// which chooses its default font, and whether a local identifier holds a bitmap.
#include "fontText.h"
#include "gpiState.h"

namespace host {
namespace gpi {

HWND SpaceWindow(HPS hps) {
    PresSpacePtr ps = FindPresSpace(hps);
    return ps != nullptr ? ps->hwnd : NULLHANDLE;
}

bool BitmapIdInUse(HPS hps, LONG lcid) {
    PresSpacePtr ps = FindPresSpace(hps);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return ps != nullptr && ps->setIds.count(lcid) != 0;
}

} // namespace gpi
} // namespace host
