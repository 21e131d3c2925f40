// Programs: found as execvp finds them, and started detached.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tiltrun::platform::posix {

// The program a file part names: a name with a slash is a path, any other
// name is looked up in PATH. Nothing when no executable file is found.
std::optional<std::string> findProgram(const std::string& file);

// Starts the program in a session of its own, with `arguments` as its argv
// (its own name first), and does not wait for it.
void startProgram(const std::string& program, std::vector<std::string> arguments);

} // namespace tiltrun::platform::posix
