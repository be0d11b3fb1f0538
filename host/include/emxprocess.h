/* EMX runtime process calls of the host layer: starting a program with given standard
 * handles, and waiting for children. */
#ifndef EMXPROCESS_H
#define EMXPROCESS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Mode words of spawnv: the low byte is the kind of start (P_WAIT waits and returns the exit
 * status; the others return the child's id); the session and window bits above it are taken
 * and ignored. */
#define P_WAIT 0
#define P_NOWAIT 1
#define P_OVERLAY 2

/* Wait options and status words: the low seven bits a terminating signal, 0x7f a stop (the
 * signal in the second byte), else the exit code in the second byte. */
#define EMX_WNOHANG 1
#define EMX_WUNTRACED 2

/* The runtime's signal numbers. */
#define EMX_SIGHUP 1
#define EMX_SIGINT 2
#define EMX_SIGQUIT 3
#define EMX_SIGILL 4
#define EMX_SIGTRAP 5
#define EMX_SIGABRT 6
#define EMX_SIGEMT 7
#define EMX_SIGFPE 8
#define EMX_SIGKILL 9
#define EMX_SIGBUS 10
#define EMX_SIGSEGV 11
#define EMX_SIGSYS 12
#define EMX_SIGPIPE 13
#define EMX_SIGALRM 14
#define EMX_SIGTERM 15
#define EMX_SIGUSR1 16
#define EMX_SIGUSR2 17
#define EMX_SIGCHLD 18
#define EMX_SIGWINCH 28
/* A Linux signal without a runtime number becomes this plus its Linux number (above every
 * runtime number and below the stop marker 0x7f). */
#define EMX_SIGNAL_UNNUMBERED 32

/* The runtime's number of a Linux signal. */
int _emx_signal_from_host(int hostSignal);

/* A Linux wait status in the runtime's form: the same layout with the runtime's signal
 * numbers. */
int _emx_status_from_host(int hostStatus);

/* Starts the program path (an OS/2 name) with argv, its standard input, output and error
 * set to handles[0..2] in the child only (the caller's handles stay as they are), every
 * other handle of this process closed, signals at their defaults. Returns the child's id
 * (P_WAIT: its wait status), or -1 with errno in the runtime's numbering. */
int _emx_spawnvh(int mode, const char *path, char *const argv[], const int handles[3]);

/* The runtime's waitpid: the child's id, 0 (EMX_WNOHANG and still running), or -1 with
 * errno in the runtime's numbering. */
int _emx_waitpid(int pid, int *status, int options);

#ifdef __cplusplus
}
#endif

#endif /* EMXPROCESS_H */
