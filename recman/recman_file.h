// One record file on disk: its SQLite connection, its side file of locks
// and change counter, and its shape. Opening, creating and the locks
// between processes.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "recman_spec.h"

namespace recman {

struct RecordFile {
    sqlite3* db = nullptr;
    int lockFd = -1;          // the side file "<file>-lock"
    void* shared = nullptr;   // its first page, mapped: the change counter
    void* walIndex = nullptr; // SQLite's shared WAL index as the connection has it mapped, to be read
    std::string path;
    FileSpec spec;
    bool readOnly = false;      // opened for reading only: writes give 46
    std::uint32_t records = 0;  // as counted at the open, kept up by this process's writes
};

// Opens an existing record file (status 12 when it does not exist, 30 when
// it is not a record file, 85 when another process holds the whole file).
std::int16_t openRecordFile(const std::string& path, RecordFile& file);
void closeRecordFile(RecordFile& file);

// Creates an empty record file from a creation layout. With
// keepExisting an existing file is left alone (status 59); otherwise it is
// replaced unless another process has it open (85).
std::int16_t createRecordFile(const std::string& path, const unsigned char* spec,
                              std::size_t size, bool keepExisting);

// Another process holds the whole file (a bulk load).
bool fileHeldByOther(const RecordFile& file);
// Clears the mark a killed bulk load left behind.
void forgetDeadHolder(RecordFile& file);
// Holds the whole file for this open; false when another process holds it
// or any of its records.
bool holdWholeFile(RecordFile& file);
void releaseWholeFile(RecordFile& file);
// Another open file holds the record's lock.
bool recordHeldByOther(const RecordFile& file, std::int64_t pos);
bool lockRecord(RecordFile& file, std::int64_t pos);
void unlockRecord(RecordFile& file, std::int64_t pos);

// The file's change counter: every write moves it before and after, so a
// reader that sees it unchanged knows what it read ahead is still current.
// It takes in SQLite's own mark of the last commit too (the WAL index
// header), so that a write made outside the record manager (SQL typed by
// hand) moves it as well.
std::uint64_t changeStamp(const RecordFile& file);
void bumpChangeStamp(RecordFile& file);

// The value SQLite's application_id holds in our files ("RMF1").
constexpr std::int32_t RECORD_FILE_ID = 0x524D4631;

}  // namespace recman
