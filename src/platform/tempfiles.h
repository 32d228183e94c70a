// Files that must not outlive the program, and files replaced whole.
//
// Temporary files (the window stack's WinPush.tmp, a browse list's
// Browse.tmp, a replacement being written) are registered while they exist;
// every way out removes the registered ones: a normal exit, and every signal
// that ends the program (the console's signal handlers call
// removeTemporaryFilesNow; without them this file installs its own).
//
// A replacement writes a new version of a file beside it under a name of
// its own and puts it in place only when it is complete and on disk: the
// old file stays as it was until then, and a failed or interrupted write
// leaves no partial file behind.
#pragma once
#include <string>

#include "platform/files.h"

namespace platform {

// Notes a temporary file (system path) to be removed on every way out.
// Registering a path already registered changes nothing.
void registerTemporaryFile(const std::string& systemPath);
// The file is no longer the program's to remove (it was deleted or kept).
void unregisterTemporaryFile(const std::string& systemPath);
// Removes every registered file now. Only async-signal-safe calls: signal
// handlers use it.
void removeTemporaryFilesNow();
// Ends the program as the signal would have without a handler: its default
// action put back, the signal unblocked and raised again (exit status
// 128 + sig should it still return). Async-signal-safe: the last step of
// the signal handlers.
[[noreturn]] void endBySignal(int sig);

// This process as working files name their owner: "machine~pid" (the
// machine's name in letters, digits and "-").
std::string ownerTag();
// Whether the owner a working file is named for is a process of this
// machine that has ended (killed while it wrote): its leftovers may go.
// False for this process, a live one, another machine's or no such tag.
bool ownerHasEnded(const std::string& tag);

struct Replacement {
    File file;              // the new version, open for writing
    std::string target;     // system path of the file replaced
    std::string temporary;  // system path of the new version beside it
};

// Creates the new version beside the target (same directory, a name of its
// own: "." target "." machine "~" process "." six letters ".part") and opens
// it for writing with writeText/writeLine/writeAt. New versions that this
// machine's processes left in that directory when they were killed are
// removed first.
[[nodiscard]] FileStatus beginReplacement(Replacement& r, const std::string& targetSystemPath);
// Writes what is pending, forces it to disk and puts the new version in
// place of the target. On any failure the new version is removed and the
// target is left as it was; the status says why.
[[nodiscard]] FileStatus finishReplacement(Replacement& r);
// Gives the new version up: closed and removed, the target untouched.
void abandonReplacement(Replacement& r);

}  // namespace platform
