// The record manager side by side with bare SQLite on the same data:
// 1,000,000 records of 64 bytes with one 8-byte key allowing duplicates.
//   load    `qubrec load` of the raw file vs one transaction of
//           prepared INSERTs into a table with the same rows and index
//   equal   get-equal at random keys vs a prepared SELECT ... WHERE k = ?
//   walk    get-first + get-next over the whole file vs stepping one
//           prepared SELECT ... ORDER BY k
//   stat    statistics of the open file (answered without SQL)
// Both sides use the same journal settings (WAL, synchronous NORMAL) and
// cache size.
//
// With LSTCOBRA_PG naming a PostgreSQL server (scripts/pgserver.sh starts a
// private one), the same three on the server back end (the file behind a
// link file) against bare libpq on the same server:
//   load    `qubrec load` vs one transaction of binary COPY into a table
//           with the same columns and index
//   equal   get-equal vs a prepared SELECT ... WHERE k = $1 (binary)
//   walk    get-first + get-next vs FETCH 1024 at a time from a cursor over
//           SELECT ... ORDER BY k, pos (binary)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/system.h"
#include "recman.h"
#include "recman_ops.h"

namespace {

// One million records of 64 bytes spread over 250,000 key values gives about four duplicates per
// key. A lookup key is absent with chance (1 - 1/250000)^1000000, about e^-4 or 1.8%, so each
// "found" counter should come out near 0.98.
constexpr std::size_t RECORDS = 1000000;
constexpr std::size_t LENGTH = 64;
constexpr std::uint64_t DISTINCT_KEYS = 250000;

// Everything every benchmark shares: the temporary directory, the records both in memory and on
// disk, and the keys to look up.
struct Data {
    std::string dir;
    std::string raw;          // the records, concatenated, in a file
    // RECORDS * LENGTH bytes. Record i starts at i * LENGTH and carries its key in its first 8
    // bytes.
    std::vector<unsigned char> bytes;
    std::vector<std::uint64_t> lookups;  // random keys to look up
};

// Built on first use, so the first benchmark that needs the data pays for making it. Later calls
// return the same object.
Data& data() {
    static Data* made = [] {
        Data* made = new Data;  // never destroyed: the exit handler still uses it
        Data& d = *made;
        char templ[] = "/tmp/recman_bench_XXXXXX";
        if (mkdtemp(templ) == nullptr) std::abort();
        d.dir = templ;
        // A fixed seed makes the records and the lookup keys the same on every run. The lookup
        // keys are drawn after the records, so they depend on the same sequence.
        std::mt19937_64 rng(42);
        d.bytes.resize(RECORDS * LENGTH);
        for (std::size_t i = 0; i < RECORDS; ++i) {
            unsigned char* r = &d.bytes[i * LENGTH];
            const std::uint64_t key = rng() % DISTINCT_KEYS;
            // Stored in host byte order. The SQLite and PostgreSQL loaders reverse these bytes
            // into big-endian order so that comparing blobs byte by byte gives numeric order. Key
            // 256 is 00 01 00.. little-endian and would sort before 255 (FF 00 ..). Reversed, it
            // ends in 01 00, which sorts after 00 FF.
            std::memcpy(r, &key, 8);  // little-endian on this machine
            for (std::size_t j = 8; j < LENGTH; ++j) r[j] = static_cast<unsigned char>(rng());
        }
        for (int i = 0; i < 100000; ++i) d.lookups.push_back(rng() % DISTINCT_KEYS);
        d.raw = d.dir + "/records.raw";
        FILE* f = std::fopen(d.raw.c_str(), "wb");
        if (f == nullptr || std::fwrite(d.bytes.data(), 1, d.bytes.size(), f) != d.bytes.size()) std::abort();
        std::fclose(f);
        // Registered once, inside the one-time initializer. It removes the whole directory, raw
        // file and databases included, when the process exits.
        std::atexit([] { std::filesystem::remove_all(data().dir); });
        return made;
    }();
    return *made;
}

// A 32-byte, zero-filled description of the file: record length 64 in byte 0 and one binary 8-byte
// key allowing duplicates. Every other byte stays zero.
std::string spec() {
    std::string s(32, '\0');
    s[0] = static_cast<char>(LENGTH);
    s[2] = 32;
    s[4] = 1;                                   // one key
    s[16] = 1;                                  // position 1
    s[18] = 8;                                  // length 8
    s[20] = RM_SEGMENT_BINARY | RM_SEGMENT_DUPLICATES;
    return s;
}

void removeDatabase(const std::string& path) {
    // Deletes the file and any SQLite side files. std::filesystem::remove returns false for a name
    // that does not exist, so absent files are not an error.
    for (const char* suffix : {"", "-wal", "-shm", "-lock"}) std::filesystem::remove(path + suffix);
}

// Makes a fresh, empty data file at path through the record manager. Whatever was there before is
// deleted first.
void createOurs(const std::string& path) {
    removeDatabase(path);
    std::string s = spec();
    std::uint32_t length = static_cast<std::uint32_t>(s.size());
    // Copied because the call takes a mutable char buffer for the name.
    std::string name = path;
    unsigned char block[128] = {};
    if (recmanCall(RM_CREATE, block, s.data(), &length, name.data(), static_cast<std::int16_t>(name.size()), -1) != 0) {
        std::abort();
    }
}

void loadOurs(const std::string& path) {
    const int fd = open(data().raw.c_str(), O_RDONLY);
    std::uint64_t loaded = 0, failed = 0;
    // The load must take every record. A short count aborts, so the timed and later runs always
    // work on the full million.
    if (recmanLoad(path.c_str(), fd, &loaded, &failed) != 0 || loaded != RECORDS) std::abort();
    close(fd);
}

// Runs SQL with no result rows wanted. On any error it prints the statement and the message, then
// aborts.
void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
        std::abort();
    }
}

