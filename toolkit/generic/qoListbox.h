/* The listbox widget's class command, registered with the toolkit's built-in commands; the
 * widget's records stay inside qoListbox.cpp. */
#ifndef QO_LISTBOX_H
#define QO_LISTBOX_H

#include "qoInt.h"

#ifdef __cplusplus
extern "C" {
#endif

int Qo_ListboxObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);

#ifdef __cplusplus
}
#endif

#endif /* QO_LISTBOX_H */
