// Reading records of an open file against a real record file: by key, step
// by step, by position; lock-mode commands; keys as comparable text.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "platform/byte_order.h"
#include "record_fixture.h"
#include "records/recordmanager.h"
#include "recman.h"

namespace {

using recman_test::SpecBuilder;

constexpr std::int16_t FILE_REBUTS = 600;
constexpr std::size_t RECORD_LENGTH = 24;

// A record: code (key 0, 4 bytes), number (2 bytes little-endian) and name
// (3 bytes, collated) together key 1, tag (4 bytes, collated) key 2.
std::string makeRecord(const std::string& code, unsigned number, const std::string& name, const std::string& tag) {
    std::string r = code;
    appendUint16(r, number);
    r += (name + "   ").substr(0, 3);
    r += (tag + "    ").substr(0, 4);
    r.resize(RECORD_LENGTH, '.');
    return r;
}

std::string upperTable() {
    std::string t(256, '\0');
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = static_cast<char>(std::toupper(i));
    return t;
}

// In key 1 order: r2 (1, XYZ), r5 (255, B), r1 (258, ABC), r4 (258, ABD), r3 (512, AAA).
const std::vector<std::string> RECORDS = {
    makeRecord("0010", 0x0102, "abc", "zeta"), makeRecord("0020", 0x0001, "XYZ", "Alfa"),
    makeRecord("0030", 0x0200, "aaa", "beta"), makeRecord("0040", 0x0102, "ABD", "BETA"),
    makeRecord("0050", 0x00FF, "b", "gamm"),
};

class RecordAccess : public testing_support::RecordFiles {
protected:
    void SetUp() override {
        RecordFiles::SetUp();
        const std::string spec = SpecBuilder(RECORD_LENGTH)
                                     .key({{1, 4, 0}})
                                     .key({{5, 2, RM_SEGMENT_BINARY | RM_SEGMENT_DUPLICATES}, {7, 3, RM_SEGMENT_COLLATED}})
                                     .key({{10, 4, RM_SEGMENT_COLLATED | RM_SEGMENT_DUPLICATES}})
                                     .collating(upperTable())
                                     .build();
        ASSERT_EQ(testing_support::makeRecordFile(hostFile("DADES/Rebuts.dat"), spec, RECORDS), 0);
        ASSERT_EQ(open(FILE_REBUTS, "DADES\\Rebuts", record, sizeof record), 0);
        slot = &fileSlots[findSlot(FILE_REBUTS)];
    }
    std::string current() const { return std::string(reinterpret_cast<const char*>(record), RECORD_LENGTH); }
    // Fills the record buffer with a pattern no read produces.
    std::string scribble() {
        std::memset(record, '#', sizeof record);
        return current();
    }
    std::int16_t find(std::int16_t key, const std::string& value, std::int16_t mode) {
        std::int16_t status = -1;
        findByKey(FILE_REBUTS, key, value, mode, status);
        return status;
    }
    std::int16_t step(std::int16_t count) {
        std::int16_t status = -1;
        stepRecords(FILE_REBUTS, count, status);
        return status;
    }

