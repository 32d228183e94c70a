// The record manager's call: this process's table of open files, keyed
// reads over SQLite indexes, record positions, record and file locks.
//
// A record file is one SQLite database in WAL mode:
//   recman_file(id = 1, spec)            the creation specification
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
#include "recman_pg.h"
#include "recman_spec.h"

namespace recman {

namespace {

struct Row {
    std::int64_t pos = 0;
    std::string data;
    std::string form;
};

struct KeyStatements {
    sqlite3_stmt* forward = nullptr;   // (kN, pos) > (?1, ?2) ascending, ?3 rows
    sqlite3_stmt* backward = nullptr;  // (kN, pos) < (?1, ?2) descending, ?3 rows
    sqlite3_stmt* last = nullptr;      // the last ?1 rows descending
};

struct Handle {
    std::uint32_t generation = 0;
    bool used = false;
    RecordFile file;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* byPosition = nullptr;
    std::vector<KeyStatements> keyStatements;
    // Where the handle stands.
    bool positioned = false;
    int currentKey = 0;
    std::string currentForm;
    std::int64_t currentPos = 0;
    // This handle deleted the record it stands on: next and previous go on
    // from there, but there is no record to update, delete or give the
    // position of.
    bool currentDeleted = false;
    // Records read ahead in the current direction, for next/previous walks.
    std::vector<Row> ahead;
    std::vector<Row> found;  // what a positioning read finds
    std::size_t aheadNext = 0;
    int aheadDirection = 0;
    std::uint64_t aheadStamp = 0;
    unsigned batch = 0;
    std::int64_t lockedPos = -1;
};

std::vector<std::unique_ptr<Handle>> handles;
std::uint32_t nextGeneration = 1;

const unsigned char BLOCK_MAGIC[4] = {'R', 'M', 'P', 'B'};


Handle* handleOf(const unsigned char* block) {
    if (block == nullptr || std::memcmp(block, BLOCK_MAGIC, 4) != 0) return nullptr;
    const std::uint32_t index = getUint32(block + 4);
    const std::uint32_t generation = getUint32(block + 8);
    if (index >= handles.size()) return nullptr;
    Handle* h = handles[index].get();
    if (!h->used || h->generation != generation) return nullptr;
    return h;
}

void finalize(sqlite3_stmt*& s) {
    sqlite3_finalize(s);
    s = nullptr;
}

void releaseRecordLock(Handle& h) {
    if (h.lockedPos >= 0) {
        unlockRecord(h.file, h.lockedPos);
        h.lockedPos = -1;
    }
}

void closeHandle(Handle& h) {
    releaseRecordLock(h);
    finalize(h.insert);
    finalize(h.update);
    finalize(h.remove);
    finalize(h.byPosition);
    for (KeyStatements& k : h.keyStatements) {
        finalize(k.forward);
        finalize(k.backward);
        finalize(k.last);
    }
    closeRecordFile(h.file);
    const std::uint32_t generation = h.generation;
    h = Handle{};
    h.generation = generation;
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

std::string keyColumns(const RecordFile& f, const char* prefix) {
    std::string s;
    for (std::size_t k = 0; k < f.spec.keys.size(); ++k) {
        s += ", ";
        s += prefix;
        s += std::to_string(k);
    }
    return s;
}

bool prepare(Handle& h, const std::string& sql, sqlite3_stmt** s) {
    if (*s != nullptr) return true;
    return sqlite3_prepare_v3(h.file.db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, s,
                              nullptr) == SQLITE_OK;
}

KeyStatements* keyStatements(Handle& h, int key) {
    KeyStatements& ks = h.keyStatements[static_cast<std::size_t>(key)];
    if (ks.forward != nullptr && ks.backward != nullptr && ks.last != nullptr) return &ks;
    const std::string k = "k" + std::to_string(key);
    const std::string select = "SELECT pos, data, " + k + " FROM records ";
    if (!prepare(h, select + "WHERE (" + k + ", pos) > (?1, ?2) ORDER BY " + k + ", pos LIMIT ?3",
                 &ks.forward) ||
        !prepare(h,
                 select + "WHERE (" + k + ", pos) < (?1, ?2) ORDER BY " + k +
                     " DESC, pos DESC LIMIT ?3",
                 &ks.backward) ||
        !prepare(h, select + "ORDER BY " + k + " DESC, pos DESC LIMIT ?1", &ks.last)) {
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

// Reads rows of the key from (form, pos) in a direction: +1 forward, -1
// backward, -2 the last rows of the key.
std::int16_t readRows(Handle& h, int key, int direction, const std::string& form, std::int64_t pos,
                      unsigned count, std::vector<Row>& rows) {
    KeyStatements* ks = keyStatements(h, key);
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

std::int16_t readByPosition(Handle& h, std::int64_t pos, std::string& data, bool* found) {
    *found = false;
    if (!prepare(h, "SELECT data FROM records WHERE pos = ?1", &h.byPosition)) {
        return RM_STATUS_IO_ERROR;
    }
    sqlite3_bind_int64(h.byPosition, 1, pos);
    const int rc = sqlite3_step(h.byPosition);
    if (rc == SQLITE_ROW) {
        *found = true;
        data.assign(static_cast<const char*>(sqlite3_column_blob(h.byPosition, 0)),
                    static_cast<std::size_t>(sqlite3_column_bytes(h.byPosition, 0)));
    }
    sqlite3_reset(h.byPosition);
    return (rc == SQLITE_ROW || rc == SQLITE_DONE) ? RM_STATUS_OK : sqlStatus(rc);
}

// The record as the file's record length, whatever the row held.
const unsigned char* recordBytes(const Handle& h, std::string& data) {
    if (data.size() != h.file.spec.recordLength) data.resize(h.file.spec.recordLength, '\0');
    return reinterpret_cast<const unsigned char*>(data.data());
}

// Hands a record to the caller: the bytes that fit into the data buffer and
// the record's key into the key buffer.
std::int16_t deliver(Handle& h, std::string& data, int key, void* dataBuffer,
                     std::uint32_t* dataLength, void* keyBuffer) {
    const unsigned char* record = recordBytes(h, data);
    const std::uint32_t length = h.file.spec.recordLength;
    const std::uint32_t offered = (dataBuffer != nullptr && dataLength != nullptr) ? *dataLength : 0;
    const std::uint32_t n = offered < length ? offered : length;
    if (n > 0) std::memcpy(dataBuffer, record, n);
    if (dataLength != nullptr) *dataLength = n;
    if (keyBuffer != nullptr && key >= 0) copyKeyValue(h.file.spec, key, record, keyBuffer);
    return n < length ? RM_STATUS_DATA_BUFFER_TOO_SHORT : RM_STATUS_OK;
}

void forgetAhead(Handle& h) {
    h.ahead.clear();
    h.aheadNext = 0;
    h.aheadDirection = 0;
    h.batch = 0;
}

// Takes the record lock a read with the lock bias asks for: the handle's
// previous lock goes, the new one is taken without waiting.
std::int16_t lockForRead(Handle& h, std::int64_t pos) {
    if (h.lockedPos == pos) return RM_STATUS_OK;
    if (!lockRecord(h.file, pos)) return RM_STATUS_RECORD_LOCKED;
    releaseRecordLock(h);
    h.lockedPos = pos;
    return RM_STATUS_OK;
}

// Finishes a read that found `row` in `key`: lock it when asked (reading it
// again under the lock), make it the current record and deliver it.
std::int16_t finishRead(Handle& h, Row& row, int key, bool lock, void* dataBuffer,
                        std::uint32_t* dataLength, void* keyBuffer) {
    if (lock) {
        const std::int16_t st = lockForRead(h, row.pos);
        if (st != RM_STATUS_OK) return st;
        bool found = false;
        const std::int16_t rs = readByPosition(h, row.pos, row.data, &found);
        if (rs != RM_STATUS_OK) return rs;
        if (!found) {
            releaseRecordLock(h);
            return RM_STATUS_RECORD_LOCKED;  // changed under us: the caller tries again
        }
        row.form = keyForm(h.file.spec, key,
                           reinterpret_cast<const unsigned char*>(
                               keyValue(h.file.spec, key, recordBytes(h, row.data)).data()));
    }
    h.positioned = true;
    h.currentDeleted = false;
    h.currentKey = key;
    h.currentForm = row.form;
    h.currentPos = row.pos;
    return deliver(h, row.data, key, dataBuffer, dataLength, keyBuffer);
}

bool validKey(const Handle& h, int key) {
    return key >= 0 && static_cast<std::size_t>(key) < h.file.spec.keys.size();
}

std::int16_t positionedRead(Handle& h, int op, bool lock, void* dataBuffer,
                            std::uint32_t* dataLength, const void* keyBuffer, int keyLength,
                            int key) {
    if (!validKey(h, key)) return RM_STATUS_INVALID_KEY_NUMBER;
    if (fileHeldByOther(h.file)) return RM_STATUS_FILE_LOCKED;
    std::string form;
    if (op != RM_GET_FIRST && op != RM_GET_LAST) {
        if (keyBuffer == nullptr || keyLength < h.file.spec.keys[static_cast<std::size_t>(key)].length) {
            return RM_STATUS_KEY_BUFFER_TOO_SHORT;
        }
        form = keyForm(h.file.spec, key, static_cast<const unsigned char*>(keyBuffer));
    }
    constexpr std::int64_t BEFORE_ALL = 0;       // positions start at 1
    constexpr std::int64_t AFTER_ALL = INT64_MAX;
    std::vector<Row>& rows = h.found;
    std::int16_t st;
    switch (op) {
        case RM_GET_EQUAL:
        case RM_GET_GREATER_OR_EQUAL:
            st = readRows(h, key, 1, form, BEFORE_ALL, 1, rows);
            break;
        case RM_GET_GREATER:
            st = readRows(h, key, 1, form, AFTER_ALL, 1, rows);
            break;
        case RM_GET_LESS:
            st = readRows(h, key, -1, form, BEFORE_ALL, 1, rows);
            break;
        case RM_GET_LESS_OR_EQUAL:
            st = readRows(h, key, -1, form, AFTER_ALL, 1, rows);
            break;
        case RM_GET_FIRST:
            st = readRows(h, key, 1, std::string(), BEFORE_ALL, 1, rows);
            break;
        default:  // RM_GET_LAST
            st = readRows(h, key, -2, form, 0, 1, rows);
            break;
    }
    if (st != RM_STATUS_OK) return st;
    if (rows.empty() || (op == RM_GET_EQUAL && rows[0].form != form)) {
        return op == RM_GET_EQUAL ? RM_STATUS_KEY_NOT_FOUND : RM_STATUS_END_OF_FILE;
    }
    forgetAhead(h);
    return finishRead(h, rows[0], key, lock, dataBuffer, dataLength,
                      const_cast<void*>(keyBuffer));
}

std::int16_t stepRead(Handle& h, int direction, bool lock, void* dataBuffer,
                      std::uint32_t* dataLength, void* keyBuffer, int key) {
    if (!validKey(h, key)) return RM_STATUS_INVALID_KEY_NUMBER;
    if (!h.positioned) return RM_STATUS_NO_CURRENT_RECORD;
    if (key != h.currentKey) return RM_STATUS_DIFFERENT_KEY_NUMBER;
    if (fileHeldByOther(h.file)) return RM_STATUS_FILE_LOCKED;
    const bool fresh = h.aheadDirection == direction && h.aheadNext < h.ahead.size() &&
                       h.aheadStamp == changeStamp(h.file) && !lock;
    if (!fresh) {
        if (h.aheadDirection != direction) h.batch = 0;
        // A walk reads ahead in growing batches; a locking read takes one.
        h.batch = lock ? 1 : (h.batch == 0 ? 16 : (h.batch < 1024 ? h.batch * 4 : 1024));
        const std::uint64_t stamp = changeStamp(h.file);
        const std::int16_t st =
            readRows(h, key, direction, h.currentForm, h.currentPos, h.batch, h.ahead);
        if (st != RM_STATUS_OK) {
            forgetAhead(h);
            return st;
        }
        h.aheadNext = 0;
        h.aheadDirection = direction;
        h.aheadStamp = stamp;
        if (h.ahead.empty()) {
            forgetAhead(h);
            return RM_STATUS_END_OF_FILE;
        }
    }
    return finishRead(h, h.ahead[h.aheadNext++], key, lock, dataBuffer, dataLength, keyBuffer);
}

// Binds the record and its key forms to a statement: ?1 data, ?2.. the keys.
void bindRecord(Handle& h, sqlite3_stmt* s, const unsigned char* record,
                std::vector<std::string>& forms) {
    const FileSpec& spec = h.file.spec;
    sqlite3_bind_blob(s, 1, record, spec.recordLength, SQLITE_STATIC);
    forms.resize(spec.keys.size());
    for (std::size_t k = 0; k < spec.keys.size(); ++k) {
        const std::string value = keyValue(spec, static_cast<int>(k), record);
        forms[k] = keyForm(spec, static_cast<int>(k), reinterpret_cast<const unsigned char*>(value.data()));
        bindBlob(s, static_cast<int>(k) + 2, forms[k]);
    }
}

std::int16_t runWrite(Handle& h, sqlite3_stmt* s) {
    bumpChangeStamp(h.file);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    bumpChangeStamp(h.file);
    return rc == SQLITE_DONE ? RM_STATUS_OK : sqlStatus(sqlite3_extended_errcode(h.file.db));
}

void takePosition(Handle& h, int key, const std::vector<std::string>& forms, std::int64_t pos) {
    h.positioned = true;
    h.currentDeleted = false;
    h.currentKey = key;
    h.currentForm = forms[static_cast<std::size_t>(key)];
    h.currentPos = pos;
    forgetAhead(h);
}

std::int16_t insertRecord(Handle& h, const void* dataBuffer, const std::uint32_t* dataLength,
                          void* keyBuffer, int key) {
    const FileSpec& spec = h.file.spec;
    if (dataBuffer == nullptr || dataLength == nullptr || *dataLength < spec.recordLength) {
        return RM_STATUS_DATA_BUFFER_TOO_SHORT;
    }
    if (fileHeldByOther(h.file)) return RM_STATUS_FILE_LOCKED;
    const std::string sql = "INSERT INTO records(data" + keyColumns(h.file, "k") + ") VALUES (?1" +
                            [&] {
                                std::string v;
                                for (std::size_t k = 0; k < spec.keys.size(); ++k) {
                                    v += ", ?" + std::to_string(k + 2);
                                }
                                return v;
                            }() +
                            ")";
    if (!prepare(h, sql, &h.insert)) return RM_STATUS_IO_ERROR;
    const unsigned char* record = static_cast<const unsigned char*>(dataBuffer);
    std::vector<std::string> forms;
    bindRecord(h, h.insert, record, forms);
    const std::int16_t st = runWrite(h, h.insert);
    if (st != RM_STATUS_OK) return st;
    ++h.file.records;
    if (validKey(h, key)) {
        takePosition(h, key, forms, sqlite3_last_insert_rowid(h.file.db));
        if (keyBuffer != nullptr) copyKeyValue(spec, key, record, keyBuffer);
    }
    return RM_STATUS_OK;
}

std::int16_t checkWritable(Handle& h) {
    if (!h.positioned || h.currentDeleted) return RM_STATUS_NO_CURRENT_RECORD;
    if (fileHeldByOther(h.file)) return RM_STATUS_FILE_LOCKED;
    if (h.lockedPos != h.currentPos && recordHeldByOther(h.file, h.currentPos)) {
        return RM_STATUS_RECORD_LOCKED;
    }
    return RM_STATUS_OK;
}

std::int16_t updateRecord(Handle& h, const void* dataBuffer, const std::uint32_t* dataLength,
                          void* keyBuffer, int key) {
    const FileSpec& spec = h.file.spec;
    std::int16_t st = checkWritable(h);
    if (st != RM_STATUS_OK) return st;
    if (dataBuffer == nullptr || dataLength == nullptr || *dataLength < spec.recordLength) {
        return RM_STATUS_DATA_BUFFER_TOO_SHORT;
    }
    std::string sql = "UPDATE records SET data = ?1";
    for (std::size_t k = 0; k < spec.keys.size(); ++k) {
        sql += ", k" + std::to_string(k) + " = ?" + std::to_string(k + 2);
    }
    sql += " WHERE pos = ?" + std::to_string(spec.keys.size() + 2);
    if (!prepare(h, sql, &h.update)) return RM_STATUS_IO_ERROR;
    const unsigned char* record = static_cast<const unsigned char*>(dataBuffer);
    std::vector<std::string> forms;
    bindRecord(h, h.update, record, forms);
    sqlite3_bind_int64(h.update, static_cast<int>(spec.keys.size()) + 2, h.currentPos);
    st = runWrite(h, h.update);
    if (st != RM_STATUS_OK) return st;
    if (sqlite3_changes(h.file.db) == 0) return RM_STATUS_NO_CURRENT_RECORD;
    if (h.lockedPos == h.currentPos) releaseRecordLock(h);  // a lock on another record stays
    const int positionKey = validKey(h, key) ? key : h.currentKey;
    takePosition(h, positionKey, forms, h.currentPos);
    if (keyBuffer != nullptr && validKey(h, key)) copyKeyValue(spec, key, record, keyBuffer);
    return RM_STATUS_OK;
}

std::int16_t deleteRecord(Handle& h) {
    std::int16_t st = checkWritable(h);
    if (st != RM_STATUS_OK) return st;
    if (!prepare(h, "DELETE FROM records WHERE pos = ?1", &h.remove)) return RM_STATUS_IO_ERROR;
    sqlite3_bind_int64(h.remove, 1, h.currentPos);
    st = runWrite(h, h.remove);
    if (st != RM_STATUS_OK) return st;
    if (sqlite3_changes(h.file.db) == 0) return RM_STATUS_NO_CURRENT_RECORD;
    if (h.file.records > 0) --h.file.records;
    if (h.lockedPos == h.currentPos) releaseRecordLock(h);  // a lock on another record stays
    h.currentDeleted = true;
    forgetAhead(h);  // the position stays where the record was: next goes on from there
    return RM_STATUS_OK;
}

std::int16_t directRead(Handle& h, bool lock, void* dataBuffer, std::uint32_t* dataLength,
                        void* keyBuffer, int key) {
    if (dataBuffer == nullptr || dataLength == nullptr || *dataLength < 4) {
        return RM_STATUS_DATA_BUFFER_TOO_SHORT;
    }
    if (!validKey(h, key)) return RM_STATUS_INVALID_KEY_NUMBER;
    if (fileHeldByOther(h.file)) return RM_STATUS_FILE_LOCKED;
    Row row;
    row.pos = getUint32(static_cast<const unsigned char*>(dataBuffer));
    bool found = false;
    const std::int16_t st = readByPosition(h, row.pos, row.data, &found);
    if (st != RM_STATUS_OK) return st;
    if (!found) return RM_STATUS_INVALID_POSITION;
    const std::string value = keyValue(h.file.spec, key, recordBytes(h, row.data));
    row.form = keyForm(h.file.spec, key, reinterpret_cast<const unsigned char*>(value.data()));
    forgetAhead(h);
    return finishRead(h, row, key, lock, dataBuffer, dataLength, keyBuffer);
}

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
    if (Handle* old = handleOf(block)) closeHandle(*old);
    if (pgOwnsBlock(block)) pgCall(RM_CLOSE, false, block, nullptr, nullptr, nullptr, 0, 0);
    std::memset(block, 0, 128);
    const std::string name = fileName(keyBuffer, keyLength);
    if (name.empty()) return RM_STATUS_INVALID_FILE_NAME;
    PgLink link;
    std::int16_t linkStatus = RM_STATUS_OK;
    if (readPgLink(name, link, &linkStatus)) {
        return linkStatus != RM_STATUS_OK ? linkStatus : pgOpen(block, link);
    }
    RecordFile file;
    const std::int16_t st = openRecordFile(name, file);
    if (st != RM_STATUS_OK) return st;
    std::size_t index = 0;
    while (index < handles.size() && handles[index]->used) ++index;
    if (index == handles.size()) handles.push_back(std::make_unique<Handle>());
    Handle& h = *handles[index];
    h.used = true;
    h.generation = nextGeneration++;
    h.file = std::move(file);
    h.keyStatements.resize(h.file.spec.keys.size());
    std::memcpy(block, BLOCK_MAGIC, 4);
    putUint32(block + 4, static_cast<std::uint32_t>(index));
    putUint32(block + 8, h.generation);
    return RM_STATUS_OK;
}

std::int16_t statistics(Handle& h, void* dataBuffer, std::uint32_t* dataLength) {
    const std::string reply = statisticsReply(h.file.spec, h.file.records);
    const std::uint32_t offered = (dataBuffer != nullptr && dataLength != nullptr) ? *dataLength : 0;
    const std::uint32_t n = offered < reply.size() ? offered : static_cast<std::uint32_t>(reply.size());
    if (n > 0) std::memcpy(dataBuffer, reply.data(), n);
    if (dataLength != nullptr) *dataLength = n;
    return n < reply.size() ? RM_STATUS_DATA_BUFFER_TOO_SHORT : RM_STATUS_OK;
}

}  // namespace

}  // namespace recman

using namespace recman;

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
            for (auto& h : handles) {
                if (h->used) closeHandle(*h);
            }
            pgReset();
            return RM_STATUS_OK;
        default:
            break;
    }
    if (pgOwnsBlock(positionBlock)) {
        const std::int16_t st =
            pgCall(op, lock, positionBlock, dataBuffer, dataLength, keyBuffer, keyLength, keyNumber);
        if (st != RM_STATUS_NOT_OPEN) return st;
    }
    Handle* h = handleOf(positionBlock);
    if (h == nullptr) {
        const bool known = op == RM_CLOSE || op == RM_INSERT || op == RM_UPDATE || op == RM_DELETE ||
                           (op >= RM_GET_EQUAL && op <= RM_GET_LAST) || op == RM_STAT ||
                           op == RM_GET_POSITION || op == RM_GET_DIRECT || op == RM_UNLOCK;
        return known ? RM_STATUS_NOT_OPEN : RM_STATUS_INVALID_OPERATION;
    }
    switch (op) {
        case RM_CLOSE:
            closeHandle(*h);
            std::memset(positionBlock, 0, 128);
            return RM_STATUS_OK;
        case RM_INSERT:
            if (h->file.readOnly) return RM_STATUS_ACCESS_DENIED;
            return insertRecord(*h, dataBuffer, dataLength, keyBuffer, keyNumber);
        case RM_UPDATE:
            if (h->file.readOnly) return RM_STATUS_ACCESS_DENIED;
            return updateRecord(*h, dataBuffer, dataLength, keyBuffer, keyNumber);
        case RM_DELETE:
            if (h->file.readOnly) return RM_STATUS_ACCESS_DENIED;
            return deleteRecord(*h);
        case RM_GET_EQUAL:
        case RM_GET_GREATER:
        case RM_GET_GREATER_OR_EQUAL:
        case RM_GET_LESS:
        case RM_GET_LESS_OR_EQUAL:
        case RM_GET_FIRST:
        case RM_GET_LAST:
            return positionedRead(*h, op, lock, dataBuffer, dataLength, keyBuffer, keyLength,
                                  keyNumber);
        case RM_GET_NEXT:
            return stepRead(*h, 1, lock, dataBuffer, dataLength, keyBuffer, keyNumber);
        case RM_GET_PREVIOUS:
            return stepRead(*h, -1, lock, dataBuffer, dataLength, keyBuffer, keyNumber);
        case RM_STAT:
            return statistics(*h, dataBuffer, dataLength);
        case RM_GET_POSITION:
            if (!h->positioned || h->currentDeleted) return RM_STATUS_NO_CURRENT_RECORD;
            if (dataBuffer == nullptr || dataLength == nullptr || *dataLength < 4) {
                return RM_STATUS_DATA_BUFFER_TOO_SHORT;
            }
            putUint32(static_cast<unsigned char*>(dataBuffer), static_cast<std::uint32_t>(h->currentPos));
            *dataLength = 4;
            return RM_STATUS_OK;
        case RM_GET_DIRECT:
            return directRead(*h, lock, dataBuffer, dataLength, keyBuffer, keyNumber);
        case RM_UNLOCK:
            releaseRecordLock(*h);
            return RM_STATUS_OK;
        default:
            return RM_STATUS_INVALID_OPERATION;
    }
}
