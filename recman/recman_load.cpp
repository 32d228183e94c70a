// Bulk load: many fixed-length records in one transaction, all or nothing,
// with the whole file held so that nobody reads a file in the making.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "recman.h"
#include "recman_file.h"
#include "recman_ops.h"
#include "recman_pg.h"
#include "recman_spec.h"

using namespace recman;

namespace {

// Rows go in several to a statement: each INSERT also keeps the file's
// highest position up to date, once a statement rather than once a row.
constexpr std::size_t ROWS_PER_INSERT = 32;

// Builds and prepares one INSERT for `rows` records. Each row takes the data column, one column
// per key and, with positions, a leading pos column. With two keys, positions and two rows, the
// statement ends "VALUES (?1, ?2, ?3, ?4), (?5, ?6, ?7, ?8)". Returns null when SQLite refuses the
// statement.
sqlite3_stmt* prepareInsert(RecordFile& file, std::size_t rows, bool positions) {
    const FileSpec& spec = file.spec;
    std::string sql = positions ? "INSERT INTO records(pos, data" : "INSERT INTO records(data";
    for (std::size_t k = 0; k < spec.keys.size(); ++k) sql += ", k" + std::to_string(k);
    sql += ") VALUES ";
    int parameter = 1;
    for (std::size_t r = 0; r < rows; ++r) {
        sql += r == 0 ? "(" : ", (";
        // The bound is inclusive: c runs over data plus each key, and pos when asked. With two
        // keys and no positions that is c = 0..2, three parameters a row.
        for (std::size_t c = 0; c <= spec.keys.size() + (positions ? 1 : 0); ++c) {
            if (c > 0) sql += ", ";
            sql += "?" + std::to_string(parameter++);
        }
        sql += ")";
    }
    sqlite3_stmt* insert = nullptr;
    // The caller turns null into an I/O error.
    if (sqlite3_prepare_v2(file.db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) {
        sqlite3_finalize(insert);
        return nullptr;
    }
    return insert;
}

// Inserts `rows` records through a statement made for that many; forms
// holds the key forms while the statement runs. With positions each record
// comes after its 4-byte little-endian position.
int insertRows(const FileSpec& spec, sqlite3_stmt* insert, const unsigned char* records, std::size_t rows,
               std::vector<std::string>& forms, bool positions) {
    const std::size_t length = spec.recordLength;
    // With positions each record in the input is preceded by its 4-byte position, so input records
    // are spaced that much further apart.
    const std::size_t unit = length + (positions ? 4 : 0);
    const std::size_t keys = spec.keys.size();
    int parameter = 1;
    for (std::size_t r = 0; r < rows; ++r) {
        const unsigned char* record = records + r * unit;
        if (positions) {
            const std::uint32_t pos = getUint32(record);
            // Position 0 is refused before anything is stepped. loadRecords reads SQLITE_MISMATCH
            // as an invalid position.
            if (pos == 0) return SQLITE_MISMATCH;
            sqlite3_bind_int64(insert, parameter++, pos);
            record += 4;
        }
        // SQLITE_STATIC binds the bytes without copying, so the record must stay in place until
        // the step below. It lies in the caller's chunk, which is refilled only after this
        // returns.
        sqlite3_bind_blob(insert, parameter++, record, static_cast<int>(length), SQLITE_STATIC);
        for (std::size_t k = 0; k < keys; ++k) {
            const std::string value = keyValue(spec, static_cast<int>(k), record);
            // Each key form of each row needs its own string, because its bytes are bound without
            // copying and must outlive the loop up to sqlite3_step. forms must therefore hold at
            // least rows × keys strings.
            std::string& form = forms[r * keys + k];
            form = keyForm(spec, static_cast<int>(k), reinterpret_cast<const unsigned char*>(value.data()));
            sqlite3_bind_blob(insert, parameter++, form.data(), static_cast<int>(form.size()), SQLITE_STATIC);
        }
    }
    const int rc = sqlite3_step(insert);
    // The reset lets the same statement be bound again for the next group. The step's result is
    // returned: SQLITE_DONE on success.
    sqlite3_reset(insert);
    return rc;
}

// The low byte of the extended code is the primary result code. Any constraint failure is reported
// as a duplicate key, and everything else as an I/O error.
std::int16_t failureStatus(RecordFile& file) {
    const int ext = sqlite3_extended_errcode(file.db);
    return (ext & 0xFF) == SQLITE_CONSTRAINT ? RM_STATUS_DUPLICATE_KEY : RM_STATUS_IO_ERROR;
}

// Reads the input a chunk at a time and inserts its records 32 to a statement, falling back to one
// at a time. On failure *failedRecord is the 1-based number of the record in the whole input, and
// *loaded is 0. It must run inside the caller's transaction, which undoes everything on failure.
std::int16_t loadRecords(RecordFile& file, int inputFd, bool positions, std::uint64_t* loaded,
                         std::uint64_t* failedRecord) {
    const FileSpec& spec = file.spec;
    sqlite3_stmt* single = prepareInsert(file, 1, positions);
    sqlite3_stmt* several = prepareInsert(file, ROWS_PER_INSERT, positions);
    if (single == nullptr || several == nullptr) {
        sqlite3_finalize(single);
        sqlite3_finalize(several);
        return RM_STATUS_IO_ERROR;
    }
    const std::size_t length = spec.recordLength + (positions ? 4 : 0);
    // Roughly 1 MiB of records, rounded up to a whole number of groups. With a 100-byte unit:
    // 1048576/100 = 10485, /32 = 327, +1 = 328 groups of 32, 10496 records or 1,049,600 bytes. A
    // unit over 1 MiB still gets one group.
    const std::size_t perChunk = ((1 << 20) / length / ROWS_PER_INSERT + 1) * ROWS_PER_INSERT;
    std::vector<unsigned char> chunk(perChunk * length);
    std::vector<std::string> forms(ROWS_PER_INSERT * spec.keys.size());
    std::int16_t status = RM_STATUS_OK;
    std::uint64_t count = 0;
    for (;;) {
        // readFully gives less than asked only when the input ends, so a full chunk is a whole
        // number of records and more may follow.
        const long got = readFully(inputFd, chunk.data(), chunk.size());
        if (got < 0) {
            status = RM_STATUS_IO_ERROR;
            break;
        }
        const std::size_t whole = static_cast<std::size_t>(got) / length;
        std::size_t r = 0;
        while (r < whole && status == RM_STATUS_OK) {
            // If the group statement fails, the same 32 rows are retried singly below. This finds
            // which record failed.
            if (whole - r >= ROWS_PER_INSERT &&
                insertRows(spec, several, chunk.data() + r * length, ROWS_PER_INSERT, forms, positions) == SQLITE_DONE) {
                r += ROWS_PER_INSERT;
                count += ROWS_PER_INSERT;
                continue;
            }
            // The last few rows, or a group that failed as a whole (which
            // left nothing behind): one at a time, to name the record that
            // cannot go in.
            const std::size_t end = whole - r >= ROWS_PER_INSERT ? r + ROWS_PER_INSERT : whole;
            for (; r < end; ++r) {
                const int rc = insertRows(spec, single, chunk.data() + r * length, 1, forms, positions);
                if (rc != SQLITE_DONE) {
                    // count + 1 numbers the failing record, since count holds only the records
                    // already in.
                    status = rc == SQLITE_MISMATCH ? RM_STATUS_INVALID_POSITION : failureStatus(file);
                    *failedRecord = count + 1;
                    break;
                }
                ++count;
            }
        }
        if (status != RM_STATUS_OK) break;
        // A full chunk divides evenly, so a remainder can only come from the last read.
        if (static_cast<std::size_t>(got) % length != 0) {
            status = RM_STATUS_DATA_BUFFER_TOO_SHORT;  // a short last record
            *failedRecord = count + 1;
            break;
        }
        // A short read means the input ended. Input that ends exactly at a chunk boundary gets one
        // more read returning 0, which ends the loop here.
        if (static_cast<std::size_t>(got) < chunk.size()) break;
    }
    sqlite3_finalize(single);
    sqlite3_finalize(several);
    *loaded = status == RM_STATUS_OK ? count : 0;
    return status;
}

}  // namespace

namespace {

// Keeps the file's position counter at least at `counter`, in the load's
// transaction.
std::int16_t keepCounterAbove(RecordFile& file, std::uint32_t counter) {
    // sqlite_sequence keeps the AUTOINCREMENT counter of `records`. The INSERT makes its row at 0
    // if it is missing, then max() only raises it: seq 40 with counter 25 stays 40, and with
    // counter 60 becomes 60.
    const std::string sql =
        "INSERT INTO sqlite_sequence(name, seq) SELECT 'records', 0 "
        "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'records'); "
        "UPDATE sqlite_sequence SET seq = max(seq, " + std::to_string(counter) + ") WHERE name = 'records'";
    return sqlite3_exec(file.db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? RM_STATUS_OK
                                                                                       : RM_STATUS_IO_ERROR;
}

// Loads a SQLite record file; with positions, its counter ends at least at
// `counter`.
std::int16_t loadFile(const char* hostPath, int inputFd, bool positions, std::uint32_t counter,
                      std::uint64_t* loaded, std::uint64_t* failedRecord) {
    RecordFile file;
    std::int16_t status = openRecordFile(hostPath, file);
    if (status != RM_STATUS_OK) return status;
    // A file opened read-only is refused before any lock is taken.
    if (file.readOnly) {
        closeRecordFile(file);
        return RM_STATUS_ACCESS_DENIED;
    }
    // The first record is the one that cannot go in while another process
    // holds the file or one of its records.
    if (!holdWholeFile(file)) {
        closeRecordFile(file);
        *failedRecord = 1;
        return RM_STATUS_FILE_LOCKED;
    }
    // A negative cache_size counts KiB, here 256 MiB for this connection. A failure is ignored
    // because it only affects speed.
    sqlite3_exec(file.db, "PRAGMA cache_size = -262144", nullptr, nullptr, nullptr);
    // Writers already in the file are waited for up to 2000 ms before BEGIN IMMEDIATE gives up.
    sqlite3_busy_timeout(file.db, 2000);
    // BEGIN IMMEDIATE takes the write lock at once, so the load cannot fail halfway for want of
    // it.
    if (sqlite3_exec(file.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        releaseWholeFile(file);
        closeRecordFile(file);
        *failedRecord = 1;
        return RM_STATUS_FILE_LOCKED;
    }
    bumpChangeStamp(file);
    status = loadRecords(file, inputFd, positions, loaded, failedRecord);
    // Only a load with positions moves the counter, and in the same transaction, so a later
    // failure undoes it too.
    if (status == RM_STATUS_OK && positions) status = keepCounterAbove(file, counter);
    if (status == RM_STATUS_OK) {
        // A failed COMMIT leaves nothing loaded, so the count is cleared.
        if (sqlite3_exec(file.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            status = RM_STATUS_IO_ERROR;
            *loaded = 0;
        }
    }
    // Any failure undoes every insert of the load.
    if (status != RM_STATUS_OK) sqlite3_exec(file.db, "ROLLBACK", nullptr, nullptr, nullptr);
    bumpChangeStamp(file);
    // The whole-file hold is released only after COMMIT or ROLLBACK, so no one sees the file
    // mid-load.
    releaseWholeFile(file);
    closeRecordFile(file);
    return status;
}

// A copy's working file: the target's name, this mark, its owner and one
// of the side files' endings (or none).
constexpr const char* COPY_MARK = ".copy-";
// The empty ending names the working file itself. "-wal" and "-shm" are SQLite's WAL side files.
const char* const WORKING_SIDES[] = {"", "-lock", "-wal", "-shm"};

// The owner tag put into working-file names. When empty, the process id is used instead.
std::string workingOwner;
// Answers whether the owner with a given tag has ended. Without it, no leftovers are removed.
bool (*workingOwnerEnded)(const char* tag) = nullptr;

// Working files of copies into this folder whose owner has ended.
void removeEndedCopies(const std::string& path) {
    if (workingOwnerEnded == nullptr) return;
    const std::size_t slash = path.rfind('/');
    // folder keeps its trailing slash, so folder + name is the full path. A bare name searches the
    // current directory.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (d == nullptr) return;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        const std::size_t mark = name.rfind(COPY_MARK);
        // A mark at position 0 leaves no target name in front of it.
        if (mark == std::string::npos || mark == 0) continue;
        // Only one ending is stripped: "stock.copy-t7-wal" gives owner "t7-wal", then "t7". An
        // owner equal to an ending is left whole.
        std::string owner = name.substr(mark + std::char_traits<char>::length(COPY_MARK));
        for (const char* side : WORKING_SIDES) {
            const std::size_t n = std::char_traits<char>::length(side);
            if (n > 0 && owner.size() > n && owner.compare(owner.size() - n, n, side) == 0) {
                owner.resize(owner.size() - n);
                break;
            }
        }
        if (owner.empty() || !workingOwnerEnded(owner.c_str())) continue;
        struct stat st {};
        const std::string leftover = folder + name;
        // Only regular files are unlinked. lstat keeps symbolic links and directories with a
        // matching name in place.
        if (lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(leftover.c_str());
    }
    closedir(d);
}

}  // namespace

void recmanSetWorkingOwner(const char* tag, bool (*ownerEnded)(const char* tag)) {
    // A null tag becomes empty, so copies fall back to the process id.
    workingOwner = tag != nullptr ? tag : "";
    workingOwnerEnded = ownerEnded;
}

std::int16_t recmanLoad(const char* hostPath, int inputFd, std::uint64_t* loaded,
                        std::uint64_t* failedRecord) {
    // Scratch targets let the code below write both outputs whatever the caller passed.
    std::uint64_t loadedScratch = 0, failedScratch = 0;
    if (loaded == nullptr) loaded = &loadedScratch;
    if (failedRecord == nullptr) failedRecord = &failedScratch;
    *loaded = 0;
    *failedRecord = 0;
    if (hostPath == nullptr || *hostPath == '\0') return RM_STATUS_INVALID_FILE_NAME;
    PgLink link;
    std::int16_t linkStatus = RM_STATUS_OK;
    // A path holding a server link is loaded on the server. A link that reads with an error
    // returns that status.
    if (readPgLink(hostPath, link, &linkStatus)) {
        if (linkStatus != RM_STATUS_OK) return linkStatus;
        return pgLoad(link, inputFd, loaded, failedRecord);
    }
    // An existing file loads without positions, and its counter is left as it is.
    return loadFile(hostPath, inputFd, false, 0, loaded, failedRecord);
}

std::int16_t recmanCreateLoaded(const char* hostPath, const unsigned char* spec, std::size_t specSize,
                                int inputFd, std::uint32_t counter, std::uint64_t* loaded,
                                std::uint64_t* failedRecord) {
    std::uint64_t loadedScratch = 0, failedScratch = 0;
    if (loaded == nullptr) loaded = &loadedScratch;
    if (failedRecord == nullptr) failedRecord = &failedScratch;
    *loaded = 0;
    *failedRecord = 0;
    if (hostPath == nullptr || *hostPath == '\0') return RM_STATUS_INVALID_FILE_NAME;
    PgLink server;
    std::int16_t status = RM_STATUS_OK;
    if (readPgLink(hostPath, server, &status)) {
        if (status != RM_STATUS_OK) return status;
        return pgCreateLoaded(server, spec, specSize, inputFd, counter, loaded, failedRecord);
    }
    // Made and loaded under a name of its own, then linked into place whole.
    const std::string path = hostPath;
    struct stat st {};
    // A target that already exists is refused before any working file is made.
    if (stat(path.c_str(), &st) == 0) return RM_STATUS_FILE_EXISTS;
    removeEndedCopies(path);
    // For example "/data/stock" with owner "t7" is made as "/data/stock.copy-t7". Without an owner
    // tag, the process id stands in its place.
    const std::string temp =
        path + COPY_MARK + (workingOwner.empty() ? std::to_string(getpid()) : workingOwner);
    status = createRecordFile(temp, spec, specSize, false);
    if (status == RM_STATUS_OK) status = loadFile(temp.c_str(), inputFd, true, counter, loaded, failedRecord);
    // link() never replaces a file, so a target that appeared after the stat above is kept and
    // reported as existing.
    if (status == RM_STATUS_OK && link(temp.c_str(), path.c_str()) != 0) {
        // errno is saved before any later call can change it.
        const int error = errno;
        if (error == EEXIST) {
            status = RM_STATUS_FILE_EXISTS;
        } else if (error == EPERM || error == EOPNOTSUPP) {
            // A file system without hard links: checked, then renamed.
            if (stat(path.c_str(), &st) == 0) status = RM_STATUS_FILE_EXISTS;
            else if (rename(temp.c_str(), path.c_str()) != 0) status = RM_STATUS_IO_ERROR;
        } else {
            status = RM_STATUS_IO_ERROR;
        }
    }
    // The working name and its side files go whether or not the load succeeded. After a link, the
    // target keeps the data under its own name.
    for (const char* side : WORKING_SIDES) unlink((temp + side).c_str());
    if (status != RM_STATUS_OK) *loaded = 0;
    return status;
}
