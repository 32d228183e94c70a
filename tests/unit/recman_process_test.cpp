// The record manager between processes, and the qubrec tool: record locks
// held by another process, a bulk load holding the file, a load killed half
// way, readers during another process's write transaction. On both back
// ends: the server's cases run when LSTCOBRA_PG names a server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pg_backend.h"
#include "platform/byte_order.h"
#include "platform/tempfiles.h"
#include "recman.h"
#include "recman_pg.h"
#include "recman_spec_builder.h"

extern char** environ;

namespace {

using recman_test::SpecBuilder;

const std::string QUBREC = std::string(LSTCOBRA_BIN_DIR) + "/qubrec";

struct Child {
    pid_t pid = -1;
    int in = -1;   // its standard input, for writing
    int out = -1;  // its standard output, for reading
    int err = -1;  // its standard error, for reading
};

Child spawn(const std::vector<std::string>& args) {
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Child c;
    const int rc = posix_spawnp(&c.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << args[0];
    close(in[0]);
    close(out[1]);
    close(err[1]);
    c.in = in[1];
    c.out = out[0];
    c.err = err[0];
    signal(SIGPIPE, SIG_IGN);
    return c;
}

// Reads what the descriptor gives until a newline or the timeout.
std::string readLine(int fd, int timeoutMs) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char ch;
        if (read(fd, &ch, 1) != 1) break;
        if (ch == '\n') break;
        line += ch;
    }
    return line;
}

std::string readAll(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    return s;
}

// False when the reader has gone (a child that ends before reading all of
// its input, as a refused load does).
bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int finish(Child& c) {
    if (c.in >= 0) close(c.in);
    c.in = -1;
    int status = 0;
    waitpid(c.pid, &status, 0);
    if (c.out >= 0) close(c.out);
    if (c.err >= 0) close(c.err);
    c.out = c.err = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct RunResult {
    int exit = -1;
    std::string out, err;
};

// Runs a program to its end with the given standard input.
RunResult run(const std::vector<std::string>& args, const std::string& input = "") {
    Child c = spawn(args);
    std::thread feeder([&] {
        writeAll(c.in, input);  // the child may end without reading it all
        close(c.in);
    });
    RunResult r;
    std::thread errReader([&] { r.err = readAll(c.err); });
    r.out = readAll(c.out);
    feeder.join();
    errReader.join();
    c.in = -1;
    r.exit = finish(c);
    return r;
}

class RecmanProcessTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (onServer() && recman_test::pgServer().empty()) GTEST_SKIP() << recman_test::PG_SKIP_MESSAGE;
        char templ[] = "/tmp/recman_proc_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        file = dir + "/Cobram.dat";
        if (onServer()) table = tables.link(file);
        // 12-byte records: key 0 = bytes 1-4 unique, key 1 = bytes 5-8 binary with duplicates.
        spec = SpecBuilder(12).key({{1, 4, 0}}).key({{5, 4, RM_SEGMENT_BINARY | RM_SEGMENT_DUPLICATES}}).build();
        std::string dict;
        appendUint16(dict, static_cast<std::uint32_t>(spec.size()));
        dict += spec;
        dict += std::string(200, ' ');
        dictionary = dir + "/Cobram.xdf";
        std::ofstream(dictionary, std::ios::binary) << dict;
    }
    void TearDown() override {
        recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
        if (onServer()) tables.drop();
        if (!dir.empty()) std::filesystem::remove_all(dir);
        if (sessionSet) {
            if (savedQubtmp.has_value()) setenv("QUBTMP", savedQubtmp->c_str(), 1); else unsetenv("QUBTMP");
        }
    }

    // The programs started from here on get a session in the given language
    // (VurnTerm.ini [Sistema] Idioma), or none for nullptr.
    void useLanguage(const char* language) {
        const std::string sessionDir = dir + "/session";
        if (!sessionSet) {
            const char* saved = std::getenv("QUBTMP");
            if (saved != nullptr) savedQubtmp = saved;
            std::filesystem::create_directories(sessionDir);
            setenv("QUBTMP", (sessionDir + "/").c_str(), 1);
            sessionSet = true;
        }
        std::filesystem::remove(sessionDir + "/VurnTerm.ini");
        if (language != nullptr)
            std::ofstream(sessionDir + "/VurnTerm.ini") << "[Sistema]\r\nIdioma=" << language << "\r\n";
    }

    bool onServer() const { return GetParam() == "pgsql"; }

    // Makes the file again, empty (nobody may have it open).
    std::int16_t recreate() {
        std::string data = spec, name = file;
        std::uint32_t length = static_cast<std::uint32_t>(data.size());
        unsigned char block[128] = {};
        return recmanCall(RM_CREATE, block, data.data(), &length, name.data(),
                          static_cast<std::int16_t>(name.size()), 0);
    }
    // A lock of a process that ended goes with it; on the server as soon
    // as the server has seen the connection close, so give it a moment.
    template <typename F>
    static std::int16_t soon(F attempt, std::int16_t busy) {
        std::int16_t st = attempt();
        for (int i = 0; i < 100 && st == busy; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            st = attempt();
        }
        return st;
    }

    // Record codes are 4-byte big-endian numbers: byte order is number order.
    static std::string code(unsigned n) {
        std::string c;
        for (int i = 3; i >= 0; --i) c += static_cast<char>(n >> (8 * i));
        return c;
    }
    static std::string record(unsigned n, unsigned group) {
        std::string r = code(n);
        for (int i = 0; i < 4; ++i) r += static_cast<char>(group >> (8 * i));
        r += "tail";
        return r;
    }
    static std::string records(unsigned from, unsigned count) {
        std::string s;
        for (unsigned i = from; i < from + count; ++i) s += record(i, i % 13);
        return s;
    }

    std::int16_t open(unsigned char* block) {
        char owner[5] = {'0', '0', '0', '0', '\0'};
        std::uint32_t length = 5;
        std::string name = file;
        return recmanCall(RM_OPEN, block, owner, &length, name.data(), static_cast<std::int16_t>(name.size()), 0);
    }
    std::int16_t read(unsigned char* block, std::int16_t op, std::string key, std::string* out = nullptr) {
        char data[64];
        std::uint32_t length = sizeof data;
        key.resize(256, '\0');
        const std::int16_t st = recmanCall(op, block, data, &length, key.data(), 255, 0);
        if (out != nullptr) out->assign(data, st == 0 ? length : 0);
        return st;
    }
    std::int16_t insert(unsigned char* block, std::string r) {
        std::uint32_t length = static_cast<std::uint32_t>(r.size());
        char key[256];
        return recmanCall(RM_INSERT, block, r.data(), &length, key, 255, 0);
    }
    // Records in the file, walking key 0.
    int count(unsigned char* block) {
        int n = 0;
        std::int16_t st = read(block, RM_GET_FIRST, "");
        while (st == RM_STATUS_OK) {
            ++n;
            st = read(block, RM_GET_NEXT, "");
        }
        EXPECT_EQ(st, RM_STATUS_END_OF_FILE);
        return n;
    }

    std::string dir, file, spec, dictionary;
    std::string table;  // on the server
    recman_test::PgTables tables;
    bool sessionSet = false;
    std::optional<std::string> savedQubtmp;
};

