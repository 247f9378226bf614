#pragma once

// Fixtures of the station engine's data tests: a fresh station home holding
// the built template database, a recorder of log lines, and plain views of a
// database file for comparing it before and after.

#include <memory>
#include <string>
#include <vector>

#include "common/signaturerec.h"
#include "platform/messages.h"
#include "sealdesk/device/esdentry.h"
#include "tests/support/tempdir.h"

namespace seal::station::test {

// A fresh home (TempDir) with the template database of the build in Df/.
class StationHome {
public:
    StationHome();
    std::string home() const { return temp_.folder(); }
    const seal::test::TempDir& temp() const { return temp_; }
    std::string livePath() const;

private:
    seal::test::TempDir temp_;
};

// Collects the texts of log lines while it is the message target.
class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;
    // True when a recorded line contains the text.
    bool has(const std::string& text) const;
    std::vector<std::string> lines() const;

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

// An ESD record with the serial and every other field at its default.
TCommInfoRec Esd(const std::string& serial);

// A signature as the signing road files it in SignList.
TSignatureRec Signature(const std::string& date, const std::string& time, const std::string& signature);

// Runs SQL on a database file through its own connection.
void ExecSql(const std::string& database, const std::string& sql);
// Every row of the table in rowid order, fields joined by "|", NULL as "<null>".
std::vector<std::string> TableRows(const std::string& database, const std::string& table);
// The same as the station reads them, NULL as an empty text: what the table
// text files carry.
std::vector<std::string> TableTexts(const std::string& database, const std::string& table);
// The column names of a table in their order.
std::vector<std::string> ColumnNames(const std::string& database, const std::string& table);
// The creation text of a table; empty when it does not exist.
std::string CreationSql(const std::string& database, const std::string& table);
// The names of every table, sorted.
std::vector<std::string> TableNames(const std::string& database);

}  // namespace seal::station::test
