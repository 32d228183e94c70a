#include "platform/tempfiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/system.h"

namespace platform {
namespace {

// A fixed table, so that a signal handler can walk it without allocating:
// a slot is filled first and marked in use after.
constexpr int MAX_TEMPORARY_FILES = 16;
struct TemporarySlot {
    std::atomic<bool> inUse{false};
    char hostPath[PATH_MAX] = {};
};
TemporarySlot temporaryFiles[MAX_TEMPORARY_FILES];
bool exitCleanupInstalled = false;

bool signalCleanupInstalled = false;

void removeAtExit() { removeTemporaryFilesNow(); }

// What names a replacement's new version as this process's: the machine's
// name (letters, digits and "-" only) and the process number, as
// "host~pid". Several machines may share a folder; only this machine's
// processes can be told alive or gone.
std::string machineName() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    std::string name;
    for (const char* p = host; *p != '\0'; ++p) {
        const char c = *p;
        name += ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) ? c : '-';
    }
    return name.empty() ? std::string("host") : name;
}

// The process an owner tag ("machine~pid") names, when it is one of this
// machine's; 0 for any other text.
pid_t ownerProcess(const std::string& owner, const std::string& machine) {
    const std::size_t tilde = owner.rfind('~');
    if (tilde == std::string::npos || owner.substr(0, tilde) != machine) return 0;
    const std::string digits = owner.substr(tilde + 1);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return static_cast<pid_t>(std::stol(digits));
}

constexpr const char* PART_SUFFIX = ".part";
constexpr std::size_t RANDOM_LETTERS = 6;

// The process that wrote a new version under this name ("." target "."
// owner "." six letters ".part"), when it is one of this machine's; 0 for
// any other name.
pid_t ownerOfPart(const std::string& name, const std::string& machine) {
    const std::size_t suffix = std::strlen(PART_SUFFIX);
    if (name.size() < 1 + suffix + RANDOM_LETTERS + 1 || name[0] != '.' ||
        name.compare(name.size() - suffix, suffix, PART_SUFFIX) != 0)
        return 0;
    const std::string stem = name.substr(0, name.size() - suffix - RANDOM_LETTERS);  // ends in "."
    if (stem.back() != '.') return 0;
    const std::size_t dot = stem.find_last_of('.', stem.size() - 2);
    if (dot == std::string::npos || dot == 0) return 0;
    return ownerProcess(stem.substr(dot + 1, stem.size() - dot - 2), machine);
}

// Whether the process still runs: it exists and has not ended (an ended
// process whose parent has not yet taken its exit status is a zombie).
bool processRuns(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE* f = std::fopen(path, "re");
    if (f == nullptr) return true;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // "pid (name) state ...": the state follows the name's last ")".
    const char* end = read ? std::strrchr(line, ')') : nullptr;
    return end == nullptr || end[1] != ' ' || end[2] != 'Z';
}

// New versions left in the folder by this machine's processes that have
// ended (killed while they wrote) are removed; those of live processes, of
// other machines, and every other file stay.
void removeLeftoverParts(const std::string& folderHost) {
    DIR* d = ::opendir(folderHost.empty() ? "." : folderHost.c_str());
    if (d == nullptr) return;
    const std::string machine = machineName();
    while (const dirent* e = ::readdir(d)) {
        const pid_t owner = ownerOfPart(e->d_name, machine);
        if (owner <= 0 || owner == ::getpid()) continue;
        if (processRuns(owner)) continue;
        const std::string path = (folderHost.empty() ? std::string() : folderHost + "/") + e->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(d);
}

}  // namespace

std::string ownerTag() { return machineName() + "~" + std::to_string(::getpid()); }

bool ownerHasEnded(const std::string& tag) {
    const pid_t owner = ownerProcess(tag, machineName());
    return owner > 0 && owner != ::getpid() && !processRuns(owner);
}

namespace {

void onEndingSignal(int sig) {
    removeTemporaryFilesNow();
    endBySignal(sig);
}

// A program without the console's handlers still removes its temporary
// files when a signal ends it; a signal somebody already handles or ignores
// is left alone.
void installSignalCleanup() {
    if (signalCleanupInstalled) return;
    signalCleanupInstalled = true;
    // Faults are left to their default: a program that faults removes
    // nothing on its way out.
    forEachEndingSignal([](int sig) {
        struct sigaction current;
        if (isFaultSignal(sig) || ::sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO))
            return;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = onEndingSignal;
        sigfillset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    });
}

}  // namespace

