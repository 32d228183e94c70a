// loadrun: many terminals at once on one installation. N reader processes
// run lstcobra-report over and over while writer processes keep adding
// receipts dated outside the listed dates through the record manager's
// ordinary insert, one record a call, at a steady pace, for a given time;
// then it checks and measures:
//   - every listing exited 0 and its print file is byte for byte the one
//     made before, with no load;
//   - every record a writer added is in the file afterwards (count and a
//     checksum per writer);
//   - how long one insert call takes (the call alone, timed inside the
//     writer, whose process is started at a higher priority when this
//     program may give it, as root, so that the time shows waits for the
//     data, not for the processor the listings keep busy);
//   - listings per minute, median and 95th-percentile time of one listing,
//     the writers' records per second and the longest insert call;
//   - the whole machine's processor time during the run (every process:
//     listings, writers, this program, a local database server), per
//     listing: C processors cannot finish more than C over it listings a
//     second, however the listings take turns.
//
//   loadrun --bin DIR --root DIR --work DIR [--readers N] [--writers N]
//           [--seconds S] [--from D] [--to D] [--buildings N] [--pace R]
//
// --root is the installation (QUBROOT); --work a directory of its own for
// the readers' terminal directories and logs; --buildings the building
// codes 1..N the writers spread their receipts over (units 0001), so that
// they land inside the listings' walks; --pace the records each writer adds
// a second (20: a module of the suite making receipts one by one, not a
// bulk load). Their receipts are dated in 2031: the listed dates must end
// before. Prints one line of figures (name=value) and exits 0 when nothing
// failed, differed or was lost, 1 otherwise, 2 on bad arguments.
//
// A writer is this program started again as
//   loadrun --writer W --file DATAFILE --run R --buildings N --pace R
// it adds its records until its standard input ends, then prints
// "records=... checksum=... failures=... longest=...".
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "recman.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string bin, root, work;
    int readers = 4;
    int writers = 2;
    double seconds = 5;
    std::string from = "01/01/2023", to = "31/12/2023";
    int buildings = 20;
    double pace = 20;         // records a writer adds a second
    double childLimit = 300;  // a child running longer is killed and counted as failed
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether the file holds exactly `bytes`, read in blocks: a listing's print
// file is megabytes, and the check of every listing under load must take as
// little of the processors the listings share as it can.
bool fileHolds(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    static thread_local std::vector<char> block(1 << 18);
    std::size_t at = 0;
    bool same = true;
    for (;;) {
        const ssize_t n = read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) same = false;
        if (n <= 0) break;
        const std::size_t got = static_cast<std::size_t>(n);
        if (got > bytes.size() - at || std::memcmp(block.data(), bytes.data() + at, got) != 0) {
            same = false;
            break;
        }
        at += got;
    }
    close(fd);
    return same && at == bytes.size();
}

// The environment of a child: ours with the given variables replaced.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& set) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (set.count(name) == 0) env.push_back(entry);
    }
    for (const auto& [name, value] : set) env.push_back(name + "=" + value);
    return env;
}

struct Outcome {
    int exit = -1;  // 128 + signal when a signal ended it
    double seconds = 0;
    double cpu = 0;  // the process's own processor time, user and system
};

// The processor time the whole machine has spent busy so far, and all of
// its time (busy, idle, waiting for the disk, taken by the host), both in
// clock ticks summed over its processors; zeros when /proc/stat is not there.
struct MachineTime {
    unsigned long long busy = 0, all = 0;
};

MachineTime machineTime() {
    MachineTime t;
    std::ifstream in("/proc/stat");
    std::string cpu;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    if (!(in >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal) || cpu != "cpu") return t;
    t.busy = user + nice + system + irq + softirq;
    t.all = t.busy + idle + iowait + steal;
    return t;
}

// A child started: its process and the write end of its standard input.
struct Child {
    pid_t pid = -1;
    int input = -1;
    Clock::time_point start;
};

// Starts a program with stdin from a pipe (its write end in the result) and
// stdout and stderr appended to `log`; pid -1 when it could not start.
// Given a higher priority (where allowed) by `raise`.
Child spawnChild(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log,
                 int raise = 0, const std::string& output = std::string()) {
    Child c;
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return c;
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int outFd = output.empty() ? -1 : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (logFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd >= 0 ? outFd : logFd, 1);
        posix_spawn_file_actions_adddup2(&actions, logFd, 2);
    }
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    c.start = Clock::now();
    const int rc = posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    if (logFd >= 0) close(logFd);
    if (outFd >= 0) close(outFd);
    if (rc != 0) {
        close(in[1]);
        c.pid = -1;
        return c;
    }
    if (raise > 0) setpriority(PRIO_PROCESS, static_cast<id_t>(c.pid), -raise);
    c.input = in[1];
    return c;
}

