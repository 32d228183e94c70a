// The module's texts are written in Catalan; translateText returns them in
// the session's language from the language file LOCALE\<module>.LNG under
// the installation root. The file is a sequence of fields, four to an entry:
// the Catalan text, then the Galician, Aranese and Spanish translations.
#pragma once
#include <cstdint>
#include <string>

#include "platform/files.h"

// Reads the fields of a language file one by one, either from an open file
// (in blocks) or from a text held in memory.
struct LanguageFieldReader {
    platform::File* file = nullptr;  // null: the bytes are all in buffer
    std::string buffer;
    std::size_t pos = 0;
    std::int64_t fileOffset = 0;     // where the next block starts
    bool ended = false;              // byte 26 met, or a failed read
};

void startFieldReader(LanguageFieldReader& reader, platform::File& file);
void startFieldReader(LanguageFieldReader& reader, const std::string& content);

// True at the physical end of the file or at a byte 26.
bool atEndOfFields(LanguageFieldReader& reader);

// The next field: blanks before it skipped; a field in double quotes runs
// to the closing quote (commas and line ends included); any other field
// runs to the next comma or carriage return, without its line feeds and
// tabs. The separator after the field is consumed.
std::string readLanguageField(LanguageFieldReader& reader);

// The path of the language file: rootDir + "LOCALE\" + module name + ".LNG".
std::string languageFilePath();

// Looks the text up in the entries read by the reader and returns the
// translation for the language code ("GLG", "OCI", "SPA"), or the text
// itself when no entry matches or the code is another one.
std::string lookUpTranslation(LanguageFieldReader& reader, const std::string& text,
                              const std::string& languageCode);

// The text in the session's language, or the text itself.
std::string translateText(const std::string& text);