TEST_P(RecmanProcessTest, QubrecCreateLoadStatDump) {
    RunResult r = run({QUBREC, "create", file, dictionary});
    ASSERT_EQ(r.exit, 0) << r.err;
    r = run({QUBREC, "create", file, dictionary});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("(59): el fitxer ja existeix"), std::string::npos) << r.err;

    // Loaded in reverse order, dumped in key order.
    std::string input, inOrder;
    for (unsigned i = 0; i < 50; ++i) {
        input = record(i, i % 3) + input;
        inOrder += record(i, i % 3);
    }
    r = run({QUBREC, "load", file}, input);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "50 records loaded\n");
    r = run({QUBREC, "dump", file});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, inOrder);
    // Key 1: groups 0, 1, 2, each in insertion order (descending numbers).
    r = run({QUBREC, "dump", file, "--key", "1"});
    ASSERT_EQ(r.exit, 0) << r.err;
    ASSERT_EQ(r.out.size(), 50u * 12);
    EXPECT_EQ(r.out.substr(0, 12), record(48, 0));
    EXPECT_EQ(r.out.substr(12, 12), record(45, 0));
    r = run({QUBREC, "stat", file});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out,
              "record length: 12\nrecords: 50\nkeys: 2\n"
              "key 0: unique\n  segment 1: position 1, length 4, flags 0x0000\n"
              "key 1: duplicates\n  segment 1: position 5, length 4, flags 0x0005, binary\n");

    // All or nothing: a duplicate on the unique key, a short last record.
    r = run({QUBREC, "load", file}, records(100, 5) + record(2, 0));
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("registre 6 (5): clau duplicada; no s'ha carregat res"), std::string::npos) << r.err;
    r = run({QUBREC, "load", file}, records(100, 5) + "short");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("registre 6 (22): registre massa curt"), std::string::npos) << r.err;
    // Deep in a long load, and between two records of the same load.
    r = run({QUBREC, "load", file}, records(1000, 69) + record(7, 0) + records(2000, 100));
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("registre 70 (5): clau duplicada"), std::string::npos) << r.err;
    r = run({QUBREC, "load", file}, records(1000, 40) + record(1010, 0) + records(2000, 100));
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("registre 41 (5): clau duplicada"), std::string::npos) << r.err;
    r = run({QUBREC, "stat", file});
    EXPECT_NE(r.out.find("records: 50\n"), std::string::npos) << r.out;
    // Output that cannot be written is a failure, not a silent success.
    for (const char* command : {"stat", "dump"}) {
        const std::string line = QUBREC + " " + command + " " + file + " >/dev/full 2>/dev/null";
        EXPECT_NE(std::system(line.c_str()), 0) << command;
    }

    // Failures of every command say what went wrong, with a non-zero exit.
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{QUBREC}, 2, "\xC3\xBAs: qubrec create"},
        {{QUBREC, "frobnicate", file}, 2, "\xC3\xBAs: qubrec create"},
        {{QUBREC, "stat", dir + "/none.dat"}, 1, "none.dat (12): el fitxer no existeix"},
        {{QUBREC, "dump", dictionary}, 1, "(30): no \xC3\xA9s un fitxer de dades"},
        {{QUBREC, "dump", file, "--key", "x"}, 2, "--key"},
        {{QUBREC, "dump", file, "--key", "5"}, 1, "(6): no hi ha aquesta clau"},
        {{QUBREC, "load", file, dir + "/none.raw"}, 1, "none.raw: el fitxer no existeix"},
        {{QUBREC, "create", dir + "/new.dat", dir + "/none.xdf"}, 1, "none.xdf: el fitxer no existeix"},
        {{QUBREC, "create", dir + "/new.dat", file + "-lock"}, 1, ""},
        {{QUBREC, "lock", file, "0", "1"}, 2, "POSICI\xC3\x93 ha de ser"},
        {{QUBREC, "lock", file, "9999", "1"}, 1, "(43): no hi ha cap registre en aquesta posici\xC3\xB3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "none");
        r = run(c.args);
        EXPECT_EQ(r.exit, c.exit) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(r.err.empty());
    }
}

