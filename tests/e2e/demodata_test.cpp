// The demo data: the generator's records, loading them with qubrec, the
// listing made from them, and the script that sets up the demo installation.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "record_files.h"
#include "records/record_layouts.h"
#include "shell_capture.h"
#include "test_dirs.h"

namespace {

using testing_support::readWholeFile;
using testing_support::TempDir;

// The programs under test, run from the build's binary directory.
const std::string BIN = LSTCOBRA_BIN_DIR;
const std::string DEMODATA = BIN + "/demodata";
const std::string QUBREC = BIN + "/qubrec";
const std::string REPORT = BIN + "/lstcobra-report";

// The three raw files one demodata run writes, each a run of fixed-length records.
struct RawSet {
    std::string buildings, units, receipts;
};

// Runs demodata with the options into dir; returns its exit code.
int generate(const std::string& dir, const std::string& options, std::string* output = nullptr) {
    int rc = -1;
    // Standard error is merged into the captured text so refusal messages can be checked; the
    // options go in unquoted, so the shell splits them into words.
    std::string out = shellCapture(shellQuote(DEMODATA) + " " + options + " --out " + shellQuote(dir) + " 2>&1", &rc);
    if (output) *output = out;
    return rc;
}

RawSet readSet(const std::string& dir) {
    return {readWholeFile(dir + "/FinquesV.raw"), readWholeFile(dir + "/DepartaV.raw"),
            readWholeFile(dir + "/CobramV.raw")};
}

// Cuts raw into whole records of length bytes and drops a trailing partial one, e.g. 250 bytes
// with length 100 give two records.
std::vector<std::string> records(const std::string& raw, std::size_t length) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at + length <= raw.size(); at += length) out.push_back(raw.substr(at, length));
    return out;
}

// Each byte must be 128 plus a two-digit value from 0 to 99, so 128 to 227; an empty string
// passes.
bool packedDigitsValid(const std::string& bytes) {
    for (unsigned char b : bytes)
        if (b < 128 || b > 227) return false;
    return true;
}

// The value stored at position at, e.g. byte 140 gives 12; at must lie inside bytes.
int digitPair(const std::string& bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]) - 128; }

