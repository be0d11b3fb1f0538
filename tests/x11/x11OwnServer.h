// Test helpers of the display tests: an X server of the test's own, waiting for a program's
// window on it, and the exit status of a program whose server is killed under it.
#ifndef X11_OWN_SERVER_H
#define X11_OWN_SERVER_H

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace x11test {

// A server of the test's own, on a free display number; its pid and display name.
struct OwnServer {
    pid_t pid = -1;
    std::string display;
    // A server that fails to start (another one took its number at the same moment) is tried
    // again.
    OwnServer() {
        for (int attempt = 0; attempt < 5 && display.empty(); attempt++) {
            Start();
        }
    }
    ~OwnServer() { Stop(); }
    void Start() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number and a newline once it is ready.
        std::string got;
        char buf[32];
        for (;;) {
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got.append(buf, static_cast<size_t>(n));
            if (got.find('\n') != std::string::npos) {
                break;
            }
        }
        close(fds[0]);
        if (!got.empty() && got.find('\n') != std::string::npos) {
            display = std::string(":") + std::to_string(atoi(got.c_str()));
        } else {
            Stop();
        }
    }
    void Stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
};

// Waits (up to 60 s) until a top-level window with the given name is mapped on the display.
inline bool WaitForWindow(const std::string &display, const std::string &name) {
    xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    bool found = false;
    for (int tries = 0; tries < 1200 && !found; tries++) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        xcb_window_t *kids = tree != nullptr ? xcb_query_tree_children(tree) : nullptr;
        for (int i = 0; tree != nullptr && i < xcb_query_tree_children_length(tree); i++) {
            xcb_get_property_reply_t *p = xcb_get_property_reply(
                c, xcb_get_property(c, 0, kids[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256), nullptr);
            xcb_get_window_attributes_reply_t *a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
            if (p != nullptr && a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE &&
                std::string(static_cast<const char *>(xcb_get_property_value(p)),
                            static_cast<size_t>(xcb_get_property_value_length(p))) == name) {
                found = true;
            }
            free(p);
            free(a);
        }
        free(tree);
        if (!found) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    xcb_disconnect(c);
    return found;
}

// Runs a program with DISPLAY set to the server; waits for its window, kills the server and
// gives the program's exit status (-1 when it did not end by itself within 60 s).
inline int StatusWhenServerDies(const std::vector<std::string> &argv, const std::string &title,
                         const std::vector<std::string> &env) {
    OwnServer server;
    if (server.display.empty()) {
        ADD_FAILURE() << "no Xvfb of the test's own";
        return -1;
    }
    pid_t child = fork();
    if (child == 0) {
        setenv("DISPLAY", server.display.c_str(), 1);
        unsetenv("OS2PM_HEADLESS");
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        for (const std::string &e : env) {
            putenv(strdup(e.c_str()));
        }
        std::vector<char *> args;
        for (const std::string &a : argv) {
            args.push_back(const_cast<char *>(a.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    bool shown = WaitForWindow(server.display, title);
    EXPECT_TRUE(shown) << "the window \"" << title << "\" was mapped";
    kill(server.pid, SIGTERM); // it ends at once, leaving no socket behind
    waitpid(server.pid, nullptr, 0);
    server.pid = -1;
    int status = 0;
    for (int tries = 0; tries < 1200; tries++) {
        if (waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

} // namespace x11test

#endif
