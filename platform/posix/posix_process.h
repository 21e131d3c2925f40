// Programs: found as execvp finds them, and started detached.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tiltrun::platform::posix {

// The program a file part names: a name with a slash is a path, any other
// name is looked up in PATH's absolute directories.
struct ProgramSearch {
    std::optional<std::string> program; // the executable file found
    // What the search met without taking it: the first file of that name in
    // PATH without the execute bit, and an executable that only an empty or
    // relative entry finds (made absolute).
    std::string notExecutable;
    std::string relativeOnly;
    std::vector<std::string> searched; // PATH's absolute directories, for a bare name
};
ProgramSearch searchProgram(const std::string& file);

// A regular file at the path that this process may execute, or one that
// lacks the execute bit.
bool isExecutableFile(const std::string& path);
bool isNotExecutable(const std::string& path);

// A regular file whose name ends in ".desktop", which is no script (#!),
// and whose first group, after blank and comment lines, is [Desktop Entry]:
// a desktop entry, which tiltrun-open starts as the application it
// describes.
bool isDesktopEntryFile(const std::string& path);

// Starts the program in a session of its own, with `arguments` as its argv
// (its own name first), and does not wait for it.
void startProgram(const std::string& program, std::vector<std::string> arguments);

// Where tiltrun-open, which opens a document or URL, is looked for, in
// order: beside the running executable (a build tree, a portable copy),
// then where it is installed relative to it. Never PATH or the working
// directory.
std::vector<std::string> documentHelperPlaces();

// The first of those places that holds an executable file.
std::optional<std::string> documentHelper();

} // namespace tiltrun::platform::posix
