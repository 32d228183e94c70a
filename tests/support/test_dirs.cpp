/*
 * Provides a temporary directory removed on destruction, file reading and writing helpers, and
 * environment variables restored on destruction.
 */
#include "test_dirs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace testing_support {

TempDir::TempDir() {
    char tmpl[] = "/tmp/lstcobra-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    // When mkdtemp fails, the path falls back to /tmp itself.
    path_ = made ? made : "/tmp";
}

TempDir::~TempDir() {
    std::error_code ec;
    // The fallback /tmp is never removed, and removal errors are ignored.
    if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

// Returns the full path. A failed write is not reported, only seen when the file is read.
std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::string p = file(name);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    return p;
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
    // The old value is saved before it is overwritten, so the destructor can restore it, or unset
    // a variable that did not exist.
    if (const char* v = std::getenv(name.c_str())) { had_ = true; old_ = v; }
    setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::ScopedEnv(const std::string& name) : name_(name) {
    if (const char* v = std::getenv(name.c_str())) { had_ = true; old_ = v; }
    unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
}

}  // namespace testing_support
