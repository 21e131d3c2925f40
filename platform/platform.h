// The platform services the launcher and the settings store rely on. Every
// backend (posix/, win32/, and the test stand-ins) implements exactly these;
// nothing above this layer includes a platform header. Text is UTF-8, or on
// POSIX whatever bytes the system gave: each backend converts at its edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tiltrun::platform {

// The running program as its entry received it from the system, in the
// backend's own terms, which only the backend reads: on POSIX argv[0], the
// name it was started by (a link's name when started through one), on
// Windows its module. A type of its own, so that no path can be taken for
// it; 0 where the entry received nothing.
struct ProgramHandle {
    std::intptr_t native = 0;
};

// Where the screen's size came from: `system` is the platform's own metrics.
enum class ScreenSource { none, system, wayland, x11 };

// The rule that chose the screen measured, in the order the rules are tried.
enum class ScreenRule {
    named,        // the screen the settings name: [screen] output
    primary,      // the primary: X11's, the compositor's first output, Windows'
    builtInPanel, // the device's own panel: a name beginning eDP, LVDS or DSI
    first,        // the first screen the display server lists
};

struct OtherScreen {
    std::string name; // empty when the display server gives none
    int width = 0;
    int height = 0;
};

// The screen measured, and what a user needs to see why it was that one.
struct ScreenSize {
    int width = 0;
    int height = 0;
    ScreenSource source = ScreenSource::none;
    std::string name; // as the display server names it; may be empty
    ScreenRule rule = ScreenRule::first;
    std::vector<OtherScreen> others; // the screens not measured, in order
    bool namedNotFound = false;      // no screen has the name asked for
    // When no display answered: what was asked, such as "DISPLAY=:55" or
    // "the Wayland socket PATH", and how long the query waited in all.
    std::vector<std::string> tried;
    int waitedMilliseconds = 0;
};

struct ScreenRequest {
    std::string output;    // the name of the screen that counts; empty for the rule
    bool allNames = false; // every screen's name, even where the rule needs none
};

// The screen that counts, by the rule, with its width and height in pixels
// as the display is oriented now. Both are 0 when no display answered.
ScreenSize screenSize(const ScreenRequest& request);

struct ShellRequest {
    std::string verb;
    std::string file;
    std::string parameters;
};

// Hands the request to the shell and returns at once; the outcome is not
// reported.
void shellExecute(const ShellRequest& request);

// The full path of the running executable.
std::string moduleFileName(const ProgramHandle& program);

// The name the program was started by: on POSIX argv[0], which is a link's
// name when started through one; elsewhere the executable's path.
std::string invocationName(const ProgramHandle& program);

// A path taken apart at its last directory separator ("/", and on Windows
// "\\" too): the directory up to and with that separator, and the file name.
// The directory is empty for a bare name. The one place each backend knows
// its separators: whoever takes a path apart asks this.
struct PathParts {
    std::string directory;
    std::string fileName;
};
PathParts splitPath(const std::string& path);

// Whether the path begins at a root: "/" on POSIX; on Windows a drive's
// letter and colon, or a separator.
bool isAbsolutePath(const std::string& path);

// `name` in `directory`, with the platform's separator between them where
// the directory does not end in one; `name` alone for an empty directory.
std::string pathIn(const std::string& directory, const std::string& name);

// The entries of a list of paths as the environment holds one (PATH,
// XDG_CONFIG_DIRS), split at the platform's separator: ":", on Windows ";".
// Empty entries are kept, for the caller to judge.
std::vector<std::string> splitPathList(const std::string& list);

// The ending the platform gives its programs' file names, as `fileName` has
// it (".exe" or ".EXE" on Windows), or the empty text.
std::string programSuffix(const std::string& fileName);

// The user's configuration directory and the system's, most important
// first, where the platform has them (XDG on POSIX); none on Windows, where
// settings stand beside the program.
struct ConfigDirectories {
    std::string user;
    std::vector<std::string> system;
    // True where the platform has user's files but cannot tell where this
    // user's are (POSIX without an absolute HOME or XDG_CONFIG_HOME): there
    // is no user's file, and a first run writes nothing anywhere.
    bool userMissing = false;
};
ConfigDirectories configDirectories();

