#include "sealdesk/core/dbaccess.h"

#include <SQLiteCpp/Statement.h>

#include <array>
#include <stdexcept>

#include "sealdesk/core/texthelpers.h"

namespace seal::station {
namespace {

// StationTable returns these spellings and rejects every other name.
constexpr std::array<const char*, 14> kStationTables{
    "EsdSet",     "SignList",    "UnsignList", "LogRec",         "SRpt",       "eRptList",      "bFileList",
    "FiscalLog",  "DocType",     "DocTypeItem", "TxtDocType",    "TxtDocTypeItem", "TxtDocCopy", "TxtDocCopyItem"};


}  // namespace

std::string QuoteName(const std::string& name) {
    std::string quoted = "\"";
    for (const char c : name) {
        // For example, a"b becomes "a""b", so an inner quote does not end the identifier.
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

std::string StationTable(const std::string& table) {
    for (const char* known : kStationTables) {
        if (SameText(known, table)) {
            return known;
        }
    }
    throw std::invalid_argument("not a table of the station: " + table);
}

std::vector<TColumnInfo> TableColumns(SQLite::Database& db, const std::string& table) {
    SQLite::Statement query(db, "select name, type from pragma_table_info(?)");
    query.bind(1, table);
    std::vector<TColumnInfo> columns;
    while (query.executeStep()) {
        columns.push_back({query.getColumn(0).getString(), query.getColumn(1).getString()});
    }
    if (columns.empty()) {
        throw std::runtime_error("no such table: " + table);
    }
    return columns;
}

std::string TableColumn(SQLite::Database& db, const std::string& table, const std::string& column) {
    for (const auto& info : TableColumns(db, table)) {
        if (SameText(info.name, column)) {
            // Returns the table's own spelling; asking for "DTID" gives "dtid" when that is how
            // the column was declared.
            return info.name;
        }
    }
    throw std::invalid_argument("table " + table + " has no column " + column);
}

std::int64_t NextColumnId(SQLite::Database& db, const std::string& table, const std::string& column,
                          std::optional<std::int64_t> dtid) {
    const auto name = TableColumn(db, table, column);
    // TableColumn has already thrown if the table does not exist, so by this point the table name
    // is known to be real.
    std::string sql = "select max(" + QuoteName(name) + ") from " + QuoteName(table);
    if (dtid) {
        // The master-row filter always uses column dtid, whatever column is being counted.
        sql += " where \"dtid\"=?";
    }
    SQLite::Statement query(db, sql);
    if (dtid) {
        query.bind(1, *dtid);
    }
    query.executeStep();
    const auto maximum = query.getColumn(0);
    // max() over no rows is NULL, so an empty table or master row gives 1; rows holding 1, 2 and 7
    // give 8.
    return maximum.isNull() ? 1 : maximum.getInt64() + 1;
}

std::string ColumnText(SQLite::Statement& row, const char* column) {
    const auto value = row.getColumn(column);
    return value.isNull() ? std::string() : value.getString();
}

std::int64_t ColumnInt(SQLite::Statement& row, const char* column, std::int64_t def) {
    const auto value = row.getColumn(column);
    if (value.isInteger()) {
        return value.getInt64();
    }
    // A float is truncated toward zero, so 3.9 gives 3; a text or NULL cell gives def.
    if (value.isFloat()) {
        return static_cast<std::int64_t>(value.getDouble());
    }
    return def;
}

double ColumnDouble(SQLite::Statement& row, const char* column, double def) {
    const auto value = row.getColumn(column);
    return value.isInteger() || value.isFloat() ? value.getDouble() : def;
}

}  // namespace seal::station
