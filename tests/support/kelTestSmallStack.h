// Test helper that runs a function on a thread of its own with a small stack, so that code
// which would recurse once per level of nesting runs out of stack at a modest depth.
#ifndef KEL_TEST_SMALL_STACK_H
#define KEL_TEST_SMALL_STACK_H

#include <pthread.h>

#include <functional>

/* Runs body on a new thread with stackSize bytes of stack and waits for it; false when the
 * thread could not be started. */
inline bool RunOnSmallStack(size_t stackSize, const std::function<void()> &body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackSize);
    pthread_t thread;
    auto start = [](void *arg) -> void * {
        (*static_cast<const std::function<void()> *>(arg))();
        return nullptr;
    };
    bool started = pthread_create(&thread, &attr, start, const_cast<std::function<void()> *>(&body)) == 0;
    pthread_attr_destroy(&attr);
    if (started) {
        pthread_join(thread, nullptr);
    }
    return started;
}

#endif /* KEL_TEST_SMALL_STACK_H */
