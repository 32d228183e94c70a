// Turns among processes: real processes standing in one line file, each
// noting in a shared log when its turn began and ended.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/turns.h"
#include "test_dirs.h"
#include "tmux_session.h"

namespace {

using testing_support::readWholeFile;
using testing_support::TempDir;
using testing_support::eventually;

void note(const std::string& log, const std::string& line) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    const std::string text = line + "\n";
    if (fd >= 0) {
        static_cast<void>(::write(fd, text.data(), text.size()));
        ::close(fd);
    }
}

// A process that takes its turn, notes "in TICKET" and "out TICKET" around
// holdMs of work, and ends.
pid_t startTurnTaker(const std::string& line, int places, const std::string& log, int holdMs) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    platform::Turn turn;
    const platform::TurnStatus status = platform::takeTurn(turn, line, places, [](int) { return true; });
    if (status != platform::TURN_TAKEN) ::_exit(2);
    note(log, "in " + std::to_string(turn.ticket));
    ::usleep(static_cast<useconds_t>(holdMs) * 1000);
    note(log, "out " + std::to_string(turn.ticket));
    platform::giveTurnBack(turn);
    ::_exit(0);
}

int exitCodeOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}


// However many come at once, no more than `places` hold a turn at a time,
// turns begin in the order the tickets were drawn, and a place that comes
// free goes to the first in line whichever place it is.
TEST(Turns, AtMostPlacesAtOnceInOrderOfArrival) {
    for (int places : {1, 2, 3}) {
        SCOPED_TRACE(places);
        TempDir dir;
        const std::string line = dir.file("line"), log = dir.file("log");
        std::vector<pid_t> takers;
        for (int k = 0; k < 8; ++k) {
            takers.push_back(startTurnTaker(line, places, log, 200));
            ::usleep(5000);
        }
        for (pid_t pid : takers) EXPECT_EQ(exitCodeOf(pid), 0);

        // Turns begin in the order of the tickets: when a turn begins, the
        // ones before it that have not noted theirs yet already hold their
        // places, so those and the ones inside are no more than the places.
        std::istringstream in(readWholeFile(log));
        std::string word;
        unsigned long ticket = 0;
        int inside = 0, most = 0;
        std::vector<unsigned long> started;
        std::size_t begun = 0, ended = 0;
        while (in >> word >> ticket) {
            if (word == "out") {
                --inside;
                ++ended;
                continue;
            }
            ++begun;
            started.push_back(ticket);
            most = std::max(most, ++inside);
            int notYet = 0;
            for (unsigned long before = 0; before < ticket; ++before)
                if (std::find(started.begin(), started.end(), before) == started.end()) ++notYet;
            EXPECT_LE(inside + notYet, places) << "ticket " << ticket;
        }
        EXPECT_EQ(begun, 8u);
        EXPECT_EQ(ended, 8u);
        EXPECT_EQ(most, places);
    }
}

// The first in line takes whichever place comes free first, not only the
// place of the ticket `places` before it.
TEST(Turns, APlaceThatComesFreeGoesToTheFirstInLineWhicheverItIs) {
    TempDir dir;
    const std::string line = dir.file("line");
    platform::Turn first, second, third;
    ASSERT_EQ(platform::takeTurn(first, line, 2, [](int) { return true; }), platform::TURN_TAKEN);
    ASSERT_EQ(platform::takeTurn(second, line, 2, [](int) { return true; }), platform::TURN_TAKEN);
    int calls = 0;
    EXPECT_EQ(platform::takeTurn(third, line, 2,
                                 [&](int waitedMs) {
                                     if (waitedMs >= 0 && ++calls == 2) platform::giveTurnBack(second);
                                     return calls < 50;
                                 }),
              platform::TURN_TAKEN);
    EXPECT_LT(calls, 10);
    EXPECT_GE(first.fd, 0);
    platform::giveTurnBack(third);
    platform::giveTurnBack(first);
}