// Writes `input` whole to the child's stdin and closes it.
void endInput(Child& c, const std::string& input) {
    std::size_t done = 0;
    while (c.input >= 0 && done < input.size()) {
        const ssize_t n = write(c.input, input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (c.input >= 0) close(c.input);
    c.input = -1;
}

// Waits for the child's end, killing it once `limit` seconds have passed
// since its start; notes a failure with its time in `log`.
Outcome awaitChild(Child& c, const std::string& log, double limit) {
    Outcome o;
    if (c.pid < 0) return o;
    // A descriptor of the process becomes readable when it ends.
    const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, c.pid, 0));
    if (pidFd >= 0) {
        pollfd p{pidFd, POLLIN, 0};
        int ready;
        do {
            const double left = limit - std::chrono::duration<double>(Clock::now() - c.start).count();
            ready = left > 0 ? poll(&p, 1, static_cast<int>(left * 1000) + 1) : 0;
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) kill(c.pid, SIGKILL);
        close(pidFd);
    }
    int status = 0;
    rusage usage{};
    while (wait4(c.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    o.seconds = std::chrono::duration<double>(Clock::now() - c.start).count();
    o.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (o.exit != 0) {
        // The log says which run failed and how, after what it wrote.
        const std::string line = "loadrun: exit " + std::to_string(o.exit) + " after " + std::to_string(o.seconds) + " s\n";
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (write(fd, line.data(), line.size()) < 0) {
            }
            close(fd);
        }
    }
    return o;
}

// Runs a program to its end: stdin from `input` (written whole, then
// closed), stdout and stderr appended to `log`. Killed after the limit.
// With `output`, stdout goes to that file instead.
Outcome runChild(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& input, const std::string& log, double limit,
                 const std::string& output = std::string()) {
    Child c = spawnChild(args, env, log, 0, output);
    if (c.pid < 0) return Outcome{};
    endInput(c, input);
    return awaitChild(c, log, limit);
}

// The writers' receipts: 64 bytes, dated in 2031, marked in bytes 40-53
// with the writer, the record's number and the run (records of earlier
// runs on the same file are not counted).
constexpr std::size_t RECEIPT = 64;
const char MARK[] = "LOADW";

unsigned char packed(int twoDigits) { return static_cast<unsigned char>(128 + twoDigits); }

std::string writerReceipt(int writer, std::uint32_t n, int buildings, std::uint32_t run) {
    std::string r(RECEIPT, ' ');
    const int building = 1 + static_cast<int>((n * 37u + static_cast<unsigned>(writer) * 11u) %
                                              static_cast<unsigned>(buildings));
    r[0] = static_cast<char>(packed(building / 100));
    r[1] = static_cast<char>(packed(building % 100));
    r[2] = static_cast<char>(packed(0));
    r[3] = static_cast<char>(packed(1));
    const int month = 1 + static_cast<int>(n % 12), day = 1 + static_cast<int>(n % 28);
    for (int at : {4, 9}) {
        r[at] = static_cast<char>(packed(20));
        r[at + 1] = static_cast<char>(packed(31));
        r[at + 2] = static_cast<char>(packed(month));
        r[at + 3] = static_cast<char>(packed(day));
    }
    for (int i = 0; i < 4; ++i) r[13 + i] = static_cast<char>((1000 + n) >> (8 * i));
    r[17] = 'C';
    r[38] = 'P';
    std::memcpy(&r[40], MARK, 5);
    r[45] = static_cast<char>('0' + writer);
    for (int i = 0; i < 4; ++i) r[46 + i] = static_cast<char>(n >> (8 * i));
    for (int i = 0; i < 4; ++i) r[50 + i] = static_cast<char>(run >> (8 * i));
    return r;
}

std::uint64_t fnv(const std::string& bytes) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
    return h;
}

struct WriterTally {
    std::uint64_t records = 0;
    std::uint64_t checksum = 0;  // sum of the records' hashes: order does not matter
    std::uint64_t failures = 0;
    double longest = 0;
};

struct ReaderTally {
    std::vector<double> times;
    std::vector<double> cpu;
    std::uint64_t failures = 0;   // exit code other than 0
    std::uint64_t differing = 0;  // print file not the one made with no load
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size()) + 0.999999);
    if (i > 0) --i;
    return v[std::min(i, v.size() - 1)];
}

