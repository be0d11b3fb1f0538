// Host-internal state of the graphics layer: the presentation spaces handed out for windows.
// Each knows its window; drawing state comes with the renderer.
#ifndef HOST_GPI_STATE_H
#define HOST_GPI_STATE_H

#include "os2pm.h"

namespace host {
namespace gpi {

// TRUE when hps is a presentation space in use.
bool IsPresSpace(HPS hps);

} // namespace gpi
} // namespace host

#endif
