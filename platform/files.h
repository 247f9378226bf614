#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace seal {

// The whole file as bytes; nothing when it cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& file);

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
// bytes are written beside it first and linked into place, so the check and the
// creation are one step and nobody ever sees the file half written. False when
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

// Copies a regular file. With failIfExists the target is never overwritten,
// not even by a racing copy; otherwise it is replaced as writeFileReplacing does.
bool copyFile(const std::filesystem::path& source, const std::filesystem::path& target, bool failIfExists);

}  // namespace seal
