/*
 * Makes test mounts in constructors and undoes them in destructors, recording in mounted_ whether
 * the mount was made so a test can skip without it.
 */
#include "small_mount.h"

#include <sys/mount.h>
#include <sys/stat.h>

namespace testing_support {

SmallTmpfs::SmallTmpfs(const std::string& directory, long bytes) : directory_(directory) {
    ::mkdir(directory.c_str(), 0777);
    const std::string options = "size=" + std::to_string(bytes);
    // mounted_ stays false when mounting is refused; the directory made above is kept.
    mounted_ = ::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
}

ReadOnlyBind::ReadOnlyBind(const std::string& directory) : directory_(directory) {
    // A bind mount cannot be made read-only in the same call, so a second remount sets the flag.
    // If that remount fails, the bind is undone.
    if (::mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    mounted_ = true;
    if (::mount(nullptr, directory.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        ::umount2(directory_.c_str(), MNT_DETACH);
        mounted_ = false;
    }
}

ReadOnlyBind::~ReadOnlyBind() {
    // A lazy detach lets the unmount succeed even while files under it are still open.
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
}

}  // namespace testing_support
