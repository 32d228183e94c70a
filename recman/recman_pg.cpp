// Record files on a PostgreSQL server.
//
// The database holds, for every record file:
//   recman_files(name, spec, records)        its creation layout and its
//                                            number of records
//   "rm_<name>"(pos, data, k0, k1, ...)      its records
//     pos  the record's position: an identity column, whose sequence never
//          gives a number twice
//     kN   the comparable form of key N (bytea compares byte by byte), with
//          an index on (kN, pos), or a unique index on kN for a unique key
//
// The files a process has open on one server share a connection (a new
// server process costs the server 10 to 20 ms to start, and each has to
// read the catalogue afresh), except that two opens of the same file never
// share one: a second open of a file gets a connection of its own, so that
// record locks behave between opens of one process as they do between
// processes. Everything else a file has on the connection is its own: its
// locks (the keys carry the file), its LISTEN, its prepared statements
// (named for the open). Locks are session advisory
// locks, which the server drops when the connection ends, however it ends
// (process killed, machine gone: after the keepalive time-outs):
//   (F, 0) shared    held by every open; a create that replaces the file
//                    takes it exclusively
//   (F, 1)           exclusive while a bulk load holds the whole file; every
//                    read and write checks it in the same statement
//   F<<32 | pos      a record lock (a 64-bit key, a space apart from the two
//                    above)
// where F is a 32-bit hash of the file's name.
//
// Every write is one statement, so one transaction: nothing is half written
// when the server or the connection goes away. A trigger of each table
// notifies the channel "rm_<name>" of every statement that changes it,
// whoever runs it, and every open listens on it: records read ahead (by a
// walk, or by lookups in ascending order) are used only while no notice
// came (and no open of this process wrote the file).
#include "recman_pg.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/byte_order.h"
#include "recman.h"
#include "recman_ops.h"
#include "recman_spec.h"

namespace recman {

namespace {

ServerCause cause;

// Type numbers of the parameters.
constexpr Oid BYTEA = 17;
constexpr Oid INT8 = 20;
constexpr Oid INT4 = 23;

// Statement and connection limits: a server that stops answering gives
// status 2 instead of a hang. Every statement is a walk of one index from a
// key, so one generic plan serves it: planning again at each call (which
// the server otherwise does for a LIMIT it cannot see) would cost more than
// the read.
constexpr const char* CONNECT_TIMEOUT = "10";
// An answer the server owes is awaited this long: longer than the
// statement limit below, so that a server that is working says so itself
// (its own time-out, in its words); one that stays silent past it is taken
// as gone. A bulk load's statements wait without limit (NO_LIMIT).
constexpr std::int64_t ANSWER_LIMIT_MS = 40000;
constexpr std::int64_t NO_LIMIT = -1;
// A wait that has gone on this long is told to the program's wait
// procedure, and then again every WAIT_SLICE_MS.
constexpr std::int64_t WAIT_NOTICE_MS = 1000;
constexpr std::int64_t WAIT_SLICE_MS = 100;
constexpr const char* SESSION_SETTINGS =
    "SET client_min_messages = warning; SET statement_timeout = 30000; SET lock_timeout = 10000; "
    "SET plan_cache_mode = force_generic_plan; "
    "SET idle_in_transaction_session_timeout = 60000";

struct Handle;

// A connection to a server and the open files that use it (at most one
// open of each file).
struct Session {
    PGconn* conn = nullptr;  // null while lost and not made again
    std::string server;      // the links' connection string
    std::vector<Handle*> users;
    // Moves each time the connection is made (again): a file whose own
    // `epoch` is behind has yet to take its LISTEN and locks on it again.
    std::uint64_t epoch = 0;
    std::chrono::steady_clock::time_point noticesRead{};  // when the socket was last read for notices
    // The file whose read ahead is on its way on the connection: another
    // file's statement first takes that answer and keeps it for it.
    Handle* pending = nullptr;
    // One picture of the files that want it: a read-only repeatable-read
    // transaction from the first read after the hold to its release (or to
    // a write on the connection, or to the end of the connection).
    bool inPicture = false;
    std::uint64_t pictureTaken = 0;  // pictures taken on it so far
};

std::vector<Session*> sessions;
std::uint64_t opensMade = 0;  // names the prepared statements of each open

// An open file: its connection and what it prepared there.
struct Handle {
    Session* session = nullptr;
    PGconn* conn() const { return session->conn; }
    std::uint64_t epoch = 0;  // the session's epoch its LISTEN and locks were taken in
    std::string prefix;       // of its prepared statements' names
    std::string server;       // the link's connection string
    std::string name;   // the file's name on the server
    std::string table;  // its table, quoted
    std::uint32_t fileKey = 0;
    FileSpec spec;
    std::uint64_t* stamp = nullptr;  // this process's writes to the file
    std::vector<unsigned char> keyPrepared;
    std::vector<std::string> preparedNames;  // on the connection, to be given back at the close
    bool insertPrepared = false, updatePrepared = false, removePrepared = false,
         byPositionPrepared = false;
    std::uint64_t notices = 0;  // notices of other sessions' writes taken in
    std::vector<std::int64_t> lockedRecords;  // record locks this open holds
    // The rows a walk will probably ask for next, asked for already: the
    // statement is on its way or answered, its answer not yet taken. Any
    // other statement of this open first drops it; a statement of another
    // open on the connection takes the answer and keeps it here (`answer`).
    struct Expected {
        bool sent = false;
        PGresult* answer = nullptr;
        int key = 0;
        int direction = 0;
        std::string form;
        std::int64_t pos = 0;
        unsigned count = 0;
        std::uint64_t mark = 0;  // changeMark's value when it was sent
    } expected;
    bool pictureWanted = false;  // reads see the file as one picture (Session)
};

Handle& fileOf(void* storage) { return *static_cast<Handle*>(storage); }

// The most rows one read ahead takes.
constexpr unsigned MAX_BATCH = 4096;

std::map<std::string, std::uint64_t> stamps;  // server + file name -> writes of this process

// Numbers in the server's binary forms are in network order (big-endian):
// parameters, results and the COPY stream.
void putBig64(char* p, std::int64_t value) {
    const std::uint64_t v = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(v >> (56 - 8 * i));
}

std::int64_t getBig64(const char* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return static_cast<std::int64_t>(v);
}

void putBig32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (24 - 8 * i));
}

void putBig16(char* p, std::uint16_t v) {
    p[0] = static_cast<char>(v >> 8);
    p[1] = static_cast<char>(v);
}


std::string fileKeyText(std::uint32_t key) { return std::to_string(static_cast<std::int32_t>(key)); }

std::int64_t recordLockKey(const Handle& h, std::int64_t pos) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(h.fileKey) << 32) |
                                     (static_cast<std::uint64_t>(pos) & 0xFFFFFFFFu));
}

