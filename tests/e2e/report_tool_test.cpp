// lstcobra-report as a process: valid runs, refusals, the print file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"

#include "process_run.h"
#include "report_fixture.h"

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

TEST_F(ReportTool, RefusesBadArgumentsWithExitCode2) {
    const Refusal cases[] = {
        {{"--from", "31/12/2024", "--to", "1/1/2024", "--first-building", "1", "--last-building", "2"}, "after the last"},
        {{"--from", "1/1/2024", "--to", "31/12/2024", "--first-building", "9", "--last-building", "2"}, "after the last"},
        {{"--from", "32/1/2024", "--to", "31/12/2024", "--first-building", "1", "--last-building", "2"}, "not a valid date"},
        {{"--from", "1/1/2024", "--to", "abc", "--first-building", "1", "--last-building", "2"}, "not a valid date"},
        {{"--from", "1/1/2024", "--to", "2/1/2024", "--first-building", "12345", "--last-building", "2"}, "building code"},
        {{"--from", "1/1/2024", "--to", "2/1/2024", "--first-building", "x", "--last-building", "2"}, "building code"},
        {{"--from", "1/1/2024", "--to", "2/1/2024", "--first-building", "1"}, "needed"},
        {{"--from"}, "needs a date"},
        {{"--bogus"}, "unknown argument"},
        {{}, "needed"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(inst.printFile());
        ProcessResult r = tool(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(inst.printFile())) << c.says;
    }
}

TEST_F(ReportTool, HelpExplainsIt) {
    ProcessResult r = tool({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--first-building"), std::string::npos);
    EXPECT_NE(r.out.find("--print"), std::string::npos);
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
    EXPECT_NE(r.err.find("QUBPRINT"), std::string::npos) << r.err;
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
    EXPECT_NE(r.err.find("qubprint.tmp"), std::string::npos) << r.err;
    EXPECT_EQ(readWholeFile(inst.printFile()), "DEVICEOLD\r\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(ReportTool, MissingDataDirectoryIsReported) {
    std::filesystem::remove_all(inst.root() + "/DADES");
    ProcessResult r = tool({"--from", "010124", "--to", "311224", "--first-building", "1", "--last-building", "2"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("NO ES POT ACCEDIR AL FITXER"), std::string::npos) << r.err;
}

}  // namespace
