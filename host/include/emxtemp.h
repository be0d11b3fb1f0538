/* EMX runtime temporary files of the host layer: new files created exclusively in the
 * temporary directory. */
#ifndef EMXTEMP_H
#define EMXTEMP_H

#ifdef __cplusplus
extern "C" {
#endif

/* Creates a new file in the temporary directory ($TMPDIR when it names an absolute
 * directory, else /tmp), named prefix and six random characters, exclusively (another name
 * is tried on a clash), read-write with mode 0600 and close-on-exec. Returns its handle and
 * stores its OS/2 name (drive C:) in name, or returns -1 with errno set in the runtime's
 * numbering (EMX_ERANGE when nameSize is too small). */
int _emx_mktemp_open(const char *prefix, char *name, unsigned nameSize);

#ifdef __cplusplus
}
#endif

#endif /* EMXTEMP_H */
