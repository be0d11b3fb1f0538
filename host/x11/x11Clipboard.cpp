// The clipboard bridge between PM's CF_TEXT and the X CLIPBOARD selection.
#include "x11State.h"

namespace host {
namespace x11 {

void HandleSelectionEvent(xcb_generic_event_t *ev) { (void)ev; }

} // namespace x11
} // namespace host