sqlite3* openBare(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    // The same journal settings the record manager side is compared under.
    exec(db, "PRAGMA journal_mode = WAL");
    exec(db, "PRAGMA synchronous = NORMAL");
    return db;
}

// The bare program: same rows (position, record, key in comparable form),
// same index, one transaction.
void loadBare(const std::string& path) {
    removeDatabase(path);
    sqlite3* db = openBare(path);
    // A negative cache_size is a size in KiB, here 256 MiB.
    exec(db, "PRAGMA cache_size = -262144");
    exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB NOT NULL, k BLOB NOT NULL)");
    exec(db, "CREATE INDEX tk ON t(k)");
    exec(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* s = nullptr;
    // id is left out, so it takes the rowid in insert order and stands for the record's position.
    sqlite3_prepare_v2(db, "INSERT INTO t(data, k) VALUES (?1, ?2)", -1, &s, nullptr);
    const unsigned char* bytes = data().bytes.data();
    for (std::size_t i = 0; i < RECORDS; ++i) {
        const unsigned char* r = bytes + i * LENGTH;
        unsigned char k[8];
        // Key bytes reversed to big-endian, so the index on k orders the rows by numeric key.
        for (int j = 0; j < 8; ++j) k[j] = r[7 - j];
        // SQLITE_STATIC is enough because the bytes live in data() for the whole run. k is a
        // loop-local array, so it is bound TRANSIENT and SQLite copies it.
        sqlite3_bind_blob(s, 1, r, LENGTH, SQLITE_STATIC);
        sqlite3_bind_blob(s, 2, k, 8, SQLITE_TRANSIENT);
        if (sqlite3_step(s) != SQLITE_DONE) std::abort();
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// Creates and loads the file once per process, on first use. The get-equal, walk and statistics
// cases then share it unchanged.
const std::string& oursPath() {
    static const std::string p = [] {
        std::string p = data().dir + "/ours.dat";
        createOurs(p);
        loadOurs(p);
        return p;
    }();
    return p;
}

const std::string& barePath() {
    static const std::string p = [] {
        std::string p = data().dir + "/bare.db";
        loadBare(p);
        return p;
    }();
    return p;
}

// The tool itself, started as a program, loading the raw file into path.
void loadWithQubrec(const std::string& path) {
    int exitCode = -1;
    // Runs the qubrec program from the build's binary directory as a child process. It aborts if
    // the program cannot be started or exits nonzero.
    if (platform::runProgram({std::string(LSTCOBRA_BIN_DIR) + "/qubrec", "load", path, data().raw}, &exitCode) != 0 ||
        exitCode != 0) {
        std::abort();
    }
}

void BM_LoadQubrec(benchmark::State& state) {
    const std::string path = data().dir + "/load-ours.dat";
    for (auto _ : state) {
        // Only the load is timed. Creating the empty file happens while timing is paused.
        state.PauseTiming();
        createOurs(path);
        state.ResumeTiming();
        loadWithQubrec(path);
    }
    removeDatabase(path);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * RECORDS));
}
// Real time, because the work happens in the child process and this process's CPU time would not
// count it.
BENCHMARK(BM_LoadQubrec)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LoadBareSqlite(benchmark::State& state) {
    data();
    const std::string path = data().dir + "/load-bare.db";
    // Each iteration deletes and rebuilds the database, so all three load into an empty file.
    for (auto _ : state) loadBare(path);
    removeDatabase(path);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * RECORDS));
}
BENCHMARK(BM_LoadBareSqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A data file open through the record manager for one benchmark.
struct OpenOurs {
    unsigned char block[128] = {};
    explicit OpenOurs(std::string name) {
        // Four characters plus the terminating NUL, which is why length is 5.
        char owner[5] = "0000";
        std::uint32_t length = 5;
        if (recmanCall(RM_OPEN, block, owner, &length, name.data(), static_cast<std::int16_t>(name.size()), 0) != 0) {
            std::abort();
        }
    }
    ~OpenOurs() { recmanCall(RM_CLOSE, block, nullptr, nullptr, nullptr, 0, 0); }
};

// Looks the lookup keys up one by one through the record manager.
void getEqualThrough(benchmark::State& state, unsigned char* block) {
    // Large enough for the 64-byte records.
    unsigned char record[1536];
    unsigned char key[256] = {};
    std::size_t i = 0, found = 0;
    const auto& lookups = data().lookups;
    const std::uint64_t rowsBefore = recman::rowsReadAhead();
    for (auto _ : state) {
        // The buffer is zero-filled and only its first 8 bytes are overwritten, so the call sees
        // exactly the 8-byte key. The index cycles through the 100,000 lookup keys.
        std::memcpy(key, &lookups[i++ % lookups.size()], 8);
        std::uint32_t length = sizeof record;
        // A status of 0 counts as found.
        found += recmanCall(RM_GET_EQUAL, block, record, &length, key, 8, 0) == 0;
        benchmark::DoNotOptimize(record);
    }
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    // Rows storage gave per lookup: random keys should cost one row each.
    state.counters["rows"] =
        static_cast<double>(recman::rowsReadAhead() - rowsBefore) / static_cast<double>(state.iterations());
}

void BM_GetEqualRecman(benchmark::State& state) {
    OpenOurs f(oursPath());
    getEqualThrough(state, f.block);
}
BENCHMARK(BM_GetEqualRecman);

void BM_GetEqualBareSqlite(benchmark::State& state) {
    sqlite3* db = openBare(barePath());
    sqlite3_stmt* s = nullptr;
    // Among duplicates this picks the row with the lowest id, that is, the earliest inserted.
    sqlite3_prepare_v2(db, "SELECT id, data, k FROM t WHERE k = ?1 ORDER BY k, id LIMIT 1", -1, &s, nullptr);
    unsigned char record[1536];
    std::size_t i = 0, found = 0;
    const auto& lookups = data().lookups;
    for (auto _ : state) {
        const std::uint64_t v = lookups[i++ % lookups.size()];
        unsigned char k[8];
        // Builds the big-endian form straight from the value, matching the reversed bytes stored
        // in k by loadBare.
        for (int j = 0; j < 8; ++j) k[j] = static_cast<unsigned char>(v >> (8 * (7 - j)));
        // STATIC is enough because k stays alive until the step and the reset below.
        sqlite3_bind_blob(s, 1, k, 8, SQLITE_STATIC);
        if (sqlite3_step(s) == SQLITE_ROW) {
            ++found;
            // Copies the record out, so both sides pay for delivering the bytes.
            std::memcpy(record, sqlite3_column_blob(s, 1), static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
        }
        sqlite3_reset(s);
        benchmark::DoNotOptimize(record);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GetEqualBareSqlite);

// Reads the whole file in key order through the record manager.
void walkThrough(benchmark::State& state, unsigned char* block) {
    // Receives the record on each call. key receives the key and is sized well beyond the 8 used.
    unsigned char record[1536];
    unsigned char key[256] = {};
    for (auto _ : state) {
        std::size_t n = 0;
        // Reset before every call so that each call is offered the full buffer.
        std::uint32_t length = sizeof record;
        std::int16_t st = recmanCall(RM_GET_FIRST, block, record, &length, key, 8, 0);
        while (st == 0) {
            ++n;
            length = sizeof record;
            st = recmanCall(RM_GET_NEXT, block, record, &length, key, 8, 0);
        }
        // A walk that ends early or visits a record twice aborts rather than reporting a
        // misleading time.
        if (n != RECORDS) std::abort();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * RECORDS));
}

void BM_WalkRecman(benchmark::State& state) {
    OpenOurs f(oursPath());
    walkThrough(state, f.block);
}
BENCHMARK(BM_WalkRecman)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WalkBareSqlite(benchmark::State& state) {
    sqlite3* db = openBare(barePath());
    sqlite3_stmt* s = nullptr;
    // Ordering by id after k makes duplicates come in insert order.
    sqlite3_prepare_v2(db, "SELECT id, data, k FROM t ORDER BY k, id", -1, &s, nullptr);
    unsigned char record[1536];
    unsigned char key[256];
    for (auto _ : state) {
        std::size_t n = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++n;
            std::memcpy(record, sqlite3_column_blob(s, 1), static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
            std::memcpy(key, sqlite3_column_blob(s, 2), static_cast<std::size_t>(sqlite3_column_bytes(s, 2)));
            benchmark::DoNotOptimize(record);
        }
        // Rewinds the statement so the next iteration walks from the start again.
        sqlite3_reset(s);
        if (n != RECORDS) std::abort();
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * RECORDS));
}
BENCHMARK(BM_WalkBareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times the statistics call on the loaded file. It aborts on any nonzero status.
void BM_StatisticsRecman(benchmark::State& state) {
    OpenOurs f(oursPath());
    unsigned char reply[1536];
    for (auto _ : state) {
        std::uint32_t length = sizeof reply;
        if (recmanCall(RM_STAT, f.block, reply, &length, nullptr, 0, 0) != 0) std::abort();
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_StatisticsRecman);

// For scale: the cheapest SQL statement on the same file.
void BM_OneRowSelectBareSqlite(benchmark::State& state) {
    sqlite3* db = openBare(barePath());
    sqlite3_stmt* s = nullptr;
    // A lookup by rowid returning a constant. It gives the per-statement cost with almost no data
    // work.
    sqlite3_prepare_v2(db, "SELECT 1 FROM t WHERE id = 1", -1, &s, nullptr);
    for (auto _ : state) {
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}
BENCHMARK(BM_OneRowSelectBareSqlite);

// The server back end and bare libpq on the same server.

std::string pgServer() {
    // An empty result means no server. noServer skips every server case then.
    const char* s = std::getenv("LSTCOBRA_PG");
    return s != nullptr ? s : "";
}

// The variable's value is passed straight to libpq as the connection string. Failure prints
// libpq's message and aborts.
PGconn* connectBare() {
    PGconn* c = PQconnectdb(pgServer().c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(c));
        std::abort();
    }
    return c;
}

void pgExec(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    const ExecStatusType t = PQresultStatus(r);
    // Accepts both statements with no rows and queries with rows. Several statements in one string
    // give the status of the last one.
    if (t != PGRES_COMMAND_OK && t != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s: %s", sql.c_str(), PQresultErrorMessage(r));
        std::abort();
    }
    PQclear(r);
}

// A link file naming a table of the bench on the server, made empty. Its
// name is not that of any SQLite file of the bench: one would replace the
// other when both kinds of cases run in one process.
std::string serverFile(const std::string& name) {
    const std::string path = data().dir + "/server-" + name + ".dat";
    // The link file is three lines: the RECMAN-PGSQL tag, the server string and the table, named
    // bench_ plus name.
    std::ofstream(path) << "RECMAN-PGSQL\nserver=" << pgServer() << "\ntable=bench_" << name << "\n";
    std::string s = spec();
    std::uint32_t length = static_cast<std::uint32_t>(s.size());
    std::string fileName = path;
    unsigned char block[128] = {};
    if (recmanCall(RM_CREATE, block, s.data(), &length, fileName.data(), static_cast<std::int16_t>(fileName.size()),
                   0) != 0) {
        std::abort();
    }
    return path;
}

// Built once per process, like oursPath, but in a table on the server.
const std::string& serverOursPath() {
    static const std::string p = [] {
        const std::string path = serverFile("ours");
        loadOurs(path);
        return path;
    }();
    return p;
}

// Writes v in network byte order, for example 64 as 00 00 00 40.
void putBig32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (24 - 8 * i));
}

// The bare program: the same rows and index, one transaction of binary COPY.
void loadBarePg(const std::string& table) {
    PGconn* c = connectBare();
    // The lowered message level hides the notice DROP TABLE IF EXISTS gives for a missing table.
    pgExec(c, "SET client_min_messages = warning; DROP TABLE IF EXISTS " + table);
    // pos is an identity column, so COPY leaves it out and it numbers rows in load order. The
    // index on (k, pos) serves the ORDER BY k, pos queries below.
    pgExec(c, "CREATE TABLE " + table + "(pos bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, data bytea NOT NULL, "
              "k bytea NOT NULL); CREATE INDEX ON " + table + "(k, pos)");
    pgExec(c, "BEGIN");
    PGresult* r = PQexec(c, ("COPY " + table + "(data, k) FROM STDIN (FORMAT binary)").c_str());
    if (PQresultStatus(r) != PGRES_COPY_IN) std::abort();
    PQclear(r);
    // The fixed header of PostgreSQL's binary COPY format: an 11-byte signature, then a 32-bit
    // flags field and a 32-bit header extension length, both zero.
    std::string out("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19);
    const unsigned char* bytes = data().bytes.data();
    for (std::size_t i = 0; i < RECORDS; ++i) {
        const unsigned char* rec = bytes + i * LENGTH;
        // Each tuple starts with a 16-bit field count of 2, then the first field's 32-bit length
        // and its 64 bytes.
        char head[2 + 4];
        head[0] = 0;
        head[1] = 2;
        putBig32(head + 2, LENGTH);
        out.append(head, 6);
        out.append(reinterpret_cast<const char*>(rec), LENGTH);
        char k[4 + 8];
        putBig32(k, 8);
        // The second field is the key, reversed to big-endian as on the SQLite side.
        for (int j = 0; j < 8; ++j) k[4 + j] = static_cast<char>(rec[7 - j]);
        out.append(k, 12);
        // Sends in chunks of just over 1 MiB. Each record adds 6 + 64 + 12 = 82 bytes.
        if (out.size() > (1 << 20)) {
            if (PQputCopyData(c, out.data(), static_cast<int>(out.size())) != 1) std::abort();
            out.clear();
        }
    }
    if (!out.empty() && PQputCopyData(c, out.data(), static_cast<int>(out.size())) != 1) std::abort();
    if (PQputCopyEnd(c, nullptr) != 1) std::abort();
    // Drains every result of the COPY until libpq returns null. Any status other than command OK
    // aborts.
    while (PGresult* end = PQgetResult(c)) {
        if (PQresultStatus(end) != PGRES_COMMAND_OK) std::abort();
        PQclear(end);
    }
    pgExec(c, "COMMIT");
    PQfinish(c);
}

const std::string& bareTable() {
    // Loads the bench_bare table once per process for the get-equal and walk cases.
    static const std::string t = [] {
        loadBarePg("bench_bare");
        return std::string("bench_bare");
    }();
    return t;
}

bool noServer(benchmark::State& state) {
    if (!pgServer().empty()) return false;
    state.SkipWithError("LSTCOBRA_PG is not set: no PostgreSQL server");
    return true;
}

void BM_LoadQubrecServer(benchmark::State& state) {
    if (noServer(state)) return;
    data();
    for (auto _ : state) {
        state.PauseTiming();
        // Rewritten and recreated while paused, so every timed load starts from an empty table.
        const std::string path = serverFile("load");
        state.ResumeTiming();
        loadWithQubrec(path);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * RECORDS));
}
BENCHMARK(BM_LoadQubrecServer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_LoadBareLibpq(benchmark::State& state) {
    if (noServer(state)) return;
    data();
    // Drops and reloads its own table each iteration, separate from bench_bare, which the lookups
    // use.
    for (auto _ : state) loadBarePg("bench_bare_load");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * RECORDS));
}
BENCHMARK(BM_LoadBareLibpq)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GetEqualServer(benchmark::State& state) {
    if (noServer(state)) return;
    OpenOurs f(serverOursPath());
    getEqualThrough(state, f.block);
}
BENCHMARK(BM_GetEqualServer)->UseRealTime();

