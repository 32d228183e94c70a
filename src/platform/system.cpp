#include "platform/system.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/files.h"

extern char** environ;

namespace platform {
namespace {

std::optional<LocalTime> fixedClock;

// While a child runs, an ending signal for this program is passed on to it
// and waited for: the child ends first, then this program as the signal
// says, so no child is left drawing over the user's shell.
constexpr int MAX_SIGNAL = 65;
volatile sig_atomic_t runningChild = 0;
volatile sig_atomic_t forwardedSignal = 0;
struct sigaction beforeForwarding[MAX_SIGNAL];
bool forwarding[MAX_SIGNAL];

// How long a child that was passed an ending signal has to end before it
// is killed: it may ignore the signal, and this program must end.
constexpr int CHILD_END_WAIT_MS = 3000;

void forwardToChild(int sig, siginfo_t* info, void*) {
    const pid_t child = static_cast<pid_t>(runningChild);
    if (isFaultSignal(sig) && info != nullptr && info->si_code > 0) {
        // A fault of this program itself: returning would only meet it
        // again. The child is ended, then the fault is left to the
        // handler in place before (the console's gives the terminal back).
        if (child > 0) {
            ::kill(child, SIGTERM);
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
        runningChild = 0;
        ::sigaction(sig, &beforeForwarding[sig], nullptr);
        return;
    }
    forwardedSignal = sig;
    if (child > 0) ::kill(child, sig);
}

std::function<void(int)> sleepHook;
std::function<double()> randomHook;

}  // namespace

bool isFaultSignal(int sig) {
    return sig == SIGILL || sig == SIGTRAP || sig == SIGABRT || sig == SIGBUS || sig == SIGFPE || sig == SIGSEGV ||
           sig == SIGSYS;
}

void forEachEndingSignal(const std::function<void(int)>& action) {
    static const int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                                         SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
                                         SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGPWR,  SIGIO};
    for (int sig : ENDING_SIGNALS) action(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) action(sig);
}

std::string getEnv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? utf8ToCp850(v) : std::string();
}

int changeDirectory(const std::string& systemPath) {
    return ::chdir(hostPath(systemPath).c_str()) == 0 ? 0 : errno;
}

std::string currentDirectory() {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return std::string();
    return utf8ToCp850(buf);
}

LocalTime localNow() {
    if (fixedClock) return *fixedClock;
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm {};
    localtime_r(&t, &tm);
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return lt;
}

void setClock(const LocalTime& fixed) { fixedClock = fixed; }
void resetClock() { fixedClock.reset(); }

std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepMilliseconds(int ms) {
    if (sleepHook) {
        sleepHook(ms);
        return;
    }
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void setSleepHook(std::function<void(int)> hook) { sleepHook = std::move(hook); }

double randomUniform() {
    if (randomHook) return randomHook();
    static std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

void setRandomHook(std::function<double()> hook) { randomHook = std::move(hook); }

int runProgram(const std::vector<std::string>& argv, int* exitCode, const std::string& outputFile) {
    if (exitCode) *exitCode = -1;
    if (argv.empty() || argv[0].empty()) return ENOENT;
    std::vector<std::string> hostArgs;
    hostArgs.reserve(argv.size());
    hostArgs.push_back(hostPath(argv[0]));
    for (std::size_t i = 1; i < argv.size(); ++i) hostArgs.push_back(cp850ToUtf8(argv[i]));
    std::vector<char*> args;
    for (auto& a : hostArgs) args.push_back(a.data());
    args.push_back(nullptr);

    // The forwarding is in place before the child exists, so that a signal
    // arriving meanwhile is not lost; the child starts with the default
    // actions and nothing blocked.
    forwardedSignal = 0;
    runningChild = 0;
    sigset_t passedOn;
    sigemptyset(&passedOn);
    forEachEndingSignal([&](int sig) {
        forwarding[sig] = false;
        struct sigaction current;
        if (sig >= MAX_SIGNAL || ::sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = forwardToChild;
        sigfillset(&sa.sa_mask);
        // Not restarted: the wait for the child must come back to see
        // that a signal was passed on.
        sa.sa_flags = SA_SIGINFO;
        forwarding[sig] = ::sigaction(sig, &sa, &beforeForwarding[sig]) == 0;
        sigaddset(&passedOn, sig);
    });
    auto stopForwarding = [&] {
        runningChild = 0;
        for (int sig = 1; sig < MAX_SIGNAL; ++sig)
            if (forwarding[sig]) ::sigaction(sig, &beforeForwarding[sig], nullptr);
        // A signal that came while the child ran now ends this program as it
        // would have, through the handler in place before (the console's gives
        // the terminal back first).
        const int sig = forwardedSignal;
        forwardedSignal = 0;
        if (sig != 0) ::raise(sig);
    };

    pid_t pid = 0;
    // A program name with a directory is taken as it stands; a bare name is
    // looked up in PATH (posix_spawnp), still without any shell.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string hostOutput = outputFile.empty() ? std::string() : hostPath(outputFile);
    if (!hostOutput.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, hostOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults = passedOn;
    sigemptyset(&none);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        stopForwarding();
        return rc;
    }
    runningChild = pid;
    if (forwardedSignal != 0) ::kill(pid, forwardedSignal);
    int status = 0;
    std::int64_t killAt = -1;
    for (;;) {
        // Once an ending signal was passed on, the child is given a few
        // seconds to end, then killed.
        if (forwardedSignal != 0 && killAt < 0) killAt = steadyMilliseconds() + CHILD_END_WAIT_MS;
        pid_t w = ::waitpid(pid, &status, killAt < 0 ? 0 : WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) {
            const int e = errno;
            stopForwarding();
            return e;
        }
        if (w == 0) {
            if (steadyMilliseconds() >= killAt) ::kill(pid, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    runningChild = 0;  // its process id may now be given to another
    stopForwarding();
    if (exitCode) {
        if (WIFEXITED(status)) *exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status)) *exitCode = 128 + WTERMSIG(status);
    }
    return 0;
}

}  // namespace platform
