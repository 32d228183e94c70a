#include "screen/message.h"

#include <vector>

#include "input/keys.h"
#include "platform/system.h"
#include "screen/console_internal.h"
#include "screen/screen.h"
#include "session/session.h"
#include "text/packed.h"

const char* const HELP_INDEX_TOPIC = "ZIVOLANT";

namespace {

// Control bytes inside a help line: they switch colours and take no column.
constexpr unsigned char HELP_HIGHLIGHT = 30;
constexpr unsigned char HELP_UNDERLINE = 31;
constexpr unsigned char HELP_REVERSE = 16;

void showLines(HelpFile& help, std::int16_t firstRow, long firstLine, long count) {
    beginConsoleBatch();
    for (long k = 0; k < count; ++k) showHelpLine(help, static_cast<std::int16_t>(firstRow + k), firstLine + k);
    endConsoleBatch();
}

void runTextViewer(const std::string& topic) {
    std::int16_t top = 4, left = 1, bottom = static_cast<std::int16_t>(screenRows() - 3), right = screenColumns();
    long pageLines = bottom - top - 1;
    // A console too small for even one line of help shows nothing.
    if (pageLines < 1 || right < 4) return;

    HelpFile help;
    help.recordLength = HELP_RECORD_LENGTH;
    help.open = platform::openFile(help.file, helpFileName(topic, ".HLP"), platform::ACCESS_READ,
                                   platform::SHARE_READ_WRITE) == 0;
    if (help.open) {
        std::int64_t size = 0;
        platform::fileSize(help.file, &size);
        help.lineCount = static_cast<long>((size + help.recordLength / 2) / help.recordLength);
    }

    setColour("+h");
    bool pushed = pushWindow(top, left, bottom, right);
    if (pushed) drawWindowFrame(FRAME_DOUBLE);
    setColour("n");
    if (pushed) {
        const long P = pageLines, T = help.lineCount;
        auto scroll = [&](long n) {
            scrollRegion(windowTop, windowLeft, static_cast<std::int16_t>(windowBottom - 2),
                         static_cast<std::int16_t>(windowRight - 2), static_cast<std::int16_t>(n));
        };
        showLines(help, 1, 1, P);
        long o = P + 1;
        for (;;) {
            KeyCode key = readConsoleKey();
            if (key == KC_ESCAPE) break;
            if (key == KC_F1 && topic != HELP_INDEX_TOPIC) {
                runTextViewer(HELP_INDEX_TOPIC);
            } else if (key == KC_DOWN && T >= o) {
                scroll(1);
                showHelpLine(help, static_cast<std::int16_t>(P), o);
                ++o;
            } else if (key == KC_UP && o - P > 1) {
                --o;
                scroll(-1);
                showHelpLine(help, 1, o - P);
            } else if (key == KC_PGDN && T >= o) {
                scroll(P);
                if (o + P - 1 > T) o = T - P + 1;
                showLines(help, 1, o, P);
                o += P;
            } else if (key == KC_PGUP && o - P - 1 > 0) {
                scroll(-P);
                if (o - 2 * P < 1) o = 2 * P;
                showLines(help, 1, o - 2 * P + 1, P);
                o = o - P + 1;
            } else if (key == KC_HOME && o - P - 1 > 0) {
                scroll(-P);
                showLines(help, 1, 1, P);
                o = P + 1;
            } else if (key == KC_END && T >= o) {
                scroll(P);
                o = T - P + 1;
                showLines(help, 1, o, T - o + 1);
                o = T + 1;
            }
        }
    }
    if (help.open) platform::closeFile(help.file);
    if (pushed) popWindow();
    setColour("-");
}

}  // namespace

