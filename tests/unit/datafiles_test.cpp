// The open-file table against real record files: file names and extensions,
// creation from the dictionary, the table's limits, key lengths from the
// statistics, the reset, and what an open that fails shows before the
// program ends.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "input/console_input.h"
#include "platform/files.h"
#include "record_fixture.h"
#include "records/recordmanager.h"
#include "recman.h"
#include "report/listing.h"
#include "report/collections.h"

namespace {

using recman_test::SpecBuilder;
using testing_support::ChildProcess;
using testing_support::ProgramEnded;

namespace fs = std::filesystem;

const std::string SIMPLE_SPEC = SpecBuilder(24).key({{1, 4, 0}}).build();

class DataFiles : public testing_support::RecordFiles {
protected:
    unsigned char record[DATA_BUFFER_SIZE] = {};
};

// Each case opens a path for which no data file exists, so the open builds the file from the
// dictionary named by the last path component up to its first dot. A last component without a dot
// gets ".dat" on the host; one with a dot is kept whole.
TEST_F(DataFiles, FileNameExtensionAndCreationFromTheDictionary) {
    struct Case {
        const char* path;        // as given, under the root
        const char* dictionary;  // ddf\<name>.xdf the create reads
        const char* created;     // the host file that must appear
    };
    // For example, "DADES\\a.b.c" reads the dictionary "a" but creates "DADES/a.b.c" as given.
    // "DA.DES\\Fitxer" still gets ".dat", because only the last component is looked at for a dot.
    const Case cases[] = {
        {"DADES\\CobramV", "CobramV", "DADES/CobramV.dat"},
        {"DADES\\Rebuts.tmp", "Rebuts", "DADES/Rebuts.tmp"},
        {"DADES\\a.b.c", "a", "DADES/a.b.c"},
        {"DA.DES\\Fitxer", "Fitxer", "DA.DES/Fitxer.dat"},  // a dot in a directory is no extension
        {"DADES/Barra.x", "Barra", "DADES/Barra.x"},
    };
    // The dotted directory is made up front, so its case only tests how the name is read and not
    // whether the directory exists.
    dir.write("root/DA.DES/.keep", "");
    // The record is 40 bytes long. Key 0 has a 3-byte and a 2-byte binary segment, so the slot's
    // key buffer must come out 5 bytes long. Key 1 has a single 6-byte segment.
    const std::string spec = SpecBuilder(40).key({{1, 3, 0}, {9, 2, RM_SEGMENT_BINARY}}).key({{20, 6, 0}}).build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        writeDictionary(c.dictionary, spec);
        ASSERT_EQ(open(FILE_COBRAM, c.path, record, sizeof record), 0);
        EXPECT_TRUE(fs::is_regular_file(hostFile(c.created)));
        const FileSlot& slot = fileSlots[findSlot(FILE_COBRAM)];
        EXPECT_EQ(slot.recordLength, 40);
        EXPECT_EQ(slot.keyBuffer, std::string(5, '\0'));  // key 0: 3 + 2 bytes
        EXPECT_EQ(slot.currentKey, 0);
        EXPECT_EQ(slot.lockMode, 0);
        EXPECT_EQ(slot.recordAddress, record);
        std::int16_t status = -1;
        // The reset closes the file between cases. The same code FILE_COBRAM is reused, and
        // without the reset the next open would be refused as already open.
        resetRecordFiles(status);
        ASSERT_EQ(status, 0);
    }
    // The cases that keep their own extension must not also get ".dat" added, and "a.b.c" must not
    // be cut down to its dictionary name.
    EXPECT_FALSE(fs::exists(hostFile("DADES/Rebuts.tmp.dat")));
    EXPECT_FALSE(fs::exists(hostFile("DADES/a.dat")));
}

TEST_F(DataFiles, AnExistingFileIsOpenedAsItIs) {
    ASSERT_EQ(testing_support::makeRecordFile(hostFile("DADES/FinquesV.dat"), SIMPLE_SPEC,
                                              {std::string("0001") + std::string(20, 'a')}),
              0);
    // No dictionary: an existing file needs none.
    ASSERT_EQ(open(FILE_FINQUES, "DADES\\FinquesV", record, sizeof record), 0);
    std::int16_t status = -1;
    // The found record lands in the buffer the open registered, so its first six bytes show the
    // key "0001" and the start of the 'a' filler.
    findByKey(FILE_FINQUES, 0, "0001", 0, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 6), "0001aa");
}

