// Any bytes as the form file: the loader either refuses them with a message
// naming a line of the text, or fills tables whose every reference stays
// inside them; a loaded form is then drawn and run (Escape from the empty
// input queue ends each screen) without a read outside a table.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "forms/form.h"
#include "input/console_input.h"
#include "input/field_editor.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "session/session.h"
#include "text/dates.h"

namespace {

struct FuzzDir {
    std::string dir;
    FuzzDir() {
        char tmpl[] = "/tmp/lstcobra-form-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        dir = made ? made : "/tmp";
    }
    ~FuzzDir() {
        std::remove((dir + "/WinPush.tmp").c_str());
        rmdir(dir.c_str());
    }
};

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// A key code as the field editor reads it: up to four hexadecimal digits
// between blanks.
bool hexCode(std::string t, unsigned& value) {
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (t.empty() || t.size() > 4) return false;
    value = 0;
    for (char c : t) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
    }
    return true;
}

// Whether Escape ends the editing of the screen's fields as Escape (the
// first readable item for code 1b gives 1b). Otherwise the Escapes of an
// empty queue would be edited over for ever, like a user without exit keys.
bool escapeLeaves(const std::string& keys) {
    std::size_t at = 0;
    while (at <= keys.size()) {
        std::size_t comma = keys.find(',', at);
        if (comma == std::string::npos) comma = keys.size();
        const std::string item = keys.substr(at, comma - at);
        at = comma + 1;
        const std::size_t eq = item.find('=');
        unsigned code = 0, result = 0;
        if (!hexCode(item.substr(0, eq), code)) continue;
        result = code;
        if (eq != std::string::npos && !hexCode(item.substr(eq + 1), result)) continue;
        if (code == 0x1b) return result == 0x1b;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzDir temp;
    const std::string text(reinterpret_cast<const char*>(data), size);
    session.languageCode = "CAT";
    session.rootDir = temp.dir + "/";
    session.tempDir = temp.dir + "/";
    session.sessionDate = parseDate("15/03/2024");
    resetForms();

    std::int16_t status = -1;
    std::string message;
    parseFormText(text, "F", status, &message);
    if (status != FORM_LOADED) {
        check(status == FORM_FILE_INVALID && !message.empty());
        check(formScreens.empty() && browseDefs.empty());
        return 0;
    }
    setFormStartValues();

    const std::size_t screens = formScreens.size();
    check(screens >= 3 && screens <= static_cast<std::size_t>(FORM_MAX_SCREENS) + 1);
    check(formFieldMaximum >= 1 && formFieldMaximum <= FORM_MAX_FIELDS);
    for (std::size_t s = 1; s < screens; ++s) {
        const FormScreen& screen = formScreens[s];
        check(screen.fieldCount >= 1 && screen.fieldCount <= formFieldMaximum);
        check(screen.fields.size() == static_cast<std::size_t>(formFieldMaximum) + 1);
        check(screen.nextScreen >= 0 && static_cast<std::size_t>(screen.nextScreen) < screens);
        for (std::int16_t k = 1; k <= screen.fieldCount; ++k) {
            const FormField& f = screen.fields[static_cast<std::size_t>(k)];
            check(f.value.size() == static_cast<std::size_t>(f.width));
            check(f.browseList >= 0 && static_cast<std::size_t>(f.browseList) < browseDefs.size());
        }
    }
    for (std::size_t b = 1; b < browseDefs.size(); ++b)
        check(browseDefs[b].chainedList >= 0 && static_cast<std::size_t>(browseDefs[b].chainedList) < browseDefs.size());

    // Drawn and run on the in-memory console; each run ends on the Escapes
    // an empty input queue gives.
    useMemoryConsole(25, 80);
    resetScreenState();
    resetFieldEditor();
    formCheck = nullptr;
    for (std::size_t s = 1; s < screens && s <= 4; ++s) {
        std::int16_t screen = static_cast<std::int16_t>(s);
        KeyCode code = 0;
        if (escapeLeaves(formScreens[s].exitKeys)) runForm(screen, 1, 1, code);
        check(windowDepth == 0);
        for (std::int16_t k = 1; k <= formScreens[s].fieldCount; ++k)
            storeFieldValue(screen, formScreens[s].fields[static_cast<std::size_t>(k)].value, k, 13);
    }
    resetScreenState();
    return 0;
}
