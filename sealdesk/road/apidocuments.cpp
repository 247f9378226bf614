/*
 * Builds the paths and texts for documents and "?", "X" and "Z" commands handed in through the
 * station's API, all under home + "Api/". Every path is made from folder + prefix + ID. Command
 * texts are CR LF separated lines that linesOf splits back, so the writers and readers here must
 * keep the same line order. StageApiDocument writes the invoice before the command.
 */
#include "sealdesk/road/apidocuments.h"

#include <filesystem>
#include <vector>

#include "platform/files.h"

namespace seal::station {
namespace {

constexpr const char* kInvoicePrefix = "Invoice";
constexpr const char* kCommandPrefix = "Command";
constexpr const char* kAnswerPrefix = "Answer";

// home must already end in a separator; none is added here.
std::string apiFolder(const std::string& home) { return home + "Api/"; }

// The folder strings end in "/", so their parent_path is the folder itself, while a file path's
// parent_path is its directory. The comparison is lexical and resolves no links or relative parts.
bool isInFolder(const std::string& path, const std::string& folder) {
    return std::filesystem::path(path).parent_path() == std::filesystem::path(folder).parent_path();
}

// The lines of the bytes, each without its line end.
std::vector<std::string> linesOf(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        // A CR or an LF each end a line, and a CR LF pair counts as one end. So "D\r\nE\r\n" gives
        // {"D", "E"} with no empty last line, while "a\n\rb" gives {"a", "", "b"}.
        const auto end = bytes.find_first_of("\r\n");
        lines.emplace_back(bytes.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        const auto next = bytes.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        bytes.remove_prefix(next);
    }
    return lines;
}

}  // namespace

TCommandFolders ApiCommandFolders(const std::string& home) {
    return {apiFolder(home) + "Request/", apiFolder(home) + "Answer/", {{kInvoicePrefix, kCommandPrefix, kAnswerPrefix}},
            true};
}

TCommandFolders EnsureApiFolders(const std::string& home) {
    const TCommandFolders folders = ApiCommandFolders(home);
    std::error_code ignored;
    // apiFolder(home) is made first because create_directory makes only one level.
    // perms::owner_all replaces the mode with 0700, and all errors are ignored.
    for (const std::string& folder : {apiFolder(home), folders.RequestFolder, folders.AnswerFolder}) {
        std::filesystem::create_directory(folder, ignored);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    }
    // What writes a stop cut short left behind (hidden working files).
    for (const auto& entry : std::filesystem::directory_iterator(folders.RequestFolder, ignored)) {
        if (entry.path().filename().string().starts_with(".part-")) {
            std::filesystem::remove(entry.path(), ignored);
        }
    }
    return folders;
}

TCommandRec ApiCommandRec(const std::string& home, const std::string& id) {
    const TCommandFolders folders = ApiCommandFolders(home);
    return {folders.RequestFolder + kCommandPrefix + id + ".txt", folders.RequestFolder + kInvoicePrefix + id + ".txt",
            folders.AnswerFolder + kAnswerPrefix + id + ".txt", {}};
}

bool IsApiCommandPath(const std::string& home, const std::string& commandPath) {
    return isInFolder(commandPath, ApiCommandFolders(home).RequestFolder);
}

bool IsApiAnswerPath(const std::string& home, const std::string& answerPath) {
    return isInFolder(answerPath, ApiCommandFolders(home).AnswerFolder);
}

std::string ApiCommandId(const std::string& commandPath) {
    std::string name = std::filesystem::path(commandPath).stem().string();
    // stem drops only the last extension: "Command42.txt" gives "42", and "Command4.2.txt" gives
    // "4.2". A name without the prefix is returned whole.
    return name.starts_with(kCommandPrefix) ? name.substr(std::string_view(kCommandPrefix).size()) : name;
}

std::string ApiTestXZCommandText(std::string_view verb, const std::string& esdNo) {
    return std::string(verb) + "\r\n" + esdNo + "\r\n";
}

std::string ReadApiTestXZEsd(const std::string& commandPath) {
    // An unreadable file reads as empty and gives an empty ESD, the same as a missing second line.
    const auto lines = linesOf(readFileBytes(commandPath).value_or(std::string()));
    return lines.size() > 1 ? lines[1] : std::string();
}

std::string ApiTestXZAnswerPath(const std::string& home, const std::string& id, const std::string& esdNo) {
    // For id "7" and ESD "2" the name is Answer7_2.txt.
    return ApiCommandFolders(home).AnswerFolder + kAnswerPrefix + id + "_" + esdNo + ".txt";
}

std::string ApiCommandText(const TApiCommandFields& fields) {
    return std::string(kCommandSignSplitDocument) + "\r\n" + fields.eData + "\r\n" + fields.esdNo + "\r\n";
}

std::optional<TApiCommandFields> ReadApiCommand(const std::string& commandPath) {
    const auto bytes = readFileBytes(commandPath);
    if (!bytes) {
        return std::nullopt;
    }
    const auto lines = linesOf(*bytes);
    // Fewer than two lines means there is no E data line. A missing third line reads as an empty
    // ESD, so "D\r\nE\r\n" gives esdNo "".
    if (lines.size() < 2 || lines[0] != kCommandSignSplitDocument) {
        return std::nullopt;
    }
    return TApiCommandFields{lines[1], lines.size() > 2 ? lines[2] : std::string()};
}

bool StageApiDocument(const TCommandRec& files, std::string_view text, const TApiCommandFields& fields) {
    // Only the command file hands the document over. An invoice without its
    // command is what a stop between the two writes left: it is replaced.
    if (!writeFileReplacing(files.InvoicePath, text, kOwnerOnlyMode)) {
        return false;
    }
    // This returns false when a command file of that name already exists.
    return writeFileExclusive(files.Path, ApiCommandText(fields), kOwnerOnlyMode);
}

}  // namespace seal::station
