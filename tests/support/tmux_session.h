// A tmux server of its own (private socket) with one 80 x 25 pane running a
// command, for end-to-end tests of programs on a real terminal.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

bool tmuxAvailable();

class TmuxSession {
public:
    // Starts the command (run by /bin/sh) in a detached session; TERM in the
    // pane is tmux-256color.
    explicit TmuxSession(const std::string& command, int columns = 80, int rows = 25);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Keys by tmux's names ("F1", "C-Left", "M-x", "Escape", "a").
    void sendKey(const std::string& key);
    // Bytes typed as they are.
    void sendLiteral(const std::string& text);
    // The pane's text, one string per row; with escapes the colour
    // sequences are kept.
    std::vector<std::string> capture(bool escapes = false);
    std::string captureJoined(bool escapes = false);
    // Polls the capture until the predicate holds or the time is up.
    bool waitFor(const std::function<bool(const std::string&)>& ok, int timeoutMs = 5000, bool escapes = false);
    bool waitForText(const std::string& text, int timeoutMs = 5000);
    void resize(int columns, int rows);
    // The text of tmux's most recent paste buffer.
    std::string pasteBuffer();
    // A tmux format of the pane ("#{cursor_flag}", "#{cursor_x}"), expanded.
    std::string display(const std::string& format);
    // From now on every byte the pane's program writes is appended to the file.
    void pipeOutput(const std::string& path);

private:
    std::string tmux(const std::string& args);
    std::string socket_;
    std::string confPath_;
};

// Polls until the predicate holds or the time is up.
bool eventually(const std::function<bool()>& ok, int timeoutMs = 5000);
std::string shellQuote(const std::string& s);

}  // namespace testing_support
