// Builds record-file creation specifications for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
        std::string s(RM_SPEC_HEADER, '\0');
        put16(s, 0, recordLength_);
        put16(s, 4, static_cast<unsigned>(keys_.size()));
        for (const auto& k : keys_) {
            for (std::size_t i = 0; i < k.size(); ++i) {
                std::string seg(RM_SPEC_SEGMENT, '\0');
                put16(seg, 0, k[i].position);
                put16(seg, 2, k[i].length);
                put16(seg, 4, k[i].flags | (i + 1 < k.size() ? RM_SEGMENT_MORE : 0));
                s += seg;
            }
        }
        if (!collating_.empty()) {
            s += static_cast<char>(RM_COLLATING_SIGNATURE);
            std::string name = name_;
            name.resize(8, ' ');
            s += name;
            s += collating_;
        }
        put16(s, 2, static_cast<unsigned>(s.size()));
        return s;
    }

private:
    static void put16(std::string& s, std::size_t at, unsigned v) {
        s[at] = static_cast<char>(v & 0xFF);
        s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    unsigned recordLength_;
    std::vector<std::vector<SegmentDef>> keys_;
    std::string collating_, name_;
};

}  // namespace recman_test
