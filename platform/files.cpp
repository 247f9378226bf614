#include "platform/files.h"

#include <cerrno>
#include <dirent.h>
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

// A name of fixed length: one that grew with the target's would pass the
// file-name limit before the target does.
std::filesystem::path siblingTempName(const std::filesystem::path& file) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return file.parent_path() / (".part-" + std::to_string(random()) + ".tmp");
}

FileStamp stampOf(const struct stat& status) {
    return FileStamp{static_cast<std::uintmax_t>(status.st_dev), static_cast<std::uintmax_t>(status.st_ino),
                     static_cast<unsigned>(status.st_mode & S_IFMT), static_cast<std::uintmax_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec};
}

RegularFileProblem problemOf(const struct stat& status, std::uintmax_t maxBytes) {
    if (S_ISLNK(status.st_mode)) {
        return RegularFileProblem::Link;
    }
    if (!S_ISREG(status.st_mode)) {
        return RegularFileProblem::NotRegular;
    }
    return static_cast<std::uintmax_t>(status.st_size) > maxBytes ? RegularFileProblem::TooLarge
                                                                  : RegularFileProblem::None;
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

RegularFileProblem regularFileProblem(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) {
        return RegularFileProblem::Unreadable;
    }
    return problemOf(status, maxBytes);
}

std::map<std::string, FileStamp> folderStamps(const std::filesystem::path& folder) {
    std::map<std::string, FileStamp> stamps;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return stamps;
    }
    const int fd = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        struct stat status {};
        if (name == "." || name == ".." || ::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;  // gone since it was listed
        }
        stamps.emplace(name, stampOf(status));
    }
    ::closedir(listing);
    return stamps;
}

std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    // O_NOFOLLOW refuses a link in the open itself, so a name swapped for a
    // link after a look cannot lead elsewhere; O_NONBLOCK opens a FIFO
    // without waiting for a writer, and fstat then refuses it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &status) == 0 && problemOf(status, maxBytes) == RegularFileProblem::None) {
        std::string text(static_cast<std::size_t>(status.st_size), '\0');
        std::size_t done = 0;
        for (;;) {
            if (done == text.size()) {
                text.resize(text.size() + 4096);  // it may have grown since fstat
            }
            const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0 || done + static_cast<std::size_t>(got) > maxBytes) {
                if (got == 0) {
                    text.resize(done);
                    bytes = std::move(text);
                }
                break;
            }
            done += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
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
    // A move that refuses an existing target: the folder's watchers see the
    // file arrive (a link would raise no event they wait for). Where the file
    // system has no such move, link() refuses an existing target as well.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    const bool linked = errno == EINVAL && ::link(temp.c_str(), file.c_str()) == 0;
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
    return failIfExists ? writeFileExclusive(target, *bytes, kOwnerOnlyMode)
                        : writeFileReplacing(target, *bytes, kOwnerOnlyMode);
}

}  // namespace seal
