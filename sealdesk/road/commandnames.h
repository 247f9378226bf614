#pragma once

// How a command file's name leads to its invoice file and its answer file.
//
// The station's settings hold three prefix lists separated by ";" (invoice,
// command, answer). Position n of the three lists is one prefix triple. A
// command file belongs to the triple whose command prefix its name starts with
// (compared without regard to case, as the Request folder is searched); when
// several do, the longest command prefix wins, so "CommandB7.txt" belongs to
// "CommandB" and not to "Command" whatever the order of the list. The rest of
// the name behind that prefix is the identifier: the invoice file is the
// invoice prefix + identifier beside the command file, the answer file the
// answer prefix + identifier in the Answer folder.
//
// A name that starts with no command prefix of a triple belongs to none and is
// never taken as a command: no file is half handled with paths that do not
// follow from its name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sealdesk/core/config.h"

namespace seal::station {

// One position of the three prefix lists.
struct TPrefixRec {
    std::string Invoice;
    std::string Command;
    std::string Answer;

    bool operator==(const TPrefixRec&) const = default;
};

// The triples of the three lists. When the lists have the same number of
// entries, one triple per position; otherwise the first entry of each list is
// the only triple. Triples whose command prefix is empty are left out: such a
// prefix would take every file of the Request folder, invoices included, for
// a command.
std::vector<TPrefixRec> PrefixTriples(std::string_view InvFilePrefix, std::string_view CmdFilePrefix,
                                      std::string_view AnsFilePrefix);

// The triple a command file's name belongs to (see above); none when the name
// starts with no command prefix of the triples.
std::optional<TPrefixRec> ChoosePrefixTriple(std::string_view fileName, const std::vector<TPrefixRec>& triples);

// The folders and prefixes the command files are read from and answered to.
struct TCommandFolders {
    std::string RequestFolder;  // ends with "/"
    std::string AnswerFolder;   // ends with "/"
    std::vector<TPrefixRec> triples;
    // The station's own folder of documents handed over through its API
    // (command "D", already split), rather than the business programs'
    // Request folder.
    bool apiDocuments = false;
};

TCommandFolders CommandFoldersFrom(const TConfigRec& config);

// One command file with the two paths that follow from its name.
struct TCommandRec {
    std::string Path;         // the command file
    std::string InvoicePath;  // beside it: invoice prefix + identifier
    std::string AnswerPath;   // Answer folder + answer prefix + identifier
    // The ESD whose workers alone take it (a document handed over through the
    // station's API may name one); empty: any ESD's.
    std::string esdNo;

    bool operator==(const TCommandRec&) const = default;
};

// The record of the command file at commandPath; none when its name belongs
// to no triple or when the invoice or answer name would not be one safe path
// component (a prefix or name with a separator, "..", a control character)
// or would pass the file-name limit.
std::optional<TCommandRec> CommandRecFor(const std::string& commandPath, const TCommandFolders& folders);

// Why a file whose name starts with a command prefix cannot be served, in
// words for the log and the queue's list (its name shown with control
// characters as "\xHH"); none when CommandRecFor gives its record.
std::optional<std::string> CommandNameProblem(const std::string& commandPath, const TCommandFolders& folders);

}  // namespace seal::station