// A refused second open must change nothing in the slot the first open filled. Each field is
// compared with a copy taken before the refused call, including the lock mode set by "b".
TEST_F(DataFiles, ASecondOpenOfACodeGives1002AndLeavesTheSlot) {
    writeDictionary("FinquesV", SIMPLE_SPEC);
    writeDictionary("Altre", SpecBuilder(8).key({{1, 2, 0}}).build());
    ASSERT_EQ(open(FILE_FINQUES, "DADES\\FinquesV", record, sizeof record), 0);
    const int slotNumber = findSlot(FILE_FINQUES);
    // findSlot gives a positive slot number for a code that is open. The later tests show zero or
    // a negative number otherwise.
    ASSERT_GT(slotNumber, 0);
    std::int16_t status = 0;
    setLockMode(FILE_FINQUES, "b", status);
    const FileSlot before = fileSlots[slotNumber];

    unsigned char other[DATA_BUFFER_SIZE];
    EXPECT_EQ(open(FILE_FINQUES, "DADES\\Altre", other, sizeof other), STATUS_ALREADY_OPEN);
    const FileSlot& after = fileSlots[slotNumber];
    EXPECT_EQ(after.fileCode, FILE_FINQUES);
    EXPECT_EQ(after.recordAddress, record);
    EXPECT_EQ(after.recordLength, before.recordLength);
    EXPECT_EQ(after.keyBuffer, before.keyBuffer);
    EXPECT_EQ(after.lockMode, 2);
    // The position block is compared byte by byte, so the refused open cannot have touched the
    // record manager's handle for the file already open.
    EXPECT_EQ(std::memcmp(after.positionBlock, before.positionBlock, sizeof before.positionBlock), 0);
    // The refused open never reaches the create step, even though a dictionary for "Altre" exists.
    EXPECT_FALSE(fs::exists(hostFile("DADES/Altre.dat")));
}

// Every code opens the same dictionary-built file, so only the table's limits decide the outcome.
TEST_F(DataFiles, FortyCodesFillTheTableFromTheTopAndTheFortyFirstGets1003) {
    writeDictionary("Comu", SIMPLE_SPEC);
    // With the table empty, a code that is not found gives minus the highest free slot, here
    // -MAX_OPEN_FILES.
    EXPECT_EQ(findSlot(1), -MAX_OPEN_FILES);
    for (int i = 1; i <= MAX_OPEN_FILES; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(open(static_cast<std::int16_t>(100 + i), "DADES\\Comu", record, sizeof record), 0);
        // Slots fill from the top. The first open (i = 1) takes slot MAX_OPEN_FILES and the last
        // (i = MAX_OPEN_FILES) takes slot 1.
        EXPECT_EQ(findSlot(static_cast<std::int16_t>(100 + i)), MAX_OPEN_FILES + 1 - i);  // highest free slot
    }
    // With no free slot left, an unknown code gives 0 instead of a negative slot.
    EXPECT_EQ(findSlot(999), 0);
    EXPECT_EQ(open(999, "DADES\\Comu", record, sizeof record), STATUS_NO_FREE_SLOT);
    // The refused open records nothing, so the code is still not found.
    EXPECT_EQ(findSlot(999), 0);
    // Slot i holds the code opened in round MAX_OPEN_FILES + 1 - i. For forty slots, slot 1 holds
    // 140 and slot 40 holds 101.
    for (int i = 1; i <= MAX_OPEN_FILES; ++i) EXPECT_EQ(fileSlots[i].fileCode, 100 + MAX_OPEN_FILES + 1 - i);
    // Every one of the forty opens works.
    std::int16_t keyLength = 0, recordLength = 0;
    // Code 101 sits in the top slot and 140 in slot 1, so both ends of the table answer a
    // statistics request.
    readKeyInfo(101, 0, keyLength, recordLength);
    EXPECT_EQ(keyLength, 4);
    readKeyInfo(140, 0, keyLength, recordLength);
    EXPECT_EQ(recordLength, 24);
}

