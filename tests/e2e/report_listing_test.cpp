// The collections listing through real data files: each case's whole print
// file is compared with its golden file under tests/golden/report/.
#include <gtest/gtest.h>

#include "report_fixture.h"

using namespace testing_support;

namespace {

// n receipts of building 1, unit 1, collected on consecutive days of 2024.
std::vector<std::string> receipts(int n, int building = 1) {
    std::vector<std::string> r;
    for (int i = 0; i < n; ++i) {
        int day = 1 + i % 28, month = 1 + (i / 28) % 12;
        char date[9];
        std::snprintf(date, sizeof date, "2024%02d%02d", month, day);
        r.push_back(collectionRecord(building, 1 + i % 3, date, date, 1000 + i, i % 5 == 4 ? 'D' : 'C'));
    }
    return r;
}

const std::vector<std::string> ONE_BUILDING = {buildingRecord(1, "C/ de la Merc\x8A, 12")};
const std::vector<std::string> THREE_UNITS = {
    unitRecord(1, 1, "N\xA3ria Puigdom\x8Anech", "1r 1a"),
    unitRecord(1, 2, "Jordi Castell\x85", "1r 2a"),
    unitRecord(1, 3, "Montserrat Sol\x82", "2n 1a"),
};

struct PagingCase {
    const char* name;
    int receipts;
};

class Paging : public ::testing::TestWithParam<PagingCase> {};

// 55 lines fill the first page, the 56th starts page 2; with 52 lines on the
// last page the totals follow on it, with 53 they go to a new page.
TEST_P(Paging, PagesAndTotals) {
    ReportInstallation inst;
    inst.load(ONE_BUILDING, THREE_UNITS, receipts(GetParam().receipts));
    expectGolden(std::string("report/") + GetParam().name + ".txt", inst.listing("01/01/2024", "31/12/2024", 1, 1));
}

INSTANTIATE_TEST_SUITE_P(Report, Paging,
                         ::testing::Values(PagingCase{"lines55", 55}, PagingCase{"lines56", 56},
                                           PagingCase{"last52", 55 + 52}, PagingCase{"last53", 55 + 53}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Report, OneBuildingOnlyStopsAtTheNext) {
    ReportInstallation inst;
    inst.load({buildingRecord(1, "Pl. de Catalunya, 1"), buildingRecord(2, "Pg. de Gr\x85" "cia, 2"),
               buildingRecord(3, "C/ Major, 3")},
              {unitRecord(1, 1, "A", "1"), unitRecord(2, 1, "B", "1"), unitRecord(3, 1, "C", "1")},
              {collectionRecord(1, 1, "20240101", "20240110", 100, 'C'),
               collectionRecord(2, 1, "20240101", "20240110", 200, 'C'),
               collectionRecord(2, 1, "20240201", "20240210", 300, 'D'),
               collectionRecord(3, 1, "20240101", "20240110", 400, 'C')});
    expectGolden("report/one_building.txt", inst.listing("010124", "311224", 2, 2));
}

// The title names both dates, also when they are the same day a century
// apart, and the receipts' dates of both centuries print as they are.
TEST(Report, DatesACenturyApart) {
    ReportInstallation inst;
    inst.load({buildingRecord(1, "C/ Major, 1")}, {unitRecord(1, 1, "A", "1")},
              {collectionRecord(1, 1, "19990101", "19990101", 100, 'C'),
               collectionRecord(1, 1, "20990101", "20990101", 200, 'D')});
    const std::string listing = inst.listing("01/01/1999", "01/01/2099", 1, 1);
    EXPECT_NE(listing.find("ENTRE 1/1/1999   I 1/1/2099"), std::string::npos) << listing;
    EXPECT_NE(listing.find("1/1/1999  , 0 \r\n 101 ,1/1/1999"), std::string::npos) << listing;
    EXPECT_NE(listing.find("1/1/2099  , 0 \r\n 101 ,1/1/2099"), std::string::npos) << listing;
}

// A receipt of a building that does not exist, of a unit that does not
// exist, and of a building whose units have their own addresses, with and
// without its unit. A missing building after a flagged one must not show
// the earlier unit's address or receipt number.
TEST(Report, MissingBuildingsAndUnitsAndFlaggedBuildings) {
    ReportInstallation inst;
    inst.load({buildingRecord(1, "C/ Nou, 1"), buildingRecord(2, "Rbla. Catalunya, 20", true)},
              {unitRecord(1, 1, "Pere Mart\xA1", "Baixos"), unitRecord(2, 1, "Anna Roig", "1r", "C/ de l'Or, 5")},
              {collectionRecord(1, 1, "20240105", "20240110", 1000, 'C'),
               collectionRecord(1, 9, "20240105", "20240110", 2000, 'C'),   // unit missing
               collectionRecord(2, 1, "20240105", "20240110", 3000, 'C'),   // flagged, unit present
               collectionRecord(2, 7, "20240105", "20240110", 4000, 'D'),   // flagged, unit missing
               collectionRecord(5, 3, "20240105", "20240110", 5000, 'C')}); // building missing
    expectGolden("report/missing.txt", inst.listing("01/01/2024", "31/01/2024", 0, 9999));
}

// Several receipts in a row of the same unit, found or missing, of a flagged
// building and of a missing one: each line as if every receipt had looked
// its building and unit up anew.
TEST(Report, ReceiptsInARowOfOneUnitOrOneMissingBuilding) {
    ReportInstallation inst;
    inst.load({buildingRecord(2, "Rbla. Catalunya, 20", true), buildingRecord(4, "C/ Nou, 1")},
              {unitRecord(2, 1, "Anna Roig", "1r", "C/ de l'Or, 5"), unitRecord(2, 3, "Pau Serra", "3r", "C/ Gran, 9"),
               unitRecord(4, 2, "Pere Mart\xA1", "Baixos")},
              {collectionRecord(2, 1, "20240105", "20240110", 1000, 'C'),
               collectionRecord(2, 1, "20240205", "20240210", 1100, 'D'),
               collectionRecord(2, 2, "20240105", "20240110", 2000, 'C'),   // unit missing
               collectionRecord(2, 2, "20240205", "20240210", 2100, 'C'),   // the same again
               collectionRecord(2, 3, "20240105", "20240110", 2500, 'C'),
               collectionRecord(3, 1, "20240105", "20240110", 3000, 'C'),   // building missing
               collectionRecord(3, 1, "20240205", "20240210", 3100, 'D'),
               collectionRecord(3, 2, "20240105", "20240110", 3200, 'C'),
               collectionRecord(4, 2, "20240105", "20240110", 4000, 'C'),
               collectionRecord(4, 2, "20240205", "20240210", 4100, 'C')});
    expectGolden("report/in_a_row.txt", inst.listing("01/01/2024", "31/12/2024", 0, 9999));
}

// Only kind "P" in states "C" and "D" between the two dates (both included).
TEST(Report, KindsStatesAndDateBoundaries) {
    ReportInstallation inst;
    inst.load(ONE_BUILDING, THREE_UNITS,
              {collectionRecord(1, 1, "20240101", "20240301", 101, 'C'),           // first day: listed
               collectionRecord(1, 1, "20240101", "20240229", 102, 'C'),           // day before: not
               collectionRecord(1, 2, "20240101", "20240331", 103, 'D'),           // last day: listed
               collectionRecord(1, 2, "20240101", "20240401", 104, 'C'),           // day after: not
               collectionRecord(1, 3, "20240101", "20240315", 105, 'C', 'V'),      // kind V: not
               collectionRecord(1, 3, "20240102", "20240315", 106, 'P'),           // state P: not
               collectionRecord(1, 3, "20240103", "20240315", 107, 'I'),           // state I: not
               collectionRecord(1, 3, "20240104", "20240315", 108, 'D')});         // listed
    expectGolden("report/kinds_states.txt", inst.listing("1/3/2024", "31/3/2024", 1, 1));
}

TEST(Report, TranslatedHeadings) {
    ReportInstallation inst("SPA");
    inst.load(ONE_BUILDING, THREE_UNITS,
              {collectionRecord(1, 1, "20240101", "20240110", 12345, 'C'),
               collectionRecord(1, 2, "20240101", "20240110", 500, 'D')});
    expectGolden("report/spanish.txt", inst.listing("01/01/2024", "31/12/2024", 1, 1));
}

// 123.45 collected and 5.00 returned; a negative amount, and amounts too
// wide for the column, which show as the "!" fill.
TEST(Report, AmountsNegativeAndTooLarge) {
    ReportInstallation inst;
    inst.load(ONE_BUILDING, THREE_UNITS,
              {collectionRecord(1, 1, "20240101", "20240110", 12345, 'C'),
               collectionRecord(1, 1, "20240102", "20240110", 500, 'D'),
               collectionRecord(1, 2, "20240103", "20240110", -2550, 'C'),
               collectionRecord(1, 2, "20240104", "20240110", 2147483647, 'C'),
               collectionRecord(1, 3, "20240105", "20240110", -2147483647 - 1, 'D')});
    expectGolden("report/amounts.txt", inst.listing("01/01/2024", "31/12/2024", 1, 1));
}

// Totals too long for their picture are printed whole, growing to the left
// of it; a detail amount too long for its picture is the "!" fill, never a
// cut number.
TEST(Report, TotalsArePrintedWholeAndDetailsNeverCut) {
    struct Case {
        const char* name;
        std::vector<std::string> receipts;
        const char* detail;  // an item expected among the detail lines
        const char* totals;  // the two totals' items
    };
    const Case cases[] = {
        {"separated collected, plain returned",
         {collectionRecord(1, 1, "20240101", "20240110", 2147483647, 'C'),
          collectionRecord(1, 1, "20240102", "20240110", 2147483647, 'C'),
          collectionRecord(1, 2, "20240103", "20240110", 2147483647, 'C'),
          collectionRecord(1, 2, "20240104", "20240110", 343039066, 'C'),
          collectionRecord(1, 3, "20240105", "20240110", 1234567890, 'D')},
         " 126 ,!!!!!!!!!!, 1 ",
         " 110 ,67.854.900,07, 0 \r\n 125 ,12345678,90, 1 "},
        {"plain that fits stays, returned fill",
         {collectionRecord(1, 1, "20240101", "20240110", 123456789, 'C'),
          collectionRecord(1, 1, "20240102", "20240110", -2147483647 - 1, 'D'),
          collectionRecord(1, 2, "20240103", "20240110", -2147483647 - 1, 'D'),
          collectionRecord(1, 2, "20240104", "20240110", -2147483647 - 1, 'D'),
          collectionRecord(1, 3, "20240105", "20240110", -2147483647 - 1, 'D'),
          collectionRecord(1, 3, "20240106", "20240110", -2147483647 - 1, 'D')},
         " 113 ,1234567,89, 1 ",
         " 113 ,1234567,89, 0 \r\n 126 ,!!!!!!!!!!, 1 "},
    };
    for (const auto& c : cases) {
        ReportInstallation inst;
        inst.load(ONE_BUILDING, THREE_UNITS, c.receipts);
        const std::string listing = inst.listing("01/01/2024", "31/12/2024", 1, 1);
        EXPECT_NE(listing.find(std::string(c.detail) + "\r\n"), std::string::npos) << c.name << "\n" << listing;
        EXPECT_NE(listing.find(std::string(" 90 ,TOTAL, 0 \r\nJUSD\r\n") + c.totals + "\r\n"), std::string::npos)
            << c.name << "\n" << listing;
    }
}

TEST(Report, NothingToListWritesOnlyTheDevice) {
    ReportInstallation inst;
    inst.load(ONE_BUILDING, THREE_UNITS, {collectionRecord(1, 1, "20240101", "20240110", 100, 'C', 'V')});
    EXPECT_EQ(inst.listing("01/01/2024", "31/12/2024", 1, 1), "DEVICEPANTALLA\r\n");
}

}  // namespace
