/* Runs the console shell kelsh83 as a child process for the tests: standard input from a pipe
 * or a pseudo-terminal, standard output and error collected, and the exit status. */
#ifndef KELSH_RUN_H
#define KELSH_RUN_H

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef KELSH83_PATH
#error "KELSH83_PATH names the program under test"
#endif

/* What a run wrote, with each line end "\r\n" (the system's text line end, which its standard
 * channels write) read as "\n", and its exit status. */
struct ShellRun {
    std::string out;
    std::string err;
    int status = -1; /* exit status, or 128 + signal */
};

/* Settings of one run: arguments, environment changes (an empty value unsets) and the
 * program (the build tree's kelsh83 unless given). */
struct ShellOptions {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string program = KELSH83_PATH;
    std::string cwd;
};

namespace kelshrun {

inline void ApplyEnvironment(const ShellOptions &options) {
    for (const auto &entry : options.env) {
        if (entry.second.empty()) {
            unsetenv(entry.first.c_str());
        } else {
            setenv(entry.first.c_str(), entry.second.c_str(), 1);
        }
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
        _exit(126);
    }
}

[[noreturn]] inline void Exec(const ShellOptions &options) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(options.program.c_str()));
    for (const std::string &arg : options.args) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

inline int Status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/* Reads every descriptor until each reports end of input or an error, writing input to the
 * first when it is given. */
inline void Drain(int inFd, std::string input, std::vector<std::pair<int, std::string *>> outs) {
    size_t written = 0;
    if (inFd >= 0 && input.empty()) {
        close(inFd);
        inFd = -1;
    }
    while (!outs.empty() || inFd >= 0) {
        std::vector<pollfd> fds;
        for (auto &o : outs) {
            fds.push_back({o.first, POLLIN, 0});
        }
        if (inFd >= 0) {
            fds.push_back({inFd, POLLOUT, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (size_t i = 0; i < outs.size();) {
            if (fds[i].revents == 0) {
                i++;
                continue;
            }
            char buffer[4096];
            ssize_t n = read(outs[i].first, buffer, sizeof(buffer));
            if (n > 0) {
                outs[i].second->append(buffer, (size_t)n);
                i++;
            } else if (n < 0 && errno == EINTR) {
                i++;
            } else {
                close(outs[i].first);
                outs.erase(outs.begin() + (long)i);
                fds.erase(fds.begin() + (long)i);
            }
        }
        if (inFd >= 0 && fds.back().revents != 0) {
            ssize_t n = write(inFd, input.data() + written, input.size() - written);
            if (n > 0) {
                written += (size_t)n;
            }
            if (n <= 0 || written == input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
}

inline std::string PlainLines(std::string text) {
    std::string result;
    for (size_t i = 0; i < text.size(); i++) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            result += text[i];
        }
    }
    return result;
}

} // namespace kelshrun

/* Runs the shell with standard input from a pipe that holds input. */
inline ShellRun RunShell(const ShellOptions &options, const std::string &input = "") {
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        return {};
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        kelshrun::ApplyEnvironment(options);
        kelshrun::Exec(options);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    ShellRun run;
    kelshrun::Drain(in[1], input, {{out[0], &run.out}, {err[0], &run.err}});
    run.status = kelshrun::Status(pid);
    run.out = kelshrun::PlainLines(run.out);
    run.err = kelshrun::PlainLines(run.err);
    return run;
}

/* Runs the shell on a pseudo-terminal without echo: everything typed is written at once and
 * followed by the end-of-input character, and run.out is what the shell wrote to the terminal
 * (standard output and standard error both go there). */
inline ShellRun RunShellOnTerminal(const ShellOptions &options, const std::string &typed) {
    int master;
    struct termios settings;
    memset(&settings, 0, sizeof(settings));
    cfmakeraw(&settings);
    settings.c_iflag = ICRNL;
    settings.c_oflag = 0;
    settings.c_lflag = ICANON; /* lines, no echo */
    settings.c_cflag = CS8 | CREAD;
    settings.c_cc[VEOF] = 4;
    settings.c_cc[VMIN] = 1;
    pid_t pid = forkpty(&master, nullptr, &settings, nullptr);
    if (pid == 0) {
        kelshrun::ApplyEnvironment(options);
        kelshrun::Exec(options);
    }
    ShellRun run;
    std::string input = typed + "\x04";
    /* The terminal stays open while the shell runs; its output ends when the shell does. */
    int writer = dup(master);
    kelshrun::Drain(writer, input, {{master, &run.out}});
    run.status = kelshrun::Status(pid);
    run.out = kelshrun::PlainLines(run.out);
    return run;
}

/* A directory for one test, removed with its files at the end. */
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/kelshTestXXXXXX";
        path_ = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~TempDir() {
        if (!path_.empty()) {
            std::string command = "rm -rf '" + path_ + "'";
            if (system(command.c_str()) != 0) {
            }
        }
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string Write(const std::string &name, const std::string &text) const {
        std::string file = path_ + "/" + name;
        std::ofstream(file) << text;
        return file;
    }

  private:
    std::string path_;
};

#endif /* KELSH_RUN_H */