// A process that ends while it holds its turn (killed) leaves the line: the
// one behind it goes on at once.
TEST(Turns, AHolderThatIsKilledLeavesTheLine) {
    TempDir dir;
    const std::string line = dir.file("line"), log = dir.file("log");
    const pid_t holder = startTurnTaker(line, 1, log, 60 * 1000);
    ASSERT_TRUE(eventually([&] { return readWholeFile(log) == "in 0\n"; }));

    platform::Turn turn;
    std::vector<int> calls;
    const platform::TurnStatus status = platform::takeTurn(turn, line, 1, [&](int waitedMs) {
        calls.push_back(waitedMs);
        if (calls.size() == 3) ::kill(holder, SIGKILL);
        return calls.size() < 100;
    });
    EXPECT_EQ(status, platform::TURN_TAKEN);
    EXPECT_EQ(turn.ticket, 1u);
    // Called while waiting, every 100 ms or so, then once with -1.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_LT(calls.size(), 20u);
    EXPECT_EQ(calls.back(), -1);
    EXPECT_GE(calls[2], calls[0]);
    platform::giveTurnBack(turn);
    EXPECT_EQ(exitCodeOf(holder), 128 + SIGKILL);
}

// A wait given up leaves the line too: those behind it do not wait for it.
// A turn taken at once calls nothing.
TEST(Turns, AWaitGivenUpLeavesTheLineAndATurnTakenAtOnceCallsNothing) {
    TempDir dir;
    const std::string line = dir.file("line"), log = dir.file("log");
    platform::Turn first, quitter, last;
    int calls = 0;
    ASSERT_EQ(platform::takeTurn(first, line, 1, [&](int) { return ++calls, true; }), platform::TURN_TAKEN);
    EXPECT_EQ(calls, 0);

    std::vector<int> quitterCalls;
    EXPECT_EQ(platform::takeTurn(quitter, line, 1,
                                 [&](int waitedMs) {
                                     quitterCalls.push_back(waitedMs);
                                     return quitterCalls.size() < 2;
                                 }),
              platform::TURN_GIVEN_UP);
    EXPECT_EQ(quitterCalls.size(), 3u);
    EXPECT_EQ(quitterCalls.back(), -1);
    EXPECT_EQ(quitter.fd, -1);

    // Ticket 2 waits for ticket 1 (gone) and ticket 0, which a thread of
    // this process gives back a moment later.
    std::thread giveBack([&] {
        ::usleep(300000);
        platform::giveTurnBack(first);
    });
    EXPECT_EQ(platform::takeTurn(last, line, 1, [](int) { return true; }), platform::TURN_TAKEN);
    EXPECT_EQ(last.ticket, 2u);
    giveBack.join();
    platform::giveTurnBack(last);
    platform::giveTurnBack(last);  // nothing held: nothing happens
}

// Where the line cannot be kept, the turn is not waited for at all.
TEST(Turns, ALineFileThatCannotBeUsedMeansNoLine) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    dir.write("real", "");
    ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        int places;
    } cases[] = {
        {"a folder", dir.file("folder"), 2},
        {"a FIFO", dir.file("fifo"), 2},
        {"a symbolic link", dir.file("link"), 2},
        {"in no folder", dir.file("none/line"), 2},
        {"no places", dir.file("line"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Turn turn;
        int calls = 0;
        EXPECT_EQ(platform::takeTurn(turn, c.path, c.places, [&](int) { return ++calls, false; }),
                  platform::TURN_NOT_IN_LINE);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(turn.fd, -1);
    }
    EXPECT_EQ(readWholeFile(dir.file("real")), "");
}

// A new line is open to every user; the count of tickets survives its
// processes.
TEST(Turns, ANewLineIsOpenToEveryUserAndKeepsCounting) {
    TempDir dir;
    const std::string line = dir.file("line");
    const mode_t old = ::umask(022);
    platform::Turn turn;
    ASSERT_EQ(platform::takeTurn(turn, line, 2, [](int) { return true; }), platform::TURN_TAKEN);
    ::umask(old);
    platform::giveTurnBack(turn);
    struct stat st;
    ASSERT_EQ(::stat(line.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    for (std::uint64_t expected : {1u, 2u, 3u}) {
        ASSERT_EQ(platform::takeTurn(turn, line, 2, [](int) { return true; }), platform::TURN_TAKEN);
        EXPECT_EQ(turn.ticket, expected);
        platform::giveTurnBack(turn);
    }
    EXPECT_GE(platform::processorsAvailable(), 1);
}

}  // namespace
