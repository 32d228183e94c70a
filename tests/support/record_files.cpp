/*
 * Creates, probes and damages record files for tests, and runs helper programs on pipes.
 * makeRecordFile and waitUntilFileHeld call the record manager through recmanCall with a zeroed
 * 128-byte block that carries the state from create or open through insert to close.
 * damageRecordPages reads the file's page layout through SQLite, closes the database, then writes
 * over pages with a plain stream. ChildProcess spawns a program with its output, and optionally
 * its input, on pipes, and reaps it on kill, wait or destruction.
 */
#include "platform/byte_order.h"
#include "record_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "recman.h"

extern char** environ;

namespace testing_support {

// The length goes first through appendUint16 and the layout bytes follow unchanged, so a 10-byte
// layout gives 12 bytes.
std::string dictionaryBytes(const std::string& spec) {
    std::string out;
    appendUint16(out, static_cast<std::uint32_t>(spec.size()));
    return out + spec;
}

std::int16_t makeRecordFile(const std::string& hostPath, const std::string& spec,
                            const std::vector<std::string>& records) {
    unsigned char block[128] = {};
    std::string specBuffer = spec;
    std::uint32_t length = static_cast<std::uint32_t>(specBuffer.size());
    std::string name = hostPath;
    // The name buffer is padded with NULs to 256 bytes, while each call is given the real path
    // length.
    name.resize(256, '\0');
    std::int16_t st = recmanCall(RM_CREATE, block, specBuffer.data(), &length, name.data(),
                                 static_cast<std::int16_t>(hostPath.size()), -1);
    if (st != 0) return st;
    char owner[5] = {'0', '0', '0', '0', 0};
    length = 5;
    st = recmanCall(RM_OPEN, block, owner, &length, name.data(), static_cast<std::int16_t>(hostPath.size()), 0);
    if (st != 0) return st;
    // Inserting stops at the first failing record. The close still runs and its status is dropped,
    // so the result is the create, open or insert status.
    for (const std::string& r : records) {
        std::string data = r;
        unsigned char key[256] = {};
        length = static_cast<std::uint32_t>(data.size());
        st = recmanCall(RM_INSERT, block, data.data(), &length, key, 255, 0);
        if (st != 0) break;
    }
    std::uint32_t none = 0;
    recmanCall(RM_CLOSE, block, nullptr, &none, nullptr, 0, 0);
    return st;
}

std::int16_t waitUntilFileHeld(const std::string& hostPath) {
    std::int16_t status = 0;
    // 200 tries 25 ms apart bound the wait at about 5 seconds, plus the time the calls take.
    for (int i = 0; i < 200; ++i) {
        unsigned char block[128] = {};
        char owner[5] = {'0', '0', '0', '0', 0};
        std::uint32_t length = 5;
        std::string name = hostPath;
        name.resize(256, '\0');
        status = recmanCall(RM_OPEN, block, owner, &length, name.data(), static_cast<std::int16_t>(hostPath.size()), 0);
        // An open that succeeds is closed at once, so the probe never keeps the file itself.
        if (status == 0) recmanCall(RM_CLOSE, block, nullptr, &length, nullptr, 0, 0);
        if (status == RM_STATUS_FILE_LOCKED) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return status;
}

void throwProgramEnded() { throw ProgramEnded{}; }

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool pipeInput) {
    int out[2], in[2] = {-1, -1};
    // Both pipes are close-on-exec so the child inherits only the ends moved onto descriptors 0
    // and 1, which dup2 leaves without that flag. When a pipe cannot be made, the members stay -1.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipeInput && pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (pipeInput) posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // args[0] is used as a path with no PATH search. On failure pid_ stays -1 and started()
    // reports false.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    // Closing this side's copy of the write end lets readLine see end of file once the child
    // exits.
    close(out[1]);
    out_ = out[0];
    if (pipeInput) {
        close(in[0]);
        in_ = in[1];
    }
}

ChildProcess::~ChildProcess() {
    kill();
    if (out_ >= 0) close(out_);
    if (in_ >= 0) close(in_);
}

// Reads one byte at a time, polling 50 ms per round, so nothing after the newline is consumed. On
// timeout or end of file the partial line is returned, and the newline is never included.
std::string ChildProcess::readLine(int timeoutMs) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out_ >= 0 && std::chrono::steady_clock::now() < end) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char ch;
        if (read(out_, &ch, 1) != 1 || ch == '\n') break;
        line += ch;
    }
    return line;
}

void ChildProcess::kill() {
    // Only a started, unreaped child is signalled, and wait then collects it so no zombie remains.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    wait();
}

int ChildProcess::wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    // Clearing pid_ makes a second wait return -1 and keeps the destructor's kill from signalling
    // a reused pid. A child ended by SIGKILL gives 128 + 9 = 137.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool damageRecordPages(const std::string& hostPath, int pages) {
    std::vector<long long> leaves;
    // This value is kept when the page_size query fails.
    int pageSize = 4096;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        pageSize = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    // Leaf pages of the records table are listed in page order; index pages are not included.
    if (sqlite3_prepare_v2(db,
                           "SELECT pageno FROM dbstat WHERE name = 'records' AND pagetype = 'leaf' ORDER BY pageno",
                           -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW) leaves.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    // Three leaves are needed per damaged page. With pages = 3 and 10 leaves, k runs 5, 6, 7, so
    // the leaves at both ends stay untouched.
    if (leaves.size() < static_cast<std::size_t>(3 * pages)) return false;
    std::fstream f(hostPath, std::ios::in | std::ios::out | std::ios::binary);
    // A fixed seed and a linear congruential step make the noise identical on every run.
    unsigned seed = 77;
    for (std::size_t k = leaves.size() / 2; k < leaves.size() / 2 + static_cast<std::size_t>(pages); ++k) {
        std::string noise(static_cast<std::size_t>(pageSize), '\0');
        for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
        // SQLite numbers pages from 1, so page n starts at byte (n - 1) * pageSize.
        f.seekp(static_cast<std::streamoff>((leaves[k] - 1) * pageSize));
        f.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    return static_cast<bool>(f);
}

}  // namespace testing_support
