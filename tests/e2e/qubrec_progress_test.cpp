// qubrec load of many records: a progress line on a terminal (tmux), and
// nothing but the result when its output is not a terminal.
#include <gtest/gtest.h>

#include <fstream>

#include "process_run.h"
#include "test_dirs.h"
#include "tmux_session.h"

using namespace testing_support;

namespace {

const std::string QUBREC = std::string(LSTCOBRA_BIN_DIR) + "/qubrec";
constexpr int RECORDS = 400000;

class QubrecLoad : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.file("CobramV.dat");
        ProcessResult created = runCaptured(
            {QUBREC, "create", data, std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo/ddf/CobramV.xdf"});
        ASSERT_EQ(created.exitCode, 0) << created.err;
        // 64-byte receipts with distinct keys in their first four bytes.
        raw = dir.file("receipts.raw");
        std::ofstream out(raw, std::ios::binary);
        std::string record(64, ' ');
        for (int i = 0; i < RECORDS; ++i) {
            for (int k = 0; k < 4; ++k) record[static_cast<std::size_t>(k)] = static_cast<char>((i >> (24 - 8 * k)) & 0xFF);
            out.write(record.data(), static_cast<std::streamsize>(record.size()));
        }
    }
    TempDir dir;
    std::string data, raw;
};

TEST_F(QubrecLoad, ShowsProgressOnATerminal) {
    if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    // The records arrive in two halves a second apart, so that the load
    // lasts long enough for a progress line however fast the machine is;
    // the pane's whole output is kept, since the line is cleared at the end.
    const std::string half = std::to_string(RECORDS / 2 * 64);
    TmuxSession session("read go; { head -c " + half + " " + shellQuote(raw) + "; sleep 1; tail -c +" +
                        std::to_string(RECORDS / 2 * 64 + 1) + " " + shellQuote(raw) + "; } | " +
                        shellQuote(QUBREC) + " load " + shellQuote(data) + "; echo DONE; sleep 60");
    const std::string bytes = dir.file("pane.out");
    session.pipeOutput(bytes);
    session.sendKey("Enter");
    ASSERT_TRUE(session.waitForText("DONE", 60000));
    std::string out;
    ASSERT_TRUE(eventually([&] { return (out = readWholeFile(bytes)).find("DONE") != std::string::npos; }));
    EXPECT_NE(out.find("records/s"), std::string::npos) << out;
    const std::string screen = session.captureJoined();
    EXPECT_NE(screen.find(std::to_string(RECORDS) + " records loaded\nDONE"), std::string::npos) << screen;
}

TEST_F(QubrecLoad, NothingButTheResultOffATerminal) {
    ProcessResult r = runCaptured({QUBREC, "load", data, raw});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(RECORDS) + " records loaded\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
