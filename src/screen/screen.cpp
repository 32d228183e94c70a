#include "screen/screen.h"

#include <vector>

#include "platform/byte_order.h"
#include "platform/files.h"
#include "platform/tempfiles.h"
#include "screen/console_internal.h"
#include "session/session.h"
#include "text/packed.h"

std::int16_t currentColour = 0;
std::string colourStack;
std::int16_t windowDepth = 0;
std::int16_t windowTop = 0, windowLeft = 0, windowBottom = 0, windowRight = 0;
const char* const WINDOW_SAVE_FILE = "WinPush.tmp";
int windowSaveStatus = 0;

namespace {

// The record's fixed part: ten two-digit numbers; its end: a five-digit
// length.
constexpr int RECORD_HEAD = 20;
constexpr int RECORD_TAIL = 5;
constexpr std::int64_t FIRST_POSITION = 5;

struct FrameStyle {
    unsigned char topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};
constexpr FrameStyle FRAME_STYLES[3] = {
    {32, 32, 32, 32, 32, 32},
    {218, 191, 192, 217, 196, 179},
    {201, 187, 200, 188, 205, 186},
};

std::string saveFileName() { return session.tempDir + WINDOW_SAVE_FILE; }

void deleteSaveFile() {
    platform::deleteFile(saveFileName());
    platform::unregisterTemporaryFile(saveFileName());
}

std::string le32(std::int64_t v) {
    std::string s;
    appendUint32(s, static_cast<std::uint32_t>(v));
    return s;
}

// nextPosition from the header; 5 for a file not longer than 3 bytes.
std::int64_t readNextPosition(platform::File& f, std::int64_t size) {
    if (size <= 3) return FIRST_POSITION;
    unsigned char b[4] = {0, 0, 0, 0};
    std::size_t got = 0;
    platform::readAt(f, 0, b, 4, &got);
    if (got < 4) return FIRST_POSITION;
    return getInt32(b);
}

// A field of decimal digits; -1 when it holds anything else.
long digitsValue(const std::string& s, std::size_t at, std::size_t length) {
    if (at + length > s.size()) return -1;
    long v = 0;
    for (std::size_t k = at; k < at + length; ++k) {
        if (s[k] < '0' || s[k] > '9') return -1;
        v = v * 10 + (s[k] - '0');
    }
    return v;
}

bool insideScreen(long row, long column) {
    return row >= 1 && row <= screenRows() && column >= 1 && column <= screenColumns();
}

std::int16_t boxed(long v) { return static_cast<std::int16_t>(v); }

}  // namespace

void setColour(const std::string& code) {
    std::string upper;
    for (unsigned char c : code) upper += static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c);
    if (isAllChar(upper, 32)) return;
    if (upper.find('+') != std::string::npos) colourStack += static_cast<char>(currentColour);
    std::int16_t index;
    if (upper.find('-') != std::string::npos) {
        if (colourStack.empty()) {
            index = 0;
        } else {
            index = static_cast<unsigned char>(colourStack.back());
            colourStack.pop_back();
        }
    } else if (upper.find('U') != std::string::npos) {
        index = 4;
    } else {
        index = static_cast<std::int16_t>((upper.find('N') != std::string::npos ? 1 : 0) +
                                          (upper.find('R') != std::string::npos ? 2 : 0));
    }
    if (index < 0 || index > 4) index = 0;
    setConsoleColours(session.colourTable[index][0], session.colourTable[index][1]);
    currentColour = index;
}

void locateInWindow(std::int16_t row, std::int16_t column) {
    if (windowDepth == 0) locate(row, column);
    else locate(static_cast<std::int16_t>(row + windowTop), static_cast<std::int16_t>(column + windowLeft));
}

std::int16_t windowFirstRow() { return windowDepth > 0 ? static_cast<std::int16_t>(windowTop + 1) : 1; }
std::int16_t windowFirstColumn() { return windowDepth > 0 ? static_cast<std::int16_t>(windowLeft + 1) : 1; }
std::int16_t windowLastColumn() {
    return windowDepth > 0 ? static_cast<std::int16_t>(windowRight - 1) : screenColumns();
}

