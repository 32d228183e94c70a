// The form definition file: screens with their fields, then the browse
// records, read as items separated by commas or line ends; texts that hold
// commas stand between double quotes. Comment lines (a "'" first after
// blanks) may stand where a screen, the browse count or a browse record
// begins.
#include <algorithm>
#include <cctype>

#include "forms/form.h"
#include "platform/files.h"
#include "records/datafiles.h"
#include "report/module.h"
#include "session/session.h"
#include "text/dates.h"
#include "text/language.h"
#include "text/module_texts.h"

std::vector<FormScreen> formScreens;
std::int16_t formFieldMaximum = 0;
std::vector<BrowseDef> browseDefs;

namespace {

constexpr char END_OF_FILE_MARK = 26;

// The file's text read item by item, with the line the reading has reached.
struct FormReader {
    const std::string& text;
    std::size_t size;
    std::size_t pos = 0;
    int line = 1;
    // The first fault met: its text and line.
    bool failed = false;
    ModuleTextId fault = TEXT_FORM_ENDS_EARLY;
    int faultLine = 0;

    explicit FormReader(const std::string& t) : text(t), size(std::min(t.find(END_OF_FILE_MARK), t.size())) {}
};

bool atEnd(const FormReader& r) { return r.pos >= r.size; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

void fail(FormReader& r, ModuleTextId fault, int line) {
    if (r.failed) return;
    r.failed = true;
    r.fault = fault;
    r.faultLine = line;
}

// The line the file ends on (a last line end does not start a line).
int lastLine(const FormReader& r) {
    int line = r.line;
    if (r.size > 0 && isLineEnd(r.text[r.size - 1]) && line > 1) --line;
    return line;
}

void failEarlyEnd(FormReader& r) { fail(r, TEXT_FORM_ENDS_EARLY, lastLine(r)); }

// One line end: CR LF, or a CR or a LF alone.
void takeLineEnd(FormReader& r) {
    if (atEnd(r)) return;
    if (r.text[r.pos] == '\r') {
        ++r.pos;
        if (!atEnd(r) && r.text[r.pos] == '\n') ++r.pos;
    } else {
        ++r.pos;
    }
    ++r.line;
}

void skipBlanks(FormReader& r) {
    while (!atEnd(r) && isBlank(r.text[r.pos])) ++r.pos;
}

// Where a record group begins: comment lines and empty lines are passed over.
void skipCommentLines(FormReader& r) {
    for (;;) {
        const std::size_t start = r.pos;
        skipBlanks(r);
        if (atEnd(r)) return;
        const char c = r.text[r.pos];
        if (c == '\'') {
            while (!atEnd(r) && !isLineEnd(r.text[r.pos])) ++r.pos;
            takeLineEnd(r);
        } else if (isLineEnd(c)) {
            takeLineEnd(r);
        } else {
            r.pos = start;
            return;
        }
    }
}

// After an item: its separator (a comma or a line end) is taken.
void takeSeparator(FormReader& r) {
    while (!atEnd(r) && r.text[r.pos] != ',' && !isLineEnd(r.text[r.pos])) ++r.pos;
    if (atEnd(r)) return;
    if (r.text[r.pos] == ',') ++r.pos;
    else takeLineEnd(r);
}

// One item; false at the end of the file. *line receives the line it is on.
bool readItem(FormReader& r, std::string& item, int* line, bool skipEmptyLines) {
    item.clear();
    if (r.failed) return false;
    skipBlanks(r);
    while (skipEmptyLines && !atEnd(r) && isLineEnd(r.text[r.pos])) {
        takeLineEnd(r);
        skipBlanks(r);
    }
    if (atEnd(r)) {
        failEarlyEnd(r);
        return false;
    }
    if (line) *line = r.line;
    if (r.text[r.pos] == '"') {
        ++r.pos;
        const std::size_t close = r.text.find('"', r.pos);
        if (close == std::string::npos || close >= r.size) {
            // Named by the line where the text begins.
            fail(r, TEXT_FORM_ENDS_EARLY, r.line);
            r.pos = r.size;
            return false;
        }
        item = r.text.substr(r.pos, close - r.pos);
        // A quoted text may run over line ends.
        r.line += static_cast<int>(std::count(item.begin(), item.end(), '\n'));
        r.pos = close + 1;
        takeSeparator(r);
        return true;
    }
    const std::size_t start = r.pos;
    while (!atEnd(r) && r.text[r.pos] != ',' && !isLineEnd(r.text[r.pos])) ++r.pos;
    item = r.text.substr(start, r.pos - start);
    if (!atEnd(r)) {
        if (r.text[r.pos] == ',') ++r.pos;
        else takeLineEnd(r);
    }
    return true;
}

std::string readText(FormReader& r, int* line = nullptr) {
    std::string item;
    readItem(r, item, line, false);
    return item;
}

// A 16-bit integer, optionally signed, with blanks around it.
std::int16_t readNumber(FormReader& r, int* line = nullptr) {
    std::string item;
    int at = 0;
    if (!readItem(r, item, &at, true)) return 0;
    if (line) *line = at;
    std::size_t i = 0, end = item.size();
    while (end > 0 && isBlank(item[end - 1])) --end;
    bool negative = false;
    if (i < end && (item[i] == '-' || item[i] == '+')) negative = item[i++] == '-';
    if (i >= end) {
        fail(r, TEXT_FORM_NUMBER_EXPECTED, at);
        return 0;
    }
    long value = 0;
    for (; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(item[i])) || value > 99999) {
            fail(r, TEXT_FORM_NUMBER_EXPECTED, at);
            return 0;
        }
        value = value * 10 + (item[i] - '0');
    }
    if (negative) value = -value;
    if (value < -32768 || value > 32767) {
        fail(r, TEXT_FORM_NUMBER_EXPECTED, at);
        return 0;
    }
    return static_cast<std::int16_t>(value);
}