bool showMessageBox(std::int16_t row, const std::string& text) {
    setColour("+rh");
    std::string laidOut = text;
    layoutParagraph(laidOut, 0, MESSAGE_WIDTH, "i");
    long lines = static_cast<long>(laidOut.size()) / MESSAGE_WIDTH;
    long top = row - (lines + 1) / 2 - 2;
    if (top < 1) top = 1;
    long bottom = top + lines + 1;
    if (bottom > screenRows()) {
        bottom = screenRows();
        top = bottom - lines - 1;
    }
    if (top < 1) {
        setColour("-");
        return false;
    }
    std::vector<std::string> texts;
    long left = 0, right = 0;
    for (long k = 0; k < lines; ++k) {
        texts.push_back(withoutTrailingBlanks(laidOut.substr(static_cast<std::size_t>(k * MESSAGE_WIDTH), MESSAGE_WIDTH)));
        long n = static_cast<long>(texts.back().size());
        if (right - left < n + 4) {
            left = MESSAGE_CENTRE - (n + 1) / 2 - 2;
            right = MESSAGE_CENTRE + 1 + n / 2;
        }
    }
    // A box that could not be pushed is not drawn: drawing would go into
    // the window below.
    bool pushed = pushWindow(static_cast<std::int16_t>(top), static_cast<std::int16_t>(left),
                             static_cast<std::int16_t>(bottom), static_cast<std::int16_t>(right));
    if (pushed) {
        beginConsoleBatch();
        drawWindowFrame(FRAME_SINGLE);
        for (long k = 0; k < lines; ++k) {
            locateInWindow(static_cast<std::int16_t>(k + 1), 2);
            print(texts[static_cast<std::size_t>(k)]);
        }
        endConsoleBatch();
    }
    setColour("-");
    return pushed;
}

void showHelpLine(HelpFile& help, std::int16_t row, long line) {
    setColour("n");
    bool highlight = false, underline = false, reverse = false;
    long count = 0;
    // At most 76 characters, and never past the window's right frame on a
    // console narrower than 80 columns.
    long visible = MESSAGE_WIDTH;
    if (screenColumns() - 3 < visible) visible = screenColumns() - 3;
    locateInWindow(row, 2);
    std::string record;
    if (help.open && line >= 1) {
        record.resize(static_cast<std::size_t>(help.recordLength));
        std::size_t got = 0;
        platform::readAt(help.file, static_cast<std::int64_t>(line - 1) * help.recordLength, record.data(),
                         record.size(), &got);
        record.resize(got);
    }
    if (record.find_first_of(std::string{char(HELP_HIGHLIGHT), char(HELP_UNDERLINE), char(HELP_REVERSE)}) ==
        std::string::npos) {
        print(record.substr(0, static_cast<std::size_t>(visible > 0 ? visible : 0)));
        return;
    }
    for (unsigned char b : record) {
        if (b == HELP_HIGHLIGHT) {
            highlight = !highlight;
            if (!underline) setColour(highlight ? "h" : "n");
        } else if (b == HELP_UNDERLINE) {
            underline = !underline;
            setColour(underline ? "u" : "n");
        } else if (b == HELP_REVERSE) {
            reverse = !reverse;
            setColour(reverse ? "r" : "n");
        } else {
            ++count;
            if (count <= visible) print(std::string(1, static_cast<char>(b)));
        }
    }
}

std::string helpFileName(const std::string& topic, const std::string& extension) {
    const std::string& code = session.languageCode;
    if (code == "SPA" || code == "GLG" || code == "OCI") {
        const std::string translated = "AJUDA\\" + code + "\\" + topic + extension;
        if (platform::fileExists(translated)) return translated;
    }
    return "AJUDA\\" + topic + extension;
}

void showHelp(const std::string& topic) {
    if (session.platformCode == "WIN") {
        std::string comspec = platform::getEnv("COMSPEC");
        if (!comspec.empty()) {
            int exitCode = 0;
            std::vector<std::string> argv = {comspec, "/C", "PIRDEX", helpFileName(topic, ".HTM")};
            if (runProgramOnConsole(argv, &exitCode) == 0) return;
        }
        // No command interpreter to start: the text help instead.
    }
    runTextViewer(topic);
}
