#include "platform/turns.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/byte_order.h"
#include "platform/system.h"

namespace platform {

namespace {

// After the ticket counter: the places' bytes, then the tickets'.
constexpr off_t PLACES_AT = off_t{1} << 31;
constexpr off_t TICKETS_AT = off_t{1} << 32;
constexpr int LOOK_EVERY_MS = 100;

// An open-file-description lock on [start, start + length): kept by the
// file's open, not the process, so two opens in one process shut each other
// out as two processes would.
int lockRange(int fd, short type, off_t start, off_t length, bool wait) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int openLine(const std::string& hostPath) {
    const int fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return ::open(hostPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Every user's listings stand in the same line.
    if (st.st_uid == ::geteuid() && (st.st_mode & 0666) != 0666) static_cast<void>(::fchmod(fd, 0666));
    return fd;
}

off_t ticketByte(std::uint64_t ticket) { return TICKETS_AT + static_cast<off_t>(ticket); }

// Draws the next ticket and locks its byte, the counter locked meanwhile so
// that no ticket is drawn twice and every later ticket already finds this
// one waiting.
bool drawTicket(int fd, std::uint64_t& ticket) {
    if (lockRange(fd, F_WRLCK, 0, 8, true) != 0) return false;
    unsigned char bytes[8] = {};
    const ssize_t got = ::pread(fd, bytes, sizeof bytes, 0);
    ticket = got == 8 ? getUint32(bytes) | (std::uint64_t{getUint32(bytes + 4)} << 32) : 0;
    bool drawn = lockRange(fd, F_WRLCK, ticketByte(ticket), 1, false) == 0;
    if (drawn) {
        putUint32(bytes, static_cast<std::uint32_t>(ticket + 1));
        putUint32(bytes + 4, static_cast<std::uint32_t>((ticket + 1) >> 32));
        drawn = ::pwrite(fd, bytes, sizeof bytes, 0) == 8;
        if (!drawn) lockRange(fd, F_UNLCK, ticketByte(ticket), 1, false);
    }
    lockRange(fd, F_UNLCK, 0, 8, false);
    return drawn;
}

// Whether no ticket before this one is still waiting.
bool firstInLine(int fd, std::uint64_t ticket) {
    if (ticket == 0) return true;
    if (lockRange(fd, F_RDLCK, TICKETS_AT, static_cast<off_t>(ticket), false) != 0) return false;
    lockRange(fd, F_UNLCK, TICKETS_AT, static_cast<off_t>(ticket), false);
    return true;
}

// Takes a free place with a lock of fd, if there is one.
bool takeFreePlace(int fd, int places) {
    for (int p = 0; p < places; ++p)
        if (lockRange(fd, F_WRLCK, PLACES_AT + p, 1, false) == 0) return true;
    return false;
}

// A wait in line runs on threads of their own (a lock wait cannot also
// watch the keyboard): one waits until the ticket is first in line, then
// one a place waits for that place, and the first to get its place hands
// it over through an event. A wait given up leaves its threads to end on
// their own when what they wait for comes: they hold everything they use,
// and a place that comes too late is let go at once.
struct LineWait {
    std::string path;
    std::uint64_t ticket = 0;
    int places = 0;
    int ticketFd = -1;  // the waiting process's open, locking the ticket's byte
    std::mutex mutex;
    bool over = false;  // a place was taken, or the wait given up
    int placeFd = -1;   // the open holding the place taken, until handed over
    int doneFd = -1;
    ~LineWait() {
        if (placeFd >= 0) ::close(placeFd);
        if (doneFd >= 0) ::close(doneFd);
    }
};

struct PlaceWait {
    std::shared_ptr<LineWait> wait;
    int place = 0;
    int fd = -1;
};

bool startThread(void* (*body)(void*), PlaceWait* handed) {
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, body, handed) != 0) return false;
    ::pthread_detach(thread);
    return true;
}

void* waitForPlace(void* argument) {
    std::unique_ptr<PlaceWait> mine(static_cast<PlaceWait*>(argument));
    LineWait& wait = *mine->wait;
    // A lock the system refuses (rather than grants after a wait) lets the
    // listing go ahead without a place: a line that cannot be kept must not
    // keep anyone waiting.
    const bool granted = lockRange(mine->fd, F_WRLCK, PLACES_AT + mine->place, 1, true) == 0;
    {
        const std::lock_guard<std::mutex> hold(wait.mutex);
        if (!wait.over) {
            wait.over = true;
            if (granted) {
                wait.placeFd = mine->fd;
                mine->fd = -1;
            }
            // No longer waiting: the next ticket is first in line now.
            lockRange(wait.ticketFd, F_UNLCK, ticketByte(wait.ticket), 1, false);
            const std::uint64_t one = 1;
            static_cast<void>(::write(wait.doneFd, &one, sizeof one));
        }
    }
    if (mine->fd >= 0) ::close(mine->fd);
    return nullptr;
}

void* waitForFirstInLine(void* argument) {
    std::unique_ptr<PlaceWait> mine(static_cast<PlaceWait*>(argument));
    LineWait& wait = *mine->wait;
    // A shared lock over every ticket before this one is granted once none
    // of them is waiting any more.
    const off_t ahead = static_cast<off_t>(wait.ticket);
    if (ahead > 0 && lockRange(mine->fd, F_RDLCK, TICKETS_AT, ahead, true) == 0)
        lockRange(mine->fd, F_UNLCK, TICKETS_AT, ahead, false);
    {
        const std::lock_guard<std::mutex> hold(wait.mutex);
        if (wait.over) {
            ::close(mine->fd);
            return nullptr;
        }
    }
    // Then every place is waited for at once, this thread taking the first.
    for (int p = 1; p < wait.places; ++p) {
        auto* other = new PlaceWait{mine->wait, p, openLine(wait.path)};
        if (other->fd < 0 || !startThread(waitForPlace, other)) {
            if (other->fd >= 0) ::close(other->fd);
            delete other;
        }
    }
    mine->place = 0;
    return waitForPlace(mine.release());
}

}  // namespace

int processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

TurnStatus takeTurn(Turn& turn, const std::string& hostPath, int places,
                    const std::function<bool(int waitedMs)>& waitGoesOn) {
    giveTurnBack(turn);
    if (places < 1) return TURN_NOT_IN_LINE;
    turn.fd = openLine(hostPath);
    if (turn.fd < 0) return TURN_NOT_IN_LINE;
    if (!drawTicket(turn.fd, turn.ticket)) {
        giveTurnBack(turn);
        return TURN_NOT_IN_LINE;
    }
    if (firstInLine(turn.fd, turn.ticket) && takeFreePlace(turn.fd, places)) {
        lockRange(turn.fd, F_UNLCK, ticketByte(turn.ticket), 1, false);
        return TURN_TAKEN;
    }

    auto wait = std::make_shared<LineWait>();
    wait->path = hostPath;
    wait->ticket = turn.ticket;
    wait->places = places;
    wait->ticketFd = turn.fd;
    wait->doneFd = ::eventfd(0, EFD_CLOEXEC);
    auto* first = new PlaceWait{wait, 0, openLine(hostPath)};
    if (wait->doneFd < 0 || first->fd < 0 || !startThread(waitForFirstInLine, first)) {
        // Without a way to wait, the listing goes ahead as if there were no line.
        if (first->fd >= 0) ::close(first->fd);
        delete first;
        giveTurnBack(turn);
        return TURN_NOT_IN_LINE;
    }

    const std::int64_t start = steadyMilliseconds();
    bool called = false;
    TurnStatus status = TURN_TAKEN;
    for (;;) {
        struct pollfd done = {wait->doneFd, POLLIN, 0};
        const int ready = ::poll(&done, 1, LOOK_EVERY_MS);
        if (ready != 0) {
            if (ready < 0 && errno == EINTR) continue;
            const std::lock_guard<std::mutex> hold(wait->mutex);
            if (wait->over) {
                turn.placeFd = wait->placeFd;
                wait->placeFd = -1;
                break;
            }
            if (ready > 0) continue;
        }
        called = true;
        if (!waitGoesOn(static_cast<int>(steadyMilliseconds() - start))) {
            const std::lock_guard<std::mutex> hold(wait->mutex);
            // A place that came meanwhile is let go with the wait.
            wait->over = true;
            wait->ticketFd = -1;
            status = TURN_GIVEN_UP;
            giveTurnBack(turn);
            break;
        }
    }
    if (called) waitGoesOn(-1);
    return status;
}

void giveTurnBack(Turn& turn) {
    // Closing an open ends its locks: the place's and the ticket's.
    if (turn.placeFd >= 0) ::close(turn.placeFd);
    if (turn.fd >= 0) ::close(turn.fd);
    turn.fd = turn.placeFd = -1;
}

}  // namespace platform
