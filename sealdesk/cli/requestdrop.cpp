/*
 * Writes a command, and its invoice when given, into the station's Request folder under one
 * generated name. The first prefix triple gives the command, invoice and answer file names. The
 * three paths are returned so that the caller can wait for the answer.
 */
#include "sealdesk/cli/requestdrop.h"

#include <unistd.h>

#include <chrono>
#include <iostream>

#include "common/pubfunc.h"
#include "platform/datetime.h"
#include "platform/files.h"

namespace seal::station::cli {

std::optional<TDroppedCommand> DropIntoRequest(const TCommandFolders& folders, const std::string& command,
                                               const std::optional<std::string>& invoice) {
    if (folders.triples.empty()) {
        std::cerr << "sealdesk: the station's file prefixes name no command prefix\n";
        return std::nullopt;
    }
    const TPrefixRec& prefixes = folders.triples.front();
    const auto now = std::chrono::system_clock::now();
    // The name joins the time to the second, the part of TimeMillis from its seventh character on,
    // and this process's id. Two processes dropping in the same moment therefore get different
    // names.
    const std::string id = "drop" + formatDateTime(DateTimeFormat::Seconds12, now) +
                           formatDateTime(DateTimeFormat::TimeMillis, now).substr(6) + "-" +
                           std::to_string(::getpid()) + ".txt";
    TDroppedCommand dropped{folders.RequestFolder + prefixes.Command + id,
                            invoice ? folders.RequestFolder + prefixes.Invoice + id : std::string(),
                            folders.AnswerFolder + prefixes.Answer + id};
    // A station that has not run yet made no Request folder: its first start finds the files.
    if (!ForceFolder(folders.RequestFolder) || (invoice && !writeFileExclusive(dropped.invoicePath, *invoice)) ||
        !writeFileExclusive(dropped.commandPath, command + "\r\n")) {
        std::cerr << "sealdesk: cannot write into the Request folder " << folders.RequestFolder << "\n";
        return std::nullopt;
    }
    return dropped;
}

}  // namespace seal::station::cli