bool validName(const std::string& name) {
    if (name.empty() || name.size() > 48) return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

std::string tableOf(const std::string& name) { return "\"rm_" + name + "\""; }

std::string trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// Set when the last wait for the server ended without its answer (no answer
// in time, or given up): its cause is kept as it is.
bool answerMissing = false;

// The failure of a statement or a connection as a status; the server's own
// words are kept for the tools.
std::int16_t failure(PGconn* conn, const PGresult* r) {
    // A wait that ended without an answer has said why already.
    if (r == nullptr && answerMissing) return RM_STATUS_IO_ERROR;
    const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (state != nullptr && std::strcmp(state, "23505") == 0) return RM_STATUS_DUPLICATE_KEY;
    const char* words = r != nullptr ? PQresultErrorMessage(r) : "";
    if (words == nullptr || *words == '\0') words = conn != nullptr ? PQerrorMessage(conn) : "";
    std::string text = words != nullptr ? words : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    setLastCause(CAUSE_SERVER, text.empty() ? "no answer" : text);
    return RM_STATUS_IO_ERROR;
}

// A statement's result, freed when it goes.
struct Result {
    PGresult* r = nullptr;
    explicit Result(PGresult* p) : r(p) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() { PQclear(r); }
    bool ok() const {
        const ExecStatusType t = PQresultStatus(r);
        return r != nullptr && (t == PGRES_TUPLES_OK || t == PGRES_COMMAND_OK);
    }
    int rows() const { return PQntuples(r); }
    bool null(int row, int col) const { return PQgetisnull(r, row, col) != 0; }
    const char* value(int row, int col) const { return PQgetvalue(r, row, col); }
    std::size_t length(int row, int col) const { return static_cast<std::size_t>(PQgetlength(r, row, col)); }
    bool truth(int row, int col) const { return !null(row, col) && value(row, col)[0] != 0; }
    std::int64_t int64(int row, int col) const { return getBig64(value(row, col)); }
};

// The server's notices (and libpq's word of a lost connection) are not
// printed: a failure comes back as a status, with its cause kept.
void ignoreNotice(void*, const char*) {}

// --- Waiting for the server ------------------------------------------------
// Nothing waits on the server without a bound: a statement is sent and its
// answer awaited here, a connection is made step by step, each with a limit,
// and the program's wait procedure (recmanSetWaitProcedure) is called while
// the wait goes on, so that a user sees it and can give it up. A server
// that stopped answering (its processes stopped, its machine gone) therefore
// costs a status 2, never a hang.

RecmanWaitProcedure waitProcedure = nullptr;

std::int64_t nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// One wait: when it began, its limit, whether the procedure was told.
struct Wait {
    std::int64_t start = nowMs();
    std::int64_t limitMs;
    bool told = false;
    explicit Wait(std::int64_t limit) : limitMs(limit) {}
    ~Wait() {
        if (told && waitProcedure != nullptr) waitProcedure(-1);
    }
};

enum WaitEnd { WAIT_READY, WAIT_TIMED_OUT, WAIT_GIVEN_UP };

void noAnswer(WaitEnd end, std::int64_t limitMs) {
    if (end == WAIT_GIVEN_UP) setLastCause(CAUSE_GIVEN_UP);
    else setLastCause(CAUSE_NO_ANSWER, "", static_cast<int>(limitMs / 1000));
    answerMissing = true;
}

// Waits until the connection's socket can be read (or written), in slices
// between which the wait procedure is asked whether to go on.
WaitEnd waitSocket(PGconn* conn, bool forWrite, Wait& wait) {
    for (;;) {
        const std::int64_t waited = nowMs() - wait.start;
        if (wait.limitMs >= 0 && waited >= wait.limitMs) return WAIT_TIMED_OUT;
        if (waited >= WAIT_NOTICE_MS && waitProcedure != nullptr) {
            wait.told = true;
            if (waitProcedure(static_cast<int>(waited))) return WAIT_GIVEN_UP;
        }
        std::int64_t slice = WAIT_SLICE_MS;
        if (wait.limitMs >= 0 && wait.limitMs - waited < slice) slice = wait.limitMs - waited;
        pollfd p{PQsocket(conn), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
        if (p.fd < 0) return WAIT_READY;  // libpq will say what is wrong
        const int n = poll(&p, 1, static_cast<int>(slice));
        if (n > 0) return WAIT_READY;
        if (n < 0 && errno != EINTR) return WAIT_READY;
    }
}

// A connection whose answer did not come: it is cut, so that libpq sees it
// broken and the next call opens a new one.
void abandon(PGconn* conn, WaitEnd end, std::int64_t limitMs) {
    noAnswer(end, limitMs);
    if (PQsocket(conn) >= 0) shutdown(PQsocket(conn), SHUT_RDWR);
    PQconsumeInput(conn);
    while (PGresult* r = PQgetResult(conn)) PQclear(r);
}

// Collects the answer of what was sent, as PQexec does: the last result, or
// the first failure; null (with the cause kept) when no answer came in
// time or the wait was given up, or the connection broke.
PGresult* awaitAnswer(PGconn* conn, std::int64_t limitMs) {
    Wait wait(limitMs);
    PGresult* answer = nullptr;
    for (;;) {
        while (PQisBusy(conn)) {
            const WaitEnd end = waitSocket(conn, false, wait);
            if (end != WAIT_READY) {
                PQclear(answer);
                abandon(conn, end, limitMs);
                return nullptr;
            }
            if (!PQconsumeInput(conn)) break;  // broken: PQgetResult says so
        }
        PGresult* r = PQgetResult(conn);
        if (r == nullptr) return answer;
        const ExecStatusType t = PQresultStatus(r);
        if (t == PGRES_COPY_IN || t == PGRES_COPY_OUT) {
            PQclear(answer);
            return r;
        }
        const ExecStatusType held = PQresultStatus(answer);
        if (answer != nullptr && held != PGRES_TUPLES_OK && held != PGRES_COMMAND_OK && held != PGRES_EMPTY_QUERY) {
            PQclear(r);  // the first failure is the one that counts
        } else {
            PQclear(answer);
            answer = r;
        }
    }
}

// The statements of libpq's blocking calls, sent and awaited with a bound:
// the result, or null with the cause kept.
PGresult* answerOf(PGconn* conn, int sent, std::int64_t limitMs) {
    answerMissing = false;
    return sent ? awaitAnswer(conn, limitMs) : nullptr;
}

PGresult* runSql(PGconn* conn, const char* sql, std::int64_t limitMs = ANSWER_LIMIT_MS) {
    return answerOf(conn, PQsendQuery(conn, sql), limitMs);
}

PGresult* runParams(PGconn* conn, const char* sql, int n, const Oid* types, const char* const* values,
                    const int* lengths, const int* formats, int resultFormat) {
    return answerOf(conn, PQsendQueryParams(conn, sql, n, types, values, lengths, formats, resultFormat),
                    ANSWER_LIMIT_MS);
}

PGresult* runPrepared(PGconn* conn, const char* name, int n, const char* const* values, const int* lengths,
                      const int* formats, int resultFormat) {
    return answerOf(conn, PQsendQueryPrepared(conn, name, n, values, lengths, formats, resultFormat),
                    ANSWER_LIMIT_MS);
}

PGresult* runPrepare(PGconn* conn, const char* name, const char* sql, int n, const Oid* types) {
    return answerOf(conn, PQsendPrepare(conn, name, sql, n, types), ANSWER_LIMIT_MS);
}

// The connection's own limit (connect_timeout of the link, else ours), in
// milliseconds.
std::int64_t connectLimitMs(PGconn* conn) {
    std::int64_t seconds = std::strtol(CONNECT_TIMEOUT, nullptr, 10);
    if (PQconninfoOption* options = PQconninfo(conn)) {
        for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
            if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val != nullptr && *o->val != '\0') {
                const long v = std::strtol(o->val, nullptr, 10);
                if (v > 0) seconds = v < 2 ? 2 : v;  // as libpq: less than 2 s is 2 s
            }
        }
        PQconninfoFree(options);
    }
    return seconds * 1000;
}

// Connects to the server. The session settings are sent with the first
// statement by the caller when `settings` is false (an open sends them with
// its own, in one round trip).
PGconn* connectServer(const std::string& server, std::int16_t* status, bool settings = true) {
    // Defaults first: what the link file's connection string says wins.
    const char* keys[] = {"connect_timeout", "application_name", "keepalives", "keepalives_idle",
                          "keepalives_interval", "keepalives_count", "dbname", nullptr};
    const char* values[] = {CONNECT_TIMEOUT, "recman", "1", "10", "5", "3", server.c_str(), nullptr};
    answerMissing = false;
    PGconn* conn = PQconnectStartParams(keys, values, 1);
    if (conn != nullptr) PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
    if (conn != nullptr && PQstatus(conn) != CONNECTION_BAD) {
        Wait wait(connectLimitMs(conn));
        PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
        while (polled != PGRES_POLLING_OK && polled != PGRES_POLLING_FAILED) {
            const WaitEnd end = waitSocket(conn, polled == PGRES_POLLING_WRITING, wait);
            if (end != WAIT_READY) {
                noAnswer(end, wait.limitMs);
                PQfinish(conn);
                *status = RM_STATUS_IO_ERROR;
                return nullptr;
            }
            polled = PQconnectPoll(conn);
        }
    }
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
        *status = failure(conn, nullptr);
        PQfinish(conn);
        return nullptr;
    }
    if (settings) {
        Result r(runSql(conn, SESSION_SETTINGS));
        if (!r.ok()) {
            *status = failure(conn, r.r);
            PQfinish(conn);
            return nullptr;
        }
    }
    *status = RM_STATUS_OK;
    return conn;
}

void dropExpected(Handle& h);

std::string fileKeyText(std::uint32_t key);
std::int64_t recordLockKey(const Handle& h, std::int64_t pos);

// What an open leaves on a connection that others go on using: its LISTEN,
// its open lock, its record locks, its prepared statements.
std::string releaseStatements(const Handle& h) {
    std::string sql = "SELECT pg_advisory_unlock_shared(" + fileKeyText(h.fileKey) + ", 0)";
    for (const std::int64_t pos : h.lockedRecords) sql += ", pg_advisory_unlock(" + std::to_string(recordLockKey(h, pos)) + ")";
    sql += "; UNLISTEN rm_" + h.name;
    for (const std::string& name : h.preparedNames) sql += "; DEALLOCATE " + name;
    return sql;
}

void closeFile(void* storage, std::int64_t) {
    Handle* h = static_cast<Handle*>(storage);
    Session* s = h->session;
    dropExpected(*h);
    s->users.erase(std::find(s->users.begin(), s->users.end(), h));
    const bool stands = s->conn != nullptr && PQstatus(s->conn) == CONNECTION_OK;
    if (s->users.empty()) {
        // Ending the session releases its advisory locks, but the server
        // sees the end a moment later: released first, they are free when
        // the close returns.
        if (stands) PQclear(runSql(s->conn, "SELECT pg_advisory_unlock_all()"));
        if (s->conn != nullptr) PQfinish(s->conn);
        sessions.erase(std::find(sessions.begin(), sessions.end(), s));
        delete s;
    } else if (stands && h->epoch == s->epoch) {
        // The other files go on using the connection.
        PQclear(runSql(s->conn, releaseStatements(*h).c_str()));
    }
    delete h;
}

std::int16_t openOn(PGconn* conn, const std::string& name, bool listen, bool shared, FileSpec& spec,
                    std::uint32_t* records);
