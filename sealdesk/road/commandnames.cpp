/*
 * Turns the settings' three prefix lists into triples, and a command file's path into its record.
 * CommandFoldersFrom gathers both folders and the triples. CommandRecFor picks the triple by the
 * longest case-blind prefix match, derives the invoice and answer names from the identifier and
 * checks them, and CommandNameProblem words its refusal for the log.
 */
#include "sealdesk/road/commandnames.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/pubfunc.h"
#include "platform/paths.h"

namespace seal::station {
namespace {

// An empty list is one empty prefix: names then start with the identifier.
std::vector<std::string> splitList(std::string_view list) {
    std::vector<std::string> pieces;
    SplitText(list, ";", pieces);
    // Keeps index 0 valid for PrefixTriples, which reads the first entry of every list when their
    // lengths differ.
    if (pieces.empty()) {
        pieces.emplace_back();
    }
    return pieces;
}

bool startsWithIgnoringCase(std::string_view name, std::string_view prefix) {
    // The size check comes first so std::equal never reads past the name; each byte passes through
    // unsigned char, as tolower on a negative char is undefined.
    return name.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), name.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

std::vector<TPrefixRec> PrefixTriples(std::string_view InvFilePrefix, std::string_view CmdFilePrefix,
                                      std::string_view AnsFilePrefix) {
    const auto invoices = splitList(InvFilePrefix);
    const auto commands = splitList(CmdFilePrefix);
    const auto answers = splitList(AnsFilePrefix);
    // Example: commands "Cmd;CmdB", invoices "Inv;InvB" and answers "Ans" give lengths 2, 2 and 1,
    // so count is 1 and only the triple Inv, Cmd, Ans is made.
    const bool sameLength = invoices.size() == commands.size() && commands.size() == answers.size();
    const std::size_t count = sameLength ? commands.size() : 1;

    std::vector<TPrefixRec> triples;
    for (std::size_t i = 0; i < count; ++i) {
        if (!commands[i].empty()) {
            triples.push_back({invoices[i], commands[i], answers[i]});
        }
    }
    return triples;
}

std::optional<TPrefixRec> ChoosePrefixTriple(std::string_view fileName, const std::vector<TPrefixRec>& triples) {
    const TPrefixRec* chosen = nullptr;
    for (const TPrefixRec& triple : triples) {
        // Only a strictly longer prefix can replace the choice, so among matching prefixes of
        // equal length the first in the list wins; with "Command" before "CommandB",
        // "CommandB7.txt" first chooses "Command" and then "CommandB".
        const bool longer = chosen == nullptr || triple.Command.size() > chosen->Command.size();
        if (longer && startsWithIgnoringCase(fileName, triple.Command)) {
            chosen = &triple;
        }
    }
    if (chosen == nullptr) {
        return std::nullopt;
    }
    return *chosen;
}

TCommandFolders CommandFoldersFrom(const TConfigRec& config) {
    return {withTrailingSlash(config.RequestFile), withTrailingSlash(config.AnswerFile),
            PrefixTriples(config.InvFilePrefix, config.CmdFilePrefix, config.AnsFilePrefix)};
}

std::optional<TCommandRec> CommandRecFor(const std::string& commandPath, const TCommandFolders& folders) {
    const std::filesystem::path path(commandPath);
    const std::string name = path.filename().string();
    const auto triple = ChoosePrefixTriple(name, folders.triples);
    if (!triple) {
        return std::nullopt;
    }
    // The identifier keeps the file's own case, although the prefix matched without it.
    const std::string identifier = name.substr(triple->Command.size());
    const std::string invoiceName = triple->Invoice + identifier;
    const std::string answerName = triple->Answer + identifier;
    if (!isSafePathComponent(name) || !isSafePathComponent(invoiceName) || !isSafePathComponent(answerName) ||
        invoiceName.size() > kMaxFileName || answerName.size() > kMaxFileName) {
        return std::nullopt;
    }
    return TCommandRec{commandPath, (path.parent_path() / invoiceName).string(), folders.AnswerFolder + answerName, {}};
}

std::optional<std::string> CommandNameProblem(const std::string& commandPath, const TCommandFolders& folders) {
    if (CommandRecFor(commandPath, folders)) {
        return std::nullopt;
    }
    return "The command file " + ControlsEscaped(std::filesystem::path(commandPath).filename().string()) +
           " is refused: its name, or the invoice or answer name made from it, cannot be a file name here";
}

}  // namespace seal::station
