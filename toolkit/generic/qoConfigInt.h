/* Internal parts of widget configuration and geometry management: the four custom option
 * kinds, the table listing for tests, and the pack, place and grid commands. */
#ifndef QO_CONFIG_INT_H
#define QO_CONFIG_INT_H

#ifdef __cplusplus
extern "C" {
#endif

int QoStateParseProc(ClientData clientData, Kel_Interp *interp, Qo_Window qowin,
                     const char *value, char *widgRec, int offset);
const char *QoStatePrintProc(ClientData clientData, Qo_Window qowin, char *widgRec, int offset,
                             Kel_FreeProc **freeProcPtr);
int QoOrientParseProc(ClientData clientData, Kel_Interp *interp, Qo_Window qowin,
                      const char *value, char *widgRec, int offset);
const char *QoOrientPrintProc(ClientData clientData, Qo_Window qowin, char *widgRec, int offset,
                              Kel_FreeProc **freeProcPtr);
int QoOffsetParseProc(ClientData clientData, Kel_Interp *interp, Qo_Window qowin,
                      const char *value, char *widgRec, int offset);
const char *QoOffsetPrintProc(ClientData clientData, Qo_Window qowin, char *widgRec, int offset,
                              Kel_FreeProc **freeProcPtr);
int QoPixelParseProc(ClientData clientData, Kel_Interp *interp, Qo_Window qowin,
                     const char *value, char *widgRec, int offset);
const char *QoPixelPrintProc(ClientData clientData, Qo_Window qowin, char *widgRec, int offset,
                             Kel_FreeProc **freeProcPtr);

/* A 64-bit geometry result stored in an int: beyond the range, the nearest limit. */
static inline int QoClampWide(long long value) {
    return value > 2147483647LL ? 2147483647 : (value < -2147483647LL - 1 ? -2147483647 - 1 : (int)value);
}

Kel_Obj *QoDebugConfig(Kel_Interp *interp, Qo_OptionTable table);

void QoArrangeSlave(Qo_Window master, Qo_Window slave, long long x, long long y,
                    long long width, long long height, int *abortPtr);
int Qo_PackCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);
int Qo_PlaceCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);
int Qo_GridCmd(ClientData clientData, Kel_Interp *interp, int argc, const char **argv);

#ifdef __cplusplus
}
#endif

#endif /* QO_CONFIG_INT_H */