std::int16_t ensureConnected(Handle& h);
std::int16_t takePicture(Handle& h);

// A read whose connection broke under it (the server restarted while it was
// sent) runs once more on a new one: a read changes nothing, so it may. A
// wait given up or without an answer is not tried again. Each try first
// begins or ends the connection's picture as the file wants (takePicture).
template <typename Read>
std::int16_t readOnStandingConnection(Handle& h, Read readOnce) {
    const auto read = [&h, &readOnce] {
        const std::int16_t st = takePicture(h);
        return st != RM_STATUS_OK ? st : readOnce();
    };
    // The socket was read for what the server sent unasked less than a
    // millisecond ago: a session the server ended meanwhile is found by the
    // read itself, which then runs again on a new connection. (A poll of the
    // socket before every lookup was a third of the system calls of one.)
    const Session& s = *h.session;
    const bool readJustNow = s.conn != nullptr && h.epoch == s.epoch && PQstatus(s.conn) == CONNECTION_OK &&
                             std::chrono::steady_clock::now() - s.noticesRead < std::chrono::milliseconds(1);
    std::int16_t st = readJustNow ? RM_STATUS_OK : ensureConnected(h);
    if (st != RM_STATUS_OK) return st;
    st = read();
    if (st == RM_STATUS_IO_ERROR && !answerMissing && (s.conn == nullptr || PQstatus(s.conn) == CONNECTION_BAD)) {
        st = ensureConnected(h);
        if (st == RM_STATUS_OK) st = read();
    }
    return st;
}

bool prepare(Handle& h, bool* done, const char* name, const std::string& sql, int params,
             const Oid* types) {
    if (*done) return true;
    Result r(runPrepare(h.conn(), name, sql.c_str(), params, types));
    if (!r.ok()) {
        failure(h.conn(), r.r);
        return false;
    }
    *done = true;
    h.preparedNames.push_back(name);
    return true;
}

// Checks the whole-file hold in the statement that reads or writes: "free"
// is false while a bulk load of another session holds the file.
std::string holdCheck(const Handle& h) {
    return "(SELECT pg_try_advisory_xact_lock_shared(" + fileKeyText(h.fileKey) + ", 1) AS free)";
}

// The statement of key N that reads in a direction: forward from (form,
// pos) ("f"), backward ("b"), the last rows ("l"), or the rows of one key
// value (direction 0, "e": a lookup, which the server answers more cheaply
// by equality than from a (key, position) pair). Each is prepared when it
// is first needed: a file that is only read forward (most are) costs one
// round trip for it, not four.
constexpr int EQUAL = 0;

char statementKind(int direction) {
    return direction == -2 ? 'l' : (direction > 0 ? 'f' : (direction == EQUAL ? 'e' : 'b'));
}

unsigned char preparedBit(int direction) {
    return direction == -2 ? 4 : (direction > 0 ? 1 : (direction == EQUAL ? 8 : 2));
}

bool prepareKey(Handle& h, int key, int direction) {
    unsigned char& state = h.keyPrepared[static_cast<std::size_t>(key)];
    const unsigned char bit = preparedBit(direction);
    if ((state & bit) != 0) return true;
    const std::string k = "k" + std::to_string(key);
    const std::string head = "SELECT r.pos, r.data, r." + k + ", h.free FROM " + holdCheck(h) +
                             " h LEFT JOIN LATERAL (SELECT pos, data, " + k + " FROM " + h.table +
                             " WHERE h.free";
    const Oid types[] = {BYTEA, INT8, INT4};
    const Oid equalTypes[] = {BYTEA, INT4};
    std::string sql;
    if (direction == -2)
        sql = head + " ORDER BY " + k + " DESC, pos DESC LIMIT $1) r ON true";
    else if (direction == EQUAL)
        sql = head + " AND " + k + " = $1 ORDER BY " + k + ", pos LIMIT $2) r ON true";
    else if (direction > 0)
        sql = head + " AND (" + k + ", pos) > ($1, $2) ORDER BY " + k + ", pos LIMIT $3) r ON true";
    else
        sql = head + " AND (" + k + ", pos) < ($1, $2) ORDER BY " + k + " DESC, pos DESC LIMIT $3) r ON true";
    bool done = false;
    const std::string name = h.prefix + statementKind(direction) + std::to_string(key);
    const bool prepared = direction == -2      ? prepare(h, &done, name.c_str(), sql, 1, types + 2)
                          : direction == EQUAL ? prepare(h, &done, name.c_str(), sql, 2, equalTypes)
                                               : prepare(h, &done, name.c_str(), sql, 3, types);
    if (!prepared) return false;
    state = static_cast<unsigned char>(state | bit);
    return true;
}

// Takes in what the server sent unasked: each notice of a write by another
// session makes what the open of that file read before it stale.
void takeNotices(Session& s) {
    if (s.conn == nullptr) return;
    PQconsumeInput(s.conn);
    while (PGnotify* n = PQnotifies(s.conn)) {
        if (std::strncmp(n->relname, "rm_", 3) == 0) {
            for (Handle* u : s.users) {
                if (u->name == n->relname + 3) ++u->notices;
            }
        }
        PQfreemem(n);
    }
}

// Sends the read of rows of the key from (form, pos) without waiting for
// its answer: direction +1 forward, -1 backward, -2 the last rows, 0 the
// rows of the key value `form`. False when it could not be sent (the cause
// kept).
bool sendReadRows(Handle& h, int key, int direction, const std::string& form, std::int64_t pos, unsigned count) {
    char posBytes[8], countBytes[4];
    putBig64(posBytes, pos);
    putBig32(countBytes, count);
    const std::string name = h.prefix + statementKind(direction) + std::to_string(key);
    const int formats[] = {1, 1, 1};
    if (direction == -2) {
        const char* values[] = {countBytes};
        const int lengths[] = {4};
        return PQsendQueryPrepared(h.conn(), name.c_str(), 1, values, lengths, formats, 1) != 0;
    }
    if (direction == EQUAL) {
        const char* values[] = {form.data(), countBytes};
        const int lengths[] = {static_cast<int>(form.size()), 4};
        return PQsendQueryPrepared(h.conn(), name.c_str(), 2, values, lengths, formats, 1) != 0;
    }
    const char* values[] = {form.data(), posBytes, countBytes};
    const int lengths[] = {static_cast<int>(form.size()), 8, 4};
    return PQsendQueryPrepared(h.conn(), name.c_str(), 3, values, lengths, formats, 1) != 0;
}

// Takes the answer of another open's read ahead off the connection and
// keeps it for that open (the walk of one file goes on using what it asked
// for while the listing looks up another), so that this open's statement
// can go out.
void freeConnection(Session& s, const Handle& self) {
    Handle* other = s.pending;
    if (other == nullptr || other == &self) return;
    s.pending = nullptr;
    other->expected.answer = s.conn != nullptr ? awaitAnswer(s.conn, ANSWER_LIMIT_MS) : nullptr;
    if (other->expected.answer == nullptr) other->expected.sent = false;
}

// Forgets this open's read ahead, taking its answer off the connection if
// it has not come yet: what is asked next goes out on a free connection.
void dropExpected(Handle& h) {
    Session& s = *h.session;
    freeConnection(s, h);
    if (!h.expected.sent) return;
    h.expected.sent = false;
    if (h.expected.answer != nullptr) {
        PQclear(h.expected.answer);
        h.expected.answer = nullptr;
    } else if (s.pending == &h) {
        s.pending = nullptr;
        if (s.conn != nullptr) PQclear(awaitAnswer(s.conn, ANSWER_LIMIT_MS));
    }
}

// Decodes a read's rows; the rows' strings are kept from one read to the
// next, so a walk does not make them again for every batch.
std::int16_t rowsOf(Handle& h, PGresult* raw, std::vector<Row>& rows) {
    Result r(raw);
    if (!r.ok()) return failure(h.conn(), r.r);
    rows.clear();
    if (r.rows() == 0) return RM_STATUS_IO_ERROR;
    if (!r.truth(0, 3)) return RM_STATUS_FILE_LOCKED;
    std::size_t n = 0;
    for (int i = 0; i < r.rows(); ++i) {
        if (r.null(i, 0)) break;  // no rows: the one row of the hold check
        if (n == rows.size()) rows.emplace_back();
        Row& row = rows[n++];
        row.pos = r.int64(i, 0);
        row.data.assign(r.value(i, 1), r.length(i, 1));
        row.form.assign(r.value(i, 2), r.length(i, 2));
    }
    rows.resize(n);
    return RM_STATUS_OK;
}

