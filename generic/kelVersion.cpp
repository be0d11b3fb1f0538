/* The version of the library: major and minor number, patch level and release type
 * (2: final release). */
#include "kelInt.h"

void Kel_GetVersion(int *majorV, int *minorV, int *patchLevelV, int *type)
{
    if (majorV != NULL) {
        *majorV = KEL_MAJOR_VERSION;
    }
    if (minorV != NULL) {
        *minorV = KEL_MINOR_VERSION;
    }
    if (patchLevelV != NULL) {
        *patchLevelV = 5;
    }
    if (type != NULL) {
        *type = 2;
    }
}
