// The record manager: keyed record files, each one SQLite database or, where
// the file's name holds a link file, a table on a PostgreSQL server (see
// recman_pg.h), reached through one call with the classic record-manager
// shape.
//
//   status = recmanCall(operation, positionBlock, dataBuffer, &dataLength,
//                       keyBuffer, keyLength, keyNumber);
//
// positionBlock: 128 bytes the caller keeps for each open file and passes back
//   unchanged; 128 zero bytes before the open. It holds everything the caller
//   owns of an open file (a handle number into this process's table of open
//   files, checked on every call).
// dataBuffer / dataLength: in = bytes offered, out = bytes returned.
// keyBuffer / keyLength: the key value (or the file name for open and create).
//   On every keyed operation the buffer must have room for the whole key of
//   the key number used (at most 255 bytes): reads write the record's key
//   back into it. keyLength tells how many bytes of it are meaningful input.
// keyNumber: the key that orders the operation.
//
// File names are host paths as the operating system writes them ("/" as the
// separator, the extension given in full); the caller converts the suite's
// own paths before calling. The name ends at keyLength bytes or at the first
// zero byte, whichever comes first.
//
// The creation layout and the statistics reply share their bytes, so a
// dictionary file's creation layout is the statistics reply of an empty file;
// see recman/README.md.
#pragma once
#include <cstddef>
#include <cstdint>

// Operations.
constexpr std::int16_t RM_OPEN = 0;
constexpr std::int16_t RM_CLOSE = 1;
constexpr std::int16_t RM_INSERT = 2;
constexpr std::int16_t RM_UPDATE = 3;
constexpr std::int16_t RM_DELETE = 4;
constexpr std::int16_t RM_GET_EQUAL = 5;
constexpr std::int16_t RM_GET_NEXT = 6;
constexpr std::int16_t RM_GET_PREVIOUS = 7;
constexpr std::int16_t RM_GET_GREATER = 8;
constexpr std::int16_t RM_GET_GREATER_OR_EQUAL = 9;
constexpr std::int16_t RM_GET_LESS = 10;
constexpr std::int16_t RM_GET_LESS_OR_EQUAL = 11;
constexpr std::int16_t RM_GET_FIRST = 12;
constexpr std::int16_t RM_GET_LAST = 13;
constexpr std::int16_t RM_CREATE = 14;
constexpr std::int16_t RM_STAT = 15;
constexpr std::int16_t RM_GET_POSITION = 22;
constexpr std::int16_t RM_GET_DIRECT = 23;
constexpr std::int16_t RM_UNLOCK = 27;
constexpr std::int16_t RM_RESET = 28;
// Added to a read operation (5 to 13, 23): lock the record read, without
// waiting. The handle's previous record lock is released. Added to 22 it is
// accepted and changes nothing.
constexpr std::int16_t RM_LOCK_NOWAIT_BIAS = 200;

// Statuses.
constexpr std::int16_t RM_STATUS_OK = 0;
constexpr std::int16_t RM_STATUS_INVALID_OPERATION = 1;
constexpr std::int16_t RM_STATUS_IO_ERROR = 2;
constexpr std::int16_t RM_STATUS_NOT_OPEN = 3;
constexpr std::int16_t RM_STATUS_KEY_NOT_FOUND = 4;
constexpr std::int16_t RM_STATUS_DUPLICATE_KEY = 5;
constexpr std::int16_t RM_STATUS_INVALID_KEY_NUMBER = 6;
constexpr std::int16_t RM_STATUS_DIFFERENT_KEY_NUMBER = 7;
constexpr std::int16_t RM_STATUS_NO_CURRENT_RECORD = 8;
constexpr std::int16_t RM_STATUS_END_OF_FILE = 9;
constexpr std::int16_t RM_STATUS_INVALID_FILE_NAME = 11;
constexpr std::int16_t RM_STATUS_FILE_NOT_FOUND = 12;
constexpr std::int16_t RM_STATUS_KEY_BUFFER_TOO_SHORT = 21;
constexpr std::int16_t RM_STATUS_DATA_BUFFER_TOO_SHORT = 22;
constexpr std::int16_t RM_STATUS_INVALID_KEY_COUNT = 26;
constexpr std::int16_t RM_STATUS_INVALID_KEY_POSITION = 27;
constexpr std::int16_t RM_STATUS_INVALID_RECORD_LENGTH = 28;
constexpr std::int16_t RM_STATUS_INVALID_KEY_LENGTH = 29;
constexpr std::int16_t RM_STATUS_NOT_A_RECORD_FILE = 30;
constexpr std::int16_t RM_STATUS_INVALID_POSITION = 43;
constexpr std::int16_t RM_STATUS_INVALID_COLLATING_SEQUENCE = 48;
constexpr std::int16_t RM_STATUS_ACCESS_DENIED = 46;  // a write to a file opened read-only
constexpr std::int16_t RM_STATUS_FILE_EXISTS = 59;
constexpr std::int16_t RM_STATUS_RECORD_LOCKED = 84;
constexpr std::int16_t RM_STATUS_FILE_LOCKED = 85;

