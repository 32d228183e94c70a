// Reads of records another process holds locked (qubrec lock): the wait
// with its message in lock mode 1 (a box around row 24: frame on rows 21 to
// 23, the text on row 22), the statuses of modes 0 and 2,
// and the records passed over by a multi-record step.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "record_fixture.h"
#include "records/recordmanager.h"
#include "recman.h"

namespace {

using recman_test::SpecBuilder;
using testing_support::ChildProcess;

constexpr std::int16_t FILE_REBUTS = 600;
const std::string QUBREC = std::string(LSTCOBRA_BIN_DIR) + "/qubrec";
const char* const LOCK_MESSAGE = "FITXER BLOQUEJAT. ESPEREU UN MOMENT.";

std::string makeRecord(int n) {
    std::string r = "R" + std::to_string(1000 + n);
    r.resize(32, static_cast<char>('a' + n));
    return r;
}

class LockWait : public testing_support::RecordFiles {
protected:
    void SetUp() override {
        RecordFiles::SetUp();
        file = hostFile("DADES/Rebuts.dat");
        std::vector<std::string> records;
        for (int i = 1; i <= 5; ++i) records.push_back(makeRecord(i));
        ASSERT_EQ(testing_support::makeRecordFile(file, SpecBuilder(32).key({{1, 5, 0}}).build(), records), 0);
        ASSERT_EQ(open(FILE_REBUTS, "DADES\\Rebuts", record, sizeof record), 0);
        for (int i = 1; i <= 5; ++i) {
            ASSERT_EQ(find(makeRecord(i).substr(0, 5), 0), 0);
            positions[i] = recordPosition(FILE_REBUTS, 0);
            ASSERT_NE(positions[i], 0);
        }
        ASSERT_EQ(find(makeRecord(1).substr(0, 5), 0), 0);
    }
    // Another process holds record i locked until it is killed.
    std::unique_ptr<ChildProcess> holdLock(int i) {
        auto child = std::make_unique<ChildProcess>(
            std::vector<std::string>{QUBREC, "lock", file, std::to_string(positions[i]), "60"});
        EXPECT_TRUE(child->started());
        EXPECT_EQ(child->readLine(10000), "locked " + std::to_string(positions[i]));
        return child;
    }
    std::int16_t find(const std::string& key, std::int16_t mode) {
        std::int16_t status = -1;
        findByKey(FILE_REBUTS, 0, key, mode, status);
        return status;
    }
    std::int16_t step(std::int16_t count) {
        std::int16_t status = -1;
        stepRecords(FILE_REBUTS, count, status);
        return status;
    }
    void lockMode(const char* command) {
        std::int16_t status = -1;
        setLockMode(FILE_REBUTS, command, status);
        ASSERT_EQ(status, 0);
    }
    std::string current() const { return std::string(reinterpret_cast<const char*>(record), 32); }

