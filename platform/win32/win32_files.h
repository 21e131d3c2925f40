// Files on Windows, shared by the saving and the dry run.
#pragma once

#include <string>

namespace tiltrun::platform::win32 {

// Whether a leftover side file at `path` can safely be deleted: a plain file
// with no reparse point, where Win32 shows links at all. Wine shows a Unix
// link as the file it points to, so there nothing is taken for plain.
bool isPlainFile(const std::string& path);

} // namespace tiltrun::platform::win32
