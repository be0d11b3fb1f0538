/* EMX runtime status calls of the host layer over OS/2 names (drive letters, both separators,
 * names matched without regard to case): the status record and the file times. */
#ifndef EMXSTAT_H
#define EMXSTAT_H

#include <sys/stat.h>
#include <utime.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The status of the named file (symbolic links followed): 0, or -1 with errno set in the
 * runtime's numbering (emxerrno.h). */
int _emx_stat(const char *name, struct stat *buffer);

/* Sets the access and modification times (the current time when times is NULL): 0, or -1
 * with errno set in the runtime's numbering. */
int _emx_utime(const char *name, const struct utimbuf *times);

#ifdef __cplusplus
}
#endif

#endif /* EMXSTAT_H */
