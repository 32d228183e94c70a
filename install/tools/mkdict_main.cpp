// mkdict: turns the readable description of a data file (record length,
// keys and their segments) into its dictionary file: a 16-bit length followed
// by the creation layout the record manager takes.
//
//   mkdict SOURCE.ddf OUTPUT.xdf
//
// Source lines (";" starts a comment):
//   record LENGTH
//   key NUMBER [duplicates]
//   segment POSITION LENGTH [binary] [collated]     (POSITION 1 = first byte)
//   collating NAME FILE                             (a 256-byte table)
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "recman.h"

namespace {

struct Segment {
    int position = 0, length = 0;
    unsigned flags = 0;
};
struct Key {
    bool duplicates = false;
    std::vector<Segment> segments;
};

// Prints "mkdict: SOURCE:LINE: reason" to stderr and returns 1, so each check can end main with
// `return fail(...)`; only a wrong argument count exits with 2 instead.
int fail(const std::string& source, int line, const std::string& why) {
    std::fprintf(stderr, "mkdict: %s:%d: %s\n", source.c_str(), line, why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkdict SOURCE.ddf OUTPUT.xdf\n");
        return 2;
    }
    const std::string source = argv[1];
    std::ifstream in(source);
    if (!in) {
        std::fprintf(stderr, "mkdict: cannot read %s\n", source.c_str());
        return 1;
    }
    int recordLength = 0;
    std::vector<Key> keys;
    std::string collatingName, collatingTable;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // Everything from the first ';' is cut before the words are split, so a comment line or a
        // blank line yields no first word and is skipped.
        if (auto c = line.find(';'); c != std::string::npos) line.resize(c);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        if (word == "record") {
            if (!(words >> recordLength) || recordLength < 1 || recordLength > 4096)
                return fail(source, lineNumber, "record length must be 1 to 4096");
        } else if (word == "key") {
            int number = -1;
            // A key's number must equal the count of keys read so far: "key 0" first, then "key
            // 1"; "key 2" straight after key 0 fails.
            if (!(words >> number) || number != static_cast<int>(keys.size()))
                return fail(source, lineNumber, "keys must be numbered 0, 1, 2... in order");
            Key k;
            while (words >> word) {
                if (word == "duplicates") k.duplicates = true;
                else return fail(source, lineNumber, "unknown key option '" + word + "'");
            }
            keys.push_back(k);
        } else if (word == "segment") {
            // A segment belongs to the most recent key line.
            if (keys.empty()) return fail(source, lineNumber, "segment before any key");
            Segment s;
            // The segment's last byte is position + length - 1, checked against the record length
            // read so far, so the record line must come first. With record 100, "segment 95 6"
            // ends at 100 and passes, while "segment 96 6" ends at 101 and fails.
            if (!(words >> s.position >> s.length) || s.position < 1 || s.length < 1 ||
                s.position + s.length - 1 > recordLength)
                return fail(source, lineNumber, "segment must lie within the record");
            while (words >> word) {
                if (word == "binary") s.flags |= RM_SEGMENT_BINARY;
                else if (word == "collated") s.flags |= RM_SEGMENT_COLLATED;
                else return fail(source, lineNumber, "unknown segment option '" + word + "'");
            }
            keys.back().segments.push_back(s);
        } else if (word == "collating") {
            std::string file;
            // A later collating line replaces both the name and the table of an earlier one.
            if (!(words >> collatingName >> file)) return fail(source, lineNumber, "collating NAME FILE");
            std::ifstream t(file, std::ios::binary);
            // The whole file is read, and it must be exactly 256 bytes.
            collatingTable.assign(std::istreambuf_iterator<char>(t), {});
            if (collatingTable.size() != 256) return fail(source, lineNumber, "a collating table has 256 bytes");
        } else {
            return fail(source, lineNumber, "unknown line '" + word + "'");
        }
    }
    // From here on, lineNumber is the last line read, so these faults name the end of the source.
    if (recordLength == 0 || keys.empty()) return fail(source, lineNumber, "a record length and a key are needed");
    // The record manager's limits, checked here so that a dictionary it
    // would refuse is never installed.
    if (keys.size() > RM_MAX_KEYS) return fail(source, lineNumber, "at most 24 keys");
    // A key's length is the sum of its segment lengths, and the segment limit counts the segments
    // of all keys together.
    std::size_t segmentCount = 0;
    for (const Key& k : keys) {
        int keyLength = 0;
        for (const Segment& s : k.segments) keyLength += s.length;
        if (keyLength > RM_MAX_KEY_LENGTH) return fail(source, lineNumber, "a key is at most 255 bytes long");
        segmentCount += k.segments.size();
    }
    if (segmentCount > RM_MAX_SEGMENTS) return fail(source, lineNumber, "at most 64 segments in all");

    // The header starts as zero bytes; fields are written at their offsets, and the total length
    // is filled in last.
    std::string spec(RM_SPEC_HEADER, '\0');
    putUint16(spec, RM_SPEC_RECORD_LENGTH, static_cast<std::uint32_t>(recordLength));
    putUint16(spec, RM_SPEC_KEY_COUNT, static_cast<std::uint32_t>(keys.size()));
    bool collated = false;
    for (const Key& k : keys) {
        if (k.segments.empty()) return fail(source, lineNumber, "a key without segments");
        for (std::size_t i = 0; i < k.segments.size(); ++i) {
            const Segment& s = k.segments[i];
            // Every segment carries its key's duplicates flag, and each segment but the last
            // carries RM_SEGMENT_MORE. For a key of three segments, segments 0 and 1 get it and
            // segment 2 does not, which marks where the key ends.
            unsigned flags = s.flags | (k.duplicates ? RM_SEGMENT_DUPLICATES : 0) |
                             (i + 1 < k.segments.size() ? RM_SEGMENT_MORE : 0);
            if (s.flags & RM_SEGMENT_COLLATED) collated = true;
            std::string seg(RM_SPEC_SEGMENT, '\0');
            putUint16(seg, RM_SEGMENT_POSITION, static_cast<std::uint32_t>(s.position));
            putUint16(seg, RM_SEGMENT_LENGTH, static_cast<std::uint32_t>(s.length));
            putUint16(seg, RM_SEGMENT_FLAGS, flags);
            spec += seg;
        }
    }
    // The collating block is added only when some segment is collated. It holds the signature
    // byte, then the name padded with blanks or cut to RM_COLLATING_NAME_LENGTH, then the 256-byte
    // table.
    if (collated) {
        if (collatingTable.empty()) return fail(source, lineNumber, "collated segments need a collating line");
        std::string name = collatingName;
        name.resize(RM_COLLATING_NAME_LENGTH, ' ');
        spec += static_cast<char>(RM_COLLATING_SIGNATURE);
        spec += name;
        spec += collatingTable;
    }
    // This is written only after everything is appended, so the length covers the header, the
    // segments and any collating block.
    putUint16(spec, RM_SPEC_LENGTH, static_cast<std::uint32_t>(spec.size()));

    std::string out;
    // The dictionary file is the spec's length as 16 bits, followed by the spec itself.
    appendUint16(out, static_cast<std::uint32_t>(spec.size()));
    out += spec;
    std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
    o << out;
    // Both a file that could not be opened and a failed write leave the stream failed, so both are
    // reported here.
    if (!o) {
        std::fprintf(stderr, "mkdict: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