// qubrec insert adds records one by one, each committed on its own: what
// another process reads sees each one while the insert is still running,
// and a refused record leaves the ones before it in the file.
TEST_P(RecmanProcessTest, QubrecInsertWritesEachRecordOnItsOwn) {
    ASSERT_EQ(run({QUBREC, "create", file, dictionary}).exit, 0);
    ASSERT_EQ(run({QUBREC, "load", file}, records(0, 5)).exit, 0);
    unsigned char block[128] = {};
    ASSERT_EQ(open(block), RM_STATUS_OK);

    // A record lock held by another process does not stand in an insert's
    // way, and an insert takes no hold on the file: each record is there
    // for readers before the next one has been written.
    Child holder = spawn({QUBREC, "lock", file, "2", "30"});
    ASSERT_EQ(readLine(holder.out, 20000), "locked 2");
    Child inserter = spawn({QUBREC, "insert", file});
    for (unsigned i = 100; i < 103; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(writeAll(inserter.in, record(i, 7)));
        EXPECT_EQ(soon([&] { return read(block, RM_GET_EQUAL, code(i)); }, RM_STATUS_KEY_NOT_FOUND),
                  RM_STATUS_OK);
    }
    close(inserter.in);
    inserter.in = -1;
    EXPECT_EQ(readLine(inserter.out, 20000), "3 records inserted");
    EXPECT_EQ(finish(inserter), 0);
    kill(holder.pid, SIGTERM);
    finish(holder);

    // From a file; then the refusals: a duplicate on the unique key, a short
    // last record, a file that is not there. The records before the refused
    // one stay, the ones after it are not written.
    const std::string raw = dir + "/insert.raw";
    std::ofstream(raw, std::ios::binary) << records(200, 4);
    RunResult r = run({QUBREC, "insert", file, raw});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "4 records inserted\n");
    struct Case {
        std::string input;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {records(300, 2) + record(3, 0) + record(302, 0), "2 records inserted\n",
         "qubrec: insert " + file + ": registre 3 (5): clau duplicada\n"},
        {record(400, 0) + "short", "1 records inserted\n",
         "qubrec: insert " + file + ": registre 2 (22): registre massa curt\n"},
        {"", "0 records inserted\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        r = run({QUBREC, "insert", file}, c.input);
        EXPECT_EQ(r.exit, c.err.empty() ? 0 : 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(count(block), 5 + 3 + 4 + 2 + 1);
    std::string got;
    EXPECT_EQ(read(block, RM_GET_EQUAL, code(301), &got), RM_STATUS_OK);
    EXPECT_EQ(read(block, RM_GET_EQUAL, code(302)), RM_STATUS_KEY_NOT_FOUND);
    r = run({QUBREC, "insert", dir + "/none.dat"}, record(500, 0));
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("none.dat (12): el fitxer no existeix"), std::string::npos) << r.err;
    r = run({QUBREC, "insert", file, dir + "/none.raw"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("none.raw: el fitxer no existeix"), std::string::npos) << r.err;
}

// A walk that has read records ahead, and lookups answered from rows read
// before, see a record written outside the record manager (SQL typed by
// hand) as soon as it is committed.
TEST_P(RecmanProcessTest, ReadsAheadSeeAWriteMadeOutsideTheRecordManager) {
    if (onServer()) GTEST_SKIP() << "on the server a trigger announces every write";
    ASSERT_EQ(run({QUBREC, "create", file, dictionary}).exit, 0);
    std::string even;
    for (unsigned i = 0; i < 100; i += 2) even += record(i, 1);
    ASSERT_EQ(run({QUBREC, "load", file}, even).exit, 0);
    unsigned char walk[128] = {}, lookups[128] = {};
    ASSERT_EQ(open(walk), RM_STATUS_OK);
    ASSERT_EQ(open(lookups), RM_STATUS_OK);
    std::string got;
    ASSERT_EQ(read(walk, RM_GET_FIRST, "", &got), RM_STATUS_OK);
    ASSERT_EQ(read(walk, RM_GET_NEXT, "", &got), RM_STATUS_OK);
    EXPECT_EQ(got, record(2, 1));
    for (unsigned i = 10; i < 30; i += 2) ASSERT_EQ(read(lookups, RM_GET_EQUAL, code(i)), RM_STATUS_OK);
    EXPECT_EQ(read(lookups, RM_GET_EQUAL, code(31)), RM_STATUS_KEY_NOT_FOUND);
    const RunResult r = run({"sqlite3", file},
                            "INSERT INTO records(data, k0, k1) VALUES (x'000000030200000074616966', x'00000003', "
                            "x'00000002'), (x'0000001f0200000074616966', x'0000001f', x'00000002');\n");
    ASSERT_EQ(r.exit, 0) << r.err;
    ASSERT_EQ(read(walk, RM_GET_NEXT, "", &got), RM_STATUS_OK);
    EXPECT_EQ(got, code(3) + std::string("\x02\0\0\0taif", 8));
    EXPECT_EQ(read(lookups, RM_GET_EQUAL, code(31)), RM_STATUS_OK);
}

// The number of records an open's statistics give counts what every other
// program wrote before it: a bulk load, inserts of another process one at a
// time, a delete of another open; on the server also SQL typed by hand. An
// open keeps its number up with its own inserts and deletes.
TEST_P(RecmanProcessTest, StatisticsCountWhatOthersWrote) {
    ASSERT_EQ(run({QUBREC, "create", file, dictionary}).exit, 0);
    const auto statCount = [this] {
        const RunResult r = run({QUBREC, "stat", file});
        EXPECT_EQ(r.exit, 0) << r.err;
        const std::size_t at = r.out.find("records: ");
        return at == std::string::npos ? -1 : std::atoi(r.out.c_str() + at + 9);
    };
    EXPECT_EQ(statCount(), 0);
    ASSERT_EQ(run({QUBREC, "load", file}, records(0, 40)).exit, 0);
    ASSERT_EQ(run({QUBREC, "insert", file}, records(100, 3)).exit, 0);
    EXPECT_EQ(statCount(), 43);
    unsigned char mine[128] = {};
    ASSERT_EQ(open(mine), RM_STATUS_OK);
    ASSERT_EQ(read(mine, RM_GET_EQUAL, code(7)), RM_STATUS_OK);
    ASSERT_EQ(recmanCall(RM_DELETE, mine, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    ASSERT_EQ(insert(mine, record(200, 1)), RM_STATUS_OK);
    ASSERT_EQ(insert(mine, record(201, 1)), RM_STATUS_OK);
    EXPECT_EQ(insert(mine, record(201, 1)), RM_STATUS_DUPLICATE_KEY);  // refused: counts nothing
    EXPECT_EQ(statCount(), 44);
    unsigned char reply[512];
    std::uint32_t length = sizeof reply;
    ASSERT_EQ(recmanCall(RM_STAT, mine, reply, &length, nullptr, 0, 0), RM_STATUS_OK);
    EXPECT_EQ(getUint32(reply + 6), 44u);
    if (onServer()) {
        // Statements typed by hand, of many rows at once, and a transaction
        // rolled back.
        // The load gave positions 1 to 40; the 8th record was deleted above.
        EXPECT_EQ(recman_test::pgQuery("DELETE FROM rm_" + table + " WHERE pos <= 10; SELECT 'ok'"), "ok");
        EXPECT_EQ(statCount(), 35);
        EXPECT_EQ(recman_test::pgQuery("BEGIN; DELETE FROM rm_" + table + "; ROLLBACK; SELECT 'ok'"), "ok");
        EXPECT_EQ(statCount(), 35);
        // A file whose catalogue row keeps no number (made before it kept
        // one) is counted at the open.
        EXPECT_EQ(recman_test::pgQuery("UPDATE recman_files SET records = NULL WHERE name = '" + table +
                                       "'; SELECT 'ok'"),
                  "ok");
        ASSERT_EQ(run({QUBREC, "insert", file}, records(300, 2)).exit, 0);
        EXPECT_EQ(statCount(), 37);
        EXPECT_EQ(recman_test::pgQuery("TRUNCATE rm_" + table + "; SELECT 'ok'"), "ok");
        EXPECT_EQ(statCount(), 0);
    }
}

// qubrec's messages follow the session's language (Catalan without a
// session); what it prints on standard output for scripts stays the same.
TEST_P(RecmanProcessTest, QubrecSaysWhyInTheSessionsLanguage) {
    ASSERT_EQ(run({QUBREC, "create", file, dictionary}).exit, 0);
    ASSERT_EQ(run({QUBREC, "load", file}, records(0, 3)).exit, 0);
    struct Case {
        const char* language;  // VurnTerm.ini [Sistema] Idioma; none for no session
        const char* notFound;
        const char* usage;
        const char* duplicate;
    };
    const Case cases[] = {
        {nullptr, "none.dat (12): el fitxer no existeix", "\xC3\xBAs: qubrec create FITXER",
         "registre 2 (5): clau duplicada; no s'ha carregat res"},
        {"SPA", "none.dat (12): el fichero no existe", "uso: qubrec create FICHERO",
         "registro 2 (5): clave duplicada; no se ha cargado nada"},
        {"GLG", "none.dat (12): o ficheiro nom existe", "uso: qubrec create FICHEIRO",
         "registo 2 (5): chave duplicada; nom se carregou nada"},
        {"OCI", "none.dat (12): eth fich\xC3\xA8r non exist\xC3\xADs", "\xC3\xBAs: qubrec create FICH\xC3\x88R",
         "registre 2 (5): clau duplicada; non s'a cargat arren"},
    };
    useLanguage(nullptr);
    const std::string statOut = run({QUBREC, "stat", file}).out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language != nullptr ? c.language : "no session");
        useLanguage(c.language);
        RunResult r = run({QUBREC, "stat", dir + "/none.dat"});
        EXPECT_EQ(r.exit, 1);
        EXPECT_NE(r.err.find(c.notFound), std::string::npos) << r.err;
        r = run({QUBREC});
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.err.find(c.usage), 0u) << r.err;
        r = run({QUBREC, "load", file}, records(10, 1) + record(10, 0));
        EXPECT_EQ(r.exit, 1);
        EXPECT_NE(r.err.find(c.duplicate), std::string::npos) << r.err;
        r = run({QUBREC, "stat", file});
        EXPECT_EQ(r.out, statOut);
        EXPECT_NE(r.out.find("records: 3\n"), std::string::npos) << r.out;
    }
}

// The argument errors of dump, lock and link, and the failures of copy, in
// two languages. The copy's temporary file and its target are made to fail
// by a limit on the size of the files qubrec may write.
TEST_P(RecmanProcessTest, QubrecArgumentAndCopyMessagesInTheSessionsLanguage) {
    if (onServer()) GTEST_SKIP() << "the messages are the same on both back ends";
    ASSERT_EQ(run({QUBREC, "create", file, dictionary}).exit, 0);
    ASSERT_EQ(run({QUBREC, "load", file}, records(0, 20000)).exit, 0);
    const std::string copied = dir + "/Copied.dat", newFile = dir + "/New.dat";
    // Without the signal a write over the limit would end qubrec instead of failing.
    struct sigaction ignore = {}, saved = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved);
    const auto limited = [&](const char* bytes, std::vector<std::string> args) {
        args.insert(args.begin(), {"prlimit", std::string("--fsize=") + bytes, "--"});
        return args;
    };
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string catalan, spanish;
    };
    const Case cases[] = {
        {{QUBREC, "dump", file, "--key", "x"}, 2,
         "qubrec: dump: --key pren un n\xC3\xBAmero de clau de 0 a 23\n",
         "qubrec: dump: --key toma un n\xC3\xBAmero de clave de 0 a 23\n"},
        {{QUBREC, "dump", file, "--key", "24"}, 2, "de clau de 0 a 23\n", "de clave de 0 a 23\n"},
        {{QUBREC, "lock", file, "0", "1"}, 2,
         "qubrec: lock: POSICI\xC3\x93 ha de ser una posici\xC3\xB3 de registre (d'1 a 4294967295)\n",
         "qubrec: lock: POSICI\xC3\x93N debe ser una posici\xC3\xB3n de registro (de 1 a 4294967295)\n"},
        {{QUBREC, "lock", file, "4294967296", "1"}, 2, "(d'1 a 4294967295)\n", "(de 1 a 4294967295)\n"},
        {{QUBREC, "lock", file, "1", "86401"}, 2, "qubrec: lock: SEGONS ha de ser un nombre de 0 a 86400\n",
         "qubrec: lock: SEGUNDOS debe ser un n\xC3\xBAmero de 0 a 86400\n"},
        {{QUBREC, "lock", file, "99999", "0"}, 1,
         "qubrec: lock " + file + ": posici\xC3\xB3 99999 (43): no hi ha cap registre en aquesta posici\xC3\xB3\n",
         "qubrec: lock " + file + ": posici\xC3\xB3n 99999 (43): no hay ning\xC3\xBAn registro en esa posici\xC3\xB3n\n"},
        {{QUBREC, "link", file, "host=db", "cobram"}, 1,
         "qubrec: link " + file + ": ja hi ha un fitxer de dades; primer moveu-lo amb qubrec copy a un enlla\xC3\xA7 "
         "d'un altre nom\n",
         "qubrec: link " + file + ": ya hay un fichero de datos; antes mu\xC3\xA9valo con qubrec copy a un enlace "
         "de otro nombre\n"},
        {{QUBREC, "link", newFile, "host=db", "Cobram"}, 2,
         "qubrec: link: TAULA pren d'1 a 48 lletres min\xC3\xBAscules, xifres i '_', i SERVIDOR una l\xC3\xADnia\n",
         "qubrec: link: TABLA lleva de 1 a 48 letras min\xC3\xBAsculas, cifras y '_', y SERVIDOR una l\xC3\xADnea\n"},
        {{QUBREC, "copy", dir + "/none.dat", copied}, 1, "qubrec: " + dir + "/none.dat (12): el fitxer no existeix\n",
         "qubrec: " + dir + "/none.dat (12): el fichero no existe\n"},
        {{QUBREC, "copy", file, dictionary}, 1,
         "qubrec: copy: creant " + dictionary + " (59): el fitxer ja existeix\n",
         "qubrec: copy: creando " + dictionary + " (59): el fichero ya existe\n"},
        // 20,000 records of 4 + 12 bytes pass through the temporary file.
        {limited("100000", {QUBREC, "copy", file, copied}), 1,
         "qubrec: copy: no es pot escriure el fitxer temporal\n",
         "qubrec: copy: no se puede escribir el fichero temporal\n"},
        {limited("400000", {QUBREC, "copy", file, copied}), 1,
         "qubrec: copy: carregant " + copied + " (no s'ha creat) (",
         "qubrec: copy: cargando " + copied + " (no se ha creado) ("},
    };
    for (const auto& [language, column] : {std::pair<const char*, int>{nullptr, 0}, {"SPA", 1}}) {
        useLanguage(language);
        for (const Case& c : cases) {
            SCOPED_TRACE((language != nullptr ? language : "CAT") + std::string(" ") + c.args[c.args.size() - 3] +
                         " " + c.args[c.args.size() - 2] + " " + c.args.back());
            const std::string& message = column == 0 ? c.catalan : c.spanish;
            const RunResult r = run(c.args);
            EXPECT_EQ(r.exit, c.exit) << r.err;
            EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
            // Nothing is left half made: a failed copy leaves nothing
            // beside its target, and the data file refused a link stays.
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                EXPECT_EQ(entry.path().filename().string().rfind("Copied.dat", 0), std::string::npos) << entry.path();
            }
            EXPECT_FALSE(std::filesystem::exists(newFile));
            EXPECT_NE(run({QUBREC, "stat", file}).out.find("records: 20000\n"), std::string::npos);
        }
    }
    sigaction(SIGXFSZ, &saved, nullptr);
}

