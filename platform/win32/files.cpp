// The Windows side of files.h, as far as the device libraries use it: whole
// files read, and written beside their name then moved into place with
// MoveFileExW. Windows has no permission bits, so a new file takes its
// folder's access rules and the mode arguments are not used. The station's
// own functions (stamps, regular-file reads, exclusive moves, folder sync)
// come with the station's port.
#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <random>
#include <string>

namespace seal {
namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (valid()) {
            CloseHandle(handle_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

    // Closes now, so the file can be moved; false when the close failed.
    bool close() {
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// ReadFile and WriteFile take at most a DWORD at a time.
constexpr std::size_t kIoChunk = 1U << 30;

// A name of fixed length: one that grew with the target's would pass the
// file-name limit before the target does.
std::filesystem::path siblingTempName(const std::filesystem::path& file) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return file.parent_path() / (".part-" + std::to_string(random()) + ".tmp");
}

// Creates the file, writes the bytes and flushes them to the disk; the file
// is removed again when anything fails.
bool writeNewFile(const std::filesystem::path& file, std::string_view bytes) {
    FileHandle handle(
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) {
        return false;
    }
    bool written = true;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const auto chunk = static_cast<DWORD>(std::min(bytes.size() - done, kIoChunk));
        DWORD wrote = 0;
        written = WriteFile(handle.get(), bytes.data() + done, chunk, &wrote, nullptr) != 0 && wrote > 0;
        done += wrote;
    }
    written = written && FlushFileBuffers(handle.get()) != 0;
    if (!handle.close() || !written) {
        DeleteFileW(file.c_str());
        return false;
    }
    return true;
}

// CON, PRN, AUX, NUL, COM1..COM9 and LPT1..LPT9 name a device in every
// folder, with or without an extension.
bool isReservedDeviceName(const std::filesystem::path& file) {
    std::wstring stem = file.filename().wstring();
    stem = stem.substr(0, stem.find(L'.'));
    std::transform(stem.begin(), stem.end(), stem.begin(), [](wchar_t c) { return std::towupper(c); });
    constexpr std::array<const wchar_t*, 4> kDevices{L"CON", L"PRN", L"AUX", L"NUL"};
    if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) && stem[3] >= L'1' &&
           stem[3] <= L'9';
}

// Moves the finished temporary file to the target; the temporary file never
// outlives a failed move.
bool moveIntoPlace(const std::filesystem::path& temp, const std::filesystem::path& file, DWORD flags) {
    if (MoveFileExW(temp.c_str(), file.c_str(), flags | MOVEFILE_WRITE_THROUGH) == 0) {
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> readFileBytes(const std::filesystem::path& file) {
    FileHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A folder cannot be opened this way; a device or pipe is no disk file.
    LARGE_INTEGER size{};
    if (!handle.valid() || GetFileType(handle.get()) != FILE_TYPE_DISK || GetFileSizeEx(handle.get(), &size) == 0) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            bytes.resize(bytes.size() + 4096);  // it may have grown since the size was read
        }
        const auto chunk = static_cast<DWORD>(std::min(bytes.size() - done, kIoChunk));
        DWORD got = 0;
        if (ReadFile(handle.get(), bytes.data() + done, chunk, &got, nullptr) == 0) {
            return std::nullopt;
        }
        if (got == 0) {
            bytes.resize(done);
            return bytes;
        }
        done += got;
    }
}

bool mayWriteFile(const std::filesystem::path& file) {
    if (file.empty() || isReservedDeviceName(file)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    // A reparse point (a link or junction) may lead anywhere; it is not
    // replaced, as a folder or device is not.
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool writeFileReplacing(const std::filesystem::path& file, std::string_view bytes, unsigned /*mode*/) {
    if (!mayWriteFile(file)) {
        return false;
    }
    const auto temp = siblingTempName(file);
    return writeNewFile(temp, bytes) && moveIntoPlace(temp, file, MOVEFILE_REPLACE_EXISTING);
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists,
// so the check and the creation are one step.
bool writeFileExclusive(const std::filesystem::path& file, std::string_view bytes, unsigned /*mode*/) {
    const auto temp = siblingTempName(file);
    return writeNewFile(temp, bytes) && moveIntoPlace(temp, file, 0);
}

bool copyFile(const std::filesystem::path& source, const std::filesystem::path& target, bool failIfExists) {
    const auto bytes = readFileBytes(source);
    if (!bytes) {
        return false;
    }
    return failIfExists ? writeFileExclusive(target, *bytes, kOwnerOnlyMode)
                        : writeFileReplacing(target, *bytes, kOwnerOnlyMode);
}

}  // namespace seal
