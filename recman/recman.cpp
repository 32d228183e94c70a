// The record manager's call, and the storage procedures of record files
// kept in SQLite: keyed reads over its indexes, writes, record positions,
// record locks. What the operations mean is in recman_ops.cpp, for both
// back ends; open, create and reset are routed here by the link file.
//
// A record file is one SQLite database in WAL mode:
//   recman_file(id = 1, spec)            the creation layout
//   records(pos INTEGER PRIMARY KEY, data, k0, k1, ...)
//     pos  the record's physical position (its rowid)
//     kN   the comparable form of key N; index keyN on it (UNIQUE unless the
//          key allows duplicates). The index holds the rowid as its last
//          column, so (kN, pos) is the key order with duplicates in
//          insertion order.
// Beside it, "<file>-lock" carries the locks between processes
// (open-file-description locks, dropped by the kernel with the process) and
// a change counter in shared memory that tells readers when what they read
// ahead may be stale.
#include "recman.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "recman_file.h"
#include "recman_ops.h"
#include "recman_pg.h"
#include "recman_spec.h"

namespace recman {

namespace {

struct KeyStatements {
    sqlite3_stmt* forward = nullptr;   // (kN, pos) > (?1, ?2) ascending, ?3 rows
    sqlite3_stmt* backward = nullptr;  // (kN, pos) < (?1, ?2) descending, ?3 rows
    sqlite3_stmt* last = nullptr;      // the last ?1 rows descending
};

// An open record file and its prepared statements.
struct SqliteFile {
    RecordFile file;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* byPosition = nullptr;
    std::vector<KeyStatements> keyStatements;
    // One picture of the file: a read transaction left open from the first
    // read after the hold to its release.
    bool pictureWanted = false;
    bool inPicture = false;
    std::uint64_t pictureMark = 0;
};

SqliteFile& fileOf(void* storage) { return *static_cast<SqliteFile*>(storage); }

void finalize(sqlite3_stmt*& s) {
    sqlite3_finalize(s);
    s = nullptr;
}

std::int16_t sqlStatus(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return RM_STATUS_OK;
        case SQLITE_CONSTRAINT:
            return RM_STATUS_DUPLICATE_KEY;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return RM_STATUS_FILE_LOCKED;
        case SQLITE_READONLY:
            return RM_STATUS_ACCESS_DENIED;
        default:
            return RM_STATUS_IO_ERROR;
    }
}

bool prepare(SqliteFile& f, const std::string& sql, sqlite3_stmt** s) {
    if (*s != nullptr) return true;
    return sqlite3_prepare_v3(f.file.db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, s,
                              nullptr) == SQLITE_OK;
}

KeyStatements* keyStatements(SqliteFile& f, int key) {
    KeyStatements& ks = f.keyStatements[static_cast<std::size_t>(key)];
    if (ks.forward != nullptr && ks.backward != nullptr && ks.last != nullptr) return &ks;
    const std::string k = "k" + std::to_string(key);
    const std::string select = "SELECT pos, data, " + k + " FROM records ";
    if (!prepare(f, select + "WHERE (" + k + ", pos) > (?1, ?2) ORDER BY " + k + ", pos LIMIT ?3",
                 &ks.forward) ||
        !prepare(f,
                 select + "WHERE (" + k + ", pos) < (?1, ?2) ORDER BY " + k +
                     " DESC, pos DESC LIMIT ?3",
                 &ks.backward) ||
        !prepare(f, select + "ORDER BY " + k + " DESC, pos DESC LIMIT ?1", &ks.last)) {
        return nullptr;
    }
    return &ks;
}

// Runs a prepared query and collects its rows. Returns 0 or an I/O status.
// The rows' strings are reused from one call to the next.
std::int16_t collectRows(sqlite3_stmt* s, std::vector<Row>& rows) {
    std::size_t n = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        if (n == rows.size()) rows.emplace_back();
        Row& r = rows[n++];
        r.pos = sqlite3_column_int64(s, 0);
        r.data.assign(static_cast<const char*>(sqlite3_column_blob(s, 1)),
                      static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
        r.form.assign(static_cast<const char*>(sqlite3_column_blob(s, 2)),
                      static_cast<std::size_t>(sqlite3_column_bytes(s, 2)));
    }
    rows.resize(n);
    sqlite3_reset(s);
    return rc == SQLITE_DONE ? RM_STATUS_OK : sqlStatus(rc);
}

void bindBlob(sqlite3_stmt* s, int index, const std::string& v) {
    sqlite3_bind_blob(s, index, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}

// Opens the held picture's read transaction before a read; its snapshot is
// taken by the first statement. Its mark differs from any the file had as
// it stood, so rows read ahead before it are read again. While it stands,
// the file's pages are read through a memory map of the file instead of
// being copied into the connection's page cache (2 MB, too small for a
// file that a walk with lookups of its rows goes through out of order: a
// listing read each page of its file several times). Outside a picture
// the cache is kept: every commit of another process throws away what the
// connection holds of the file, and a map is costlier to throw away.
constexpr const char* PICTURE_MAP = "PRAGMA mmap_size = 1073741824";
constexpr const char* NO_MAP = "PRAGMA mmap_size = 0";

void takePicture(SqliteFile& f) {
    if (!f.pictureWanted || f.inPicture) return;
    if (sqlite3_exec(f.file.db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return;
    sqlite3_exec(f.file.db, PICTURE_MAP, nullptr, nullptr, nullptr);
    f.inPicture = true;
    f.pictureMark = ~changeStamp(f.file);
}

void holdPicture(void* storage, bool hold) {
    SqliteFile& f = fileOf(storage);
    f.pictureWanted = hold;
    if (!hold && f.inPicture) {
        sqlite3_exec(f.file.db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(f.file.db, NO_MAP, nullptr, nullptr, nullptr);
        f.inPicture = false;
    }
}

std::int16_t readRows(void* storage, int key, int direction, const std::string& form,
                      std::int64_t pos, unsigned count, std::vector<Row>& rows) {
    takePicture(fileOf(storage));
    KeyStatements* ks = keyStatements(fileOf(storage), key);
    if (ks == nullptr) return RM_STATUS_IO_ERROR;
    sqlite3_stmt* s;
    if (direction == -2) {
        s = ks->last;
        sqlite3_bind_int(s, 1, static_cast<int>(count));
    } else {
        s = direction > 0 ? ks->forward : ks->backward;
        bindBlob(s, 1, form);
        sqlite3_bind_int64(s, 2, pos);
        sqlite3_bind_int(s, 3, static_cast<int>(count));
    }
    return collectRows(s, rows);
}

std::int16_t readByPosition(void* storage, std::int64_t pos, std::string& data, bool* found) {
    SqliteFile& f = fileOf(storage);
    takePicture(f);
    *found = false;
    if (!prepare(f, "SELECT data FROM records WHERE pos = ?1", &f.byPosition)) {
        return RM_STATUS_IO_ERROR;
    }
    sqlite3_bind_int64(f.byPosition, 1, pos);
    const int rc = sqlite3_step(f.byPosition);
    if (rc == SQLITE_ROW) {
        *found = true;
        data.assign(static_cast<const char*>(sqlite3_column_blob(f.byPosition, 0)),
                    static_cast<std::size_t>(sqlite3_column_bytes(f.byPosition, 0)));
    }
    sqlite3_reset(f.byPosition);
    return (rc == SQLITE_ROW || rc == SQLITE_DONE) ? RM_STATUS_OK : sqlStatus(rc);
}

// Binds the record and its key forms to a statement: ?1 data, ?2.. the keys.
void bindRecord(const SqliteFile& f, sqlite3_stmt* s, const unsigned char* record,
                const std::vector<std::string>& forms) {
    sqlite3_bind_blob(s, 1, record, f.file.spec.recordLength, SQLITE_STATIC);
    for (std::size_t k = 0; k < forms.size(); ++k) bindBlob(s, static_cast<int>(k) + 2, forms[k]);
}

std::int16_t runWrite(SqliteFile& f, sqlite3_stmt* s) {
    bumpChangeStamp(f.file);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    bumpChangeStamp(f.file);
    return rc == SQLITE_DONE ? RM_STATUS_OK : sqlStatus(sqlite3_extended_errcode(f.file.db));
}

std::int16_t insertRow(void* storage, const unsigned char* record,
                       const std::vector<std::string>& forms, std::int64_t* pos) {
    SqliteFile& f = fileOf(storage);
    const std::size_t keys = f.file.spec.keys.size();
    if (f.insert == nullptr) {
        std::string sql = "INSERT INTO records(data";
        for (std::size_t k = 0; k < keys; ++k) sql += ", k" + std::to_string(k);
        sql += ") VALUES (?1";
        for (std::size_t k = 0; k < keys; ++k) sql += ", ?" + std::to_string(k + 2);
        sql += ")";
        if (!prepare(f, sql, &f.insert)) return RM_STATUS_IO_ERROR;
    }
    bindRecord(f, f.insert, record, forms);
    const std::int16_t st = runWrite(f, f.insert);
    if (st != RM_STATUS_OK) return st;
    *pos = sqlite3_last_insert_rowid(f.file.db);
    return RM_STATUS_OK;
}

std::int16_t updateRow(void* storage, std::int64_t pos, const unsigned char* record,
                       const std::vector<std::string>& forms) {
    SqliteFile& f = fileOf(storage);
    const std::size_t keys = f.file.spec.keys.size();
    if (f.update == nullptr) {
        std::string sql = "UPDATE records SET data = ?1";
        for (std::size_t k = 0; k < keys; ++k) {
            sql += ", k" + std::to_string(k) + " = ?" + std::to_string(k + 2);
        }
        sql += " WHERE pos = ?" + std::to_string(keys + 2);
        if (!prepare(f, sql, &f.update)) return RM_STATUS_IO_ERROR;
    }
    bindRecord(f, f.update, record, forms);
    sqlite3_bind_int64(f.update, static_cast<int>(keys) + 2, pos);
    const std::int16_t st = runWrite(f, f.update);
    if (st != RM_STATUS_OK) return st;
    return sqlite3_changes(f.file.db) == 0 ? RM_STATUS_NO_CURRENT_RECORD : RM_STATUS_OK;
}

std::int16_t removeRow(void* storage, std::int64_t pos) {
    SqliteFile& f = fileOf(storage);
    if (!prepare(f, "DELETE FROM records WHERE pos = ?1", &f.remove)) return RM_STATUS_IO_ERROR;
    sqlite3_bind_int64(f.remove, 1, pos);
    const std::int16_t st = runWrite(f, f.remove);
    if (st != RM_STATUS_OK) return st;
    return sqlite3_changes(f.file.db) == 0 ? RM_STATUS_NO_CURRENT_RECORD : RM_STATUS_OK;
}

bool heldByOther(void* storage) { return fileHeldByOther(fileOf(storage).file); }

bool recordHeld(void* storage, std::int64_t pos) {
    return recordHeldByOther(fileOf(storage).file, pos);
}

std::uint64_t changeMark(void* storage) {
    SqliteFile& f = fileOf(storage);
    takePicture(f);
    return f.inPicture ? f.pictureMark : changeStamp(f.file);
}

std::int16_t lockRow(void* storage, std::int64_t pos) {
    return lockRecord(fileOf(storage).file, pos) ? RM_STATUS_OK : RM_STATUS_RECORD_LOCKED;
}

void unlockRow(void* storage, std::int64_t pos) { unlockRecord(fileOf(storage).file, pos); }

// AUTOINCREMENT keeps the highest position given in sqlite_sequence (no
// row before the first insert).
std::int16_t positionCounter(void* storage, std::uint32_t* counter) {
    SqliteFile& f = fileOf(storage);
    takePicture(f);
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(f.file.db, "SELECT seq FROM sqlite_sequence WHERE name = 'records'", -1, &s, nullptr);
    *counter = 0;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) *counter = static_cast<std::uint32_t>(sqlite3_column_int64(s, 0));
    }
    sqlite3_finalize(s);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? RM_STATUS_OK : sqlStatus(rc);
}

void closeFile(void* storage, std::int64_t lockedPos) {
    SqliteFile* f = static_cast<SqliteFile*>(storage);
    if (lockedPos >= 0) unlockRecord(f->file, lockedPos);
    finalize(f->insert);
    finalize(f->update);
    finalize(f->remove);
    finalize(f->byPosition);
    for (KeyStatements& k : f->keyStatements) {
        finalize(k.forward);
        finalize(k.backward);
        finalize(k.last);
    }
    closeRecordFile(f->file);
    delete f;
}

// A walk reads ahead up to 1024 rows. Lookups in ascending order (a listing
// looking up the building and unit of each receipt) are answered from rows
// read ahead too: each statement is a read transaction, whose locks on the
// shared WAL index cost system calls. The bulk-load mark in shared memory
// is checked before each operation.
const StorageMethods SQLITE_METHODS = {
    .maxBatch = 1024,
    .lookupWindow = true,
    .fileHeldByOther = heldByOther,
    .recordHeldByOther = recordHeld,
    .changeMark = changeMark,
    .readRows = readRows,
    .readEqual = nullptr,
    .expectRows = nullptr,
    .readByPosition = readByPosition,
    .insert = insertRow,
    .update = updateRow,
    .remove = removeRow,
    .lockRecord = lockRow,
    .unlockRecord = unlockRow,
    .positionCounter = positionCounter,
    .close = closeFile,
    .holdPicture = holdPicture,
};

std::string fileName(const void* keyBuffer, int keyLength) {
    if (keyBuffer == nullptr) return std::string();
    const char* p = static_cast<const char*>(keyBuffer);
    const std::size_t limit = keyLength > 0 ? static_cast<std::size_t>(keyLength) : 255;
    std::size_t n = 0;
    while (n < limit && p[n] != '\0') ++n;
    return std::string(p, n);
}

std::int16_t openFile(unsigned char* block, const void* keyBuffer, int keyLength) {
    if (block == nullptr) return RM_STATUS_NOT_OPEN;
    if (blockIsOpen(block)) operateOnFile(RM_CLOSE, false, block, nullptr, nullptr, nullptr, 0, 0);
    std::memset(block, 0, 128);
    const std::string name = fileName(keyBuffer, keyLength);
    if (name.empty()) return RM_STATUS_INVALID_FILE_NAME;
    PgLink link;
    std::int16_t linkStatus = RM_STATUS_OK;
    if (readPgLink(name, link, &linkStatus)) {
        return linkStatus != RM_STATUS_OK ? linkStatus : pgOpen(block, link);
    }
    auto f = std::make_unique<SqliteFile>();
    const std::int16_t st = openRecordFile(name, f->file);
    if (st != RM_STATUS_OK) return st;
    f->keyStatements.resize(f->file.spec.keys.size());
    const FileSpec spec = f->file.spec;
    const std::uint32_t records = f->file.records;
    const bool readOnly = f->file.readOnly;
    attachFile(block, &SQLITE_METHODS, f.release(), spec, records, readOnly);
    return RM_STATUS_OK;
}

}  // namespace

}  // namespace recman

using namespace recman;

void recmanHoldPicture(bool hold) { holdPictures(hold); }

std::int16_t recmanPositionCounter(unsigned char* positionBlock, std::uint32_t* counter) {
    if (!blockIsOpen(positionBlock) || counter == nullptr) return RM_STATUS_NOT_OPEN;
    return filePositionCounter(positionBlock, counter);
}

std::int16_t recmanCall(std::int16_t operation, unsigned char* positionBlock, void* dataBuffer,
                        std::uint32_t* dataLength, void* keyBuffer, std::int16_t keyLength,
                        std::int16_t keyNumber) {
    bool lock = false;
    int op = operation;
    if (op >= RM_LOCK_NOWAIT_BIAS && op < RM_LOCK_NOWAIT_BIAS + 100) {
        op -= RM_LOCK_NOWAIT_BIAS;
        lock = true;
        // Get position takes the bias too but reads no record: nothing to lock.
        const bool readOp = (op >= RM_GET_EQUAL && op <= RM_GET_LAST) || op == RM_GET_DIRECT;
        if (op == RM_GET_POSITION) lock = false;
        else if (!readOp) return RM_STATUS_INVALID_OPERATION;
    }
    switch (op) {
        case RM_OPEN:
            return openFile(positionBlock, keyBuffer, keyLength);
        case RM_CREATE: {
            const std::string name = fileName(keyBuffer, keyLength);
            if (name.empty()) return RM_STATUS_INVALID_FILE_NAME;
            const std::uint32_t length = (dataBuffer != nullptr && dataLength != nullptr) ? *dataLength : 0;
            PgLink link;
            std::int16_t linkStatus = RM_STATUS_OK;
            if (readPgLink(name, link, &linkStatus)) {
                if (linkStatus != RM_STATUS_OK) return linkStatus;
                return pgCreate(link, static_cast<const unsigned char*>(dataBuffer), length, keyNumber == -1);
            }
            return createRecordFile(name, static_cast<const unsigned char*>(dataBuffer), length,
                                    keyNumber == -1);
        }
        case RM_RESET:
            closeAllFiles();
            return RM_STATUS_OK;
        default:
            break;
    }
    if (!blockIsOpen(positionBlock)) {
        const bool known = op == RM_CLOSE || op == RM_INSERT || op == RM_UPDATE || op == RM_DELETE ||
                           (op >= RM_GET_EQUAL && op <= RM_GET_LAST) || op == RM_STAT ||
                           op == RM_GET_POSITION || op == RM_GET_DIRECT || op == RM_UNLOCK;
        return known ? RM_STATUS_NOT_OPEN : RM_STATUS_INVALID_OPERATION;
    }
    return operateOnFile(op, lock, positionBlock, dataBuffer, dataLength, keyBuffer, keyLength,
                         keyNumber);
}
