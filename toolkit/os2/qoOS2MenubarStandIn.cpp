/* Stand-ins for the menubar calls of the frame code until native menubars exist: the -menu
 * value is stored by the frame and reported, nothing is attached to the frame. */
#include "qoInt.h"

extern "C" {

void QoSetWindowMenuBar(Kel_Interp *, Qo_Window, const char *, const char *) {}

void QopSetMainMenubar(Kel_Interp *, Qo_Window, const char *) {}

void QopMenuNotifyToplevelCreate(Kel_Interp *, const char *) {}

} // extern "C"
