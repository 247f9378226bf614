/*
 * Brings the live database into line with the shipped template at start. PrepareLiveDatabase
 * either copies the template into place or opens both databases and hands them to UpgradeDatabase.
 * UpgradeDatabase compares each listed table's stored creation text with the template's and calls
 * rebuildTable when they differ. rebuildTable creates the template's shape under a time-stamped
 * name, copies the columns the two share by their bracketed names, drops the old table and renames
 * the new one, all in one transaction. Last, the live file's permissions are set to owner read and
 * write.
 */
#include "sealdesk/core/dbupgrade.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "common/pubfunc.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "sealdesk/core/texthelpers.h"

namespace fs = std::filesystem;

namespace seal::station {
namespace {

constexpr unsigned kOwnerOnly = 0600;

std::string creationText(SQLite::Database& db, const std::string& table) {
    SQLite::Statement query(db, "select sql from sqlite_master where (type='table')and(name=?)");
    query.bind(1, table);
    // Empty when the table does not exist, which the caller reads as a missing template table or a
    // missing live table.
    return query.executeStep() ? query.getColumn(0).getString() : std::string();
}

// The text between the first "(" and the last ")"; empty when there is none.
std::string columnDefinitions(const std::string& createSql) {
    const auto open = createSql.find('(');
    const auto close = createSql.rfind(')');
    // For "CREATE TABLE t ([a] int, [b] varchar(20))" the result is "[a] int, [b] varchar(20)";
    // taking the last ")" keeps the inner "(20)" whole.
    if (open == std::string::npos || close == std::string::npos || close <= open) {
        return {};
    }
    return createSql.substr(open + 1, close - open - 1);
}

bool containsName(const std::vector<std::string>& names, const std::string& name) {
    return std::ranges::any_of(names, [&](const std::string& other) { return SameText(other, name); });
}

std::string joined(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) {
        list += (list.empty() ? "" : ",") + name;
    }
    return list;
}

// "mmddhhnnss" of now.
std::string renameStamp(Clock& clock) {
    return formatDateTime(DateTimeFormat::Seconds12, clock.wallNow()).substr(2);
}

void rebuildTable(SQLite::Database& live, const std::string& table, const std::string& liveSql,
                  const std::string& templateSql, Clock& clock) {
    const auto liveColumns = CreationColumns(liveSql);
    if (!liveSql.empty() && liveColumns.empty()) {
        // Its columns cannot be told, so its rows could not be carried over.
        throw std::runtime_error("no column name in square brackets in its creation text");
    }
    const std::string newName = table + "_" + renameStamp(clock);
    // SQLiteCpp rolls an uncommitted transaction back when it is destroyed, so a throwing exec
    // leaves the old table untouched.
    SQLite::Transaction transaction(live);
    live.exec("Create Table " + newName + "(" + columnDefinitions(templateSql) + ")");
    // An empty liveSql means the live table is missing: it is created from the template with no
    // rows to carry over and nothing to drop.
    if (!liveSql.empty()) {
        const auto templateColumns = CreationColumns(templateSql);
        std::vector<std::string> common;
        for (const auto& column : liveColumns) {
            // Names match without regard to case but are written in their live spelling, brackets
            // kept.
            if (containsName(templateColumns, column)) {
                common.push_back(column);
            }
        }
        // With no shared column the new table starts empty, and the old rows go when the old table
        // is dropped.
        if (!common.empty()) {
            const auto list = joined(common);
            live.exec("Insert into " + newName + "(" + list + ") select " + list + " from " + table);
        }
        live.exec("Drop Table " + table);
    }
    live.exec("Alter Table " + newName + " Rename To " + table);
    transaction.commit();
}

}  // namespace

std::vector<std::string> CreationColumns(const std::string& createSql) {
    std::vector<std::string> pieces;
    // A piece such as "PRIMARY KEY ([a],[b])" does not start with "[" and is skipped. A "," inside
    // a type such as decimal(10,2) splits the piece, but its tail "2)" does not start with "["
    // either.
    SplitText(columnDefinitions(createSql), ",", pieces);
    std::vector<std::string> names;
    for (const auto& piece : pieces) {
        const auto definition = Trimmed(piece);
        const auto close = definition.find(']');
        if (definition.starts_with('[') && close != std::string::npos) {
            names.push_back(definition.substr(0, close + 1));
        }
    }
    return names;
}

const std::vector<std::string>& UpgradedTables() {
    static const std::vector<std::string> tables{"DocType",        "DocTypeItem", "EsdSet",         "SignList",
                                                 "SRpt",           "TxtDocType",  "TxtDocTypeItem", "TxtDocCopy",
                                                 "TxtDocCopyItem", "UnsignList",  "LogRec"};
    return tables;
}

void UpgradeDatabase(SQLite::Database& live, SQLite::Database& templ, Clock& clock) {
    for (const auto& table : UpgradedTables()) {
        try {
            const auto templateSql = creationText(templ, table);
            const auto liveSql = creationText(live, table);
            // Identical texts mean nothing has changed; a table the template lacks is skipped even
            // when the live database has it.
            if (templateSql.empty() || templateSql == liveSql) {
                continue;
            }
            rebuildTable(live, table, liveSql, templateSql, clock);
            LogLine("Database table " + table + " brought into line with the template");
        } catch (const std::exception& error) {
            LogLine("Database table " + table + " not upgraded: " + error.what());
        }
    }
}

void PrepareLiveDatabase(const std::string& livePath, const std::string& templatePath, Clock& clock) {
    std::error_code error;
    // The error_code overloads keep a missing or unreachable path from throwing; exists then reads
    // as false.
    if (fs::exists(livePath, error)) {
        if (fs::exists(templatePath, error)) {
            SQLite::Database templ(templatePath, SQLite::OPEN_READONLY);
            SQLite::Database live(livePath, SQLite::OPEN_READWRITE);
            UpgradeDatabase(live, templ, clock);
        }
    } else if (const auto bytes = readFileBytes(templatePath)) {
        fs::create_directories(fs::path(livePath).parent_path(), error);
        writeFileExclusive(livePath, *bytes, kOwnerOnly);
    }
    // Runs on both paths, so an upgraded or already existing live file is also reset to owner read
    // and write, replacing any other permission bits.
    if (fs::exists(livePath, error)) {
        fs::permissions(livePath, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
    }
}

}  // namespace seal::station
