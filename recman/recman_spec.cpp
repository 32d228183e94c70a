/*
 * Converts between a file's creation layout and a FileSpec, and builds key bytes from records.
 * parseSpec checks a layout and fills a FileSpec; statisticsReply writes a FileSpec back in that
 * layout with a record count added. keyValue and copyKeyValue pull a key's segments out of a
 * record, and keyForm turns such a value into bytes that sort in key order. The key functions
 * index without checks, so they expect a spec that parseSpec accepted and a key number below
 * keys.size().
 */
#include "recman_spec.h"

#include <algorithm>
#include <cstring>

#include "recman.h"
#include "platform/byte_order.h"

namespace recman {

// Segments are read in order, and a segment without RM_SEGMENT_MORE ends its key, so each key
// takes as many segments as its flags chain. On an error, spec keeps whatever was read before it.
std::int16_t parseSpec(const unsigned char* data, std::size_t size, FileSpec& spec) {
    spec = FileSpec{};
    if (data == nullptr || size < RM_SPEC_HEADER) return RM_STATUS_INVALID_RECORD_LENGTH;
    const std::uint16_t recordLength = getUint16(data + RM_SPEC_RECORD_LENGTH);
    if (recordLength == 0 || recordLength > RM_MAX_RECORD_LENGTH) {
        return RM_STATUS_INVALID_RECORD_LENGTH;
    }
    // A count with its high bit set turns negative here, and the test below rejects it.
    const std::int16_t keyCount = static_cast<std::int16_t>(getUint16(data + RM_SPEC_KEY_COUNT));
    if (keyCount < 1 || keyCount > RM_MAX_KEYS) return RM_STATUS_INVALID_KEY_COUNT;
    spec.recordLength = recordLength;
    std::size_t at = RM_SPEC_HEADER;
    for (int k = 0; k < keyCount; ++k) {
        Key key;
        for (;;) {
            // segmentCount runs across all keys, so this limit applies to the file's total, not to
            // one key.
            if (spec.segmentCount >= RM_MAX_SEGMENTS) return RM_STATUS_INVALID_KEY_COUNT;
            if (at + RM_SPEC_SEGMENT > size) return RM_STATUS_INVALID_KEY_POSITION;
            Segment seg;
            seg.position = getUint16(data + at + RM_SEGMENT_POSITION);
            seg.length = getUint16(data + at + RM_SEGMENT_LENGTH);
            seg.flags = getUint16(data + at + RM_SEGMENT_FLAGS);
            at += RM_SPEC_SEGMENT;
            ++spec.segmentCount;
            // Positions start at 1, so the last byte is position + length - 1. With recordLength
            // 10, position 9 and length 2 end at byte 10 and pass, but length 3 ends at 11 and
            // fails.
            if (seg.position == 0 || seg.length == 0 ||
                seg.position + seg.length - 1 > recordLength) {
                return RM_STATUS_INVALID_KEY_POSITION;
            }
            // Only the first segment's flag decides whether the key allows duplicates.
            if (key.segments.empty()) key.duplicates = (seg.flags & RM_SEGMENT_DUPLICATES) != 0;
            // A binary segment is never translated, even when it is also marked collated, so it
            // does not make the table required. keyForm tests the flags in the same order.
            if ((seg.flags & RM_SEGMENT_COLLATED) && !(seg.flags & RM_SEGMENT_BINARY)) {
                spec.collated = true;
            }
            key.length = static_cast<std::uint16_t>(key.length + seg.length);
            if (key.length > RM_MAX_KEY_LENGTH) return RM_STATUS_INVALID_KEY_LENGTH;
            key.segments.push_back(seg);
            if (!(seg.flags & RM_SEGMENT_MORE)) break;
        }
        spec.keys.push_back(std::move(key));
    }
    if (spec.collated) {
        // The collating block comes straight after the last segment and is read only when some
        // segment needs it.
        if (at + RM_SPEC_COLLATING > size || data[at] != RM_COLLATING_SIGNATURE) {
            return RM_STATUS_INVALID_COLLATING_SEQUENCE;
        }
        std::memcpy(spec.collatingName, data + at + RM_COLLATING_NAME, RM_COLLATING_NAME_LENGTH);
        std::memcpy(spec.collating, data + at + RM_COLLATING_TABLE, 256);
    }
    return RM_STATUS_OK;
}

std::string statisticsReply(const FileSpec& spec, std::uint32_t records) {
    // For example, two segments without collation give RM_SPEC_HEADER + 2 * RM_SPEC_SEGMENT bytes.
    const std::size_t length = RM_SPEC_HEADER + RM_SPEC_SEGMENT * spec.segmentCount +
                               (spec.collated ? RM_SPEC_COLLATING : 0);
    std::string reply(length, '\0');
    putUint16(reply, RM_SPEC_RECORD_LENGTH, spec.recordLength);
    putUint16(reply, RM_SPEC_LENGTH, static_cast<std::uint32_t>(length));
    putUint16(reply, RM_SPEC_KEY_COUNT, static_cast<std::uint32_t>(spec.keys.size()));
    putUint32(reply, RM_SPEC_RECORD_COUNT, records);
    // Segments are written with their flags in the order parseSpec read them, so the MORE flags
    // rebuild the same key grouping.
    std::size_t at = RM_SPEC_HEADER;
    for (const Key& key : spec.keys) {
        for (const Segment& seg : key.segments) {
            putUint16(reply, at + RM_SEGMENT_POSITION, seg.position);
            putUint16(reply, at + RM_SEGMENT_LENGTH, seg.length);
            putUint16(reply, at + RM_SEGMENT_FLAGS, seg.flags);
            at += RM_SPEC_SEGMENT;
        }
    }
    if (spec.collated) {
        reply[at] = static_cast<char>(RM_COLLATING_SIGNATURE);
        std::memcpy(&reply[at + RM_COLLATING_NAME], spec.collatingName, RM_COLLATING_NAME_LENGTH);
        std::memcpy(&reply[at + RM_COLLATING_TABLE], spec.collating, 256);
    }
    return reply;
}

std::string keyValue(const FileSpec& spec, int key, const unsigned char* record) {
    const Key& k = spec.keys[static_cast<std::size_t>(key)];
    std::string value;
    value.reserve(k.length);
    for (const Segment& seg : k.segments) {
        // The - 1 turns the 1-based position into an offset.
        value.append(reinterpret_cast<const char*>(record) + seg.position - 1, seg.length);
    }
    return value;
}

void copyKeyValue(const FileSpec& spec, int key, const unsigned char* record, void* to) {
    unsigned char* out = static_cast<unsigned char*>(to);
    for (const Segment& seg : spec.keys[static_cast<std::size_t>(key)].segments) {
        std::memcpy(out, record + seg.position - 1, seg.length);
        out += seg.length;
    }
}

std::string keyForm(const FileSpec& spec, int key, const unsigned char* value) {
    const Key& k = spec.keys[static_cast<std::size_t>(key)];
    std::string form(reinterpret_cast<const char*>(value), k.length);
    std::size_t at = 0;
    // `at` moves through the copy segment by segment, and each segment is changed in place.
    for (const Segment& seg : k.segments) {
        char* p = &form[at];
        if (seg.flags & RM_SEGMENT_BINARY) {
            std::reverse(p, p + seg.length);
        } else if (seg.flags & RM_SEGMENT_COLLATED) {
            for (std::size_t i = 0; i < seg.length; ++i) {
                p[i] = static_cast<char>(spec.collating[static_cast<unsigned char>(p[i])]);
            }
        }
        at += seg.length;
    }
    return form;
}

}  // namespace recman
