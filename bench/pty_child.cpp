/*
 * Implements the helpers declared in pty_child.h. The parent forks a child on a new 80 x 25
 * pseudo-terminal, then reads or drains what the child draws and types keys into it. The child
 * times its own wait and writes the figures as one text line down a pipe before it exits.
 * measureIdleChild joins these steps and needs the child to end through reportWait, because it
 * parses that line after typing the key. runInChild instead times a whole forked child from
 * outside, through wait4.
 */
#include "pty_child.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "screen/console.h"
#include "session/session.h"
#include "text/packed.h"

double processorSeconds() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    // Seconds and microseconds are summed apart and then joined: 1 s 600000 µs of user time and 0
    // s 500000 µs of system time give 1 + 1.1 = 2.1 seconds.
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

pid_t startOnTerminal(int& master) {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    // Only the child gets TERM, so the parent's environment stays as it was.
    if (pid == 0) setenv("TERM", "xterm-256color", 1);
    return pid;
}

void resizeTerminal(int master, int rows, int columns) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    // The size is set on the parent's side of the terminal; any failure of the ioctl is not
    // reported.
    ioctl(master, TIOCSWINSZ, &ws);
}

void drain(int master, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        struct pollfd p {master, POLLIN, 0};
        // A poll timeout or interruption just loops back to the deadline check; a read of 0 or an
        // error means the child's side is closed, so draining stops early.
        if (poll(&p, 1, static_cast<int>(left.count())) > 0 && read(master, buf, sizeof buf) <= 0) return;
    }
}

std::size_t readUntilQuiet(int master, int firstMs, int quietMs, std::string* seen) {
    std::size_t total = 0;
    char buf[4096];
    int wait = firstMs;
    for (;;) {
        struct pollfd p {master, POLLIN, 0};
        // The first poll waits firstMs and every later one quietMs: with 1000 and 30, a child that
        // answers in 5 ms and then stays silent ends the read about 30 ms after its last byte.
        if (poll(&p, 1, wait) <= 0) return total;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return total;
        total += static_cast<std::size_t>(n);
        if (seen) seen->append(buf, static_cast<std::size_t>(n));
        wait = quietMs;
    }
}

void reportWait(int reportFd, const std::function<std::string()>& wait) {
    const double start = processorSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    const std::string result = wait();
    const double used = processorSeconds() - start;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // The terminal is restored here because _exit below skips exit handlers and stream flushing;
    // the report goes straight to the descriptor.
    restoreTerminal();
    // The line is "cpu wall result"; measureIdleChild reads only the first two numbers.
    const std::string report = std::to_string(used) + " " + std::to_string(wall) + " " + result + "\n";
    ssize_t ignored = write(reportFd, report.data(), report.size());
    (void)ignored;
    _exit(0);
}

std::string measureIdleChild(int idleMs, char key, const std::function<void(int reportFd)>& child,
                             IdleFigures& figures, const std::function<void(int master)>& idle) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe failed";
    int master = -1;
    const pid_t pid = startOnTerminal(master);
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return "forkpty failed";
    }
    if (pid == 0) {
        close(pipeFds[0]);
        child(pipeFds[1]);
        // Reached only if child returns instead of ending in reportWait; the parent then gets no
        // report.
        _exit(1);
    }
    // The parent closes its write end so that the pipe read below sees end of file if the child
    // dies without reporting.
    close(pipeFds[1]);
    if (idle) idle(master);
    else drain(master, idleMs);
    ssize_t ignored = write(master, &key, 1);
    (void)ignored;
    // These 200 ms let the child take the key, finish its wait and write the report; the pipe read
    // then blocks until the report or end of file.
    drain(master, 200);
    char buf[256] = {0};
    ssize_t n = read(pipeFds[0], buf, sizeof buf - 1);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    if (n <= 0 || std::sscanf(buf, "%lf %lf", &figures.cpuSeconds, &figures.wallSeconds) != 2)
        return "no report from the child";
    return std::string();
}

void startChildSession(const std::string& dir) {
    session.tempDir = dir + "/";
    session.terminalDir = dir + "/";
    session.sessionDate = packDigits("20240315");
    const int colours[5][2] = {{15, 1}, {7, 1}, {0, 7}, {14, 1}, {0, 3}};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j) session.colourTable[i][j] = static_cast<std::int16_t>(colours[i][j]);
    clearScreen();
}

ChildFigures runInChild(const std::function<int()>& work) {
    ChildFigures figures;
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    // The child's exit status is whatever work returns, cut to the 0..255 exit range.
    if (child == 0) _exit(work());
    // A failed fork returns the default figures, whose exitCode of -1 marks the failure.
    if (child < 0) return figures;
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // On Linux ru_maxrss is in kilobytes, so 204800 gives 200 MB.
    figures.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    figures.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return figures;
}
