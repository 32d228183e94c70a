#include "tools/calculator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "input/field_editor.h"
#include "platform/files.h"
#include "platform/tempfiles.h"
#include "screen/console.h"
#include "screen/message.h"
#include "screen/screen.h"
#include "session/session.h"
#include "text/mask.h"
#include "text/packed.h"
#include "tools/popup.h"

const char* const CALCULATOR_FILE = "QUBCALC.TMP";

namespace {

// The integer positions of the masks, the rightmost ones taken.
const std::string INTEGER_POSITIONS = "Z,ZZZ,ZZZ,ZZZ,ZZZ,ZZ9";
constexpr std::int16_t FIRST_TAPE_ROW = 2;
constexpr std::int16_t EMPTY_TAPE = 23;
constexpr std::int16_t SEPARATOR_ROW = 23;
constexpr std::int16_t DISPLAY_ROW = 24;
constexpr std::int16_t BOTTOM_ROW = 25;
// More than a file of this size holds is never read.
constexpr std::int64_t MAX_FILE_BYTES = 64 * 1024;

// Box characters of code page 850.
constexpr char TOP_LEFT = '\xDA', TOP_RIGHT = '\xBF', TEE_LEFT = '\xC3', TEE_RIGHT = '\xB4';
constexpr char BOTTOM_LEFT = '\xC0', BOTTOM_RIGHT = '\xD9', HORIZONTAL = '\xC4', VERTICAL = '\xB3';

double power10(long n) { return std::pow(10.0, static_cast<double>(n)); }

// The integer digits of a finite value's magnitude (0 below 1).
long integerDigits(double v) {
    long i = 0;
    for (double copy = std::fabs(v); std::trunc(copy) > 0; copy /= 10) ++i;
    return i;
}

// --- The box on the screen ------------------------------------------------

// Whether the box's window is on the window stack (a push can be refused).
bool boxPushed = false;

void writeRow(std::int16_t row, std::int16_t column, const std::string& text) {
    locate(row, column);
    print(text);
}

std::string border(char left, char right) { return left + std::string(CALCULATOR_WIDTH - 2, HORIZONTAL) + right; }

// --- The arithmetic -------------------------------------------------------

void startNumber(CalculatorState& s) {
    s.display = 0;
    s.decimalFlag = FALSE_VALUE;
    s.decimals = 0;
}

void enterDigit(CalculatorState& s, int digit) {
    if (!s.entryFlag) startNumber(s);
    double display = 0;
    std::int16_t decimals = s.decimals;
    // A figure made negative by T takes its further digits as negative ones:
    // -5 then 3 is -53, not -50 + 3.
    const double signedDigit = std::signbit(s.display) ? -digit : digit;
    if (!s.decimalFlag) {
        display = s.display * 10 + signedDigit;
    } else {
        // Worked on the whole digits typed, so that no binary remainder creeps in.
        const double typed = std::nearbyint(s.display * power10(s.decimals));
        ++decimals;
        display = (typed * 10 + signedDigit) / power10(decimals);
    }
    // A digit beyond what the display can carry is refused.
    if (decimals > CALCULATOR_MAX_DECIMALS || !calculatorFigureFits(display, decimals)) {
        beep();
        return;
    }
    s.display = display;
    s.decimals = decimals;
    s.entryFlag = TRUE_VALUE;
}

void enterPoint(CalculatorState& s) {
    if (!s.entryFlag) startNumber(s);
    if (!s.decimalFlag) {
        s.decimalFlag = TRUE_VALUE;
        s.decimals = 0;
    }
    s.entryFlag = TRUE_VALUE;
}

void removeDigit(CalculatorState& s) {
    if (!s.decimalFlag) {
        s.display = std::trunc(s.display / 10);
    } else if (s.decimals - 1 < 0) {
        s.decimalFlag = FALSE_VALUE;
        s.decimals = 0;
    } else {
        // The digits typed, as a whole number, lose their last one.
        const double typed = std::nearbyint(s.display * power10(s.decimals));
        --s.decimals;
        s.display = std::trunc(typed / 10) / power10(s.decimals);
    }
    s.entryFlag = s.display != 0 ? TRUE_VALUE : FALSE_VALUE;
}

// At most 15 significant digits, and the decimals the display then has. A
// value that is not a finite number is left as it is (the display shows the
// overflow) with no decimals. A negative value counts its integer digits as
// a positive one does, so that it gets no more digits than a double holds.
void normaliseDisplay(CalculatorState& s) {
    if (!std::isfinite(s.display)) {
        s.decimals = 0;
        s.decimalFlag = FALSE_VALUE;
        return;
    }
    const long i = integerDigits(s.display);
    double x = s.display;
    long decimals = 0;
    while (x != std::trunc(x) && decimals + i < CALCULATOR_MAX_DIGITS) {
        x *= 10;
        ++decimals;
    }
    x = std::nearbyint(x);
    while (decimals > 0 && x / 10 == std::trunc(x / 10)) {
        x /= 10;
        --decimals;
    }
    s.display = x / power10(decimals);
    s.decimals = static_cast<std::int16_t>(decimals);
    s.decimalFlag = decimals > 0 ? TRUE_VALUE : FALSE_VALUE;
}

void addTapeLine(CalculatorState& s, char operation) {
    if (s.firstTapeSlot > FIRST_TAPE_ROW) --s.firstTapeSlot;
    for (int slot = 1; slot < TAPE_SLOTS; ++slot) s.tape[slot] = s.tape[slot + 1];
    TapeLine& line = s.tape[TAPE_SLOTS];
    line.value = s.display;
    line.decimalFlag = s.decimalFlag;
    line.decimals = s.decimals;
    line.operation = operation;
    drawCalculator(s);
}

void clearTape(CalculatorState& s) {
    s.firstTapeSlot = EMPTY_TAPE;
    closeCalculatorBox();
    openCalculatorBox(s);
    if (!boxPushed) s.closed = true;
}

void applyOperator(CalculatorState& s, char key) {
    switch (key) {
        case 'C':
            if (s.entryFlag) {
                s.entryFlag = FALSE_VALUE;
                s.display = s.accumulator;
                s.decimalFlag = FALSE_VALUE;
                s.decimals = 0;
            } else if (!s.clearedFlag) {
                s.display = s.accumulator = 0;
                s.decimalFlag = FALSE_VALUE;
                s.decimals = 0;
                s.pendingOperator.clear();
                s.clearedFlag = TRUE_VALUE;
            } else {
                clearTape(s);
            }
            return;
        case 'R': {
            double x = s.display * 100;
            const double whole = std::trunc(x);
            const double f = x - whole;
            x = whole;
            if (f > 0.5 || (f == 0.5 && std::fmod(x, 2) != 0)) x += 1;
            s.display = x / 100;
            s.decimalFlag = TRUE_VALUE;
            s.decimals = 2;
            // A figure of more than 13 integer digits keeps only the
            // decimals that fit the digits a double holds.
            if (std::isfinite(s.display) && !calculatorFigureFits(s.display, s.decimals)) {
                const long keep = std::max(0L, CALCULATOR_MAX_DIGITS - integerDigits(s.display));
                s.decimals = static_cast<std::int16_t>(keep);
                s.decimalFlag = keep > 0 ? TRUE_VALUE : FALSE_VALUE;
                s.display = std::nearbyint(s.display * power10(keep)) / power10(keep);
            }
            s.accumulator = s.display;
            addTapeLine(s, 'R');
            return;
        }
        case '%':
            addTapeLine(s, '%');
            if (s.pendingOperator == "+" || s.pendingOperator == "-") s.display = s.accumulator / 100 * s.display;
            else s.display = s.display / 100;
            normaliseDisplay(s);
            return;
        default: break;
    }
    // "+", "-", "*", "/", "=".
    if (s.pendingOperator == "+") s.accumulator = s.accumulator + s.display;
    else if (s.pendingOperator == "-") s.accumulator = s.accumulator - s.display;
    else if (s.pendingOperator == "*") s.accumulator = s.accumulator * s.display;
    else if (s.pendingOperator == "/") s.accumulator = s.accumulator / s.display;
    else s.accumulator = s.display;
    addTapeLine(s, key);
    s.display = s.accumulator;
    normaliseDisplay(s);
    s.entryFlag = FALSE_VALUE;
    if (key == '=') {
        addTapeLine(s, ' ');
        s.pendingOperator.clear();
    } else {
        s.pendingOperator = std::string(1, key);
    }
    s.clearedFlag = FALSE_VALUE;
}

// F: the figure is typed into the field; a figure the display cannot show
// (the "!" fill) is refused with the warning beep and the calculator stays.
void accept(CalculatorState& s) {
    if (!calculatorFigureFits(s.entryFlag ? s.display : s.accumulator, s.decimals)) {
        beep();
        return;
    }
    s.result = calculatorResult(s);
    s.closed = true;
}

void moveBox(CalculatorState& s, int step) {
    closeCalculatorBox();
    if (step < 0) s.boxColumn = s.boxColumn == 1 ? CALCULATOR_LAST_COLUMN : static_cast<std::int16_t>(s.boxColumn - 1);
    else s.boxColumn = s.boxColumn + CALCULATOR_WIDTH - 1 == 80 ? 1 : static_cast<std::int16_t>(s.boxColumn + 1);
    openCalculatorBox(s);
    // Without its window (the save file could not be written) the box cannot
    // be taken off the screen again: the calculator closes.
    if (!boxPushed) s.closed = true;
}

// --- The file -------------------------------------------------------------

std::string numberText(double v) {
    // A value that is not a finite number could not be read back: 0 stands in.
    if (!std::isfinite(v)) v = 0;
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The fields of the file: separated by commas and line ends, strings in
// double quotes.
std::vector<std::string> splitFields(const std::string& text, std::size_t wanted) {
    std::vector<std::string> fields;
    std::size_t p = 0;
    const std::size_t n = text.size();
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (fields.size() < wanted) {
        while (p < n && isSpace(text[p])) ++p;
        if (p >= n) break;
        std::string field;
        if (text[p] == '"') {
            std::size_t close = text.find('"', p + 1);
            if (close == std::string::npos) close = n;
            field = text.substr(p + 1, close - p - 1);
            p = close + 1;
            while (p < n && text[p] != ',' && text[p] != '\r' && text[p] != '\n') ++p;
        } else {
            std::size_t end = p;
            while (end < n && text[end] != ',' && text[end] != '\r' && text[end] != '\n') ++end;
            field = text.substr(p, end - p);
            while (!field.empty() && isSpace(field.back())) field.pop_back();
            p = end;
        }
        if (p < n && text[p] == ',') ++p;
        fields.push_back(field);
    }
    return fields;
}

// A number field: false when the field is not a finite number as a whole.
bool readNumber(const std::string& field, double& value) {
    const char* begin = field.data();
    const char* end = begin + field.size();
    double v = 0;
    const auto r = std::from_chars(begin, end, v);
    if (field.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// A 16-bit field within its range; otherwise it keeps its start value.
void readWhole(const std::string& field, std::int16_t& target, long low, long high) {
    double v = 0;
    if (!readNumber(field, v) || v != std::trunc(v) || v < low || v > high) return;
    target = static_cast<std::int16_t>(v);
}

void readTruth(const std::string& field, std::int16_t& target) { readWhole(field, target, -1, 0); }

void readDouble(const std::string& field, double& target) {
    double v = 0;
    if (readNumber(field, v)) target = v;
}

}  // namespace

bool calculatorFigureFits(double value, std::int16_t decimals) {
    if (!std::isfinite(value) || decimals < 0) return false;
    return std::nearbyint(std::fabs(value) * power10(decimals)) < power10(CALCULATOR_MAX_DIGITS);
}

std::string calculatorFigure(double value, std::int16_t decimalFlag, std::int16_t decimals) {
    const std::string mask = calculatorMask(decimalFlag, decimals);
    if (!calculatorFigureFits(value, decimalFlag ? decimals : 0)) return std::string(mask.size(), '!');
    return formatWithMask(mask, value);
}

std::string calculatorMask(std::int16_t decimalFlag, std::int16_t decimals) {
    long d = decimals < 0 ? 0 : decimals > CALCULATOR_MAX_DECIMALS ? CALCULATOR_MAX_DECIMALS : decimals;
    const long integerPositions = static_cast<long>(INTEGER_POSITIONS.size()) - (decimalFlag ? 1 + d : d);
    std::string mask =
        "-" + INTEGER_POSITIONS.substr(INTEGER_POSITIONS.size() - static_cast<std::size_t>(integerPositions));
    if (decimalFlag) mask += '.';
    mask += std::string(static_cast<std::size_t>(d), '9');
    return mask;
}

void parseCalculatorText(CalculatorState& state, const std::string& text) {
    state = CalculatorState();
    const std::vector<std::string> f = splitFields(text, 10 + 4 * TAPE_SLOTS);
    auto field = [&](std::size_t i) -> const std::string& {
        static const std::string none;
        return i < f.size() ? f[i] : none;
    };
    readWhole(field(0), state.boxColumn, 1, CALCULATOR_LAST_COLUMN);
    readWhole(field(1), state.firstTapeSlot, FIRST_TAPE_ROW, EMPTY_TAPE);
    readDouble(field(2), state.display);
    readDouble(field(3), state.accumulator);
    readTruth(field(4), state.clearedFlag);
    readTruth(field(5), state.entryFlag);
    readTruth(field(6), state.decimalFlag);
    readWhole(field(7), state.decimals, 0, CALCULATOR_MAX_DECIMALS);
    if (!state.decimalFlag) state.decimals = 0;
    if (field(8).size() <= 2) state.lastKey = field(8);
    const std::string& op = field(9);
    if (op.empty() || op == "+" || op == "-" || op == "*" || op == "/") state.pendingOperator = op;
    for (int slot = 1; slot <= TAPE_SLOTS; ++slot) {
        const std::size_t base = 10 + 4 * static_cast<std::size_t>(slot - 1);
        if (base >= f.size()) break;
        TapeLine& line = state.tape[slot];
        readDouble(field(base), line.value);
        readTruth(field(base + 1), line.decimalFlag);
        readWhole(field(base + 2), line.decimals, 0, CALCULATOR_MAX_DECIMALS);
        if (!line.decimalFlag) line.decimals = 0;
        const std::string& o = field(base + 3);
        if (o.size() == 1 && std::string("+-*/=%R ").find(o[0]) != std::string::npos) line.operation = o[0];
    }
}

void loadCalculator(CalculatorState& state, const std::string& path) {
    std::string text;
    platform::File file;
    if (platform::openFile(file, path, platform::ACCESS_READ, platform::SHARE_READ_WRITE) == platform::FILE_OK) {
        std::int64_t size = 0;
        platform::fileSize(file, &size);
        if (size > MAX_FILE_BYTES) size = MAX_FILE_BYTES;
        text.resize(static_cast<std::size_t>(size > 0 ? size : 0));
        std::size_t got = 0;
        if (!text.empty()) platform::readAt(file, 0, text.data(), text.size(), &got);
        text.resize(got);
        platform::closeFile(file);
    }
    parseCalculatorText(state, text);
}

std::string calculatorText(const CalculatorState& s) {
    const std::string end = "\r\n";
    std::string t;
    t += std::to_string(s.boxColumn) + "," + std::to_string(s.firstTapeSlot) + "," + numberText(s.display) + "," +
         numberText(s.accumulator) + end;
    t += std::to_string(s.clearedFlag) + "," + std::to_string(s.entryFlag) + "," + std::to_string(s.decimalFlag) + "," +
         std::to_string(s.decimals) + end;
    t += quoted(s.lastKey) + "," + quoted(s.pendingOperator) + end;
    for (int slot = 1; slot <= TAPE_SLOTS; ++slot) {
        const TapeLine& line = s.tape[slot];
        t += numberText(line.value) + "," + std::to_string(line.decimalFlag) + "," + std::to_string(line.decimals) +
             "," + quoted(std::string(1, line.operation)) + end;
    }
    return t;
}

int saveCalculator(const CalculatorState& state, const std::string& path) {
    // Written beside it and put in its place only when complete and on the
    // disk; the new version is a registered temporary file until then, so a
    // signal that ends the program leaves none behind.
    platform::Replacement out;
    int status = platform::beginReplacement(out, path);
    if (status != platform::FILE_OK) return status;
    status = platform::writeText(out.file, calculatorText(state));
    if (status != platform::FILE_OK) {
        platform::abandonReplacement(out);
        return status;
    }
    return platform::finishReplacement(out);
}

bool openCalculatorBox(const CalculatorState& s) {
    boxPushed = pushWindow(1, s.boxColumn, BOTTOM_ROW, static_cast<std::int16_t>(s.boxColumn + CALCULATOR_WIDTH - 1));
    if (boxPushed) drawCalculator(s);
    return boxPushed;
}

void closeCalculatorBox() {
    if (boxPushed) popWindow();
    boxPushed = false;
}

void drawCalculator(const CalculatorState& s) {
    const std::int16_t column = s.boxColumn;
    const bool tapeShown = s.firstTapeSlot < EMPTY_TAPE;
    if (tapeShown) writeRow(static_cast<std::int16_t>(s.firstTapeSlot - 1), column, border(TOP_LEFT, TOP_RIGHT));
    for (int slot = s.firstTapeSlot; slot <= TAPE_SLOTS; ++slot) {
        const TapeLine& line = s.tape[slot];
        writeRow(static_cast<std::int16_t>(slot), column,
                 VERTICAL + calculatorFigure(line.value, line.decimalFlag, line.decimals) + " " +
                     line.operation + VERTICAL);
    }
    writeRow(SEPARATOR_ROW, column, tapeShown ? border(TEE_LEFT, TEE_RIGHT) : border(TOP_LEFT, TOP_RIGHT));
    writeRow(BOTTOM_ROW, column, border(BOTTOM_LEFT, BOTTOM_RIGHT));
}

void drawCalculatorDisplay(const CalculatorState& s) {
    writeRow(DISPLAY_ROW, s.boxColumn,
             VERTICAL + calculatorFigure(s.display, s.decimalFlag, s.decimals) + "  " + VERTICAL);
}

void calculatorKey(CalculatorState& s, KeyCode key) {
    const long code = key;
    if (code > 255 || code < -255) {
        const unsigned u = static_cast<std::uint16_t>(key);
        s.lastKey = std::string(1, static_cast<char>(u & 0xFF)) + static_cast<char>(u >> 8);
    } else {
        s.lastKey = foldText(std::string(1, static_cast<char>(code < 0 ? -code : code)));
    }
    if (key == KC_LEFT || key == KC_CTRL_LEFT) {
        moveBox(s, -1);
        return;
    }
    if (key == KC_RIGHT || key == KC_CTRL_RIGHT) {
        moveBox(s, 1);
        return;
    }
    if (key == KC_ALT_F) {
        accept(s);
        return;
    }
    if (s.lastKey.size() != 1) return;
    const char c = s.lastKey[0];
    if (c >= '0' && c <= '9') enterDigit(s, c - '0');
    else if (c == '.') enterPoint(s);
    else if (c == KC_BACKSPACE) removeDigit(s);
    else if (std::string("+-*/%RC").find(c) != std::string::npos) applyOperator(s, c);
    else if (c == '=' || c == KC_ENTER) {
        if (s.entryFlag) applyOperator(s, '=');
    } else if (c == 'T') {
        s.display = -s.display;
    } else if (c == 'F') {
        accept(s);
    } else if (c == KC_ESCAPE) {
        s.result.clear();
        s.closed = true;
    }
}

std::string calculatorResult(const CalculatorState& s) {
    const long n = s.decimals < 2 ? 2 : s.decimals;
    const double figure = s.entryFlag ? s.display : s.accumulator;
    if (!calculatorFigureFits(figure, s.decimals)) return std::string();
    // The figure's own decimal digits, at most the 15 significant ones a
    // double gives back exactly, and zeros for the hundredths beyond them:
    // neither the figure times 10^n nor more printed decimals would keep
    // digits the figure does not have out of the text.
    const long shown = std::clamp(CALCULATOR_MAX_DIGITS - integerDigits(figure), 0L, n);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(shown), std::fabs(figure));
    std::string digits = buffer;
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    digits.append(static_cast<std::size_t>(n - shown), '0');
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    // At least one digit before the point, so that thousandths stay thousandths.
    if (n > 2 && static_cast<long>(digits.size()) < n - 1)
        digits.insert(0, static_cast<std::size_t>(n - 1) - digits.size(), '0');
    const std::size_t whole = digits.size() - static_cast<std::size_t>(n - 2);
    std::string result = digits.substr(0, whole);
    if (n > 2) result += "." + digits.substr(whole);
    return result;
}

std::string showCalculator() {
    if (!popupFits()) {
        beep();
        return std::string();
    }
    const EditKeysState editKeys = beginPopup("+e", "");
    const std::string path = session.terminalDir + CALCULATOR_FILE;
    CalculatorState state;
    loadCalculator(state, path);
    if (openCalculatorBox(state)) {
        while (!state.closed) {
            drawCalculatorDisplay(state);
            calculatorKey(state, waitKey());
        }
        closeCalculatorBox();
        saveCalculator(state, path);
    } else if (windowSaveStatus != 0) {
        showWindowNotSaved();
    } else {
        beep();
    }
    endPopup(editKeys);
    return state.result;
}
