// The record manager on real files in a temporary directory, on both back
// ends: SQLite files, and tables on the PostgreSQL server named by
// LSTCOBRA_PG through link files (skipped when no server is named).
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "pg_backend.h"
#include "platform/byte_order.h"
#include "recman.h"
#include "recman_ops.h"
#include "recman_spec_builder.h"

namespace {

using recman_test::SpecBuilder;

struct OpenFile {
    unsigned char block[128] = {};
};

// A four-digit code: 7 gives "0007".
std::string code4(unsigned i) {
    char code[5];
    std::snprintf(code, sizeof code, "%04u", i % 10000);
    return code;
}

// A 12-byte record: key 0 = bytes 1-4 unique text, key 1 = bytes 5-6 binary
// with duplicates, record number text in bytes 7-12.
std::string twoKeySpec() {
    return SpecBuilder(12)
        .key({{1, 4, 0}})
        .key({{5, 2, RM_SEGMENT_BINARY | RM_SEGMENT_DUPLICATES}})
        .build();
}

std::string rec(const std::string& code, unsigned number, const std::string& tail) {
    std::string r = code;
    appendUint16(r, number);
    r += tail;
    r.resize(12, ' ');
    return r;
}

class RecmanTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (onServer() && recman_test::pgServer().empty()) GTEST_SKIP() << recman_test::PG_SKIP_MESSAGE;
        char templ[] = "/tmp/recman_test_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        recmanHoldPicture(false);
        recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
        if (onServer()) tables.drop();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    bool onServer() const { return GetParam() == "pgsql"; }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // On the server a file is made where a link file names it: the link is
    // put in place before the first create.
    std::int16_t create(const std::string& file, const std::string& spec, std::int16_t keyNumber = -1) {
        if (onServer() && !std::filesystem::exists(file)) tables.link(file);
        std::string data = spec;
        std::uint32_t length = static_cast<std::uint32_t>(data.size());
        std::string name = file;
        return recmanCall(RM_CREATE, scratch, data.data(), &length, name.data(),
                          static_cast<std::int16_t>(name.size()), keyNumber);
    }
    std::int16_t open(OpenFile& f, const std::string& file) {
        char owner[5] = {'1', '2', '3', '4', '\0'};
        std::uint32_t length = 5;
        std::string name = file;
        return recmanCall(RM_OPEN, f.block, owner, &length, name.data(),
                          static_cast<std::int16_t>(name.size()), 0);
    }
    std::int16_t insert(OpenFile& f, const std::string& record, std::int16_t key = 0) {
        std::string data = record;
        std::uint32_t length = static_cast<std::uint32_t>(data.size());
        unsigned char keyBuffer[256] = {};
        return recmanCall(RM_INSERT, f.block, data.data(), &length, keyBuffer, 255, key);
    }
    // A read: the record lands in `record` (cut to its returned length).
    std::int16_t read(OpenFile& f, std::int16_t op, std::int16_t key, std::string keyValue,
                      std::string& record, std::uint32_t offered = 1536) {
        std::vector<char> data(1536, ' ');
        std::uint32_t length = offered;
        keyValue.resize(256, '\0');
        const std::int16_t st = recmanCall(op, f.block, data.data(), &length, keyValue.data(),
                                           static_cast<std::int16_t>(lastKeyLength), key);
        record.assign(data.data(), length);
        returnedKey = keyValue;
        return st;
    }
    // Every record of the file in the order of a key, walking with next.
    std::vector<std::string> walk(OpenFile& f, std::int16_t key, bool backwards = false) {
        std::vector<std::string> out;
        std::string rec;
        std::int16_t st = read(f, backwards ? RM_GET_LAST : RM_GET_FIRST, key, "", rec);
        while (st == RM_STATUS_OK) {
            out.push_back(rec);
            st = read(f, backwards ? RM_GET_PREVIOUS : RM_GET_NEXT, key, "", rec);
        }
        EXPECT_EQ(st, RM_STATUS_END_OF_FILE);
        return out;
    }
    // The file made with the even codes 0000 to 0198, open twice.
    void openTwiceWithEvenCodes(const std::string& file, OpenFile& a, OpenFile& b) {
        ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
        ASSERT_EQ(open(a, file), RM_STATUS_OK);
        ASSERT_EQ(open(b, file), RM_STATUS_OK);
        for (unsigned i = 0; i < 200; i += 2) ASSERT_EQ(insert(a, rec(code4(i), i, "")), RM_STATUS_OK);
    }
    std::uint32_t position(OpenFile& f) {
        unsigned char data[16] = {};
        std::uint32_t length = sizeof data;
        EXPECT_EQ(recmanCall(RM_GET_POSITION, f.block, data, &length, nullptr, 0, 0), RM_STATUS_OK);
        return getUint32(data);
    }
    std::int16_t direct(OpenFile& f, std::uint32_t pos, std::int16_t key, std::string& record,
                        std::int16_t bias = 0) {
        std::vector<char> data(1536, ' ');
        for (int i = 0; i < 4; ++i) data[i] = static_cast<char>(pos >> (8 * i));
        std::uint32_t length = 1536;
        char keyBuffer[256] = {};
        const std::int16_t st = recmanCall(static_cast<std::int16_t>(RM_GET_DIRECT + bias), f.block,
                                           data.data(), &length, keyBuffer, 0, key);
        record.assign(data.data(), st == RM_STATUS_OK ? length : 0);
        return st;
    }

    std::string dir;
    recman_test::PgTables tables;
    unsigned char scratch[128] = {};
    int lastKeyLength = 255;
    std::string returnedKey;
};

TEST_P(RecmanTest, CreateOpenInsertAndReadInKeyOrder) {
    const std::string file = path("Finques.dat");
    ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
    OpenFile f;
    ASSERT_EQ(open(f, file), RM_STATUS_OK);
    ASSERT_EQ(insert(f, rec("CCCC", 0x0102, "r1")), RM_STATUS_OK);
    ASSERT_EQ(insert(f, rec("AAAA", 0x0201, "r2")), RM_STATUS_OK);
    ASSERT_EQ(insert(f, rec("BBBB", 0x0102, "r3")), RM_STATUS_OK);
    ASSERT_EQ(insert(f, rec("DDDD", 0x0003, "r4")), RM_STATUS_OK);

    // Key 0: text order; key 1: binary little-endian order, duplicates in
    // insertion order.
    std::vector<std::string> byCode = walk(f, 0);
    ASSERT_EQ(byCode.size(), 4u);
    EXPECT_EQ(byCode[0].substr(6, 2), "r2");
    EXPECT_EQ(byCode[1].substr(6, 2), "r3");
    EXPECT_EQ(byCode[2].substr(6, 2), "r1");
    EXPECT_EQ(byCode[3].substr(6, 2), "r4");
    std::vector<std::string> byNumber = walk(f, 1);
    ASSERT_EQ(byNumber.size(), 4u);
    EXPECT_EQ(byNumber[0].substr(6, 2), "r4");  // 0x0003
    EXPECT_EQ(byNumber[1].substr(6, 2), "r1");  // 0x0102, first inserted
    EXPECT_EQ(byNumber[2].substr(6, 2), "r3");  // 0x0102
    EXPECT_EQ(byNumber[3].substr(6, 2), "r2");  // 0x0201
    std::vector<std::string> backwards = walk(f, 1, true);
    ASSERT_EQ(backwards.size(), 4u);
    EXPECT_EQ(backwards[0].substr(6, 2), "r2");
    EXPECT_EQ(backwards[1].substr(6, 2), "r3");
    EXPECT_EQ(backwards[2].substr(6, 2), "r1");
    EXPECT_EQ(backwards[3].substr(6, 2), "r4");
}


