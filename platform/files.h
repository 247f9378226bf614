#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace seal {

// The mode of the files the station makes from what it was given (copies,
// records, answers): readable by the owner alone, as the home is.
inline constexpr unsigned kOwnerOnlyMode = 0600;

// The whole file as bytes; nothing when it cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& file);

// Why a file handed in from outside cannot be read by readRegularFile: a
// symbolic link, something else that is no regular file (FIFO, folder,
// device), more bytes than allowed, or it is missing or unreadable.
enum class RegularFileProblem { None, Link, NotRegular, TooLarge, Unreadable };

// Looks at the name without following a link and without opening it.
RegularFileProblem regularFileProblem(const std::filesystem::path& file, std::uintmax_t maxBytes);

// What a look at a name tells of what is there, without following a link:
// enough to see that it changed since the last look (any write or change of
// mode moves the change time).
struct FileStamp {
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    unsigned type = 0;  // the file type bits of the mode
    std::uintmax_t size = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamps of every entry of the folder by name ("." and ".." left out),
// each looked at by its name inside the folder: one listing costs one look
// per entry, however deep the folder lies. Empty when it cannot be listed.
std::map<std::string, FileStamp> folderStamps(const std::filesystem::path& folder);

// The whole file as bytes when the name is a regular file itself (a link is
// never followed) of at most maxBytes; nothing otherwise. A FIFO is refused
// without waiting for a writer, and nothing is read before the size is known.
std::optional<std::string> readRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes);

// True when an output may be written at file: the name is not empty and
// names nothing yet, or a regular file (followed through symbolic links). A
// device node, FIFO, socket or folder of that name is never replaced.
bool mayWriteFile(const std::filesystem::path& file);

// Writes the bytes to a new file beside the target and renames it over the
// target, so a reader never sees half a file and a failed write leaves the old
// one. mode is the permission of a newly made file. False, with nothing
// written, when mayWriteFile refuses the target.
bool writeFileReplacing(const std::filesystem::path& file, std::string_view bytes, unsigned mode = 0644);

// Creates the file with the bytes only when no file of that name exists. The
// bytes are written beside it first and moved into place without replacing
// anything, so the check and the creation are one step, nobody ever sees the
// file half written, and a folder watch sees it arrive. False when
// it existed or the write failed; nothing is left behind then.
bool writeFileExclusive(const std::filesystem::path& file, std::string_view bytes, unsigned mode = 0644);

// Moves the file to target in one step, only when no file of that name
// exists: at every moment exactly one of the two names holds it, so whoever
// finds the source gone knows the target was made. The folder is synced so
// that the move outlives a power cut. False when target existed or the move
// failed; the source stays then.
bool moveFileExclusive(const std::filesystem::path& source, const std::filesystem::path& target);

// Makes the folder's entries (files made, moved or removed in it) durable.
bool syncFolder(const std::filesystem::path& folder);

// Copies a regular file; a new copy gets kOwnerOnlyMode. With failIfExists the target is never overwritten,
// not even by a racing copy; otherwise it is replaced as writeFileReplacing does.
bool copyFile(const std::filesystem::path& source, const std::filesystem::path& target, bool failIfExists);

}  // namespace seal
