/*
 * Connects the tests to a PostgreSQL server through libpq. pgServer reads the connection string
 * from the environment. PgTables gives each test object a name prefix of its own, so the link
 * files it writes name tables that drop() can later find and remove by that prefix. pgQuery runs
 * one statement on a fresh connection and returns its first value or an error text. OwnServer
 * drives scripts/pgserver.sh in a temporary directory to start and stop a private server, and
 * freezes or resumes it by signalling the postmaster and its direct children.
 */
#include "pg_backend.h"

#include <libpq-fe.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "process_run.h"

#include "recman_pg.h"

namespace recman_test {

std::string pgServer() {
    const char* s = std::getenv("LSTCOBRA_PG");
    return s != nullptr ? s : "";
}

PgTables::PgTables() {
    // The prefix joins the process id, a per-process counter and the clock modulo 100000, for
    // example "t4242_0_31337_", so objects in one process or in parallel test processes get
    // different prefixes.
    static std::atomic<unsigned> made{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    prefix_ = "t" + std::to_string(getpid()) + "_" + std::to_string(made++) + "_" +
              std::to_string(static_cast<unsigned long long>(now) % 100000) + "_";
}

std::string PgTables::link(const std::string& path, const std::string& server) {
    // next_ grows with each call, so one object's tables are prefix+"0", prefix+"1" and so on.
    const std::string table = prefix_ + std::to_string(next_++);
    std::ofstream(path, std::ios::binary) << "RECMAN-PGSQL\nserver=" << server << "\ntable=" << table << "\n";
    return table;
}

void PgTables::drop() {
    if (pgServer().empty()) return;
    // Only names listed in recman_files with this prefix are touched; each one's real table is
    // "rm_" plus the name. If the catalog table does not exist yet, nothing is done.
    pgQuery("DO $$ DECLARE t text; BEGIN "
            "IF to_regclass('recman_files') IS NULL THEN RETURN; END IF; "
            "FOR t IN SELECT name FROM recman_files WHERE name LIKE '" + prefix_ + "%' LOOP "
            "EXECUTE format('DROP TABLE IF EXISTS %I', 'rm_' || t); "
            "DELETE FROM recman_files WHERE name = t; END LOOP; END $$");
}

std::string pgQuery(const std::string& sql, const std::string& server) {
    PGconn* conn = PQconnectdb(server.c_str());
    std::string out;
    if (PQstatus(conn) != CONNECTION_OK) {
        out = std::string("ERROR: ") + PQerrorMessage(conn);
    } else {
        // Raising client_min_messages keeps notices, such as those from DROP TABLE IF EXISTS, out
        // of the output.
        PGresult* r = PQexec(conn, ("SET client_min_messages = warning; " + sql).c_str());
        const ExecStatusType t = PQresultStatus(r);
        if (t != PGRES_TUPLES_OK && t != PGRES_COMMAND_OK) {
            out = std::string("ERROR: ") + PQresultErrorMessage(r);
        } else if (t == PGRES_TUPLES_OK && PQntuples(r) > 0) {
            out = PQgetvalue(r, 0, 0);
        }
        PQclear(r);
    }
    // The connection object is finished on both paths, including a failed connect.
    PQfinish(conn);
    return out;
}

std::uint32_t pgFileKey(const std::string& table) { return recman::pgFileKey(table); }

namespace {
const std::string PGSERVER = std::string(LSTCOBRA_SOURCE_DIR) + "/scripts/pgserver.sh";
}

OwnServer::~OwnServer() {
    if (dir_.empty()) return;
    // A stopped process handles no shutdown request until it is continued, so the server is
    // resumed before the stop script runs.
    if (frozen_) signal(SIGCONT);
    stop();
    std::filesystem::remove_all(dir_);
}

std::string OwnServer::start() {
    // dir_ is kept across restarts, so a second start reuses the same data directory.
    if (dir_.empty()) {
        char templ[] = "/tmp/recman_server_XXXXXX";
        if (mkdtemp(templ) == nullptr) return "";
        dir_ = templ;
    }
    const testing_support::ProcessResult r = testing_support::runCaptured({"/bin/bash", PGSERVER, "start", dir_});
    if (r.exitCode != 0) return "";
    // The script's first output line is the connection string.
    return r.out.substr(0, r.out.find('\n'));
}

bool OwnServer::stop() { return testing_support::runCaptured({"/bin/bash", PGSERVER, "stop", dir_}).exitCode == 0; }

void OwnServer::signal(int sig) {
    std::ifstream pidFile(dir_ + "/data/postmaster.pid");
    long postmaster = 0;
    pidFile >> postmaster;
    if (postmaster <= 0) return;
    std::vector<pid_t> pids{static_cast<pid_t>(postmaster)};
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The command name in stat may hold spaces or parentheses, so parsing starts after the
        // last ')', where the state and then the parent pid follow.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        std::istringstream(line.substr(close + 1)) >> state >> parent;
        // Only direct children of the postmaster are collected.
        if (parent == postmaster) pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    for (pid_t pid : pids) kill(pid, sig);
    // frozen_ records only whether the last signal sent was SIGSTOP.
    frozen_ = sig == SIGSTOP;
}

}  // namespace recman_test
