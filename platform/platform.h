// The platform services the launcher and the settings store rely on. Every
// backend (posix/, win32/, and the test stand-ins) implements exactly these
// functions; nothing above this layer includes a platform header.
#pragma once

#include <string>
#include <vector>

namespace tiltrun::platform {

// The running program, as the platform names it to the program entry.
using InstanceHandle = void*;

// Where the screen's size came from: `system` is the platform's own metrics.
enum class ScreenSource { none, system, wayland, x11 };

struct ScreenSize {
    int width = 0;
    int height = 0;
    ScreenSource source = ScreenSource::none;
};

// The screen's width and height in pixels, as the display is oriented now.
// Both are 0 when no display can be reached.
ScreenSize screenSize();

struct ShellRequest {
    std::u16string verb;
    std::u16string file;
    std::u16string parameters;
};

// Hands the request to the shell and returns at once; the outcome is not
// reported.
void shellExecute(const ShellRequest& request);

// What shellExecute would do with a request, for tiltrun-check to tell
// (POSIX backend).
struct ShellPlan {
    enum class Kind {
        program,  // `target` is the program's path, started with `arguments`
        document, // `target` is the URI opened with its default application
        nothing,  // `target` says why nothing would open
    };
    Kind kind = Kind::nothing;
    std::u16string target;
    std::vector<std::u16string> arguments;
};

ShellPlan planShellRequest(const ShellRequest& request);

// The name of the application that would open the URI, or the empty text
// (POSIX backend).
std::u16string defaultApplicationName(const std::u16string& uri);

// The full path of the running executable.
std::u16string moduleFileName(InstanceHandle instance);

enum class ReadStatus {
    read,       // the file was opened; `text` holds what could be read of it
    missing,    // no file stands at the path
    unreadable, // a file stands there but cannot be opened
};

struct TextFile {
    ReadStatus status = ReadStatus::missing;
    std::u16string text; // lines end in a bare LF, whatever the file holds
};

TextFile readTextFile(const std::u16string& path);

// Creates or empties the file and writes `text` (lines ended by LF) to it.
// True only when the whole text reached stable storage.
bool writeTextFile(const std::u16string& path, const std::u16string& text);

// Renames a file, never replacing one that stands under the new path. True
// when the file now stands under the new path.
bool moveFile(const std::u16string& from, const std::u16string& to);

void deleteFile(const std::u16string& path);

} // namespace tiltrun::platform
