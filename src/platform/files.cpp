#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/codepage.h"

namespace platform {
namespace {

FileFaultHook faultHook;

FileStatus injected(const char* operation, const std::string& path) {
    return faultHook ? static_cast<FileStatus>(faultHook(operation, path)) : FILE_OK;
}

FileStatus statusFromErrno(int e) {
    switch (e) {
        case ENOENT: case ENOTDIR: return FILE_NOT_FOUND;
        case EACCES: case EPERM: case EROFS: return FILE_ACCESS_DENIED;
        case EISDIR: return FILE_IS_DIRECTORY;
        case ENOSPC: case EDQUOT: return FILE_DISK_FULL;
        case EAGAIN: return FILE_SHARING_VIOLATION;
        default: return FILE_IO_ERROR;
    }
}

// Whole-file lock on the open file description: shared for SHARE_READ,
// exclusive for SHARE_NONE, none for SHARE_READ_WRITE.
FileStatus lockForSharing(int fd, FileShare share) {
    if (share == SHARE_READ_WRITE) return FILE_OK;
    struct flock fl {};
    fl.l_type = share == SHARE_READ ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return FILE_OK;
    return (errno == EAGAIN || errno == EACCES) ? FILE_SHARING_VIOLATION : FILE_IO_ERROR;
}

}  // namespace

std::string hostPath(const std::string& systemPath) {
    std::string p = systemPath;
    for (char& c : p)
        if (c == '\\') c = '/';
    return cp850ToUtf8(p);
}

std::string shownPath(const std::string& systemPath) {
    std::string shown;
    shown.reserve(systemPath.size());
    for (char c : systemPath) {
        if (c == '\\') c = '/';
        if (c == '/' && !shown.empty() && shown.back() == '/') continue;
        shown += c;
    }
    return shown;
}

void setFileFaultHook(FileFaultHook hook) { faultHook = std::move(hook); }

bool isOpen(const File& f) { return f.fd >= 0; }

FileStatus openFile(File& f, const std::string& systemPath, FileAccess access, FileShare share) {
    if (f.fd >= 0) closeFile(f);
    f = File{};
    f.path = hostPath(systemPath);
    if (f.path.empty()) return FILE_NOT_FOUND;
    if (FileStatus s = injected("open", f.path)) return s;
    int flags = O_CLOEXEC;
    switch (access) {
        case ACCESS_READ: flags |= O_RDONLY; break;
        case ACCESS_READ_WRITE: flags |= O_RDWR | O_CREAT; break;
        case ACCESS_WRITE_TRUNCATE: flags |= O_WRONLY | O_CREAT; break;
        case ACCESS_APPEND: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    }
    // Opened without blocking, so that a FIFO or a device under the file's
    // name cannot hold the program; only a regular file is used.
    int fd = ::open(f.path.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return errno == ENXIO ? FILE_NOT_REGULAR : statusFromErrno(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool directory = S_ISDIR(st.st_mode);
        ::close(fd);
        return directory ? FILE_IS_DIRECTORY : FILE_NOT_REGULAR;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (FileStatus s = lockForSharing(fd, share)) {
        ::close(fd);
        return s;
    }
    // Emptying only after the lock is held, so a file shared by another
    // program is never emptied under it.
    if (access == ACCESS_WRITE_TRUNCATE && ftruncate(fd, 0) != 0) {
        int e = errno;
        ::close(fd);
        return statusFromErrno(e);
    }
    f.fd = fd;
    return FILE_OK;
}

namespace {

constexpr std::size_t WRITE_BLOCK = 65536;

FileStatus writeBytes(int fd, const char* p, std::size_t left) {
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return statusFromErrno(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return FILE_OK;
}

}  // namespace

// The thread that writes a file's blocks, and the one block it is given at
// a time.
struct BackgroundWriter {
    std::mutex lock;
    std::condition_variable changed;
    std::string block;     // handed over, being written while `busy`
    bool busy = false;
    bool stop = false;
    FileStatus failure = FILE_OK;  // a write that failed, not yet reported
    int fd = -1;
    std::thread thread;

    // A file left open when the program ends: what was handed over is
    // written, and the thread ends with it.
    ~BackgroundWriter() {
        if (!thread.joinable()) return;
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        changed.notify_all();
        thread.join();
    }
};

namespace {

constexpr std::size_t BACKGROUND_BLOCK = 1 << 20;

void backgroundLoop(BackgroundWriter& w) {
    std::unique_lock<std::mutex> hold(w.lock);
    for (;;) {
        w.changed.wait(hold, [&] { return w.busy || w.stop; });
        if (!w.busy) return;
        hold.unlock();
        const FileStatus s = writeBytes(w.fd, w.block.data(), w.block.size());
        hold.lock();
        if (s != FILE_OK && w.failure == FILE_OK) w.failure = s;
        w.busy = false;
        w.changed.notify_all();
    }
}

// Waits until the thread has written what it was given; gives the failure
// not yet reported, once.
FileStatus waitForBackground(BackgroundWriter& w) {
    std::unique_lock<std::mutex> hold(w.lock);
    w.changed.wait(hold, [&] { return !w.busy; });
    const FileStatus s = w.failure;
    w.failure = FILE_OK;
    return s;
}

// Hands the gathered text to the thread, once it has written the block
// before; the program's buffer comes back empty (the block written before,
// kept for its room).
FileStatus handToBackground(File& f) {
    BackgroundWriter& w = *f.background;
    const FileStatus s = waitForBackground(w);
    {
        std::lock_guard<std::mutex> hold(w.lock);
        w.block.swap(f.pending);
        w.busy = true;
    }
    w.changed.notify_all();
    f.pending.clear();
    return s;
}

void endBackground(File& f) {
    if (!f.background) return;
    BackgroundWriter& w = *f.background;
    {
        std::lock_guard<std::mutex> hold(w.lock);
        w.stop = true;
    }
    w.changed.notify_all();
    w.thread.join();
    f.background.reset();
}

// Hands the gathered text to the system. The text is dropped even when the
// write fails, so a failure is reported once, not at every later call. With
// a writing thread, also waits until it is written.
FileStatus flushPending(File& f) {
    if (f.background) {
        FileStatus s = f.pending.empty() ? FILE_OK : handToBackground(f);
        const FileStatus last = waitForBackground(*f.background);
        return s != FILE_OK ? s : last;
    }
    if (f.pending.empty()) return FILE_OK;
    FileStatus s = writeBytes(f.fd, f.pending.data(), f.pending.size());
    f.pending.clear();
    return s;
}

}  // namespace

void writeInBackground(File& f) {
    if (f.fd < 0 || f.background) return;
    // What is gathered already stays, and goes first.
    auto w = std::make_shared<BackgroundWriter>();
    w->fd = f.fd;
    // The thread is started with every signal blocked, so that signals keep
    // going to the program's own thread; the program's mask comes back after.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        w->thread = std::thread(backgroundLoop, std::ref(*w));
    } catch (...) {
        w.reset();
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!w) return;
    f.background = std::move(w);
    f.pending.reserve(BACKGROUND_BLOCK);
}

FileStatus closeFile(File& f) {
    if (f.fd < 0) return FILE_NOT_OPEN;
    FileStatus flushed = flushPending(f);
    endBackground(f);
    std::string().swap(f.pending);
    FileStatus s = injected("close", f.path);
    int rc = ::close(f.fd);
    f.fd = -1;
    f.buffer.clear();
    f.bufferPos = 0;
    f.atEnd = false;
    f.afterCr = false;
    if (flushed) return flushed;
    if (s) return s;
    return rc == 0 ? FILE_OK : FILE_IO_ERROR;
}

bool readLine(File& f, std::string& line, std::size_t maxLength) {
    line.clear();
    if (f.fd < 0) return false;
    if (flushPending(f) != FILE_OK) return false;
    bool gotAny = false;
    for (;;) {
        if (f.bufferPos >= f.buffer.size()) {
            if (f.atEnd) return gotAny;
            if (injected("read", f.path)) {
                f.atEnd = true;
                return gotAny;
            }
            f.buffer.resize(65536);
            ssize_t n;
            do {
                n = ::read(f.fd, f.buffer.data(), f.buffer.size());
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                f.buffer.clear();
                f.bufferPos = 0;
                f.atEnd = true;
                return gotAny;
            }
            f.buffer.resize(static_cast<std::size_t>(n));
            f.bufferPos = 0;
        }
        if (f.afterCr) {
            // The LF of a CR LF whose CR ended the line before.
            f.afterCr = false;
            if (f.buffer[f.bufferPos] == '\n') {
                ++f.bufferPos;
                continue;
            }
        }
        gotAny = true;
        const char* start = f.buffer.data() + f.bufferPos;
        const std::size_t avail = f.buffer.size() - f.bufferPos;
        std::size_t take = 0;
        while (take < avail && start[take] != '\n' && start[take] != '\r') ++take;
        if (line.size() < maxLength) line.append(start, std::min(take, maxLength - line.size()));
        f.bufferPos += take;
        if (take < avail) {
            f.afterCr = start[take] == '\r';
            ++f.bufferPos;  // the CR or the LF
            return true;
        }
    }
}

namespace {

// Adds bytes to the gathered text, handing it to the system a block at a
// time; bytes of a block or more go straight through.
FileStatus gather(File& f, const char* p, std::size_t n) {
    if (f.background) {
        f.pending.append(p, n);
        return f.pending.size() < BACKGROUND_BLOCK ? FILE_OK : handToBackground(f);
    }
    if (f.pending.size() + n < WRITE_BLOCK) {
        f.pending.append(p, n);
        return FILE_OK;
    }
    if (FileStatus s = flushPending(f)) return s;
    if (n >= WRITE_BLOCK) return writeBytes(f.fd, p, n);
    f.pending.assign(p, n);
    return FILE_OK;
}

}  // namespace

FileStatus writeText(File& f, std::string_view text) {
    if (f.fd < 0) return FILE_NOT_OPEN;
    if (FileStatus s = injected("write", f.path)) return s;
    return gather(f, text.data(), text.size());
}

FileStatus writeLine(File& f, const std::string& text) {
    if (f.fd < 0) return FILE_NOT_OPEN;
    if (FileStatus s = injected("write", f.path)) return s;
    if (FileStatus s = gather(f, text.data(), text.size())) return s;
    return gather(f, "\r\n", 2);
}

FileStatus readAt(File& f, std::int64_t position, void* data, std::size_t length, std::size_t* got) {
    if (got) *got = 0;
    if (f.fd < 0) return FILE_NOT_OPEN;
    if (position < 0) return FILE_IO_ERROR;
    if (FileStatus s = flushPending(f)) return s;
    if (FileStatus s = injected("read", f.path)) return s;
    std::size_t total = 0;
    char* p = static_cast<char*>(data);
    while (total < length) {
        ssize_t n = ::pread(f.fd, p + total, length - total, position + static_cast<std::int64_t>(total));
        if (n < 0) {
            if (errno == EINTR) continue;
            return statusFromErrno(errno);
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    if (got) *got = total;
    return FILE_OK;
}

FileStatus writeAt(File& f, std::int64_t position, const void* data, std::size_t length) {
    if (f.fd < 0) return FILE_NOT_OPEN;
    if (position < 0) return FILE_IO_ERROR;
    if (FileStatus s = flushPending(f)) return s;
    if (FileStatus s = injected("write", f.path)) return s;
    std::size_t total = 0;
    const char* p = static_cast<const char*>(data);
    while (total < length) {
        ssize_t n = ::pwrite(f.fd, p + total, length - total, position + static_cast<std::int64_t>(total));
        if (n < 0) {
            if (errno == EINTR) continue;
            return statusFromErrno(errno);
        }
        total += static_cast<std::size_t>(n);
    }
    return FILE_OK;
}

FileStatus fileSize(File& f, std::int64_t* size) {
    *size = 0;
    if (f.fd < 0) return FILE_NOT_OPEN;
    if (FileStatus s = flushPending(f)) return s;
    struct stat st {};
    if (fstat(f.fd, &st) != 0) return FILE_IO_ERROR;
    *size = st.st_size;
    return FILE_OK;
}

FileStatus syncFile(File& f) {
    if (f.fd < 0) return FILE_NOT_OPEN;
    if (FileStatus s = flushPending(f)) return s;
    if (FileStatus s = injected("sync", f.path)) return s;
    return ::fsync(f.fd) == 0 ? FILE_OK : statusFromErrno(errno);
}

FileStatus truncateFile(File& f, std::int64_t size) {
    if (f.fd < 0) return FILE_NOT_OPEN;
    if (FileStatus s = flushPending(f)) return s;
    if (FileStatus s = injected("write", f.path)) return s;
    return ftruncate(f.fd, size) == 0 ? FILE_OK : FILE_IO_ERROR;
}

FileStatus createUniqueFile(const std::string& pathPrefix, const std::string& suffix, std::string& createdPath) {
    createdPath.clear();
    std::string hostSuffix = hostPath(suffix);
    std::string name = hostPath(pathPrefix) + "XXXXXX" + hostSuffix;
    if (FileStatus s = injected("open", name)) return s;
    int fd = ::mkostemps(name.data(), static_cast<int>(hostSuffix.size()), O_CLOEXEC);
    if (fd < 0) return statusFromErrno(errno);
    ::close(fd);
    createdPath = utf8ToCp850(name);
    return FILE_OK;
}

FileStatus renameFile(const std::string& fromSystemPath, const std::string& toSystemPath) {
    const std::string from = hostPath(fromSystemPath), to = hostPath(toSystemPath);
    if (FileStatus s = injected("rename", to)) return s;
    return ::rename(from.c_str(), to.c_str()) == 0 ? FILE_OK : statusFromErrno(errno);
}

FileStatus deleteFile(const std::string& systemPath) {
    std::string p = hostPath(systemPath);
    if (FileStatus s = injected("delete", p)) return s;
    return ::unlink(p.c_str()) == 0 ? FILE_OK : statusFromErrno(errno);
}

bool fileExists(const std::string& systemPath) {
    struct stat st {};
    return ::stat(hostPath(systemPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& systemPath) {
    struct stat st {};
    return ::stat(hostPath(systemPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileStatus makeDirectory(const std::string& systemPath) {
    std::string p = hostPath(systemPath);
    if (::mkdir(p.c_str(), 0777) == 0 || errno == EEXIST) return FILE_OK;
    return statusFromErrno(errno);
}

}  // namespace platform