// Byte offsets of the creation layout and the statistics reply.
constexpr int RM_SPEC_HEADER = 16;          // record length, reply length, keys, records
constexpr int RM_SPEC_SEGMENT = 16;         // one per key segment
constexpr int RM_SPEC_COLLATING = 265;      // signature 0xAC, 8 name bytes, 256-byte table
// 16-bit numbers of the header: the record length, the length of the whole
// creation layout (or reply), the number of keys; the statistics reply adds
// the number of records (32-bit).
constexpr int RM_SPEC_RECORD_LENGTH = 0;
constexpr int RM_SPEC_LENGTH = 2;
constexpr int RM_SPEC_KEY_COUNT = 4;
constexpr int RM_SPEC_RECORD_COUNT = 6;
// 16-bit numbers of a segment: its first byte (1-based), length and flags.
constexpr int RM_SEGMENT_POSITION = 0;
constexpr int RM_SEGMENT_LENGTH = 2;
constexpr int RM_SEGMENT_FLAGS = 4;
// The collating sequence: its signature byte, then the name and the table.
constexpr int RM_COLLATING_NAME = 1;
constexpr int RM_COLLATING_NAME_LENGTH = 8;
constexpr int RM_COLLATING_TABLE = 9;
constexpr unsigned RM_SEGMENT_DUPLICATES = 0x01;
constexpr unsigned RM_SEGMENT_BINARY = 0x04;
constexpr unsigned RM_SEGMENT_MORE = 0x10;
constexpr unsigned RM_SEGMENT_COLLATED = 0x20;
constexpr unsigned char RM_COLLATING_SIGNATURE = 0xAC;
constexpr int RM_MAX_KEYS = 24;
constexpr int RM_MAX_SEGMENTS = 64;
constexpr int RM_MAX_KEY_LENGTH = 255;
constexpr int RM_MAX_RECORD_LENGTH = 4096;

std::int16_t recmanCall(std::int16_t operation, unsigned char* positionBlock /*128 bytes*/,
                        void* dataBuffer, std::uint32_t* dataLength, void* keyBuffer,
                        std::int16_t keyLength, std::int16_t keyNumber);

// Bulk load for the data tool: inserts fixed-length records read from the
// file descriptor (record-length bytes each, concatenated) into the file at
// hostPath in one transaction, holding the whole file meanwhile (others get
// 85). All or nothing: on failure nothing is loaded, *failedRecord is the
// 1-based number of the record at fault (1 when the file is held, 0 when no
// record is at fault) and the status says why (22 short last record, 5
// duplicate on a unique key, 85 file or one of its records held by another
// process, 2 read or write error). *loaded receives the number of
// records inserted.
std::int16_t recmanLoad(const char* hostPath, int inputFd, std::uint64_t* loaded,
                        std::uint64_t* failedRecord);

// For moving a file (qubrec copy): makes a new data file at hostPath from a
// creation layout and loads it with records that each come after their
// 4-byte little-endian position, which they keep (43 for position 0, 5 for
// a position already taken). All or nothing, the making included: the file
// appears only whole and loaded, and a copy that fails or is killed leaves
// nothing in the way of the next (59 when the file exists; on a server,
// its table). Later inserts get positions above every position loaded and
// above `counter` (the source's recmanPositionCounter).
std::int16_t recmanCreateLoaded(const char* hostPath, const unsigned char* spec, std::size_t specSize,
                                int inputFd, std::uint32_t counter, std::uint64_t* loaded,
                                std::uint64_t* failedRecord);

// The owner a copy's working file is named for ("TO.copy-" owner): this
// process's number unless the program installs at start-up a tag of its own
// (machine and process, where several machines share a folder) with the way
// to tell that the owner of a tag has ended. With both installed, a copy
// first removes from its folder the working files that ended owners left
// (a copy killed midway); without, nothing is removed.
void recmanSetWorkingOwner(const char* tag, bool (*ownerEnded)(const char* tag));

// The highest position the open file has given, its deleted records'
// included: inserts give positions above it. 0 or a failure status.
std::int16_t recmanPositionCounter(unsigned char* positionBlock, std::uint32_t* counter);

// A call that waits for a database server's answer (or connection) for a
// second calls the procedure installed here with the milliseconds waited,
// and again every tenth of a second while the wait goes on; true from it
// gives the call up (status 2, as a failed read). A wait it was told of
// ends with one more call, with -1 (its answer then does not count). Without
// a procedure the waits only have their limits (10 s to connect, 40 s for
// an answer).
using RecmanWaitProcedure = bool (*)(int waitedMs);
void recmanSetWaitProcedure(RecmanWaitProcedure procedure);

// While held, every file this process has open, or opens, is read as one
// picture: each file as it stood at its first read after the hold, whatever
// other processes write meanwhile, as a listing wants its totals (of one
// moment) and what it read ahead (never made stale by others' writes). The
// picture keeps no one from writing: SQLite files are in WAL mode, a
// server's table is read in a read-only repeatable-read transaction. A write
// or a locking read through a file ends that file's picture (the file is
// then read as it stands); so does the release.
void recmanHoldPicture(bool hold);
