#include "platform/platform.h"
#include "platform/text_codec.h"
#include "platform/win32/win32_text.h"

#include <algorithm>
#include <windows.h>

namespace tiltrun::platform {

namespace {

// Closes the handle when the operation that opened it ends.
class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }

    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    bool close() {
        const bool closed = !isOpen() || CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE handle_;
};

} // namespace

TextFile readTextFile(const std::u16string& path) {
    FileHandle file(CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.isOpen()) {
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return TextFile{missing ? ReadStatus::missing : ReadStatus::unreadable, {}};
    }
    // A read error ends the text like the end of the file does.
    std::string bytes;
    char buffer[1 << 16];
    DWORD count = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr) && count > 0) {
        bytes.append(buffer, count);
    }
    return TextFile{ReadStatus::read, decodeText(bytes)};
}

bool writeTextFile(const std::u16string& path, const std::u16string& text) {
    FileHandle file(CreateFileW(wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.isOpen()) {
        return false;
    }
    const std::string bytes = encodeText(text, LineEnd::crlf);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 30));
        if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return FlushFileBuffers(file.get()) && file.close();
}

bool moveFile(const std::u16string& from, const std::u16string& to) {
    return MoveFileW(wide(from), wide(to));
}

void deleteFile(const std::u16string& path) {
    DeleteFileW(wide(path));
}

std::u16string moduleFileName(InstanceHandle instance) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(instance), buffer.data(),
                                                static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        // A full buffer may hold a cut path: try again with a larger one.
        if (length < buffer.size()) {
            return fromWide(buffer.data(), length);
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace tiltrun::platform