// The record is 30 bytes long. Key 0 is 2 bytes. Key 1 is 2 + 4 + 1 = 7 bytes over three segments,
// one of them collated. Key 2 is a 5-byte key that allows duplicates.
TEST_F(DataFiles, KeyLengthsAndRecordLengthFromTheStatistics) {
    std::string upper(256, '\0');
    // A 256-entry table that maps each byte to its upper-case form is given as the file's
    // collating sequence, for the collated segment to use.
    for (int i = 0; i < 256; ++i) upper[static_cast<std::size_t>(i)] = static_cast<char>(std::toupper(i));
    writeDictionary("Claus", SpecBuilder(30)
                                 .key({{1, 2, RM_SEGMENT_BINARY}})
                                 .key({{3, 2, 0}, {5, 4, RM_SEGMENT_COLLATED}, {9, 1, 0}})
                                 .key({{10, 5, RM_SEGMENT_DUPLICATES}})
                                 .collating(upper)
                                 .build());
    ASSERT_EQ(open(FILE_DEPARTA, "DADES\\Claus", record, sizeof record), 0);
    struct Case {
        std::int16_t keyNumber, keyLength;
    };
    // Key numbers with no key behind them (3, -1 and 24) give a key length of 0, but the record
    // length is still read as 30.
    for (const Case& c : {Case{0, 2}, Case{1, 7}, Case{2, 5}, Case{3, 0}, Case{-1, 0}, Case{24, 0}}) {
        SCOPED_TRACE(c.keyNumber);
        std::int16_t keyLength = -1, recordLength = -1;
        readKeyInfo(FILE_DEPARTA, c.keyNumber, keyLength, recordLength);
        EXPECT_EQ(keyLength, c.keyLength);
        EXPECT_EQ(recordLength, 30);
    }
    std::int16_t keyLength = -1, recordLength = -1;
    // Both outputs start at -1 and must come back as 0, so a file that is not open still sets
    // them.
    readKeyInfo(FILE_FINQUES, 0, keyLength, recordLength);  // not open
    EXPECT_EQ(keyLength, 0);
    EXPECT_EQ(recordLength, 0);
}

TEST_F(DataFiles, RefusedStatisticsGiveNoSizes) {
    // A position block the record manager does not know: both statistics
    // requests are refused, and no size is read from the unfilled buffer.
    writeDictionary("Comu", SIMPLE_SPEC);
    ASSERT_EQ(open(FILE_DEPARTA, "DADES\\Comu", record, sizeof record), 0);
    const int slot = findSlot(FILE_DEPARTA);
    ASSERT_GT(slot, 0);
    unsigned char saved[sizeof fileSlots[0].positionBlock];
    // The real position block is saved and put back before any check. This leaves the slot as the
    // open made it for whatever closes the files afterwards.
    std::memcpy(saved, fileSlots[slot].positionBlock, sizeof saved);
    // A block of spaces is the one the record manager does not know, which makes every statistics
    // request on this slot fail.
    std::memset(fileSlots[slot].positionBlock, ' ', sizeof saved);

    std::int16_t keyLength = -1, recordLength = -1;
    readKeyInfo(FILE_DEPARTA, 0, keyLength, recordLength);
    const std::string reply = readStatistics(slot);
    // Without statistics the key text is handed back unchanged, so "AB" compares as "AB".
    const std::string compared = keyCompareText("AB", FILE_DEPARTA);
    std::memcpy(fileSlots[slot].positionBlock, saved, sizeof saved);

    EXPECT_EQ(keyLength, 0);
    EXPECT_EQ(recordLength, 0);
    EXPECT_TRUE(reply.empty()) << reply.size() << " bytes";
    EXPECT_EQ(compared, "AB");
}

