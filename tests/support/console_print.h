// Readable console cells and input events in test failure messages, and a
// screen comparison that names the first cell that differs.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "input/console_input.h"
#include "screen/console.h"

// A cell as 'A' (0x41) on 0x07: the character, its byte and the attribute.
inline void PrintTo(const ConsoleCell& cell, std::ostream* os) {
    char text[40];
    const unsigned char c = cell.character;
    if (c >= 32 && c < 127) std::snprintf(text, sizeof text, "'%c' (0x%02X) on 0x%02X", c, c, cell.attribute);
    else std::snprintf(text, sizeof text, "0x%02X on 0x%02X", c, cell.attribute);
    *os << text;
}

inline const char* inputEventKindName(InputEventKind kind) {
    switch (kind) {
        case EVENT_NONE: return "none";
        case EVENT_KEY: return "key";
        case EVENT_MOUSE_MOVE: return "mouse move";
        case EVENT_MOUSE_RELEASE: return "mouse release";
        case EVENT_PASTE: return "paste";
    }
    return "?";
}

// An event as {key character 0x61 scan 0x00 modifiers 0x00}, with the
// mouse fields or the pasted text where they matter.
inline void PrintTo(const InputEvent& e, std::ostream* os) {
    char text[120];
    std::snprintf(text, sizeof text, "{%s character 0x%02X scan 0x%02X modifiers 0x%02X", inputEventKindName(e.kind),
                  e.character, e.scanCode, e.modifiers);
    *os << text;
    if (e.kind == EVENT_MOUSE_MOVE || e.kind == EVENT_MOUSE_RELEASE || e.button != 0 || e.row != 0 || e.column != 0)
        *os << " button " << e.button << " at " << e.row << "," << e.column;
    if (!e.text.empty() || e.kind == EVENT_PASTE) *os << " text " << ::testing::PrintToString(e.text);
    *os << "}";
}

namespace testing_support {

// Two screens' cells (row by row, `columns` to a row; 0: the console's
// width) compared: on a difference, the first differing cell and how many
// differ.
inline ::testing::AssertionResult sameCells(const std::vector<ConsoleCell>& expected,
                                            const std::vector<ConsoleCell>& actual, int columns = 0) {
    if (columns <= 0) columns = screenColumns();
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << expected.size() << " cells against " << actual.size();
    std::size_t first = expected.size(), count = 0;
    for (std::size_t k = 0; k < expected.size(); ++k)
        if (!(expected[k] == actual[k])) {
            if (count++ == 0) first = k;
        }
    if (count == 0) return ::testing::AssertionSuccess() << "all " << expected.size() << " cells are the same";
    const int row = static_cast<int>(first) / columns + 1, column = static_cast<int>(first) % columns + 1;
    return ::testing::AssertionFailure() << count << " cells differ, the first at row " << row << ", column " << column
                                         << ": " << ::testing::PrintToString(actual[first]) << " instead of "
                                         << ::testing::PrintToString(expected[first]);
}

}  // namespace testing_support