void registerTemporaryFile(const std::string& systemPath) {
    const std::string host = hostPath(systemPath);
    if (host.empty() || host.size() >= PATH_MAX) return;
    if (!exitCleanupInstalled) {
        std::atexit(removeAtExit);
        exitCleanupInstalled = true;
    }
    installSignalCleanup();
    for (TemporarySlot& slot : temporaryFiles)
        if (slot.inUse.load() && host == slot.hostPath) return;
    for (TemporarySlot& slot : temporaryFiles) {
        if (slot.inUse.load()) continue;
        std::memcpy(slot.hostPath, host.c_str(), host.size() + 1);
        slot.inUse.store(true);
        return;
    }
}

void unregisterTemporaryFile(const std::string& systemPath) {
    const std::string host = hostPath(systemPath);
    for (TemporarySlot& slot : temporaryFiles)
        if (slot.inUse.load() && host == slot.hostPath) slot.inUse.store(false);
}

void removeTemporaryFilesNow() {
    for (TemporarySlot& slot : temporaryFiles)
        if (slot.inUse.exchange(false)) ::unlink(slot.hostPath);
}

FileStatus beginReplacement(Replacement& r, const std::string& targetSystemPath) {
    if (isOpen(r.file)) abandonReplacement(r);
    r.target = targetSystemPath;
    r.temporary.clear();
    // A name that stands for a link is replaced where the link leads, as a
    // write through it would have; a FIFO, a device or a directory under the
    // name is not replaced at all.
    struct stat st {};
    if (::lstat(hostPath(targetSystemPath).c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char* real = ::realpath(hostPath(targetSystemPath).c_str(), nullptr);
            if (real != nullptr) {
                r.target = utf8ToCp850(real);
                std::free(real);
            }
        }
        if (::stat(hostPath(r.target).c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return S_ISDIR(st.st_mode) ? FILE_IS_DIRECTORY : FILE_NOT_REGULAR;
    }
    const std::string& target = r.target;
    // Beside the target, so that putting it in place is a rename within one
    // file system; the name starts with the target's own and names the
    // process writing it, so that what a killed process left there can be
    // told from what another one is writing, and removed.
    std::size_t cut = target.find_last_of("\\/");
    std::string prefix = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? target : target.substr(cut + 1);
    if (name.empty()) return FILE_NOT_FOUND;
    std::string folder = hostPath(prefix);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    removeLeftoverParts(folder);
    std::string created;
    if (FileStatus s = createUniqueFile(prefix + "." + name + "." + ownerTag() + ".", PART_SUFFIX, created)) return s;
    registerTemporaryFile(created);
    r.temporary = created;
    if (FileStatus s = openFile(r.file, created, ACCESS_WRITE_TRUNCATE, SHARE_NONE)) {
        abandonReplacement(r);
        return s;
    }
    const mode_t currentUmask = ::umask(0);
    ::umask(currentUmask);
    // The new version keeps the permissions of the one it replaces.
    struct stat old {};
    if (::stat(hostPath(target).c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(r.file.fd, old.st_mode & 07777);
    else
        ::fchmod(r.file.fd, 0666 & ~currentUmask);
    return FILE_OK;
}

FileStatus finishReplacement(Replacement& r) {
    if (!isOpen(r.file)) {
        abandonReplacement(r);
        return FILE_NOT_OPEN;
    }
    FileStatus s = syncFile(r.file);
    const FileStatus closed = closeFile(r.file);
    if (s == FILE_OK) s = closed;
    if (s == FILE_OK) {
        s = renameFile(r.temporary, r.target);
    }
    if (s != FILE_OK) {
        abandonReplacement(r);
        return s;
    }
    unregisterTemporaryFile(r.temporary);
    r.temporary.clear();
    // The new name itself on disk too (the folder's entry).
    const std::string host = hostPath(r.target);
    const std::size_t slash = host.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : host.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return FILE_OK;
}

void abandonReplacement(Replacement& r) {
    if (isOpen(r.file)) closeFile(r.file);
    if (!r.temporary.empty()) {
        ::unlink(hostPath(r.temporary).c_str());
        unregisterTemporaryFile(r.temporary);
        r.temporary.clear();
    }
}

void endBySignal(int sig) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

}  // namespace platform