// A copy killed midway leaves its working files beside its target. The next
// copy into that folder removes them, and only them: not a live copy's, nor
// another machine's, nor a name it cannot tell, nor any other file.
TEST_P(RecmanProcessTest, ACopyRemovesWhatKilledCopiesLeftInItsFolder) {
    if (onServer()) GTEST_SKIP() << "a copy onto the server makes no working file";
    ASSERT_EQ(run({QUBREC, "create", file, dictionary}).exit, 0);
    ASSERT_EQ(run({QUBREC, "load", file}, records(0, 50)).exit, 0);
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    const std::string tag = platform::ownerTag();
    const std::string machine = tag.substr(0, tag.rfind('~'));
    const std::string working = dir + "/Old.dat.copy-";
    const std::string killed = working + machine + "~" + std::to_string(dead);
    const std::vector<std::string> removed = {killed, killed + "-wal", killed + "-shm", killed + "-lock"};
    const std::vector<std::string> kept = {
        working + machine + "~" + std::to_string(getpid()),  // a copy still running
        working + "elsewhere~" + std::to_string(dead),       // another machine's
        working + std::to_string(dead),                      // no machine named
        dir + "/Notes.copy-list",
    };
    for (const auto& name : removed) std::ofstream(name) << "half made";
    for (const auto& name : kept) std::ofstream(name) << "kept";

    const RunResult r = run({QUBREC, "copy", file, dir + "/Copied.dat"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(run({QUBREC, "stat", dir + "/Copied.dat"}).out.find("records: 50\n"), std::string::npos);
    for (const auto& name : removed) EXPECT_FALSE(std::filesystem::exists(name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(name)) << name;
}

// qubrec --help explains every command and the link file, in the session's
// language; an unknown command is named before the usage, a known one with
// other arguments only gets the usage.
TEST_P(RecmanProcessTest, QubrecHelpAndUnknownCommandInTheSessionsLanguage) {
    if (onServer()) GTEST_SKIP() << "the messages are the same on both back ends";
    struct Case {
        const char* language;
        std::string help, unknown;
    };
    const Case cases[] = {
        {nullptr, "fa un fitxer de dades buit", "qubrec: ordre desconeguda: frob\n\xC3\xBAs: qubrec create"},
        {"SPA", "crea un fichero de datos vac\xC3\xADo", "qubrec: orden desconocida: frob\nuso: qubrec create"},
        {"GLG", "cria um ficheiro de dados vazio", "qubrec: ordem desconhecida: frob\nuso: qubrec create"},
        {"OCI", "h\xC3\xA8 un fich\xC3\xA8r de donades vuet", "qubrec: ordre desconeishuda: frob\n\xC3\xBAs: qubrec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language != nullptr ? c.language : "CAT");
        useLanguage(c.language);
        RunResult r = run({QUBREC, "--help"});
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (const char* line : {"\n  create ", "\n  stat ", "\n  load ", "\n  dump ", "\n  lock ", "\n  link ",
                                 "\n  copy ", "\n  RECMAN-PGSQL\n  server=host=", "\n  table=", c.help.c_str()}) {
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
        }
        r = run({QUBREC, "frob", file});
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.err.rfind(c.unknown, 0), 0u) << r.err;
        r = run({QUBREC, "stat"});
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.err.find("frob"), std::string::npos);
        EXPECT_EQ(r.err.rfind("qubrec: ", 0), std::string::npos) << r.err;
    }
}

TEST_P(RecmanProcessTest, RecordLockOfAnotherProcessGives84UntilItGoes) {
    ASSERT_EQ(run({QUBREC, "create", file, dictionary}).exit, 0);
    ASSERT_EQ(run({QUBREC, "load", file}, records(0, 3)).exit, 0);
    unsigned char block[128] = {};
    ASSERT_EQ(open(block), RM_STATUS_OK);
    ASSERT_EQ(read(block, RM_GET_EQUAL, code(1)), RM_STATUS_OK);
    unsigned char pos[4];
    std::uint32_t length = 4;
    ASSERT_EQ(recmanCall(RM_GET_POSITION, block, pos, &length, nullptr, 0, 0), RM_STATUS_OK);
    const unsigned position = getUint32(pos);

    Child holder = spawn({QUBREC, "lock", file, std::to_string(position), "60"});
    ASSERT_EQ(readLine(holder.out, 10000), "locked " + std::to_string(position));
    EXPECT_EQ(read(block, RM_GET_EQUAL + RM_LOCK_NOWAIT_BIAS, code(1)), RM_STATUS_RECORD_LOCKED);
    EXPECT_EQ(read(block, RM_GET_EQUAL, code(1)), RM_STATUS_OK);  // reading without a lock
    EXPECT_EQ(read(block, RM_GET_EQUAL + RM_LOCK_NOWAIT_BIAS, code(2)), RM_STATUS_OK);
    // A bulk load is refused while another process holds a record.
    RunResult r = run({QUBREC, "load", file}, records(10, 2));
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("registre 1 (85): en \xC3\xBAs per un altre proc\xC3\xA9s"), std::string::npos) << r.err;
    // The holder dies: the kernel drops its lock.
    kill(holder.pid, SIGKILL);
    EXPECT_EQ(finish(holder), 128 + SIGKILL);
    EXPECT_EQ(soon([&] { return read(block, RM_GET_EQUAL + RM_LOCK_NOWAIT_BIAS, code(1)); }, RM_STATUS_RECORD_LOCKED),
              RM_STATUS_OK);
    // And the other way round: qubrec cannot lock what this process holds.
    r = run({QUBREC, "lock", file, std::to_string(position), "0"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("(84): registre bloquejat per un altre proc\xC3\xA9s"), std::string::npos) << r.err;
    // A reset releases it.
    ASSERT_EQ(recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    r = run({QUBREC, "lock", file, std::to_string(position), "0"});
    EXPECT_EQ(r.exit, 0) << r.err;
}

TEST_P(RecmanProcessTest, BulkLoadHoldsTheFileAndAKilledLoadLeavesWhatWasCommitted) {
    ASSERT_EQ(run({QUBREC, "create", file, dictionary}).exit, 0);
    ASSERT_EQ(run({QUBREC, "load", file}, records(0, 5)).exit, 0);
    unsigned char reader[128] = {};
    ASSERT_EQ(open(reader), RM_STATUS_OK);
    ASSERT_EQ(read(reader, RM_GET_FIRST, ""), RM_STATUS_OK);

    // A load that has read 3 MB of records and waits for more.
    Child loader = spawn({QUBREC, "load", file});
    ASSERT_TRUE(writeAll(loader.in, records(1000, 250000)));
    unsigned char other[128] = {};
    std::int16_t st = RM_STATUS_OK;
    for (int i = 0; i < 200; ++i) {
        st = open(other);
        if (st == RM_STATUS_FILE_LOCKED) break;
        recmanCall(RM_CLOSE, other, nullptr, nullptr, nullptr, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(st, RM_STATUS_FILE_LOCKED);
    EXPECT_EQ(read(reader, RM_GET_NEXT, ""), RM_STATUS_FILE_LOCKED);
    EXPECT_EQ(read(reader, RM_GET_EQUAL, code(3)), RM_STATUS_FILE_LOCKED);
    EXPECT_EQ(insert(reader, record(9999, 1)), RM_STATUS_FILE_LOCKED);
    kill(loader.pid, SIGKILL);
    EXPECT_EQ(finish(loader), 128 + SIGKILL);

    // The file opens and holds exactly what was committed before.
    ASSERT_EQ(soon([&] { return open(other); }, RM_STATUS_FILE_LOCKED), RM_STATUS_OK);
    EXPECT_EQ(count(other), 5);
    EXPECT_EQ(count(reader), 5);
    RunResult r = run({QUBREC, "load", file}, records(1000, 20));
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(count(reader), 25);
}

// Kills loads at different moments, the commit included: the file always
// opens with either all of a load or nothing of it.
TEST_P(RecmanProcessTest, LoadsKilledAtAnyMomentLeaveAWholeFile) {
    ASSERT_EQ(run({QUBREC, "create", file, dictionary}).exit, 0);
    const std::string raw = dir + "/load.raw";
    std::ofstream(raw, std::ios::binary) << records(0, 100000);
    int expected = 0;
    for (int delayMs : {0, 30, 80, 150, 250, 400, 700}) {
        SCOPED_TRACE(delayMs);
        // After a load that got through, start again from an empty file.
        if (expected != 0) {
            ASSERT_EQ(recreate(), RM_STATUS_OK);
            expected = 0;
        }
        Child loader = spawn({QUBREC, "load", file, raw});
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(loader.pid, SIGKILL);
        const int exit = finish(loader);
        unsigned char block[128] = {};
        ASSERT_EQ(soon([&] { return open(block); }, RM_STATUS_FILE_LOCKED), RM_STATUS_OK);
        const int n = count(block);
        EXPECT_TRUE(n == 0 || n == 100000) << n;
        if (exit == 0) {
            EXPECT_EQ(n, 100000);
        }
        expected = n;
        ASSERT_EQ(recmanCall(RM_CLOSE, block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    }
}

// Lookups and walks of this process see what another process commits
// (the server back end reads ahead for lookups in ascending order too).
TEST_P(RecmanProcessTest, ReadsSeeAnotherProcesssCommittedLoad) {
    ASSERT_EQ(run({QUBREC, "create", file, dictionary}).exit, 0);
    std::string even;
    for (unsigned i = 0; i < 400; i += 2) even += record(i, 1);
    ASSERT_EQ(run({QUBREC, "load", file}, even).exit, 0);
    unsigned char block[128] = {};
    ASSERT_EQ(open(block), RM_STATUS_OK);
    // Ascending lookups, so that the back end reads ahead past them.
    for (unsigned i = 0; i < 100; i += 2) ASSERT_EQ(read(block, RM_GET_EQUAL, code(i)), RM_STATUS_OK);
    EXPECT_EQ(read(block, RM_GET_EQUAL, code(101)), RM_STATUS_KEY_NOT_FOUND);
    ASSERT_EQ(read(block, RM_GET_EQUAL, code(100)), RM_STATUS_OK);
    ASSERT_EQ(run({QUBREC, "load", file}, record(101, 2) + record(103, 2)).exit, 0);
    // On the server the notice of the commit follows it by a moment.
    EXPECT_EQ(soon([&] { return read(block, RM_GET_EQUAL, code(101)); }, RM_STATUS_KEY_NOT_FOUND), RM_STATUS_OK);
    std::string got;
    ASSERT_EQ(read(block, RM_GET_NEXT, "", &got), RM_STATUS_OK);
    EXPECT_EQ(got, record(102, 1));
    ASSERT_EQ(read(block, RM_GET_NEXT, "", &got), RM_STATUS_OK);
    EXPECT_EQ(got, record(103, 2));
}

TEST_P(RecmanProcessTest, ReadersDoNotWaitForAnotherProcesssWriteTransaction) {
    ASSERT_EQ(run({QUBREC, "create", file, dictionary}).exit, 0);
    ASSERT_EQ(run({QUBREC, "load", file}, records(0, 10)).exit, 0);
    Child writer = onServer() ? spawn({"psql", "-X", "-q", "-A", "-t", recman_test::pgServer()})
                              : spawn({"sqlite3", file});
    ASSERT_TRUE(writeAll(writer.in,
             onServer() ? "BEGIN;\n"
                          "INSERT INTO rm_" + table + "(data, k0, k1) VALUES "
                          "('\\x0000270f640000007461696c', '\\x0000270f', '\\x00000064');\n"
                          "SELECT 'ready';\n"
                        : "BEGIN IMMEDIATE;\n"
                          "INSERT INTO records(data, k0, k1) VALUES (x'0000270f640000007461696c', x'0000270f', x'00000064');\n"
                          "SELECT 'ready';\n"));
    ASSERT_EQ(readLine(writer.out, 10000), "ready");
    unsigned char block[128] = {};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(open(block), RM_STATUS_OK);
    EXPECT_EQ(count(block), 10);
    EXPECT_EQ(read(block, RM_GET_EQUAL, code(9999)), RM_STATUS_KEY_NOT_FOUND);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_TRUE(writeAll(writer.in, "COMMIT;\nSELECT 'done';\n"));
    ASSERT_EQ(readLine(writer.out, 10000), "done");
    // Committed: seen (on the server once its notice has come).
    std::string got;
    EXPECT_EQ(soon([&] { return read(block, RM_GET_EQUAL, code(9999), &got); }, RM_STATUS_KEY_NOT_FOUND),
              RM_STATUS_OK);
    EXPECT_EQ(got, code(9999) + std::string("\x64\0\0\0tail", 8));
    EXPECT_EQ(finish(writer), 0);
}

// Cases of the server back end alone. A server that stops while a terminal
// walks a file: the walk ends with status 2 instead of waiting, and a new
// open says the same at once.
class RecmanServerProcessTest : public RecmanProcessTest {
protected:
    void TearDown() override {
        recmanSetWaitProcedure(nullptr);
        recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
        RecmanProcessTest::TearDown();
    }
    // The test's file on the test's own server, with `count` records.
    std::string fileOnOwnServer(unsigned count) {
        const std::string server = own.start();
        EXPECT_NE(server, "");
        tables.link(file, server);
        EXPECT_EQ(run({QUBREC, "create", file, dictionary}).exit, 0);
        EXPECT_EQ(run({QUBREC, "load", file}, records(0, count)).exit, 0);
        return server;
    }
    std::int16_t lockedRead(unsigned char* block, const std::string& key) {
        return read(block, static_cast<std::int16_t>(RM_GET_EQUAL + RM_LOCK_NOWAIT_BIAS), key);
    }
    recman_test::OwnServer own;
};

// A server stopped and started again on the same address under open files:
// while it is away every call gives 2 with the words of the failure; the
// first call after it is back connects again and works, and the record lock
// the open held is taken again.
TEST_P(RecmanServerProcessTest, AServerRestartedUnderOpenFilesIsConnectedToAgain) {
    const std::string server = fileOnOwnServer(50);
    unsigned char block[128] = {}, other[128] = {};
    ASSERT_EQ(open(block), RM_STATUS_OK);
    ASSERT_EQ(open(other), RM_STATUS_OK);
    ASSERT_EQ(lockedRead(block, code(5)), RM_STATUS_OK);
    ASSERT_EQ(read(block, RM_GET_EQUAL, code(1)), RM_STATUS_OK);

    ASSERT_TRUE(own.stop());
    EXPECT_EQ(read(block, RM_GET_LAST, ""), RM_STATUS_IO_ERROR);
    EXPECT_EQ(recman::lastCause().kind, recman::CAUSE_SERVER);
    EXPECT_NE(recman::lastCause().words.find(own.dir()), std::string::npos) << recman::lastCause().words;
    EXPECT_EQ(insert(block, record(900, 1)), RM_STATUS_IO_ERROR);

    ASSERT_EQ(own.start(), server);
    std::string got;
    EXPECT_EQ(read(block, RM_GET_EQUAL, code(3), &got), RM_STATUS_OK);
    EXPECT_EQ(got, record(3, 3));
    EXPECT_EQ(lockedRead(other, code(5)), RM_STATUS_RECORD_LOCKED);
    EXPECT_EQ(lockedRead(other, code(6)), RM_STATUS_OK);
    EXPECT_EQ(insert(block, record(900, 1)), RM_STATUS_OK);
    EXPECT_EQ(count(other), 51);
}

// A record lock the open cannot take again after the restart (another
// terminal took it meanwhile) is reported by the call that connects again,
// and is not taken as still held afterwards.
TEST_P(RecmanServerProcessTest, ALockTakenMeanwhileIsReportedAfterTheRestart) {
    const std::string server = fileOnOwnServer(10);
    unsigned char block[128] = {}, other[128] = {};
    ASSERT_EQ(open(block), RM_STATUS_OK);
    ASSERT_EQ(lockedRead(block, code(5)), RM_STATUS_OK);
    ASSERT_TRUE(own.stop());
    ASSERT_EQ(own.start(), server);
    ASSERT_EQ(open(other), RM_STATUS_OK);
    ASSERT_EQ(lockedRead(other, code(5)), RM_STATUS_OK);
    EXPECT_EQ(read(block, RM_GET_EQUAL, code(2)), RM_STATUS_RECORD_LOCKED);
    EXPECT_EQ(read(block, RM_GET_EQUAL, code(2)), RM_STATUS_OK);
    EXPECT_EQ(lockedRead(block, code(5)), RM_STATUS_RECORD_LOCKED);
}

// A server whose processes are stopped does not answer: the wait is told to
// the program's wait procedure from its first second on, and the procedure
// gives it up (status 2, as a failed read), for a read as for an open. When
// the server goes on, the next call connects again.
TEST_P(RecmanServerProcessTest, AStoppedServerIsWaitedForVisiblyAndCanBeGivenUp) {
    fileOnOwnServer(20);
    unsigned char block[128] = {};
    ASSERT_EQ(open(block), RM_STATUS_OK);
    ASSERT_EQ(read(block, RM_GET_FIRST, ""), RM_STATUS_OK);
    static std::vector<int> told;
    told.clear();
    recmanSetWaitProcedure([](int waitedMs) {
        told.push_back(waitedMs);
        return waitedMs >= 1500;
    });
    own.signal(SIGSTOP);
    for (const char* what : {"read", "open"}) {
        SCOPED_TRACE(what);
        told.clear();
        const auto start = std::chrono::steady_clock::now();
        unsigned char again[128] = {};
        const std::int16_t st = what[0] == 'r' ? read(block, RM_GET_LAST, "") : open(again);
        EXPECT_EQ(st, RM_STATUS_IO_ERROR);
        EXPECT_EQ(recman::lastCause().kind, recman::CAUSE_GIVEN_UP);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        ASSERT_GE(told.size(), 3u);
        EXPECT_GE(told.front(), 1000);
        EXPECT_GE(told[told.size() - 2], 1500);
        EXPECT_EQ(told.back(), -1);
    }
    own.signal(SIGCONT);
    told.clear();
    std::string got;
    EXPECT_EQ(read(block, RM_GET_LAST, "", &got), RM_STATUS_OK);
    EXPECT_EQ(got, record(19, 19 % 13));
    EXPECT_TRUE(told.empty());
}

// A copy to the server killed while it loads leaves nothing behind: no
// table, no entry in the catalogue, the link's file not found. Run again,
// it simply works.
TEST_P(RecmanServerProcessTest, AKilledCopyLeavesNoTraceAndCanBeRunAgain) {
    const std::string local = dir + "/Local.dat";
    ASSERT_EQ(run({QUBREC, "create", local, dictionary}).exit, 0);
    constexpr unsigned RECORDS = 200000;
    ASSERT_EQ(run({QUBREC, "load", local}, records(0, RECORDS)).exit, 0);
    Child copy = spawn({QUBREC, "copy", local, file});
    const std::string loading = "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE "
                                "'%COPY \"rm_" + table + "\"%'";
    bool seen = false;
    for (int i = 0; i < 6000 && !seen; ++i) {
        seen = recman_test::pgQuery(loading) == "1";
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(seen) << "the copy's load was not seen";
    kill(copy.pid, SIGKILL);
    finish(copy);
    // Once the server has seen the copy go.
    for (int i = 0; i < 200 && recman_test::pgQuery(loading) != "0"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(recman_test::pgQuery("SELECT to_regclass('\"rm_" + table + "\"') IS NULL"), "t");
    EXPECT_EQ(recman_test::pgQuery("SELECT count(*) FROM recman_files WHERE name = '" + table + "'"), "0");
    unsigned char block[128] = {};
    EXPECT_EQ(open(block), RM_STATUS_FILE_NOT_FOUND);
    const RunResult r = run({QUBREC, "copy", local, file});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(RECORDS) + " records copied\n");
}

// A copy carries the source's position counter over, whichever way it
// goes: positions the source gave to records deleted since (above its last
// record) are not given again.
TEST_P(RecmanServerProcessTest, ACopyKeepsTheSourcesPositionCounter) {
    const std::string local = dir + "/Local.dat", back = dir + "/Back.dat";
    ASSERT_EQ(run({QUBREC, "create", local, dictionary}).exit, 0);
    ASSERT_EQ(run({QUBREC, "load", local}, records(0, 10)).exit, 0);
    // Deletes the records of the codes [from, to), inserts a new one when
    // asked: its position.
    const auto deleteThenInsert = [&](const std::string& path, unsigned from, unsigned to, unsigned added) {
        std::string name = path;
        unsigned char b[128] = {};
        char owner[5] = {'0', '0', '0', '0', '\0'};
        std::uint32_t length = 5;
        EXPECT_EQ(recmanCall(RM_OPEN, b, owner, &length, name.data(), static_cast<std::int16_t>(name.size()), 0),
                  RM_STATUS_OK);
        for (unsigned c = from; c < to; ++c) {
            EXPECT_EQ(read(b, RM_GET_EQUAL, code(c)), RM_STATUS_OK);
            EXPECT_EQ(recmanCall(RM_DELETE, b, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
        }
        std::uint32_t pos = 0;
        if (added > 0) {
            EXPECT_EQ(insert(b, record(added, 1)), RM_STATUS_OK);
            unsigned char bytes[4];
            std::uint32_t four = 4;
            EXPECT_EQ(recmanCall(RM_GET_POSITION, b, bytes, &four, nullptr, 0, 0), RM_STATUS_OK);
            pos = getUint32(bytes);
        }
        recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
        return pos;
    };
    // Positions 1 to 10 given, 8 to 10 deleted.
    deleteThenInsert(local, 7, 10, 0);
    RunResult r = run({QUBREC, "copy", local, file});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(deleteThenInsert(file, 0, 0, 100), 11u);
    // And back: the server's 11 is deleted, and the records of codes 5 and
    // 6 (positions 6 and 7); the local copy goes on from 12.
    unsigned char b[128] = {};
    ASSERT_EQ(open(b), RM_STATUS_OK);
    ASSERT_EQ(read(b, RM_GET_EQUAL, code(100)), RM_STATUS_OK);
    ASSERT_EQ(recmanCall(RM_DELETE, b, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
    deleteThenInsert(file, 5, 7, 0);
    r = run({QUBREC, "copy", file, back});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(deleteThenInsert(back, 0, 0, 200), 12u);
}

TEST_P(RecmanServerProcessTest, AServerStoppedDuringAWalkGivesStatus2) {
    fileOnOwnServer(20000);
    unsigned char block[128] = {};
    ASSERT_EQ(open(block), RM_STATUS_OK);
    ASSERT_EQ(read(block, RM_GET_FIRST, ""), RM_STATUS_OK);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(read(block, RM_GET_NEXT, ""), RM_STATUS_OK);

    ASSERT_TRUE(own.stop());
    const auto start = std::chrono::steady_clock::now();
    std::int16_t st = RM_STATUS_OK;
    int more = 0;
    while (st == RM_STATUS_OK && more < 20000) {
        st = read(block, RM_GET_NEXT, "");
        ++more;
    }
    EXPECT_EQ(st, RM_STATUS_IO_ERROR);
    unsigned char again[128] = {};
    EXPECT_EQ(open(again), RM_STATUS_IO_ERROR);
    const RunResult r = run({QUBREC, "stat", file});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("qubrec: servidor de dades: "), std::string::npos) << r.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// qubrec copy moves a file from SQLite to the server and back: the same
// records, in the same key orders, at the same positions; a target that
// already exists is refused.
TEST_P(RecmanServerProcessTest, QubrecCopyMovesAFileBetweenBackEnds) {
    const std::string local = dir + "/Local.dat";
    ASSERT_EQ(run({QUBREC, "create", local, dictionary}).exit, 0);
    ASSERT_EQ(run({QUBREC, "load", local}, records(0, 3000)).exit, 0);
    // Gaps in the positions: every seventh record deleted.
    std::string fileName = local;
    unsigned char block[128] = {};
    char owner[5] = {'0', '0', '0', '0', '\0'};
    std::uint32_t length = 5;
    ASSERT_EQ(recmanCall(RM_OPEN, block, owner, &length, fileName.data(),
                         static_cast<std::int16_t>(fileName.size()), 0), RM_STATUS_OK);
    for (unsigned i = 0; i < 3000; i += 7) {
        ASSERT_EQ(read(block, RM_GET_EQUAL, code(i)), RM_STATUS_OK);
        ASSERT_EQ(recmanCall(RM_DELETE, block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    }
    recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
    // Each record with its position, in the order of key 1.
    auto listing = [&](const std::string& path) {
        std::string out, name = path;
        unsigned char b[128] = {};
        std::uint32_t n = 5;
        EXPECT_EQ(recmanCall(RM_OPEN, b, owner, &n, name.data(), static_cast<std::int16_t>(name.size()), 0),
                  RM_STATUS_OK);
        char data[64], key[256] = {};
        std::int16_t op = RM_GET_FIRST;
        for (;;) {
            std::uint32_t got = sizeof data;
            if (recmanCall(op, b, data, &got, key, 255, 1) != RM_STATUS_OK) break;
            unsigned char pos[4];
            std::uint32_t four = 4;
            EXPECT_EQ(recmanCall(RM_GET_POSITION, b, pos, &four, nullptr, 0, 0), RM_STATUS_OK);
            out.append(reinterpret_cast<char*>(pos), 4);
            out.append(data, got);
            op = RM_GET_NEXT;
        }
        recmanCall(RM_CLOSE, b, nullptr, nullptr, nullptr, 0, 0);
        return out;
    };
    const std::string before = listing(local);
    ASSERT_EQ(before.size(), (3000u - 429u) * 16);

    RunResult r = run({QUBREC, "copy", local, file});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "2571 records copied\n");
    EXPECT_EQ(listing(file), before);
    const std::string back = dir + "/Back.dat";
    r = run({QUBREC, "copy", file, back});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(listing(back), before);
    // New records on the server get positions never given before.
    unsigned char b[128] = {};
    ASSERT_EQ(open(b), RM_STATUS_OK);
    ASSERT_EQ(read(b, RM_GET_LAST, ""), RM_STATUS_OK);
    ASSERT_EQ(insert(b, record(99999, 1)), RM_STATUS_OK);
    unsigned char pos[4];
    std::uint32_t four = 4;
    ASSERT_EQ(recmanCall(RM_GET_POSITION, b, pos, &four, nullptr, 0, 0), RM_STATUS_OK);
    EXPECT_GT(pos[0] | (pos[1] << 8) | (pos[2] << 16) | (pos[3] << 24), 3000);
    recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
    r = run({QUBREC, "copy", local, file});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("(59): el fitxer ja existeix"), std::string::npos) << r.err;
    // A link is not put over a data file.
    r = run({QUBREC, "link", local, recman_test::pgServer(), "other"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("qubrec copy"), std::string::npos) << r.err;
}

std::string backendName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }
INSTANTIATE_TEST_SUITE_P(Backends, RecmanProcessTest, ::testing::Values("sqlite", "pgsql"), backendName);
INSTANTIATE_TEST_SUITE_P(Backends, RecmanServerProcessTest, ::testing::Values("pgsql"), backendName);

}  // namespace
