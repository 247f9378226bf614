#include "sealdesk/road/journalfile.h"

#include <filesystem>
#include <stdexcept>

namespace seal::station {
namespace {

// The journal's path, made ready for opening. SQLite would take an empty
// file for a new journal; one that exists empty was cut (a crash, a full
// disk), and a new journal would lose the documents being signed: it is
// refused, whoever opens it, as the station's start refuses it.
std::string journalPath(const std::string& home) {
    std::filesystem::create_directories(home + "Data");
    const std::string path = home + "Data/journal.db";
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0 && !error) {
        throw std::runtime_error("the journal " + path + " is empty: remove it to start with a new one");
    }
    return path;
}

}  // namespace

JournalFile::JournalFile(const std::string& home)
    : db(journalPath(home), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
    std::filesystem::permissions(home + "Data/journal.db",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
    db.exec("pragma journal_mode=wal");
    db.exec("pragma synchronous=full");
    db.setBusyTimeout(5000);
}

}  // namespace seal::station