TEST_F(DataFiles, ResetEmptiesTheTableAndReleasesTheFiles) {
    writeDictionary("FinquesV", SIMPLE_SPEC);
    writeDictionary("CobramV", SIMPLE_SPEC);
    unsigned char other[DATA_BUFFER_SIZE];
    ASSERT_EQ(open(FILE_FINQUES, "DADES\\FinquesV", record, sizeof record), 0);
    ASSERT_EQ(open(FILE_COBRAM, "DADES\\CobramV", other, sizeof other), 0);
    std::int16_t status = -1;
    // The "+a" form leaves the lock-mode save stack at two entries. This gives the reset a
    // non-empty stack to leave alone.
    setLockMode(FILE_COBRAM, "+a", status);
    ASSERT_EQ(lockModeStack.size(), 2u);

    resetRecordFiles(status);
    EXPECT_EQ(status, 0);
    // Slot 0 is included, so the reset clears the whole table and not only the slots that were
    // used.
    for (int i = 0; i <= MAX_OPEN_FILES; ++i) {
        EXPECT_EQ(fileSlots[i].fileCode, 0);
        EXPECT_EQ(fileSlots[i].recordAddress, nullptr);
        EXPECT_EQ(fileSlots[i].recordLength, 0);
        EXPECT_TRUE(fileSlots[i].keyBuffer.empty());
        EXPECT_EQ(fileSlots[i].lockMode, 0);
        EXPECT_EQ(fileSlots[i].positionBlock[0], 0);
    }
    EXPECT_EQ(lockModeStack.size(), 2u);  // the save stack outlives the reset
    // After the reset, a read by a code that was open reports STATUS_NOT_OPEN instead of reaching
    // the record manager.
    findByKey(FILE_FINQUES, 0, "0001", 0, status);
    EXPECT_EQ(status, STATUS_NOT_OPEN);
    // The files were released: they open again.
    EXPECT_EQ(open(FILE_FINQUES, "DADES\\FinquesV", record, sizeof record), 0);
    // A reset with nothing open is fine too.
    resetRecordFiles(status);
    // A second reset in a row, with nothing open, must still report 0.
    resetRecordFiles(status);
    EXPECT_EQ(status, 0);
}

// A bulk load in a child process holds the data file. The open must keep retrying, with the
// locked-file message on screen, until the child is killed.
TEST_F(DataFiles, AFileHeldByABulkLoadIsTriedAgainEveryThreeSecondsWithTheMessageUp) {
    const std::string path = hostFile("DADES/CobramV.dat");
    ASSERT_EQ(testing_support::makeRecordFile(path, SIMPLE_SPEC, {}), 0);
    ChildProcess load({std::string(LSTCOBRA_BIN_DIR) + "/qubrec", "load", path}, true);
    ASSERT_TRUE(load.started());
    // Until the load holds the file, an open gets through.
    ASSERT_EQ(testing_support::waitUntilFileHeld(path), STATUS_FILE_LOCKED);

    // The sleeps are short slices between looks at the keyboard; the load
    // goes away in the middle of the second try's wait.
    int slept = 0;
    // messageUp starts true and is ANDed with each slice's look at the screen, so one slice
    // without the message makes it false.
    bool messageUp = true;
    const std::vector<std::string> before = screenText();
    platform::setSleepHook([&](int ms) {
        slept += ms;
        bool shown = false;
        for (const std::string& row : screenText()) shown = shown || row.find("FITXER BLOQUEJAT") != std::string::npos;
        messageUp = messageUp && shown;
        // At 4500 ms the second 3000 ms wait is half done. The load is killed there, so the try at
        // 6000 ms finds the file free.
        if (slept == 4500) load.kill();
    });
    ASSERT_EQ(open(FILE_COBRAM, "DADES\\CobramV", record, sizeof record), 0);
    // The first try fails and waits 3000 ms, and the second fails and waits another 3000 ms. The
    // third try, at 6000 ms, opens the file, so the sleeps add up to exactly 6000 ms.
    EXPECT_EQ(slept, 6000);
    EXPECT_TRUE(messageUp);
    EXPECT_EQ(screenText(), before);  // taken away once the file opened
}

