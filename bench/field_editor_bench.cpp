// Bytes written to a real terminal per character typed into a field. A child
// process runs the field editor on a pseudo-terminal (80 x 25,
// TERM=xterm-256color) with a 60-character field holding 40 characters, the
// cursor on the first; the parent types one
// character at a time, waits until the child's output rests and counts the
// bytes the terminal received for it.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "input/console_input.h"
#include "input/field_editor.h"
#include "pty_child.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "session/session.h"

namespace {

constexpr int FIELD_LENGTH = 60;
constexpr int TYPED = 20;

[[noreturn]] void editingChild(bool insert) {
    const int table[5][2] = {{15, 0}, {7, 0}, {0, 7}, {0, 7}, {0, 7}};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 2; ++j) session.colourTable[i][j] = static_cast<std::int16_t>(table[i][j]);
    cursorOff();
    setColour("n");
    clearScreen();
    locate(1, 1);
    print("READY");
    setEditKeys("ea", "1b");
    setInsertMode(insert);
    // Text after the cursor: insert mode moves it along with each character.
    std::string text = "0123456789012345678901234567890123456789";
    text.resize(FIELD_LENGTH, ' ');
    std::int16_t row = 5, column = 10, width = 0, position = 1;
    KeyCode code = 0;
    editField(row, column, width, text, position, code);
    restoreTerminal();
    _exit(0);
}

void BM_BytesPerTypedCharacter(benchmark::State& state) {
    const bool insert = state.range(0) != 0;
    double perCharacter = 0;
    for (auto _ : state) {
        int master = -1;
        const pid_t pid = startOnTerminal(master);
        if (pid < 0) {
            state.SkipWithError("forkpty failed");
            return;
        }
        if (pid == 0) editingChild(insert);
        std::string start;
        readUntilQuiet(master, 2000, 300, &start);
        if (start.find("READY") == std::string::npos) {
            state.SkipWithError("the editing child did not start");
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            close(master);
            return;
        }
        std::size_t bytes = 0;
        for (int k = 0; k < TYPED; ++k) {
            char c = static_cast<char>('a' + k % 26);
            ssize_t ignored = write(master, &c, 1);
            (void)ignored;
            bytes += readUntilQuiet(master, 1000, 30);
        }
        ssize_t ignored = write(master, "\x1b", 1);
        (void)ignored;
        readUntilQuiet(master, 1000, 200);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        close(master);
        perCharacter = static_cast<double>(bytes) / TYPED;
    }
    state.counters["bytes_per_character"] = perCharacter;
}

BENCHMARK(BM_BytesPerTypedCharacter)->ArgName("insert")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