// Bytes 2 and 3 are read as month and day, and only their ranges are checked, so day 31 passes in
// any month.
bool packedDateValid(const std::string& date) {
    if (!packedDigitsValid(date)) return false;
    const int month = digitPair(date, 2), day = digitPair(date, 3);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// getUint32 reads the amount field and the cast makes it signed, so a value with the top bit set
// comes out below zero.
std::int32_t amountOf(const std::string& receipt) {
    return static_cast<std::int32_t>(getUint32(receipt, COLLECTION_AMOUNT));
}

// The accented letters of code page 850 that Catalan names use.
const std::set<unsigned char> CATALAN_ACCENTS = {0x85, 0x8A, 0x82, 0x95, 0xA2, 0xA1, 0xA3, 0x87,
                                                 0x81, 0x8B, 0xB7, 0x90, 0xE0, 0xFA};

// Seed 7 twice must give identical files; seed 8 with the same sizes must change units and
// receipts, while buildings are not compared.
TEST(DemoData, SameSeedSameBytesOtherSeedOtherBytes) {
    TempDir a, b, c;
    const std::string options = "--seed 7 --buildings 12 --units 5 --receipts 10 --first-year 2020 --years 3";
    ASSERT_EQ(generate(a.path(), options), 0);
    ASSERT_EQ(generate(b.path(), options), 0);
    ASSERT_EQ(generate(c.path(), "--seed 8 --buildings 12 --units 5 --receipts 10 --first-year 2020 --years 3"), 0);
    const RawSet first = readSet(a.path()), again = readSet(b.path()), other = readSet(c.path());
    EXPECT_EQ(first.buildings, again.buildings);
    EXPECT_EQ(first.units, again.units);
    EXPECT_EQ(first.receipts, again.receipts);
    EXPECT_NE(first.units, other.units);
    EXPECT_NE(first.receipts, other.receipts);
}

TEST(DemoData, RecordsHoldWhatTheListingReads) {
    TempDir dir;
    ASSERT_EQ(generate(dir.path(), "--seed 3 --buildings 30 --units 6 --receipts 20 --first-year 2021 --years 4"), 0);
    const RawSet set = readSet(dir.path());
    // With 30 buildings, 6 units each and 20 receipts per unit, the files hold 30, 180 and 3600
    // records.
    ASSERT_EQ(set.buildings.size(), 30u * BUILDING_RECORD_LENGTH);
    ASSERT_EQ(set.units.size(), 30u * 6 * UNIT_RECORD_LENGTH);
    ASSERT_EQ(set.receipts.size(), 30u * 6 * 20 * COLLECTION_RECORD_LENGTH);

    std::set<std::string> buildingCodes, unitKeys, flagged;
    std::set<unsigned char> accents;
    // Control bytes and 0xC2 or 0xC3, lead bytes of UTF-8 accented letters, fail the test; bytes
    // from 128 up are collected for the CATALAN_ACCENTS check.
    auto noteAccents = [&](const std::string& text) {
        for (unsigned char ch : text) {
            ASSERT_TRUE(ch >= 32 && ch != 0xC3 && ch != 0xC2) << "not a code page 850 name: " << text;
            if (ch >= 128) accents.insert(ch);
        }
    };
    std::string previousCode;
    for (const std::string& b : records(set.buildings, BUILDING_RECORD_LENGTH)) {
        const std::string code = b.substr(BUILDING_CODE, BUILDING_CODE_LENGTH);
        EXPECT_TRUE(packedDigitsValid(code));
        // Packed codes of one length sort as strings in numeric order, since each byte rises with
        // its digit pair; previousCode starts empty, so the first code always passes.
        EXPECT_GT(code, previousCode) << "building codes ascend and are unique";
        previousCode = code;
        buildingCodes.insert(code);
        EXPECT_NE(b[BUILDING_ADDRESS], ' ') << "every building has an address";
        noteAccents(b.substr(BUILDING_ADDRESS, BUILDING_ADDRESS_LENGTH));
        // The flag is either P or blank; P buildings are the ones whose units carry their own
        // address.
        if (b[BUILDING_UNIT_ADDRESS_FLAG] == 'P') flagged.insert(code);
        else EXPECT_EQ(b[BUILDING_UNIT_ADDRESS_FLAG], ' ');
    }
    // At least one building, but not every one, must be flagged, so both address cases are
    // exercised.
    EXPECT_FALSE(flagged.empty());
    EXPECT_LT(flagged.size(), buildingCodes.size());

    for (const std::string& u : records(set.units, UNIT_RECORD_LENGTH)) {
        const std::string key = u.substr(UNIT_KEY, UNIT_KEY_LENGTH);
        EXPECT_TRUE(packedDigitsValid(key));
        // A unit key starts with its building's code.
        EXPECT_TRUE(buildingCodes.count(key.substr(0, BUILDING_CODE_LENGTH))) << "every unit is in a building";
        EXPECT_TRUE(unitKeys.insert(key).second) << "unit keys are unique";
        noteAccents(u.substr(UNIT_HOLDER, UNIT_HOLDER_LENGTH));
        noteAccents(u.substr(UNIT_LABEL, UNIT_LABEL_LENGTH));
        // A non-blank address field must appear exactly in the units of flagged buildings.
        const bool ownAddress = u.substr(UNIT_ADDRESS, UNIT_ADDRESS_LENGTH) != std::string(UNIT_ADDRESS_LENGTH, ' ');
        EXPECT_EQ(ownAddress, flagged.count(key.substr(0, BUILDING_CODE_LENGTH)) == 1)
            << "units have their own address exactly in flagged buildings";
        noteAccents(u.substr(UNIT_ADDRESS, UNIT_ADDRESS_LENGTH));
    }
    // At least four distinct accent bytes must turn up across all the names and addresses.
    EXPECT_GE(accents.size(), 4u) << "names carry their accents";
    for (unsigned char ch : accents) EXPECT_TRUE(CATALAN_ACCENTS.count(ch)) << "unexpected byte " << int(ch);

    std::set<char> states, kinds;
    int missingBuilding = 0, missingUnit = 0, negative = 0, positive = 0;
    for (const std::string& r : records(set.receipts, COLLECTION_RECORD_LENGTH)) {
        EXPECT_TRUE(packedDigitsValid(r.substr(COLLECTION_UNIT_KEY, UNIT_KEY_LENGTH)));
        EXPECT_TRUE(packedDateValid(r.substr(COLLECTION_ISSUE_DATE, DATE_LENGTH)));
        EXPECT_TRUE(packedDateValid(r.substr(COLLECTION_DATE, DATE_LENGTH)));
        EXPECT_LE(r.substr(COLLECTION_ISSUE_DATE, DATE_LENGTH), r.substr(COLLECTION_DATE, DATE_LENGTH))
            << "collected on or after the issue date";
        // Record bytes 4 and 5 are joined as two digit pairs, e.g. 20 and 23 give 2023; with first
        // year 2021 and 4 years the range is 2021 to 2024.
        const int year = digitPair(r, 4) * 100 + digitPair(r, 5);
        EXPECT_GE(year, 2021);
        EXPECT_LE(year, 2024);
        EXPECT_EQ(r[8], ' ');
        states.insert(r[COLLECTION_STATE]);
        kinds.insert(r[COLLECTION_KIND]);
        // The else makes each receipt count once: an unknown building is counted before its unit
        // is looked up, and both kinds must occur.
        if (!buildingCodes.count(r.substr(COLLECTION_UNIT_KEY, BUILDING_CODE_LENGTH))) ++missingBuilding;
        else if (!unitKeys.count(r.substr(COLLECTION_UNIT_KEY, UNIT_KEY_LENGTH))) ++missingUnit;
        (amountOf(r) < 0 ? negative : positive) += 1;
        // Bytes 18 to 37 and from 39 to the end must be blank; byte 38 is outside this check.
        const std::string rest = r.substr(18, 20) + r.substr(39);
        EXPECT_EQ(rest, std::string(rest.size(), ' '));
    }
    EXPECT_EQ(states, (std::set<char>{'C', 'D', 'I', 'P'}));
    EXPECT_EQ(kinds, (std::set<char>{'P', 'V'}));
    EXPECT_GT(missingBuilding, 0);
    EXPECT_GT(missingUnit, 0);
    EXPECT_GT(negative, 0);
    // With 3600 receipts this allows at most 171 negatives, since 3600 minus n must exceed 20n.
    EXPECT_GT(positive, 20 * negative) << "amounts are mostly positive";
}

TEST(DemoData, TotalReceiptsAreSpreadOverTheUnits) {
    TempDir dir;
    // 100 receipts spread over 7 times 3, so 21, units must still total exactly 100 records.
    ASSERT_EQ(generate(dir.path(), "--buildings 7 --units 3 --total-receipts 100"), 0);
    EXPECT_EQ(readSet(dir.path()).receipts.size(), 100u * COLLECTION_RECORD_LENGTH);
}

TEST(DemoData, RefusesBadOptions) {
    TempDir dir;
    // Each case must exit with 2 and a message prefixed demodata:, including --seed with no value
    // after it.
    const char* const cases[] = {
        "--buildings 0", "--buildings 9001", "--units x", "--years 0", "--receipts -1", "--seed", "--colour red",
    };
    for (const char* options : cases) {
        std::string out;
        EXPECT_EQ(generate(dir.path(), options, &out), 2) << options;
        EXPECT_NE(out.find("demodata: "), std::string::npos) << options;
    }
    std::string out;
    int rc = -1;
    // Without --out the run exits with 2 and names the missing option; an unwritable directory
    // exits with 1 instead.
    out = shellCapture(shellQuote(DEMODATA) + " --buildings 2 2>&1", &rc);
    EXPECT_EQ(rc, 2);
    EXPECT_NE(out.find("--out"), std::string::npos);
    EXPECT_EQ(generate(dir.path() + "/no/such/dir", "--buildings 2", &out), 1);
    EXPECT_NE(out.find("cannot write"), std::string::npos);
}

// An installation with the demo dictionaries and settings, and a terminal
// directory with the session files the menu leaves.
struct Installation {
    TempDir root, term;
    Installation() {
        // The demo dictionaries and settings come from the source tree's install/demo directory.
        const std::string source = std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo/";
        for (const char* name : {"FinquesV", "DepartaV", "CobramV"}) {
            root.write(std::string("ddf/") + name + ".xdf", readWholeFile(source + "ddf/" + name + ".xdf"));
        }
        root.write("Vurn.ini", readWholeFile(source + "Vurn.ini"));
        // CRLF line ends; Dir points at the terminal directory with a trailing slash.
        term.write("Sessio.ini", "[Menu]\r\nTitol=FINQUES\r\nNomMenu=LSTCOBRA\r\n[Terminal]\r\nDir=" + term.path() +
                                     "/\r\n");
        term.write("VurnTerm.ini", "[Sistema]\r\nData=20260101\r\nSortida=PANTALLA\r\nIdioma=CAT\r\n");
    }
    // The three paths go to the report as QUBROOT, QUBTMP and QUBEXE, each with a trailing slash,
    // and the output includes standard error.
    std::string report(const std::string& arguments, int* rc) {
        return shellCapture("QUBROOT=" + shellQuote(root.path() + "/") + " QUBTMP=" + shellQuote(term.path() + "/") +
                                " QUBEXE=" + shellQuote(BIN + "/") + " " + shellQuote(REPORT) + " " + arguments +
                                " 2>&1",
                            rc);
    }
    // The listing is read from qubprint.tmp in the terminal directory.
    std::string printFile() { return readWholeFile(term.file("qubprint.tmp")); }
};

std::string countOfRecords(const std::string& dataFile) {
    std::string stat = shellCapture(shellQuote(QUBREC) + " stat " + shellQuote(dataFile) + " 2>&1");
    auto at = stat.find("records: ");
    // Returns the text after records: up to the next newline, or to the end when none follows;
    // without the label the whole output is returned, so a failed stat shows in the failing
    // comparison.
    return at == std::string::npos ? stat : stat.substr(at + 9, stat.find('\n', at) - at - 9);
}

TEST(DemoData, LoadsWithQubrecAndLists) {
    Installation inst;
    TempDir raw;
    ASSERT_EQ(generate(raw.path(), "--seed 5 --buildings 25 --units 4 --receipts 12 --first-year 2023 --years 2"), 0);
    for (const char* name : {"FinquesV", "DepartaV", "CobramV"}) {
        const std::string data = inst.root.file(std::string("DADES/") + name + ".dat");
        int rc = -1;
        ::mkdir(inst.root.file("DADES").c_str(), 0755);
        std::string out = shellCapture(shellQuote(QUBREC) + " create " + shellQuote(data) + " " +
                                           shellQuote(inst.root.file(std::string("ddf/") + name + ".xdf")) + " 2>&1",
                                       &rc);
        ASSERT_EQ(rc, 0) << out;
        out = shellCapture(shellQuote(QUBREC) + " load " + shellQuote(data) + " " +
                               shellQuote(raw.file(std::string(name) + ".raw")) + " 2>&1",
                           &rc);
        ASSERT_EQ(rc, 0) << out;
    }
    // 25 buildings, 4 units and 12 receipts give 1200 receipts.
    EXPECT_EQ(countOfRecords(inst.root.file("DADES/CobramV.dat")), std::to_string(25 * 4 * 12));

    int rc = -1;
    // The range covers both generated years and every building code.
    std::string out = inst.report("--from 1/1/2023 --to 31/12/2024 --first-building 1 --last-building 9999", &rc);
    ASSERT_EQ(rc, 0) << out;
    const std::string listing = inst.printFile();
    for (const char* marker : {"*** finca inexistente ***", "*** piso inexistente ***", "RELACI\xE0 DE COBRAMENTS",
                               "P\xB7GINA ", "TOTAL", "001001V", ",Baixos    ,"}) {
        EXPECT_NE(listing.find(marker), std::string::npos) << marker;
    }
    // Names keep their code page 850 accents on the way to the print file.
    bool accented = false;
    // Any byte from CATALAN_ACCENTS anywhere in the listing counts.
    for (unsigned char ch : listing) accented = accented || CATALAN_ACCENTS.count(ch) > 0;
    EXPECT_TRUE(accented);
}

// The script's command line for the installation: 6 buildings of 3 units
// with 5 receipts each (90 receipts); settings put before it change them.
std::string demoDataScript(const Installation& inst) {
    const std::string script = std::string(LSTCOBRA_SOURCE_DIR) + "/scripts/demo-data.sh";
    // The three DEMO_ settings go into the environment of bash, which runs the script with the
    // binary directory and the root as arguments.
    return "DEMO_BUILDINGS=6 DEMO_UNITS=3 DEMO_RECEIPTS=5 bash " + shellQuote(script) + " " + shellQuote(BIN) + " " +
           shellQuote(inst.root.path()) + " 2>&1";
}

TEST(DemoData, ScriptCreatesTheFilesOnceAndKeepsThem) {
    Installation inst;
    const std::string run = demoDataScript(inst);
    int rc = -1;
    std::string out = shellCapture(run, &rc);
    ASSERT_EQ(rc, 0) << out;
    // 6 buildings of 3 units with 5 receipts each give 90 receipts and 18 units.
    EXPECT_NE(out.find("90 receipts ready"), std::string::npos) << out;
    const std::string cobram = inst.root.file("DADES/CobramV.dat");
    EXPECT_EQ(countOfRecords(cobram), "90");
    EXPECT_EQ(countOfRecords(inst.root.file("DADES/FinquesV.dat")), "6");
    EXPECT_EQ(countOfRecords(inst.root.file("DADES/DepartaV.dat")), "18");

    // A second run finds the receipts and changes nothing, even with other settings.
    struct stat before {}, after {};
    ASSERT_EQ(::stat(cobram.c_str(), &before), 0);
    out = shellCapture("DEMO_BUILDINGS=9 " + run, &rc);
    EXPECT_EQ(rc, 0) << out;
    // A run that finds the receipts prints nothing at all.
    EXPECT_EQ(out, "");
    ASSERT_EQ(::stat(cobram.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(countOfRecords(cobram), "90");

    out = inst.report("--from 1/1/2000 --to 31/12/2099 --first-building 1 --last-building 9999", &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(inst.printFile().find("TOTAL"), std::string::npos);
}

// A receipts file the script cannot read is never made anew over: one that
// another process holds (a bulk load) is left for the module, which waits
// for it; one that is not a record file stops the script with qubrec's
// reason.
TEST(DemoData, ScriptLeavesAReceiptsFileItCannotReadAsItIs) {
    Installation inst;
    const std::string run = demoDataScript(inst);
    int rc = -1;
    std::string out = shellCapture(run, &rc);
    ASSERT_EQ(rc, 0) << out;
    const std::string cobram = inst.root.file("DADES/CobramV.dat");
    const std::string buildings = inst.root.file("DADES/FinquesV.dat");
    struct stat before {}, after {};
    ASSERT_EQ(::stat(cobram.c_str(), &before), 0);
    {
        // The load process lives for this block, and the script runs only after waitUntilFileHeld
        // returns 85 for the receipts file.
        testing_support::ChildProcess load({QUBREC, "load", cobram}, true);
        ASSERT_EQ(testing_support::waitUntilFileHeld(cobram), 85);
        out = shellCapture("DEMO_BUILDINGS=9 " + run, &rc);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("CobramV.dat is in use by another process: left as it is"), std::string::npos) << out;
        // The -lock file beside the receipts file still exists after the script.
        EXPECT_TRUE(std::filesystem::exists(cobram + "-lock"));
    }
    // After the block the same file is still there with its 90 receipts, and the buildings were
    // not redone.
    ASSERT_EQ(::stat(cobram.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(countOfRecords(cobram), "90");
    EXPECT_EQ(countOfRecords(buildings), "6");

    const std::string foreign = "not a record file at all";
    // A file that is not a record file at all must make the script exit with 1 and keep its bytes
    // unchanged.
    inst.root.write("DADES/CobramV.dat", foreign);
    out = shellCapture("DEMO_BUILDINGS=9 " + run, &rc);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("CobramV.dat cannot be read, left as it is: qubrec: "), std::string::npos) << out;
    EXPECT_NE(out.find("CobramV.dat (30)"), std::string::npos) << out;
    EXPECT_EQ(readWholeFile(cobram), foreign);
    EXPECT_EQ(countOfRecords(buildings), "6");
}

TEST(DemoData, ScriptSaysWhatIsMissing) {
    Installation inst;
    TempDir emptyBin;
    const std::string script = std::string(LSTCOBRA_SOURCE_DIR) + "/scripts/demo-data.sh";
    int rc = -1;
    std::string out = shellCapture("bash " + shellQuote(script) + " " + shellQuote(emptyBin.path()) + " " +
                                       shellQuote(inst.root.path()) + " 2>&1",
                                   &rc);
    // Each missing prerequisite exits with 1 and names what is missing; no arguments exits with 2
    // and prints the usage.
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("demodata is missing"), std::string::npos) << out;

    TempDir noDictionaries;
    out = shellCapture("bash " + shellQuote(script) + " " + shellQuote(BIN) + " " + shellQuote(noDictionaries.path()) +
                           " 2>&1",
                       &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find("FinquesV.xdf is missing"), std::string::npos) << out;
    // Passes whether the receipts file is absent or empty.
    EXPECT_FALSE(testing_support::readWholeFile(noDictionaries.file("DADES/CobramV.dat")).size() > 0);

    out = shellCapture("bash " + shellQuote(script) + " 2>&1", &rc);
    EXPECT_EQ(rc, 2);
    EXPECT_NE(out.find("usage"), std::string::npos);
}

}  // namespace