    unsigned char record[DATA_BUFFER_SIZE] = {};
    FileSlot* slot = nullptr;
};

TEST_F(RecordAccess, FindByKeyModes) {
    struct Case {
        std::int16_t key;
        std::string value;
        std::int16_t mode;
        int expected;  // index into RECORDS, -1 = not found
    };
    const Case cases[] = {
        {0, "0030", 0, 2},
        {0, "0025", 0, -1},
        {0, "0025", 1, 2},
        {0, "0025", 7, 2},                   // any positive mode
        {0, "0025", -1, 1},
        {0, "0025", -3, 1},                  // any negative mode
        {0, "0030XYZ", 0, 2},                // cut to the key's length
        {0, "003", 1, 2},                    // padded with zero bytes: "003\0" comes before "0030"
        {0, "003", -1, 1},
        {0, "003", 0, -1},
        {0, "0060", 1, -1},                  // above every key
        {0, "0005", -1, -1},                 // below every key
        {0, "", 1, 0},                       // all zero bytes: the first record
        {1, std::string("\x02\x01", 2) + "ABC", 0, 0},
        {1, std::string("\x02\x01", 2) + "abd", 0, 3},  // the name compares through the table
        {1, std::string("\x00\x01", 2), 1, 0},           // number 256: the next is 258 "ABC"
        {2, "BETA", 0, 2},                               // duplicates: the first of them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " value '" << c.value << "' mode " << c.mode);
        const std::string before = scribble();
        const std::int16_t status = find(c.key, c.value, c.mode);
        if (c.expected < 0) {
            EXPECT_NE(status, 0);
            EXPECT_EQ(current(), before);  // a failed read leaves the record as it was
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(current(), RECORDS[static_cast<std::size_t>(c.expected)]);
        }
        EXPECT_EQ(slot->currentKey, c.key);
        EXPECT_EQ(std::memcmp(record + RECORD_LENGTH, std::string(DATA_BUFFER_SIZE - RECORD_LENGTH, '#').data(),
                              DATA_BUFFER_SIZE - RECORD_LENGTH),
                  0);  // nothing written past the record
    }
}

TEST_F(RecordAccess, PaddingWithZeroBytesNotBlanks) {
    // "AB" + zero bytes comes before "AB\x05\x05"; "AB" + blanks would come after it.
    const std::string spec = SpecBuilder(8).key({{1, 4, 0}}).build();
    ASSERT_EQ(testing_support::makeRecordFile(hostFile("DADES/Curt.dat"), spec, {"AB\x05\x05....", "AC00...."}), 0);
    unsigned char shortRecord[64] = {};
    ASSERT_EQ(open(601, "DADES\\Curt", shortRecord, sizeof shortRecord), 0);
    std::int16_t status = -1;
    findByKey(601, 0, "AB", 1, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(shortRecord), 8), "AB\x05\x05....");
    EXPECT_EQ(fileSlots[findSlot(601)].keyBuffer, "AB\x05\x05");
}

TEST_F(RecordAccess, AKeyNumberWithoutAKeyReadsNothing) {
    ASSERT_EQ(find(0, "0020", 0), 0);
    const std::string before = scribble();
    for (std::int16_t key : {3, 4, -1}) {
        EXPECT_EQ(find(key, "0030", 0), STATUS_NO_SUCH_KEY);
        EXPECT_EQ(current(), before);
        EXPECT_EQ(slot->currentKey, 0);
    }
    EXPECT_EQ(step(1), 0);  // still positioned where it was, in key 0
    EXPECT_EQ(current(), RECORDS[2]);
}

TEST_F(RecordAccess, StepRecordsCountsAndDirections) {
    struct Case {
        std::int16_t start;  // index of RECORDS found in key 0
        std::int16_t count;
        int expected;        // index of RECORDS read, -1 = none
    };
    const Case cases[] = {
        {0, 1, 1}, {0, 3, 3}, {0, 4, 4}, {4, -1, 3}, {4, -4, 0}, {2, -2, 0},
        {0, 5, -1},   // one past the end
        {0, 20, -1},  // far past the end: the records passed on the way never reach the buffer
        {4, 1, -1}, {0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.start << " count " << c.count);
        ASSERT_EQ(find(0, RECORDS[static_cast<std::size_t>(c.start)].substr(0, 4), 0), 0);
        const std::string before = scribble();
        const std::int16_t status = step(c.count);
        if (c.expected < 0) {
            EXPECT_NE(status, 0);
            EXPECT_EQ(current(), before);
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(current(), RECORDS[static_cast<std::size_t>(c.expected)]);
            EXPECT_EQ(slot->keyBuffer, current().substr(0, 4));
        }
    }
    // Count 0 reads nothing and succeeds.
    ASSERT_EQ(find(0, "0030", 0), 0);
    const std::string before = scribble();
    EXPECT_EQ(step(0), 0);
    EXPECT_EQ(current(), before);
    EXPECT_EQ(step(1), 0);
    EXPECT_EQ(current(), RECORDS[3]);
}

TEST_F(RecordAccess, StepsFollowTheCurrentKey) {
    // Key 1 order: r2, r5, r1, r4, r3.
    ASSERT_EQ(find(1, "", 1), 0);
    EXPECT_EQ(current(), RECORDS[1]);
    EXPECT_EQ(step(2), 0);
    EXPECT_EQ(current(), RECORDS[0]);
    EXPECT_EQ(step(2), 0);
    EXPECT_EQ(current(), RECORDS[2]);
    EXPECT_EQ(step(-3), 0);
    EXPECT_EQ(current(), RECORDS[4]);
    EXPECT_EQ(step(-1), 0);
    EXPECT_EQ(current(), RECORDS[1]);
}

