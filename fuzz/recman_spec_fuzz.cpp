// Random creation layouts and key buffers for the record manager:
// parsing, the statistics reply, key forms, and, for creation layouts that
// parse, a real file created, filled and searched with random keys.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "recman.h"
#include "recman_spec.h"

namespace {

// Made once, removed at exit; the name is never destroyed, so the exit
// handler can still use it.
const std::string& tempDir() {
    static const std::string* dir = [] {
        char templ[] = "/tmp/recman_fuzz_XXXXXX";
        if (mkdtemp(templ) == nullptr) abort();
        auto* d = new std::string(templ);
        std::atexit([] { std::filesystem::remove_all(tempDir()); });
        return d;
    }();
    return *dir;
}

// Takes bytes from the input, zeros once it runs out.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::string bytes(std::size_t n) {
        std::string s(n, '\0');
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(byte());
        return s;
    }
};

void exerciseFile(const recman::FileSpec& spec, const std::string& specBytes, Input& in) {
    const std::string path = tempDir() + "/f.dat";
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    std::string data = specBytes;
    std::uint32_t length = static_cast<std::uint32_t>(data.size());
    std::string name = path;
    unsigned char block[128] = {};
    if (recmanCall(RM_CREATE, block, data.data(), &length, name.data(),
                   static_cast<std::int16_t>(name.size()), -1) != RM_STATUS_OK) {
        abort();  // a creation layout that parses must make a file
    }
    char owner[5] = "0000";
    length = 5;
    if (recmanCall(RM_OPEN, block, owner, &length, name.data(), static_cast<std::int16_t>(name.size()), 0) !=
        RM_STATUS_OK) {
        abort();
    }
    std::vector<char> record(RM_MAX_RECORD_LENGTH + 16);
    std::vector<char> key(512);
    for (int round = 0; round < 4; ++round) {
        std::string r = in.bytes(spec.recordLength);
        std::memcpy(record.data(), r.data(), r.size());
        length = spec.recordLength;
        recmanCall(RM_INSERT, block, record.data(), &length, key.data(), 255, 0);
    }
    for (int round = 0; round < 8; ++round) {
        const std::int16_t ops[] = {RM_GET_EQUAL, RM_GET_NEXT, RM_GET_PREVIOUS, RM_GET_GREATER,
                                    RM_GET_GREATER_OR_EQUAL, RM_GET_LESS, RM_GET_LESS_OR_EQUAL,
                                    RM_GET_FIRST, RM_GET_LAST, RM_GET_POSITION, RM_GET_DIRECT,
                                    RM_UPDATE, RM_DELETE, RM_STAT, RM_UNLOCK};
        const std::int16_t op = ops[in.byte() % (sizeof ops / sizeof ops[0])];
        const bool lock = (in.byte() & 1) != 0 && op >= RM_GET_EQUAL && op <= RM_GET_LAST;
        const std::int16_t keyNumber = static_cast<std::int16_t>(static_cast<std::int8_t>(in.byte()) % 30);
        const std::int16_t keyLength = static_cast<std::int16_t>(in.byte());
        std::string k = in.bytes(256);
        std::memcpy(key.data(), k.data(), k.size());
        std::string r = in.bytes(spec.recordLength);
        std::memcpy(record.data(), r.data(), r.size());
        length = in.byte() < 128 ? spec.recordLength : in.byte();
        recmanCall(static_cast<std::int16_t>(op + (lock ? RM_LOCK_NOWAIT_BIAS : 0)), block, record.data(),
                   &length, key.data(), keyLength, keyNumber);
    }
    recmanCall(RM_CLOSE, block, nullptr, nullptr, nullptr, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    const std::size_t specSize = in.byte() * 8u + in.byte();
    const std::string specBytes = in.bytes(specSize < size ? specSize : size);
    recman::FileSpec spec;
    const std::int16_t status =
        recman::parseSpec(reinterpret_cast<const unsigned char*>(specBytes.data()), specBytes.size(), spec);

    // Calls on a position block that was never opened must say "not open".
    unsigned char block[128];
    std::string junk = in.bytes(128);
    std::memcpy(block, junk.data(), 128);
    std::vector<char> buffer(2048);
    std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
    const std::int16_t op = static_cast<std::int16_t>(1 + in.byte() % 13);  // never open or create
    if (recmanCall(op, block, buffer.data(), &length, buffer.data(), 255, 0) != RM_STATUS_NOT_OPEN) abort();

    if (status != RM_STATUS_OK) return 0;
    // The reply reads back as the same creation layout.
    const std::string reply = recman::statisticsReply(spec, 0);
    recman::FileSpec again;
    if (recman::parseSpec(reinterpret_cast<const unsigned char*>(reply.data()), reply.size(), again) !=
            RM_STATUS_OK ||
        recman::statisticsReply(again, 0) != reply) {
        abort();
    }
    // Key forms keep the key's length.
    const std::string record = in.bytes(spec.recordLength);
    for (std::size_t k = 0; k < spec.keys.size(); ++k) {
        const std::string value =
            recman::keyValue(spec, static_cast<int>(k), reinterpret_cast<const unsigned char*>(record.data()));
        const std::string form =
            recman::keyForm(spec, static_cast<int>(k), reinterpret_cast<const unsigned char*>(value.data()));
        if (value.size() != spec.keys[k].length || form.size() != value.size()) abort();
    }
    exerciseFile(spec, specBytes, in);
    return 0;
}
