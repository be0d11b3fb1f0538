/* EMX runtime numbering of errno values, which the whole system uses, and the conversion of
 * the numbers Linux reports into it. */
#ifndef EMXERRNO_H
#define EMXERRNO_H

#ifdef __cplusplus
extern "C" {
#endif

#define EMX_EPERM 1
#define EMX_ENOENT 2
#define EMX_ESRCH 3
#define EMX_EINTR 4
#define EMX_EIO 5
#define EMX_ENXIO 6
#define EMX_E2BIG 7
#define EMX_ENOEXEC 8
#define EMX_EBADF 9
#define EMX_ECHILD 10
#define EMX_EAGAIN 11
#define EMX_ENOMEM 12
#define EMX_EACCES 13
#define EMX_EFAULT 14
#define EMX_ENOLCK 15
#define EMX_EBUSY 16
#define EMX_EEXIST 17
#define EMX_EXDEV 18
#define EMX_ENODEV 19
#define EMX_ENOTDIR 20
#define EMX_EISDIR 21
#define EMX_EINVAL 22
#define EMX_ENFILE 23
#define EMX_EMFILE 24
#define EMX_ENOTTY 25
#define EMX_EDEADLK 26
#define EMX_EFBIG 27
#define EMX_ENOSPC 28
#define EMX_ESPIPE 29
#define EMX_EROFS 30
#define EMX_EMLINK 31
#define EMX_EPIPE 32
#define EMX_EDOM 33
#define EMX_ERANGE 34
#define EMX_ENOTEMPTY 35
#define EMX_EINPROGRESS 36
#define EMX_ENOSYS 37
#define EMX_ENAMETOOLONG 38
#define EMX_EDESTADDRREQ 39
#define EMX_EMSGSIZE 40
#define EMX_EPROTOTYPE 41
#define EMX_ENOPROTOOPT 42
#define EMX_EPROTONOSUPPORT 43
#define EMX_ESOCKTNOSUPPORT 44
#define EMX_EOPNOTSUPP 45
#define EMX_EPFNOSUPPORT 46
#define EMX_EAFNOSUPPORT 47
#define EMX_EADDRINUSE 48
#define EMX_EADDRNOTAVAIL 49
#define EMX_ENETDOWN 50
#define EMX_ENETUNREACH 51
#define EMX_ENETRESET 52
#define EMX_ECONNABORTED 53
#define EMX_ECONNRESET 54
#define EMX_ENOBUFS 55
#define EMX_EISCONN 56
#define EMX_ENOTCONN 57
#define EMX_ESHUTDOWN 58
#define EMX_ETOOMANYREFS 59
#define EMX_ETIMEDOUT 60
#define EMX_ECONNREFUSED 61
#define EMX_ELOOP 62
#define EMX_ENOTSOCK 63
#define EMX_EHOSTDOWN 64
#define EMX_EHOSTUNREACH 65
#define EMX_EALREADY 66
#define EMX_ENOTSUP (-1030507)

/* The runtime's number for an errno value reported by Linux (EINVAL when it has none). */
int _emx_errno_from_host(int hostErrno);

#ifdef __cplusplus
}
#endif

#endif /* EMXERRNO_H */
