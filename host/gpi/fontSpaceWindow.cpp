// The window a presentation space draws for, which chooses the space's default font.
#include "fontText.h"
#include "gpiState.h"

namespace host {
namespace gpi {

HWND SpaceWindow(HPS hps) {
    PresSpacePtr ps = FindPresSpace(hps);
    return ps != nullptr ? ps->hwnd : NULLHANDLE;
}

} // namespace gpi
} // namespace host
