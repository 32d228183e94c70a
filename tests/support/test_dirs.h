// Helpers shared by the tests: temporary directories, files, environment.
#pragma once
#include <string>
#include <vector>

namespace testing_support {

// A fresh directory under /tmp, removed with everything in it when the
// object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    // Writes bytes to a file under the directory (subdirectories created).
    std::string write(const std::string& name, const std::string& bytes) const;
private:
    std::string path_;
};

std::string readWholeFile(const std::string& path);

// Sets (or, with unset, removes) an environment variable for the life of the
// object, restoring the previous value afterwards.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string& value);
    explicit ScopedEnv(const std::string& name);  // unset
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace testing_support
