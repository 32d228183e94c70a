// Files as the module sees them: opened by a path in the system's form
// ("DADES\CobramV.dat"), with a sharing mode, read as CR LF text lines or as
// bytes at positions. This is the only place where "\" becomes "/".
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct BackgroundWriter;

// What the opener wants to do with the file.
enum FileAccess {
    ACCESS_READ,            // read only; the file must exist
    ACCESS_READ_WRITE,      // read and write; created when missing, kept when present
    ACCESS_WRITE_TRUNCATE,  // write only; created when missing, emptied when present
    ACCESS_APPEND           // write at the end; created when missing
};

// What the opener lets other programs do while the file is open. Sharing is
// enforced between cooperating programs with open-file-description locks on
// the whole file (advisory, dropped by the kernel when the process dies).
enum FileShare {
    SHARE_READ_WRITE,       // others may read and write (no lock)
    SHARE_READ,             // others may read but not write (shared lock)
    SHARE_NONE              // exclusive: nobody else may open it with a lock
};

// Status codes of the file operations (0 = success).
enum FileStatus {
    FILE_OK = 0,
    FILE_NOT_FOUND = 1,
    FILE_ACCESS_DENIED = 2,
    FILE_SHARING_VIOLATION = 3,
    FILE_IS_DIRECTORY = 4,
    FILE_IO_ERROR = 5,
    FILE_NOT_OPEN = 6,
    FILE_NOT_REGULAR = 7,   // a FIFO, a device or a socket under the name
    FILE_DISK_FULL = 8
};

struct File {
    int fd = -1;
    std::string buffer;      // read-ahead for text lines
    std::size_t bufferPos = 0;
    bool atEnd = false;
    bool afterCr = false;    // the last line read ended in CR: a LF next belongs to it
    std::string pending;     // text written but not yet handed to the system
    std::string path;        // host path, for messages
    // Hands the gathered blocks to the system on a thread of its own
    // (writeInBackground), so that the program goes on making the next
    // block meanwhile.
    std::shared_ptr<BackgroundWriter> background;
};

// The system path with every "\" turned into "/" and its code page 850 bytes
// turned into UTF-8: the name the operating system knows the file by.
std::string hostPath(const std::string& systemPath);
// The path as messages show it: one separator ("/") throughout, a doubled
// one made single, in code page 850 ("term/\Browse.tmp" and "term//x" show
// as "term/Browse.tmp" and "term/x").
std::string shownPath(const std::string& systemPath);

[[nodiscard]] FileStatus openFile(File& f, const std::string& systemPath, FileAccess access, FileShare share);
FileStatus closeFile(File& f);
bool isOpen(const File& f);

// One text line without its end: CR LF, LF alone or CR alone (files written
// on any system read alike). Returns false at the end of the file when nothing was
// read. A line is cut at maxLength bytes (the rest is skipped), so a file
// without line ends cannot exhaust memory.
bool readLine(File& f, std::string& line, std::size_t maxLength = 1 << 20);
// Writes text as it stands / text followed by CR LF. The text is gathered
// and handed to the system in blocks of 64 KB, before any other operation on
// the file, and at closeFile, which reports a failure of that last block.
[[nodiscard]] FileStatus writeText(File& f, std::string_view text);
[[nodiscard]] FileStatus writeLine(File& f, const std::string& text);
// From now on the gathered text goes to the system in blocks of 1 MB written
// by a thread of its own while the program goes on (a long listing spends
// much of its time in those writes). A failed write is reported by the next
// writeText, writeLine or other operation on the file, or by closeFile;
// everything is handed over before any other operation and by closeFile,
// which also ends the thread. The thread takes no signals. Without a thread
// (none could be started) the writes stay as they were.
void writeInBackground(File& f);

// Bytes at a position. readAt reports how many bytes it got (less at the end).
FileStatus readAt(File& f, std::int64_t position, void* data, std::size_t length, std::size_t* got);
[[nodiscard]] FileStatus writeAt(File& f, std::int64_t position, const void* data, std::size_t length);
FileStatus fileSize(File& f, std::int64_t* size);
FileStatus truncateFile(File& f, std::int64_t size);
// Hands what is gathered to the system and waits until the file is on disk.
[[nodiscard]] FileStatus syncFile(File& f);

// Creates a new, empty file under a name nobody uses: pathPrefix, six
// random letters and digits, suffix (system form, e.g. "TMP\\job-" ".pdf").
// The file is created exclusively, so no existing file is ever opened or
// emptied; its system path goes to createdPath.
[[nodiscard]] FileStatus createUniqueFile(const std::string& pathPrefix, const std::string& suffix, std::string& createdPath);

FileStatus deleteFile(const std::string& systemPath);
// Gives the file the new name, in one step, replacing a file of that name.
[[nodiscard]] FileStatus renameFile(const std::string& fromSystemPath, const std::string& toSystemPath);
bool fileExists(const std::string& systemPath);
bool isDirectory(const std::string& systemPath);
FileStatus makeDirectory(const std::string& systemPath);

// Fault injection for tests: when set, every file operation first asks the
// hook with the operation's name ("open", "read", "write", "sync", "close",
// "rename", "delete")
// and the host path; a non-zero answer is returned as the operation's status
// without touching the file.
using FileFaultHook = std::function<int(const char* operation, const std::string& hostPath)>;
void setFileFaultHook(FileFaultHook hook);

}  // namespace platform
