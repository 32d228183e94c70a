// The shape of a record file: record length, keys and their segments, the
// alternate collating sequence; read from a creation layout and
// written back as the statistics reply. Also the key forms built from it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace recman {

struct Segment {
    std::uint16_t position = 0;  // 1 = first byte of the record
    std::uint16_t length = 0;
    std::uint16_t flags = 0;
};

struct Key {
    std::vector<Segment> segments;
    std::uint16_t length = 0;     // sum of the segment lengths
    bool duplicates = false;
};

struct FileSpec {
    std::uint16_t recordLength = 0;
    std::vector<Key> keys;
    int segmentCount = 0;
    bool collated = false;                  // some segment uses the table below
    unsigned char collatingName[8] = {};
    unsigned char collating[256] = {};
};

// Reads a creation layout of `size` bytes (trailing bytes ignored).
// Returns 0 or the status that says what is wrong with it.
std::int16_t parseSpec(const unsigned char* data, std::size_t size, FileSpec& spec);

// The statistics reply for the file (also the creation layout of an
// empty file like it).
std::string statisticsReply(const FileSpec& spec, std::uint32_t records);

// The key's bytes as they stand in the record, segments concatenated.
std::string keyValue(const FileSpec& spec, int key, const unsigned char* record);
// The same, written to `to` (room for the key's length).
void copyKeyValue(const FileSpec& spec, int key, const unsigned char* record, void* to);
// The comparable form of a key value of the key's length: binary segments
// byte-reversed (unsigned little-endian numbers compare in numeric order),
// collated segments translated through the table, other segments as they
// are. Byte order of the forms is the key order.
std::string keyForm(const FileSpec& spec, int key, const unsigned char* value);

}  // namespace recman