TEST_F(RecordAccess, TheKeyBufferKeepsWholeKeysThatHoldZeroBytes) {
    // r2's number 1 is stored 01 00, r3's 512 is 00 02: both keys hold a zero byte.
    ASSERT_EQ(find(1, "", 1), 0);
    EXPECT_EQ(slot->keyBuffer, RECORDS[1].substr(4, 5));
    EXPECT_EQ(step(4), 0);  // three records passed on the way
    EXPECT_EQ(current(), RECORDS[2]);
    EXPECT_EQ(slot->keyBuffer, RECORDS[2].substr(4, 5));
    EXPECT_EQ(currentKeyText(FILE_REBUTS), std::string("\x02\x00", 2) + "AAA");
    EXPECT_EQ(step(-3), 0);
    EXPECT_EQ(current(), RECORDS[4]);
    EXPECT_EQ(slot->keyBuffer, RECORDS[4].substr(4, 5));
    const std::int32_t position = recordPosition(FILE_REBUTS, 0);
    ASSERT_EQ(find(1, "", 1), 0);
    ASSERT_EQ(recordPosition(FILE_REBUTS, position), 0);
    EXPECT_EQ(slot->keyBuffer, RECORDS[4].substr(4, 5));
    // A step that fails leaves the last key value.
    ASSERT_EQ(find(1, std::string("\x00\x02", 2) + "AAA", 0), 0);
    EXPECT_NE(step(3), 0);
    EXPECT_EQ(slot->keyBuffer, RECORDS[2].substr(4, 5));
}

TEST_F(RecordAccess, RecordPositionsGetAndReadBack) {
    // Nothing read yet: no current record.
    EXPECT_EQ(recordPosition(FILE_REBUTS, 0), 0);
    ASSERT_EQ(find(1, std::string("\x02\x01", 2) + "ABC", 0), 0);  // r1, key 1
    const std::int32_t position = recordPosition(FILE_REBUTS, 0);
    ASSERT_NE(position, 0);
    ASSERT_EQ(find(0, "0050", 0), 0);
    EXPECT_NE(recordPosition(FILE_REBUTS, 0), position);
    ASSERT_EQ(find(1, "", 1), 0);  // key 1 current again, on r2

    const std::string before = scribble();
    EXPECT_NE(recordPosition(FILE_REBUTS, 999999), 0);  // no record there
    EXPECT_EQ(current(), before);
    EXPECT_EQ(recordPosition(FILE_REBUTS, position), 0);
    EXPECT_EQ(current(), RECORDS[0]);
    EXPECT_EQ(recordPosition(FILE_REBUTS, 0), position);
    // Next goes on from there in the current key (key 1: r1 then r4).
    EXPECT_EQ(step(1), 0);
    EXPECT_EQ(current(), RECORDS[3]);
}