void drawWindowFrame(std::int16_t style) {
    if (windowDepth == 0) return;
    const FrameStyle& f = FRAME_STYLES[(style >= 0 && style <= 2) ? style : 0];
    int w = windowRight - windowLeft - 1;
    if (w < 0) w = 0;
    std::string horizontal(static_cast<std::size_t>(w), static_cast<char>(f.horizontal));
    beginConsoleBatch();
    locate(windowTop, windowLeft);
    print(std::string(1, static_cast<char>(f.topLeft)) + horizontal + static_cast<char>(f.topRight));
    for (int r = windowTop + 1; r <= windowBottom - 1; ++r) {
        locate(boxed(r), windowLeft);
        print(std::string(1, static_cast<char>(f.vertical)));
        printBlanks(static_cast<std::int16_t>(w));
        print(std::string(1, static_cast<char>(f.vertical)));
    }
    locate(windowBottom, windowLeft);
    print(std::string(1, static_cast<char>(f.bottomLeft)) + horizontal + static_cast<char>(f.bottomRight));
    endConsoleBatch();
}

bool pushWindow(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right) {
    windowSaveStatus = 0;
    std::int16_t rows = screenRows(), columns = screenColumns();
    if (top < 1 || top > rows || left < 1 || left > columns || bottom < 1 || bottom > rows || right < 1 ||
        right > columns)
        return false;
    // An upside-down rectangle would give a record of negative length.
    if (top > bottom || left > right) return false;

    // The record holds its coordinates in two digits.
    if (bottom > MAX_SAVED_COORDINATE || right > MAX_SAVED_COORDINATE) return false;

    const bool existed = platform::fileExists(saveFileName());
    platform::File f;
    if (platform::FileStatus s =
            platform::openFile(f, saveFileName(), platform::ACCESS_READ_WRITE, platform::SHARE_READ_WRITE)) {
        windowSaveStatus = s;
        return false;
    }
    // The file lives while windows are open: whatever ends the program
    // removes it.
    platform::registerTemporaryFile(saveFileName());
    std::int64_t size = 0;
    platform::fileSize(f, &size);
    std::int64_t next = readNextPosition(f, size);
    // A damaged header must not send the record outside the file.
    if (next < FIRST_POSITION) next = FIRST_POSITION;
    if (next > size + 1 && size > 3) next = size + 1;

    std::string record;
    // A cursor beyond what two digits hold is saved as 0: not put back.
    const bool cursorSaved = cursorRow() <= MAX_SAVED_COORDINATE && cursorColumn() <= MAX_SAVED_COORDINATE;
    for (std::int16_t v : {cursorSaved ? cursorRow() : std::int16_t{0}, cursorSaved ? cursorColumn() : std::int16_t{0},
                           windowTop, windowLeft, windowBottom, windowRight, top, left, bottom, right})
        record += zeroPad(v, 2);
    for (std::int16_t r = top; r <= bottom; ++r)
        for (std::int16_t c = left; c <= right; ++c) {
            ConsoleCell cell = readCell(r, c);
            record += static_cast<char>(cell.character);
            record += static_cast<char>(cell.attribute);
        }
    std::int64_t length = static_cast<std::int64_t>(record.size()) + RECORD_TAIL;
    record += zeroPad(static_cast<double>(length), RECORD_TAIL);

    platform::FileStatus s = platform::writeAt(f, next - 1, record.data(), record.size());
    if (s == platform::FILE_OK) {
        std::string header = le32(next + length);
        s = platform::writeAt(f, 0, header.data(), header.size());
    }
    // A record that could not be written whole is taken off again: the
    // windows saved below it stay as they were, and a file made for it alone
    // (a full disk) does not stay behind empty.
    if (s != platform::FILE_OK) static_cast<void>(platform::truncateFile(f, size));
    const platform::FileStatus closed = platform::closeFile(f);
    if (s == platform::FILE_OK && closed != platform::FILE_OK) {
        s = closed;
        // Written whole but not closed cleanly: the header that named the
        // new record goes back as well, as far as the file lets it.
        if (existed && size > 3 &&
            platform::openFile(f, saveFileName(), platform::ACCESS_READ_WRITE, platform::SHARE_READ_WRITE) == 0) {
            std::string header = le32(next);
            static_cast<void>(platform::writeAt(f, 0, header.data(), header.size()));
            static_cast<void>(platform::truncateFile(f, size));
            platform::closeFile(f);
        }
    }
    if (s != platform::FILE_OK) {
        if (!existed || size <= 3) deleteSaveFile();
        windowSaveStatus = s;
        return false;
    }
    windowTop = top;
    windowLeft = left;
    windowBottom = bottom;
    windowRight = right;
    ++windowDepth;
    return true;
}