// Keyed positioning on a file with keys AAAA, BBBB (twice in key 1), DDDD.
TEST_P(RecmanTest, PositioningReadsFindTheRightRecord) {
    const std::string file = path("Cobram.dat");
    ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
    OpenFile f;
    ASSERT_EQ(open(f, file), RM_STATUS_OK);
    ASSERT_EQ(insert(f, rec("BBBB", 20, "b")), RM_STATUS_OK);
    ASSERT_EQ(insert(f, rec("AAAA", 10, "a")), RM_STATUS_OK);
    ASSERT_EQ(insert(f, rec("DDDD", 20, "d")), RM_STATUS_OK);
    ASSERT_EQ(insert(f, rec("EEEE", 30, "e")), RM_STATUS_OK);

    struct Case {
        std::int16_t op;
        std::int16_t key;
        std::string value;
        std::int16_t status;
        std::string tail;  // byte 7 of the record found
    };
    const std::string n20("\x14\x00", 2), n15("\x0F\x00", 2), n99("\x63\x00", 2), n5("\x05\x00", 2);
    const std::vector<Case> cases = {
        {RM_GET_EQUAL, 0, "BBBB", 0, "b"},
        {RM_GET_EQUAL, 0, "CCCC", RM_STATUS_KEY_NOT_FOUND, ""},
        {RM_GET_GREATER_OR_EQUAL, 0, "BBBB", 0, "b"},
        {RM_GET_GREATER_OR_EQUAL, 0, "CCCC", 0, "d"},
        {RM_GET_GREATER_OR_EQUAL, 0, "ZZZZ", RM_STATUS_END_OF_FILE, ""},
        {RM_GET_GREATER, 0, "BBBB", 0, "d"},
        {RM_GET_LESS_OR_EQUAL, 0, "CCCC", 0, "b"},
        {RM_GET_LESS_OR_EQUAL, 0, "AAA", RM_STATUS_END_OF_FILE, ""},
        {RM_GET_LESS, 0, "BBBB", 0, "a"},
        {RM_GET_FIRST, 0, "", 0, "a"},
        {RM_GET_LAST, 0, "", 0, "e"},
        // Key 1, binary with duplicates: equal gives the first inserted, less
        // or equal the last inserted.
        {RM_GET_EQUAL, 1, n20, 0, "b"},
        {RM_GET_LESS_OR_EQUAL, 1, n20, 0, "d"},
        {RM_GET_GREATER, 1, n15, 0, "b"},
        {RM_GET_GREATER, 1, n20, 0, "e"},
        {RM_GET_LESS, 1, n20, 0, "a"},
        {RM_GET_GREATER_OR_EQUAL, 1, n99, RM_STATUS_END_OF_FILE, ""},
        {RM_GET_LESS, 1, n5, RM_STATUS_END_OF_FILE, ""},
        {RM_GET_FIRST, 1, "", 0, "a"},
        {RM_GET_LAST, 1, "", 0, "e"},
        {RM_GET_EQUAL, 2, "AAAA", RM_STATUS_INVALID_KEY_NUMBER, ""},
        {RM_GET_FIRST, -1, "", RM_STATUS_INVALID_KEY_NUMBER, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("op " + std::to_string(c.op) + " key " + std::to_string(c.key) + " value " + c.value);
        std::string record;
        ASSERT_EQ(read(f, c.op, c.key, c.value, record), c.status);
        if (c.status == 0) {
            ASSERT_EQ(record.size(), 12u);
            EXPECT_EQ(record.substr(6, 1), c.tail);
            // The record's key comes back in the key buffer.
            const std::string key = c.key == 0 ? record.substr(0, 4) : record.substr(4, 2);
            EXPECT_EQ(returnedKey.substr(0, key.size()), key);
        }
    }
}

TEST_P(RecmanTest, NextAndPreviousGoOnFromAPositioningRead) {
    const std::string file = path("Walk.dat");
    ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
    OpenFile f;
    ASSERT_EQ(open(f, file), RM_STATUS_OK);
    for (unsigned i = 0; i < 100; ++i) {
        ASSERT_EQ(insert(f, rec(code4(i), i % 7, "")), RM_STATUS_OK);
    }
    std::string record;
    ASSERT_EQ(read(f, RM_GET_EQUAL, 0, "0042", record), RM_STATUS_OK);
    ASSERT_EQ(read(f, RM_GET_NEXT, 0, "", record), RM_STATUS_OK);
    EXPECT_EQ(record.substr(0, 4), "0043");
    ASSERT_EQ(read(f, RM_GET_PREVIOUS, 0, "", record), RM_STATUS_OK);
    EXPECT_EQ(record.substr(0, 4), "0042");
    ASSERT_EQ(read(f, RM_GET_PREVIOUS, 0, "", record), RM_STATUS_OK);
    EXPECT_EQ(record.substr(0, 4), "0041");
    // Next on another key than the current one is refused.
    EXPECT_EQ(read(f, RM_GET_NEXT, 1, "", record), RM_STATUS_DIFFERENT_KEY_NUMBER);
    // A walk over key 1 gives each group of duplicates in insertion order.
    std::vector<std::string> all = walk(f, 1);
    ASSERT_EQ(all.size(), 100u);
    for (std::size_t i = 1; i < all.size(); ++i) {
        const unsigned a = static_cast<unsigned char>(all[i - 1][4]), b = static_cast<unsigned char>(all[i][4]);
        ASSERT_LE(a, b);
        if (a == b) {
            EXPECT_LT(all[i - 1].substr(0, 4), all[i].substr(0, 4));
        }
    }
}

TEST_P(RecmanTest, ShortDataBufferGetsWhatFits) {
    const std::string file = path("Short.dat");
    ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
    OpenFile f;
    ASSERT_EQ(open(f, file), RM_STATUS_OK);
    ASSERT_EQ(insert(f, rec("AAAA", 1, "abcdef")), RM_STATUS_OK);
    std::string record;
    ASSERT_EQ(read(f, RM_GET_FIRST, 0, "", record, 8), RM_STATUS_DATA_BUFFER_TOO_SHORT);
    EXPECT_EQ(record, rec("AAAA", 1, "abcdef").substr(0, 8));
    // The position was taken all the same.
    ASSERT_EQ(read(f, RM_GET_NEXT, 0, "", record), RM_STATUS_END_OF_FILE);
    // An insert shorter than the record is refused.
    EXPECT_EQ(insert(f, "AAAA"), RM_STATUS_DATA_BUFFER_TOO_SHORT);
}

TEST_P(RecmanTest, StatisticsReplyIsTheCreationLayout) {
    const std::string file = path("Stat.dat");
    const std::string spec = twoKeySpec();
    ASSERT_EQ(create(file, spec), RM_STATUS_OK);
    OpenFile f;
    ASSERT_EQ(open(f, file), RM_STATUS_OK);
    unsigned char reply[1536];
    std::uint32_t length = sizeof reply;
    ASSERT_EQ(recmanCall(RM_STAT, f.block, reply, &length, nullptr, 0, 0), RM_STATUS_OK);
    ASSERT_EQ(length, spec.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), length), spec);
    ASSERT_EQ(insert(f, rec("AAAA", 1, "")), RM_STATUS_OK);
    ASSERT_EQ(insert(f, rec("BBBB", 1, "")), RM_STATUS_OK);
    length = sizeof reply;
    ASSERT_EQ(recmanCall(RM_STAT, f.block, reply, &length, nullptr, 0, 0), RM_STATUS_OK);
    EXPECT_EQ(reply[6] | (reply[7] << 8), 2);  // number of records
    // A short buffer gets what fits.
    length = 10;
    EXPECT_EQ(recmanCall(RM_STAT, f.block, reply, &length, nullptr, 0, 0),
              RM_STATUS_DATA_BUFFER_TOO_SHORT);
    EXPECT_EQ(length, 10u);
}

