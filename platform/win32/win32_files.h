// Files on Windows, shared by the saving and the dry run.
#pragma once

#include <string>
#include <windows.h>

namespace tiltrun::platform::win32 {

// Whether a leftover side file at `path` can safely be deleted: a plain file
// with no reparse point, where Win32 shows links at all. Wine shows a Unix
// link as the file it points to, so there nothing is taken for plain.
bool isPlainFile(const std::string& path);

// Writes all of `bytes` to `file`, in as many calls as it takes; false when
// one fails or writes nothing.
bool writeAll(HANDLE file, const std::string& bytes);

} // namespace tiltrun::platform::win32