void popWindow() {
    const std::int16_t rowBefore = cursorRow(), columnBefore = cursorColumn();
    platform::File f;
    if (platform::openFile(f, saveFileName(), platform::ACCESS_READ_WRITE, platform::SHARE_READ_WRITE) != 0)
        return;
    std::int64_t size = 0;
    platform::fileSize(f, &size);
    if (size <= 3) {
        platform::closeFile(f);
        deleteSaveFile();
        return;
    }
    if (windowDepth > 0) --windowDepth;
    std::int64_t next = readNextPosition(f, size);

    // The record's length, in the five digits just before nextPosition.
    long length = -1;
    if (next - RECORD_TAIL >= FIRST_POSITION && next - 1 <= size) {
        std::string tail(RECORD_TAIL, '\0');
        std::size_t got = 0;
        platform::readAt(f, next - 1 - RECORD_TAIL, tail.data(), tail.size(), &got);
        tail.resize(got);
        length = digitsValue(tail, 0, RECORD_TAIL);
    }
    std::int64_t start = next - length;
    if (length < RECORD_HEAD + RECORD_TAIL || start < FIRST_POSITION) {
        // Nothing of the file can be found any more: it is given up.
        platform::closeFile(f);
        deleteSaveFile();
        return;
    }

    std::string record(static_cast<std::size_t>(length), '\0');
    std::size_t got = 0;
    platform::readAt(f, start - 1, record.data(), record.size(), &got);
    record.resize(got);

    long head[10];
    bool headOk = true;
    for (int k = 0; k < 10; ++k) {
        head[k] = digitsValue(record, static_cast<std::size_t>(2 * k), 2);
        if (head[k] < 0) headOk = false;
    }
    if (headOk) {
        windowTop = boxed(head[2]);
        windowLeft = boxed(head[3]);
        windowBottom = boxed(head[4]);
        windowRight = boxed(head[5]);
        long top = head[6], left = head[7], bottom = head[8], right = head[9];
        long width = right - left + 1;
        long cells = (bottom - top + 1) * width;
        // The rectangle must agree with the record's length.
        if (width > 0 && cells > 0 && RECORD_HEAD + 2 * cells + RECORD_TAIL == length) {
            beginConsoleBatch();
            for (long k = 0; k < cells; ++k) {
                std::size_t at = static_cast<std::size_t>(RECORD_HEAD + 2 * k);
                if (at + 1 >= record.size()) break;
                long row = top + k / width, column = left + k % width;
                if (!insideScreen(row, column)) continue;
                unsigned char attribute = static_cast<unsigned char>(record[at + 1]);
                setConsoleColours(attribute % 16, attribute / 16);
                locate(boxed(row), boxed(column));
                print(std::string(1, record[at]));
            }
            endConsoleBatch();
        }
        // A cursor that was not saved (beyond two digits) stays where it is.
        if (insideScreen(head[0], head[1])) locate(boxed(head[0]), boxed(head[1]));
        else locate(rowBefore, columnBefore);
    }

    // A header that cannot be written leaves this window's record on top of
    // the file: a later pop shows these cells again, which costs less than
    // losing the windows saved below it.
    std::string header = le32(start);
    static_cast<void>(platform::writeAt(f, 0, header.data(), header.size()));
    platform::closeFile(f);
    if (start < 6) deleteSaveFile();
}

void scrollRegion(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right,
                  std::int16_t lines) {
    std::int16_t rows = screenRows(), columns = screenColumns();
    auto clampTo = [](int v, int hi) { return static_cast<std::int16_t>(v < 1 ? 1 : (v > hi ? hi : v)); };
    std::int16_t t = clampTo(top + 1, rows), b = clampTo(bottom + 1, rows);
    std::int16_t l = clampTo(left + 1, columns), r = clampTo(right + 1, columns);
    if (t > b) t = b;
    if (l > r) l = r;
    scrollRectangle(t, l, b, r, lines);
}

void resetScreenState() {
    currentColour = 0;
    colourStack.clear();
    windowDepth = windowTop = windowLeft = windowBottom = windowRight = 0;
}
