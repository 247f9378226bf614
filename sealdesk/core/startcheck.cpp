#include "sealdesk/core/startcheck.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "sealdesk/core/dm.h"

namespace seal::station {
namespace {

namespace fs = std::filesystem;

// A path is named whole unless it is absurdly long: then its start and its length.
std::string shown(const std::string& path) {
    constexpr std::size_t kLongest = 200;
    if (path.size() <= kLongest) {
        return path;
    }
    return path.substr(0, kLongest) + "... (" + std::to_string(path.size()) + " characters)";
}

bool inSqliteFormat(const std::string& path) {
    static constexpr std::array<char, 16> kHeader{'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                  'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    std::array<char, kHeader.size()> head{};
    std::ifstream file(path, std::ios::binary);
    return file.read(head.data(), head.size()) && head == kHeader;
}

// whenEmpty: what an empty file means and the way out, for the person who reads the line.
void checkDataFile(const std::string& path, const char* what, const char* whenEmpty) {
    std::error_code error;
    const auto status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        return;  // made at start
    }
    if (status.type() != fs::file_type::regular) {
        throw ConfigurationFault("the " + std::string(what) + " " + shown(path) + " is not a regular file");
    }
    const auto size = fs::file_size(path, error);
    if (!error && size == 0) {
        throw ConfigurationFault("the " + std::string(what) + " " + shown(path) + " is empty: " + whenEmpty);
    }
    if (!inSqliteFormat(path)) {
        throw ConfigurationFault("the " + std::string(what) + " " + shown(path) +
                                 " is not an SQLite database (or cannot be read)");
    }
}

void checkFolder(const std::string& folder, const char* what, const char* key) {
    std::error_code error;
    const bool isFolder = fs::is_directory(folder, error);
    if (isFolder && ::access(folder.c_str(), W_OK | X_OK) == 0) {
        return;
    }
    const std::string reason = isFolder ? std::strerror(errno)
                               : error  ? error.message()
                                        : std::string("not a folder");
    throw ConfigurationFault("the " + std::string(what) + " folder " + shown(folder) + " cannot be used: " + reason +
                             " ([Folder] " + key + " in sealdesk.ini)");
}

}  // namespace

void CheckDataFiles(const std::string& home) {
    // Made again from the template, it would hold no ESD and no key.
    checkDataFile(LiveDatabasePath(home), "database",
                  "restore it (sealdesk restore) or remove it to start with a new one");
    // The station writes the journal's header as it makes the file, so an
    // empty one was cut short (a crash, a full disk) and its entries are gone;
    // SQLite would make it anew without a word and delete a write-ahead log
    // still beside it. No backup holds it: a person decides.
    checkDataFile(home + "Data/journal.db", "journal",
                  "the documents an earlier run was signing cannot be settled from it, and one its ESD signed may be "
                  "signed again; remove it to start with a new one");
}

void CheckCommandFolders(const TConfigRec& config) {
    checkFolder(config.RequestFile, "Request", "RequestFile");
    checkFolder(config.AnswerFile, "Answer", "AnswerFile");
}

}  // namespace seal::station
