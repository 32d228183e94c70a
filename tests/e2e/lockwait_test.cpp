// Reads of records another process holds locked (qubrec lock): the wait
// with its message in lock mode 1 (a box around row 24: frame on rows 21 to
// 23, the text on row 22), Escape and the time limit giving it up, the
// statuses of modes 0 and 2, the records passed over by a multi-record step;
// the open of a file a bulk load holds (qubrec load).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "input/console_input.h"
#include "record_fixture.h"
#include "records/recordui.h"
#include "records/recordmanager.h"
#include "recman.h"

namespace {

using recman_test::SpecBuilder;
using testing_support::ChildProcess;

constexpr std::int16_t FILE_REBUTS = 600;
const std::string QUBREC = std::string(LSTCOBRA_BIN_DIR) + "/qubrec";
const char* const LOCK_MESSAGE = "FITXER BLOQUEJAT. ESPEREU UN MOMENT.";
const char* const ESCAPE_TEXT = "ESC DEIXA D'ESPERAR.";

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

TEST_F(LockWait, TheMessageIsUpFromTheFirstWaitStaysWhileHeldAndGoesAfterTheRead) {
    fillPattern();
    const std::vector<std::string> before = screenText();
    auto holder = holdLock(3);
    lockMode("a");

    // Random draws spread over the range; each retry's wait (slept in short
    // slices between looks at the keyboard) is summed, the row the message
    // is on noted at every slice, and in the fourth wait the holder goes away.
    const double draws[] = {0.0, 0.99995, 0.25, 0.00004, 0.5};
    std::vector<int> waits;
    platform::setRandomHook([&] {
        waits.push_back(0);
        return draws[(waits.size() - 1) % 5];
    });
    std::vector<std::string> row22AtSleep;
    std::vector<int> slices;
    platform::setSleepHook([&](int ms) {
        waits.back() += ms;
        slices.push_back(ms);
        row22AtSleep.push_back(screenText()[21]);
        if (waits.size() == 4) holder->kill();
    });

    EXPECT_EQ(find(makeRecord(3).substr(0, 5), 0), 0);
    EXPECT_EQ(current(), makeRecord(3));
    ASSERT_EQ(waits.size(), 4u);
    for (std::size_t i = 0; i < waits.size(); ++i)
        EXPECT_EQ(waits[i], std::lround(10000.0 * draws[i] + 1.0)) << i;  // 1 to 10001 ms
    for (int ms : slices) EXPECT_LE(ms, RECORD_WAIT_POLL_MS);
    for (const std::string& row : row22AtSleep) {
        EXPECT_NE(row.find(LOCK_MESSAGE), std::string::npos) << row;  // from the first wait on
        EXPECT_NE(row.find(ESCAPE_TEXT), std::string::npos) << row;
    }
    EXPECT_EQ(screenText(), before);  // gone, and the screen under it back
    EXPECT_FALSE(lockWaitGivenUp);
}

// Escape or Ctrl+C typed during the wait gives it up: the read ends with the
// lock's status and the record as it was. Other keys are dropped, also
// those typed as the wait ends.
TEST_F(LockWait, EscapeGivesTheWaitUpAndOtherKeysAreDropped) {
    struct Case {
        const char* name;
        std::vector<InputEvent> typed;  // at the third slice
        bool givesUp;
    };
    auto key = [](unsigned char c) {
        InputEvent e;
        e.kind = EVENT_KEY;
        e.character = c;
        return e;
    };
    InputEvent down;
    down.kind = EVENT_KEY;
    down.scanCode = 0x50;
    InputEvent click;
    click.kind = EVENT_MOUSE_RELEASE;
    click.button = 1;
    click.row = 5;
    click.column = 5;
    const Case cases[] = {
        {"Escape", {key('x'), key(27)}, true},
        {"Ctrl+C", {key(3)}, true},
        {"other keys and a click", {key('x'), down, click, key('\r')}, false},
    };
    fillPattern();
    const std::vector<std::string> before = screenText();
    platform::setRandomHook([] { return 0.05; });  // 501 ms: six slices
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lockMode("a");
        ASSERT_EQ(find(makeRecord(1).substr(0, 5), 0), 0);
        auto holder = holdLock(4);
        int slices = 0;
        platform::setSleepHook([&](int) {
            ++slices;
            if (slices == 3)
                for (const InputEvent& e : c.typed) queueInputEvent(e);
            // The holder goes after the slice in which the keys came.
            if (slices == 4 && !c.givesUp) holder->kill();
        });
        const std::int16_t status = find(makeRecord(4).substr(0, 5), 0);
        if (c.givesUp) {
            EXPECT_EQ(status, STATUS_RECORD_LOCKED);
            EXPECT_EQ(current(), makeRecord(1));
            EXPECT_TRUE(lockWaitGivenUp && lockWaitGivenUpByUser);
            EXPECT_LT(slices, 5);  // at the next look at the keyboard
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(current(), makeRecord(4));
            EXPECT_FALSE(lockWaitGivenUp);
        }
        EXPECT_EQ(screenText(), before);
        KeyCode code = 0;
        std::int16_t button = 0, row = 0, column = 0;
        pollKey(code, button, row, column);
        EXPECT_EQ(code, 0);  // nothing typed during the wait is left
        EXPECT_EQ(button, 0);
        holder.reset();
        lockWaitGivenUp = lockWaitGivenUpByUser = false;
    }
}

