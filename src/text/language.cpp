/*
 * Finds a text's translation in the module's language file. peekByte feeds bytes from a 64 KiB
 * block buffer, or from a text held in memory. readLanguageField cuts those bytes into fields, and
 * lookUpTranslation walks entries of four fields until the Catalan key matches. translateText
 * opens the file on every call and closes it after the lookup. All of these share the reader's
 * buffer, position, offset and end flag, which startFieldReader must initialise first.
 */
#include "text/language.h"

#include "session/session.h"

namespace {

constexpr std::size_t BLOCK_SIZE = 65536;
constexpr int END_OF_FIELDS = -1;
constexpr unsigned char END_OF_FILE_MARK = 26;

// The next byte, or END_OF_FIELDS at the physical end, at a byte 26 or
// after a failed read.
int peekByte(LanguageFieldReader& r) {
    // Once ended, the reader stays ended; nothing clears the flag except startFieldReader.
    if (r.ended) return END_OF_FIELDS;
    // A new block is read only when the buffer is used up. A reader working from memory has
    // nothing to refill, so it ends here.
    if (r.pos >= r.buffer.size()) {
        if (!r.file) {
            r.ended = true;
            return END_OF_FIELDS;
        }
        r.buffer.resize(BLOCK_SIZE);
        std::size_t got = 0;
        int s = platform::readAt(*r.file, r.fileOffset, r.buffer.data(), r.buffer.size(), &got);
        // A failed read leaves an empty buffer, which ends the reader just like the physical end.
        r.buffer.resize(s == 0 ? got : 0);
        r.pos = 0;
        r.fileOffset += static_cast<std::int64_t>(r.buffer.size());
        if (r.buffer.empty()) {
            r.ended = true;
            return END_OF_FIELDS;
        }
    }
    unsigned char b = static_cast<unsigned char>(r.buffer[r.pos]);
    // The byte 26 is not consumed, and the end flag keeps every later peek at the end.
    if (b == END_OF_FILE_MARK) {
        r.ended = true;
        return END_OF_FIELDS;
    }
    return b;
}

}  // namespace

void startFieldReader(LanguageFieldReader& reader, platform::File& file) {
    // The reader is reset in full, so one that is reused starts again at offset 0 with an empty
    // buffer.
    reader = LanguageFieldReader{};
    reader.file = &file;
}

void startFieldReader(LanguageFieldReader& reader, const std::string& content) {
    reader = LanguageFieldReader{};
    reader.buffer = content;
}

bool atEndOfFields(LanguageFieldReader& reader) { return peekByte(reader) == END_OF_FIELDS; }

std::string readLanguageField(LanguageFieldReader& r) {
    int c;
    while ((c = peekByte(r)) == ' ') ++r.pos;
    std::string value;
    if (c == '"') {
        ++r.pos;
        while ((c = peekByte(r)) != END_OF_FIELDS && c != '"') {
            value += static_cast<char>(c);
            ++r.pos;
        }
        // An unclosed quote runs the field on to the end of the file.
        if (c == '"') ++r.pos;
        // Whatever follows the closing quote up to the separator is not
        // part of the field.
        while ((c = peekByte(r)) != END_OF_FIELDS && c != ',' && c != '\r') ++r.pos;
    } else {
        while ((c = peekByte(r)) != END_OF_FIELDS && c != ',' && c != '\r') {
            if (c != '\n' && c != '\t') value += static_cast<char>(c);
            ++r.pos;
        }
    }
    if (c == ',') {
        ++r.pos;
    } else if (c == '\r') {
        ++r.pos;
        // A CR LF line end separates fields just as a comma does, so an entry may spread over
        // several lines.
        if (peekByte(r) == '\n') ++r.pos;
    }
    return value;
}

std::string languageFilePath() { return session.rootDir + "LOCALE\\" + MODULE_NAME + ".LNG"; }

std::string lookUpTranslation(LanguageFieldReader& reader, const std::string& text,
                              const std::string& languageCode) {
    int column;
    // These column numbers follow the order of the translations in the file. Any other code
    // returns the text without reading a byte.
    if (languageCode == "GLG") column = 0;
    else if (languageCode == "OCI") column = 1;
    else if (languageCode == "SPA") column = 2;
    else return text;
    while (!atEndOfFields(reader)) {
        std::string key = readLanguageField(reader);
        // A key at the very end, with no translations after it, ends the search unmatched.
        if (atEndOfFields(reader)) break;
        std::string translations[3];
        for (std::string& t : translations) t = readLanguageField(reader);
        // The first matching entry wins; later duplicates are never reached.
        if (key == text) return translations[column];
    }
    return text;
}

std::string translateText(const std::string& text) {
    // Catalan texts are returned directly, without touching the file.
    if (session.languageCode == "CAT") return text;
    const std::string path = languageFilePath();
    platform::File file;
    // A missing file is created empty; a file that cannot be created or
    // opened leaves every text in Catalan.
    if (platform::openFile(file, path, platform::ACCESS_READ_WRITE, platform::SHARE_READ_WRITE) == 0)
        platform::closeFile(file);
    // The second open, for reading only, is the one the lookup uses.
    if (platform::openFile(file, path, platform::ACCESS_READ, platform::SHARE_READ_WRITE) != 0) return text;
    LanguageFieldReader reader;
    startFieldReader(reader, file);
    std::string result = lookUpTranslation(reader, text, session.languageCode);
    platform::closeFile(file);
    return result;
}
