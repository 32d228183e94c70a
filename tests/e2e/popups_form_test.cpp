// The calendar and the calculator opened from the module's form on a real
// terminal (tmux): their results typed into the fields being edited, the
// calculator's tape kept from one opening to the next, and the calendar
// opened inside the calculator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "report_fixture.h"
#include "test_dirs.h"
#include "tmux_session.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

const std::string BIN = LSTCOBRA_BIN_DIR;

// Rows of the demo form on 80 x 25.
constexpr int ROW_FIRST_DATE = 6, ROW_LAST_DATE = 8, ROW_FIRST_BUILDING = 11;

class PopupsOnTheForm : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tmuxAvailable())
      GTEST_SKIP() << "tmux is not installed";
    inst.load({buildingRecord(1, "Pl. Major, 3")},
              {unitRecord(1, 1, "Anna Roca", "2n")},
              {collectionRecord(1, 1, "20240105", "20240110", 12345, 'C')});
    fs::copy(std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo/FORMS",
             inst.root() + "/FORMS");
    writeFile(inst.terminal() + "/Sessio.ini",
              "[Terminal]\r\nDir=" + inst.terminal() + "/\r\n");
    writeFile(inst.terminal() + "/VurnTerm.ini",
              "[Sistema]\r\nData=20240315\r\nSortida=listing.txt\r\n");
    const std::string command = "env QUBROOT=" + shellQuote(inst.root() + "/") +
                                " QUBTMP=" + shellQuote(inst.terminal() + "/") +
                                " QUBEXE=" + shellQuote(BIN + "/") + " " +
                                shellQuote(BIN + "/lstcobra") +
                                "; echo ENDED rc=$?; sleep 60";
    tmux = std::make_unique<TmuxSession>(command);
    // The first date in its typing form: the field is being edited.
    ASSERT_TRUE(rowShows(ROW_FIRST_DATE, ": 150324")) << tmux->captureJoined();
  }
  static void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string row(int r) {
    const auto lines = tmux->capture();
    return r <= static_cast<int>(lines.size())
               ? lines[static_cast<std::size_t>(r - 1)]
               : std::string();
  }
  bool rowShows(int r, const std::string &text) {
    return eventually([&] { return row(r).find(text) != std::string::npos; });
  }
  bool gone(const std::string &text) {
    return eventually(
        [&] { return tmux->captureJoined().find(text) == std::string::npos; });
  }
  // Escape goes back to the first field, and there ends the module.
  void end() {
    bool ended = false;
    for (int i = 0; i < 3 && !ended; ++i) {
      tmux->sendKey("Escape");
      ended = tmux->waitForText("ENDED rc=0", 2000);
    }
    EXPECT_TRUE(ended) << tmux->captureJoined();
  }

  ReportInstallation inst;
  std::unique_ptr<TmuxSession> tmux;
};

TEST_F(PopupsOnTheForm, CalendarDateInADateField) {
  tmux->sendKey("C-y");
  tmux->sendKey("M-c");
  ASSERT_TRUE(rowShows(2, "DL DT DC DJ DV DS DG")) << tmux->captureJoined();
  tmux->sendKey("Right");
  tmux->sendKey("Right");
  tmux->sendLiteral("F");
  ASSERT_TRUE(gone("DL DT DC")) << tmux->captureJoined();
  ASSERT_TRUE(rowShows(ROW_FIRST_DATE, ": 17/3/2024")) << tmux->captureJoined();
  tmux->sendKey("Tab"); // stored as a date, shown in its numeric form
  ASSERT_TRUE(rowShows(ROW_LAST_DATE, ": 150324")) << tmux->captureJoined();
  EXPECT_TRUE(rowShows(ROW_FIRST_DATE, ": 17/3/2024"));
  end();
}

TEST_F(PopupsOnTheForm, CalculatorFigureInABuildingFieldAndItsTapeKept) {
  for (int i = 0; i < 2; ++i)
    tmux->sendKey("Tab"); // to the first building
  tmux->sendKey("C-y");
  tmux->sendKey("M-x");
  ASSERT_TRUE(rowShows(25, "\u2514\u2500")) << tmux->captureJoined();
  tmux->sendLiteral("5+3=");
  ASSERT_TRUE(rowShows(21, "3 =")) << tmux->captureJoined();
  tmux->sendLiteral("F");
  ASSERT_TRUE(rowShows(ROW_FIRST_BUILDING, ": 800")) << tmux->captureJoined();
  tmux->sendKey("BTab"); // a number of three digits: accepted
  ASSERT_TRUE(rowShows(ROW_FIRST_BUILDING, ": 800")) << tmux->captureJoined();

  // Opened again: the same tape and display.
  tmux->sendKey("M-x");
  ASSERT_TRUE(rowShows(20, "5 +")) << tmux->captureJoined();
  EXPECT_TRUE(rowShows(21, "3 ="));
  EXPECT_TRUE(rowShows(22, "8"));
  EXPECT_TRUE(rowShows(24, "8"));
  tmux->sendKey("Escape");
  ASSERT_TRUE(gone("5 +")) << tmux->captureJoined();
  end();
}

TEST_F(PopupsOnTheForm, CalendarInsideTheCalculatorAndBack) {
  tmux->sendKey("M-x");
  ASSERT_TRUE(rowShows(25, "\u2514\u2500")) << tmux->captureJoined();
  tmux->sendKey("M-c");
  ASSERT_TRUE(rowShows(2, "DL DT DC DJ DV DS DG")) << tmux->captureJoined();
  EXPECT_TRUE(rowShows(25, "\u2514\u2500")); // the calculator is still under it
  tmux->sendKey("Escape");
  ASSERT_TRUE(gone("DL DT DC")) << tmux->captureJoined();
  EXPECT_TRUE(rowShows(25, "\u2514\u2500"));
  tmux->sendKey("Escape");
  ASSERT_TRUE(gone("\u2514\u2500")) << tmux->captureJoined();
  EXPECT_TRUE(rowShows(ROW_FIRST_DATE, ": 150324"));
  end();
}

} // namespace
