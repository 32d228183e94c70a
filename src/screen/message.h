// The message box and the help for a topic, on top of the screen model.
#pragma once
#include <cstdint>
#include <string>

#include "platform/files.h"

constexpr std::int16_t MESSAGE_WIDTH = 76;
constexpr std::int16_t MESSAGE_CENTRE = 41;
// The help index, opened with F1 inside the help viewer.
extern const char* const HELP_INDEX_TOPIC;

// Draws a framed box with the text (laid out in lines of 76) centred on
// column 41 around the row, and leaves its window pushed: the caller removes
// it with popWindow. A text that does not fit on the screen shows nothing
// and pushes nothing; the result then is false.
bool showMessageBox(std::int16_t row, const std::string& text);

// The row the module's messages are centred on.
constexpr std::int16_t MESSAGE_ROW_CENTRE = 12;

// Tells the user, in a message box in the session's language that names the
// temporary folder, that a window could not be opened because its screen
// could not be saved there (windowSaveStatus says why), and waits for a key.
// The box's own screen is kept in memory, so it shows even then; afterwards
// the screen is as before.
void showWindowNotSaved();

// Shows the help of a topic and returns when the user leaves it. On the
// "WIN" platform the command interpreter (COMSPEC) opens the HTML page
// (helpFileName ".HTM") through PIRDEX; elsewhere, or when that cannot be
// started, the text viewer shows the help file (helpFileName ".HLP").
void showHelp(const std::string& topic);

// The help file of a topic in the session's language, relative to the
// installation root: AJUDA\SPA\, AJUDA\GLG\ or AJUDA\OCI\ + topic + extension
// for a Spanish, Galician-Portuguese or Aranese session when the
// installation has it; otherwise, and for every other language, the Catalan
// AJUDA\ + topic + extension.
std::string helpFileName(const std::string& topic, const std::string& extension);

// Help files are written in records of 80 bytes, one line each, whatever
// the width of the console that shows them.
constexpr std::int16_t HELP_RECORD_LENGTH = 80;

// One open help text file: records of recordLength bytes, lineCount lines.
struct HelpFile {
    platform::File file;
    bool open = false;
    std::int16_t recordLength = HELP_RECORD_LENGTH;
    long lineCount = 0;
};
// Writes help line `line` (from 1) at interior row `row` of the viewer.
void showHelpLine(HelpFile& help, std::int16_t row, long line);
