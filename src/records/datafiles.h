// The module's open data files: the table by which files are named with
// small codes, opening (and creating from the dictionary), the files' record
// and key lengths, and the reset at the end.
#pragma once
#include <cstdint>
#include <string>

constexpr int MAX_OPEN_FILES = 40;

constexpr std::int16_t FILE_FINQUES = 506;
constexpr std::int16_t FILE_DEPARTA = 507;
constexpr std::int16_t FILE_COBRAM = 509;

struct FileSlot {
    std::int16_t fileCode = 0;                  // 0 = free
    unsigned char positionBlock[128] = {};      // the record manager's own data
    unsigned char* recordAddress = nullptr;     // the caller's record buffer
    std::uint32_t recordCapacity = 0;           // its size: nothing is written past it
    std::int32_t recordLength = 0;              // from the statistics
    std::int16_t currentKey = 0;
    std::string keyBuffer;                      // the last key value, as long as the current key
    std::int16_t lockMode = 0;                  // 0 no locks, 1 lock and wait, 2 lock, no wait
    std::string path;                           // as given to the open, for messages
};

// Entries 1 to MAX_OPEN_FILES; entry 0's position block is the reset's scratch.
extern FileSlot fileSlots[MAX_OPEN_FILES + 1];

// The slot of an open file code; else minus the highest free slot; 0 when
// none is free.
std::int16_t findSlot(std::int16_t fileCode);

// Opens a data file (".dat" added when the name has no extension), creating
// it from its dictionary when it does not exist, and registers the caller's
// record buffer (of recordCapacity bytes) for it. 1002 and 1003 come back in
// status; any failure of the open itself shows the message, waits for a key
// and ends the program. While another terminal holds the whole file the open
// waits (recordWaitGoesOn); a wait the user gives up ends the program
// without a message.
void openRecordFile(std::int16_t fileCode, const std::string& path, unsigned char* recordBuffer,
                    std::uint32_t recordCapacity, std::int16_t& status);

// The length of a key and the record length of an open file; 0 and 0 when
// not open, 0 key length when the file has no such key.
void readKeyInfo(std::int16_t fileCode, std::int16_t keyNumber, std::int16_t& keyLength, std::int16_t& recordLength);

// Resets the record manager (every file and lock of this program) and, when
// that succeeds, empties the table.
void resetRecordFiles(std::int16_t& status);

// The message of a data file that cannot be used: its name, the status in
// brackets and its cause in words, in the session's language.
std::string recordErrorMessage(const std::string& path, std::int16_t status);
// The same for an open file, named by its code.
std::string recordErrorMessage(std::int16_t fileCode, std::int16_t status);
// The cause of a record manager status in words, in the session's language.
std::string recordStatusCause(std::int16_t status);
// Whether a read's status is a failed read rather than an absent record:
// the end of the file (9) and a key not found (4) are absences; every
// other status but 0 is a failure (I/O error, damaged file, lock, ...).
bool isReadFailure(std::int16_t status);

// The installation's owner name of the data files: four digits and a zero
// byte (Vurn.ini, section "Usuari", key "Propietari"; "0000" when unset).
std::string fileOwnerName();

// The statistics reply of an open file (both requests, the second reply);
// empty when the record manager refuses either request.
std::string readStatistics(int slot);

// How the program ends after a data file could not be opened. Tests replace
// it to observe the end without leaving the test program.
using ProgramEndHook = void (*)();
void setProgramEndHook(ProgramEndHook hook);
