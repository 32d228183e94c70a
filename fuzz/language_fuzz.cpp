// Any bytes as the language file: the fields are read to the end, and every
// text comes back translated by an entry of the file or unchanged.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "session/session.h"
#include "text/language.h"

namespace {

struct FuzzRoot {
    std::string dir;
    FuzzRoot() {
        char tmpl[] = "/tmp/lstcobra-language-fuzz-XXXXXX";
        const char* made = mkdtemp(tmpl);
        dir = made ? made : "/tmp";
        mkdir((dir + "/LOCALE").c_str(), 0777);
    }
    ~FuzzRoot() {
        std::remove((dir + "/LOCALE/LSTCOBRA.LNG").c_str());
        rmdir((dir + "/LOCALE").c_str());
        rmdir(dir.c_str());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzRoot root;
    std::string content(reinterpret_cast<const char*>(data), size);

    // Every field read is part of the content; the reader always ends.
    LanguageFieldReader reader;
    startFieldReader(reader, content);
    std::size_t fields = 0;
    while (!atEndOfFields(reader)) {
        std::string f = readLanguageField(reader);
        if (f.size() > content.size()) __builtin_trap();
        if (++fields > content.size() + 1) __builtin_trap();
    }

    if (FILE* f = std::fopen((root.dir + "/LOCALE/LSTCOBRA.LNG").c_str(), "wb")) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    session.rootDir = root.dir + "/";
    // Texts taken from the content itself, so that some keys match.
    std::string texts[] = {"TOTAL", "", content.substr(0, content.find(',')),
                           content.substr(0, content.find('\r'))};
    for (const char* code : {"SPA", "GLG", "OCI", "CAT", "   "}) {
        session.languageCode = code;
        for (const std::string& t : texts) {
            std::string r = translateText(t);
            if (r != t && r.size() > content.size()) __builtin_trap();
        }
    }
    return 0;
}
