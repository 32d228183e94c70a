#include "pg_backend.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "recman_pg.h"

namespace recman_test {

std::string pgServer() {
    const char* s = std::getenv("LSTCOBRA_PG");
    return s != nullptr ? s : "";
}

PgTables::PgTables() {
    static std::atomic<unsigned> made{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    prefix_ = "t" + std::to_string(getpid()) + "_" + std::to_string(made++) + "_" +
              std::to_string(static_cast<unsigned long long>(now) % 100000) + "_";
}

std::string PgTables::link(const std::string& path, const std::string& server) {
    const std::string table = prefix_ + std::to_string(next_++);
    std::ofstream(path, std::ios::binary) << "RECMAN-PGSQL\nserver=" << server << "\ntable=" << table << "\n";
    return table;
}

void PgTables::drop() {
    if (pgServer().empty()) return;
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
        PGresult* r = PQexec(conn, ("SET client_min_messages = warning; " + sql).c_str());
        const ExecStatusType t = PQresultStatus(r);
        if (t != PGRES_TUPLES_OK && t != PGRES_COMMAND_OK) {
            out = std::string("ERROR: ") + PQresultErrorMessage(r);
        } else if (t == PGRES_TUPLES_OK && PQntuples(r) > 0) {
            out = PQgetvalue(r, 0, 0);
        }
        PQclear(r);
    }
    PQfinish(conn);
    return out;
}

std::uint32_t pgFileKey(const std::string& table) { return recman::pgFileKey(table); }

}  // namespace recman_test
