/*
 * Looks up one key of one section in an INI-style settings file and returns its text, or empty
 * when the file, section or key is missing. Open failures other than a missing file are recorded
 * once in settingsFault.
 */
#include "session/settings.h"

#include "platform/files.h"
#include "text/packed.h"

namespace {

// Longest line taken from a settings file; the rest of a longer line is
// skipped, so a file without line ends cannot exhaust memory.
constexpr std::size_t MAX_SETTINGS_LINE = 4u << 20;

std::string upper(const std::string& s) {
    // Folding is wanted for case only, so accent folding is turned off for this call and restored
    // afterwards.
    bool saved = foldAccents;
    foldAccents = false;
    std::string u = foldText(s);
    foldAccents = saved;
    return u;
}

}  // namespace

SettingsFault settingsFault;

std::string readSettingsValue(std::string fileName, std::string section, std::string key) {
    platform::File file;
    if (fileName.empty()) return std::string();
    const platform::FileStatus opened =
        platform::openFile(file, fileName, platform::ACCESS_READ, platform::SHARE_READ_WRITE);
    if (opened != platform::FILE_OK) {
        // Only the first such fault is kept.
        if (opened != platform::FILE_NOT_FOUND && settingsFault.fileName.empty()) {
            settingsFault.fileName = fileName;
            settingsFault.status = opened;
        }
        return std::string();
    }

    const std::string wantedSection = upper(trimBlanks(section));
    const std::string wantedKey = upper(trimBlanks(key));
    bool inSection = false;
    std::string value;
    std::string line;
    while (platform::readLine(file, line, MAX_SETTINGS_LINE)) {
        // A ';' anywhere, even inside quotes, ends the line's content.
        std::size_t comment = line.find(';');
        if (comment != std::string::npos) line.resize(comment);
        std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        line.erase(0, first);

        if (!inSection) {
            if (line[0] == '[') {
                std::size_t close = line.find(']');
                // A header without ']' takes the rest of the line as its name.
                std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
                if (upper(trimBlanks(name)) == wantedSection) inSection = true;
            }
            continue;
        }
        // The next header ends the search, so only the first matching section is searched.
        if (line[0] == '[') break;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (upper(withoutTrailingBlanks(line.substr(0, eq))) == wantedKey) {
            // The first matching key wins; its value is kept as written, blanks included.
            value = line.substr(eq + 1);
            break;
        }
    }
    platform::closeFile(file);

    // One pair of surrounding quotes is removed; a value ending in blanks after its closing quote
    // keeps them.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}
