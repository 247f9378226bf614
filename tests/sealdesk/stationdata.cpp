/*
 * Builds fixtures for the station's data tests and reads SQLite files back as plain text.
 * StationHome copies the build's template database into Df/ of a new temporary folder; livePath
 * names Data/sealdata.db under that home, which the constructor does not create. LogRecorder makes
 * a shared sink the process message target for its lifetime and keeps only log-line texts. Each
 * free database function opens its own connection, which closes when the call returns.
 */
#include "tests/sealdesk/stationdata.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <mutex>

#include "common/pubfunc.h"

namespace fs = std::filesystem;

namespace seal::station::test {

StationHome::StationHome() {
    // copy_file does not create missing parent folders, so Df must exist before the copy.
    fs::create_directories(temp_.path() / "Df");
    fs::copy_file(SEAL_TEMPLATE_DB, temp_.path() / "Df" / "sealdata.db");
}

std::string StationHome::livePath() const { return home() + "Data/sealdata.db"; }

class LogRecorder::Sink final : public MessageSink {
public:
    // Only kMsgLogLine messages are kept; the mutex lets posts from other threads overlap with a
    // call to lines().
    void post(MessageId msg, std::string_view text) override {
        if (msg == kMsgLogLine) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(text);
        }
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The sink is shared with the message target, so it outlives its registration; the destructor
// clears the target, and copying is deleted so no copy clears it a second time.
LogRecorder::LogRecorder() : sink_(std::make_shared<Sink>()) { SetMessageTarget(sink_); }
LogRecorder::~LogRecorder() { SetMessageTarget(nullptr); }

std::vector<std::string> LogRecorder::lines() const { return sink_->lines(); }

// Substring match over a copy of the lines: has("ready") is true for a line "ESD ES000100000
// ready".
bool LogRecorder::has(const std::string& text) const {
    for (const auto& line : lines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TCommInfoRec Esd(const std::string& serial) {
    TCommInfoRec esd;
    esd.EsdNo = serial;
    return esd;
}

TSignatureRec Signature(const std::string& date, const std::string& time, const std::string& signature) {
    TSignatureRec record;
    record.date = date;
    record.time = time;
    record.signature = signature;
    return record;
}

void ExecSql(const std::string& database, const std::string& sql) {
    SQLite::Database db(database, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(sql);
}

namespace {

// Fields are joined by "|" with none before the first, and null stands in for NULL: columns 1,
// NULL and "x" give "1|<null>|x" from TableRows and "1||x" from TableTexts.
std::vector<std::string> rowTexts(const std::string& database, const std::string& table, const std::string& null) {
    SQLite::Database db(database, SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "select * from \"" + table + "\" order by rowid");
    std::vector<std::string> rows;
    while (query.executeStep()) {
        std::string row;
        for (int i = 0; i < query.getColumnCount(); ++i) {
            const auto value = query.getColumn(i);
            row += (i == 0 ? "" : "|") + (value.isNull() ? null : value.getString());
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

std::vector<std::string> TableRows(const std::string& database, const std::string& table) {
    return rowTexts(database, table, "<null>");
}

std::vector<std::string> TableTexts(const std::string& database, const std::string& table) {
    return rowTexts(database, table, "");
}

std::vector<std::string> ColumnNames(const std::string& database, const std::string& table) {
    SQLite::Database db(database, SQLite::OPEN_READONLY);
    // A table that does not exist yields no rows, and so an empty list.
    SQLite::Statement query(db, "select name from pragma_table_info(?)");
    query.bind(1, table);
    std::vector<std::string> names;
    while (query.executeStep()) {
        names.push_back(query.getColumn(0).getString());
    }
    return names;
}

std::string CreationSql(const std::string& database, const std::string& table) {
    SQLite::Database db(database, SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "select sql from sqlite_master where type='table' and name=?");
    query.bind(1, table);
    return query.executeStep() ? query.getColumn(0).getString() : std::string();
}

std::vector<std::string> TableNames(const std::string& database) {
    SQLite::Database db(database, SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "select name from sqlite_master where type='table' order by name");
    std::vector<std::string> names;
    while (query.executeStep()) {
        names.push_back(query.getColumn(0).getString());
    }
    return names;
}

}  // namespace seal::station::test
