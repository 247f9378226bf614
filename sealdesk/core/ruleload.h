#pragma once

// Reading the sign rules out of their tables into the caches' plain values.

#include <SQLiteCpp/Database.h>

#include <vector>

#include "sealdesk/core/signrules.h"

namespace seal::station {

// DocType rows in table order, each with its DocTypeItem rows.
std::vector<TPdfRule> ReadPdfRules(SQLite::Database& db);
// TxtDocType rows with their items, then TxtDocCopy rows with theirs.
TTextRules ReadTextRules(SQLite::Database& db);

}  // namespace seal::station