// A window's corners: top 0 is no window; otherwise a rectangle of at least
// one inner cell within the smallest console the form is shown on.
bool validWindow(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right) {
    if (top == 0) return true;
    return top >= 1 && left >= 1 && bottom <= FORM_MIN_ROWS && right <= FORM_MIN_COLUMNS && bottom >= top + 2 &&
           right >= left + 2;
}

// The rows and columns a screen's fields are placed in: the inside of its
// window, or the whole of the smallest console the form is shown on.
void screenArea(const FormScreen& screen, int& rows, int& columns) {
    if (screen.top == 0) {
        rows = FORM_MIN_ROWS;
        columns = FORM_MIN_COLUMNS;
    } else {
        rows = screen.bottom - screen.top - 1;
        columns = screen.right - screen.left - 1;
    }
}

// Columns a field takes after its label (the field, or one line of it, and
// its extra columns) and the rows it takes.
int fieldSpan(const FormField& f) { return (f.lineWidth > 0 ? f.lineWidth : f.width) + f.extraWidth; }
int fieldLines(const FormField& f) { return f.lineWidth > 0 ? (f.width + f.lineWidth - 1) / f.lineWidth : 1; }

// Whether the label, the field and its extra columns lie inside the area.
bool fieldFits(const FormField& f, int rows, int columns) {
    return f.row + fieldLines(f) - 1 <= rows &&
           f.column - 1 + static_cast<int>(f.label.size()) + fieldSpan(f) <= columns;
}

// A window's four corners on the lines that follow, checked.
void readWindow(FormReader& r, std::int16_t& top, std::int16_t& left, std::int16_t& bottom, std::int16_t& right) {
    int line = 0;
    top = readNumber(r, &line);
    left = readNumber(r);
    bottom = readNumber(r);
    right = readNumber(r);
    if (!r.failed && !validWindow(top, left, bottom, right)) fail(r, TEXT_FORM_BAD_WINDOW, line);
}

std::string padded(const std::string& text, std::int16_t width) {
    std::string value = text;
    value.resize(static_cast<std::size_t>(std::max<std::int16_t>(width, 0)), ' ');
    return value;
}

struct BrowseReference {
    std::int16_t list;
    int line;
};

}  // namespace

std::string formFilePath() { return session.rootDir + "FORMS\\" + MODULE_NAME + ".KVF"; }

