#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace seal {
namespace {

bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Writes into a fresh descriptor and closes it; the file is removed on failure.
bool fillAndClose(int fd, const std::filesystem::path& file, std::string_view bytes) {
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(file.c_str());
        return false;
    }
    return true;
}

std::filesystem::path siblingTempName(const std::filesystem::path& file) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return file.parent_path() / ("." + file.filename().string() + "." + std::to_string(random()) + ".part");
}

}  // namespace

std::optional<std::string> readFileBytes(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

bool mayWriteFile(const std::filesystem::path& file) {
    if (file.empty()) {
        return false;
    }
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(status.st_mode);
}

bool writeFileReplacing(const std::filesystem::path& file, std::string_view bytes, unsigned mode) {
    if (!mayWriteFile(file)) {
        return false;
    }
    const auto temp = siblingTempName(file);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0 || !fillAndClose(fd, temp, bytes)) {
        return false;
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool writeFileExclusive(const std::filesystem::path& file, std::string_view bytes, unsigned mode) {
    const auto temp = siblingTempName(file);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0 || !fillAndClose(fd, temp, bytes)) {
        return false;
    }
    // link() refuses an existing target, unlike rename().
    const bool linked = ::link(temp.c_str(), file.c_str()) == 0;
    ::unlink(temp.c_str());
    return linked;
}

bool moveFileExclusive(const std::filesystem::path& source, const std::filesystem::path& target) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        return false;
    }
    // The move is done whatever the sync says; a failing sync only leaves it
    // to the next one the system makes.
    syncFolder(target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path());
    return true;
}

bool syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

bool copyFile(const std::filesystem::path& source, const std::filesystem::path& target, bool failIfExists) {
    const auto bytes = readFileBytes(source);
    if (!bytes) {
        return false;
    }
    return failIfExists ? writeFileExclusive(target, *bytes) : writeFileReplacing(target, *bytes);
}

}  // namespace seal
