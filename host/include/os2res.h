/* Resources of the host layer: a module (the program or a library) exports one table of its
 * resources under the name HOST_RESOURCE_TABLE; the loader finds it by module handle. */
#ifndef OS2RES_H
#define OS2RES_H

#include "os2.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RT_POINTER 1
#define RT_BITMAP 2
#define RT_MENU 3
#define RT_DIALOG 4
#define RT_STRING 5

/* One resource: its type, its identifier and its bytes. */
typedef struct _HOSTRESOURCE {
    ULONG ulType;
    ULONG ulId;
    ULONG cbData;
    const void *pData;
} HOSTRESOURCE, *PHOSTRESOURCE;

/* The exported table: cResources entries. */
typedef struct _HOSTRESOURCETABLE {
    ULONG cResources;
    const HOSTRESOURCE *aResources;
} HOSTRESOURCETABLE, *PHOSTRESOURCETABLE;

#define HOST_RESOURCE_TABLE HostResourceTable
#define HOST_RESOURCE_TABLE_NAME "HostResourceTable"

/* A pointer resource is text: a first line "width height hotx hoty" (hot spot from the
 * bottom-left pel), then one line of width characters per row, top row first: '.' clear,
 * 'X' black, 'o' white, '^' inverting. */

/* The resource of a module (NULLHANDLE: the program) by type and identifier; NULL when the
 * module has no such resource. *pcb gets its size when pcb is not NULL. */
const void *HostFindResource(LHANDLE hmod, ULONG ulType, ULONG ulId, PULONG pcb);

#ifdef __cplusplus
}
#endif

#endif /* OS2RES_H */
