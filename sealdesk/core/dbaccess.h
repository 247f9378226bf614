#pragma once

// Names in the station's SQL: only tables of the station's schema and columns
// those tables have reach a statement, quoted; every value is bound.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace seal::station {

struct TColumnInfo {
    std::string name;
    std::string declaredType;  // as the creation text gives it, e.g. "varchar(20)"
};

// The name in double quotes, inner quotes doubled.
std::string QuoteName(const std::string& name);

// The station's spelling of one of its 14 tables (compared without regard to
// case); std::invalid_argument for any other name.
std::string StationTable(const std::string& table);

// The columns of a table in their order; std::runtime_error when it does not exist.
std::vector<TColumnInfo> TableColumns(SQLite::Database& db, const std::string& table);
// The table's spelling of one of its columns; std::invalid_argument when it has none of that name.
std::string TableColumn(SQLite::Database& db, const std::string& table, const std::string& column);

// max(column) + 1 over the table, or over the rows of one master row (dtid);
// 1 when no row has a value.
std::int64_t NextColumnId(SQLite::Database& db, const std::string& table, const std::string& column,
                          std::optional<std::int64_t> dtid = std::nullopt);

// A column of the current row by name; NULL reads as the default, and so
// does a text that is not a number where a number is asked for.
std::string ColumnText(SQLite::Statement& row, const char* column);
std::int64_t ColumnInt(SQLite::Statement& row, const char* column, std::int64_t def = 0);
double ColumnDouble(SQLite::Statement& row, const char* column, double def = 0);


}  // namespace seal::station