void parseFormText(const std::string& text, const std::string& fileName, std::int16_t& status,
                   std::string* message) {
    FormReader r(text);
    std::vector<FormScreen> screens;
    std::vector<BrowseDef> browses;
    std::vector<BrowseReference> references;
    int headerLine = 1, firstScreenCountLine = 1;

    skipCommentLines(r);
    const std::int16_t screenCount = readNumber(r, &headerLine);
    int line = 0;
    const std::int16_t fieldMaximum = readNumber(r, &line);
    if (!r.failed && screenCount < 1) fail(r, TEXT_FORM_NO_SCREENS, headerLine);
    if (!r.failed && screenCount > FORM_MAX_SCREENS) fail(r, TEXT_FORM_TOO_MANY_SCREENS, headerLine);
    if (!r.failed && (fieldMaximum < 1 || fieldMaximum > FORM_MAX_FIELDS)) fail(r, TEXT_FORM_BAD_FIELD_MAXIMUM, line);

    if (!r.failed) screens.resize(static_cast<std::size_t>(screenCount) + 1);
    for (std::int16_t s = 1; !r.failed && s <= screenCount; ++s) {
        FormScreen& screen = screens[static_cast<std::size_t>(s)];
        skipCommentLines(r);
        screen.exitKeys = readText(r);
        screen.fieldCount = readNumber(r, &line);
        if (s == 1) firstScreenCountLine = line;
        if (!r.failed && (screen.fieldCount < 1 || screen.fieldCount > fieldMaximum))
            fail(r, TEXT_FORM_BAD_FIELD_COUNT, line);
        screen.nextScreen = readNumber(r, &line);
        if (!r.failed && (screen.nextScreen < 0 || screen.nextScreen > screenCount))
            fail(r, TEXT_FORM_BAD_NEXT_SCREEN, line);
        readWindow(r, screen.top, screen.left, screen.bottom, screen.right);
        if (r.failed) break;
        screen.fields.resize(static_cast<std::size_t>(fieldMaximum) + 1);
        for (std::int16_t k = 1; !r.failed && k <= screen.fieldCount; ++k) {
            FormField& field = screen.fields[static_cast<std::size_t>(k)];
            int fieldLine = 0;
            field.row = readNumber(r, &fieldLine);
            field.column = readNumber(r);
            field.label = readText(r);
            field.width = readNumber(r);
            field.lineWidth = readNumber(r);
            field.extraWidth = readNumber(r);
            field.flags = readNumber(r);
            field.type = readNumber(r);
            field.browseList = readNumber(r, &line);
            field.choiceList = readText(r);
            if (r.failed) break;
            if (field.row < 1 || field.column < 1 || field.width < 1 || field.width > FORM_MAX_FIELD_WIDTH ||
                field.lineWidth < 0 || field.lineWidth > FORM_MAX_FIELD_WIDTH || field.extraWidth < 0 ||
                field.extraWidth > FORM_MAX_FIELD_WIDTH || field.label.size() > FORM_MAX_LABEL_LENGTH)
                fail(r, TEXT_FORM_BAD_FIELD_PLACE, fieldLine);
            int areaRows = 0, areaColumns = 0;
            screenArea(screen, areaRows, areaColumns);
            if (!fieldFits(field, areaRows, areaColumns)) fail(r, TEXT_FORM_FIELD_OUTSIDE, fieldLine);
            if (field.browseList < 0) fail(r, TEXT_FORM_BAD_BROWSE_LIST, line);
            if (field.browseList > 0) references.push_back({field.browseList, line});
            field.value = padded("", field.width);
        }
    }

    std::int16_t browseCount = 0;
    if (!r.failed) {
        skipCommentLines(r);
        browseCount = readNumber(r, &line);
        if (!r.failed && browseCount < 0) fail(r, TEXT_FORM_NUMBER_EXPECTED, line);
        if (!r.failed && browseCount > FORM_MAX_BROWSES) fail(r, TEXT_FORM_TOO_MANY_BROWSES, line);
    }
    if (!r.failed) browses.resize(static_cast<std::size_t>(browseCount) + 1);
    for (std::int16_t b = 1; !r.failed && b <= browseCount; ++b) {
        BrowseDef& browse = browses[static_cast<std::size_t>(b)];
        skipCommentLines(r);
        int browseLine = 0;
        browse.dataFile = readNumber(r, &browseLine);
        browse.line = browseLine;
        browse.keyNumber = readNumber(r, &line);
        if (!r.failed && browse.dataFile < 0) fail(r, TEXT_FORM_BAD_BROWSE_FILE, browseLine);
        if (!r.failed && browse.keyNumber < 0) fail(r, TEXT_FORM_BAD_BROWSE_KEY, line);
        readWindow(r, browse.top, browse.left, browse.bottom, browse.right);
        browse.searchScreen = readNumber(r, &line);
        if (!r.failed && (browse.searchScreen < 0 || browse.searchScreen > screenCount))
            fail(r, TEXT_FORM_BAD_NEXT_SCREEN, line);
        browse.title = readText(r);
        browse.chainedList = readNumber(r, &line);
        if (!r.failed && browse.chainedList < 0) fail(r, TEXT_FORM_BAD_BROWSE_LIST, line);
        if (!r.failed && browse.chainedList > 0) references.push_back({browse.chainedList, line});
    }
    // Whatever follows the last browse record is not read.

    for (const BrowseReference& ref : references)
        if (!r.failed && ref.list > browseCount) fail(r, TEXT_FORM_BAD_BROWSE_LIST, ref.line);
    // What this module's form needs: the report's four fields on screen 1 and
    // the one-character confirmation as field 1 of screen 2.
    if (!r.failed && screens[1].fieldCount < 4) fail(r, TEXT_FORM_FIRST_SCREEN_FIELDS, firstScreenCountLine);
    if (!r.failed && (screenCount < 2 || screens[2].fields[1].width < 1)) fail(r, TEXT_FORM_NO_CONFIRMATION, headerLine);

    if (r.failed) {
        status = FORM_FILE_INVALID;
        if (message)
            *message = moduleText(TEXT_FORM_FILE_FAULT) + platform::shownPath(fileName) + moduleText(TEXT_FORM_LINE) +
                       std::to_string(r.faultLine) + ": " + moduleText(r.fault);
        return;
    }

    // Texts are written in the module's own language and shown in the
    // session's.
    for (FormScreen& screen : screens) {
        int areaRows = 0, areaColumns = 0;
        screenArea(screen, areaRows, areaColumns);
        for (std::int16_t k = 1; k <= screen.fieldCount; ++k) {
            FormField& field = screen.fields[static_cast<std::size_t>(k)];
            field.label = translateText(field.label);
            // A longer translation is cut where the field would leave the
            // screen (the label as written fits, so there is that room).
            const int room = areaColumns - (field.column - 1) - fieldSpan(field);
            if (static_cast<int>(field.label.size()) > room) field.label.resize(static_cast<std::size_t>(std::max(room, 0)));
            if (!field.choiceList.empty()) field.choiceList = translateText(field.choiceList);
        }
    }
    for (BrowseDef& browse : browses)
        if (!browse.title.empty()) browse.title = translateText(browse.title);

    formScreens.swap(screens);
    browseDefs.swap(browses);
    formFieldMaximum = fieldMaximum;
    status = FORM_LOADED;
    if (message) message->clear();
}

