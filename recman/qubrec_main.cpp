// qubrec: the data tool for installers, migration and tests. Creates record
// files from dictionaries, shows their shape, loads and dumps raw records and
// holds record locks.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/byte_order.h"
#include "platform/codepage.h"
#include "platform/tempfiles.h"
#include "recman.h"
#include "recman_ops.h"
#include "recman_pg.h"
#include "session/session.h"
#include "text/module_texts.h"

namespace {

// The cause of a record manager status in words, in the session's language,
// for the terminal (UTF-8).
std::string statusCause(std::int16_t status) { return platform::cp850ToUtf8(recordManagerCause(status)); }

// The cause of a failed system call on a plain file, in the same words.
std::string errnoCause(int error) {
    ModuleTextId id;
    switch (error) {
        case ENOENT: case ENOTDIR: id = TEXT_CAUSE_NOT_FOUND; break;
        case EACCES: case EPERM: id = TEXT_CAUSE_NO_PERMISSION; break;
        case ENOSPC: case EDQUOT: id = TEXT_CAUSE_DISK_FULL; break;
        case EISDIR: case ENXIO: id = TEXT_CAUSE_NOT_REGULAR; break;
        default: id = TEXT_CAUSE_IO_ERROR; break;
    }
    return platform::cp850ToUtf8(moduleText(id));
}

// A fixed text of the tool, for the terminal.
std::string text(ModuleTextId id) { return platform::cp850ToUtf8(moduleText(id)); }

// A text of the tool with its numbers and names put in (names as given on
// the command line, so after the text is made ready for the terminal).
std::string text(ModuleTextId id, const std::vector<std::string>& values) { return fillText(text(id), values); }

// Why a database server call failed, on a line of its own after a status
// 2: the server's own words after a label in the session's language.
void serverCause(std::int16_t status) {
    if (status != RM_STATUS_IO_ERROR) return;
    const recman::ServerCause& cause = recman::lastCause();
    switch (cause.kind) {
        case recman::CAUSE_SERVER:
            std::fprintf(stderr, "qubrec: %s: %s\n", text(TEXT_QUBREC_SERVER_SAYS).c_str(), cause.words.c_str());
            break;
        case recman::CAUSE_NO_ANSWER:
        case recman::CAUSE_GIVEN_UP:
            std::fprintf(stderr, "qubrec: %s\n", text(TEXT_QUBREC_SERVER_SILENT, {std::to_string(cause.number)}).c_str());
            break;
        case recman::CAUSE_INPUT:
            std::fprintf(stderr, "qubrec: %s: %s\n", text(TEXT_QUBREC_READING_RECORDS).c_str(),
                         errnoCause(cause.number).c_str());
            break;
        case recman::CAUSE_NONE:
            break;
    }
}

// A failed status: what was being done, the status in brackets and its cause.
int fail(const std::string& what, std::int16_t status) {
    std::fprintf(stderr, "qubrec: %s (%d): %s\n", what.c_str(), status, statusCause(status).c_str());
    serverCause(status);
    return 1;
}

int usage() {
    std::fputs(text(TEXT_QUBREC_USAGE).c_str(), stderr);
    return 2;
}

int help() {
    std::fputs(text(TEXT_QUBREC_HELP).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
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
        std::fprintf(stderr, "qubrec: %s: %s\n", dictionary.c_str(), errnoCause(errno).c_str());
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
        std::fprintf(stderr, "qubrec: %s: %s\n", dictionary.c_str(), text(TEXT_QUBREC_NOT_A_DICTIONARY).c_str());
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
        std::fprintf(stderr, "qubrec: stat %s: %s\n", dataFile.c_str(), text(TEXT_QUBREC_CANNOT_WRITE_OUTPUT).c_str());
        return 1;
    }
    return 0;
}

// The record length of a data file, 0 when it cannot be read.
unsigned recordLengthOf(const std::string& dataFile) {
    unsigned char block[128] = {};
    if (openFile(block, dataFile) != RM_STATUS_OK) return 0;
    std::vector<unsigned char> reply(RM_SPEC_HEADER + RM_MAX_SEGMENTS * RM_SPEC_SEGMENT + RM_SPEC_COLLATING);
    std::uint32_t length = static_cast<std::uint32_t>(reply.size());
    unsigned char key[256] = {};
    const std::int16_t st = recmanCall(RM_STAT, block, reply.data(), &length, key, 255, 0);
    recmanCall(RM_CLOSE, block, nullptr, nullptr, nullptr, 0, 0);
    return st == RM_STATUS_OK || st == RM_STATUS_DATA_BUFFER_TOO_SHORT ? getUint16(reply.data()) : 0;
}

// A load of millions of records takes a while: on a terminal a line shows
// how far it is. The records reach the record manager through a pipe fed by
// a second thread, which counts them and redraws the line a few times a
// second; off a terminal the input goes straight in and nothing is shown.
class LoadProgress {
public:
    LoadProgress(int input, unsigned recordLength) : input_(input), recordLength_(recordLength) {
        int ends[2];
        if (recordLength_ == 0 || pipe(ends) != 0) return;
        fcntl(ends[0], F_SETFD, FD_CLOEXEC);
        fcntl(ends[1], F_SETFD, FD_CLOEXEC);
        readEnd_ = ends[0];
        writeEnd_ = ends[1];
        // A load that stops early closes its end: the copy then just ends.
        std::signal(SIGPIPE, SIG_IGN);
        feeder_ = std::thread([this] { feed(); });
    }
    ~LoadProgress() { finish(); }
    // The descriptor the load reads from.
    int input() const { return readEnd_ >= 0 ? readEnd_ : input_; }
    void finish() {
        if (readEnd_ < 0) return;
        close(readEnd_);
        readEnd_ = -1;
        if (feeder_.joinable()) feeder_.join();
        std::fputs("\r\x1b[K", stdout);  // the line makes room for the result
        std::fflush(stdout);
    }

private:
    void feed() {
        std::vector<char> buffer(1 << 20);
        const auto start = std::chrono::steady_clock::now();
        auto shown = start;
        std::uint64_t bytes = 0;
        for (;;) {
            const ssize_t got = read(input_, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            if (!writeAll(buffer.data(), static_cast<std::size_t>(got))) break;
            bytes += static_cast<std::uint64_t>(got);
            const auto now = std::chrono::steady_clock::now();
            if (now - shown >= std::chrono::milliseconds(250)) {
                shown = now;
                const double seconds = std::chrono::duration<double>(now - start).count();
                const std::uint64_t records = bytes / recordLength_;
                std::printf("\r%llu records loaded, %.0f records/s\x1b[K", static_cast<unsigned long long>(records),
                            seconds > 0 ? static_cast<double>(records) / seconds : 0.0);
                std::fflush(stdout);
            }
        }
        close(writeEnd_);
    }
    bool writeAll(const char* p, std::size_t n) {
        while (n > 0) {
            const ssize_t put = write(writeEnd_, p, n);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            p += put;
            n -= static_cast<std::size_t>(put);
        }
        return true;
    }
    int input_;
    unsigned recordLength_;
    int readEnd_ = -1, writeEnd_ = -1;
    std::thread feeder_;
};

// The records to load or insert: the file named, or standard input (0).
// -1, said on stderr, when the file cannot be opened.
int openRecords(const char* rawFile) {
    if (rawFile == nullptr) return 0;
    const int fd = open(rawFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::fprintf(stderr, "qubrec: %s: %s\n", rawFile, errnoCause(errno).c_str());
    return fd;
}

int loadCommand(const std::string& dataFile, const char* rawFile) {
    const int fd = openRecords(rawFile);
    if (fd < 0) return 1;
    std::uint64_t loaded = 0, failed = 0;
    std::int16_t st;
    if (isatty(STDOUT_FILENO)) {
        LoadProgress progress(fd, recordLengthOf(dataFile));
        st = recmanLoad(dataFile.c_str(), progress.input(), &loaded, &failed);
        progress.finish();
    } else {
        st = recmanLoad(dataFile.c_str(), fd, &loaded, &failed);
    }
    if (rawFile != nullptr) close(fd);
    if (st != RM_STATUS_OK) {
        const std::string record =
            failed > 0 ? ": " + text(TEXT_QUBREC_RECORD) + std::to_string(failed) : std::string();
        std::fprintf(stderr, "qubrec: load %s%s (%d): %s; %s\n", dataFile.c_str(), record.c_str(), st,
                     statusCause(st).c_str(), text(TEXT_QUBREC_NOTHING_LOADED).c_str());
        serverCause(st);
        return 1;
    }
    std::printf("%llu records loaded\n", static_cast<unsigned long long>(loaded));
    return 0;
}

// Adds fixed-length records one by one, each its own write as any program
// of the suite makes it (no hold on the whole file: others go on reading
// and writing between two records). Stops at the first record refused and
// names it with its status; the records before it stay. The count of
// records added goes to stdout either way.
int insertCommand(const std::string& dataFile, const char* rawFile) {
    const int fd = openRecords(rawFile);
    if (fd < 0) return 1;
    unsigned char block[128] = {};
    std::int16_t st = openFile(block, dataFile);
    if (st != RM_STATUS_OK) {
        if (rawFile != nullptr) close(fd);
        return fail(dataFile, st);
    }
    std::vector<unsigned char> spec(RM_SPEC_HEADER + RM_MAX_SEGMENTS * RM_SPEC_SEGMENT + RM_SPEC_COLLATING);
    std::uint32_t specLength = static_cast<std::uint32_t>(spec.size());
    st = recmanCall(RM_STAT, block, spec.data(), &specLength, nullptr, 0, 0);
    const std::size_t recordLength = st == RM_STATUS_OK ? getUint16(spec.data() + RM_SPEC_RECORD_LENGTH) : 0;
    std::vector<unsigned char> record(recordLength > 0 ? recordLength : 1);
    unsigned char keyBuffer[256] = {};
    std::uint64_t inserted = 0;
    bool readFailed = false;
    while (st == RM_STATUS_OK) {
        const long got = recman::readFully(fd, record.data(), recordLength);
        if (got == 0) break;
        if (got < 0) {
            readFailed = true;
            break;
        }
        std::uint32_t length = static_cast<std::uint32_t>(got);
        st = static_cast<std::size_t>(got) < recordLength
                 ? RM_STATUS_DATA_BUFFER_TOO_SHORT
                 : recmanCall(RM_INSERT, block, record.data(), &length, keyBuffer, 255, 0);
        if (st == RM_STATUS_OK) ++inserted;
    }
    const int readError = errno;
    recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
    if (rawFile != nullptr) close(fd);
    std::printf("%llu records inserted\n", static_cast<unsigned long long>(inserted));
    std::fflush(stdout);
    if (readFailed) {
        std::fprintf(stderr, "qubrec: insert %s: %s\n", rawFile != nullptr ? rawFile : "-",
                     errnoCause(readError).c_str());
        return 1;
    }
    if (st != RM_STATUS_OK) {
        return fail("insert " + dataFile + ": " + text(TEXT_QUBREC_RECORD) + std::to_string(inserted + 1), st);
    }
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
            std::fprintf(stderr, "qubrec: dump %s: %s\n", dataFile.c_str(), text(TEXT_QUBREC_CANNOT_WRITE_OUTPUT).c_str());
            recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
            return 1;
        }
        op = RM_GET_NEXT;
    }
    recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
    if (st != RM_STATUS_END_OF_FILE) return fail("dump " + dataFile, st);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "qubrec: dump %s: %s\n", dataFile.c_str(), text(TEXT_QUBREC_CANNOT_WRITE_OUTPUT).c_str());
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
        return fail("lock " + dataFile + ": " + text(TEXT_QUBREC_POSITION) + std::to_string(position), st);
    }
    std::printf("locked %ld\n", position);
    std::fflush(stdout);
    sleep(static_cast<unsigned>(seconds));
    recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
    return 0;
}