int usage() {
    std::fputs("usage: loadrun --bin DIR --root DIR --work DIR [--readers N] [--writers N] [--seconds S]\n"
               "               [--from DD/MM/YYYY] [--to DD/MM/YYYY] [--buildings N] [--pace RECORDS_A_SECOND]\n",
               stderr);
    return 2;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (a == "--bin") o.bin = v;
        else if (a == "--root") o.root = v;
        else if (a == "--work") o.work = v;
        else if (a == "--readers") o.readers = std::atoi(v);
        else if (a == "--writers") o.writers = std::atoi(v);
        else if (a == "--seconds") o.seconds = std::atof(v);
        else if (a == "--from") o.from = v;
        else if (a == "--to") o.to = v;
        else if (a == "--buildings") o.buildings = std::atoi(v);
        else if (a == "--pace") o.pace = std::atof(v);
        else return false;
    }
    return !o.bin.empty() && !o.root.empty() && !o.work.empty() && o.readers >= 0 && o.readers <= 256 &&
           o.writers >= 0 && o.writers <= 9 && o.seconds > 0 && o.buildings >= 1 && o.buildings <= 9999 &&
           o.pace > 0 && o.pace <= 10000;
}

// A terminal directory of one reader: its session files, its print file.
std::string makeTerminal(const Options& o, const std::string& name) {
    const std::string dir = o.work + "/" + name;
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/Sessio.ini", std::ios::binary)
        << "[Menu]\r\nTitol=FINQUES\r\nNomMenu=LSTCOBRA\r\n[Terminal]\r\nDir=" << dir << "/\r\n";
    std::ofstream(dir + "/VurnTerm.ini", std::ios::binary)
        << "[Sistema]\r\nData=20251231\r\nSortida=PANTALLA\r\nIdioma=CAT\r\n";
    std::filesystem::remove(dir + "/qubprint.tmp");
    return dir;
}

// The writer: opens the file as any program of the suite does and adds its
// records one insert call each, `pace` a second, until its standard input
// ends; the time of each call is its own (start to return).
int writerMain(int argc, char** argv) {
    int writer = -1, buildings = 0;
    double pace = 0;
    std::string file;
    std::uint32_t run = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const char* v = argv[i + 1];
        if (a == "--writer") writer = std::atoi(v);
        else if (a == "--file") file = v;
        else if (a == "--run") run = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10));
        else if (a == "--buildings") buildings = std::atoi(v);
        else if (a == "--pace") pace = std::atof(v);
        else return usage();
    }
    if (writer < 0 || writer > 9 || file.empty() || buildings < 1 || pace <= 0) return usage();
    unsigned char block[128] = {};
    char owner[5] = {'0', '0', '0', '0', '\0'};
    std::uint32_t ownerLength = 5;
    std::int16_t st = recmanCall(RM_OPEN, block, owner, &ownerLength, file.data(),
                                 static_cast<std::int16_t>(file.size()), 0);
    if (st != RM_STATUS_OK) {
        std::fprintf(stderr, "loadrun: writer %d: open %s: status %d\n", writer, file.c_str(), st);
        return 1;
    }
    WriterTally t;
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / pace));
    auto next = Clock::now();
    for (std::uint32_t n = 0;; ++n) {
        // Until the next record is due, or the end of the input says stop.
        const auto now = Clock::now();
        const long waitMs = next > now ? static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) : 0;
        pollfd p{0, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(waitMs));
        if (ready > 0) {
            char byte;
            if (read(0, &byte, 1) <= 0) break;
        }
        std::string r = writerReceipt(writer, n, buildings, run);
        unsigned char key[256] = {};
        std::uint32_t length = static_cast<std::uint32_t>(r.size());
        const auto start = Clock::now();
        st = recmanCall(RM_INSERT, block, r.data(), &length, key, 255, 0);
        t.longest = std::max(t.longest, std::chrono::duration<double>(Clock::now() - start).count());
        if (st == RM_STATUS_OK) {
            ++t.records;
            t.checksum += fnv(r);
        } else {
            ++t.failures;
            std::fprintf(stderr, "loadrun: writer %d: record %u refused: status %d\n", writer, n, st);
        }
        // A writer behind its pace goes on at it from now, without a burst.
        next = std::max(next + interval, Clock::now());
    }
    recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
    std::printf("records=%llu checksum=%llu failures=%llu longest=%.6f\n", static_cast<unsigned long long>(t.records),
                static_cast<unsigned long long>(t.checksum), static_cast<unsigned long long>(t.failures), t.longest);
    return 0;
}

