// The reader of the suite's settings files (Sessio.ini, VurnTerm.ini,
// Vurn.ini): sections of key=value lines.
#pragma once
#include <string>

// The value of one key of one section of one settings file; an empty text
// when the file, the section or the key is missing. Never writes or locks.
std::string readSettingsValue(std::string fileName, std::string section, std::string key);