// Makes the directories a first run needs to write the settings file at
// `path`, mode 0700, when `path` lies in the user's configuration directory.
// Elsewhere nothing is created: a typo must not grow directories.
void makeSettingsDirectories(const std::string& path);

// Someone besides the user and root who could change the settings file: the
// first place found, from the file itself up to the root, through which
// another user could choose what the file says.
struct OtherWriters {
    enum class Cause {
        none,       // only the user and root can change it
        owner,      // `place` belongs to `owner`, who is neither the user nor root
        everyone,   // `place` is writable by all, and is no directory with the sticky bit
        group,      // `place` is writable by `group`, which has `members` besides its owner
        accessList, // `place`'s access list lets `members` write it (none named: it is unreadable)
        moved,      // what stands at the path is no longer the file that was opened
    };
    Cause cause = Cause::none;
    std::string place;      // the file, a directory above it, or a link met on the way
    bool directory = false; // `place` is a directory
    bool link = false;      // `place` is a link
    std::string owner;      // the owner's name, or its number where no account names it
    bool ownerIsUser = false;
    std::string user;                 // the user's own name, or number
    unsigned mode = 0;                // the permission bits, with the set-id and sticky bits
    std::string group;                // the group's name, or its number
    std::vector<std::string> members; // `group`'s members besides `owner`, or those the list
                                      // lets write, some of them
    std::size_t moreMembers = 0;      // and how many more there are

    bool none() const { return cause == Cause::none; }
};

enum class ReadStatus {
    read,       // the file was opened and is read
    missing,    // no file stands at the path
    unreadable, // something stands there but cannot be read as a file
};

// A file opened for reading by its path, read a chunk at a time and closed
// when the reader goes. On POSIX only a regular file or a FIFO is opened:
// what else stands at the path (a directory, a device) is unreadable without
// being opened. A FIFO's reading has a bound: when its end has not come by
// then, it turns unreadable.
class FileReader {
  public:
    explicit FileReader(const std::string& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    ReadStatus status() const { return status_; }
    // Up to `size` bytes into `buffer`; 0 at the end of the file, after a
    // read error, and once the bound has passed.
    std::size_t read(char* buffer, std::size_t size);
    // Ends the reading and returns the status it leaves. A FIFO is read to
    // its end first, so that it counts as read only when all of it came in
    // time; a regular file's rest is left unread.
    ReadStatus finish();
    // Who else could change the file read, opened at `path` as written. On
    // Windows, where access is decided by ACLs, none is told.
    OtherWriters otherWriters(const std::string& path) const;

  private:
    ReadStatus status_ = ReadStatus::missing;
    // The backend's own, which only it reads: what it opened (a descriptor,
    // a HANDLE, a test's file), and, while the reading may still wait on a
    // writer, when that wait ends on the backend's clock (0: it never waits).
    std::intptr_t handle_ = -1;
    [[maybe_unused]] std::int64_t waitEnds_ = 0;
};

// Whether something stands at the path that a FileReader would not find
// missing; nothing is opened, so that no FIFO's writer sees a reader.
bool somethingStandsAt(const std::string& path);

// Creates the file anew and writes `text` (lines ended by LF) to it. What
// stood at the path is removed first, never opened or followed: a link, a
// FIFO, a device. True only when the whole text reached stable storage; on
// failure, nothing this call created remains.
bool writeTextFile(const std::string& path, const std::string& text);

// Held while a save of the settings file at `path` runs, so that runs saving
// the same settings at once take turns. `held` is false only when another
// run kept it too long.
class SaveLock {
  public:
    explicit SaveLock(const std::string& path);
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    bool held() const { return held_; }

  private:
    bool held_ = true;
    std::intptr_t handle_ = -1; // the backend's own
};

// Renames a file, never replacing one that stands under the new path. True
// when the file now stands under the new path.
bool moveFile(const std::string& from, const std::string& to);

void deleteFile(const std::string& path);

// Writes all of `text` to standard output; false when it did not take it all.
bool writeStandardOutput(const std::string& text);
// The same on standard error, whose failure nothing is left to report.
void writeStandardError(const std::string& text);

} // namespace tiltrun::platform
