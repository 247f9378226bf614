#pragma once

// Handing a command to the running station the way a business program
// should: under a name of its own (the time to the millisecond and this
// process), the invoice first and the command file last, each written beside
// and linked into place, so the station never reads half a file.

#include <optional>
#include <string>

#include "sealdesk/road/commandnames.h"

namespace seal::station::cli {

struct TDroppedCommand {
    std::string commandPath;
    std::string invoicePath;  // empty without an invoice
    std::string answerPath;   // where the answer of an invoice comes
};

// Writes the invoice (when given) and the command file with the one line of
// command into the Request folder (made when missing). Nothing, with a line
// on standard error, when the prefixes name no command or the folder cannot
// be written.
std::optional<TDroppedCommand> DropIntoRequest(const TCommandFolders& folders, const std::string& command,
                                               const std::optional<std::string>& invoice);

}  // namespace seal::station::cli
