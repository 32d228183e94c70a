// The record manager's second back end: record files kept as tables of a
// PostgreSQL database. A data file's name holds a small link file naming the
// server and the table (see recman/README.md); recmanCall and recmanLoad
// hand such files here and keep everything else on SQLite.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace recman {

// What a link file says.
struct PgLink {
    std::string server;  // a libpq connection string
    std::string table;   // the file's name on the server: letters, digits, '_'
};

// The first line of a link file.
constexpr const char PG_LINK_SIGNATURE[] = "RECMAN-PGSQL";

// Reads the file at path when it is a link file: true and *link filled (a
// link file with a bad table name or no server gives true with *status 11);
// false when the path holds anything else or nothing.
bool readPgLink(const std::string& path, PgLink& link, std::int16_t* status);

// The 32-bit number that names the file in its advisory locks on the
// server (a hash of its name, the same on every machine).
std::uint32_t pgFileKey(const std::string& table);

// Writes a link file (replacing whatever the path held). Returns 0 or 2.
std::int16_t writePgLink(const std::string& path, const PgLink& link);

// Opens the file and enters it into the table of open files (recman_ops.h).
std::int16_t pgOpen(unsigned char* block, const PgLink& link);
std::int16_t pgCreate(const PgLink& link, const unsigned char* spec, std::size_t size,
                      bool keepExisting);

// Bulk load (recmanLoad).
std::int16_t pgLoad(const PgLink& link, int inputFd, std::uint64_t* loaded, std::uint64_t* failedRecord);
// A new file made and loaded in one transaction (recmanCreateLoaded).
std::int16_t pgCreateLoaded(const PgLink& link, const unsigned char* spec, std::size_t size, int inputFd,
                            std::uint32_t counter, std::uint64_t* loaded, std::uint64_t* failedRecord);

// Why the last call to a database server gave status 2, for the tools'
// messages (which put it in the session's language).
enum CauseKind {
    CAUSE_NONE,
    CAUSE_SERVER,     // words: what the server (or its client library) said
    CAUSE_NO_ANSWER,  // no answer within number seconds
    CAUSE_GIVEN_UP,   // the program's wait procedure gave the wait up
    CAUSE_INPUT,      // the records to load could not be read; number: errno
};
struct ServerCause {
    CauseKind kind = CAUSE_NONE;
    std::string words;
    int number = 0;
};
void setLastCause(CauseKind kind, const std::string& words = std::string(), int number = 0);
const ServerCause& lastCause();

}  // namespace recman
