// qubrec: the data tool for installers, migration and tests. Creates record
// files from dictionaries, shows their shape, loads and dumps raw records and
// holds record locks.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "recman.h"

namespace {

const char* statusText(std::int16_t status) {
    switch (status) {
        case RM_STATUS_IO_ERROR: return "read or write error";
        case RM_STATUS_NOT_OPEN: return "file not open";
        case RM_STATUS_DUPLICATE_KEY: return "duplicate key on a unique key";
        case RM_STATUS_INVALID_KEY_NUMBER: return "no such key";
        case RM_STATUS_INVALID_FILE_NAME: return "invalid file name";
        case RM_STATUS_FILE_NOT_FOUND: return "file not found";
        case RM_STATUS_DATA_BUFFER_TOO_SHORT: return "short record";
        case RM_STATUS_INVALID_KEY_COUNT: return "invalid number of keys or segments";
        case RM_STATUS_INVALID_KEY_POSITION: return "key segment outside the record";
        case RM_STATUS_INVALID_RECORD_LENGTH: return "invalid record length";
        case RM_STATUS_INVALID_KEY_LENGTH: return "key longer than 255 bytes";
        case RM_STATUS_NOT_A_RECORD_FILE: return "not a record file, or damaged";
        case RM_STATUS_INVALID_POSITION: return "no record at that position";
        case RM_STATUS_INVALID_COLLATING_SEQUENCE: return "invalid collating sequence";
        case RM_STATUS_FILE_EXISTS: return "file already exists";
        case RM_STATUS_RECORD_LOCKED: return "record locked by another process";
        case RM_STATUS_FILE_LOCKED: return "file held by another process";
        default: return "record manager error";
    }
}

int fail(const std::string& what, std::int16_t status) {
    std::fprintf(stderr, "qubrec: %s: %s (status %d)\n", what.c_str(), statusText(status), status);
    return 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: qubrec create DATAFILE DICTIONARY\n"
                 "       qubrec stat DATAFILE\n"
                 "       qubrec load DATAFILE [RAWFILE]\n"
                 "       qubrec dump DATAFILE [--key N]\n"
                 "       qubrec lock DATAFILE POSITION SECONDS\n");
    return 2;
}

bool number(const char* text, long max, long* value) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < 0 || v > max) return false;
    *value = v;
    return true;
}

std::int16_t openFile(unsigned char* block, const std::string& path) {
    char owner[5] = {'0', '0', '0', '0', '\0'};
    std::uint32_t length = 5;
    std::string name = path;
    if (name.size() > 4095) return RM_STATUS_INVALID_FILE_NAME;
    return recmanCall(RM_OPEN, block, owner, &length, name.data(),
                      static_cast<std::int16_t>(name.size()), 0);
}

int createCommand(const std::string& dataFile, const std::string& dictionary) {
    FILE* f = std::fopen(dictionary.c_str(), "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "qubrec: %s: %s\n", dictionary.c_str(), std::strerror(errno));
        return 1;
    }
    unsigned char head[2];
    std::vector<unsigned char> spec;
    bool ok = std::fread(head, 1, 2, f) == 2;
    if (ok) {
        const int length = static_cast<std::int16_t>(getUint16(head));
        ok = length > 0;
        if (ok) {
            spec.resize(static_cast<std::size_t>(length));
            ok = std::fread(spec.data(), 1, spec.size(), f) == spec.size();
        }
    }
    std::fclose(f);
    if (!ok) {
        std::fprintf(stderr, "qubrec: %s: not a dictionary (length and specification expected)\n",
                     dictionary.c_str());
        return 1;
    }
    std::uint32_t length = static_cast<std::uint32_t>(spec.size());
    std::string name = dataFile;
    unsigned char block[128] = {};
    const std::int16_t st = recmanCall(RM_CREATE, block, spec.data(), &length, name.data(),
                                       static_cast<std::int16_t>(name.size()), -1);
    if (st != RM_STATUS_OK) return fail("create " + dataFile, st);
    return 0;
}

int statCommand(const std::string& dataFile) {
    unsigned char block[128] = {};
    std::int16_t st = openFile(block, dataFile);
    if (st != RM_STATUS_OK) return fail(dataFile, st);
    unsigned char reply[4096];
    std::uint32_t length = sizeof reply;
    st = recmanCall(RM_STAT, block, reply, &length, nullptr, 0, 0);
    recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
    if (st != RM_STATUS_OK) return fail(dataFile, st);
    const unsigned keys = getUint16(reply + 4);
    const unsigned long records = getUint32(reply + 6);
    std::printf("record length: %u\nrecords: %lu\nkeys: %u\n", getUint16(reply), records, keys);
    std::size_t at = RM_SPEC_HEADER;
    bool collated = false;
    for (unsigned k = 0; k < keys; ++k) {
        unsigned flags, segment = 1;
        std::printf("key %u:%s\n", k, (getUint16(reply + at + 4) & RM_SEGMENT_DUPLICATES) ? " duplicates" : " unique");
        do {
            flags = getUint16(reply + at + 4);
            std::printf("  segment %u: position %u, length %u, flags 0x%04x%s%s\n", segment++,
                        getUint16(reply + at), getUint16(reply + at + 2), flags,
                        (flags & RM_SEGMENT_BINARY) ? ", binary" : "",
                        (flags & RM_SEGMENT_COLLATED) ? ", collated" : "");
            if ((flags & RM_SEGMENT_COLLATED) && !(flags & RM_SEGMENT_BINARY)) collated = true;
            at += RM_SPEC_SEGMENT;
        } while ((flags & RM_SEGMENT_MORE) && at + RM_SPEC_SEGMENT <= length);
    }
    if (collated && at + RM_SPEC_COLLATING <= length) {
        std::printf("collating sequence: %.8s\n", reinterpret_cast<const char*>(reply + at + 1));
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "qubrec: stat %s: cannot write the output\n", dataFile.c_str());
        return 1;
    }
    return 0;
}

