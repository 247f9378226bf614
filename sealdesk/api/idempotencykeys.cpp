/*
 * Keeps each idempotency key with its document and, once collected, its answer in one SQLite table
 * reached through station::JournalFile's db. Each method holds the Impl's mutex for its
 * statements. Enter looks up and inserts inside one immediate transaction, so entering one key
 * twice leaves a single row. The row's autoincrement id is the number the desk names its files by,
 * and ForgetAnsweredBefore deletes old answered rows.
 */
#include "sealdesk/api/idempotencykeys.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <SQLiteCpp/VariadicBind.h>

#include <functional>
#include <mutex>

#include "sealdesk/road/journalfile.h"

namespace seal::api {
namespace {

// answer stays null until collected, and that null is what Unanswered and ForgetAnsweredBefore
// test.
constexpr const char* kSchema =
    "create table if not exists ApiKeys("
    " id integer primary key autoincrement,"  // never reused: a file ID names one document only
    " key text not null unique, digest text not null,"
    " text blob not null, eData blob not null, esd text not null,"
    " created integer not null, answer blob)";

// The column order here is the order of rowOf's indexes.
constexpr const char* kSelectRows = "select id, key, digest, text, eData, esd, created, answer from ApiKeys";

// Built with the blob's byte count, so NUL bytes inside survive.
std::string blobText(const SQLite::Column& column) {
    return std::string(static_cast<const char*>(column.getBlob()), static_cast<std::size_t>(column.getBytes()));
}

TApiKeyRow rowOf(SQLite::Statement& query) {
    TApiKeyRow row;
    row.id = query.getColumn(0).getInt64();
    row.key = query.getColumn(1).getString();
    row.digest = query.getColumn(2).getString();
    row.text = blobText(query.getColumn(3));
    row.eData = blobText(query.getColumn(4));
    row.esd = query.getColumn(5).getString();
    row.created = query.getColumn(6).getInt64();
    if (!query.getColumn(7).isNull()) {
        row.answer = blobText(query.getColumn(7));
    }
    return row;
}

}  // namespace

struct IdempotencyKeys::Impl : station::JournalFile {
    using JournalFile::JournalFile;

    // The where text is appended verbatim; callers pass fixed texts and give every value through
    // bind.
    std::vector<TApiKeyRow> select(const std::string& where, const std::function<void(SQLite::Statement&)>& bind) {
        SQLite::Statement query(db, std::string(kSelectRows) + " " + where);
        bind(query);
        std::vector<TApiKeyRow> rows;
        while (query.executeStep()) {
            rows.push_back(rowOf(query));
        }
        return rows;
    }
};

IdempotencyKeys::IdempotencyKeys(const std::string& home) : impl_(std::make_unique<Impl>(home)) {
    // Runs on every construction; "if not exists" leaves an existing table and its rows alone.
    impl_->db.exec(kSchema);
}

IdempotencyKeys::~IdempotencyKeys() = default;

std::pair<TApiKeyRow, bool> IdempotencyKeys::Enter(TApiKeyRow row) {
    const std::lock_guard lock(impl_->mutex);
    // IMMEDIATE takes the write lock at the start, so no other connection can insert the key
    // between the select and the insert. On the early return the transaction is rolled back with
    // nothing written.
    SQLite::Transaction transaction(impl_->db, SQLite::TransactionBehavior::IMMEDIATE);
    auto found = impl_->select("where key = ?", [&](SQLite::Statement& query) { query.bind(1, row.key); });
    if (!found.empty()) {
        return {std::move(found.front()), false};
    }
    SQLite::Statement insert(impl_->db,
                             "insert into ApiKeys(key, digest, text, eData, esd, created) values(?, ?, ?, ?, ?, ?)");
    insert.bind(1, row.key);
    insert.bind(2, row.digest);
    insert.bind(3, row.text.data(), static_cast<int>(row.text.size()));
    insert.bind(4, row.eData.data(), static_cast<int>(row.eData.size()));
    insert.bind(5, row.esd);
    insert.bind(6, row.created);
    insert.exec();
    // The new id is read on this connection before the commit, while the mutex is still held.
    row.id = impl_->db.getLastInsertRowid();
    transaction.commit();
    return {std::move(row), true};
}

std::optional<TApiKeyRow> IdempotencyKeys::Find(const std::string& key) {
    const std::lock_guard lock(impl_->mutex);
    auto rows = impl_->select("where key = ?", [&](SQLite::Statement& query) { query.bind(1, key); });
    return rows.empty() ? std::nullopt : std::optional(std::move(rows.front()));
}

std::optional<TApiKeyRow> IdempotencyKeys::FindById(std::int64_t id) {
    const std::lock_guard lock(impl_->mutex);
    auto rows = impl_->select("where id = ?", [&](SQLite::Statement& query) { query.bind(1, id); });
    return rows.empty() ? std::nullopt : std::optional(std::move(rows.front()));
}

bool IdempotencyKeys::SetAnswer(std::int64_t id, const std::string& answer) {
    const std::lock_guard lock(impl_->mutex);
    SQLite::Statement update(impl_->db, "update ApiKeys set answer = ? where id = ?");
    update.bind(1, answer.data(), static_cast<int>(answer.size()));
    update.bind(2, id);
    // False when no row has this id, for example one already forgotten; collect then keeps the
    // answer file.
    return update.exec() == 1;
}

std::vector<TApiKeyRow> IdempotencyKeys::Unanswered() {
    const std::lock_guard lock(impl_->mutex);
    // Oldest first, so run hands lost documents over in the order they were entered.
    return impl_->select("where answer is null order by id", [](SQLite::Statement&) {});
}

// The cutoff is compared with created, not with the time of the answer; the return value is the
// number of rows deleted.
int IdempotencyKeys::ForgetAnsweredBefore(std::int64_t created) {
    const std::lock_guard lock(impl_->mutex);
    SQLite::Statement remove(impl_->db, "delete from ApiKeys where answer is not null and created < ?");
    remove.bind(1, created);
    return remove.exec();
}

}  // namespace seal::api