// Reads rows of the key from (form, pos): direction +1 forward, -1 backward,
// -2 the last rows, 0 those of the key value `form`. 85 while a bulk load
// holds the file. The rows a walk said it would want, asked for already,
// are taken when nothing changed since they were asked for; else they are
// dropped and asked for again.
std::int16_t readRowsOnce(Handle& h, int key, int direction, const std::string& form, std::int64_t pos,
                          unsigned count, std::vector<Row>& rows) {
    Session& s = *h.session;
    freeConnection(s, h);
    if (h.expected.sent) {
        Handle::Expected& e = h.expected;
        takeNotices(s);
        s.noticesRead = std::chrono::steady_clock::now();
        if (e.key == key && e.direction == direction && e.form == form && e.pos == pos && e.count == count &&
            e.mark == *h.stamp + h.notices) {
            e.sent = false;
            PGresult* answer = e.answer;
            e.answer = nullptr;
            if (answer != nullptr) {
                answerMissing = false;
                return rowsOf(h, answer, rows);
            }
            s.pending = nullptr;
            return rowsOf(h, answerOf(h.conn(), 1, ANSWER_LIMIT_MS), rows);
        }
        dropExpected(h);
    }
    if (!prepareKey(h, key, direction)) return RM_STATUS_IO_ERROR;
    return rowsOf(h, answerOf(h.conn(), sendReadRows(h, key, direction, form, pos, count), ANSWER_LIMIT_MS), rows);
}

std::int16_t readByPositionOnce(Handle& h, std::int64_t pos, std::string& data, bool* found) {
    *found = false;
    const Oid types[] = {INT8};
    const std::string name = h.prefix + "p";
    if (!prepare(h, &h.byPositionPrepared, name.c_str(),
                 "SELECT r.data, h.free FROM " + holdCheck(h) + " h LEFT JOIN " + h.table +
                     " r ON h.free AND r.pos = $1",
                 1, types)) {
        return RM_STATUS_IO_ERROR;
    }
    char posBytes[8];
    putBig64(posBytes, pos);
    const char* values[] = {posBytes};
    const int lengths[] = {8};
    const int formats[] = {1};
    Result r(runPrepared(h.conn(), name.c_str(), 1, values, lengths, formats, 1));
    if (!r.ok()) return failure(h.conn(), r.r);
    if (r.rows() == 0) return RM_STATUS_IO_ERROR;
    if (!r.truth(0, 1)) return RM_STATUS_FILE_LOCKED;
    if (!r.null(0, 0)) {
        *found = true;
        data.assign(r.value(0, 0), r.length(0, 0));
    }
    return RM_STATUS_OK;
}

// Runs a one-value statement of the lock functions; -1 on failure.
int lockCall(Handle& h, const char* sql, std::int64_t key);

// Ends the connection's picture: what the files read ahead inside it is
// dropped, and the transaction ends.
void endPicture(Session& s) {
    if (!s.inPicture) return;
    s.inPicture = false;
    for (Handle* u : s.users) dropExpected(*u);
    if (s.conn != nullptr && PQstatus(s.conn) == CONNECTION_OK) PQclear(runSql(s.conn, "COMMIT"));
}

