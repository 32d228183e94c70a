// A small installation in a temporary directory with real data files, for
// the tests of the listing: records are built field by field, loaded with
// the qubrec tool and read by the module through the record manager.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pg_backend.h"
#include "test_dirs.h"

namespace testing_support {

// Packed building code (4 digits in 2 bytes).
std::string packedBuilding(int code);
// Packed unit key: building code and unit number (8 digits in 4 bytes).
std::string packedUnitKey(int building, int unit);

// The demo installation (form, dictionaries, help, settings) copied to root,
// with an empty DADES, and the folders terminal and exe made: for running
// the module itself on data a test loads.
void copyDemoInstallation(const std::string& root, const std::string& terminal, const std::string& exe);

// Records of the three files, texts in code page 850.
std::string buildingRecord(int code, const std::string& address, bool unitAddresses = false);
std::string unitRecord(int building, int unit, const std::string& holder, const std::string& label,
                       const std::string& address = "");
std::string collectionRecord(int building, int unit, const std::string& issueDate /*YYYYMMDD*/,
                             const std::string& collectionDate, std::int32_t amount, char state, char kind = 'P');

class ReportInstallation {
public:
    // Root with the demo dictionaries and settings, an empty DADES and a
    // terminal directory; the environment points at them while it lives.
    explicit ReportInstallation(const std::string& language = "CAT");
    ~ReportInstallation();

    void load(const std::vector<std::string>& buildings, const std::vector<std::string>& units,
              const std::vector<std::string>& collections);

    // Moves the three data files to the test server (LSTCOBRA_PG, or the
    // one named): each becomes a link file naming one of the tables'
    // tables, filled by qubrec copy.
    void moveToServer(recman_test::PgTables& tables, const std::string& server = recman_test::pgServer());

    // Runs the listing in this process (session start-up, data files, the
    // report into the print file) and gives the print file's bytes.
    std::string listing(const std::string& from, const std::string& to, int firstBuilding, int lastBuilding);

    const std::string& root() const { return root_; }
    const std::string& terminal() const { return terminal_; }
    std::string printFile() const { return terminal_ + "/qubprint.tmp"; }

private:
    TempDir dir_;
    std::string root_, terminal_;
    ScopedEnv* env_[4] = {};
};

// Compares bytes with tests/golden/<name>; with LSTCOBRA_UPDATE_GOLDEN=1 in
// the environment the golden file is written instead and the test is
// skipped (an update is no check).
void expectGolden(const std::string& name, const std::string& actual);

}  // namespace testing_support
