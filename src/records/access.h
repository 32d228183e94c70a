// Reading records of the open data files: by key, step by step in key order,
// by physical position; lock modes; key values as comparable text.
#pragma once
#include <cstdint>
#include <string>

// mode 0: key equal; > 0: first key greater or equal; < 0: last key less or
// equal. The record lands in the file's record buffer.
void findByKey(std::int16_t fileCode, std::int16_t keyNumber, const std::string& keyValue, std::int16_t mode,
               std::int16_t& status);
// Moves |count| records forwards (count >= 0) or backwards in the order of
// the current key and reads the last one.
void stepRecords(std::int16_t fileCode, std::int16_t count, std::int16_t& status);
// Position 0: the physical position of the current record (0 on failure);
// any other: reads the record at that position and gives the status.
std::int32_t recordPosition(std::int16_t fileCode, std::int32_t position);
// "D" no locks, "A" lock and wait, "B" lock without waiting, "+" save, "-" restore.
void setLockMode(std::int16_t fileCode, const std::string& command, std::int16_t& status);
std::string currentKeyText(std::int16_t fileCode);
std::string keyCompareText(const std::string& keyValue, std::int16_t fileCode);
// The core call of the key-ordered reads: lock bias, record bytes to and
// from the caller's buffer, the wait with its message while another user
// holds a lock (recordWaitGoesOn, records/recordui.h): given up, the call
// gives the lock's status.
void callWithLockWait(int slot, std::int16_t operation, std::int16_t& status);

// Pairs (slot, saved lock mode), newest last.
extern std::string lockModeStack;

// The lock-wait message in the session's language.
std::string lockWaitMessage();