// Puts a link file at DATAFILE: the data file lives on the server as TABLE.
int linkCommand(const std::string& dataFile, const std::string& server, const std::string& table) {
    recman::PgLink link;
    std::int16_t st = RM_STATUS_OK;
    if (access(dataFile.c_str(), F_OK) == 0 && !recman::readPgLink(dataFile, link, &st)) {
        std::fprintf(stderr, "qubrec: link %s: %s\n", dataFile.c_str(), text(TEXT_QUBREC_DATA_FILE_THERE).c_str());
        return 1;
    }
    link.server = server;
    link.table = table;
    st = recman::writePgLink(dataFile, link);
    if (st == RM_STATUS_INVALID_FILE_NAME) {
        std::fprintf(stderr, "qubrec: link: %s\n", text(TEXT_QUBREC_LINK_NAMES).c_str());
        return 2;
    }
    if (st != RM_STATUS_OK) return fail("link " + dataFile, st);
    return 0;
}

std::uint32_t recordCount(unsigned char* block) {
    unsigned char reply[4096];
    std::uint32_t length = sizeof reply;
    if (recmanCall(RM_STAT, block, reply, &length, nullptr, 0, 0) != RM_STATUS_OK) return 0;
    return getUint32(reply + RM_SPEC_RECORD_COUNT);
}