// Before a read on a standing connection: begins the picture's transaction
// when the file wants one, or ends one the file does not want (it reads the
// file as it stands). The picture's mark (changeMark) differs from any the
// files had as they stood, so rows read ahead before it are read again,
// and what other files had asked for ahead is dropped for the same reason.
// A picture whose transaction failed is given up. The failure of the BEGIN
// itself is the read's (a wait given up there is not waited again by the
// read).
std::int16_t takePicture(Handle& h) {
    Session& s = *h.session;
    if (s.inPicture && PQtransactionStatus(s.conn) == PQTRANS_INERROR) {
        s.inPicture = false;
        PQclear(runSql(s.conn, "ROLLBACK"));
    }
    if (!h.pictureWanted) endPicture(s);
    if (!h.pictureWanted || s.inPicture || s.conn == nullptr || PQstatus(s.conn) != CONNECTION_OK) {
        return RM_STATUS_OK;
    }
    for (Handle* u : s.users) dropExpected(*u);
    Result r(runSql(s.conn, "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
    if (!r.ok()) return failure(s.conn, r.r);
    s.inPicture = true;
    ++s.pictureTaken;
    return RM_STATUS_OK;
}

// The picture ends when no file on the connection wants it any more.
void holdPicture(void* storage, bool hold) {
    Handle& h = fileOf(storage);
    h.pictureWanted = hold;
    Session& s = *h.session;
    if (hold || !s.inPicture) return;
    for (const Handle* u : s.users) {
        if (u->pictureWanted) return;
    }
    endPicture(s);
}

std::int16_t readRows(void* storage, int key, int direction, const std::string& form, std::int64_t pos,
                      unsigned count, std::vector<Row>& rows) {
    Handle& h = fileOf(storage);
    return readOnStandingConnection(h, [&] { return readRowsOnce(h, key, direction, form, pos, count, rows); });
}

std::int16_t readEqual(void* storage, int key, const std::string& form, unsigned count, std::vector<Row>& rows) {
    Handle& h = fileOf(storage);
    return readOnStandingConnection(h, [&] { return readRowsOnce(h, key, EQUAL, form, 0, count, rows); });
}

// Asks for the rows now, on a connection that stands and is free; what
// comes back waits for readRows. Nothing is asked while another read ahead
// is on its way.
void expectRows(void* storage, int key, int direction, const std::string& form, std::int64_t pos,
                unsigned count) {
    Handle& h = fileOf(storage);
    const Session& s = *h.session;
    if (h.expected.sent || s.pending != nullptr || s.conn == nullptr || h.epoch != s.epoch ||
        PQstatus(s.conn) != CONNECTION_OK) {
        return;
    }
    if (direction != 1 && direction != -1) return;
    if (PQtransactionStatus(s.conn) != (s.inPicture ? PQTRANS_INTRANS : PQTRANS_IDLE) ||
        (h.keyPrepared[static_cast<std::size_t>(key)] & preparedBit(direction)) == 0) {
        return;
    }
    if (!sendReadRows(h, key, direction, form, pos, count)) return;
    h.expected = Handle::Expected{true, nullptr, key, direction, form, pos, count, *h.stamp + h.notices};
    h.session->pending = &h;
}

std::int16_t readByPosition(void* storage, std::int64_t pos, std::string& data, bool* found) {
    Handle& h = fileOf(storage);
    *found = false;
    dropExpected(h);
    return readOnStandingConnection(h, [&] { return readByPositionOnce(h, pos, data, found); });
}

int lockCall(Handle& h, const char* sql, std::int64_t key) {
    char keyBytes[8];
    putBig64(keyBytes, key);
    const char* values[] = {keyBytes};
    const int lengths[] = {8};
    const int formats[] = {1};
    const Oid types[] = {INT8};
    Result r(runParams(h.conn(), sql, 1, types, values, lengths, formats, 1));
    if (!r.ok() || r.rows() != 1) {
        failure(h.conn(), r.r);
        return -1;
    }
    return r.truth(0, 0) ? 1 : 0;
}

bool holdsRecord(const Handle& h, std::int64_t pos) {
    return std::find(h.lockedRecords.begin(), h.lockedRecords.end(), pos) != h.lockedRecords.end();
}

// --- A connection lost and made again ----------------------------------------

// Forgets what was prepared on a connection that is gone.
void forgetPrepared(Handle& h) {
    std::fill(h.keyPrepared.begin(), h.keyPrepared.end(), 0);
    h.preparedNames.clear();
    h.insertPrepared = h.updatePrepared = h.removePrepared = h.byPositionPrepared = false;
}

// Whether the connection still stands. What the server sent unasked is
// taken in first, so that a session the server ended (a restart, an
// operator's pg_terminate_backend) is seen before a statement goes out on
// it: its last words and the end of the connection both wait in the socket.
bool connectionStands(PGconn* conn) {
    for (int i = 0; i < 4 && PQstatus(conn) == CONNECTION_OK; ++i) {
        pollfd p{PQsocket(conn), POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !PQconsumeInput(conn)) break;
    }
    return PQstatus(conn) == CONNECTION_OK;
}

// Makes the session's connection again after it was lost. Every open on
// it takes its LISTEN and locks again at its next call (takeAgain); what
// they read ahead may have changed meanwhile, and a picture goes with the
// connection (the next read takes another). 2, with the server's words,
// while the server cannot be reached.
std::int16_t connectSession(Session& s) {
    for (Handle* u : s.users) {
        u->expected.sent = false;  // its answer goes with the connection
        PQclear(u->expected.answer);
        u->expected.answer = nullptr;
        forgetPrepared(*u);
        ++u->notices;
    }
    s.pending = nullptr;
    s.inPicture = false;
    if (s.conn != nullptr) PQfinish(s.conn);
    ++s.epoch;
    std::int16_t st = RM_STATUS_OK;
    s.conn = connectServer(s.server, &st, false);
    return st;
}

// Takes again, on a connection made again, the locks the open held: its
// shared lock (85 while a bulk load holds the file) and its record locks
// (84 for one that another session took meanwhile: that lock is lost, and
// the call says so).
std::int16_t takeAgain(Handle& h) {
    Session& s = *h.session;
    FileSpec spec;
    std::uint32_t records = 0;
    const std::int16_t st = openOn(s.conn, h.name, true, true, spec, &records);
    if (st != RM_STATUS_OK) return st;
    if (statisticsReply(spec, 0) != statisticsReply(h.spec, 0)) {
        // Made again meanwhile, in another shape: this open no longer fits.
        PQclear(runSql(s.conn, ("SELECT pg_advisory_unlock_shared(" + fileKeyText(h.fileKey) +
                                ", 0); UNLISTEN rm_" + h.name).c_str()));
        setLastCause(CAUSE_NONE);
        return RM_STATUS_IO_ERROR;
    }
    h.epoch = s.epoch;
    std::int16_t result = RM_STATUS_OK;
    std::vector<std::int64_t> held;
    for (const std::int64_t pos : h.lockedRecords) {
        const int got = lockCall(h, "SELECT pg_try_advisory_lock($1)", recordLockKey(h, pos));
        if (got < 0) return RM_STATUS_IO_ERROR;
        if (got > 0) held.push_back(pos);
        else result = RM_STATUS_RECORD_LOCKED;
    }
    h.lockedRecords = held;
    return result;
}

std::int16_t ensureConnected(Handle& h) {
    Session& s = *h.session;
    if (s.conn == nullptr || !connectionStands(s.conn)) {
        const std::int16_t st = connectSession(s);
        if (st != RM_STATUS_OK) return st;
    }
    if (h.epoch == s.epoch) return RM_STATUS_OK;
    freeConnection(s, h);
    return takeAgain(h);
}

// A record lock this session holds is not taken twice (the server counts
// them): asking for it again only makes sure it is still held.
std::int16_t lockRow(void* storage, std::int64_t pos) {
    Handle& h = fileOf(storage);
    dropExpected(h);
    const std::int16_t st = ensureConnected(h);
    if (st != RM_STATUS_OK) return st;
    if (holdsRecord(h, pos)) return RM_STATUS_OK;
    const int got = lockCall(h, "SELECT pg_try_advisory_lock($1)", recordLockKey(h, pos));
    if (got < 0) return RM_STATUS_IO_ERROR;
    if (got == 0) return RM_STATUS_RECORD_LOCKED;
    h.lockedRecords.push_back(pos);
    return RM_STATUS_OK;
}

void unlockRow(void* storage, std::int64_t pos) {
    Handle& h = fileOf(storage);
    dropExpected(h);
    if (!holdsRecord(h, pos)) return;
    h.lockedRecords.erase(std::find(h.lockedRecords.begin(), h.lockedRecords.end(), pos));
    // A lock taken on a connection lost since went with it.
    if (h.conn() != nullptr && h.epoch == h.session->epoch && PQstatus(h.conn()) == CONNECTION_OK) {
        lockCall(h, "SELECT pg_advisory_unlock($1)", recordLockKey(h, pos));
    }
}

// Moves with every write of this process and every notice of another
// session's write (both only grow). The socket is read for notices at most once a millisecond: a walk asks at
// every record, and a read of the socket is a system call that nearly
// always finds nothing. A notice reaches the socket some time after the
// write anyway; this adds at most a millisecond to that.
std::uint64_t changeMark(void* storage) {
    Handle& h = fileOf(storage);
    Session& s = *h.session;
    // In a picture nothing others write is seen: one mark for as long as
    // it lasts, unlike any the file has as it stands.
    if (s.inPicture && h.pictureWanted) return ~(s.pictureTaken * 0x100000001B3ULL);
    const auto now = std::chrono::steady_clock::now();
    if (now - s.noticesRead >= std::chrono::milliseconds(1)) {
        takeNotices(s);
        s.noticesRead = now;
    }
    return *h.stamp + h.notices;
}

// The parameters of a record: $1 data, $2.. the key forms.
struct RecordParams {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
};

void recordParams(const Handle& h, const unsigned char* record, const std::vector<std::string>& forms,
                  RecordParams& p) {
    p.values.assign(1, reinterpret_cast<const char*>(record));
    p.lengths.assign(1, h.spec.recordLength);
    for (const std::string& form : forms) {
        p.values.push_back(form.data());
        p.lengths.push_back(static_cast<int>(form.size()));
    }
    p.formats.assign(p.values.size(), 1);
}

std::int16_t insertRow(void* storage, const unsigned char* record, const std::vector<std::string>& forms,
                       std::int64_t* pos) {
    Handle& h = fileOf(storage);
    dropExpected(h);
    const std::int16_t connected = ensureConnected(h);
    if (connected != RM_STATUS_OK) return connected;
    endPicture(*h.session);  // a write is not made in a read-only picture
    const FileSpec& spec = h.spec;
    std::string columns = "data", params = "$1";
    std::vector<Oid> types(1, BYTEA);
    for (std::size_t k = 0; k < spec.keys.size(); ++k) {
        columns += ", k" + std::to_string(k);
        params += ", $" + std::to_string(k + 2);
        types.push_back(BYTEA);
    }
    const std::string sql = "WITH h AS " + holdCheck(h) + ", w AS (INSERT INTO " + h.table + "(" +
                            columns + ") SELECT " + params + " FROM h WHERE h.free RETURNING pos) "
                            "SELECT h.free, w.pos FROM h LEFT JOIN w ON true";
    const std::string name = h.prefix + "i";
    if (!prepare(h, &h.insertPrepared, name.c_str(), sql, static_cast<int>(types.size()), types.data())) {
        return RM_STATUS_IO_ERROR;
    }
    RecordParams p;
    recordParams(h, record, forms, p);
    ++*h.stamp;
    Result r(runPrepared(h.conn(), name.c_str(), static_cast<int>(p.values.size()), p.values.data(),
                            p.lengths.data(), p.formats.data(), 1));
    ++*h.stamp;
    if (!r.ok()) return failure(h.conn(), r.r);
    if (r.rows() != 1) return RM_STATUS_IO_ERROR;
    if (!r.truth(0, 0)) return RM_STATUS_FILE_LOCKED;
    *pos = r.int64(0, 1);
    return RM_STATUS_OK;
}

// Runs the update ("u") or delete ("d") of the record at pos: 85 when a
// bulk load holds the file, 84 when another session holds the record's
// lock, 8 when the record is gone.
std::int16_t runWrite(Handle& h, const char* name, std::int64_t pos, RecordParams& p) {
    char posBytes[8], keyBytes[8];
    putBig64(posBytes, pos);
    putBig64(keyBytes, recordLockKey(h, pos));
    p.values.push_back(posBytes);
    p.lengths.push_back(8);
    p.values.push_back(keyBytes);
    p.lengths.push_back(8);
    p.formats.assign(p.values.size(), 1);
    ++*h.stamp;
    Result r(runPrepared(h.conn(), name, static_cast<int>(p.values.size()), p.values.data(),
                            p.lengths.data(), p.formats.data(), 1));
    ++*h.stamp;
    if (!r.ok()) return failure(h.conn(), r.r);
    if (r.rows() != 1) return RM_STATUS_IO_ERROR;
    if (!r.truth(0, 0)) return RM_STATUS_FILE_LOCKED;
    if (!r.truth(0, 1)) return RM_STATUS_RECORD_LOCKED;
    if (r.int64(0, 2) == 0) return RM_STATUS_NO_CURRENT_RECORD;
    return RM_STATUS_OK;
}

// The checks a write of a record makes in its own statement: its position
// = $n, its lock key = $n+1.
std::string writeChecks(const Handle& h, int posParam) {
    return "WITH h AS (SELECT pg_try_advisory_xact_lock_shared(" + fileKeyText(h.fileKey) +
           ", 1) AS free, pg_try_advisory_xact_lock_shared($" + std::to_string(posParam + 1) +
           ") AS mine), ";
}

std::int16_t updateRow(void* storage, std::int64_t pos, const unsigned char* record,
                       const std::vector<std::string>& forms) {
    Handle& h = fileOf(storage);
    dropExpected(h);
    const std::int16_t connected = ensureConnected(h);
    if (connected != RM_STATUS_OK) return connected;
    endPicture(*h.session);  // a write is not made in a read-only picture
    const FileSpec& spec = h.spec;
    const int posParam = static_cast<int>(spec.keys.size()) + 2;
    std::string sets = "data = $1";
    std::vector<Oid> types(1, BYTEA);
    for (std::size_t k = 0; k < spec.keys.size(); ++k) {
        sets += ", k" + std::to_string(k) + " = $" + std::to_string(k + 2);
        types.push_back(BYTEA);
    }
    types.push_back(INT8);
    types.push_back(INT8);
    const std::string sql = writeChecks(h, posParam) + "w AS (UPDATE " + h.table + " SET " + sets +
                            " FROM h WHERE h.free AND h.mine AND pos = $" + std::to_string(posParam) +
                            " RETURNING pos) SELECT h.free, h.mine, (SELECT count(*) FROM w) FROM h";
    const std::string name = h.prefix + "u";
    if (!prepare(h, &h.updatePrepared, name.c_str(), sql, static_cast<int>(types.size()), types.data())) {
        return RM_STATUS_IO_ERROR;
    }
    RecordParams p;
    recordParams(h, record, forms, p);
    return runWrite(h, name.c_str(), pos, p);
}

std::int16_t removeRow(void* storage, std::int64_t pos) {
    Handle& h = fileOf(storage);
    dropExpected(h);
    const std::int16_t connected = ensureConnected(h);
    if (connected != RM_STATUS_OK) return connected;
    endPicture(*h.session);  // a write is not made in a read-only picture
    const Oid types[] = {INT8, INT8};
    const std::string sql = writeChecks(h, 1) + "w AS (DELETE FROM " + h.table +
                            " USING h WHERE h.free AND h.mine AND pos = $1 RETURNING pos) "
                            "SELECT h.free, h.mine, (SELECT count(*) FROM w) FROM h";
    const std::string name = h.prefix + "d";
    if (!prepare(h, &h.removePrepared, name.c_str(), sql, 2, types)) return RM_STATUS_IO_ERROR;
    RecordParams p;
    return runWrite(h, name.c_str(), pos, p);
}

// The highest position the file's table has given (0 before the first).
std::int16_t pgPositionCounter(void* storage, std::uint32_t* counter) {
    Handle& h = fileOf(storage);
    dropExpected(h);
    const std::int16_t connected = ensureConnected(h);
    if (connected != RM_STATUS_OK) return connected;
    const std::string sql = "SELECT COALESCE(pg_sequence_last_value(pg_get_serial_sequence('" + h.table +
                            "', 'pos')::regclass), 0)";
    Result r(runSql(h.conn(), sql.c_str()));
    if (!r.ok() || r.rows() != 1) return failure(h.conn(), r.r);
    *counter = static_cast<std::uint32_t>(std::strtoull(r.value(0, 0), nullptr, 10));
    return RM_STATUS_OK;
}

// Every read and write checks the whole-file hold and the record locks in
// its own statement; a lookup costs a round trip, so ascending lookups are
// answered from rows read ahead.
const StorageMethods PG_METHODS = {
    .maxBatch = MAX_BATCH,
    .lookupWindow = true,
    .fileHeldByOther = nullptr,
    .recordHeldByOther = nullptr,
    .changeMark = changeMark,
    .readRows = readRows,
    .readEqual = readEqual,
    .expectRows = expectRows,
    .readByPosition = readByPosition,
    .insert = insertRow,
    .update = updateRow,
    .remove = removeRow,
    .lockRecord = lockRow,
    .unlockRecord = unlockRow,
    .positionCounter = pgPositionCounter,
    .close = closeFile,
    .holdPicture = holdPicture,
};

// The open's one statement (after the session settings and the LISTEN):
// the file's creation layout, the open lock (false while a bulk load holds
// the file) and its number of records as the catalogue keeps it (by the
// triggers of its table, see CATALOGUE). A file made before the catalogue
// kept it has none there (null), nor has any file of an older catalogue
// without the column (`counted` false): those are counted, a scan of the
// whole table.
std::string openStatement(const std::string& name, bool counted) {
    const std::string key = fileKeyText(pgFileKey(name));
    return "SELECT spec, CASE WHEN pg_try_advisory_xact_lock_shared(" + key +
           ", 1) THEN pg_try_advisory_lock_shared(" + key + ", 0) ELSE false END, " +
           (counted ? "records" : "NULL::bigint") + " FROM recman_files WHERE name = '" + name + "'";
}

bool stateIs(const PGresult* r, const char* state) {
    const char* got = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return got != nullptr && std::strcmp(got, state) == 0;
}

// Runs the open's statements on a connection, in one round trip: the
// session settings, the LISTEN on the file's writes (when `listen`), its
// creation layout, the open lock (85 while a bulk load holds the file) and
// the record count. When the file cannot be opened on a connection that
// other files go on using (`shared`), what the statements took there is
// given back.
std::int16_t openOn(PGconn* conn, const std::string& name, bool listen, bool shared, FileSpec& spec,
                    std::uint32_t* records) {
    const std::string head = std::string(SESSION_SETTINGS) + "; " + (listen ? "LISTEN rm_" + name + "; " : "");
    std::int16_t st = RM_STATUS_OK;
    bool locked = false, answered = false;
    for (bool counted : {true, false}) {
        Result r(runSql(conn, (head + openStatement(name, counted)).c_str()));
        if (counted && stateIs(r.r, "42703")) continue;  // a catalogue from before the kept count
        if (!r.ok()) {
            // No catalogue, or no table: no such file.
            st = stateIs(r.r, "42P01") ? RM_STATUS_FILE_NOT_FOUND : failure(conn, r.r);
            break;
        }
        answered = true;
        if (r.rows() == 0) {
            st = RM_STATUS_FILE_NOT_FOUND;
        } else if (std::strcmp(r.value(0, 1), "t") != 0) {
            st = RM_STATUS_FILE_LOCKED;
        } else {
            locked = true;
            std::size_t length = 0;
            unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(r.value(0, 0)), &length);
            st = bytes != nullptr && parseSpec(bytes, length, spec) == RM_STATUS_OK ? RM_STATUS_OK
                                                                                      : RM_STATUS_NOT_A_RECORD_FILE;
            PQfreemem(bytes);
            if (!r.null(0, 2)) {
                *records = static_cast<std::uint32_t>(std::strtoull(r.value(0, 2), nullptr, 10));
            } else if (st == RM_STATUS_OK) {
                Result c(runSql(conn, ("SELECT count(*) FROM " + tableOf(name)).c_str()));
                if (!c.ok() || c.rows() != 1) st = failure(conn, c.r);
                else *records = static_cast<std::uint32_t>(std::strtoull(c.value(0, 0), nullptr, 10));
            }
        }
        break;
    }
    if (st != RM_STATUS_OK && shared && answered) {
        std::string undo = listen ? "UNLISTEN rm_" + name : std::string();
        if (locked) undo += "; SELECT pg_advisory_unlock_shared(" + fileKeyText(pgFileKey(name)) + ", 0)";
        if (!undo.empty()) PQclear(runSql(conn, undo.c_str()));
    }
    return st;
}

// Opens a session of its own on the file (a bulk load's): connection,
// creation layout, the open lock, the record count.
std::int16_t openSession(const PgLink& link, bool listen, PGconn** connOut, FileSpec& spec,
                         std::uint32_t* records) {
    *connOut = nullptr;
    if (!validName(link.table) || link.server.empty()) return RM_STATUS_INVALID_FILE_NAME;
    std::int16_t st;
    PGconn* conn = connectServer(link.server, &st, false);
    if (conn == nullptr) return st;
    st = openOn(conn, link.table, listen, false, spec, records);
    if (st != RM_STATUS_OK) {
        PQfinish(conn);
        return st;
    }
    *connOut = conn;
    return RM_STATUS_OK;
}

}  // namespace

