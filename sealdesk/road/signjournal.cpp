/*
 * Keeps the signing journal in its own table of the shared journal file, one row per document. A
 * row is inserted before the document is signed or answered and is then addressed by its id. It
 * moves through states, can be held with a reason and a count of tries, and is deleted when the
 * document is done. Every statement runs under the file's mutex, so callers on different threads
 * can share one SignJournal. Marking a row signed, holding it and removing it are written
 * unforced, and they reach the disk with the next forced write.
 */
#include "sealdesk/road/signjournal.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/VariadicBind.h>

#include <mutex>
#include <set>

#include "sealdesk/road/journalfile.h"

namespace seal::station {
namespace {

// The body is a blob, so its bytes come back exactly. State holds a JournalState as an integer,
// and an empty heldReason means the entry is not held.
constexpr const char* kSchema =
    "create table if not exists Journal("
    " id integer primary key,"
    " command text not null, invoice text not null, answer text not null,"
    " esdNo text not null, zNo integer not null, dailyCount integer not null,"
    " eData text not null, body blob not null,"
    " state integer not null, reply text not null default '',"
    " heldReason text not null default '', heldSince integer not null default 0,"
    " attempts integer not null default 0)";

// Columns added since the first journals were written; a journal without
// them gets them, with their defaults, when it is opened.
constexpr const char* kAddedColumns[][2] = {
    {"heldReason", "text not null default ''"},
    {"heldSince", "integer not null default 0"},
    {"attempts", "integer not null default 0"},
};

// Reads the table's column names (column 1 of table_info) and adds each listed column that is
// absent. An older journal thus opens with the new columns at their defaults; on a current journal
// nothing changes.
void addMissingColumns(SQLite::Database& db) {
    std::set<std::string> present;
    SQLite::Statement columns(db, "pragma table_info(Journal)");
    while (columns.executeStep()) {
        present.insert(columns.getColumn(1).getString());
    }
    for (const auto& [name, type] : kAddedColumns) {
        if (!present.contains(name)) {
            db.exec(std::string("alter table Journal add column ") + name + " " + type);
        }
    }
}

}  // namespace

// Impl is the journal file itself, giving SignJournal its connection, its mutex and the unforced
// helper.
struct SignJournal::Impl : JournalFile {
    using JournalFile::JournalFile;
};

// The file is opened first, and an existing empty one is refused. The table is then created if
// absent and brought up to date before any other member runs.
SignJournal::SignJournal(const std::string& home) : impl_(std::make_unique<Impl>(home)) {
    impl_->db.exec(kSchema);
    addMissingColumns(impl_->db);
}

SignJournal::~SignJournal() = default;

std::int64_t SignJournal::BeginSigning(const TJournalEntry& entry) { return insert(entry, JournalState::Signing); }

std::int64_t SignJournal::BeginAnswering(const TJournalEntry& entry) { return insert(entry, JournalState::Answering); }

// A new row starts with an empty reply and heldReason, with heldSince and attempts at 0. The
// insert runs at full synchronisation, so the entry is on disk when this returns, and every later
// step uses the returned id.
std::int64_t SignJournal::insert(const TJournalEntry& entry, JournalState state) {
    std::lock_guard lock(impl_->mutex);
    SQLite::Statement statement(impl_->db,
                                "insert into Journal(command, invoice, answer, esdNo, zNo, dailyCount, eData, body, state)"
                                " values(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    SQLite::bind(statement, entry.command, entry.invoice, entry.answer, entry.esdNo, entry.zNo, entry.dailyCount,
                 entry.eData);
    // The body is bound as a blob of its exact size, so zero bytes inside it are kept.
    statement.bind(8, entry.body.data(), static_cast<int>(entry.body.size()));
    statement.bind(9, static_cast<int>(state));
    statement.exec();
    return impl_->db.getLastInsertRowid();
}

void SignJournal::MarkSigned(std::int64_t id, const std::string& reply) {
    std::lock_guard lock(impl_->mutex);
    // Not forced: an entry found still signing after a crash is settled with
    // the ESD, which gives its copy of the signature back; and the answer's
    // staging, forced, carries this change before any command file goes.
    impl_->unforced([&] {
        // Clearing heldReason ends any hold, while heldSince and attempts keep their values.
        SQLite::Statement update(impl_->db, "update Journal set state = ?, reply = ?, heldReason = '' where id = ?");
        SQLite::bind(update, static_cast<int>(JournalState::Signed), reply, id);
        update.exec();
    });
}

void SignJournal::MarkAnswering(std::int64_t id) {
    std::lock_guard lock(impl_->mutex);
    // This update runs at full synchronisation, so it and any earlier unforced change are on disk
    // when it returns.
    SQLite::Statement update(impl_->db, "update Journal set state = ?, heldReason = '' where id = ?");
    SQLite::bind(update, static_cast<int>(JournalState::Answering), id);
    update.exec();
}

void SignJournal::Remove(std::int64_t id) {
    std::lock_guard lock(impl_->mutex);
    // Not forced: an entry that comes back after a crash settles as it did
    // before its removal; the next document's forced step carries it.
    impl_->unforced([&] {
        SQLite::Statement remove(impl_->db, "delete from Journal where id = ?");
        SQLite::bind(remove, id);
        remove.exec();
    });
}

void SignJournal::Hold(std::int64_t id, const std::string& reason, std::int64_t now) {
    std::lock_guard lock(impl_->mutex);
    // Not forced: a hold lost in a crash is found again at the next try.
    impl_->unforced([&] {
        // heldSince is set only while heldReason is empty, that is, at the first hold since the
        // entry was last cleared; later holds replace the reason and add to attempts. Holds at 100
        // and 160 leave heldSince at 100 and attempts at 2.
        SQLite::Statement update(impl_->db,
                                 "update Journal set heldSince = case when heldReason = '' then ? else heldSince end,"
                                 " heldReason = ?, attempts = attempts + 1 where id = ?");
        SQLite::bind(update, now, reason, id);
        update.exec();
    });
}

namespace {

constexpr const char* kSelectEntries =
    "select id, command, invoice, answer, esdNo, zNo, dailyCount, eData, body, state, reply,"
    " heldReason, heldSince, attempts from Journal";

// The columns are read in the order of kSelectEntries, and the blob's bytes are copied out before
// the next step of the query.
TJournalEntry entryOf(SQLite::Statement& query) {
    TJournalEntry entry;
    entry.id = query.getColumn(0).getInt64();
    entry.command = query.getColumn(1).getString();
    entry.invoice = query.getColumn(2).getString();
    entry.answer = query.getColumn(3).getString();
    entry.esdNo = query.getColumn(4).getString();
    entry.zNo = query.getColumn(5).getInt();
    entry.dailyCount = query.getColumn(6).getInt();
    entry.eData = query.getColumn(7).getString();
    const auto body = query.getColumn(8);
    entry.body.assign(static_cast<const char*>(body.getBlob()), static_cast<std::size_t>(body.getBytes()));
    entry.state = static_cast<JournalState>(query.getColumn(9).getInt());
    entry.reply = query.getColumn(10).getString();
    entry.heldReason = query.getColumn(11).getString();
    entry.heldSince = query.getColumn(12).getInt64();
    entry.attempts = query.getColumn(13).getInt();
    return entry;
}

}  // namespace

// The where text goes into the SQL as it is; values reach it only through bind, by position.
std::vector<TJournalEntry> SignJournal::select(const std::string& where,
                                               const std::function<void(SQLite::Statement&)>& bind) {
    std::lock_guard lock(impl_->mutex);
    SQLite::Statement query(impl_->db, std::string(kSelectEntries) + " " + where);
    bind(query);
    std::vector<TJournalEntry> entries;
    while (query.executeStep()) {
        entries.push_back(entryOf(query));
    }
    return entries;
}

// Finished entries are deleted, so every row left is unfinished; they come in the order they were
// inserted.
std::vector<TJournalEntry> SignJournal::Unfinished() {
    return select("order by id", [](SQLite::Statement&) {});
}

std::vector<TJournalEntry> SignJournal::Held() {
    return select("where heldReason <> '' order by id", [](SQLite::Statement&) {});
}

// When a command has several rows, the one inserted first is returned.
std::optional<TJournalEntry> SignJournal::Find(const std::string& commandPath) {
    auto found = select("where command = ? order by id limit 1",
                        [&](SQLite::Statement& query) { query.bind(1, commandPath); });
    return found.empty() ? std::nullopt : std::optional(std::move(found.front()));
}

std::optional<TJournalEntry> SignJournal::Get(std::int64_t id) {
    // None when no row has that id, for instance after Remove.
    auto found = select("where id = ?", [&](SQLite::Statement& query) { query.bind(1, id); });
    return found.empty() ? std::nullopt : std::optional(std::move(found.front()));
}

}  // namespace seal::station
