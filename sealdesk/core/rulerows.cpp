/*
 * Stores rows of the six sign-rule tables from maps of column name to text value. A static table
 * list gives each table its master or item table, the defaults for a new row and an optional
 * check. Table names are matched through StationTable and column names through TableColumn before
 * any SQL is built. An insert merges the defaults with the given values, runs the check, then
 * assigns keys: a master gets the next dtid, and an item gets the next itemid under an existing
 * master's dtid. Deleting a master also removes its items in one transaction, and
 * RecaptionTextRules rewrites caption columns from their codes.
 */
#include "sealdesk/core/rulerows.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>

#include "common/locale.h"
#include "sealdesk/core/dbaccess.h"
#include "sealdesk/core/signrules.h"
#include "sealdesk/core/texthelpers.h"

namespace seal::station {
namespace {

using RowCheck = std::function<void(TRowValues&)>;

// One rule table: its master (item tables), its items (master tables), the
// values of a new row and the check before a row is stored.
struct RuleTable {
    const char* name;
    // Set only on item tables, and then the key includes itemid. It names the master an item's
    // dtid must refer to.
    const char* master;
    // Set only on master tables: the item table whose rows DeleteRuleRow removes along with the
    // master row.
    const char* items;
    // Used only by InsertRuleRow; an update never fills in defaults.
    TRowValues defaults;
    // May be empty. Runs on inserts and updates after the column names are resolved.
    RowCheck check;
};

// The whole text must be a number: "12" gives 12, while "12a" and "" give nothing. strtod skips
// leading blanks, so " 12" still counts.
std::optional<double> number(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Only a numeric value below least is replaced. For example, beforeLines "-2" becomes "0", but "x"
// or a missing column is left as it is.
void raiseTo(TRowValues& row, const char* column, double least, const char* stored) {
    const auto it = row.find(column);
    if (it == row.end()) {
        return;
    }
    if (const auto value = number(it->second); value && *value < least) {
        it->second = stored;
    }
}

// A caption stored beside its code: the code of the first caption it equals,
// in English or in the current language; 0 for any other text.
struct Caption {
    const char* english;
    const char* textName;
    int code;
};

void codeFromCaption(TRowValues& row, const char* captionColumn, const char* codeColumn,
                     const std::array<Caption, 2>& captions) {
    const auto it = row.find(captionColumn);
    if (it == row.end()) {
        return;
    }
    // Whenever the caption column is present, the code column is written. An unmatched caption,
    // empty included, sets code 0. Captions are compared exactly, case included.
    int code = 0;
    for (const auto& caption : captions) {
        if (it->second == caption.english || it->second == Text(caption.textName)) {
            code = caption.code;
            break;
        }
    }
    // This overwrites any code the caller gave in the same values, so the caption wins.
    row[codeColumn] = std::to_string(code);
}

// Each entry pairs a code with its English caption and the name of its text in the current
// language.
const std::array<Caption, 2> kETypeCaptions{{{"Split string", "seTypeSplitString", kETypeSplitString},
                                             {"User define", "seTypeUserDefine", kETypeUserDefine}}};
const std::array<Caption, 2> kEFlagPosCaptions{{{"Search From First", "seFlagPosFirst", kEFlagPosFirst},
                                                {"Search From Last", "seFlagPosLast", kEFlagPosLast}}};
const std::array<Caption, 2> kRuleKindCaptions{{{"INCLUDE", "sSignRuleInclude", kRuleKindInclude},
                                                {"EXCLUDE", "sSignRuleExclude", kRuleKindExclude}}};

void checkTxtDocType(TRowValues& row) {
    // Negative line counts become 0 and an imgSize below 1 becomes 1 before the codes are set from
    // their captions.
    raiseTo(row, "beforeLines", 0, "0");
    raiseTo(row, "afterLines", 0, "0");
    raiseTo(row, "imgSize", 1, "1");
    codeFromCaption(row, "eTypeCap", "eType", kETypeCaptions);
    codeFromCaption(row, "eFlagPosCap", "eFlagPos", kEFlagPosCaptions);
}

void checkTxtDocTypeItem(TRowValues& row) {
    codeFromCaption(row, "RuleKind", "RuleKindId", kRuleKindCaptions);
}

// Sets the caption column of every row from its code column.
void captionFromCode(SQLite::Database& db, const char* table, const char* captionColumn, const char* codeColumn,
                     const std::array<Caption, 2>& captions) {
    // The case covers only the two codes of the list; any other code gets an empty caption. There
    // is no where clause, so every row of the table is rewritten.
    SQLite::Statement update(db, std::string("update ") + QuoteName(table) + " set " + QuoteName(captionColumn) +
                                     "=case " + QuoteName(codeColumn) + " when ? then ? when ? then ? else '' end");
    int parameter = 0;
    for (const auto& caption : captions) {
        // Parameters go in pairs in the order of the case: code, then caption text in the current
        // language.
        update.bind(++parameter, caption.code);
        update.bind(++parameter, Text(caption.textName));
    }
    update.exec();
}

const std::array<RuleTable, 6>& ruleTables() {
    // Built once on first use; ruleTable hands out references into this array.
    static const std::array<RuleTable, 6> tables{{
        {"DocType", nullptr, "DocTypeItem",
         {{"flgSaveCopy", "0"}, {"flgAddOriginalMark", "0"}, {"flgAddCopyMark", "0"}, {"SignSplit", "0"}}, {}},
        {"DocTypeItem", "DocType", nullptr, {{"KeyType", "Document Key"}, {"PageNum", "1"}}, {}},
        {"TxtDocType", nullptr, "TxtDocTypeItem",
         {{"flgOwnerData", "0"},
          {"flg2DBarcode", "0"},
          {"flgRaw", "1"},
          {"beforeLines", "1"},
          {"afterLines", "1"},
          {"printFontSize", "9"},
          {"imgSize", "1"},
          {"signPageSelection", "Last Page"},
          {"cutPaperCmd", "1D5601"}},
         checkTxtDocType},
        {"TxtDocTypeItem", "TxtDocType", nullptr, {{"RuleKindId", "1"}}, checkTxtDocTypeItem},
        {"TxtDocCopy", nullptr, "TxtDocCopyItem", {{"flgCopy", "0"}}, {}},
        {"TxtDocCopyItem", "TxtDocCopy", nullptr, {{"flgRaw", "1"}}, {}},
    }};
    return tables;
}

const RuleTable& ruleTable(const std::string& table) {
    const auto name = StationTable(table);
    for (const auto& rule : ruleTables()) {
        if (name == rule.name) {
            return rule;
        }
    }
    // An unknown table throws before any SQL runs, so the insert, update and delete calls all
    // throw for it.
    throw std::invalid_argument("not a sign-rule table: " + table);
}

// The values under the table's own column names, without the key columns:
// keys are the data module's to give.
TRowValues namedValues(SQLite::Database& db, const RuleTable& table, const TRowValues& values) {
    TRowValues named;
    for (const auto& [column, value] : values) {
        named[TableColumn(db, table.name, column)] = value;
    }
    named.erase("dtid");
    named.erase("itemid");
    return named;
}

void applyCheck(const RuleTable& table, TRowValues& row) {
    if (table.check) {
        table.check(row);
    }
}

bool masterRowExists(SQLite::Database& db, const char* master, std::int64_t dtid) {
    SQLite::Statement query(db, std::string("select 1 from ") + QuoteName(master) + " where \"dtid\"=?");
    query.bind(1, dtid);
    // True when at least one master row has that dtid.
    return query.executeStep();
}

std::optional<std::int64_t> dtidOf(const TRowValues& values) {
    for (const auto& [column, value] : values) {
        // The first column that matches "dtid" without regard to case decides. "7.9" gives 7 by
        // truncation, and a text that is not a number gives nothing.
        if (SameText(column, "dtid")) {
            const auto dtid = number(value);
            return dtid ? std::optional<std::int64_t>(static_cast<std::int64_t>(*dtid)) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::string keyCondition(const RuleTable& table) {
    // Item rows are keyed by dtid and itemid, masters by dtid alone; for a master the itemid is
    // ignored.
    return table.master != nullptr ? " where \"dtid\"=? and \"itemid\"=?" : " where \"dtid\"=?";
}

// first is the position of the first key parameter, which comes after any SET values.
void bindKey(SQLite::Statement& statement, int first, const RuleTable& table, std::int64_t dtid,
             std::int64_t itemid) {
    statement.bind(first, dtid);
    if (table.master != nullptr) {
        statement.bind(first + 1, itemid);
    }
}

}  // namespace

std::int64_t InsertRuleRow(SQLite::Database& db, const std::string& tableName, const TRowValues& values) {
    const auto& table = ruleTable(tableName);
    // Defaults go in first, so that given values replace them. The check then also sees defaults
    // the caller left alone.
    TRowValues row = table.defaults;
    for (const auto& [column, value] : namedValues(db, table, values)) {
        row[column] = value;
    }
    applyCheck(table, row);
    std::int64_t id = 0;
    if (table.master != nullptr) {
        const auto dtid = dtidOf(values);
        // Nothing is stored, and 0 is returned, when the dtid is absent, is not a number or has no
        // master row.
        if (!dtid || !masterRowExists(db, table.master, *dtid)) {
            return 0;  // an item belongs to a rule; without one it is not stored
        }
        // Item ids are counted within the master's dtid; master ids are counted over the whole
        // table.
        id = NextColumnId(db, table.name, "itemid", *dtid);
        row["dtid"] = std::to_string(*dtid);
        row["itemid"] = std::to_string(id);
    } else {
        id = NextColumnId(db, table.name, "dtid");
        row["dtid"] = std::to_string(id);
    }
    // Names and marks are built from the same row in the same order, so the n-th mark binds the
    // n-th column.
    std::string names;
    std::string marks;
    for (const auto& entry : row) {
        names += (names.empty() ? "" : ",") + QuoteName(entry.first);
        marks += marks.empty() ? "?" : ",?";
    }
    SQLite::Statement insert(db, "insert into " + QuoteName(table.name) + "(" + names + ") values(" + marks + ")");
    int parameter = 0;
    for (const auto& entry : row) {
        insert.bind(++parameter, entry.second);
    }
    insert.exec();
    // The new dtid for a master, or the new itemid for an item.
    return id;
}

bool UpdateRuleRow(SQLite::Database& db, const std::string& tableName, std::int64_t dtid, std::int64_t itemid,
                   const TRowValues& values) {
    const auto& table = ruleTable(tableName);
    auto row = namedValues(db, table, values);
    applyCheck(table, row);
    // When only key columns were given, nothing is left to set: no SQL runs and the result is
    // false.
    if (row.empty()) {
        return false;
    }
    std::string assignments;
    for (const auto& entry : row) {
        assignments += (assignments.empty() ? "" : ",") + QuoteName(entry.first) + "=?";
    }
    SQLite::Statement update(db, "update " + QuoteName(table.name) + " set " + assignments + keyCondition(table));
    int parameter = 0;
    for (const auto& entry : row) {
        update.bind(++parameter, entry.second);
    }
    bindKey(update, parameter + 1, table, dtid, itemid);
    // True only when a row with that key existed.
    return update.exec() > 0;
}

void DeleteRuleRow(SQLite::Database& db, const std::string& tableName, std::int64_t dtid, std::int64_t itemid) {
    const auto& table = ruleTable(tableName);
    // If a step throws before commit, the Transaction destructor rolls back, so items are never
    // removed without their master. A key that matches no row still commits, and nothing is
    // reported.
    SQLite::Transaction transaction(db);
    if (table.items != nullptr) {
        SQLite::Statement items(db, std::string("delete from ") + QuoteName(table.items) + " where \"dtid\"=?");
        items.bind(1, dtid);
        items.exec();
    }
    SQLite::Statement row(db, "delete from " + QuoteName(table.name) + keyCondition(table));
    bindKey(row, 1, table, dtid, itemid);
    row.exec();
    transaction.commit();
}

void RecaptionTextRules(SQLite::Database& db) {
    // The three caption rewrites are stored together or not at all.
    SQLite::Transaction transaction(db);
    captionFromCode(db, "TxtDocType", "eTypeCap", "eType", kETypeCaptions);
    captionFromCode(db, "TxtDocType", "eFlagPosCap", "eFlagPos", kEFlagPosCaptions);
    captionFromCode(db, "TxtDocTypeItem", "RuleKind", "RuleKindId", kRuleKindCaptions);
    transaction.commit();
}

}  // namespace seal::station
