// The one door to the record manager. Every call of the module goes through
// recordManagerCall, which has the record manager's own call shape; the file
// name of an open or a create is turned from the system's form into the
// operating system's here.
#pragma once
#include <cstdint>

// Operation codes the module uses.
constexpr std::int16_t OP_OPEN = 0;
constexpr std::int16_t OP_GET_EQUAL = 5;
constexpr std::int16_t OP_GET_NEXT = 6;
constexpr std::int16_t OP_GET_PREVIOUS = 7;
constexpr std::int16_t OP_GET_GREATER = 8;
constexpr std::int16_t OP_GET_GREATER_OR_EQUAL = 9;
constexpr std::int16_t OP_GET_LESS = 10;
constexpr std::int16_t OP_GET_LESS_OR_EQUAL = 11;
constexpr std::int16_t OP_CREATE = 14;
constexpr std::int16_t OP_STAT = 15;
constexpr std::int16_t OP_GET_POSITION = 22;
constexpr std::int16_t OP_GET_DIRECT = 23;
constexpr std::int16_t OP_RESET = 28;
constexpr std::int16_t LOCK_BIAS = 200;

// Statuses the module tells apart.
constexpr std::int16_t STATUS_OK = 0;
constexpr std::int16_t STATUS_NOT_OPEN = 3;
constexpr std::int16_t STATUS_KEY_NOT_FOUND = 4;
constexpr std::int16_t STATUS_END_OF_FILE = 9;
constexpr std::int16_t STATUS_FILE_NOT_FOUND = 12;
constexpr std::int16_t STATUS_DATA_BUFFER_SHORT = 22;
constexpr std::int16_t STATUS_FILE_EXISTS = 59;
constexpr std::int16_t STATUS_RECORD_LOCKED = 84;
constexpr std::int16_t STATUS_FILE_LOCKED = 85;
constexpr std::int16_t STATUS_ALREADY_OPEN = 1002;
constexpr std::int16_t STATUS_NO_FREE_SLOT = 1003;
constexpr std::int16_t STATUS_NO_SUCH_KEY = 1004;

// Sizes of the buffers the module passes.
constexpr int DATA_BUFFER_SIZE = 1536;
constexpr int KEY_BUFFER_SIZE = 256;
constexpr int POSITION_BLOCK_SIZE = 128;

// Record reads (the get operations, with or without a lock) made through
// recordManagerCall since the program started: tests and benchmarks count
// with it how far a walk has read.
extern std::int64_t recordReadCount;

// While held, the open data files are read as one picture each (the file
// as it stood at its first read after the hold), whatever other terminals
// write meanwhile; writes and locking reads end a file's picture. A listing
// holds it from its first read to its last, so that its totals are of one
// moment.
void holdRecordPicture(bool hold);

[[nodiscard]] std::int16_t recordManagerCall(std::int16_t operation, unsigned char* positionBlock, void* dataBuffer,
                               std::uint32_t* dataLength, void* keyBuffer, std::int16_t keyLength,
                               std::int16_t keyNumber);