TEST_F(DataFiles, AFileAnotherTerminalMakesMeanwhileIsOpened) {
    // Both terminals found the file missing; the other one makes it while
    // this one reads the dictionary. The create then finds it there.
    writeDictionary("CobramV", SIMPLE_SPEC);
    const std::string theirs = std::string("0007") + std::string(20, 'o');
    int made = 0;
    // The hook sees each file operation. The first time the dictionary CobramV.xdf is opened, it
    // makes the data file with one record, standing in for the other terminal.
    platform::setFileFaultHook([&](const char* operation, const std::string& path) {
        // made++ == 0 limits the making to the first dictionary open, so a second look at the
        // dictionary does not rebuild the file.
        if (std::string(operation) == "open" && path.find("CobramV.xdf") != std::string::npos && made++ == 0) {
            EXPECT_EQ(testing_support::makeRecordFile(hostFile("DADES/CobramV.dat"), SIMPLE_SPEC, {theirs}), 0);
        }
        return 0;
    });
    EXPECT_EQ(open(FILE_COBRAM, "DADES\\CobramV", record, sizeof record), 0);
    // The hook is removed before the read below, so later file calls go straight through.
    platform::setFileFaultHook(nullptr);
    EXPECT_EQ(made, 1);
    std::int16_t status = -1;
    findByKey(FILE_COBRAM, 0, "0007", 0, status);
    // The key "0007" exists only in the file the hook made. Finding it proves the create opened
    // that file instead of replacing it.
    EXPECT_EQ(status, 0);  // their file, not a new empty one
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record), theirs.size()), theirs);
}

// The open failures: the message box around row 12 (its frame from row 9
// down, the text from row 10), a key, the program ends.
class OpenFailure : public DataFiles {
protected:
    // Holds what one failing open showed: whether the program ended, the screen and count of key
    // waits, and how many bells rang.
    struct Seen {
        bool ended = false;
        std::vector<std::string> screenAtKeyWait;
        int keyWaits = 0;
        int bells = 0;
    };
    // Opens the file with a key already typed (which the wait must discard),
    // and notes the screen when the key is waited for.
    Seen openAndEnd(std::int16_t code, const std::string& relative) {
        Seen seen;
        // The 'x' is queued before the open. If the message's wait took it instead of discarding
        // it, the idle hook would never run and keyWaits would stay 0.
        queueKeyCharacter('x');
        // The hook runs when a key is waited for and the queue is empty. It counts the wait, keeps
        // the screen as it stands, and queues the 'y' that answers it.
        setMemoryInputIdleHook([&] {
            ++seen.keyWaits;
            seen.screenAtKeyWait = screenText();
            queueKeyCharacter('y');
        });
        const int bellsBefore = bellCount();
        try {
            std::int16_t status = -1;
            // The failing open ends the program by throwing ProgramEnded, which is caught here so
            // the test can go on and check the screen afterwards.
            openRecordFile(code, root + relative, record, sizeof record, status);
        } catch (const ProgramEnded&) {
            seen.ended = true;
        }
        // Bells are counted as a difference, so bells rung by earlier cases don't count.
        seen.bells = bellCount() - bellsBefore;
        // The hook is cleared so a later key wait in another case or test is not answered by this
        // one.
        setMemoryInputIdleHook(nullptr);
        return seen;
    }
    // The status the message shows after "<path> (", or -1.
    static int shownStatus(const std::string& row, const std::string& prefix) {
        // For example, a row "NO ES POT ACCEDIR AL FITXER <root>DADES/CobramV (30): ..." with a
        // prefix ending in " (" gives atoi("30") = 30. A row missing the prefix or the closing ')'
        // gives -1.
        std::size_t at = row.find(prefix);
        if (at == std::string::npos) return -1;
        at += prefix.size();
        std::size_t end = row.find(')', at);
        if (end == std::string::npos) return -1;
        return std::atoi(row.substr(at, end - at).c_str());
    }
};

