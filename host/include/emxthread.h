/* EMX runtime thread calls of the host layer: starting and ending threads, the calling
 * thread's id and its one per-thread pointer. */
#ifndef EMXTHREAD_H
#define EMXTHREAD_H

#ifdef __cplusplus
extern "C" {
#endif

/* Starts start(arg) in a new thread with a stack of stack_size bytes (the stack argument is
 * not used); returns the new thread's id, or -1 when the thread could not be started. */
int _beginthread(void (*start)(void *arg), void *stack, unsigned stack_size, void *arg);

/* Ends the calling thread. */
void _endthread(void);

/* The calling thread's id. */
int _gettid(void);

/* The address of the calling thread's own pointer, empty until the thread stores one. */
void **_threadstore(void);

#ifdef __cplusplus
}
#endif

#endif /* EMXTHREAD_H */
