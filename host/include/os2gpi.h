/* Graphics programming interface of the host layer: presentation spaces and drawing; the fonts
 * and text calls are declared in os2gpifont.h, included at the end. */
#ifndef OS2GPI_H
#define OS2GPI_H

#include "os2pm.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#include "os2gpifont.h"

#endif /* OS2GPI_H */
