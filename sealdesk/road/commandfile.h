#pragma once

// Reading a command file: its first line is the command ("I" signs the invoice
// file that belongs to it; "?", "X" and "Z" go to the command threads); and
// reading the invoice, which is taken only as a regular file of its own name:
// a link would let whoever writes the Request folder have the station copy
// any file it can read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seal::station {

inline constexpr std::string_view kCommandSignInvoice = "I";
// A document already split into its text and E data, handed over through the
// station's API (taken only from the station's own API folder).
inline constexpr std::string_view kCommandSignSplitDocument = "D";

// Invoices above this size are refused unread: the road holds an invoice
// several times over while it converts and splits it.
inline constexpr std::uintmax_t kInvoiceSizeLimit = 16 * 1024 * 1024;

// Why the invoice cannot be signed although something of its name is there
// (a link, a FIFO or a folder, or more than kInvoiceSizeLimit bytes), in
// words for the log; none when it is a regular file within the limit or missing.
std::optional<std::string> InvoiceProblem(const std::string& invoicePath);

// The invoice's bytes; none when it is missing, unreadable or has a problem.
std::optional<std::string> ReadInvoice(const std::string& invoicePath);

// The first line of a command file's bytes, without its line end (CR, LF or
// CR LF); none for no bytes at all, as an empty command file is no command.
std::optional<std::string> CommandLineOf(std::string_view bytes);

// The first line of the command file; none when it cannot be read or is empty.
std::optional<std::string> ReadCommandLine(const std::string& commandPath);

// True when the command file can be taken now: it reads and is not empty, and
// for the commands "I" and "D" its invoice file reads as well, or is there with a
// problem, which the road answers.
bool IsCommandReady(const std::string& commandPath, const std::string& invoicePath);

}  // namespace seal::station
