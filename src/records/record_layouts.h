// The byte layouts of the module's three data records (install/RECORDS.md):
// the offsets and sizes of the fields the module reads, shared by the
// report, the demo data generator and the test fixtures. Offsets count from
// 0; texts are code page 850 padded with blanks.
#pragma once
#include <cstddef>

// DADES\FinquesV: buildings.
constexpr std::size_t BUILDING_RECORD_LENGTH = 256;
constexpr std::size_t BUILDING_CODE = 0;  // 4 digits packed
constexpr std::size_t BUILDING_CODE_LENGTH = 2;
constexpr std::size_t BUILDING_ADDRESS = 8;
constexpr std::size_t BUILDING_ADDRESS_LENGTH = 30;
// "P": the units have their own addresses (UNIT_ADDRESS).
constexpr std::size_t BUILDING_UNIT_ADDRESS_FLAG = 141;

// DADES\DepartaV: units.
constexpr std::size_t UNIT_RECORD_LENGTH = 160;
constexpr std::size_t UNIT_KEY = 0;  // building code and unit number, packed
constexpr std::size_t UNIT_KEY_LENGTH = 4;
constexpr std::size_t UNIT_HOLDER = 8;
constexpr std::size_t UNIT_HOLDER_LENGTH = 30;
constexpr std::size_t UNIT_LABEL = 38;
constexpr std::size_t UNIT_LABEL_LENGTH = 10;
constexpr std::size_t UNIT_ADDRESS = 98;
constexpr std::size_t UNIT_ADDRESS_LENGTH = 30;

// DADES\CobramV: collections (receipts).
constexpr std::size_t COLLECTION_RECORD_LENGTH = 64;
constexpr std::size_t COLLECTION_UNIT_KEY = 0;    // as UNIT_KEY
constexpr std::size_t COLLECTION_ISSUE_DATE = 4;  // PackedDate
constexpr std::size_t COLLECTION_DATE = 9;        // PackedDate
constexpr std::size_t DATE_LENGTH = 4;
constexpr std::size_t COLLECTION_AMOUNT = 13;  // signed 32-bit little-endian, hundredths
constexpr std::size_t COLLECTION_STATE = 17;   // "C" collected, "D" returned, "P", "I"
constexpr std::size_t COLLECTION_KIND = 38;    // "P" or "V"
