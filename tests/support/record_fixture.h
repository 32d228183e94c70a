// A fixture for the data-file layer: the in-memory console, an installation
// root (with ddf\ and DADES\) in a temporary directory, the program end
// caught as ProgramEnded, and everything reset afterwards (open-file table,
// lock-mode save stack, sleep and random hooks).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_screen.h"
#include "platform/system.h"
#include "record_files.h"
#include "records/access.h"
#include "records/datafiles.h"
#include "records/recordui.h"
#include "recman_spec_builder.h"
#include "session/session.h"

namespace testing_support {

class RecordFiles : public MemoryScreen {
protected:
    void SetUp() override {
        MemoryScreen::SetUp();
        root = dir.path() + "/root/";
        session.rootDir = root;
        session.languageCode = "   ";
        dir.write("root/DADES/.keep", "");
        setProgramEndHook(throwProgramEnded);
    }
    void TearDown() override {
        std::int16_t status = 0;
        resetRecordFiles(status);
        lockModeStack.clear();
        lockWaitLimitMs = -1;
        lockWaitGivenUp = lockWaitGivenUpByUser = false;
        setProgramEndHook(nullptr);
        platform::setSleepHook(nullptr);
        platform::setRandomHook(nullptr);
        session.rootDir.clear();
        session.languageCode = "   ";
        MemoryScreen::TearDown();
    }
    // Writes ddf\<name>.xdf holding the creation layout.
    void writeDictionary(const std::string& name, const std::string& spec) const {
        dir.write("root/ddf/" + name + ".xdf", dictionaryBytes(spec));
    }
    // The host path of a file under the installation root.
    std::string hostFile(const std::string& relative) const { return root + relative; }
    // Opens a file of the installation (system form relative to the root).
    std::int16_t open(std::int16_t code, const std::string& relative, unsigned char* buffer, std::uint32_t size) {
        std::int16_t status = -1;
        openRecordFile(code, root + relative, buffer, size, status);
        return status;
    }

    // The text of the message box whose frame's top row is topRow (1-based):
    // its lines joined with blanks; empty when no box starts there.
    static std::string boxText(const std::vector<std::string>& screen, int topRow) {
        if (topRow < 1 || topRow > static_cast<int>(screen.size())) return "";
        const std::string& top = screen[static_cast<std::size_t>(topRow - 1)];
        const std::size_t left = top.find('\xDA');
        const std::size_t right = top.find('\xBF', left);
        if (left == std::string::npos || right == std::string::npos) return "";
        std::string text;
        for (std::size_t r = static_cast<std::size_t>(topRow);
             r < screen.size() && screen[r].size() > right && screen[r][left] == '\xB3'; ++r) {
            std::string line = screen[r].substr(left + 1, right - left - 1);
            line.erase(0, line.find_first_not_of(' '));
            line.erase(line.find_last_not_of(' ') + 1);
            text += (text.empty() ? "" : " ") + line;
        }
        return text;
    }

    std::string root;
};

}  // namespace testing_support