// The last "records=..." line a writer printed, read into its tally; false
// when there is none.
bool readWriterTally(const std::string& path, WriterTally& t) {
    std::istringstream lines(readFile(path));
    std::string line, last;
    while (std::getline(lines, line)) {
        if (line.rfind("records=", 0) == 0) last = line;
    }
    unsigned long long records = 0, checksum = 0, failures = 0;
    double longest = 0;
    if (std::sscanf(last.c_str(), "records=%llu checksum=%llu failures=%llu longest=%lf", &records, &checksum,
                    &failures, &longest) != 4) {
        return false;
    }
    t.records = records;
    t.checksum = checksum;
    t.failures = failures;
    t.longest = longest;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--writer") return writerMain(argc, argv);
    Options o;
    if (!parse(argc, argv, o)) return usage();
    signal(SIGPIPE, SIG_IGN);
    std::filesystem::create_directories(o.work);
    if (o.root.back() != '/') o.root += '/';
    const std::string report = o.bin + "/lstcobra-report";
    const std::string qubrec = o.bin + "/qubrec";
    const std::string collections = o.root + "DADES/CobramV.dat";
    const std::vector<std::string> listingArgs = {report, "--from", o.from, "--to", o.to,
                                                  "--first-building", "1", "--last-building", "9999"};
    auto readerEnv = [&](const std::string& terminal) {
        return childEnvironment({{"QUBROOT", o.root}, {"QUBEXE", o.bin + "/"}, {"QUBTMP", terminal + "/"}});
    };

    // The listing with no load: the bytes every listing under load must
    // give, and the time of one listing alone (median of three).
    const std::string refTerminal = makeTerminal(o, "reference");
    std::vector<double> alone, aloneCpu;
    std::string reference;
    for (int i = 0; i < 3; ++i) {
        const Outcome r = runChild(listingArgs, readerEnv(refTerminal), "", o.work + "/reference.log", o.childLimit);
        if (r.exit != 0) {
            std::fprintf(stderr, "loadrun: the listing with no load failed (exit %d): see %s/reference.log\n", r.exit,
                         o.work.c_str());
            return 1;
        }
        alone.push_back(r.seconds);
        aloneCpu.push_back(r.cpu);
        const std::string bytes = readFile(refTerminal + "/qubprint.tmp");
        if (i > 0 && bytes != reference) {
            std::fprintf(stderr, "loadrun: two listings with no load differ\n");
            return 1;
        }
        reference = bytes;
    }
    if (reference.empty()) {
        std::fprintf(stderr, "loadrun: the listing with no load is empty: nothing to compare\n");
        return 1;
    }

    std::vector<ReaderTally> readers(static_cast<std::size_t>(o.readers));
    std::vector<WriterTally> writers(static_cast<std::size_t>(o.writers));
    std::atomic<bool> stop{false};
    const std::uint32_t run = static_cast<std::uint32_t>(
        std::chrono::system_clock::now().time_since_epoch().count() ^ (static_cast<long>(getpid()) << 16));
    const auto start = Clock::now();
    const MachineTime machineAtStart = machineTime();
    std::vector<std::thread> threads;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (int w = 0; w < o.writers; ++w) {
        threads.emplace_back([&, w] {
            WriterTally& t = writers[static_cast<std::size_t>(w)];
            const std::string log = o.work + "/writer" + std::to_string(w) + ".log";
            const std::string out = o.work + "/writer" + std::to_string(w) + ".out";
            Child c = spawnChild({self, "--writer", std::to_string(w), "--file", collections, "--run",
                                  std::to_string(run), "--buildings", std::to_string(o.buildings), "--pace",
                                  std::to_string(o.pace)},
                                 childEnvironment({}), log, 5, out);
            while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            endInput(c, "");
            const Outcome end = awaitChild(c, log, o.seconds + o.childLimit);
            if (end.exit != 0 || !readWriterTally(out, t)) ++t.failures;
        });
    }
    for (int i = 0; i < o.readers; ++i) {
        threads.emplace_back([&, i] {
            ReaderTally& t = readers[static_cast<std::size_t>(i)];
            const std::string terminal = makeTerminal(o, "reader" + std::to_string(i));
            const auto env = readerEnv(terminal);
            const std::string log = o.work + "/reader" + std::to_string(i) + ".log";
            while (!stop.load()) {
                std::filesystem::remove(terminal + "/qubprint.tmp");
                const Outcome out = runChild(listingArgs, env, "", log, o.childLimit);
                if (out.exit != 0) {
                    ++t.failures;
                    continue;
                }
                t.times.push_back(out.seconds);
                t.cpu.push_back(out.cpu);
                if (!fileHolds(terminal + "/qubprint.tmp", reference)) {
                    ++t.differing;
                    std::filesystem::copy_file(terminal + "/qubprint.tmp",
                                               o.work + "/differing" + std::to_string(i) + ".tmp",
                                               std::filesystem::copy_options::overwrite_existing);
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    stop = true;
    for (std::thread& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const MachineTime machineAtEnd = machineTime();

    // Every writer's records must be there: count and checksum per writer,
    // from a dump of the whole file.
    const std::string dumpFile = o.work + "/collections.dump";
    std::filesystem::remove(dumpFile);
    const Outcome dump = runChild({qubrec, "dump", collections}, childEnvironment({}), "", o.work + "/dump.log",
                                  o.childLimit, dumpFile);
    std::vector<WriterTally> found(static_cast<std::size_t>(o.writers));
    const std::string dumped = readFile(dumpFile);
    for (std::size_t at = 0; at + RECEIPT <= dumped.size(); at += RECEIPT) {
        if (std::memcmp(dumped.data() + at + 40, MARK, 5) != 0 ||
            std::memcmp(dumped.data() + at + 50, writerReceipt(0, 0, 1, run).data() + 50, 4) != 0) {
            continue;
        }
        const int w = dumped[at + 45] - '0';
        if (w < 0 || w >= o.writers) continue;
        ++found[static_cast<std::size_t>(w)].records;
        found[static_cast<std::size_t>(w)].checksum += fnv(dumped.substr(at, RECEIPT));
    }
    std::filesystem::remove(dumpFile);

    std::vector<double> times, cpu;
    std::uint64_t failures = 0, differing = 0, written = 0, writeFailures = 0, lost = 0;
    double longestWrite = 0;
    for (const ReaderTally& t : readers) {
        times.insert(times.end(), t.times.begin(), t.times.end());
        cpu.insert(cpu.end(), t.cpu.begin(), t.cpu.end());
        failures += t.failures;
        differing += t.differing;
    }
    for (std::size_t w = 0; w < writers.size(); ++w) {
        written += writers[w].records;
        writeFailures += writers[w].failures;
        longestWrite = std::max(longestWrite, writers[w].longest);
        if (found[w].records != writers[w].records || found[w].checksum != writers[w].checksum) {
            lost += writers[w].records > found[w].records ? writers[w].records - found[w].records : 1;
        }
    }
    const double machineBusySeconds =
        static_cast<double>(machineAtEnd.busy - machineAtStart.busy) / static_cast<double>(sysconf(_SC_CLK_TCK));
    const double machineCpu = times.empty() ? 0.0 : machineBusySeconds / static_cast<double>(times.size());
    const double machineBusy = machineAtEnd.all > machineAtStart.all
                                   ? static_cast<double>(machineAtEnd.busy - machineAtStart.busy) /
                                         static_cast<double>(machineAtEnd.all - machineAtStart.all)
                                   : 0.0;
    std::printf("readers=%d writers=%d seconds=%.1f listings=%zu per_minute=%.1f median=%.3f p95=%.3f alone=%.3f "
                "cpu_median=%.3f cpu_alone=%.3f machine_cpu=%.3f machine_busy=%.2f "
                "written=%llu written_per_second=%.1f longest_write=%.3f failures=%llu differing=%llu "
                "write_failures=%llu lost=%llu dump=%d\n",
                o.readers, o.writers, elapsed, times.size(), static_cast<double>(times.size()) * 60.0 / elapsed,
                percentile(times, 0.5), percentile(times, 0.95), percentile(alone, 0.5),
                percentile(cpu, 0.5), percentile(aloneCpu, 0.5), machineCpu, machineBusy,
                static_cast<unsigned long long>(written), static_cast<double>(written) / elapsed, longestWrite,
                static_cast<unsigned long long>(failures), static_cast<unsigned long long>(differing),
                static_cast<unsigned long long>(writeFailures), static_cast<unsigned long long>(lost), dump.exit);
    const bool ok = failures == 0 && differing == 0 && writeFailures == 0 && lost == 0 && dump.exit == 0 &&
                    (o.readers == 0 || !times.empty());
    return ok ? 0 : 1;
}
