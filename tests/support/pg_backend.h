// The record manager's server back end in tests: the server named by the
// environment (LSTCOBRA_PG, a libpq connection string; scripts/test.sh
// starts a private one), link files naming tables of a test's own, and
// their removal at the end.
#pragma once
#include <cstdint>
#include <string>

namespace recman_test {

// The connection string of the test server, or empty when none is named.
std::string pgServer();

// The message a test that needs the server skips with.
constexpr const char* PG_SKIP_MESSAGE =
    "LSTCOBRA_PG is not set: no PostgreSQL server for the server back end "
    "(export LSTCOBRA_PG=$(bash scripts/pgserver.sh start DIR))";

// Tables of one test: names with a prefix of their own, dropped by drop().
class PgTables {
public:
    PgTables();
    // Writes a link file at path naming a new table of this test (nothing
    // is created on the server). Returns the table's name.
    std::string link(const std::string& path, const std::string& server = pgServer());
    // Drops every table this test's links named.
    void drop();
    const std::string& prefix() const { return prefix_; }

private:
    std::string prefix_;
    int next_ = 0;
};

// Runs SQL on the test server; the first value of the first row, or
// "ERROR: ..." when it fails.
std::string pgQuery(const std::string& sql, const std::string& server = pgServer());

// The 32-bit number the record manager's advisory locks carry for a file.
std::uint32_t pgFileKey(const std::string& table);

// A server of the test's own (scripts/pgserver.sh in a temporary folder),
// to stop, start again on the same address, or freeze with SIGSTOP; stopped
// and removed when the object goes.
class OwnServer {
public:
    OwnServer() = default;
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;
    ~OwnServer();
    // Starts it (again): its connection string, empty when it failed.
    std::string start();
    bool stop();
    // Sends the signal to every process of the server (the postmaster and
    // its children): SIGSTOP makes it stop answering, SIGCONT goes on.
    void signal(int sig);
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    bool frozen_ = false;
};

}  // namespace recman_test
