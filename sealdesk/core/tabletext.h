#pragma once

// A table as text for backups: first line the column names, then one line
// per row, fields separated by one TAB and given as their text, no quoting.

#include <SQLiteCpp/Database.h>

#include <string>

namespace seal::station {

// Writes every row of the table into file (replacing it, readable by its
// owner only: EsdSet holds the ESDs' AES keys). BLOB columns are
// left out. A value holding a TAB or a line break cannot travel in this form:
// the export then fails naming the table and column, and writes nothing.
void ExportTableText(SQLite::Database& db, const std::string& table, const std::string& file);

// Replaces every row of the table by the rows of file, copying each field by
// column name; names the table lacks (and "RECID") are skipped, and an empty
// field is stored as NULL, as the export writes a NULL.
// A missing file leaves the table as it is; a failure part-way leaves it too.
void ImportTableText(SQLite::Database& db, const std::string& table, const std::string& file);

}  // namespace seal::station