TEST_F(OpenFailure, ShowsTheMessageWaitsForAKeyAndEndsTheProgram) {
    struct Case {
        const char* what;
        void (*prepare)(const testing_support::TempDir& dir, const std::string& goodDictionary);
        // A status of 0 in a case only requires that some positive status is shown.
        int status;  // the status the message must show; 0 = any non-zero one
    };
    const Case cases[] = {
        {"no DADES directory",
         [](const testing_support::TempDir& d, const std::string& good) {
             // With DADES gone there is no directory in which the data file could be created,
             // though the dictionary is there.
             fs::remove_all(d.file("root/DADES"));
             d.write("root/ddf/CobramV.xdf", good);
         },
         0},
        {"no dictionary", [](const testing_support::TempDir&, const std::string&) {}, 0},  // and none is made up
        {"empty dictionary",
         [](const testing_support::TempDir& d, const std::string&) { d.write("root/ddf/CobramV.xdf", ""); }, 0},
        {"dictionary cut short",
         [](const testing_support::TempDir& d, const std::string& good) {
             d.write("root/ddf/CobramV.xdf", good.substr(0, 20));
         },
         0},
        {"garbage dictionary",
         [](const testing_support::TempDir& d, const std::string&) {
             // The dictionary is 300 bytes that all have the same high value.
             d.write("root/ddf/CobramV.xdf", std::string(300, '\xFF'));
         },
         0},
        {"garbage after a sane length",
         [](const testing_support::TempDir& d, const std::string&) {
             std::string bytes = "\x30" + std::string(1, '\0');
             // The bytes after the first two follow a fixed arithmetic sequence, so the case is
             // the same on every run.
             for (int i = 0; i < 48; ++i) bytes += static_cast<char>(i * 37 + 11);
             d.write("root/ddf/CobramV.xdf", bytes);
         },
         0},
        {"dictionary is a directory",
         [](const testing_support::TempDir& d, const std::string&) { d.write("root/ddf/CobramV.xdf/x", ""); }, 0},
        {"data file not a record file",
         [](const testing_support::TempDir& d, const std::string& good) {
             // A plain text file where a record file is expected must show
             // RM_STATUS_NOT_A_RECORD_FILE.
             d.write("root/DADES/CobramV.dat", "NOT A RECORD FILE\r\n");
             d.write("root/ddf/CobramV.xdf", good);
         },
         RM_STATUS_NOT_A_RECORD_FILE},
        {"data file a dangling link: missing, yet its name is taken",
         [](const testing_support::TempDir& d, const std::string& good) {
             // A link to nowhere fails the existence check, so the open goes to create. The create
             // then finds the name taken and must show RM_STATUS_FILE_EXISTS.
             fs::create_symlink(d.file("root/DADES/nowhere"), d.file("root/DADES/CobramV.dat"));
             d.write("root/ddf/CobramV.xdf", good);
         },
         RM_STATUS_FILE_EXISTS},
        {"data file is a directory",
         [](const testing_support::TempDir& d, const std::string& good) {
             d.write("root/DADES/CobramV.dat/x", "");
             d.write("root/ddf/CobramV.xdf", good);
         },
         0},
    };
    const std::string good = testing_support::dictionaryBytes(SIMPLE_SPEC);
    // The message shows the path with a forward slash and without the extension, although the path
    // was given with a backslash.
    const std::string prefix = "NO ES POT ACCEDIR AL FITXER " + root + "DADES/CobramV (";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh root holding only an empty DADES directory, so what one
        // case prepared cannot leak into the next.
        fs::remove_all(dir.file("root"));
        dir.write("root/DADES/.keep", "");
        c.prepare(dir, good);
        // symlink_status makes a dangling link count as present, so a removal of the link would
        // also be caught.
        const bool hadDataFile = fs::exists(fs::symlink_status(hostFile("DADES/CobramV.dat")));
        const bool hadDictionary = fs::exists(hostFile("ddf/CobramV.xdf"));
        // The screen is filled with a pattern so that the screen's return to its earlier state
        // after the box shows the saved area was put back.
        fillPattern();
        const std::vector<std::string> before = screenText();

        Seen seen = openAndEnd(FILE_COBRAM, "DADES\\CobramV");
        EXPECT_TRUE(seen.ended);
        ASSERT_EQ(seen.keyWaits, 1);  // the key typed before was discarded
        ASSERT_EQ(seen.screenAtKeyWait.size(), 25u);
        // The box's frame starts at row 9 and its text at row 10, as the class comment describes.
        const std::string shown = boxText(seen.screenAtKeyWait, 9);
        const int status = shownStatus(shown, prefix);
        EXPECT_GT(status, 0) << ::testing::PrintToString(seen.screenAtKeyWait);
        if (c.status != 0) {
            EXPECT_EQ(status, c.status);
        }
        EXPECT_EQ(seen.bells, 1);
        EXPECT_EQ(screenText(), before);  // the box is gone, the screen under it back
        // The failure resets the record manager, so the table is empty and the lookup gives
        // -MAX_OPEN_FILES.
        EXPECT_EQ(findSlot(FILE_COBRAM), -MAX_OPEN_FILES);
        EXPECT_EQ(fs::exists(fs::symlink_status(hostFile("DADES/CobramV.dat"))), hadDataFile);  // nothing made, nothing removed
        EXPECT_EQ(fs::exists(hostFile("ddf/CobramV.xdf")), hadDictionary);
    }
}

