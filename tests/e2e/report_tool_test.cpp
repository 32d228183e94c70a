// lstcobra-report as a process: valid runs, refusals, the print file.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/byte_order.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/turns.h"

#include "process_run.h"
#include "record_files.h"
#include "report_fixture.h"
#include "small_mount.h"
#include "tmux_session.h"

extern char** environ;

using namespace testing_support;

namespace {

const std::string TOOL = std::string(LSTCOBRA_BIN_DIR) + "/lstcobra-report";

class ReportTool : public ::testing::Test {
protected:
    void SetUp() override {
        inst.load({buildingRecord(1, "C/ Nou, 1"), buildingRecord(2, "C/ Vell, 2")},
                  {unitRecord(1, 1, "Pere", "1r"), unitRecord(2, 1, "Maria", "2n")},
                  {collectionRecord(1, 1, "20240105", "20240110", 1000, 'C'),
                   collectionRecord(2, 1, "20240105", "20240210", 2000, 'D')});
    }
    ProcessResult tool(std::vector<std::string> args) {
        args.insert(args.begin(), TOOL);
        return runCaptured(args);
    }
    // The whole of 2024 for every building, after the arguments given; when
    // afterMs > 0, `then` runs that many milliseconds after the start, on a
    // thread of its own. *tookMs: how long the tool ran.
    ProcessResult listingWhile(std::vector<std::string> args, int afterMs, const std::function<void()>& then,
                               std::int64_t* tookMs) {
        std::thread later;
        if (afterMs > 0)
            later = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
                then();
            });
        for (const char* a : {"--from", "1/1/2024", "--to", "31/12/2024", "--first-building", "1", "--last-building",
                              "9999"})
            args.push_back(a);
        const std::int64_t start = platform::steadyMilliseconds();
        ProcessResult r = tool(args);
        *tookMs = platform::steadyMilliseconds() - start;
        if (later.joinable()) later.join();
        return r;
    }
    ReportInstallation inst;
};