std::uint32_t pgFileKey(const std::string& name) {
    std::uint32_t h = 2166136261u;  // FNV-1a: the same number on every machine
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

void setLastCause(CauseKind kind, const std::string& words, int number) {
    cause.kind = kind;
    cause.words = words;
    cause.number = number;
}
const ServerCause& lastCause() { return cause; }

bool readPgLink(const std::string& path, PgLink& link, std::int16_t* status) {
    *status = RM_STATUS_OK;
    // Without waiting: a FIFO under the name must not hold the open up.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    char buffer[4096];
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < static_cast<off_t>(sizeof buffer)) {
        do {
            n = read(fd, buffer, sizeof buffer);
        } while (n < 0 && errno == EINTR);
    }
    close(fd);
    const std::size_t signature = sizeof PG_LINK_SIGNATURE - 1;
    if (n < static_cast<ssize_t>(signature) || std::memcmp(buffer, PG_LINK_SIGNATURE, signature) != 0 ||
        (n > static_cast<ssize_t>(signature) && buffer[signature] != '\n' && buffer[signature] != '\r')) {
        return false;
    }
    link = PgLink{};
    const std::string text(buffer + signature, static_cast<std::size_t>(n) - signature);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = trimmed(text.substr(at, end - at));
        at = end + 1;
        const std::size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        const std::string name = trimmed(line.substr(0, eq));
        const std::string value = trimmed(line.substr(eq + 1));
        if (name == "server") link.server = value;
        else if (name == "table") link.table = value;
    }
    if (link.server.empty() || !validName(link.table)) *status = RM_STATUS_INVALID_FILE_NAME;
    return true;
}

std::int16_t writePgLink(const std::string& path, const PgLink& link) {
    if (!validName(link.table) || link.server.empty() ||
        link.server.find('\n') != std::string::npos) {
        return RM_STATUS_INVALID_FILE_NAME;
    }
    const std::string text = std::string(PG_LINK_SIGNATURE) + "\nserver=" + link.server +
                             "\ntable=" + link.table + "\n";
    const std::string temp = path + ".new-" + std::to_string(getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return RM_STATUS_IO_ERROR;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return RM_STATUS_IO_ERROR;
    }
    return RM_STATUS_OK;
}

