#pragma once

// Bringing the live database into line with the template database shipped
// with the program, table by table, at every start.

#include <SQLiteCpp/Database.h>

#include <string>
#include <vector>

#include "platform/clock.h"

namespace seal::station {

// The column names of a creation text, square brackets kept, in their order:
// the text between the first "(" and the last ")" is cut at every ",", and
// each trimmed piece that starts with a bracketed name gives that name.
std::vector<std::string> CreationColumns(const std::string& createSql);

// The tables the upgrade looks after, in the order it takes them.
const std::vector<std::string>& UpgradedTables();

// The template step: with a live database, upgrades it against the template
// (when there is one); without, copies the template into place (never over a
// database that appeared meanwhile). The live file ends up readable by its
// owner only: it holds the ESDs' AES keys.
void PrepareLiveDatabase(const std::string& livePath, const std::string& templatePath, Clock& clock);

// Each table of UpgradedTables whose creation text differs from the
// template's is rebuilt as a new table named table + "_" + "mmddhhnnss" with
// the template's columns, gets the rows of the columns both share, and takes
// the old table's place. A table the template lacks is left alone. Each table
// is rebuilt in one transaction: a failure is logged and leaves that table as
// it was, and the next table is taken.
void UpgradeDatabase(SQLite::Database& live, SQLite::Database& templ, Clock& clock);

}  // namespace seal::station
