// The record manager's operations on an open file, whatever keeps it:
// this process's table of open files, the current record and its key,
// reads ahead, record locks, the checks and statuses of operations 1 to 13,
// 15, 22, 23 and 27. A back end (SQLite, the PostgreSQL server) gives only
// its storage, through a record of procedures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recman_spec.h"

namespace recman {

// A record as storage gives it: its position, its bytes and the comparable
// form of the key it was read by.
struct Row {
    std::int64_t pos = 0;
    std::string data;
    std::string form;
};

// What a back end does for an open file. `storage` is the back end's own
// record of the file, made by its open and freed by `close`.
struct StorageMethods {
    // The most rows one read ahead takes.
    unsigned maxBatch;
    // Ascending get-equal / get-greater-or-equal lookups are answered from
    // rows read ahead while nothing changed (for storage where each read
    // costs a round trip).
    bool lookupWindow;
    // Checks made before an operation; null where the storage makes them in
    // the statement that reads or writes.
    bool (*fileHeldByOther)(void* storage);                     // a bulk load holds the file
    bool (*recordHeldByOther)(void* storage, std::int64_t pos);  // another open holds the record
    // A number that moves whenever the file may have changed: rows read
    // ahead are used only while it stays.
    std::uint64_t (*changeMark)(void* storage);
    // Rows of the key from (form, pos): direction +1 forward, -1 backward,
    // -2 the last rows. At most `count`.
    std::int16_t (*readRows)(void* storage, int key, int direction, const std::string& form,
                             std::int64_t pos, unsigned count, std::vector<Row>& rows);
    // Rows of the key whose form is `form`, at most `count`, in position
    // order: what a get-equal reads when it reads one row. Null where
    // readRows from (form, 0) costs no more.
    std::int16_t (*readEqual)(void* storage, int key, const std::string& form, unsigned count,
                              std::vector<Row>& rows);
    // A walk that read a whole batch says which rows it will probably ask
    // for next (the arguments of that readRows), so that storage where a
    // read is a round trip can ask for them now and have them when the walk
    // gets there. Null where reads cost no waiting.
    void (*expectRows)(void* storage, int key, int direction, const std::string& form, std::int64_t pos,
                       unsigned count);
    std::int16_t (*readByPosition)(void* storage, std::int64_t pos, std::string& data, bool* found);
    // forms: the comparable form of each key of the record.
    std::int16_t (*insert)(void* storage, const unsigned char* record,
                           const std::vector<std::string>& forms, std::int64_t* pos);
    // 8 when there is no record at pos.
    std::int16_t (*update)(void* storage, std::int64_t pos, const unsigned char* record,
                           const std::vector<std::string>& forms);
    std::int16_t (*remove)(void* storage, std::int64_t pos);
    // Takes a record lock without waiting: 0, 84 held by another, 2.
    std::int16_t (*lockRecord)(void* storage, std::int64_t pos);
    void (*unlockRecord)(void* storage, std::int64_t pos);
    // The highest position the file has given, its deleted records' included.
    std::int16_t (*positionCounter)(void* storage, std::uint32_t* counter);
    // Closes the file; lockedPos is the record lock it holds (-1 none).
    void (*close)(void* storage, std::int64_t lockedPos);
    // true: from its next read on, the file's reads see it as it stood at
    // that read, and changeMark stays put while they do; false: back to
    // reading the file as it stands. Null where the storage cannot.
    void (*holdPicture)(void* storage, bool hold);
};

// Enters an opened file into the table and writes its handle into the
// position block.
void attachFile(unsigned char* block, const StorageMethods* methods, void* storage,
                FileSpec spec, std::uint32_t records, bool readOnly);

// The block names an open file of this process.
bool blockIsOpen(const unsigned char* block);

// Operations on an open file (the lock bias already taken off): close,
// insert, update, delete, the reads, statistics, get position, unlock.
// 3 when the block names no open file.
std::int16_t operateOnFile(int op, bool lock, unsigned char* block, void* dataBuffer,
                           std::uint32_t* dataLength, void* keyBuffer, int keyLength, int keyNumber);

// The highest position the open file has given (recmanPositionCounter).
std::int16_t filePositionCounter(unsigned char* block, std::uint32_t* counter);

// Closes every open file of this process.
void closeAllFiles();

// recmanHoldPicture for every open file of this process and those opened
// while it holds.
void holdPictures(bool hold);

// Reads up to `size` bytes; fewer only at the end of the input; -1 on error.
long readFully(int fd, unsigned char* to, std::size_t size);

// Rows the walks and lookup windows of this process have read from storage
// so far, what they used and what a change made them read again: for tests
// and benchmarks.
std::uint64_t rowsReadAhead();
// The reads of storage that gave them (each a round trip on the server).
std::uint64_t readsAhead();

// The comparable form of the key as it stands in the record.
std::string recordKeyForm(const FileSpec& spec, int key, const unsigned char* record);

}  // namespace recman