std::int16_t pgOpen(unsigned char* block, const PgLink& link) {
    if (!validName(link.table) || link.server.empty()) return RM_STATUS_INVALID_FILE_NAME;
    // The connection to the server that no open of this file uses yet.
    Session* s = nullptr;
    for (Session* c : sessions) {
        if (c->server == link.server &&
            std::none_of(c->users.begin(), c->users.end(), [&](const Handle* u) { return u->name == link.table; })) {
            s = c;
            break;
        }
    }
    if (s == nullptr) {
        s = new Session;
        s->server = link.server;
        sessions.push_back(s);
    }
    auto h = std::make_unique<Handle>();
    h->session = s;
    freeConnection(*s, *h);
    std::int16_t st = RM_STATUS_OK;
    if (s->conn == nullptr || !connectionStands(s->conn)) st = connectSession(*s);
    FileSpec spec;
    std::uint32_t records = 0;
    if (st == RM_STATUS_OK) st = openOn(s->conn, link.table, true, !s->users.empty(), spec, &records);
    if (st != RM_STATUS_OK) {
        if (s->users.empty()) {
            if (s->conn != nullptr) PQfinish(s->conn);
            sessions.erase(std::find(sessions.begin(), sessions.end(), s));
            delete s;
        }
        return st;
    }
    h->epoch = s->epoch;
    h->prefix = "o" + std::to_string(++opensMade) + "_";
    h->server = link.server;
    h->name = link.table;
    h->table = tableOf(link.table);
    h->fileKey = pgFileKey(link.table);
    h->spec = spec;
    h->stamp = &stamps[link.server + '\n' + link.table];
    h->keyPrepared.assign(spec.keys.size(), 0);
    s->users.push_back(h.get());
    attachFile(block, &PG_METHODS, h.release(), std::move(spec), records, false);
    return RM_STATUS_OK;
}

namespace {

// The statements that make a file's table in an open transaction: the
// table, the trigger that notifies its writes (CATALOGUE makes its
// function), its indexes.
std::string tableStatements(const std::string& name, const FileSpec& spec) {
    const std::string table = tableOf(name);
    std::string sql = "CREATE TABLE " + table +
                      "(pos bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, data bytea NOT NULL";
    for (std::size_t k = 0; k < spec.keys.size(); ++k) sql += ", k" + std::to_string(k) + " bytea NOT NULL";
    sql += ");";
    sql += " CREATE TRIGGER changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " + table +
           " FOR EACH STATEMENT EXECUTE FUNCTION recman_notify();";
    sql += " CREATE TRIGGER counted_in AFTER INSERT ON " + table +
           " REFERENCING NEW TABLE AS added FOR EACH STATEMENT EXECUTE FUNCTION recman_count();";
    sql += " CREATE TRIGGER counted_out AFTER DELETE ON " + table +
           " REFERENCING OLD TABLE AS removed FOR EACH STATEMENT EXECUTE FUNCTION recman_count();";
    sql += " CREATE TRIGGER counted_none AFTER TRUNCATE ON " + table +
           " FOR EACH STATEMENT EXECUTE FUNCTION recman_count();";
    for (std::size_t k = 0; k < spec.keys.size(); ++k) {
        const std::string n = std::to_string(k);
        // A unique key's index on the key alone enforces it; a key with
        // duplicates keeps them in insertion order through the position.
        sql += std::string(" CREATE ") + (spec.keys[k].duplicates ? "" : "UNIQUE ") + "INDEX ON " + table + "(k" +
               n + (spec.keys[k].duplicates ? ", pos" : "") + ");";
    }
    return sql;
}

// Enters the file into the catalogue, in the open transaction, with the
// number of records its table holds (a copy's are loaded before).
std::int16_t addToCatalogue(PGconn* conn, const std::string& name, const FileSpec& spec) {
    const std::string reply = statisticsReply(spec, 0);
    const std::string insert = "INSERT INTO recman_files(name, spec, records) VALUES ('" + name +
                               "', $1, (SELECT count(*) FROM " + tableOf(name) + "))";
    const char* values[] = {reply.data()};
    const int lengths[] = {static_cast<int>(reply.size())};
    const int formats[] = {1};
    const Oid types[] = {BYTEA};
    Result in(runParams(conn, insert.c_str(), 1, types, values, lengths, formats, 1));
    return in.ok() ? RM_STATUS_OK : failure(conn, in.r);
}

// The catalogue of files and the tables' notifying and counting
// functions, made (again) by every create, one at a time: two transactions
// that write the same catalogue rows at once would have the second fail.
//
// The catalogue keeps each file's number of records (`records`), so that
// an open need not count a big table (a scan of all of it): the triggers of
// its table move it in the statement that inserts or deletes, whoever runs
// it, by the rows of the statement (a load of a million records moves it
// once). A statement that changed no row (a write refused while a bulk
// load holds the file) leaves the row alone: it neither writes it nor
// waits for its lock, which a load holds from the end of its COPY until it
// commits. A catalogue from before gets the column, empty for the files it
// has: those are counted at each open, as before.
const char* const CATALOGUE =
    "BEGIN; SELECT pg_advisory_xact_lock(0, 0); "
    "CREATE TABLE IF NOT EXISTS recman_files(name text PRIMARY KEY, spec bytea NOT NULL, records bigint); "
    "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = 'recman_files'::regclass "
    "AND attname = 'records' AND NOT attisdropped) THEN ALTER TABLE recman_files ADD COLUMN records bigint; "
    "END IF; END $$; "
    "CREATE OR REPLACE FUNCTION recman_notify() RETURNS trigger LANGUAGE plpgsql AS "
    "$$ BEGIN PERFORM pg_notify(TG_TABLE_NAME, ''); RETURN NULL; END $$; "
    "CREATE OR REPLACE FUNCTION recman_count() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
    "IF TG_OP = 'INSERT' THEN "
    "UPDATE recman_files SET records = records + n.c FROM (SELECT count(*) AS c FROM added) n "
    "WHERE name = substr(TG_TABLE_NAME, 4) AND n.c > 0; "
    "ELSIF TG_OP = 'DELETE' THEN "
    "UPDATE recman_files SET records = records - n.c FROM (SELECT count(*) AS c FROM removed) n "
    "WHERE name = substr(TG_TABLE_NAME, 4) AND n.c > 0; "
    "ELSE UPDATE recman_files SET records = 0 WHERE name = substr(TG_TABLE_NAME, 4); "
    "END IF; RETURN NULL; END $$; ";

// The creation layout read and the server connected, for a create: null
// with *status when either fails.
PGconn* connectToCreate(const PgLink& link, const unsigned char* data, std::size_t size, FileSpec& spec,
                        std::int16_t* status) {
    *status = parseSpec(data, size, spec);
    if (*status != RM_STATUS_OK) return nullptr;
    if (!validName(link.table) || link.server.empty()) {
        *status = RM_STATUS_INVALID_FILE_NAME;
        return nullptr;
    }
    return connectServer(link.server, status);
}

std::int16_t endTransaction(PGconn* conn, std::int16_t st, std::int64_t limitMs = ANSWER_LIMIT_MS) {
    Result end(runSql(conn, st == RM_STATUS_OK ? "COMMIT" : "ROLLBACK", limitMs));
    if (st == RM_STATUS_OK && !end.ok()) st = failure(conn, end.r);
    return st;
}

}  // namespace

std::int16_t pgCreate(const PgLink& link, const unsigned char* data, std::size_t size, bool keepExisting) {
    FileSpec spec;
    std::int16_t st = RM_STATUS_OK;
    PGconn* conn = connectToCreate(link, data, size, spec, &st);
    if (conn == nullptr) return st;
    const std::string key = fileKeyText(pgFileKey(link.table));
    // One transaction: the file is there whole or not at all. Creates are
    // taken one at a time (the catalogue table may have to be made), and a
    // file is replaced only while nobody has it open.
    std::string sql = std::string(CATALOGUE) +
        "SELECT EXISTS (SELECT 1 FROM recman_files WHERE name = '" + link.table + "'), "
        "pg_try_advisory_xact_lock(" + key + ", 0)";
    Result check(runSql(conn, sql.c_str()));
    if (!check.ok() || check.rows() != 1) {
        st = failure(conn, check.r);
    } else if (std::strcmp(check.value(0, 0), "t") == 0 && keepExisting) {
        st = RM_STATUS_FILE_EXISTS;
    } else if (std::strcmp(check.value(0, 1), "t") != 0) {
        st = RM_STATUS_FILE_LOCKED;
    } else {
        sql = "DELETE FROM recman_files WHERE name = '" + link.table + "'; DROP TABLE IF EXISTS " +
              tableOf(link.table) + "; " + tableStatements(link.table, spec);
        Result made(runSql(conn, sql.c_str()));
        if (!made.ok()) st = failure(conn, made.r);
        if (st == RM_STATUS_OK) st = addToCatalogue(conn, link.table, spec);
    }
    st = endTransaction(conn, st);
    PQfinish(conn);
    return st;
}