TEST_F(OpenFailure, TheMessageIsInTheSessionsLanguageAndTheFilesOpenBeforeAreReleased) {
    struct Case {
        const char* code;
        std::string text;
    };
    // SPA, GLG and OCI have their own texts. CAT, a blank code and any other code, such as ENG,
    // fall back to the Catalan text.
    const Case cases[] = {
        {"SPA", "NO SE PUEDE ACCEDER AL FICHERO "},
        {"GLG", "NOM SE PODE ACEDER AO FICHEIRO "},
        {"OCI", "NON SE P\xE3T ACCEDIR ATH FICH\xD4R "},
        {"CAT", "NO ES POT ACCEDIR AL FITXER "},
        {"   ", "NO ES POT ACCEDIR AL FITXER "},
        {"ENG", "NO ES POT ACCEDIR AL FITXER "},
    };
    writeDictionary("FinquesV", SIMPLE_SPEC);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        session.languageCode = c.code;
        unsigned char buildings[DATA_BUFFER_SIZE];
        // This open succeeds in every round only because the previous round's failure reset the
        // table. Otherwise FILE_FINQUES would still be open and the open would be refused.
        ASSERT_EQ(open(FILE_FINQUES, "DADES\\FinquesV", buildings, sizeof buildings), 0);
        Seen seen = openAndEnd(FILE_COBRAM, "DADES\\CobramV");  // no dictionary
        EXPECT_TRUE(seen.ended);
        ASSERT_EQ(seen.screenAtKeyWait.size(), 25u);
        const std::string shown = boxText(seen.screenAtKeyWait, 9);
        // The message must start the box text, with the language's words followed directly by the
        // root and path.
        EXPECT_EQ(shown.find(c.text + root + "DADES/CobramV ("), 0u) << shown;
        EXPECT_EQ(findSlot(FILE_FINQUES), -MAX_OPEN_FILES);  // the record manager was reset
    }
}

// The data file is a text file, so the status in parentheses is the one for a file that is not a
// record file. The cause follows it in the session's language.
TEST_F(OpenFailure, TheMessageGivesTheStatusAndItsCauseInWords) {
    struct Case {
        const char* code;
        std::string text;
    };
    const Case cases[] = {
        {"CAT", "NO ES POT ACCEDIR AL FITXER %DADES/CobramV (30): no \x82s un fitxer de dades o est\x85 malm\x8As"},
        {"GLG", "NOM SE PODE ACEDER AO FICHEIRO %DADES/CobramV (30): nom \x82 um ficheiro de dados ou est\xA0 danado"},
        {"SPA", "NO SE PUEDE ACCEDER AL FICHERO %DADES/CobramV (30): no es un fichero de datos o est\xA0 da\xA4" "ado"},
    };
    dir.write("root/DADES/CobramV.dat", "hola\n");  // not a record file
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        session.languageCode = c.code;
        std::string expected = c.text;
        // The '%' in each expected text stands for the root directory, which only the fixture
        // knows.
        expected.replace(expected.find('%'), 1, root);
        Seen seen = openAndEnd(FILE_COBRAM, "DADES\\CobramV");
        EXPECT_TRUE(seen.ended);
        ASSERT_EQ(seen.screenAtKeyWait.size(), 25u);
        EXPECT_EQ(boxText(seen.screenAtKeyWait, 9), expected);
    }
}

TEST_F(OpenFailure, WithoutAWindowSaveFileTheMessageIsStillShown) {
    // With the temporary directory missing, the box cannot save what it covers, yet the message
    // must still appear and the screen must come back.
    session.tempDir = dir.path() + "/missing/";  // the box cannot save the screen under it
    fillPattern();
    const std::vector<std::string> before = screenText();
    Seen seen = openAndEnd(FILE_COBRAM, "DADES\\CobramV");  // no dictionary
    EXPECT_TRUE(seen.ended);
    ASSERT_EQ(seen.screenAtKeyWait.size(), 25u);
    const std::string message = "NO ES POT ACCEDIR AL FITXER " + root + "DADES/CobramV (";
    // Two rows are joined because the message with its path can run past one row.
    const std::string shown = seen.screenAtKeyWait[9] + seen.screenAtKeyWait[10];  // from row 10, 80 to a row
    EXPECT_EQ(shown.find(message), 0u) << shown;
    EXPECT_EQ(screenText(), before);
}