void BM_GetEqualBareLibpq(benchmark::State& state) {
    if (noServer(state)) return;
    const std::string table = bareTable();
    PGconn* c = connectBare();
    // The type OID of bytea, the type of k.
    const Oid types[] = {17};
    PGresult* p = PQprepare(c, "eq", ("SELECT pos, data, k FROM " + table + " WHERE k = $1 ORDER BY k, pos LIMIT 1").c_str(),
                            1, types);
    if (PQresultStatus(p) != PGRES_COMMAND_OK) std::abort();
    PQclear(p);
    unsigned char record[1536];
    std::size_t i = 0, found = 0;
    const auto& lookups = data().lookups;
    for (auto _ : state) {
        const std::uint64_t v = lookups[i++ % lookups.size()];
        char k[8];
        for (int j = 0; j < 8; ++j) k[j] = static_cast<char>(v >> (8 * (7 - j)));
        const char* values[] = {k};
        const int lengths[] = {8};
        // Binary parameter. The last argument of the call below also asks for binary results, so
        // values arrive as raw bytes.
        const int formats[] = {1};
        PGresult* r = PQexecPrepared(c, "eq", 1, values, lengths, formats, 1);
        // A key with no rows gives zero tuples and is not counted.
        if (PQntuples(r) == 1) {
            ++found;
            std::memcpy(record, PQgetvalue(r, 0, 1), static_cast<std::size_t>(PQgetlength(r, 0, 1)));
        }
        PQclear(r);
        benchmark::DoNotOptimize(record);
    }
    PQfinish(c);
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GetEqualBareLibpq)->UseRealTime();