    std::string file;
    std::int32_t positions[6] = {};
    unsigned char record[DATA_BUFFER_SIZE] = {};
};

TEST_F(LockWait, TheMessageComesAfterTheFirstWaitStaysWhileHeldAndGoesAfterTheRead) {
    fillPattern();
    const std::vector<std::string> before = screenText();
    auto holder = holdLock(3);
    lockMode("a");

    // Random draws spread over the range; each wait is noted with the row
    // the message is on, and after the fourth wait the holder goes away.
    const double draws[] = {0.0, 0.99995, 0.25, 0.00004, 0.5};
    std::size_t drawn = 0;
    platform::setRandomHook([&] { return draws[drawn++ % 5]; });
    std::vector<int> waits;
    std::vector<std::string> row22AtWait;
    platform::setSleepHook([&](int ms) {
        waits.push_back(ms);
        row22AtWait.push_back(screenText()[21]);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (waits.size() == 4) holder->kill();
    });

    EXPECT_EQ(find(makeRecord(3).substr(0, 5), 0), 0);
    EXPECT_EQ(current(), makeRecord(3));
    ASSERT_EQ(waits.size(), 4u);
    for (std::size_t i = 0; i < waits.size(); ++i)
        EXPECT_EQ(waits[i], std::lround(10000.0 * draws[i] + 1.0)) << i;  // 1 to 10001 ms
    EXPECT_EQ(row22AtWait[0], before[21]);  // nothing shown before the first wait
    for (std::size_t i = 1; i < row22AtWait.size(); ++i)
        EXPECT_NE(row22AtWait[i].find(LOCK_MESSAGE), std::string::npos) << row22AtWait[i];
    EXPECT_EQ(screenText(), before);  // gone, and the screen under it back
}

TEST_F(LockWait, StepsWaitTooAndOtherModesDoNot) {
    auto holder = holdLock(2);
    std::vector<int> waits;
    platform::setRandomHook([] { return 0.0; });
    platform::setSleepHook([&](int ms) { waits.push_back(ms); });

    // Lock mode 0 reads without locks: the lock is no obstacle.
    lockMode("d");
    EXPECT_EQ(step(1), 0);
    EXPECT_EQ(current(), makeRecord(2));
    // Lock mode 2: the status goes back at once, the record stays as it was.
    lockMode("b");
    ASSERT_EQ(find(makeRecord(1).substr(0, 5), 0), 0);
    EXPECT_EQ(find(makeRecord(2).substr(0, 5), 0), STATUS_RECORD_LOCKED);
    EXPECT_EQ(current(), makeRecord(1));
    ASSERT_EQ(find(makeRecord(1).substr(0, 5), 0), 0);
    EXPECT_EQ(step(1), STATUS_RECORD_LOCKED);
    EXPECT_EQ(current(), makeRecord(1));
    // The records passed over by a step of several are read without a lock;
    // only the last one is locked.
    ASSERT_EQ(find(makeRecord(1).substr(0, 5), 0), 0);
    EXPECT_EQ(step(2), 0);
    EXPECT_EQ(current(), makeRecord(3));
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(screenText()[21].find(LOCK_MESSAGE), std::string::npos);

    // Lock mode 1 on a step backwards onto the held record: it waits until
    // the holder goes.
    lockMode("a");
    platform::setSleepHook([&](int ms) {
        waits.push_back(ms);
        if (waits.size() == 2) holder->kill();
    });
    EXPECT_EQ(step(-1), 0);
    EXPECT_EQ(current(), makeRecord(2));
    EXPECT_EQ(waits, (std::vector<int>{1, 1}));
}

TEST_F(LockWait, WithoutAWindowSaveFileTheMessageIsStillShownAndTakenAway) {
    session.tempDir = dir.path() + "/missing/";
    fillPattern();
    const std::vector<std::string> before = screenText();
    auto holder = holdLock(3);
    lockMode("a");
    platform::setRandomHook([] { return 0.0; });
    std::vector<std::string> row22AtWait;
    platform::setSleepHook([&](int) {
        row22AtWait.push_back(screenText()[21]);
        if (row22AtWait.size() == 3) holder->kill();
    });
    EXPECT_EQ(find(makeRecord(3).substr(0, 5), 0), 0);
    ASSERT_EQ(row22AtWait.size(), 3u);
    EXPECT_EQ(row22AtWait[0], before[21]);
    EXPECT_EQ(row22AtWait[1].find(LOCK_MESSAGE), 0u) << row22AtWait[1];
    EXPECT_EQ(row22AtWait[2].find(LOCK_MESSAGE), 0u) << row22AtWait[2];
    EXPECT_EQ(screenText(), before);
}

TEST_F(LockWait, TheLockMessageInEachLanguage) {
    struct Case {
        const char* code;
        const char* text;
    };
    const Case cases[] = {
        {"SPA", "FICHERO BLOQUEADO. ESPERE UN MOMENTO."},
        {"GLG", "FICHEIRO BLOQUEADO. ESPERE UM MOMENTO."},
        {"OCI", "FICH\xD4R BLOQUEJAT. ESPERATZ UN MOMENT."},
        {"CAT", LOCK_MESSAGE},
        {"XX ", LOCK_MESSAGE},
    };
    platform::setRandomHook([] { return 0.0; });
    lockMode("a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        session.languageCode = c.code;
        ASSERT_EQ(find(makeRecord(1).substr(0, 5), 0), 0);  // our own lock moves off record 4
        auto holder = holdLock(4);
        std::string shown;
        int waits = 0;
        platform::setSleepHook([&](int) {
            if (++waits == 2) {
                shown = screenText()[21];
                holder->kill();
            }
        });
        EXPECT_EQ(find(makeRecord(4).substr(0, 5), 0), 0);
        EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
    }
}

}  // namespace