void setFormStartValues() {
    if (formScreens.size() < 2 || formScreens[1].fieldCount < 4) return;
    const std::string date = dateToEntryText(session.sessionDate);
    const char* const values[4] = {nullptr, nullptr, "1", "999"};
    for (std::size_t k = 1; k <= 4; ++k) {
        FormField& field = formScreens[1].fields[k];
        field.value = padded(values[k - 1] ? std::string(values[k - 1]) : date, field.width);
    }
}

bool checkBrowseKeys(std::string* message) {
    for (std::size_t b = 1; b < browseDefs.size(); ++b) {
        const BrowseDef& browse = browseDefs[b];
        if (browse.dataFile == 0) continue;
        ModuleTextId fault = MODULE_TEXT_COUNT;
        if (findSlot(browse.dataFile) <= 0) {
            fault = TEXT_FORM_BAD_BROWSE_FILE;
        } else {
            std::int16_t keyLength = 0, recordLength = 0;
            readKeyInfo(browse.dataFile, browse.keyNumber, keyLength, recordLength);
            if (keyLength == 0) fault = TEXT_FORM_BAD_BROWSE_KEY;
        }
        if (fault != MODULE_TEXT_COUNT) {
            if (message)
                *message = moduleText(TEXT_FORM_FILE_FAULT) + platform::shownPath(formFilePath()) + moduleText(TEXT_FORM_LINE) +
                           std::to_string(browse.line) + ": " + moduleText(fault);
            return false;
        }
    }
    return true;
}

void loadFormFile(std::int16_t& status, std::string* message) {
    const std::string path = formFilePath();
    platform::File file;
    std::string text;
    int s = platform::openFile(file, path, platform::ACCESS_READ, platform::SHARE_READ_WRITE);
    if (s == platform::FILE_OK) {
        std::int64_t size = 0;
        s = platform::fileSize(file, &size);
        if (s == platform::FILE_OK) {
            text.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, FORM_MAX_FILE_SIZE)));
            std::size_t got = 0;
            s = text.empty() ? 0 : platform::readAt(file, 0, text.data(), text.size(), &got);
            text.resize(got);
        }
        platform::closeFile(file);
    }
    if (s != platform::FILE_OK) {
        status = FORM_FILE_UNREADABLE;
        if (message) *message = moduleText(TEXT_FORM_FILE_UNREADABLE) + platform::shownPath(path) + " (" + std::to_string(s) + "): " + fileStatusCause(s);
        return;
    }
    parseFormText(text, path, status, message);
    if (status == FORM_LOADED) setFormStartValues();
}