TEST_F(ReportTool, WritesThePrintFileAsTheModuleDoes) {
    ProcessResult r = tool({"--from", "010124", "--to", "31/12/2024", "--first-building", "1", "--last-building", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string written = readWholeFile(inst.printFile());
    // The same listing written in this process through the module's steps.
    EXPECT_EQ(written, inst.listing("010124", "31/12/2024", 1, 2));
    EXPECT_NE(written.find("001001V"), std::string::npos);
    EXPECT_NE(written.find("002001V"), std::string::npos);
}

TEST_F(ReportTool, RangesSelectBuildingsAndDates) {
    ProcessResult r = tool({"--from", "1.2.2024", "--to", "29-2-2024", "--first-building", "2", "--last-building", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string written = readWholeFile(inst.printFile());
    EXPECT_EQ(written.find("001001V"), std::string::npos);
    EXPECT_NE(written.find("002001V"), std::string::npos);
}

struct Refusal {
    std::vector<std::string> args;
    const char* says;
};

// Refusals in the session's language (Catalan here), as the file errors are.
TEST_F(ReportTool, RefusesBadArgumentsWithExitCode2) {
    const Refusal cases[] = {
        {{"--from", "31/12/2024", "--to", "1/1/2024", "--first-building", "1", "--last-building", "2"},
         "la primera data \xC3\xA9s posterior a l'\xC3\xBAltima"},
        {{"--from", "1/1/2024", "--to", "31/12/2024", "--first-building", "9", "--last-building", "2"},
         "la primera finca \xC3\xA9s posterior a l'\xC3\xBAltima"},
        {{"--from", "32/1/2024", "--to", "31/12/2024", "--first-building", "1", "--last-building", "2"},
         "'32/1/2024' no \xC3\xA9s una data v\xC3\xA0lida"},
        {{"--from", "1/1/2024", "--to", "abc", "--first-building", "1", "--last-building", "2"},
         "'abc' no \xC3\xA9s una data v\xC3\xA0lida"},
        {{"--from", "1/1/2024", "--to", "2/1/2024", "--first-building", "12345", "--last-building", "2"},
         "'12345' no \xC3\xA9s un codi de finca"},
        {{"--from", "1/1/2024", "--to", "2/1/2024", "--first-building", "x", "--last-building", "2"},
         "'x' no \xC3\xA9s un codi de finca"},
        {{"--from", "1/1/2024", "--to", "2/1/2024", "--first-building", "1"}, "calen --first-building i --last-building"},
        {{"--from"}, "--from necessita una data"},
        {{"--wait"}, "--wait necessita un nombre de segons"},
        {{"--wait", "-1", "--from", "1/1/2024"}, "'-1' no \xC3\xA9s un nombre de segons (de 0 a 86400)"},
        {{"--wait", "86401"}, "'86401' no \xC3\xA9s un nombre de segons"},
        {{"--wait", "1s"}, "'1s' no \xC3\xA9s un nombre de segons"},
        {{"--bogus"}, "argument desconegut: '--bogus'"},
        {{}, "calen --from i --to"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(inst.printFile());
        ProcessResult r = tool(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Proveu 'lstcobra-report --help'."), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(inst.printFile())) << c.says;
    }
}

TEST_F(ReportTool, HelpExplainsIt) {
    ProcessResult r = tool({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("\xC3\x9As: lstcobra-report"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--first-building"), std::string::npos);
    EXPECT_NE(r.out.find("--print"), std::string::npos);
    EXPECT_NE(r.out.find("[--wait SEGONS]"), std::string::npos);
}

// Another terminal bulk-loads the collections file. The tool says once on
// stderr which file it waits for and why; with --wait 0 it fails at once,
// with --wait 1 after about a second (exit code 1, the file and its status,
// no listing); without --wait it waits until the load ends, then lists.
TEST_F(ReportTool, AHeldFileIsWaitedForAsLongAsWaitSays) {
    const std::string cobram = inst.root() + "/DADES/CobramV.dat";
    const std::string waiting = "lstcobra-report: FITXER BLOQUEJAT. ESPEREU UN MOMENT. ";
    const std::string held = "DADES/CobramV (85): en \xC3\xBAs per un altre proc\xC3\xA9s";
    const std::string failed = "lstcobra-report: NO ES POT ACCEDIR AL FITXER ";
    struct Case {
        std::vector<std::string> wait;
        int exitCode;
        bool saysWaiting;
        int atLeastMs;
        int loadEndsAfterMs;  // 0: it lasts until the tool has ended
    };
    const Case cases[] = {
        {{"--wait", "0"}, 1, false, 0, 0},
        {{"--wait", "1"}, 1, true, 1000, 0},
        {{}, 0, true, 1500, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait.empty() ? "no limit" : c.wait[1]);
        std::filesystem::remove(inst.printFile());
        ChildProcess load({std::string(LSTCOBRA_BIN_DIR) + "/qubrec", "load", cobram}, true);
        ASSERT_EQ(waitUntilFileHeld(cobram), 85);
        std::int64_t took = 0;
        ProcessResult r = listingWhile(c.wait, c.loadEndsAfterMs, [&] { load.kill(); }, &took);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_GE(took, c.atLeastMs);
        const std::size_t said = r.err.find(waiting);
        if (c.saysWaiting) {
            ASSERT_NE(said, std::string::npos) << r.err;
            EXPECT_EQ(r.err.find(held, said), said + waiting.size() + inst.root().size() + 1) << r.err;
            EXPECT_EQ(r.err.find(waiting, said + 1), std::string::npos) << r.err;  // once
        } else {
            EXPECT_EQ(said, std::string::npos) << r.err;
        }
        if (c.exitCode == 1) {
            EXPECT_NE(r.err.find(failed), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(held, r.err.find(failed)), std::string::npos) << r.err;
            EXPECT_FALSE(std::filesystem::exists(inst.printFile()));
        } else {
            EXPECT_NE(r.out.find("2 rebuts"), std::string::npos) << r.out;
        }
    }
}

// The listings of the machine hold every place: the tool waits for its
// turn, says so once on stderr, and when --wait runs out it goes ahead
// without its turn (waiting costs only time); without --wait it lists once
// a place comes free.
TEST_F(ReportTool, ATurnAmongTheMachinesListingsIsWaitedForAsLongAsWaitSays) {
    TempDir dir;
    ScopedEnv line("LSTCOBRA_LISTING_LINE", dir.file("line"));
    const std::string waiting = "lstcobra-report: ALTRES LLISTATS EN CURS. ESPEREU UN MOMENT.\n";
    struct Case {
        std::vector<std::string> wait;
        bool saysWaiting;
        int atLeastMs;
        int placeFreeAfterMs;  // 0: not while the tool runs
    };
    const Case cases[] = {
        {{"--wait", "0"}, false, 0, 0},
        {{"--wait", "1"}, true, 1000, 0},
        {{}, true, 1500, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait.empty() ? "no limit" : c.wait[1]);
        std::filesystem::remove(inst.printFile());
        std::vector<platform::Turn> others(static_cast<std::size_t>(platform::processorsAvailable()));
        for (auto& turn : others)
            ASSERT_EQ(platform::takeTurn(turn, dir.file("line"), static_cast<int>(others.size()), [](int) { return true; }),
                      platform::TURN_TAKEN);
        std::int64_t took = 0;
        ProcessResult r = listingWhile(c.wait, c.placeFreeAfterMs, [&] { platform::giveTurnBack(others.back()); }, &took);
        for (auto& turn : others) platform::giveTurnBack(turn);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_GE(took, c.atLeastMs);
        EXPECT_EQ(r.err, c.saysWaiting ? waiting : "");
        EXPECT_NE(r.out.find("2 rebuts"), std::string::npos) << r.out;
        const std::string written = readWholeFile(inst.printFile());
        EXPECT_EQ(written, inst.listing("1/1/2024", "31/12/2024", 1, 9999));
    }
}

// A listing that finds its file held once it has its turn gives the turn
// back as it starts to wait: the machine's other listings do not stand in
// line behind it for as long as the file stays held.
TEST_F(ReportTool, AListingWaitingForAHeldFileLeavesItsTurnToOthers) {
    TempDir dir;
    const std::string lineFile = dir.file("line");
    ScopedEnv line("LSTCOBRA_LISTING_LINE", lineFile);
    const std::string cobram = inst.root() + "/DADES/CobramV.dat";
    const int places = platform::processorsAvailable();
    std::vector<platform::Turn> others(static_cast<std::size_t>(places));
    for (auto& turn : others)
        ASSERT_EQ(platform::takeTurn(turn, lineFile, places, [](int) { return true; }), platform::TURN_TAKEN);
    // The tickets drawn so far: the tool has its files open once it has one.
    auto ticketsDrawn = [&] {
        const std::string counter = readWholeFile(lineFile);
        if (counter.size() < 4) return std::uint32_t{0};
        return getUint32(reinterpret_cast<const unsigned char*>(counter.data()));
    };
    std::unique_ptr<ChildProcess> load;
    platform::TurnStatus another = platform::TURN_NOT_IN_LINE;
    std::int64_t took = 0;
    ProcessResult r = listingWhile({}, 1, [&] {
        const std::int64_t until = platform::steadyMilliseconds() + 20000;
        while (ticketsDrawn() <= static_cast<std::uint32_t>(places) && platform::steadyMilliseconds() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        load = std::make_unique<ChildProcess>(std::vector<std::string>{std::string(LSTCOBRA_BIN_DIR) + "/qubrec", "load", cobram}, true);
        EXPECT_EQ(waitUntilFileHeld(cobram), 85);
        platform::giveTurnBack(others.back());  // the tool's turn
        platform::Turn turn;
        another = platform::takeTurn(turn, lineFile, places, [](int waitedMs) { return waitedMs < 10000; });
        platform::giveTurnBack(turn);
        load->kill();
    }, &took);
    for (auto& turn : others) platform::giveTurnBack(turn);
    EXPECT_EQ(another, platform::TURN_TAKEN);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("lstcobra-report: FITXER BLOQUEJAT. ESPEREU UN MOMENT. "), std::string::npos) << r.err;
    EXPECT_EQ(readWholeFile(inst.printFile()), inst.listing("1/1/2024", "31/12/2024", 1, 9999));
}

// Another session language: help, refusals and file errors all in it.
TEST(ReportToolLanguage, EverythingInTheSessionsLanguage) {
    ReportInstallation spanish("SPA");
    ProcessResult help = runCaptured({TOOL, "--help"});
    EXPECT_NE(help.out.find("Uso: lstcobra-report"), std::string::npos) << help.out;
    ProcessResult refused = runCaptured({TOOL, "--from", "1/1/2024", "--to", "abc", "--first-building", "1",
                                         "--last-building", "2"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("'abc' no es una fecha v\xC3\xA1lida"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("Pruebe 'lstcobra-report --help'."), std::string::npos) << refused.err;
    std::filesystem::remove_all(spanish.root() + "/DADES");
    ProcessResult missing = runCaptured({TOOL, "--from", "010124", "--to", "311224", "--first-building", "1",
                                         "--last-building", "2"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("NO SE PUEDE ACCEDER AL FICHERO"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("(2): error de lectura o escritura"), std::string::npos) << missing.err;
}

TEST_F(ReportTool, ADoneListingSaysWhatItDidOnOneLine) {
    ProcessResult r = tool({"--from", "010124", "--to", "31/12/2024", "--first-building", "1", "--last-building", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string start = "lstcobra-report: 2 rebuts, 1 p\xC3\xA0gines a ";
    ASSERT_EQ(r.out.substr(0, start.size()), start);
    ASSERT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);  // one line
    EXPECT_TRUE(std::filesystem::equivalent(r.out.substr(start.size(), r.out.size() - start.size() - 1),
                                            inst.printFile()));
}

TEST_F(ReportTool, PrintStartsThePrintProgramFromQubexe) {
    // A stand-in print program that records that it ran and what it found.
    TempDir exe;
    const std::string marker = exe.file("ran");
    exe.write("QUBPRINT", "#!/bin/sh\ncp \"$QUBTMP/qubprint.tmp\" " + marker + "\n");
    std::filesystem::permissions(exe.file("QUBPRINT"), std::filesystem::perms::owner_all);
    ScopedEnv qubexe("QUBEXE", exe.path() + "/");
    ProcessResult r = tool({"--from", "010124", "--to", "311224", "--first-building", "1", "--last-building", "2", "--print"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readWholeFile(marker), readWholeFile(inst.printFile()));
}

TEST_F(ReportTool, MissingPrintProgramIsReported) {
    ScopedEnv qubexe("QUBEXE", "/nonexistent/");
    ProcessResult r = tool({"--from", "010124", "--to", "311224", "--first-building", "1", "--last-building", "2", "--print"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("QUBPRINT (2): el fitxer no existeix"), std::string::npos) << r.err;
}

// The print file held by another program: the earlier listing in it stays
// as it was and is not handed to the print program as if it were new.
TEST_F(ReportTool, PrintFileThatCannotBeCreatedLeavesTheOldOneUnprinted) {
    TempDir exe;
    const std::string marker = exe.file("ran");
    exe.write("QUBPRINT", "#!/bin/sh\ntouch " + marker + "\n");
    std::filesystem::permissions(exe.file("QUBPRINT"), std::filesystem::perms::owner_all);
    ScopedEnv qubexe("QUBEXE", exe.path() + "/");
    std::ofstream(inst.printFile(), std::ios::binary) << "DEVICEOLD\r\n";
    platform::File holder;
    ASSERT_EQ(platform::openFile(holder, inst.printFile(), platform::ACCESS_READ_WRITE, platform::SHARE_NONE), 0);
    ProcessResult r = tool({"--from", "010124", "--to", "311224", "--first-building", "1", "--last-building", "2", "--print"});
    platform::closeFile(holder);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("qubprint.tmp (3): en \xC3\xBAs per un altre proc\xC3\xA9s"), std::string::npos) << r.err;
    EXPECT_EQ(readWholeFile(inst.printFile()), "DEVICEOLD\r\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(ReportTool, MissingDataDirectoryIsReported) {
    std::filesystem::remove_all(inst.root() + "/DADES");
    ProcessResult r = tool({"--from", "010124", "--to", "311224", "--first-building", "1", "--last-building", "2"});
    EXPECT_EQ(r.exitCode, 1);
    // The status in brackets, then its cause in words.
    EXPECT_NE(r.err.find("NO ES POT ACCEDIR AL FITXER"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("DADES/FinquesV (2): error de lectura o escriptura"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// A stand-in print program in a directory of its own that notes that it ran.
struct StandInPrinter {
    explicit StandInPrinter(const std::string& script) : qubexe("QUBEXE", exe.path() + "/") {
        exe.write("QUBPRINT", "#!/bin/sh\n" + script);
        std::filesystem::permissions(exe.file("QUBPRINT"), std::filesystem::perms::owner_all);
    }
    TempDir exe;
    ScopedEnv qubexe;
};

class ReportToolFaults : public ::testing::Test {
protected:
    ProcessResult tool(std::vector<std::string> args) {
        args.insert(args.begin(), TOOL);
        return runCaptured(args);
    }
    const std::vector<std::string> ALL = {"--from", "010120", "--to", "311230", "--first-building", "1",
                                          "--last-building", "9999", "--print"};
};

}  // namespace

// Pages of random bytes in the middle of the collections file: the listing
// stops at the failed read with the data file's message, writes no totals
// that would make it look complete, does not start the print program, and
// the tool fails; the end of an undamaged file still ends it normally.
TEST_F(ReportToolFaults, ADamagedCollectionsFileFailsTheListing) {
    ReportInstallation inst;
    std::vector<std::string> buildings, units, collections;
    for (int b = 1; b <= 40; ++b) {
        buildings.push_back(buildingRecord(b, "C/ Major, " + std::to_string(b)));
        for (int u = 1; u <= 100; ++u) {
            units.push_back(unitRecord(b, u, "Titular " + std::to_string(u), "1r"));
            collections.push_back(collectionRecord(b, u, "20240105", "20240110", 1000 + u, 'C'));
        }
    }
    inst.load(buildings, units, collections);
    StandInPrinter printer("touch \"$QUBEXE/ran\"\n");

    ProcessResult whole = tool(ALL);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_NE(readWholeFile(inst.printFile()).find("TOTAL"), std::string::npos);
    ASSERT_TRUE(std::filesystem::exists(printer.exe.file("ran")));
    std::filesystem::remove(printer.exe.file("ran"));

    // Noise over leaf pages of the records in the middle of the file (the
    // file opens, its key walk starts, a read further on fails).
    ASSERT_TRUE(damageRecordPages(inst.root() + "/DADES/CobramV.dat"));
    std::filesystem::remove(inst.printFile());
    ProcessResult r = tool(ALL);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("lstcobra-report: NO ES POT ACCEDIR AL FITXER"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("DADES/CobramV (2): error de lectura o escriptura"), std::string::npos) << r.err;
    EXPECT_EQ(readWholeFile(inst.printFile()).find("TOTAL"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(printer.exe.file("ran")));
}

// The data files on a read-only mount (or a folder of mode 555): listing
// only reads, so it works.
TEST_F(ReportToolFaults, AReadOnlyInstallationIsListed) {
    ReportInstallation inst;
    inst.load({buildingRecord(1, "C/ Nou, 1")}, {unitRecord(1, 1, "Pere", "1r")},
              {collectionRecord(1, 1, "20240105", "20240110", 1000, 'C')});
    const std::string dades = inst.root() + "/DADES";
    std::unique_ptr<ReadOnlyBind> readOnly;
    if (::geteuid() == 0) {
        // Permissions do not stop root: the folder is made read-only by a mount.
        readOnly = std::make_unique<ReadOnlyBind>(dades);
        if (!readOnly->mounted()) GTEST_SKIP() << "no right to make a read-only mount here";
    } else {
        ::chmod(dades.c_str(), 0555);
    }
    StandInPrinter printer("exit 0\n");
    ProcessResult r = tool(ALL);
    readOnly.reset();
    ::chmod(dades.c_str(), 0755);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(readWholeFile(inst.printFile()).find("001001V"), std::string::npos);
}

// Files that are FIFOs (nobody at the other end): the settings file, the
// print file, a data file. Nothing blocks; what must be written or read is
// refused with its message.
TEST_F(ReportToolFaults, FifosAreRefusedAtOnce) {
    struct Case {
        const char* name;
        std::string (*path)(const ReportInstallation&);
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"settings file", [](const ReportInstallation& i) { return i.terminal() + "/VurnTerm.ini"; }, 1,
         "VurnTerm.ini (7): no \xC3\xA9s un fitxer normal"},
        {"print file", [](const ReportInstallation& i) { return i.printFile(); }, 1,
         "qubprint.tmp (7): no \xC3\xA9s un fitxer normal"},
        {"data file", [](const ReportInstallation& i) { return i.root() + "/DADES/CobramV.dat"; }, 1,
         "DADES/CobramV (30): no \xC3\xA9s un fitxer de dades"},
    };
    for (const Case& c : cases) {
        ReportInstallation inst;
        inst.load({buildingRecord(1, "C/ Nou, 1")}, {unitRecord(1, 1, "Pere", "1r")},
                  {collectionRecord(1, 1, "20240105", "20240110", 1000, 'C')});
        const std::string path = c.path(inst);
        std::filesystem::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << c.name;
        StandInPrinter printer("exit 0\n");
        const std::int64_t start = platform::steadyMilliseconds();
        std::vector<std::string> args = ALL;
        args.insert(args.begin(), {"/usr/bin/timeout", "10", TOOL});
        ProcessResult r = runCaptured(args);
        // A whole listing run: well within the time a blocked open would
        // wait (timeout ends the tool after 10 s with 124).
        EXPECT_LT(platform::steadyMilliseconds() - start, 5000) << c.name;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    }
}

// A settings file that is there but cannot be read stops the tool before
// the listing with its message, in the session's language as far as it could
// be read; a FIFO is refused within a second, not waited on.
TEST_F(ReportToolFaults, ASettingsFileThatCannotBeReadStopsTheTool) {
    struct Case {
        const char* what;
        const char* language;  // of the terminal's VurnTerm.ini
        const char* file;      // under the installation's directory
        bool fifo;             // else a directory
        const char* says;
    };
    const Case cases[] = {
        {"Sessio.ini a FIFO", "CAT", "term/Sessio.ini", true,
         "lstcobra-report: NO ES POT LLEGIR EL FITXER DE CONFIGURACI\xC3\x93 "},
        {"VurnTerm.ini a directory", "SPA", "term/VurnTerm.ini", false,
         "lstcobra-report: NO ES POT LLEGIR EL FITXER DE CONFIGURACI\xC3\x93 "},
        {"Vurn.ini a FIFO, in Spanish", "SPA", "root/Vurn.ini", true,
         "lstcobra-report: NO SE PUEDE LEER EL FICHERO DE CONFIGURACI\xC3\x93N "},
        {"Vurn.ini a directory, in Aranese", "OCI", "root/Vurn.ini", false,
         "lstcobra-report: NON SE P\xC3\x92T L\xC3\x89GER ETH FICH\xC3\x88R DE CONFIGURACION "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportInstallation inst(c.language);
        inst.load({buildingRecord(1, "C/ Nou, 1")}, {unitRecord(1, 1, "Pere", "1r")},
                  {collectionRecord(1, 1, "20240105", "20240110", 1000, 'C')});
        const std::string base = inst.root().substr(0, inst.root().rfind('/')) + "/";
        const std::string path = base + c.file;
        std::filesystem::remove(path);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            std::filesystem::create_directory(path);
        }
        StandInPrinter printer("touch \"$0.ran\"\n");
        const std::int64_t start = platform::steadyMilliseconds();
        std::vector<std::string> args = ALL;
        args.insert(args.begin(), {"/usr/bin/timeout", "10", TOOL});
        ProcessResult r = runCaptured(args);
        EXPECT_LT(platform::steadyMilliseconds() - start, 5000);  // a wait on the FIFO would reach the 10 s time-out
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.err.find(c.says), 0u) << r.err;
        const std::string named = std::string(c.file).substr(std::string(c.file).find('/') + 1);
        const std::string status = c.fifo ? " (7): " : " (4): ";
        EXPECT_NE(r.err.find(named + status), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(inst.printFile()));
        EXPECT_FALSE(std::filesystem::exists(printer.exe.file("QUBPRINT.ran")));
    }
}

// An ending signal to the tool while the print program runs (SIGTERM,
// SIGINT, SIGHUP, SIGQUIT, SIGPIPE, the user signals...): the print program
// gets it too and ends, then the tool ends as the signal says; a print
// program that ignores it is ended anyway. No print program is left running
// without its parent.
TEST_F(ReportToolFaults, ASignalEndsThePrintProgramWithTheTool) {
    ReportInstallation inst;
    inst.load({buildingRecord(1, "C/ Nou, 1")}, {unitRecord(1, 1, "Pere", "1r")},
              {collectionRecord(1, 1, "20240105", "20240110", 1000, 'C')});
    struct Case {
        int sig;
        const char* printer;
    };
    const char* const PLAIN = "echo $$ > \"$QUBEXE/child.pid\"\nexec sleep 60\n";
    const Case cases[] = {
        {SIGTERM, PLAIN}, {SIGINT, PLAIN}, {SIGHUP, PLAIN}, {SIGQUIT, PLAIN}, {SIGPIPE, PLAIN}, {SIGUSR1, PLAIN},
        {SIGALRM, PLAIN}, {SIGRTMIN + 1, PLAIN},
        // A print program that ignores the signal.
        {SIGPIPE, "trap '' PIPE\necho $$ > \"$QUBEXE/child.pid\"\nexec sleep 60\n"},
    };
    for (const Case& c : cases) {
        const int sig = c.sig;
        StandInPrinter printer(c.printer);
        const std::string pidFile = printer.exe.file("child.pid");
        std::vector<std::string> args = ALL;
        args.insert(args.begin(), TOOL);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t parent = 0;
        ASSERT_EQ(posix_spawn(&parent, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        int child = 0;
        ASSERT_TRUE(eventually([&] {
            std::ifstream in(pidFile);
            return static_cast<bool>(in >> child) && child > 0;
        })) << sig;
        ::kill(parent, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(parent, &status, 0), parent);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
        const bool childGone = eventually([&] { return ::kill(child, 0) != 0; }, 2000);
        EXPECT_TRUE(childGone) << "the print program is still running after signal " << sig;
        if (!childGone) ::kill(child, SIGKILL);
    }
}