void BM_WalkServer(benchmark::State& state) {
    if (noServer(state)) return;
    OpenOurs f(serverOursPath());
    walkThrough(state, f.block);
}
BENCHMARK(BM_WalkServer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WalkBareLibpq(benchmark::State& state) {
    if (noServer(state)) return;
    const std::string table = bareTable();
    PGconn* c = connectBare();
    unsigned char record[1536];
    unsigned char key[256];
    for (auto _ : state) {
        std::size_t n = 0;
        // The cursor needs an open transaction. COMMIT closes it, so the name w is free again in
        // the next iteration.
        pgExec(c, "BEGIN");
        pgExec(c, "DECLARE w BINARY NO SCROLL CURSOR FOR SELECT pos, data, k FROM " + table + " ORDER BY k, pos");
        for (;;) {
            // With 1,000,000 rows this is 976 full batches of 1024, one of 576, and a last empty
            // fetch that ends the loop.
            PGresult* r = PQexecParams(c, "FETCH 1024 FROM w", 0, nullptr, nullptr, nullptr, nullptr, 1);
            const int rows = PQntuples(r);
            for (int i = 0; i < rows; ++i) {
                ++n;
                std::memcpy(record, PQgetvalue(r, i, 1), static_cast<std::size_t>(PQgetlength(r, i, 1)));
                std::memcpy(key, PQgetvalue(r, i, 2), static_cast<std::size_t>(PQgetlength(r, i, 2)));
                benchmark::DoNotOptimize(record);
            }
            PQclear(r);
            if (rows == 0) break;
        }
        pgExec(c, "COMMIT");
        if (n != RECORDS) std::abort();
    }
    PQfinish(c);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * RECORDS));
}
BENCHMARK(BM_WalkBareLibpq)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
