#pragma once

// Reading a command file: its first line is the command ("I" signs the invoice
// file that belongs to it; "?", "X" and "Z" go to the command threads).

#include <optional>
#include <string>
#include <string_view>

namespace seal::station {

inline constexpr std::string_view kCommandSignInvoice = "I";

// The first line of a command file's bytes, without its line end (CR, LF or
// CR LF); none for no bytes at all, as an empty command file is no command.
std::optional<std::string> CommandLineOf(std::string_view bytes);

// The first line of the command file; none when it cannot be read or is empty.
std::optional<std::string> ReadCommandLine(const std::string& commandPath);

// True when the command file can be taken now: it reads and is not empty, and
// for the command "I" its invoice file reads as well.
bool IsCommandReady(const std::string& commandPath, const std::string& invoicePath);

}  // namespace seal::station
