/* EMX runtime file opening of the host layer over OS/2 names (drive letters, both
 * separators, names matched without regard to case). */
#ifndef EMXIO_H
#define EMXIO_H

#ifdef __cplusplus
extern "C" {
#endif

#define EMX_O_RDONLY 0

/* Opens an existing file for reading and returns its handle (close-on-exec), or -1 with
 * errno set in the runtime's numbering (emxerrno.h); oflag other than EMX_O_RDONLY gives
 * EMX_EINVAL. */
int _emx_open(const char *name, int oflag);

#ifdef __cplusplus
}
#endif

#endif /* EMXIO_H */