// Copies a data file with its shape, its records and their positions (and
// the positions it gave to records since deleted) to a new file (a path or a
// link file whose table does not exist yet), from one back end to the other
// or within one. The records pass through an unnamed temporary file; the new
// file is made and loaded in one step, all or nothing, and its count checked
// against the records read.
int copyCommand(const std::string& from, const std::string& to) {
    unsigned char block[128] = {};
    std::int16_t st = openFile(block, from);
    if (st != RM_STATUS_OK) return fail(from, st);
    std::vector<unsigned char> spec(4096);
    std::uint32_t specLength = static_cast<std::uint32_t>(spec.size());
    st = recmanCall(RM_STAT, block, spec.data(), &specLength, nullptr, 0, 0);
    if (st != RM_STATUS_OK) {
        recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
        return fail(from, st);
    }
    const std::uint32_t recordLength = getUint16(spec.data() + RM_SPEC_RECORD_LENGTH);
    FILE* temp = std::tmpfile();
    if (temp == nullptr) {
        recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
        const int error = errno;
        std::fprintf(stderr, "qubrec: copy: %s: %s\n", text(TEXT_QUBREC_TEMPORARY_FILE).c_str(),
                     errnoCause(error).c_str());
        return 1;
    }
    std::vector<unsigned char> data(4 + RM_MAX_RECORD_LENGTH);
    unsigned char keyBuffer[256] = {};
    std::uint64_t read = 0;
    std::int16_t op = RM_GET_FIRST;
    bool written = true;
    for (;;) {
        std::uint32_t length = RM_MAX_RECORD_LENGTH;
        st = recmanCall(op, block, data.data() + 4, &length, keyBuffer, 255, 0);
        if (st != RM_STATUS_OK) break;
        std::uint32_t posLength = 4;
        st = recmanCall(RM_GET_POSITION, block, data.data(), &posLength, nullptr, 0, 0);
        if (st != RM_STATUS_OK) break;
        written = written && std::fwrite(data.data(), 1, 4 + recordLength, temp) == 4 + recordLength;
        ++read;
        op = RM_GET_NEXT;
    }
    // Positions FROM gave to records deleted since stay given in TO too.
    std::uint32_t counter = 0;
    if (st == RM_STATUS_END_OF_FILE) {
        const std::int16_t counted = recmanPositionCounter(block, &counter);
        if (counted != RM_STATUS_OK) st = counted;
    }
    recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
    if (st != RM_STATUS_END_OF_FILE) {
        std::fclose(temp);
        return fail("copy: " + text(TEXT_QUBREC_READING, {from}), st);
    }
    if (!written || std::fflush(temp) != 0) {
        std::fclose(temp);
        std::fprintf(stderr, "qubrec: copy: %s\n", text(TEXT_QUBREC_CANNOT_WRITE_TEMPORARY).c_str());
        return 1;
    }
    // TO is made and loaded in one step: a copy that fails (or is killed)
    // leaves nothing there, and can simply be run again.
    std::uint64_t loaded = 0, failed = 0;
    lseek(fileno(temp), 0, SEEK_SET);
    st = recmanCreateLoaded(to.c_str(), spec.data(), specLength, fileno(temp), counter, &loaded, &failed);
    std::fclose(temp);
    if (st == RM_STATUS_FILE_EXISTS || st == RM_STATUS_INVALID_FILE_NAME) {
        return fail("copy: " + text(TEXT_QUBREC_CREATING, {to}), st);
    }
    if (st != RM_STATUS_OK) {
        if (failed > 0) {
            std::fprintf(stderr, "qubrec: copy: %s:\n",
                         text(TEXT_QUBREC_RECORD_OF, {std::to_string(failed), from}).c_str());
        }
        return fail("copy: " + text(TEXT_QUBREC_LOADING, {to}), st);
    }
    st = openFile(block, to);
    const std::uint32_t counted = st == RM_STATUS_OK ? recordCount(block) : 0;
    recmanCall(RM_RESET, nullptr, nullptr, nullptr, nullptr, 0, 0);
    if (st != RM_STATUS_OK) return fail("copy: " + to, st);
    if (loaded != read || counted != read) {
        std::fprintf(stderr, "qubrec: copy: %s\n",
                     text(TEXT_QUBREC_COUNT_MISMATCH, {std::to_string(read), from, std::to_string(loaded),
                                                       std::to_string(counted), to})
                         .c_str());
        return 1;
    }
    std::printf("%llu records copied\n", static_cast<unsigned long long>(read));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The session gives the language of the messages (Catalan without one);
    // what the commands print on standard output stays as it is, for scripts.
    startSession();
    // A copy's working file is named for this machine and process, so that
    // a later copy can tell one left by a killed copy and remove it.
    static const std::string owner = platform::ownerTag();
    recmanSetWorkingOwner(owner.c_str(), [](const char* tag) { return platform::ownerHasEnded(tag); });
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                      std::strcmp(argv[1], "help") == 0)) {
        return help();
    }
    if (argc < 2) return usage();
    const std::string command = argv[1];
    const std::string dataFile = argc >= 3 ? argv[2] : "";
    if (command == "create" && argc == 4) return createCommand(dataFile, argv[3]);
    if (command == "stat" && argc == 3) return statCommand(dataFile);
    if (command == "load" && (argc == 3 || argc == 4)) return loadCommand(dataFile, argc == 4 ? argv[3] : nullptr);
    if (command == "insert" && (argc == 3 || argc == 4)) {
        return insertCommand(dataFile, argc == 4 ? argv[3] : nullptr);
    }
    if (command == "dump" && (argc == 3 || argc == 5)) {
        long key = 0;
        if (argc == 5 && (std::strcmp(argv[3], "--key") != 0 || !number(argv[4], RM_MAX_KEYS - 1, &key))) {
            std::fprintf(stderr, "qubrec: dump: %s\n",
                         text(TEXT_QUBREC_KEY_RANGE, {std::to_string(RM_MAX_KEYS - 1)}).c_str());
            return 2;
        }
        return dumpCommand(dataFile, static_cast<int>(key));
    }
    if (command == "lock" && argc == 5) {
        long position = 0, seconds = 0;
        const long maxPosition = 0xFFFFFFFFL, maxSeconds = 86400;
        if (!number(argv[3], maxPosition, &position) || position == 0) {
            std::fprintf(stderr, "qubrec: lock: %s\n",
                         text(TEXT_QUBREC_POSITION_RANGE, {std::to_string(maxPosition)}).c_str());
            return 2;
        }
        if (!number(argv[4], maxSeconds, &seconds)) {
            std::fprintf(stderr, "qubrec: lock: %s\n",
                         text(TEXT_QUBREC_SECONDS_RANGE, {std::to_string(maxSeconds)}).c_str());
            return 2;
        }
        return lockCommand(dataFile, position, seconds);
    }
    if (command == "link" && argc == 5) return linkCommand(dataFile, argv[3], argv[4]);
    if (command == "copy" && argc == 4) return copyCommand(dataFile, argv[3]);
    // A known command with other arguments gets the usage; an unknown one is
    // named first.
    const char* const commands[] = {"create", "stat", "load", "insert", "dump", "lock", "link", "copy"};
    if (std::none_of(std::begin(commands), std::end(commands), [&](const char* c) { return command == c; })) {
        std::fprintf(stderr, "qubrec: %s\n", text(TEXT_QUBREC_UNKNOWN_COMMAND, {command}).c_str());
    }
    return usage();
}
