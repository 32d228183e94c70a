// Any bytes as a settings file, with section and key names taken from the
// input too: the reader must give a value without crashing.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "session/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/lstcobra-settings-fuzz-" + std::to_string(getpid()) + ".ini";
    std::string input(reinterpret_cast<const char*>(data), size);
    // The first two lines name the section and the key; the rest is the file.
    std::size_t a = input.find('\n');
    std::size_t b = a == std::string::npos ? std::string::npos : input.find('\n', a + 1);
    std::string section = input.substr(0, a == std::string::npos ? 0 : a);
    std::string key = a == std::string::npos ? std::string() : input.substr(a + 1, b == std::string::npos ? 0 : b - a - 1);
    std::string content = b == std::string::npos ? input : input.substr(b + 1);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    std::string value = readSettingsValue(path, section, key);
    if (value.size() > content.size()) __builtin_trap();
    return 0;
}