TEST_F(RecordAccess, LockModeCommands) {
    unsigned char other[DATA_BUFFER_SIZE];
    writeDictionary("Altre", SpecBuilder(8).key({{1, 2, 0}}).build());
    ASSERT_EQ(open(602, "DADES\\Altre", other, sizeof other), 0);
    FileSlot* second = &fileSlots[findSlot(602)];
    struct Step {
        std::int16_t code;
        const char* command;
        std::int16_t mode;     // the file's lock mode afterwards
        std::size_t pairs;     // pairs on the save stack afterwards
    };
    const Step steps[] = {
        {FILE_REBUTS, "-", 0, 0},    // nothing saved: nothing changes
        {FILE_REBUTS, "a", 1, 0},
        {FILE_REBUTS, "+b", 2, 1},   // saves 1, then 2
        {602, "+D", 0, 2},           // the other file saves its 0
        {602, "A", 1, 2},
        {FILE_REBUTS, "-", 1, 1},    // its own pair, not the other file's newer one
        {FILE_REBUTS, "-", 1, 1},    // none left for it
        {602, "-", 0, 0},
        {FILE_REBUTS, "xyz b?", 2, 0},  // other characters are ignored
        {FILE_REBUTS, "+a+d", 0, 2},
        {FILE_REBUTS, "--", 2, 0},   // newest first: 1, then 2
        {FILE_REBUTS, "", 2, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.code << " '" << s.command << "'");
        std::int16_t status = -1;
        setLockMode(s.code, s.command, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ((s.code == FILE_REBUTS ? slot : second)->lockMode, s.mode);
        EXPECT_EQ(lockModeStack.size(), 2 * s.pairs);
    }
}

TEST_F(RecordAccess, KeyCompareTextTurnsSegmentsIntoKeyOrder) {
    struct Case {
        std::int16_t key;  // made current first
        std::string value, expected;
    };
    const Case cases[] = {
        {0, "ab12", "ab12"},                                                       // plain: untouched
        {1, std::string("\x34\x12", 2) + "abc", std::string("\x12\x34", 2) + "ABC"},  // binary reversed, collated
        {1, "\x34", std::string("\x00\x34", 2)},                                   // short binary padded first
        {1, std::string("\x34\x12", 2) + "a", std::string("\x12\x34", 2) + "A"},   // collated as far as it reaches
        {1, std::string("\x34\x12", 2) + "abcdef", std::string("\x12\x34", 2) + "ABCdef"},  // beyond the key: as it is
        {2, "beta", "BETA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(find(c.key, "", 1), 0);
        EXPECT_EQ(keyCompareText(c.value, FILE_REBUTS), c.expected);
    }
    EXPECT_EQ(keyCompareText("\x34\x12", 999), "\x34\x12");  // file not open: unchanged
}

TEST_F(RecordAccess, CurrentKeyTextsCompareInKeyOrder) {
    for (std::int16_t key : {0, 1, 2}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(find(key, "", 1), 0);
        std::vector<std::string> texts{currentKeyText(FILE_REBUTS)};
        while (step(1) == 0) texts.push_back(currentKeyText(FILE_REBUTS));
        ASSERT_EQ(texts.size(), RECORDS.size());
        for (std::size_t i = 1; i < texts.size(); ++i) EXPECT_LE(texts[i - 1], texts[i]) << i;
    }
    ASSERT_EQ(find(1, std::string("\x02\x01", 2) + "abc", 0), 0);
    EXPECT_EQ(currentKeyText(FILE_REBUTS), std::string("\x01\x02", 2) + "ABC");
    EXPECT_EQ(currentKeyText(999), "");
}

TEST_F(RecordAccess, CodesNotOpenGiveStatus3) {
    const std::string before = scribble();
    std::int16_t status = -1;
    findByKey(999, 0, "0010", 0, status);
    EXPECT_EQ(status, STATUS_NOT_OPEN);
    status = -1;
    stepRecords(999, 1, status);
    EXPECT_EQ(status, STATUS_NOT_OPEN);
    status = -1;
    setLockMode(999, "+a", status);
    EXPECT_EQ(status, STATUS_NOT_OPEN);
    EXPECT_TRUE(lockModeStack.empty());
    EXPECT_EQ(recordPosition(999, 0), 0);
    EXPECT_EQ(recordPosition(999, 1), 0);
    EXPECT_EQ(current(), before);
}

TEST_F(RecordAccess, ARecordBufferShorterThanTheRecordIsNotOverrun) {
    // The registered size bounds every copy, whatever the file's record length.
    std::int16_t status = -1;
    resetRecordFiles(status);
    unsigned char small[10 + 16];
    std::memset(small, '#', sizeof small);
    std::int16_t openStatus = -1;
    openRecordFile(FILE_REBUTS, root + "DADES\\Rebuts", small, 10, openStatus);
    ASSERT_EQ(openStatus, 0);
    findByKey(FILE_REBUTS, 0, "0040", 0, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 10), RECORDS[3].substr(0, 10));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small) + 10, 16), std::string(16, '#'));
    stepRecords(FILE_REBUTS, -2, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 10), RECORDS[1].substr(0, 10));
    stepRecords(FILE_REBUTS, 2, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 10), RECORDS[3].substr(0, 10));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small) + 10, 16), std::string(16, '#'));
}

}  // namespace
