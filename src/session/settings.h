// The reader of the suite's settings files (Sessio.ini, VurnTerm.ini,
// Vurn.ini): sections of key=value lines.
#pragma once
#include <string>

// The value of one key of one section of one settings file; an empty text
// when the file, the section or the key is missing. Never writes, locks or
// waits: a FIFO or a device under the name is not opened for reading.
std::string readSettingsValue(std::string fileName, std::string section, std::string key);

// The first settings file that is there but cannot be read (a FIFO, a device,
// a directory, no permission) and its file status (platform/files.h); empty
// while every file read was readable or missing (a missing file is normal).
// Programs tell the user at start-up.
struct SettingsFault {
    std::string fileName;
    int status = 0;
};
extern SettingsFault settingsFault;