int loadCommand(const std::string& dataFile, const char* rawFile) {
    int fd = 0;
    if (rawFile != nullptr) {
        fd = open(rawFile, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "qubrec: %s: %s\n", rawFile, std::strerror(errno));
            return 1;
        }
    }
    std::uint64_t loaded = 0, failed = 0;
    const std::int16_t st = recmanLoad(dataFile.c_str(), fd, &loaded, &failed);
    if (rawFile != nullptr) close(fd);
    if (st != RM_STATUS_OK) {
        if (failed > 0) {
            std::fprintf(stderr, "qubrec: load %s: record %llu: %s (status %d); nothing loaded\n",
                         dataFile.c_str(), static_cast<unsigned long long>(failed), statusText(st), st);
        } else {
            std::fprintf(stderr, "qubrec: load %s: %s (status %d); nothing loaded\n", dataFile.c_str(),
                         statusText(st), st);
        }
        return 1;
    }
    std::printf("%llu records loaded\n", static_cast<unsigned long long>(loaded));
    return 0;
}

int dumpCommand(const std::string& dataFile, int key) {
    unsigned char block[128] = {};
    std::int16_t st = openFile(block, dataFile);
    if (st != RM_STATUS_OK) return fail(dataFile, st);
    std::vector<unsigned char> data(RM_MAX_RECORD_LENGTH);
    unsigned char keyBuffer[256] = {};
    std::int16_t op = RM_GET_FIRST;
    for (;;) {
        std::uint32_t length = static_cast<std::uint32_t>(data.size());
        st = recmanCall(op, block, data.data(), &length, keyBuffer, 255, static_cast<std::int16_t>(key));
        if (st != RM_STATUS_OK) break;
        if (std::fwrite(data.data(), 1, length, stdout) != length) {
            std::fprintf(stderr, "qubrec: dump %s: cannot write the output\n", dataFile.c_str());
            recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
            return 1;
        }
        op = RM_GET_NEXT;
    }
    recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
    if (st != RM_STATUS_END_OF_FILE) return fail("dump " + dataFile, st);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "qubrec: dump %s: cannot write the output\n", dataFile.c_str());
        return 1;
    }
    return 0;
}

int lockCommand(const std::string& dataFile, long position, long seconds) {
    unsigned char block[128] = {};
    std::int16_t st = openFile(block, dataFile);
    if (st != RM_STATUS_OK) return fail(dataFile, st);
    std::vector<unsigned char> data(RM_MAX_RECORD_LENGTH);
    for (int i = 0; i < 4; ++i) data[i] = static_cast<unsigned char>(position >> (8 * i));
    std::uint32_t length = static_cast<std::uint32_t>(data.size());
    unsigned char keyBuffer[256] = {};
    st = recmanCall(RM_GET_DIRECT + RM_LOCK_NOWAIT_BIAS, block, data.data(), &length, keyBuffer, 0, 0);
    if (st != RM_STATUS_OK && st != RM_STATUS_DATA_BUFFER_TOO_SHORT) {
        recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
        return fail("lock " + dataFile + " position " + std::to_string(position), st);
    }
    std::printf("locked %ld\n", position);
    std::fflush(stdout);
    sleep(static_cast<unsigned>(seconds));
    recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    const std::string dataFile = argv[2];
    if (command == "create" && argc == 4) return createCommand(dataFile, argv[3]);
    if (command == "stat" && argc == 3) return statCommand(dataFile);
    if (command == "load" && (argc == 3 || argc == 4)) return loadCommand(dataFile, argc == 4 ? argv[3] : nullptr);
    if (command == "dump" && (argc == 3 || argc == 5)) {
        long key = 0;
        if (argc == 5 && (std::strcmp(argv[3], "--key") != 0 || !number(argv[4], RM_MAX_KEYS - 1, &key))) {
            std::fprintf(stderr, "qubrec: dump: --key takes a key number from 0 to %d\n", RM_MAX_KEYS - 1);
            return 2;
        }
        return dumpCommand(dataFile, static_cast<int>(key));
    }
    if (command == "lock" && argc == 5) {
        long position = 0, seconds = 0;
        if (!number(argv[3], 0xFFFFFFFFL, &position) || position == 0) {
            std::fprintf(stderr, "qubrec: lock: POSITION must be a record position (1 to 4294967295)\n");
            return 2;
        }
        if (!number(argv[4], 86400, &seconds)) {
            std::fprintf(stderr, "qubrec: lock: SECONDS must be a number from 0 to 86400\n");
            return 2;
        }
        return lockCommand(dataFile, position, seconds);
    }
    return usage();
}