TEST_F(DataFiles, OwnerNameFromTheInstallationSettings) {
    struct Case {
        const char* vurn;  // Vurn.ini contents, nullptr for none
        std::string owner;
    };
    // The owner is always five bytes: four characters and a terminating NUL. "123456" is cut to
    // "1234", "12" is padded to "1200", and each non-digit in "A1B2" becomes '0'. A missing file,
    // key or [Usuari] section gives "0000".
    const Case cases[] = {
        {nullptr, std::string("0000", 5)},
        {"[Usuari]\r\nIdioma=CAT\r\n", std::string("0000", 5)},
        {"[Usuari]\r\nPropietari=4711\r\n", std::string("4711", 5)},
        {"[Usuari]\r\nPropietari=123456\r\n", std::string("1234", 5)},
        {"[Usuari]\r\nPropietari=12\r\n", std::string("1200", 5)},
        {"[Usuari]\r\nPropietari=A1B2\r\n", std::string("0102", 5)},
        {"[Altre]\r\nPropietari=9999\r\n", std::string("0000", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vurn ? c.vurn : "none");
        // Each case removes the last case's settings file first, so "none" really has no file.
        fs::remove(hostFile("Vurn.ini"));
        if (c.vurn) dir.write("root/Vurn.ini", c.vurn);
        EXPECT_EQ(fileOwnerName(), c.owner);
    }
}

// The module's three files on a fresh copy of the demo installation.
TEST_F(DataFiles, DemoInstallationGetsItsThreeFilesOnTheFirstStart) {
    // The demo installation is copied fresh and its DADES emptied, so the first openDataFiles must
    // create all three files from the shipped dictionaries.
    fs::remove_all(dir.file("root"));
    fs::copy(std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo", dir.file("root"), fs::copy_options::recursive);
    fs::remove_all(dir.file("root/DADES"));
    fs::create_directory(dir.file("root/DADES"));
    std::int16_t status = -1;
    openDataFiles(status);
    EXPECT_EQ(status, 0);
    struct Expect {
        std::int16_t code;
        const char* file;
        std::int32_t recordLength;
        std::size_t keyLength;
        unsigned char* buffer;
    };
    // Each file is tied to the module's own record buffer. The key lengths 2, 4 and 8 come from
    // the demo dictionaries' first keys.
    for (const Expect& e : {Expect{FILE_FINQUES, "DADES/FinquesV.dat", 256, 2, BuildingRecord},
                            Expect{FILE_DEPARTA, "DADES/DepartaV.dat", 160, 4, UnitRecord},
                            Expect{FILE_COBRAM, "DADES/CobramV.dat", 64, 8, CollectionRecord}}) {
        SCOPED_TRACE(e.file);
        EXPECT_TRUE(fs::is_regular_file(hostFile(e.file)));
        const int slotNumber = findSlot(e.code);
        ASSERT_GT(slotNumber, 0);
        EXPECT_EQ(fileSlots[slotNumber].recordLength, e.recordLength);
        EXPECT_EQ(fileSlots[slotNumber].keyBuffer.size(), e.keyLength);
        EXPECT_EQ(fileSlots[slotNumber].recordAddress, e.buffer);
        std::int16_t readStatus = 0;
        // A step through a newly made file finds no record and reports a non-zero status.
        stepRecords(e.code, 1, readStatus);
        EXPECT_NE(readStatus, 0);  // empty
    }
    closeDataFiles(status);
    EXPECT_EQ(status, 0);
    // After the close, none of the three codes is found in the table.
    for (std::int16_t code : {FILE_FINQUES, FILE_DEPARTA, FILE_COBRAM}) EXPECT_LT(findSlot(code), 0);
    // The second start opens what the first one made.
    openDataFiles(status);
    EXPECT_EQ(status, 0);
    closeDataFiles(status);
}

}  // namespace
