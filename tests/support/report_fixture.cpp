/*
 * Builds fixed-length records for the three data files of the listing, and a throwaway
 * installation to run it in. Records are space-filled strings whose fields put writes at layout
 * offsets, with codes and dates packed by packDigits. ReportInstallation lays out the directories,
 * settings files and environment in its constructor. load then creates and fills the data files
 * through qubrec, moveToServer can relink them to a server, and listing runs the report in this
 * process and returns the print file. expectGolden compares output bytes with a stored file.
 */
#include "report_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/byte_order.h"
#include "platform/system.h"
#include "records/record_layouts.h"
#include "report/collections.h"
#include "report/listing.h"
#include "session/session.h"
#include "text/dates.h"
#include "text/mask.h"
#include "text/packed.h"

namespace testing_support {

namespace {

// Pads with zeros on the left up to width, and longer numbers stay whole: digits(7, 4) is "0007"
// and digits(12345, 4) is "12345".
std::string digits(int value, int width) {
    std::string s = std::to_string(value);
    return std::string(static_cast<std::size_t>(width) - std::min<std::size_t>(s.size(), width), '0') + s;
}

// The field is cut or space-padded to exactly length bytes, so the replace keeps the record's
// size.
void put(std::string& record, std::size_t offset, const std::string& bytes, std::size_t length) {
    std::string field = bytes.substr(0, length);
    field.resize(length, ' ');
    record.replace(offset, length, field);
}

// A failed ASSERT here leaves only this helper, not the calling test. The second message reads
// argv[1].
void run(const std::vector<std::string>& argv) {
    int code = -1;
    ASSERT_EQ(platform::runProgram(argv, &code), 0) << argv[0];
    ASSERT_EQ(code, 0) << argv[0] << " " << argv[1] << " " << (argv.size() > 2 ? argv[2] : "");
}

}  // namespace

void copyDemoInstallation(const std::string& root, const std::string& terminal, const std::string& exe) {
    namespace fs = std::filesystem;
    fs::copy(std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo", root, fs::copy_options::recursive);
    // DADES is emptied after the copy so every test starts with no data files.
    fs::remove_all(root + "/DADES");
    fs::create_directories(root + "/DADES");
    fs::create_directories(terminal);
    fs::create_directories(exe);
}

// Code 12 packs the digits "0012". For packedUnitKey, building 3 and unit 15 pack "00030015".
std::string packedBuilding(int code) { return packDigits(digits(code, 4)); }
std::string packedUnitKey(int building, int unit) { return packDigits(digits(building, 4) + digits(unit, 4)); }

std::string buildingRecord(int code, const std::string& address, bool unitAddresses) {
    std::string r(BUILDING_RECORD_LENGTH, ' ');
    put(r, BUILDING_CODE, packedBuilding(code), BUILDING_CODE_LENGTH);
    put(r, BUILDING_ADDRESS, address, BUILDING_ADDRESS_LENGTH);
    // The flag byte is 'P' when asked for and stays a space otherwise.
    if (unitAddresses) r[BUILDING_UNIT_ADDRESS_FLAG] = 'P';
    return r;
}

std::string unitRecord(int building, int unit, const std::string& holder, const std::string& label,
                       const std::string& address) {
    std::string r(UNIT_RECORD_LENGTH, ' ');
    put(r, UNIT_KEY, packedUnitKey(building, unit), UNIT_KEY_LENGTH);
    put(r, UNIT_HOLDER, holder, UNIT_HOLDER_LENGTH);
    put(r, UNIT_LABEL, label, UNIT_LABEL_LENGTH);
    put(r, UNIT_ADDRESS, address, UNIT_ADDRESS_LENGTH);
    return r;
}

std::string collectionRecord(int building, int unit, const std::string& issueDate, const std::string& collectionDate,
                             std::int32_t amount, char state, char kind) {
    std::string r(COLLECTION_RECORD_LENGTH, ' ');
    put(r, COLLECTION_UNIT_KEY, packedUnitKey(building, unit), UNIT_KEY_LENGTH);
    put(r, COLLECTION_ISSUE_DATE, packDigits(issueDate), DATE_LENGTH);
    put(r, COLLECTION_DATE, packDigits(collectionDate), DATE_LENGTH);
    // A negative amount is stored as its 32-bit two's complement bits.
    putUint32(r, COLLECTION_AMOUNT, static_cast<std::uint32_t>(amount));
    r[COLLECTION_STATE] = state;
    r[COLLECTION_KIND] = kind;
    return r;
}

ReportInstallation::ReportInstallation(const std::string& language) {
    namespace fs = std::filesystem;
    root_ = dir_.path() + "/root";
    terminal_ = dir_.path() + "/term";
    fs::create_directories(root_ + "/DADES");
    fs::create_directories(terminal_);
    fs::copy(std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo/ddf", root_ + "/ddf");
    fs::copy(std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo/LOCALE", root_ + "/LOCALE");
    // Both settings files use CRLF line ends, and the terminal file carries the language passed
    // in.
    dir_.write("root/Vurn.ini",
               "[Usuari]\r\nEmpresa=FINQUES PROVA S.L.\r\nDecCaracter=,\r\nMilCaracter=.\r\n"
               "DatCaracter=/\r\nDatOrdre=DMA\r\n");
    dir_.write("term/VurnTerm.ini", "[Sistema]\r\nData=20240315\r\nSortida=PANTALLA\r\nIdioma=" + language + "\r\n");
    // The variables point at the tree for the object's life, and each ScopedEnv restores the
    // earlier value when the destructor deletes it. All three paths end in a slash.
    env_[0] = new ScopedEnv("QUBROOT", root_ + "/");
    env_[1] = new ScopedEnv("QUBTMP", terminal_ + "/");
    env_[2] = new ScopedEnv("QUBEXE", std::string(LSTCOBRA_BIN_DIR) + "/");
    env_[3] = new ScopedEnv("TERM", "xterm");
}

ReportInstallation::~ReportInstallation() {
    for (auto* e : env_) delete e;
}

void ReportInstallation::load(const std::vector<std::string>& buildings, const std::vector<std::string>& units,
                              const std::vector<std::string>& collections) {
    const std::string qubrec = std::string(LSTCOBRA_BIN_DIR) + "/qubrec";
    const std::pair<const char*, const std::vector<std::string>*> files[] = {
        {"FinquesV", &buildings}, {"DepartaV", &units}, {"CobramV", &collections}};
    // Buildings, units and collections are created in that order, each from its own dictionary
    // under ddf.
    for (const auto& [name, records] : files) {
        std::string raw;
        // Records are joined with no separator, so the raw file holds fixed-length records back to
        // back.
        for (const auto& r : *records) raw += r;
        std::string rawPath = dir_.write(std::string(name) + ".raw", raw);
        std::string data = root_ + "/DADES/" + name + ".dat";
        run({qubrec, "create", data, root_ + "/ddf/" + name + ".xdf"});
        run({qubrec, "load", data, rawPath});
    }
}

void ReportInstallation::moveToServer(recman_test::PgTables& tables, const std::string& server) {
    const std::string qubrec = std::string(LSTCOBRA_BIN_DIR) + "/qubrec";
    for (const char* name : {"FinquesV", "DepartaV", "CobramV"}) {
        const std::string data = root_ + "/DADES/" + name + ".dat";
        const std::string local = dir_.path() + "/" + name + ".local";
        // The local file is moved aside first so the link can take the data path, and the copy
        // runs after the link so the rows go through it. The leftover -lock file is removed along
        // the way.
        std::filesystem::rename(data, local);
        std::filesystem::remove(data + "-lock");
        tables.link(data, server);
        run({qubrec, "copy", local, data});
    }
}

std::string ReportInstallation::listing(const std::string& from, const std::string& to, int firstBuilding,
                                        int lastBuilding) {
    startSession();
    resetNumberSettings();
    resetDateSettings();
    reportParams.dateFrom = parseDate(from);
    reportParams.dateTo = parseDate(to);
    // Building 12 becomes the dotted code "012" before packing.
    reportParams.buildingFrom = packDottedCode("0" + std::to_string(firstBuilding));
    reportParams.buildingTo = packDottedCode("0" + std::to_string(lastBuilding));
    std::int16_t status = 0;
    openDataFiles(status);
    std::string message;
    ListingResult result = produceListing(PRINT_PROGRAM_NONE, &message);
    // The data files are closed before the result is checked. EXPECT rather than ASSERT still lets
    // the print file be returned for inspection.
    closeDataFiles(status);
    EXPECT_EQ(result, LISTING_DONE) << message;
    return readWholeFile(printFile());
}

void expectGolden(const std::string& name, const std::string& actual) {
    const std::string path = std::string(LSTCOBRA_SOURCE_DIR) + "/tests/golden/" + name;
    const char* update = std::getenv("LSTCOBRA_UPDATE_GOLDEN");
    // Only the exact value "1" switches to writing.
    if (update && std::string(update) == "1") {
        // Writing the golden file checks nothing: the test is reported as
        // skipped, never as passed.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << actual;
        out.close();
        ASSERT_TRUE(out.good()) << "cannot write the golden file " << path;
        GTEST_SKIP() << "golden file updated, not compared: " << path;
    }
    const std::string expected = readWholeFile(path);
    // An empty golden file counts as missing.
    ASSERT_FALSE(expected.empty()) << "no golden file " << path;
    EXPECT_EQ(actual, expected) << "listing differs from " << path;
}

}  // namespace testing_support
