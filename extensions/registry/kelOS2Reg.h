/* The profile registry extension's operations: each opens the profile a key name names, works
 * through the host's profile calls and leaves its answer or error in the interpreter. */
#ifndef KEL_OS2_REG_H
#define KEL_OS2_REG_H

#include "kel.h"

/* Each takes the command's words; an optional word missing is NULL. */
int KelOS2RegDelete(Kel_Interp *interp, Kel_Obj *keyName, Kel_Obj *valueName);
int KelOS2GetValue(Kel_Interp *interp, Kel_Obj *keyName, Kel_Obj *valueName, Kel_Obj *type);
int KelOS2GetKeyNames(Kel_Interp *interp, Kel_Obj *keyName, Kel_Obj *pattern);
int KelOS2SetKey(Kel_Interp *interp, Kel_Obj *keyName, Kel_Obj *valueName, Kel_Obj *data,
                 Kel_Obj *type);
int KelOS2GetAppNames(Kel_Interp *interp, Kel_Obj *iniFile, Kel_Obj *pattern);
int KelOS2GetAppKeyNames(Kel_Interp *interp, Kel_Obj *appName, Kel_Obj *pattern);
int KelOS2SetAppKey(Kel_Interp *interp, Kel_Obj *appName, Kel_Obj *keyName, Kel_Obj *data,
                    Kel_Obj *type);

#endif /* KEL_OS2_REG_H */
