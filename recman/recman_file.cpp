#include "recman_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "recman.h"

namespace recman {

namespace {

// Byte ranges of the side file that carry the locks.
constexpr off_t OPEN_BYTE = 0;           // every open holds a shared lock here
constexpr off_t FILE_BYTE = 1;           // a bulk load holds it exclusively
constexpr off_t RECORD_BASE = 1LL << 32; // + the record's position
constexpr off_t RECORD_RANGE = 1LL << 40;
constexpr std::size_t SHARED_SIZE = 4096;

bool setLock(int fd, short type, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    int rc;
    do {
        rc = fcntl(fd, F_OFD_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Would a lock of the type conflict with one another open file holds?
bool conflicts(int fd, short type, off_t start, off_t length) {
    if (fd < 0) return false;
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

std::int16_t openStatus(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_ERROR:  // no such table and the like: a database, but not ours
            return RM_STATUS_NOT_A_RECORD_FILE;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return RM_STATUS_FILE_LOCKED;
        default:
            return RM_STATUS_IO_ERROR;
    }
}

// Runs a query that yields one value; returns the SQLite result code.
int queryBlob(sqlite3* db, const char* sql, std::string* blob, std::int64_t* number) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc != SQLITE_OK) return sqlite3_extended_errcode(db);
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        if (blob != nullptr) {
            blob->assign(static_cast<const char*>(sqlite3_column_blob(s, 0)),
                         static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        }
        if (number != nullptr) *number = sqlite3_column_int64(s, 0);
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        rc = SQLITE_ERROR;  // the value is missing
    }
    sqlite3_finalize(s);
    return rc;
}

// A file this process may not write, or that sits in a directory it may not
// write (a read-only mount, a DADES folder of mode 555): it is opened for
// reading only, since the journal and lock files beside it cannot be made.
bool readOnlyPlace(const std::string& path) {
    if (access(path.c_str(), W_OK) != 0) return true;
    const std::size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    return access(directory.c_str(), W_OK) != 0;
}

std::string immutableUri(const std::string& path) {
    std::string uri = "file:";
    const char* hex = "0123456789ABCDEF";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c < 32 || c >= 127) {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri + "?immutable=1";
}

std::int16_t openSideFile(RecordFile& file, bool readOnly) {
    const std::string side = file.path + "-lock";
    if (readOnly) {
        // Readers still see other processes' locks through a side file that
        // exists; without one there is nobody else to see. Its page is
        // mapped privately: nothing this open does is written back.
        file.lockFd = open(side.c_str(), O_RDONLY | O_CLOEXEC);
        if (file.lockFd < 0) return RM_STATUS_OK;
        void* map = mmap(nullptr, SHARED_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE, file.lockFd, 0);
        struct stat st {};
        if (fstat(file.lockFd, &st) == 0 && st.st_size >= static_cast<off_t>(SHARED_SIZE) && map != MAP_FAILED)
            file.shared = map;
        else if (map != MAP_FAILED)
            munmap(map, SHARED_SIZE);
        return RM_STATUS_OK;
    }
    file.lockFd = open(side.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (file.lockFd < 0) return RM_STATUS_IO_ERROR;
    struct stat st {};
    if (fstat(file.lockFd, &st) != 0) return RM_STATUS_IO_ERROR;
    if (st.st_size < static_cast<off_t>(SHARED_SIZE) &&
        ftruncate(file.lockFd, SHARED_SIZE) != 0) {
        return RM_STATUS_IO_ERROR;
    }
    void* map = mmap(nullptr, SHARED_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, file.lockFd, 0);
    if (map == MAP_FAILED) return RM_STATUS_IO_ERROR;
    file.shared = map;
    return RM_STATUS_OK;
}

void configure(sqlite3* db) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    // A write keeps the highest position in a second table, so each insert
    // needs a statement journal for its own undo; in memory it costs no
    // file writes (it is thrown away with the statement either way).
    sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
}

}  // namespace

namespace {

// The header of SQLite's WAL index, whose first copy (48 bytes) changes
// with every commit of any connection (frame count, change count, salts).
// It is read where the connection itself has the index mapped, asked of
// SQLite's own file: opening the "-shm" file a second time would not do, as
// closing that descriptor would drop the connection's locks on it.
constexpr int WAL_INDEX_REGION = 32768;  // the size SQLite maps the index in
constexpr std::size_t WAL_HEADER_WORDS = 6;

void mapWalIndex(RecordFile& file) {
    sqlite3_file* db = nullptr;
    if (sqlite3_file_control(file.db, "main", SQLITE_FCNTL_FILE_POINTER, &db) != SQLITE_OK || db == nullptr ||
        db->pMethods == nullptr || db->pMethods->iVersion < 2 || db->pMethods->xShmMap == nullptr) {
        return;
    }
    volatile void* region = nullptr;
    if (db->pMethods->xShmMap(db, 0, WAL_INDEX_REGION, 0, &region) == SQLITE_OK && region != nullptr) {
        file.walIndex = const_cast<void*>(region);
    }
}

}  // namespace

std::int16_t openRecordFile(const std::string& path, RecordFile& file) {
    file = RecordFile{};
    file.path = path;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return (errno == ENOENT || errno == ENOTDIR) ? RM_STATUS_FILE_NOT_FOUND : RM_STATUS_IO_ERROR;
    }
    if (!S_ISREG(st.st_mode)) return RM_STATUS_NOT_A_RECORD_FILE;
    const bool readOnly = readOnlyPlace(path);
    int rc = sqlite3_open_v2(path.c_str(), &file.db,
                             (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    std::int16_t status = RM_STATUS_OK;
    std::int64_t id = 0;
    std::string spec;
    std::int64_t count = 0;
    if (rc != SQLITE_OK) {
        status = RM_STATUS_IO_ERROR;
    } else {
        configure(file.db);
        rc = queryBlob(file.db, "PRAGMA application_id", nullptr, &id);
        if (readOnly && (rc & 0xFF) == SQLITE_CANTOPEN) {
            // No journal index beside it and none can be made: in a place
            // nobody can write, nobody changes the file either, so it is
            // read as it stands.
            sqlite3_close_v2(file.db);
            file.db = nullptr;
            rc = sqlite3_open_v2(immutableUri(path).c_str(), &file.db,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
            if (rc == SQLITE_OK) {
                configure(file.db);
                rc = queryBlob(file.db, "PRAGMA application_id", nullptr, &id);
            }
        }
        if (rc != SQLITE_OK) {
            status = openStatus(rc);
        } else if (id != RECORD_FILE_ID) {
            status = RM_STATUS_NOT_A_RECORD_FILE;
        } else if ((rc = queryBlob(file.db, "SELECT spec FROM recman_file WHERE id = 1", &spec,
                                   nullptr)) != SQLITE_OK) {
            status = openStatus(rc);
        } else if (parseSpec(reinterpret_cast<const unsigned char*>(spec.data()), spec.size(),
                             file.spec) != RM_STATUS_OK) {
            status = RM_STATUS_NOT_A_RECORD_FILE;
        } else if ((status = openSideFile(file, readOnly)) != RM_STATUS_OK) {
        } else if ((forgetDeadHolder(file), fileHeldByOther(file)) ||
                   (file.lockFd >= 0 && !setLock(file.lockFd, F_RDLCK, OPEN_BYTE, 1))) {
            status = RM_STATUS_FILE_LOCKED;
        } else if ((rc = queryBlob(file.db, "SELECT count(*) FROM records", nullptr, &count)) !=
                   SQLITE_OK) {
            status = openStatus(rc);
        }
    }
    if (status != RM_STATUS_OK) {
        closeRecordFile(file);
        return status;
    }
    file.records = static_cast<std::uint32_t>(count);
    file.readOnly = readOnly;
    mapWalIndex(file);
    return RM_STATUS_OK;
}

void closeRecordFile(RecordFile& file) {
    if (file.db != nullptr) sqlite3_close_v2(file.db);
    if (file.shared != nullptr) munmap(file.shared, SHARED_SIZE);
    if (file.lockFd >= 0) close(file.lockFd);  // drops every lock of this open
    file = RecordFile{};
}

std::int16_t createRecordFile(const std::string& path, const unsigned char* data, std::size_t size,
                              bool keepExisting) {
    FileSpec spec;
    std::int16_t status = parseSpec(data, size, spec);
    if (status != RM_STATUS_OK) return status;
    struct stat st {};
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && keepExisting) return RM_STATUS_FILE_EXISTS;
    if (exists) {
        // Replace it only when nobody has it open.
        const std::string side = path + "-lock";
        const int fd = open(side.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        const bool busy = fd >= 0 && conflicts(fd, F_WRLCK, OPEN_BYTE, 2);
        if (fd >= 0) close(fd);
        if (fd < 0) return RM_STATUS_IO_ERROR;
        if (busy) return RM_STATUS_FILE_LOCKED;
    }

    // Build the new file aside and put it in place in one step, so the name
    // never stands for a half-made file. Positions are never given out
    // again after a delete (AUTOINCREMENT): another open still standing on
    // a deleted record must find it gone, not update a newer one.
    const std::string temp = path + ".new-" + std::to_string(getpid());
    unlink(temp.c_str());
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        std::string sql = "PRAGMA application_id = " + std::to_string(RECORD_FILE_ID) +
                          ";\nPRAGMA journal_mode = WAL;\nBEGIN;\n"
                          "CREATE TABLE recman_file(id INTEGER PRIMARY KEY, spec BLOB NOT NULL);\n"
                          "CREATE TABLE records(pos INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB NOT NULL";
        for (std::size_t k = 0; k < spec.keys.size(); ++k) sql += ", k" + std::to_string(k) + " BLOB NOT NULL";
        sql += ");\n";
        for (std::size_t k = 0; k < spec.keys.size(); ++k) {
            const std::string n = std::to_string(k);
            sql += std::string("CREATE ") + (spec.keys[k].duplicates ? "" : "UNIQUE ") + "INDEX key" + n +
                   " ON records(k" + n + ");\n";
        }
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            const std::string reply = statisticsReply(spec, 0);
            sqlite3_stmt* s = nullptr;
            rc = sqlite3_prepare_v2(db, "INSERT INTO recman_file(id, spec) VALUES (1, ?1)", -1, &s, nullptr);
            if (rc == SQLITE_OK) {
                sqlite3_bind_blob(s, 1, reply.data(), static_cast<int>(reply.size()), SQLITE_STATIC);
                rc = sqlite3_step(s) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
            }
            sqlite3_finalize(s);
        }
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (sqlite3_close(db) != SQLITE_OK && rc == SQLITE_OK) rc = SQLITE_ERROR;
    if (rc == SQLITE_OK) {
        if (keepExisting) {
            // link() fails when the name exists, so two creates cannot both win.
            if (link(temp.c_str(), path.c_str()) != 0) {
                if (errno == EEXIST) {
                    status = RM_STATUS_FILE_EXISTS;
                } else if (errno == EPERM || errno == EOPNOTSUPP) {
                    // A file system without hard links: check, then rename.
                    if (stat(path.c_str(), &st) == 0) {
                        status = RM_STATUS_FILE_EXISTS;
                    } else if (rename(temp.c_str(), path.c_str()) != 0) {
                        status = RM_STATUS_IO_ERROR;
                    }
                } else {
                    status = RM_STATUS_IO_ERROR;
                }
            }
        } else {
            unlink((path + "-wal").c_str());
            unlink((path + "-shm").c_str());
            if (rename(temp.c_str(), path.c_str()) != 0) status = RM_STATUS_IO_ERROR;
        }
    } else {
        status = RM_STATUS_IO_ERROR;
    }
    unlink(temp.c_str());
    unlink((temp + "-wal").c_str());
    unlink((temp + "-shm").c_str());
    return status;
}

// The shared page: the change counter, then the process id of the bulk
// load that holds the file (0 = none). The word spares readers a system call
// per read; the lock itself stays the truth, as a killed load leaves its
// word behind.
namespace {
std::atomic_ref<std::uint64_t> sharedWord(const RecordFile& file, int index) {
    return std::atomic_ref<std::uint64_t>(static_cast<std::uint64_t*>(file.shared)[index]);
}
}  // namespace

bool fileHeldByOther(const RecordFile& file) {
    if (file.shared != nullptr && sharedWord(file, 1).load() == 0) return false;
    return conflicts(file.lockFd, F_RDLCK, FILE_BYTE, 1);
}

void forgetDeadHolder(RecordFile& file) {
    if (file.shared == nullptr) return;
    std::uint64_t holder = sharedWord(file, 1).load();
    if (holder != 0 && !conflicts(file.lockFd, F_RDLCK, FILE_BYTE, 1)) {
        sharedWord(file, 1).compare_exchange_strong(holder, 0);
    }
}

bool holdWholeFile(RecordFile& file) {
    if (!setLock(file.lockFd, F_WRLCK, FILE_BYTE, 1)) return false;
    if (conflicts(file.lockFd, F_RDLCK, RECORD_BASE, RECORD_RANGE)) {
        setLock(file.lockFd, F_UNLCK, FILE_BYTE, 1);
        return false;
    }
    sharedWord(file, 1).store(static_cast<std::uint64_t>(getpid()));
    return true;
}

void releaseWholeFile(RecordFile& file) {
    sharedWord(file, 1).store(0);
    setLock(file.lockFd, F_UNLCK, FILE_BYTE, 1);
}

bool recordHeldByOther(const RecordFile& file, std::int64_t pos) {
    return conflicts(file.lockFd, F_RDLCK, RECORD_BASE + pos, 1);
}

bool lockRecord(RecordFile& file, std::int64_t pos) {
    return setLock(file.lockFd, F_WRLCK, RECORD_BASE + pos, 1);
}

void unlockRecord(RecordFile& file, std::int64_t pos) {
    setLock(file.lockFd, F_UNLCK, RECORD_BASE + pos, 1);
}

std::uint64_t changeStamp(const RecordFile& file) {
    std::uint64_t stamp = file.shared == nullptr ? 0 : sharedWord(file, 0).load();
    if (file.walIndex != nullptr) {
        auto* words = static_cast<std::uint64_t*>(file.walIndex);
        for (std::size_t i = 0; i < WAL_HEADER_WORDS; ++i) {
            stamp = (stamp ^ std::atomic_ref<std::uint64_t>(words[i]).load(std::memory_order_acquire)) *
                    0x100000001B3ULL;
        }
    }
    return stamp;
}

void bumpChangeStamp(RecordFile& file) {
    if (file.shared == nullptr) return;
    sharedWord(file, 0).fetch_add(1);
}

}  // namespace recman
