// Mounts for the tests of full disks and read-only installations. Mounting
// needs the right to do so (root in a container); without it the mount is
// not made and the test that needs it is skipped.
#pragma once
#include <string>

namespace testing_support {

// A tmpfs of the given size over a new directory, unmounted at the end.
class SmallTmpfs {
public:
    explicit SmallTmpfs(const std::string& directory, long bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool mounted() const { return mounted_; }
private:
    std::string directory_;
    bool mounted_ = false;
};

// The directory seen read-only where it is (a read-only bind mount of
// itself), for a process that can write anywhere; undone at the end.
class ReadOnlyBind {
public:
    explicit ReadOnlyBind(const std::string& directory);
    ~ReadOnlyBind();
    ReadOnlyBind(const ReadOnlyBind&) = delete;
    ReadOnlyBind& operator=(const ReadOnlyBind&) = delete;
    bool mounted() const { return mounted_; }
private:
    std::string directory_;
    bool mounted_ = false;
};

}  // namespace testing_support
