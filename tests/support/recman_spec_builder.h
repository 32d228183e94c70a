// Builds record-file creation layouts for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "recman.h"

namespace recman_test {

struct SegmentDef {
    unsigned position;  // 1 = first byte
    unsigned length;
    unsigned flags;     // without the "another segment follows" flag
};

class SpecBuilder {
public:
    explicit SpecBuilder(unsigned recordLength) : recordLength_(recordLength) {}
    SpecBuilder& key(const std::vector<SegmentDef>& segments) {
        keys_.push_back(segments);
        return *this;
    }
    SpecBuilder& collating(const std::string& table256, const std::string& name = "UPPER   ") {
        collating_ = table256;
        name_ = name;
        return *this;
    }
    std::string build() const {
        // The header starts zeroed; its fields sit at the fixed RM_SPEC_ offsets.
        std::string s(RM_SPEC_HEADER, '\0');
        putUint16(s, RM_SPEC_RECORD_LENGTH, recordLength_);
        putUint16(s, RM_SPEC_KEY_COUNT, static_cast<unsigned>(keys_.size()));
        for (const auto& k : keys_) {
            for (std::size_t i = 0; i < k.size(); ++i) {
                std::string seg(RM_SPEC_SEGMENT, '\0');
                putUint16(seg, RM_SEGMENT_POSITION, k[i].position);
                putUint16(seg, RM_SEGMENT_LENGTH, k[i].length);
                // Every segment of a key except its last gets RM_SEGMENT_MORE: a key of three
                // segments flags the first two.
                putUint16(seg, RM_SEGMENT_FLAGS, k[i].flags | (i + 1 < k.size() ? RM_SEGMENT_MORE : 0));
                s += seg;
            }
        }
        // The collating block is added only when a table was given: a signature byte, the name
        // padded or cut to RM_COLLATING_NAME_LENGTH, then the table as given, with its length
        // unchecked.
        if (!collating_.empty()) {
            s += static_cast<char>(RM_COLLATING_SIGNATURE);
            std::string name = name_;
            name.resize(RM_COLLATING_NAME_LENGTH, ' ');
            s += name;
            s += collating_;
        }
        // The total length is written last, so it counts the segments and the collating block.
        putUint16(s, RM_SPEC_LENGTH, static_cast<unsigned>(s.size()));
        return s;
    }

private:
    unsigned recordLength_;
    std::vector<std::vector<SegmentDef>> keys_;
    std::string collating_, name_;
};

}  // namespace recman_test