TEST_P(RecmanTest, ResetClosesEveryFileAndCloseForgetsTheBlock) {
    const std::string file = path("Reset.dat");
    ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
    OpenFile a, b;
    ASSERT_EQ(open(a, file), RM_STATUS_OK);
    ASSERT_EQ(open(b, file), RM_STATUS_OK);
    std::string record;
    ASSERT_EQ(recmanCall(RM_CLOSE, a.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    EXPECT_EQ(read(a, RM_GET_FIRST, 0, "", record), RM_STATUS_NOT_OPEN);
    EXPECT_EQ(read(b, RM_GET_FIRST, 0, "", record), RM_STATUS_END_OF_FILE);
    unsigned char scratchBlock[128];
    std::memset(scratchBlock, ' ', sizeof scratchBlock);
    ASSERT_EQ(recmanCall(RM_RESET, scratchBlock, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    EXPECT_EQ(read(b, RM_GET_FIRST, 0, "", record), RM_STATUS_NOT_OPEN);
    // A block that never was opened, blanks or zeros, is "not open".
    OpenFile never;
    EXPECT_EQ(read(never, RM_GET_FIRST, 0, "", record), RM_STATUS_NOT_OPEN);
    EXPECT_EQ(recmanCall(RM_STAT, scratchBlock, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_NOT_OPEN);
}


TEST_P(RecmanTest, UpdateDeleteAndPositionsThatLastTheRecordsLife) {
    const std::string file = path("Upd.dat");
    ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
    OpenFile f;
    ASSERT_EQ(open(f, file), RM_STATUS_OK);
    std::string record;
    // Update and delete need a current record.
    std::string data = rec("XXXX", 1, "");
    std::uint32_t length = 12;
    EXPECT_EQ(recmanCall(RM_UPDATE, f.block, data.data(), &length, nullptr, 0, 0), RM_STATUS_NO_CURRENT_RECORD);
    EXPECT_EQ(recmanCall(RM_DELETE, f.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_NO_CURRENT_RECORD);
    EXPECT_EQ(recmanCall(RM_GET_POSITION, f.block, data.data(), &length, nullptr, 0, 0), RM_STATUS_NO_CURRENT_RECORD);

    for (const char* code : {"AAAA", "BBBB", "CCCC", "DDDD"}) ASSERT_EQ(insert(f, rec(code, 5, code)), RM_STATUS_OK);
    ASSERT_EQ(read(f, RM_GET_EQUAL, 0, "CCCC", record), RM_STATUS_OK);
    const std::uint32_t posC = position(f);
    ASSERT_EQ(read(f, RM_GET_EQUAL, 0, "BBBB", record), RM_STATUS_OK);
    const std::uint32_t posB = position(f);
    EXPECT_NE(posB, posC);

    // Delete B, insert others, rename A to ZZZZ: C keeps its position.
    ASSERT_EQ(recmanCall(RM_DELETE, f.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    // The deleted record is no longer there to update, delete or locate.
    data = rec("BBBB", 6, "gone");
    length = 12;
    EXPECT_EQ(recmanCall(RM_UPDATE, f.block, data.data(), &length, nullptr, 0, 0), RM_STATUS_NO_CURRENT_RECORD);
    EXPECT_EQ(recmanCall(RM_DELETE, f.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_NO_CURRENT_RECORD);
    length = 12;
    EXPECT_EQ(recmanCall(RM_GET_POSITION, f.block, data.data(), &length, nullptr, 0, 0), RM_STATUS_NO_CURRENT_RECORD);
    ASSERT_EQ(read(f, RM_GET_NEXT, 0, "", record), RM_STATUS_OK);  // goes on after the deleted one
    EXPECT_EQ(record.substr(0, 4), "CCCC");
    ASSERT_EQ(insert(f, rec("BBBA", 5, "new")), RM_STATUS_OK);
    ASSERT_EQ(read(f, RM_GET_EQUAL, 0, "AAAA", record), RM_STATUS_OK);
    data = rec("ZZZZ", 9, "renamed");
    length = 12;
    ASSERT_EQ(recmanCall(RM_UPDATE, f.block, data.data(), &length, nullptr, 0, 0), RM_STATUS_OK);
    EXPECT_EQ(read(f, RM_GET_EQUAL, 0, "AAAA", record), RM_STATUS_KEY_NOT_FOUND);
    ASSERT_EQ(read(f, RM_GET_LAST, 0, "", record), RM_STATUS_OK);
    EXPECT_EQ(record, rec("ZZZZ", 9, "renamed"));
    // An update onto another record's unique key is refused.
    data = rec("CCCC", 9, "dup");
    length = 12;
    EXPECT_EQ(recmanCall(RM_UPDATE, f.block, data.data(), &length, nullptr, 0, 0), RM_STATUS_DUPLICATE_KEY);
    EXPECT_EQ(insert(f, rec("DDDD", 1, "dup")), RM_STATUS_DUPLICATE_KEY);

    // Get direct by position, then next in the key named: key 1 this time.
    ASSERT_EQ(direct(f, posC, 1, record), RM_STATUS_OK);
    EXPECT_EQ(record.substr(0, 4), "CCCC");
    EXPECT_EQ(position(f), posC);
    ASSERT_EQ(read(f, RM_GET_NEXT, 1, "", record), RM_STATUS_OK);
    EXPECT_EQ(record.substr(0, 4), "DDDD");  // key 1 = 5: C, D, then BBBA (inserted later)
    ASSERT_EQ(read(f, RM_GET_NEXT, 1, "", record), RM_STATUS_OK);
    EXPECT_EQ(record.substr(0, 4), "BBBA");
    EXPECT_EQ(direct(f, posB, 0, record), RM_STATUS_INVALID_POSITION);  // deleted
    EXPECT_EQ(direct(f, posC, 7, record), RM_STATUS_INVALID_KEY_NUMBER);
}

// A record deleted through one open while another still stands on it: the
// position of the deleted record is never given to a new one, so the other
// open's update finds nothing instead of overwriting the newcomer.
TEST_P(RecmanTest, PositionsOfDeletedRecordsAreNotGivenAgain) {
    const std::string file = path("Reuse.dat");
    ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
    OpenFile a, b;
    ASSERT_EQ(open(a, file), RM_STATUS_OK);
    ASSERT_EQ(open(b, file), RM_STATUS_OK);
    for (const char* code : {"AAAA", "CCCC"}) ASSERT_EQ(insert(a, rec(code, 1, code)), RM_STATUS_OK);
    std::string record;
    ASSERT_EQ(read(a, RM_GET_EQUAL, 0, "CCCC", record), RM_STATUS_OK);  // the highest position
    const std::uint32_t posC = position(a);
    ASSERT_EQ(read(b, RM_GET_EQUAL, 0, "CCCC", record), RM_STATUS_OK);
    ASSERT_EQ(recmanCall(RM_DELETE, b.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    ASSERT_EQ(insert(b, rec("NEWW", 5, "new")), RM_STATUS_OK);
    EXPECT_NE(position(b), posC);
    std::string data = rec("CCCC", 2, "stale");
    std::uint32_t length = 12;
    EXPECT_EQ(recmanCall(RM_UPDATE, a.block, data.data(), &length, nullptr, 0, 0), RM_STATUS_NO_CURRENT_RECORD);
    ASSERT_EQ(read(b, RM_GET_EQUAL, 0, "NEWW", record), RM_STATUS_OK);
    EXPECT_EQ(record, rec("NEWW", 5, "new"));
}

// Text segments through the collating sequence, several segments per key.
TEST_P(RecmanTest, CollatedAndMultiSegmentKeys) {
    std::string upper(256, '\0');
    for (int i = 0; i < 256; ++i) upper[i] = static_cast<char>(i >= 'a' && i <= 'z' ? i - 32 : i);
    // Key 0: bytes 1-3 collated + bytes 4-5 binary; key 1: byte 6 then bytes 1-3 (duplicates).
    const std::string spec = SpecBuilder(8)
                                 .key({{1, 3, RM_SEGMENT_COLLATED}, {4, 2, RM_SEGMENT_BINARY}})
                                 .key({{6, 1, RM_SEGMENT_DUPLICATES}, {1, 3, RM_SEGMENT_DUPLICATES}})
                                 .collating(upper)
                                 .build();
    const std::string file = path("Coll.dat");
    ASSERT_EQ(create(file, spec), RM_STATUS_OK);
    OpenFile f;
    ASSERT_EQ(open(f, file), RM_STATUS_OK);
    auto r = [](const std::string& name, unsigned n, char g) {
        std::string s = name;
        appendUint16(s, n);
        s += g;
        s += "..";
        return s;
    };
    ASSERT_EQ(insert(f, r("abc", 0x0100, 'x')), RM_STATUS_OK);
    ASSERT_EQ(insert(f, r("ABC", 0x0001, 'y')), RM_STATUS_OK);
    ASSERT_EQ(insert(f, r("Abd", 0x0000, 'x')), RM_STATUS_OK);
    ASSERT_EQ(insert(f, r("aaa", 0x0200, 'y')), RM_STATUS_OK);
    // "abc" and "ABC" collate equal, so key 0 orders them by the binary part.
    EXPECT_EQ(insert(f, r("AbC", 0x0100, 'z')), RM_STATUS_DUPLICATE_KEY);
    std::vector<std::string> byKey0 = walk(f, 0);
    ASSERT_EQ(byKey0.size(), 4u);
    EXPECT_EQ(byKey0[0].substr(0, 3), "aaa");
    EXPECT_EQ(byKey0[1].substr(0, 3), "ABC");  // 0x0001
    EXPECT_EQ(byKey0[2].substr(0, 3), "abc");  // 0x0100
    EXPECT_EQ(byKey0[3].substr(0, 3), "Abd");
    // Get equal with the other case finds the record.
    std::string record;
    ASSERT_EQ(read(f, RM_GET_EQUAL, 0, std::string("aBc\x00\x01", 5), record), RM_STATUS_OK);
    EXPECT_EQ(record.substr(0, 3), "abc");
    std::vector<std::string> byKey1 = walk(f, 1);
    ASSERT_EQ(byKey1.size(), 4u);
    EXPECT_EQ(byKey1[0].substr(0, 3), "Abd");  // x + Abd
    EXPECT_EQ(byKey1[1].substr(0, 3), "abc");  // x + abc (byte order, no collation)
    EXPECT_EQ(byKey1[2].substr(0, 3), "ABC");
    EXPECT_EQ(byKey1[3].substr(0, 3), "aaa");
    // A key value shorter than the key is refused.
    lastKeyLength = 4;
    EXPECT_EQ(read(f, RM_GET_EQUAL, 0, "abc", record), RM_STATUS_KEY_BUFFER_TOO_SHORT);
}

TEST_P(RecmanTest, CreateRefusesBadCreationLayoutsAndKeepsExistingFiles) {
    std::string table(256, 'x');
    struct Case {
        const char* what;
        std::string spec;
        std::int16_t status;
    };
    std::string noTable = SpecBuilder(8).key({{1, 2, RM_SEGMENT_COLLATED}}).build();
    std::string badSignature = SpecBuilder(8).key({{1, 2, RM_SEGMENT_COLLATED}}).collating(table).build();
    badSignature[16 + 16] = 'X';
    std::string cut = SpecBuilder(8).key({{1, 2, 0}, {3, 2, 0}}).build();
    cut.resize(16 + 16);
    const std::vector<Case> cases = {
        {"too short", "abc", RM_STATUS_INVALID_RECORD_LENGTH},
        {"record length 0", SpecBuilder(0).key({{1, 1, 0}}).build(), RM_STATUS_INVALID_RECORD_LENGTH},
        {"record too long", SpecBuilder(5000).key({{1, 1, 0}}).build(), RM_STATUS_INVALID_RECORD_LENGTH},
        {"no keys", SpecBuilder(8).build(), RM_STATUS_INVALID_KEY_COUNT},
        {"position 0", SpecBuilder(8).key({{0, 2, 0}}).build(), RM_STATUS_INVALID_KEY_POSITION},
        {"past the record", SpecBuilder(8).key({{7, 3, 0}}).build(), RM_STATUS_INVALID_KEY_POSITION},
        {"length 0", SpecBuilder(8).key({{1, 0, 0}}).build(), RM_STATUS_INVALID_KEY_POSITION},
        {"segments cut off", cut, RM_STATUS_INVALID_KEY_POSITION},
        {"key too long", SpecBuilder(600).key({{1, 200, 0}, {201, 200, 0}}).build(), RM_STATUS_INVALID_KEY_LENGTH},
        {"no collating table", noTable, RM_STATUS_INVALID_COLLATING_SEQUENCE},
        {"bad table signature", badSignature, RM_STATUS_INVALID_COLLATING_SEQUENCE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = path(std::string("bad-") + c.what + ".dat");
        EXPECT_EQ(create(file, c.spec), c.status);
        OpenFile g;
        EXPECT_EQ(open(g, file), RM_STATUS_FILE_NOT_FOUND);
    }
    EXPECT_EQ(create(path("nodir/x.dat"), twoKeySpec()), RM_STATUS_IO_ERROR);
    std::string name;
    std::uint32_t zero = 0;
    EXPECT_EQ(recmanCall(RM_CREATE, scratch, nullptr, &zero, name.data(), 0, -1), RM_STATUS_INVALID_FILE_NAME);

    // Key number -1 keeps an existing file; another key number replaces it,
    // unless someone has it open.
    const std::string file = path("Keep.dat");
    ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
    OpenFile f;
    ASSERT_EQ(open(f, file), RM_STATUS_OK);
    ASSERT_EQ(insert(f, rec("AAAA", 1, "")), RM_STATUS_OK);
    EXPECT_EQ(create(file, twoKeySpec(), -1), RM_STATUS_FILE_EXISTS);
    EXPECT_EQ(create(file, twoKeySpec(), 0), RM_STATUS_FILE_LOCKED);
    std::string record;
    EXPECT_EQ(read(f, RM_GET_FIRST, 0, "", record), RM_STATUS_OK);
    ASSERT_EQ(recmanCall(RM_CLOSE, f.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    ASSERT_EQ(create(file, twoKeySpec(), 0), RM_STATUS_OK);
    ASSERT_EQ(open(f, file), RM_STATUS_OK);
    EXPECT_EQ(read(f, RM_GET_FIRST, 0, "", record), RM_STATUS_END_OF_FILE);
}

// Files on disk: the SQLite back end's.
class RecmanFileTest : public RecmanTest {};

TEST_P(RecmanFileTest, MissingForeignAndDamagedFilesGiveAStatus) {
    OpenFile f;
    EXPECT_EQ(open(f, path("Missing.dat")), RM_STATUS_FILE_NOT_FOUND);
    EXPECT_EQ(open(f, path("nodir/Missing.dat")), RM_STATUS_FILE_NOT_FOUND);
    EXPECT_EQ(open(f, dir), RM_STATUS_NOT_A_RECORD_FILE);
    EXPECT_EQ(open(f, ""), RM_STATUS_INVALID_FILE_NAME);
    {
        std::ofstream(path("text.dat")) << "just some text, not a record file\n";
        EXPECT_EQ(open(f, path("text.dat")), RM_STATUS_NOT_A_RECORD_FILE);
        std::ofstream(path("empty.dat"));
        EXPECT_NE(open(f, path("empty.dat")), RM_STATUS_OK);
    }
    // Another program's SQLite database.
    const std::string foreign = path("foreign.dat");
    ASSERT_EQ(std::system(("sqlite3 '" + foreign + "' 'CREATE TABLE t(x)'").c_str()), 0);
    EXPECT_EQ(open(f, foreign), RM_STATUS_NOT_A_RECORD_FILE);

    // One of ours with its pages overwritten: the open or the reads say so.
    const std::string file = path("Damaged.dat");
    ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
    ASSERT_EQ(open(f, file), RM_STATUS_OK);
    for (unsigned i = 0; i < 500; ++i) {
        ASSERT_EQ(insert(f, rec(code4(i), i, "")), RM_STATUS_OK);
    }
    ASSERT_EQ(recmanCall(RM_CLOSE, f.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    const auto size = std::filesystem::file_size(file);
    ASSERT_GT(size, 8192u);
    {
        std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
        io.seekp(4096);
        const std::string junk(static_cast<std::size_t>(size) - 4096, '\xA5');
        io.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    std::int16_t st = open(f, file);
    if (st == RM_STATUS_OK) {
        std::string record;
        st = read(f, RM_GET_FIRST, 0, "", record);
        if (st == RM_STATUS_OK) st = read(f, RM_GET_LAST, 1, "", record);
    }
    EXPECT_NE(st, RM_STATUS_OK);
}

TEST_P(RecmanTest, RecordLocksBetweenTwoOpens) {
    const std::string file = path("Lock.dat");
    ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
    OpenFile a, b;
    ASSERT_EQ(open(a, file), RM_STATUS_OK);
    ASSERT_EQ(open(b, file), RM_STATUS_OK);
    ASSERT_EQ(insert(a, rec("AAAA", 1, "")), RM_STATUS_OK);
    ASSERT_EQ(insert(a, rec("BBBB", 2, "")), RM_STATUS_OK);
    std::string record;
    const std::int16_t lock = RM_LOCK_NOWAIT_BIAS;
    ASSERT_EQ(read(a, RM_GET_EQUAL + lock, 0, "AAAA", record), RM_STATUS_OK);
    EXPECT_EQ(read(b, RM_GET_EQUAL + lock, 0, "AAAA", record), RM_STATUS_RECORD_LOCKED);
    EXPECT_EQ(read(b, RM_GET_FIRST + lock, 0, "", record), RM_STATUS_RECORD_LOCKED);
    // Reading without a lock never waits.
    ASSERT_EQ(read(b, RM_GET_EQUAL, 0, "AAAA", record), RM_STATUS_OK);
    std::string data = rec("AAAA", 7, "b");
    std::uint32_t length = 12;
    EXPECT_EQ(recmanCall(RM_UPDATE, b.block, data.data(), &length, nullptr, 0, 0), RM_STATUS_RECORD_LOCKED);
    EXPECT_EQ(recmanCall(RM_DELETE, b.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_RECORD_LOCKED);
    // Its holder may update it; the update releases the lock.
    data = rec("AAAA", 8, "a");
    ASSERT_EQ(recmanCall(RM_UPDATE, a.block, data.data(), &length, nullptr, 0, 0), RM_STATUS_OK);
    ASSERT_EQ(read(b, RM_GET_EQUAL + lock, 0, "AAAA", record), RM_STATUS_OK);
    EXPECT_EQ(record, rec("AAAA", 8, "a"));
    // A locked read of another record moves b's lock there.
    ASSERT_EQ(read(b, RM_GET_NEXT + lock, 0, "", record), RM_STATUS_OK);
    EXPECT_EQ(record.substr(0, 4), "BBBB");
    ASSERT_EQ(read(a, RM_GET_EQUAL + lock, 0, "AAAA", record), RM_STATUS_OK);
    EXPECT_EQ(read(a, RM_GET_EQUAL + lock, 0, "BBBB", record), RM_STATUS_RECORD_LOCKED);
    // Unlock, then close, release.
    ASSERT_EQ(recmanCall(RM_UNLOCK, b.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    ASSERT_EQ(read(a, RM_GET_EQUAL + lock, 0, "BBBB", record), RM_STATUS_OK);
    EXPECT_EQ(read(b, RM_GET_EQUAL + lock, 0, "BBBB", record), RM_STATUS_RECORD_LOCKED);
    ASSERT_EQ(recmanCall(RM_CLOSE, a.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    EXPECT_EQ(read(b, RM_GET_EQUAL + lock, 0, "BBBB", record), RM_STATUS_OK);
    // The bias is accepted on get position and changes nothing; other than
    // that it is only for reads.
    unsigned char pos[4];
    length = 4;
    EXPECT_EQ(recmanCall(RM_GET_POSITION + lock, b.block, pos, &length, nullptr, 0, 0), RM_STATUS_OK);
    length = 12;
    EXPECT_EQ(recmanCall(RM_INSERT + lock, b.block, data.data(), &length, nullptr, 0, 0),
              RM_STATUS_INVALID_OPERATION);
    EXPECT_EQ(recmanCall(99, b.block, data.data(), &length, nullptr, 0, 0), RM_STATUS_INVALID_OPERATION);
}

// Updating or deleting a record other than the locked one keeps the lock.
TEST_P(RecmanTest, ALockStaysWhenAnotherRecordIsUpdatedOrDeleted) {
    const std::string file = path("Keep.dat");
    ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
    OpenFile a, b;
    ASSERT_EQ(open(a, file), RM_STATUS_OK);
    ASSERT_EQ(open(b, file), RM_STATUS_OK);
    for (const char* code : {"AAAA", "BBBB", "CCCC"}) ASSERT_EQ(insert(a, rec(code, 1, "")), RM_STATUS_OK);
    const std::int16_t lock = RM_LOCK_NOWAIT_BIAS;
    std::string record;
    ASSERT_EQ(read(a, RM_GET_EQUAL + lock, 0, "BBBB", record), RM_STATUS_OK);
    ASSERT_EQ(read(a, RM_GET_EQUAL, 0, "AAAA", record), RM_STATUS_OK);  // without a lock: BBBB stays locked
    std::string data = rec("AAAA", 8, "a");
    std::uint32_t length = 12;
    ASSERT_EQ(recmanCall(RM_UPDATE, a.block, data.data(), &length, nullptr, 0, 0), RM_STATUS_OK);
    EXPECT_EQ(read(b, RM_GET_EQUAL + lock, 0, "BBBB", record), RM_STATUS_RECORD_LOCKED);
    ASSERT_EQ(read(a, RM_GET_EQUAL, 0, "CCCC", record), RM_STATUS_OK);
    ASSERT_EQ(recmanCall(RM_DELETE, a.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    EXPECT_EQ(read(b, RM_GET_EQUAL + lock, 0, "BBBB", record), RM_STATUS_RECORD_LOCKED);
    // Updating the locked record itself releases it.
    ASSERT_EQ(read(a, RM_GET_EQUAL, 0, "BBBB", record), RM_STATUS_OK);
    data = rec("BBBB", 9, "b");
    ASSERT_EQ(recmanCall(RM_UPDATE, a.block, data.data(), &length, nullptr, 0, 0), RM_STATUS_OK);
    EXPECT_EQ(read(b, RM_GET_EQUAL + lock, 0, "BBBB", record), RM_STATUS_OK);
}

// Lookups see what another open of the process wrote since the last one.
TEST_P(RecmanTest, LookupsSeeChangesMadeMeanwhile) {
    const std::string file = path("Lookups.dat");
    OpenFile a, b;
    ASSERT_NO_FATAL_FAILURE(openTwiceWithEvenCodes(file, a, b));
    std::string record;
    for (unsigned i = 0; i < 60; i += 2) {
        ASSERT_EQ(read(a, RM_GET_EQUAL, 0, code4(i), record), RM_STATUS_OK);
    }
    EXPECT_EQ(read(a, RM_GET_EQUAL, 0, "0061", record), RM_STATUS_KEY_NOT_FOUND);
    ASSERT_EQ(insert(b, rec("0061", 1, "new")), RM_STATUS_OK);
    ASSERT_EQ(read(b, RM_GET_EQUAL, 0, "0062", record), RM_STATUS_OK);
    ASSERT_EQ(recmanCall(RM_DELETE, b.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    ASSERT_EQ(read(a, RM_GET_EQUAL, 0, "0061", record), RM_STATUS_OK);
    EXPECT_EQ(record, rec("0061", 1, "new"));
    EXPECT_EQ(read(a, RM_GET_EQUAL, 0, "0062", record), RM_STATUS_KEY_NOT_FOUND);
    ASSERT_EQ(read(a, RM_GET_GREATER_OR_EQUAL, 0, "0062", record), RM_STATUS_OK);
    EXPECT_EQ(record.substr(0, 4), "0064");
    EXPECT_EQ(read(a, RM_GET_GREATER_OR_EQUAL, 0, "0199", record), RM_STATUS_END_OF_FILE);
}

// A walk sees what another open changes while it walks.
TEST_P(RecmanTest, WalkSeesChangesMadeMeanwhile) {
    const std::string file = path("Meanwhile.dat");
    OpenFile a, b;
    ASSERT_NO_FATAL_FAILURE(openTwiceWithEvenCodes(file, a, b));
    std::string record;
    ASSERT_EQ(read(a, RM_GET_FIRST, 0, "", record), RM_STATUS_OK);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(read(a, RM_GET_NEXT, 0, "", record), RM_STATUS_OK);
    EXPECT_EQ(record.substr(0, 4), "0040");
    ASSERT_EQ(insert(b, rec("0041", 1, "new")), RM_STATUS_OK);
    ASSERT_EQ(read(b, RM_GET_EQUAL, 0, "0042", record), RM_STATUS_OK);
    ASSERT_EQ(recmanCall(RM_DELETE, b.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    ASSERT_EQ(read(a, RM_GET_NEXT, 0, "", record), RM_STATUS_OK);
    EXPECT_EQ(record.substr(0, 4), "0041");
    ASSERT_EQ(read(a, RM_GET_NEXT, 0, "", record), RM_STATUS_OK);
    EXPECT_EQ(record.substr(0, 4), "0044");
}

// A walk that has gone through whole batches has the next rows asked for
// already (on the server, while it goes through the ones it has): another
// open's insert and delete among those rows, made meanwhile, are seen when
// the walk gets there. The walk stops in a batch, on its last row (so that
// its next step takes the rows asked for ahead at once) and on the first
// row of the next.
TEST_P(RecmanTest, WalkSeesChangesAmongTheRowsAskedForAhead) {
    for (const int steps : {20, 80, 81}) {
        SCOPED_TRACE(steps);
        const std::string file = path("Ahead" + std::to_string(steps) + ".dat");
        OpenFile a, b;
        ASSERT_NO_FATAL_FAILURE(openTwiceWithEvenCodes(file, a, b));
        std::string record;
        ASSERT_EQ(read(a, RM_GET_FIRST, 0, "", record), RM_STATUS_OK);
        for (int i = 0; i < steps; ++i) ASSERT_EQ(read(a, RM_GET_NEXT, 0, "", record), RM_STATUS_OK);
        ASSERT_EQ(record.substr(0, 4), code4(static_cast<unsigned>(2 * steps)));
        ASSERT_EQ(insert(b, rec("0171", 1, "new")), RM_STATUS_OK);
        ASSERT_EQ(read(b, RM_GET_EQUAL, 0, "0172", record), RM_STATUS_OK);
        ASSERT_EQ(recmanCall(RM_DELETE, b.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
        std::string seen;
        while (read(a, RM_GET_NEXT, 0, "", record) == RM_STATUS_OK) seen += record.substr(0, 4) + " ";
        EXPECT_NE(seen.find("0170 0171 0174 "), std::string::npos) << seen;
        EXPECT_EQ(seen.find("0172"), std::string::npos) << seen;
        EXPECT_EQ(seen.size(), 5u * static_cast<std::size_t>(100 - 1 - steps)) << seen;
    }
}

// Another terminal writing all the time (here: a record added after every
// few steps of a walk or lookups of a listing) makes what was read ahead
// stale again and again. What is read again must stay in proportion to what
// the walk and the lookups use, not grow to a whole batch at every write:
// under many writes a listing would read many times its file.
TEST_P(RecmanTest, ReadAheadStaysInProportionUnderConstantWrites) {
    constexpr unsigned RECORDS = 3000, EVERY = 8;
    const std::string file = path("Writes.dat");
    OpenFile a, b;
    ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
    ASSERT_EQ(open(a, file), RM_STATUS_OK);
    ASSERT_EQ(open(b, file), RM_STATUS_OK);
    for (unsigned i = 0; i < RECORDS; ++i) ASSERT_EQ(insert(a, rec(code4(i), i, "")), RM_STATUS_OK);
    unsigned added = 0;
    auto writeNow = [&] {
        // Past the listed codes: only the change itself matters.
        ASSERT_EQ(insert(b, rec(code4(9000 + added), added, "w")), RM_STATUS_OK);
        ++added;
    };
    struct Case {
        const char* name;
        bool lookups;
    };
    for (const Case c : {Case{"walk", false}, Case{"lookups", true}}) {
        SCOPED_TRACE(c.name);
        const std::uint64_t before = recman::rowsReadAhead();
        std::string record;
        unsigned used = 0;
        if (c.lookups) {
            for (unsigned i = 0; i < RECORDS; ++i, ++used) {
                ASSERT_EQ(read(a, RM_GET_EQUAL, 0, code4(i), record), RM_STATUS_OK);
                if (i % EVERY == EVERY - 1) {
                    ASSERT_NO_FATAL_FAILURE(writeNow());
                }
            }
        } else {
            std::int16_t st = read(a, RM_GET_FIRST, 0, "", record);
            for (; st == RM_STATUS_OK && record.substr(0, 1) != "9"; ++used) {
                if (used % EVERY == EVERY - 1) {
                    ASSERT_NO_FATAL_FAILURE(writeNow());
                }
                st = read(a, RM_GET_NEXT, 0, "", record);
            }
            ASSERT_EQ(used, RECORDS);
        }
        const std::uint64_t rows = recman::rowsReadAhead() - before;
        EXPECT_LE(rows, 4u * used + 2048u) << rows << " rows read for " << used << " used";
    }
}

// A listing holds one picture of its files: while held, a walk and lookups
// see each file as it stood at its first read, whatever another open writes
// meanwhile (it writes without waiting), and what they read ahead is never
// read again for it. Released, or after a write through the held open
// itself, the file is read as it stands.
TEST_P(RecmanTest, AHeldPictureIsTheFileAsItStoodWhateverOthersWrite) {
    const std::string file = path("Picture.dat");
    OpenFile a, b, c;
    ASSERT_NO_FATAL_FAILURE(openTwiceWithEvenCodes(file, a, b));
    recmanHoldPicture(true);
    ASSERT_EQ(open(c, file), RM_STATUS_OK);  // opened while held: held too
    const std::uint64_t before = recman::rowsReadAhead();
    std::string record;
    ASSERT_EQ(read(a, RM_GET_FIRST, 0, "", record), RM_STATUS_OK);
    ASSERT_EQ(read(c, RM_GET_EQUAL, 0, "0000", record), RM_STATUS_OK);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(read(a, RM_GET_NEXT, 0, "", record), RM_STATUS_OK);
    ASSERT_EQ(record.substr(0, 4), "0040");
    // Another open adds 0041 and 0043 and deletes 0042, then keeps adding
    // records among those still to be walked, one every few steps.
    ASSERT_EQ(insert(b, rec("0041", 1, "new")), RM_STATUS_OK);
    ASSERT_EQ(insert(b, rec("0043", 1, "new")), RM_STATUS_OK);
    ASSERT_EQ(read(b, RM_GET_EQUAL, 0, "0042", record), RM_STATUS_OK);
    ASSERT_EQ(recmanCall(RM_DELETE, b.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    std::string seen;
    unsigned steps = 0, added = 0;
    while (read(a, RM_GET_NEXT, 0, "", record) == RM_STATUS_OK) {
        seen += record.substr(0, 4) + " ";
        if (++steps % 4 == 0) {
            ASSERT_EQ(insert(b, rec(code4(101 + 2 * added++), 2, "w")), RM_STATUS_OK);
        }
    }
    EXPECT_EQ(seen.substr(0, 15), "0042 0044 0046 ") << seen;
    EXPECT_EQ(seen.size(), 5u * 79) << seen;  // 0042 to 0198, none added
    for (const char* code : {"0002", "0042", "0100", "0198"}) {
        EXPECT_EQ(read(c, RM_GET_EQUAL, 0, code, record), RM_STATUS_OK) << code;
    }
    for (const char* code : {"0041", "0043", "0101"}) {
        EXPECT_EQ(read(c, RM_GET_EQUAL, 0, code, record), RM_STATUS_KEY_NOT_FOUND) << code;
    }
    EXPECT_LE(recman::rowsReadAhead() - before, 2u * 200 + 64) << "rows read again for others' writes";
    // A write through a held open: from then on it reads the file as it stands.
    ASSERT_EQ(insert(c, rec("0045", 1, "mine")), RM_STATUS_OK);
    EXPECT_EQ(read(c, RM_GET_EQUAL, 0, "0043", record), RM_STATUS_OK);
    EXPECT_EQ(read(a, RM_GET_EQUAL, 0, "0043", record), RM_STATUS_KEY_NOT_FOUND);
    // Released: as it stands.
    recmanHoldPicture(false);
    EXPECT_EQ(read(a, RM_GET_EQUAL, 0, "0041", record), RM_STATUS_OK);
    EXPECT_EQ(read(a, RM_GET_EQUAL, 0, "0042", record), RM_STATUS_KEY_NOT_FOUND);
    EXPECT_EQ(read(a, RM_GET_EQUAL, 0, "0101", record), RM_STATUS_OK);
    // Held again, a locking read is of the file as it stands and ends the
    // picture: what a write is decided on is never an earlier picture.
    recmanHoldPicture(true);
    ASSERT_EQ(read(a, RM_GET_EQUAL, 0, "0000", record), RM_STATUS_OK);
    ASSERT_EQ(insert(b, rec("0047", 1, "new")), RM_STATUS_OK);
    EXPECT_EQ(read(a, RM_GET_EQUAL, 0, "0047", record), RM_STATUS_KEY_NOT_FOUND);
    EXPECT_EQ(read(a, RM_GET_EQUAL + RM_LOCK_NOWAIT_BIAS, 0, "0047", record), RM_STATUS_OK);
    EXPECT_EQ(read(a, RM_GET_EQUAL, 0, "0047", record), RM_STATUS_OK);
    recmanHoldPicture(false);
}

// Lookups read ahead only where it pays: lookups in ascending order (a
// listing looking up the building of each receipt) are answered from rows
// read ahead, few reads for many lookups; lookups at random keys read the
// one row each needs, not rows that no lookup will take (on the server each
// is a fetch of another page of the table). Either way each lookup gets its
// own answer: the file has the even codes only, and every code is looked
// up, some with get-greater-or-equal.
TEST_P(RecmanTest, LookupsReadAheadOnlyInAscendingOrder) {
    constexpr unsigned CODES = 2000;
    const std::string file = path("Order.dat");
    OpenFile a;
    ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
    ASSERT_EQ(open(a, file), RM_STATUS_OK);
    for (unsigned i = 0; i < CODES; i += 2) ASSERT_EQ(insert(a, rec(code4(i), i, "")), RM_STATUS_OK);
    std::vector<unsigned> ascending(CODES);
    std::iota(ascending.begin(), ascending.end(), 0u);
    std::vector<unsigned> random = ascending;
    std::shuffle(random.begin(), random.end(), std::mt19937(7));
    struct Case {
        const char* name;
        const std::vector<unsigned>& order;
        std::uint64_t mostRows, mostReads;
    };
    for (const Case& c : {Case{"ascending", ascending, 4 * CODES, CODES / 10},
                          Case{"random", random, CODES + CODES / 10, CODES}}) {
        SCOPED_TRACE(c.name);
        OpenFile f;  // an open of its own: nothing read before
        ASSERT_EQ(open(f, file), RM_STATUS_OK);
        const std::uint64_t rowsBefore = recman::rowsReadAhead(), readsBefore = recman::readsAhead();
        std::string record;
        for (const unsigned i : c.order) {
            SCOPED_TRACE(code4(i));
            const bool greaterOrEqual = i % 3 == 0;
            const std::int16_t st = read(f, greaterOrEqual ? RM_GET_GREATER_OR_EQUAL : RM_GET_EQUAL, 0, code4(i), record);
            const unsigned expected = i + i % 2;
            if (i % 2 == 0 || greaterOrEqual) {
                ASSERT_EQ(st, expected < CODES ? RM_STATUS_OK : RM_STATUS_END_OF_FILE);
                if (expected < CODES) {
                    ASSERT_EQ(record, rec(code4(expected), expected, ""));
                }
            } else {
                ASSERT_EQ(st, RM_STATUS_KEY_NOT_FOUND);
            }
        }
        const std::uint64_t rows = recman::rowsReadAhead() - rowsBefore, reads = recman::readsAhead() - readsBefore;
        EXPECT_LE(rows, c.mostRows) << rows << " rows read in " << reads << " reads for " << CODES << " lookups";
        EXPECT_LE(reads, c.mostReads) << rows << " rows read in " << reads << " reads for " << CODES << " lookups";
    }
}

// The server back end's own failures: a link file that names nothing, a bad
// link, a server that is not there.
class RecmanServerTest : public RecmanTest {};

TEST_P(RecmanServerTest, LinkFilesThatLeadNowhereGiveAStatus) {
    OpenFile f;
    const std::string missing = path("Missing.dat");
    tables.link(missing);
    EXPECT_EQ(open(f, missing), RM_STATUS_FILE_NOT_FOUND);
    std::ofstream(path("bad.dat")) << "RECMAN-PGSQL\nserver=" << recman_test::pgServer() << "\ntable=Bad Name\n";
    EXPECT_EQ(open(f, path("bad.dat")), RM_STATUS_INVALID_FILE_NAME);
    EXPECT_EQ(create(path("bad.dat"), twoKeySpec()), RM_STATUS_INVALID_FILE_NAME);
    std::ofstream(path("noserver.dat")) << "RECMAN-PGSQL\ntable=x\n";
    EXPECT_EQ(open(f, path("noserver.dat")), RM_STATUS_INVALID_FILE_NAME);
    // A server that is not there: status 2 at once, no wait.
    const std::string gone = path("Gone.dat");
    tables.link(gone, "host=" + dir + " port=1 user=postgres dbname=postgres");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(open(f, gone), RM_STATUS_IO_ERROR);
    EXPECT_EQ(create(gone, twoKeySpec()), RM_STATUS_IO_ERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A connection that drops (the server ends the session, as when a terminal's
// machine goes away) takes its record lock with it. The open it belonged to
// connects again at its next call, which says that the lock could not be
// taken again (another open has it now); the lock is lost, never taken as
// still held.
TEST_P(RecmanServerTest, ADroppedConnectionReleasesItsLock) {
    const std::string file = path("Drop.dat");
    ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
    OpenFile a, b;
    ASSERT_EQ(open(a, file), RM_STATUS_OK);
    ASSERT_EQ(open(b, file), RM_STATUS_OK);
    ASSERT_EQ(insert(a, rec("AAAA", 1, "")), RM_STATUS_OK);
    std::string record;
    ASSERT_EQ(read(a, RM_GET_EQUAL + RM_LOCK_NOWAIT_BIAS, 0, "AAAA", record), RM_STATUS_OK);
    const std::uint32_t pos = position(a);
    ASSERT_EQ(read(b, RM_GET_EQUAL + RM_LOCK_NOWAIT_BIAS, 0, "AAAA", record), RM_STATUS_RECORD_LOCKED);
    std::string table;
    {
        std::ifstream link(file);
        std::string line;
        while (std::getline(link, line)) {
            if (line.rfind("table=", 0) == 0) table = line.substr(6);
        }
    }
    const std::string killed = recman_test::pgQuery(
        "SELECT count(pg_terminate_backend(pid)) FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 1 "
        "AND classid = " + std::to_string(recman_test::pgFileKey(table)) + "::oid AND objid = " +
        std::to_string(pos) + "::oid AND granted");
    ASSERT_EQ(killed, "1");
    std::int16_t st = RM_STATUS_RECORD_LOCKED;
    for (int i = 0; i < 100 && st == RM_STATUS_RECORD_LOCKED; ++i) {
        st = read(b, RM_GET_EQUAL + RM_LOCK_NOWAIT_BIAS, 0, "AAAA", record);
        if (st == RM_STATUS_RECORD_LOCKED) usleep(50000);
    }
    EXPECT_EQ(st, RM_STATUS_OK);
    EXPECT_EQ(read(a, RM_GET_EQUAL, 0, "AAAA", record), RM_STATUS_RECORD_LOCKED);
    EXPECT_EQ(read(a, RM_GET_EQUAL, 0, "AAAA", record), RM_STATUS_OK);
    EXPECT_EQ(read(a, RM_GET_EQUAL + RM_LOCK_NOWAIT_BIAS, 0, "AAAA", record), RM_STATUS_RECORD_LOCKED);
    std::string data = rec("AAAA", 2, "a");
    std::uint32_t length = static_cast<std::uint32_t>(data.size());
    EXPECT_EQ(recmanCall(RM_UPDATE, a.block, data.data(), &length, nullptr, 0, 0), RM_STATUS_RECORD_LOCKED);
    // Once the other open lets it go, it is this one's again.
    ASSERT_EQ(recmanCall(RM_UNLOCK, b.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    EXPECT_EQ(read(a, RM_GET_EQUAL + RM_LOCK_NOWAIT_BIAS, 0, "AAAA", record), RM_STATUS_OK);
    EXPECT_EQ(read(b, RM_GET_EQUAL + RM_LOCK_NOWAIT_BIAS, 0, "AAAA", record), RM_STATUS_RECORD_LOCKED);
}

// The table a link file names.
std::string linkedTable(const std::string& file) {
    std::ifstream link(file);
    std::string line, table;
    while (std::getline(link, line)) {
        if (line.rfind("table=", 0) == 0) table = line.substr(6);
    }
    return table;
}

// Server processes holding the open lock of each of the tables (counted
// together: one process holding two of them counts once).
std::string openLockHolders(const std::vector<std::string>& tables) {
    std::string keys;
    for (const std::string& t : tables) keys += (keys.empty() ? "" : ", ") + std::to_string(recman_test::pgFileKey(t));
    return recman_test::pgQuery("SELECT count(DISTINCT pid) FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 2 "
                                "AND objid = 0 AND classid::bigint IN (" + keys + ")");
}

// Whether a session of another program could take the record's lock now.
std::string recordLockFree(const std::string& table, std::uint32_t pos) {
    const std::int64_t key = static_cast<std::int64_t>((static_cast<std::uint64_t>(recman_test::pgFileKey(table)) << 32) | pos);
    return recman_test::pgQuery("SELECT pg_try_advisory_lock(" + std::to_string(key) + ")");
}

// The files one process has open on a server share a connection, but two
// opens of the same file do not (their record locks keep each other out).
// A walk of one file goes on with the rows it asked for ahead while another
// file is looked up on the same connection, sees the writes another program
// makes to its file (the notice may be read by the other file's call), and
// goes on when the other file is closed, which gives back that file's locks
// only.
TEST_P(RecmanServerTest, FilesShareAConnectionButTwoOpensOfOneFileDoNot) {
    const std::string fileA = path("A.dat"), fileB = path("B.dat");
    OpenFile a, a2, b;
    ASSERT_NO_FATAL_FAILURE(openTwiceWithEvenCodes(fileA, a, a2));
    ASSERT_EQ(create(fileB, twoKeySpec()), RM_STATUS_OK);
    ASSERT_EQ(open(b, fileB), RM_STATUS_OK);
    for (unsigned i = 0; i < 100; ++i) ASSERT_EQ(insert(b, rec(code4(i), i, "b")), RM_STATUS_OK);
    const std::string tableA = linkedTable(fileA), tableB = linkedTable(fileB);
    EXPECT_EQ(openLockHolders({tableA}), "2");
    EXPECT_EQ(openLockHolders({tableA, tableB}), "2");

    // Record locks: each file's own, on the shared connection; the second
    // open of A is kept out of the first one's.
    std::string record;
    const std::int16_t lock = RM_LOCK_NOWAIT_BIAS;
    ASSERT_EQ(read(a, RM_GET_EQUAL + lock, 0, "0010", record), RM_STATUS_OK);
    const std::uint32_t lockedA = position(a);
    ASSERT_EQ(read(b, RM_GET_EQUAL + lock, 0, "0010", record), RM_STATUS_OK);
    const std::uint32_t lockedB = position(b);
    EXPECT_EQ(read(a2, RM_GET_EQUAL + lock, 0, "0010", record), RM_STATUS_RECORD_LOCKED);

    // The walk of A, a lookup in B at every step.
    ASSERT_EQ(read(a, RM_GET_FIRST, 0, "", record), RM_STATUS_OK);
    std::string seen = record.substr(0, 4) + " ";
    for (unsigned step = 1; step < 40; ++step) {
        ASSERT_EQ(read(a, RM_GET_NEXT, 0, "", record), RM_STATUS_OK);
        seen += record.substr(0, 4) + " ";
        std::string other;
        ASSERT_EQ(read(b, RM_GET_EQUAL, 0, code4(99 - step), other), RM_STATUS_OK);
        EXPECT_EQ(other, rec(code4(99 - step), 99 - step, "b"));
    }
    EXPECT_EQ(record.substr(0, 4), "0078");
    // Another program adds 0101 to A (key 1 = 1, byte-reversed).
    ASSERT_EQ(recman_test::pgQuery("INSERT INTO rm_" + tableA + "(data, k0, k1) VALUES ('\\x303130310100" +
                                   "6e6577202020', '\\x30313031', '\\x0001'); SELECT 'ok'"),
              "ok");
    usleep(20000);
    ASSERT_EQ(read(b, RM_GET_EQUAL, 0, "0050", record), RM_STATUS_OK);
    usleep(2000);
    ASSERT_EQ(read(b, RM_GET_EQUAL, 0, "0051", record), RM_STATUS_OK);

    // B closed: its open lock and its record lock go, A's stay.
    ASSERT_EQ(recmanCall(RM_CLOSE, b.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_OK);
    EXPECT_EQ(recordLockFree(tableB, lockedB), "t");
    EXPECT_EQ(recordLockFree(tableA, lockedA), "f");
    EXPECT_EQ(create(fileB, twoKeySpec(), 0), RM_STATUS_OK);  // replacing it: nobody has it open
    EXPECT_EQ(read(a2, RM_GET_EQUAL + lock, 0, "0010", record), RM_STATUS_RECORD_LOCKED);
    while (read(a, RM_GET_NEXT, 0, "", record) == RM_STATUS_OK) seen += record.substr(0, 4) + " ";
    std::string expected;
    for (unsigned i = 0; i < 200; i += 2) expected += code4(i) + " " + (i == 100 ? "0101 " : "");
    EXPECT_EQ(seen, expected);
}

// A connection lost under several files is made again for each of them
// at its next call, each taking its own open lock and record lock again.
TEST_P(RecmanServerTest, AConnectionLostUnderSeveralFilesIsMadeAgainForEach) {
    const std::vector<std::string> files = {path("X.dat"), path("Y.dat")};
    std::vector<OpenFile> opens(files.size());
    std::vector<std::uint32_t> locked;
    for (std::size_t i = 0; i < files.size(); ++i) {
        ASSERT_EQ(create(files[i], twoKeySpec()), RM_STATUS_OK);
        ASSERT_EQ(open(opens[i], files[i]), RM_STATUS_OK);
        for (unsigned n = 0; n < 50; ++n) ASSERT_EQ(insert(opens[i], rec(code4(n), n, "")), RM_STATUS_OK);
        std::string record;
        ASSERT_EQ(read(opens[i], RM_GET_EQUAL + RM_LOCK_NOWAIT_BIAS, 0, "0007", record), RM_STATUS_OK);
        locked.push_back(position(opens[i]));
    }
    const std::string killed = recman_test::pgQuery(
        "SELECT count(pg_terminate_backend(pid)) FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 2 "
        "AND objid = 0 AND classid::bigint = " + std::to_string(recman_test::pgFileKey(linkedTable(files[0]))));
    ASSERT_EQ(killed, "1");
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        // The end of the session may reach the socket a moment later: the
        // read that finds it runs again on a new connection.
        std::string record;
        ASSERT_EQ(read(opens[i], RM_GET_EQUAL, 0, "0020", record), RM_STATUS_OK);
        EXPECT_EQ(record, rec("0020", 20, ""));
        EXPECT_EQ(walk(opens[i], 0).size(), 50u);
        EXPECT_EQ(recordLockFree(linkedTable(files[i]), locked[i]), "f");
    }
    EXPECT_EQ(openLockHolders({linkedTable(files[0]), linkedTable(files[1])}), "1");
}

// A write refused because a bulk load holds the file (85) changes no record,
// so it neither writes the catalogue's number of records nor waits for that
// row, which a load holds from the end of its COPY until it commits (here
// another session holds the load's lock and the row, as such a load does).
TEST_P(RecmanServerTest, AWriteRefusedDuringALoadDoesNotWaitForTheCatalogue) {
    const std::string file = path("Held.dat");
    ASSERT_EQ(create(file, twoKeySpec()), RM_STATUS_OK);
    OpenFile f;
    ASSERT_EQ(open(f, file), RM_STATUS_OK);
    ASSERT_EQ(insert(f, rec("AAAA", 1, "")), RM_STATUS_OK);
    std::string record;
    ASSERT_EQ(read(f, RM_GET_EQUAL, 0, "AAAA", record), RM_STATUS_OK);
    const std::string table = linkedTable(file);
    PGconn* load = PQconnectdb(recman_test::pgServer().c_str());
    ASSERT_EQ(PQstatus(load), CONNECTION_OK);
    const std::string sql = "SELECT pg_advisory_lock(" +
                            std::to_string(static_cast<std::int32_t>(recman_test::pgFileKey(table))) +
                            ", 1); BEGIN; UPDATE recman_files SET records = records WHERE name = '" + table + "'";
    PQclear(PQexec(load, sql.c_str()));
    ASSERT_EQ(PQtransactionStatus(load), PQTRANS_INTRANS);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(insert(f, rec("BBBB", 1, "")), RM_STATUS_FILE_LOCKED);
    EXPECT_EQ(recmanCall(RM_DELETE, f.block, nullptr, nullptr, nullptr, 0, 0), RM_STATUS_FILE_LOCKED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The load ends: its lock is given back before its session goes, since
    // a server ends a closed session's locks a moment after the close.
    PQclear(PQexec(load, ("ROLLBACK; SELECT pg_advisory_unlock(" +
                          std::to_string(static_cast<std::int32_t>(recman_test::pgFileKey(table))) + ", 1)")
                             .c_str()));
    PQfinish(load);
    ASSERT_EQ(insert(f, rec("BBBB", 1, "")), RM_STATUS_OK);
    OpenFile again;
    ASSERT_EQ(open(again, file), RM_STATUS_OK);
    unsigned char reply[512];
    std::uint32_t length = sizeof reply;
    ASSERT_EQ(recmanCall(RM_STAT, again.block, reply, &length, nullptr, 0, 0), RM_STATUS_OK);
    EXPECT_EQ(getUint32(reply + 6), 2u);
}

std::string backendName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }
INSTANTIATE_TEST_SUITE_P(Backends, RecmanTest, ::testing::Values("sqlite", "pgsql"), backendName);
INSTANTIATE_TEST_SUITE_P(Backends, RecmanFileTest, ::testing::Values("sqlite"), backendName);
INSTANTIATE_TEST_SUITE_P(Backends, RecmanServerTest, ::testing::Values("pgsql"), backendName);

}  // namespace