namespace {

// The record number a failed COPY names ("COPY rm_x, line 17").
std::uint64_t copyLine(const PGresult* r) {
    const char* context = r != nullptr ? PQresultErrorField(r, PG_DIAG_CONTEXT) : nullptr;
    if (context == nullptr) return 0;
    const char* line = std::strstr(context, ", line ");
    return line != nullptr ? std::strtoull(line + 7, nullptr, 10) : 0;
}

void appendField(std::string& out, const void* bytes, std::size_t size) {
    char length[4];
    putBig32(length, static_cast<std::uint32_t>(size));
    out.append(length, 4);
    out.append(static_cast<const char*>(bytes), size);
}

// Streams the records into COPY in its binary form.
std::int16_t copyRecords(PGconn* conn, const FileSpec& spec, int inputFd, bool withPositions,
                         std::uint64_t* count, std::uint64_t* failedRecord, std::uint32_t* highest) {
    const std::size_t length = spec.recordLength;
    const std::size_t unit = length + (withPositions ? 4 : 0);
    const std::size_t perChunk = (1 << 20) / unit + 1;
    std::vector<unsigned char> chunk(perChunk * unit);
    std::string out;
    out.append("PGCOPY\n\377\r\n\0", 11);
    out.append(8, '\0');  // flags, header extension length
    const std::uint16_t fields = static_cast<std::uint16_t>(spec.keys.size() + 1 + (withPositions ? 1 : 0));
    std::int16_t status = RM_STATUS_OK;
    for (;;) {
        const long got = readFully(inputFd, chunk.data(), chunk.size());
        if (got < 0) {
            status = RM_STATUS_IO_ERROR;
            setLastCause(CAUSE_INPUT, "", errno);
            break;
        }
        const std::size_t whole = static_cast<std::size_t>(got) / unit;
        for (std::size_t r = 0; r < whole; ++r) {
            const unsigned char* at = chunk.data() + r * unit;
            char head[2];
            putBig16(head, fields);
            out.append(head, 2);
            if (withPositions) {
                const std::uint32_t pos = getUint32(at);
                if (pos == 0) {
                    *failedRecord = *count + 1;
                    return RM_STATUS_INVALID_POSITION;
                }
                if (pos > *highest) *highest = pos;
                char big[8];
                putBig64(big, pos);
                appendField(out, big, 8);
                at += 4;
            }
            appendField(out, at, length);
            for (std::size_t k = 0; k < spec.keys.size(); ++k) {
                const std::string value = keyValue(spec, static_cast<int>(k), at);
                const std::string form =
                    keyForm(spec, static_cast<int>(k), reinterpret_cast<const unsigned char*>(value.data()));
                appendField(out, form.data(), form.size());
            }
            ++*count;
        }
        if (!out.empty() && PQputCopyData(conn, out.data(), static_cast<int>(out.size())) != 1) {
            status = failure(conn, nullptr);
            break;
        }
        out.clear();
        if (static_cast<std::size_t>(got) % unit != 0) {
            status = RM_STATUS_DATA_BUFFER_TOO_SHORT;
            *failedRecord = *count + 1;
            break;
        }
        if (static_cast<std::size_t>(got) < chunk.size()) break;
    }
    return status;
}

// Loads the records into the file's table inside the open transaction
// (binary COPY). With positions (copy) each record keeps its own, and the
// table's position counter ends above every position loaded and above
// `counter`, so that a position is never given twice.
std::int16_t copyIn(PGconn* conn, const std::string& name, const FileSpec& spec, int inputFd, bool withPositions,
                    std::uint32_t counter, std::uint64_t* count, std::uint64_t* failedRecord) {
    const std::string table = tableOf(name);
    // No time limit on the load's own statements: a big file takes long.
    // Positions kept (copy) go in through the identity column, taken as a
    // plain default for the time of the load.
    std::string sql = "SET LOCAL statement_timeout = 0; ";
    if (withPositions) sql += "ALTER TABLE " + table + " ALTER COLUMN pos SET GENERATED BY DEFAULT; ";
    sql += "COPY " + table + "(" + (withPositions ? "pos, " : "") + "data";
    for (std::size_t k = 0; k < spec.keys.size(); ++k) sql += ", k" + std::to_string(k);
    sql += ") FROM STDIN (FORMAT binary)";
    std::uint32_t highest = counter;
    std::int16_t st = RM_STATUS_OK;
    Result r(runSql(conn, sql.c_str(), NO_LIMIT));
    if (PQresultStatus(r.r) != PGRES_COPY_IN) {
        st = failure(conn, r.r);
    } else {
        st = copyRecords(conn, spec, inputFd, withPositions, count, failedRecord, &highest);
        if (st == RM_STATUS_OK && PQputCopyEnd(conn, nullptr) != 1) st = failure(conn, nullptr);
        if (st != RM_STATUS_OK) PQputCopyEnd(conn, "load abandoned");
        while (PGresult* end = PQgetResult(conn)) {
            if (st == RM_STATUS_OK && PQresultStatus(end) != PGRES_COMMAND_OK) {
                st = failure(conn, end);
                if (st == RM_STATUS_DUPLICATE_KEY) *failedRecord = copyLine(end);
                if (st == RM_STATUS_DUPLICATE_KEY && *failedRecord == 0) *failedRecord = 1;
            }
            PQclear(end);
        }
    }
    if (st == RM_STATUS_OK && withPositions) {
        const std::string after = "ALTER TABLE " + table + " ALTER COLUMN pos SET GENERATED ALWAYS; "
                                  "SELECT setval(pg_get_serial_sequence('" + table + "', 'pos'), "
                                  "GREATEST((SELECT max(pos) FROM " + table + "), " + std::to_string(highest) +
                                  ", 1))";
        Result a(runSql(conn, after.c_str(), NO_LIMIT));
        if (!a.ok()) st = failure(conn, a.r);
    }
    return st;
}

}  // namespace

std::int16_t pgLoad(const PgLink& link, int inputFd, std::uint64_t* loaded, std::uint64_t* failedRecord) {
    PGconn* conn = nullptr;
    FileSpec spec;
    std::uint32_t records = 0;
    std::int16_t st = openSession(link, false, &conn, spec, &records);
    if (st != RM_STATUS_OK) return st;
    const std::string key = fileKeyText(pgFileKey(link.table));
    // Hold the whole file: nobody else holds it, nor any of its records.
    {
        const std::string sql =
            "SELECT pg_try_advisory_lock(" + key + ", 1) AND NOT EXISTS (SELECT 1 FROM pg_locks "
            "WHERE locktype = 'advisory' AND objsubid = 1 AND classid = " +
            std::to_string(pgFileKey(link.table)) + "::oid AND granted AND pid <> pg_backend_pid())";
        Result r(runSql(conn, sql.c_str()));
        if (!r.ok() || r.rows() != 1) {
            st = failure(conn, r.r);
        } else if (std::strcmp(r.value(0, 0), "t") != 0) {
            st = RM_STATUS_FILE_LOCKED;
            *failedRecord = 1;
        } else {
            // Walks of other sessions drop what they read ahead and meet
            // the hold (85) at their next read.
            Result n(runSql(conn, ("SELECT pg_notify('rm_" + link.table + "', '')").c_str()));
        }
    }
    std::uint64_t count = 0;
    if (st == RM_STATUS_OK) {
        Result begin(runSql(conn, "BEGIN"));
        st = begin.ok() ? copyIn(conn, link.table, spec, inputFd, false, 0, &count, failedRecord)
                        : failure(conn, begin.r);
        st = endTransaction(conn, st, NO_LIMIT);
    }
    if (PQstatus(conn) == CONNECTION_OK) PQclear(runSql(conn, "SELECT pg_advisory_unlock_all()"));
    PQfinish(conn);
    *loaded = st == RM_STATUS_OK ? count : 0;
    return st;
}

std::int16_t pgCreateLoaded(const PgLink& link, const unsigned char* data, std::size_t size, int inputFd,
                            std::uint32_t counter, std::uint64_t* loaded, std::uint64_t* failedRecord) {
    FileSpec spec;
    std::int16_t st = RM_STATUS_OK;
    PGconn* conn = connectToCreate(link, data, size, spec, &st);
    if (conn == nullptr) return st;
    {
        Result made(runSql(conn, (std::string(CATALOGUE) + "COMMIT").c_str()));
        if (!made.ok()) st = failure(conn, made.r);
    }
    // The table is made, filled and entered into the catalogue in one
    // transaction: until it commits nobody sees any of it, and a copy that
    // fails, is killed or loses its server leaves nothing behind.
    std::uint64_t count = 0;
    if (st == RM_STATUS_OK) {
        const std::string sql = "BEGIN; SELECT EXISTS (SELECT 1 FROM recman_files WHERE name = '" + link.table +
                                "') OR to_regclass('" + tableOf(link.table) + "') IS NOT NULL";
        Result check(runSql(conn, sql.c_str()));
        if (!check.ok() || check.rows() != 1) {
            st = failure(conn, check.r);
        } else if (std::strcmp(check.value(0, 0), "t") == 0) {
            st = RM_STATUS_FILE_EXISTS;
        } else {
            Result made(runSql(conn, tableStatements(link.table, spec).c_str()));
            if (!made.ok()) st = failure(conn, made.r);
        }
        if (st == RM_STATUS_OK) st = copyIn(conn, link.table, spec, inputFd, true, counter, &count, failedRecord);
        if (st == RM_STATUS_OK) st = addToCatalogue(conn, link.table, spec);
        st = endTransaction(conn, st, NO_LIMIT);
    }
    PQfinish(conn);
    *loaded = st == RM_STATUS_OK ? count : 0;
    return st;
}


}  // namespace recman

void recmanSetWaitProcedure(RecmanWaitProcedure procedure) { recman::waitProcedure = procedure; }
