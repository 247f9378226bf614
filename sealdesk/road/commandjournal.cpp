/*
 * Keeps the command journal as rows of the SQLite table Commands in a JournalFile. Every public
 * method holds the Impl's mutex for its whole statement, so threads sharing one journal are
 * serialized. Begin writes its rows in one transaction, the Mark methods and removals run single
 * updates or deletes, and MarkAnswered and Remove run theirs inside unforced.
 */
#include "sealdesk/road/commandjournal.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <SQLiteCpp/VariadicBind.h>

#include <mutex>

#include "sealdesk/road/journalfile.h"

namespace seal::station {
namespace {

// "if not exists" keeps an existing journal's rows when the station starts again; they are what a
// start resumes from.
constexpr const char* kSchema =
    "create table if not exists Commands("
    " id integer primary key,"
    " command text not null, kind integer not null, esdNo text not null, answer text not null,"
    " zBefore integer not null default 0, state integer not null)";

// The column order here is the order rowOf reads by index, 0 to 6; change both together.
constexpr const char* kSelectRows = "select id, command, kind, esdNo, answer, zBefore, state from Commands";

// The enums are read back from their stored numbers, so renumbering TestXZKind or CommandState
// would misread rows already on disk.
TCommandRow rowOf(SQLite::Statement& query) {
    TCommandRow row;
    row.id = query.getColumn(0).getInt64();
    row.command = query.getColumn(1).getString();
    row.kind = static_cast<TestXZKind>(query.getColumn(2).getInt());
    row.esdNo = query.getColumn(3).getString();
    row.answer = query.getColumn(4).getString();
    row.zBefore = query.getColumn(5).getInt();
    row.state = static_cast<CommandState>(query.getColumn(6).getInt());
    return row;
}

}  // namespace

struct CommandJournal::Impl : JournalFile {
    using JournalFile::JournalFile;

    // Takes no lock itself: each caller holds the mutex first.
    void setState(std::int64_t id, CommandState state) {
        SQLite::Statement update(db, "update Commands set state = ? where id = ?");
        SQLite::bind(update, static_cast<int>(state), id);
        update.exec();
    }
};

// The table is made before any other method can run a statement on it.
CommandJournal::CommandJournal(const std::string& home) : impl_(std::make_unique<Impl>(home)) {
    impl_->db.exec(kSchema);
}

CommandJournal::~CommandJournal() = default;

// All rows go in one transaction: if an insert throws, the uncommitted Transaction rolls back when
// destroyed and no row of the batch stays. The caller's rows are brought in line with what was
// written: the id from the last insert rowid, Pending, zBefore 0, whatever they held before.
void CommandJournal::Begin(std::vector<TCommandRow>& rows) {
    const std::lock_guard lock(impl_->mutex);
    SQLite::Transaction transaction(impl_->db);
    for (auto& row : rows) {
        SQLite::Statement insert(impl_->db,
                                 "insert into Commands(command, kind, esdNo, answer, zBefore, state)"
                                 " values(?, ?, ?, ?, 0, ?)");
        SQLite::bind(insert, row.command, static_cast<int>(row.kind), row.esdNo, row.answer,
                     static_cast<int>(CommandState::Pending));
        insert.exec();
        row.id = impl_->db.getLastInsertRowid();
        row.state = CommandState::Pending;
        row.zBefore = 0;
    }
    transaction.commit();
}

// State and zBefore change in one statement, so an Issuing row written here carries its zBefore at
// once.
void CommandJournal::MarkIssuing(std::int64_t id, int zBefore) {
    const std::lock_guard lock(impl_->mutex);
    SQLite::Statement update(impl_->db, "update Commands set state = ?, zBefore = ? where id = ?");
    SQLite::bind(update, static_cast<int>(CommandState::Issuing), zBefore, id);
    update.exec();
}

void CommandJournal::MarkAnswering(std::int64_t id) {
    const std::lock_guard lock(impl_->mutex);
    impl_->setState(id, CommandState::Answering);
}

void CommandJournal::MarkAnswered(std::int64_t id) {
    const std::lock_guard lock(impl_->mutex);
    // Not forced: Answering with its staged file gone says the same.
    impl_->unforced([&] { impl_->setState(id, CommandState::Answered); });
}

void CommandJournal::RemoveCommand(const std::string& command) {
    const std::lock_guard lock(impl_->mutex);
    // Forced: rows that came back after a crash would finish a new command
    // the business program dropped under the same name.
    SQLite::Statement remove(impl_->db, "delete from Commands where command = ?");
    SQLite::bind(remove, command);
    remove.exec();
}

void CommandJournal::Remove(std::int64_t id) {
    const std::lock_guard lock(impl_->mutex);
    // Not forced: a 24-hour Z row that comes back is decided again with the
    // ESD's counter, to the same end.
    impl_->unforced([&] {
        SQLite::Statement remove(impl_->db, "delete from Commands where id = ?");
        SQLite::bind(remove, id);
        remove.exec();
    });
}

bool CommandJournal::Has(const std::string& command) {
    const std::lock_guard lock(impl_->mutex);
    SQLite::Statement query(impl_->db, "select 1 from Commands where command = ? limit 1");
    SQLite::bind(query, command);
    return query.executeStep();
}

// True as well for a command with no rows at all, since then no row differs from Answered.
bool CommandJournal::AllAnswered(const std::string& command) {
    const std::lock_guard lock(impl_->mutex);
    SQLite::Statement query(impl_->db, "select 1 from Commands where command = ? and state <> ? limit 1");
    SQLite::bind(query, command, static_cast<int>(CommandState::Answered));
    return !query.executeStep();
}

// Ordered by id, the integer primary key that Begin reads back for each row.
std::vector<TCommandRow> CommandJournal::Rows() {
    const std::lock_guard lock(impl_->mutex);
    SQLite::Statement query(impl_->db, std::string(kSelectRows) + " order by id");
    std::vector<TCommandRow> rows;
    while (query.executeStep()) {
        rows.push_back(rowOf(query));
    }
    return rows;
}

}  // namespace seal::station
