#include "sealdesk/road/journalfile.h"

#include <filesystem>

namespace seal::station {
namespace {

std::string journalPath(const std::string& home) {
    std::filesystem::create_directories(home + "Data");
    return home + "Data/journal.db";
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
