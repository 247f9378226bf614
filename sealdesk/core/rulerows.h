#pragma once

// Rows of the sign-rule tables as the rule dialogs and the command line store
// them: the new-row defaults and the checks each table applies before a row
// is stored. See TDataMod::InsertRuleRow.

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <string>

#include "sealdesk/core/dm.h"

namespace seal::station {

std::int64_t InsertRuleRow(SQLite::Database& db, const std::string& table, const TRowValues& values);
bool UpdateRuleRow(SQLite::Database& db, const std::string& table, std::int64_t dtid, std::int64_t itemid,
                   const TRowValues& values);
void DeleteRuleRow(SQLite::Database& db, const std::string& table, std::int64_t dtid, std::int64_t itemid);
// Captions of the text rules' codes in the current language: eTypeCap from
// eType, eFlagPosCap from eFlagPos, RuleKind from RuleKindId (empty for a code
// that has no caption).
void RecaptionTextRules(SQLite::Database& db);

}  // namespace seal::station