// With a time limit (lstcobra-report --wait) the wait gives up by itself
// once it has run out; 0 fails at once, without a message.
TEST_F(LockWait, ATimeLimitGivesTheWaitUp) {
    auto holder = holdLock(3);
    lockMode("a");
    platform::setRandomHook([] { return 0.5; });  // 5001 ms between tries
    for (int limit : {0, 300}) {
        SCOPED_TRACE(limit);
        lockWaitLimitMs = limit;
        int slept = 0;
        std::string row22;
        platform::setSleepHook([&](int ms) {
            slept += ms;
            row22 = screenText()[21];
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        });
        EXPECT_EQ(find(makeRecord(3).substr(0, 5), 0), STATUS_RECORD_LOCKED);
        EXPECT_TRUE(lockWaitGivenUp);
        EXPECT_FALSE(lockWaitGivenUpByUser);
        if (limit == 0) {
            EXPECT_EQ(slept, 0);
        } else {
            EXPECT_GE(slept, limit - RECORD_WAIT_POLL_MS);
            EXPECT_LE(slept, limit);
            EXPECT_NE(row22.find(LOCK_MESSAGE), std::string::npos) << row22;
        }
        EXPECT_EQ(screenText()[21].find(LOCK_MESSAGE), std::string::npos);
    }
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
    for (const std::string& row : row22AtWait) EXPECT_EQ(row.find(LOCK_MESSAGE), 0u) << row;
    EXPECT_EQ(screenText(), before);
}

// The open of a file a bulk load holds (at start-up) waits with the message
// up from the first try; when the load ends the file opens, and Escape
// ends the program at once, without the open's failure message and its key.
TEST_F(LockWait, AnOpenWaitsForABulkLoadAndEscapeEndsTheProgram) {
    const std::string loaded = hostFile("DADES/Carrega.dat");
    ASSERT_EQ(testing_support::makeRecordFile(loaded, SpecBuilder(32).key({{1, 5, 0}}).build(), {makeRecord(1)}), 0);
    constexpr std::int16_t FILE_CARREGA = 601;
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "the load ends");
        fillPattern();
        const std::vector<std::string> before = screenText();
        ChildProcess load({QUBREC, "load", loaded}, true);
        ASSERT_EQ(testing_support::waitUntilFileHeld(loaded), STATUS_FILE_LOCKED);
        std::vector<std::string> row22AtSleep;
        platform::setSleepHook([&](int) {
            row22AtSleep.push_back(screenText()[21]);
            if (row22AtSleep.size() == 2) {
                if (escape) queueKeyCharacter(27);
                else load.kill();
            }
        });
        int keyWaits = 0;
        setMemoryInputIdleHook([&] { ++keyWaits; });
        unsigned char buffer[DATA_BUFFER_SIZE] = {};
        if (escape) {
            EXPECT_THROW(open(FILE_CARREGA, "DADES\\Carrega", buffer, sizeof buffer), testing_support::ProgramEnded);
            EXPECT_EQ(findSlot(FILE_CARREGA), -MAX_OPEN_FILES);  // nothing left open
        } else {
            EXPECT_EQ(open(FILE_CARREGA, "DADES\\Carrega", buffer, sizeof buffer), 0);
        }
        EXPECT_EQ(keyWaits, 0);
        ASSERT_GE(row22AtSleep.size(), 2u);
        for (const std::string& row : row22AtSleep) EXPECT_NE(row.find(LOCK_MESSAGE), std::string::npos) << row;
        EXPECT_EQ(screenText(), before);
        setMemoryInputIdleHook(nullptr);
        std::int16_t status = 0;
        resetRecordFiles(status);
    }
}

TEST_F(LockWait, TheLockMessageInEachLanguage) {
    struct Case {
        const char* code;
        const char* text;
    };
    const Case cases[] = {
        {"SPA", "FICHERO BLOQUEADO. ESPERE UN MOMENTO. ESC DEJA DE ESPERAR."},
        {"GLG", "FICHEIRO BLOQUEADO. ESPERE UM MOMENTO. ESC DEIXA DE ESPERAR."},
        {"OCI", "FICH\xD4R BLOQUEJAT. ESPERATZ UN MOMENT. ESC DEISHE D'ESPERAR."},
        {"CAT", "FITXER BLOQUEJAT. ESPEREU UN MOMENT. ESC DEIXA D'ESPERAR."},
        {"XX ", "FITXER BLOQUEJAT. ESPEREU UN MOMENT. ESC DEIXA D'ESPERAR."},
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
