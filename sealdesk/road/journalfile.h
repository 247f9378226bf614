#pragma once

// The station's journal file (home + "Data/journal.db"), which the signing
// journal and the command journal share, each through a connection of its
// own: made readable by its owner only (it holds what the station signs),
// in WAL with full synchronisation so that a commit is on disk when it
// returns and a reader at start-up never sees half a step, with a busy wait
// that lets the two connections take turns at writing.

#include <SQLiteCpp/Database.h>

#include <mutex>
#include <string>

namespace seal::station {

struct JournalFile {
    explicit JournalFile(const std::string& home);

    // One change not forced to disk on its own: the log keeps the order of
    // the changes, so the next forced one carries it with it.
    template <class Change>
    void unforced(Change change) {
        db.exec("pragma synchronous=normal");
        try {
            change();
        } catch (...) {
            db.exec("pragma synchronous=full");
            throw;
        }
        db.exec("pragma synchronous=full");
    }

    std::mutex mutex;  // one statement at a time on the connection
    SQLite::Database db;
};

}  // namespace seal::station
