// Files on Windows: reading, writing a side file with CREATE_NEW, and
// renames that never replace.
#include "platform/win32/win32_files.h"
#include "platform/platform.h"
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

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Text files on Windows end their lines in CR LF.
std::string withCrLf(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n') {
            bytes += '\r';
        }
        bytes += c;
    }
    return bytes;
}

} // namespace

bool win32::writeAll(HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 30));
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

bool win32::isPlainFile(const std::string& path) {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll && GetProcAddress(ntdll, "wine_get_version")) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(win32::WideText(path).get());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

FileReader::FileReader(const std::string& path) {
    const HANDLE file = CreateFileW(win32::WideText(path).get(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        status_ = missing ? ReadStatus::missing : ReadStatus::unreadable;
        return;
    }
    status_ = ReadStatus::read;
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

FileReader::~FileReader() {
    if (handleOf(handle_) != INVALID_HANDLE_VALUE) {
        CloseHandle(handleOf(handle_));
    }
}

std::size_t FileReader::read(char* buffer, std::size_t size) {
    DWORD count = 0;
    if (handleOf(handle_) == INVALID_HANDLE_VALUE ||
        !ReadFile(handleOf(handle_), buffer,
                  static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30)), &count, nullptr)) {
        return 0; // a read error ends the text like the end of the file does
    }
    return count;
}

ReadStatus FileReader::finish() {
    return status_;
}

// Access to a file is decided by its ACL here, not by an owner and mode bits.
OtherWriters FileReader::otherWriters(const std::string&) const {
    return {};
}

// CREATE_NEW never opens what stands at the path; while the handle is open,
// no other run can delete or open the file. What stood there is deleted
// first only when it is a plain file: Win32 cannot always tell a link from a
// file (Wine shows none), and deleting through one could delete its target.
// So an earlier ".save" that may be a link makes the save fail until it is
// gone, and tiltrun-check names it.
bool writeTextFile(const std::string& path, const std::string& text) {
    const win32::WideText widePath(path);
    const auto create = [&widePath] {
        return CreateFileW(widePath.get(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE created = create();
    if (created == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS &&
        win32::isPlainFile(path) && DeleteFileW(widePath.get())) {
        created = create();
    }
    FileHandle file(created);
    if (!file.isOpen()) {
        return false;
    }
    if (!win32::writeAll(file.get(), withCrLf(text)) || !FlushFileBuffers(file.get()) ||
        !file.close()) {
        file.close();
        DeleteFileW(widePath.get());
        return false;
    }
    return true;
}

// Saves take turns through CREATE_NEW and the share mode of the new file.
SaveLock::SaveLock(const std::string&) {}
SaveLock::~SaveLock() = default;

bool moveFile(const std::string& from, const std::string& to) {
    return MoveFileW(win32::WideText(from).get(), win32::WideText(to).get());
}

void deleteFile(const std::string& path) {
    DeleteFileW(win32::WideText(path).get());
}

bool somethingStandsAt(const std::string& path) {
    if (GetFileAttributesW(win32::WideText(path).get()) != INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

} // namespace tiltrun::platform
