// The collections listing: the receipts collected and returned between two
// dates for a range of buildings, written into the print file in building
// order with page headers and the two column totals.
#pragma once
#include <cstdint>
#include <string>

// Room for any record the record manager can give (records are read into
// these buffers and the report reads its fields from them).
constexpr std::uint32_t RECORD_BUFFER_SIZE = 1536;

extern unsigned char BuildingRecord[RECORD_BUFFER_SIZE];    // DADES\FinquesV
extern unsigned char UnitRecord[RECORD_BUFFER_SIZE];        // DADES\DepartaV
extern unsigned char CollectionRecord[RECORD_BUFFER_SIZE];  // DADES\CobramV

// The listing's parameters, packed: dates as PackedDate, building codes as
// four digits in two bytes. Set when the user confirms the form.
struct ReportParams {
    std::string dateFrom;
    std::string dateTo;
    std::string buildingFrom;
    std::string buildingTo;
};
extern ReportParams reportParams;

// State of one run of the report.
struct ReportState {
    // Wider than 16 bits: after 32,767 pages a 16-bit count would turn
    // negative and the totals would be left out.
    std::int32_t page = 0;
    double collectedTotal = 0;  // hundredths
    double returnedTotal = 0;   // hundredths
    std::string companyName;
    bool buildingFound = false;
    std::int32_t receipts = 0;     // lines written
    // A read that failed (not the end of the file nor a key not found): the
    // file's code and the status; the listing stopped there, without totals.
    std::int16_t failedFile = 0;
    std::int16_t failedStatus = 0;
};
extern ReportState reportState;

// Writes the whole listing into the open print file. A read that fails
// stops it where it is and leaves the totals out (reportState says which
// file and status), so that a partial listing never looks complete.
void runCollectionsReport();
void printCollectionLine();
void printPageHeader();
void printTotals();

// The installation's company name: Vurn.ini, section "Usuari", key "Empresa".
std::string companyName();
