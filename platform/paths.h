#pragma once

// Where the programs keep their files, and the check that keeps names from
// outside inside the folders they are meant for.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace seal {

// The station home: the given folder, else $SEALDESK_HOME, else
// ~/.local/share/sealdesk/. The text ends with "/".
std::string stationHome(const std::optional<std::string>& override = std::nullopt);

// The folder of the program that loaded us (/proc/self/exe), or $SEALAPI_HOME
// when set. Ends with "/".
std::string hostProgramFolder();

// The folder of the running program itself (/proc/self/exe). Ends with "/".
std::string programFolder();

// The system's temporary folder ($TMPDIR or /tmp), ending with "/".
std::string systemTempFolder();

// The text with exactly one trailing "/" (an empty text stays empty).
std::string withTrailingSlash(std::string_view folder);

// True when the name can stand as one path component: not empty, not "." or
// "..", no "/" or "\\", no control characters. Serial numbers, Z numbers and
// file names that arrive from outside pass this before they touch a path.
bool isSafePathComponent(std::string_view name);

// The longest file name (one path component) the file systems take, in bytes.
inline constexpr std::size_t kMaxFileName = 255;

// The part itself when it has at most room bytes; else its start, "~" and
// eight hexadecimal digits of a hash of the whole part, room bytes in all (at
// least those nine), so that two long parts that differ only at their ends
// still give two names.
std::string fitNamePart(std::string_view part, std::size_t room);

}  // namespace seal
