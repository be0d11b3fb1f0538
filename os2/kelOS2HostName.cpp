/* This host's name: the node name of the system identification, replaced by its canonical
 * name when the resolver knows it; looked up once and remembered. */
#include "kelOS2Int.h"

#include <cstring>
#include <netdb.h>
#include <sys/utsname.h>

extern "C" {

static char hostname[256];
static int hostnameInited = 0;

const char *Kel_GetHostName(void)
{
    if (hostnameInited) {
        return hostname;
    }
    struct utsname u;
    if (uname(&u) < 0) {
        /* Nothing remembered: the next call asks again. */
        hostname[0] = '\0';
        return hostname;
    }
    const char *name = u.nodename;
    struct hostent *hp = gethostbyname(u.nodename);
    if (hp != NULL && hp->h_name != NULL) {
        name = hp->h_name;
    }
    strncpy(hostname, name, sizeof(hostname) - 1);
    hostname[sizeof(hostname) - 1] = '\0';
    hostnameInited = 1;
    return hostname;
}

} // extern "C"
